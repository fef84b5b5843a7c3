// Number, URI and address records of call-engine messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "UceText.h"

// Kind of a generic address element.
enum eAddressType : int32_t
{
    UCE_ADDRESS_TYPE_INVALID = 0,
    UCE_ADDRESS_TYPE_E164 = 1,
    UCE_ADDRESS_TYPE_IPV4 = 2,
    UCE_ADDRESS_TYPE_IPV6 = 3,
    UCE_ADDRESS_TYPE_SIPURL = 4,
    UCE_ADDRESS_TYPE_UNKNOWN = 5,
};

enum eNumberingPlan : int32_t
{
    UCE_NP_UNKNOWN = 0,
    UCE_NP_ISDN = 1,
    UCE_NP_PRIVATE = 5,
};

enum eGenericPartyNOA : int32_t
{
    UCE_NOA_UNKNOWN = 0,
    UCE_NOA_SUBSCRIBER = 1,
    UCE_NOA_NATIONAL = 3,
    UCE_NOA_INTERNATIONAL = 4,
};
constexpr eGenericPartyNOA UCE_CONNECTED_NOA_INTERNATIONAL = UCE_NOA_INTERNATIONAL;

// Home indicator of an E.164 number.
enum eE164AddressType : int32_t
{
    UCE_E164_ADDRESS_TYPE_UNDEFINED = 0,
    UCE_E164_ADDRESS_TYPE_HOME_DN = 1,
    UCE_E164_ADDRESS_TYPE_NETWORK = 2,
};

// How an E.164 number is written as a URI.
enum eUriFormat : int32_t
{
    UCE_URI_FORMAT_SIP_USER_IP = 1,
    UCE_URI_FORMAT_SIPS_USER_IP = 2,
    UCE_URI_FORMAT_TEL = 3,
    UCE_URI_FORMAT_DEFAULT = 4,        // sip, user=phone
    UCE_URI_FORMAT_SIPS_USER_PHONE = 5,
};

enum eIPAddressType : int32_t
{
    UCE_IP_ADDRESS_BINARY = 0,
    UCE_IP_ADDRESS_DOMAIN_NAME = 1,
    UCE_IP_ADDRESS_ENUM = 2,
    UCE_IP_ADDRESS_ENUM_QUERY = 3,
};

// A public directory number (31 bytes, NUL-terminated within the field).
struct cMsgPubDn
{
    char m_dn[31];  // NUL-terminated, at most 30 characters

    static constexpr size_t kMaxLength = 30;
    // Copies at most 30 characters; a null or empty text clears the number.
    void setDn(const char* text) { uceSetText(m_dn, sizeof m_dn, text); }
    void setDn(std::string_view text) { uceSetText(m_dn, sizeof m_dn, text); }
    // The number, never longer than the field even when a received field lacks its NUL.
    std::string_view getDn() const { return uceGetText(m_dn, sizeof m_dn); }
    size_t dnLength() const { return getDn().size(); }
    bool isNull() const { return m_dn[0] == '\0'; }
    void setDnNull() { std::memset(m_dn, 0, sizeof m_dn); }
};
static_assert(sizeof(cMsgPubDn) == 31);
static_assert(std::is_standard_layout_v<cMsgPubDn>);
static_assert(offsetof(cMsgPubDn, m_dn) == 0);

// An empty public DN.
struct cPubDn : cMsgPubDn
{
    cPubDn() { setDnNull(); }
};
static_assert(sizeof(cPubDn) == 31);
static_assert(std::is_standard_layout_v<cPubDn>);

// A subscriber directory number (16 bytes).
struct cMsgSubDn
{
    char m_dn[16];  // NUL-terminated, at most 15 characters

    static constexpr size_t kMaxLength = 15;
    void setDn(const char* text) { uceSetText(m_dn, sizeof m_dn, text); }
    void setDn(std::string_view text) { uceSetText(m_dn, sizeof m_dn, text); }
    std::string_view getDn() const { return uceGetText(m_dn, sizeof m_dn); }
    bool isNull() const { return m_dn[0] == '\0'; }
    void setDnNull() { std::memset(m_dn, 0, sizeof m_dn); }
};
static_assert(sizeof(cMsgSubDn) == 16);
static_assert(std::is_standard_layout_v<cMsgSubDn>);
static_assert(offsetof(cMsgSubDn, m_dn) == 0);

// An empty subscriber DN.
struct cSubDn : cMsgSubDn
{
    cSubDn() { setDnNull(); }
};
static_assert(sizeof(cSubDn) == 16);
static_assert(std::is_standard_layout_v<cSubDn>);

// A SIP URI text (128 bytes).
struct cMsgSipUri
{
    char m_uri[128];  // NUL-terminated, at most 127 characters

    void setUri(const char* text) { uceSetText(m_uri, sizeof m_uri, text); }
    void setUri(std::string_view text) { uceSetText(m_uri, sizeof m_uri, text); }
    std::string_view getUri() const { return uceGetText(m_uri, sizeof m_uri); }
    bool isNull() const { return m_uri[0] == '\0'; }
    void setUriNull() { std::memset(m_uri, 0, sizeof m_uri); }
};
static_assert(sizeof(cMsgSipUri) == 128);
static_assert(std::is_standard_layout_v<cMsgSipUri>);
static_assert(offsetof(cMsgSipUri, m_uri) == 0);

// A directory number or a URI (flag byte + 128 text bytes).
struct cMsgDnUri
{
    uint8_t m_isUri;  // 1: m_text is a URI, 0: a DN
    char m_text[128];  // NUL-terminated

    void set(std::string_view text, bool isUri) { m_isUri = isUri ? 1 : 0; uceSetText(m_text, sizeof m_text, text); }
    std::string_view get() const { return uceGetText(m_text, sizeof m_text); }
    std::string_view getDn() const { return m_isUri ? std::string_view() : get(); }
    std::string_view getDnUri() const { return get(); }
    bool isNull() const { return m_text[0] == '\0'; }
};
static_assert(sizeof(cMsgDnUri) == 129);
static_assert(std::is_standard_layout_v<cMsgDnUri>);
static_assert(offsetof(cMsgDnUri, m_isUri) == 0);
static_assert(offsetof(cMsgDnUri, m_text) == 1);

// A host address in text form (literal IPv4/IPv6 address or domain name).
// Layout chosen here: kind byte, IP version byte, 66 text bytes.
struct cMsgHostAddress
{
    uint8_t m_kind;  // 0 none, 1 literal IP address, 2 domain name
    uint8_t m_ipVersion;  // 4 or 6 for a literal address, else 0
    char m_text[66];  // address text, NUL-terminated, at most 64 characters

    static constexpr uint8_t kNone = 0, kIpLiteral = 1, kDomainName = 2;
    // Literal IPv4 or IPv6 address; false (and unchanged) when the text is not one.
    bool setHostAddress(const char* text);
    // A domain name: at most 64 characters of letters, digits, '-', '.' and '_'.
    bool setHostAddressDomainName(const char* text);
    std::string_view getHostAddressText() const { return uceGetText(m_text, sizeof m_text); }
    bool isValid() const { return m_kind != kNone && m_text[0] != '\0'; }
};
static_assert(sizeof(cMsgHostAddress) == 68);
static_assert(std::is_standard_layout_v<cMsgHostAddress>);
static_assert(offsetof(cMsgHostAddress, m_kind) == 0);
static_assert(offsetof(cMsgHostAddress, m_ipVersion) == 1);
static_assert(offsetof(cMsgHostAddress, m_text) == 2);

// A host address and a port (70 bytes): subaddresses, connect and contact addresses.
struct cMsgHostAddressPort
{
    cMsgHostAddress m_host;
    uint16_t m_port;

    void init() { std::memset(this, 0, sizeof *this); }
    void setPort(uint16_t port) { m_port = port; }
};
static_assert(sizeof(cMsgHostAddressPort) == 70);
static_assert(std::is_standard_layout_v<cMsgHostAddressPort>);
static_assert(offsetof(cMsgHostAddressPort, m_host) == 0);
static_assert(offsetof(cMsgHostAddressPort, m_port) == 68);

// An E.164 number with its attributes (48 bytes).
struct sE164Address
{
    char m_digits[32];  // at most 31 digits, NUL-terminated
    int32_t m_numberingPlan;  // eNumberingPlan
    int32_t m_natureOfAddress;  // eGenericPartyNOA
    int32_t m_addressType;  // eE164AddressType (home indicator)
    int32_t m_uriFormat;  // eUriFormat
};
static_assert(sizeof(sE164Address) == 48);
static_assert(std::is_standard_layout_v<sE164Address>);
static_assert(offsetof(sE164Address, m_digits) == 0);
static_assert(offsetof(sE164Address, m_numberingPlan) == 32);
static_assert(offsetof(sE164Address, m_natureOfAddress) == 36);
static_assert(offsetof(sE164Address, m_addressType) == 40);
static_assert(offsetof(sE164Address, m_uriFormat) == 44);

// The SIP URL form of an address element (after its kind word).
struct sUceSipUrlAddress
{
    char m_user[64];  // user part, at most 63 characters
    char m_host[64];  // host part, at most 63 characters
    char m_maddr[64];  // maddr parameter, at most 63 characters
    int32_t m_port;
};
static_assert(sizeof(sUceSipUrlAddress) == 196);
static_assert(std::is_standard_layout_v<sUceSipUrlAddress>);
static_assert(offsetof(sUceSipUrlAddress, m_user) == 0);
static_assert(offsetof(sUceSipUrlAddress, m_host) == 64);
static_assert(offsetof(sUceSipUrlAddress, m_maddr) == 128);
static_assert(offsetof(sUceSipUrlAddress, m_port) == 192);

// The IPv4/IPv6 form of an address element (after its kind word).
struct sUceIpAddress
{
    int32_t m_ipAddressType;  // eIPAddressType
    cMsgHostAddress m_hostAddress;
};
static_assert(sizeof(sUceIpAddress) == 72);
static_assert(std::is_standard_layout_v<sUceIpAddress>);
static_assert(offsetof(sUceIpAddress, m_ipAddressType) == 0);
static_assert(offsetof(sUceIpAddress, m_hostAddress) == 4);

// A generic address element (200 bytes): an E.164 number, a SIP URL or an IP
// address, selected by the kind word at 0.
struct sUceGenericAddressElement
{
    int32_t m_addressType;  // eAddressType
    union  // by m_addressType: 1 E.164, 4 SIP URL, 2/3 IP
    {
        sE164Address m_e164;
        sUceSipUrlAddress m_url;
        sUceIpAddress m_ip;
    };

    void init() { std::memset(this, 0, sizeof *this); }
    bool isNull() const { return m_addressType == UCE_ADDRESS_TYPE_INVALID; }
    // Kind 1 with the digits (at most 31; longer input is refused).
    bool setE164Address(std::string_view digits, int32_t numberingPlan = UCE_NP_ISDN,
                        int32_t natureOfAddress = UCE_NOA_UNKNOWN, int32_t uriFormat = UCE_URI_FORMAT_DEFAULT);
    // Kind 4 with user, host (each at most 63 characters), port and maddr.
    bool setUri(std::string_view user, std::string_view host, int32_t port = 0, std::string_view maddr = {});
    // Text form: the digits, or "user@host[:port]"; at most cap-1 (and 127) characters.
    size_t get(char* out, size_t cap) const;
    // Parses the text form: "user@host[:port]" gives kind 4, anything else kind 1.
    bool set(std::string_view text);
};
static_assert(sizeof(sUceGenericAddressElement) == 200);
static_assert(std::is_standard_layout_v<sUceGenericAddressElement>);
static_assert(offsetof(sUceGenericAddressElement, m_addressType) == 0);
static_assert(offsetof(sUceGenericAddressElement, m_e164) == 4);
static_assert(offsetof(sUceGenericAddressElement, m_url) == 4);
static_assert(offsetof(sUceGenericAddressElement, m_ip) == 4);

// A destination address with its presence byte (204 bytes).
struct sGenericDestAddress
{
    uint8_t m_present;  // 1 when the address is present
    uint8_t m_rsvd1[3];
    sUceGenericAddressElement m_address;
};
static_assert(sizeof(sGenericDestAddress) == 204);
static_assert(std::is_standard_layout_v<sGenericDestAddress>);
static_assert(offsetof(sGenericDestAddress, m_present) == 0);
static_assert(offsetof(sGenericDestAddress, m_address) == 4);

// An originating address: address element plus presentation (204 bytes).
struct sUceOrigAddressElement
{
    sUceGenericAddressElement m_address;
    uint8_t m_presentationIndicator;  // 0 allowed, 1 restricted, 4 not available
    uint8_t m_screeningIndicator;  // 0 from SIP
    uint8_t m_reason;  // redirection reason of the number, 0 when none (a display record clears it)
    uint8_t m_rsvd203;
};
static_assert(sizeof(sUceOrigAddressElement) == 204);
static_assert(std::is_standard_layout_v<sUceOrigAddressElement>);
static_assert(offsetof(sUceOrigAddressElement, m_address) == 0);
static_assert(offsetof(sUceOrigAddressElement, m_presentationIndicator) == 200);
static_assert(offsetof(sUceOrigAddressElement, m_screeningIndicator) == 201);
static_assert(offsetof(sUceOrigAddressElement, m_reason) == 202);

// A one-number-device address (130 bytes).
struct sOndGenericAddressElement
{
    uint8_t m_external;  // 1: an external one-number device
    uint8_t m_isUri;  // 1: the address is a URI (continued in m_uriRest)
    char m_address[31];  // cMsgPubDn form, or the first 31 characters of a URI
    char m_ondFQN[32];  // fully qualified number, NUL-terminated
    char m_uriRest[65];  // rest of a URI

    bool isNull() const { return m_address[0] == '\0' && m_ondFQN[0] == '\0'; }
    // The FQN when there is one, else the DN or URI.
    size_t getFQNorURI(char* out, size_t cap) const;
    // The DN, or the whole URI (m_address followed by m_uriRest).
    size_t getDnUri(char* out, size_t cap) const;
};
static_assert(sizeof(sOndGenericAddressElement) == 130);
static_assert(std::is_standard_layout_v<sOndGenericAddressElement>);
static_assert(offsetof(sOndGenericAddressElement, m_external) == 0);
static_assert(offsetof(sOndGenericAddressElement, m_isUri) == 1);
static_assert(offsetof(sOndGenericAddressElement, m_address) == 2);
static_assert(offsetof(sOndGenericAddressElement, m_ondFQN) == 33);
static_assert(offsetof(sOndGenericAddressElement, m_uriRest) == 65);
