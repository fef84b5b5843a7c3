// Business-group names in the node database.
#include "RssBusinessGroup.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <cstring>

namespace RSS
{
namespace
{
const char* const kBusinessGroupSchema =
    "CREATE TABLE IF NOT EXISTS rss_business_group(bg_id INTEGER PRIMARY KEY, name TEXT NOT NULL)";

sqlite3* businessGroupConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kBusinessGroupSchema); }
} // namespace

int BGBusinessGrpTblModifier::readBGBusinessGrpEntry(int updateType, BGBusinessGrp& rec)
{
    if (updateType != RSS_READ_COMMITTED || rec.m_bgId < 1)
        return RSS_BAD_ARGUMENT;
    sqlite3* db = businessGroupConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT name FROM rss_business_group WHERE bg_id = ?1", DAL::cDalStmt::ANSWERED);
    if (!st.bind(static_cast<int>(rec.m_bgId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW: st.columnText(0, rec.m_bgName, sizeof rec.m_bgName); return RSS_OK;
    case DAL::cDalStmt::STEP_DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

int rssSeedBusinessGroup(int32_t bgId, const char* name)
{
    if (bgId < 1 || name == nullptr || std::strlen(name) >= RSS_BG_NAME_SIZE)
        return RSS_BAD_ARGUMENT;
    sqlite3* db = businessGroupConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_business_group(bg_id, name) VALUES(?1, ?2)");
    if (!st.bind(static_cast<int>(bgId), name))
        return RSS_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
