// The continuous supervisor's state tables and default handlers.
#include "silmsupContinuousModel.h"

#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousBargeIn.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousFailover.h"
#include "silmsupFailover.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSession.h"
#include "silmsupContinuousSetup.h"
#include "silmsupContinuousSetupStates.h"
#include "silmsupContinuousWhisper.h"

namespace silmService
{
namespace
{
constexpr int kDefault = SILM_SUP_DEFAULT_EVENT;

const char* eventName(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)";
}

const char* stateName()
{
    return m_gpSilmCoSvcContext != nullptr ? SilmCOStateIdToString(m_gpSilmCoSvcContext->getCurrentState())
                                           : "Unknown Continuous Supervisor state";
}

constexpr sStateEvent SilmCOIdleActionTable[] = {{kDefault, SilmCoIgnoreEvent}};
constexpr int kStoreAnswer = 23;     // EvUCEInfoResponse
constexpr int kStoreTimeout = 99;    // the pending store transaction's time-out
constexpr int kSupervisorTimer = 100;
constexpr int kInactivity = 101;
constexpr int kHealthCheck = 102;
constexpr int kMsReleased = 87;
constexpr sStateEvent SilmCOWaitRoutingRespTable[] = {
    {EvUCERoutingResponse, SilmCoWaitRoutingResp_EvRoutingResp},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitSetupAckTable[] = {
    {EvUCEReleaseB, SilmCoWaitSetupAck_EvReleaseB},
    {EvUCESetupAck, SilmCoWaitSetupAck_EvSetupAck},
    {EvUCERoutingResponse, SilmCoWaitSetupAck_EvRoutingResp},
    {EvUCEMediaInfoA, SilmCoWaitSetupAck_EvMediaInfoA},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitCtigateRespTable[] = {
    {EvUCECstaResponse, SilmCoWaitCtigateResp_EvCstaResponse},
    {kSupervisorTimer, SilmCoWaitCtigateResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitSSALRespTable[] = {
    {kStoreAnswer, SilmCoWaitSSALResp_EvSSALResp},
    {kStoreTimeout, SilmCoWaitSSALResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitMSRespTable[] = {
    {EvUCEMediaSrvrResp, SilmCoWaitMSResp_EvMSResp},
    {kSupervisorTimer, SilmCoWaitMSResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitBeginConfRespTable[] = {
    {EvUCEMWCInfoA, SilmCoWaitBeginConfResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoWaitBeginConfResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitCircuitInfoRespTable[] = {
    {EvUCEMWCInfoA, SilmCoWaitCircuitInfoResp_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoWaitCircuitInfoResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoWaitCircuitInfoResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitResumeReqTable[] = {
    {EvUCEMWCInfoA, SilmCOWaitResumeReq_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCOWaitResumeReq_EvMWCInfo},
    {kSupervisorTimer, SilmCOWaitResumeReq_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOSuspendedTable[] = {
    {EvUCEMWCInfoA, SilmCoSuspended_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoSuspended_EvMWCInfo},
    {EvUCEMediaInfoA, SilmCoSuspended_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmCoSuspended_EvReleaseA},
    {EvUCEReleaseA, SilmCoSuspended_EvReleaseA},
    {EvUCECstaInfo, SilmCoSuspended_EvCSTAInfo},
    {kInactivity, SilmCoSuspended_EvIrmInactivityTimeout},
    {kHealthCheck, SilmCoSuspended_EvCtxHealthCheckTimeout},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitBargeinRespTable[] = {
    {EvUCEMWCInfoA, SilmCoWaitBargeinResp_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoWaitBargeinResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoWaitBargeinResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOBargeInTable[] = {
    {EvUCEMWCInfoA, SilmCoBargeIn_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoBargeIn_EvMWCInfo},
    {EvUCEMediaInfoA, SilmCoBargeIn_EvMediaInfoA},
    {kHealthCheck, SilmCoInMonitor_EvCtxHealthCheckTimeout},
    {EvUCEReleaseAckA, SilmCoBargeIn_EvReleaseAckA},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCoWaitWhisperRespTable[] = {
    {EvUCEReleaseA, SilmCoWaitWhisperResp_EvReleaseA},
    {EvUCEReleaseReqS, SilmCoWaitWhisperResp_EvReleaseA},
    {EvUCEMWCInfoA, SilmCoWaitWhisperResp_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoWaitWhisperResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoWaitWhisperResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
// Events without a row are ignored, not buffered.
constexpr sStateEvent SilmCoInWhisperTable[] = {
    {EvUCECstaInfo, SilmCoInWhisper_EvCSTAInfo},
    {EvUCEMWCInfoA, SilmCoInWhisper_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoInWhisper_EvMWCInfo},
    {EvUCEMediaInfoA, SilmCoInWhisper_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmCoInWhisper_EvReleaseA},
    {EvUCEReleaseA, SilmCoInWhisper_EvReleaseA},
    {kInactivity, SilmCoInMonitor_EvIrmInactivityTimeout},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoIgnoreEvent},
};
constexpr sStateEvent SilmCOInMonitorTable[] = {
    {EvUCECstaInfo, SilmCoInMonitor_EvCSTAInfo},
    {EvUCEMWCInfoA, SilmCoInMonitor_EvMCWInfo},
    {EvUCEMWCInfoB, SilmCoInMonitor_EvMCWInfo},
    {EvUCEMediaInfoA, SilmCoInMonitor_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmCoInMonitor_EvReleaseA},
    {EvUCEReleaseA, SilmCoInMonitor_EvReleaseA},
    {kInactivity, SilmCoInMonitor_EvIrmInactivityTimeout},
    {kHealthCheck, SilmCoInMonitor_EvCtxHealthCheckTimeout},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOHoldingTable[] = {
    {EvUCEMWCInfoA, SilmCoHolding_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoHolding_EvMWCInfo},
    {EvUCEMediaInfoA, SilmCoHolding_EvMediaInfoA},
    {EvUCEReleaseReqS, SilmCoHolding_EvReleaseA},
    {EvUCEReleaseA, SilmCoHolding_EvReleaseA},
    {EvUCECstaInfo, SilmCoHolding_EvCSTAInfo},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOPlayMSInterceptTable[] = {
    {EvUCEMediaSrvrResp, SilmCoPlayMSIntercept_EvMSResp},
    {kSupervisorTimer, SilmCoPlayMSIntercept_EvTimeout},
    {EvUCEMediaInfoA, SilmCoPlayMSIntercept_EvMediaInfoA},
    {EvUCEMWCInfoA, SilmCoPlayMSIntercept_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoPlayMSIntercept_EvMWCInfo},
    {EvUCEReleaseReqS, SilmCoPlayMSIntercept_EvReleaseA},
    {EvUCEReleaseA, SilmCoPlayMSIntercept_EvReleaseA},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitMediaInfoTable[] = {
    {EvUCEMediaInfoA, SilmCoWaitMediaInfo_EvMediaInfo},
    {EvUCEMediaInfoB, SilmCoWaitMediaInfo_EvMediaInfo},
    {EvUCEReleaseReqS, SilmCoWaitMediaInfo_EvReleaseA},
    {EvUCEReleaseA, SilmCoWaitMediaInfo_EvReleaseA},
    {kMsReleased, SilmCoProcessMSReleased},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitReleaseAckTable[] = {
    {EvUCEReleaseAckB, SilmCoWaitReleaseAck_EvReleaseAckB},
    {EvUCEReleaseB, SilmCoWaitReleaseAck_EvReleaseB},
    {kSupervisorTimer, SilmCoWaitReleaseAck_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCOWaitReleaseTable[] = {
    {EvUCEReleaseA, SilmCoWaitRelease_EvReleaseA},
    {EvUCEReleaseB, SilmCoWaitRelease_EvReleaseB},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCORestartWaitCircuitInfoTable[] = {
    {EvUCEMWCInfoA, SilmCoRestartWaitCircuitInfoResp_EvMWCInfo},
    {EvUCEMWCInfoB, SilmCoRestartWaitCircuitInfoResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoRestartWaitCircuitInfoResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
constexpr sStateEvent SilmCORestartWaitBeginConfRespTable[] = {
    {EvUCEMWCInfoA, SilmCoRestartWaitBeginConfResp_EvMWCInfo},
    {kSupervisorTimer, SilmCoRestartWaitBeginConfResp_EvTimeout},
    {kDefault, SilmCoHandleUnexpected},
};
static_assert(actionTableIsValid(SilmCOWaitRoutingRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitSetupAckTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitCtigateRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitBeginConfRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitCircuitInfoRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitResumeReqTable, kDefault));
static_assert(actionTableIsValid(SilmCOSuspendedTable, kDefault));
static_assert(actionTableIsValid(SilmCOInMonitorTable, kDefault));
static_assert(actionTableIsValid(SilmCOHoldingTable, kDefault));
static_assert(actionTableIsValid(SilmCOPlayMSInterceptTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitMediaInfoTable, kDefault));
static_assert(actionTableIsValid(SilmCORestartWaitCircuitInfoTable, kDefault));
static_assert(actionTableIsValid(SilmCORestartWaitBeginConfRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitReleaseAckTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitReleaseTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitSSALRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitMSRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOIdleActionTable, kDefault));
static_assert(actionTableIsValid(SilmCOWaitBargeinRespTable, kDefault));
static_assert(actionTableIsValid(SilmCOBargeInTable, kDefault));
static_assert(actionTableIsValid(SilmCoInWhisperTable, kDefault));
static_assert(actionTableIsValid(SilmCoWaitWhisperRespTable, kDefault));

// In the order 0, 1, 5 to 20, 2, 4, 21, 22, 24, 23.
const sStateEvent SilmCoFsmTable[] = {
    {SILM_CO_IDLE, SilmCOIdleActionTable},
    {SILM_CO_WAIT_ROUTING_RESP, SilmCOWaitRoutingRespTable},
    {SILM_CO_WAIT_SETUP_ACK, SilmCOWaitSetupAckTable},
    {SILM_CO_WAIT_CTIGATE_RESP, SilmCOWaitCtigateRespTable},
    {SILM_CO_WAIT_SSAL_RESP, SilmCOWaitSSALRespTable},
    {SILM_CO_WAIT_MS_RESP, SilmCOWaitMSRespTable},
    {SILM_CO_WAIT_BEGIN_CONF_RESP, SilmCOWaitBeginConfRespTable},
    {SILM_CO_WAIT_CIRCUIT_INFO_RESP, SilmCOWaitCircuitInfoRespTable},
    {SILM_CO_WAIT_RESUME_REQ, SilmCOWaitResumeReqTable},
    {SILM_CO_SUSPENDED, SilmCOSuspendedTable},
    {SILM_CO_IN_MONITOR, SilmCOInMonitorTable},
    {SILM_CO_HOLDING, SilmCOHoldingTable},
    {SILM_CO_BARGE_IN, SilmCOBargeInTable},
    {SILM_CO_WAIT_BARGEIN_RESP, SilmCOWaitBargeinRespTable},
    {SILM_CO_PLAY_MS_INTERCEPT, SilmCOPlayMSInterceptTable},
    {SILM_CO_WAIT_MEDIA_INFO, SilmCOWaitMediaInfoTable},
    {SILM_CO_WAIT_RELEASE_ACK, SilmCOWaitReleaseAckTable},
    {SILM_CO_WAIT_RELEASE, SilmCOWaitReleaseTable},
    {SILM_CO_WAIT_COLLECT_AGENT_DN, SilmSupCmnCollectAgentDNTable},
    {SILM_CO_FAILURE, SilmSupCmnFailureTable},
    {SILM_CO_WAIT_WHISPER_RESP, SilmCoWaitWhisperRespTable},
    {SILM_CO_IN_WHISPER, SilmCoInWhisperTable},
    {SILM_CO_RESTART_WAIT_BEGIN_CONF_RESP, SilmCORestartWaitBeginConfRespTable},
    {SILM_CO_RESTART_WAIT_CIRCUIT_INFO, SilmCORestartWaitCircuitInfoTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};

// The shared rows' handlers (clean-up; active and suspended sessions'
// messages; release acknowledgement; store answer and time-out; media
// server's answer) and the store's events.
constexpr sSilmSupFailoverRows kFailoverRows{SilmCoFailover_EvUnexpected, SilmCoFailover_Active_EvMWCInfo,
    SilmCoFailover_Suspended_EvMWCInfo, SilmCoFailover_EvReleaseAckA, SilmCoFailover_WaitSSALResp_EvSSALResp,
    SilmCoFailover_WaitSSALResp_EvTimeout, SilmCoFailover_WaitMSResp_EvMSResp, kStoreAnswer, kStoreTimeout};
constexpr auto SilmCoFailoverTransientTable = SilmSupFailoverTransient(kFailoverRows, kDefault);
// The health check of an active session is started again; a suspended
// session is cleaned up.
constexpr auto SilmCoFailoverActiveTable = SilmSupFailoverActive(
    kFailoverRows, kDefault, std::array<sStateEvent, 1>{{{kHealthCheck, SilmCoFailover_Active_EvAuditTimeout}}});
constexpr auto SilmCoFailoverSuspendedTable = SilmSupFailoverSuspended(
    kFailoverRows, kDefault, std::array<sStateEvent, 1>{{{kHealthCheck, SilmCoFailover_Suspended_EvAuditTimeout}}});
constexpr auto SilmCoFailoverWaitSSALRespTable = SilmSupFailoverWaitStore(kFailoverRows, kDefault);
constexpr auto SilmCoFailoverWaitMSRespTable = SilmSupFailoverWaitMediaServer(kFailoverRows, kDefault);
// The continuous supervisor's own: a barge-in session ends at once.
constexpr sStateEvent SilmCoFailoverBargeInTable[] = {
    {EvUCEReleaseAckA, SilmCoFailover_EvReleaseAckA},
    {kHealthCheck, SilmCoFailover_BargeInSession_EvAuditTimeout},
    {kDefault, SilmCoFailover_BargeInSession_EvUnexpected},
};
// Transient, active, suspended and barge-in sessions, waiting for the store
// and for the media server (twice: the removal asked again).
constexpr auto SilmCoFailoverFsmTable = SilmSupFailoverStateTable(
    {SILM_CO_IN_MONITOR, SILM_CO_SUSPENDED, SILM_CO_WAIT_SSAL_RESP, SILM_CO_WAIT_MS_RESP},
    {SilmCoFailoverTransientTable.data(), SilmCoFailoverActiveTable.data(), SilmCoFailoverSuspendedTable.data(),
     SilmCoFailoverWaitSSALRespTable.data(), SilmCoFailoverWaitMSRespTable.data()},
    std::array<sStateEvent, 2>{{{SILM_CO_BARGE_IN, SilmCoFailoverBargeInTable},
                                {SILM_CO_FAILOVER_WAIT_MS_RESP_AGAIN, SilmCoFailoverWaitMSRespTable.data()}}});
static_assert(SilmSupFailoverTableIsValid(SilmCoFailoverFsmTable, kDefault));
}  // namespace

const cStateEventMachine silmContinuousFsm(SilmCoFsmTable, "Silm Continuous FSM", kDefault, SilmCoHandleUnexpected);
const cStateEventMachine silmContinuousFailoverFsm(SilmCoFailoverFsmTable.data(), "Cont. Silm Failover FSM", kDefault,
                                                   SilmCoFailover_EvUnexpected);

void SilmCoRegisterContinuousRoutines()
{
    SilmCoRegisterReleaseRoutines();
    SilmCoRegisterSetupRoutines();
    SilmCoRegisterSetupStateRoutines();
    SilmCoRegisterCircuitRoutines();
    SilmCoRegisterSessionRoutines();
    SilmCoRegisterWhisperRoutines();
}

bool SilmCoIsStableState(int state)
{
    switch (state) {
    case SILM_CO_SUSPENDED:
    case SILM_CO_IN_MONITOR:
    case SILM_CO_HOLDING:
    case SILM_CO_BARGE_IN:
    case SILM_CO_PLAY_MS_INTERCEPT:
    case SILM_CO_WAIT_RELEASE: return true;
    default: return false;
    }
}

bool SilmCoIsUnstableState()
{
    if (m_gpSilmCoSvcContext == nullptr) throw SilmException("SilmCoIsUnstableState: no continuous context");
    return !SilmCoIsStableState(m_gpSilmCoSvcContext->getCurrentState());
}

int SilmCoHandleUnexpected(void* event, void*)
{
    SilmTraceInfo("Got unexpected event %s in state %s ", eventName(event), stateName());
    try {
        if (SilmCoIsUnstableState()) {
            m_gpSilmCoSvcContext->bufferEvent = true;
            m_gpSilmCoSvcContext->consumeMessage = true;
            SilmTraceInfo("Event buffered and consumed");
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmCoIgnoreEvent(void* event, void*)
{
    SilmTraceInfo("Ignoring event %s in state %s ", eventName(event), stateName());
    return -1;
}

}  // namespace silmService
