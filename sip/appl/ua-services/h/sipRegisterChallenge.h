// The challenge of a REGISTER that carries no credentials, answered without
// keeping state (RFC 3261 8.2.7: a server answering an unauthenticated
// request with a challenge needs neither transaction nor dialog for it).
//
// Before a REGISTER gets a context, a dialog and a server transaction, the
// digest check its server transaction would run (the same entry point, the
// same authentication-info table, the same traces) runs on the received
// record alone:
// - it challenges: the 401 goes straight to the transport, to where the
//   server transaction would have sent it (the top Via's received and rport
//   parameters, else the packet's source), counted in the statistics of
//   sent messages as the transaction counts it; nothing of the request is
//   kept. The phone's REGISTER with credentials starts afresh, as it does
//   after a challenge of the transaction, and is checked against the nonce
//   the table keeps for its originator.
// - it lets the request through (an exempt originator, a trusted host): the
//   record is marked so that the server transaction does not check it a
//   second time; the REGISTER goes on as before.
// - it refuses (403): not taken here; the server transaction checks the
//   request (a request without credentials changes nothing in the table
//   when it is refused) and answers and logs the refusal as it always has.
// A repeat of the first REGISTER meets the same check and gets the same
// answer: the table gives the same nonce while it lives, and the To tag is
// derived from the request (Call-ID, From tag, top Via branch, CSeq) under
// the server's secret instead of drawn at random.
//
// Only a REGISTER without Authorization and Proxy-Authorization headers,
// with digest authentication on and single sign-on off, takes this road.
#pragma once

#include <cstdint>
#include <string>

struct sip_msg_struct_t;

enum class eSipRegisterChallenge
{
    eNotTaken,  // the server transaction's digest check decides
    ePassed,    // let through by the check, marked as checked
    eAnswered,  // challenged with a 401; the caller frees the record
};

eSipRegisterChallenge sipChallengeRegisterStatelessly(sip_msg_struct_t* rec);

// Where a stateless answer to the record's request goes: the server
// transaction's choice (RFC 3261 18.2.2, RFC 3581): the transport the
// request came on, else the top Via's; the host of the top Via's received
// parameter, else its sent-by when that is the packet's source (or none is
// known), else the source; the source port when the Via asks for rport,
// else the Via's port or its transport's default.
struct sSipStatelessRoute
{
    std::string m_host;
    uint16_t m_port = 0;
    int32_t m_transport = 0;
};
sSipStatelessRoute sipStatelessRouteOf(const sip_msg_struct_t& rec);
