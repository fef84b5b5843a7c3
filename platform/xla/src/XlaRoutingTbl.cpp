// The writers of destinations, route lists, schedules and origin routes.
#include "XlaRoutingTbl.h"

#include "DalStmt.h"
#include "XlaDb.h"
#include "XlaRowStore.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace XLA
{
namespace
{
using namespace rowstore;

std::string key(int64_t a) { return std::to_string(a); }
std::string key(int64_t a, int64_t b) { return std::to_string(a) + "/" + std::to_string(b); }

constexpr const char* kDest = "e164_dest";
constexpr const char* kTimeDest = "tod_dest";
constexpr const char* kDaySchedule = "day_schedule";
constexpr const char* kDayAssigned = "day_assigned";
constexpr const char* kPeriodSchedule = "period_schedule";
constexpr const char* kOrigDest = "orig_dest";
constexpr const char* kOrigRoute = "orig_route";

bool validList(const XlaTblRouteList& list)
{
    if (list.m_count < 0 || list.m_count > XlaTblRouteList::MAX_ROUTES)
        return false;
    for (int i = 0; i < list.m_count; ++i)
        if (std::memchr(list.m_routes[i].m_insertDigits, '\0', sizeof list.m_routes[i].m_insertDigits) == nullptr)
            return false;
    return true;
}

// The destination's routes from seq on: the routes of the list (first only).
bool writeRoutes(sqlite3* db, uint32_t destId, const XlaTblRouteList& list, bool firstOnly, int64_t fromSeq)
{
    const int n = firstOnly ? (list.m_count > 0 ? 1 : 0) : list.m_count;
    for (int i = 0; i < n; ++i)
    {
        const XlaTblRoute& r = list.m_routes[i];
        DAL::cDalStmt st(db,
                         "INSERT OR REPLACE INTO xla_route(list_id, seq, ep_id, del_digits, ins_digits, noa)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(static_cast<int64_t>(destId), fromSeq + i, r.m_epId, r.m_deleteDigits, r.m_insertDigits,
                     r.m_noa) ||
            !st.run())
            return false;
    }
    return true;
}

bool clearRoutes(sqlite3* db, uint32_t destId)
{
    DAL::cDalStmt st(db, "DELETE FROM xla_route WHERE list_id = ?1", DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(destId)) && st.run();
}

int64_t nextSeq(sqlite3* db, uint32_t destId)
{
    DAL::cDalStmt st(db, "SELECT IFNULL(MAX(seq) + 1, 0) FROM xla_route WHERE list_id = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(destId)) || st.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    return st.columnInt64(0);
}

// A destination change: dest must exist (or must not, when creating).
template <typename F>
int32_t destChange(uint32_t destId, bool create, F&& change)
{
    if (destId == 0 || destId > INT32_MAX)
        return 3;
    sqlite3* db0 = routingConnection(true);
    if (db0 == nullptr)
        return 2;
    cXlaWrite write(kRowSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    const int there = rowThere(db, kDest, key(destId));
    if (there < 0)
        return write.finish(false) == 0 ? 2 : 2;
    if (create == (there == 1))
    {
        write.finish(false);
        return create ? 4 : 1;
    }
    return write.finish(change(db)) == 0 ? 0 : 2;
}
} // namespace

int32_t XlaE164DestTblModifier::addDest(uint32_t destId)
{
    const XlaTblRouteList empty;
    return destChange(destId, true, [&](sqlite3* db) { return rowWrite(db, kDest, key(destId), &empty, 28); });
}

int32_t XlaE164DestTblModifier::addDest(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list))
        return 3;
    return destChange(destId, true, [&](sqlite3* db) {
        return rowWrite(db, kDest, key(destId), &list, 28) && writeRoutes(db, destId, list, false, 0);
    });
}

int32_t XlaE164DestTblModifier::updateDest(uint32_t destId, const XlaTblRouteList& list,
                                           XlaTblRouteList::UpdtFlag flags)
{
    if (!validList(list))
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        if (!rowWrite(db, kDest, key(destId), &list, 28))
            return false;
        return flags != 0xFFFFFFFFu || (clearRoutes(db, destId) && writeRoutes(db, destId, list, false, 0));
    });
}

int32_t XlaE164DestTblModifier::updateRouteList(uint32_t destId, const XlaTblRouteList& list,
                                                XlaTblRouteList::UpdtFlag /*flags*/)
{
    if (!validList(list))
        return 3;
    return destChange(destId, false,
                      [&](sqlite3* db) { return clearRoutes(db, destId) && writeRoutes(db, destId, list, false, 0); });
}

int32_t XlaE164DestTblModifier::removeDest(uint32_t destId)
{
    return destChange(destId, false,
                      [&](sqlite3* db) { return clearRoutes(db, destId) && rowDelete(db, kDest, key(destId)); });
}

int32_t XlaE164DestTblModifier::addRouteList(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list))
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        const int64_t seq = nextSeq(db, destId);
        return seq >= 0 && writeRoutes(db, destId, list, false, seq);
    });
}

int32_t XlaE164DestTblModifier::addRoute(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list) || list.m_count < 1)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        const int64_t seq = nextSeq(db, destId);
        return seq >= 0 && writeRoutes(db, destId, list, true, seq);
    });
}

int32_t XlaE164DestTblModifier::removeRouteList(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list))
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        for (int i = 0; i < list.m_count; ++i)
        {
            DAL::cDalStmt st(db, "DELETE FROM xla_route WHERE list_id = ?1 AND ep_id = ?2", DAL::cDalStmt::KEPT);
            if (!st.bind(static_cast<int64_t>(destId), list.m_routes[i].m_epId) || !st.run())
                return false;
        }
        return true;
    });
}

int32_t XlaE164DestTblModifier::removeRoute(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list) || list.m_count < 1)
        return 3;
    XlaTblRouteList first;
    first.m_routes[0] = list.m_routes[0];
    first.m_count = 1;
    return removeRouteList(destId, first);
}

int32_t XlaE164DestTblModifier::updateRoute(uint32_t destId, XlaBearerCap /*bearer*/, XlaSigType /*signalling*/,
                                            uint32_t number, const XlaTblRoute& route, XlaTblRoute::UpdtFlag /*flags*/)
{
    if (std::memchr(route.m_insertDigits, '\0', sizeof route.m_insertDigits) == nullptr)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        DAL::cDalStmt st(db,
                         "UPDATE xla_route SET ep_id = ?3, del_digits = ?4, ins_digits = ?5, noa = ?6"
                         " WHERE list_id = ?1 AND seq = (SELECT seq FROM xla_route WHERE list_id = ?1 ORDER BY seq"
                         " LIMIT 1 OFFSET ?2)",
                         DAL::cDalStmt::KEPT);
        return st.bind(static_cast<int64_t>(destId), static_cast<int64_t>(number), route.m_epId, route.m_deleteDigits,
                       route.m_insertDigits, route.m_noa) &&
               st.run() && sqlite3_changes(db) == 1;
    });
}

int32_t XlaTODDestTblModifier::createTODDest(uint32_t timeDestId)
{
    if (timeDestId == 0)
        return 3;
    return putRow(kTimeDest, key(timeDestId), timeDestId, true);
}

int32_t XlaTODDestTblModifier::deleteTODDest(uint32_t timeDestId) { return dropRow(kTimeDest, key(timeDestId)); }

int32_t XlaTODDestTblModifier::createDaySchedule(const XlaTblDaySchedule& schedule)
{
    if (schedule.m_scheduleId == 0)
        return 3;
    return putRow(kDaySchedule, key(schedule.m_scheduleId), schedule, true);
}

int32_t XlaTODDestTblModifier::assignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    if (day < 0 || day > 6)
        return 3;
    return putRow(kDayAssigned, key(schedule.m_timeDestId, day), schedule, true);
}

int32_t XlaTODDestTblModifier::unassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    return dropRow(kDayAssigned, key(schedule.m_timeDestId, day));
}

int32_t XlaTODDestTblModifier::reassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    if (day < 0 || day > 6)
        return 3;
    return putRow(kDayAssigned, key(schedule.m_timeDestId, day), schedule, false);
}

int32_t XlaTODDestTblModifier::deleteDaySchedule(const XlaTblDaySchedule& schedule)
{
    return dropRow(kDaySchedule, key(schedule.m_scheduleId));
}

int32_t XlaTODDestTblModifier::createPeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    if (schedule.m_scheduleId == 0)
        return 3;
    return putRow(kPeriodSchedule, key(schedule.m_scheduleId), schedule, true);
}

int32_t XlaTODDestTblModifier::updatePeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    return putRow(kPeriodSchedule, key(schedule.m_scheduleId), schedule, false);
}

int32_t XlaTODDestTblModifier::deletePeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    return dropRow(kPeriodSchedule, key(schedule.m_scheduleId));
}

int32_t XlaOrigDestTblModifier::addOrigDest(uint32_t origDestId)
{
    if (origDestId == 0)
        return 3;
    return putRow(kOrigDest, key(origDestId), origDestId, true);
}

int32_t XlaOrigDestTblModifier::removeOrigDest(uint32_t origDestId) { return dropRow(kOrigDest, key(origDestId)); }

int32_t XlaOrigDestTblModifier::addOrigDestRoute(const XlaTblOrigDest& route)
{
    if (route.m_origDestId == 0)
        return 3;
    return putRow(kOrigRoute, key(route.m_origDestId, route.m_origin), route, true);
}

int32_t XlaOrigDestTblModifier::updateOrigDestRoute(const XlaTblOrigDest& route, XlaTblOrigDest::UpdtFlag /*flags*/)
{
    return putRow(kOrigRoute, key(route.m_origDestId, route.m_origin), route, false);
}

int32_t XlaOrigDestTblModifier::removeOrigDestRoute(const XlaTblOrigDest& route)
{
    return dropRow(kOrigRoute, key(route.m_origDestId, route.m_origin));
}
} // namespace XLA
