// Re-translation of the called digits and the route-request time-out.
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"

namespace
{
constexpr int32_t kRtReleaseReasonTimeout = 2;  // the route request was not answered in time
} // namespace


namespace
{
constexpr uint64_t kRtInd1AinScpRoutes = 0x100000;      // routes from the AIN SCP are stored
constexpr uint64_t kRtInd2LongTermDenial = 0x800;       // UCE_IND2_SET_AC_LONG_TERM_DENIAL
constexpr uint64_t kRtInd2ContactListReroute = 0x80000;
constexpr uint64_t kRtInd2RetranslatedContactTried = 0x100000;
constexpr uint64_t kRtInd4EsrpCallbackNoXla = 0x200000;  // UCE_IND4_ESRPCB_NOXLA_REQ
constexpr uceModelID_t kRtOtsModel = 2;

// After the called party was translated again: an unreachable subscriber is
// marked for long-term denial, the B side's RELEASE is dropped unless a
// reroute still reads it, the reroute that led here is not counted and the
// outgoing half call takes the next SETUP afresh.
void afterRetranslation(cUceRWCallContext* ctx, UceDistributor* d)
{
    cUceRelease* rel = nullptr;
    bool mustStay = false;
    if (ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr) {
        mustStay = rel->m_sipReRouteInd == SIP_REROUTE_XLA || rel->m_sipReRouteInd == SIP_REROUTE_OTHER_3XX;
        if (rel->m_causeValue == 20 ||
            (rel->m_causeValue == 102 && rel->m_internalReleaseReason != UCE_RELEASE_REASON_REROUTE_ON_SIP)) {
            ctx->setStatusIndication2(kRtInd2LongTermDenial);
            AS_TRACE(5, "AS:  Set UCE_IND2_SET_AC_LONG_TERM_DENIAL for subscriber unreachable");
        }
    }
    if (!ctx->checkStatusIndication2(kRtInd2RetranslatedContactTried) &&
        !ctx->checkStatusIndication2(kRtInd2ContactListReroute) && !mustStay)
        ctx->clearBufferedReleaseMsg();
    // A translation asked before any reroute was counted (a service that
    // took the first routing answer) has nothing to take back.
    const uint16_t count = ctx->getRerouteCount();
    ctx->setRerouteCount(static_cast<uint16_t>(count > 0 ? count - 1 : 0));
    d->reset_populated_from_ctxt(kRtOtsModel);
    // Idle again, with no B side: the next SETUP finds its own.
    newOtsState(0, d);
}
} // namespace

int handle_RouteTimerExpired_RoutePending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCERouteRequestTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - ROUTE TIMER EXPIRED in Route Pending", asCtx());
    releaseASide(ctx, static_cast<UceDistributor*>(distributor), UCE_CAUSE_TEMPORARY_FAILURE, kRtReleaseReasonTimeout);
    return 0;
}

int handle_UCETranslateDigits_RoutePending(void* distributor, void*)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    AS_TRACE(5, "AS (%s) event received - Translate Digits in Route Pending", asCtx());
    reTranslateCalledPartyDigits(UceRWcontext, d);
    asPutBack(d);
    return 0;
}

void reTranslateCalledPartyDigits(cUceRWCallContext* ctx, UceDistributor* d)
{
    XLA::XlaTransReplyMsg reply;
    AS_TRACE(5, "AS:  reTranslateCalledPartyDigits");
    reply.m_returnCode = 0;
    ctx->setCurrentRoute(0);
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(3, "AS:  pSetupMsg is NULL");
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return;
    }
    bool translate = true;
    if (ctx->checkStatusIndication(kRtInd1AinScpRoutes)) {
        // The routes the AIN SCP gave are offered again without translation.
        const bool raised = generateEmptyAsRouteRespEv(d, ctx);
        if (raised) AS_TRACE(5, "AS:  Generated AIN SCP route resp on itself");
        d->reset_populated_from_ctxt(kRtOtsModel);
        translate = !raised;
    }
    if (ctx->checkStatusIndication4(kRtInd4EsrpCallbackNoXla)) {
        AS_TRACE(5, "AS (%s) UCE_IND4_ESRPCB_NOXLA_REQ is set Raise Empty Route Response", asCtx());
        asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID);
        ctx->setASstate(UCE_AS_ROUTE_PENDING);
        d->reset_populated_from_ctxt(kRtOtsModel);
        translate = false;
    }
    if (translate) {
        int result = 0;
        bool again = false;
        do {
            result = routeProcessing(setup, ctx, &reply);
            routeResultProcessing(result, reply, d, ctx, setup, &again);
        } while (again);
        if (reply.m_returnCode != 0 || result != 0) return;
    }
    if (reply.m_returnCode != 0) return;
    afterRetranslation(ctx, d);
}
