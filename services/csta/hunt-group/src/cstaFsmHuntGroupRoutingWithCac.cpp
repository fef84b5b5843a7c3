// The B side's hunt-group routing with call admission control: the leg to
// the chosen member is rerouted and the side waits for its outcome.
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
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupRoutingWithCac";

// Causes of the events sent in this state. 27 goes with the pilot's DELIVERED, 29 and 30 with
// QUEUED, 17 with a failed reroute or an offer after a pilot redirect, and 28 and 31 with ordinary
// and overflow distribution.
constexpr int32_t kRcCauseRedirected = 17;
constexpr int32_t kRcCauseHunting = 27;
constexpr int32_t kRcCauseDistributed = 28;
constexpr int32_t kRcCauseQueued = 29;
constexpr int32_t kRcCauseRequeued = 30;
constexpr int32_t kRcCauseOverflow = 31;
constexpr int32_t kRcDeviceTypeMember = 2;
constexpr int32_t kRcReasonRerouted = 23;
constexpr int32_t kRcServiceRcf = 48;
constexpr int32_t kRcAssocBsrAgent = 2;
constexpr int32_t kRcAssocEsrAgent = 5;
// Longest number passed to the RCF service lookup; a longer one is treated as not having the
// service.
constexpr size_t kRcRcfDnMax = 16;

// True when the last redirecting device has an OND and that OND is a hunt-group pilot. It picks
// the cause of OFFERED and lets AddrCompl go on when the routing destination itself has no CSTA.
bool rcLastRedirectingOndIsPilot(const sCstaaPcSpecificData& side)
{
    char ond[160] = {};
    side.m_device[CSTA_LAST_REDIRECTING].OND.getDnUri(ond, sizeof ond);
    return ond[0] != '\0' && svcUtility::CheckForMLHGPilot(ond);
}

// Counts plain hunt and dequeue only; the parallel-ringing actions are not included, so they don't
// trigger a display refresh here.
bool rcRoutedToAgent(const sCstaaPcSpecificData& side)
{
    return side.m_mlhgAction == MLHG_ACTION_DEQUEUE || side.m_mlhgAction == MLHG_ACTION_HUNT;
}

// A failed send is logged with the event's name and nothing is returned, so the callers still
// update their flags and state.
void rcSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacCstaInfo: %s not sent.", what);
}

// DELIVERED for the pilot (cause 27), then QUEUED with `queuedCause`.
void rcQueued(sCstaaPcSpecificData& side, int32_t queuedCause)
{
    // The cause is read from the side block when an event is sent, so it is set ahead of each one.
    // A requeue, for example, gives DELIVERED with 27 and then QUEUED with 29.
    side.m_currentCstaCause = kRcCauseHunting;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
    {
        cCstaEvtDelivered delivered(1);
        rcSend(delivered, CSTA_STATE_ALERTING, "DELIVERED");
    }
    side.m_currentCstaCause = queuedCause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
    {
        cCstaEvtQueued queued(1);
        rcSend(queued, CSTA_STATE_QUEUED, "QUEUED");
    }
    // From here on the pilot stands as the B party, since the call now waits there and not at a
    // member. Clearing the flag lets a later distribution report DIVERTED again.
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
}

// Reports OFFERED for an ONS message and starts the offered-state timer. The message must carry
// action 1 or 2 and name the current B party as its reporting device; otherwise it is logged and
// the state is kept.
int rcOnsOffer(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    sCstaOnsInfoData ons{};
    // The payload is a generic byte area, so it is copied into a typed record instead of being
    // read through a cast pointer.
    std::memcpy(static_cast<void*>(&ons), info.m_data, sizeof ons);
    // The number comes from a message, so the last byte is forced to zero before it is used as a
    // string.
    ons.m_reportingDevice.m_dn[sizeof ons.m_reportingDevice.m_dn - 1] = '\0';
    if (ons.m_onsAction != 1 && ons.m_onsAction != 2)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: CSTAInfo(CSTAINFO_TYPE_ONS), action=%d not handled",
                  ons.m_onsAction);
        return CSTA_NO_STATE_CHANGE;
    }
    if (ons.m_onsAction == 2 && g_pCstaSvcCommonCtx)
        ons.m_onsCause = g_pCstaSvcCommonCtx->m_onsReleaseCause;
    // Guards against a message about another device, for instance a member tried earlier,
    // producing an offer for the current B party.
    if (!huntrouting::same(std::string(ons.m_reportingDevice.getDn()), huntrouting::dnOf(side, CSTA_B_PARTY), huntrouting::kReporterCompared))
    {
        CSTA_FAIL(CSTA_LVL_ERROR,
                  "CstaBHuntGroupRoutingCstaInfo: CSTAInfo(CSTAINFO_TYPE_ONS) not for correct reporting device.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Received CSTAInfo message to send offered event.");
    // A call redirected by a pilot is offered with 17, any other with 28. The choice is made once,
    // so both sides report the same cause.
    const int32_t cause = rcLastRedirectingOndIsPilot(side) ? kRcCauseRedirected : kRcCauseDistributed;
    // When the pilot and the B party differ, the call has reached a member; the displays are
    // refreshed before OFFERED is sent, but only for a hunt or dequeue.
    if (!huntrouting::same(huntrouting::dnOf(side, CSTA_ROUTING_DEVICE), huntrouting::dnOf(side, CSTA_B_PARTY), huntrouting::kCompared))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: RoutingDevice=%s, BParty=%s.",
                   huntrouting::dnOf(side, CSTA_ROUTING_DEVICE).c_str(), huntrouting::dnOf(side, CSTA_B_PARTY).c_str());
        if (rcRoutedToAgent(side))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: The call is routed or deflected to an agent. "
                                        "Calculate display Info for Routing device and OrigCall device");
            huntrouting::refreshDisplays(side);
        }
    }
    // The cause goes into the block passed in, while the device copy and the event are given no
    // side. The caller must therefore have g_pCstaSvcCtx pointing at that same block.
    auto offered = [&](sCstaaPcSpecificData& block) {
        block.m_currentCstaCause = cause;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtOffered event(1);
        rcSend(event, CSTA_STATE_OFFERED, "OFFERED");
    };
    offered(side);
    if (g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_aSideActive)
    {
        // The A side is reported by switching the global context to it for one call. It must be
        // switched back before the timer is started and before returning, or later steps would
        // work on the A side's block.
        g_pCstaSvcCtx = &svc_data->m_side[0];
        offered(*g_pCstaSvcCtx);
        g_pCstaSvcCtx = &side;
    }
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingCstaInfo: offered state timer not started.");
    // The delay is held in milliseconds and the trace divides by 1000 as an integer, so 2500 would
    // be printed as 2.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingCstaInfo: Started %d second timer.",
               g_cstaDelayAtONSOfferedState / 1000);
    return CSTA_B_OFFERED;
}
}  // namespace

// Prepares the side block for the chosen member without sending an event: displays, cause, device
// type and B party. The state is kept, so the outcome is reported by whichever message comes next.
int CstaBHuntGroupRoutingWithCacAddrCompl(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // The side gives up on this leg only when both tests fail: no CSTA on the routing destination
    // and no pilot behind the last redirecting device.
    if (!IsCstaActive(huntrouting::dnOf(side, CSTA_ROUTING_DEST)) && !rcLastRedirectingOndIsPilot(side))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacAddrCompl: No CSTA on new routing destination.");
        return CSTA_B_HUNT_GROUP_IDLE;
    }
    if (rcRoutedToAgent(side))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingWithCacAddrCompl:The call is routed or deflected to an "
                                    "agent.Calculate display Info for Routing device and OrigCall device");
        // Done while the B party is still the previous one; the routing destination takes its
        // place at the end of this method.
        huntrouting::refreshDisplays(side);
    }
    const bool overflow =
        side.m_mlhgAction == MLHG_ACTION_QUEUE_OVERFLOW || side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_MANUAL;
    // Overflow and manual night service give 31, everything else 28.
    side.m_currentCstaCause = overflow ? kRcCauseOverflow : kRcCauseDistributed;
    side.m_deviceType = kRcDeviceTypeMember;
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
    return CSTA_NO_STATE_CHANGE;
}

// Reads the message's record and splits on its type: ONS information becomes an offer, and
// everything else is read as hunt-group data whose action picks the events and the next state. A
// missing distributor or a failed read is logged and leaves the state alone.
int CstaBHuntGroupRoutingWithCacCstaInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacCstaInfo: NULL  pDistributor.");
        return CSTA_NO_STATE_CHANGE;
    }
    // One record per message, kept off the stack (4.5 KB).
    static sCstaInfoData info;
    if (CstaGetCSTAInfoData(info, d) != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacCstaInfo: Failed retrieving cstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_CstaInfoType == CSTAINFO_TYPE_ONS)
        return rcOnsOffer(side, info);
    sCstaMLHGData data;
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacCstaInfo: Error=%d retrieving MLHGInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    // Decides on the action carried by this message and not on the one stored in the side block,
    // which may still describe the earlier distribution.
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_HUNT:
        // The pilot's DELIVERED follows a DIVERTED that was already reported. Clearing the flag
        // afterwards means a second hunt message sends nothing.
        if (side.m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT)
        {
            side.m_currentCstaCause = kRcCauseHunting;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
            {
                cCstaEvtDelivered delivered(1);
                rcSend(delivered, CSTA_STATE_ALERTING, "DELIVERED");
            }
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
            huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        }
        return CSTA_NO_STATE_CHANGE;
    // Queue and automatic requeue are both reported with 29; the manual variants below use 30, so
    // the two kinds of requeue can be told apart.
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_REQUEUE:
        rcQueued(side, kRcCauseQueued);
        return CSTA_HUNT_GROUP_QUEUED;
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER:
        rcQueued(side, kRcCauseRequeued);
        return CSTA_HUNT_GROUP_QUEUED;
    // The reroute to the member failed, so DIVERTED is sent from the B party back to the pilot:
    // the new destination is the routing device and the cause is 17. The state is kept and the
    // flag cleared, so the group can distribute the call again.
    case MLHG_ACTION_REROUTING_FAILURE:
    {
        side.m_currentCstaCause = kRcCauseRedirected;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        rcSend(diverted, CSTA_STATE_NULL, "DIVERTED");
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacCstaInfo: Failed retrieving cstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
}

// Sends no event: an answer in this state simply ends this side's part in the call.
int CstaBHuntGroupRoutingWithCacAnswer(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingWithCacAnswer");
    return CSTA_IDLE;
}

// Handles the release of the leg to the member. A release for rerouting shifts the device roles so
// that the next events show the call leaving the member; any other reason just completes the B
// party's display. The state is kept in every case.
int CstaBHuntGroupRoutingWithCacReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    cUceRelease* buffered = nullptr;
    UceRWcontext->getBufferedReleaseMsg(buffered);
    // Stopped before the message is checked, so the timer doesn't fire later even when no release
    // was buffered.
    CstaStopTimer();
    if (!buffered)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupRoutingWithCacReleaseReqS: pReleaseMsg is NULL");
        return CSTA_NO_STATE_CHANGE;
    }
    const cUceRelease& release = *buffered;
    // The parameter bits say which fields the message really carries. A missing reason becomes 0,
    // which can't match the rerouting reason 23, so no roles are moved.
    const int32_t reason = (release.m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) ? release.releaseReason : 0;
    const int32_t cause = (release.m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) ? release.uceCauseCode : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingWithCacReleaseReqS: releaseReason=%d, uceCause=%d", reason,
               cause);
    sCisDisplayInfo& bDisplay = side.m_device[CSTA_B_PARTY].m_display;
    // Either part missing is enough to rebuild the whole display. This precedes the reason test,
    // so it happens for ordinary releases too.
    if (!bDisplay.m_numberPresent || !bDisplay.m_namePresent)
    {
        // The B party as the A side is shown it: the B side's internal
        // display (the A side's own is the caller's identity).
        sUceDisplayInfo internal;
        internal.init();
        UceRWcontext->getInternalDisplay(internal, 1);
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(internal, true, 0, false, formatted))
            bDisplay = formatted;
    }
    if (reason != kRcReasonRerouted)
        return CSTA_NO_STATE_CHANGE;
    for (const int32_t role : {CSTA_B_PARTY, CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEVICE, CSTA_ROUTING_DEST})
        CstaTraceDeviceInfoRole(role);
    // The order of these copies matters. With member M1 as B party, pilot P as routing device and
    // M2 as routing destination, the result is last redirecting M1, B party P and new destination
    // M2. M1 has to be saved before the B party is overwritten.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_B_PARTY);
    const std::string pilot = huntrouting::dnOf(side, CSTA_NEW_DESTINATION);
    // At this point the new destination still holds the pilot. If RCF is assigned to it, it also
    // becomes the original called party and the call is marked; an empty or overlong number skips
    // the lookup.
    if (!pilot.empty() && pilot.size() <= kRcRcfDnMax &&
        SDAL::SdalSvcDataModifier::isServiceAssignedToDn(pilot.c_str(), kRcServiceRcf, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingWithCacReleaseReqS: Forward dest %s is RCF", pilot.c_str());
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_NEW_DESTINATION);
        huntrouting::changeFlags(side, CSTA_RCF_CALL, 0);
    }
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    // Replaces the pilot, which was needed here for the RCF check, with the destination the call
    // is now going to.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    for (const int32_t role :
         {CSTA_B_PARTY, CSTA_NEW_DESTINATION, CSTA_LAST_REDIRECTING, CSTA_ROUTING_DEVICE, CSTA_ROUTING_DEST})
        CstaTraceDeviceInfoRole(role);
    return CSTA_NO_STATE_CHANGE;
}

// Decides whether this side lives on once the reroute is answered. It either returns to hunt-group
// routing for the next member or drops its hunt-group marks and goes idle.
int CstaBHuntGroupRoutingWithCacRoutingResponse(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sAssociatedDevice device{};
    // Agents of associated type 2 or 5 on side 1 keep the B side in routing, with its flags
    // untouched. Without a call context or an associated device, the idle path below is taken.
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(device, 1) != 0 &&
        (device.m_type == kRcAssocBsrAgent || device.m_type == kRcAssocEsrAgent))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupRoutingWithCacRoutingResponse: Rerouting ESR/BSR to distributed "
                                    "agent. Need to keep CSTA-B alive.");
        return CSTA_B_HUNT_GROUP_ROUTING;
    }
    // The hunt-group and forwarding marks are removed before going idle so that they don't affect
    // later handling of the call.
    huntrouting::changeFlags(side, 0, CSTA_MLHG_CALL | CSTA_FORWARD_IN_PROGRESS);
    // Set before the flags are printed, so the trace shows the state this side goes idle with.
    side.m_flags2 |= CSTA2_DONT_TERMINATE;
    CstaPrintContextFlags();
    return CSTA_IDLE;
}
