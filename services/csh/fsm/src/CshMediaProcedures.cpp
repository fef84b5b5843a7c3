// What each kind of media information from a party does to the shell's four
// ports and which media-server requests it queues. S is the side that sent
// the media information, O the other side.
#include "CshMediaHandlers.h"

#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshRenegotiation.h"
#include "SvcMwcUtil.h"
#include "SvcServiceActivity.h"
#include "UceEvent.h"
#include "sdpNegotiatorTypes.h"

namespace
{
// The side's request of a family whose A kind is `a` (the B kind follows).
eMSReqIndex of(eMSReqIndex a, int side) { return static_cast<eMSReqIndex>(a + (side == CSH_SIDE_B ? 1 : 0)); }

// Marks in the media information's indication words.
constexpr uint64_t kRedirectionRefusal = 0x20000000;
constexpr uint64_t kHoldAnswerInactive = 0x200;
constexpr int32_t kSipOfferCollision = 491;

int sideOf(const UceCallEvent& ev) { return MediaCallSide(ev.get_event_id()); }

bool offered(ePortState s) { return s == CshPortDefInProgress || s == CshPortHoldInProgress; }
bool activeOrInactive(ePortState s) { return s == CshPortActive || s == CshPortInactive; }
} // namespace

int CshSideSdpMode(int side)
{
    const cSdpNegotiator* sdp = UceRWcontext != nullptr ? UceRWcontext->getSdpNegotiatorPtr(side) : nullptr;
    return sdp != nullptr ? sdp->getSdpSessionMode() : 0;
}

bool CshMohServiceActive(UceDistributor* distributor, int side)
{
    if (UceRWcontext == nullptr || !UceRWcontext->isSubscriber(side == CSH_SIDE_B ? CSH_OTS : CSH_ITS)) return false;
    return svcUtility::isServiceActive(distributor, side == CSH_SIDE_B ? CSH_MOH_B : CSH_MOH_A);
}

void CshHandleDefReq(const UceCallEvent& ev, UceDistributor*)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    const ePortState previous = CshPCData.getPartyPortStatus(s);
    CshPCData.setPartyPortStatus(s, CshPortDefInProgress);
    StoreMediaInfoRequestData(ev);
    CshCancelMediaRenegTimer();
    const ePortState cnfS = CshPCData.getCnfPortStatus(s);
    const ePortState cnfO = CshPCData.getCnfPortStatus(o);
    if (offered(previous)) {
        CSH_TRACE_WARN("Received new Media although side %d is already in state %d", s, previous);
        if (activeOrInactive(cnfS))
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP, s), of(MS_CSH_DUMMY_UPDATESECURITY_ASIDE, s));
        return;
    }
    if (CshPCData.isMOHPlaying() && cnfS == CshPortActive && CshPCData.isPartyState(o, CshPortInactive)) {
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP_MOH, s));
        CshPCData.setPartyPortStatus(s, CshPortInactive);
        return;
    }
    bool rebuilt = false;
    if (activeOrInactive(cnfS)) {
        CshPCData.clearMOHPlaying();
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP, s), of(MS_CSH_DUMMY_UPDATESECURITY_ASIDE, s));
        rebuilt = true;
    } else if (cnfS == CshPortNone && cnfO != CshPortNone) {
        CshPCData.clearMOHPlaying();
        AddMediaServerReq(of(MS_CSH_ADD_CONF_A_SDP, s), of(MS_CSH_DUMMY_UPDATESECURITY_ASIDE, s));
        rebuilt = true;
    } else {
        CSH_TRACE_WARN("Possible collision. Cnf port for side %d is already in state %d", s, cnfS);
    }
    if (cnfO == CshPortNone) {
        AddMediaServerReq(of(MS_CSH_ADD_CONF_A, o));
        rebuilt = true;
    } else if (activeOrInactive(cnfO)) {
        AddMediaServerReq(of(MS_CSH_DELETE_CONF_A, o), of(MS_CSH_ADD_CONF_A, o));
    } else {
        CSH_TRACE_WARN("cnf port for side %d is in state %d. Correct in starting state!!", o, cnfO);
    }
    if (!rebuilt) return;
    if (isMediaSendOnly(s)) AddMediaServerReq(of(MS_CSH_DUMMY_CHANGE_SENDONLY_A_SDP, o));
    AddMediaServerReq(of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, s));
}

void CshHandleDefAck(const UceCallEvent& ev, UceDistributor*)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    const ePortState previous = CshPCData.getPartyPortStatus(s);
    CshPCData.setPartyPortStatus(s, CshPortActive);
    if (offered(CshPCData.getPartyPortStatus(o))) CshPCData.clearRequestMedia(o);
    if (offered(previous))
        CSH_TRACE_WARN("Received def, ack Media although the media side party port was in offered state %d", previous);
    if (CshPCData.isCnfPortState(s, CshPortDefInProgress)) {
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP, s));
        if (CshPCData.isCnfPortState(o, CshPortInactive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A, o));
        AddMediaServerReq(of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, s));
    } else {
        CSH_TRACE("Received def, ack Media although cnf port side %d is in state %d. Let Def, Ack continue.", s,
                  CshPCData.getCnfPortStatus(s));
        if (CshPCData.isPartyState(o, CshPortDefInProgress)) {
            CSH_TRACE("Other side Party port is def, offer. Let Def, Ack continue");
        } else if (CshPCData.isCnfPortState(o, CshPortActive)) {
            // The line names the side whose active port is made inactive.
            CSH_TRACE("Unexpected Def, ack to side %d. The Def, Ack will not be handled and the cnf port for that "
                      "side is active. Change port to inactive (BT?)",
                      o);
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
        }
    }
    const ePortState partyO = CshPCData.getPartyPortStatus(o);
    CshPCData.setPartyPortStatus(o, partyO == CshPortDefInProgress || partyO == CshPortActive ? CshPortActive
                                                                                              : CshPortNone);
}

void CshHandleDefNack(const UceCallEvent& ev, UceDistributor* distributor, eCshErrorCode& error)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    const uint8_t* body = ev.get_data();
    CshPCData.setPartyPortStatus(s, CshPortNone);
    const int32_t sip = CshMedia::word(body, CshMedia::kSipResponse);
    CSH_TRACE("m_sipResponseCode %d", sip);
    if ((CshMedia::word64(body, CshMedia::kIndication1) & kRedirectionRefusal) != 0) {
        ReplacePendingMediaDataWithOrigRequestMediaData();
        CshPCData->m_pendingMediaEvId = o == CSH_SIDE_A ? EvCshMediaInfoA : EvCshMediaInfoB;
        ReraiseOrigMediaInfo(o, distributor);
        error = CshErrBandwidth;
        return;
    }
    if (sip == kSipOfferCollision && offered(CshPCData.getPartyPortStatus(o)) && CshPCData.hasRequestMedia(o)) {
        AddMediaServerReq(of(MS_CSH_DELETE_CONF_A, s));
        ChangePendingMediaInfoAck();
        AddMediaServerReq(of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, s));
        CshPCData.setPartyPortStatus(o, CshPortActive);
        // The retry waits for the timer; without one the party is asked
        // again at once, and a second refusal so ends the interception.
        if (CshRetryRenegotiation(distributor, o) == CshRetryGiveUp) error = CshErrReleasing;
        CshPCData.clearRequestMedia(o);
        return;
    }
    if (CshPCData.isCnfPortState(s, CshPortDefInProgress)) {
        AddMediaServerReq(of(MS_CSH_DELETE_CONF_A, s));
        CshPCData.setPartyPortStatus(o, CshPortNone);
    } else if (CshPCData.isCnfPortState(s, CshPortActive)) {
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, s));
    }
}

void CshHandleHoldReq(const UceCallEvent& ev, UceDistributor*)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    const ePortState previous = CshPCData.getPartyPortStatus(s);
    CshPCData.setPartyPortStatus(s, CshPortHoldInProgress);
    if (previous != CshPortNone && previous != CshPortActive) return;
    if (CshPCData.isCnfPortState(s, CshPortActive)) {
        if (CshPCData.isMOHPlaying(s)) CshPCData.clearMOHPlaying();
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, s));
    }
    if (CshPCData.isCnfPortState(s, CshPortNone)) AddMediaServerReq(of(MS_CSH_ADD_CONF_A_SDP, s));
    if (CshPCData.isCnfPortState(o, CshPortDefInProgress)) {
        AddMediaServerReq(of(MS_CSH_DUMMY_CHANGE_INACTIVE_A_SDP, s));
        CshPCData.setCnfPortStatus(o, CshPortHoldInProgress);
    }
}

void CshHandleHoldAck(const UceCallEvent& ev, UceDistributor*)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    CshPCData.setPartyPortStatus(s, CshPortInactive);
    if (offered(CshPCData.getPartyPortStatus(o))) CshPCData.clearRequestMedia(o);
    if (CshPCData.isPartyState(o, CshPortHoldInProgress)) {
        if (CshPCData.isCnfPortState(s, CshPortActive))
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, s));
        else if (CshPCData.isCnfPortState(s, CshPortHoldInProgress))
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE_SDP, s), of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, s));
        if (CshPCData.isCnfPortState(o, CshPortActive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
        CshPCData.setPartyPortStatus(o, CshPortInactive);
        return;
    }
    if (CshPCData.isPartyState(o, CshPortDefInProgress) && CshPCData.isCnfPortState(s, CshPortDefInProgress)) {
        const bool inactiveAtOnce = (CshMedia::word64(ev.get_data(), CshMedia::kIndication2) & kHoldAnswerInactive) != 0;
        const int mode = CshSideSdpMode(s);
        if (inactiveAtOnce) {
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE_SDP, s));
            if (CshPCData.isCnfPortState(o, CshPortActive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
        } else if (mode == SDP_MODE_INACTIVE) {
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE_SDP, s), of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, o));
            if (CshPCData.isCnfPortState(o, CshPortActive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
            AddMediaServerReq(of(MS_CSH_DUMMY_CHANGE_INACTIVE_A_SDP, s));
        } else if (mode == SDP_MODE_SENDONLY) {
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP, s), of(MS_CSH_MODIFY_CONF_A_SENDONLY, o));
        } else {
            AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_SDP, s), of(MS_CSH_MODIFY_CONF_A, o),
                              of(MS_CSH_DUMMY_UCECONTEXT_A_SDP, s));
        }
        CshPCData.setPartyPortStatus(o, CshPortInactive);
        return;
    }
    if (CshPCData.isCnfPortState(s, CshPortDefInProgress))
        AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, s), of(MS_CSH_DUMMY_CHANGE_INACTIVE_A_SDP, o));
    CSH_TRACE_WARN("Received hold, ack Media although cnf port side %d is in state %d. Let Hold, Ack continue.", s,
                   CshPCData.getCnfPortStatus(s));
    if (CshPCData.isCnfPortState(o, CshPortActive)) {
        CSH_TRACE("Hold, ack for side %d while cnf port for same side is active. Change port to inactive.", o);
        const int mode = CshSideSdpMode(o);
        CSH_TRACE("SDP Connection mode for other side is %d", mode);
        if (mode == SDP_MODE_INACTIVE) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
    }
    CshPCData.setPartyPortStatus(o, CshPortNone);
}

void CshHandleHoldNack(const UceCallEvent& ev, UceDistributor*)
{
    const int s = sideOf(ev);
    const int o = OtherCallSide(s);
    CshPCData.setPartyPortStatus(s, CshPortNone);
    if (CshPCData.isPartyState(o, CshPortHoldInProgress)) {
        if (CshPCData.isCnfPortState(s, CshPortActive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, s));
        if (CshPCData.isCnfPortState(o, CshPortActive)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, o));
    }
    CshPCData.setPartyPortStatus(o, CshPortNone);
}

void CshHandleMediaInfoForConference(const UceCallEvent& ev, UceDistributor*)
{
    for (int side : {CSH_SIDE_A, CSH_SIDE_B})
        if (CshPCData.isCnfSideActive(side)) AddMediaServerReq(of(MS_CSH_MODIFY_CONF_A_INACTIVE, side));
    // The party talks to the conference: its side of the call context takes
    // the conference's SDP that the conference service keeps in the call's
    // services context, not the shell's own circuit SDP.
    cServicesContext* services = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr) {
        CSH_TRACE_ERROR("Services Context Not Valid");
        return;
    }
    SvcMwcUtil::updateUceCtxWithConfSdp(*services, sideOf(ev));
}
