// Numbering plans and LoST servers of the subscriber data.
#include "RssNumplan.h"

#include "DalNodeDb.h"

#include <cstring>

namespace RSS
{
namespace
{
// The two tables share nothing but the connection: plan names are keyed by npid, LoST servers by
// business group, with one server per group.
const char* const kNumplanSchema =
    "CREATE TABLE IF NOT EXISTS rss_numplan(npid INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rss_lost_server(bg_id INTEGER PRIMARY KEY, lost_server_id INTEGER NOT NULL)";

DAL::cDalConnection* numplanDb() { return DAL::dalNodeConnection(kNumplanSchema); }
} // namespace

// The entry's m_npid selects the row and m_name is filled only on RSS_OK. Plan 0 is a valid key;
// only negative numbers are refused.
int NumplanTblModifier::readNumplanEntry(NumplanEntry& entry)
{
    if (entry.m_npid < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = numplanDb();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT name FROM rss_numplan WHERE npid = ?1");
    if (!st.bind(static_cast<int64_t>(entry.m_npid)))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    // DONE at the first step means that no plan has this number, which is kept apart from a failed
    // query.
    if (rc == DAL::eDalRow::DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != DAL::eDalRow::ROW)
        return RSS_DB_FAILURE;
    st.columnText(0, entry.m_name);
    return RSS_OK;
}

// Returns the server id itself, not a status code. 0 is the answer both for a group without a
// server and for any database failure, so callers cannot tell the two apart. bgId is only read,
// although it is passed by reference.
int LostSrvUtils::lostServerIdFromBg(int& bgId)
{
    DAL::cDalConnection* db = numplanDb();
    if (db == nullptr)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT lost_server_id FROM rss_lost_server WHERE bg_id = ?1");
    if (!st.bind(static_cast<int64_t>(bgId)) || st.step() != DAL::eDalRow::ROW)
        return 0;
    return st.columnInt(0);
}

// Seeding an existing number replaces the plan's name.
int rssSeedNumplan(int32_t npid, const char* name)
{
    DAL::cDalConnection* db = numplanDb();
    // The connection is checked first: with no database, even a null name is reported as
    // RSS_DB_FAILURE.
    if (db == nullptr || name == nullptr)
        return db == nullptr ? RSS_DB_FAILURE : RSS_BAD_ARGUMENT;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_numplan(npid, name) VALUES(?1, ?2)"
                             " ON CONFLICT(npid) DO UPDATE SET name = excluded.name");
    return st.bind(static_cast<int64_t>(npid), name) && st.run() ? RSS_OK : RSS_DB_FAILURE;
}

// Giving a group another server overwrites the earlier one. Seeding 0 makes lostServerIdFromBg
// answer as if the group had no server.
int rssSeedLostServer(int32_t bgId, int32_t lostServerId)
{
    DAL::cDalConnection* db = numplanDb();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_lost_server(bg_id, lost_server_id) VALUES(?1, ?2)"
                             " ON CONFLICT(bg_id) DO UPDATE SET lost_server_id = excluded.lost_server_id");
    return st.bind(static_cast<int64_t>(bgId), static_cast<int64_t>(lostServerId)) && st.run() ? RSS_OK
                                                                                               : RSS_DB_FAILURE;
}
} // namespace RSS
