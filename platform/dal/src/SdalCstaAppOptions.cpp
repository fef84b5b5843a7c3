// Options of CSTA applications in the node database.
#include "DalDb.h"
#include "DalStmt.h"
#include "SdalCstaApp.h"

#include <cstring>

namespace SDAL
{
namespace
{
const char* const kOptionsSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_options(ip_addr TEXT PRIMARY KEY,"
    " all_members_busy INTEGER NOT NULL DEFAULT 0, group_pickup INTEGER NOT NULL DEFAULT 0)";
constexpr std::size_t kOptionsTextSize = 64;

sqlite3* optionsConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kOptionsSchema); }
} // namespace

int readCstaAppOptions(cCstaAppData& data)
{
    data.m_allMembersBusy = data.m_groupPickup = false;
    if (data.m_ip.empty() || data.m_ip.size() >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = optionsConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT all_members_busy, group_pickup FROM sdal_csta_app_options WHERE ip_addr = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(data.m_ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW:
        data.m_allMembersBusy = st.columnInt(0) != 0;
        data.m_groupPickup = st.columnInt(1) != 0;
        return SDAL_CSTA_OK;
    case DAL::cDalStmt::STEP_DONE: return SDAL_CSTA_OK;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}

int sdalSeedCstaAppOptions(const char* ip, bool allMembersBusyNotification, bool groupPickup)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = optionsConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO sdal_csta_app_options(ip_addr, all_members_busy, group_pickup)"
                         " VALUES(?1, ?2, ?3)");
    if (!st.bind(ip, allMembersBusyNotification ? 1 : 0, groupPickup ? 1 : 0)) return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
} // namespace SDAL
