// Ring lists of call-pickup groups in the node database.
#include "SsalCpuRingList.h"

#include "DalNodeDb.h"
#include "SsalCallData.h"

#include <string>

namespace SSAL
{
namespace
{
const char* const kRingSchema = "CREATE TABLE IF NOT EXISTS ssal_cpu_ring_list("
                                " bg_id INTEGER NOT NULL,"
                                " cpu_id INTEGER NOT NULL,"
                                " context TEXT NOT NULL,"
                                " PRIMARY KEY(bg_id, cpu_id, context))";

DAL::cDalConnection* ringConnection() { return DAL::dalNodeConnection(kRingSchema); }

std::string ringContextKey(const uint8_t (&name)[16])
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (uint8_t b : name)
    {
        key += kHex[b >> 4];
        key += kHex[b & 0xF];
    }
    return key;
}
} // namespace

int SsalCpuRingListModifier::cpuRingListGetCallCount(const sCpuRingList& record)
{
    DAL::cDalConnection* db = ringConnection();
    if (db == nullptr)
        return -1;
    DAL::cDalNodeStmt st(db, "SELECT COUNT(*) FROM ssal_cpu_ring_list WHERE bg_id = ?1 AND cpu_id = ?2");
    if (!st.bind(static_cast<int>(record.m_bgId), static_cast<int>(record.m_cpuId)) ||
        st.step() != DAL::eDalRow::ROW)
        return -1;
    return st.columnInt(0);
}

int SsalCpuRingListModifier::cpuRingListAddCall(const sCpuRingList& record)
{
    DAL::cDalConnection* db = ringConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO ssal_cpu_ring_list(bg_id, cpu_id, context) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(bg_id, cpu_id, context) DO NOTHING");
    return st.bind(static_cast<int>(record.m_bgId), static_cast<int>(record.m_cpuId),
                   ringContextKey(record.m_contextName)) &&
                   st.run()
               ? SSAL_OK
               : SSAL_DB_FAILURE;
}

int SsalCpuRingListModifier::cpuRingListRemoveCall(const sCpuRingList& record)
{
    DAL::cDalConnection* db = ringConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_cpu_ring_list WHERE bg_id = ?1 AND cpu_id = ?2 AND context = ?3");
    if (!(st.bind(static_cast<int>(record.m_bgId), static_cast<int>(record.m_cpuId),
                  ringContextKey(record.m_contextName)) &&
          st.run()))
        return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
} // namespace SSAL
