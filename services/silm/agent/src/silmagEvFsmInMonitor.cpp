// The bridge's creation, monitoring active and the end of a session
// (silmagEvFsmHandlers.h).
#include "SilmCstaInfo.h"
#include "SilmMessages.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagOutsideCalls.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
constexpr uint32_t kStopAtSessionEnd = 18;
constexpr int32_t kBridgeCreated = 1;    // bridge answer kinds
constexpr int32_t kBridgeModified = 2;
constexpr int32_t kBridgeDeleted = 3;
constexpr int32_t kBridgeReleased = 5;
constexpr int32_t kCshStopDone = 2;      // shell answer kind of a stop

UceDistributor* monDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}

int monBridgeCreated(void* event, void* distributor, bool tagged)
{
    UceDistributor* d = monDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        ::sUceBridgeResp response{};
        SilmAgGetEventPayload(event, response);
        if (response.m_respType != kBridgeCreated) {
            SilmTraceInfo("Received BridgeResp of type %d.Ignoring...", response.m_respType);
            return -1;
        }
        if (response.m_result != 0)
            throw SilmException("FAILED creating the conference bridge", SILM_EXC_BRIDGE_CREATE,
                                static_cast<eBridgeErrorCode>(response.m_result));
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.setbridgeId(response.m_bridgeId);
        SilmTraceInfo("Stored bridge id %d", response.m_bridgeId);
        if (SilmAgSuspendOnComplete()) {
            if (SilmAgSendModifyBridgeRequest(d, 0, 0) != SILM_RC_SUCCESS)
                throw SilmException("Cannot raise ModifyBridge request", SILM_EXC_BRIDGE_MODIFY);
            SilmAgComplete(nullptr, SILM_FSM_DONE, MonitorRequestComplete);
            return tagged ? SilmTagInMonWaitModifyBridgeInactiveResp : SilmInMonWaitModifyBridgeInactiveResp;
        }
        if (SilmAgResumeMonitors(d, false, SILM_NOTIFY_ALL) != SILM_RC_SUCCESS)
            throw SilmException("FAILED sending Resume msg to supervisor(s).", SILM_EXC_RESUME_CONT_MONITOR);
        SilmAgComplete(d, SILM_FSM_DONE, MonitorRequestComplete);
        if (tagged) return SilmTagMonitoringActive;
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
            SilmTraceWarning("Unable to send CSTAInfo SilmCompleted.");
        return SilmMonitoringActive;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int monBridgeCreateCallEnd(void* distributor, bool tagged)
{
    UceDistributor* d = monDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED notifying the supervisors");
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
            SilmTraceWarning("Unable to send CSTAInfo SilmCompleted.");
        if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS)
            return SilmAgSendStopIntcptMedia(d, kStopAtSessionEnd) == SILM_RC_SUCCESS
                       ? SilmTerminatingWaitStopMediaOrBridgeResp
                       : SilmTerminatingWaitDeleteBridgeResp;
        SilmException failure("FAILED to send Release Bridge request", SILM_EXC_BRIDGE_RELEASE);
        failure.setforceTerminate(true);
        throw failure;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

// The answers to the bridge's and the interception's ends (shared by
// every state that waits for them). A refused end is asked again once;
// refused again, the bridges the session left are released at once (the
// supervisor's port with them) and the supervisors told, so that nobody
// stays bridged to the agent's media.
constexpr int32_t kBridgeGone = 1;              // the bridge service has no such bridge on the call
constexpr uint8_t kEndRetriedBridge = 0x40;     // flags2 of the side: retried once
constexpr uint8_t kEndRetriedIntercept = 0x80;

void monReportEndFailure(const char* what)
{
    SilmTraceError("%s refused twice: released at once, supervisors told.", what);
    SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
}
}  // namespace

eSilmEndAnswer SilmAgBridgeEndAnswer(void* event, UceDistributor* d)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    ::sUceBridgeResp response{};
    SilmAgGetEventPayload(event, response);
    if (response.m_respType != kBridgeDeleted && response.m_respType != kBridgeReleased) {
        SilmTraceWarning("Received BridgeResp of type %d.", response.m_respType);
        return SILM_ANSWER_OTHER;
    }
    // Every refusal is traced as a failed deletion; one for a bridge the
    // bridge service no longer has is not asked again.
    if (response.m_result != 0) SilmTraceError("FAILED deleting the conference bridge");
    if (response.m_result == kBridgeGone) {
        // The bridge service ended it already (with the call, say): done.
        SilmTraceInfo("Bridge %d is gone already.", response.m_bridgeId);
    } else if (response.m_result != 0) {
        if (!agent.isSet2(kEndRetriedBridge)) {
            agent.set2(kEndRetriedBridge);
            if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return SILM_ANSWER_RETRIED;
        }
        const int released = SilmAgReleaseLeftBridges(agent.getmodelId(), UceCurrCtxname);
        SilmTraceError("%d bridges of the session released at once.", released);
        monReportEndFailure("The bridge's end");
    }
    agent.reset2(kEndRetriedBridge);
    agent.setbridgeId(-1);
    return SILM_ANSWER_DONE;
}

eSilmEndAnswer SilmAgInterceptStopAnswer(void* event, UceDistributor* d, uint32_t retryFlags)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    sUceCshResp response{};
    SilmAgGetEventPayload(event, response);
    if (response.m_respType != kCshStopDone) {
        SilmTraceWarning("Resp type is not StopMediaDone but is %d", response.m_respType);
        return SILM_ANSWER_OTHER;
    }
    if (response.m_errorCode != 0) {
        SilmTraceError("FAILED deleting the conference circuit.");
        if (!agent.isSet2(kEndRetriedIntercept)) {
            agent.set2(kEndRetriedIntercept);
            if (SilmAgSendStopIntcptMedia(d, retryFlags) == SILM_RC_SUCCESS) return SILM_ANSWER_RETRIED;
        }
        monReportEndFailure("The interception's end");
    }
    agent.reset2(kEndRetriedIntercept);
    agent.reset(SILM_AG_F1_REGISTERED_TO_CSH);
    return SILM_ANSWER_DONE;
}

bool SilmAgBridgeModifyAnswer(void* event)
{
    ::sUceBridgeResp response{};
    SilmAgGetEventPayload(event, response);
    if (response.m_respType != kBridgeModified) {
        SilmTraceWarning("Received BridgeResp of type %d.", response.m_respType);
        return false;
    }
    if (response.m_result != 0) throw SilmException("FAILED to modify the conference bridge", SILM_EXC_BRIDGE_MODIFY);
    return true;
}

int SilmAgNoTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp");
    UceDistributor* d = monDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (!SilmAgBridgeModifyAnswer(event)) return -1;
        return SilmMonitoringSuspended;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvBridgeResp");
    UceDistributor* d = monDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (!SilmAgBridgeModifyAnswer(event)) return -1;
        SilmAgComplete(d, SILM_FSM_DONE_NO_CHANGE, MonitorRequestComplete);
        return SilmMonitoringActive;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvSuspend(void*, void*)
{
    SilmTraceInfo("SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvSuspend");
    SilmAgSessionAgent().set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    return -1;
}

int SilmAgNoTagInMonWaitConfBridgeDelete_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonWaitConfBridgeDelete_EvBridgeResp");
    UceDistributor* d = monDistributor(distributor);
    if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.clearSupervisorCircuitInfo();
    if (SilmAgHasOnDemandSupervisors(false)) {
        if (SilmAgSuspendOnComplete()) {
            agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
            return SilmMonitoringSuspended;
        }
        return SilmMonitoringActive;
    }
    if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
    SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmNoTagWaitConfBridgeCreateResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitConfBridgeCreateResp_EvBridgeResp");
    return monBridgeCreated(event, distributor, false);
}
int SilmTagWaitConfBridgeCreateResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitConfBridgeCreateResp_EvBridgeResp");
    return monBridgeCreated(event, distributor, true);
}
int SilmNoTagWaitConfBridgeCreateResp_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitConfBridgeCreateResp_EvCallEnd");
    return monBridgeCreateCallEnd(distributor, false);
}
int SilmWaitConfBridgeCreateResp_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitConfBridgeCreateResp_EvCallEnd");
    return monBridgeCreateCallEnd(distributor, true);
}

int SilmAgInMonitor_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvCallEnd");
    UceDistributor* d = monDistributor(distributor);
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        int next = SilmWaitForRequest;
        if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS) {
            SilmTraceError("FAILED notifying the supervisors");
            const sSilmSendRecvInfo pending = agent.getPendingResponseDest();
            if (!pending.isNull()) {
                SilmTraceError("The call will be released, inform pending ctx : %s", ctxToStr(&pending.m_context));
                if (SilmAgSendErrorToDest(SILM_ERROR_GENERAL, pending) != SILM_RC_SUCCESS)
                    SilmTraceError("FAILED sending Error response to supervisor.");
            }
        }
        const bool stopped = SilmAgSendStopIntcptMedia(d, kStopAtSessionEnd) == SILM_RC_SUCCESS;
        if (stopped) next = SilmTerminatingWaitStopMediaDone;
        if (agent.hasBridgeConnection()) {
            if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS)
                next = stopped ? SilmTerminatingWaitStopMediaOrBridgeResp : SilmTerminatingWaitDeleteBridgeResp;
            else
                SilmTraceError("FAILED to send Release Bridge request");
        }
        if (next == SilmWaitForRequest) SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
        return next;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}

int SilmAgInMonitor_EvStartMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvStartMonitor");
    return SilmAgDispatchMonitorRequest(event, distributor, SILM_REQ_MONITORING);
}

int SilmAgSuspendMonitoring(void* event, UceDistributor* d, bool tagged, int suspended, int waitModify)
{
    sSuspendData suspend{};
    SilmAgGetEventPayload(event, suspend);
    try {
        toneMonitoring::SilmAgStopTonesIfApplicable(d, suspend.m_cause);
        if (SilmAgSuspendMonitors(static_cast<eSilmSupendCause>(suspend.m_cause), SILM_NOTIFY_ALL, SilmNullContextId) !=
            SILM_RC_SUCCESS)
            throw SilmException("FAILED notifying the supervisors");
        if (SilmAgSessionAgent().hasBridgeConnection()) {
            if (tagged) SilmTraceInfo("Modifying bridge %d to inactive", SilmAgSessionAgent().getbridgeId());
            if (SilmAgSendModifyBridgeRequest(d, 0, 0) != SILM_RC_SUCCESS) throw SilmException("Cannot modify bridge");
            return waitModify;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return suspended;
}

int SilmAgInMonitor_EvSuspend(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvSuspend");
    return SilmAgSuspendMonitoring(event, monDistributor(distributor), false, SilmMonitoringSuspended,
                                   SilmInMonWaitModifyBridgeInactiveResp);
}

int SilmAgStopOneSupervisor(void* event, UceDistributor* d, const sSilmStopRoute& route)
{
    const uint8_t* data = SilmAgEventData(event);
    if (data == nullptr) throw SilmException("No stop notification in the event.");
    cSilmNotificationEv stop(reinterpret_cast<const sUceMWCInfo*>(data), SILM_MWCI_DATA_SIZE);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int32_t type = stop.getMonitorType();
    if (type == SILM_MONITOR_ON_DEMAND) {
        agent.clearOdSsalConfId();
        SilmSsalData continuous(0, SilmAgContMapKey());
        if (continuous.read() == SILM_SSAL_FOUND) return -1;
        if (route.m_tagged) {
            SilmAgUpdateCtxMonitoringStatus(false, d);
            return route.m_afterLastOnDemand;
        }
        if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
        return SilmWaitForRequest;
    }
    if (type == SILM_MONITOR_WHISPER && route.m_afterWhisper >= 0) {
        if (SilmAgSendModifyBridgeRequest(d, 2, 3) != SILM_RC_SUCCESS)
            throw SilmException("Failed sending ModifyBridge request.");
        return route.m_afterWhisper;
    }
    if (type == SILM_MONITOR_CONTINUOUS) {
        SilmTraceInfo("Got Stop Monitor Notification for Continuous Monitor");
        if (SilmAgSendDeleteBridgeRequest(d) != SILM_RC_SUCCESS)
            throw SilmException("Cannot delete the bridge", route.m_deleteFailure);
        if (route.m_suspendAfterDelete) agent.set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
        return route.m_afterContinuous;
    }
    SilmTraceWarning("Got StopMonitor request for type %d", type);
    return -1;
}

int SilmAgInMonitor_EvStopMonitor(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvStopMonitor");
    static constexpr sSilmStopRoute kRoute{false, SilmNoTagInMonWaitModifyBridgeActiveResp,
                                           SilmInMonWaitConfBridgeDeleteResponse, false, -1, SILM_EXC_GENERAL};
    try {
        return SilmAgStopOneSupervisor(event, monDistributor(distributor), kRoute);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmAgInMonitor_EvCircuitUpdate(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvCircuitUpdate");
    UceDistributor* d = monDistributor(distributor);
    sCircuitUpdateData update{};
    SilmAgGetEventPayload(event, update);
    try {
        if (!SilmAgStoreAgentConnectionId(update.m_connectionId)) throw SilmException("Connection Id is not valid.");
        if (!SilmAgSessionAgent().hasBridgeConnection()) return -1;
        if (SilmAgSendModifyBridgeConnectionId(d) != SILM_RC_SUCCESS)
            throw SilmException("Failed sending ModifyBridge request.", SILM_EXC_BRIDGE_MODIFY);
        return SilmNoTagInMonWaitModifyBridgeActiveResp;
    } catch (const SilmException& e) {
        e.Log();
        if (SilmIsBridgeException(e)) {
            SilmTraceError("Disabling whisper due to BridgeModify error.");
            SilmAgSessionAgent().reset(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
        }
    }
    return -1;
}

int SilmAgNoTagInMonitor_EvShellError(void*, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagInMonitor_EvShellError");
    UceDistributor* d = monDistributor(distributor);
    SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
    if (SilmAgSessionAgent().hasBridgeConnection()) {
        if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return SilmTerminatingWaitDeleteBridgeResp;
        SilmTraceError("FAILED sending DeleteBridge.");
    }
    SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTerminatingWaitDeleteBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTerminatingWaitDeleteBridgeResp_EvBridgeResp");
    UceDistributor* d = monDistributor(distributor);
    cSilmFsmData::eSilmFsmResponseCode code = SILM_FSM_DONE;
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        SilmAgSessionAgent().clearSupervisorCircuitInfo();
    } catch (const SilmException& e) {
        e.Log();
        code = SILM_FSM_FAILURE;
    }
    SilmAgComplete(d, code, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTerminatingWaitStopMediaDone_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTerminatingWaitStopMediaDone_EvCShellResp");
    UceDistributor* d = monDistributor(distributor);
    if (SilmAgInterceptStopAnswer(event, d, 0) != SILM_ANSWER_DONE) return -1;
    SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTerminatingWaitStopMediaOrBridgeResp_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTerminatingWaitStopMediaOrBridgeResp_EvCShellResp");
    if (SilmAgInterceptStopAnswer(event, monDistributor(distributor), 0) != SILM_ANSWER_DONE) return -1;
    SilmTraceInfo("Still waiting for bridge response for bridgeId %d", SilmAgSessionAgent().getbridgeId());
    return SilmTerminatingWaitDeleteBridgeResp;
}

int SilmAgTerminatingWaitStopMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTerminatingWaitStopMediaOrBridgeResp_EvBridgeResp");
    UceDistributor* d = monDistributor(distributor);
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.clearSupervisorCircuitInfo();
        if (agent.ExtCircuitExists()) {
            SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
            SilmTraceInfo("No need to wait for CSH response.");
            return SilmWaitForRequest;
        }
        return SilmTerminatingWaitStopMediaDone;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}
}  // namespace silmService
