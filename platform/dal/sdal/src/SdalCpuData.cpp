// Pickup-group data of members, from the pickup table of the node database.
#include "SdalCpuData.h"

#include "DalNodeDb.h"
#include "SdalSvcData.h"

namespace SDAL
{
namespace
{
// The same table as the pickup authorisation's.
const char* const kCpuDataSchema = "CREATE TABLE IF NOT EXISTS cpu_subscriber(dn TEXT PRIMARY KEY,"
                                   " bg_id INTEGER NOT NULL, cpu_id INTEGER NOT NULL, access_code TEXT NOT NULL)";
} // namespace

int SdalCpuDataModifier::getCpuData(const sLocalCpuMember& member, sLocalCpuData& data, bool /*originate*/)
{
    if (member.m_dn[0] == '\0' || std::memchr(member.m_dn, '\0', sizeof member.m_dn) == nullptr)
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kCpuDataSchema);
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT bg_id, cpu_id FROM cpu_subscriber WHERE dn = ?1");
    if (!st.bind(member.m_dn))
        return SDAL_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        if (st.columnInt(1) < 1)
            return SDAL_NOT_FOUND;
        data.m_bgId = st.columnInt(0);
        data.m_cpuId = st.columnInt(1);
        return SDAL_OK;
    case DAL::eDalRow::DONE: return SDAL_NOT_FOUND;
    default: return SDAL_DB_FAILURE;
    }
}
int SdalCpuDataModifier::getLocalCpuMemberList(int32_t bgId, int32_t cpuId, std::vector<std::string>& out)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(kCpuDataSchema);
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT dn FROM cpu_subscriber WHERE bg_id = ?1 AND cpu_id = ?2 ORDER BY dn");
    if (!st.bind(bgId, cpuId))
        return SDAL_DB_FAILURE;
    for (;;)
    {
        switch (st.step())
        {
        case DAL::eDalRow::ROW:
        {
            char dn[32] = {};
            st.columnText(0, dn);
            out.emplace_back(dn);
            break;
        }
        case DAL::eDalRow::DONE: return SDAL_OK;
        default: return SDAL_DB_FAILURE;
        }
    }
}
} // namespace SDAL
