// Handlers of the B side's Offered state.
#include <string>

#include "CstaCallData.h"
#include "CstaCause.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEntry.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaMlhg.h"
#include "CstaOffered.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "UceDisplay.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmOffered";

constexpr int32_t kOfAssocHuntAgent = 2;
constexpr int32_t kOfCauseNormalClearing = 16;  // engine cause of the clearing

// The record is initialised before the lookup fills it. A zero return counts as no associated
// device, so the type is compared only after a successful lookup. Without a context the answer is
// false and the handlers take their non-agent branches.
bool ofDistributedAgent()
{
    sAssociatedDevice assoc;
    assoc.init();
    return UceRWcontext && UceRWcontext->getAssociatedDevice(assoc, 1) != 0 && assoc.m_type == kOfAssocHuntAgent;
}

// The called user's DN: the static routing looks its user up by number, so
// a SIP URI the entry also carries is not used.
cMsgPubDn ofBPartyDn() { return g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID; }

// Both the flag and the number must be there: an address flagged as OND whose number is null
// counts as having none. ofDeflect relies on this to tell a deflect with a bind from one without.
bool ofOndPresent()
{
    const sCstaCldDn& remote = g_pCstaSvcCtx->m_remoteAddr;
    return remote.isOnsOnd && !remote.m_pair.m_ond.isNull();
}

// An answer a distributed agent may not give: refused, then handled as if
// the offered delay had run out.
int ofRefuseAndTimeOut(void* event, void* distributor, const char* refusal, const char* conversion)
{
    // The caller has already stopped the offered timer. The refusal goes out before the timeout
    // handling, which may route the call or fabricate an accept, so the application's request is
    // answered first. The result is whatever state the timeout handling chooses.
    CSTA_FAIL(CSTA_LVL_ERROR, "%s", refusal);
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s", conversion);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Invoking OfferedTimeout handling");
    return CstaBOfferedTimeout(event, distributor);
}

int ofDeflect(void* event, void* distributor, int32_t request)
{
    // Written before any branch, so CstaProcessDeflectInOffered runs with the value for this
    // request: 0 for a plain deflect, 1 for the tagged one. A refused deflect ends with 1 in
    // either case, because CstaBOfferedTimeout sets it again.
    g_pCstaSvcCommonCtx->m_no_ReOffer = request == CSTA_REQ_DEFLECT_NO_REOFFER ? 1 : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Deflect/Deflect NoReOffer.");
    if (ofDistributedAgent())
    {
        // An agent with an OND must use the tagged request. With CSTA_REQ_DEFLECT_NO_REOFFER this
        // test fails, the next one fails too because an OND is present, and the deflect is
        // processed normally.
        if (ofOndPresent() && request == CSTA_REQ_DEFLECT)
        {
            CstaStopTimer();
            return ofRefuseAndTimeOut(event, distributor,
                                    "CstaBOfferedRequest - ONS Agent did not use No-ReOffer Tag when deflecting to an OND. "
                                    "Sending NACK",
                                    "CstaBOfferedRequest: Converting Deflect(with bind but no tag) to Accept-NoReOffer & "
                                    "attempting auto-pilot");
        }
        // This refusal does not look at the request, so for a parallel-ring member without an OND
        // the no-re-offer tag makes no difference. In other hunt modes the deflect goes ahead.
        if (!ofOndPresent() && g_pCstaSvcCtx->m_mlhgAction == MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING)
        {
            CstaStopTimer();
            return ofRefuseAndTimeOut(event, distributor,
                                    "CstaBOfferedRequest - When a parallel HG member deflecting the call, the "
                                    "newDestination does not have OND. Stopped Timer. Sending Neg ack.",
                                    "CstaBOfferedRequest: Converting Deflect(without bind for ParallelHunt) to "
                                    "Accept-NoReOffer & attempting auto-pilot");
        }
    }
    // On this path the function leaves the timer alone. The state is read back from the context
    // only after the call, so a change made there is what the caller receives.
    CstaProcessDeflectInOffered(event, distributor, request);
    return g_pCstaSvcCtx->m_currentState;
}

int ofAccept(void* event, void* distributor, int32_t request)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    g_pCstaSvcCommonCtx->m_no_ReOffer = request == CSTA_REQ_ACCEPTCALL_NO_REOFFER ? 1 : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Accept/Accept NoReOffer.");
    CstaCheckForApplicationCallingName();
    CstaStopTimer();
    // Remembers that a tagged accept came from a distributed agent, because an unregistered agent
    // is later released for rehunting instead of being re-offered.
    bool agentAccepted = false;
    if (ofDistributedAgent())
    {
        if (request == CSTA_REQ_ACCEPTCALL)
            return ofRefuseAndTimeOut(event, distributor, "CstaBOfferedRequest - ONS Agt did not use No-ReOffer Tag. Sending Nack",
                                    "CstaBOfferedRequest: Converting Accept to Accept-NoReOffer & attempting auto-pilot");
        agentAccepted = true;
    }
    // Only -1 and 0 let static routing be tried. A priority of 3, for example, skips it and goes
    // straight to the registration check.
    const int32_t priority = svcUtility::readResourcePriority();
    if (priority == -1 || priority == 0)
    {
        sSvcDn mobile;
        // Routing is tried before the registration check, so an accept for an unregistered device
        // can still succeed this way. The positive answer is sent here because this return
        // bypasses CstaProcessAcceptCallRequest.
        if (CstaYrvoStartStaticRouting(ofBPartyDn(), &mobile))
        {
            CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: YRVO inbound static routing started to Yrvo dn");
            return CstaYrvoStaticRoutingToYrvoDn(event, distributor, &mobile);
        }
    }
    if (UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBOfferedRequest - Unregistered device. Stopped Timer. Sending Neg ack.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceOutOfService");
        // The request has been refused by now, and the call is handed back for rehunting through a
        // release request. The state stays as it is here; the raised request drives what follows.
        if (agentAccepted)
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaBOfferedRequest: AcceptCall for Unreg Agt (no yrvo or not started); Release call "
                                     "for rehunting.");
            CstaRaiseRelReqSForMLHGRehunt(distributor);
            return CSTA_NO_STATE_CHANGE;
        }
        // A plain accept keeps the call in Offered. The timer was stopped on entry, so a new one
        // is needed for the offered delay to run out again. The delay is in milliseconds: 4000 is
        // traced as 4 seconds. If the timer cannot be created, that is only logged and the state
        // is still Offered.
        if (request == CSTA_REQ_ACCEPTCALL)
        {
            side.m_flags2 |= CSTA2_REOFFER_NO_AUTOPILOT;
            CstaPrintContextFlags();
            if (CstaCreateTimer(CSTA_B_MODEL_ID, CSTA_EV_CSTA_TIMEOUT, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) !=
                0)
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaBOfferedRequest: the re-offer timer could not be started.");
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Restarted %d second ReAttempt (ReOffer) timer.",
                       g_cstaDelayAtONSOfferedState / 1000);
            return CSTA_B_OFFERED;
        }
        // An accept without re-offer goes on to the one-number service; the
        // application has had its one answer (the refusal above), so the
        // accept processing's own answer finds no request left to answer.
    }
    // Reached by registered devices with either kind of accept, and by an unregistered non-agent
    // that accepted without re-offer.
    return CstaProcessAcceptCallRequest(event, distributor, request);
}
}  // namespace

int CstaBOfferedRequest(void* event, void* distributor)
{
    // The helpers above use these pointers mostly without checks of their own, so this guard has
    // to come before any of them is called.
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest.");
    const int32_t request = CstaGetCurrentRequest();
    cCstaRequest* current = CstaGetCurrMsgCstaReq();
    if (!current)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBOfferedRequest: pCstaRequest NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    switch (request)
    {
    case CSTA_REQ_CLEARCONNECTION:
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Clear Connection.");
        bool busy = false;
        current->getClearWithBusy(busy);
        // The flag is stored before CstaProcessClearConnection is called, so it is already in the
        // context while the clearing is processed.
        if (busy)
        {
            g_pCstaSvcCtx->m_flags |= CSTA_CLEAR_WITH_BUSY;
            CstaPrintContextFlags();
        }
        // A zero result means nothing was cleared: the request is refused and the state kept.
        // Otherwise the positive answer goes out and the side moves to releasing, so one of the
        // two answers is sent here, not both.
        if (!CstaProcessClearConnection(event, distributor, kOfCauseNormalClearing))
        {
            // Nothing clears the call: the application learns it.
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
        return CSTA_RELEASING;
    }
    case CSTA_REQ_DEFLECT:
    case CSTA_REQ_DEFLECT_NO_REOFFER:
        return ofDeflect(event, distributor, request);
    case CSTA_REQ_ACCEPTCALL:
    case CSTA_REQ_ACCEPTCALL_NO_REOFFER:
        return ofAccept(event, distributor, request);
    // Treated as an early end of the offered delay. No answer is sent in this branch, and the
    // timer is stopped first so that it cannot fire later for the same offer.
    case CSTA_REQ_YRVO_START_STATIC_ROUTING:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: YRVO inbound static routing request from Ctigate");
        CstaStopTimer();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedRequest: Invoking OfferedTimeout handling");
        return CstaBOfferedTimeout(event, distributor);
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBOfferedRequest: CSTA Request invalid in this state.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
}

// Runs on timer expiry and is also called directly by ofRefuseAndTimeOut and by the static routing
// request, so it must not assume that the timer event brought it here.
int CstaBOfferedTimeout(void* event, void* distributor)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedTimeout.");
    g_pCstaSvcCommonCtx->m_no_ReOffer = 1;
    sSvcDn mobile;
    // Comes before the agent check, so even an unregistered agent is routed if routing starts.
    // Unlike ofAccept, no resource priority is consulted.
    if (CstaYrvoStartStaticRouting(ofBPartyDn(), &mobile))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedTimeout: YRVO inbound static routing started to the Yrvo dn");
        return CstaYrvoStaticRoutingToYrvoDn(event, distributor, &mobile);
    }
    // Both conditions are needed: an unregistered device that is not a distributed agent goes on
    // to the fabricated accept below.
    if (ofDistributedAgent() && UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED))
    {
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaBOfferedTimeout: Unregistered Agent, release call for rehunting.");
        CstaRaiseRelReqSForMLHGRehunt(distributor);
        return CSTA_NO_STATE_CHANGE;
    }
    const int next = CstaFabricateAcceptCall(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedTimeout: FabricateAccept rState=%s", CstaBStateIdToStr(next));
    return next;
}
