// One-number-service routing of a mobile-client subscriber's call: the
// voice-mail checks, the start of the static routing with its first targets
// (the mobile client's DN, or the desk on an auto-pilot leg), and the step
// from one target to the next (desk or virtual desk, cell, voice mail).
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCallData.h"
#include "CstaEntry.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaSst.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "CstaEnums.h"
#include "SvcFeatureStatus.h"
#include "SvcOnsDevices.h"
#include "UceDisplay.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Steers a call along a chain of targets, keeping the current one in the common context and the
// address to deflect to in the side context. CstaYrvoStartStaticRouting prepares the chain by
// storing the numbers and setting the flags that later steps read. CstaYrvoStaticRoutingToYrvoDn
// or CstaESRYrvoAutoPilotToDeskDn picks the first target, and CstaYrvoRouteToNextTarget moves on
// from it, with separate rules for an offered and an alerting call. Each step writes target and
// address before it deflects or accepts. Clearing the static-routing flag marks the chain as
// finished.
constexpr const char* kSrc = "cstaTessalineMobile";

constexpr int32_t kYmAssocHuntAgent = 2;  // associated device of a distributed hunt-group agent
// These two are the state values CstaYrvoRouteToNextTarget acts on; with any other value it only
// traces and leaves the target as it is.
constexpr int32_t kYmStateDelivered = 5;
constexpr int32_t kYmStateOffered = 36;
// The Offered rules' result for a step that ends without the exit trace.
constexpr int kYmEndAtOnce = -2;

// Copies at most size - 1 characters and terminates.
template <size_t N>
void ymPutText(char (&field)[N], std::string_view text)
{
    // Clearing the whole field first supplies the terminator and removes the tail of a longer old
    // text. A 20-character text put into a 16-byte field leaves 15 characters and a zero. The text
    // must not be a view of the same field, since it would be wiped before the copy.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
template <size_t N>
std::string ymGetText(const char (&field)[N])
{
    // The bound keeps the read inside the field even when all N bytes are used and no terminator
    // is present.
    return std::string(field, strnlen(field, N));
}

// Reads the side context without a null test, so a caller has to check g_pCstaSvcCtx beforehand.
std::string ymBPartyDn() { return std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false)); }

// Here a nonzero result of getAssociatedDevice counts as found, unlike calls in this code where 0
// is the good result. Without a UCE context the answer is false and the call is handled as an
// ordinary subscriber's.
bool ymIsHuntAgent()
{
    sAssociatedDevice assoc;
    assoc.init();
    return UceRWcontext && UceRWcontext->getAssociatedDevice(assoc, 1) != 0 && assoc.m_type == kYmAssocHuntAgent;
}

void ymTraceRemote(const char* what)
{
    const sCstaCldDn& remote = g_pCstaSvcCtx->m_remoteAddr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: isOnsOnd = %d getDest=%s ond.getDnUri=%s", what, remote.isOnsOnd,
               std::string(remote.getDest()).c_str(), std::string(remote.getOnd(false)).c_str());
}

// Clears only the flag. The current target and the remote address stay as they are, because most
// callers have just sent the call to that target; a caller that wants them reset does so itself.
void ymEndStaticRouting(const char* trace)
{
    g_pCstaSvcCtx->m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s", trace);
}

// Used for the desk and virtual-desk deflects that must respect the no-re-offer setting. Cell
// deflects use the plain request and voice-mail deflects the no-re-offer one, whatever the
// setting.
int32_t ymDeflectRequest()
{
    return g_pCstaSvcCommonCtx->m_no_ReOffer ? CSTA_REQ_DEFLECT_NO_REOFFER : CSTA_REQ_DEFLECT;
}

// Both marks are needed: the start of the routing sets the side flag only when no virtual desk is
// used, and otherwise just the UCE indication. Testing the flag alone would take a desk with a
// virtual replacement for a registered one.
bool ymDeskUnregistered()
{
    return (g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) ||
           (UceRWcontext && UceRWcontext->checkStatusIndication4(UCE_IND4_VIRTUAL_DESK));
}
bool ymVirtualDesk() { return UceRWcontext && UceRWcontext->checkStatusIndication4(UCE_IND4_VIRTUAL_DESK); }

// The deflect of the offered (36) or alerting (5) call to the target the
// remote address holds; no response is owed for it.
void ymDeflectTo(void* event, void* distributor, int32_t state, int32_t request)
{
    if (state == kYmStateOffered)
        CstaProcessDeflectInOffered(event, distributor, request, false);
    else
        CstaProcessDeflect(event, distributor, request, false);
}

// Makes the cell the target, with the B party as the subscriber and the stored cell number as its
// OND, then deflects by call state. Voice mail is the only target after the cell, so without a
// voice-mail number the static routing ends here, after the deflect; with one, the flag stays set
// for the next step.
void ymRouteToCell(void* event, void* distributor, int32_t state, const char* noVoiceMailTrace)
{
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    common.m_yrvoCurrentTarget = CSTA_YRVO_CELL;
    g_pCstaSvcCtx->m_remoteAddr.setOnsOnd(ymBPartyDn(), ymGetText(common.m_yrvoCellNumber));
    ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setOnsOnd");
    ymDeflectTo(event, distributor, state, CSTA_REQ_DEFLECT);
    if (common.m_yrvoVmDn[0] == '\0')
        ymEndStaticRouting(noVoiceMailTrace);
}

// Voice mail is the end of the chain, so the static routing is ended whatever the flags say, and
// the deflect asks for no re-offer. The address is cleared first and set as a plain destination,
// not as an OND, so nothing of the previous cell or virtual-desk target is meant to carry over.
void ymRouteToVoiceMail(void* event, void* distributor, int32_t state, bool traceVm)
{
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    if (traceVm)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: VM=%s", ymGetText(common.m_yrvoVmDn).c_str());
    common.m_yrvoCurrentTarget = CSTA_YRVO_VM;
    g_pCstaSvcCtx->m_remoteAddr.init();
    g_pCstaSvcCtx->m_remoteAddr.setDest(ymGetText(common.m_yrvoVmDn));
    ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
    ymDeflectTo(event, distributor, state, CSTA_REQ_DEFLECT_NO_REOFFER);
    ymEndStaticRouting("CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING");
}

// Hands the call back to the desk (accept-call to the one-number service)
// and keeps the side for a re-offer: Idle, previously Offered unless the
// call forwards to the OND.
int ymAcceptAtDesk(void* distributor, bool cfsOndActive, const char* noReofferTrace, const char* reofferTrace)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    if (g_pCstaSvcCommonCtx->m_no_ReOffer)
    {
        CstaSendReqToOnsInbound(d, CSTA_REQ_ACCEPTCALL_NO_REOFFER);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", noReofferTrace);
    }
    else
    {
        CstaSendReqToOnsInbound(d, CSTA_REQ_ACCEPTCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", reofferTrace);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Setting DONT TERMINATE");
    g_pCstaSvcCtx->m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
    CstaPrintContextFlags();
    g_pCstaSvcCtx->m_currentState = CSTA_IDLE;
    if (!cfsOndActive)
        g_pCstaSvcCtx->m_previousState = CSTA_B_OFFERED;
    // This value also tells CstaYrvoRouteToNextTarget to return Idle straight away; the branches
    // that deflect report no state change instead.
    return CSTA_IDLE;
}

// Tells whether this leg is the desk's own. At most the first 128 characters of each side are
// compared, so numbers that differ only beyond that count as equal; shorter texts must match in
// full.
bool ymDeskComparison()
{
    return ymBPartyDn().substr(0, 128) == ymGetText(g_pCstaSvcCommonCtx->m_yrvoDeskDn).substr(0, 128);
}

// One step for an offered call, chosen by the current target. CSTA_IDLE means the call was
// accepted at the desk, kYmEndAtOnce means it was released for a new hunt, and
// CSTA_NO_STATE_CHANGE covers deflects, a chain that has run out and a leg that is not the desk's.
// Both contexts must exist; CstaYrvoRouteToNextTarget checks them.
int ymOfferedRules(void* event, void* distributor, bool cfsOndActive)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    switch (common.m_yrvoCurrentTarget)
    {
    case CSTA_YRVO_YRVO:
    {
        // On a leg other than the desk's nothing is touched, so the target stays YRVO and a later
        // step can still find the desk.
        if (!ymDeskComparison())
            return CSTA_NO_STATE_CHANGE;
        // The target moves to the desk before registration is looked at. The nested call for an
        // unregistered desk relies on this: it enters the switch at the desk case and so goes on
        // to the cell instead of coming back here.
        common.m_yrvoCurrentTarget = CSTA_YRVO_DESK;
        side.m_remoteAddr.init();
        side.m_remoteAddr.setDest(ymGetText(common.m_yrvoDeskDn));
        ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
        // True when nothing may follow the desk: no cell allowed, the mobile DN already reached,
        // static routing off, or voice mail due no later than the desk timer runs out. The timer
        // test stands last because it reads subscriber data, which the flag tests can make
        // unnecessary.
        const bool noAutoPilot = !(side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL) ||
                                 (side.m_flags2 & CSTA2_YRVO_YRVO_REACHED) ||
                                 !(side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) || CstaYrvoIsVMTimerEqOrSmallerThanTdesk();
        if (noAutoPilot)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: No AutoPilot routing. No cell/routeToCell  or yrvo dn "
                                        "invalid/busy or VM timer eq/smaller");
        if (ymDeskUnregistered())
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Desk dn is UNREGISTERED");
            if (noAutoPilot)
            {
                ymEndStaticRouting("CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING ");
                // With no further target the call still goes to the virtual desk, but as its last
                // stop: the flag is already cleared, and the request follows the no-re-offer
                // setting. The address pairs the desk DN with the stored forwarding destination as
                // its OND.
                if (ymVirtualDesk())
                {
                    common.m_yrvoCurrentTarget = CSTA_YRVO_VIRTUAL_DESK;
                    side.m_remoteAddr.setOnsOnd(ymGetText(common.m_yrvoDeskDn), ymGetText(common.m_yrvoOnsOnd));
                    ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Deflecting to Virtual Desk ONS|CFD. No "
                                                "AutoPilot but VM will remain running");
                    CstaProcessDeflectInOffered(event, distributor, ymDeflectRequest(), false);
                }
                else if (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
                {
                    // A hunt-group agent with neither a registered nor a virtual desk gives the
                    // call back to the group instead of accepting it. The special result then
                    // skips the exit trace, as no next target was chosen.
                    CstaRaiseRelReqSForMLHGRehunt(distributor);
                    CSTA_FAIL(CSTA_LVL_FLOW, "CstaYrvoRouteToNextTarget: Distributed Agt Desk Unregistered. Release call "
                                             "to MLHG");
                    return kYmEndAtOnce;
                }
                else
                    return ymAcceptAtDesk(distributor, cfsOndActive, "CstaYrvoRouteToNextTarget: AcceptCall at desk with NO "
                                                                   "REOFFER",
                                        "CstaYrvoRouteToNextTarget: AcceptCall at desk with REOFFER");
            }
            else if (ymVirtualDesk())
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Continue static routing to Virtual Desk");
                common.m_yrvoCurrentTarget = CSTA_YRVO_VIRTUAL_DESK;
                side.m_remoteAddr.setOnsOnd(ymGetText(common.m_yrvoDeskDn), ymGetText(common.m_yrvoOnsOnd));
                ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Deflecting to Virtual Desk ONS|CFD. AutoPilot is "
                                            "set");
                CstaProcessDeflectInOffered(event, distributor, CSTA_REQ_DEFLECT, false);
            }
            else
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Continue static routing to cell from unregistered "
                                            "desk");
                // Takes a second step within this one. The target is now the desk, and since
                // noAutoPilot is false the cell is allowed and the mobile DN has not been reached,
                // so the nested call goes to ymRouteToCell. Its result can be dropped because that
                // path reports no state change.
                CstaYrvoRouteToNextTarget(event, distributor, kYmStateOffered);
            }
            return CSTA_NO_STATE_CHANGE;
        }
        if (noAutoPilot)
            ymEndStaticRouting("CstaYrvoRouteToNextTarget: No cell or yrvo dn invalid/busy or VM timer eq/smaller. UNSET "
                             "STATIC ROUTING");
        // When noAutoPilot was true the flag has just been cleared, so the indication is set only
        // if a further target may follow the desk. The accept comes afterwards, with the
        // indication already in place.
        if ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && UceRWcontext)
        {
            UceRWcontext->setStatusIndication(UCE_IND_ESR_YRVO_AUTOPILOT);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Continue AutoPilot. Setting UCE_IND_ESR_YRVO_AUTOPILOT");
        }
        return ymAcceptAtDesk(distributor, cfsOndActive, "CstaYrvoRouteToNextTarget: AcceptCall at Desk with NO REOFFER",
                            "CstaYrvoRouteToNextTarget: AcceptCall at Desk with REOFFER");
    }
    case CSTA_YRVO_DESK:
    case CSTA_YRVO_VIRTUAL_DESK:
        // The mobile DN having been reached is enough by itself to rule out the cell here. The
        // alerting rules are looser and also ask for the cell-capable flag.
        if ((side.m_flags2 & CSTA2_YRVO_YRVO_REACHED) || !(side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
        {
            // Without a cell step, voice mail follows only a virtual desk. After a real desk the
            // chain ends even if a voice-mail number is stored.
            if (ymVirtualDesk() && common.m_yrvoVmDn[0] != '\0')
                ymRouteToVoiceMail(event, distributor, kYmStateOffered, false);
            else
            {
                if (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
                    CSTA_FAIL(CSTA_LVL_FLOW, "CstaYrvoRouteToNextTarget: Distributed Agt Desk Unreachable.");
                CstaYrvoAutoPilotNoNextTargetFound();
            }
        }
        else
            ymRouteToCell(event, distributor, kYmStateOffered,
                        "CstaYrvoRouteToNextTarget: Routing to cell but no VM. So UNSET STATIC ROUTING");
        return CSTA_NO_STATE_CHANGE;
    case CSTA_YRVO_CELL:
        // After the cell, voice mail needs a stored number and a call for which
        // IsMemberInSRorSRSCall is false; otherwise the chain ends with no target. Whether the
        // desk was virtual plays no part at this point.
        if (common.m_yrvoVmDn[0] != '\0' && !IsMemberInSRorSRSCall())
            ymRouteToVoiceMail(event, distributor, kYmStateOffered, true);
        else
            CstaYrvoAutoPilotNoNextTargetFound();
        return CSTA_NO_STATE_CHANGE;
    default:
        CstaYrvoAutoPilotNoNextTargetFound();
        return CSTA_NO_STATE_CHANGE;
    }
}

// One step for an alerting call. It follows the same chain as the offered rules but deflects the
// ringing call even to a registered desk, where those accept it. Nothing is returned, since no
// branch changes the state reported to the caller.
void ymDeliveredRules(void* event, void* distributor)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    // Worked out before the switch because both the YRVO and the desk cases use it. When it is
    // true the cell step is left out: the desk becomes the last target, or the chain ends if the
    // desk was already tried.
    const bool reachedAndCellCapable =
        (side.m_flags2 & CSTA2_YRVO_YRVO_REACHED) && (side.m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE);
    switch (common.m_yrvoCurrentTarget)
    {
    case CSTA_YRVO_YRVO:
        if (!ymDeskComparison())
            return;
        side.m_remoteAddr.init();
        side.m_remoteAddr.setDest(ymGetText(common.m_yrvoDeskDn));
        ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
        if (ymDeskUnregistered())
        {
            if (ymVirtualDesk())
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Sending to Virtual Desk");
                common.m_yrvoCurrentTarget = CSTA_YRVO_VIRTUAL_DESK;
                side.m_remoteAddr.setOnsOnd(ymGetText(common.m_yrvoDeskDn), ymGetText(common.m_yrvoOnsOnd));
                ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
                CstaProcessDeflect(event, distributor, ymDeflectRequest(), false);
                // The flag is cleared after the deflect, so the deflect itself still runs with
                // static routing set. From here the forwarding destination handles the call, and
                // no cell step follows.
                ymEndStaticRouting("CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING for normal handling at CFD dest");
            }
            else if (!(side.m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE) && (side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget : CSTA2_YRVO_DESK_UNREGISTERED && "
                                            "CSTA2_YRVO_CELL_CAPABLE_DEVICE not set");
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: cell=%s",
                           ymGetText(common.m_yrvoCellNumber).c_str());
                ymRouteToCell(event, distributor, kYmStateDelivered,
                            "CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING Routing to cell but no VM");
            }
            else
            {
                common.m_yrvoCurrentTarget = CSTA_YRVO_NONE;
                side.m_remoteAddr.init();
                ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setDest");
                ymEndStaticRouting("CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING. Unreg Desk. Yrvo dn continues to ring");
            }
            return;
        }
        common.m_yrvoCurrentTarget = CSTA_YRVO_DESK;
        // The desk DN is given both as subscriber and as OND, whereas the offered rules set it as
        // a plain destination for an accept.
        side.m_remoteAddr.setOnsOnd(ymGetText(common.m_yrvoDeskDn), ymGetText(common.m_yrvoDeskDn));
        ymTraceRemote("CstaYrvoRouteToNextTarget: remoteAddr.setOnsOnd");
        // Set ahead of the deflect so that the flag is already visible while the deflect is
        // processed.
        side.m_flags2 |= CSTA2_YRVO_AUTOPILOT_XALERT;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: Set CSTA2_YRVO_AUTOPILOT_XALERT");
        CstaProcessDeflect(event, distributor, ymDeflectRequest(), false);
        if (reachedAndCellCapable)
            ymEndStaticRouting("CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING: Yrvo dn rang. Normal call to Desk");
        return;
    case CSTA_YRVO_DESK:
    case CSTA_YRVO_VIRTUAL_DESK:
        // Reaching the mobile DN alone does not stop the cell step here: with the reached flag
        // set, the cell-capable flag clear and cell routing allowed, the call still goes to the
        // cell.
        if (reachedAndCellCapable || !(side.m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
            CstaYrvoAutoPilotNoNextTargetFound();
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget: cell=%s", ymGetText(common.m_yrvoCellNumber).c_str());
            ymRouteToCell(event, distributor, kYmStateDelivered,
                        "CstaYrvoRouteToNextTarget: UNSET STATIC ROUTING Routing to cell but no VM");
        }
        return;
    case CSTA_YRVO_CELL:
        if (common.m_yrvoVmDn[0] != '\0' && !IsMemberInSRorSRSCall())
            ymRouteToVoiceMail(event, distributor, kYmStateDelivered, true);
        else
            CstaYrvoAutoPilotNoNextTargetFound();
        return;
    default:
        CstaYrvoAutoPilotNoNextTargetFound();
        return;
    }
}
}  // namespace

// ------------------------------------------------ voice-mail checks

bool CstaYrvoGetVMtarget(sSvcDnUri& target)
{
    svcUtility::sSvcCfvmData data;
    // The context test must come first: ymBPartyDn, an argument of the read, dereferences the same
    // pointer, and the short circuit keeps it from running on null.
    if (!g_pCstaSvcCtx || !svcUtility::readCFVMServiceData(ymBPartyDn().c_str(), CstaSSTgetCalledPtyBgId(), data))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTarget:VM data cannot be read");
        return false;
    }
    // Both an enabled status and a nonempty destination are required. On every false return the
    // target is left unwritten, so the caller must not use it then.
    if (data.m_status == 1 && data.m_destination[0] != '\0')
    {
        ymPutText(target.m_dnUri, std::string_view(data.m_destination, strnlen(data.m_destination, 127)));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTarget:VM target = %s, VM timer = %d", target.m_dnUri,
                   data.m_timerSeconds);
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTarget:VM not provisioned or not enabled");
    return false;
}

// Gives the voice-mail timer in seconds. A zero or negative timer counts as missing, and the
// output is written only on success. The service status is not looked at here, unlike in
// CstaYrvoGetVMtarget.
bool CstaYrvoGetVMTimerVal(int& seconds)
{
    svcUtility::sSvcCfvmData data;
    if (!g_pCstaSvcCtx || !svcUtility::readCFVMServiceData(ymBPartyDn().c_str(), CstaSSTgetCalledPtyBgId(), data) || data.m_timerSeconds <= 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTimerVal -- No valid VM timer");
        return false;
    }
    seconds = data.m_timerSeconds;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoGetVMTimerVal:VM timer duration = %d", seconds);
    return true;
}

// Tells whether voice mail would take the call before or just as the desk timer ends, which leaves
// no time for a step after the desk. Any missing piece, be it context, subscriber, desk timer,
// voice-mail number or voice-mail timer, gives false, so missing data never blocks the routing.
bool CstaYrvoIsVMTimerEqOrSmallerThanTdesk()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoIsVMTimerEqOrSmallerThanTDesk: Enter");
    const sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!common || common->m_yrvoOnsSubscriber[0] == '\0')
        return false;
    sSvcDn yrvo;
    ymPutText(yrvo.m_dn, ymGetText(common->m_yrvoOnsSubscriber));
    int desk = 0;
    if (!svcUtility::getOnsDeskTimer(yrvo, desk))
        return false;
    int voiceMail = 0;
    if (common->m_yrvoVmDn[0] == '\0' || !CstaYrvoGetVMTimerVal(voiceMail))
        return false;
    // The voice-mail timer is in seconds, so it is scaled by 1000 to compare with the desk timer.
    // With a desk timer of 20000, 20 seconds gives 20000 and true, while 21 gives 21000 and false.
    // The 64-bit product avoids overflow for values above 2147483.
    if (static_cast<int64_t>(voiceMail) * 1000 <= desk)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoIsVMTimerEqOrSmallerThanTDesk: VM timer=%d is same or smaller than Tdesk",
                   voiceMail);
        return true;
    }
    return false;
}

// Used as a validity check on the cell number. Both the call's own result and the return code
// inside the reply must be 0, as a translation can run and still report a failure; the reply is
// dropped on return.
bool CstaTranslateYrvoCellNum(cMsgPubDn cell, sUceDisplayInfo& display)
{
    XLA::XlaTransReplyMsg reply{};
    const std::string text(cell.getDn());
    return CstaTranslateDNForFQN(text.c_str(), reply, display, false, CSTA_LAST_DEVICE) == 0 && reply.m_returnCode == 0;
}

// ------------------------------------------------ start of static routing

bool CstaYrvoStartStaticRouting(cMsgPubDn calledDn, sSvcDn* mobile)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !mobile || !UceRWcontext)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Entered");
    const bool agent = ymIsHuntAgent();
    if (agent)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Checking if auto-pilot routing can be activated for a "
                                    "distributed MLHG agent");
    // Tested before any number is looked up or stored, so a call re-offered at the desk leaves the
    // routing data untouched and does not start the chain again.
    if (side->m_flags2 & CSTA2_REOFFER_NO_AUTOPILOT)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Not started - For ReOffer at Desk Dn");
        return false;
    }
    const std::string called(calledDn.getDn());
    if (!svcUtility::getOnsMobileWiFiDevice(called.c_str(), *mobile))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Not started - No Yrvo number");
        return false;
    }
    cMsgSubDn subDn{};
    subDn.setDn(called);
    // Immediate forwarding, like do-not-disturb below, stops the routing for an ordinary
    // subscriber. For a hunt-group agent both are traced and ignored, and the start goes on.
    if (svcUtility::isCFWImmediatePending(subDn))
    {
        if (!agent)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Not started - CFW Immediate Active");
            return false;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Ignoring system CFW Imm for distr Agt");
    }
    if (svcUtility::IsDNDActive(calledDn))
    {
        if (!agent)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Not started - DND Active");
            return false;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Ignoring system DND for distr Agt");
    }

    // The cell.
    sSvcDn cell;
    // Inside this function the name means this flag, not the helper function of the same name
    // above.
    bool ymRouteToCell = false;
    if (!svcUtility::getOnsMobileCellDevice(*mobile, cell, ymRouteToCell))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Cell number not available. Clearing cell# & NOT setting "
                                    "CSTA_YRVO_CAN_ROUTE_TO_CELL");
        std::memset(common->m_yrvoCellNumber, 0, sizeof common->m_yrvoCellNumber);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Cell available");
        // The number is stored before it is checked, since the translation works on the stored,
        // possibly shortened text. If that fails the field is cleared again, so a number left in
        // it has passed translation.
        ymPutText(common->m_yrvoCellNumber, cell.m_dn);
        cMsgPubDn cellDn{};
        cellDn.setDn(ymGetText(common->m_yrvoCellNumber));
        sUceDisplayInfo translated;
        translated.init();
        if (!CstaTranslateYrvoCellNum(cellDn, translated))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Cell=%s fails translation", cell.m_dn);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Clearing Cell# & NOT setting "
                                        "CSTA_YRVO_CAN_ROUTE_TO_CELL");
            std::memset(common->m_yrvoCellNumber, 0, sizeof common->m_yrvoCellNumber);
        }
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Successfully translated cell=%s", cell.m_dn);
            // A valid number alone does not permit the cell step: the subscriber's setting must
            // allow it, and a hunt-group agent never gets the flag here. The number stays stored
            // either way and is still used below to check the forwarding destination.
            if (ymRouteToCell && !agent)
            {
                side->m_flags |= CSTA_YRVO_CAN_ROUTE_TO_CELL;
                CstaPrintContextFlags();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Valid Cell# & RouteToCell enabled: Setting "
                                            "CSTA_YRVO_CAN_ROUTE_TO_CELL");
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Valid Cell# but RouteToCell not enabled or MLHG "
                                            "Agt: NOT setting CSTA_YRVO_CAN_ROUTE_TO_CELL");
        }
    }
    // Keeps at most 15 characters of the mobile DN. CstaYrvoIsVMTimerEqOrSmallerThanTdesk later
    // looks up the desk timer with this value.
    ymPutText(common->m_yrvoOnsSubscriber, std::string_view(mobile->m_dn, strnlen(mobile->m_dn, 15)));

    // Voice mail, desk and the desk's registration.
    sSvcDnUri vm;
    if (CstaYrvoGetVMtarget(vm))
        ymPutText(common->m_yrvoVmDn, vm.m_dnUri);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: No Voice Mail for this ONS");
    sSvcDn desk;
    // Cell and voice mail are optional, but a desk is required: without one the function returns
    // false before the static-routing flag is set.
    if (!svcUtility::getOnsMobileDeskDevice(*mobile, desk))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Desk device not found");
        return false;
    }
    ymPutText(common->m_yrvoDeskDn, desk.m_dn);
    if (UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: UCE_IND3_SUB_UNREGISTERED is set. Now check if Virtual "
                                    "Desk is enabled");
        bool useVirtualDesk = false;
        if (!g_YRVOVirtualDeskPhoneOption)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: VYT wiB/CSTA/YRVOVirtualDeskPhoneOption is false");
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: VYT wiB/CSTA/YRVOVirtualDeskPhoneOption is true");
            sCstaYrvoVirtualDesk cfd{};
            // A forwarding destination equal to the cell is refused, because the chain would
            // otherwise offer the same number twice, first as virtual desk and then as cell. The
            // desk then counts as plainly unregistered.
            if (!CstaGetCFDDestForVirtualDesk(cfd))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartStaticRouting: GetCFDDest returned false");
            else if (ymGetText(cfd.CFDDest) == ymGetText(common->m_yrvoCellNumber))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartStaticRouting: CFD target same as Cell#");
            else
            {
                useVirtualDesk = true;
                CSTA_FAIL(CSTA_LVL_FLOW, "CstaYrvoStartStaticRouting: Unregistered Desk will use valid CFD target=%s as "
                                         "Virtual Desk",
                          ymGetText(cfd.CFDDest).c_str());
                // This is the OND that the routing steps later pair with the desk DN when they
                // deflect to the virtual desk.
                ymPutText(common->m_yrvoOnsOnd, ymGetText(cfd.CFDDest));
                ymPutText(common->m_yrvoVirtualDeskFqn, ymGetText(cfd.m_virtualDeskDn));
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Translated CFD Desk = %s",
                           ymGetText(common->m_yrvoVirtualDeskFqn).c_str());
                UceRWcontext->setStatusIndication4(UCE_IND4_VIRTUAL_DESK);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Set UCE_IND2_VIRTUAL_DESK");
            }
        }
        if (!useVirtualDesk)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting:Virtual Desk is not enabled. Unsetting "
                                        "UCE_IND4_VIRTUAL_DESK");
            // Indication and flag are set to opposite values so that the steps see an unregistered
            // desk with no virtual one, and go to the cell, a new hunt or an accept instead of
            // deflecting to a forwarding destination.
            UceRWcontext->clearStatusIndication4(UCE_IND4_VIRTUAL_DESK);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: ONS Desk DN is unregistered; Setting "
                                        "CSTA2_YRVO_DESK_UNREGISTERED");
            side->m_flags2 |= CSTA2_YRVO_DESK_UNREGISTERED;
        }
    }
    else
    {
        // Both marks are cleared, as either of them alone would make ymDeskUnregistered report the
        // desk as unregistered.
        side->m_flags2 &= ~CSTA2_YRVO_DESK_UNREGISTERED;
        UceRWcontext->clearStatusIndication4(UCE_IND4_VIRTUAL_DESK);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: ONS Desk is registered. Unsetting "
                                    "CSTA2_YRVO_DESK_UNREGISTERED & UCE_IND4_VIRTUAL_DESK");
    }
    // Set only after all checks have passed and the numbers are stored, because the steps take
    // this flag as leave to go beyond the desk.
    side->m_flags2 |= CSTA2_YRVO_STATIC_ROUTING;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Started - Set Yrvo Static Routing flag");
    if (agent)
    {
        // Read by the offered rules, which release the call back to the hunt group if the agent's
        // desk turns out to be unregistered with no virtual desk.
        side->m_flags |= CSTA_YRVO_AUTOPILOT_HUNT_AGT;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartStaticRouting: Setting CSTA_YRVO_AUTOPILOT_HUNT_AGT");
    }
    CstaPrintContextFlags();
    return true;
}

// Sends an offered call to the mobile client first. It expects the mobile DN that
// CstaYrvoStartStaticRouting filled in; if that or either context is null, it does nothing and
// reports no state change.
int CstaYrvoStaticRoutingToYrvoDn(void* event, void* distributor, sSvcDn* mobile)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx || !mobile)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStaticRoutingToYrvoDn: Setting current target to YRVO");
    // Recorded before the deflect so that the next step starts from the YRVO case, which looks for
    // the desk's leg.
    g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = CSTA_YRVO_YRVO;
    sCstaCldDn& remote = g_pCstaSvcCtx->m_remoteAddr;
    remote.setOnsOnd(ymBPartyDn(), std::string_view(mobile->m_dn, strnlen(mobile->m_dn, sizeof mobile->m_dn)));
    ymTraceRemote("CstaYrvoStaticRoutingToYrvoDn: remoteAddr.setOnsOnd");
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaYrvoStaticRoutingToYrvoDn: Routing to yrvo dn=%s",
              std::string(remote.getOndDn()).c_str());
    CstaProcessDeflectInOffered(event, distributor, CSTA_REQ_DEFLECT, false);
    // Read after the deflect, so that a state change made while processing it is what the caller
    // gets.
    return g_pCstaSvcCtx->m_currentState;
}

// Starts the chain at the desk by accepting the call there, with no deflect. Unlike ymAcceptAtDesk
// it always records Offered as the previous state, and it returns no state change even though it
// has set the side to Idle itself. The static-routing flag is left alone, so the chain can
// continue from the desk.
int CstaESRYrvoAutoPilotToDeskDn(void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaESRYrvoAutoPilotToDeskDn: Setting current target to DESK");
    common->m_yrvoCurrentTarget = CSTA_YRVO_DESK;
    side->m_remoteAddr.init();
    side->m_remoteAddr.setDest(ymGetText(common->m_yrvoDeskDn));
    ymTraceRemote("CstaESRYrvoAutoPilotToDeskDn: remoteAddr.setDest");
    auto* d = static_cast<UceDistributor*>(distributor);
    if (common->m_no_ReOffer)
    {
        CstaSendReqToOnsInbound(d, CSTA_REQ_ACCEPTCALL_NO_REOFFER);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaESRYrvoAutoPilotToDeskDn: AcceptCall at Desk with NO REOFFER");
    }
    else
    {
        CstaSendReqToOnsInbound(d, CSTA_REQ_ACCEPTCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaESRYrvoAutoPilotToDeskDn: AcceptCall at Desk with REOFFER");
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaESRYrvoAutoPilotToDeskDn: Setting DONT TERMINATE");
    side->m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
    CstaPrintContextFlags();
    side->m_currentState = CSTA_IDLE;
    side->m_previousState = CSTA_B_OFFERED;
    return CSTA_NO_STATE_CHANGE;
}

// ------------------------------------------------ the next target

void CstaYrvoAutoPilotNoNextTargetFound()
{
    // Ends the chain without sending any request, so the call stays where it is; only target,
    // address and flag are reset. It checks the contexts itself because it can also be called from
    // outside the routing step.
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoAutoPilotNoNextTargetFound: Setting current target to NONE");
    g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = CSTA_YRVO_NONE;
    g_pCstaSvcCtx->m_remoteAddr.init();
    ymEndStaticRouting("CstaYrvoAutoPilotNoNextTargetFound: UNSET STATIC ROUTING");
}

// Takes one step along the chain and records the new target for the next call. Except for an
// accept at the desk, which gives Idle, it reports no state change, even when a deflect was sent
// or no target was left.
int CstaYrvoRouteToNextTarget(void* event, void* distributor, int32_t stateValue)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    sSvcDnUri cfsOnd;
    // Only the yes or no is used, not the destination: it decides whether an accept at the desk
    // records Offered as the previous state. It is read once, before any rule changes the side.
    const bool cfsOndActive = CstaIsCfSONDActive(cfsOnd);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget Enter:current target=%s",
               CstaYrvoTargetDeviceToStr(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget));
    if (stateValue == kYmStateOffered)
    {
        // The accept at the desk and the re-hunt end the step without the
        // exit trace.
        const int result = ymOfferedRules(event, distributor, cfsOndActive);
        if (result == CSTA_IDLE)
            return CSTA_IDLE;
        if (result == kYmEndAtOnce)
            return CSTA_NO_STATE_CHANGE;
    }
    else if (stateValue == kYmStateDelivered)
        ymDeliveredRules(event, distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoRouteToNextTarget Exit: Next target=%s",
               CstaYrvoTargetDeviceToStr(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget));
    return CSTA_NO_STATE_CHANGE;
}
