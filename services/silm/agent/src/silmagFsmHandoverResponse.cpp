// The session's wait for a hand-over answer (silmagHandoverResponse.h).
#include "silmagHandoverResponse.h"

#include <memory>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{
constexpr int32_t kCompletionFailure = 1;
constexpr int32_t kCompletionDone = 4;

void stopMessageTimer()
{
    SilmAgentSvcContext& c = context();
    SilmStopTimer(c.area().m_msgTimerId);
    c.area().m_msgTimerId = {};
}

int complete(void* distributor, int32_t code, bool bargeIn)
{
    cSilmFsmData data;
    data.populate(dist(distributor), code, bargeIn);
    SilmAgLegRoutines().monitorRequestComplete(data);
    return leg::kSessionWaitForRequest;
}

// The supervisor's request ends refused: its answer, the CSTA side told that
// monitoring is over, the request completed as failed.
int refuse(void* distributor, int32_t code, const sSilmSendRecvInfo& dest)
{
    if (SilmMWCIInterface::buildAndSendMonitorResp(code, context().getmodelId(), dest) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED sending BeginConfResp");
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(dist(distributor), true) != SILM_RC_SUCCESS)
        SilmTraceError("Unable to send CSTA Info SilmCompleted");
    return complete(distributor, kCompletionFailure, false);
}
} // namespace

int SilmWaitHandoverResponse_EvHandoverResp(void* ev, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvHandoverResp");
    sSilmSendRecvInfo dest{};
    try {
        stopMessageTimer();
        SilmAgentSvcContext& c = context();
        dest = c.getPendingResponseDest();
        const int32_t monitorType = SilmGetMonitorTypeFromSupervisorModel(c.area().m_pendingRspModel);
        auto* local = static_cast<SilmAgSvcEvent*>(event(ev));
        cSilmHandoverRespEv resp(reinterpret_cast<const sUceMWCInfo*>(local->get_data()), SILM_MWCI_DATA_SIZE);
        if (resp.getRespCode() != CSILM_SUCCESS) {
            SilmTraceInfo("Rejecting request due to unstable call");
            if (SilmMWCIInterface::buildAndSendMonitorResp(resp.getRespCode(), c.getmodelId(), dest) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending BeginConfResp");
            if (SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(dist(distributor), true) != SILM_RC_SUCCESS)
                SilmTraceError("Unable to send CSTA Info SilmCompleted");
            return complete(distributor, kCompletionFailure, false);
        }
        if (monitorType == 3) {
            if (SilmAgLegRoutines().sendStartMonitorResp(CSILM_SUCCESS, 3, dest) != SILM_RC_SUCCESS)
                throw SilmException("FAILED sending BeginConfResp message");
            return complete(distributor, kCompletionDone, true);
        }
        if (monitorType != 1 && monitorType != 2) throw SilmException("Unknown monitor type");
        return SilmAgLegRoutines().acceptedHandover(monitorType, dest, dist(distributor));
    } catch (const SilmException& e) {
        e.Log();
        cSilmCstaInfoSilmCompleted completed;
        if (SilmCstaInterface::raise(completed, dist(distributor), true) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED raising cstaInfo Completed.");
        if (m_gpSilmAgentSvcContext != nullptr &&
            SilmMWCIInterface::buildAndSendMonitorResp(CSILM_MONITOR_NOT_ALLOWED, m_gpSilmAgentSvcContext->getmodelId(),
                                                       dest) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED sending BeginConfResp");
    }
    return complete(distributor, kCompletionFailure, false);
}

int SilmWaitHandoverResponse_EvCallEnd(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvCallEnd");
    try {
        stopMessageTimer();
        SilmAgentSvcContext& c = context();
        if (SilmMWCIInterface::buildAndSendMonitorResp(CSILM_UNSTABLE_CALL, c.getmodelId(), c.getPendingResponseDest()) !=
            SILM_RC_SUCCESS)
            SilmTraceError("FAILED sending BeginConfResp");
    } catch (const SilmException& e) {
        e.Log();
    }
    cSilmFsmData data;
    data.populate(dist(distributor), kCompletionDone, false);
    SilmAgLegRoutines().endResponse(data);
    return leg::kSessionWaitForRequest;
}

// No answer before the timer expired: no context has taken the call over,
// so the supervisor is refused as for an unstable call.
int SilmWaitHandoverResponse_EvMsgTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmWaitHandoverResponse_EvMsgTimeout");
    sSilmSendRecvInfo dest{};
    try {
        stopMessageTimer();
        dest = context().getPendingResponseDest();
    } catch (const SilmException& e) {
        e.Log();
    }
    SilmTraceWarning("No hand-over response in time: the request is refused.");
    return refuse(distributor, CSILM_UNSTABLE_CALL, dest);
}
} // namespace silmService
