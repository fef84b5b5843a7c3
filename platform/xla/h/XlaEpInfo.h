// Translation library: the endpoint-data query and its reply (what the SIP
// code sends and reads), over the node's translation data.
#pragma once

#include "XlaReturnCode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace XLA
{
// Message types of the translation queries.
enum XlaMsgType : int32_t
{
    XLA_MSG_EP_INFO_REQ = 4,  // endpoint data by alias
};

// Kinds of alias an endpoint can be found by.
enum XlaAliasKind : int32_t
{
    XLA_ALIAS_KIND_EP_ID = 1,   // the endpoint id as decimal text
    XLA_ALIAS_KIND_NAME = 40,   // a user name, DN or user@host alias
};

constexpr int XLA_MAX_ALIASES = 6;
constexpr int XLA_MAX_ALIAS_LEN = 127;  // characters, without the NUL
constexpr int XLA_REQUESTER_SIZE = 16;

// Endpoint attribute bits (XlaEpInfoReplyMsg::m_attributes).
constexpr uint32_t ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT = 0x1;
// The endpoint is a connector appliance of the collaboration product.
constexpr uint32_t EP_ATTR_CONNECT_APPLIANCE = 0x2;
// The endpoint's mutual-TLS interface is configured.
constexpr uint32_t EP_ATTR_MTLS_INTERFACE = 0x4;
// The endpoint can act as the recording client of a recorded call.
constexpr uint32_t EP_ATTR_RECORDING_CLIENT = 0x8;
// The endpoint is a voice-mail system.
constexpr uint32_t EP_ATTR_VOICE_MAIL = 0x20;
// The endpoint is reached only while it has a registered contact: a
// translation to it without one answers XLA_RC_EP_NOT_REGISTERED (with its
// route, for services that may still reach it otherwise).
constexpr uint32_t EP_ATTR_REGISTRATION_REQUIRED = 0x1000;
// The endpoint is a keyset device (several lines on one device).
constexpr uint32_t EP_ATTR_KEYSET = 0x40;
// The endpoint's own attribute flag, noted on a call it originates.
constexpr uint32_t EP_ATTR_ORIG_ENDPOINT_FLAG = 0x100;
// The endpoint signals SIP-Q (QSIG tunnelled in SIP).
constexpr uint32_t EP_ATTR_SIPQ_SUPPORTED = 0x200;
// The endpoint is audited when it shows it is accessible (its keep-alive
// OPTIONS asks the provisioning for an endpoint audit).
constexpr uint32_t EP_ATTR_AUDIT_ACCESSIBLE = 0x10;
// The endpoint's mutual-TLS interface uses the dual-path method (its own
// connection and the node's): its connection handle is not followed.
constexpr uint32_t EP_ATTR_MTLS_DUAL_PATH = 0x80;

// Attribute bits of the endpoint's second word (XlaEpInfoReplyMsg::m_attributes2).
// The calling endpoint is given an early progress once the called side
// acknowledges the SETUP.
constexpr uint32_t EP_ATTR2_INGRESS_PROGRESS = 0x40;
// The endpoint is a trunk to a private network.
constexpr uint32_t EP_ATTR2_SIP_PRIVATE_NETWORK = 0x20;
// The endpoint is not reachable at present (its calls go elsewhere).
constexpr uint32_t EP_ATTR2_INACCESSIBLE = 0x2000;
// The endpoint survives the loss of its site's link: a call that finds no
// bandwidth towards it may be rerouted through it.
constexpr uint32_t EP_ATTR2_SURVIVABLE = 0x4000;

// Attribute bits of the endpoint's third word (XlaEpInfoReplyMsg::m_attributes3).
// The endpoint's charge number (the CDR header of its requests) is taken
// over for the calls it transfers.
constexpr uint32_t EP_ATTR3_ACCEPT_BILLING_NUMBER = 0x20;
// The endpoint's media run through a media transcoding point (MTP): its
// holds are answered with a dummy description and renegotiated later.
constexpr uint32_t EP_ATTR3_MTP_INTERWORKING = 0x2000;
// The endpoint (a SIP-Q gateway) takes part in secure-path signalling: an
// insecure call towards it keeps its secure-path request blocked.
constexpr uint32_t EP_ATTR3_SECURE_PATH = 0x40;
// Attribute bits of the endpoint's fourth word (XlaEpInfoReplyMsg::m_attributes4).
// The request user of the endpoint's requests is analysed together with
// the host: a sip or sips request URI names no number even when its user is
// one. Position chosen by this library.
constexpr uint32_t EP_ATTR4_ANALYSE_USER_WITH_HOST = 0x400;
// The asserted identities sent to the endpoint name the node by its own
// server-to-server host (name, else IPv4 address) whatever the endpoint's
// other attributes. Position chosen by this library.
constexpr uint32_t EP_ATTR4_SERVER_TO_SERVER_IDENTITY_HOST = 0x8000;
// The endpoint distributes calls as an ACD (automatic call distribution).
constexpr uint32_t EP_ATTR4_ACD_CALL_DISTRIBUTION = 0x1000;
// A SIP-Q gateway's calls carry the impact-level and the authentication
// number elements in their tunnelled signalling.
constexpr uint32_t EP_ATTR4_IMPACT_LEVEL = 0x40;
constexpr uint32_t EP_ATTR4_AUTHENTICATION_NUMBER = 0x80;
// The endpoint's registrations are not published to the emergency-location
// (E911) manager: the registrar and the dispatcher send it no registration
// notice for the endpoint's contacts.
constexpr uint32_t EP_ATTR4_NO_E911_PUBLISH = 0x10000;
// The device cannot take SIP URIs in the CSTA texts sent to it (a called
// number given as a SIP URI cannot be dialled by the phone itself).
constexpr uint32_t EP_ATTR4_NO_SIP_URI = 0x20000;
// The endpoint is a conference focus: an address that names it (its number,
// or its URI's user part) is a conference contact, so a transfer towards it
// asks for a conference rather than a transfer.
constexpr uint32_t EP_ATTR4_CONFERENCE_FOCUS = 0x40000;

// The endpoint's server-to-server TLS connection is kept alive under RFC
// 5626 (outbound) rules: the requests sent to it over such a connection ask
// the transport for keep-alives.
constexpr uint32_t EP_ATTR4_OUTBOUND_KEEPALIVE = 0x800000;

// Media-security settings of an endpoint.
enum EpTramoSrtpSupport : int32_t
{
    EP_TRAMO_SRTP_SUPPORT_AUTOMATIC = 0,
    EP_TRAMO_SRTP_SUPPORT_ON = 1,
    EP_TRAMO_SRTP_SUPPORT_OFF = 2,
    EP_TRAMO_SRTP_SUPPORT_MAX = 3,
};
enum EpAnatSupport : int32_t
{
    EP_ANAT_SUPPORT_AUTOMATIC = 0,
    EP_ANAT_SUPPORT_ON = 1,
    EP_ANAT_SUPPORT_OFF = 2,
    EP_ANAT_SUPPORT_MAX = 3,
};
enum EpIceSupport : int32_t
{
    EP_ICE_SUPPORT_AUTOMATIC = 0,
    EP_ICE_SUPPORT_ON = 1,
    EP_ICE_SUPPORT_OFF = 2,
    EP_ICE_SUPPORT_MAX = 3,
};
enum EpAeiSupport : int32_t
{
    EP_AEI_SUPPORT_AUTOMATIC = 0,
    EP_AEI_SUPPORT_ON = 1,
    EP_AEI_SUPPORT_OFF = 2,
    EP_AEI_SUPPORT_MAX = 3,
};
enum EpDtlsSupport : int32_t
{
    EP_DTLS_SUPPORT_AUTOMATIC = 0,
    EP_DTLS_SUPPORT_ON = 1,
    EP_DTLS_SUPPORT_OFF = 2,
    EP_DTLS_SUPPORT_MAX = 3,
};

struct XlaAlias
{
    int32_t m_kind = XLA_ALIAS_KIND_NAME;
    char m_text[XLA_MAX_ALIAS_LEN + 1] = {};
};

// Endpoint-data query: the endpoint of the first alias (in order) that the
// translation data holds, or, with an endpoint id above 0 and no alias, the
// endpoint of that id.
struct XlaEpInfoReqMsg
{
    int32_t m_msgType = XLA_MSG_EP_INFO_REQ;
    char m_requester[XLA_REQUESTER_SIZE] = {};
    int32_t m_numAliases = 0;
    XlaAlias m_aliases[XLA_MAX_ALIASES];
    int32_t m_epId = 0;
    // false: the endpoint's registered state, registered address of record,
    // serving node and time to live are not read; the reply keeps them as a
    // fresh reply holds them (for a caller that reads none of them: it
    // spares a read of the registration file).
    bool m_withRegistered = true;
    // Appends an alias of kind XLA_ALIAS_KIND_NAME (the text cut to 127
    // characters); false, nothing added, when the six slots are taken.
    bool addAlias(const char* text);
};
using XlaEpInfoRequestMsg = XlaEpInfoReqMsg;

// A new reply names no endpoint: endpoint id 0, its other ids -1 and its
// account authorisation undefined (-1); the associated endpoint is 0, none;
// attribute word 1, the invalid-data mark set and the registered mark set.
// A look-up that finds the endpoint writes them all and clears the
// invalid-data mark; one that does not find it leaves the reply as the
// caller prepared it, the mark as it was.
struct XlaEpInfoReplyMsg
{
    int32_t m_returnCode = 0;   // XlaReturnCode; 0 found
    int32_t m_epId = 0;
    int32_t m_subscriberIndex = -1;
    bool m_vip = false;
    int32_t m_associatedEpId = 0;  // 0 none
    uint32_t m_attributes = 1;
    EpTramoSrtpSupport m_srtp = EP_TRAMO_SRTP_SUPPORT_AUTOMATIC;
    EpAnatSupport m_anat = EP_ANAT_SUPPORT_AUTOMATIC;
    EpIceSupport m_ice = EP_ICE_SUPPORT_AUTOMATIC;
    EpAeiSupport m_aei = EP_AEI_SUPPORT_AUTOMATIC;
    EpDtlsSupport m_dtls = EP_DTLS_SUPPORT_AUTOMATIC;
    int32_t m_epProfileId = -1;
    // Further attribute words of the endpoint.
    uint32_t m_attributes2 = 0;
    uint32_t m_attributes3 = 0;
    uint32_t m_attributes4 = 0;
    // Provisioned media capabilities: SRTP keyed by MIKEY or by SDES, and
    // passive forking.
    int32_t m_mikeySupport = 0;
    int32_t m_sdesSupport = 0;
    int32_t m_passiveForkingSupport = 0;
    // An EpAccountAuth value (XlaCallTypes.h); 1 marks a subscriber
    // endpoint.
    int32_t m_accountAuth = -1;
    // Session limits of the endpoint; valid when m_sessLimitsPresent is set.
    bool m_sessLimitsPresent = false;
    int32_t m_maxSess = 0;
    int32_t m_origMaxSess = 0;
    int32_t m_termMaxSess = 0;
    int32_t m_proxyBypassTimer = 0;
    // Registered address of record (public number).
    char m_publicNumber[128] = {};
    // Further feature bits of the endpoint.
    uint32_t m_featureWord = 0;
    // Country code of the endpoint (at most 3 characters, empty when not
    // provisioned) and the mark of a reply that holds no valid endpoint
    // data (set in a fresh reply, cleared by a look-up that found the
    // endpoint).
    char m_countryCode[4] = {};
    bool m_dataInvalid = true;
    // The endpoint counts as registered (a fresh reply holds it set).
    bool m_registered = true;
    // Supervision time of the endpoint's outgoing calls, ms (0: the
    // process setting applies).
    int32_t m_callSupervisionTime = 0;
    // The address of record the endpoint registered (empty: none known).
    char m_registeredAor[128] = {};
    // Name of the endpoint: the first name alias provisioned for it (empty
    // when it has none).
    char m_epName[128] = {};
    // Transports the endpoint takes: 1 UDP, 2 TCP, 4 TLS (a fresh reply:
    // UDP; the translation data holds no other choice yet).
    uint32_t m_transportBitmap = 1;
    // The cluster node of the SIP process serving the endpoint's
    // registration and that registration's time to live, s (0: none known).
    int32_t m_clusterNodeId = 0;
    int32_t m_timeToLive = 0;
    // What the provisioning models keep of the endpoint besides the data
    // call processing reads: the endpoint type (-1 unassigned, 0-2 the H.323
    // types, 3 SIP), SIP UA forking and SRTP mode (-1 unassigned), the
    // associated subscriber DN and default home DN (at most 30 characters
    // each) and the provisioned address of record (at most 127; the one a
    // registration brought is m_registeredAor).
    int32_t m_endpointType = -1;
    int32_t m_sipUaForkingSupport = -1;
    int32_t m_srtpMode = -1;
    char m_associatedSubscriberDn[31] = {};
    char m_defaultHomeDn[31] = {};
    char m_addressOfRecord[128] = {};

    // The public number, cut to 127 characters; false when it was cut.
    bool setPublicNumber(const char* text);
    bool setPublicNumber(const std::string& text) { return setPublicNumber(text.c_str()); }
};

// The endpoint data block of a reply, as callers copy it whole.
using EndpointData = XlaEpInfoReplyMsg;

// Runs the query. Returns 1 when the query ran (the reply's return code
// tells whether the endpoint was found), 0 when it could not run (malformed
// request: wrong message type, alias count out of 1..6, an alias text not
// NUL-terminated within its field; or the translation data unavailable;
// the reply's return code is then XLA_RC_ERROR).
int xlaGetEpInfo(const XlaEpInfoReqMsg& request, XlaEpInfoReplyMsg& reply);

// What the answers of xlaGetEpInfo on the calling thread are read from: the
// translation file (its path and the thread's connection to it) and the
// commit stamps of both files (the headers of their log indexes, which every
// commit of any process moves before it returns; read without a lock or a
// system call). While a stamp taken later compares equal to one taken
// before, a request asked again gets the reply it got then: a caller may
// keep answers under it, across tasks. Any commit to either file, a file set
// anew (xlaSetDbPath) or another path moves it. Not valid (nothing may be
// kept) while the thread's command transaction is open, or when a file's
// stamp cannot be read.
struct sXlaEpInfoStamp
{
    static constexpr std::size_t kFileStampSize = 48;
    std::string m_path;
    const void* m_connection = nullptr;
    uint64_t m_pathSets = 0;
    bool m_valid = false;
    unsigned char m_translation[kFileStampSize] = {};
    unsigned char m_registration[kFileStampSize] = {};
    bool valid() const { return m_valid; }
    bool operator==(const sXlaEpInfoStamp& o) const
    {
        return m_valid == o.m_valid && m_connection == o.m_connection && m_pathSets == o.m_pathSets &&
               std::memcmp(m_translation, o.m_translation, kFileStampSize) == 0 &&
               std::memcmp(m_registration, o.m_registration, kFileStampSize) == 0 && m_path == o.m_path;
    }
};
// The stamp now, into stamp (its path text reused).
void xlaEpInfoStampNow(sXlaEpInfoStamp& stamp);

// The process keeps every endpoint found by an alias ahead of its first
// look-up: a thread of the library reads the aliases and their endpoints'
// rows in one pass, now and again whenever the kept rows were all dropped
// (a download, or more changes than are followed one by one; the passes
// take a tenth of a core at most). The rows
// stay good as any kept row does: each change of an endpoint drops its own
// rows. For a process whose look-ups soon reach most endpoints (the SIP
// process after a start, when every phone registers), so that each first
// look-up does not read the file. Nothing is kept when the rows of every
// alias would not fit in the kept rows. Safe to call more than once.
void xlaKeepEveryEndpoint();
// One such pass on the calling thread, now: the number of aliases kept,
// 0 when none (no translation data, or more than the kept rows hold), -1
// when the file could not be read.
int xlaKeepEveryEndpointNow();

// Prime address of record of a device (its host, or host:port, as it
// registers): the number text of the device's prime line.
constexpr int XLA_MAX_PRIME_AOR_LEN = 127;
struct XlaDevicePrimeAoRReplyMsg
{
    int32_t m_returnCode = XLA_RC_ERROR;
    char m_primeAoR[XLA_MAX_PRIME_AOR_LEN + 1] = {};
};
// 1 when the query ran (the return code tells whether the device is
// known), 0 when it could not run (host null, empty or over 128
// characters, translation data unavailable).
int xlaGetDevicePrimeAoR(const char* deviceHost, int port, const char* requester, XlaDevicePrimeAoRReplyMsg& reply);
} // namespace XLA
