// Translation library: the rows and writers of E.164 destinations and their
// route lists, time destinations, day and period schedules, and origin
// destinations with their routes.
//
// A destination's routes are the rows call processing reads (xla_route: one
// row per route, keyed by destination id, signalling, bearer and route
// index); the other rows are kept whole, by their key, until look-ups of
// their own read them. A route list is the routes of one (destination,
// signalling, bearer); translation walks the list of the call's bearer in
// route-index order.
//
// Answers as XlaZoneTbl.h: 0 done, 1 not found, 2 not written, 3 invalid
// key, 4 conflict (the key exists).
#pragma once

#include <ostream>

#include <cstddef>
#include <cstdint>

namespace XLA
{
using XlaSigType = int32_t;
using XlaBearerCap = int32_t;
using XlaTODDayInWeek = int32_t;

// A route of a list (116 bytes: 114 of data and 2 of padding). The routing
// object is named by its type and number: for a SIP endpoint (type 4) the
// number is the endpoint id.
struct XlaTblRoute
{
    using UpdtFlag = uint32_t;
    // An update that changes only the route's index.
    static constexpr UpdtFlag UPDATE_INDEX_ONLY = 1;
    static constexpr int32_t REF_SIP_ENDPOINT = 4;
    int32_t m_routeIndex = 0;          // 1..255, the route's place in its list
    int32_t m_referenceNumber = 0;
    int32_t m_referenceType = -1;
    int32_t m_deleteDigits = 0;
    char m_insertDigits[32] = {};      // at most 31 characters, terminated
    int32_t m_noa = -1;
    int32_t m_cacSignaling = 0;
    int32_t m_outDigitPulsing = -1;
    int32_t m_localTollId = -1;
    bool m_localNumbersOnly = false;
    bool m_prefixed = false;
    char m_subscriberPrefix[16] = {};
    char m_nationalPrefix[16] = {};
    char m_internationalPrefix[16] = {};
};
static_assert(sizeof(XlaTblRoute) == 116, "a route entry is 114 bytes and 2 of padding");
static_assert(offsetof(XlaTblRoute, m_noa) == 48 && offsetof(XlaTblRoute, m_localNumbersOnly) == 64 &&
                  offsetof(XlaTblRoute, m_internationalPrefix) == 98,
              "route entry offsets");

// One route list of a destination (7456 bytes): the list's key within the
// destination (bearer, signalling), its carrier code, attributes and
// end-of-dialled-digits bounds, 64 routes, the number of valid routes.
struct XlaTblRouteList
{
    using UpdtFlag = uint32_t;
    static constexpr int MAX_ROUTES = 64;
    int32_t m_bearer = -1;
    int32_t m_signalling = 0;
    char m_carrier[8] = {};            // at most 6 characters, terminated
    int32_t m_attributes = 0;
    int32_t m_eddMin = 1;
    int32_t m_eddMax = 24;
    XlaTblRoute m_routes[MAX_ROUTES];
    int32_t m_count = 0;
};
static_assert(sizeof(XlaTblRouteList) == 7456, "a route list is 7456 bytes");
static_assert(offsetof(XlaTblRouteList, m_routes) == 28 && offsetof(XlaTblRouteList, m_count) == 7452,
              "route list offsets");

// An origin route: origin destination, the calling rate-area group it
// applies to (m_origin; -1 the default route), the destination's type (3 a
// generic destination) and id, and the circuit code (m_priority). A
// partner node reads the row as these bytes: the type at 8, the id at 12.
struct XlaTblOrigDest
{
    using UpdtFlag = uint32_t;
    int32_t m_origDestId = 0;
    int16_t m_origin = -1;
    int32_t m_destType = -1;
    int32_t m_destId = 0;
    int16_t m_priority = -1;
};
static_assert(sizeof(XlaTblOrigDest) == 20, "an origin route is 18 bytes and 2 of padding");
static_assert(offsetof(XlaTblOrigDest, m_destType) == 8 && offsetof(XlaTblOrigDest, m_destId) == 12,
              "origin route offsets");

// A day schedule of a time destination.
struct XlaTblDaySchedule
{
    int32_t m_scheduleId = 0;
    int32_t m_timeDestId = 0;
};
static_assert(sizeof(XlaTblDaySchedule) == 8, "a day schedule is 8 bytes");

// A period of a day schedule (m_scheduleId) of the time destination
// m_timeDestId: from its start minute (0..1439) on, calls lead to the generic
// destination m_destId, until the next period of the day schedule starts.
// The period's stop is the provisioning's, not the translation's: a call
// between two periods takes the one that started last. A period is named
// by its day schedule and start minute.
struct XlaTblPeriodSchedule
{
    int32_t m_timeDestId = 0;
    int32_t m_scheduleId = 0;
    int32_t m_periodId = 0;
    int32_t m_destId = 0;
    int32_t m_start = 0;
};
static_assert(sizeof(XlaTblPeriodSchedule) == 20, "a period schedule is 20 bytes");

class XlaE164DestTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addDest(uint32_t destId);
    // The destination with the list's routes.
    static int32_t addDest(uint32_t destId, const XlaTblRouteList& list);
    // The destination's header (and with every flag set the list's routes
    // too, replacing those of the list's key).
    static int32_t updateDest(uint32_t destId, const XlaTblRouteList& list, XlaTblRouteList::UpdtFlag flags);
    // The routes of the list's key become the list's.
    static int32_t updateRouteList(uint32_t destId, const XlaTblRouteList& list, XlaTblRouteList::UpdtFlag flags);
    // The destination and every route list of it.
    static int32_t removeDest(uint32_t destId);
    // Adds the list's routes under the list's key (addRouteList: a new list,
    // addRoute: routes added to an existing one); a route index already
    // taken in that list is a conflict (4) and adds nothing.
    static int32_t addRouteList(uint32_t destId, const XlaTblRouteList& list);
    static int32_t addRoute(uint32_t destId, const XlaTblRouteList& list);
    // removeRouteList: every route of the list's key; removeRoute: the
    // routes of the list's route indexes (1 when one of them is not there).
    static int32_t removeRouteList(uint32_t destId, const XlaTblRouteList& list);
    static int32_t removeRoute(uint32_t destId, const XlaTblRouteList& list);
    // The route held at index `number` of the list (bearer, signalling)
    // becomes route, which may carry a new index (4 when that index is taken
    // by another route of the list, 1 when nothing is held at number); with
    // UPDATE_INDEX_ONLY only its index changes.
    static int32_t updateRoute(uint32_t destId, XlaBearerCap bearer, XlaSigType signalling, uint32_t number,
                               const XlaTblRoute& route, XlaTblRoute::UpdtFlag flags);
};

// Time destinations: a weekday (0 Sunday .. 6 Saturday) of a time
// destination is assigned one day schedule, whose periods cover the day.
class XlaTODDestTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t createTODDest(uint32_t timeDestId);
    static int32_t deleteTODDest(uint32_t timeDestId);
    static int32_t createDaySchedule(const XlaTblDaySchedule& schedule);
    static int32_t assignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule);
    static int32_t unassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule);
    static int32_t reassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule);
    static int32_t deleteDaySchedule(const XlaTblDaySchedule& schedule);
    static int32_t createPeriodSchedule(const XlaTblPeriodSchedule& schedule);
    static int32_t updatePeriodSchedule(const XlaTblPeriodSchedule& schedule);
    static int32_t deletePeriodSchedule(const XlaTblPeriodSchedule& schedule);
};

class XlaOrigDestTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addOrigDest(uint32_t origDestId);
    static int32_t removeOrigDest(uint32_t origDestId);
    static int32_t addOrigDestRoute(const XlaTblOrigDest& route);
    static int32_t updateOrigDestRoute(const XlaTblOrigDest& route, XlaTblOrigDest::UpdtFlag flags);
    static int32_t removeOrigDestRoute(const XlaTblOrigDest& route);
};
} // namespace XLA
