// The media cells of the machine while the circuit is built and while it is
// connected: a party's media information and the media server's answers.
#include "CshMediaHandlers.h"

#include "CshBandwidth.h"
#include "CshFsm.h"
#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshProcedures.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "UceCmnUtils.h"
#include "UceEvent.h"

namespace
{
// The side a request kind names: within each family the B kind follows the A
// kind; the families start on odd kinds below play music on hold (23) and on
// even kinds above it.
int sideOfKind(int kind)
{
    const bool odd = kind % 2 == 1;
    return (kind < MS_CSH_CONF_PLAY_MOH) == odd ? CSH_SIDE_A : CSH_SIDE_B;
}

bool pendingIsOffer()
{
    return CheckDefReq(CshPCData->m_pendingMediaInfo.m_body) || CheckHoldReq(CshPCData->m_pendingMediaInfo.m_body);
}

int pendingSide() { return MediaCallSide(CshPCData->m_pendingMediaEvId); }

bool pendingExists()
{
    return CshPCData->m_pendingMediaEvId == EvCshMediaInfoA || CshPCData->m_pendingMediaEvId == EvCshMediaInfoB;
}

// The media information of a party while the circuit is built or in place.
int mediaInfo(void* event, UceDistributor* d, bool start)
{
    const UceCallEvent& ev = CshCallEventOf(event);
    const int s = MediaCallSide(ev.get_event_id());
    CSH_TRACE("%s: %s", start ? "CshHandleMediaInfoStart" : "CshHandleMediaInfo", CshEventIdToStr(ev.get_event_id()));
    const bool mohActive = CshMohServiceActive(d, s);
    if (mohActive) CSH_TRACE("CshHandleMediaInfo: subscriber with moh svc active");
    StorePendingMediaInfoData(ev);
    StorePendingMediaInfoEvId(ev.get_event_id());
    if (!start && CheckMediaInfoForConference(ev)) {
        CshHandleMediaInfoForConference(ev, d);
        return CshHandleMediaServerQueue(d, false);
    }
    RestoreOrigSDP(s);
    const sCshQueues* q = CshPCData.queues();
    CSH_TRACE("Debug: Check that MSReq queue is empty. Queue elements %d",
              q != nullptr ? static_cast<int>(q->m_msRequests.size()) : 0);
    eCshErrorCode error = CshErrSuccess;
    if (CheckDefReq(ev))
        CshHandleDefReq(ev, d);
    else if (CheckDefAck(ev))
        CshHandleDefAck(ev, d);
    else if (CheckDefNack(ev))
        CshHandleDefNack(ev, d, error);
    else if (CheckHoldReq(ev) && isMediaSendOnly(s) && !mohActive)
        CshHandleDefReq(ev, d);
    else if (CheckHoldReq(ev))
        CshHandleHoldReq(ev, d);
    else if (CheckHoldAck(ev))
        CshHandleHoldAck(ev, d);
    else if (CheckHoldNack(ev))
        CshHandleHoldNack(ev, d);
    if (error != CshErrSuccess) return CshStopInterceptionOnError(d, error);
    return CshHandleMediaServerQueue(d, start);
}

// A send-only answer for port `x`: active, its SDP send-only, and the
// conference's SDP put into the call context for the other side, then `x`.
void sendOnlyDone(int x)
{
    CshPCData.setCnfPortStatus(x, CshPortActive);
    ModifySDPSendOnly(x);
    ReplaceSDPinUCEctxFromMSctx(OtherCallSide(x), 0);
    ReplaceSDPinUCEctxFromMSctx(x, 0);
}
// The answers both series take alike: a port added, modified with SDP, made
// send-only or deleted. False for any other request.
bool portAnswered(int kind, int x, UceDistributor* d)
{
    switch (kind) {
    case MS_CSH_ADD_CONF_A:
    case MS_CSH_ADD_CONF_B:
    case MS_CSH_ADD_CONF_A_SDP:
    case MS_CSH_ADD_CONF_B_SDP:
        CshPCData.setCnfPortStatus(x, kind <= MS_CSH_ADD_CONF_B ? CshPortDefInProgress : CshPortInactive);
        SendWhisperInfoToOwner(x, d);
        return true;
    case MS_CSH_MODIFY_CONF_A_SDP:
    case MS_CSH_MODIFY_CONF_B_SDP:
        CshPCData.setCnfPortStatus(x, CshPortActive);
        return true;
    case MS_CSH_MODIFY_CONF_A_SENDONLY:
    case MS_CSH_MODIFY_CONF_B_SENDONLY:
        sendOnlyDone(x);
        return true;
    case MS_CSH_DELETE_CONF_A:
    case MS_CSH_DELETE_CONF_B:
        CshPCData.setCnfPortStatus(x, CshPortNone);
        return true;
    default:
        return false;
    }
}
// A failed media-server answer: the held media information goes on without
// the circuit, with its party's own SDP. An offer goes to the other party as
// it was; an answer while building is replaced by the offer it answered, sent
// to the other side; an answer once connected goes on and the other side is
// asked for new media.
void pendingGoesOnWithoutCircuit(UceDistributor* d, bool building, int32_t error)
{
    CSH_TRACE_WARN("Media Server response unsuccessful. Error code %d", error);
    if (!pendingExists()) return;
    const int p = pendingSide();
    if (pendingIsOffer()) {
        ReraiseOrigMediaInfo(p, d);
    } else if (building) {
        ReplacePendingMediaDataWithOrigRequestMediaData();
        CshPCData->m_pendingMediaEvId = OtherCallSide(p) == CSH_SIDE_A ? EvCshMediaInfoA : EvCshMediaInfoB;
        ReraiseOrigMediaInfo(OtherCallSide(p), d);
    } else {
        const uint8_t* body = CshPCData->m_pendingMediaInfo.m_body;
        const bool answer = CheckDefAck(body) || CheckHoldAck(body);
        RaisePendingMediaInfo(p, d);
        if (answer) StartRenegotiation(d, OtherCallSide(p));
    }
}
} // namespace

int CshHandleMediaInfoStart(void* event, void* d) { return mediaInfo(event, CshDistributorOf(d), true); }

int CshHandleMediaInfo(void* event, void* d) { return mediaInfo(event, CshDistributorOf(d), false); }

int CshHandleMsRespABSideStart(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleMsRespABSideStart");
    const UceCallEvent& ev = CshCallEventOf(event);
    const auto resp = ev.data_as<sMediaSrvrResp>();
    if (resp.m_success != 1) {
        pendingGoesOnWithoutCircuit(d, true, resp.m_errorCode);
        return CshStopInterceptionOnError(d, CshErrStartFailed);
    }
    const int kind = resp.m_serviceIndex;
    CSH_TRACE("Request %s succesfull", CshMSReqToStr(kind));
    bool start = true;
    bool sendOnly = false;
    const int x = sideOfKind(kind);
    switch (kind) {
    case MS_CSH_CREATE_CONF_A:
    case MS_CSH_CREATE_CONF_B:
        StoreCnfFromMSResp(ev);
        CshPCData.setCnfPortStatus(x, CshPortDefInProgress);
        SendWhisperInfoToOwner(x, d);
        if (uceCheckRmEnabledSwitchwide()) {
            SendRequestToIRM(d, x);
            return CshWaitIrmRespABSideStart;
        }
        return CshWaitMediaInfoABStart;
    case MS_CSH_MODIFY_CONF_A:
    case MS_CSH_MODIFY_CONF_B:
        CshPCData.setCnfPortStatus(x, CshPortActive);
        CshPCData.setPartyPortStatus(x, CshPortActive);
        start = false;
        break;
    case MS_CSH_MODIFY_CONF_A_INACTIVE_SDP:
    case MS_CSH_MODIFY_CONF_B_INACTIVE_SDP:
        CshPCData.setCnfPortStatus(x, CshPortInactive);
        start = false;
        break;
    default:
        if (!portAnswered(kind, x, d)) CSH_TRACE_ERROR("Wrong request %d while starting interception", kind);
        sendOnly = kind == MS_CSH_MODIFY_CONF_A_SENDONLY || kind == MS_CSH_MODIFY_CONF_B_SENDONLY;
        break;
    }
    if (CshPCData.AllPortsActive() && !sendOnly) start = false;
    if (!start && CshPCData->m_responsePending != 0) {
        // The owner check warns itself when the table has no room; the
        // start is answered with 0 all the same.
        CshPCData.CheckAndAddOwner(CshPCData->m_requestor, CshPCData->m_requestFlags);
        SendConfShellResponse(d, CshPCData->m_requestor, CshRespStart, CshErrSuccess);
    }
    return CshHandleMediaServerQueue(d, start);
}

int CshHandleMsRespConnected(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleMsRespConnected");
    const UceCallEvent& ev = CshCallEventOf(event);
    const auto resp = ev.data_as<sMediaSrvrResp>();
    if (resp.m_success != 1) {
        pendingGoesOnWithoutCircuit(d, false, resp.m_errorCode);
        return CshStopInterceptionOnError(d, CshErrReleasing);
    }
    const int kind = resp.m_serviceIndex;
    CSH_TRACE("Request %s succesfull", CshMSReqToStr(kind));
    const int x = sideOfKind(kind);
    switch (kind) {
    case MS_CSH_CREATE_CONF_A_SDP:
    case MS_CSH_CREATE_CONF_B_SDP:
        CshPCData.setCnfPortStatus(x, CshPortActive);
        StoreCnfFromMSResp(ev);
        SendWhisperInfoToOwner(x, d);
        break;
    case MS_CSH_MODIFY_CONF_A:
    case MS_CSH_MODIFY_CONF_B:
        CshPCData.setCnfPortStatus(x, CshPortActive);
        break;
    case MS_CSH_MODIFY_CONF_A_INACTIVE:
    case MS_CSH_MODIFY_CONF_B_INACTIVE:
    case MS_CSH_MODIFY_CONF_A_INACTIVE_SDP:
    case MS_CSH_MODIFY_CONF_B_INACTIVE_SDP:
        CshPCData.setCnfPortStatus(x, CshPortInactive);
        break;
    case MS_CSH_MODIFY_CONF_A_SDP_MOH:
    case MS_CSH_MODIFY_CONF_B_SDP_MOH:
        CshPCData.setCnfPortStatus(x, CshPortActive);
        ModifySDPForMOH(x);
        ReplaceSDPinUCEctxFromMSctx(OtherCallSide(x), 0);
        ChangePendingMediaInfoMOH(OtherCallSide(x));
        break;
    case MS_CSH_RELEASE_CONF:
        CshPCData.setOwnCnf(false);
        return CshStopInterceptionDone(d);
    case MS_CSH_RELEASE_CONF_REVERT_A:
    case MS_CSH_RELEASE_CONF_REVERT_B:
        CshPCData.setOwnCnf(false);
        return CshRevertInProgress(d, kind == MS_CSH_RELEASE_CONF_REVERT_A ? CSH_SIDE_A : CSH_SIDE_B);
    default:
        if (!portAnswered(kind, x, d)) CSH_TRACE_ERROR("Wrong request %d", kind);
        break;
    }
    return CshHandleMediaServerQueue(d, false);
}
