// The tagged session: the call has its own intercept circuit, with or
// without supervisors listening (silmagEvFsmHandlers.h).
#include "SilmCstaInfo.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
constexpr uint32_t kTagStopAtCallEnd = 18;
constexpr uint32_t kTagStopForTransfer = 2;
constexpr int32_t kTagSuspendTransfer = 3;
constexpr int32_t kTagSuspendIntoConference = 4;

UceDistributor* tagDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}
bool tagTransferSuspend(const sSuspendData& suspend)
{
    return suspend.m_cause == kTagSuspendTransfer && suspend.isTransferring;
}
// A transfer ends the tagged session: the circuit dropped.
int tagDropForTransfer(UceDistributor* d)
{
    SilmTraceInfo("Drop the circuit and terminate due to Suspend(CALL_TRANSFER)");
    if (SilmAgSendStopIntcptMedia(d, kTagStopForTransfer) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
    SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
    return SilmWaitForRequest;
}
}  // namespace

int SilmAgTagActive_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagActive_EvCallEnd");
    UceDistributor* d = tagDistributor(distributor);
    toneMonitoring::SilmAgStopTonesIfApplicable(d, SILM_SUSPEND_CALL);
    if (SilmAgSendStopIntcptMedia(d, kTagStopAtCallEnd) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
    SilmTraceWarning("The conf. circuit is not owned by us.");
    SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTagActive_EvStartMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagActive_EvStartMonitor");
    return SilmAgDispatchMonitorRequest(event, distributor, SILM_REQ_TAGGED);
}

int SilmAgTagSuspended_EvStartMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagSuspended_EvStartMonitor");
    return SilmAgDispatchMonitorRequest(event, distributor, SILM_REQ_TAGGED);
}

int SilmAgTagActive_EvCheckMonitors(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagActive_EvCheckMonitors");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgBeginHandlerWork();
    auto validator = SilmSvcValidator::CreateAgentSilentMonitorValidator(d);
    if (validator->Validate() != 0) {
        if (SilmAgErrorMonitors(SILM_ERROR_GENERAL, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
            SilmTraceWarning("Failed sending Error to monitors.");
        SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
        return -1;
    }
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        SilmAgReadDeviceInfo();
        const bool onDemand = SilmAgHasOnDemandSupervisors(true);
        if (onDemand) {
            if (SilmAgResumeOdMonitors(d, false) == 0)
                throw SilmException("FAILED to resume on-demand supervisors.", SILM_EXC_RESUME_OD_MONITOR);
            SilmTraceInfo("Resumed on demand supervisors.");
        }
        if (!SilmSsalInterface::isContSupervisorListEmpty(SilmAgContMapKey())) {
            SilmTraceInfo("There are Continuous supervisors waiting on this call....");
            cMsgSubDn key;
            key.setDn(SilmAgContMapKey());
            agent.setagentDn(key);
            return SilmAgAskFirstContinuousSupervisor(d, SilmTagWaitCircuitInfoResp,
                                                      SilmTagWaitSsalRemoveHungEntryResponse);
        }
        SilmAgComplete(d, onDemand ? SILM_FSM_DONE : SILM_FSM_FAILURE, MonitorRequestComplete);
        return onDemand ? SilmTagMonitoringActive : -1;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    }
    return -1;
}

int SilmAgTagActive_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagActive_EvSuspend");
    UceDistributor* d = tagDistributor(distributor);
    sSuspendData suspend{};
    SilmAgGetEventPayload(event, suspend);
    try {
        toneMonitoring::SilmAgStopTonesIfApplicable(d, suspend.m_cause);
        if (tagTransferSuspend(suspend)) {
            SilmTraceInfo("Terminating due to suspend cause Transfer/isTransferring=set");
            if (SilmAgSendStopIntcptMedia(d, kTagStopForTransfer) == SILM_RC_SUCCESS)
                return SilmTerminatingWaitStopMediaDone;
            SilmTraceWarning("The conf. circuit is not owned by us.");
            SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
            return SilmWaitForRequest;
        }
        if (suspend.m_cause == kTagSuspendIntoConference) {
            SilmTraceInfo("Call is being transferred to a conference.");
            if (SilmAgSendStopIntcptMedia(d, kTagStopForTransfer) == SILM_RC_SUCCESS)
                return SilmTagRestartWithOtherCircuitWaitStopMediaDone;
            return SilmAgResumeOnOtherCircuit(d, {true, true, false});
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmTagSuspended;
}

int SilmTagActive_EvShellError(void*, void* distributor)
{
    SilmTraceInfo("SilmTagActive_EvShellError");
    SilmAgComplete(tagDistributor(distributor), SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTagActive_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagActive_EvRestartWithCircuit");
    UceDistributor* d = tagDistributor(distributor);
    sRestartData restart{};
    SilmAgGetEventPayload(event, restart);
    if (SilmAgSendStartIntcptMedia(d, restart.m_noMedia ? SILM_INTERCEPT_NO_MEDIA : 0) != SILM_RC_SUCCESS) {
        SilmTraceError("FAILED sending StartInterceptingMediaReq to CSH.");
        cSilmFsmData outcome;
        outcome.populate(d, SILM_FSM_FAILURE, false);
        StartTagResponse(outcome, SilmAgSessionAgent().getmodelId());
    }
    return SilmStartTagWaitMediaDone;
}

int SilmAgTagSuspended_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagSuspended_EvRestartWithCircuit");
    SilmAgSessionAgent().set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    return SilmAgTagActive_EvRestartWithCircuit(event, distributor);
}

int SilmAgTagActive_EvCircuitUpdate(void* event, void*)
{
    SilmTraceInfo("SilmAgTagActive_EvCircuitUpdate");
    sCircuitUpdateData update{};
    SilmAgGetEventPayload(event, update);
    if (!SilmAgStoreAgentConnectionId(update.m_connectionId)) SilmException("Connection Id is not valid.").Log();
    return -1;
}

int SilmAgTagSuspended_EvResume(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagSuspended_EvResume");
    UceDistributor* d = tagDistributor(distributor);
    sResumeData resume{};
    SilmAgGetEventPayload(event, resume);
    toneMonitoring::SilmAgStartTonesIfApplicable(d, resume.m_toneMode2 ? SILM_TONE_CAUSE_PERIODIC : SILM_TONE_CAUSE_RESUME);
    sCheckMonitors check;
    check.init();
    if (RaiseSilmAgEvent(d, check) != 0) SilmTraceError("FAILED raising local silm event CheckMonitors");
    return SilmTagActive;
}

int SilmAgTagSuspended_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagSuspended_EvSuspend");
    sSuspendData suspend{};
    SilmAgGetEventPayload(event, suspend);
    if (!tagTransferSuspend(suspend)) return -1;
    return tagDropForTransfer(tagDistributor(distributor));
}

int SilmAgTagInMonitor_EvStartMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvStartMonitor");
    return SilmAgDispatchMonitorRequest(event, distributor, SILM_REQ_TAG_MONITORING);
}

int SilmAgTagInMonitor_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvSuspend");
    return SilmAgSuspendMonitoring(event, tagDistributor(distributor), true, SilmTagMonitoringSuspended,
                                   SilmTagInMonWaitModifyBridgeInactiveResp);
}

int SilmAgTagInMonitor_EvStopMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvStopMonitor");
    static constexpr sSilmStopRoute kRoute{true, SilmTagInMonWaitModifyBridgeActiveResp,
                                           SilmTagInMonWaitConfBridgeDeleteResponse, false, SilmTagActive,
                                           SILM_EXC_GENERAL};
    try {
        return SilmAgStopOneSupervisor(event, tagDistributor(distributor), kRoute);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmAgTagInMonitor_EvShellError(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvShellError");
    UceDistributor* d = tagDistributor(distributor);
    if (SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED notifying the supervisors");
    if (SilmAgSessionAgent().hasBridgeConnection()) {
        if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return SilmTerminatingWaitDeleteBridgeResp;
        SilmException("FAILED to send Release Bridge request").Log();
    }
    SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTagInMonitor_EvCircuitUpdate(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvCircuitUpdate");
    UceDistributor* d = tagDistributor(distributor);
    sCircuitUpdateData update{};
    SilmAgGetEventPayload(event, update);
    try {
        if (!SilmIsValidConnectionId(update.m_connectionId)) throw SilmException("Conneciton Id is not valid.");
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_agentConnectionId = update.m_connectionId;
        SilmTraceInfo("Updated ctx connection id to %.32s", update.m_connectionId.m_id);
        if (!agent.hasBridgeConnection()) return -1;
        if (SilmAgSendModifyBridgeConnectionId(d) != SILM_RC_SUCCESS)
            throw SilmException("Failed sending ModifyBridge request.", SILM_EXC_BRIDGE_MODIFY);
        return SilmTagInMonWaitModifyBridgeActiveResp;
    } catch (const SilmException& e) {
        e.Log();
        if (SilmIsBridgeException(e)) {
            SilmTraceError("Disabling whisper due to BridgeModify error.");
            SilmAgSessionAgent().reset(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
        }
    }
    return -1;
}

int SilmAgTagInMonitorSuspended_EvResume(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitorSuspended_EvResume");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        return SilmAgResumeSuspendedMonitoring(event, d, SilmTagMonitoringActive, SilmTagInMonWaitModifyBridgeActiveResp);
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagInMonitorSuspended_EvStopMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitorSuspended_EvStopMonitor");
    UceDistributor* d = tagDistributor(distributor);
    static constexpr sSilmStopRoute kRoute{true, -1, SilmTagInMonWaitConfBridgeDeleteResponse, true, SilmTagSuspended,
                                           SILM_EXC_BRIDGE_RELEASE};
    SilmAgBeginHandlerWork();
    try {
        return SilmAgStopOneSupervisor(event, d, kRoute);
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagInMonitorSuspended_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitorSuspended_EvSuspend");
    UceDistributor* d = tagDistributor(distributor);
    sSuspendData suspend{};
    SilmAgGetEventPayload(event, suspend);
    if (!tagTransferSuspend(suspend)) return SilmAgEvIgnoreEvent(event, distributor);
    SilmAgBeginHandlerWork();
    try {
        if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
            throw SilmException("FAILED notifying the supervisors.");
        bool bridgeAnswerDue = false;
        if (SilmAgSessionAgent().hasBridgeConnection()) {
            if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS) throw SilmException("Failed deleting the bridge.");
            bridgeAnswerDue = true;
        }
        const bool stopped = SilmAgSendStopIntcptMedia(d, kTagStopForTransfer) == SILM_RC_SUCCESS;
        if (stopped) return bridgeAnswerDue ? SilmTerminatingWaitStopMediaOrBridgeResp : SilmTerminatingWaitStopMediaDone;
        return bridgeAnswerDue ? SilmTerminatingWaitDeleteBridgeResp : SilmTagActive;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmTagWaitCircuitInfoResp_EvInfoResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitCircuitInfoResp_EvInfoResp");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        SilmAgCancelMsgTimer();
        const uint8_t* data = SilmAgEventData(event);
        cSilmInfoRespEv response;
        if (data == nullptr || response.mapFrom(reinterpret_cast<const sUceMWCInfo*>(data), SILM_MWCI_DATA_SIZE) != 4)
            throw SilmException("cSilmInfoRespEv::Data Mapping FAILED");
        if (response.getResponseType() != SILM_INFO_CIRCUIT) {
            SilmTraceWarning("Got SilmInfoResp type %d.Ignorning..", response.getResponseType());
            return -1;
        }
        sSilmMediaServerInfo circuit{};
        if (!response.getMediaServerCircuitInfo(circuit) || !response.getSuccess()) {
            if (SilmAgCheckMaxAttemptsAndResendCircuitInfo()) return -1;
            throw SilmException("Max attempts reached or no supervisors!I shouldn't be here.Bailing out");
        }
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_supervisorCircuitInfo = circuit;
        agent.resetMsgRetryCounter();
        if (SilmAgSendCreateBridgeRequest(d, 2, 3) != SILM_RC_SUCCESS)
            throw SilmException("Cannot send CreateBridge request.", SILM_EXC_BRIDGE_CREATE);
        return SilmTagWaitConfBridgeCreateResponse;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgSessionAgent().resetMsgRetryCounter();
        if (SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_CONTINUOUS) != SILM_RC_SUCCESS)
            SilmTraceWarning("Unable to send Error response to supervisor(s).");
        SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
        return SilmAgHasOnDemandSupervisors(false) ? SilmTagMonitoringActive : SilmTagActive;
    }
}

int SilmTagWaitCircuitInfoResp_EvMsgTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmTagWaitCircuitInfoResp_EvMsgTimeout");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgSessionAgent().area().m_msgTimerId = {};  // it has fired
    if (SilmAgCheckMaxAttemptsAndResendCircuitInfo()) return -1;
    SilmAgSessionAgent().resetMsgRetryCounter();
    SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    return SilmAgHasOnDemandSupervisors(false) ? SilmTagMonitoringActive : SilmTagActive;
}

int SilmAgTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (!SilmAgBridgeModifyAnswer(event)) return -1;
        SilmTraceInfo("Bridge is now inactive.");
        return SilmTagMonitoringSuspended;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagInMonWaitModifyActiveBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonWaitModifyActiveBridgeResp_EvBridgeResp");
    UceDistributor* d = tagDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (!SilmAgBridgeModifyAnswer(event)) return -1;
        SilmAgComplete(d, SILM_FSM_DONE_NO_CHANGE, MonitorRequestComplete);
        if (SilmAgSuspendOnComplete()) {
            SilmAgSessionAgent().reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
            SilmTraceInfo("Raising event suspend. ");
            sSuspendData suspend;
            suspend.init();
            if (RaiseSilmAgEvent(d, suspend) != 0) throw SilmException("FAILED raising local Silm Event Suspend.");
        }
        return SilmTagMonitoringActive;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagInMonWaitModifyActiveBridgeResp_EvSuspend(void*, void*)
{
    SilmTraceInfo("SilmAgTagInMonWaitModifyActiveBridgeResp_EvSuspend");
    SilmAgSessionAgent().set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    return -1;
}

int SilmAgTagInMonWaitConfBridgeDelete_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonWaitConfBridgeDelete_EvBridgeResp");
    UceDistributor* d = tagDistributor(distributor);
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.clearSupervisorCircuitInfo();
        SilmSsalData onDemand(agent.getonDemandConfSsalId(), std::string());
        const bool suspend = SilmAgSuspendOnComplete();
        if (suspend) agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
        if (onDemand.read() == SILM_SSAL_FOUND) return suspend ? SilmTagMonitoringSuspended : SilmTagMonitoringActive;
        SilmAgUpdateCtxMonitoringStatus(false, d);
        return suspend ? SilmTagSuspended : SilmTagActive;
    } catch (const SilmException& e) {
        e.Log();
    }
    return SilmWaitForRequest;
}
}  // namespace silmService
