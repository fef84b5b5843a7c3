// Call-side records of the translation library: what the call engine keeps of
// a translation in its call context (origin of the call, call information,
// route list, destination, return code) and the route kinds it reads. Plain
// records without virtual functions: the engine copies them flat into its
// context record and into event data, so each size is fixed and asserted.
#pragma once

#include "XlaReturnCode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace XLA
{
// How a call's account is authorised.
enum EpAccountAuth : int32_t
{
    XLA_AUTH_IGNORED = -3,
    XLA_AUTH_NOT_USED = -2,
    XLA_AUTH_UNDEFINED = -1,
    XLA_AUTH_SVC_BASED_ON_SUBS = 1,
    XLA_AUTH_SVC_BASED_ON_EP = 2,
    XLA_AUTH_SVC_OTHER = 3,  // pre-authorised, without services
    XLA_AUTH_UPPER_BOUND = 4,
};

// Route kinds.
enum XlaRouteType : int32_t
{
    XLA_ROUTE_NONE = 0,
    XLA_ROUTE_ENDPOINT = 3,
    XLA_ROUTE_SVC = 4,
    XLA_ROUTE_INTERCEPT = 9,
    XLA_ROUTE_ENUM = 11,
};

// Route attribute bits.
constexpr uint32_t XLA_ROUTE_ATTR_SIPQ = 0x200;

// Translation flag bits of the origin record.
constexpr uint32_t XLA_TRANSFLAG_HOMEDN_ROUTE = 0x80;

constexpr int XLA_DN_SIZE = 64;            // directory-number texts and their NUL
constexpr int XLA_OUTPLS_DN_SIZE = 32;     // ENUM route number and its NUL
constexpr int XLA_MAX_ROUTES = 3;          // route slots of a route list
constexpr int XLA_ROUTE_SLOT_SIZE = 272;   // bytes of one route slot
constexpr int XLA_MAX_INTCPT_VARS = 5;     // variables of an intercept
constexpr int XLA_INTCPT_VAR_SIZE = 32;    // one variable's text and its NUL
constexpr int XLA_ROUTE_DIGITS_SIZE = 48;  // number sent on an endpoint route and its NUL

// Origin of a call, as translation needs it (28 bytes).
struct XlaOrigInfo
{
    int16_t m_classOfService = 0;
    int16_t m_rateArea = 0;
    int32_t m_bearerCap = 0;       // 2 video, 0 audio, -1 unknown
    int32_t m_origKind = 0;        // 16, 8 or 0
    uint32_t m_transFlags = 0;
    int32_t m_epId = 0;            // originating endpoint, 0 none
    int32_t m_profileId = 0;       // originating endpoint profile, 0 none
    int32_t m_npid = 0;            // numbering-plan id
};
static_assert(sizeof(XlaOrigInfo) == 28, "origin record is 28 bytes");
static_assert(offsetof(XlaOrigInfo, m_npid) == 24, "numbering-plan id is the last member");

// What translation found out about the call (252 bytes).
struct XlaCallInfo
{
    int32_t m_callType = 0;          // 1 emergency call
    int32_t m_subscriberIndex = 0;   // destination subscriber, 0 when the destination is no subscriber
    char m_destDn[XLA_DN_SIZE] = {};       // translated number, or the digits left after a service prefix
    char m_altDn[XLA_DN_SIZE] = {};        // alternative directory number
    int32_t m_altDnValid = 0;
    char m_fetchAddress[XLA_DN_SIZE] = {}; // address for further fetches
    uint8_t m_attributes = 0;        // 0x01, 0x40: local rerouting allowed
    uint8_t m_homeDn = 0;            // 1: the destination is a home directory number
    char m_accessCode[16] = {};      // business-group access code dialled in front, terminated
    uint8_t m_destNoa = 0;           // nature of address of m_destDn where the translation knows it
    char m_destAttr[7] = {};         // attribute text of m_destDn (at most six characters), terminated
    uint8_t m_reserved[18] = {};
    int32_t m_trafficType = 0;       // traffic type of the number code that matched
};
static_assert(offsetof(XlaCallInfo, m_attributes) == 204, "call information flag byte at 204");
static_assert(offsetof(XlaCallInfo, m_destNoa) == 222, "destination nature of address at 222");
static_assert(offsetof(XlaCallInfo, m_trafficType) == 248, "traffic type at 248");
static_assert(sizeof(XlaCallInfo) == 252, "call information is 252 bytes");

// The destination named by a translation.
struct XlaTransResult
{
    int32_t m_destKey = 0;
    int32_t m_destType = -1;         // -1: no destination
};
static_assert(sizeof(XlaTransResult) == 8, "translation result is two int32");

// Variables of an intercept (announcement texts and the like), a bounded
// list of texts.
class XlaIntcptVarList
{
public:
    int count() const { return m_count; }
    // False when the list is full or the text does not fit.
    bool add(int32_t kind, const char* text)
    {
        if (m_count >= XLA_MAX_INTCPT_VARS || text == nullptr || std::strlen(text) >= XLA_INTCPT_VAR_SIZE)
            return false;
        m_vars[m_count].m_kind = kind;
        std::strcpy(m_vars[m_count].m_text, text);
        ++m_count;
        return true;
    }
    // The text of variable i, null when there is none.
    const char* text(int i) const { return i >= 0 && i < m_count ? m_vars[i].m_text : nullptr; }
    int32_t kind(int i) const { return i >= 0 && i < m_count ? m_vars[i].m_kind : 0; }

private:
    struct sVar
    {
        int32_t m_kind = 0;
        char m_text[XLA_INTCPT_VAR_SIZE] = {};
    };
    int32_t m_count = 0;
    sVar m_vars[XLA_MAX_INTCPT_VARS];
};
static_assert(sizeof(XlaIntcptVarList) == 184, "intercept variable list is 184 bytes");

// A route: its kind, signalling type and id (the service model of a service
// route, the intercept of an intercept route, the endpoint of an endpoint
// route). The longer kinds below start with it.
class XlaRoute
{
public:
    XlaRoute() = default;
    XlaRoute(int32_t type, int32_t sigType) : m_type(type), m_sigType(sigType) {}

    int32_t getType() const { return m_type; }
    int32_t getSigType() const { return m_sigType; }
    void setSigType(int32_t sigType) { m_sigType = sigType; }
    int32_t getId() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    uint32_t getAttributes() const { return m_attributes; }
    void setAttributes(uint32_t a) { m_attributes = a; }
    // The ENUM route's number, null when it has none.
    const char* getOutplsDn() const { return m_outplsDn[0] != '\0' ? m_outplsDn : nullptr; }
    // False when the number does not fit.
    bool setOutplsDn(const char* dn)
    {
        if (dn == nullptr || std::strlen(dn) >= XLA_OUTPLS_DN_SIZE)
            return false;
        std::strcpy(m_outplsDn, dn);
        return true;
    }

    int32_t m_type = XLA_ROUTE_NONE;
    int32_t m_sigType = 0;
    int32_t m_id = 0;
    uint32_t m_attributes = 0;
    char m_outplsDn[XLA_OUTPLS_DN_SIZE] = {};
};
static_assert(sizeof(XlaRoute) == 48, "route header is 48 bytes");

// A route to an endpoint (136 bytes).
class XlaEndpointRoute : public XlaRoute
{
public:
    XlaEndpointRoute() : XlaRoute(XLA_ROUTE_ENDPOINT, 0) {}
    XlaEndpointRoute(int32_t type, int32_t sigType) : XlaRoute(type, sigType) {}

    int32_t m_epId = 0;
    int32_t m_epKind = 0;              // the member after the endpoint id
    int32_t m_accountAuth = XLA_AUTH_SVC_BASED_ON_SUBS;   // an EpAccountAuth value
    int32_t m_profileId = 0;
    uint32_t m_epAttributes[3] = {};
    int32_t m_noa = 0;                 // nature of address of m_outDigits
    char m_outDigits[XLA_ROUTE_DIGITS_SIZE] = {};  // the number to send on this route
    uint8_t m_reserved[8] = {};
};
static_assert(sizeof(XlaEndpointRoute) == 136, "endpoint route is 136 bytes");

// A route to an intercept with its variables.
class XlaIntcptRoute : public XlaRoute
{
public:
    XlaIntcptRoute() : XlaRoute(XLA_ROUTE_INTERCEPT, 0) {}

    XlaIntcptVarList m_vars;
};
static_assert(sizeof(XlaIntcptRoute) <= XLA_ROUTE_SLOT_SIZE, "an intercept route fits a route slot");

// A route through an ENUM query: the number to look up (getOutplsDn), the
// ENUM server to ask and the tier-0 zone of the query.
class XlaEnumRoute : public XlaRoute
{
public:
    XlaEnumRoute() : XlaRoute(XLA_ROUTE_ENUM, 0) {}

    int32_t m_serverId = 0;
    int32_t m_noa = 0;                // nature of address of the number
    char m_tier0Zone[128] = {};       // terminated
};
static_assert(sizeof(XlaEnumRoute) <= XLA_ROUTE_SLOT_SIZE, "an ENUM route fits a route slot");

// The routes of a translation answer: three slots of 272 bytes and a count
// (820 bytes).
class XlaRouteList
{
public:
    int32_t getNumRoutes() const { return m_count; }
    // Route i (from 0), null when there is none.
    const XlaRoute* getRoute(int i) const
    {
        return (i >= 0 && i < m_count && m_count <= XLA_MAX_ROUTES) ? reinterpret_cast<const XlaRoute*>(m_slots[i])
                                                                    : nullptr;
    }
    XlaRoute* getRoute(int i)
    {
        return const_cast<XlaRoute*>(static_cast<const XlaRouteList*>(this)->getRoute(i));
    }
    // Appends a copy of size bytes of the route. False when the list is full or
    // the size is not that of a route that fits a slot.
    bool addRoute(const XlaRoute* route, int size)
    {
        if (route == nullptr || size < static_cast<int>(sizeof(XlaRoute)) || size > XLA_ROUTE_SLOT_SIZE ||
            m_count < 0 || m_count >= XLA_MAX_ROUTES)
            return false;
        std::memset(m_slots[m_count], 0, XLA_ROUTE_SLOT_SIZE);
        std::memcpy(m_slots[m_count], route, static_cast<std::size_t>(size));
        ++m_count;
        return true;
    }
    void clear() { *this = XlaRouteList(); }

private:
    alignas(4) unsigned char m_slots[XLA_MAX_ROUTES][XLA_ROUTE_SLOT_SIZE] = {};
    int32_t m_count = 0;
};
static_assert(sizeof(XlaRouteList) == 820, "route list is three 272-byte slots and a count");
} // namespace XLA
