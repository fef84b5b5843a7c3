// Re-translation of the called digits and the route-request time-out.
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"

int handle_RouteTimerExpired_RoutePending(void* distributor, void*)
{
    cUceRWCallContext* ctx = UceRWcontext;
    uceCancelTimer(EvUCERouteRequestTimeout, ctx, true);
    AS_TRACE(5, "AS (%s) event received - ROUTE REQUEST TIMER EXPIRED in Route Pending", asCtx());
    releaseASide(ctx, static_cast<UceDistributor*>(distributor), UCE_CAUSE_TEMPORARY_FAILURE,
                 UCE_RELEASE_REASON_NONE);
    return 0;
}

int handle_UCETranslateDigits_RoutePending(void* distributor, void*)
{
    AS_TRACE(5, "AS (%s) event received - TRANSLATE DIGITS in %s", asCtx(), ASStateToStr(UceRWcontext->getASstate()));
    reTranslateCalledPartyDigits(UceRWcontext, static_cast<UceDistributor*>(distributor));
    return 0;
}

void reTranslateCalledPartyDigits(cUceRWCallContext* ctx, UceDistributor* d)
{
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS (%s) no SETUP to translate again", asCtx());
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return;
    }
    // The B side starts over.
    ctx->setOTSstate(0);
    ctx->setRerouteCount(0);
    if (!ctx->checkStatusIndication2(0x80000) && !ctx->checkStatusIndication2(0x100000)) ctx->clearBufferedReleaseMsg();
    XLA::XlaTransReplyMsg reply;
    reply.m_returnCode = 0;
    bool again = false;
    do {
        const int result = routeProcessing(setup, ctx, &reply);
        routeResultProcessing(result, reply, d, ctx, setup, &again);
    } while (again);
}
