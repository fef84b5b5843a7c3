// The writers of destinations, route lists, schedules and origin routes.
#include "XlaRoutingTbl.h"

#include "DalStmt.h"
#include "XlaDb.h"
#include "XlaRowStore.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace XLA
{
namespace
{
using namespace rowstore;

// The text form of an id is its row-store key, so each read, write and delete of one object must
// build it here to meet the same row.
std::string key(int64_t a) { return std::to_string(a); }

// The names under which the row store keeps each sort of object. They go with the key in look-ups
// and writes, so rows stored under one name are not found under another.
constexpr const char* kDest = "e164_dest";
constexpr const char* kTimeDest = "tod_dest";
constexpr const char* kDaySchedule = "day_schedule";
constexpr const char* kOrigDest = "orig_dest";

// True when a zero byte lies within the array's own size. The search never reads past the array,
// so a field filled to its last byte without an end is refused before it can be bound as text.
// Callers pass sizeof of the member, which holds only while the member is an array.
bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

bool validRoute(const XlaTblRoute& r)
{
    // Index 0 and 256 are both refused, 1 and 255 accepted.
    return r.m_routeIndex >= 1 && r.m_routeIndex <= 255 && terminated(r.m_insertDigits, sizeof r.m_insertDigits) &&
           terminated(r.m_subscriberPrefix, sizeof r.m_subscriberPrefix) &&
           terminated(r.m_nationalPrefix, sizeof r.m_nationalPrefix) &&
           terminated(r.m_internationalPrefix, sizeof r.m_internationalPrefix);
}

// The count is checked before any route is looked at.
bool validList(const XlaTblRouteList& list)
{
    // The count bounds the loop below, so a negative or too large one must be refused before
    // m_routes is indexed.
    if (list.m_count < 0 || list.m_count > XlaTblRouteList::MAX_ROUTES || !terminated(list.m_carrier, sizeof list.m_carrier))
        return false;
    for (int i = 0; i < list.m_count; ++i)
        if (!validRoute(list.m_routes[i]))
            return false;
    // An empty list is valid. A caller that needs a route, as addRoute does, tests the count
    // itself.
    return true;
}

// 1 the list (destination, signalling, bearer) holds the route index, 0 not,
// -1 failure.
int routeThere(sqlite3* db, uint32_t destId, int32_t signalling, int32_t bearer, int64_t index)
{
    DAL::cDalStmt st(db,
                     "SELECT 1 FROM xla_route WHERE list_id = ?1 AND signalling = ?2 AND bearer = ?3 AND seq = ?4",
                     DAL::cDalStmt::KEPT);
    // The unsigned id is widened to 64 bits so that it is bound as a positive number whatever its
    // top bit.
    if (!st.bind(static_cast<int64_t>(destId), signalling, bearer, index))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    // Only a clean end of the rows counts as "not there". Any other outcome is -1, so that callers
    // do not take a failed read for a free index.
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
}

// Inserts one route under its list's key. It does not look whether the index is free: callers ask
// routeThere first, so that a taken index is answered 4 and not as a failure.
bool writeRoute(sqlite3* db, uint32_t destId, int32_t signalling, int32_t bearer, const XlaTblRoute& r)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO xla_route(list_id, seq, ep_id, del_digits, ins_digits, noa, signalling, bearer,"
                     " ref_type) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                     DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(destId), r.m_routeIndex, r.m_referenceNumber, r.m_deleteDigits,
                   r.m_insertDigits, r.m_noa, signalling, bearer, r.m_referenceType) &&
           st.run();
}

// The list's routes under its key: 0 written, 4 a route index taken
// (already, or twice in the list), 2 failure.
int32_t writeRoutes(sqlite3* db, uint32_t destId, const XlaTblRouteList& list)
{
    for (int i = 0; i < list.m_count; ++i)
    {
        const XlaTblRoute& r = list.m_routes[i];
        // The look-up comes before each insert and not once for the whole list, so it also sees
        // the routes this loop has just written. With indexes 5, 5 the first is written, the
        // second finds it and 4 is returned; the caller's destChange then undoes the first.
        const int there = routeThere(db, destId, list.m_signalling, list.m_bearer, r.m_routeIndex);
        if (there != 0)
            return there == 1 ? 4 : 2;
        if (!writeRoute(db, destId, list.m_signalling, list.m_bearer, r))
            return 2;
    }
    return 0;
}

// Deletes the destination's routes of every signalling and bearer. Having none is no failure,
// since the number of rows deleted is not looked at.
bool clearRoutes(sqlite3* db, uint32_t destId)
{
    DAL::cDalStmt st(db, "DELETE FROM xla_route WHERE list_id = ?1", DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(destId)) && st.run();
}

// Deletes the routes of one signalling and bearer only; the destination's other lists stay. As in
// clearRoutes, an empty list is cleared with success.
bool clearList(sqlite3* db, uint32_t destId, int32_t signalling, int32_t bearer)
{
    DAL::cDalStmt st(db, "DELETE FROM xla_route WHERE list_id = ?1 AND signalling = ?2 AND bearer = ?3",
                     DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(destId), signalling, bearer) && st.run();
}

// The destination's header: the list without its routes.
bool writeHeader(sqlite3* db, uint32_t destId, const XlaTblRouteList& list)
{
    // The size passed is the offset of m_routes, so the image holds what is declared before that
    // array. A member added after it would not be stored. Routes live in xla_route, one row each.
    return rowWrite(db, kDest, key(destId), &list, offsetof(XlaTblRouteList, m_routes));
}

// A destination change: dest must exist (or must not, when creating). The
// change answers 0 or a library answer; anything but 0 undoes it.
template <typename F>
int32_t destChange(uint32_t destId, bool create, F&& change)
{
    // Refuses 0 and anything above 2147483647 before a connection is asked for.
    if (destId == 0 || destId > INT32_MAX)
        return 3;
    sqlite3* db0 = routingConnection(true);
    if (db0 == nullptr)
        return 2;
    // From here each way out must call finish: true to keep the change, false to undo it. The
    // existence test and the change run inside this one write, so the answer of the test still
    // holds when the change is made.
    cXlaWrite write(kRowSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    const int there = rowThere(db, kDest, key(destId));
    if (there < 0)
    {
        write.finish(false);
        return 2;
    }
    // True in the two cases that must stop: creating what is there (true == true, answer 4) and
    // changing what is not (false == false, answer 1). Creating with no row there gives true ==
    // false and goes on.
    if (create == (there == 1))
    {
        write.finish(false);
        return create ? 4 : 1;
    }
    // The callback must use the db it is given and must not finish the write itself. It may stop
    // half way with a nonzero answer, as the rows it has already written are undone below.
    const int32_t changed = change(db);
    if (changed != 0)
    {
        write.finish(false);
        return changed;
    }
    // A change counts only once it is committed, so a failed finish turns a successful change into
    // 2.
    return write.finish(true) == 0 ? 0 : 2;
}

// Turns the bool of the statement helpers into the answer destChange expects.
int32_t done(bool ok) { return ok ? 0 : 2; }
} // namespace

// The route held at index `from` of the list gets index `to`, all else kept.
static int32_t moveRoute(uint32_t destId, XlaBearerCap bearer, XlaSigType signalling, uint32_t from, int32_t to)
{
    // Index 0 passes as `from` and is then answered 1 when the list holds no such route, while
    // `to` must lie in 1 to 255.
    if (from > 255 || to < 1 || to > 255)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) -> int32_t {
        const int held = routeThere(db, destId, signalling, bearer, from);
        if (held != 1)
            return held == 0 ? 1 : 2;
        // Moving a route to its own index skips the look-up, which would find the route itself and
        // answer 4. From 3 to 3 thus succeeds; from 3 to 7 needs 7 to be free.
        const int taken = static_cast<uint32_t>(to) == from ? 0 : routeThere(db, destId, signalling, bearer, to);
        if (taken != 0)
            return taken == 1 ? 4 : 2;
        DAL::cDalStmt st(db,
                         "UPDATE xla_route SET seq = ?5 WHERE list_id = ?1 AND signalling = ?2 AND bearer = ?3"
                         " AND seq = ?4",
                         DAL::cDalStmt::KEPT);
        return done(st.bind(static_cast<int64_t>(destId), signalling, bearer, static_cast<int64_t>(from), to) &&
                    st.run());
    });
}

// Makes the destination from a default-constructed list's header and writes no route rows. Routes
// can follow through addRouteList or addRoute, which need the destination to exist.
int32_t XlaE164DestTblModifier::addDest(uint32_t destId)
{
    const XlaTblRouteList empty;
    return destChange(destId, true, [&](sqlite3* db) { return done(writeHeader(db, destId, empty)); });
}

int32_t XlaE164DestTblModifier::addDest(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list))
        return 3;
    // Header and routes are one change: a repeated index in the list answers 4 and leaves no
    // destination behind.
    return destChange(destId, true, [&](sqlite3* db) {
        return writeHeader(db, destId, list) ? writeRoutes(db, destId, list) : 2;
    });
}

int32_t XlaE164DestTblModifier::updateDest(uint32_t destId, const XlaTblRouteList& list,
                                           XlaTblRouteList::UpdtFlag flags)
{
    if (!validList(list))
        return 3;
    return destChange(destId, false, [&](sqlite3* db) {
        // The header is written whole whatever the flags say.
        if (!writeHeader(db, destId, list))
            return 2;
        // Only with all 32 bits set are the routes replaced too; any other value ends here and
        // keeps them. The list's routes must be valid in both cases, since validList has already
        // run.
        if (flags != 0xFFFFFFFFu)
            return 0;
        // Only the list with this signalling and bearer is replaced. It is cleared first, as
        // writeRoutes would otherwise answer 4 for an index the old list holds.
        return clearList(db, destId, list.m_signalling, list.m_bearer) ? writeRoutes(db, destId, list) : 2;
    });
}

int32_t XlaE164DestTblModifier::updateRouteList(uint32_t destId, const XlaTblRouteList& list,
                                                XlaTblRouteList::UpdtFlag /*flags*/)
{
    if (!validList(list))
        return 3;
    // Replaces the routes as updateDest does but leaves the header alone. An empty list is
    // accepted and leaves this signalling and bearer without routes. If a write fails, the cleared
    // routes come back with the undo.
    return destChange(destId, false, [&](sqlite3* db) {
        return clearList(db, destId, list.m_signalling, list.m_bearer) ? writeRoutes(db, destId, list) : 2;
    });
}

int32_t XlaE164DestTblModifier::removeDest(uint32_t destId)
{
    // Routes and header go in one change, so a failure of either delete keeps both.
    return destChange(destId, false,
                      [&](sqlite3* db) { return done(clearRoutes(db, destId) && rowDelete(db, kDest, key(destId))); });
}

int32_t XlaE164DestTblModifier::addRouteList(uint32_t destId, const XlaTblRouteList& list)
{
    if (!validList(list))
        return 3;
    // Nothing is cleared here: the new routes join those held. If the list holds 1 and 2 and the
    // new one brings 2 and 3, the answer is 4 and 3 is not added either.
    return destChange(destId, false, [&](sqlite3* db) { return writeRoutes(db, destId, list); });
}

int32_t XlaE164DestTblModifier::addRoute(uint32_t destId, const XlaTblRouteList& list)
{
    // Unlike addRouteList this needs at least one route, but it writes all m_count of them, not
    // just the first.
    if (!validList(list) || list.m_count < 1)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) { return writeRoutes(db, destId, list); });
}

int32_t XlaE164DestTblModifier::removeRouteList(uint32_t destId, const XlaTblRouteList& list)
{
    // Only the signalling and bearer select what is deleted, so the routes themselves are not
    // validated. The destination's header stays, and a list without routes still answers 0.
    if (list.m_count < 0 || list.m_count > XlaTblRouteList::MAX_ROUTES)
        return 3;
    return destChange(destId, false,
                      [&](sqlite3* db) { return done(clearList(db, destId, list.m_signalling, list.m_bearer)); });
}

int32_t XlaE164DestTblModifier::removeRoute(uint32_t destId, const XlaTblRouteList& list)
{
    if (list.m_count < 1 || list.m_count > XlaTblRouteList::MAX_ROUTES)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) -> int32_t {
        // Of each route only the index is used. All must be there: with 4 and 9 given and 9 not
        // held, the answer is 1 and the delete of 4 is undone. The same index given twice ends
        // likewise, as the second delete finds nothing.
        for (int i = 0; i < list.m_count; ++i)
        {
            DAL::cDalStmt st(db,
                             "DELETE FROM xla_route WHERE list_id = ?1 AND signalling = ?2 AND bearer = ?3"
                             " AND seq = ?4",
                             DAL::cDalStmt::KEPT);
            if (!st.bind(static_cast<int64_t>(destId), list.m_signalling, list.m_bearer,
                         list.m_routes[i].m_routeIndex) ||
                !st.run())
                return 2;
            // Must directly follow the delete, since sqlite3_changes tells of the connection's
            // latest insert, update or delete.
            if (sqlite3_changes(db) != 1)
                return 1;
        }
        return 0;
    });
}

int32_t XlaE164DestTblModifier::updateRoute(uint32_t destId, XlaBearerCap bearer, XlaSigType signalling,
                                            uint32_t number, const XlaTblRoute& route, XlaTblRoute::UpdtFlag flags)
{
    // For an index-only update just m_routeIndex of the route is read, so this comes before
    // validRoute and the other fields need not be valid.
    if (flags == XlaTblRoute::UPDATE_INDEX_ONLY)
        return moveRoute(destId, bearer, signalling, number, route.m_routeIndex);
    if (!validRoute(route) || number > 255)
        return 3;
    return destChange(destId, false, [&](sqlite3* db) -> int32_t {
        const int held = routeThere(db, destId, signalling, bearer, number);
        if (held != 1)
            return held == 0 ? 1 : 2;
        // A new index must be free; an unchanged one is held by the very row about to be replaced
        // and is not looked up. For number 4 and a route with index 7, 7 is tested, row 4 deleted
        // and row 7 written.
        if (static_cast<uint32_t>(route.m_routeIndex) != number)
        {
            const int taken = routeThere(db, destId, signalling, bearer, route.m_routeIndex);
            if (taken != 0)
                return taken == 1 ? 4 : 2;
        }
        // The row is replaced whole, so columns take the new route's values whatever other flags
        // were given. If the insert then fails, destChange brings the deleted row back.
        DAL::cDalStmt st(db,
                         "DELETE FROM xla_route WHERE list_id = ?1 AND signalling = ?2 AND bearer = ?3 AND seq = ?4",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(static_cast<int64_t>(destId), signalling, bearer, static_cast<int64_t>(number)) || !st.run())
            return 2;
        return done(writeRoute(db, destId, signalling, bearer, route));
    });
}

namespace
{
// The weekday assignments and periods of time destinations, the rows that
// translation reads (beside the row store's images of the objects).
const char* const kTodSchema =
    "CREATE TABLE IF NOT EXISTS xla_tod_day("
    " time_dest_id INTEGER NOT NULL,"
    " day INTEGER NOT NULL,"
    " schedule_id INTEGER NOT NULL,"
    " PRIMARY KEY(time_dest_id, day));"
    "CREATE TABLE IF NOT EXISTS xla_tod_periods("
    " schedule_id INTEGER NOT NULL,"
    " start INTEGER NOT NULL,"
    " period_id INTEGER NOT NULL,"
    " time_dest_id INTEGER NOT NULL,"
    " dest_id INTEGER NOT NULL,"
    " PRIMARY KEY(schedule_id, start));";

// One statement on the time tables in a write of its own: 0 done, 1 it
// changed no row (when a change was needed), 2 failure.
template <typename B>
int32_t todWrite(const char* sql, bool mustChange, B&& bind)
{
    // Without a routing connection no write is begun.
    if (routingConnection(true) == nullptr)
        return 2;
    cXlaWrite write(kTodSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, sql, DAL::cDalStmt::KEPT);
    if (!bind(st) || !st.run())
    {
        write.finish(false);
        return 2;
    }
    // Reads the count of the statement just run. An insert that OR IGNORE skipped counts 0; an
    // update that finds its row counts 1 even when the values stay the same.
    if (mustChange && sqlite3_changes(db) < 1)
    {
        write.finish(false);
        return 1;
    }
    return write.finish(true) == 0 ? 0 : 2;
}

// The start is accepted from 0 to 1439, both included. Only creation asks this; update and delete
// look for the row by its key and answer 1 when there is none.
bool validPeriod(const XlaTblPeriodSchedule& p)
{
    return p.m_scheduleId > 0 && p.m_start >= 0 && p.m_start <= 1439;
}
} // namespace

// Gives out the very text todWrite uses, so the tables are described in one place. Its statements
// are all IF NOT EXISTS and can be run again on a file that has the tables.
const char* xlaTodSchema() { return kTodSchema; }

int32_t XlaTODDestTblModifier::createTODDest(uint32_t timeDestId)
{
    if (timeDestId == 0)
        return 3;
    return putRow(kTimeDest, key(timeDestId), timeDestId, true);
}

int32_t XlaTODDestTblModifier::deleteTODDest(uint32_t timeDestId)
{
    // The object is dropped first; if that gives anything but 0, the answer is passed on and the
    // time tables are not touched.
    const int32_t dropped = dropRow(kTimeDest, key(timeDestId));
    if (dropped != 0)
        return dropped;
    // Its weekdays and periods go with it.
    const int32_t days = todWrite("DELETE FROM xla_tod_day WHERE time_dest_id = ?1", false,
                                  [&](DAL::cDalStmt& st) { return st.bind(static_cast<int64_t>(timeDestId)); });
    if (days != 0)
        return days;
    // No change is demanded here or for the weekdays, as a time destination without any is deleted
    // just as well.
    return todWrite("DELETE FROM xla_tod_periods WHERE time_dest_id = ?1", false,
                    [&](DAL::cDalStmt& st) { return st.bind(static_cast<int64_t>(timeDestId)); });
}

int32_t XlaTODDestTblModifier::createDaySchedule(const XlaTblDaySchedule& schedule)
{
    if (schedule.m_scheduleId == 0)
        return 3;
    return putRow(kDaySchedule, key(schedule.m_scheduleId), schedule, true);
}

int32_t XlaTODDestTblModifier::assignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    // All three ids become part of the row, so they are checked before the insert; days run from 0
    // to 6.
    if (day < 0 || day > 6 || schedule.m_scheduleId <= 0 || schedule.m_timeDestId <= 0)
        return 3;
    const int32_t written = todWrite("INSERT OR IGNORE INTO xla_tod_day(time_dest_id, day, schedule_id)"
                                     " VALUES(?1, ?2, ?3)",
                                     true, [&](DAL::cDalStmt& st) {
                                         return st.bind(schedule.m_timeDestId, day, schedule.m_scheduleId);
                                     });
    // The key is time destination and weekday, so a day has one schedule. If day 2 already has
    // one, the insert is ignored, todWrite answers 1 for no row changed, and that becomes 4,
    // already there. To change it, use reassignDaySchedule.
    return written == 1 ? 4 : written;
}

int32_t XlaTODDestTblModifier::unassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    // The schedule id given is not compared: whatever schedule the day has is taken off. A day
    // outside the range needs no check, as it matches no row and answers 1.
    return todWrite("DELETE FROM xla_tod_day WHERE time_dest_id = ?1 AND day = ?2", true,
                    [&](DAL::cDalStmt& st) { return st.bind(schedule.m_timeDestId, day); });
}

int32_t XlaTODDestTblModifier::reassignDaySchedule(XlaTODDayInWeek day, const XlaTblDaySchedule& schedule)
{
    if (day < 0 || day > 6 || schedule.m_scheduleId <= 0)
        return 3;
    // Changes an existing assignment only; a weekday without one answers 1 and gets no row.
    return todWrite("UPDATE xla_tod_day SET schedule_id = ?3 WHERE time_dest_id = ?1 AND day = ?2", true,
                    [&](DAL::cDalStmt& st) { return st.bind(schedule.m_timeDestId, day, schedule.m_scheduleId); });
}

int32_t XlaTODDestTblModifier::deleteDaySchedule(const XlaTblDaySchedule& schedule)
{
    const int32_t dropped = dropRow(kDaySchedule, key(schedule.m_scheduleId));
    if (dropped != 0)
        return dropped;
    // The schedule's periods go after its object, and having none is no failure.
    return todWrite("DELETE FROM xla_tod_periods WHERE schedule_id = ?1", false,
                    [&](DAL::cDalStmt& st) { return st.bind(schedule.m_scheduleId); });
}

int32_t XlaTODDestTblModifier::createPeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    if (!validPeriod(schedule))
        return 3;
    // A period is known by schedule and start, not by its period id. A second one at the same
    // start is ignored and answered 4 even if its period id differs.
    const int32_t written = todWrite(
        "INSERT OR IGNORE INTO xla_tod_periods(schedule_id, start, period_id, time_dest_id, dest_id)"
        " VALUES(?1, ?2, ?3, ?4, ?5)",
        true, [&](DAL::cDalStmt& st) {
            return st.bind(schedule.m_scheduleId, schedule.m_start, schedule.m_periodId, schedule.m_timeDestId,
                           schedule.m_destId);
        });
    return written == 1 ? 4 : written;
}

int32_t XlaTODDestTblModifier::updatePeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    // Only the destination changes; the period id and time destination given are not looked at.
    // Moving a period to another start takes a delete and a create.
    return todWrite("UPDATE xla_tod_periods SET dest_id = ?3 WHERE schedule_id = ?1 AND start = ?2", true,
                    [&](DAL::cDalStmt& st) {
                        return st.bind(schedule.m_scheduleId, schedule.m_start, schedule.m_destId);
                    });
}

int32_t XlaTODDestTblModifier::deletePeriodSchedule(const XlaTblPeriodSchedule& schedule)
{
    return todWrite("DELETE FROM xla_tod_periods WHERE schedule_id = ?1 AND start = ?2", true,
                    [&](DAL::cDalStmt& st) { return st.bind(schedule.m_scheduleId, schedule.m_start); });
}

namespace
{
// The origin routes, the rows translation reads: per origin destination and
// calling rate-area group (-1 the default row) the destination.
const char* const kOrigSchema =
    "CREATE TABLE IF NOT EXISTS xla_orig_route("
    " orig_dest_id INTEGER NOT NULL,"
    " ra_group INTEGER NOT NULL,"
    " dest_type INTEGER NOT NULL,"
    " dest_id INTEGER NOT NULL,"
    " isup INTEGER NOT NULL DEFAULT -1,"
    " PRIMARY KEY(orig_dest_id, ra_group));";

// The counterpart of todWrite for the origin routes, with the same answers: 0 done, 1 no row
// changed when a change was needed, 2 failure. Anything but 0 leaves the table as it was.
template <typename B>
int32_t origWrite(const char* sql, bool mustChange, B&& bind)
{
    if (routingConnection(true) == nullptr)
        return 2;
    cXlaWrite write(kOrigSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, sql, DAL::cDalStmt::KEPT);
    if (!bind(st) || !st.run())
    {
        write.finish(false);
        return 2;
    }
    if (mustChange && sqlite3_changes(db) < 1)
    {
        write.finish(false);
        return 1;
    }
    return write.finish(true) == 0 ? 0 : 2;
}
} // namespace

// The text origWrite itself uses, for others that need the same table.
const char* xlaOrigSchema() { return kOrigSchema; }

int32_t XlaOrigDestTblModifier::addOrigDest(uint32_t origDestId)
{
    if (origDestId == 0)
        return 3;
    return putRow(kOrigDest, key(origDestId), origDestId, true);
}

int32_t XlaOrigDestTblModifier::removeOrigDest(uint32_t origDestId)
{
    // As with time destinations, the object goes first and its routes only if that succeeded; a
    // destination without routes is still removed.
    const int32_t dropped = dropRow(kOrigDest, key(origDestId));
    if (dropped != 0)
        return dropped;
    return origWrite("DELETE FROM xla_orig_route WHERE orig_dest_id = ?1", false,
                     [&](DAL::cDalStmt& st) { return st.bind(static_cast<int64_t>(origDestId)); });
}

int32_t XlaOrigDestTblModifier::addOrigDestRoute(const XlaTblOrigDest& route)
{
    if (route.m_origDestId <= 0)
        return 3;
    const int32_t written = origWrite(
        "INSERT OR IGNORE INTO xla_orig_route(orig_dest_id, ra_group, dest_type, dest_id, isup)"
        " VALUES(?1, ?2, ?3, ?4, ?5)",
        true, [&](DAL::cDalStmt& st) {
            // The group is bound as a signed 32-bit number, the form in which the default row's -1
            // is kept. Update and removal cast it the same way, or they would miss the row. The
            // isup column takes its value from m_priority.
            return st.bind(route.m_origDestId, static_cast<int32_t>(route.m_origin), route.m_destType,
                           route.m_destId, static_cast<int32_t>(route.m_priority));
        });
    // One route per origin destination and group: a second is ignored by the insert, and the 1
    // from origWrite becomes 4.
    return written == 1 ? 4 : written;
}

int32_t XlaOrigDestTblModifier::updateOrigDestRoute(const XlaTblOrigDest& route, XlaTblOrigDest::UpdtFlag flags)
{
    // Bit 0 the destination, bit 1 the circuit code.
    return origWrite("UPDATE xla_orig_route SET dest_type = CASE WHEN ?6 & 1 THEN ?3 ELSE dest_type END,"
                     " dest_id = CASE WHEN ?6 & 1 THEN ?4 ELSE dest_id END,"
                     " isup = CASE WHEN ?6 & 2 THEN ?5 ELSE isup END WHERE orig_dest_id = ?1 AND ra_group = ?2",
                     true, [&](DAL::cDalStmt& st) {
                         // Flags 1 sets dest_type and dest_id together, 2 sets isup, 3 all of
                         // them. With neither bit each column is set to itself, which still counts
                         // as a changed row: the answer is 0 if the route exists and 1 if not.
                         return st.bind(route.m_origDestId, static_cast<int32_t>(route.m_origin), route.m_destType,
                                        route.m_destId, static_cast<int32_t>(route.m_priority),
                                        static_cast<int64_t>(flags));
                     });
}

int32_t XlaOrigDestTblModifier::removeOrigDestRoute(const XlaTblOrigDest& route)
{
    // Only origin destination and group pick the row; a route that is not there answers 1.
    return origWrite("DELETE FROM xla_orig_route WHERE orig_dest_id = ?1 AND ra_group = ?2", true,
                     [&](DAL::cDalStmt& st) {
                         return st.bind(route.m_origDestId, static_cast<int32_t>(route.m_origin));
                     });
}
} // namespace XLA
