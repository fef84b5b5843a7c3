// Steps shared by the reroutes of a B-side release: the original called
// number of the next route, handing the release to the subscriber-rerouting
// or TIE B-side service, and releasing the B side when a reroute failed.
#include <cstring>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"

namespace
{
constexpr uint64_t kInd1AdvancedCacDone = 0x800000000000ull;
constexpr uint64_t kInd3SubRerouting = 0x100000000ull;
constexpr uceModelID_t kSvcSubscriberRerouting = 228;
constexpr uceModelID_t kSvcTieB = 229;
constexpr uint16_t kMaxRerouteCount = 2;

// The release goes to the service as a B-side release request asking for a
// reroute of the original destination.
void handOverRelease(cUceSetup* setup, cUceRelease* release, UceDistributor* d, uceModelID_t service)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const sUceGenericAddressElement* last = ctx->getLastTranslatedAddress();
    if (setup != nullptr && last != nullptr && !last->isNull()) setup->m_calledParty = *last;
    cUceRelease rel;
    if (release != nullptr) rel = *release;
    rel.m_sipReRouteInd = SIP_REROUTE_XLA_ORIG;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    if (service == kSvcSubscriberRerouting) {
        ctx->setCurrentRoute(0);
        const uint16_t count = ctx->getRerouteCount();
        const uint16_t adjusted = count == 0 ? 0 : (count - 1 > kMaxRerouteCount ? kMaxRerouteCount : count - 1);
        ctx->setRerouteCount(adjusted);
        AS_TRACE(5, "AS:  Counter Adjusted: %d", adjusted);
        ctx->clearStatusIndication(kInd1AdvancedCacDone);
    }
    asRaiseRelease(d, EvUCEReleaseReqB, service, rel);
}
} // namespace

void clearOriginalCalledNumberForReroute(bool sameRoute)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS (%s): no buffered SETUP", asCtx());
        return;
    }
    if (!hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY)) {
        AS_TRACE(5, "AS (%s): no original called number", asCtx());
        return;
    }
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO)) {
        AS_TRACE(5, "AS (%s): redirection info exists", asCtx());
        return;
    }
    const int current = ctx->getCurrentRoute();
    const int next = (sameRoute && current != 0) ? current : current + 1;
    XLA::XlaRouteList* routes = ctx->getRoutingResults();
    const int count = routes != nullptr ? routes->getNumRoutes() : 0;
    if (next > count) {
        AS_TRACE(5, "AS (%s) All Routes Attempted.  Number of routes in list = %d", asCtx(), count);
        return;
    }
    const XLA::XlaRoute* route = routes->getRoute(next - 1);
    if (route == nullptr) {
        AS_TRACE(5, "AS(%s) routing data pointer is null.", asCtx());
    } else if (route->getType() == XLA::XLA_ROUTE_ENDPOINT) {
        AS_TRACE(5, "AS (%s): reroute IS to sip, NOT removing OCN", asCtx());
    } else {
        AS_TRACE(5, "AS (%s): removing OCN", asCtx());
        clearParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    }
}

void initiateBasicSubscriberRerouting(cUceSetup* setup, cUceRelease* release, UceDistributor* d)
{
    handOverRelease(setup, release, d, kSvcSubscriberRerouting);
}

void releaseTIEB(cUceSetup* setup, cUceRelease* release, UceDistributor* d)
{
    handOverRelease(setup, release, d, kSvcTieB);
}

void sendReRouteFailureReleaseB(UceDistributor* d, int32_t cause, int32_t reason)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceRelease rel;
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
        rel = *buffered;
    } else {
        buildAsRelease(rel, reason, cause);
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    }
    overwriteCurrentRelease(rel);
    ctx->setRedirectionRerouteInd(false);
    ctx->clearBufferedRedirectionNumber();
    if (ctx->getReroutingNumber()[0] != '\0') ctx->setReroutingNumber("");
    d->stop_service(kSvcSubscriberRerouting);
    AS_TRACE(5, "AS (%s) Send Release B to OTS: Reason: %d, Cause: %d", asCtx(), rel.m_internalReleaseReason,
             rel.m_causeValue);
    asRaiseRelease(d, EvUCEReleaseB, UCE_AS_OTS_MODEL_ID, rel);
    ctx->clearStatusIndication3(kInd3SubRerouting);
    AS_TRACE(5, "AS:  Rerouting has failed so clear SUB_REROUTING flag");
}
