// A continuous supervisor's request on the agent's call (silmagEvFsmHandlers.h).
#include "SilmCstaInfo.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagMessageBuilder.h"

namespace silmService
{
namespace
{
constexpr int32_t kAgentMode = 2;       // the bridge's connection modes of the two sides
constexpr int32_t kSupervisorMode = 3;
constexpr int32_t kCshCircuitExternal = 5;
constexpr uint32_t kStopNewIntercept = 1026;
constexpr int32_t kHandoverRequestMs = 500;

void contPending(const sSilmSendRecvInfo& dest)
{
    SilmAgSessionAgent().setPendingResponseDest(dest);
    SilmAgHandlerWork().m_pendingSet = true;
}
void contSendResponse(const cSilmStartMonitorReqEv& request, bool withCircuit, const char* failure)
{
    if (SilmAgSendStartMonitorResp(CSILM_SUCCESS, request.getSource(), SILM_MONITOR_CONTINUOUS, withCircuit) !=
        SILM_RC_SUCCESS)
        throw SilmException(failure);
}
void contRequestBridge(UceDistributor* d, const char* failure)
{
    if (SilmAgSendCreateBridgeRequest(d, kAgentMode, kSupervisorMode) != SILM_RC_SUCCESS) throw SilmException(failure);
}
// The shell's answer to the start of interception, common to both continuations.
void contTakeShellStart(const sUceCshResp& response, UceDistributor* d)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.area().m_lastCshRespCode = response.m_errorCode;
    if (response.m_errorCode == 0) {
        SilmAgStoreAgentConnectionId(response.m_connectionId);
        agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
        agent.resetExtCircuitInfo();
    } else if (response.m_errorCode == kCshCircuitExternal && SilmAgIsExtCircuitActiveOnCall()) {
        SilmCShellInterface::sendStopInterceptingMedia(d, kStopNewIntercept);
    } else {
        throw SilmException("FAILED creating the conference circuit.");
    }
}
}  // namespace

bool SilmAgListenRequestRefused(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    auto validator = SilmSvcValidator::CreateAgentSilentMonitorReqValidator(d, SilmAgContMapKey(),
                                                                            agent.getonDemandConfSsalId(),
                                                                            request.getSrcCtxId());
    if (validator->Validate() == 0) return false;
    if (SilmMWCIInterface::buildAndSendMonitorResp(validator->convertValidationResultToSilmRespCode(),
                                                   agent.getmodelId(), request.getSource()) != SILM_RC_SUCCESS)
        throw SilmException("Unable to send BeginConfResp");
    SilmAgCompleteRequest(d, SILM_FSM_FAILURE);
    return true;
}

namespace
{
// The request entry of both kinds: validated, then a further supervisor
// joins the bridge or the first one is set up.
int contEntry(UceDistributor* d, const cSilmStartMonitorReqEv& request, bool tagged)
{
    if (SilmAgListenRequestRefused(d, request)) return -1;
    if (SilmAgSessionAgent().hasBridgeConnection()) return SilmAgProcessNthContinuousSupervisorReq(d, request);
    return tagged ? SilmAgProcessFirstContinuousMonitorReq_Tagged(d, request)
                  : SilmAgProcessFirstContinuousMonitorReq_Untagged(d, request);
}
}  // namespace

int SilmAgProcessContMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessContMonitorReq_Untagged.");
    return contEntry(d, request, false);
}

int SilmAgProcessContMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessContMonitorReq_Tagged");
    return contEntry(d, request, true);
}

int SilmAgProcessFirstContinuousMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstContinuousMonitorReq_Untagged");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();
    if (SilmAgHasOnDemandSupervisors(false)) return SilmAgProcessFirstContinuousMonitorReq_InMon(d, request);
    int next = SilmNoTagWaitCircuitInfoResp;
    agent.area().m_supervisorCircuitInfo = request.getmsCircuitInfo();
    contPending(request.getSource());
    if (!agent.ExtCircuitExists()) {
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmInProgress(d, true) != SILM_RC_SUCCESS)
            SilmTraceInfo("Unable to send CSTA Info SilmInProgress");
        if (SilmIsCurrentContextMerged()) {
            SilmTraceInfo("Sending Handover request.");
            cSilmHandoverReqEv handover;
            if (SilmAgMessageBuilder::SilmAgBuildHandoverReq(handover, SILM_MONITOR_CONTINUOUS) == SILM_RC_BUILT) {
                if (SilmMWCIInterface::send(handover) == SILM_RC_SUCCESS) {
                    SilmAgCreateMsgTimer(kHandoverRequestMs);
                    return SilmWaitHandoverResponse;
                }
                SilmTraceWarning("FAILED sending Handover Req.");
            }
        }
        if (SilmAgSendStartIntcptMedia(d, 0) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send StartInterceptingMedia request!");
        next = SilmStartMonWaitMediaDone;
    }
    contSendResponse(request, false, "Unable to send BeginConfResp");
    if (SilmAgRequestCircuitInfo(request.getSource()) != SILM_RC_SUCCESS) SilmTraceInfo("Unable to send CircuitInfoReq.");
    return next;
}

int SilmAgProcessFirstContinuousMonitorReq_InMon(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstContinuousMonitorReq_InMon");
    cSilmStartMonitorRespEv resp;
    if (SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(),
                                                          SILM_MONITOR_CONTINUOUS, true) != SILM_RC_BUILT)
        throw SilmException("Failed building StartMonitor(CSILM_SUCCESS) Resp.");
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("FAILED sending BeginConfResp message");
    if (!request.getHasCircuit()) {
        if (SilmAgRequestCircuitInfo(request.getSource()) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send CircuitInfoReq.");
        return SilmNoTagWaitCircuitInfoResp;
    }
    SilmAgSessionAgent().area().m_supervisorCircuitInfo = request.getmsCircuitInfo();
    contRequestBridge(d, "Cannot create the bridge");
    return SilmNoTagWaitConfBridgeCreateResponse;
}

int SilmAgProcessFirstContinuousMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstContinuousMonitorReq_Tagged");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.area().m_supervisorCircuitInfo = request.getmsCircuitInfo();
    if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();
    contSendResponse(request, true, "Unable to send BeginConfResp");
    if (agent.area().m_supervisorCircuitInfo.m_hasCircuit != 0) {
        contRequestBridge(d, "Cannot send CreateBridge request");
        return SilmTagWaitConfBridgeCreateResponse;
    }
    SilmTraceInfo("Sending Circuit Info Req");
    if (SilmAgRequestCircuitInfo(request.getSource()) != SILM_RC_SUCCESS) SilmTraceInfo("Unable to send CircuitInfoReq.");
    return SilmTagWaitCircuitInfoResp;
}

int SilmAgProcessNthContinuousSupervisorReq(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessNthContinuousSupervisorReq");
    if (!SilmAgSessionAgent().ExtCircuitExists()) silmAgCheckSecurityStatusAndNotify(d, true, true);
    cSilmStartMonitorRespEv resp;
    if (SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(),
                                                          SILM_MONITOR_CONTINUOUS, true) != SILM_RC_BUILT)
        throw SilmException("FAILED building the BeginConf response");
    resp.setHasCircuit(true);
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("Unable to send BeginConfResp");
    SilmAgCompleteRequest(d, SILM_FSM_DONE);
    return -1;
}

int SilmAgContinueContMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d)
{
    SilmTraceInfo("SilmAgContinueContMonitorRequest_waitShellStartResp");
    if (response.m_respType != 1) {
        SilmTraceWarning("Resp type is not StartMediaDone but is %d", response.m_respType);
        return -1;
    }
    contTakeShellStart(response, d);
    if (SilmAgSessionAgent().area().m_supervisorCircuitInfo.m_hasCircuit != 0) {
        contRequestBridge(d, "FAILED sending request for the conference bridge.");
        return SilmNoTagWaitConfBridgeCreateResponse;
    }
    SilmTraceInfo("Waiting Circuit Info Resp.");
    return SilmNoTagWaitCircuitInfoResp;
}

int SilmAgContinueCheckMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d)
{
    SilmTraceInfo("SilmAgContinueCheckMonitorRequest_waitShellStartResp");
    if (response.m_respType != 1) {
        SilmTraceWarning("Resp type is not StartMediaDone but is %d", response.m_respType);
        return -1;
    }
    contTakeShellStart(response, d);
    const bool onDemand = SilmAgHasOnDemandSupervisors(false);
    if (!SilmAgSuspendOnComplete() && onDemand && SilmAgResumeOdMonitors(d, false) == 0)
        throw SilmException("FAILED to resume on-demand supervisors.", SILM_EXC_RESUME_OD_MONITOR);
    if (SilmAgHasContinuousSupervisors()) {
        if (SilmAgSessionAgent().area().m_supervisorCircuitInfo.m_hasCircuit != 0) {
            contRequestBridge(d, "Unable to send CreateBridge request.");
            return SilmNoTagWaitConfBridgeCreateResponse;
        }
        SilmTraceInfo("Still waiting for Circuit Info Resp...");
        return SilmNoTagWaitCircuitInfoResp;
    }
    if (onDemand) {
        const bool suspend = SilmAgSuspendOnComplete();
        SilmAgCompleteRequest(d, SILM_FSM_DONE);
        return suspend ? SilmMonitoringSuspended : SilmMonitoringActive;
    }
    throw SilmException("No monitors exist.");
}
}  // namespace silmService
