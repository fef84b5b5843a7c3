// An on-demand supervisor's request on the agent's call, and the refusals
// of the leg states that cannot take one (silmagEvFsmHandlers.h).
#include <cstring>

#include "SilmCstaInfo.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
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
#include "silmagMessageBuilder.h"

namespace silmService
{
namespace
{
constexpr int32_t kOdHandoverRequestMs = 500;
constexpr int32_t kOdCshExternalCircuit = 5;
constexpr uint32_t kOdStopNewIntercept = 1026;

void odPending(const sSilmSendRecvInfo& dest)
{
    SilmAgSessionAgent().setPendingResponseDest(dest);
    SilmAgHandlerWork().m_pendingSet = true;
}
// A store result the request cannot go on with: 29, or one the store never
// names (answered as a general failure rather than left unanswered).
[[noreturn]] void odStoreFailed(int rc)
{
    if (rc == SILM_SSAL_FAILED) throw SilmException("SSAL entry cannot be created!");
    SilmTraceError("Unexpected SSAL result %d.", rc);
    throw SilmException("SSAL entry cannot be created!");
}
void odSend(cSilmStartMonitorRespEv& resp)
{
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("Unable to send BeginConfResp");
}
// The first request once the entry exists (the store said done).
int odEntryCreated(UceDistributor* d, const sSilmSendRecvInfo& source, bool external, bool resumeAtOnce)
{
    SilmTraceInfo("Ssal Returns SUCCESS.");
    cSilmStartMonitorRespEv resp;
    if (external) {
        if (SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, source, SILM_MONITOR_ON_DEMAND,
                                                              true) != SILM_RC_BUILT)
            throw SilmException("FAILED building the BeginConf response");
        odSend(resp);
        if (resumeAtOnce)
            SilmAgResumeFirstOnDemandMonitor(true, d);
        else
            SilmAgCompleteRequest(d, SILM_FSM_DONE);
        return SilmMonitoringActive;
    }
    SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, source, SILM_MONITOR_ON_DEMAND, false);
    if (SilmAgSendStartIntcptMedia(d, 0) != SILM_RC_SUCCESS)
        throw SilmException("Unable to send StartInterceptingMedia request!");
    odSend(resp);
    return SilmStartMonWaitMediaDone;
}
int odEntryWithCircuit(UceDistributor* d, const cSilmStartMonitorReqEv& request, int delayed, int done)
{
    odPending(request.getSource());
    const int rc = SilmAgCreateOdSsalEntry();
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal Returns DELAYED.Wait for SSAL response..");
        return delayed;
    }
    if (rc != SILM_SSAL_DONE) odStoreFailed(rc);
    SilmTraceInfo("Ssal Returns SUCCESS.");
    cSilmStartMonitorRespEv resp;
    if (SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(),
                                                          SILM_MONITOR_ON_DEMAND, true) != SILM_RC_BUILT)
        throw SilmException("Unable to build the response message!");
    odSend(resp);
    SilmAgCompleteRequest(d, SILM_FSM_DONE);
    return done;
}
int odEntry(UceDistributor* d, const cSilmStartMonitorReqEv& request, bool tagged)
{
    if (SilmAgListenRequestRefused(d, request)) return -1;
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (tagged && !agent.ExtCircuitExists()) silmAgCheckSecurityStatusAndNotify(d, true, true);
    if (SilmAgHasOnDemandSupervisors(false)) return SilmAgProcessNthOnDemandSupervisorReq(d, request);
    return tagged ? SilmAgProcessFirstOnDemandMonitorReq_Tagged(d, request)
                  : SilmAgProcessFirstOnDemandMonitorReq_Untagged(d, request);
}
void odRefuse(const cSilmStartMonitorReqEv& request, eCSilmResponseCode code, uceModelID_t model)
{
    SilmTraceInfo("Processing Monitoring request for monitorType(%s),target Dn(%.16s)",
                  SilmMonitorTypeToString(request.getMonitorType()), request.getTargetDn().m_subDn[0].m_dn);
    cSilmStartMonitorRespEv resp;
    resp.populate(code, model, request.getSource());
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS)
        throw SilmException("SILMAG:processBeginConfReq::FAILED sending MonitorResp message!");
}
}  // namespace

int SilmAgProcessOnDemandMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessOnDemandMonitorReq_Untagged");
    return odEntry(d, request, false);
}

int SilmAgProcessOnDemandMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessOnDemandMonitorReq_Tagged");
    return odEntry(d, request, true);
}

int SilmAgProcessFirstOnDemandMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstOnDemandMonitorReq_Untagged");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (agent.hasBridgeConnection()) return SilmAgProcessFirstOnDemandMonitorReq_InMon(d, request);
    odPending(request.getSource());
    if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();
    const bool external = agent.ExtCircuitExists();
    if (!external) {
        if (SilmCstaInterface::CstaRoutines::buildAndSendSilmInProgress(d, true) != SILM_RC_SUCCESS)
            SilmTraceInfo("Unable to send CSTA Info SilmInProgress");
        if (SilmIsCurrentContextMerged()) {
            SilmTraceInfo("Sending Handover request.");
            cSilmHandoverReqEv handover;
            if (SilmAgMessageBuilder::SilmAgBuildHandoverReq(handover, SILM_MONITOR_ON_DEMAND) == SILM_RC_BUILT) {
                if (SilmMWCIInterface::send(handover) == SILM_RC_SUCCESS) {
                    SilmAgCreateMsgTimer(kOdHandoverRequestMs);
                    return SilmWaitHandoverResponse;
                }
                SilmTraceWarning("FAILED sending Handover Req.");
            }
        }
    }
    SilmTraceInfo("Creating SSAL entry.");
    const int rc = SilmAgCreateOdSsalEntry();
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal Returns DELAYED.Wait for SSAL response..");
        return SilmNoTagWaitSsalCreateResponse;
    }
    if (rc != SILM_SSAL_DONE) odStoreFailed(rc);
    return odEntryCreated(d, request.getSource(), external, false);
}

int SilmAgProcessFirstOnDemandMonitorReq_InMon(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstOnDemandMonitorReq_InMon");
    return odEntryWithCircuit(d, request, SilmNoTagWaitSsalCreateResponse, SilmMonitoringActive);
}

int SilmAgProcessFirstOnDemandMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("ProcessFirstOnDemandMonitorReq_Tagged");
    return odEntryWithCircuit(d, request, SilmTagWaitSsalCreateResponse, SilmTagMonitoringActive);
}

int SilmAgProcessNthOnDemandSupervisorReq(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessNthOnDemandSupervisorReq");
    cSilmStartMonitorRespEv resp;
    if (SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(),
                                                          SILM_MONITOR_ON_DEMAND, true) != SILM_RC_BUILT)
        throw SilmException("FAILED building the BeginConf response");
    odSend(resp);
    SilmAgCompleteRequest(d, SILM_FSM_DONE);
    return -1;
}

int SilmAgContinueOnDemandMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d)
{
    SilmTraceInfo("SilmAgContinueOnDemandMonitorRequest_waitShellStartResp");
    if (response.m_respType != 1) {
        SilmTraceWarning("Resp type is not StartMediaDone but is %d", response.m_respType);
        return -1;
    }
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    agent.area().m_lastCshRespCode = response.m_errorCode;
    if (response.m_errorCode == 0) {
        agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
        SilmAgStoreAgentConnectionId(response.m_connectionId);
        agent.resetExtCircuitInfo();
    } else if (response.m_errorCode == kOdCshExternalCircuit && SilmAgIsExtCircuitActiveOnCall()) {
        SilmCShellInterface::sendStopInterceptingMedia(d, kOdStopNewIntercept);
    } else {
        throw SilmException("FAILED creating the conference circuit.");
    }
    sSilmMediaServerInfo circuit{};
    circuit.m_hasCircuit = 1;
    circuit.m_gwIndex = static_cast<int16_t>(response.m_gwIndex);
    std::memcpy(circuit.m_circuit.m_circuitId, response.m_gwCircuitId, sizeof circuit.m_circuit.m_circuitId - 1);
    const sSilmContactInfo contact = agent.retrieveContactInfo();
    const sSilmSendRecvInfo dest = agent.getPendingResponseDest();
    const sCommonContextId cstaCallId = SilmAgCstaCallIdForMessages();
    SilmAgCheckSecurityAndNotifyWhenResumingMonitors(d);
    const cMsgSubDn prime = SilmAgAgentPrimeDn();
    if (SilmMWCIInterface::buildAndSendResume(circuit, contact, dest, cstaCallId, agent.common().m_callSecurityStatus,
                                              prime, false) != SILM_RC_SUCCESS)
        throw SilmException("FAILED sending Resume message");
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
        SilmTraceInfo("Unable to send CSTA Info SilmCompleted");
    SilmAgCompleteRequest(d, SILM_FSM_DONE);
    return SilmMonitoringActive;
}

int SilmAgContinueSsalCreate(const sSilmSendRecvInfo& source, int rc, UceDistributor* d)
{
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal Returns DELAYED.Wait for SSAL response..");
        return SilmNoTagWaitSsalCreateResponse;
    }
    if (rc != SILM_SSAL_DONE) odStoreFailed(rc);
    return odEntryCreated(d, source, SilmAgSessionAgent().ExtCircuitExists(), true);
}

void ProcessBeginConfReq_EarlyCall(const cSilmStartMonitorReqEv& request)
{
    try {
        odRefuse(request, CSILM_UNSTABLE_CALL, CSILMA_model_id);
    } catch (const SilmException& e) {
        e.Log();
    }
}

void SilmAgProcessMonitorReq_SilmInProgress(const cSilmStartMonitorReqEv& request)
{
    odRefuse(request, CSILM_ERROR_SILM_IN_PROGRESS,
             m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : CSILMA_model_id);
}
}  // namespace silmService
