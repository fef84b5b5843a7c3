// The Delivered state: the one-number service re-offers a call whose target
// failed. At the desk the B side reports OFFERED and waits the offered
// delay; during the mobile-client routing the call may go on to the next
// target instead.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaDeliveredInfo.h"
#include "CstaEntry.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaDeliveredOnsReoffer";

// Byte offsets into the information record: the action is read from bytes 8 to 11, the re-offer
// number from byte 142 on. They must be kept in step with the record's layout.
constexpr size_t kOrAction = 8;
constexpr size_t kOrReofferDn = 142;
constexpr size_t kOrDnText = 15;  // a subscriber DN field
constexpr size_t kOrCompared = 128;
constexpr int32_t kOrActionReoffered = 2;
constexpr int32_t kOrCauseSingleStep = 19;
constexpr int32_t kOrCauseOndFailed = 25;
constexpr int32_t kOrCauseOverflow = 31;
constexpr int32_t kOrCauseSimultaneousRinging = 65;
constexpr int32_t kOrCauseBusy = 15;
constexpr int32_t kOrSrMemberCallKind = 4;
constexpr uint64_t kOrInd3SubUnregistered = 0x800;

// Used for the trace text only; a value outside 0 to 2 gets the UNKNOWN name and is still refused
// by the caller's own check.
const char* orActionName(int32_t action)
{
    switch (action)
    {
    case 0: return "ONS_ACTION_MAKECALL";
    case 1: return "ONS_ACTION_OFFERED";
    case kOrActionReoffered: return "ONS_ACTION_REOFFERED";
    default: return "ONS_ACTION_UNKNOWN";
    }
}

// As set is applied before clear, a bit passed in both ends up cleared.
void orFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// OFFERED for the block's B party; only the A block drops its forwarded
// flag for an overflow.
void orSendOffered(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    // The cause must be in the block before the event object is constructed, since it is not
    // passed to it. The flags below change only after the send, so the event goes out under the
    // old ones.
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtOffered offered(1);
    if (!offered.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: OFFERED not sent.");
    if (cause == kOrCauseOverflow && side.m_localSide == 0)
        side.m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
    // For cause 25 the mark of a sent FAILED is dropped, unless the desk is unregistered; then it
    // stays set.
    if (cause == kOrCauseOndFailed && !(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
        side.m_flags &= ~CSTA_FAILED_EVENT_SENT;
    CstaPrintContextFlags();
}

// OFFERED at the desk on the B side (and on the A side when it is
// followed), then the offered delay.
int orReoffer(sCstaaPcSpecificData& side, const cUceSetup& setup)
{
    // The cause is chosen in order: a forward type of 25 wins even without the forwarding mark,
    // then the type of a running forward, for example 31. Only without either does the start
    // value, 19 for a blind transfer or else 0, go through the recall, intercept and forwarding
    // checks.
    int32_t cause = (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) ? kOrCauseSingleStep : 0;
    if (side.m_forwardType == kOrCauseOndFailed)
        cause = kOrCauseOndFailed;
    else if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
        cause = side.m_forwardType;
    else
        cause = CstaCheckForForwarding(CstaSetCauseForRecallIntercept(cause));
    // Overrides whatever was chosen above: a set-up of call kind 4 is reported with cause 65 even
    // during a forward.
    if (setup.m_callKind == kOrSrMemberCallKind)
        cause = kOrCauseSimultaneousRinging;
    orSendOffered(side, cause, CSTA_STATE_OFFERED);
    // The A side gets its own OFFERED only if it is active and neither a blind transfer nor a
    // seamless handover is running.
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) &&
        g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive)
    {
        // The helpers take no side and work on the current one, so the pointer is moved to the A
        // block for this event. It must be put back afterwards, or the caller's remaining steps
        // would run on the wrong side.
        g_pCstaSvcCtx = &svc_data->m_side[0];
        orSendOffered(*g_pCstaSvcCtx, cause, CSTA_STATE_CONNECTED);
        g_pCstaSvcCtx = &side;
    }
    // The delay is held in milliseconds: 5000 is passed to the timer as it is and traced as 5
    // seconds. If the timer does not start, that is only traced and the side still goes to
    // Offered.
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: offered state timer not started.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Started %d second offered state timer.",
               g_cstaDelayAtONSOfferedState / 1000);
    return CSTA_B_OFFERED;
}
}  // namespace

// Filters out everything but a B-side re-offer at the desk. Without static routing it re-offers at
// once; with it, the target that just failed decides between the next target and a re-offer.
int CstaDeliveredOnsReoffer(const sCstaInfoData& info, void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    // Without a call context setup stays null, and the check below returns before anything has
    // been changed.
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!sidePtr || !setup || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    int32_t action = 0;
    // The field is copied out bytewise, which avoids reading the raw record through a pointer of
    // another type.
    std::memcpy(&action, reinterpret_cast<const uint8_t*>(&info) + kOrAction, sizeof action);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: CstaInfo(%s,%s)", "CSTAINFO_TYPE_ONS", orActionName(action));
    // Only action 2 on the B side goes on. A followed A side is informed from orReoffer, not by
    // handling this information itself.
    if (action != kOrActionReoffered || side.m_localSide != 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: m_onsAction=%d not handled", action);
        return CSTA_NO_STATE_CHANGE;
    }
    // These three steps run before the numbers are compared, so they take effect even when the
    // re-offer is not for the desk and the state stays unchanged.
    CstaCheckIfOriginatedFromNetwork();
    setup->clearCalledPartySubAddress();
    CstaRestoreRedirInfoForONS();
    const char* dnField = reinterpret_cast<const char*>(&info) + kOrReofferDn;
    // The length is bounded to 15, so a field filled to its end needs no terminating zero.
    const std::string reofferDn(dnField, strnlen(dnField, kOrDnText));
    const std::string desk(side.m_device[CSTA_B_PARTY].getDnUri(false));
    // A re-offer to 4712 while the B party is 4711 ends here with -1 and no OFFERED.
    if (reofferDn.compare(0, kOrCompared, desk, 0, kOrCompared) != 0)
        return CSTA_NO_STATE_CHANGE;
    orFlags2(side, CSTA2_REOFFER_NO_AUTOPILOT, CSTA2_DEFLECT_TO_YRVO | CSTA2_DEFLECT_BACK_TO_ONS);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Setting No AutoPilot for Reoffer at Desk Dn");
    if (!(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
    {
        // The running timer is stopped first because orReoffer starts the offered delay for this
        // side.
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Auto Pilot not in progress - Start Reoffer");
        return orReoffer(side, *setup);
    }
    // Cleared in the buffered set-up before any branch below, so neither the next target nor the
    // re-offer starts with the auto-answer bit.
    setup->m_3pccIndicator &= ~UCE_3PCC_INDICATIOR_AUTO_ANSWER;
    switch (common.m_yrvoCurrentTarget)
    {
    case CSTA_YRVO_YRVO:
        // Release cause 15 counts as having reached this target. The mark set here rules out the
        // route to the cell further down.
        if (common.m_onsReleaseCause == kOrCauseBusy)
        {
            orFlags2(side, CSTA2_YRVO_YRVO_REACHED, 0);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Yrvo dn is busy. Set yrvo_reached");
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Yrvo dn unreachable");
        // With a registered desk the call moves on at once, without an OFFERED from here, and
        // static routing stays marked.
        if (!(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Route to registered Desk");
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        }
        // The context needs no check of its own: setup is non-null only if the context existed
        // when it was fetched.
        UceRWcontext->setStatusIndication3(kOrInd3SubUnregistered);
        // Example with an unregistered desk and a permitted cell route: a release cause other than
        // 15 goes to the next target if the reached mark was not set earlier, while cause 15 has
        // just set that mark and falls through to the steps below.
        if ((side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL) && !(side.m_flags2 & CSTA2_YRVO_YRVO_REACHED))
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        // Static routing ends before the re-offer, so a later re-offer with the mark still clear
        // takes the short path near the top instead of this switch.
        orFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: UNSET YRVO_STATIC_ROUTING");
        // With re-offers ruled out, the call goes to the next target although the static-routing
        // mark has already been cleared.
        if (common.m_no_ReOffer)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: No Reoffer specified");
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Reoffer for Yrvo dn fail, Unreg desk & no cell avail "
                                    "or yrvo-busy");
        return orReoffer(side, *setup);
    // A failure at either kind of desk tries no further target: the timer is stopped and the
    // application gets the call offered again.
    case CSTA_YRVO_DESK:
    case CSTA_YRVO_VIRTUAL_DESK:
        CstaStopTimer();
        orFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Start Reoffer for failure to reach Desk Dn");
        return orReoffer(side, *setup);
    case CSTA_YRVO_CELL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Failure at Cell in Offered state");
        // A non-empty m_yrvoVmDn leaves one more target to route to, and static routing stays
        // marked. The array size bounds the length, so a completely filled field is handled too.
        if (strnlen(common.m_yrvoVmDn, sizeof common.m_yrvoVmDn) > 0)
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        // Nothing is left to route to by number, so static routing ends here; m_no_ReOffer then
        // decides between the routing function and a re-offer.
        orFlags2(side, 0, CSTA2_YRVO_STATIC_ROUTING);
        if (common.m_no_ReOffer)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: No Reoffer specified");
            return CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Start Reoffer for failure to reach Cell Dn");
        return orReoffer(side, *setup);
    // Any other target value is re-offered directly, with the static-routing mark left as it is.
    default:
        return orReoffer(side, *setup);
    }
}
