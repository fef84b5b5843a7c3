// A barge-in or whisper supervisor's request on the agent's call, and the
// whisper information of the leg (silmagEvFsmHandlers.h).
//
// The first whisper on a call whose media is on a lawful-interception
// circuit waits: the request is queued, the interception service asked to
// terminate, and the monitoring restarted on the session's own circuit,
// after which the queued request is taken again.
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagMessageBuilder.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr int32_t kBargeHandoverRequestMs = 500;
constexpr int32_t kWhisperAgentMode = 4;
constexpr int32_t kWhisperSupervisorMode = 1;

void bwSend(cSilmStartMonitorRespEv& resp, const char* failure, eExceptionType type)
{
    if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException(failure, type);
}
// A barge-in: validated, answered (converted code on refusal), completed as a barge-in.
int bwBargeIn(UceDistributor* d, const cSilmStartMonitorReqEv& request, bool active)
{
    cSilmFsmData outcome;
    outcome.populate(d, SILM_FSM_DONE, true);
    cSilmStartMonitorRespEv resp;
    SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(), SILM_MONITOR_BARGE_IN,
                                                      active);
    auto validator = SilmSvcValidator::CreateAgentBargeInReqValidator(d);
    const bool valid = validator->Validate() == 0;
    if (!valid) {
        outcome.setrespCode(SILM_FSM_FAILURE);
        resp.setRespCode(validator->convertValidationResultToSilmRespCode());
    }
    if (valid && !active && SilmIsCurrentContextMerged()) {
        SilmTraceInfo("Sending Handover request.");
        cSilmHandoverReqEv handover;
        if (SilmAgMessageBuilder::SilmAgBuildHandoverReq(handover, SILM_MONITOR_BARGE_IN) == SILM_RC_BUILT &&
            SilmMWCIInterface::send(handover) == SILM_RC_SUCCESS) {
            SilmAgSessionAgent().setPendingResponseDest(request.getSource());
            SilmAgHandlerWork().m_pendingSet = true;
            SilmAgCreateMsgTimer(kBargeHandoverRequestMs);
            return SilmWaitHandoverResponse;
        }
        SilmTraceWarning("FAILED sending Handover Req.");
    }
    bwSend(resp, "FAILED sending BeginConfResp message", SILM_EXC_GENERAL);
    MonitorRequestComplete(outcome);
    return -1;
}
int bwWhisper(UceDistributor* d, const cSilmStartMonitorReqEv& request, bool tagged)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    auto validator = SilmSvcValidator::CreateAgentWhisperReqValidator(
        d, agent.isSet(SILM_AG_F1_AGENT_SUPPORTS_WHISPER), SilmAgContMapKey(), agent.area().m_agentConnectionId,
        agent.isExtCircuitOwnedByClcc());
    cSilmFsmData refused;
    refused.populate(d, SILM_FSM_FAILURE, false);
    if (validator->Validate() != 0) {
        if (SilmMWCIInterface::buildAndSendMonitorResp(validator->convertValidationResultToSilmRespCode(),
                                                       agent.getmodelId(), request.getSource()) != SILM_RC_SUCCESS)
            throw SilmException("Unable to send BeginConfResp", tagged ? SILM_EXC_GENERAL : SILM_EXC_RESUME_CONT_MONITOR);
        MonitorRequestComplete(refused);
        return -1;
    }
    if (SilmAgHasWhisperSupervisors())
        return tagged ? SilmAgProcessNthWhisperReq_Tagged(d, request) : SilmAgProcessNthWhisperReq_Untagged(d, request);
    return tagged ? SilmAgProcessFirstWhisperReq_Tagged(d, request) : SilmAgProcessFirstWhisperReq_Untagged(d, request);
}
int bwFirstWhisper(UceDistributor* d, const cSilmStartMonitorReqEv& request, bool tagged)
{
    const int32_t restart = SilmAgCircuitRestartRequiredForWhisper();
    if (restart != SILM_RESTART_ES_CIRCUIT) SilmAgCheckAndSendReleaseLeasNotification();
    if (restart != SILM_RESTART_NONE) {
        // Taken again once the restart has brought the session's own circuit;
        // a restart that could not be asked for is answered here, not queued.
        const int next = SilmAgRestartForWhisper(d, restart, request, tagged);
        if (next != -1) SilmAgSessionAgent().eventQueued = true;
        return next;
    }
    cSilmStartMonitorRespEv resp;
    SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(), SILM_MONITOR_WHISPER,
                                                      true);
    bwSend(resp, "Unable to send BeginConfResp", SILM_EXC_RESUME_CONT_MONITOR);
    if (SilmAgSendModifyBridgeRequest(d, kWhisperAgentMode, kWhisperSupervisorMode) != SILM_RC_SUCCESS)
        throw SilmException("Cannot send ModifyBridge request", SILM_EXC_BRIDGE_MODIFY);
    return tagged ? SilmTagInMonWaitModifyBridgeActiveResp : SilmNoTagInMonWaitModifyBridgeActiveResp;
}
int bwNthWhisper(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    cSilmStartMonitorRespEv resp;
    SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, request.getSource(), SILM_MONITOR_WHISPER,
                                                      true);
    bwSend(resp, "Unable to send BeginConfResp", SILM_EXC_RESUME_CONT_MONITOR);
    cSilmFsmData done;
    done.populate(d, SILM_FSM_DONE_NO_CHANGE, false);
    MonitorRequestComplete(done);
    return -1;
}
}  // namespace

int SilmAgProcessBargeInReq_SilmInactive(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessBargeInReq_SilmInactive");
    return bwBargeIn(d, request, false);
}
int SilmAgProcessBargeInReq_SilmActive(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessBargeInReq_SilmActive");
    return bwBargeIn(d, request, true);
}
int SilmAgProcessWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessWhisperReq_Untagged");
    return bwWhisper(d, request, false);
}
int SilmAgProcessWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessWhisperReq_Tagged");
    return bwWhisper(d, request, true);
}
int SilmAgProcessFirstWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstWhisperReq_Untagged");
    return bwFirstWhisper(d, request, false);
}
int SilmAgProcessFirstWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessFirstWhisperReq_Tagged");
    return bwFirstWhisper(d, request, true);
}
int SilmAgProcessNthWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessNthWhisperReq_Untagged");
    return bwNthWhisper(d, request);
}
int SilmAgProcessNthWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request)
{
    SilmTraceInfo("SilmAgProcessNthWhisperReq_Tagged");
    return bwNthWhisper(d, request);
}

void SilmAgProcessWhisperInfo(const cMwcInfoWhisperInfo& whisper, UceDistributor* d)
{
    SilmTraceInfo("Whisper Info Update");
    sCircuitUpdateData update;
    update.m_connectionId = whisper.getConnectionId();
    if (RaiseSilmAgEvent(d, update) != 0) throw SilmException("Failed raising CircuitUpdate event!");
}
}  // namespace silmService
