// The Delivered state of both sides: transfers reported by multi-way call
// information while the far end alerts (a transfer of the ringing call,
// the second leg's progress, recalls and intercepts of transfer security,
// a throwback, an answer notification) and the keyset lines of the far
// end.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDeliveredMwci.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaSetupStates.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "SvcFormattedDisplay.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceInformation.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
// Handles multi-way call information and keyset INFORMATION that arrive while the far end alerts.
// The entry points take the side from g_pCstaSvcCtx, read the record by byte offset and return the
// next state. Transfer requests go to the shared transfer processing and lead to
// CSTA_WAIT_TRANSFER_RESP, while second-leg progress and transfer security are reported as
// DELIVERED without a state change. The keyset functions lend the B party another line's key id
// for one event, then restore the alerting line and the cause. CSTA_SECOND_CALL, set when the
// secondary leg completes, keeps later second-leg progress from being reported again.
constexpr const char* kSrc = "cstaFsmDeliveredMwci";

// Multi-way call information, by byte from its start.
constexpr size_t kDmSecondCallTypeAt = 1008;  // int32: 1 ordinary, 3 recall, 4 route to intercept
constexpr size_t kDmNotifyFlagAt = 1012;      // answer notification: 0 answers the call
constexpr size_t kDmLocalTransferAt = 1017;   // the transfer stays on this switch
constexpr size_t kDmCtTypeAt = 1020;          // int32: 1 a normal transfer
constexpr size_t kDmNoDeliveredAt = 1052;
// A mask for m_existingMsgParameters, not an offset like its neighbours. Its value, 1 << 19 =
// 0x80000, equals kDmInd3AHeld, but that one is tested against a different set of bits, so the two
// are not interchangeable.
constexpr uint64_t kDmSecondLegAlerting = 1ull << 19;  // first word: the second leg's own address complete
constexpr int32_t kDmOrdinary = 1;
constexpr int32_t kDmRecall = 3;
constexpr int32_t kDmRouteToIntercept = 4;
constexpr int32_t kDmCtNormal = 1;
constexpr int32_t kDmHandoverToOnd = 3;  // the SETUP's transfer sub-kind
constexpr int32_t kDmLightParallelRing = 16;

constexpr int32_t kDmCauseCleared = 3;
constexpr int32_t kDmCauseNetworkTransfer = 8;
constexpr int32_t kDmCauseRedirected = 17;
constexpr int32_t kDmCauseKeysetAlerting = 59;

// INFORMATION of a keyset line, by byte from the message's start.
constexpr size_t kDmInfoTypeAt = 116;
constexpr size_t kDmKeysetEventAt = 124;
// A whole cMsgSubDn is copied from here, so the message has to extend at least sizeof(cMsgSubDn)
// bytes beyond this offset.
constexpr size_t kDmKeysetLineAt = 152;
constexpr int32_t kDmInfoKeyset = 1;
constexpr int32_t kDmKeysetAlerting = 8;
constexpr int32_t kDmKeysetRelease = 7;

// Held indications: set 3 (B, A side held) and set 1 (their tie legs).
constexpr uint64_t kDmInd3BHeld = 0x100000;
constexpr uint64_t kDmInd3AHeld = 0x80000;
constexpr uint64_t kDmInd1BTieHeld = 0x20000000000ull;
constexpr uint64_t kDmInd1ATieHeld = 0x10000000000ull;

// Reads through memcpy, so no alignment or int32_t object is needed at the offset. The caller
// passes an offset at least four bytes short of the record's end.
int32_t dmWord(const sUceMWCInfo& info, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

uint8_t dmByte(const sUceMWCInfo& info, size_t at)
{
    return reinterpret_cast<const uint8_t*>(&info)[at];
}

// The clear mask is applied last and wins over the set mask. One call can therefore swap marks, as
// the secondary completion does when it sets the normal transfer and drops blind and single-step.
void dmFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// Takes the builder by its base class, so one function serves DELIVERED, DIVERTED and
// CONNECTIONCLEARED. A failed send is logged and not returned: the caller's state change goes
// ahead regardless.
void dmSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// The information of the current event 25 or 26, or of the event handed
// in when the distributor processes call-management information.
bool dmInfo(void* event, void* distributor, sUceMWCInfo& out, const char* handler)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    // The regular lookup comes first; the event's own data is a fallback for one situation. Since
    // the callers hand in static buffers, out may still hold an earlier message's record when this
    // function returns false, so they leave before reading it.
    const int rc = CstaGetMWCInfoData(out, d);
    if (rc == CSTA_GET_OK)
        return true;
    uceModelID_t model = 0;
    eUceEventID pic = EvUCEUnexpected;
    if (d)
        d->getPIC(model, pic);
    const auto* ev = static_cast<const UceEvent*>(event);
    // The fallback needs a distributor that reports EvUCECmsInfo and an event with one of the two
    // multi-way ids. Without a distributor pic stays EvUCEUnexpected and the lookup error stands.
    // The id check matters because the event's bytes are taken over as a sUceMWCInfo without
    // conversion.
    if (d && pic == EvUCECmsInfo && ev && (ev->get_event_id() == EvUCEMWCInfoA || ev->get_event_id() == EvUCEMWCInfoB))
    {
        if (const auto* call = dynamic_cast<const UceCallEvent*>(ev))
        {
            static_assert(sizeof(sUceMWCInfo) <= UCE_EVENT_DATA_SIZE);
            std::memcpy(static_cast<void*>(&out), call->get_data(), sizeof out);
            return true;
        }
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
    return false;
}

// Whatever is not 4 is named RECALL, so the name is right only for a type that dmRecallOrIntercept
// has accepted.
const char* dmSecondCallName(int32_t type)
{
    return type == kDmRouteToIntercept ? "ROUTE TO INTERCEPT" : "RECALL";
}

bool dmRecallOrIntercept(int32_t secondCall)
{
    return secondCall == kDmRecall || secondCall == kDmRouteToIntercept;
}

// DELIVERED for the partner after transfer security turned the transfer
// into a recall or an intercept.
void dmSecurityDelivered(sCstaaPcSpecificData& side, bool otherHeld, const char* handler, const char* label)
{
    // The connection state follows the other side: CONNECTED normally, HOLD if the caller found
    // that side held. The caller looks at the partner's indications, B's on the A side and A's on
    // the B side.
    int32_t state = CSTA_STATE_CONNECTED;
    if (otherHeld)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: The other side is being held, set myside state to HOLD", handler);
        state = CSTA_STATE_HOLD;
    }
    const int32_t partnerRole = side.m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
    CstaSetDeviceInfo(CSTA_ACTIVE, partnerRole);
    // Both associated devices are emptied first, so that nothing from the transfer before the
    // recall or intercept stays in this event.
    std::memset(side.m_associatedCallingDevice, 0, sizeof side.m_associatedCallingDevice);
    std::memset(side.m_associatedCalledDevice, 0, sizeof side.m_associatedCalledDevice);
    if (side.m_device[CSTA_ACTIVE].m_isCstaUID == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CTS Recall/Intercept with external D1", label);
        // Copies the eight letters without a terminator; the zero fill above is what ends the
        // text, so the two steps must keep their order. It applies when the partner is identified
        // by a UID and not by a number.
        std::memcpy(side.m_associatedCalledDevice, "notKnown", 8);
    }
    cCstaEvtDelivered delivered(side.m_localSide == 0 ? 1 : 0);
    dmSend(delivered, state, handler, "DELIVERED");
}

// True once a transfer that security had turned into a recall or intercept completes as an
// ordinary second call. With the recall flag set, a type word of 1 and a zero no-delivered byte it
// holds; a type word of 3, or a nonzero byte, makes it false and no DELIVERED follows.
bool dmSecurityCompleted(const sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    return (side.m_flags & (CSTA_CT_SECURITY_RECALL | CSTA_CT_SECURITY_INTERCEPT)) &&
           dmWord(info, kDmSecondCallTypeAt) == kDmOrdinary && dmByte(info, kDmNoDeliveredAt) == 0;
}

}  // namespace

int CstaADeliveredMWCInfoA(void* event, void* distributor)
{
    constexpr const char* kH = "CstaADeliveredMWCInfoA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredMWCInfoA.");
    // Static storage keeps the large record off the stack, but it is shared by successive calls,
    // so its content counts only after a successful fetch. Unlike the other multi-way functions,
    // this one takes the record from CstaGetMWCInfoData alone and does not fall back on the event.
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    (void)event;
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredMWCInfoA: Error=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType != UCE_MWCI_CALL_TRANSFER)
        return CSTA_NO_STATE_CHANGE;
    // A transfer of the ringing call is marked as a ring transfer unless a blind transfer or a
    // seamless handover is already under way; those keep their own marks. The flag is set before
    // the processing call so that it can be seen there.
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        dmFlags(side, CSTA_RING_TRANSFER_IN_PROGRESS, 0);
    // A failure is logged, and the side still goes on to wait for the transfer response.
    if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 0, &info))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER.", kH);
    return CSTA_WAIT_TRANSFER_RESP;
}

int CstaADeliveredMWCInfoB(void* event, void* distributor)
{
    constexpr const char* kH = "CstaADeliveredMWCInfoB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    uceModelID_t model = 0;
    eUceEventID pic = EvUCEUnexpected;
    if (d)
        d->getPIC(model, pic);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredMWCInfoB: PIC=%d.", static_cast<int>(model));
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // Without a buffered SETUP the message is dropped before its record is fetched.
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredMWCInfoB: No setup.");
        return CSTA_NO_STATE_CHANGE;
    }
    static sUceMWCInfo info;
    if (!dmInfo(event, distributor, info, kH))
        return CSTA_NO_STATE_CHANGE;
    const int32_t type = info.m_multiWayCallInfoType;
    const int32_t secondCall = dmWord(info, kDmSecondCallTypeAt);
    // Recall and intercept records are filtered ahead of the switch, so the completion case below
    // meets only second-call types other than 3 and 4.
    if (dmRecallOrIntercept(secondCall) && type != UCE_MWCI_CT_2ND_LEG_ANM)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredMWCInfoB: %s in progress, ignore MWCInfo.",
                   dmSecondCallName(secondCall));
        return CSTA_NO_STATE_CHANGE;
    }
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredMWCInfoB: MWCI_CALL_TRANSFER invalid in state=%s.",
                  CstaCurrentStateName());
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        // The two numbers after the type differ between the callers: 1, 0 here, 1, 1 for the same
        // request in CstaBDeliveredMWCInfoB, and 0, 0 and 0, 1 for the call transfers. The last
        // one follows the local side.
        if (!CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 1, 0, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaADeliveredMWCInfoB: Failed processing MWCI_BLIND_TRANSFER_REQ.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    {
        if (!dmSecurityCompleted(side, info))
            return CSTA_NO_STATE_CHANGE;
        const bool bHeld =
            UceRWcontext->checkStatusIndication3(kDmInd3BHeld) || UceRWcontext->checkStatusIndication(kDmInd1BTieHeld);
        // The B party's key id is refreshed before its number is compared with the prime number
        // and before dmSecurityDelivered copies the B party to ACTIVE.
        CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
        cMsgSubDn prime{};
        // If the prime number of side 1 is known, not empty and different from the B party's
        // number, the alerting device is a secondary line. The flag has to be set before DELIVERED
        // is built below.
        if (UceRWcontext->getPrimeDn(prime, 1) != 0 && !prime.getDn().empty() &&
            prime.getDn() != side.m_device[CSTA_B_PARTY].deviceID.getDn())
        {
            side.m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
            CstaPrintContextFlags();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredMWCInfoB: CSTA2_SECLINE_ADDRCOMPL_RECVB set.");
        }
        dmSecurityDelivered(side, bHeld, kH, "CstaADeliveredMWCInfoB-D2");
        return CSTA_NO_STATE_CHANGE;
    }
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaADeliveredUceInfoB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB");
    const auto* information = static_cast<const uint8_t*>(CstaGetMsgFromEvent());
    if (!information)
        return CSTA_NO_STATE_CHANGE;
    int32_t infoType = 0;
    int32_t keysetEvent = 0;
    std::memcpy(&infoType, information + kDmInfoTypeAt, sizeof infoType);
    // Nothing in the context has been changed so far, so an INFORMATION of another type leaves no
    // trace in it.
    if (infoType != kDmInfoKeyset)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB: An unexpected UceInformation is received");
        return CSTA_NO_STATE_CHANGE;
    }
    std::memcpy(&keysetEvent, information + kDmKeysetEventAt, sizeof keysetEvent);
    cMsgSubDn line{};
    std::memcpy(static_cast<void*>(&line), information + kDmKeysetLineAt, sizeof line);
    // The number was copied raw from the message, so the last byte is forced to zero; one that
    // fills the whole field loses its final character instead of being read past the end.
    line.m_dn[sizeof line.m_dn - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB: A UceInformation of type keyset is received");
    // From here until the end of the function the B party stands for the line named in the
    // message. The cause is saved now because both events below overwrite it.
    const int32_t keptCause = side.m_currentCstaCause;
    CstaSetKeyId(CSTA_B_PARTY, std::string(line.getDn()).c_str());
    // The display is rebuilt after the key id changed and before ACTIVE is copied; in another
    // order the event would carry the display of the line that was there before.
    CstaSetDeviceModeDisplay(&side, CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    if (keysetEvent == kDmKeysetAlerting)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB: Alerting event is received.");
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kDmCauseKeysetAlerting;
        cCstaEvtDelivered delivered(1);
        dmSend(delivered, CSTA_STATE_CONNECTED, "CstaADeliveredUceInfoB", "DELIVERED");
    }
    else if (keysetEvent == kDmKeysetRelease)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB: Release event is received.");
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kDmCauseCleared;
        cCstaEvtConnectionCleared cleared(1, side.m_localSide);
        dmSend(cleared, CSTA_STATE_CONNECTED, "CstaADeliveredUceInfoB", "CONNECTIONCLEARED");
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaADeliveredUceInfoB: Received UceInformation not handled.");
    // Runs for unhandled keyset events too, as the B party was switched before the event was
    // examined. Key id, display, ACTIVE device and cause go back to the alerting line, so the
    // event for the other line does not colour the next one.
    CstaClearKeyId(CSTA_B_PARTY);
    CstaSetKeyId(CSTA_B_PARTY, std::string(side.m_keyId, strnlen(side.m_keyId, sizeof side.m_keyId)).c_str());
    CstaSetDeviceModeDisplay(&side, CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    side.m_currentCstaCause = keptCause;
    return CSTA_NO_STATE_CHANGE;
}

int CstaBDeliveredUceInfoB(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredUceInfoB");
    const auto* information = static_cast<const uint8_t*>(CstaGetMsgFromEvent());
    if (!information)
        return CSTA_NO_STATE_CHANGE;
    int32_t infoType = 0;
    std::memcpy(&infoType, information + kDmInfoTypeAt, sizeof infoType);
    // Other types are passed on whole, and that function's return value becomes the next state.
    // This happens before the B party is switched, so there is nothing to restore.
    if (infoType != kDmInfoKeyset)
        return CstaBHandleUceInfoB(event, distributor);
    int32_t keysetEvent = 0;
    std::memcpy(&keysetEvent, information + kDmKeysetEventAt, sizeof keysetEvent);
    cMsgSubDn line{};
    std::memcpy(static_cast<void*>(&line), information + kDmKeysetLineAt, sizeof line);
    line.m_dn[sizeof line.m_dn - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredUceInfoB: A UceInformation of type keyset is received");
    const int32_t keptCause = side.m_currentCstaCause;
    CstaSetKeyId(CSTA_B_PARTY, std::string(line.getDn()).c_str());
    // The B party as the A side is shown it: the B side's internal display
    // (the A side's own is the caller's identity).
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    // The display is replaced only if the context exists and both steps succeed; otherwise the B
    // party keeps the one it has.
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, 1) != 0 &&
        svcUtility::getFormattedDisplay(internal, true, 0, true, formatted))
        side.m_device[CSTA_B_PARTY].m_display = formatted;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    // The same two events as on the A side, but with this side's own connection states: a released
    // line is reported as NULL and an alerting one as ALERTING, where the A side reports CONNECTED
    // for both.
    if (keysetEvent == kDmKeysetRelease)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredUceInfoB: Release event is received.");
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kDmCauseCleared;
        cCstaEvtConnectionCleared cleared(1, side.m_localSide);
        dmSend(cleared, CSTA_STATE_NULL, "CstaBDeliveredUceInfoB", "CONNECTIONCLEARED");
    }
    else if (keysetEvent == kDmKeysetAlerting)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredUceInfoB: Alerting event is received.");
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kDmCauseKeysetAlerting;
        cCstaEvtDelivered delivered(1);
        dmSend(delivered, CSTA_STATE_ALERTING, "CstaBDeliveredUceInfoB", "DELIVERED");
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredUceInfoB: Received UceInformation not handled.");
    // The borrowed key id is taken back for unhandled events as well, and the saved cause returns
    // with it. strnlen bounds the read in case m_keyId fills its array.
    CstaClearKeyId(CSTA_B_PARTY);
    CstaSetKeyId(CSTA_B_PARTY, std::string(side.m_keyId, strnlen(side.m_keyId, sizeof side.m_keyId)).c_str());
    side.m_currentCstaCause = keptCause;
    return CSTA_NO_STATE_CHANGE;
}

int CstaBDeliveredMWCInfoA(void* event, void* distributor)
{
    constexpr const char* kH = "CstaBDeliveredMWCInfoA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    uceModelID_t model = 0;
    eUceEventID pic = EvUCEUnexpected;
    if (d)
        d->getPIC(model, pic);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: PIC=%d.", static_cast<int>(model));
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredMWCInfoA: No setup.");
        return CSTA_NO_STATE_CHANGE;
    }
    static sUceMWCInfo info;
    if (!dmInfo(event, distributor, info, kH))
        return CSTA_NO_STATE_CHANGE;
    const int32_t type = info.m_multiWayCallInfoType;
    const int32_t secondCall = dmWord(info, kDmSecondCallTypeAt);
    if (dmRecallOrIntercept(secondCall) && type != UCE_MWCI_CT_2ND_LEG_ANM)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: %s, ignore MWCInfo.", dmSecondCallName(secondCall));
        return CSTA_NO_STATE_CHANGE;
    }
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER:
        // A call transfer whose second call is ordinary is not blind, so the blind and single-step
        // marks are removed from both contexts first. The next test reads the flags again: with
        // type 1 the marks are gone and the ring transfer starts, with type 0 a blind mark stays
        // and the message is ignored.
        if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && secondCall == kDmOrdinary)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: Unsetting BT/SST flags for cons/ring transfer ");
            CstaUnsetInBothContexts(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER);
        }
        if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
            return CSTA_NO_STATE_CHANGE;
        dmFlags(side, CSTA_RING_TRANSFER_IN_PROGRESS, 0);
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 1, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredMWCInfoA: Failed Processing MWCI_CALL_TRANSFER.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CT_2ND_LEG_ACM:
        // In a single-step transfer the second leg reports from a context of its own, so the
        // partner is switched to the sender of this message. Once CSTA_SECOND_CALL is set the
        // partner is left as it is.
        if ((side.m_flags & CSTA_SINGLESTEPTRANSFER) && !(side.m_flags & CSTA_SECOND_CALL) && UceCurrentMsg)
        {
            side.m_partnerContext = UceCurrentMsg->m_sourceContext;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: 2nd leg ACM updating partner context=%s.",
                       CstaCtxToStr(&side.m_partnerContext));
        }
        // DELIVERED needs the second leg's own alerting bit; the message type alone is not enough.
        // After the secondary completion has set CSTA_SECOND_CALL, a late progress message
        // produces no event.
        if ((info.m_existingMsgParameters & kDmSecondLegAlerting) && !(side.m_flags & CSTA_SECOND_CALL))
        {
            CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 0);
            // NEW_DESTINATION is updated in either case; the event alone is withheld, and that
            // takes both flags together.
            if ((side.m_flags & CSTA_CMS_ACTIVE) && (side.m_flags & CSTA_MLHG_CALL))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: CMS_ACTIVE, no action on 2nd leg ACM.");
            else
            {
                // A call that is being forwarded reports its forward type as the cause, other
                // calls report 17. The A party is the ACTIVE device, in line with side 0 given to
                // the builder.
                side.m_currentCstaCause =
                    (side.m_flags & CSTA_FORWARD_IN_PROGRESS) ? side.m_forwardType : kDmCauseRedirected;
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
                cCstaEvtDelivered delivered(0);
                dmSend(delivered, CSTA_STATE_CONNECTED, kH, "DELIVERED");
            }
        }
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    {
        if (!dmSecurityCompleted(side, info))
            return CSTA_NO_STATE_CHANGE;
        const bool aHeld =
            UceRWcontext->checkStatusIndication3(kDmInd3AHeld) || UceRWcontext->checkStatusIndication(kDmInd1ATieHeld);
        dmSecurityDelivered(side, aHeld, kH, "CstaBDeliveredMWCInfoA-D2");
        return CSTA_NO_STATE_CHANGE;
    }
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
    {
        // Set ahead of the transfer processing and kept afterwards. The second-leg case above
        // relies on it, and so does the network transfer case after a media renegotiation.
        dmFlags(side, CSTA_SECOND_CALL, 0);
        bool handoverToOnd = false;
        const int32_t transferringRole = side.m_transferringSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
        // The transfer data in the SETUP is looked at only if the parameter says it is there.
        // Without it handoverToOnd stays false and the flags are not changed to a normal transfer.
        if (hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: BT indicator in setup.");
            if (setup->m_bt.m_transferSubKind == kDmHandoverToOnd)
            {
                handoverToOnd = true;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: Handover to OND.");
            }
            // The SETUP announced a blind transfer, but the record says it completed as a normal
            // one, and the record wins: the marks are swapped, the cause becomes 8 and the
            // transferring device is taken from the side that transfers.
            if (dmWord(info, kDmCtTypeAt) == kDmCtNormal)
            {
                dmFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
                        CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER);
                side.m_currentCstaCause = kDmCauseNetworkTransfer;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: m_ctType is TRANSFER_NARMAL.Unset "
                                            "BLIND_TRANSFER_IN_PROGRESS & set NORMAL_TRANSFER_IN_PROGRESS ");
                CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, transferringRole);
            }
        }
        // The network step needs both conditions. With a zero byte and sub-kind 3 it is skipped,
        // with a zero byte and another sub-kind it runs, and with a nonzero byte it is skipped in
        // any case. It comes before CstaProcessTransferResponse, which picks the next state.
        if (!handoverToOnd && dmByte(info, kDmLocalTransferAt) == 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoA: This is an external transfer");
            CstaProcessMWCInfoCtCompleteNWTransfer(0, UCE_MWCI_CT_COMPLETE_SECONDARY);
        }
        // For this hunt group action the transferring device is filled in even if the SETUP had no
        // blind transfer indicator.
        if (side.m_mlhgAction == kDmLightParallelRing)
            CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, transferringRole);
        return CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    }
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    case UCE_MWCI_SIPQ_CALLREROUTE_RR:
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBDeliveredMWCInfoA: Handling MWCI_SIPQ_CALLREROUTE_RR for successful throwback.");
        dmFlags(side, CSTA_SEND_TO_UAGATE, 0);
        // The new destination is loaded first and its display improved afterwards; if formatting
        // fails, the loaded display stays. The B party, which the call is leaving, is the viewer.
        CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
        sUceDisplayInfo display;
        display.init();
        UceRWcontext->getInternalDisplay(display, 1);
        cMsgSubDn viewer{};
        viewer.setDn(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()));
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(&display, viewer, formatted, false))
            side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
        // The redirect reason is used only when the SETUP carries redirecting information,
        // otherwise the cause is 17. It has to be chosen before DIVERTED is built, and the idle
        // return then ends this side's part in the call.
        side.m_currentCstaCause = hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO)
                                      ? CstaRedirReasonToCstaCause(setup->m_redirectingInfo.redirectReason)
                                      : kDmCauseRedirected;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        dmSend(diverted, CSTA_STATE_NULL, kH, "DIVERTED");
        return CSTA_IDLE;
    }
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaBDeliveredMWCInfoB(void* event, void* distributor)
{
    constexpr const char* kH = "CstaBDeliveredMWCInfoB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoB.");
    static sUceMWCInfo info;
    if (!dmInfo(event, distributor, info, kH))
        return CSTA_NO_STATE_CHANGE;
    const int32_t secondCall = dmWord(info, kDmSecondCallTypeAt);
    // No message type is exempt here: a recall or intercept record is ignored whatever it reports.
    if (dmRecallOrIntercept(secondCall))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoB: %s, ignore MWCInfo.", dmSecondCallName(secondCall));
        return CSTA_NO_STATE_CHANGE;
    }
    switch (info.m_multiWayCallInfoType)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredMWCInfoB: MWCI_CALL_TRANSFER is invalid in state=%s.",
                  CstaCurrentStateName());
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        if (!CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 1, 1, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredMWCInfoB: Failed processing MWCI_BLIND_TRANSFER_REQ.");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        // The permission is only noted for a blind transfer that is already running; the state
        // does not change, and without such a transfer the message has no effect.
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        {
            side.m_flags2 |= CSTA2_BT_NOT_EARLYANSWER;
            CstaPrintContextFlags();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredMWCInfoB: CT-Allowed in BDelivered; setting BT_NOT_EARLYANSWER");
        }
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_CALL_TRANSFER:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBDeliveredMWCInfoB: MWCI_CALL_TRANSFER invalid in state=%s.",
                  CstaCurrentStateName());
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_SIP_NOTIFY_EVENT_RESP:
        // A zero flag means the notification answers the call, so it takes the normal answer path
        // with the original event and distributor. A nonzero flag leaves the call alerting.
        if (dmByte(info, kDmNotifyFlagAt) != 0)
            return CSTA_NO_STATE_CHANGE;
        return CstaProcessAnswer(event, distributor);
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}
