// Translation library: the rows and writers of E.164 destinations and their
// route lists, time destinations, day and period schedules, and origin
// destinations with their routes.
//
// A destination's routes are the rows call processing reads (xla_route: the
// list of the destination id, in order); the other rows are kept whole, by
// their key, until look-ups of their own read them.
//
// Answers as XlaZoneTbl.h: 0 done, 1 not found, 2 not written, 3 invalid
// key, 4 conflict (the key exists).
#pragma once

#include <cstdint>

namespace XLA
{
using XlaSigType = int32_t;
using XlaBearerCap = int32_t;
using XlaTODDayInWeek = int32_t;

// A route of a list (116 bytes: 114 of data and 2 of padding).
struct XlaTblRoute
{
    using UpdtFlag = uint32_t;
    int32_t m_epId = 0;
    int32_t m_deleteDigits = 0;
    int32_t m_noa = -1;
    int32_t m_routeId = 0;
    char m_insertDigits[32] = {};
    int32_t m_trunkGroup = -1;
    int32_t m_priority = 0;
    int32_t m_carrier = -1;
    int32_t m_cost = -1;
    uint8_t m_active = 0;
    uint8_t m_overflow = 0;
    char m_label[3][16] = {};
};
static_assert(sizeof(XlaTblRoute) == 116, "a route entry is 114 bytes and 2 of padding");

// A destination's route list (7456 bytes): its header, 64 routes, the
// number of valid routes.
struct XlaTblRouteList
{
    using UpdtFlag = uint32_t;
    static constexpr int MAX_ROUTES = 64;
    int32_t m_listType = -1;
    int32_t m_routingIndex = 0;
    char m_name[8] = {};
    int32_t m_selection = 0;
    int32_t m_step = 1;
    int32_t m_entrySize = 24;
    XlaTblRoute m_routes[MAX_ROUTES];
    int32_t m_count = 0;
};
static_assert(sizeof(XlaTblRouteList) == 7456, "a route list is 7456 bytes");

// An origin route: origin destination, origin key and the destination.
struct XlaTblOrigDest
{
    using UpdtFlag = uint32_t;
    int32_t m_origDestId = 0;
    int16_t m_origin = -1;
    int32_t m_destId = -1;
    int32_t m_destType = 0;
    int16_t m_priority = -1;
};
static_assert(sizeof(XlaTblOrigDest) == 20, "an origin route is 18 bytes and 2 of padding");

struct XlaTblDaySchedule
{
    int32_t m_scheduleId = 0;
    int32_t m_timeDestId = 0;
};
static_assert(sizeof(XlaTblDaySchedule) == 8, "a day schedule is 8 bytes");

struct XlaTblPeriodSchedule
{
    int32_t m_scheduleId = 0;
    int32_t m_timeDestId = 0;
    int32_t m_start = 0;
    int32_t m_end = 0;
    int32_t m_destId = 0;
};
static_assert(sizeof(XlaTblPeriodSchedule) == 20, "a period schedule is 20 bytes");

class XlaE164DestTblModifier
{
public:
    static int32_t addDest(uint32_t destId);
    static int32_t addDest(uint32_t destId, const XlaTblRouteList& list);
    // The list's header (and with every flag set its routes too).
    static int32_t updateDest(uint32_t destId, const XlaTblRouteList& list, XlaTblRouteList::UpdtFlag flags);
    // The destination's routes become the list's.
    static int32_t updateRouteList(uint32_t destId, const XlaTblRouteList& list, XlaTblRouteList::UpdtFlag flags);
    static int32_t removeDest(uint32_t destId);
    // Appends the list's routes (addRoute: its first) to the destination.
    static int32_t addRouteList(uint32_t destId, const XlaTblRouteList& list);
    static int32_t addRoute(uint32_t destId, const XlaTblRouteList& list);
    // Removes the destination's routes to the endpoints of the list's
    // routes (removeRoute: of its first).
    static int32_t removeRouteList(uint32_t destId, const XlaTblRouteList& list);
    static int32_t removeRoute(uint32_t destId, const XlaTblRouteList& list);
    // Route number n (0 the first) of the destination becomes route.
    static int32_t updateRoute(uint32_t destId, XlaBearerCap bearer, XlaSigType signalling, uint32_t number,
                               const XlaTblRoute& route, XlaTblRoute::UpdtFlag flags);
};

class XlaTODDestTblModifier
{
public:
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
    static int32_t addOrigDest(uint32_t origDestId);
    static int32_t removeOrigDest(uint32_t origDestId);
    static int32_t addOrigDestRoute(const XlaTblOrigDest& route);
    static int32_t updateOrigDestRoute(const XlaTblOrigDest& route, XlaTblOrigDest::UpdtFlag flags);
    static int32_t removeOrigDestRoute(const XlaTblOrigDest& route);
};
} // namespace XLA
