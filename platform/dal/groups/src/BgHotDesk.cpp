// A business group's hot-desking limits and main numbers (BgHotDesk.h).
#include "BgHotDesk.h"

#include <cstring>

#include "BgApi.h"
#include "DalDb.h"
#include "DalStmt.h"

namespace BGAPI
{
namespace
{
const char* const kHotDeskSchema =
    "CREATE TABLE IF NOT EXISTS bg_hotdesk(bg_id INTEGER PRIMARY KEY, max_attempts INTEGER NOT NULL,"
    " timeout_seconds INTEGER NOT NULL, max_timeouts INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS bg_main_number(bg_id INTEGER NOT NULL, dn TEXT NOT NULL, PRIMARY KEY(bg_id, dn))";

sqlite3* hotDeskConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kHotDeskSchema); }

bool dnOk(const char* dn) { return dn != nullptr && dn[0] != '\0' && std::strlen(dn) < BG_DN_SIZE; }
} // namespace

int BgHdApi::getBusinessGroup(BusinessGroupEntry& entry)
{
    if (entry.m_bgId < 0) return 1;
    sqlite3* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalStmt st(db, "SELECT max_attempts, timeout_seconds, max_timeouts FROM bg_hotdesk WHERE bg_id = ?1");
    if (!st.bind(static_cast<int>(entry.m_bgId))) return 2;
    const DAL::cDalStmt::eStep s = st.step();
    if (s == DAL::cDalStmt::STEP_DONE) return 3;
    if (s != DAL::cDalStmt::STEP_ROW) return 2;
    entry.m_hdMaxAttempts = st.columnInt(0);
    entry.m_hdTimeoutSeconds = st.columnInt(1);
    entry.m_hdMaxTimeouts = st.columnInt(2);
    return 0;
}

int BgHdApi::getMainNumberEntry(int32_t bgId, const char* dn)
{
    if (bgId < 0 || !dnOk(dn)) return 1;
    sqlite3* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalStmt st(db, "SELECT 1 FROM bg_main_number WHERE bg_id = ?1 AND dn = ?2");
    if (!st.bind(static_cast<int>(bgId), dn)) return 2;
    const DAL::cDalStmt::eStep s = st.step();
    return s == DAL::cDalStmt::STEP_ROW ? 0 : s == DAL::cDalStmt::STEP_DONE ? 3 : 2;
}

int BgHdApi::getNextBusinessGroup(BusinessGroupEntry& entry)
{
    sqlite3* db = hotDeskConnection();
    if (db == nullptr) return 2;
    // The service entries' table is made by their own module.
    ServiceEntry probe;
    BgApi::getServiceEntry(0, probe);
    DAL::cDalStmt st(db, "SELECT MIN(bg_id) FROM bg_service_entry WHERE bg_id > ?1");
    if (!st.bind(static_cast<int>(entry.m_bgId))) return 2;
    if (st.step() != DAL::cDalStmt::STEP_ROW) return 2;
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return 12;
    entry = BusinessGroupEntry();
    entry.m_bgId = st.columnInt(0);
    return 0;
}

int bgSeedHotDesk(const BusinessGroupEntry& entry)
{
    if (entry.m_bgId < 0) return 1;
    sqlite3* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO bg_hotdesk(bg_id, max_attempts, timeout_seconds, max_timeouts)"
                         " VALUES(?1, ?2, ?3, ?4)");
    if (!st.bind(static_cast<int>(entry.m_bgId), static_cast<int>(entry.m_hdMaxAttempts),
                 static_cast<int>(entry.m_hdTimeoutSeconds), static_cast<int>(entry.m_hdMaxTimeouts)))
        return 2;
    return st.run() ? 0 : 2;
}

int bgSeedMainNumber(int32_t bgId, const char* dn)
{
    if (bgId < 0 || !dnOk(dn)) return 1;
    sqlite3* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO bg_main_number(bg_id, dn) VALUES(?1, ?2)");
    return st.bind(static_cast<int>(bgId), dn) && st.run() ? 0 : 2;
}
} // namespace BGAPI
