// The on-demand supervisor's state table and default handlers.
#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"
#include "silmsupCommonStates.h"
#include "silmsupFailover.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr int kDefault = SILM_SUP_DEFAULT_EVENT;
constexpr int kStoreAnswer = 23;  // EvUCEInfoResponse
constexpr int kStoreTimeout = SILM_OD_SSAL_TIMEOUT_EVENT;
constexpr int kSupervisorTimer = SILM_OD_SUPERVISOR_TIMER_EVENT;
constexpr int kCstaInfo = 32;  // EvUCECstaInfo

const char* eventName(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)";
}

const char* stateName()
{
    return m_gpSilmOdSvcContext != nullptr ? SilmODStateIdToString(m_gpSilmOdSvcContext->getCurrentState())
                                           : "Unknown On Demand Supervisor state";
}

// The supervisor's release and the monitored call's end crossed.
void settleCollision(SilmODSupervisorContext& context)
{
    sSilmOdView& od = context.od();
    if ((od.m_flags & SILM_OD_F_MONITORED_CALL_RELEASED) == 0) return;
    od.m_flags = static_cast<uint8_t>((od.m_flags & ~SILM_OD_F_MONITORED_CALL_RELEASED) | SILM_OD_F_SUPERVISOR_RELEASED);
    SilmTraceInfo("Agent call release collision with sup. release.");
}

constexpr sStateEvent SilmODIdleActionTable[] = {{kDefault, SilmOdIgnoreEvent}};
constexpr sStateEvent SilmODWaitRoutingRespActionTable[] = {
    {EvUCERoutingResponse, SilmOdWaitRoutingResp_EvRoutingResp},
    {kCstaInfo, SilmOdWaitRoutingResp_EvCstaInfo},
    {EvUCESetupCommon, SilmOdHandleUceSetupCommon},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitSSALRespTable[] = {
    {kStoreAnswer, SilmOdWaitSSALResp_EvSSALResp},
    {kStoreTimeout, SilmOdWaitSSALResp_EvTimeout},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitMSRespTable[] = {
    {EvUCEMediaSrvrResp, SilmOdWaitMSResp_EvMSResp},
    {kSupervisorTimer, SilmOdWaitMSResp_EvTimeout},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitBeginConfRespTable[] = {
    {EvUCEMWCInfoA, SilmOdWaitBeginConfResp_EvMWCInfo},
    {EvUCERoutingResponse, SilmOdWaitBeginConfResp_EvRoutingResponse},
    {EvUCESetupCommon, SilmOdHandleUceSetupCommon},
    {kSupervisorTimer, SilmOdWaitBeginConfResp_EvTimeout},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitBeginConfTimerExpireTable[] = {
    {kSupervisorTimer, SilmOdWaitBeginConfTimerExpire_EvTimerExpire},
    {EvUCEMWCInfoA, SilmOdWaitBeginConfTimerExpire_EvMWCInfo},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitResumeReqTable[] = {
    {EvUCEMWCInfoA, SilmODWaitResumeReq_EvMWCInfo},
    {EvUCEMWCInfoB, SilmODWaitResumeReq_EvMWCInfo},
    {kSupervisorTimer, SilmODWaitResumeReq_EvTimeout},
    {EvUCEReleaseA, SilmODWaitResumeReq_EvReleaseA},
    {EvUCEReleaseReqS, SilmODWaitResumeReq_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODSuspendedTable[] = {
    {kCstaInfo, SilmOdSuspended_EvCSTAInfo},
    {EvUCEMWCInfoA, SilmOdSuspended_EvMWCInfo},
    {EvUCEMWCInfoB, SilmOdSuspended_EvMWCInfo},
    {EvUCEMediaInfoA, SilmOdSuspended_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmOdSuspended_EvReleaseA},
    {EvUCEReleaseA, SilmOdSuspended_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODInMonitorTable[] = {
    {kCstaInfo, SilmOdInMonitor_EvCSTAInfo},
    {EvUCEMWCInfoA, SilmOdInMonitor_EvMCWInfo},
    {EvUCEMWCInfoB, SilmOdInMonitor_EvMCWInfo},
    {EvUCEMediaInfoA, SilmOdInMonitor_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmOdInMonitor_EvReleaseA},
    {EvUCEReleaseA, SilmOdInMonitor_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODHoldingTable[] = {
    {kCstaInfo, SilmOdHolding_EvCSTAInfo},
    {EvUCEMWCInfoA, SilmOdHolding_EvMWCInfo},
    {EvUCEMWCInfoB, SilmOdHolding_EvMWCInfo},
    {EvUCEMediaInfoA, SilmOdHolding_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmOdHolding_EvReleaseA},
    {EvUCEReleaseA, SilmOdHolding_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitMediaInfoTable[] = {
    {EvUCEMediaInfoA, SilmOdWaitMediaInfo_EvMediaInfo},
    {EvUCEMediaInfoB, SilmOdWaitMediaInfo_EvMediaInfo},
    {EvUCEReleaseReqS, SilmOdWaitMediaInfo_EvReleaseA},
    {EvUCEReleaseA, SilmOdWaitMediaInfo_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODWaitBargeinRespTable[] = {
    {EvUCEMWCInfoA, SilmOdWaitBargeinResp_EvMWCInfo},
    {EvUCEMWCInfoB, SilmOdWaitBargeinResp_EvMWCInfo},
    {EvUCEMediaInfoA, SilmOdWaitBargeinResp_EvMediaInfoA},
    {kSupervisorTimer, SilmOdWaitBargeinResp_EvTimeout},
    {kDefault, SilmOdHandleUnexpected},
};
constexpr sStateEvent SilmODPlayMSInterceptTable[] = {
    {EvUCEMediaSrvrResp, SilmOdPlayMSIntercept_EvMSResp},
    {kSupervisorTimer, SilmOdPlayMSIntercept_EvTimeout},
    {EvUCEMediaInfoA, SilmOdPlayMSIntercept_EvMediaInfoA},
    {EvUCEMWCInfoA, SilmOdPlayMSIntercept_EvMWCInfo},
    {EvUCEMWCInfoB, SilmOdPlayMSIntercept_EvMWCInfo},
    {EvUCEReleaseReqS, SilmOdPlayMSIntercept_EvReleaseA},
    {EvUCEReleaseA, SilmOdPlayMSIntercept_EvReleaseA},
    {kDefault, SilmOdHandleUnexpected},
};
static_assert(actionTableIsValid(SilmODIdleActionTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitRoutingRespActionTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitSSALRespTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitMSRespTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitBeginConfRespTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitBeginConfTimerExpireTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitResumeReqTable, kDefault));
static_assert(actionTableIsValid(SilmODSuspendedTable, kDefault));
static_assert(actionTableIsValid(SilmODInMonitorTable, kDefault));
static_assert(actionTableIsValid(SilmODHoldingTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitMediaInfoTable, kDefault));
static_assert(actionTableIsValid(SilmODWaitBargeinRespTable, kDefault));
static_assert(actionTableIsValid(SilmODPlayMSInterceptTable, kDefault));

const sStateEvent SilmOdFsmTable[] = {
    {SILM_OD_IDLE, SilmODIdleActionTable},
    {SILM_OD_WAIT_ROUTING_RESP, SilmODWaitRoutingRespActionTable},
    {SILM_OD_WAIT_SSAL_RESP, SilmODWaitSSALRespTable},
    {SILM_OD_WAIT_MS_RESP, SilmODWaitMSRespTable},
    {SILM_OD_WAIT_BEGIN_CONF_RESP, SilmODWaitBeginConfRespTable},
    {SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE, SilmODWaitBeginConfTimerExpireTable},
    {SILM_OD_WAIT_RESUME_REQ, SilmODWaitResumeReqTable},
    {SILM_OD_SUSPENDED, SilmODSuspendedTable},
    {SILM_OD_IN_MONITOR, SilmODInMonitorTable},
    {SILM_OD_HOLDING, SilmODHoldingTable},
    {SILM_OD_WAIT_BARGEIN_RESP, SilmODWaitBargeinRespTable},
    {SILM_OD_PLAY_MS_INTERCEPT, SilmODPlayMSInterceptTable},
    {SILM_OD_WAIT_MEDIA_INFO, SilmODWaitMediaInfoTable},
    {SILM_OD_FAILURE, SilmSupCmnFailureTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};

// The shared rows' handlers (clean-up; active and suspended sessions'
// messages; release acknowledgement; store answer and time-out; media
// server's answer) and the store's events.
constexpr sSilmSupFailoverRows kFailoverRows{SilmOdFailover_EvUnexpected, SilmOdFailover_Active_EvMWCInfo,
    SilmOdFailover_Suspended_EvMWCInfo, SilmOdFailover_EvReleaseAckA, SilmOdFailover_WaitSSALResp_EvSSALResp,
    SilmOdFailover_WaitSSALResp_EvTimeout, SilmOdFailover_WaitMSResp_EvMSResp, kStoreAnswer, kStoreTimeout};
constexpr auto SilmODFailoverTransientTable = SilmSupFailoverTransient(kFailoverRows, kDefault);
constexpr auto SilmODFailoverActiveSessionTable = SilmSupFailoverActive(kFailoverRows, kDefault);
constexpr auto SilmODFailoverSuspendedSessionTable = SilmSupFailoverSuspended(kFailoverRows, kDefault);
constexpr auto SilmODFailoverWaitSSALRespTable = SilmSupFailoverWaitStore(kFailoverRows, kDefault);
// The port removal's answer, or its guard's expiry.
constexpr auto SilmODFailoverWaitMSRespTable = SilmSupFailoverWaitMediaServer(
    kFailoverRows, kDefault, std::array<sStateEvent, 1>{{{kSupervisorTimer, SilmOdFailover_WaitMSResp_EvTimeout}}});

constexpr auto SilmODFailoverFsmTable = SilmSupFailoverStateTable(
    {SILM_OD_IN_MONITOR, SILM_OD_SUSPENDED, SILM_OD_WAIT_SSAL_RESP, SILM_OD_WAIT_MS_RESP},
    {SilmODFailoverTransientTable.data(), SilmODFailoverActiveSessionTable.data(),
     SilmODFailoverSuspendedSessionTable.data(), SilmODFailoverWaitSSALRespTable.data(),
     SilmODFailoverWaitMSRespTable.data()});
static_assert(SilmSupFailoverTableIsValid(SilmODFailoverFsmTable, kDefault));
}  // namespace

const cStateEventMachine silmOndemandFsm(SilmOdFsmTable, "Silm OnDemand FSM", kDefault);
const cStateEventMachine silmOnDemandFailoverFsm(SilmODFailoverFsmTable.data(), "Silm OD Failover FSM", kDefault,
                                                 SilmOdFailover_EvUnexpected);

void SilmOdRegisterRoutines()
{
    SilmOdRegisterStoreRoutines();
    SilmOdRegisterPortRoutines();
    SilmOdRegisterSessionRoutines();
}

bool SilmOdIsUnstableState(int16_t state)
{
    SilmTraceInfo("Checking state %s for stability.", SilmODStateIdToString(state));
    switch (state) {
    case SILM_OD_IDLE:
    case SILM_OD_WAIT_RESUME_REQ:
    case SILM_OD_SUSPENDED:
    case SILM_OD_IN_MONITOR:
    case SILM_OD_HOLDING:
    case SILM_OD_PLAY_MS_INTERCEPT: return false;
    default: return true;
    }
}

int SilmOdIgnoreEvent(void* event, void*)
{
    SilmTraceInfo("Ignoring event %s in state %s ", eventName(event), stateName());
    return -1;
}

int SilmOdHandleUnexpected(void* event, void*)
{
    SilmTraceInfo("Got unexpected event %s in state %s ", eventName(event), stateName());
    try {
        SilmODSupervisorContext& context = SilmOdCurrentContext();
        if (!SilmOdIsUnstableState(context.getCurrentState())) return -1;
        const int id = event != nullptr ? static_cast<UceEvent*>(event)->get_event_id() : 0;
        if (id == EvUCEReleaseA) {
            if (!cSilmCallEventOnlyQueuePolicy::removeEventWithId(EvUCEReleaseReqS)) SilmTraceInfo("Normal ReleaseA");
            if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE && UceRWcontext != nullptr)
                UceRWcontext->setBufferedReleaseMsg(UceCurrentMsg);
            settleCollision(context);
        } else if (id == EvUCEReleaseReqS) {
            settleCollision(context);
            if (cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(EvUCEReleaseA)) {
                SilmTraceInfo("Consuming msg because EvUCEReleaseA is already buffered.");
                context.consumeMessage = true;
                return -1;
            }
        }
        context.bufferEvent = true;
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
}  // namespace silmService
