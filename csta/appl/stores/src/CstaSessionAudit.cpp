// The ghost-session audit of the application-session store.
#include "CstaAppSession.h"
#include "CstaAppSessionRecord.h"
#include "CstaConnectionRecord.h"
#include "CstaTimers.h"
#include "CstaHeartBeat.h"
#include "CstaInit.h"
#include "CstaTrace.h"
#include "OpLog.h"

#include <cstdlib>
#include <list>

namespace sessionaudit
{
// Whether the platform still runs the timer.
bool timerKnown(const VytTmTimerId& id)
{
    return CheckTimer(&id);
}
} // namespace sessionaudit

void CstaAppSessionRecord::auditForGhostSessions()
{
    std::list<CstaAppSessionRecord> sessions;
    int count = 0;
    if (getAllCstaAppSessionRecordsFromMemory(sessions, count) != 0)
        return;
    for (const CstaAppSessionRecord& s : sessions)
    {
        CSTA_INF("Audit: CstaAppSessionRecord checking AppSession:%s connHdl=%d tid=%u hbDuration=%d hb_tid=%u",
                 s.m_appSessionID, s.m_connHndl, VytTmTimerNumber(s.m_appSessionTimerId), s.m_hbtDuration,
                 VytTmTimerNumber(s.m_heartBeatTimerId));
        CstaConnectionRecord conn;
        if (s.m_connHndl >= CstaConnectionRecord::LAST_SOAP_HANDLE + 1 &&
            CstaConnectionRecord::getCstaConnectionRecordFromMemory(s.m_connHndl, conn) != 0)
        {
            CSTA_ERR("CSTA ApplicationSessionRecord for appSessionId=%s found with invalid connection handle %d.  "
                     "ApplicationSession and all monitorRecords deleted",
                     s.m_appSessionID, s.m_connHndl);
            OpLogReport(__FILE__, __LINE__, 29, 1, 0x60023,
                        "CSTA ApplicationSessionRecord for appSessionId=%s found with invalid connection handle %d.  "
                        "ApplicationSession and all monitorRecords deleted",
                        s.m_appSessionID, s.m_connHndl);
            cAppSessionUtils::AppSessionTimeOutCallback(s.m_appSessionID, s.m_appSessionTimerId);
            continue;
        }
        auto lost = [&](const char* which, const VytTmTimerId& timer) {
            CSTA_ERR("CSTA ApplicationSessionRecord for appSessionId=%s found with invalid %s timer %u.  Timer restarted",
                     s.m_appSessionID, which, VytTmTimerNumber(timer));
            OpLogReport(__FILE__, __LINE__, 29, 1, 0x60024,
                        "CSTA ApplicationSessionRecord for appSessionId=%s found with invalid %s timer %u.  Timer "
                        "restarted",
                        s.m_appSessionID, which, VytTmTimerNumber(timer));
        };
        if (!sessionaudit::timerKnown(s.m_appSessionTimerId))
        {
            lost("applicationSession", s.m_appSessionTimerId);
            VytTmTimerId timer{};
            if (CstaCreateTimer(CSTA_TIMER_APP_SESSION, s.m_appSessionID, s.m_duration * 1000, timer))
                setAppSessionTimerId(s.m_appSessionID, timer);
        }
        if (s.m_hbtDuration != 0 && !sessionaudit::timerKnown(s.m_heartBeatTimerId))
        {
            lost("application Heartbeat", s.m_heartBeatTimerId);
            CstaStartHeartBeatTimer(s.m_appSessionID, s.m_hbtDuration);
        }
    }
}
