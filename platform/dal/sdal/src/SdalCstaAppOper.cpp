// Operational data and business-group access of CSTA applications.
#include "SdalCstaAppOper.h"

#include "DalDb.h"
#include "DalStmt.h"

namespace SDAL
{
namespace
{
const char* const kOperSchema = "CREATE TABLE IF NOT EXISTS sdal_csta_app_oper("
                                " ip_addr TEXT PRIMARY KEY, eid TEXT NOT NULL DEFAULT '',"
                                " npid INTEGER NOT NULL DEFAULT -1, bg_index INTEGER NOT NULL DEFAULT -1,"
                                " outside_access_code TEXT NOT NULL DEFAULT '');"
                                "CREATE TABLE IF NOT EXISTS sdal_csta_app_bg_access("
                                " ip_addr TEXT NOT NULL, bg_index INTEGER NOT NULL, PRIMARY KEY(ip_addr, bg_index))";

sqlite3* operConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kOperSchema); }

std::string operColumn(const DAL::cDalStmt& st, int col)
{
    const unsigned char* text = sqlite3_column_text(st.get(), col);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(st.get(), col)))
                           : std::string();
}
} // namespace

int sdalReadCstaAppOperData(const std::string& ip, sCstaAppOperData& out)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT eid, npid, bg_index, outside_access_code FROM sdal_csta_app_oper WHERE ip_addr = ?1");
    if (!st.bind(ip))
        return SDAL_CSTA_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? SDAL_CSTA_NO_SUCH_APP : SDAL_CSTA_DB_FAILURE;
    out.m_eid = operColumn(st, 0);
    out.m_npId = st.columnInt(1);
    out.m_bgIndex = st.columnInt(2);
    out.m_outsideAccessCode = operColumn(st, 3);
    return SDAL_CSTA_OK;
}

int sdalSeedCstaAppOperData(const std::string& ip, const sCstaAppOperData& data)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO sdal_csta_app_oper(ip_addr, eid, npid, bg_index, outside_access_code)"
                         " VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st.bind(ip, data.m_eid, static_cast<int>(data.m_npId), static_cast<int>(data.m_bgIndex),
                 data.m_outsideAccessCode))
        return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalReadCstaAppBgAccess(const std::string& ip, std::vector<int32_t>& out)
{
    out.clear();
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    // Asked at every MakeCall of the application: answered from memory while
    // the file is unchanged.
    DAL::cDalStmt st(db, "SELECT bg_index FROM sdal_csta_app_bg_access WHERE ip_addr = ?1 ORDER BY bg_index",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(ip))
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt::eStep rc;
    while ((rc = st.step()) == DAL::cDalStmt::STEP_ROW)
        out.push_back(st.columnInt(0));
    return rc == DAL::cDalStmt::STEP_DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalSeedCstaAppBgAccess(const std::string& ip, int32_t bgIndex)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    sqlite3* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO sdal_csta_app_bg_access(ip_addr, bg_index) VALUES(?1, ?2)");
    if (!st.bind(ip, static_cast<int>(bgIndex)))
        return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
} // namespace SDAL
