// Circuit information of the supervisor and the start of interception
// (silmagEvFsmHandlers.h).
#include "SilmCstaInfo.h"
#include "SilmMwciInterface.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr uint32_t kStopAtCallEnd = 18;
constexpr uint32_t kStopNewInterceptCircuit = 1026;
constexpr int32_t kCshExternalCircuit = 5;
constexpr int32_t kCshNotCreated = 2;

UceDistributor* circuitDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}
// The circuit-information answer of the event; false (traced) for another kind of answer.
bool circuitInfoResponse(void* event, cSilmInfoRespEv& out)
{
    const uint8_t* data = SilmAgEventData(event);
    if (data == nullptr || out.mapFrom(reinterpret_cast<const sUceMWCInfo*>(data), SILM_MWCI_DATA_SIZE) != 4)
        throw SilmException("cSilmInfoRespEv::Data Mapping FAILED");
    if (out.getResponseType() == SILM_INFO_CIRCUIT) return true;
    SilmTraceWarning("Got SilmInfoResp type %d.Ignorning..", out.getResponseType());
    return false;
}
void circuitCstaCompleted(UceDistributor* d)
{
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
        SilmTraceWarning("Unable to send CSTAInfo SilmCompleted.");
}
// A failed start of monitoring: the waiting supervisor gets an error, the request completes.
int circuitStartFailed(UceDistributor* d)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    SilmAgCancelMsgTimer();
    agent.clearOdSsalConfId();
    circuitCstaCompleted(d);
    if (SilmAgSendErrorToDest(SILM_ERROR_SHELL_OR_BRIDGE, agent.getPendingResponseDest()) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED sending Error response to supervisor.");
    agent.setPendingResponseDest(SilmNullSendRecvInfo);
    SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
    return SilmWaitForRequest;
}
// The supervisor's circuit while the interception is still awaited: kept,
// the state stays; no circuit fails the request (the check of monitors
// tells the CTI side first).
int circuitWhileIntercepting(void* event, UceDistributor* d, bool checkOfMonitors)
{
    SilmAgBeginHandlerWork();
    try {
        SilmAgCancelMsgTimer();
        cSilmInfoRespEv response;
        if (!circuitInfoResponse(event, response)) return -1;
        sSilmMediaServerInfo circuit{};
        if (!response.getMediaServerCircuitInfo(circuit) || !response.getSuccess())
            throw SilmException("There is no circuit!", SILM_EXC_RESUME_CONT_MONITOR);
        if (checkOfMonitors)
            SilmTraceInfo("Circuit=%.16s, GwIndex=%d received.", circuit.m_circuit.m_circuitId, circuit.m_gwIndex);
        SilmAgSessionAgent().area().m_supervisorCircuitInfo = circuit;
        return -1;
    } catch (const SilmException& e) {
        if (checkOfMonitors) circuitCstaCompleted(d);
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}
}  // namespace

int SilmNoTagWaitCircuitInfoResp_EvInfoResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitCircuitInfoResp_EvInfoResp");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        SilmAgCancelMsgTimer();
        cSilmInfoRespEv response;
        if (!circuitInfoResponse(event, response)) return -1;
        sSilmMediaServerInfo circuit{};
        if (!response.getMediaServerCircuitInfo(circuit) || !response.getSuccess()) {
            if (SilmAgCheckMaxAttemptsAndResendCircuitInfo()) return -1;
            if (SilmAgHasOnDemandSupervisors(false)) return SilmMonitoringActive;
            SilmAgSessionAgent().resetMsgRetryCounter();
            throw SilmException("No supervisor or max attempts reached!");
        }
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.area().m_supervisorCircuitInfo = circuit;
        agent.resetMsgRetryCounter();
        if (SilmAgSendCreateBridgeRequest(d, 2, 3) != SILM_RC_SUCCESS)
            throw SilmException("Cannot send CreateBridge request.", SILM_EXC_BRIDGE_CREATE);
        return SilmNoTagWaitConfBridgeCreateResponse;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmNoTagWaitCircuitInfoResp_EvMsgTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmNoTagWaitCircuitInfoResp_EvMsgTimeout");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.area().m_msgTimerId = {};  // it has fired
    if (SilmAgCheckMaxAttemptsAndResendCircuitInfo()) return -1;
    circuitCstaCompleted(d);
    agent.resetMsgRetryCounter();
    if (SilmAgHasOnDemandSupervisors(false)) {
        SilmAgComplete(d, SILM_FSM_FAILURE, MonitorRequestComplete);
        return SilmMonitoringActive;
    }
    SilmTraceError("Dropping the circuit.");
    if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
    SilmTraceError("Unable to send Stop Intercepting Media request");
    SilmAgComplete(d, SILM_FSM_FAILURE, EndResponse);
    return SilmWaitForRequest;
}

int SilmWaitCircuitInfoResp_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitCircuitInfoResp_EvCallEnd");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgCancelMsgTimer();
    if (SilmAgSuspendMonitors(SILM_SUSPEND_CALL, SILM_NOTIFY_ALL, SilmNullContextId) != SILM_RC_SUCCESS)
        SilmTraceWarning("Suspend unsuccessful.No supervisors in the call.");
    if (SilmAgSendStopIntcptMedia(d, kStopAtCallEnd) == SILM_RC_SUCCESS) return SilmTerminatingWaitStopMediaDone;
    SilmTraceWarning("The conf. circuit is not owned by us.");
    SilmAgComplete(d, SILM_FSM_DONE, EndResponse);
    return SilmWaitForRequest;
}

int SilmAgTagWaitStartIntcMedia_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitStartIntcMedia_EvCShellResp");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        sUceCshResp response{};
        SilmAgGetEventPayload(event, response);
        if (response.m_respType != 1) {
            SilmTraceWarning("Resp type is not StartMediaDone but is %d", response.m_respType);
            return -1;
        }
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        int next = SilmTagActive;
        cSilmFsmData outcome;
        outcome.populate(d, SILM_FSM_DONE, false);
        agent.area().m_lastCshRespCode = response.m_errorCode;
        const bool ok = response.m_errorCode == 0;
        const bool external = !ok && response.m_errorCode == kCshExternalCircuit && SilmAgIsExtCircuitActiveOnCall();
        if (ok) {
            SilmAgStoreAgentConnectionId(response.m_connectionId);
            agent.resetExtCircuitInfo();
            agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
        } else if (external) {
            SilmCShellInterface::sendStopInterceptingMedia(d, kStopNewInterceptCircuit);
        } else {
            SilmTraceError("CSH response unsuccessful (%d)", response.m_errorCode);
            outcome.setrespCode(SILM_FSM_FAILURE);
            next = SilmWaitForRequest;
        }
        if ((ok || external) && SilmAgSuspendOnComplete()) {
            agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
            next = SilmTagSuspended;
        }
        StartTagResponse(outcome, agent.getmodelId());
        return next;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgTagWaitStartMediaDone_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgTagWaitStartMediaDone_EvCallEnd");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        if (SilmAgSendStopIntcptMedia(d, kStopAtCallEnd) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send Stop Intercepting Media request", SILM_EXC_CIRCUIT_DELETE);
        return SilmTerminatingWaitStopMediaDone;
    } catch (const SilmException& e) {
        return SilmAgTagExceptionHandler::handle(d, e);
    }
}

int SilmAgCheckMonWaitStartIntcMedia_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgCheckMonWaitStartIntcMedia_EvCShellResp");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    SilmAgHandlerWork().m_interceptAsked = true;  // the interception this state waits for
    try {
        sUceCshResp response{};
        SilmAgGetEventPayload(event, response);
        SilmAgSessionAgent().resetExtCircuitInfo();
        return SilmAgContinueCheckMonitorRequest_waitShellStartResp(response, d);
    } catch (const SilmException& e) {
        circuitCstaCompleted(d);
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgCheckMonWaitStartIntcMedia_EvInfoResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgCheckMonWaitStartIntcMedia_EvInfoResp");
    return circuitWhileIntercepting(event, circuitDistributor(distributor), true);
}

int SilmAgCheckMonWaitStartMediaDone_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgCheckMonWaitStartMediaDone_EvCallEnd");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        circuitCstaCompleted(d);
        if (SilmAgSendStopIntcptMedia(d, kStopAtCallEnd) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send Stop Intercepting Media request");
        return SilmTerminatingWaitStopMediaDone;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgStartMonWaitStartIntcMedia_EvCShellResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgStartMonWaitStartIntcMedia_EvCShellResp");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        sUceCshResp response{};
        SilmAgGetEventPayload(event, response);
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        agent.resetExtCircuitInfo();
        if (agent.getPendingResponseDest().m_model == CSILM_OD_model_id)
            return SilmAgContinueOnDemandMonitorRequest_waitShellStartResp(response, d);
        return SilmAgContinueContMonitorRequest_waitShellStartResp(response, d);
    } catch (const SilmException& e) {
        e.Log();
        // The interception started (or not) for a request that now fails: not wanted.
        if (SilmAgSendStopIntcptMedia(d, 0) == SILM_RC_SUCCESS) SilmTraceWarning("Stopping the unwanted interception.");
        return circuitStartFailed(d);
    }
}

int SilmAgStartMonWaitStartMediaDone_EvInfoResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAgStartMonWaitStartMediaDone_EvInfoResp");
    return circuitWhileIntercepting(event, circuitDistributor(distributor), false);
}

int SilmAgStartMonWaitStartMediaDone_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmAgStartMonWaitStartMediaDone_EvCallEnd");
    UceDistributor* d = circuitDistributor(distributor);
    SilmAgBeginHandlerWork();
    try {
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        cSilmCstaInfoSilmCompleted completed;
        if (SilmCstaInterface::raise(completed, d, true) == 0) SilmTraceError("Unable to send cstaInfo");
        cSilmSuspendEv suspend;
        suspend.populate(SILM_SUSPEND_CALL, agent.retrieveContactInfo(), SilmNullContextId);
        suspend.setDestination(agent.getPendingResponseDest());
        if (SilmMWCIInterface::send(suspend) != SILM_RC_SUCCESS) SilmTraceError("FAILED to send Suspend to the supervisor");
        if (SilmAgSendStopIntcptMedia(d, kStopAtCallEnd) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send Stop Intercepting Media request", SILM_EXC_CIRCUIT_DELETE);
        return SilmTerminatingWaitStopMediaDone;
    } catch (const SilmException& e) {
        return SilmAgUntaggedExceptionHandler::handle(d, e);
    }
}

int SilmAgStartMonWaitStartMediaDone_EvCShellRespError(void* event, void* distributor)
{
    SilmTraceWarning("SilmAgStartMonWaitStartMediaDone_EvCShellRespError");
    sUceCshError error{};
    SilmAgGetEventPayload(event, error);
    if (error.m_errorCode != kCshNotCreated) return -1;
    SilmTraceWarning("Conference shell has not been created correctly");
    return circuitStartFailed(circuitDistributor(distributor));
}
}  // namespace silmService
