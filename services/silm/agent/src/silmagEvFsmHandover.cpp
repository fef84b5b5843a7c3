// The session waiting for a merged context's answer to its hand-over
// request (silmagEvFsmHandlers.h). No answer within the message timer is
// taken as an acceptance: the request goes on in this context.
#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmMwciInterface.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagMessageBuilder.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
UceDistributor* hoDistributor(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}
void hoAnswerPending(int32_t code)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (SilmMWCIInterface::buildAndSendMonitorResp(code, agent.getmodelId(), agent.getPendingResponseDest()) !=
        SILM_RC_SUCCESS)
        SilmTraceInfo("FAILED sending BeginConfResp");
}
// The request ends refused: the supervisor answered with `code`, the CSTA
// side told that monitoring is over, the request completed as failed.
int hoRefuse(UceDistributor* d, int32_t code)
{
    SilmTraceInfo("Rejecting request due to unstable call");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (SilmMWCIInterface::buildAndSendMonitorResp(code, agent.getmodelId(), agent.getPendingResponseDest()) !=
        SILM_RC_SUCCESS)
        throw SilmException("FAILED sending BeginConfResp");
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d, true) != SILM_RC_SUCCESS)
        SilmTraceInfo("Unable to send CSTA Info SilmCompleted");
    agent.setPendingResponseDest(SilmNullSendRecvInfo);
    SilmAgCompleteRequest(d, SILM_FSM_FAILURE);
    return SilmWaitForRequest;
}
int hoRequestAccepted(UceDistributor* d, const sSilmSendRecvInfo& pending, int32_t monitorType)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (monitorType == SILM_MONITOR_BARGE_IN) {
        cSilmStartMonitorRespEv resp;
        SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, pending, SILM_MONITOR_BARGE_IN, false);
        if (SilmMWCIInterface::send(resp) != SILM_RC_SUCCESS) throw SilmException("FAILED sending BeginConfResp message");
        cSilmFsmData done;
        done.populate(d, SILM_FSM_DONE, true);
        MonitorRequestComplete(done);
        return SilmWaitForRequest;
    }
    if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();
    if (monitorType == SILM_MONITOR_ON_DEMAND)
        return SilmAgContinueSsalCreate(pending, SilmAgCreateOdSsalEntry(), d);
    if (monitorType != SILM_MONITOR_CONTINUOUS) throw SilmException("Unknown monitor type");
    if (SilmAgSendStartIntcptMedia(d, 0) != SILM_RC_SUCCESS)
        throw SilmException("Unable to send StartInterceptingMedia request!");
    if (SilmAgSendStartMonitorResp(CSILM_SUCCESS, pending, SILM_MONITOR_CONTINUOUS, false) != SILM_RC_SUCCESS)
        throw SilmException("FAILED sending StartMonitorResp message");
    if (SilmAgRequestCircuitInfo(pending) != SILM_RC_SUCCESS) throw SilmException("Unable to send CircuitInfoReq.");
    return SilmStartMonWaitMediaDone;
}
}  // namespace

int SilmWaitHandoverResponse_EvHandoverResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvHandoverResp");
    UceDistributor* d = hoDistributor(distributor);
    try {
        SilmAgCancelMsgTimer();
        SilmAgentSvcContext& agent = SilmAgSessionAgent();
        const sSilmSendRecvInfo pending = agent.getPendingResponseDest();
        const int32_t monitorType = SilmGetMonitorTypeFromSupervisorModel(pending.m_model);
        const uint8_t* data = SilmAgEventData(event);
        if (data == nullptr) throw SilmException("No hand-over answer in the event.");
        cSilmHandoverRespEv response(reinterpret_cast<const sUceMWCInfo*>(data), SILM_MWCI_DATA_SIZE);
        if (response.getRespCode() != CSILM_SUCCESS) return hoRefuse(d, response.getRespCode());
        return hoRequestAccepted(d, pending, monitorType);
    } catch (const SilmException& e) {
        e.Log();
        cSilmCstaInfoSilmCompleted completed;
        if (SilmCstaInterface::raise(completed, d, true) != SILM_RC_SUCCESS) SilmTraceInfo("FAILED raising cstaInfo Completed.");
        hoAnswerPending(CSILM_MONITOR_NOT_ALLOWED);
        SilmAgCompleteRequest(d, SILM_FSM_FAILURE);
    }
    return SilmWaitForRequest;
}

int SilmWaitHandoverResponse_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvCallEnd");
    SilmAgCancelMsgTimer();
    hoAnswerPending(CSILM_UNSTABLE_CALL);
    SilmAgComplete(hoDistributor(distributor), SILM_FSM_DONE, EndResponse);
    return SilmWaitForRequest;
}

int SilmWaitHandoverResponse_EvMsgTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvMsgTimeout");
    UceDistributor* d = hoDistributor(distributor);
    try {
        SilmAgSessionAgent().area().m_msgTimerId = {};  // it has fired
        // No answer in time: the session goes on as if the merged context had
        // accepted, the accepted answer taken next by this state.
        cSilmHandoverRespEv accepted;
        accepted.setRespCode(CSILM_SUCCESS);
        if (RaiseSilmAgEvent(d, EvSilmAgHandoverResp, accepted.getrawData()) != 0)
            throw SilmException("FAILED raising EvSilmAgHandoverResp");
        return -1;
    } catch (const SilmException& e) {
        e.Log();
        hoAnswerPending(CSILM_UNSTABLE_CALL);
        cSilmFsmData failed;
        failed.populate(d, SILM_FSM_FAILURE, true);
        MonitorRequestComplete(failed);
    }
    return SilmWaitForRequest;
}
}  // namespace silmService
