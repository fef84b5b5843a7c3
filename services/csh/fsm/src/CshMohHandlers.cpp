// Music on hold played on the shell's own circuit: the music-on-hold
// service's play request taken over, the media server's answers while the
// music is set up, and the held side's media information meanwhile.
#include "CshMediaHandlers.h"

#include <cstring>

#include "CshFsm.h"
#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshProcedures.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
// The request body the music-on-hold service sends: the item count and five
// items.
constexpr uint32_t kMohRequestSize = CSH_MS_ITEMS_AT + CSH_MS_MAX_ITEMS * CSH_MS_ITEM_SIZE;
static_assert(kMohRequestSize == 3248);

uint32_t mohBit(int side) { return side == CSH_SIDE_B ? CSH_FLAG_MOH_TO_B : CSH_FLAG_MOH_TO_A; }
bool mohTowards(int side) { return (CshPCData->m_shellFlags & mohBit(side)) != 0; }

void putWord(uint8_t* p, uint32_t at, int32_t v) { std::memcpy(p + at, &v, sizeof v); }

void sendMohFailure(UceDistributor* d)
{
    sMediaSrvrResp failed = CshPCData->m_mohResp;
    CreateMOHResponseFailedData(failed);
    SendResponseToMOH(failed, d);
}

// The port of `x` plays the music: the other party's SDP in the call
// context becomes the port's, and the pending media information an answer
// of the hold towards the other side.
void mohPortReady(int x)
{
    ModifySDPForMOH(x);
    ReplaceSDPinUCEctxFromMSctx(OtherCallSide(x), 0);
    ChangePendingMediaInfoMOH(OtherCallSide(x));
}

void closeHold(int x, UceDistributor* d)
{
    if (CshPCData.isPartyState(OtherCallSide(x), CshPortInactive)) CshPCData->m_shellFlags &= ~mohBit(x);
    SendResponseToMOH(CshPCData->m_mohResp, d);
    CshPCData.setMOHPlaying();
    CshPCData.setCnfPortStatus(x, CshPortActive);
}

int sideOfMohKind(int kind)
{
    switch (kind) {
    case MS_CSH_ADD_CONF_B_SDP_MOH:
    case MS_CSH_MODIFY_CONF_B_SDP_MOH:
    case MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD:
    case MS_CSH_DELETE_CONF_B:
        return CSH_SIDE_B;
    default:
        return CSH_SIDE_A;
    }
}
} // namespace

int CshHandleMOHReq(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    const UceCallEvent& ev = CshCallEventOf(event);
    UceEventHandle<UceCallEvent> play;
    play->write_data(0, ev.get_data(), kMohRequestSize);
    uint8_t* item = play->get_data() + CSH_MS_ITEMS_AT;
    StoreMOHRequestData(item);
    putWord(item, CshMsItem::kIndex, MS_CSH_CONF_PLAY_MOH);
    putWord(item, CshMsItem::kRequester, CSH_SVC_ID);
    play->set_event_id(EvUCEMediaSrvrReq);
    play->set_owner_model_id(CSH_MSS);
    CSH_TRACE("Send request to MS to play MOH on top of the cnf circuit");
    if (play.raise_event_on_distr(d) != 0) CSH_TRACE_ERROR("The play request could not be raised");
    return CshWaitMSRespMOH;
}

void CshHandleMOHStart(UceDistributor* d)
{
    const int m = CshPCData->m_mohSide == CSH_SIDE_B ? CSH_SIDE_B : CSH_SIDE_A;
    if (CshPCData.isCnfPortState(m, CshPortDefInProgress))
        RaisePendingMediaInfo(OtherCallSide(m), d);
    else
        StartRenegotiation(d, m);
    CshPCData->m_shellFlags |= mohBit(m);
}

int CshHandleMsRespMOH(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleMsRespMOH");
    const UceCallEvent& ev = CshCallEventOf(event);
    auto resp = ev.data_as<sMediaSrvrResp>();
    const int kind = resp.m_serviceIndex;
    const int x = sideOfMohKind(kind);
    if (resp.m_success != 1) {
        CSH_TRACE_WARN("Media Server response unsuccessful. Error code %d", resp.m_errorCode);
        switch (kind) {
        case MS_CSH_ADD_CONF_A_SDP_MOH:
        case MS_CSH_MODIFY_CONF_A_SDP_MOH:
        case MS_CSH_ADD_CONF_B_SDP_MOH:
        case MS_CSH_MODIFY_CONF_B_SDP_MOH:
            CshPCData.setCnfPortStatus(x, CshPortActive);
            CreateDummyAnsForMOHFailure(x);
            ChangePendingMediaInfoMOH(OtherCallSide(x));
            CshPCData->m_shellFlags &= ~mohBit(x);
            sendMohFailure(d);
            break;
        case MS_CSH_CONF_PLAY_MOH:
            resp.m_errorCode = CshErrMohPlayRefused;
            SendResponseToMOH(resp, d);
            if (CshPCData->m_pendingMediaEvId != EvCshNull) ReraiseOrigMediaInfo(MediaCallSide(CshPCData->m_pendingMediaEvId), d);
            return CshConnected;
        default:
            break;
        }
        // The party whose media information is pending gets it now; with
        // none pending the raise says so.
        RaisePendingMediaInfo(d);
        return CshStopInterceptionOnError(d, CshErrReleasing);
    }
    CSH_TRACE("Request %s succesfull", CshMSReqToStr(kind));
    switch (kind) {
    case MS_CSH_ADD_CONF_A_SDP_MOH:
    case MS_CSH_ADD_CONF_B_SDP_MOH:
        SendWhisperInfoToOwner(x, d);
        mohPortReady(x);
        break;
    case MS_CSH_DELETE_CONF_A:
    case MS_CSH_DELETE_CONF_B:
        CshPCData.setCnfPortStatus(x, CshPortNone);
        break;
    case MS_CSH_CONF_PLAY_MOH:
        StoreMOHResponseData(resp);
        CshHandleMOHStart(d);
        break;
    case MS_CSH_MODIFY_CONF_A_SDP_MOH:
    case MS_CSH_MODIFY_CONF_B_SDP_MOH:
        mohPortReady(x);
        closeHold(x, d);
        break;
    case MS_CSH_MODIFY_CONF_A_SDP_MOH_HOLD:
    case MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD:
        closeHold(x, d);
        break;
    case MS_CSH_STOP_MOH:
        sendMohFailure(d);
        break;
    default:
        CSH_TRACE_ERROR("Wrong request %d", kind);
        break;
    }
    return CshHandleMediaServerQueue(d, false);
}

int CshHandleMediaInfoMOH(void* event, void* dv)
{
    UceDistributor* d = CshDistributorOf(dv);
    CSH_TRACE("CshHandleMediaInfoMOH");
    const UceCallEvent& ev = CshCallEventOf(event);
    StorePendingMediaInfoData(ev);
    StorePendingMediaInfoEvId(ev.get_event_id());
    const sCshQueues* q = CshPCData.queues();
    CSH_TRACE("Queue elements %d", q != nullptr ? static_cast<int>(q->m_msRequests.size()) : 0);
    if (CheckDefReq(ev))
        CshHandleDefReqMOH(ev, d);
    else if (CheckDefNack(ev))
        CshHandleDefNackMOH(ev, d);
    else if (CheckHoldAck(ev))
        CshHandleHoldAckMOH(ev, d);
    return CshHandleMediaServerQueue(d, false);
}

void CshHandleDefReqMOH(const UceCallEvent& ev, UceDistributor*)
{
    const int s = MediaCallSide(ev.get_event_id());
    CshPCData.setPartyPortStatus(s, CshPortInactive);
    StoreMediaInfoRequestData(ev);
    if (!mohTowards(s)) return;
    const bool none = CshPCData.isCnfPortState(s, CshPortNone);
    const eMSReqIndex a = none ? MS_CSH_ADD_CONF_A_SDP_MOH : MS_CSH_MODIFY_CONF_A_SDP_MOH;
    AddMediaServerReq(static_cast<eMSReqIndex>(a + (s == CSH_SIDE_B ? 1 : 0)));
}

void CshHandleDefNackMOH(const UceCallEvent& ev, UceDistributor*)
{
    const int s = MediaCallSide(ev.get_event_id());
    CshPCData.setPartyPortStatus(s, CshPortNone);
    if (mohTowards(s)) AddMediaServerReq(MS_CSH_STOP_MOH);
}

void CshHandleHoldAckMOH(const UceCallEvent& ev, UceDistributor*)
{
    const int s = MediaCallSide(ev.get_event_id());
    const int o = OtherCallSide(s);
    CSH_TRACE("Hold, Ack raised for MOH to close the transaction. Do not modify ports to inactive!!");
    if (!CshPCData.isPartyState(o, CshPortHoldInProgress) && !CshPCData.isPartyState(o, CshPortDefInProgress)) return;
    if (!CshPCData.isCnfPortState(s, CshPortDefInProgress)) {
        if (CshPCData.isCnfPortState(o, CshPortActive))
            AddMediaServerReq(o == CSH_SIDE_B ? MS_CSH_MODIFY_CONF_B_INACTIVE : MS_CSH_MODIFY_CONF_A_INACTIVE);
        CshPCData->m_shellFlags &= ~mohBit(s);
        CshPCData.setPartyPortStatus(o, CshPortInactive);
    } else {
        AddMediaServerReq(s == CSH_SIDE_B ? MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD : MS_CSH_MODIFY_CONF_A_SDP_MOH_HOLD);
    }
}
