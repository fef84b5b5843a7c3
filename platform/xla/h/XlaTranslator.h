// Translation library: number translation (is a called number a home DN of
// this system, or which routes lead to it), ENUM translation of a number
// into a SIP URI, and the translation of a host name into an IPv4 address.
//
// Over the node's translation data (XlaData.h):
//   - a called number that is a subscriber DN of the subscriber data is a
//     home DN; a number that is an endpoint alias (kind 40) gives one
//     endpoint route (kind 3) whose attribute word is the endpoint's first
//     attribute word;
//   - xla_enum(number PK, uri) and xla_host(host PK COLLATE NOCASE, ipv4)
//     hold the ENUM and host rows; a number without row gives result 14.
#pragma once

#include "XlaCallTypes.h"
#include "XlaE164Info.h"
#include "XlaEpInfo.h"

#include <cstdint>
#include <string>

namespace XLA
{
// Nature of address and numbering plan of a number, as one code.
enum E164NatureOfAddr : int32_t
{
    E164_NOA_UNKNOWN = 0,
    E164_NOA_SUBSCRIBER = 1,
    E164_NOA_NATIONAL = 2,
    E164_NOA_INTERNATIONAL = 3,
    E164_NOA_PRIVATE_SUBSCRIBER = 21,
    E164_NOA_PRIVATE_NATIONAL = 22,
    E164_NOA_PRIVATE_INTERNATIONAL = 23,
    E164_NOA_PRIVATE_UNKNOWN = 24,
};

constexpr int XLA_E164_DN_MAX = 30;     // digits of a called number
constexpr int XLA_ENUM_NUMBER_MAX = 30;
constexpr int XLA_URI_MAX = 256;

constexpr int XLA_CALLING_LOCATION_SIZE = 64;  // a calling location code, terminated

struct XlaE164TransReqMsg
{
    XlaOrigInfo m_origInfo;
    char m_calledDn[XLA_E164_DN_MAX + 1] = {};
    E164NatureOfAddr m_noa = E164_NOA_UNKNOWN;
    int32_t m_requestKind = 16;
    // The calling location of the origin: it goes beside the origin record,
    // whose 28-byte layout has no place for it (as in the access-code
    // request below).
    char m_callingLocation[XLA_CALLING_LOCATION_SIZE] = {};
};

struct XlaE164TransReplyMsg
{
    uint8_t m_homeDn = 0;
    // Set by the requester; cleared when the library found what the number is.
    uint8_t m_notResolved = 1;
    XlaRouteList m_routes;
};

struct XlaEnumReqMsg
{
    char m_requester[XLA_REQUESTER_SIZE] = {};
    char m_number[XLA_ENUM_NUMBER_MAX + 1] = {};
};

struct XlaEnumReplyMsg
{
    int32_t m_returnCode = XLA_RC_ERROR;  // 0 success; 14 the number is unknown
    char m_uri[XLA_URI_MAX + 1] = {};
};

struct XlaUriReqMsg
{
    char m_requester[XLA_REQUESTER_SIZE] = {};
    char m_uri[XLA_URI_MAX + 1] = {};
    int32_t m_value = 0;  // the caller's number (a port)
};

struct XlaUriReplyMsg
{
    // Set by the requester; cleared by the library on success.
    uint8_t m_failed = 1;
    uint32_t m_ipv4 = 0;  // host order
};

// Analysis of a dialled feature access code from an origin: the service
// route it leads to (the node's table of access codes, xla_service_code(
// code PK, service_id, dn)).
struct AnalyzeE164DnRequestMsg
{
    XlaOrigInfo m_origInfo;               // numbering plan, class of service, rate area
    char m_digits[XLA_E164_DN_MAX + 2] = {};  // the access code
    char m_callingLocation[XLA_CALLING_LOCATION_SIZE] = {};
};
struct AnalyzeE164DnReplyMsg
{
    int32_t m_routeKind = XLA_ROUTE_NONE;  // XLA_ROUTE_SVC for a service route
    int32_t m_serviceId = 0;
    char m_dn[32] = {};                    // the DN of the service route (a pilot, a target)
};
// Provisioning of an access code (tests, tools): 0 written, 1 not.
int xlaProvisionServiceCode(const std::string& code, int32_t serviceId, const std::string& dn);

// Alias translation: the endpoint of an alias (at most 6 aliases a request).
constexpr int XLA_MAX_TRANS_ALIASES = 6;
struct XlaTransAlias
{
    int32_t m_type = 0;                    // 1 a user name or DN
    char m_text[XLA_MAX_ALIAS_LEN + 1] = {};
    int32_t m_attribute = XLA_ALIAS_KIND_NAME;
};
struct XlaAliasTransRequestMsg
{
    int32_t m_numAliases = 0;
    XlaTransAlias m_aliases[XLA_MAX_TRANS_ALIASES];
    // Appends an alias; false (nothing added) when the list is full.
    bool add(const XlaTransAlias& alias)
    {
        if (m_numAliases < 0 || m_numAliases >= XLA_MAX_TRANS_ALIASES) return false;
        m_aliases[m_numAliases++] = alias;
        return true;
    }
};
struct XlaAliasTransReplyMsg
{
    int32_t m_returnCode = XLA_RC_ERROR;  // 0 found; 14 no alias is known
    XlaRouteList m_routes;                // one endpoint route for the first known alias
};

class XlaTranslator
{
public:
    // 1 when the translation ran, 0 when it could not (data unavailable or
    // the number not terminated).
    static int translateE164Dn(const XlaE164TransReqMsg& request, XlaE164TransReplyMsg& reply);
    // The service route of a feature access code: 0 analysed (the reply's
    // route kind tells whether the code leads to a service), 1 the digits
    // are not terminated or empty, 2 the data is unavailable.
    static int analyzeE164Dn(const AnalyzeE164DnRequestMsg& request, AnalyzeE164DnReplyMsg& reply);
    // Translates the aliases in order from the node's alias table: the first
    // known one gives one endpoint route. 1 when the translation ran, 0 when
    // it could not (bad request, data unavailable).
    static int translateAliases(const XlaAliasTransRequestMsg& request, XlaAliasTransReplyMsg& reply,
                                const char* requester);
    // The country-code and area-code lengths of a number: 0 answered (a
    // number without a country code gives cclen 0), 1 the number is empty,
    // not terminated or not digits, 2 the data is unavailable.
    static int getE164DnInfo(const XlaE164InfoReqMsg& request, XlaE164InfoReplyMsg& reply);
};

class XlaENUMURITranslator
{
public:
    // handling: the request handling type (1, synchronous).
    static void translateENUM(const XlaEnumReqMsg& request, XlaEnumReplyMsg& reply, int handling);
    static void translateURI(const XlaUriReqMsg& request, XlaUriReplyMsg& reply, int handling);
};

// ---- provisioning side (tools, tests): 0 success, 1 failure ----------------
int xlaProvisionEnum(const std::string& number, const std::string& uri);
int xlaProvisionHostAddress(const std::string& host, const std::string& ipv4);
} // namespace XLA
