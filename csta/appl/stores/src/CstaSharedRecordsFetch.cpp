// Fetching every record store from the partner, and deleting every shared
// record when that fails.
#include "CstaRefresh.h"

#include "CstaACDRecords.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitor.h"
#include "CstaSysStatus.h"
#include "CstaTrace.h"

#include <list>

namespace
{
// A deletion's outcome traced; 1 on failure.
int deletionTraced(int rc, const char* what, bool replicate)
{
    if (rc != 0)
    {
        CSTA_ERR("Failed to delete %s data, replication flag = %d.", what, replicate ? 1 : 0);
        return 1;
    }
    CSTA_INF("Successfully deleted %s data, replication flag = %d.", what, replicate ? 1 : 0);
    return 0;
}

int DeleteMonitorsAndConnections(bool replicate)
{
    std::list<CstaConnectionRecord> connections;
    int count = 0;
    if (CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(connections, count) != 0)
    {
        CSTA_ERR("Error occurred while retrieving connection records");
        return 1;
    }
    if (connections.empty())
        CSTA_INF("There are no connection records.");
    int result = 0;
    for (const CstaConnectionRecord& c : connections)
    {
        CstaMonitor::clearMonitorRecords(c.m_connHandle, replicate);
        const int rc = replicate ? CstaConnectionRecord::delCstaConnectionRecordFromMemory(c.m_connHandle)
                                 : CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(c.m_connHandle);
        if (rc != 0)
            result = 1;
    }
    return result;
}

int DeleteAppSessionRecs(bool replicate)
{
    std::list<CstaAppSessionRecord> sessions;
    int count = 0;
    if (CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(sessions, count) != 0)
        return 1;
    int result = 0;
    for (const CstaAppSessionRecord& s : sessions)
    {
        const int rc = replicate ? CstaAppSessionRecord::delCstaAppSessionRecordFromMemory(s.m_appSessionID)
                                 : CstaAppSessionRecord::delCstaAppSessionRecordFromMemoryAsync(s.m_appSessionID);
        if (rc != 0)
            result = 1;
    }
    return result;
}

// Both requests of a group are sent; false when either failed.
bool sendGroup(std::initializer_list<eCstaRefreshSlot> slots)
{
    bool ok = true;
    for (eCstaRefreshSlot slot : slots)
        ok = CstaSendRefreshRequest(slot) && ok;
    return ok;
}

} // namespace

int CstaDeleteSharedMemoryRecords(bool replicate)
{
    int result = deletionTraced(replicate ? cCstaCallContext::delCstaCallContextAll()
                                          : cCstaCallContext::delCstaCallContextAllAsync(),
                                "call context", replicate);
    result |= DeleteMonitorsAndConnections(replicate);
    result |= deletionTraced(replicate ? CstaACDAgentRecord::delAllCstaACDAgentRecords()
                                       : CstaACDAgentRecord::delAllCstaACDAgentRecordsAsync(),
                             "ACD Agent", replicate);
    result |= deletionTraced(replicate ? CstaACDGroupRecord::delAllCstaACDGroupRecords()
                                       : CstaACDGroupRecord::delAllCstaACDGroupRecordsAsync(),
                             "ACD Group", replicate);
    // The sessions go last: the monitors of a connection with a session
    // were kept above.
    result |= deletionTraced(DeleteAppSessionRecs(replicate), "AppSession", replicate);
    if (replicate)
        cSysStatus::setSysStatus(CSTA_STATUS_ENABLED, true);
    return result;
}

int CstaFetchRecordsFromPartner(bool replicate)
{
    // The call route contexts are not among them: each node keeps its own
    // routeing dialogues (their changes are never replicated, so a copy
    // taken here would go stale).
    const bool ok = CstaSendRefreshRequest(REFRESH_CALL_CONTEXT) && sendGroup({REFRESH_CONNECTION, REFRESH_MONITOR}) &&
                    sendGroup({REFRESH_ACD_AGENT, REFRESH_ACD_GROUP}) &&
                    sendGroup({REFRESH_APP_SESSION, REFRESH_ROUTE_REGISTER});
    if (ok)
    {
        CSTA_INF("No errors in record retrieval method .");
        return 0;
    }
    const int rc = CstaDeleteSharedMemoryRecords(replicate);
    // Nothing may wait for refreshes that never went out: the held
    // messages go through once those that did are done.
    refreshWatch.RefreshWatchEvaluate();
    return rc;
}
