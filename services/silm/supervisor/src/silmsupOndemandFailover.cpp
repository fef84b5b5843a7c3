// The on-demand supervisor after a fail-over of the call: the session is not
// resumed on this node; the supervisor's entry and port go and the call is
// released (cause 41, reason 40). Media requests and toggle keys of the
// supervisor's phone are refused meanwhile. The port removal is guarded by
// the supervisor timer's 4,000 ms: its expiry releases the call as the
// answer would.
#include <cstring>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceBaseMsg.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCommon.h"
#include "silmsupFailover.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr int32_t kFailoverReleaseCause = 41;
constexpr int32_t kFailoverReleaseReason = 40;
constexpr int32_t kAssociatorReleaseAckPending = 7;

SilmODSupervisorFailoverContext& failover()
{
    auto* context = dynamic_cast<SilmODSupervisorFailoverContext*>(m_gpSilmSupervisorContext);
    if (context == nullptr) throw SilmException("No on demand fail-over context is loaded");
    return *context;
}

void stopRequestTimer()
{
    if (SilmSupFailoverSvcData* data = failover().getSilmOdFailoverSvcData(); data != nullptr)
        if (SilmIsTimerRunning(data->requestTimer())) SilmStopTimer(data->requestTimer());
}

int releaseCall(void* distributor)
{
    stopRequestTimer();
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (UceRWcontext != nullptr && UceRWcontext->getASstate() == kAssociatorReleaseAckPending) {
        SilmRaiseReleaseEvent(d, 3, EvUCEReleaseAckA);
        return 0;
    }
    SilmTraceInfo("Releasing the call.");
    SilmRequestServiceRelease(d, kFailoverReleaseCause, kFailoverReleaseReason);
    return 0;
}

int mwciMessage(void* event, void* distributor)
{
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(static_cast<UceEvent*>(event), size);
    if (data == nullptr) {
        SilmTraceError("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        return -1;
    }
    if (static_cast<int32_t>(data->m_multiWayCallInfoType) != UCE_MWCI_TOGGLE_KEY)
        return SilmOdFailoverDeleteSSAL(distributor);
    SilmOdAnswerToggleKeyIdle(data, size, SilmSupDistributorOf(distributor));
    SilmTraceInfo("Rejecting toggle requests in failover.");
    failover().consumeMessage = true;
    return -1;
}
}  // namespace

int SilmOdFailoverDeleteSSAL(void* distributor)
{
    SilmODSupervisorFailoverContext& context = failover();
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeOnDemSupervisor(context.getSupervisorDn(), context.getSsalConfId(), handle);
    return SilmSupFailoverStoreAsked(rc, handle, context.getSilmOdFailoverSvcData(), SILM_OD_WAIT_SSAL_RESP,
                                     SilmOdFailoverDeletePortFromCirquit, distributor);
}

int SilmOdFailoverDeletePortFromCirquit(void* distributor)
{
    cSilmRemovePortFromCirquitMediaServerReq request;
    request.setResponseRequired(true);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    if (SilmSupFailoverSvcData* data = failover().getSilmOdFailoverSvcData(); data != nullptr) {
        if (SilmIsTimerRunning(data->requestTimer())) SilmStopTimer(data->requestTimer());
        if (!SilmStartTimer(CSILM_OD_model_id, SILM_OD_SUPERVISOR_TIMER_EVENT, data->requestTimer(),
                            SILM_OD_MS_TIMER_MS))
            SilmTraceWarning("MS_REQUEST_TIMER could not be started");
    }
    return SILM_OD_WAIT_MS_RESP;
}

int SilmOdFailover_EvUnexpected(void*, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_EvUnexpected");
    return SilmOdFailoverDeleteSSAL(distributor);
}

int SilmOdFailover_Active_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_Active_EvMWCInfo");
    return mwciMessage(event, distributor);
}

int SilmOdFailover_Suspended_EvMWCInfo(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_Suspended_EvMWCInfo");
    return mwciMessage(event, distributor);
}

int SilmOdFailover_EvReleaseAckA(void*, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_EvReleaseAckA");
    failover().consumeMessage = true;
    return SilmOdFailoverDeleteSSAL(distributor);
}

int SilmOdFailover_WaitSSALResp_EvSSALResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_WaitSSALResp_EvSSALResp");
    return SilmSupFailoverStoreAnswered(true, event, failover().getSilmOdFailoverSvcData(), false,
                                        SilmOdFailoverDeletePortFromCirquit, distributor);
}

int SilmOdFailover_WaitSSALResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_WaitSSALResp_EvTimeout");
    return SilmSupFailoverStoreAnswered(false, event, failover().getSilmOdFailoverSvcData(), false,
                                        SilmOdFailoverDeletePortFromCirquit, distributor);
}

int SilmOdFailover_WaitMSResp_EvMSResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdFailover_WaitMSResp_EvMSResp");
    SilmTraceInfo(SilmOdMsAnswerOf(event).m_success != 0 ? "MS Response success." : "MS response failure.");
    return releaseCall(distributor);
}

int SilmOdFailover_WaitMSResp_EvTimeout(void*, void* distributor)
{
    SilmTraceWarning("SilmOdFailover_WaitMSResp_EvTimeout: the port removal was not answered");
    return releaseCall(distributor);
}
}  // namespace silmService
