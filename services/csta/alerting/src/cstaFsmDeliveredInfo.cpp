// The Delivered state of both sides: CSTA information about the alerting
// call. The entry reads the record and the buffered SETUP, then each kind
// reports what happened to the monitoring applications.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallMedia.h"
#include "CstaContext.h"
#include "CstaDeliveredInfo.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaCallInfo.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaCallPickup.h"
#include "CstaTrace.h"
#include "SvcFormattedDisplay.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
// Handles a CSTA information record that arrives while the call is alerting. CstaDeliveredCstaInfo
// fetches the record and the buffered outgoing SETUP, refreshes the encrypted-call characteristic
// and then picks a handler by the record's kind; what the handler returns is the next state. The
// handlers work on the side's shared context: they fill m_device entries and m_currentCstaCause
// first and build the event afterwards, since the builders are given neither a device nor a cause.
// Several kinds are handled on both sides of the call, and m_localSide then decides whether the
// side keeps its state or leaves it.
constexpr const char* kSrc = "cstaFsmDeliveredInfo";

// Fields of the information record, by offset from its start.
constexpr size_t kDiAction = 8;             // kinds 16 (CAC action), 20 (renegotiation result)
// The CRS texts lie back to back: the first starts at 8 and takes 63 bytes, so the second starts
// at 8 + 63 = 71 and ends before 134, ahead of the action word at 136. Changing one offset or
// kDiDnText without the others would let a text run into its neighbour.
constexpr size_t kDiCrsRoutingDevice = 8;   // kind 18
constexpr size_t kDiCrsSelectedDevice = 71; // kind 18
constexpr size_t kDiCrsAction = 136;        // kind 18
constexpr size_t kDiMediaSide = 16;         // kind 20
constexpr size_t kDiMediaPending = 24;      // kind 20
constexpr size_t kDiMediaType = 28;         // kind 20
constexpr size_t kDiMediaMode = 32;         // kind 20
constexpr size_t kDiMediaSecure = 33;       // kind 20
constexpr size_t kDiKeysetPrime = 39;       // kind 29
constexpr size_t kDiParallelNormal = 230;   // kind 28
constexpr size_t kDiDnText = 63;            // the longest text read from a DN field

constexpr int32_t kDiCacRequeue = 2;
constexpr int32_t kDiCrsMark = 2;
constexpr int32_t kDiCrsUnmark = 5;
constexpr int32_t kDiMediaFinished = 1;

constexpr int32_t kDiCauseCleared = 3;
constexpr int32_t kDiCauseNetworkTransfer = 8;
constexpr int32_t kDiCauseRedirected = 17;
constexpr int32_t kDiCauseDistributed = 28;
constexpr int32_t kDiCauseNormal = 2;
constexpr int32_t kDiCauseSimultaneousRinging = 65;
constexpr int32_t kDiCauseNetworkCongestion = 67;

// The CPU payloads start 8 bytes into the record, where the entry casts the address to these
// types. The build stops if either type outgrows the space left behind that offset.
static_assert(sizeof(sCstaCPUSuccessData) <= sizeof(sCstaInfoData) - 8);
static_assert(sizeof(sCstaCPUCompleteData) <= sizeof(sCstaInfoData) - 8);

const uint8_t* diBytes(const sCstaInfoData& info)
{
    return reinterpret_cast<const uint8_t*>(&info);
}

// Copies the four bytes with memcpy, so the offset needs no alignment and no int32_t object has to
// exist there. The caller keeps at + 4 within the record.
int32_t diWord(const sCstaInfoData& info, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, diBytes(info) + at, sizeof v);
    return v;
}

// A DN field of the record as text, never past the field nor the record.
std::string diText(const sCstaInfoData& info, size_t at)
{
    const char* text = reinterpret_cast<const char*>(diBytes(info) + at);
    // A number that fills all 63 bytes has no terminator, so strnlen bounds the length; a field
    // that starts with a zero byte gives an empty string.
    return std::string(text, strnlen(text, kDiDnText));
}

// Serves the traces alone: dispatch works on the number, so a new kind needs its own case in
// CstaDeliveredCstaInfo as well as a name here.
const char* diKindName(int32_t kind)
{
    switch (kind)
    {
    case CSTAINFO_TYPE_MLHG: return "CSTAINFO_TYPE_MLHG";
    case CSTAINFO_TYPE_ONS: return "CSTAINFO_TYPE_ONS";
    case CSTAINFO_TYPE_CPU_SUCCESS: return "CSTAINFO_TYPE_CPU_SUCCESS";
    case CSTAINFO_TYPE_CPU_COMPLETE: return "CSTAINFO_TYPE_CPU_COMPLETE";
    case CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED: return "CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED";
    case CSTAINFO_TYPE_TIE: return "CSTAINFO_TYPE_TIE";
    case CSTAINFO_TYPE_CRS: return "CSTAINFO_TYPE_CRS";
    case CSTAINFO_TYPE_MEDIA_RENEGOTIATION: return "CSTAINFO_TYPE_MEDIA_RENEGOTIATION";
    case CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT: return "CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT";
    case CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED: return "CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED";
    case CSTAINFO_TYPE_CC_IN_DELIVERED: return "CSTAINFO_TYPE_CC_IN_DELIVERED";
    default: return "CSTAINFO_TYPE_UNKNOWN";
    }
}

const char* diCrsActionName(int32_t action)
{
    switch (action)
    {
    case kDiCrsMark: return "CRS_ACTION_MARK";
    case kDiCrsUnmark: return "CRS_ACTION_UNMARK";
    default: return "CRS_ACTION_UNKNOWN";
    }
}

// Sets first and clears second, so a bit given in both masks ends up clear: flags 0x1 with set 0x2
// and clear 0x3 become 0. Bits outside both masks keep their value.
void diFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void diFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// DIVERTED for the B party's connection with the given cause and state.
void diSendDiverted(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    // Cause and ACTIVE device must be in the context before the builder is constructed. ACTIVE is
    // copied from the B party as it stands now, so a caller that replaces the B party does that
    // after this call. A failed send is logged and the caller still makes its state change.
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    if (!diverted.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: DIVERTED not sent.");
}

// An activeSide of 0 makes the A party the ACTIVE device, another value the B party. The cause is
// whatever the context holds, so a caller that needs a particular one sets m_currentCstaCause
// first.
void diSendEstablished(sCstaaPcSpecificData& side, int32_t activeSide)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, activeSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    cCstaEvtEstablished established(activeSide, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: ESTABLISHED not sent.");
}

// A simultaneous-ringing member answered: DIVERTED to it.
int diSrsAnswered(sCstaaPcSpecificData& side)
{
    // Without the simultaneous-ringing flag the record is dropped before a device entry is
    // touched.
    if (!(side.m_flags & CSTA_SRS_IN_PROGRESS))
        return CSTA_NO_STATE_CHANGE;
    // dest refers into m_device, so a display stored through it is already in the NEW_DESTINATION
    // entry when the event is built. If formatting fails, the entry keeps the display it had after
    // this call.
    CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
    sCstaDeviceInfo& dest = side.m_device[CSTA_NEW_DESTINATION];
    sCisDisplayInfo formatted{};
    if (side.m_localSide == 0)
    {
        // The picking member with its display as the A side is shown it:
        // the B side's internal display (the A side's own is the caller's).
        sUceDisplayInfo display;
        display.init();
        UceRWcontext->getInternalDisplay(display, 1);
        if (svcUtility::getFormattedDisplay(display, true, 0, false, formatted))
            dest.m_display = formatted;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: SRS. Picking party DN=%s", dest.deviceID.m_dn);
        diSendDiverted(side, kDiCauseSimultaneousRinging, CSTA_STATE_CONNECTED);
        // The B party becomes the answering member only after DIVERTED went out, because that
        // event has to name the member the call is leaving. The A side then keeps its state with
        // the new B party in place.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_NEW_DESTINATION);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Call answered by SRS member. CSTA_B_PARTY=%s.",
                   side.m_device[CSTA_B_PARTY].deviceID.m_dn);
        return CSTA_NO_STATE_CHANGE;
    }
    // Seen from the B side the call moves away from this member, so its own number is the viewer
    // for which the picking member's display is formatted. The group test picks the source: the
    // internal display if both numbers pass it, the external one otherwise.
    const std::string bParty(side.m_device[CSTA_B_PARTY].getDnUri(false));
    const std::string picking(dest.getDnUri(false));
    sUceDisplayInfo display;
    display.init();
    if (CstaAreBothDNsInSameBg(bParty.c_str(), picking.c_str()))
        UceRWcontext->getInternalDisplay(display, 1);
    else
        UceRWcontext->getExternalDisplay(display, 1);
    cMsgSubDn viewer{};
    viewer.setDn(bParty);
    if (svcUtility::getFormattedDisplay(&display, viewer, formatted, false))
        dest.m_display = formatted;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Send diverted event.");
    // The null connection state and the idle return belong together: this member's part ends with
    // the diversion, whereas the A side above reports CONNECTED and stays.
    diSendDiverted(side, kDiCauseSimultaneousRinging, CSTA_STATE_NULL);
    return CSTA_IDLE;
}

// The call is requeued in a CAC leg: two DIVERTED, the second naming this
// call as the new destination.
int diCacInfo(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t action = diWord(info, kDiAction);
    if (action != kDiCacRequeue)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CstaInfo(TIE), action=%d not handled here", action);
        return CSTA_NO_STATE_CHANGE;
    }
    if (side.m_localSide == 0)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Requeue in a CAC leg.");
    // This first event goes out while NEW_DESTINATION still has its earlier content. After it the
    // entry is overwritten with a copy of the B party, identified by the current context's name
    // instead of a number. Filling it sooner would make both events point at this call.
    diSendDiverted(side, kDiCauseRedirected, CSTA_STATE_NULL);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ACTIVE);
    sCstaDeviceInfo& dest = side.m_device[CSTA_NEW_DESTINATION];
    dest.m_isCstaUID = 1;
    dest.uKeyOrUID.cstaUID = UceCurrCtxname;
    diSendDiverted(side, kDiCauseNetworkCongestion, CSTA_STATE_NULL);
    return CSTA_IDLE;
}

int diCrsInfo(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    const int32_t action = diWord(info, kDiCrsAction);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CstaInfo(%s,%s)", diKindName(info.m_CstaInfoType),
               diCrsActionName(action));
    // Mark and unmark just switch CSTA2_CRS_CALL for later handling; no event is sent and the
    // state stays. The two device texts are read for the trace alone.
    if (action == kDiCrsMark)
    {
        diFlags2(side, CSTA2_CRS_CALL, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CRS call. RoutingDev=%s, RouteSelectedDev=%s",
                   diText(info, kDiCrsRoutingDevice).c_str(), diText(info, kDiCrsSelectedDevice).c_str());
    }
    else if (action == kDiCrsUnmark)
    {
        diFlags2(side, 0, CSTA2_CRS_CALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CRS call unset");
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CRS call. Action not handled");
    return CSTA_NO_STATE_CHANGE;
}

// A transferred or picked-up call whose media were renegotiated is now
// connected: ESTABLISHED in the cases the transfer or pick-up marks name.
int diMediaRenegotiated(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    // Action 1 with a pending word of 0 is the one combination that goes on. A finished report
    // with something still pending is dropped before the call's media are updated.
    if (diWord(info, kDiAction) != kDiMediaFinished || diWord(info, kDiMediaPending) != 0)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaDeliveredCstaInfo: Received CSTAINFO_TYPE_MEDIA_RENEGOTIATION type Finished - ignoring");
    uint32_t mediaType = 0;
    std::memcpy(&mediaType, diBytes(info) + kDiMediaType, sizeof mediaType);
    // The media are updated ahead of the side and transfer checks, so they are current even when
    // no ESTABLISHED follows.
    CstaCheckUpdateCallMedia(mediaType, diBytes(info)[kDiMediaMode], diBytes(info)[kDiMediaSecure] != 0);
    const int32_t indicator = diWord(info, kDiMediaSide);
    const uint64_t f = side.m_flags;
    const bool pickedOrSrsInBt = (f & (CSTA_CALL_PICKUP | CSTA_SRS_IN_PROGRESS)) && (f & CSTA_BLIND_TRANSFER_IN_PROGRESS);
    // The series case requires the common context to exist, and the later writes to
    // m_transfer_to_answer lean on that. They run when pickedOrSrsInBt is false, and the code gets
    // that far only if seriesInBt is true. Dropping the pointer test here would expose them to a
    // null pointer.
    const bool seriesInBt = (f & CSTA_SERRING_IN_PROGRESS) && (f & CSTA_BLIND_TRANSFER_IN_PROGRESS) &&
                            g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_transfer_to_answer;
    // The indicator has to name the local side, 0 on the A side and 1 on the B side; other pairs
    // fall through to no state change.
    if (side.m_localSide == 0 && indicator == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: (def,ack)");
        if (!pickedOrSrsInBt && !seriesInBt)
            return CSTA_NO_STATE_CHANGE;
        diSendEstablished(side, 1);
        // The series mark is used up by this answer, so a repeated report no longer qualifies
        // through it. If pick-up or simultaneous ringing was the reason, the mark is left alone,
        // even when the series case holds too.
        if (!pickedOrSrsInBt)
            g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
        return CSTA_ESTABLISHED;
    }
    if (side.m_localSide == 1 && indicator == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: (def,ack)");
        // The network transfer to a second call is tested before the other cases and differs from
        // them: it names side 1 as active and sets its own cause, while they name side 0. Its flag
        // is cleared after the event, so a later report does not come through here again.
        if ((f & CSTA_SECOND_CALL) && (f & CSTA_NETWORK_TRANSFER))
        {
            side.m_currentCstaCause = kDiCauseNetworkTransfer;
            diSendEstablished(side, 1);
            CstaUnsetInBothContexts(CSTA_ANSWERCALL);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Clear NETWORK_TRANSFER flag.");
            diFlags(side, 0, CSTA_NETWORK_TRANSFER);
            return CSTA_ESTABLISHED;
        }
        if (!pickedOrSrsInBt && !seriesInBt)
            return CSTA_NO_STATE_CHANGE;
        diSendEstablished(side, 0);
        if (!pickedOrSrsInBt)
            g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
        return CSTA_ESTABLISHED;
    }
    return CSTA_NO_STATE_CHANGE;
}

// Series ringing or forwarding starts an announcement: the B side's
// CALLINFORMATION blocks deflect and answer at the applications.
int diAnnouncement(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CstaInfo(%s)", diKindName(info.m_CstaInfoType));
    if (side.m_localSide == 0)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: SR starts to play announcement --Send CallInformation "
                                "event to block deflect and answer call");
    // Device, cause and announcement flag are in place before the event is built. The connection
    // is reported as CONNECTED, yet the state machine stays where it is.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side.m_currentCstaCause = kDiCauseRedirected;
    diFlags2(side, CSTA2_CF_SR_START_ANNOUNCEMENT, 0);
    cCstaEvtCallInformation information(1, side.m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: CALLINFORMATION not sent.");
    return CSTA_NO_STATE_CHANGE;
}

// One of the hunt group's members rung in parallel answered.
int diParallelAnswered(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    if (side.m_mlhgAction != MLHG_ACTION_HUNT_PARALLEL_RING && side.m_mlhgAction != MLHG_ACTION_DEQUEUE_PARALLEL_RING)
        return CSTA_NO_STATE_CHANGE;
    CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
    sCstaDeviceInfo& dest = side.m_device[CSTA_NEW_DESTINATION];
    // The A side is shown the hunt group's display in place of the member's. The B side gets the
    // member's number, formatted with the routing device as the viewer.
    if (side.m_localSide == 0)
        dest.m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
    else
    {
        cMsgSubDn member{};
        member.setDn(std::string(dest.getDnUri(false)));
        cMsgSubDn viewer{};
        viewer.setDn(std::string(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false)));
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(member, false, viewer, formatted))
            dest.m_display = formatted;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Parallel HG member answering DN=CSTA_NEW_DESTINATION=%s, "
                                "CSTA_NEW_DESTINATION.displayNumber=%s",
               dest.deviceID.m_dn, dest.m_display.m_numInfo.m_number.m_dn);
    if (side.m_localSide == 0)
    {
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
        diSendDiverted(side, kDiCauseDistributed, CSTA_STATE_CONNECTED);
        return CSTA_NO_STATE_CHANGE;
    }
    // On the B side byte 230 chooses the cause: nonzero gives 2, zero gives 28. The A side above
    // reports 28 whatever the byte holds.
    const int32_t cause = diBytes(info)[kDiParallelNormal] ? kDiCauseNormal : kDiCauseDistributed;
    diSendDiverted(side, cause, CSTA_STATE_NULL);
    return CSTA_IDLE;
}

// A line of the partner's keyset (a bridged appearance) was cleared.
int diKeyLineReleased(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    if (side.m_localSide != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Ignoring CSTA Info type(%d) in B-side",
                   info.m_CstaInfoType);
        return CSTA_NO_STATE_CHANGE;
    }
    // The B party borrows the cleared line's key id for one event and then gets back m_keyId, the
    // alerting line. Leaving out the last step would keep the cleared line in the B party for
    // later events.
    const std::string prime = diText(info, kDiKeysetPrime);
    CstaSetKeyId(CSTA_B_PARTY, prime.c_str());
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    diFlags2(side, CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED, 0);
    side.m_currentCstaCause = kDiCauseCleared;
    {
        // The braces end the builder's life before the key id it was built with is cleared.
        cCstaEvtConnectionCleared cleared(side.m_partnerCallSide, side.m_localSide);
        if (!cleared.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: CONNECTIONCLEARED not sent.");
    }
    CstaClearKeyId(CSTA_B_PARTY);
    const std::string alerting(side.m_keyId, strnlen(side.m_keyId, sizeof side.m_keyId));
    CstaSetKeyId(CSTA_B_PARTY, alerting.c_str());
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaDeliveredCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo for %s", side.m_localSide == 0 ? "ASIDE" : "BSIDE");
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Current Msg is CSTAInfo. Copy the data");
        // The cast yields null for a null event or one that is not a UceCallEvent, and the copy is
        // skipped. The copy comes before CstaGetCSTAInfoData so that the event already carries the
        // current record when that call runs.
        if (auto* callEvent = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event)))
        {
            static_assert(sizeof(sCstaInfoData) <= UCE_EVENT_DATA_SIZE);
            std::memcpy(callEvent->get_data(), &current->m_cstaInfoData, sizeof(sCstaInfoData));
        }
    }
    // One record per message; kept off the stack (4.5 KB).
    static sCstaInfoData info;
    // The static buffer is reused for the next message, so no handler may keep a pointer into it,
    // and the function must not be entered again while a handler is still reading. On a result
    // other than CSTA_GET_OK the buffer is not looked at.
    const int rc = CstaGetCSTAInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: no buffered outgoing SETUP.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Done ahead of the dispatch, so it also takes effect for kinds that are ignored below.
    CstaUpdateCallCharacteristics(CC_ENCRYPTEDCALL, hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    switch (info.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_MLHG: return CstaDeliveredMlhgInfo(info);
    case CSTAINFO_TYPE_ONS: return CstaDeliveredOnsReoffer(info, event, distributor);
    case CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED: return diSrsAnswered(side);
    case CSTAINFO_TYPE_TIE: return diCacInfo(side, info);
    case CSTAINFO_TYPE_CRS: return diCrsInfo(side, info);
    case CSTAINFO_TYPE_MEDIA_RENEGOTIATION: return diMediaRenegotiated(side, info);
    case CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT: return diAnnouncement(side, info);
    case CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED: return diParallelAnswered(side, info);
    case CSTAINFO_TYPE_CC_IN_DELIVERED: return diKeyLineReleased(side, info);
    case CSTAINFO_TYPE_CPU_SUCCESS:
        // The pointer leads into the static record, 8 bytes in, and its content lasts until the
        // next message overwrites it.
        return CstaProcessCSTAInfoCPUSuccess(reinterpret_cast<const sCstaCPUSuccessData*>(diBytes(info) + 8), distributor);
    case CSTAINFO_TYPE_CPU_COMPLETE:
        return CstaProcessCSTAInfoCPUComplete(reinterpret_cast<const sCstaCPUCompleteData*>(diBytes(info) + 8),
                                              distributor);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Ignoring CSTA Info type(%d)", info.m_CstaInfoType);
        return CSTA_NO_STATE_CHANGE;
    }
}
