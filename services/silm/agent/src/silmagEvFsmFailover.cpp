// The session's waits that are not about the bridge or the interception:
// a service's termination and the circuit update after it, the removal of
// a hung store entry; and the failover machine (silmagEvFsmHandlers.h).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutines.h"
#include "silmagOutsideCalls.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr eSilmErrorCode kFailoverError = static_cast<eSilmErrorCode>(3);
constexpr size_t kFailoverNumberMax = 31;

int failoverHungEntryRemoved(void* event, void* distributor, int next)
{
    SilmAgentSvcContext* agent = m_gpSilmAgentSvcContext;
    if (agent == nullptr) return -1;
    int32_t handle = agent->getSsalTransactionHandle();
    const int rc = SilmSsalInterface::continueTransaction(handle, true, SilmAgEventData(event), true);
    agent->setSsalTransactionHandle(handle);
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    if (rc == SILM_SSAL_DONE) {
        sCheckMonitors check;
        check.init();
        if (RaiseSilmAgEvent(static_cast<UceDistributor*>(distributor), check) != 0)
            SilmTraceError("FAILED raising local silm event CheckMonitors");
    } else {
        SilmTraceError("SSAL FAILED removing supervisor DN");
    }
    return next;
}
}  // namespace

int SilmAgFailover_EvFailover(void* event, void*)
{
    SilmTraceInfo("SilmAgFailover_EvFailover");
    const uceModelID_t owner = event != nullptr ? static_cast<UceEvent*>(event)->get_owner_model_id() : 0;
    SilmAgReleaseLeftBridges(owner, UceCurrCtxname);
    // The agent's number as the store keys its entries: the side's agent
    // number that the call context keeps for a failover (the number the
    // device information gave when monitoring began), at most 31 characters;
    // the side's selected number may have changed since.
    std::string number;
    if (UceRWcontext != nullptr) {
        char dn[kFailoverNumberMax + 1] = {};
        UceRWcontext->getSilmDn(SilmGetCallSideByModelId(owner) == 0 ? 0 : 1, dn, sizeof dn);
        number = dn;
    }
    const uint32_t confId = SilmSsalInterface::findOdConfId(number, UceCurrCtxname);
    SilmAgErrorMonitorsInFailover(number, confId, kFailoverError);
    return -1;
}

int SilmAgFailover_EvUnexpected(void* event, void* distributor)
{
    SilmTraceWarning("SilmAgFailover_EvUnexpected");
    return SilmAgEvIgnoreEvent(event, distributor);
}

int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse");
    return failoverHungEntryRemoved(event, distributor, SilmWaitForRequest);
}
int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout");
    return failoverHungEntryRemoved(event, distributor, SilmWaitForRequest);
}
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse");
    return failoverHungEntryRemoved(event, distributor, SilmTagActive);
}
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout");
    return failoverHungEntryRemoved(event, distributor, SilmTagActive);
}
int SilmWaitSsalRemove_EvSsalResponse(void*, void*)
{
    SilmTraceInfo("SilmWaitSsalRemove_EvSsalResponse");
    return -1;
}
int SilmWaitSsalRemove_EvCallEnd(void*, void*)
{
    SilmTraceInfo("SilmWaitSsalRemove_EvCallEnd");
    return -1;
}
// ---- a service's termination and the circuit update after it ----
namespace
{
// The waiting request cannot be served: answered 7 (the termination or the
// circuit update failed), and every monitoring request queued behind it dropped.
constexpr eCSilmResponseCode kRestartRefused = static_cast<eCSilmResponseCode>(7);
constexpr uceModelID_t kInterceptModel = 74;

void terminateRefuseWaiting()
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    SilmAgSendStartMonitorResp(kRestartRefused, agent.getPendingResponseDest(), agent.area().m_pendingRspMonitType,
                               false);
    agent.setPendingResponseDest(SilmNullSendRecvInfo);
    SilmAgentSvcEventQueue::get().removeEventWithId(static_cast<eUceEventID>(EvSilmAgStartMonitor));
}

// The waiting request refused with the supervisors' monitoring kept: the
// monitoring state of the family, SilmTagActive for a tagged call nobody
// listens to any more; an untagged one without supervisors throws.
int terminateRefusedNext(UceDistributor* d, bool tagged)
{
    terminateRefuseWaiting();
    SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    if (SilmAgHasSupervisors(false)) return tagged ? SilmTagMonitoringActive : SilmMonitoringActive;
    if (tagged) return SilmTagActive;
    throw SilmException("Lost monitors during svcTermination request (?).");
}

// The circuit rebuilt after the termination: on the external circuit that
// remains, else on the session's own.
void terminateRaiseRestart(UceDistributor* d)
{
    if (SilmAgSessionAgent().ExtCircuitExists()) {
        sRestartExtData restart{};
        restart.m_reason = SILM_RESTART_ES_CIRCUIT;
        if (RaiseSilmAgEvent(d, restart) != 0) throw SilmException("Cannot raise SilmAgRestart(Ext) event!");
        return;
    }
    sRestartData restart{};
    restart.m_reason = SILM_RESTART_ES_CIRCUIT;
    if (RaiseSilmAgEvent(d, restart) != 0) throw SilmException("Cannot raise SilmAgRestart event!");
}

int terminateAnswered(void* event, void* distributor, bool tagged)
{
    UceDistributor* d = static_cast<UceDistributor*>(distributor);
    SilmAgBeginHandlerWork();
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        sSvcTerminateRespData answer{};
        SilmAgGetEventPayload(event, answer);
        if (static_cast<uceModelID_t>(answer.m_model) != agent.area().m_svcTerminateReqModelId) {
            // Not the answer awaited: the message timer keeps running for it.
            SilmTraceWarning("Got SvcTerminate response for another service.Ignoring...");
            return -1;
        }
        SilmAgCancelMsgTimer();
        agent.area().m_svcTerminateReqModelId = 0;
        if (!answer.m_terminated) {
            SilmTraceWarning("Terminating the ext. service failed.");
            return terminateRefusedNext(d, tagged);
        }
        bool external = agent.ExtCircuitExists();
        SilmTraceInfo("extCircuitExists=%d, terminatedModel = %d, extOwner = %d ", external ? 1 : 0, answer.m_model,
                      static_cast<int>(agent.area().m_nonSilmCircuitOwner));
        if (external && static_cast<uceModelID_t>(answer.m_model) == agent.area().m_nonSilmCircuitOwner) {
            SilmTraceInfo("Previous circuit owner terminated.Resetting ctx data.");
            agent.resetExtCircuitInfo();
            external = false;
        }
        if (external && answer.m_flag) {
            SilmTraceInfo(tagged ? "Waiting for circuit Update before continuing the request."
                                 : "Waiting for WhisperInfo before continuing the request.");
            return tagged ? SilmTagWaitCircuitUpdate : SilmWaitCircuitUpdate;
        }
        terminateRaiseRestart(d);
        if (!tagged) return SilmMonitoringActive;
        return SilmAgHasSupervisors(false) ? SilmTagMonitoringActive : SilmTagActive;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

// No answer in time: one is made up, failed while the call still has a
// conference circuit of the media server.
int terminateTimedOut(void* distributor, bool tagged)
{
    UceDistributor* d = static_cast<UceDistributor*>(distributor);
    SilmAgBeginHandlerWork();
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_msgTimerId = {};  // it has fired
        sSilmMediaServerInfo circuit{};
        sSvcTerminateRespData answer{};
        answer.m_terminated = !SilmGetMediaServerConferenceCircuitInfo(circuit);
        const uceModelID_t asked = agent.area().m_svcTerminateReqModelId;
        answer.m_model = static_cast<int32_t>(asked != 0 ? asked : kInterceptModel);
        answer.m_flag = false;
        if (RaiseSilmAgEvent(d, answer) != 0) throw SilmException("Failed raising SvcTerminateResp event.");
        return -1;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int circuitUpdated(void* event, void* distributor, bool tagged)
{
    UceDistributor* d = static_cast<UceDistributor*>(distributor);
    SilmAgBeginHandlerWork();
    try {
        sCircuitUpdateData update{};
        SilmAgGetEventPayload(event, update);
        if (!SilmIsValidConnectionId(update.m_connectionId)) return terminateRefusedNext(d, tagged);
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_agentConnectionId = update.m_connectionId;
        SilmTraceInfo("Updated ctx connection id to %.32s", agent.area().m_agentConnectionId.m_id);
        terminateRaiseRestart(d);
        return tagged ? SilmTagMonitoringActive : SilmMonitoringActive;
    } catch (const SilmException& e) {
        return tagged ? SilmAgTagExceptionHandler::handle(d, e) : SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}
}  // namespace

int SilmAgWaitSvcTerminateResp_EvSvcTerminateResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitSvcTerminateResp_EvSvcTerminateResp");
    return terminateAnswered(event, distributor, false);
}
int SilmAgTagWaitSvcTerminateResp_EvSvcTerminateResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitSvcTerminateResp_EvSvcTerminateResp");
    return terminateAnswered(event, distributor, true);
}
int SilmAgWaitSvcTerminateResp_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmAgWaitSvcTerminateResp_EvTimeout");
    return terminateTimedOut(distributor, false);
}
int SilmAgTagWaitSvcTerminateResp_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitSvcTerminateResp_EvTimeout");
    return terminateTimedOut(distributor, true);
}
int SilmAgWaitCircuitUpdate_EvCircuitUpdate(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitCircuitUpdate_EvCircuitUpdate");
    return circuitUpdated(event, distributor, false);
}
int SilmAgTagWaitCircuitUpdate_EvCircuitUpdate(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitCircuitUpdate_EvCircuitUpdate");
    return circuitUpdated(event, distributor, true);
}
int SilmAgWaitCircuitUpdate_EvCallEnd(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgWaitCircuitUpdate_EvCallEnd");
    terminateRefuseWaiting();
    return SilmAgInMonitor_EvCallEnd(event, distributor);
}
int SilmAgTagWaitCircuitUpdate_EvCallEnd(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitCircuitUpdate_EvCallEnd");
    terminateRefuseWaiting();
    if (SilmAgHasSupervisors(false)) return SilmAgInMonitor_EvCallEnd(event, distributor);
    return SilmAgTagActive_EvCallEnd(event, distributor);
}
}  // namespace silmService
