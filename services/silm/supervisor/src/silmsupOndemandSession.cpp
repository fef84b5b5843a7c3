// The on-demand supervisor's session states: 9 waiting for the agent's
// resume, 10 suspended, 11 listening, 12 held by the supervisor and 15
// waiting for the supervisor phone's new offer. The agent side's suspend,
// resume, error and notifications, the supervisor's hold and retrieve, the
// barge-in requests of the CTI side and of the phone's toggle key (taken
// while listening, refused in the other states) and transfers (refused).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupAgentTracking.h"
#include "silmsupContinuousCommon.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr int32_t kCauseSilmSuspend = 12;
constexpr int32_t kSessionCauseSupervisorAction = 13;
constexpr int32_t kSuspendRelease = 1;
constexpr int32_t kSuspendHandover = 7;
constexpr int32_t kCstaSilmBarge = 5;
constexpr int32_t kAnnMonitoringStop = 592;
constexpr uint64_t kInd2SupervisorHeld = 0x1000000000000000ull;
constexpr uint64_t kInd2SessionInactive = 1;
constexpr uint64_t kInd3SessionInactive = 1024;
constexpr int32_t kPortInactive = 0;
constexpr int32_t kSessionPortSendOnly = 2;
constexpr int32_t kIndexModifyPort = 6;

SilmODSupervisorContext& ctx()
{
    return SilmOdCurrentContext();
}

std::string supervisorDn()
{
    return SilmSupervisorCtxGetSupervisorDn();
}

bool holdWhenInactive()
{
    return SilmSupervisorHoldCallWhenInactive(supervisorDn().c_str());
}

bool fromStoredAgentCall(const sCommonContextId& sender)
{
    const sCommonContextId& agent = ctx().sup().m_agentInfo.m_agentContext;
    return std::memcmp(&sender, &agent, sizeof sender) == 0;
}

const sUceMWCInfo* sessionMwciOf(void* event, size_t& size)
{
    const sUceMWCInfo* data = event != nullptr ? SilmGetMWCInfoData(static_cast<UceEvent*>(event), size) : nullptr;
    if (data == nullptr)
        throw SilmException(
            "SilmOdSvcModel::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
    return data;
}

void takeCircuit(const cSilmResumeEv& resume)
{
    const sSilmMediaServerInfo ms = resume.getMediaServerInfo();
    sSilmOdView& od = ctx().od();
    od.m_msCircuitId = ms.m_circuit;
    od.m_gwIndex = ms.m_gwIndex;
    char circuit[sizeof ms.m_circuit.m_circuitId + 1] = {};
    std::memcpy(circuit, ms.m_circuit.m_circuitId, sizeof ms.m_circuit.m_circuitId);
    SilmTraceInfo("Setting circuit (%s) and gwIndex(%d) in OD context", circuit, static_cast<int>(ms.m_gwIndex));
}

// A media-server request that changes the port: the 4,000 ms supervisor
// timer guards its answer as every other request's, its expiry running the
// failure routine (the error exit).
int modifyPort(void* distributor, int32_t mode, tSilmPendingHandler success)
{
    cSilmModifyPortMediaServerReq request;
    request.populate(mode, true, false, 0);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS)) SilmTraceWarning("MS_REQUEST timer could not be started");
    SilmOdSetPending(success, SilmOdModifyPort_postHandleMSNack);
    return SILM_OD_WAIT_MS_RESP;
}

int waitMs(tSilmPendingHandler success, tSilmPendingHandler failure, const char* timerWarning)
{
    if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS)) SilmTraceWarning("%s", timerWarning);
    SilmOdSetPending(success, failure);
    return SILM_OD_WAIT_MS_RESP;
}

void stopTone(void* distributor)
{
    cSilmPlayInterceptMediaServerReq tone;
    tone.populate(kAnnMonitoringStop, true, 1, holdWhenInactive() ? 1 : 0);
    SilmMediaServerInterface::raise(tone, SilmSupDistributorOf(distributor));
}

void ackMedia(void* distributor, int32_t purpose, bool secure)
{
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, SilmSupDistributorOf(distributor), purpose, eActionAck, secure, false,
                            0, 0, 0, false);
}

// A media-information request of a purpose the state takes (-1: default
// or hold); anything else is traced as not handled.
bool mediaRequestOf(void* event, int32_t& purpose, int32_t taken = -1)
{
    int32_t action = -1;
    purpose = -1;
    SilmCoMediaInfoOf(static_cast<UceEvent*>(event), purpose, action);
    const bool purposeTaken =
        taken < 0 ? purpose == ePurposeDefault || purpose == ePurposeHold : purpose == taken;
    if (action == eActionRequest && purposeTaken) return true;
    SilmTraceInfo("Media Info not handled: purpose = %d , action = %d", static_cast<int>(purpose),
                  static_cast<int>(action));
    return false;
}

// ---- continuations kept by the pending pair ----
int inMonitorHold(void*, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_postHandleHold");
    SilmOdStopSupervisorTimer();
    SilmCopyMsSdpToRWContext(1);
    ackMedia(distributor, ePurposeHold, false);
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2SupervisorHeld);
    SilmOdSendCstaInfoSuspend(SilmSupDistributorOf(distributor), kSessionCauseSupervisorAction);
    return SILM_OD_HOLDING;
}

int inMonitorSendRecv(void*, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_postHandleSendRecv");
    SilmOdStopSupervisorTimer();
    SilmCopyMsSdpToRWContext(1);
    ctx().sup().m_supervisorHasSecureSdp = SilmIsSecureSdp(1, true);
    SilmOdProcessSecurityStatus();
    ackMedia(distributor, ePurposeDefault, ctx().getSecurityStatus() == SILM_SEC_STATUS_SECURE);
    return SILM_OD_IN_MONITOR;
}

int inMonitorInactiveIntercept(void*, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_postHandlePlaySessionInactiveIntercept");
    SilmOdSendCstaInfoSuspend(SilmSupDistributorOf(distributor), kCauseSilmSuspend);
    return SILM_OD_SUSPENDED;
}

int inMonitorPortRemoved(void*, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitorDeletPortFromCirquit_postHandleMSRsp");
    SilmOdStopSupervisorTimer();
    SilmTraceInfo("Request  the STOP CALL beep tone");
    stopTone(distributor);
    SilmOdSetPending(inMonitorInactiveIntercept, inMonitorInactiveIntercept);
    return SILM_OD_PLAY_MS_INTERCEPT;
}

int suspendedHold(void*, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_postHandleHold");
    SilmOdStopSupervisorTimer();
    SilmCopyMsSdpToRWContext(1);
    ackMedia(distributor, ePurposeHold, false);
    SilmOdSendCstaInfoSuspend(SilmSupDistributorOf(distributor), kSessionCauseSupervisorAction);
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2SupervisorHeld);
    return SILM_OD_HOLDING;
}

int holdingAnswered(void*, void* distributor, bool sendOnly)
{
    SilmTraceInfo(sendOnly ? "SilmOdHolding_postHandleSendOnlyMSresp" : "SilmOdHolding_postHandleMSRsp");
    SilmOdStopSupervisorTimer();
    const bool resume = SilmOdFlag(SILM_OD_F_RESUME_AFTER_HOLD);
    if (holdWhenInactive() && !resume) SilmChangeConnModeToRWContext(1, 1);
    ackMedia(distributor, ePurposeDefault, SilmIsSupervisorSecureConnection());
    SilmOdSendCstaInfoResume(SilmSupDistributorOf(distributor), kSessionCauseSupervisorAction, SILM_OD_CSTA_MONITORING_TYPE);
    return sendOnly && resume ? SILM_OD_IN_MONITOR : SILM_OD_SUSPENDED;
}

int holdingSendOnly(void* event, void* distributor)
{
    return holdingAnswered(event, distributor, true);
}

int holdingMsResp(void* event, void* distributor)
{
    return holdingAnswered(event, distributor, false);
}

int holdingInactiveIntercept(void*, void*)
{
    SilmTraceInfo("SilmOdHolding_postHandlePlaySessionInactiveIntercept");
    return SILM_OD_SUSPENDED;
}

int holdingPortRemoved(void*, void* distributor)
{
    SilmTraceInfo("SilmOdHoldingDeletPortFromCirquit_postHandleMSRsp");
    SilmOdStopSupervisorTimer();
    SilmTraceInfo("Request STOP CALL beep tone");
    stopTone(distributor);
    if (UceRWcontext != nullptr) {
        UceRWcontext->setStatusIndication2(kInd2SessionInactive);
        UceRWcontext->setStatusIndication3(kInd3SessionInactive);
    }
    SilmOdSetPending(holdingInactiveIntercept, holdingInactiveIntercept);
    return SILM_OD_PLAY_MS_INTERCEPT;
}

int holdingAnnouncementReleased(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdHoldingDeleteCirquit_postHandleMSAck");
    if (SilmOdMsAnswerOf(event).m_serviceIndex != SILM_OD_INDEX_RELEASE) {
        SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(SilmOdMsAnswerOf(event).m_serviceIndex));
        SilmOdSetPending(holdingAnnouncementReleased, SilmOdModifyPort_postHandleMSNack);
        return -1;
    }
    SilmOdStopSupervisorTimer();
    return SilmOdAddPortToCirquit(event, distributor);
}

// ---- messages of the agent side ----
int suspendMessage(const cSilmSuspendEv& suspend, void* event, void* distributor, int state)
{
    if (!SilmSupervisorIsValidSuspend(&suspend)) {
        SilmTraceWarning(state == SILM_OD_SUSPENDED ? "Ignore suspend" : "Ignore suspend action");
        return -1;
    }
    const int32_t cause = suspend.getSuspendCause();
    if (cause == kSuspendRelease) {
        SilmTraceInfo("%s", state == SILM_OD_IN_MONITOR ? "CSILM_CALL_RELEASE- Agent call released"
                            : state == SILM_OD_HOLDING  ? "Suspend cause: RELEASE"
                                                        : "Agent call released.");
        SilmOdSetFlag(SILM_OD_F_MONITORED_CALL_RELEASED, true);
        return SilmOdDeleteSSALEntry(event, distributor);
    }
    if (cause == kSuspendHandover) {
        SilmTraceInfo("Agent call handover.");
        const sSilmSendRecvInfo sender = suspend.getSource();
        char alias[17] = {};
        std::memcpy(alias, sender.m_alias, sizeof sender.m_alias);
        ctx().storeAgentInfo(sender.m_context, alias, sender.m_model);
    }
    if (state == SILM_OD_SUSPENDED) {
        if (cause != kSuspendHandover) SilmTraceInfo("Ignore suspend");
        return -1;
    }
    if (state == SILM_OD_HOLDING) {
        SilmTraceInfo("Processing suspend action in Holding state. Reset resumeMonitorAfterHold.");
        SilmOdSendCstaInfoSuspend(SilmSupDistributorOf(distributor), kCauseSilmSuspend);
        SilmOdSetFlag(SILM_OD_F_RESUME_AFTER_HOLD, false);
        return -1;
    }
    SilmTraceInfo("Agent call suspended. Delete port from agent circuit");
    SilmMediaServerInterface::raise(cSilmRemovePortFromCirquitMediaServerReq(), SilmSupDistributorOf(distributor));
    return waitMs(inMonitorPortRemoved, inMonitorPortRemoved, "MS_REQUEST_TIMER for delete port could not be started");
}

int resumeMessage(const cSilmResumeEv& resume, void*, void* distributor, int state)
{
    if (state == SILM_OD_IN_MONITOR)
        SilmTraceInfo("Processing MWCI_SILM_RESUME in InMonitoring state! Just update circuit info in context and ignore");
    SilmTraceInfo("Processing resume action");
    if (!SilmCoProcessResumeReq(SilmSupDistributorOf(distributor), resume, false)) return -1;
    if (state == SILM_OD_IN_MONITOR) {
        takeCircuit(resume);
        return -1;
    }
    if (state == SILM_OD_HOLDING) {
        // The CTI side is told before the circuit is taken; monitoring
        // restarts when the supervisor retrieves the call.
        SilmTraceInfo("MWCI_SILM_RESUME in Holding state. Set resumeMonitorAfterHold indicator");
        SilmOdSetFlag(SILM_OD_F_RESUME_AFTER_HOLD, true);
        SilmOdSendCstaInfoResume(SilmSupDistributorOf(distributor), SILMON_CAUSE_IN_MONITOR,
                                 SILM_OD_CSTA_MONITORING_TYPE);
        takeCircuit(resume);
        return -1;
    }
    SilmOdSetFlag(SILM_OD_F_RESUME_AFTER_HOLD, true);
    takeCircuit(resume);
    cSilmReleaseMediaServerReq release(true);
    release.setResponseRequired(true);
    SilmMediaServerInterface::raise(release, SilmSupDistributorOf(distributor));
    return waitMs(SilmOdDeleteCirquit_postHandleMSAck, SilmOdDeleteCirquit_postHandleMSNack,
                  "MS_REQUEST timer could not be started");
}

int errorMessage(const cSilmErrorEv& error, void* event, void* distributor, int state)
{
    SilmTraceInfo("Processing silm error event");
    // Listening, only the followed call's error counts; suspended or held,
    // also one of another call of the agent's contact (the error's own
    // contact and endpoint ids against the stored ones).
    const bool mine = state == SILM_OD_IN_MONITOR
                          ? fromStoredAgentCall(error.getSrcCtxId())
                          : SilmSupervisorIsThisMyAgent(error.getSrcCtxId(), error.getContactId(), error.getEpId());
    if (!mine) return -1;
    if (state != SILM_OD_HOLDING) SilmTraceInfo("Silm Error received from agent's ctx");
    SilmOdSetFlag(SILM_OD_F_MONITORED_CALL_RELEASED, true);
    return SilmOdDeleteSSALEntry(event, distributor);
}

// The toggle key of the supervisor's phone in the listening session: the
// barge-in key escalates. A key of another feature is not this session's:
// it is left alone, not consumed, so that it goes on to the call's owner.
int toggleKey(const sUceMWCInfo* data, size_t size, void* event, void* distributor)
{
    const cMwcInfoToggleKey key(data, size);
    if (key.getMwciToggleKey().m_serviceId != SILMC_BI_model_id) return -1;
    ctx().sup().m_toggleData = key.getMwciToggleKey();
    SilmTraceInfo("MWCI_TOGGLE_KEY received. Set escalateToCnfTriggeredByToggleKey indication");
    SilmOdSetFlag(SILM_OD_F_ESCALATE_BY_TOGGLE_KEY, true);
    return SilmOdProcessBargeInRequest(event, distributor);
}

int sessionMessage(void* event, void* distributor, int state)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = sessionMwciOf(event, size);
        UceDistributor* d = SilmSupDistributorOf(distributor);
        switch (static_cast<int32_t>(data->m_multiWayCallInfoType)) {
        case UCE_MWCI_SILM_NOTIFICATION:
            SilmTraceInfo("Processing silm notification event");
            return SilmCoProcessNotificationEv(event, d, cSilmNotificationEv(data, size));
        case UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS:
            SilmTraceInfo("Process security update from SCC");
            return SilmCoProcessSCCNotificationEv(event, d, *data);
        case UCE_MWCI_CALL_TRANSFER_REQ:
        case UCE_MWCI_BLIND_TRANSFER_REQ:
            SilmTraceInfo("Processing transfer request");
            return SilmCoProcessTransferReq(event, d);
        case UCE_MWCI_SILM_ERROR: return errorMessage(cSilmErrorEv(data, size), event, distributor, state);
        case UCE_MWCI_SILM_SUSPEND: return suspendMessage(cSilmSuspendEv(data, size), event, distributor, state);
        case UCE_MWCI_SILM_RESUME: return resumeMessage(cSilmResumeEv(data, size), event, distributor, state);
        case UCE_MWCI_TOGGLE_KEY:
            if (state == SILM_OD_IN_MONITOR) return toggleKey(data, size, event, distributor);
            SilmTraceInfo("MWCI_TOGGLE_KEY received in Suspended. Consume and ingore");
            ctx().consumeMessage = true;
            return -1;
        default:
            SilmTraceWarning("SilmOdSvcModel::MWCInfo type(%d) is not handled.Ignoring...",
                             static_cast<int>(data->m_multiWayCallInfoType));
            return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

// The CTI side's barge-in request: the session cannot escalate; result 2.
int cstaInfo(void* event, void* distributor, const char* refusal)
{
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    if (type != CSTAINFO_TYPE_SILENT_MONITOR) {
        SilmException("CstaInfoType != SILENT_MONITOR. Ignoring.").Log();
        return -1;
    }
    if (silmType != kCstaSilmBarge) {
        SilmTraceInfo("Csta info of type (%d) was ignored", static_cast<int>(silmType));
        return -1;
    }
    SilmTraceInfo("%s", refusal);
    cSilmCstaInfoSilmChangeConInfoResp answer;
    answer.setresult(2);
    answer.setDestination(0);
    if (SilmCstaInterface::raise(answer, SilmSupDistributorOf(distributor)) != 1)
        SilmTraceWarning("Failed sending CSTAInfo(ChangeConn).");
    return -1;
}

int suspendedMediaInfoDefReq(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_postHandleMediaInfoDefReq");
    SilmSaveSdpFromMediaInfoToUceContext(0);
    ctx().consumeMessage = true;
    return SilmOdAddPortToCirquit(event, distributor);
}
}  // namespace

tSilmPendingHandler SilmOdResumeMediaRoutine()
{
    return suspendedMediaInfoDefReq;
}

void SilmOdRegisterSessionRoutines()
{
    for (tSilmPendingHandler routine :
         {inMonitorHold, inMonitorSendRecv, inMonitorInactiveIntercept, inMonitorPortRemoved, suspendedHold,
          holdingSendOnly, holdingMsResp, holdingInactiveIntercept, holdingPortRemoved, holdingAnnouncementReleased,
          suspendedMediaInfoDefReq})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmODWaitResumeReq_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = sessionMwciOf(event, size);
        switch (static_cast<int32_t>(data->m_multiWayCallInfoType)) {
        case UCE_MWCI_SILM_RESUME: {
            const cSilmResumeEv resume(data, size);
            if (!SilmCoProcessResumeReq(SilmSupDistributorOf(distributor), resume, false)) return -1;
            SilmTraceInfo("Processing resume action");
            takeCircuit(resume);
            SilmOdStopSupervisorTimer();
            const sSilmMediaServerInfo ms = resume.getMediaServerInfo();
            char circuit[sizeof ms.m_circuit.m_circuitId + 1] = {};
            std::memcpy(circuit, ms.m_circuit.m_circuitId, sizeof ms.m_circuit.m_circuitId);
            SilmTraceInfo("Processing resume action circuitId(%s), gwIndex(%d) ", circuit, static_cast<int>(ms.m_gwIndex));
            return SilmOdAddPortToCirquit(event, distributor);
        }
        case UCE_MWCI_SILM_SUSPEND: {
            const cSilmSuspendEv suspend(data, size);
            if (!SilmSupervisorIsValidSuspend(&suspend)) {
                SilmTraceInfo("Ignoring suspend.");
                return -1;
            }
            if (suspend.getSuspendCause() != kSuspendRelease) return -1;
            SilmOdStopSupervisorTimer();
            SilmTraceInfo("Agent call released.");
            SilmOdSetFlag(SILM_OD_F_MONITORED_CALL_RELEASED, true);
            return SilmOdDeleteSSALEntry(event, distributor);
        }
        case UCE_MWCI_SILM_ERROR: SilmOdStopSupervisorTimer(); return SilmOdDeleteSSALEntry(event, distributor);
        default: SilmTraceInfo("Unknown mwci type. Ignore. "); return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmODWaitResumeReq_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmODWaitResumeReq_EvTimeout");
    return SilmOdDeleteSSALEntry(event, distributor);
}

int SilmOdSuspended_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_EvMWCInfo");
    return sessionMessage(event, distributor, SILM_OD_SUSPENDED);
}

int SilmOdInMonitor_EvMCWInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_EvMCWInfo");
    return sessionMessage(event, distributor, SILM_OD_IN_MONITOR);
}

int SilmOdHolding_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdHolding_EvMWCInfo");
    return sessionMessage(event, distributor, SILM_OD_HOLDING);
}

int SilmOdInMonitor_EvCSTAInfo(void* event, void* distributor)
{
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    if (type == CSTAINFO_TYPE_SILENT_MONITOR && silmType == kCstaSilmBarge) {
        SilmTraceInfo("SILMON_TYPE_BARGE received. Send barge in request to SCC");
        SilmOdSetFlag(SILM_OD_F_ESCALATE_BY_TOGGLE_KEY, false);
        return SilmOdProcessBargeInRequest(event, distributor);
    }
    return cstaInfo(event, distributor, "SILMON_TYPE_BARGE received. Send barge in request to SCC");
}

int SilmOdSuspended_EvCSTAInfo(void* event, void* distributor)
{
    return cstaInfo(event, distributor, "SILMON_TYPE_BARGE received in suspended state. send nack response");
}

int SilmOdHolding_EvCSTAInfo(void* event, void* distributor)
{
    return cstaInfo(event, distributor, "SILMON_TYPE_BARGE received in holding state. send nack response");
}

int SilmOdInMonitor_EvMediaInfoA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_EvMediaInfoA");
    int32_t purpose = -1;
    if (!mediaRequestOf(event, purpose)) return -1;
    ctx().consumeMessage = true;
    if (purpose == ePurposeHold) {
        SilmTraceInfo("Hold request received");
        SilmSaveSdpFromMediaInfoToUceContext(0);
        SilmOdSetFlag(SILM_OD_F_RESUME_AFTER_HOLD, true);
        SilmTraceInfo("Set resumeMonitorAfterHold");
        return modifyPort(distributor, kPortInactive, inMonitorHold);
    }
    SilmTraceInfo("Consume mediaInfoA and modify media server port.");
    return modifyPort(distributor, kSessionPortSendOnly, inMonitorSendRecv);
}

int SilmOdSuspended_EvMediaInfoA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_EvMediaInfoA");
    int32_t purpose = -1;
    if (!mediaRequestOf(event, purpose, ePurposeHold)) return -1;
    SilmTraceInfo("Hold request received");
    SilmOdSetFlag(SILM_OD_F_RESUME_AFTER_HOLD, false);
    ctx().consumeMessage = true;
    SilmSaveSdpFromMediaInfoToUceContext(0);
    if (!SilmIsAnnCircuitActive()) {
        SilmTraceWarning("No ann circuit active. Ignore");
        return -1;
    }
    SilmTraceWarning("Modify the ann circuit");
    SilmMediaServerInterface::raise(cSilmModifyAnncCircuitMediaServerReq(true, kPortInactive),
                                    SilmSupDistributorOf(distributor));
    return waitMs(suspendedHold, suspendedHold, "MS_REQUEST timer could not be started");
}

int SilmOdHolding_EvMediaInfoA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdHolding_EvMediaInfoA");
    int32_t purpose = -1;
    if (!mediaRequestOf(event, purpose, ePurposeDefault)) return -1;
    SilmTraceInfo("default request received");
    ctx().consumeMessage = true;
    ctx().sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinMediaInfo();
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2SupervisorHeld);
    UceDistributor* d = SilmSupDistributorOf(distributor);
    const bool announcement = SilmIsAnnCircuitActive();
    if (SilmOdFlag(SILM_OD_F_RESUME_AFTER_HOLD)) {
        SilmOdSetFlag(SILM_OD_F_CSTA_CAUSE_SUPERVISOR_ACTION, true);
        SilmSaveSdpFromMediaInfoToUceContext(0);
        if (!announcement) {
            SilmTraceInfo("resumeMonitorAfterHold is set. No ann circuit in context. Modify port on agent cnf to "
                          "active");
            return modifyPort(distributor, kSessionPortSendOnly, holdingSendOnly);
        }
        SilmTraceInfo("resumeMonitorAfterHold is set. Delete the ann circuit and reconnect to the agent cnf.");
        cSilmReleaseMediaServerReq release(true);
        release.setResponseRequired(true);
        if (SilmMediaServerInterface::raise(release, d) != 1) {
            SilmTraceError("FAILED sending MS request to release the annc circuit.");
            return SilmOdAddPortToCirquit(event, distributor);
        }
        return waitMs(holdingAnnouncementReleased, SilmOdModifyPort_postHandleMSNack,
                      "MS_REQUEST timer could not be started");
    }
    SilmTraceInfo("resumeMonitorAfterHold is not set. Do not retrieve supervisor. Go to suspended state.");
    if (announcement) {
        SilmTraceWarning("Modify the ann circuit");
        SilmMediaServerInterface::raise(cSilmModifyAnncCircuitMediaServerReq(true, kPortInactive), d);
        return waitMs(holdingMsResp, holdingMsResp, "MS_REQUEST timer could not be started");
    }
    SilmMediaServerInterface::raise(cSilmRemovePortFromCirquitMediaServerReq(), d);
    return waitMs(holdingPortRemoved, holdingPortRemoved, "MS_REQUEST_TIMER for delete port could not be started");
}

// State 15: the supervisor phone's new offer continues the kept routine;
// without one (no state before 15 left one) the session goes back onto the
// agent's circuit, as the resume from suspension that leads here does.
int SilmOdWaitMediaInfo_EvMediaInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmodWaitMediaInfo_EvMediaInfo");
    int32_t purpose = -1;
    if (!mediaRequestOf(event, purpose, ePurposeDefault)) return -1;
    SilmTraceInfo("default request received");
    ctx().sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinMediaInfo();
    tSilmPendingHandler success = ctx().od().m_successHandler;
    if (success == nullptr || !SilmSupIsPendingRoutine(success)) success = suspendedMediaInfoDefReq;
    ctx().od().m_successHandler = nullptr;
    ctx().od().m_failureHandler = nullptr;
    return success(event, distributor);
}

int SilmOdProcessSecurityStatus()
{
    SilmTraceInfo("SilmOdProcessSecurityStatus");
    const std::string supervisor = supervisorDn();
    if (!SilmSettings::SilmSupervisorAffectsSecurity(supervisor.c_str())) return 0;
    const bool secureNow = ctx().getSecurityStatus() == SILM_SEC_STATUS_SECURE;
    if (secureNow) SilmTraceInfo("This supervisor has secure pdu and sdp");
    const uint32_t confId = ctx().od().m_onDemandConfSsalId;
    bool stored = false;
    if (SilmSsalInterface::isOdSupervisorSecureInSsal(supervisor, confId, stored) != SILM_SSAL_FOUND) {
        SilmTraceError("Could not retrieve security status from SSAL");
        return 0;
    }
    if (stored == secureNow) return 0;
    SilmTraceInfo(secureNow ? "Supervisor status changed to secure!" : "Supervisor status changed to insecure!");
    if (SilmSsalInterface::modifyOnDemSupervisorSecurityStatus(supervisor, confId, secureNow) != SILM_SSAL_DONE) {
        SilmTraceError("Could not update security status in ssal");
        return 0;
    }
    const sCSilmAgentInfo& agent = ctx().sup().m_agentInfo;
    sSilmSendRecvInfo dest{};
    dest.m_model = agent.m_agentModel;
    dest.m_context = agent.m_agentContext;
    std::memcpy(dest.m_alias, agent.m_agentAlias, sizeof dest.m_alias);
    const int32_t status = secureNow ? SILM_SEC_STATUS_SECURE : SILM_SEC_STATUS_INSECURE;
    if (SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_SECURITY_CHANGED, SILM_MONITOR_ON_DEMAND, dest,
                                                    status) != SILM_RC_SUCCESS) {
        SilmTraceWarning("Could not send the security notification to agent");
        return 0;
    }
    SilmTraceInfo(secureNow ? "Notify agent with UCE_MWCI_SILM_NOTIFICATION(CSILM_STATUS_SECURE)"
                            : "Notify agent with UCE_MWCI_SILM_NOTIFICATION(CSILM_STATUS_INSECURE)");
    return 1;
}

// The supervisor's hang-up in the session states: each state's handler
// traces its own name.
int SilmODWaitResumeReq_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmODWaitResumeReq_EvReleaseA");
    return SilmOdSupervisorRelease(event, distributor);
}

int SilmOdSuspended_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_EvReleaseA");
    return SilmOdSupervisorRelease(event, distributor);
}

int SilmOdInMonitor_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdInMonitor_EvReleaseA");
    return SilmOdSupervisorRelease(event, distributor);
}

int SilmOdHolding_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdHolding_EvReleaseA");
    return SilmOdSupervisorRelease(event, distributor);
}

int SilmOdWaitMediaInfo_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitMediaInfo_EvReleaseA");
    return SilmOdSupervisorRelease(event, distributor);
}
}  // namespace silmService
