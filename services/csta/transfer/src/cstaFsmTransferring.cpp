// Transferring (13): a side follows its call while the transfer the engine
// accepted completes: who is alerting, who answered, which devices the
// call now connects; transfer security, media updates and what the
// call-management service does with D2's call; the requests a call in
// transfer still takes, its releases and the transferring timer.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaCallMedia.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaCallPickup.h"
#include "CstaCmsInfo.h"
#include "CstaCmsProgressInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "CstaTransferStates.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceAnswer.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceText.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
// Turns the distributor's events into CSTA reports and a next-state code, where
// CSTA_NO_STATE_CHANGE leaves the side where it is. The A and B entry points for call information
// and requests are thin and share one body that takes the side as an argument. The handlers work
// on the record behind g_pCstaSvcCtx: its two flag words record how far the transfer has come, and
// its cause and device roles are filled in just before a report is sent. Flags set by one handler
// steer later ones; the ring-transfer mark left by an answered second leg, for instance, lets a
// later media update send ESTABLISHED.
constexpr const char* kSrc = "cstaFsmTransferring";

constexpr uceModelID_t kTrgOwnerIts = 1;
constexpr uceModelID_t kTrgOwnerOts = 2;
constexpr uint64_t kTrgDisplayPresent = 0x10000000;  // presence mask of the MWC information
constexpr uint64_t kTrgSecondLegAlerting = 0x80000;
constexpr int32_t kTrgCauseNormal = 2;
constexpr int32_t kTrgCauseCleared = 3;
constexpr int32_t kTrgCauseNewCall = 4;
constexpr int32_t kTrgCauseTransfer = 8;
constexpr int32_t kTrgCauseSingleStep = 19;
constexpr int32_t kTrgCauseOndFailed = 25;
constexpr int32_t kTrgCauseDistributed = 28;
constexpr int32_t kTrgCauseOverflow = 31;
constexpr int32_t kTrgCauseIntercept = 84;
constexpr int32_t kTrgCauseSecurityRecall = 85;
constexpr int32_t kTrgForwardUnconditional = 12;
constexpr int32_t kTrgReleaseCause = 16;
constexpr int32_t kTrgServiceRcf = 48;
constexpr int32_t kTrgItsStateReleasing = 4;
constexpr int32_t kTrgInfoTransferSecurity = 12;
constexpr int32_t kTrgInfoPickupSuccess = 9;
// CSTA information of kinds 12 and 20, offsets in the record.
constexpr size_t kTrgActionAt = 8;
// This offset is read by transferSecurity alone, and the ones below it by mediaRenegotiation
// alone; the action at 8 is common to both. They must follow any change to the record's layout, as
// the compiler cannot check them.
constexpr size_t kTrgNoDeliveredAt = 12;
constexpr size_t kTrgMediaSideAt = 16;
constexpr size_t kTrgPendingAt = 20;
constexpr size_t kTrgMediaTypeAt = 28;
constexpr size_t kTrgMediaModeAt = 32;
constexpr size_t kTrgMediaFlagAt = 33;

// Copying the bytes out avoids reading through a pointer of the wrong type or alignment. There is
// no bounds check, so offset plus size must lie within the record: an int32_t at 8 takes bytes 8
// to 11.
template <typename T>
T trgField(const void* record, size_t at)
{
    T v{};
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
    return v;
}

// Bits are set first and cleared afterwards, so a bit named in both arguments ends up clear. With
// flags 0101, set 0010 and clear 0100 the result is 0011. Passing 0 for set only clears.
void trgFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// Same rule for the second flag word. CSTA2_ constants belong here and CSTA_ constants in
// trgFlags; both are plain 64-bit values, so a mix-up would compile.
void trgFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// The builder is constructed here from the arguments, after the caller has set the cause and the
// ACTIVE device. A failed send is traced and nothing more, so callers go on to their next state
// regardless.
template <typename Builder, typename... Args>
void trgSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTransferring: %s not sent.", what);
}

// Without a distributor the model stays 0 and the event EvUCENull. Model 0 matches neither owner
// value, 1 nor 2, so storeDisplay then stores nothing.
uceModelID_t trgModel(void* distributor, eUceEventID* eventId = nullptr)
{
    uceModelID_t model = 0;
    eUceEventID id = EvUCENull;
    if (auto* d = static_cast<UceDistributor*>(distributor))
        d->getPIC(model, id);
    if (eventId)
        *eventId = id;
    return model;
}

// Gives the caller its own copy, so a later change of the device role does not alter a number
// already taken. The role is used directly as an index into m_device and must be a valid one.
std::string dnOf(const sCstaaPcSpecificData& side, int32_t role)
{
    return std::string(side.m_device[role].getDnUri(false));
}

// Supplies the connection state put into reports. Only the local party's own hold counts here,
// whereas trgBackToCall also accepts a hold by the application.
int32_t trgState(const sCstaaPcSpecificData& side)
{
    return CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
}

// The MWC information of the current event, or of the handler's event when
// the distributor is processing call-management information that wraps it.
bool trgMwcInfo(void* event, void* distributor, sUceMWCInfo& info, const char* handler)
{
    // The distributor's current event is noted first because it decides whether the fallback below
    // may be used: the handler's own event is trusted as a source only while EvUCECmsInfo is being
    // processed.
    eUceEventID processing = EvUCENull;
    trgModel(distributor, &processing);
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc == CSTA_GET_OK)
        return true;
    // The void pointer must really be a UceEvent pointer, since the static_cast cannot check it.
    // The dynamic_cast then gives null for a null pointer or another event class, which ends in
    // the failure trace.
    if (auto* own = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event)))
        if (processing == EvUCECmsInfo &&
            (own->get_event_id() == EvUCEMWCInfoA || own->get_event_id() == EvUCEMWCInfoB))
        {
            // A full sUceMWCInfo is copied without looking at a length, so the event's data area
            // must be at least that large.
            std::memcpy(static_cast<void*>(&info), own->get_data(), sizeof info);
            return true;
        }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failure=%d retrieving MWCInfoData.", handler, rc);
    return false;
}

// The A handler stores only what model 1 processes and the B handler only what model 2 processes,
// and only if the presence mask says a display is there. The state never changes.
int storeDisplay(sCstaaPcSpecificData& side, const sUceMWCInfo& info, void* distributor, bool aSide,
                 const char* handler)
{
    if (trgModel(distributor) != (aSide ? kTrgOwnerIts : kTrgOwnerOts) ||
        !(info.m_existingMsgParameters & kTrgDisplayPresent))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Store display info.", handler);
    // The first matching case wins: a reached network interface with a number, then the
    // transferring device during a security recall, then the remote party. With
    // CSTA2_NWKFWD_AFTER_TRANSFER set and no earlier match, this chain stores nothing.
    if ((side.m_flags & CSTA_NW_REACHED) && !side.m_device[CSTA_NETWORK_INTERFACE_DN].dnUriIsNull())
        side.m_device[CSTA_NETWORK_INTERFACE_DN].m_display = info.m_displayInfo;
    else if (side.m_flags & CSTA_CT_SECURITY_RECALL)
        side.m_device[CSTA_TRANSFERRING_DEVICE].m_display = info.m_displayInfo;
    else if (!(side.m_flags2 & CSTA2_NWKFWD_AFTER_TRANSFER))
        side.m_device[side.m_remoteParty].m_display = info.m_displayInfo;
    // This step comes on top of the chain above, so a hunt group transfer can store the same
    // display in a second device, even when the chain skipped the remote party.
    if ((side.m_flags & CSTA_MLHG_CALL) && (side.m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        if (aSide)
            side.m_device[CSTA_B_PARTY].m_display = info.m_displayInfo;
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Store pilot's %s display info in the agent %s.", handler,
                       dnOf(side, CSTA_ROUTING_DEST).c_str(), dnOf(side, CSTA_A_PARTY).c_str());
            side.m_device[side.m_remoteParty].m_display = info.m_displayInfo;
        }
    }
    return CSTA_NO_STATE_CHANGE;
}

// Notes in the common context that the transfer target answered, and refreshes the device on the
// far side: the A side updates its B party from side 1, the B side its new destination from side
// 0. No report is sent here.
int secondLegAnswered(sCstaaPcSpecificData& side, bool aSide, const char* handler)
{
    if (g_pCstaSvcCommonCtx)
        g_pCstaSvcCommonCtx->m_transfer_to_answer = 1;
    // The two sides name the information type differently in this line.
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s=UCE_MWCI_CT_2ND_LEG_ANM, set m_transfer_to_answer true.", handler,
               aSide ? "multiWayCallInfoType" : "MWCI");
    const int32_t role = aSide ? CSTA_B_PARTY : CSTA_NEW_DESTINATION;
    CstaSetDeviceInfoFromSide(role, aSide ? 1 : 0);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s second leg ANM update partner to %s.", handler,
               aSide ? "CstaATransferring" : "CstaBTransferring", dnOf(side, role).c_str());
    // On the first call this mark is what later allows mediaRenegotiation to send ESTABLISHED, and
    // it makes trgConsultationOnFirstCall recognise the transfer. A second call is left unmarked.
    if (!(side.m_flags & CSTA_SECOND_CALL))
        trgFlags(side, CSTA_RING_TRANSFER_IN_PROGRESS);
    return CSTA_NO_STATE_CHANGE;
}

// A blind transfer completed toward this side's partner: its DELIVERED.
int blindTransferCompleted(sCstaaPcSpecificData& side, const sUceMWCInfo& info, bool aSide, const char* handler)
{
    // Settles the partner's display first, then the cause, and last decides whether DELIVERED may
    // go out at all. The early returns further down keep the display and cause already written, so
    // later reports can still see them.
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
        return CSTA_NO_STATE_CHANGE;
    const int32_t partnerRole = aSide ? CSTA_B_PARTY : CSTA_A_PARTY;
    if (!(side.m_flags & CSTA_FORWARD_IN_PROGRESS))
    {
        // The partner with its display as this side is shown it: the other
        // call side's internal display (this side's own is its own identity).
        sUceDisplayInfo internal;
        // The display is replaced only if both the fetch and the formatting succeed; otherwise the
        // partner keeps the one it had.
        internal.init();
        sCisDisplayInfo formatted{};
        if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, aSide ? 1 : 0) &&
            svcUtility::getFormattedDisplay(internal, true, aSide ? 0 : 1, true, formatted))
        {
            side.m_device[side.m_remoteParty].m_display = formatted;
            if (!aSide)
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Remote Party =%s.", handler, dnOf(side, side.m_remoteParty).c_str());
        }
        // A stored forward type of 25 would outlive the reoffer it belongs to, so without a
        // forward in progress the cause becomes 2. Other forward types leave the cause untouched
        // here.
        if (side.m_forwardType == kTrgCauseOndFailed)
            side.m_currentCstaCause = kTrgCauseNormal;
    }
    else
        side.m_currentCstaCause = (side.m_flags2 & CSTA2_HANDOVER_TO_OND) ? kTrgCauseSingleStep : side.m_forwardType;
    // Later steps overwrite earlier ones. Take an A side with forward type 25 and no forward in
    // progress: the cause becomes 2, then 28 if both hunt group marks are set, then 4 if the
    // network-reached report was needed, and 28 again if the transferring device distributes ACD
    // calls. An overflow cause of 31 is spared by this step only.
    if (aSide && (side.m_flags & CSTA_MLHG_CALL) && (side.m_flags & CSTA_TRANSFER_TO_MLHG) &&
        side.m_currentCstaCause != kTrgCauseOverflow)
        side.m_currentCstaCause = kTrgCauseDistributed;
    if (CstaSendNwReachedIfNeeded())
        side.m_currentCstaCause = kTrgCauseNewCall;
    // DELIVERED needs a call status of exactly 1 and no request to leave it out for D3.
    if (info.m_mwciSpeData.m_ctComplete.callStatus != 1 || info.m_mwciSpeData.m_ctComplete.m_noDeliveredForD3)
        return CSTA_NO_STATE_CHANGE;
    const std::string partner = dnOf(side, aSide ? CSTA_B_PARTY : side.m_remoteParty);
    // An unconditional forward, type 12, to a hunt group pilot gets no DELIVERED here, even though
    // the hunt group marks are not consulted. An unknown partner number skips the pilot lookup.
    if (side.m_forwardType == kTrgForwardUnconditional && !partner.empty() &&
        svcUtility::CheckForMLHGPilot(partner.c_str()))
    {
        // The B handler's line has no space before the pilot.
        if (aSide)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG not set, but call is going to a MLHG Pilot (%s).", handler,
                       partner.c_str());
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG not set, but call is going to a MLHG Pilot(%s).", handler,
                       partner.c_str());
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t state = trgState(side);
    if (CstaIsACDCallDistributionDevice(dnOf(side, CSTA_TRANSFERRING_DEVICE), false))
    {
        side.m_currentCstaCause = kTrgCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    // The number of the partner's side: 1 seen from A, 0 seen from B. It selects whose key and
    // prime number are read and is also the side named in DELIVERED.
    const int32_t otherSide = aSide ? 1 : 0;
    CstaSetKeyIdFromUceContext(partnerRole, otherSide);
    cMsgSubDn prime;
    // A prime number that differs from the partner's device number means that the device is not
    // the prime line, which is marked for the partner's side. This happens before DELIVERED is
    // built so that the mark is already in place.
    if (UceRWcontext && UceRWcontext->getPrimeDn(prime, static_cast<uceModelID_t>(otherSide)) &&
        prime.getDn() != side.m_device[partnerRole].deviceID.getDn())
    {
        trgFlags2(side, aSide ? CSTA2_SECLINE_ADDRCOMPL_RECVB : CSTA2_SECLINE_ADDRCOMPL_RECVA);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s set.", handler,
                   aSide ? "CSTA2_SECLINE_ADDRCOMPL_RECVB" : "CSTA2_SECLINE_ADDRCOMPL_RECVA");
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, partnerRole);
    trgSend<cCstaEvtDelivered>(state, "DELIVERED", otherSide);
    // This is the one path through the function that changes the state; leaving earlier keeps the
    // side in its transferring state.
    return CSTA_DELIVERED;
}

// The state a side of the first call goes back to when the transfer it
// followed does not happen: the hold it was in (its own party's or the
// application's for it, or its partner's) or the connected call.
int trgBackToCall(const sCstaaPcSpecificData& side)
{
    // The local hold is tested first, so when both sides hold the result is CSTA_HOLDING and not
    // CSTA_HELD.
    if (CstaIsThisSideHolding(side.m_localSide) || CstaIsThisSideAppHolding(side.m_localSide))
        return CSTA_HOLDING;
    if (CstaIsThisSideHolding(side.m_remoteSide) || CstaIsThisSideAppHolding(side.m_remoteSide))
        return CSTA_HELD;
    return CSTA_ESTABLISHED;
}

// The engine denied the consultation transfer the side follows in the first
// call: the shared transfer-response processing answers the transferring
// side's request negatively (the other sides only hear of it); the side's
// transfer marks are taken back and it returns to its call.
constexpr uint64_t kTrgConsultation = CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS;

// A consultation transfer followed on its first call, nothing reported of it
// yet.
bool trgConsultationOnFirstCall(const sCstaaPcSpecificData& side)
{
    // One of the two consultation marks must be set and none of these four. A ring transfer on the
    // second call, for example, has CSTA_RING_TRANSFER_IN_PROGRESS but also CSTA_SECOND_CALL, so
    // the answer is false.
    constexpr uint64_t kNotThisRoad = CSTA_SECOND_CALL | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER |
                                      CSTA_TRANSFERRED_EVENT_SENT;
    return (side.m_flags & kTrgConsultation) && !(side.m_flags & kNotThisRoad);
}

// The consultation transfer the side follows completed in the first call,
// reported from the side's own half call (from the partner's half call only a
// blind transfer's completion counts; an A-side D1 ends with its leg): the
// shared transfer-response processing ends the transferring side's service
// (its TRANSFERRED comes from the consultation call) and reports the
// transfer to the other side.
int transferringJoined(void* distributor, const char* handler)
{
    // The next state comes from the shared processing unchanged. There is no check of the flags
    // here, so the caller has to make sure that a consultation transfer is being followed on the
    // first call.
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: consultation transfer completed in the first call.", handler);
    return CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_PRIMARY, distributor);
}

int transferringDenied(sCstaaPcSpecificData& side, void* distributor, const char* handler)
{
    // Calls that follow another kind of transfer, or have already reported it, ignore the denial.
    if (!trgConsultationOnFirstCall(side))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: consultation transfer denied, back to the call.", handler);
    // The shared processing runs while the transfer marks are still set and the marks are cleared
    // afterwards; the other way round it would find no transfer in progress. Its return value is
    // dropped, because the next state comes from the hold situation.
    CstaProcessTransferResponse(UCE_MWCI_CALL_TRANSFER_DENIED, distributor);
    trgFlags(side, 0, kTrgConsultation | CSTA_CT_FAIL);
    return trgBackToCall(side);
}

// Sorts the information coming from the partner's half call. Several kinds matter to one side
// only: the alerting second leg to A, the secondary completion to B. The handler name is passed
// down so that shared code traces under the right entry point.
int transferringMwcInfo(void* event, void* distributor, bool aSide)
{
    const char* handler = aSide ? "CstaATransferringMWCInfoB" : "CstaBTransferringMWCInfoA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    if (!trgMwcInfo(event, distributor, *info, handler))
        return CSTA_NO_STATE_CHANGE;
    switch (info->m_multiWayCallInfoType)
    {
    case UCE_MWCI_MEDIA_INFO_REQ:
        return storeDisplay(side, *info, distributor, aSide, handler);
    case UCE_MWCI_CT_2ND_LEG_ACM:
    {
        if (!aSide)
            return CSTA_NO_STATE_CHANGE;
        // The presence mask is read from the first eight bytes of the handler's own event, not
        // from the information fetched above. If the event is of another class the mask stays 0
        // and nothing is reported.
        auto* own = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event));
        uint64_t presence = 0;
        if (own)
            std::memcpy(&presence, own->get_data(), sizeof presence);
        if (!(presence & kTrgSecondLegAlerting) || (side.m_flags & CSTA_SECOND_CALL))
            return CSTA_NO_STATE_CHANGE;
        // The new destination is recorded before the call-management check, so it is up to date
        // even when that check suppresses both reports.
        CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
        if ((side.m_flags & CSTA_CMS_ACTIVE) && (side.m_flags & CSTA_MLHG_CALL))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTA_CMS_ACTIVE is set, no need to handle this 2ND_LEG_ACM.", handler);
            return CSTA_NO_STATE_CHANGE;
        }
        side.m_currentCstaCause = 0;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        trgSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", 1, side.m_localSide);
        // Cause and ACTIVE device are stated again so that DELIVERED does not depend on what
        // sending DIVERTED left behind.
        side.m_currentCstaCause = 0;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        trgSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", 1);
        return CSTA_NO_STATE_CHANGE;
    }
    case UCE_MWCI_CT_2ND_LEG_ANM:
        return secondLegAnswered(side, aSide, handler);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        // A B side on the second call does not treat this as the completion of a blind transfer;
        // it waits for the secondary completion, which goes to the shared processing.
        if (!aSide && (side.m_flags & CSTA_SECOND_CALL))
            return CSTA_NO_STATE_CHANGE;
        return blindTransferCompleted(side, *info, aSide, handler);
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        return aSide ? CSTA_NO_STATE_CHANGE : CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    case UCE_MWCI_CALL_TRANSFER_DENIED: return transferringDenied(side, distributor, handler);
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

// Multi-way call information from the side's own half call: only the
// outcome of a consultation transfer (denied, completed) is of interest here.
int transferringOwnMwcInfo(void* event, void* distributor, const char* handler)
{
    // Unlike transferringMwcInfo this needs no side argument, because both sides treat the two
    // outcomes alike; the handler name serves only the traces.
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    auto info = std::make_unique<sUceMWCInfo>();
    if (!trgMwcInfo(event, distributor, *info, handler))
        return CSTA_NO_STATE_CHANGE;
    // A denial is passed on unchecked because transferringDenied tests for a consultation transfer
    // itself. The completion has to be tested here, since transferringJoined does not.
    if (info->m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER_DENIED)
        return transferringDenied(*sidePtr, distributor, handler);
    if (info->m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_PRIMARY && trgConsultationOnFirstCall(*sidePtr))
        return transferringJoined(distributor, handler);
    return CSTA_NO_STATE_CHANGE;
}

// Action 0 recalls the call to the transferring device and action 1 intercepts it to another
// destination; other values are traced and ignored. In both cases DIVERTED goes first and
// DELIVERED only if the record does not forbid it. The side stays in its state, and the marks set
// here are used when the media update arrives.
int transferSecurity(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t action = trgField<int32_t>(&info, kTrgActionAt);
    const bool noDelivered = trgField<uint8_t>(&info, kTrgNoDeliveredAt) != 0;
    const int32_t partnerSide = side.m_remoteSide;
    if (action == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTransferringCSTAInfo: RECALL CSTA_A_PARTY=%s, CSTA_B_PARTY=%s, CSTA_NEW_DESTINATION=%s, "
                   "CSTA_TRANSFERRING_DEVICE=%s.",
                   dnOf(side, CSTA_A_PARTY).c_str(), dnOf(side, CSTA_B_PARTY).c_str(),
                   dnOf(side, CSTA_NEW_DESTINATION).c_str(), dnOf(side, CSTA_TRANSFERRING_DEVICE).c_str());
        trgFlags(side, CSTA_CT_SECURITY_RECALL);
        side.m_currentCstaCause = kTrgCauseSecurityRecall;
        // For a recall the new destination is the transferring device itself, and it must be in
        // place before DIVERTED is sent. For an intercept the destination already held in that
        // role is kept.
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        trgSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", partnerSide, side.m_localSide);
        if (!noDelivered)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            trgSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", partnerSide);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    if (action == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTransferringCSTAInfo: INTERCEPT CSTA_A_PARTY=%s, CSTA_B_PARTY=%s, CSTA_NEW_DESTINATION=%s, "
                   "CSTA_TRANSFERRING_DEVICE=%s.",
                   dnOf(side, CSTA_A_PARTY).c_str(), dnOf(side, CSTA_B_PARTY).c_str(),
                   dnOf(side, CSTA_NEW_DESTINATION).c_str(), dnOf(side, CSTA_TRANSFERRING_DEVICE).c_str());
        // An intercept that follows a recall takes over from it: the recall mark is cleared in the
        // same step, so a later media update no longer picks the recall cause 85.
        trgFlags(side, CSTA_CT_SECURITY_INTERCEPT, CSTA_CT_SECURITY_RECALL);
        side.m_currentCstaCause = kTrgCauseIntercept;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        trgSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", partnerSide, side.m_localSide);
        const std::string destination = dnOf(side, CSTA_NEW_DESTINATION);
        // The service lookup is made only for numbers of 1 to 16 characters. A number of 17
        // characters skips it and is handled in the branch below like an ordinary destination.
        if (!destination.empty() && destination.size() <= 16 &&
            SDAL::SdalSvcDataModifier::isServiceAssignedToDn(destination.c_str(), kTrgServiceRcf, 0))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Intercept destination=%s is RCF", destination.c_str());
            // For such a destination the original called device becomes the new destination and no
            // DELIVERED is sent, whatever the record says.
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
            trgFlags(side, CSTA_RCF_CALL);
        }
        else if (!noDelivered && !(!destination.empty() && svcUtility::CheckForMLHGPilot(destination.c_str())))
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            trgSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", partnerSide);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Ignoring CT Info data");
    return CSTA_NO_STATE_CHANGE;
}

// Handles three actions: 2 is a failure, 1 a media update and 0 a released endpoint. Only the
// update leads to a new state, and only on the side it is meant for.
int mediaRenegotiation(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t action = trgField<int32_t>(&info, kTrgActionAt);
    const int32_t mediaSide = trgField<int32_t>(&info, kTrgMediaSideAt);
    // A failed renegotiation is traced whatever the pending mark says; the
    // update and the released endpoint are taken only when it is clear.
    if (action == 2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTransferringCSTAInfo: Received CSTAINFO_TYPE_MEDIA_RENEGOTIATION type Failed - ignoring");
        return CSTA_NO_STATE_CHANGE;
    }
    if (trgField<int32_t>(&info, kTrgPendingAt) != 0)
        return CSTA_NO_STATE_CHANGE;
    if (action == 1)
    {
        // The media side names the side that must update: 1 the A side, 0
        // the B side.
        const bool aSide = side.m_localSide == 0;
        // The numbering is the reverse of m_localSide: the A side, local side 0, takes the update
        // when the media side is 1, and the B side, local side 1, when it is 0. A mismatch leaves
        // everything untouched.
        if (mediaSide != (aSide ? 1 : 0))
            return CSTA_NO_STATE_CHANGE;
        // The stored call media are updated before any ESTABLISHED below, because that report is
        // the one meant to carry the new media.
        CstaCheckUpdateCallMedia(trgField<uint32_t>(&info, kTrgMediaTypeAt), trgField<uint8_t>(&info, kTrgMediaModeAt),
                                 trgField<uint8_t>(&info, kTrgMediaFlagAt) != 0, true);
        const uint64_t f = side.m_flags;
        if (aSide)
        {
            // On the A side the report is limited to the first call and to a transfer, recall or
            // intercept in progress. Without these the side still goes to CSTA_ESTABLISHED, only
            // silently.
            if (!(f & CSTA_SECOND_CALL) &&
                (f & (CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS |
                      CSTA_CT_SECURITY_RECALL | CSTA_CT_SECURITY_INTERCEPT)))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Media requires updating, sent in Established");
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
                // The cause tells the two origins apart: 85 after a security recall, 2 for all
                // other cases that reach this line.
                side.m_currentCstaCause = (f & CSTA_CT_SECURITY_RECALL) ? kTrgCauseSecurityRecall : kTrgCauseNormal;
                trgSend<cCstaEvtEstablished>(CSTA_STATE_CONNECTED, "ESTABLISHED", 0, side.m_localSide);
            }
            return CSTA_ESTABLISHED;
        }
        // The recall is tested first because the transfer marks may still be set beside it; tested
        // later, it would go out with the normal cause 2. On the B side the second-call mark
        // changes only the trace text, not the report.
        if (f & CSTA_CT_SECURITY_RECALL)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaTransferringCSTAInfo: Media requires updating, sent in Established to D2 for Recall.");
            side.m_currentCstaCause = kTrgCauseSecurityRecall;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            trgSend<cCstaEvtEstablished>(CSTA_STATE_CONNECTED, "ESTABLISHED", 1, side.m_localSide);
        }
        else if (f & (CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Media requires updating, sent in Established to %s.",
                       (f & CSTA_SECOND_CALL) ? "D3" : "D2");
            side.m_currentCstaCause = kTrgCauseNormal;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            trgSend<cCstaEvtEstablished>(CSTA_STATE_CONNECTED, "ESTABLISHED", 1, side.m_localSide);
        }
        return CSTA_ESTABLISHED;
    }
    if (action == 0)
    {
        const uint64_t f = side.m_flags;
        // A ring transfer under call management on the first call counts as answered once the
        // endpoint is released. Blind transfers and security recalls or intercepts are kept out.
        if ((f & CSTA_CMS_ACTIVE) && (f & CSTA_RING_TRANSFER_IN_PROGRESS) &&
            !(f & (CSTA_SECOND_CALL | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_SECURITY_RECALL |
                   CSTA_CT_SECURITY_INTERCEPT)) &&
            g_pCstaSvcCommonCtx)
        {
            g_pCstaSvcCommonCtx->m_transfer_to_answer = 1;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Set m_transfer_to_answer true.");
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Release endpoint complete, transferring party=%d.",
                   side.m_transferringSide);
        // When the B side transfers, its first call drops the normal-transfer mark here. From then
        // on trgConsultationOnFirstCall holds only if the ring-transfer mark is set, and the
        // timeout no longer has that mark to clear.
        if (side.m_transferringSide == 1 && !(f & CSTA_SECOND_CALL))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Transferring party=B-side, first call.");
            trgFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    return CSTA_NO_STATE_CHANGE;
}

// The wrapped event of a call-management information: id and data.
bool trgWrapped(const cUceCmsInfo& cms, int32_t& id, std::unique_ptr<sCstaInfoData>& info)
{
    // The item is a four-byte event id followed by the event's data. An item of 20 bytes gives the
    // id and 16 bytes of data, with the rest of the record zero; longer data is cut at the
    // record's size. On false neither output has been written.
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    if (!item || length < sizeof id)
        return false;
    std::memcpy(&id, item, sizeof id);
    info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    // Cannot wrap below zero, because items shorter than the id were turned away above.
    const uint32_t rest = length - static_cast<uint32_t>(sizeof id);
    std::memcpy(static_cast<void*>(info.get()), item + sizeof id, rest < sizeof *info ? rest : sizeof *info);
    return true;
}

// Action 1 offers the call; action 2 first reports the failure of the earlier attempt and then
// falls through to the same offer. With a number present, action 2 sends FAILED with the cause
// from the record, DIVERTED with 25 and OFFERED, after which the cause is reset to 0.
void transferringOns(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    sCstaOnsInfoData ons{};
    std::memcpy(static_cast<void*>(&ons), info.m_data, sizeof ons);
    char ond[160] = {};
    ons.m_ond.getDnUri(ond, sizeof ond);
    const int32_t state = trgState(side);
    if (ons.m_onsAction != 1 && ons.m_onsAction != 2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CSTAINFO_TYPE_ONS(unkown action)");
        return;
    }
    if (ons.m_onsAction == 2)
    {
        const bool toOnd = ond[0] != '\0';
        if (toOnd)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: OND Reoffer; m_ond=%s", ond);
        side.m_currentCstaCause = ons.m_onsCause;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        trgSend<cCstaEvtFailed>(state, "FAILED", side.m_transferringSide);
        // Remembers that the failure has been reported; the mark is set even if the send only left
        // a trace.
        trgFlags(side, CSTA_FAILED_EVENT_SENT);
        if (toOnd)
        {
            side.m_currentCstaCause = kTrgCauseOndFailed;
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            // The new destination starts as a copy of the active device and only then has its OND
            // part removed. ACTIVE itself keeps that part, so the two roles differ in DIVERTED.
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ACTIVE);
            CstaClearOndDeviceFromDeviceRole(CSTA_NEW_DESTINATION);
            trgSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
        }
    }
    // A handover already under way suppresses only OFFERED. For action 2 the reports above have
    // gone out by then, and the cause stays as they left it.
    if ((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CSTAINFO_TYPE_ONS(ONS_ACTION_OFFERED)");
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    trgSend<cCstaEvtOffered>(state, "OFFERED", side.m_transferringSide);
    // Cause 25 belongs to this reoffer alone, so it is taken back once OFFERED has been sent. A
    // cause that came from the record is left standing.
    if (side.m_currentCstaCause == kTrgCauseOndFailed)
        side.m_currentCstaCause = 0;
}

// Clearing the connection is open to both sides, answering and deflecting to the B side only.
// Other requests, including an answer on the A side, get a negative response, so the requester is
// not left waiting.
int transferringRequest(void* event, void* distributor, bool bSide)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    const int32_t request = CstaGetCurrentRequest();
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Request=%s.", bSide ? "CstaBTransferringRequest" : "CstaATransferringRequest",
               CstaRequestIdToStr(request));
    if (request == CSTA_REQ_CLEARCONNECTION)
    {
        // A release that cannot be raised is not reported as done.
        if (!CstaProcessClearConnection(event, distributor, kTrgReleaseCause))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        // The positive response follows the release, once it is known to have been raised, and
        // only then does the side move to CSTA_RELEASING.
        CstaSendPosAckResponseMsg(kTrgCauseCleared);
        return CSTA_RELEASING;
    }
    if (bSide && request == CSTA_REQ_ANSWERCALL)
    {
        // Only the lowest bit of m_allowEvent counts. If it is set, the answer takes the
        // allow-event road and the state stays; otherwise the answer processing picks the next
        // state.
        if (g_pCstaSvcCommonCtx && (g_pCstaSvcCommonCtx->m_allowEvent & 1))
        {
            CstaProcessAnswerAllowEvent(distributor, 1);
            return CSTA_NO_STATE_CHANGE;
        }
        return CstaProcessAnswer(event, distributor);
    }
    if (bSide && (request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER))
    {
        // The deflect processing gets the request id so that it can tell the two deflect requests
        // apart. Its outcome does not alter the state here.
        CstaProcessDeflect(event, distributor, request);
        return CSTA_NO_STATE_CHANGE;
    }
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    return CSTA_NO_STATE_CHANGE;
}

// The transferring timer: the transfer did not come through in time.
void transferringTimedOut(sCstaaPcSpecificData& side)
{
    // The requester is refused first and the marks are changed afterwards. The normal-transfer
    // mark is removed, while a blind transfer keeps its mark and gains CSTA_CT_FAIL beside it. The
    // next state is left to the callers, since A and B read the holds differently.
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    if (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS)
        trgFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        trgFlags(side, CSTA_CT_FAIL);
}
}  // namespace

// Information from the partner's half call, seen by the A side; the B counterpart below passes
// false to the same body.
int CstaATransferringMWCInfoB(void* event, void* distributor)
{
    return transferringMwcInfo(event, distributor, true);
}

int CstaBTransferringMWCInfoA(void* event, void* distributor)
{
    return transferringMwcInfo(event, distributor, false);
}

// Information from the side's own half call takes the narrower road that looks at consultation
// outcomes only.
int CstaATransferringMWCInfoA(void* event, void* distributor)
{
    return transferringOwnMwcInfo(event, distributor, "CstaATransferringMWCInfoA");
}

int CstaBTransferringMWCInfoB(void* event, void* distributor)
{
    return transferringOwnMwcInfo(event, distributor, "CstaBTransferringMWCInfoB");
}

// Keeps the endpoint id from the answer's contact header for later use and changes neither state
// nor flags. If the header has none, the value stored earlier stays.
int CstaBTransferringAnswer(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    const void* message = CstaGetMsgFromEvent();
    // The message id has to be checked before the cast below, because the pointer arrives untyped
    // and nothing else shows that it is an answer.
    if (!message || static_cast<const cUceBaseMsg*>(message)->m_messageId != UCE_MSGTYPE_ANSWER)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBTransferringAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    const auto* answer = static_cast<const cUceAnswer*>(message);
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        uceSetText(side->m_epidFromContactHdr, sizeof side->m_epidFromContactHdr, epid);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTransferringAnswer: UCE m_epidFromContactHeader is %s",
                   side->m_epidFromContactHdr);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTransferringAnswer: UCE m_epidFromContactHeader is NULL");
    return CSTA_NO_STATE_CHANGE;
}

// Serves both sides; the local side in the record tells the functions below which one they act
// for. Kinds other than transfer security and media renegotiation are traced and dropped.
int CstaTransferringCSTAInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo for %s", side.m_localSide == 0 ? "ASIDE" : "BSIDE");
    auto info = std::make_unique<sCstaInfoData>();
    const int rc = CstaGetCSTAInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTransferringCSTAInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info->m_CstaInfoType == kTrgInfoTransferSecurity)
        return transferSecurity(side, *info);
    if (info->m_CstaInfoType == CSTAINFO_TYPE_MEDIA_RENEGOTIATION)
        return mediaRenegotiation(side, *info);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCSTAInfo: Ignoring CSTA Info type");
    return CSTA_NO_STATE_CHANGE;
}

// Works in two stages: processing for device D2 only, then a pick-up check for all devices. The
// hunt group, call transfer and SRS branches return directly and so skip the second stage, while
// an ONS record passes through it without effect.
int CstaTransferringCMSInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo.");
    // The length check guarantees that the full structure can be copied from the current message.
    // The work then goes on with the copy, not with the message buffer.
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaTransferringCMSInfo: no call-management information.");
        return CSTA_NO_STATE_CHANGE;
    }
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), UceCurrentMsg, sizeof *cms);
    if (CstaGetDeviceId() != CSTA_DEVICE_D2)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: DeviceId not D2");
    else if (cms->m_indication == CMS_IND_PROGRESSB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CMS_IND_PROGRESSB");
        CstaProcessCMSInfoProgressB();
    }
    else if (cms->m_indication != CMS_IND_CSTA_INFO)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CMSInfo indication %d of no interest for D2",
                   cms->m_indication);
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMS_IND_CSTA_INFO");
        int32_t id = 0;
        std::unique_ptr<sCstaInfoData> info;
        if (!trgWrapped(*cms, id, info))
            CSTA_FAIL(CSTA_LVL_WARN, "CstaTransferringCMSInfo: CMSInfo has no  encapsulated event");
        else if (id != EvUCECstaInfo)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: The encapsulated event is not EvUCECstaInfo");
            return CSTA_NO_STATE_CHANGE;
        }
        else if (info->m_CstaInfoType == CSTAINFO_TYPE_ONS)
            transferringOns(side, *info);
        else if (info->m_CstaInfoType == CSTAINFO_TYPE_MLHG)
        {
            // The receiving function expects an event, so the unwrapped record is put into a fresh
            // one. If no event can be had, the information is dropped without a state change.
            UceEventHandle<UceCallEvent> carried;
            if (!carried.get())
                return CSTA_NO_STATE_CHANGE;
            carried->set_event_id(EvUCECstaInfo);
            // A full record is copied, so the event's data area must be able to take sizeof *info
            // bytes.
            std::memcpy(carried->get_data(), static_cast<const void*>(info.get()), sizeof *info);
            return CstaCMSInfoForMLHG(carried.get());
        }
        else if (info->m_CstaInfoType == CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED)
            return CstaCMSInfoForMLHGParallelCall();
        else if (info->m_CstaInfoType == CSTAINFO_TYPE_CALL_TRANSFER)
        {
            // Same wrapping as for the hunt group; the event id has to be set, as a fresh event
            // does not yet say that it carries CSTA information.
            UceEventHandle<UceCallEvent> carried;
            if (!carried.get())
                return CSTA_NO_STATE_CHANGE;
            carried->set_event_id(EvUCECstaInfo);
            std::memcpy(carried->get_data(), static_cast<const void*>(info.get()), sizeof *info);
            return CstaCMSInfoForCallTransfer(carried.get());
        }
        else if (info->m_CstaInfoType == CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED)
            return CstaCMSInfoForSRS();
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CMS_IND_CSTA_INFO m_CstaInfoType=%d not handled",
                       info->m_CstaInfoType);
    }
    // Call pick-up check for every side.
    if (cms->m_indication != CMS_IND_CSTA_INFO)
        return CSTA_NO_STATE_CHANGE;
    // The item is unwrapped again because the first copy is local to the D2 branch and other
    // devices never made one.
    int32_t id = 0;
    std::unique_ptr<sCstaInfoData> info;
    if (!trgWrapped(*cms, id, info))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: No UCE event in CMSInfo");
        return CSTA_NO_STATE_CHANGE;
    }
    if (id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferringCMSInfo: CMSInfo no interest");
        return CSTA_NO_STATE_CHANGE;
    }
    // The pick-up data start eight bytes into the record. The pointer leads into the local copy,
    // which is destroyed on return, so it may be used only during the call.
    if (info->m_CstaInfoType == kTrgInfoPickupSuccess)
        return CstaProcessCSTAInfoCPUSuccess(
            reinterpret_cast<const sCstaCPUSuccessData*>(reinterpret_cast<const uint8_t*>(info.get()) + 8), distributor);
    return CSTA_NO_STATE_CHANGE;
}

int CstaATransferringRequest(void* event, void* distributor)
{
    return transferringRequest(event, distributor, false);
}

int CstaBTransferringRequest(void* event, void* distributor)
{
    return transferringRequest(event, distributor, true);
}

// The release ends the side only when A is the transferring side; otherwise the event is ignored.
// In a normal transfer the first call answers the request with cause 8, while the second call
// sends TRANSFERRED with cause 8. Without the normal-transfer mark the side goes to CSTA_IDLE
// silently.
int CstaATransferringReleaseA(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (side.m_transferringSide != 0)
        return CSTA_NO_STATE_CHANGE;
    if ((side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_SECOND_CALL))
        CstaSendPosAckResponseMsg(kTrgCauseTransfer);
    if ((side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_SECOND_CALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaATransferringReleaseA: Transferring party=A-side, 2nd call (Active).");
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        side.m_currentCstaCause = kTrgCauseTransfer;
        trgSend<cCstaEvtTransferred>(CSTA_STATE_NULL, "TRANSFERRED", 0);
    }
    return CSTA_IDLE;
}

int CstaATransferringReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaATransferringReleaseReqS.");
    // The release has overtaken the transfer, so the timer must not fire into it; the state itself
    // is left for the events that follow.
    CstaStopTimer();
    return CSTA_NO_STATE_CHANGE;
}

// Uses the release reason to decide whether the call ends here or moves on. Forwarding and
// deflection lead to CSTA_WAITING_ROUTING_RESP, hunt group reasons to a re-routing state, and
// other reasons change nothing.
int CstaBTransferringReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    constexpr int32_t kReasonHuntNoAnswer = 22;
    constexpr int32_t kReasonHuntBusy = 23;
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTransferringReleaseReqS.");
    CstaStopTimer();
    cUceRelease* release = nullptr;
    // A return value of 0 means that a release was buffered; the pointer is tested as well before
    // it is used. The timer has already been stopped by then.
    if (!UceRWcontext || UceRWcontext->getBufferedReleaseMsg(release) != 0 || !release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBTransferringReleaseReqS: Release is NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t reason = release->releaseReason;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTransferringReleaseReqS: releaseReason=%d.", reason);
    bool noAnswer = false;
    bool busy = false;
    bool forwarded = false;
    if (reason == kReasonHuntNoAnswer)
    {
        side.m_forwardType = 21;
        // Clearing CSTA_DEFLECT here keeps the next check from taking a no-answer hunt for a
        // deflection, which would return before the re-routing below.
        trgFlags(side, CSTA_MLHG_CALL, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
        noAnswer = true;
    }
    if (side.m_flags & CSTA_DEFLECT)
    {
        CstaSetForwardStatus(true, 17);
        forwarded = true;
    }
    // Maps a release reason to the forward cause, one higher each time: reason 10, for example,
    // sets the forward status with 11. If a deflection was found above, a match here sets the
    // status a second time and so decides the cause.
    struct
    {
        int32_t reason;
        int32_t cause;
    } constexpr kForwarding[] = {{9, 10}, {10, 11}, {11, 12}};
    for (const auto& f : kForwarding)
        if (reason == f.reason)
        {
            CstaSetForwardStatus(true, f.cause);
            forwarded = true;
        }
    if (reason == kReasonHuntBusy)
    {
        side.m_forwardType = 17;
        busy = true;
    }
    // Forwarding wins over hunting: with reason 23 and the deflect mark set, the function leaves
    // here and no hunt group report is sent.
    if (forwarded)
        return CSTA_WAITING_ROUTING_RESP;
    if (!noAnswer && !busy)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTransferringReleaseReqS: MLHG re-routing %s.", busy ? "busy" : "no answer");
    // The routing device is the new destination for FAILED only and is replaced by the routing
    // destination before DIVERTED. In the no-answer case nothing is sent in between.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
    if (busy)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side.m_currentCstaCause = side.m_forwardType;
        trgSend<cCstaEvtFailed>(CSTA_STATE_NULL, "FAILED", 1);
    }
    side.m_currentCstaCause = side.m_forwardType;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    trgSend<cCstaEvtDiverted>(CSTA_STATE_NULL, "DIVERTED", 1, side.m_localSide);
    // Reason 23 gives FAILED and DIVERTED with cause 17 and then CSTA_B_HUNT_GROUP_ROUTING. Reason
    // 22 gives only DIVERTED with cause 21 and then CSTA_B_HUNT_GROUP_IDLE.
    return busy ? CSTA_B_HUNT_GROUP_ROUTING : CSTA_B_HUNT_GROUP_IDLE;
}

int CstaATransferringTimeout(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    transferringTimedOut(*sidePtr);
    // While the call is already being released the side must not return to a live call state, so
    // the refusal and the flag changes are all that happens.
    if (UceRWcontext && UceRWcontext->getITSstate() == kTrgItsStateReleasing)
        return CSTA_NO_STATE_CHANGE;
    // The holds are read from the A side's point of view. A hold by the application counts as this
    // side's own and is tested before the partner's.
    if (CstaIsAHolding() || CstaIsAppHolding())
        return CSTA_HOLDING;
    if (CstaIsBHolding())
        return CSTA_HELD;
    return CSTA_ESTABLISHED;
}

// Mirror image of the A handler with the same refusal and release check. The application's hold
// still goes with the A party, so here it leads to CSTA_HELD and not to CSTA_HOLDING.
int CstaBTransferringTimeout(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    transferringTimedOut(*sidePtr);
    if (UceRWcontext && UceRWcontext->getITSstate() == kTrgItsStateReleasing)
        return CSTA_NO_STATE_CHANGE;
    // The B side holds when its own party holds; it is held when the A
    // party holds.
    if (CstaIsBHolding())
        return CSTA_HOLDING;
    if (CstaIsAHolding() || CstaIsAppHolding())
        return CSTA_HELD;
    return CSTA_ESTABLISHED;
}
