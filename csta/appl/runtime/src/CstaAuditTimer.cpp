// The context audit timer.
#include "CstaAuditTimer.h"

#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaTimers.h"
#include "CstaTrace.h"

#include <cstring>

namespace audittimer
{
VytTmTimerId gAuditTimerId{};

bool isZero(const VytTmTimerId& id)
{
    static const VytTmTimerId none{};
    return std::memcmp(&id, &none, sizeof none) == 0;
}
} // namespace audittimer

using namespace audittimer;

bool CstaCreateAuditTimer(int32_t durationMs)
{
    if (durationMs <= 0)
    {
        CSTA_ERR("CreateAuditTimer: VytTmCreateTimer disabled as timer is 0");
        return false;
    }
    if (!CstaCreateTimer(CSTA_TIMER_AUDIT, "", durationMs, gAuditTimerId))
    {
        CSTA_ERR("CreateAuditTimer: VytTmCreateTimer failed");
        return false;
    }
    CSTA_DET("CreateAuditTimercreate: VYT_MSG_NOTIFY_TIMER(AUDIT) for %d ms: id=%u", durationMs,
             VytTmTimerNumber(gAuditTimerId));
    return true;
}

bool CstaCancelAuditTimer()
{
    if (isZero(gAuditTimerId))
        return false;
    if (!CstaCancelTimer(gAuditTimerId))
    {
        CSTA_ERR("VYT_MSG_NOTIFY_TIMER(AUDIT) failed to cancel request timer (id=%u)", VytTmTimerNumber(gAuditTimerId));
        return false;
    }
    gAuditTimerId = VytTmTimerId{};
    return true;
}

bool CstaAuditTimerRunning()
{
    return !isZero(gAuditTimerId);
}

void CstaHandleAuditTimerExpiry(const VytTmTimerId& expired)
{
    if (!isZero(gAuditTimerId) && std::memcmp(&expired, &gAuditTimerId, sizeof expired) != 0)
    {
        CSTA_ERR("handle VYT_MSG_NOTIFY_TIMER(AUDIT) Not processing invalid Timer id of %u, waiting for %u",
                 VytTmTimerNumber(expired), VytTmTimerNumber(gAuditTimerId));
        return;
    }
    gAuditTimerId = VytTmTimerId{};
    CstaHandleAuditTimeout();
}

void CstaHandleAuditTimeout()
{
    CstaAppSessionRecord::auditForGhostSessions();
    const int32_t interval = cCstaCallContext::auditForGhostCalls();
    if (interval == 0)
    {
        gAuditTimerId = VytTmTimerId{};
        CSTA_ERR("HandleAuditTimeout: audit timer disabled as Quv/Main/ContextAuditTimer=0");
        return;
    }
    cCstaCallRouteContext::auditForGhostCalls();
    CstaCreateAuditTimer(interval);
}
