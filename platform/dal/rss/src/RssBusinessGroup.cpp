// Business-group names in the node database.
#include "RssBusinessGroup.h"

#include "DalNodeDb.h"

#include <cstring>

namespace RSS
{
namespace
{
// One row per bg_id; NOT NULL means that a stored group has a name, if perhaps an empty one.
const char* const kBusinessGroupSchema =
    "CREATE TABLE IF NOT EXISTS rss_business_group(bg_id INTEGER PRIMARY KEY, name TEXT NOT NULL)";

DAL::cDalConnection* businessGroupConnection() { return DAL::dalNodeConnection(kBusinessGroupSchema); }
} // namespace

// rec is both key and result: m_bgId selects the row and m_bgName is filled from it. On any return
// other than RSS_OK the name is left as the caller passed it.
int BGBusinessGrpTblModifier::readBGBusinessGrpEntry(int updateType, BGBusinessGrp& rec)
{
    // RSS_READ_COMMITTED is the one update type served, and ids start at 1, so 0 and negative ids
    // are refused before the database is opened.
    if (updateType != RSS_READ_COMMITTED || rec.m_bgId < 1)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = businessGroupConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT name FROM rss_business_group WHERE bg_id = ?1", DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(rec.m_bgId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: st.columnText(0, rec.m_bgName, sizeof rec.m_bgName); return RSS_OK;
    case DAL::eDalRow::DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

int rssSeedBusinessGroup(int32_t bgId, const char* name)
{
    if (bgId < 1 || name == nullptr || std::strlen(name) >= RSS_BG_NAME_SIZE)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = businessGroupConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // Seeding an id a second time renames the group instead of failing on the primary key.
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_business_group(bg_id, name) VALUES(?1, ?2)"
                             " ON CONFLICT(bg_id) DO UPDATE SET name = excluded.name");
    if (!st.bind(static_cast<int>(bgId), name))
        return RSS_DB_FAILURE;
    // An upsert yields no rows, so DONE is its only successful end.
    return st.step() == DAL::eDalRow::DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
