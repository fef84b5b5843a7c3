// Disconnection of an application and the clean-up of its records.
#include "CstaAlarm.h"
#include "CstaAppSession.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMonitor.h"
#include "CstaSysStatus.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "OpLog.h"
#include "SdalCstaApp.h"

#include <cstring>
#include <list>

namespace
{
constexpr int EVENT_APP_DOWN = 33;

// The clearing of one connection's records, on the work thread.
class cCleanupForDisconnect : public cWork
{
public:
    cCleanupForDisconnect(int32_t connHandle, bool held) : m_connHandle(connHandle), m_held(held) {}
    void doWork() override
    {
        CSTA_INF("CSTA Application is disconnected(connHdl=%d). Attempting to clear records for the "
                 "connection(connHdl=%d) ",
                 m_connHandle, m_connHandle);
        OpLogReport(__FILE__, __LINE__, 33, 3, 0x6000D,
                    "CSTA Application is disconnected(connHdl=%d). Attempting to clear records for the "
                    "connection(connHdl=%d) ",
                    m_connHandle, m_connHandle);
        CstaMonitor::clearMonitorRecords(m_connHandle);
        if (CstaConnectionRecord::delCstaConnectionRecordFromMemory(m_connHandle) != 0)
            CSTA_ERR("Failed to delete connection record");
        if (m_held)
            CstaConnectionRecord::releaseHandleAfterCleanup(m_connHandle);
    }

private:
    int32_t m_connHandle;
    bool m_held;   // the handle is kept from new connections until this ran
};

// Whether another connection than the handle's comes from the same address.
bool otherConnectionFromAddress(int32_t connHandle, const cMsgIPAddress& address)
{
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& r : all)
        if (r.m_connHandle != connHandle &&
            r.m_remoteAddr.ip == address)
            return true;
    return false;
}
} // namespace

void CstaVytMessage::DisconnectFromApplication(int32_t connHandle, bool synchronous)
{
    CstaConnectionRecord r;
    const bool known = CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) == 0;
    CSTA_INF("DisconnectionFromApplication for connection handle %d type %d", connHandle,
             known ? r.m_connType : -1);
    if (known && r.m_connType == CONN_TYPE_TTUD)
        CstaTtud::CloseConnection(connHandle, r.m_ttudProc);
    SDAL::cCstaAppData app;
    if (known && r.m_connType == CONN_TYPE_SOAP && CstaVytData::getAppData(connHandle, app) &&
        app.getCstaAppType() == SDAL::CSTA_APP_TYPE_EBG && !otherConnectionFromAddress(connHandle, r.m_remoteAddr.ip))
    {
        CstaSendAppLinkEvent(EVENT_APP_DOWN, r.m_sysStatRegId, "CSTA Application Connection State is Down");
        CstaConnectionRecord::SetSDALCstaAppStatus(connHandle, SDAL::UPD_APP_CONN_STATUS | SDAL::UPD_SOAP_HB_STATUS,
                                                   0, 0);
    }
    CleanupForDisconnect(connHandle, synchronous);
}

void CstaVytMessage::CleanupForDisconnect(int32_t connHandle, bool synchronous)
{
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    if (CstaConnectionRecord::getTimerData(connHandle, &timer, &invokeId) == 0)
        CstaCancelNewConnectionTimer(connHandle);
    CstaConnectionRecord::SetConnectionFlag(connHandle, CSTA_CONN_FLAG_CLEANUP);
    // A session on the connection waits on a placeholder for its application.
    CstaSessionsConnectionLost(connHandle);
    auto* work = new cCleanupForDisconnect(connHandle, !synchronous);
    if (synchronous)
    {
        work->doWork();
        delete work;
        return;
    }
    CstaConnectionRecord::holdHandleForCleanup(connHandle);
    CSTA_INF("work assigned to workThread to CleanupForDisconnect connection %d.", connHandle);
    cDataFlowManager::getInstance()->enqueue(work);
}
