// The bandwidth manager's answers and the revert to a plain two-party call
// once the last owner has stopped.
#include "CshMediaHandlers.h"

#include <cstddef>
#include <cstring>

#include "CshBandwidth.h"
#include "CshFsm.h"
#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshProcedures.h"
#include "CshResponses.h"
#include "UceCmnUtils.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"

namespace
{
// The answer field of the bandwidth manager's answer (its first word of
// type-specific data): non-zero accepted while building, 1 accepted before
// a revert.
int32_t irmAnswer(void* event)
{
    const auto* ev = static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    int32_t v = 0;
    std::memcpy(&v, ev->get_data() + offsetof(sUceMWCInfo, m_mwciSpeData), sizeof v);
    return v;
}

int eventId(void* event) { return static_cast<UceEvent*>(event)->get_event_id(); }

int releaseForRevert(UceDistributor* d, int side)
{
    CshPCData.clearRevertPending();
    if (CshPCData->m_ownCnf != 0)
        SendMediaServerReq(d, side == CSH_SIDE_B ? MS_CSH_RELEASE_CONF_REVERT_B : MS_CSH_RELEASE_CONF_REVERT_A, true,
                           MS_CONN_MODE_SENDRECV);
    return CshWaitMSRespConnected;
}
} // namespace

int CshHandleIRMResp(void* event, void* d)
{
    CSH_TRACE("CshHandleIRMResp");
    const int32_t answer = irmAnswer(event);
    if (answer != 0) return CshWaitMediaInfoABStart;
    CSH_TRACE_WARN("Negative response from IRM %d", answer);
    return CshStopInterceptionOnError(CshDistributorOf(d), CshErrBandwidth);
}

int CshHandleRevert(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleRevert");
    const bool fromA = eventId(event) == EvCshRevertA;
    if (!uceCheckRmEnabledSwitchwide()) return releaseForRevert(d, fromA ? CSH_SIDE_A : CSH_SIDE_B);
    SendRequestToIRMForRevert(d, fromA ? CSH_SIDE_B : CSH_SIDE_A);
    return CshWaitIRMRevert;
}

int CshHandleIRMRespPendingRevert(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleIRMResponsePendingRevert");
    // The answer comes on the side the request went to: the revert is the
    // other side's, and so is the held offer.
    const int reverting = eventId(event) == EvCshIRMRespA ? CSH_SIDE_B : CSH_SIDE_A;
    if (irmAnswer(event) == 1) return releaseForRevert(d, reverting);
    CshPCData.clearRevertRenegotiationInProgress();
    DeQueueMediaInfoDefReq(d, reverting);
    return CshConnected;
}

int CshRevertInProgress(UceDistributor* d, int side)
{
    CSH_TRACE("CshRevertInProgress");
    if (CshPCData->m_responsePending != 0)
        SendConfShellResponse(d, CshPCData->m_requestor, CshRespStop, CshErrSuccess);
    DeRegisterForMediaPreprocessing(d);
    RegisterForCstaInfo(d);
    DeQueueMediaInfoDefReq(d, side);
    return CshWaitRevertComplete;
}

int CshHandleRevertComplete(void*, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleRevertComplete");
    DeregisterForCstaInfo(d);
    CshPCData.clearRevertRenegotiationInProgress();
    EmptyQueue(d);
    CshPCData.ClearPCData();
    return CshInit;
}
