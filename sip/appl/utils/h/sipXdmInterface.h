// Redirection contacts of 3xx responses to an outgoing INVITE: which Contact
// headers are acceptable targets, the headers embedded in them for the
// call engine's RELEASE, the list of contacts the call is rerouted to, and
// the registration of a 301's contacts with the provisioning registrar.
// Everything runs on the process thread of the call, on the parsed
// response; at most five Contacts are looked at.
#pragma once

#include "UceAddress.h"

#include <cstdint>

class cSip;
class cSipContext;
struct cUceRelease;
struct sSipMsgAddr;

constexpr int SIP_MAX_REDIRECT_CONTACTS = 5;

// Kinds of a reroute entry.
enum eSipRerouteContactKind : int32_t
{
    SIP_REROUTE_E164 = 1,   // the contact user is an E.164 number
    SIP_REROUTE_ALIAS = 4,  // an alias at the contact host and port
};
// Flags of a reroute entry.
constexpr uint32_t SIP_REROUTE_HAS_USER_PARAMS = 0x1;
constexpr uint32_t SIP_REROUTE_HAS_DTG = 0x2;
constexpr uint32_t SIP_REROUTE_HAS_OTHER_PARAMS = 0x4;

struct sSipRerouteContact
{
    int32_t m_kind;
    sE164Address m_e164;   // kind 1: the digits
    char m_alias[64];      // kind 4
    char m_host[64];       // kind 4
    int32_t m_port;        // kind 4
    char m_userParams[50];
    char m_dtgParam[50];
    char m_otherParams[50];
    uint32_t m_flags;
    uint8_t m_retranslationNeeded;  // the contact host is this system
};

class cSipRerouteContactList
{
public:
    cSipRerouteContactList() { clear(); }
    void clear();
    // Fills the list from the acceptable Contacts of the response, in
    // header order (the list is appended to; the loop counter restarts).
    void buildRerouteContactList(cSip* sip, cSipContext* ctx);

    uint8_t m_count;
    sSipRerouteContact m_entries[SIP_MAX_REDIRECT_CONTACTS];
    int32_t m_loopCount;
};

// Whether the Contact at the response's Contact iterator (position index
// in the response) is an acceptable redirection target. isHostSameAsOwn
// tells whether its host is one of this system's addresses. A contact that
// points back at the call's own request URI (or at this system with the
// same user) is refused, except as the first Contact, which is accepted and
// counted in loopCount.
bool isValidRedirectionContactHeader(cSip* sip, cSipContext* ctx, int index, bool& isHostSameAsOwn, int& loopCount);
// Puts the embedded headers of the acceptable Contacts that carry a valid
// P-Asserted-Identity into the RELEASE (item 28 holding items 29 + n for
// the n-th acceptable Contact).
void processRedirectionEmbeddedHeaders(cSip* sip, cSipContext* ctx, cUceRelease& release);
// Registers the Contacts of a 301 for the call's endpoint with the
// registrar. Sent only when source (the address the 301 really came from)
// is where the call's INVITE went; otherwise traced and nothing sent.
void sipHandleContactHeaderIn301(cSipContext* ctx, cSip* sip, const sSipMsgAddr* source);
