// Number translation of the translation library: where a dialled address goes.
//
// The data lives in the node's translation file beside the endpoint, alias and
// contact tables (see XlaData.h for its path):
//   xla_endpoint_class(ep_id PK, ep_type 8 subscriber / 16 gateway or trunk,
//                      npid, class_of_service, rate_area)
//   xla_profile(profile_id PK, npid, class_of_service, rate_area)
//   xla_code(npid, prefix PK; dest_kind, dest_id, min_len, max_len,
//            call_type, traffic_type)
//   xla_route(list_id, signalling, bearer, seq PK; ep_id, del_digits,
//             ins_digits, noa, ref_type): the route lists of a
//             destination (list_id), one per signalling and bearer, each
//             walked in route-index (seq) order; only SIP-endpoint routes
//             (ref_type 4) are routed
//   xla_intercept(intercept_id, seq PK; trt_type, announcement, sip_reason)
//   xla_tod_day(time_dest_id, day PK; schedule_id), xla_tod_periods(
//             schedule_id, start PK; period_id, time_dest_id, dest_id): a
//             time destination's day schedule per weekday (0 Sunday, local
//             time of wibTime) and its periods by start minute; a minute
//             belongs to the period that started last
//   xla_orig_route(orig_dest_id, ra_group PK; dest_type, dest_id, isup): an
//             origin destination's destination per calling rate-area group
//             (XlaOrigInfo::m_rateArea), -1 the default
// Dialled digits reach the data only as bound values of point look-ups.
#pragma once

#include "UceAddress.h"
#include "XlaCallTypes.h"

#include <cstdint>
#include <string>

namespace XLA
{
// Endpoint types of a route.
enum XlaEpType : int32_t
{
    XLA_EP_TYPE_SUBSCRIBER = 8,
    XLA_EP_TYPE_TRUNK = 16,   // a gateway or trunk
    XLA_EP_TYPE_VOICE_MAIL = 2,  // a voice-mail system (with the EP_ATTR_VOICE_MAIL attribute)
};

// Signalling type of a route to a SIP endpoint.
constexpr int32_t XLA_SIG_TYPE_SIP = 8;

// What a number code leads to (XlaTransResult::m_destType).
enum XlaDestType : int32_t
{
    XLA_DEST_NONE = -1,
    XLA_DEST_ENDPOINT = 1,      // dest id the endpoint; 0: the dialled number is an endpoint alias
    XLA_DEST_ROUTE_LIST = 2,    // dest id the route list
    XLA_DEST_INTERCEPT = 3,     // dest id the intercept
    XLA_DEST_SERVICE = 4,       // dest id the service model; the digits after the prefix remain
                                // (only they may hold "*" and "#", the service's separators)
    XLA_DEST_DISCONNECTED = 5,  // the number is disconnected
    XLA_DEST_ENUM = 6,          // dest id the ENUM server; the dialled number is looked up there
    XLA_DEST_TIME = 17,         // dest id the time destination: the route list of the generic
                                // destination of the period that holds the time of the call
    XLA_DEST_ORIG_CARRIER = 23, // dest id the origin destination: the route list of the generic
    XLA_DEST_ORIG_MS = 24,      // destination of the caller's rate-area group, else of its default
    XLA_DEST_HOME_DN = 12,      // dest id the office code: the digits after the office code's are one of
                                // its home numbers, answered by that number's destination
    XLA_DEST_CODE_INDEX = 27,   // dest id the code index: answered by its entry for the caller's rate
                                // area and class of service (else the entry for any), at most 4 deep
};

// Call types of a number code (XlaCallInfo::m_callType).
constexpr int32_t XLA_CALL_TYPE_NORMAL = 0;
constexpr int32_t XLA_CALL_TYPE_EMERGENCY = 1;

// Longest dialled number and longest digit prefix of a number code.
constexpr int XLA_MAX_DIGITS = 31;
constexpr int XLA_MAX_PREFIX_LEN = 31;

// The answer of a translation.
struct XlaTransReplyMsg
{
    XlaCallInfo m_callInfo;
    int32_t m_dpKind = -1;
    uint32_t m_routingAttributes = 0;
    XlaRouteList m_routeList;
    int32_t m_returnCode = XLA_RC_FAILURE;   // an XlaReturnCode
    int32_t m_trafficType = 0;
};

// Intercepts (XlaRoute::m_id of an intercept route; XLA_RC_INTCPT_MAP).
enum XlaIntercept : int32_t
{
    XLA_INTCPT_NONE = 0,
    XLA_INTCPT_GENERAL_FAILURE = 1,
    XLA_INTCPT_VACANT_CODE = 2,       // unassigned number
    XLA_INTCPT_INVALID_FORMAT = 3,    // too few or too many digits
    XLA_INTCPT_ALL_ROUTES_BUSY = 4,
    XLA_INTCPT_NO_ROUTE = 5,
    XLA_INTCPT_DISCONNECTED = 6,
    XLA_INTCPT_NOT_REGISTERED = 7,
};
constexpr int XLA_RC_COUNT = 25;
// The intercept of each translation return code 0..24.
extern const int32_t XLA_RC_INTCPT_MAP[XLA_RC_COUNT];
// A text per translation return code 0..24.
extern const char* const XLA_RETURN_CODE_TEXT[XLA_RC_COUNT];

// Treatments of an intercept.
enum XlaTreatmentType : int32_t
{
    XLA_TRT_ANNOUNCEMENT = 1,
    XLA_TRT_RELCALL = 2,   // release the call with the SIP reason
};
struct XlaTreatment
{
    int32_t m_type = 0;
    int32_t m_announcementId = 0;
    int32_t m_sipReasonId = 0;
};
constexpr int XLA_MAX_TREATMENTS = 8;
class XlaTreatmentList
{
public:
    int count() const { return m_count; }
    // Treatment i (from 0), null when there is none.
    const XlaTreatment* getTrt(int i) const { return i >= 0 && i < m_count ? &m_trts[i] : nullptr; }
    // False when the list is full.
    bool add(const XlaTreatment& t)
    {
        if (m_count >= XLA_MAX_TREATMENTS)
            return false;
        m_trts[m_count++] = t;
        return true;
    }

private:
    int32_t m_count = 0;
    XlaTreatment m_trts[XLA_MAX_TREATMENTS];
};
struct XlaInterceptReplyMsg
{
    int32_t m_interceptId = 0;
    XlaTreatmentList m_treatments;
};
// The treatments of an intercept in order: 0 found, 1 unknown intercept,
// 2 data unavailable.
int getIntercept(int32_t interceptId, XlaInterceptReplyMsg& reply);

// Next routes of a destination: the routes of the route list the call's
// bearer takes (orig.m_bearerCap: that bearer's list, speech when unknown,
// else the default list of bearer -1, else the first), from the routing
// index on (at most three); the index advances by the routes returned. The dialled number of
// the call information is rewritten for trunk routes. 0 with the routes
// (possibly none left), 1 when the destination has no route list, 2 when the
// data is unavailable.
class XlaDest
{
public:
    static int vtlGetRoutelist(const XlaCallInfo* callInfo, const XlaOrigInfo& orig, XlaTransResult& result,
                               XlaRouteList& routeList, int32_t destType, int32_t destKey, uint32_t& routingIndex);
};

// The translation data of this process (both files, XlaStore.h).
class CachedTbl
{
public:
    // True when the translation data can be read.
    static bool attach();
    static bool attach(bool threaded);
    // Opens both files and empties, in one transaction, the tables that the
    // provisioning load fills (addLoadedTable) and the kept rows of the
    // kinds it fills (addLoadedRows); everything else keeps what it holds
    // (the seeded data). True when done.
    static bool create(bool threaded);
    // Ends the calling thread's use: an open command transaction is rolled
    // back. True.
    static bool detach();
    // The translation data carries a complete load: marked by the
    // provisioning server when its start-up load has finished, cleared by
    // create. False when the mark cannot be read.
    static bool isLoadComplete();
    static bool setLoadComplete(bool complete);
    // Names a table that create empties (a table of this library: letters,
    // digits and '_' only; anything else is refused, false).
    static bool addLoadedTable(const char* table);
    // Names a kind of kept rows that create empties: a kind of the kept-row
    // table ("office_code", "home_dn", ...), or "dn_code" for the code rows
    // and code-index entries the DN code writer wrote (seeded codes stay).
    // Letters, digits and '_' only; anything else is refused, false.
    static bool addLoadedRows(const char* kind);
    // Tables read by several threads (each thread has its own connection).
    static void setThreadedApp();
};

// ---- provisioning side (tools, tests); each returns 0 on success, 1 on failure
struct XlaEndpointClassRecord
{
    int32_t m_epId = 0;
    int32_t m_epType = XLA_EP_TYPE_SUBSCRIBER;
    int32_t m_npid = 0;
    int32_t m_classOfService = 0;
    int32_t m_rateArea = 0;
};
int xlaProvisionEndpointClass(const XlaEndpointClassRecord& rec);
int xlaProvisionProfile(int32_t profileId, int32_t npid, int32_t classOfService, int32_t rateArea);
struct XlaCodeRecord
{
    int32_t m_npid = 0;
    std::string m_prefix;    // digits, 1..31
    int32_t m_destType = XLA_DEST_ENDPOINT;
    int32_t m_destId = 0;
    int32_t m_minLen = 1;    // length range of the whole dialled number
    int32_t m_maxLen = XLA_MAX_DIGITS;
    int32_t m_callType = XLA_CALL_TYPE_NORMAL;
    int32_t m_trafficType = 0;
    int32_t m_dpKind = -1;   // dial-plan kind of the number (XlaTransReplyMsg::m_dpKind), -1 none
};
int xlaProvisionCode(const XlaCodeRecord& rec);
struct XlaRouteRecord
{
    int32_t m_listId = 0;
    int32_t m_seq = 0;        // order within the list
    int32_t m_epId = 0;
    int32_t m_deleteDigits = 0;
    std::string m_insertDigits;
    int32_t m_noa = 0;        // nature of address of the rewritten number
};
int xlaProvisionRoute(const XlaRouteRecord& rec);
int xlaProvisionTreatment(int32_t interceptId, int32_t seq, const XlaTreatment& trt);
} // namespace XLA

namespace xlaUtility
{
// Tag of the profile form of setOrigInfo.
struct sXlaProfileId
{
    int32_t m_id = 0;
};
// Fill the origin of a call (class of service, rate area, numbering plan,
// endpoint type and ids) from an endpoint, from a subscriber number (the
// endpoint whose alias it is) or from an endpoint profile. bearerCap: 2 video,
// 0 audio, -1 unknown. 0 filled; 1 unknown endpoint or number; 2 data
// unavailable.
int setOrigInfo(int32_t epId, XLA::XlaOrigInfo& orig, int32_t bearerCap = -1);
int setOrigInfo(const cMsgSubDn& dn, XLA::XlaOrigInfo& orig, int32_t bearerCap = -1);
int setOrigInfo(sXlaProfileId profile, XLA::XlaOrigInfo& orig, int32_t bearerCap = -1);
// The calling endpoint's origin, else its profile's (an id of 0 is skipped).
int setOrigInfo(int32_t callingEpId, sXlaProfileId callingProfile, XLA::XlaOrigInfo& orig, int32_t bearerCap = -1);

// Translate a called address for an origin. Answers now: returns 0 with the
// answer in reply (its return code) and the destination in result.
int translateAddress(const XLA::XlaOrigInfo& orig, const sUceGenericAddressElement& address,
                     XLA::XlaTransReplyMsg& reply, XLA::XlaTransResult& result);
// The same for a number given as text.
int translateAddress(const XLA::XlaOrigInfo& orig, const char* digits, XLA::XlaTransReplyMsg& reply,
                     XLA::XlaTransResult& result);
} // namespace xlaUtility
