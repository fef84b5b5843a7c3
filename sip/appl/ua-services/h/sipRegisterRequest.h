// The registration request to the provisioning registrar (platform message
// 0x1000683 to "XdmSipAlias"), built from a parsed SIP message: a REGISTER
// received from a phone, or the 301 of an outgoing INVITE whose Contacts
// the called endpoint asks to be registered. One builder serves both.
//
// The request names this process (own alias), its cluster node (the
// instance key: 11, 12, 21, 22), the endpoint, the address of record, the
// Call-ID (and its checksum), the CSeq and the context that waits for the
// reply; each of at most two Contacts gives host, port, q (priority), the
// granted expires (time to live and its random part), transport, URI, the
// connection the message came on (connection-oriented transports),
// +sip.instance and the media type; a REGISTER authenticated by digest adds
// user name, realm and HA1. Every text taken from SIP is cut to its field.
#pragma once

#include "XdmRegisterContact.h"
#include "sipConnHdl.h"

#include <cstdint>
#include <string>

class cSip;
struct sDASyncData;

struct sSipRegisterSource
{
    int32_t m_endpointId = 0;
    std::string m_addressOfRecord;
    int32_t m_context = -1;              // the waiting context's index, -1 when none waits
    cConnHdl m_connHdl;                  // the connection the message came on
    std::string m_localHost;             // own address the message reached (connection path)
    const sDASyncData* m_credentials = nullptr;  // digest user, realm and HA1, or null
    // The expires of a Contact without its own parameter, and the most
    // granted (0: no bound).
    int32_t m_defaultExpires = 3600;
    int32_t m_maxExpires = 0;
};

// Fills req from the message's Contacts (the first MAX_CONTACTS that hold a
// SIP URL) and the source; a Contact's granted expires is its own parameter,
// else the source's default, bounded by the source's maximum.
void sipBuildRegisterRequest(cSip* sip, const sSipRegisterSource& source, XdmRegisterContactRequest_t& req);

enum eSipRegisterSend : int
{
    SIP_REGISTER_SENT = 0,
    SIP_REGISTER_INCOMPLETE = 1,  // the frame would leave an item out: nothing sent
    SIP_REGISTER_SEND_FAILED = 2,
    SIP_REGISTER_QUEUE_FULL = 3,  // the dispatcher's queue is full: a moment's overload
};
// Encodes the request and sends it to the registrar.
eSipRegisterSend sipSendRegisterRequest(const XdmRegisterContactRequest_t& req);
// The answer to a REGISTER whose request could not be sent: 503 (with
// Retry-After) while the dispatcher's queue is full, as for the registrar's
// own overload; 500 for a frame that could not be built or sent.
int sipRegisterSendFailureAnswer(eSipRegisterSend failure);
