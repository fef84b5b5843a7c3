// Translation library: the contact bindings of an endpoint and the
// access-token table (queries and their replies).
#pragma once

#include "XlaContactAddr.h"
#include "XlaEpInfo.h"

#include <cstdint>

namespace XLA
{
enum XlaContactMsgType : int32_t
{
    XLA_MSG_CONTACT_LIST_REQ = 12,
    XLA_MSG_CONTACT_LIST_REPLY = 29,
    XLA_MSG_ACCESS_TOKEN_REQ = 19,
    XLA_MSG_ACCESS_TOKEN_REPLY = 34,
};

constexpr int XLA_MAX_CONTACTS = 300;
constexpr int XLA_CONTACT_HOST_SIZE = 128;   // host text and its NUL
constexpr int XLA_ACCESS_TOKEN_SIZE = 1024;  // token text and its NUL
constexpr int XLA_CONTACT_UUID_SIZE = 9;     // at most 8 characters and a NUL
constexpr int XLA_CONTACT_URI_SIZE = 256;    // contact URI text and its NUL
constexpr int XLA_LOCATION_DOMAIN_SIZE = 128;
constexpr int XLA_CONTACT_NUMBER_SIZE = 13;  // at most 12 characters and a NUL
constexpr int XLA_CONTACT_AOR_SIZE = 128;
// Contact attribute: the contact uses mutual TLS (server to server).
constexpr uint32_t XLA_CONTACT_ATTR_MTLS = 0x800000;
// Further contact attribute bits: the transports the contact takes, its
// rerouting and suspension marks, a mobile client, support of the
// collaboration connector, an AS-SIP interface, and an IPv6 contact address
// (an IPv4 address otherwise).
constexpr uint32_t XLA_CONTACT_ATTR_UDP = 1u << 0;
constexpr uint32_t XLA_CONTACT_ATTR_TCP = 1u << 1;
constexpr uint32_t XLA_CONTACT_ATTR_TLS = 1u << 2;
constexpr uint32_t XLA_CONTACT_ATTR_REROUTABLE = 1u << 6;
constexpr uint32_t XLA_CONTACT_ATTR_SUSPENDED = 1u << 7;
constexpr uint32_t XLA_CONTACT_ATTR_MOBILE_CLIENT = 1u << 17;
constexpr uint32_t XLA_CONTACT_ATTR_CONNECTOR = 1u << 25;
constexpr uint32_t XLA_CONTACT_ATTR_AS_SIP = 1u << 28;
constexpr uint32_t XLA_CONTACT_ATTR_IPV6 = 1u << 29;
// The status value of a contact that ends a walk over the list.
constexpr int32_t XLA_CONTACT_STATUS_END_OF_LIST = 3;

struct XlaContactListReqMsg
{
    int32_t m_msgType = XLA_MSG_CONTACT_LIST_REQ;
    char m_requester[XLA_REQUESTER_SIZE] = {};
    int32_t m_epId = 0;
    // With endpoint id 0: the endpoint of the first known alias whose
    // endpoint has a row, as xlaGetEpInfo finds it (its data is not read).
    int32_t m_numAliases = 0;
    XlaAlias m_aliases[XLA_MAX_ALIASES];
    uint8_t m_keysetOption = 0;  // asked for a keyset line
    // Also the bindings whose registration has expired and that the
    // registrar's audit has not removed yet: only the registration
    // processes ask for them; a call is never sent to such a contact.
    bool m_withExpired = false;
};

using XlaContactInfoRequestMsg = XlaContactListReqMsg;

// A device's MAC address: at most 13 characters.
constexpr int XLA_CONTACT_MAC_SIZE = 14;

struct XlaContact
{
    int32_t m_bindingId = 0;
    char m_host[XLA_CONTACT_HOST_SIZE] = {};
    uint16_t m_port = 0;
    int32_t m_associatedEpId = 0;  // 0 none
    // Transport connection of the binding (-1 none) and its connection path.
    int32_t m_connId = -1;
    int32_t m_connPath = 0;
    char m_contactUri[XLA_CONTACT_URI_SIZE] = {};
    uint32_t m_contactAttrs = 0;
    char m_locationDomain[XLA_LOCATION_DOMAIN_SIZE] = {};
    int32_t m_srtpMode = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    char m_number[XLA_CONTACT_NUMBER_SIZE] = {};
    char m_hostName[XLA_CONTACT_HOST_SIZE] = {};  // provisioned host name
    char m_aor[XLA_CONTACT_AOR_SIZE] = {};        // address of record
    char m_macAddress[XLA_CONTACT_MAC_SIZE] = {};  // MAC address of the device
    // Registration data of the binding: its endpoint, priority (the q-value
    // in thousandths, 0-1000), expiration time (s since 1970, UTC; 0
    // never), the checksum of its Call-ID, its
    // type (non-zero: a keyset line), the contact's uuid and its time to
    // live in s (0 or less: a static binding).
    int32_t m_epId = 0;
    int32_t m_priority = 0;
    int32_t m_expiration = 0;
    uint32_t m_callIdCrc = 0;
    int32_t m_type = 0;
    char m_uuid[XLA_CONTACT_UUID_SIZE] = {};
    int32_t m_timeToLive = 0;
    // When the registrar that made the binding's last change made it
    // (seconds on the node's clock, wibTime; 0 unknown): a change a partner
    // node sends that is not newer than it is not applied.
    int32_t m_timestamp = 0;
    // The SIP user-agent forking support the binding was made with (-1
    // unassigned).
    int32_t m_sipUaForkingSupport = -1;
    // The CSeq of the REGISTER that last changed the binding (0 unknown): a
    // REGISTER of the same Call-ID whose CSeq is lower is out of date (an
    // equal one is the request that made the binding, sent again).
    int32_t m_cSeq = 0;
    // The binding's status value as the translation data keep it (0 by
    // default). XLA_CONTACT_STATUS_END_OF_LIST closes the list for a walk
    // over the candidates of a call's reroute: that binding and the ones
    // after it are not taken.
    int32_t m_status = 0;

    // The kind of the contact's address: CONTACT_ADDR_IPV6 when the IPv6
    // bit is set, else CONTACT_ADDR_IPV4.
    static ContactAddrType getContactAddrType(uint32_t contactAttrs)
    {
        return (contactAttrs & XLA_CONTACT_ATTR_IPV6) != 0 ? CONTACT_ADDR_IPV6 : CONTACT_ADDR_IPV4;
    }
};

// The contact row as the provisioning code names it.
using TblContact = XlaContact;

struct XlaContactListReplyMsg
{
    int32_t m_msgType = XLA_MSG_CONTACT_LIST_REPLY;
    int32_t m_returnCode = XLA_RC_ERROR;  // 0 the endpoint's contacts follow
    int32_t m_numContacts = 0;
    XlaContact m_contacts[XLA_MAX_CONTACTS];
};

using XlaContactInfoReplyMsg = XlaContactListReplyMsg;

// The contact bindings of the endpoint, in binding order (at most 300).
// 1 when the query ran (return code 0; an unknown endpoint has no
// contacts), 0 when it could not run (malformed request, data unavailable).
int xlaGetContactList(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply);
// The same answer, for a caller that expects an endpoint without bindings
// (the registration of an unregistered endpoint): the binding table's index
// is asked first, which makes the answer of an endpoint without bindings
// some 6,000 instructions cheaper when it is read from the file, and that
// of one with bindings some 1,500 dearer.
int xlaGetContactListIfAny(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply);

// The contacts registered from a device's host address and port.
struct XlaDeviceContactsReqMsg
{
    char m_requester[XLA_REQUESTER_SIZE] = {};
    char m_host[129] = {};  // at most 128 characters
    uint16_t m_port = 0;
};
// 1 when the query ran (return code 0), 0 when it could not (host empty or
// not terminated, data unavailable).
int xlaGetDeviceContacts(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply);
// The same answer, for a caller that mostly asks of a device with none (a
// new phone's registration): the binding table's index is asked first,
// which makes the answer of a device without contacts some 4,000
// instructions cheaper and that of one with contacts some 1,500 dearer.
int xlaGetDeviceContactsIfAny(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply);
// For a caller that looks for the device's first binding of a type (its
// type column, 0 where it has none): the device's contacts as
// xlaGetDeviceContacts answers them when one of them is of the type, else
// none (as a device without contacts). A probe of the binding table comes
// first, which spares a device without such a binding (a phone that is no
// keyset's primary line) the read of every binding of the device.
int xlaGetDeviceContactsWithType(const XlaDeviceContactsReqMsg& request, int32_t type, XlaContactListReplyMsg& reply);
using XlaContactDeviceInfoRequestMsg = XlaDeviceContactsReqMsg;
using XlaContactDeviceInfoReplyMsg = XlaContactListReplyMsg;

// A reply buffer of the calling thread (a reply is too large for a stack);
// each call of the same thread returns the same buffer.
XlaContactListReplyMsg& xlaThreadContactReply();

struct XlaAccessTokenReqMsg
{
    int32_t m_msgType = XLA_MSG_ACCESS_TOKEN_REQ;
    char m_requester[XLA_REQUESTER_SIZE] = {};
    char m_token[XLA_ACCESS_TOKEN_SIZE] = {};
};

struct XlaAccessTokenReplyMsg
{
    int32_t m_msgType = XLA_MSG_ACCESS_TOKEN_REPLY;
    int32_t m_returnCode = XLA_RC_ERROR;  // 0 found, 1 not in the table
    int32_t m_onsEpId = 0;                // the one-number-service endpoint
    int32_t m_ondEpId = 0;                // its desk-device endpoint; 0 none
    char m_contactUuid[XLA_CONTACT_UUID_SIZE] = {};
};

// Looks the token up. The table keeps only a SHA-256 digest of each token,
// never the token itself. 1 when the query ran, 0 when it could not.
int xlaGetAccessToken(const XlaAccessTokenReqMsg& request, XlaAccessTokenReplyMsg& reply);

// ---- provisioning side (tools, tests): 0 success, 1 failure ----------------
int xlaProvisionContact(int32_t epId, const XlaContact& contact);
// The same for a binding read as before (xlaGetContactList): only the rows
// whose columns differ from it are written; it reads back as contact.
int xlaRewriteContact(int32_t epId, const XlaContact& before, const XlaContact& contact);
int xlaRemoveContact(int32_t bindingId);
int xlaProvisionAccessToken(const char* token, int32_t onsEpId, int32_t ondEpId, const char* contactUuid);
int xlaRemoveAccessToken(const char* token);
// The same by the token's SHA-256 digest (64 lower-case hex characters), as
// provisioning keeps tokens; and every token of a one-number endpoint.
int xlaProvisionAccessTokenDigest(const char* digest, int32_t onsEpId, int32_t ondEpId, const char* contactUuid);
int xlaRemoveAccessTokenDigest(const char* digest);
int xlaRemoveAccessTokensOf(int32_t onsEpId);
} // namespace XLA
