// The B side's hunt-group routing: the hunt group routes the call to one of
// its members and the side reports how (DIVERTED from the pilot, DELIVERED
// at the member, ESTABLISHED).
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallInfo.h"
#include "CstaCallMedia.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupStates.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "CstaYrvo.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcServiceActivity.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupRouting";

// Event causes this state reports: 28 is the default, 31 replaces it for queue overflow and manual
// night service, and 65 replaces it for a light-mode parallel hunt.
constexpr int32_t kHrCauseDistributed = 28;
constexpr int32_t kHrCauseOverflow = 31;
constexpr int32_t kHrCauseSimultaneousRinging = 65;
// Stored in the side's m_deviceType ahead of an event: 3 goes with the pilot's DIVERTED, 2 with
// DELIVERED and ESTABLISHED for the member.
constexpr int32_t kHrDeviceTypeMember = 2;
constexpr int32_t kHrDeviceTypeDiverted = 3;
constexpr int32_t kHrOnsModel = 196;
constexpr int32_t kHrServiceOnsDesk = 162;
constexpr int32_t kHrAssocAgentOnd = 3;
constexpr unsigned kHrMediaWaitMs = 30000;
constexpr uint32_t kHrSuppressDeflect = 0x8000000;  // event information: no deflect of a parallel member
// Upper bound for hrSame: two device names that agree in their first 128 characters count as
// equal, whatever follows.
constexpr size_t kHrCompared = 128;
constexpr size_t kHrNumberMax = 16;  // the service data key: at most 16 characters

constexpr uint64_t kHrInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kHrInd3OndBSide = 0x4000;
constexpr uint64_t kHrInd3CallMergedA = 0x4000000;

// The names this state gives to the side block's bits.
constexpr uint64_t kHrDefInOfferedAfterSst = CSTA_Def_In_Offered_After_SST;
constexpr uint64_t kHrPrealertingDeflect = CSTA2_ASIDE_PREALERTING_DIVERT;
constexpr uint64_t kHrCstabDivertedSent = CSTA2_CF_PROGRESS_NEEDED;
constexpr uint64_t kHrProgressNeededNo181 = CSTA2_NO_DIVERSION_HEADER;
constexpr uint64_t kHrAtcDeskphoneMlhg = CSTA2_YRVO_MLHG_RING_TIMER;

std::string hrDn(const sCstaaPcSpecificData& side, int32_t role)
{
    return std::string(side.m_device[role].getDnUri(false));
}

// Compares at most kHrCompared characters. std::string::compare clips to the shorter string's
// length, so short names need no padding, and two empty names compare equal.
bool hrSame(const std::string& a, const std::string& b)
{
    return a.compare(0, kHrCompared, b, 0, kHrCompared) == 0;
}

// An empty OND answers false without the pilot lookup. The buffer is zeroed first, so a call that
// writes nothing leaves an empty string.
bool hrOndIsPilot(const sCstaaPcSpecificData& side, int32_t role)
{
    char ond[160] = {};
    side.m_device[role].OND.getDnUri(ond, sizeof ond);
    return ond[0] != '\0' && svcUtility::CheckForMLHGPilot(ond);
}

// The set mask is applied before the clear mask, so a bit passed in both ends up cleared. Passing
// 0 leaves that half of the operation out.
void hrFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void hrFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Copies the B party into the ACTIVE role and sends DIVERTED from there. Callers must therefore
// have the B party, the new destination and the cause in place first. A failed send is logged and
// not returned, so the caller's flow carries on as if it had gone out.
void hrSendDiverted(sCstaaPcSpecificData& side, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", handler);
}

// The original called party and the pilot as the member sees them; the
// calling party's display from the SETUP's calling-identity services or
// the call.
void hrMemberDisplays(sCstaaPcSpecificData& side)
{
    // The B party is the viewer for both lookups, so the displays are formatted from the ringing
    // member's point of view.
    cMsgSubDn viewer{};
    viewer.setDn(hrDn(side, CSTA_B_PARTY));
    for (const int32_t role : {CSTA_ORIG_CALLED, CSTA_ROUTING_DEVICE})
    {
        cMsgSubDn dn{};
        dn.setDn(hrDn(side, role));
        sCisDisplayInfo formatted{};
        // A role whose display can't be formatted keeps the one it already had.
        if (svcUtility::getFormattedDisplay(dn, false, viewer, formatted))
            side.m_device[role].m_display = formatted;
    }
    // When the pilot was also the last redirecting device, both roles must show the same display,
    // so the one just worked out is reused. This has to follow the loop, which may have refreshed
    // the pilot's display.
    if (hrSame(hrDn(side, CSTA_LAST_REDIRECTING), hrDn(side, CSTA_ROUTING_DEVICE)))
        side.m_device[CSTA_LAST_REDIRECTING].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // A display carried in the buffered SETUP takes precedence over the call's own identity, and
    // returning here keeps the fallback below from overwriting it.
    if (setup && hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
    {
        side.m_device[CSTA_CALLING].m_display = setup->m_displayInfo;
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHuntGroupRoutingAddrCompl: CID services populated Calling party displays, use that! ");
        return;
    }
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    // Index 0 selects the caller's side of the call. If either step fails, the calling display
    // stays as it was and only a trace is written.
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, 0) != 0 &&
        svcUtility::getFormattedDisplay(internal, false, 1, false, formatted))
        side.m_device[CSTA_CALLING].m_display = formatted;
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingAddrCompl: Unable to populate calling party displays. ");
}

// Parallel ringing covers both hunt variants and the dequeue variant. AddrCompl uses the answer to
// refresh displays and to mark DELIVERED so that a parallel member is not offered deflect.
bool hrParallelAction(int32_t action)
{
    return action == MLHG_ACTION_HUNT_PARALLEL_RING || action == MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING ||
           action == MLHG_ACTION_DEQUEUE_PARALLEL_RING;
}
}  // namespace

// Handles a service request that arrives while the hunt group is still routing. Both deflect
// variants are processed here, and other requests go to the common handler. Every path stays in
// the current state; a refused deflect is answered with a negative response.
int CstaBHuntGroupRoutingRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t request = CstaGetCurrentRequest();
    if (request != CSTA_REQ_DEFLECT && request != CSTA_REQ_DEFLECT_NO_REOFFER)
        return CstaRejectExceptClearConnection(event, distributor);
    // A deflect before alerting needs an active ONS subscriber as the B party; otherwise the
    // requester is told the device state is invalid.
    if (!IsONSIOActive(side.m_device[CSTA_B_PARTY].deviceID))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBHuntGroupRoutingRequest: Rejected Pre-alerting Deflect, Non ONS Subscriber Or Wrong State.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
        return CSTA_NO_STATE_CHANGE;
    }
    // Either bit alone is enough to refuse: the offered-after-SST deferral or a running blind
    // transfer.
    if (side.m_flags & (kHrDefInOfferedAfterSst | CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingRequest: Rejected Pre-alerting Deflect, Transfer In Progress.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaProcessDeflect(event, distributor, request);
    // The mark goes into both contexts, not just the B side's, and follows the deflect whatever
    // its outcome, since no result is examined.
    CstaSet2InBothContexts(kHrPrealertingDeflect);
    return CSTA_NO_STATE_CHANGE;
}

// Reports the pilot's DIVERTED as the call is set up towards the chosen destination, then prepares
// ONS and the B party for the new leg. Needs both a side block and a call context; without either
// it does nothing.
int CstaBHuntGroupRoutingSetup(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHuntGroupRoutingSetup";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t action = side.m_mlhgAction;
    // For a rerouted call the cause is the stored forward type rather than 28 or 31, and the new
    // destination is read from side 1 before DIVERTED is sent. A hunt or dequeue then waits in the
    // admission-control state; for other actions this side goes idle.
    if (UceRWcontext->checkStatusIndication3(kHrInd3SubRerouting))
    {
        side.m_currentCstaCause = side.m_forwardType;
        CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
        hrSendDiverted(side, kH);
        return (action == MLHG_ACTION_DEQUEUE || action == MLHG_ACTION_HUNT) ? CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC
                                                                            : CSTA_IDLE;
    }
    // The flag limits DIVERTED to one per distribution. It is raised once the event has been
    // attempted and dropped by AddrCompl after DELIVERED, so a repeated SETUP in between skips
    // this block while the next distribution reports again.
    if (!(side.m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT))
    {
        // Overflow and manual night service leave the group, so the destination is first read from
        // side 1 into the routing destination and then copied to the new destination. The cause is
        // 31, and the return skips the ONS start and agent handling below.
        if (action == MLHG_ACTION_QUEUE_OVERFLOW || action == MLHG_ACTION_NIGHTSVC_MANUAL)
        {
            CstaSetDeviceInfoFromSide(CSTA_ROUTING_DEST, 1);
            side.m_deviceType = kHrDeviceTypeDiverted;
            side.m_currentCstaCause = kHrCauseOverflow;
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
            hrSendDiverted(side, kH);
            CstaUpdateLRDAndOrigCalledDispInfo(true);
            hrFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
            return CSTA_NO_STATE_CHANGE;
        }
        side.m_deviceType = kHrDeviceTypeDiverted;
        side.m_currentCstaCause = kHrCauseDistributed;
        // Applies to a plain hunt whose B party has a pilot as its OND. If that pilot isn't
        // monitored, the original called party takes its place and the last redirecting device is
        // cleared. It must happen before hrSendDiverted, which copies the B party into the event.
        if (hrOndIsPilot(side, CSTA_B_PARTY) && action == MLHG_ACTION_HUNT)
        {
            char ond[160] = {};
            side.m_device[CSTA_B_PARTY].OND.getDnUri(ond, sizeof ond);
            cMsgPubDn pilot{};
            pilot.setDn(ond);
            if (!IsCstaMonitored(pilot))
            {
                CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
                CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
            }
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        hrSendDiverted(side, kH);
        CstaUpdateLRDAndOrigCalledDispInfo(true);
        hrFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    }
    // When DIVERTED was already sent, this is the new destination left by the earlier pass.
    const std::string destination(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn());
    // ONS is started when it isn't running yet but the destination has the service assigned. The
    // length test guards the lookup key: 16 characters are looked up, while 17 or an empty name
    // skip the lookup and the start.
    if (!svcUtility::isServiceActive(distributor, kHrOnsModel) && !destination.empty() &&
        destination.size() <= kHrNumberMax &&
        SDAL::SdalSvcDataModifier::isServiceAssignedToDn(destination.c_str(), kHrServiceOnsDesk, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingSetup: Starting ONS for dequeued call with inactive ONS");
        if (auto* d = static_cast<UceDistributor*>(distributor))
            d->start_service(kHrOnsModel);
    }
    // An associated device of type 3 makes side 1's device the B party. This comes after DIVERTED,
    // so that event still named the previous B party.
    sAssociatedDevice device{};
    if (UceRWcontext->getAssociatedDevice(device, 1) != 0 && device.m_type == kHrAssocAgentOnd)
        CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
    return CSTA_NO_STATE_CHANGE;
}

// Reports DELIVERED at the chosen member and moves to the delivered state. Before that it settles
// the ring timer, the displays, the cause and the key ID, because the event is built from what the
// side block holds at that moment.
int CstaBHuntGroupRoutingAddrCompl(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHuntGroupRoutingAddrCompl";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t action = side.m_mlhgAction;
    // Static routing of an autopilot hunt survives only if the B party has a mobile device that
    // counts as ATC; then the ring timer starts. Otherwise the static-routing bit is cleared so
    // that later steps don't act on it.
    if ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT))
    {
        sSvcDn mobile{};
        if (svcUtility::getOnsMobileWiFiDevice(hrDn(side, CSTA_B_PARTY).c_str(), mobile) &&
            svcUtility::getIsATC(mobile))
        {
            hrFlags2(side, kHrAtcDeskphoneMlhg, 0);
            CstaYrvoStartRingTimerForYrvoOrCell(static_cast<UceDistributor*>(distributor));
        }
        else
            hrFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
    }
    // The cause is narrowed step by step: 28 here, 31 for overflow or manual night service, 65 for
    // light-mode parallel ringing. A light-mode call thus ends at 65 and a dequeued one stays at
    // 28.
    side.m_currentCstaCause = kHrCauseDistributed;
    // With no CSTA on the destination there is nobody to report the member's ringing to, unless
    // the last redirecting device's OND is a pilot. The side then parks in the hunt-group idle
    // state and sends no DELIVERED.
    if (!IsCstaActive(hrDn(side, CSTA_ROUTING_DEST)) && !hrOndIsPilot(side, CSTA_LAST_REDIRECTING))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingAddrCompl: No CSTA on new routing destination.");
        return CSTA_B_HUNT_GROUP_IDLE;
    }
    if (action == MLHG_ACTION_DEQUEUE || action == MLHG_ACTION_HUNT || hrParallelAction(action))
        hrMemberDisplays(side);
    if (action == MLHG_ACTION_QUEUE_OVERFLOW || action == MLHG_ACTION_NIGHTSVC_MANUAL)
        side.m_currentCstaCause = kHrCauseOverflow;
    side.m_deviceType = kHrDeviceTypeMember;
    // The second call of a blind transfer that isn't marked as merged gets no DELIVERED yet. The
    // cause, device type and displays set above stay in the side block, and the pilot-diverted
    // flag stays raised.
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_SECOND_CALL) &&
        !UceRWcontext->checkStatusIndication3(kHrInd3CallMergedA))
        return CSTA_NO_STATE_CHANGE;
    sCstaDeviceInfo& bParty = side.m_device[CSTA_B_PARTY];
    // The side's own key ID is replaced only when the context supplied one; otherwise the previous
    // value stands.
    if (CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1))
        std::memcpy(side.m_keyId, bParty.uKeyOrUID.primeDn, sizeof side.m_keyId);
    // A non-empty prime number that differs from the B party means the call rings on a secondary
    // line, which is remembered in the flags. An equal or empty prime leaves the bit untouched.
    cMsgSubDn prime{};
    if (UceRWcontext->getPrimeDn(prime, 1) != 0 && !prime.getDn().empty() &&
        std::string(prime.getDn()) != hrDn(side, CSTA_B_PARTY))
        hrFlags2(side, CSTA2_SECLINE_ADDRCOMPL_RECVB, 0);
    // Copied after the key ID was loaded, so the ACTIVE role carries it into DELIVERED.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    if (action == MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING)
        side.m_currentCstaCause = kHrCauseSimultaneousRinging;
    {
        cCstaEvtDelivered delivered(1);
        if (hrParallelAction(action))
            delivered.setEventInfo(kHrSuppressDeflect);
        if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: DELIVERED not sent.", kH);
    }
    // Ends the distribution that Setup opened: the next SETUP may send DIVERTED for the pilot
    // again.
    hrFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    // A B party without an OND is replaced by the routing destination, after DELIVERED was built
    // from the old one. bParty is a reference, so the prime number tested next is the replaced
    // device's; if it is empty, the key ID is loaded again.
    if (bParty.OND.isNull())
    {
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        if (bParty.uKeyOrUID.primeDn[0] == '\0')
            CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    }
    return CSTA_DELIVERED;
}

// Turns the member's answer into ESTABLISHED, or into a wait when media is still being
// renegotiated. The contact's endpoint ID and the encryption characteristic are recorded first, so
// they are kept even when the side leaves for the hunt-group idle state.
int CstaBHuntGroupRoutingAnswer(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        // strncpy adds no terminator when the source fills the space, so the last byte is set by
        // hand and a longer ID is cut short.
        std::strncpy(side.m_epidFromContactHdr, epid, sizeof side.m_epidFromContactHdr - 1);
        side.m_epidFromContactHdr[sizeof side.m_epidFromContactHdr - 1] = '\0';
    }
    // The presence of the secure RTP parameter decides the characteristic, so an answer without it
    // turns the characteristic off.
    CstaUpdateCallCharacteristics(CC_ENCRYPTEDCALL, hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    // Unlike AddrCompl, the exception here is a status bit of the call and not a pilot check on
    // the last redirecting device.
    if (!IsCstaActive(hrDn(side, CSTA_ROUTING_DEST)) && !UceRWcontext->checkStatusIndication3(kHrInd3OndBSide))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingAnswer: No CSTA on new routing destination.");
        return CSTA_B_HUNT_GROUP_IDLE;
    }
    side.m_deviceType = kHrDeviceTypeMember;
    side.m_currentCstaCause = kHrCauseDistributed;
    // ESTABLISHED is held back while media is renegotiated. The wait state is guarded by a timer
    // of 30000 ms, that is 30 seconds, and the device type and cause set above are already stored
    // for it.
    if (CstaCheckMediaReNegotiation(answer, static_cast<UceDistributor*>(distributor)))
    {
        if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, kHrMediaWaitMs) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingAnswer: media wait timer not started.");
        return CSTA_ANSWERED_WAIT_FOR_MEDIA;
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingAnswer: ESTABLISHED not sent.");
    return CSTA_ESTABLISHED;
}

// Handles the completion of a transfer on the secondary call; other multi-way call information is
// ignored. An external transfer needs network-transfer processing before the common transfer
// response, an internal one goes straight to it.
int CstaBHuntGroupRoutingMWCInfoA(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // Static storage is shared by all calls of this handler, so nothing may keep a pointer into it
    // across messages.
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingMWCInfoA: Error=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType != UCE_MWCI_CT_COMPLETE_SECONDARY)
        return CSTA_NO_STATE_CHANGE;
    const bool internal = info.m_mwciSpeData.m_ctComplete.isLocalTransfer != 0;
    if (!internal)
    {
        // AddrCompl reads this bit together with the blind-transfer bit to decide whether to hold
        // back DELIVERED.
        hrFlags(side, CSTA_SECOND_CALL, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingMWCInfoA: This is an external transfer");
        CstaProcessMWCInfoCtCompleteNWTransfer(0, UCE_MWCI_CT_COMPLETE_SECONDARY);
    }
    CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    const bool keepState = (info.m_mwciSpeData.m_ctComplete.m_ctFlags & 0x1) != 0;
    // The side's flags are read after the transfer response was processed, so changes made there
    // count. A blind internal transfer with ctFlags 0x2 moves to delivered; with 0x3 the low bit
    // is set and the state stays.
    return (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && internal && !keepState ? CSTA_DELIVERED
                                                                                       : CSTA_NO_STATE_CHANGE;
}

// Calls outside an autopilot hunt use the B side's common routing-response handler. For an
// autopilot hunt the state stays as it is and at most a progress message is sent.
int CstaBHuntGroupRoutingHandleRoutingResp(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (!(side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT))
        return CstaBHandleRoutingResponse(event, distributor);
    // Both bits are required. Clearing the second one after sending makes the progress a one-time
    // step, so a repeated routing response sends nothing more.
    if ((side.m_flags2 & kHrCstabDivertedSent) && (side.m_flags2 & kHrProgressNeededNo181))
    {
        CstaSendProgressToItsForYrvo(static_cast<UceDistributor*>(distributor));
        hrFlags2(side, 0, kHrProgressNeededNo181);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingHandleRoutingResp: Progress raised - no SIP 181");
    }
    return CSTA_NO_STATE_CHANGE;
}
