// CSTA information while the hunt group routes the call: one-number offers
// to a mobile-client member, the hunt group's decisions and location
// responses.
#include <cstring>
#include <string>

#include "cstaHuntGroupRoutingCommon.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEntry.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupStates.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UscCDR.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaHuntGroupRoutingInfo";

constexpr int32_t kRiCauseRedirected = 17;
constexpr int32_t kRiCauseHunting = 27;
constexpr int32_t kRiCauseDistributed = 28;
constexpr int32_t kRiCauseQueued = 29;
constexpr int32_t kRiCauseRequeued = 30;
constexpr int32_t kRiCauseSimultaneousRinging = 65;
constexpr int32_t kRiCauseBusy = 15;
constexpr int32_t kRiDeviceTypeDiverted = 3;
constexpr int32_t kRiInfoAliResponse = 30;
constexpr uint32_t kRiCdrDeflectEvent = 0x10000;  // the queued call was deflected
constexpr uint64_t kRiInd3SubUnregistered = 0x800;
constexpr uint32_t kRi3pccIndicatorBit4 = 0x10;

// Counterpart of huntrouting::changeFlags for the second flag word. Bits are set first and cleared
// last, so a bit named in both masks ends up clear: set 0x6 with clear 0x2 leaves 0x4 set and 0x2
// clear.
void riFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// A failed event is logged and nothing is returned, so callers go on with their role, flag and
// state changes whether or not the event went out.
void riSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: %s not sent.", what);
}

// Cause and active device are stored before the builder is created, because the event is given
// neither as an argument. CstaSetDeviceInfo is not told a side either: callers reporting for the A
// side point g_pCstaSvcCtx at it beforehand.
void riDelivered(sCstaaPcSpecificData& side, int32_t activeRole, int32_t state)
{
    side.m_currentCstaCause = kRiCauseHunting;
    CstaSetDeviceInfo(CSTA_ACTIVE, activeRole);
    cCstaEvtDelivered delivered(1);
    riSend(delivered, state, "DELIVERED");
}

void riQueued(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    side.m_currentCstaCause = cause;
    cCstaEvtQueued queued(1);
    riSend(queued, state, "QUEUED");
}

// Reports the call as offered to the B party, starts the offered-state timer and names the next
// state. An active A side gets its own event, with the state connected, unless a blind transfer or
// a seamless handover is in progress.
int riOffer(sCstaaPcSpecificData& side)
{
    // Parallel ringing is reported with cause 65, any other stored action with 28; the A side's
    // event below reuses the same value.
    const int32_t cause = side.m_mlhgAction == MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING ? kRiCauseSimultaneousRinging
                                                                                       : kRiCauseDistributed;
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    {
        // The inner scope destroys this builder before the context pointer is moved to the other
        // side.
        cCstaEvtOffered offered(1);
        riSend(offered, CSTA_STATE_OFFERED, "OFFERED");
    }
    if (g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive &&
        !(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        // The global context pointer is lent to the A side for one event and put back at the end
        // of the block. Without that, the caller and later handlers would work on the A side's
        // record. The cause is written again because each side keeps its own.
        g_pCstaSvcCtx = &svc_data->m_side[0];
        g_pCstaSvcCtx->m_currentCstaCause = cause;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        {
            cCstaEvtOffered offered(1);
            riSend(offered, CSTA_STATE_CONNECTED, "OFFERED");
        }
        g_pCstaSvcCtx = &side;
    }
    // The delay is held in milliseconds, as the trace below shows: 5000 is reported as 5 seconds.
    // If the timer cannot be started, this is logged and the offered state is entered all the
    // same.
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: offered state timer not started.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Started %d second timer.",
               g_cstaDelayAtONSOfferedState / 1000);
    return CSTA_B_OFFERED;
}

// Handles a one-number record. Action 1 offers the call unless forwarding takes it first; action 2
// re-offers it or moves on to the next autopilot target, after writing cause and device back into
// the event. Other actions, and records from a device other than the B party, leave the state as
// it is.
int riOns(sCstaaPcSpecificData& side, const sCstaInfoData& info, cUceSetup& setup, void* event, void* distributor)
{
    sCstaOnsInfoData ons{};
    std::memcpy(static_cast<void*>(&ons), info.m_data, sizeof ons);
    // The last byte is forced to zero so that the number ends inside its array whatever the record
    // held, before it is compared as text.
    ons.m_reportingDevice.m_dn[sizeof ons.m_reportingDevice.m_dn - 1] = '\0';
    if (ons.m_onsAction != 1 && ons.m_onsAction != 2)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: CSTAInfo(CSTAINFO_TYPE_ONS), action=%d not handled",
                  ons.m_onsAction);
        return CSTA_NO_STATE_CHANGE;
    }
    // The comparison covers 31 characters: numbers that differ only from the 32nd on count as the
    // same device, while a shorter number must match in full.
    if (!huntrouting::same(std::string(ons.m_reportingDevice.getDn()), std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()),
                huntrouting::kReporterCompared))
    {
        CSTA_FAIL(CSTA_LVL_ERROR,
                  "CstaBHuntGroupRoutingCstaInfo: CSTAInfo(CSTAINFO_TYPE_ONS) not for correct reporting device.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The displays are refreshed ahead of both branches, so an offer and a re-offer start from the
    // same texts. Nothing is recomputed when the routing device and the B party are the same
    // number.
    const int32_t action = side.m_mlhgAction;
    if (!huntrouting::same(huntrouting::dnOf(side, CSTA_ROUTING_DEVICE), huntrouting::dnOf(side, CSTA_B_PARTY), huntrouting::kCompared) &&
        (action == MLHG_ACTION_DEQUEUE || action == MLHG_ACTION_HUNT ||
         action == MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING))
        huntrouting::refreshDisplays(side);
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (ons.m_onsAction == 1)
    {
        // Saved before forwarding or the offer can alter it; the action 2 branch calls the
        // matching restore.
        CstaSaveRedirInfoForONS();
        sSvcDnUri forwardTo{};
        if (CstaIsCfSONDActive(forwardTo))
        {
            // Remembered for a later re-offer: when autopilot has run out further down, this mark
            // sends the call to the next target instead of offering it again.
            if (common)
                common->m_no_ReOffer = 1;
            return CstaProcessCFSOND(event, distributor, forwardTo);
        }
        return riOffer(side);
    }
    // The cast yields null for an event of another type. It is tested before the re-offer begins,
    // so SETUP, flags and redirection data are still untouched on that return.
    auto* d = static_cast<UceDistributor*>(distributor);
    auto* current = d ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!current)
        return CSTA_NO_STATE_CHANGE;
    // The one-number service reads the re-offer from the event after this
    // handler: its cause and one-number device are written there.
    sCstaOnsInfoData written{};
    // Read afresh from the event instead of reusing ons, whose last number byte was overwritten
    // above. The whole record is written back later, so fields not changed here return as they
    // came.
    std::memcpy(static_cast<void*>(&written), current->get_data() + offsetof(sCstaInfoData, m_data), sizeof written);
    if (common)
        written.m_onsCause = common->m_onsReleaseCause;
    setup.clearCalledPartySubAddress();
    CstaRestoreRedirInfoForONS();
    // Looked at only after CstaRestoreRedirInfoForONS has run, so the device handed to the
    // one-number service comes from the restored redirection data. With no such device the field
    // is zeroed, which keeps the event's earlier one from being read again.
    const sOndGenericAddressElement& lastOnd = side.m_device[CSTA_LAST_REDIRECTING].OND;
    if (!lastOnd.isNull())
    {
        written.m_ond = lastOnd;
        char text[160] = {};
        lastOnd.getDnUri(text, sizeof text);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: m_ond set in ONSData as %s", text);
    }
    else
        std::memset(static_cast<void*>(&written.m_ond), 0, sizeof written.m_ond);
    std::memcpy(current->get_data() + offsetof(sCstaInfoData, m_data), &written, sizeof written);
    riFlags2(side, CSTA2_REOFFER_NO_AUTOPILOT, CSTA2_DEFLECT_TO_YRVO | CSTA2_DEFLECT_BACK_TO_ONS);
    if (!(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
    {
        // Stopped first because riOffer starts a timer of its own.
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Auto Pilot not in progress - Start Reoffer");
        return riOffer(side);
    }
    setup.m_3pccIndicator &= ~kRi3pccIndicatorBit4;
    const int32_t target = common ? common->m_yrvoCurrentTarget : CSTA_YRVO_NONE;
    // Example: the target is CSTA_YRVO_YRVO, the release cause is 15 and the desk is marked
    // unregistered. The busy cause sets CSTA2_YRVO_YRVO_REACHED, so both early returns are passed,
    // static routing ends, and the call is re-offered if m_no_ReOffer is 0. With another cause,
    // and the reached mark not set earlier, the second early return goes to the next target
    // instead.
    if (target == CSTA_YRVO_YRVO)
    {
        if (common && common->m_onsReleaseCause == kRiCauseBusy)
        {
            riFlags2(side, CSTA2_YRVO_YRVO_REACHED, 0);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Yrvo dn is busy. Set yrvo_reached");
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Yrvo dn unreachable");
        // While the desk is not marked unregistered, routing goes on to the next target whatever
        // the release cause was.
        if (!(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        if (UceRWcontext)
            UceRWcontext->setStatusIndication3(kRiInd3SubUnregistered);
        if (!(side.m_flags2 & CSTA2_YRVO_YRVO_REACHED))
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        // With this bit gone, a later action 2 record takes the short path above and is re-offered
        // without consulting the current target.
        riFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
        if (common && common->m_no_ReOffer)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: No Reoffer specified");
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo:Reoffer for Yrvo dn fail, Unreg desk & no cell "
                                    "avail or yrvo-busy");
    }
    else if (target == CSTA_YRVO_DESK || target == CSTA_YRVO_VIRTUAL_DESK)
        riFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
    // Also reached with a target that matched no branch, such as CSTA_YRVO_NONE when there is no
    // common context; static routing then stays marked.
    return riOffer(side);
}

// Turns the hunt group's decision into events, device roles, flags and the next state. It reads
// its own decoded record from the distributor. The diverted-sent mark is cleared in each handled
// case except MLHG_ACTION_INIT.
int riMlhg(sCstaaPcSpecificData& side, void* distributor)
{
    sCstaMLHGData data;
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: Error=%d retrieving MLHGInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Deflecting from MLHG queue to another MLHG pilot.");
        // Cleared before the test below, so the mark goes even when the call is not passing from
        // one hunt group to another.
        if (UceRWcontext && (UceRWcontext->getCDR().getCallEventIndicators() & kRiCdrDeflectEvent))
            UceRWcontext->getCDR().unsetCallEventIndicators(kRiCdrDeflectEvent);
        if (!(side.m_flags & CSTA_DEFLECT_MLHG_TO_MLHG))
            return CSTA_NO_STATE_CHANGE;
        // A new pilot without CSTA gets no events; the side simply becomes idle.
        if (!IsCstaActive(huntrouting::dnOf(side, CSTA_ROUTING_DEVICE)))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: No CSTA on new routing destination.");
            return CSTA_IDLE;
        }
        side.m_deviceType = kRiDeviceTypeDiverted;
        riDelivered(side, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING);
        // Done after the event, so DELIVERED is built while the B party role still holds its
        // earlier device.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        return CSTA_B_HUNT_GROUP_IDLE;
    case MLHG_ACTION_HUNT:
        side.m_currentCstaCause = kRiCauseHunting;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
        // Here the B party is replaced before the event is built, the reverse of the order in the
        // queue branch below.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        {
            cCstaEvtDelivered delivered(1);
            riSend(delivered, CSTA_STATE_ALERTING, "DELIVERED");
        }
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_REQUEUE:
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER:
    {
        // Only the two manual forms report cause 30. A first queueing and a plain
        // MLHG_ACTION_REQUEUE both report 29.
        const bool manual = data.m_MLHGAction == MLHG_ACTION_REQUEUE_MANUAL ||
                            data.m_MLHGAction == MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER;
        riDelivered(side, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING);
        riQueued(side, manual ? kRiCauseRequeued : kRiCauseQueued, CSTA_STATE_QUEUED);
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_QUEUED;
    }
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC:
        riDelivered(side, CSTA_B_PARTY, CSTA_STATE_ALERTING);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Consume cstaInfo.");
        huntrouting::changeFlags(side, CSTA_CONSUME, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_QUEUE_MANUAL:
    {
        huntrouting::changeFlags(side, CSTA_MLHG_CALL, 0);
        side.m_deviceType = kRiDeviceTypeDiverted;
        riDelivered(side, CSTA_B_PARTY, CSTA_STATE_ALERTING);
        // The roles are copied the other way round than in the queue branches above: the B party
        // becomes the routing device. It happens between the two events, so DELIVERED is built
        // with the old routing device and QUEUED with the new one.
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        riQueued(side, kRiCauseQueued, CSTA_STATE_QUEUED);
        char ond[160] = {};
        side.m_device[CSTA_B_PARTY].OND.getDnUri(ond, sizeof ond);
        // The A side is told as well only when the B party's OND is a hunt-group pilot. The
        // empty-text test comes first, so the pilot lookup is not made without a number.
        if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && ond[0] != '\0' &&
            svcUtility::CheckForMLHGPilot(ond) && g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive)
        {
            // As in riOffer, the global pointer is switched for the A side's events and then
            // restored. The role copy is repeated because it applies to the current side, and both
            // events carry the state connected.
            g_pCstaSvcCtx = &svc_data->m_side[0];
            riDelivered(*g_pCstaSvcCtx, CSTA_B_PARTY, CSTA_STATE_CONNECTED);
            CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
            riQueued(*g_pCstaSvcCtx, kRiCauseQueued, CSTA_STATE_CONNECTED);
            g_pCstaSvcCtx = &side;
        }
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_QUEUED;
    }
    case MLHG_ACTION_REROUTING_FAILURE:
    {
        side.m_currentCstaCause = kRiCauseRedirected;
        // Both roles are set before the builder is created: the routing device is where the call
        // goes, the B party the device it leaves.
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        riSend(diverted, CSTA_STATE_NULL, "DIVERTED");
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: MLHG Info type ignored.");
        return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

// Entry point for CSTA information in the routing state: it gathers the side, the buffered SETUP
// and the record, then dispatches on the record type. The SETUP is required for all types, though
// only riOns is handed it. A missing prerequisite or an unreadable record leaves the state
// unchanged.
int CstaBHuntGroupRoutingCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // One record per message, kept off the stack (4.5 KB).
    static sCstaInfoData info;
    // The static record still holds the previous message until this call succeeds, so nothing may
    // read it before the result is checked.
    const int rc = CstaGetCSTAInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (info.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_ONS: return riOns(side, info, *setup, event, distributor);
    case CSTAINFO_TYPE_MLHG: return riMlhg(side, distributor);
    case kRiInfoAliResponse:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: HuntGroupRouting state, buffering location response");
        CstaBufferAliResponses(info);
        return CSTA_NO_STATE_CHANGE;
    default: return CSTA_NO_STATE_CHANGE;
    }
}
