// The continuous supervisor's port on the monitoring circuit
// (silmsupContinuousCircuit.h).
#include "silmsupContinuousCircuit.h"

#include <algorithm>
#include <cstring>

#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmSupervisorHandler.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupAgentTracking.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSession.h"
#include "silmsupContinuousSetup.h"

namespace silmService
{
namespace
{
// A failure routine called with the media server's answer checks its
// service index and stops the supervisor timer; called with the timer's own
// event (the timer has run out) it goes straight to the failure handling.

// The answer's service index against the one expected: a mismatch keeps
// the pair for the right answer (true: wait on).
bool indexMismatch(const sMediaSrvrResp& answer, bool (*expected)(int32_t), tSilmPendingHandler success,
                   tSilmPendingHandler failure)
{
    if (expected(answer.m_serviceIndex)) return false;
    SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
    SilmCoSetPending(success, failure);
    return true;
}

bool isCreate(int32_t index)
{
    return index == SILM_CO_INDEX_CREATE_CIRCUIT;
}
bool isAddPort(int32_t index)
{
    return index == SILM_CO_INDEX_ADD_PORT;
}
bool isRestart(int32_t index)
{
    return index == SILM_CO_INDEX_ADD_PORT || index == SILM_CO_INDEX_RESTART_ON_HOLD;
}

void storeCircuit(const sMediaSrvrResp& answer)
{
    sSilmCoView& co = SilmCoCurrentContext().co();
    std::memset(&co.m_msCircuitId, 0, sizeof co.m_msCircuitId);
    std::memcpy(co.m_msCircuitId.m_circuitId, answer.m_gwCircuitId,
                std::min(sizeof co.m_msCircuitId.m_circuitId - 1, sizeof answer.m_gwCircuitId));
    co.m_gwIndex = static_cast<int16_t>(answer.m_gwIndex);
}

bool agentAttached()
{
    return SilmCoCurrentContext().sup().m_agentInfo.m_endpointId != 0;
}

int circuitCreateAck(void* event, void* distributor);
int circuitCreateNack(void* event, void* distributor);
int circuitAddPortAck(void* event, void* distributor);
int circuitAddPortNack(void* event, void* distributor);
int circuitRestartAck(void* event, void* distributor);
int circuitRestartNack(void* event, void* distributor);

int circuitCreateAck(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer);
    if (indexMismatch(answer, isCreate, circuitCreateAck, circuitCreateNack)) return -1;
    SilmCoStopSupervisorTimer();
    storeCircuit(answer);
    return SilmCoSupervisorCircuitOrPortCreated(event, distributor);
}

int circuitCreateNack(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    const int id = event != nullptr ? static_cast<UceEvent*>(event)->get_event_id() : 0;
    if (SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer)) {
        if (indexMismatch(answer, isCreate, circuitCreateAck, circuitCreateNack)) return -1;
        SilmCoStopSupervisorTimer();
    }
    SilmTraceInfo("SilmCoCreateCirquit_postHandleMSNack (event_id=%d)", id);
    return SilmCoError(event, distributor);
}

int circuitAddPortAck(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer);
    if (indexMismatch(answer, isAddPort, circuitAddPortAck, circuitAddPortNack)) return -1;
    SilmCoStopSupervisorTimer();
    return SilmCoSupervisorCircuitOrPortCreated(event, distributor);
}

int circuitAddPortNack(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    if (SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer)) {
        if (indexMismatch(answer, isAddPort, circuitAddPortAck, circuitAddPortNack)) return -1;
        SilmCoStopSupervisorTimer();
    }
    return SilmCoError(event, distributor);
}

int circuitRestartAck(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer);
    if (indexMismatch(answer, isRestart, circuitRestartAck, circuitRestartNack)) return -1;
    SilmCoStopSupervisorTimer();
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    sSilmCoView& co = context.co();
    const bool attached = agentAttached();
    storeCircuit(answer);
    SilmCopyMsSdpToRWContext(1);
    context.sup().m_supervisorHasSecureSdp = SilmIsSecureSdp(1, false);
    const bool onHold = answer.m_serviceIndex == SILM_CO_INDEX_RESTART_ON_HOLD;
    // Secure when the supervisor's own media is (both its PDU and its new
    // session description).
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), onHold ? ePurposeHold : ePurposeDefault,
                       context.getSecurityStatus() == CSILM_STATUS_SECURE);
    if ((co.m_flags2 & SILM_CO_F2_CIRCUIT_RESTART_IN_PROGRESS) != 0) {
        SilmCoSendCircuitInfoRespToAll(true);
        co.m_flags2 &= static_cast<uint8_t>(~SILM_CO_F2_CIRCUIT_RESTART_IN_PROGRESS);
    }
    if (onHold) return attached ? SILM_CO_HOLDING : SilmCoHolding_postHandlePlayStopIntercept(event, distributor);
    if (attached) {
        const sCSilmAgentInfo& agent = context.sup().m_agentInfo;
        if (SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_CONTINUOUS, CSILMAG_model_id, agent.m_agentContext,
                                                        agent.m_agentAlias,
                                                        context.sup().m_agentTargetDn) == SILM_RC_SUCCESS) {
            if (!SilmCoStartSupervisorTimer(SILM_CO_BEGIN_CONF_TIMER_MS))
                SilmTraceWarning("Begin conf timer could not be started");
            return SILM_CO_RESTART_WAIT_BEGIN_CONF_RESP;
        }
        SilmTraceError("FAILED sending startMonitor Request to agent.");
        context.eraseAgentInfo();
    }
    if (SilmCoHoldCallWhenInactive()) SilmChangeConnModeToRWContext(1, 1);
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoSuspended_postHandlePlaySessionInactiveIntercept);
}

int circuitRestartNack(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    if (SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer)) {
        if (indexMismatch(answer, isRestart, circuitRestartAck, circuitRestartNack)) return -1;
        SilmCoStopSupervisorTimer();
    }
    SilmCoSendCircuitInfoRespToAll(false);
    return SilmCoDeleteSSALEntry(event, distributor);
}

// State 17's pair runs with the same texts as state 8's.
int runPending(bool success, void* event, void* distributor)
{
    cSilmPendingPair pair = SilmCoPendingPair();
    if (!pair.pending()) {
        SilmException(success ? "SilmCoSvcModel:: success callback funtion pointer is NULL!!"
                              : "SilmCoSvcModel:: failure callback funtion pointer is NULL!!")
            .Log();
        return -1;
    }
    return pair.run(success, event, distributor);
}
}  // namespace

void SilmCoRegisterCircuitRoutines()
{
    for (tSilmPendingHandler routine : {circuitCreateAck, circuitCreateNack, circuitAddPortAck, circuitAddPortNack,
                                        circuitRestartAck, circuitRestartNack, SilmCoRestartWithMedia})
        SilmSupRegisterPendingRoutine(routine);
}

bool SilmCoMsAnswerOf(const UceEvent* event, sMediaSrvrResp& answer)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    if (call == nullptr || call->get_event_id() != EvUCEMediaSrvrResp) return false;
    std::memcpy(static_cast<void*>(&answer), call->get_data(), sizeof answer);
    return true;
}

int SilmCoCreateCircuitOrAddPort(void* event, void* distributor)
{
    const std::string key = SilmCoAgentKey();
    bool alone = true;
    if (SilmSsalInterface::isSupervisorAloneInList(SilmCoSupervisorDn(), key, alone) != SILM_SSAL_FOUND) {
        SilmTraceError("Could not retrieve continous supervisor data with agentDn Key: %s", key.c_str());
        return SilmCoCreateCirquit(event, distributor);
    }
    if (alone) {
        SilmTraceInfo("Only this supervisor exists. Create Cirquit");
        return SilmCoCreateCirquit(event, distributor);
    }
    SilmTraceInfo("Another supervisor exists. add port to existing cirquit");
    return SilmCoAddPortToCirquit(event, distributor);
}

int SilmCoCreateCirquit(void*, void* distributor)
{
    SilmMediaServerInterface::createSupervisorCirquit(SilmSupDistributorOf(distributor));
    if (!SilmCoStartSupervisorTimer(SILM_CO_MS_TIMER_MS)) SilmTraceWarning("Begin conf timer could not be started");
    SilmCoSetPending(circuitCreateAck, circuitCreateNack);
    return SILM_CO_WAIT_MS_RESP;
}

int SilmCoAddPortToCirquit(void*, void* distributor)
{
    const sSilmCoView& co = SilmCoCurrentContext().co();
    cSilmAddPortToCirquitMediaServerReq request;
    request.populate(co.m_msCircuitId, co.m_gwIndex, SILM_PORT_SEND_ONLY, 1, 0);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    if (!SilmCoStartSupervisorTimer(SILM_CO_MS_TIMER_MS)) SilmTraceWarning("MS request timer could not be started");
    SilmCoSetPending(circuitAddPortAck, circuitAddPortNack);
    return SILM_CO_WAIT_MS_RESP;
}

int SilmCoProcessMSReleased(void*, void* distributor)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    if (SilmCoIsFirstInSsalEntry()) {
        SilmTraceInfo("Recreating the circuit.");
        // To the agent's leg that runs the session, as the release's notice.
        if (agentAttached()) {
            if (SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_MONITORING_END, SILM_MONITOR_CONTINUOUS,
                                                            SilmCoAgentNotificationDest(),
                                                            context.getSecurityStatus()) != SILM_RC_SUCCESS)
                SilmTraceError("Could not send MONITORING_END notification to agent");
        }
        SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
        context.co().m_flags2 |= SILM_CO_F2_CIRCUIT_RESTART_IN_PROGRESS;
        // The failure routine kept is that of the restart's request itself.
        SilmCoSetPending(SilmCoRestartWithMedia, SilmCoError);
        return SILM_CO_WAIT_MEDIA_INFO;
    }
    SilmTraceInfo("Waiting for the circuit to be recreated!");
    context.co().m_circuitInfoRetryCounter = 0;
    if (!SilmCoStartSupervisorTimer(SILM_CO_RESTART_WAIT_MS))
        SilmTraceWarning("CircuitInfo(Req) timer could not be started");
    return SILM_CO_RESTART_WAIT_CIRCUIT_INFO;
}

int SilmCoRestartWithMedia(void* event, void* distributor)
{
    int32_t purpose = 0, action = 0;
    SilmCoMediaInfoOf(static_cast<UceEvent*>(event), purpose, action);
    if (action != eActionRequest) {
        SilmTraceWarning("Got Media Info action %d while waiting for ActionRequest!", static_cast<int>(action));
        SilmCoSetPending(SilmCoRestartWithMedia, SilmCoError);
        return -1;
    }
    const bool hold = purpose != ePurposeDefault;
    const int32_t mode = hold ? SILM_PORT_INACTIVE : SILM_PORT_SEND_ONLY;
    const int32_t index = hold ? SILM_CO_INDEX_RESTART_ON_HOLD : SILM_CO_INDEX_ADD_PORT;
    const sSilmCoView& co = SilmCoCurrentContext().co();
    if ((co.m_flags2 & SILM_CO_F2_CIRCUIT_RESTART_IN_PROGRESS) != 0) {
        cSilmCreateCirquitMediaServerReq request;
        request.populate(1, mode, 1, 0, 0);
        request.setSvcIndex(index);
        SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    } else {
        cSilmAddPortToCirquitMediaServerReq request;
        request.populate(co.m_msCircuitId, co.m_gwIndex, mode, 1, 0);
        request.setSvcIndex(index);
        SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    }
    if (!SilmCoStartSupervisorTimer(SILM_CO_MS_TIMER_MS)) SilmTraceWarning("MS request timer could not be started");
    SilmCoSetPending(circuitRestartAck, circuitRestartNack);
    return SILM_CO_WAIT_MS_RESP;
}

int SilmCoSendCircuitInfoRespToAll(bool success)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    const sSilmCoView& co = context.co();
    cSilmInfoRespEv resp;
    resp.setResponseType(SILM_INFO_CIRCUIT);
    resp.setSuccess(success);
    resp.setHasCircuit(success);
    resp.setCircuitInfo(co.m_msCircuitId);
    resp.setGwIndex(co.m_gwIndex);
    if (agentAttached()) {
        resp.sethasAgentActive(true);
        resp.setagentContextId(context.sup().m_agentInfo.m_agentContext);
    }
    SilmSsalData data(0, SilmCoAgentKey());
    SilmSupervisorHandler<cSilmInfoRespEv> handler(&resp, &data);
    return handler.NotifyCont(UceCurrCtxname) == 1 ? 1 : 0;
}

int SilmCoPlayMSIntercept_EvMSResp(void* event, void* distributor)
{
    sMediaSrvrResp answer{};
    SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer);
    return runPending(answer.m_success != 0, event, distributor);
}

int SilmCoPlayMSIntercept_EvTimeout(void* event, void* distributor)
{
    return runPending(false, event, distributor);
}

int SilmCoPlayMSIntercept_EvMediaInfoA(void*, void*)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    context.consumeMessage = true;
    context.bufferEvent = true;
    return -1;
}

int SilmCoPlayMSIntercept_EvMWCInfo(void* event, void* distributor)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoMwciOf(static_cast<UceEvent*>(event), size);
        const int32_t type = SilmCoMwciType(data);
        if (type == UCE_MWCI_SILM_INFO_REQ) {
            SilmTraceInfo("Processing silm info request");
            return SilmCoProcessCirquitInfoReq(cSilmInfoReqEv(data, size));
        }
        if (type == UCE_MWCI_SILM_SUSPEND) {
            const cSilmSuspendEv suspend(data, size);
            if (SilmSupervisorIsValidSuspend(&suspend) && suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) {
                SilmTraceInfo(
                    "Suspend action for agent call handover. Filter any pending messages from previous agent");
                SilmEvQCoAgentHandoverFilter(SilmSupDistributorOf(distributor), SilmCoAnswerBufferedInfoRequest);
            }
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    context.consumeMessage = true;
    context.bufferEvent = true;
    return -1;
}

int SilmCoPlayMSIntercept_EvReleaseA(void* event, void* distributor)
{
    cSilmStopInterceptMediaServerReq stop(false);
    SilmMediaServerInterface::raise(stop, SilmSupDistributorOf(distributor));
    SilmCoPendingPair().clear();
    return SilmCoSupervisorRelease(event, distributor);
}
}  // namespace silmService
