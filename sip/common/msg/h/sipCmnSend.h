// Sending to the transport dispatcher: the signalling manager owns no
// sockets; every SIP message leaves the process as a transport-out platform
// message (SRS_TTUD_OUT_MSG, layout ttudMessageOut_t in TtudMessages.h) to the
// dispatcher of its connection path, which answers a message it cannot
// deliver with an error reply (ttudError_t).
#pragma once

#include "TtudMessages.h"
#include "XlaContactAddr.h"
#include "sipTraceSafeText.h"

#include <cstdint>
#include <cstddef>
#include <string>

class cSipMsg;

// Receivers of the registration messages of the provisioning processes.
extern const char* const XDM_SIP_ALIAS;        // "XdmSipAlias"
extern const char* const XDM_REG_GROUP_ALIAS;  // "XdmRegGroup"

// Kinds of message to the provisioning processes.
enum eSipXdmVytMsgType : int32_t
{
    SIP_XDM_REGISTER = 0,        // REGISTER request of an endpoint: 0x1000683 to XDM_SIP_ALIAS
    SIP_XDM_CONTACT_CHANGE = 1,  // contact change: 0x1000684 to XDM_SIP_ALIAS
    SIP_XDM_ACCESS_TOKEN = 2,    // access token: 0x100063D to XDM_REG_GROUP_ALIAS
};
constexpr int32_t SIP_XDM_REGISTER_MSG = 0x1000683;
constexpr int32_t SIP_XDM_CONTACT_CHANGE_MSG = 0x1000684;
constexpr int32_t SIP_XDM_ACCESS_TOKEN_MSG = 0x100063D;

// Platform length of a transport-out message: the head, the text and the
// RFC 5626 flag byte after it.
constexpr int TTUD_OUT_MSG_OVERHEAD = static_cast<int>(TTUD_OUT_HEAD_SIZE) + 1;

// Sends a built message: resolves a host name destination (the builder's
// m_host then holds the address used, m_port the default port when it was 0,
// and m_saveResolvedHostNeeded is set), fills the transport-out message with
// the own address and port of the connection path, sends it to the path's
// dispatcher and counts it in the statistics.
// 0 sent; 1 refused (too long, own address) or the platform send failed; the
// look-up's non-zero result when the host name cannot be resolved.
unsigned sendMsg(cSipMsg* msg);

// The one gate for messages of the transport family (transport-out,
// register, unregister, connection close, IPsec bypass) to a dispatcher.
// A transport-out whose text is longer than 32,767 bytes, or whose own
// address and port equal its destination, is refused. A dispatcher whose
// queue is full (it catches up with a burst) is waited on for room, at most
// SIP_TRANSPORT_QUEUE_FULL_WAIT_MS: a message lost there is a request or an
// answer the peer never gets. 0 sent, 1 refused or failed (traced and written
// to the operator log; a queue still full after the wait says so).
constexpr int SIP_TRANSPORT_QUEUE_FULL_WAIT_MS = 1000;
unsigned sipVytComSendMessage(int type, const char* alias, unsigned char* body, int length, int callTraceIndex,
                              bool callTraceFlag);

// Sends a message of the transport family to the dispatcher of a
// connection path (`alias`, as getTtudAliasAndIP names it). A transport-out
// goes to the other node's dispatcher instead when the path's said it cannot
// send from the message's own address (sipTransportChoice.h). When the
// dispatcher is the partner node's, it cannot be reached and the partner's
// address is served here (the address moved here with the loss of that
// node), the message goes through this node's dispatcher. `alias` then
// names the dispatcher it went to.
// 0 sent, 1 refused or failed (as sipVytComSendMessage).
unsigned sipSendToPathTransport(int type, std::string& alias, unsigned char* body, int length, int callTraceIndex,
                                bool callTraceFlag);

// A dispatcher's error reply that says it cannot send from, or listen on,
// an own address (a transport-out answered "not registered" or "address
// gone", a register refused because the socket cannot be bound), from the
// transport of node `fromNode` (1 or 2; 0 when the sender is no transport):
// noted for the choice of transport (sipTransportChoice.h). A transport-out
// is then sent again, whole, through the other node's transport when this
// instance serves its group and that transport has not said the same.
// true when it was sent again: the reply is then no failure of the message.
bool sipTakeTransportRefusal(const ttudError_t* err, int replyLength, int fromNode);

// Reports a dispatcher error reply for a failed transport-out message
// (traces and operator log with the Call-ID of the failed text).
// replyLength is the number of bytes received; the copy inside the reply is
// read only within it.
void decodeTtudErrOnSendOfTtudOutMsg(const ttudError_t* err, int replyLength);
// Reports an error reply for a failed register (0x1001451) or unregister
// message.
void decodeTtudErrOnSendOfTtudRegUnRegMsg(const ttudError_t* err, int replyLength, unsigned type);

// Sends a registration message to the provisioning processes. false sent,
// true failed (or an unknown kind: nothing is sent).
bool sipSendVytMsgToXDM(unsigned char* body, int length, eSipXdmVytMsgType kind);

// Own listening port of a transport: the SIP port ("Quv/Sip/IpPort") for
// UDP and TCP, the TLS port of the interface set for TLS; an unknown
// transport is taken as UDP (traced).
uint16_t uagateListeningPort(transportType_t transport, bool server2server);

// Own (local) and partner (peer) host written in Via headers.
std::string localViaDomain(bool server2server, XLA::ContactAddrType type);
std::string peerViaDomain(bool server2server, XLA::ContactAddrType type);

// Dispatcher transport code to the translation library's transport bits:
// UDP 1, TCP 2, TLS 4 (anything else 1).
int ttudTransport2xlaTransport(int code);
