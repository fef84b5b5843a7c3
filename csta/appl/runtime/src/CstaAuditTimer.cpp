// The context audit timer.
#include "CstaAuditTimer.h"

#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaInit.h"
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
        const int savedMask = OpRttXtraMask;
        OpRttXtraMask = static_cast<int>(CSTA_TRX_AUDIT);
        CSTA_ERR("CreateAuditTimer: VytTmCreateTimer disabled as timer is 0");
        OpRttXtraMask = savedMask;
        return false;
    }
    const bool created = CstaCreateTimer(CSTA_TIMER_AUDIT, "", durationMs, gAuditTimerId);
    // The audit timer's lines are of the audit trace class.
    const int savedMask = OpRttXtraMask;
    OpRttXtraMask = static_cast<int>(CSTA_TRX_AUDIT);
    if (!created)
        CSTA_ERR("CreateAuditTimer: VytTmCreateTimer failed with VytErrno=%d", VytErrno);
    else
        CSTA_DET("CreateAuditTimercreate: VYT_MSG_NOTIFY_TIMER(AUDIT) for %d ms: id=%u", durationMs,
                 VytTmTimerNumber(gAuditTimerId));
    OpRttXtraMask = savedMask;
    return created;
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
    CSTA_INF("VYT_MSG_NOTIFY_TIMER(AUDIT) Successfully cancelled request timer, (id=%u)",
             VytTmTimerNumber(gAuditTimerId));
    gAuditTimerId = VytTmTimerId{};
    return true;
}

bool CstaAuditTimerRunning()
{
    return !isZero(gAuditTimerId);
}

const VytTmTimerId& CstaAuditTimerId()
{
    return gAuditTimerId;
}

// An expiry while the recorded timer still runs is that of an older timer:
// the recorded one will run the audit. When the recorded timer no longer
// runs (it is the one expiring, or the platform has lost it), the expiring
// timer takes its place and the audit runs, so the cycle never stops on a
// timer that will not come.
void CstaHandleAuditTimerExpiry(const VytTmTimerId& expired)
{
    if (!isZero(gAuditTimerId) && CheckTimer(&gAuditTimerId))
    {
        CSTA_ERR("handle VYT_MSG_NOTIFY_TIMER(AUDIT) Not processing invalid Timer id of %u, waiting for %u",
                 VytTmTimerNumber(expired), VytTmTimerNumber(gAuditTimerId));
        return;
    }
    CSTA_ERR("handle VYT_MSG_NOTIFY_TIMER(AUDIT) Waiting for invalid timer id of %u, now processing %u",
             VytTmTimerNumber(gAuditTimerId), VytTmTimerNumber(expired));
    gAuditTimerId = expired;
    if (OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_AUDIT))
        OpRttPrintf("%s:%05d: handle VYT_MSG_NOTIFY_TIMER(AUDIT) timerId=%u (traces only if AUDIT flag on)", __FILE__,
                    __LINE__, VytTmTimerNumber(expired));
    // The audit runs in the audit trace class.
    OpRttXtraMask = static_cast<int>(CSTA_TRX_AUDIT);
    CstaHandleAuditTimeout();
    OpRttXtraMask = 0;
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
    // The next timer takes the interval the route audit read.
    const int32_t next = cCstaCallRouteContext::auditForGhostCalls();
    if (next != 0)
        CstaCreateAuditTimer(next);
}
