// The session waiting for a request, creating the on-demand store entry, and
// the tone timers (silmagEvFsmHandlers.h).
#include <cstring>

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
#include "silmagOutsideCalls.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
UceDistributor* waitDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}
// The store's answer (or its time-out) continued: 0 done, 1 delayed (stay), throws on failure.
// The conference entry of a first on-demand supervisor is always continued
// with the fixed update times, whatever the store's update-timer settings say.
int waitContinueStore(void* event, bool response)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    int32_t handle = agent.getSsalTransactionHandle();
    const int rc = SilmSsalInterface::continueTransaction(handle, response, response ? SilmAgEventData(event) : nullptr,
                                                         false, SILM_AG_SSAL_UPDATE_MS, SILM_AG_SSAL_PARTNER_UPDATE_MS);
    agent.setSsalTransactionHandle(handle);
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Request is DELAYED. Keep waiting...");
        return rc;
    }
    if (rc != SILM_SSAL_DONE) throw SilmException("Failed creating an SSAL Conf. entry!", SILM_EXC_SSAL_CREATE);
    return rc;
}
int waitSsalUntagged(void* event, void* distributor, bool response)
{
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (waitContinueStore(event, response) == SILM_SSAL_DELAYED) return -1;
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        const sSilmSendRecvInfo dest = agent.getPendingResponseDest();
        // An answer that cannot go out: after the store's answer a failed
        // start-monitoring answer (the CTI side is told monitoring ended),
        // after its time-out an answer not built.
        const auto answer = [&](bool withCircuit) {
            if (SilmAgSendStartMonitorResp(CSILM_SUCCESS, dest, SILM_MONITOR_ON_DEMAND, withCircuit) == SILM_RC_SUCCESS)
                return;
            if (response) throw SilmException("FAILED sending StartMonitorResp message", SILM_EXC_START_MON_RESP);
            throw SilmException("FAILED building the BeginConfResp!");
        };
        if (agent.hasBridgeConnection()) {
            answer(true);
            SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
            return SilmMonitoringActive;
        }
        const bool external = response && agent.ExtCircuitExists();
        answer(external);
        if (external) {
            SilmTraceInfo("Ext. Circuit exists.");
            SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
            return SilmMonitoringActive;
        }
        SilmTraceInfo("Creating the conference circuit.");
        if (SilmAgSendStartIntcptMedia(d, 0) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send StartInterceptingMedia request!");
        return SilmStartMonWaitMediaDone;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}
int waitSsalTagged(void* event, void* distributor, bool response)
{
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (waitContinueStore(event, response) == SILM_SSAL_DELAYED) return -1;
        const sSilmSendRecvInfo dest = SilmAgSessionAgent().getPendingResponseDest();
        sSilmMediaServerInfo ms{};
        if (!SilmAgGetMediaServerInfo(ms)) throw SilmException("Unable to retrieve the circuit info!");
        if (SilmAgSendStartMonitorResp(CSILM_SUCCESS, dest, SILM_MONITOR_ON_DEMAND, true) != SILM_RC_SUCCESS)
            throw SilmException(response ? "FAILED sending StartMonitorResp message"
                                         : "FAILED sending BeginConfResp message");
        SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
        return SilmTagMonitoringActive;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}
}  // namespace

int SilmAgWaitForRequest_EvStartTag(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitForRequest_EvStartTag");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    sStartTagData tag{};
    SilmAgGetEventPayload(event, tag);
    cSilmFsmData outcome;
    if (tag.bypassCircuitCreation) {
        outcome.populate(d, SILM_FSM_DONE, false);
        StartTagResponse(outcome, SilmAgSessionAgent().getmodelId());
        return SilmTagActive;
    }
    uint32_t flags = tag.requestMedia() ? 0 : SILM_INTERCEPT_NO_MEDIA;
    flags |= tag.m_interceptSelector == 1 ? SILM_INTERCEPT_SHARED : SILM_INTERCEPT_OWN;
    if (SilmAgSendStartIntcptMedia(d, flags) == SILM_RC_SUCCESS) {
        SilmTraceInfo("Sent request to CSH.");
        return SilmStartTagWaitMediaDone;
    }
    SilmTraceError("FAILED sending StartInterceptingMediaReq to CSH(flags=%u).", flags);
    outcome.populate(d, SILM_FSM_FAILURE, false);
    StartTagResponse(outcome, SilmAgSessionAgent().getmodelId());
    return -1;
}

namespace
{
// The call refused for monitoring: the supervisors told, the check failed.
bool checkRefusedByCall(UceDistributor* d)
{
    auto validator = SilmSvcValidator::CreateAgentSilentMonitorValidator(d);
    if (validator->Validate() == 0) return false;
    if (SilmAgErrorMonitors(SILM_ERROR_GENERAL, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
        SilmTraceWarning("Failed sending Error to monitors.");
    SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    return true;
}
// A check that failed: the request ends failed, the CSTA side told.
void checkFailed(const SilmException& e, UceDistributor* d)
{
    e.Log();
    SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    cSilmCstaInfoSilmCompleted completed;
    SilmCstaInterface::raise(completed, d, true);
}
uint32_t checkInterceptFlags(void* event)
{
    sCheckMonitors check{};
    SilmAgGetEventPayload(event, check);
    return check.m_interceptSelector == 1 ? SILM_INTERCEPT_SHARED : SILM_INTERCEPT_OWN;
}
}  // namespace

int SilmAgWaitForRequestEv_EvCheckMonitors(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitForRequestEv_EvCheckMonitors");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    int next = -1;
    if (checkRefusedByCall(d)) return -1;
    try {
        SilmAgReadDeviceInfo();
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        const bool continuous = !SilmSsalInterface::isContSupervisorListEmpty(SilmAgContMapKey());
        const bool onDemand = SilmAgHasOnDemandSupervisors(true);
        if (!continuous && !onDemand) {
            SilmTraceInfo("There are no supervisors for this call....");
            SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
            return -1;
        }
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmInProgress(d, true) != SILM_RC_SUCCESS)
            SilmTraceError("Unable to send CSTA Info");
        if (continuous) {
            next = SilmAgAskFirstContinuousSupervisor(d, SilmNoTagWaitCircuitInfoResp,
                                                      SilmNoTagWaitSsalRemoveHungEntryResponse);
            if (next != SilmNoTagWaitCircuitInfoResp) return next;
        }
        if (agent.ExtCircuitExists()) {
            if (!continuous && onDemand) {
                if (SilmAgResumeOdMonitors(d, false) == 0)
                    throw SilmException("FAILED to resume supervisors.", SILM_EXC_RESUME_OD_MONITOR);
                SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
                next = SilmMonitoringActive;
            }
            return next;
        }
        sCheckMonitors check{};
        SilmAgGetEventPayload(event, check);
        const uint32_t flags = check.iswaitforMedia ? SILM_INTERCEPT_NO_MEDIA : checkInterceptFlags(event);
        if (SilmAgSendStartIntcptMedia(d, flags) != SILM_RC_SUCCESS)
            throw SilmException("FAILED sending StartInterceptingMediaReq to CSH.");
        return SilmCheckMonWaitMediaDone;
    } catch (const SilmException& e) {
        checkFailed(e, d);
    }
    return -1;
}

// Supervisors that wait while the untagged call is monitored: with a bridge
// the continuous ones are resumed; without one the first is asked for its
// circuit (and interception started when the call has no conference
// circuit); on-demand supervisors alone are resumed on the call's circuit,
// or interception is started for them.
int SilmAgInMonitor_EvCheckMonitors(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvCheckMonitors");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    if (checkRefusedByCall(d)) return -1;
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();  // read once per call
        const bool continuous = !SilmSsalInterface::isContSupervisorListEmpty(SilmAgContMapKey());
        const bool onDemand = SilmAgHasOnDemandSupervisors(true);
        if (!continuous && !onDemand) {
            SilmTraceInfo("There are no supervisors for this call....");
            SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
            return -1;
        }
        // The call's conference circuit is read only where it decides: after
        // the circuit request of a continuous supervisor without bridge, and
        // for on-demand supervisors alone.
        const auto callCircuit = [] {
            sSilmMediaServerInfo circuit{};
            return SilmAgGetMediaServerInfo(circuit);
        };
        const auto startInterception = [&] {
            SilmTraceInfo("No MS Circuit info. Starting CSH.");
            if (SilmAgSendStartIntcptMedia(d, checkInterceptFlags(event)) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending StartInterceptingMediaReq to CSH.");
            return static_cast<int>(SilmCheckMonWaitMediaDone);
        };
        if (continuous) {
            const sSilmSendRecvInfo dest = SilmSsalInterface::getFirstSupervisorDest(SilmAgContMapKey());
            if (!SilmIsDestinationValid(dest))  // the hung entry removed first
                return SilmAgAskFirstContinuousSupervisor(d, SilmNoTagWaitCircuitInfoResp,
                                                          SilmNoTagWaitSsalRemoveHungEntryResponse);
            if (agent.hasBridgeConnection()) {
                if (SilmAgResumeMonitors(d, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
                    throw SilmException("FAILED sending Resume msg to supervisor(s).", SILM_EXC_RESUME_MONITOR);
                SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
                return SilmMonitoringActive;
            }
            if (SilmAgRequestCircuitInfo(dest) != SILM_RC_SUCCESS) throw SilmException("FAILED sending Circuit Info Req.");
            return callCircuit() ? static_cast<int>(SilmNoTagWaitCircuitInfoResp) : startInterception();
        }
        if (!callCircuit()) return startInterception();
        if (SilmAgResumeOdMonitors(d, false) == 0)
            throw SilmException("FAILED to resume supervisors.", SILM_EXC_RESUME_OD_MONITOR);
        SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
        return SilmMonitoringActive;
    } catch (const SilmException& e) {
        checkFailed(e, d);
    }
    return -1;
}

// The same on a tagged call, whose own circuit carries the monitoring:
// on-demand supervisors are looked at first; no interception is started.
int SilmAgTagInMonitor_EvCheckMonitors(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvCheckMonitors");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    if (checkRefusedByCall(d)) return -1;
    cSilmFsmData::eSilmFsmResponseCode code = SILM_FSM_FAILURE;
    int next = -1;
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();  // read once per call
        const bool onDemand = SilmAgHasOnDemandSupervisors(true);
        const std::string key = SilmAgContMapKey();
        const bool continuous = !SilmSsalInterface::isContSupervisorListEmpty(key);
        if (continuous) {
            SilmTraceInfo("There are Continuous supervisors waiting on this call....");
            cMsgSubDn agentDn{};
            agentDn.setDn(key.c_str());
            agent.setagentDn(agentDn);
            const sSilmSendRecvInfo dest = SilmSsalInterface::getFirstSupervisorDest(key);
            if (!SilmIsDestinationValid(dest))  // the hung entry removed first; the request goes on
                return SilmAgAskFirstContinuousSupervisor(d, SilmTagWaitCircuitInfoResp,
                                                          SilmTagWaitSsalRemoveHungEntryResponse);
            if (!agent.hasBridgeConnection()) {
                if (SilmAgRequestCircuitInfo(dest) != SILM_RC_SUCCESS)
                    throw SilmException("FAILED sending Circuit Info Req.");
                return SilmTagWaitCircuitInfoResp;
            }
            if (SilmAgResumeMonitors(d, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending Resume msg to supervisor(s).", SILM_EXC_RESUME_MONITOR);
            code = SILM_FSM_DONE;
            next = SilmTagMonitoringActive;
        } else if (onDemand) {
            if (SilmAgResumeOdMonitors(d, false) == 0)
                throw SilmException("FAILED to resume on-demand supervisors.", SILM_EXC_RESUME_OD_MONITOR);
            SilmTraceInfo("Resumed on demand supervisors.");
            code = SILM_FSM_DONE;
            next = SilmTagMonitoringActive;
        }
    } catch (const SilmException& e) {
        e.Log();
        code = SILM_FSM_FAILURE;
        next = -1;
    }
    SilmAgComplete(d, code, MonitorRequestComplete);
    return next;
}

int SilmAgDispatchMonitorRequest(void* event, void* distributor, eSilmAgRequestState state)
{
    const bool tagged = state == SILM_REQ_TAGGED || state == SILM_REQ_TAG_MONITORING;
    const bool waiting = state == SILM_REQ_WAITING;
    const bool listening = state == SILM_REQ_MONITORING || state == SILM_REQ_TAG_MONITORING;
    UceDistributor* d = waitDistributor(distributor);
    SilmAgBeginHandlerWork();
    sSilmSendRecvInfo source{};
    try {
        const uint8_t* data = SilmAgEventData(event);
        if (data == nullptr) throw SilmException("No start-monitoring request in the event.");
        cSilmStartMonitorReqEv request(reinterpret_cast<const sUceMWCInfo*>(data), SILM_MWCI_DATA_SIZE);
        source = request.getSource();
        SilmAgEnsureSilmInProgress();
        switch (request.getMonitorType()) {
        case SILM_MONITOR_CONTINUOUS:
            return tagged ? SilmAgProcessContMonitorReq_Tagged(d, request) : SilmAgProcessContMonitorReq_Untagged(d, request);
        case SILM_MONITOR_ON_DEMAND:
            return tagged ? SilmAgProcessOnDemandMonitorReq_Tagged(d, request)
                          : SilmAgProcessOnDemandMonitorReq_Untagged(d, request);
        case SILM_MONITOR_BARGE_IN:
            return waiting ? SilmAgProcessBargeInReq_SilmInactive(d, request)
                           : SilmAgProcessBargeInReq_SilmActive(d, request);
        case SILM_MONITOR_WHISPER:
            if (!listening) throw SilmException("Invalid Monitor Type");
            return tagged ? SilmAgProcessWhisperReq_Tagged(d, request) : SilmAgProcessWhisperReq_Untagged(d, request);
        default:
            throw SilmException("Invalid Monitor Type");
        }
    } catch (const SilmException& e) {
        e.Log();
        SilmAgUndoHandlerWork(d, !listening);
        if (SilmMWCIInterface::buildAndSendMonitorResp(CSILM_MONITOR_NOT_ALLOWED, SilmAgSessionAgent().getmodelId(), source) !=
            SILM_RC_SUCCESS)
            SilmTraceError("Unable to send NACK BeginConfResp");
        SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    }
    return -1;
}

int SilmAgWaitForRequestEv_StartMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitForRequestEv_StartMonitor");
    return SilmAgDispatchMonitorRequest(event, distributor, SILM_REQ_WAITING);
}

int SilmAgWaitForRequestEv_CallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgWaitForRequestEv_CallEnd");
    SilmAgComplete(waitDistributor(distributor), SILM_FSM_DONE, EndResponse);
    return SilmIdle;
}

int SilmAgNoTagWaitSsalCreate_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagWaitSsalCreate_EvSsalResponse");
    return waitSsalUntagged(event, distributor, true);
}

int SilmAgWaitSsalCreate_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitSsalCreate_EvSsalTimeout");
    return waitSsalUntagged(event, distributor, false);
}

int SilmAgTagWaitSsalCreate_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitSsalCreate_EvSsalResponse");
    return waitSsalTagged(event, distributor, true);
}

int SilmAgTagWaitSsalCreate_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitSsalCreate_EvSsalTimeout");
    return waitSsalTagged(event, distributor, false);
}

int SilmAgNoTagWaitSsalCreate_EvCallEnd(void*, void*)
{
    SilmTraceInfo("SilmAgNoTagWaitSsalCreate_EvCallEnd");
    SilmAgSessionAgent().eventQueued = true;
    return -1;
}

int SilmAgTagWaitSsalCreate_EvCallEnd(void*, void*)
{
    SilmTraceInfo("SilmAgTagWaitSsalCreate_EvCallEnd");
    SilmAgSessionAgent().eventQueued = true;
    return -1;
}

int SilmAg_InitialToneTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmAg_InitialToneTimeout");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgSessionAgent().clearInitialToneTimerId();  // it has fired
    const bool toMyPort = toneMonitoring::SilmAgPlayToneToMyPort();
    if (SilmIsMediaRenegotiationHappening()) {
        if (toneMonitoring::SilmAgCreateInitialToneTimer(SILM_INITIAL_TONE_MS)) return -1;
        SilmTraceError("Failed creating the initial tones timer.");
    }
    toneMonitoring::SilmAgApplyTones(d, toMyPort);
    return -1;
}

int SilmAg_PeriodicToneTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmAg_PeriodicToneTimeout");
    UceDistributor* d = waitDistributor(distributor);
    SilmAgSessionAgent().clearPeriodicToneTimerId();  // it has fired
    int32_t interval = 0;
    const bool toMyPort = toneMonitoring::SilmAgPlayToneToMyPort(&interval);
    if (SilmIsMediaRenegotiationHappening()) {
        if (toneMonitoring::SilmAgCreatePeriodicToneTimer(SILM_INITIAL_TONE_MS)) return -1;
        SilmTraceError("Failed creating the initial tones timer.");
    }
    toneMonitoring::SilmAgPlayTonesAndRestartPeriodicTimer(d, toMyPort, interval);
    return -1;
}
}  // namespace silmService
