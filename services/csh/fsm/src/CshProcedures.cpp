// Start and end of an interception, and the media-server request queue.
#include "CshProcedures.h"

#include "CshBandwidth.h"
#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "UceCmnUtils.h"
#include "UceDistributor.h"
#include "UceServiceHost.h"
#include "sdpNegotiatorTypes.h"

namespace
{
eCshRespType storedResponseType()
{
    if (CshPCData->m_requestKind == CSH_REQ_START) return CshRespStart;
    if (CshPCData->m_requestKind == CSH_REQ_STOP) return CshRespStop;
    return CshRespNone;
}

int16_t shellState(UceDistributor* distributor)
{
    UceServiceHost* host = distributor != nullptr ? distributor->get_feature_segment() : nullptr;
    return host != nullptr ? host->get_service_state(CSH_SVC_ID) : static_cast<int16_t>(CshIdle);
}

// Every port of the circuit exists, both parties' media is known and
// nothing waits for an answer.
bool circuitStands()
{
    for (int side : {CSH_SIDE_A, CSH_SIDE_B})
        if (CshPCData.isCnfPortState(side, CshPortNone) || CshPCData.isPartyState(side, CshPortNone)) return false;
    return CshPCData.AllPortsStable();
}

bool mohApplied() { return (CshPCData->m_shellFlags & (CSH_FLAG_MOH_TO_A | CSH_FLAG_MOH_TO_B)) != 0; }
} // namespace

int CshStartInterception(UceDistributor* distributor, int side)
{
    CSH_TRACE("StartInterception");
    if (!RegisterForMediaPreprocessing(distributor)) {
        CSH_TRACE_ERROR("Registration failed!!");
        return CshStopInterceptionOnError(distributor, CshErrStartFailed);
    }
    SendMediaServerReq(distributor, side == CSH_SIDE_B ? MS_CSH_CREATE_CONF_B : MS_CSH_CREATE_CONF_A, true,
                       MS_CONN_MODE_SENDRECV);
    return CshWaitMSRespABSideStart;
}

int CshStopInterceptionOnError(UceDistributor* distributor, eCshErrorCode code)
{
    CSH_TRACE("CshStopInterceptionOnError");
    if (CshPCData.isValid()) {
        if (CshPCData->m_ownCnf != 0 && UceRWcontext != nullptr && UceRWcontext->isMediaServerActive())
            SendMediaServerReq(distributor, MS_CSH_RELEASE_CONF, false, MS_CONN_MODE_SENDRECV);
        if (CshPCData->m_pendingMediaEvId != EvCshNull) RaisePendingMediaInfo(distributor);
        if (CshPCData->m_responsePending != 0)
            SendConfShellResponse(distributor, CshPCData->m_requestor, storedResponseType(), code);
        for (sCshOwner& owner : CshPCData->m_owners)
            if (owner.m_model != 0) {
                SendConfShellError(distributor, owner.m_model, code);
                owner = sCshOwner{};
            }
        EmptyQueue(distributor);
    } else {
        CSH_TRACE_WARN("Failover scenario release MS circuit according to state..");
        if (ConfShellInterceptingMediaState(shellState(distributor)))
            SendMediaServerReq(distributor, MS_CSH_RELEASE_CONF, false, MS_CONN_MODE_SENDRECV);
    }
    DeRegisterForMediaPreprocessing(distributor);
    CshPCData.ClearPCData();
    return CshInit;
}

int CshStopInterceptionDone(UceDistributor* distributor)
{
    if (CshPCData->m_responsePending != 0)
        SendConfShellResponse(distributor, CshPCData->m_requestor, CshRespStop, CshErrSuccess);
    DeRegisterForMediaPreprocessing(distributor);
    EmptyQueue(distributor);
    CshPCData.ClearPCData();
    return CshInit;
}

int CshHandleMediaServerQueue(UceDistributor* distributor, bool start)
{
    CSH_TRACE("CshHandleMediaServerQueue, start %s", start ? "true" : "false");
    const eMSReqIndex kind = TakeMediaServerReq();
    if (kind == MS_CSH_NONE) {
        CSH_TRACE("No events in MSReq queue.");
        return ChsEndMSModifications(distributor, start);
    }
    CSH_TRACE("Next MediaServer Request: %s", CshMSReqToStr(kind));
    if (isDummyMSreq(kind)) return CshHandleDummyMSReq(distributor, kind, start);
    SendMediaServerReq(distributor, kind, true, MS_CONN_MODE_SENDRECV);
    if (start) return CshWaitMSRespABSideStart;
    return mohApplied() ? CshWaitMSRespMOH : CshWaitMSRespConnected;
}

int CshHandleDummyMSReq(UceDistributor* distributor, eMSReqIndex kind, bool start)
{
    const int side = (kind - MS_CSH_DUMMY_START_IRM_A_REQ) % 2 == 0 ? CSH_SIDE_A : CSH_SIDE_B;
    switch (kind) {
    case MS_CSH_DUMMY_START_IRM_A_REQ:
    case MS_CSH_DUMMY_START_IRM_B_REQ:
        if (!uceCheckRmEnabledSwitchwide()) return CshWaitMediaInfoABStart;
        CSH_TRACE("Check MS SDP with A - SIDE IRM and go to state CshWaitIrmRespABSideStart");
        SendRequestToIRM(distributor, side);
        return CshWaitIrmRespABSideStart;
    case MS_CSH_DUMMY_UPDATESECURITY_ASIDE:
    case MS_CSH_DUMMY_UPDATESECURITY_BSIDE:
        CheckPendingMediaSecurity(side);
        break;
    case MS_CSH_DUMMY_CHANGE_SENDONLY_A_SDP:
    case MS_CSH_DUMMY_CHANGE_SENDONLY_B_SDP:
        ModifySDPSendOnly(side);
        break;
    case MS_CSH_DUMMY_UCECONTEXT_A_SDP:
    case MS_CSH_DUMMY_UCECONTEXT_B_SDP:
        ReplaceSDPinUCEctxFromMSctx(side, 0);
        break;
    default:  // 42, 43
        ReplaceSDPinUCEctxFromMSctx(side, SDP_MODE_INACTIVE);
        break;
    }
    return CshHandleMediaServerQueue(distributor, start);
}

int ChsEndMSModifications(UceDistributor* distributor, bool start)
{
    CSH_TRACE("Check and raise pending media info");
    RaisePendingMediaInfo(distributor);
    if (CshPCData.isCnfPortState(CSH_SIDE_A, CshPortNone) && CshPCData.isCnfPortState(CSH_SIDE_B, CshPortNone))
        return CshStartWithMedia;
    if (start && !circuitStands()) return CshWaitMediaInfoABStart;
    if (start) {
        // Both parties' media settled on a circuit whose ports both exist
        // (a held call: no port becomes active by a modification, so the
        // start would never be answered): the circuit stands.
        CSH_TRACE("All ports stable while starting: the circuit stands");
        if (CshPCData->m_responsePending != 0) {
            CshPCData.CheckAndAddOwner(CshPCData->m_requestor, CshPCData->m_requestFlags);
            SendConfShellResponse(distributor, CshPCData->m_requestor, CshRespStart, CshErrSuccess);
        }
    }
    if (mohApplied()) return CshHoldingForMOH;
    return CshConnected;
}

int CshRenegotiationRefused(UceDistributor* distributor, int side, eCshErrorCode code)
{
    if (CshRetryRenegotiation(distributor, side) != CshRetryGiveUp) return CSH_KEEP_STATE;
    return CshStopInterceptionOnError(distributor, code);
}
