// Operational data and business-group access of CSTA applications.
#include "SdalCstaAppOper.h"

#include "DalNodeDb.h"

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

DAL::cDalConnection* operConnection() { return DAL::dalNodeConnection(kOperSchema); }
} // namespace

int sdalReadCstaAppOperData(const std::string& ip, sCstaAppOperData& out)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT eid, npid, bg_index, outside_access_code FROM sdal_csta_app_oper WHERE ip_addr = ?1");
    if (!st.bind(ip))
        return SDAL_CSTA_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? SDAL_CSTA_NO_SUCH_APP : SDAL_CSTA_DB_FAILURE;
    out.m_eid = st.columnString(0);
    out.m_npId = st.columnInt(1);
    out.m_bgIndex = st.columnInt(2);
    out.m_outsideAccessCode = st.columnString(3);
    return SDAL_CSTA_OK;
}

int sdalSeedCstaAppOperData(const std::string& ip, const sCstaAppOperData& data)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app_oper(ip_addr, eid, npid, bg_index, outside_access_code)"
                             " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(ip_addr) DO UPDATE SET eid = excluded.eid,"
                             " npid = excluded.npid, bg_index = excluded.bg_index,"
                             " outside_access_code = excluded.outside_access_code");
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
    DAL::cDalConnection* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    // Asked at every MakeCall of the application: answered from memory while
    // the file is unchanged.
    DAL::cDalNodeStmt st(db, "SELECT bg_index FROM sdal_csta_app_bg_access WHERE ip_addr = ?1 ORDER BY bg_index",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(ip))
        return SDAL_CSTA_DB_FAILURE;
    DAL::eDalRow rc;
    while ((rc = st.step()) == DAL::eDalRow::ROW)
        out.push_back(st.columnInt(0));
    return rc == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalSeedCstaAppBgAccess(const std::string& ip, int32_t bgIndex)
{
    if (ip.empty())
        return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = operConnection();
    if (db == nullptr)
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app_bg_access(ip_addr, bg_index) VALUES(?1, ?2)"
                             " ON CONFLICT DO NOTHING");
    if (!st.bind(ip, static_cast<int>(bgIndex)))
        return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
} // namespace SDAL
