// The session's exception handlers (silmagExceptionHandlers.h).
#include "silmagExceptionHandlers.h"

#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "silmagEvFsm.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"

namespace silmService
{
namespace
{
sSilmAgHandlerWork gHandlerWork;

SilmAgentSvcContext& excAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the exception handling.");
    return *m_gpSilmAgentSvcContext;
}
void excComplete(UceDistributor* d, void (*complete)(const cSilmFsmData&))
{
    cSilmFsmData outcome;
    outcome.populate(d, SILM_FSM_FAILURE, false);
    complete(outcome);
}
void excCstaCompleted(UceDistributor* d)
{
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
        SilmTraceWarning("Unable to send CSTAInfo SilmCompleted.");
}
bool excSupervisorsOnDemand()
{
    return SilmAgHasOnDemandSupervisors(false);
}

// Ends the monitoring: the bridge released and the interception stopped;
// the state that waits for what was sent, or -2 when nothing was. A release
// that cannot be sent forgets the bridge id unless `keepBridgeId`.
int excTearDown(UceDistributor* d, bool releaseBridge, bool keepBridgeId = false)
{
    SilmAgentSvcContext& agent = excAgent();
    bool released = releaseBridge;
    if (releaseBridge && SilmAgSendReleaseBridgeRequest(d) != SILM_RC_SUCCESS) {
        SilmTraceError("Failed sending ReleaseBridge request.");
        released = false;
        if (!keepBridgeId) agent.setbridgeId(-1);
    }
    const bool stopped = SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS;
    if (stopped) gHandlerWork.m_interceptAsked = false;
    if (released && stopped) return SilmTerminatingWaitStopMediaOrBridgeResp;
    if (stopped) return SilmTerminatingWaitStopMediaDone;
    if (released) return SilmTerminatingWaitDeleteBridgeResp;
    return -2;
}

int excGeneric(UceDistributor* d, const SilmException&, bool tagged)
{
    SilmTraceInfo(tagged ? "SilmAgProcessGenericException_Tagged" : "SilmAgProcessGenericException_Untagged");
    SilmAgErrorMonitors(SILM_ERROR_GENERAL, false, SILM_NOTIFY_ALL);
    const int next = excTearDown(d, tagged || excAgent().hasBridgeConnection());
    if (next != -2) return next;
    excComplete(d, EndResponse);
    return SilmWaitForRequest;
}

int excBridge(UceDistributor* d, const SilmException& e, bool tagged)
{
    SilmTraceInfo(tagged ? "SilmAgProcessBridgeException_Tagged" : "SilmAgProcessBridgeException_Untagged");
    SilmAgentSvcContext& agent = excAgent();
    switch (e.type()) {
    case SILM_EXC_BRIDGE_MODIFY:
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_CONTINUOUS);
        if (tagged) {
            if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return SilmTagInMonWaitConfBridgeDeleteResponse;
            SilmTraceError("Failed sending ReleaseBridge request.");
            return excSupervisorsOnDemand() ? SilmTagMonitoringActive : SilmTagActive;
        }
        if (excSupervisorsOnDemand()) {
            if (SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS) return SilmInMonWaitConfBridgeDeleteResponse;
            SilmTraceError("Failed sending ReleaseBridge request.");
            return SilmMonitoringActive;
        } else {
            SilmTraceInfo("Tearing down the circuit.");
            // Nothing sent: the session ends without a completion.
            const int next = excTearDown(d, true, true);
            return next != -2 ? next : SilmWaitForRequest;
        }
    case SILM_EXC_BRIDGE_CREATE:
        excCstaCompleted(d);
        // Refusal 5 of a bridge asked with whisper is put down to the
        // agent's whisper settings: asked once more without. Asked without
        // whisper already, it is a refusal like any other (the bridge
        // service also answers 5 when the call has the most bridges it may
        // have): asking again would be refused for ever.
        if (e.getBridgeErrorCode() == 5 && agent.isSet(SILM_AG_F1_AGENT_SUPPORTS_WHISPER)) {
            SilmTraceInfo("Bridge Error is due to Extensions.Resetting Whisper settings and resending request.");
            agent.reset(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
            if (SilmAgSendCreateBridgeRequest(d, 2, 3) == SILM_RC_SUCCESS)
                return tagged ? SilmTagWaitConfBridgeCreateResponse : SilmNoTagWaitConfBridgeCreateResponse;
            SilmTraceError("Failed resending BridgeCreate request.");
        }
        SilmAgErrorMonitors(SILM_ERROR_SHELL_OR_BRIDGE, false, SILM_NOTIFY_CONTINUOUS);
        excComplete(d, MonitorRequestComplete);
        if (tagged) return excSupervisorsOnDemand() ? SilmTagMonitoringActive : SilmTagActive;
        if (excSupervisorsOnDemand()) return SilmMonitoringActive;
        if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) {
            gHandlerWork.m_interceptAsked = false;
            return SilmTerminatingWaitStopMediaDone;
        }
        excComplete(d, EndResponse);
        return SilmWaitForRequest;
    case SILM_EXC_BRIDGE_RELEASE:
        agent.setbridgeId(-1);
        return -1;
    default:
        SilmTraceWarning("Unhandled Bridge Exception.");
        return -1;
    }
}

int excStopOrEnd(UceDistributor* d)
{
    if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) {
        gHandlerWork.m_interceptAsked = false;
        return SilmTerminatingWaitStopMediaDone;
    }
    excComplete(d, EndResponse);
    return SilmWaitForRequest;
}

int excMonitorNotification(UceDistributor* d, const SilmException& e, bool tagged)
{
    SilmTraceInfo(tagged ? "SilmAgProcessMonitorNotificationException_Tagged"
                         : "SilmAgProcessMonitorNotificationException_Untagged");
    SilmAgentSvcContext& agent = excAgent();
    const auto deleteBridge = [&](int waiting) {
        if (SilmAgSendDeleteBridgeRequest(d) == SILM_RC_SUCCESS) return waiting;
        SilmTraceWarning("Cannot delete the bridge");
        agent.setbridgeId(-1);
        SilmTraceWarning("Unhandled exception.");
        return -1;
    };
    switch (e.type()) {
    case SILM_EXC_RESUME_MONITOR:
        SilmAgForgetSupervisors(d);
        if (!tagged) return excGeneric(d, e, false);
        if (agent.hasBridgeConnection() && SilmAgSendReleaseBridgeRequest(d) == SILM_RC_SUCCESS)
            return SilmTagInMonWaitConfBridgeDeleteResponse;
        agent.setbridgeId(-1);
        if (excSupervisorsOnDemand()) SilmTraceWarning("Delete OD SSAL pending...");
        return SilmTagActive;
    case SILM_EXC_RESUME_CONT_MONITOR: {
        const bool onDemand = excSupervisorsOnDemand();
        agent.clearContMapKey();
        agent.reset(SILM_AG_F1_AGENT_DEVICE_INFO_SET);
        if (tagged) {
            if (!onDemand) SilmAgUpdateCtxMonitoringStatus(false, d);
            if (!agent.hasBridgeConnection()) return onDemand ? SilmTagMonitoringActive : SilmTagActive;
            return deleteBridge(SilmTagInMonWaitConfBridgeDeleteResponse);
        }
        if (agent.hasBridgeConnection()) return deleteBridge(SilmInMonWaitConfBridgeDeleteResponse);
        if (onDemand) return SilmMonitoringActive;
        SilmAgUpdateCtxMonitoringStatus(false, d);
        return excStopOrEnd(d);
    }
    case SILM_EXC_RESUME_OD_MONITOR:
        agent.clearOdSsalConfId();
        if (tagged) {
            if (SilmAgHasContinuousSupervisors()) return SilmTagMonitoringActive;
            SilmAgUpdateCtxMonitoringStatus(false, d);
            return SilmTagActive;
        }
        if (agent.hasBridgeConnection()) return SilmMonitoringActive;
        SilmAgUpdateCtxMonitoringStatus(false, d);
        return excStopOrEnd(d);
    default:
        SilmTraceWarning("Unhandled exception.");
        return -1;
    }
}

int excCircuit(UceDistributor* d, const SilmException& e, bool tagged)
{
    SilmTraceInfo(tagged ? "SilmAgProcessCShellException_Tagged" : "SilmAgProcessCShellException_Untagged");
    if (e.type() == SILM_EXC_CIRCUIT_CREATE || e.type() == SILM_EXC_CIRCUIT_DELETE) {
        excComplete(d, EndResponse);
        return SilmWaitForRequest;
    }
    SilmTraceWarning("Unknown Circuit exception.");
    return -1;
}

int excSsal(UceDistributor* d, const SilmException& e, bool tagged)
{
    SilmTraceInfo(tagged ? "SilmAgProcessSsalException_Tagged" : "SilmAgProcessSsalException_Untagged");
    if (e.type() != SILM_EXC_SSAL_CREATE) {
        SilmTraceWarning("Unhandled SSAL exception.");
        return -1;
    }
    SilmAgentSvcContext& agent = excAgent();
    agent.clearOdSsalConfId();
    const sSilmSendRecvInfo dest = agent.getPendingResponseDest();
    if (SilmAgSendStartMonitorResp(CSILM_UNSTABLE_CALL, dest, SILM_MONITOR_ON_DEMAND, false) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED sending BeginConfResp NACK");
    // The supervisor is answered: nobody waits any more.
    agent.setPendingResponseDest(SilmNullSendRecvInfo);
    if (!tagged) {
        cSilmCstaInfoSilmCompleted completed;
        if (SilmCstaInterface::raise(completed, d, true) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED raising cstaInfo Completed.");
    }
    excComplete(d, MonitorRequestComplete);
    if (tagged) {
        if (agent.hasBridgeConnection()) {
            SilmTraceInfo("Returning to monitoring state because of other monitors.");
            return SilmTagMonitoringActive;
        }
        return SilmTagActive;
    }
    if (agent.hasBridgeConnection()) return SilmMonitoringActive;
    if (SilmAgentSvcEventQueue* queue = agent.getEventList()) queue->raiseAll(d);
    return SilmWaitForRequest;
}

// What the failed handler left that nobody follows up.
void excUndo(UceDistributor* d, bool idle)
{
    SilmAgentSvcContext& agent = excAgent();
    sSilmAgHandlerWork& work = gHandlerWork;
    if (work.m_createdConfId != 0) {
        // The entry the failed step created has no request behind it any more.
        SilmTraceWarning("Removing the store entry %d the failed step created.", static_cast<int>(work.m_createdConfId));
        if (agent.getonDemandConfSsalId() == work.m_createdConfId) agent.clearOdSsalConfId();
        cSilmSubscriberEntry self;
        self.populate(SilmAgContMapKey(), false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, UceCurrCtxname,
                      My_alias_with_backup);
        self.m_confId = work.m_createdConfId;
        int32_t handle = -1;
        SilmStoreAccess().deleteParticipant(work.m_createdConfId, self, 112, handle, SilmSsalInterface::updateTimeMs());
    }
    if (work.m_interceptAsked && idle && !agent.hasBridgeConnection()) {
        SilmTraceWarning("Stopping the interception the failed step asked for.");
        SilmAgSendStopIntcptMedia(d, 0);
    }
    if (work.m_pendingSet && idle) agent.setPendingResponseDest(SilmNullSendRecvInfo);
    work = {};
}

int excHandle(UceDistributor* d, const SilmException& e, bool tagged)
{
    e.Log();
    SilmAgCancelMsgTimer();
    int next;
    if (SilmIsBridgeException(e)) {
        next = excBridge(d, e, tagged);
    } else if (SilmIsMonitorNotificationException(e)) {
        next = excMonitorNotification(d, e, tagged);
    } else if (SilmIsCircuitException(e)) {
        next = excCircuit(d, e, tagged);
    } else if (SilmIsSsalException(e)) {
        next = excSsal(d, e, tagged);
    } else {
        if (!tagged && e.type() == SILM_EXC_START_MON_RESP) excCstaCompleted(d);
        next = excGeneric(d, e, tagged);
    }
    excUndo(d, next == SilmWaitForRequest);
    return next;
}
}  // namespace

bool SilmIsBridgeException(const SilmException& e)
{
    return e.type() == SILM_EXC_BRIDGE_CREATE || e.type() == SILM_EXC_BRIDGE_MODIFY ||
           e.type() == SILM_EXC_BRIDGE_RELEASE;
}
bool SilmIsMonitorNotificationException(const SilmException& e)
{
    return e.type() == SILM_EXC_RESUME_MONITOR || e.type() == SILM_EXC_RESUME_CONT_MONITOR ||
           e.type() == SILM_EXC_SUSPEND_MONITOR || e.type() == SILM_EXC_RESUME_OD_MONITOR;
}
bool SilmIsCircuitException(const SilmException& e)
{
    return e.type() == SILM_EXC_CIRCUIT_CREATE || e.type() == SILM_EXC_CIRCUIT_DELETE;
}
bool SilmIsSsalException(const SilmException& e)
{
    return e.type() == SILM_EXC_SSAL_CREATE;
}

sSilmAgHandlerWork& SilmAgHandlerWork()
{
    return gHandlerWork;
}
void SilmAgBeginHandlerWork()
{
    gHandlerWork = {};
}
void SilmAgUndoHandlerWork(UceDistributor* distributor, bool idle)
{
    try {
        excUndo(distributor, idle);
    } catch (const SilmException& e) {
        e.Log();
    }
}

int SilmAgTagExceptionHandler::handle(UceDistributor* distributor, const SilmException& e)
{
    try {
        return excHandle(distributor, e, true);
    } catch (const SilmException& again) {
        again.Log();
    }
    return -1;
}

int SilmAgUntaggedExceptionHandler::handle(UceDistributor* distributor, const SilmException& e)
{
    try {
        return excHandle(distributor, e, false);
    } catch (const SilmException& again) {
        again.Log();
    }
    return -1;
}
}  // namespace silmService
