// Restarts of the call's circuit while supervisors listen or the call is
// tagged (silmagEvFsmHandlers.h): on the session's own circuit (the bridge
// dropped, a new interception asked for, then the supervisors served again
// as a check of monitors or a tag start) and on another service's circuit
// (the bridge and the old interception dropped, then the supervisors resumed
// there). The supervisors are suspended when a restart begins and resumed
// by the states that complete it.
#include <algorithm>
#include <cstring>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmMediaInterfaces.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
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
constexpr uint32_t kRestartStopOld = 2;        // the old interception, the call moving on
constexpr uint32_t kRestartStopAfterBridge = 18;      // the old interception once the bridge is gone
constexpr uint32_t kRestartStopNewIntercept = 1026;
constexpr int32_t kRestartShellStarted = 1;
constexpr int32_t kRestartShellExternal = 5;
constexpr int32_t kRestartBridgeCreated = 1;   // bridge answer kinds
constexpr int32_t kRestartBridgeReleased = 5;

UceDistributor* restartDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}

uint32_t restartInterceptFlags(const sRestartData& restart)
{
    return restart.m_noMedia ? SILM_INTERCEPT_NO_MEDIA : 0;
}

void restartCompleteOther(UceDistributor* d, cSilmFsmData::eSilmFsmResponseCode code)
{
    SilmAgComplete(d, code, RestartWithOtherCircuitComplete);
}

// A bridge whose release could not even be asked for: released at once
// through the bridge service's utility, so that no supervisor stays
// bridged to the agent's media.
void restartReleaseBridgeAtOnce()
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int released = SilmAgReleaseLeftBridges(agent.getmodelId(), UceCurrCtxname);
    SilmTraceError("%d bridges of the session released at once.", released);
    agent.setbridgeId(-1);
    agent.clearSupervisorCircuitInfo();
}

// The first steps of a restart on the session's own circuit: the
// supervisors suspended, the call no longer monitored.
void restartSuspendForOwnCircuit(const sRestartData& restart, UceDistributor* d)
{
    const auto cause = static_cast<eSilmSupendCause>(SilmConvertRestartReasonToSuspendCause(restart.m_reason));
    if (SilmAgSuspendMonitors(cause, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED suspending the supervisors.");
    SilmAgUpdateCtxMonitoringStatus(false, d);
}

// The new interception answered while the old bridge's release is awaited too.
int restartOwnShellAnswer(void* event, UceDistributor* d, bool tagged)
{
    SilmAgBeginHandlerWork();
    try {
        sUceCshResp response{};
        SilmAgGetEventPayload(event, response);
        if (response.m_respType != kRestartShellStarted) {
            SilmTraceWarning("CSH response is not a CshStartInterceptingMediaDone. ");
            return -1;
        }
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_lastCshRespCode = response.m_errorCode;
        if (response.m_errorCode == 0) {
            SilmAgStoreAgentConnectionId(response.m_connectionId);
            agent.resetExtCircuitInfo();
            agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
        } else if (response.m_errorCode == kRestartShellExternal && SilmAgIsExtCircuitActiveOnCall()) {
            SilmCShellInterface::sendStopInterceptingMedia(d, kRestartStopNewIntercept);
        } else {
            throw SilmException("FAILED creating the conference circuit.");
        }
        return tagged ? SilmTagRestartWithOwnCircuitWaitConfBridgeDelete : SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgCancelMsgTimer();
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
            SilmTraceWarning("Unable to send CSTAInfo SilmCompleted.");
        SilmAgErrorMonitors(SILM_ERROR_OWN_CIRCUIT_RESTART, false, SILM_NOTIFY_ALL);
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}

// The old bridge gone while the new interception is still awaited.
int restartOwnBridgeFirst(void* event, UceDistributor* d, bool tagged)
{
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        return tagged ? SilmStartTagWaitMediaDone : SilmCheckMonWaitMediaDone;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgErrorMonitors(SILM_ERROR_OWN_CIRCUIT_RESTART, false, SILM_NOTIFY_ALL);
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}

// The bridge gone on a move to another circuit: the old interception
// stopped next, or, with none to stop, the supervisors resumed at once.
int restartOtherBridgeGone(void* event, UceDistributor* d, bool tagged)
{
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        if (SilmAgSendStopIntcptMedia(d, kRestartStopAfterBridge) == SILM_RC_SUCCESS)
            return tagged ? SilmTagRestartWithOtherCircuitWaitStopMediaDone
                          : SilmNoTagRestartWithOtherCircuitWaitStopMediaDone;
        return SilmAgResumeOnOtherCircuit(d, {tagged, tagged, false});
    } catch (const SilmException& e) {
        e.Log();
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
        restartCompleteOther(d, SILM_FSM_FAILURE);
    }
    return SilmWaitForRequest;
}
int restartWhileCircuitAwaited(void* event, void* distributor, int (*restart)(void*, void*))
{
    sRestartData payload{};
    SilmAgGetEventPayload(event, payload);
    if (payload.m_reason != SILM_RESTART_CONFERENCE_REVERTED) {
        SilmAgSessionAgent().eventQueued = true;
        return -1;
    }
    try {
        return restart(event, distributor);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
}  // namespace

void SilmAgSuspendForExtCircuit(const sRestartExtData& restart, int32_t suspendCause)
{
    const auto cause = static_cast<eSilmSupendCause>(suspendCause);
    if (restart.m_onDemand && SilmAgHasOnDemandSupervisors(false)) {
        if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ON_DEMAND, SilmNullContextId) != SILM_RC_SUCCESS)
            SilmTraceWarning("Cannot release the OD monitors.");
        SilmAgSessionAgent().clearOdSsalConfId();
        if (SilmAgSuspendMonitors(cause, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
            SilmTraceWarning("Cannot suspend the CONT monitors.");
        return;
    }
    if (SilmAgSuspendMonitors(cause, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
        SilmTraceWarning("Cannot suspend the monitors.");
}

int SilmAgResumeOnOtherCircuit(UceDistributor* d, const sSilmOtherCircuitResume& how)
{
    if (how.m_tagged) SilmAgCheckSecurityAndNotifyWhenResumingMonitors(d);
    int result = how.m_tagged ? SilmTagActive : SilmWaitForRequest;
    bool onDemand = SilmAgHasOnDemandSupervisors(false);
    bool continuous = SilmAgHasContinuousSupervisors();
    if (onDemand) {
        SilmTraceInfo("Resuming the supervisors.");
        if (SilmAgResumeOdMonitors(d, false) == SILM_RC_SUCCESS) {
            result = how.m_tagged ? SilmTagMonitoringActive : SilmMonitoringActive;
        } else {
            onDemand = false;
            SilmTraceError("Notifying the on demand supervisors failed.");
        }
    }
    if (continuous && how.m_checkContinuous) {
        sCheckMonitors check;
        check.init();
        if (RaiseSilmAgEvent(d, check) != 0) {
            continuous = false;
            SilmTraceError("FAILED raising CheckMonitors event.");
        }
    } else if (continuous) {
        const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest(SilmAgContMapKey());
        if (SilmAgRequestCircuitInfo(first) == SILM_RC_SUCCESS) {
            result = how.m_tagged ? SilmTagWaitCircuitInfoResp : SilmNoTagWaitCircuitInfoResp;
        } else {
            continuous = false;
            SilmTraceError("FAILED sending CircuitInfoReq.");
        }
    }
    if (!onDemand && !continuous) {
        SilmAgUpdateCtxMonitoringStatus(false, d);
        if (!how.m_tagged) SilmAgSessionAgent().setfsmType(1);
    }
    cSilmFsmData outcome;
    outcome.populate(d, SILM_FSM_DONE, false);
    if (how.m_stopAnswered) {
        outcome.setforceSilmInProgress(continuous);
        if (!how.m_tagged && !onDemand && !continuous) outcome.setapplyTones(false);
    }
    RestartWithOtherCircuitComplete(outcome);
    return result;
}

// ---- a restart on the session's own circuit, from the monitoring states ----
int SilmAgInMonitor_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvRestartWithCircuit");
    UceDistributor* d = restartDistributor(distributor);
    sRestartData restart{};
    SilmAgGetEventPayload(event, restart);
    const uint32_t flags = restartInterceptFlags(restart);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    try {
        restartSuspendForOwnCircuit(restart, d);
        if (agent.hasBridgeConnection()) {
            SilmTraceInfo("The bridge circuit must be dropped.");
            if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending DeleteBridge.", SILM_EXC_BRIDGE_RELEASE);
            if (SilmAgSendStartIntcptMedia(d, flags) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending StartIntercepting to the CSh service.", SILM_EXC_CIRCUIT_CREATE);
            return SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp;
        }
        SilmTraceInfo("There are only on demand supervisors in the call.");
        if (SilmAgSendStartIntcptMedia(d, flags) == SILM_RC_SUCCESS) return SilmCheckMonWaitMediaDone;
        // No shell answer will come: the monitoring ends here.
        SilmTraceError("FAILED sending StartInterceptingMediaReq to CSH.");
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
        return SilmWaitForRequest;
    } catch (const SilmException& e) {
        e.Log();
        if (e.type() == SILM_EXC_BRIDGE_RELEASE) {
            restartReleaseBridgeAtOnce();
            if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
            SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
            return SilmWaitForRequest;
        }
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}

int SilmAgTagInMonitor_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitor_EvRestartWithCircuit");
    UceDistributor* d = restartDistributor(distributor);
    sRestartData restart{};
    SilmAgGetEventPayload(event, restart);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    // The tagged family's failures are all of the generic kind; an unsent
    // release is remembered here, not in the failure's type.
    bool releaseUnsent = false;
    try {
        restartSuspendForOwnCircuit(restart, d);
        if (!agent.hasBridgeConnection()) {
            SilmTraceInfo("There are only on demand supervisors in the call.");
            return SilmAgTagActive_EvRestartWithCircuit(event, distributor);
        }
        SilmTraceInfo("The bridge connection must be dropped.");
        if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS) {
            releaseUnsent = true;
            throw SilmException("FAILED sending DeleteBridge.");
        }
        if (SilmAgSendStartIntcptMedia(d, restartInterceptFlags(restart)) != SILM_RC_SUCCESS)
            throw SilmException("FAILED sending StartIntercepting to the CSh service.");
        return SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp;
    } catch (const SilmException& e) {
        e.Log();
        if (releaseUnsent) restartReleaseBridgeAtOnce();
    }
    return SilmAgTagActive_EvRestartWithCircuit(event, distributor);
}

int SilmAgInMonitorSuspended_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitorSuspended_EvRestartWithCircuit");
    SilmAgSessionAgent().set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    return SilmAgInMonitor_EvRestartWithCircuit(event, distributor);
}

int SilmAgTagInMonitorSuspended_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitorSuspended_EvRestartWithCircuit");
    SilmAgSessionAgent().set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    return SilmAgTagInMonitor_EvRestartWithCircuit(event, distributor);
}

// A restart caught while the supervisor's circuit is awaited: a large
// conference reverted to two parties restarts at once (as the monitoring
// state of the family does), any other waits.
int SilmTagWaitCircuitInfoResp_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitCircuitInfoResp_EvRestartWithCircuit");
    return restartWhileCircuitAwaited(event, distributor, SilmAgTagInMonitor_EvRestartWithCircuit);
}

int SilmNoTagWaitCircuitInfoResp_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitCircuitInfoResp_EvRestartWithCircuit");
    return restartWhileCircuitAwaited(event, distributor, SilmAgInMonitor_EvRestartWithCircuit);
}

int SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp");
    return restartOwnShellAnswer(event, restartDistributor(distributor), true);
}

int SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp");
    return restartOwnShellAnswer(event, restartDistributor(distributor), false);
}

int SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp");
    return restartOwnBridgeFirst(event, restartDistributor(distributor), true);
}

int SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp");
    return restartOwnBridgeFirst(event, restartDistributor(distributor), false);
}

int SilmAgTagRestartWithOwnCircuit_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagRestartWithOwnCircuit_EvBridgeResp");
    UceDistributor* d = restartDistributor(distributor);
    cSilmFsmData outcome;
    outcome.populate(d, SILM_FSM_DONE, false);
    int next = SilmTagActive;
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
    } catch (const SilmException& e) {
        e.Log();
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
        outcome.setrespCode(SILM_FSM_FAILURE);
        next = SilmWaitForRequest;
    }
    StartTagResponse(outcome, SilmAgSessionAgent().getmodelId());
    return next;
}

// The new interception is there: the check of monitors goes on as if the
// shell had just answered it with the call's circuit.
int SilmAgNoTagRestartWithOwnCircuit_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagRestartWithOwnCircuit_EvBridgeResp");
    UceDistributor* d = restartDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (SilmAgBridgeEndAnswer(event, d) != SILM_ANSWER_DONE) return -1;
        sSilmMediaServerInfo circuit{};
        if (!SilmAgGetMediaServerInfo(circuit)) throw SilmException("Unable to get the MS info.");
        sUceCshResp started{};
        started.m_respType = kRestartShellStarted;
        started.m_gwIndex = circuit.m_gwIndex;
        std::memcpy(started.m_gwCircuitId, circuit.m_circuit.m_circuitId,
                    std::min(sizeof started.m_gwCircuitId, sizeof circuit.m_circuit.m_circuitId));
        started.m_errorCode = 0;
        return SilmAgContinueCheckMonitorRequest_waitShellStartResp(started, d);
    } catch (const SilmException& e) {
        e.Log();
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_ALL);
        SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    }
    return SilmWaitForRequest;
}

// ---- a restart while the bridge is being created ----
namespace
{
// The new interception asked for at once; the bridge being created is
// released when its answer comes, then the session waits for the
// interception again. A request that cannot be sent ends the restart once
// the bridge is collected.
int restartDuringBridgeCreation(void* event, UceDistributor* d, bool tagged)
{
    sRestartData restart{};
    SilmAgGetEventPayload(event, restart);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (restart.m_reason != SILM_RESTART_CONFERENCE_REVERTED) {
        agent.eventQueued = true;
        return -1;
    }
    try {
        if (SilmAgSuspendMonitors(SILM_SUSPEND_RESTART_3, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED suspending the supervisors.");
        SilmAgUpdateCtxMonitoringStatus(false, d);
        if (SilmAgSendStartIntcptMedia(d, restartInterceptFlags(restart)) != SILM_RC_SUCCESS) {
            SilmTraceError("FAILED sending StartInterceptingMediaReq to CSH.");
            if (tagged) {
                cSilmFsmData outcome;
                outcome.populate(d, SILM_FSM_FAILURE, false);
                StartTagResponse(outcome, agent.getmodelId());
            } else {
                SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
            }
            agent.set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    return tagged ? SilmStartTagWaitMediaDoneWaitBridgeResp : SilmCheckMonWaitMediaDoneWaitBridgeResp;
}

int restartBridgeCollected(void* event, UceDistributor* d, bool tagged)
{
    SilmAgBeginHandlerWork();
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        ::sUceBridgeResp response{};
        SilmAgGetEventPayload(event, response);
        if (response.m_respType == kRestartBridgeCreated && response.m_result == 0) {
            agent.setbridgeId(response.m_bridgeId);
            SilmTraceInfo("Stored bridge id %d", response.m_bridgeId);
            if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return -1;
            SilmTraceError("FAILED to send Release Bridge request - Continue anyway");
        } else if (response.m_respType != kRestartBridgeCreated && response.m_respType != kRestartBridgeReleased) {
            SilmTraceInfo("Received BridgeResp of type %d.Ignoring...", response.m_respType);
            return -1;
        }
        agent.setbridgeId(-1);
        if (SilmAgSuspendOnComplete()) {
            agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
            if (!tagged) return SilmWaitForRequest;
            if (SilmAgSuspendMonitors(SILM_SUSPEND_RESTART_3, SILM_NOTIFY_ON_DEMAND, SilmNullContextId) !=
                SILM_RC_SUCCESS)
                SilmTraceWarning("Cannot suspend the OD monitors.");
            return SilmTagActive;
        }
        if (SilmAgentSvcEventQueue* queue = agent.getEventList()) queue->raiseAll(d);
        return tagged ? SilmStartTagWaitMediaDone : SilmCheckMonWaitMediaDone;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}
}  // namespace

int SilmNoTagWaitConfBridgeCreateResp_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitConfBridgeCreateResp_EvRestartWithCircuit");
    return restartDuringBridgeCreation(event, restartDistributor(distributor), false);
}

int SilmTagWaitConfBridgeCreateResp_EvRestartWithCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitConfBridgeCreateResp_EvRestartWithCircuit");
    return restartDuringBridgeCreation(event, restartDistributor(distributor), true);
}

int SilmAgCheckMonWaitMediaDoneWaitBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgCheckMonWaitMediaDoneWaitBridgeResp_EvBridgeResp");
    return restartBridgeCollected(event, restartDistributor(distributor), false);
}

int SilmAgTagWaitMediaDoneWaitBridgeResp_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitMediaDoneWaitBridgeResp_EvBridgeResp");
    return restartBridgeCollected(event, restartDistributor(distributor), true);
}

// ---- a restart on another service's circuit ----
int SilmAgInMonitor_EvRestartWithExtCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgInMonitor_EvRestartWithExtCircuit");
    UceDistributor* d = restartDistributor(distributor);
    sRestartExtData restart{};
    SilmAgGetEventPayload(event, restart);
    const int32_t cause = SilmConvertRestartReasonToSuspendCause(restart.m_reason);
    try {
        toneMonitoring::SilmAgStopTonesIfApplicable(d, cause);
        SilmAgSuspendForExtCircuit(restart, cause);
        if (SilmAgSessionAgent().hasBridgeConnection()) {
            SilmTraceInfo("Dropping the conference bridge.");
            if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending DeleteBridge.", SILM_EXC_BRIDGE_RELEASE);
            return SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete;
        }
        if (SilmAgSendStopIntcptMedia(d, kRestartStopAfterBridge) == SILM_RC_SUCCESS)
            return SilmNoTagRestartWithOtherCircuitWaitStopMediaDone;
        restartCompleteOther(d, SILM_FSM_FAILURE);
        return SilmMonitoringActive;
    } catch (const SilmException& e) {
        e.Log();
        if (e.type() == SILM_EXC_BRIDGE_RELEASE) restartReleaseBridgeAtOnce();
    }
    SilmTraceInfo("Sending request to the CSh. service.");
    if (SilmAgSendStopIntcptMedia(d, kRestartStopAfterBridge) == SILM_RC_SUCCESS)
        return SilmNoTagRestartWithOtherCircuitWaitStopMediaDone;
    // No stop answer will come: the restart completes here.
    SilmTraceError("FAILED sending CSH Stop");
    restartCompleteOther(d, SILM_FSM_FAILURE);
    return SilmMonitoringActive;
}

int SilmAgTagSuspended_EvRestartWithExtCircuit(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagSuspended_EvRestartWithExtCircuit");
    UceDistributor* d = restartDistributor(distributor);
    toneMonitoring::SilmAgStopTonesIfApplicable(d, SILM_SUSPEND_RESTART_4);
    if (SilmAgSendStopIntcptMedia(d, kRestartStopOld) == SILM_RC_SUCCESS)
        return SilmTagRestartWithOtherCircuitWaitStopMediaDone;
    restartCompleteOther(d, SILM_FSM_DONE);
    return SilmTagActive;
}

int SilmAgTagInMonitorSuspended_EvRestartWithExtCircuit(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagInMonitorSuspended_EvRestartWithExtCircuit");
    UceDistributor* d = restartDistributor(distributor);
    sRestartExtData restart{};
    SilmAgGetEventPayload(event, restart);
    SilmAgBeginHandlerWork();
    try {
        const int32_t cause = SilmConvertRestartReasonToSuspendCause(restart.m_reason);
        toneMonitoring::SilmAgStopTonesIfApplicable(d, cause);
        SilmAgSuspendForExtCircuit(restart, cause);
        if (!SilmAgSessionAgent().hasBridgeConnection()) return SilmAgTagSuspended_EvRestartWithExtCircuit(event, d);
        SilmTraceInfo("Dropping the conference bridge.");
        if (SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS) throw SilmException("FAILED sending DeleteBridge.");
        return SilmTagRestartWithOtherCircuitWaitConfBridgeDelete;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagRestartWithOtherCircuit_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagRestartWithOtherCircuit_EvCShellResp");
    UceDistributor* d = restartDistributor(distributor);
    if (SilmAgInterceptStopAnswer(event, d, kRestartStopOld) != SILM_ANSWER_DONE) return -1;
    return SilmAgResumeOnOtherCircuit(d, {true, false, true});
}

int SilmAgNoTagRestartWithOtherCircuit_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagRestartWithOtherCircuit_EvCShellResp");
    UceDistributor* d = restartDistributor(distributor);
    if (SilmAgInterceptStopAnswer(event, d, kRestartStopOld) != SILM_ANSWER_DONE) return -1;
    return SilmAgResumeOnOtherCircuit(d, {false, false, true});
}

int SilmAgTagRestartWithOtherCircuit_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagRestartWithOtherCircuit_EvBridgeResp");
    return restartOtherBridgeGone(event, restartDistributor(distributor), true);
}

int SilmAgNoTagRestartWithOtherCircuit_EvBridgeResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgNoTagRestartWithOtherCircuit_EvBridgeResp");
    return restartOtherBridgeGone(event, restartDistributor(distributor), false);
}
}  // namespace silmService
