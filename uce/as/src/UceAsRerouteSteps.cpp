// Steps shared by the reroutes of a B-side release: the original called
// number of the next route, handing the release to the subscriber-rerouting
// or TIE B-side service, releasing the B side when a reroute failed, the
// SETUP of a redirection, and another call's original dialled digits.
#include <cstddef>
#include <cstring>
#include <string>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "QuvMainParms.h"
#include "SvcServicesContext.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceSetup.h"
#include "UscCDRClient.h"
#include "VytCtx.h"
#include "XlaCallTypes.h"
#include "UceText.h"

namespace
{
constexpr uint64_t kInd1AdvancedCacDone = 0x800000000000ull;
constexpr uint64_t kInd3SubRerouting = 0x100000000ull;
constexpr uceModelID_t kSvcSubscriberRerouting = 228;
constexpr uceModelID_t kSvcTieB = 229;
// The highest reroute count handOverRelease passes on to subscriber rerouting; larger counts are
// cut down to it.
constexpr uint16_t kMaxRerouteCount = 2;
constexpr uint64_t kInd1SubscrReroutingToOnd = 0x8000000000ull;
constexpr uint64_t kInd3EndpointCallForward = 0x100;
constexpr uint64_t kInd3FallbackToPstn = 0x10000000000000ull;
constexpr uceModelID_t kSvcCallForwarding = 8;
constexpr int32_t kReasonRerouteToOnd = 18;
constexpr int32_t kCauseRedirection = 23;

// The redirecting reason of a release's diversion reason (1..6); 0 otherwise.
int32_t redirectingReasonOf(const cUceRelease* release)
{
    // Indexed by the diversion reason minus one: diversion 1 gives 3 and diversion 5 gives 12.
    // Diversion 4 gives 0, the same value as a release without a diversion reason.
    static constexpr int32_t kByDiversion[] = {3, 2, 1, 0, 12, 4};
    if (release == nullptr || !hasParam(*release, UCE_MSGPARAM_EXT2_DIVERSION_REASON)) return 0;
    const int32_t diversion = release->m_diversionReason;
    return diversion >= 1 && diversion <= 6 ? kByDiversion[diversion - 1] : 0;
}

// The number of a party display, as text; empty when it has none.
std::string_view numberOf(const sUceDisplayInfo& party) { return party.m_number.m_numInfo.m_number.getDn(); }

// The B side becomes the call's redirecting party: its associated device when
// the reroute goes there, its selected number when it is a subscriber, else
// its display.
void setRedirectingPartyOfB(cUceRWCallContext* ctx, int32_t reason)
{
    sUceDisplayInfo display;
    display.init();
    // A B side that is no subscriber is named by its display alone; the mark for a reroute to the
    // associated device is not looked at for it.
    if (!ctx->isSubscriber(1)) {
        ctx->getInternalDisplay(display, 1);
        svcUtility::setRedirInfoForEP(display, reason);
        return;
    }
    if (!ctx->checkStatusIndication(kInd1SubscrReroutingToOnd)) {
        cMsgSubDn dn;
        ctx->getSelectedDn(dn, 1);
        svcUtility::setRedirInfoForSubs(dn, reason, false);
        return;
    }
    // The reroute goes to B's associated device, so the device's number takes the place of B's
    // own. As a subscriber number it is recorded with reason 18 instead of the reason passed in;
    // the endpoint fallback below uses the passed reason again.
    sAssociatedDevice device;
    device.init();
    if (ctx->getAssociatedDevice(device, 1) != 1) {
        AS_TRACE(3, "AS:  UCE ctx is invalid (failover).  Nothing we can do.");
        return;
    }
    cMsgSubDn dn;
    dn.setDn(device.m_number.m_numInfo.m_number.getDn());
    if (svcUtility::setRedirInfoForSubs(dn, kReasonRerouteToOnd, false)) return;
    // The device is an endpoint: B's display with the device's number.
    ctx->getInternalDisplay(display, 1);
    // Just the number is exchanged, so the other display data of B still go with the redirection.
    display.m_number.m_numInfo.m_number.setDn(device.m_number.m_numInfo.m_number.getDn());
    svcUtility::setRedirInfoForEP(display, reason);
}

// The new SETUP counts one more diversion with `reason` and names the
// redirecting party when the call knows its number (`party` null: unknown).
void putRedirectionInSetup(cUceSetup& setup, const sUceDisplayInfo* party, int32_t reason)
{
    // This has to be read before the flag is set below, or a leftover counter would be taken for a
    // real one. Without the flag the counter starts at 1; with the flag and a counter of 2 it
    // becomes 3.
    const bool counted = hasParam(setup, UCE_MSGPARAM_REDIRECTING_INFO);
    setup.m_redirectingInfo.redirectReason = reason;
    setup.m_redirectingInfo.redirectCounter = counted ? setup.m_redirectingInfo.redirectCounter + 1 : 1;
    setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
    // Without a known number the reason and the counter still go out, and a redirecting party
    // already in the SETUP stays as it was.
    if (party == nullptr) return;
    setup.m_redirectingParty = sCisDisplayInfo{};
    setup.m_redirectingParty.m_numberPresent = 1;
    setup.m_redirectingParty.m_numInfo = party->m_number.m_numInfo;
    setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_PARTY;
}

// The release goes to the service as a B-side release request asking for a
// reroute of the original destination.
void handOverRelease(cUceSetup* setup, cUceRelease* release, UceDistributor* d, uceModelID_t service)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const sUceGenericAddressElement* last = ctx->getLastTranslatedAddress();
    // The called party goes back to the address last translated, because the service is asked to
    // reroute the original destination. A missing or null address leaves the SETUP alone.
    if (setup != nullptr && last != nullptr && !last->isNull()) setup->m_calledParty = *last;
    // The changes are made in a copy, so the caller's release keeps its own reroute indication and
    // reason. Without a release the service gets a newly built one.
    cUceRelease rel;
    if (release != nullptr) rel = *release;
    rel.m_sipReRouteInd = SIP_REROUTE_XLA_ORIG;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    if (service == kSvcSubscriberRerouting) {
        // Route numbers count from 1, so 0 makes the next selection start with the first route.
        ctx->setCurrentRoute(0);
        const uint16_t count = ctx->getRerouteCount();
        // One attempt is given back and the rest is capped: 0 stays 0, 2 becomes 1, 3 becomes 2
        // and 6 becomes 2 as well. The zero test comes first because 0 minus 1 would be stored as
        // 65535 in the unsigned type.
        const uint16_t adjusted = count == 0 ? 0 : (count - 1 > kMaxRerouteCount ? kMaxRerouteCount : count - 1);
        ctx->setRerouteCount(adjusted);
        AS_TRACE(5, "AS:  Counter Adjusted: %d", adjusted);
        ctx->clearStatusIndication(kInd1AdvancedCacDone);
    }
    asRaiseRelease(d, EvUCEReleaseReqB, service, rel);
}
} // namespace

// Works out which route would be tried next and removes the original called number from the
// buffered SETUP unless that is an endpoint route. It selects nothing: the current route and the
// reroute count stay untouched. A SETUP that carries redirection info keeps the number.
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
    // A current route of 0 means none was tried yet, so the first route is looked at even when the
    // same route is asked for. Current 2 without sameRoute gives 3, which is read at list index 2.
    const int next = (sameRoute && current != 0) ? current : current + 1;
    XLA::XlaRouteList* routes = ctx->getRoutingResults();
    const int count = routes != nullptr ? routes->getNumRoutes() : 0;
    // A missing list counts as zero routes and next is at least 1, so this return also covers the
    // null list before it is used below.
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

// Ends a failed reroute by handing B's release to the outgoing half call. A release already
// buffered wins, and cause and reason are then ignored; otherwise one is built from them and
// buffered for later readers of the context.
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
    // The redirection and the rerouting number have to go, since routeResultProcessing takes a
    // non-empty rerouting number as the sign of an advanced CAC reroute in progress.
    ctx->clearBufferedRedirectionNumber();
    if (ctx->getReroutingNumber()[0] != '\0') ctx->setReroutingNumber("");
    d->stop_service(kSvcSubscriberRerouting);
    AS_TRACE(5, "AS (%s) Send Release B to OTS: Reason: %d, Cause: %d", asCtx(), rel.m_internalReleaseReason,
             rel.m_causeValue);
    asRaiseRelease(d, EvUCEReleaseB, UCE_AS_OTS_MODEL_ID, rel);
    // While this mark is set, processUnsuccessfulRouteResponse sends a release without offering an
    // intercept.
    ctx->clearStatusIndication3(kInd3SubRerouting);
    AS_TRACE(5, "AS:  Rerouting has failed so clear SUB_REROUTING flag");
}

// Makes the outgoing SETUP that of a diverted call: B becomes the redirecting party, the diversion
// is counted and a call-forward record is kept. False means there is no SETUP or the diversion
// limit is reached. The release may be null; the reason is then 0.
bool updateSetupDueToReRoute(cUceSetup* setup, UceDistributor* d, cUceRelease* release, bool reRouteXlaOrig)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (setup == nullptr) {
        AS_TRACE(2, "AS (%s) pSetupMsg is NULL", asCtx());
        return false;
    }
    // The display and distinctive-ringing data of the last attempt do not
    // belong to the reroute.
    std::memset(&setup->m_drInfo, 0, sizeof setup->m_drInfo);
    if (release == nullptr) AS_TRACE(3, "AS:  NULL pReleaseMsg pointer");
    // The counter is compared before this diversion is added: with a maximum of 5, a counter of 4
    // passes and leaves as 5, while 5 is refused. A reroute of the original destination is exempt.
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) && !reRouteXlaOrig &&
        setup->m_redirectingInfo.redirectCounter >= QuvMainParms.cfMaxDiversions) {
        AS_TRACE(5, "AS:  Forwarding Limit Reached");
        return false;
    }
    const int32_t reason = redirectingReasonOf(release);
    AS_TRACE(5, "AS:  redirectReason = %d", reason);
    // B is entered first and the context read afterwards; in the other order the party of an
    // earlier diversion would go into the SETUP.
    setRedirectingPartyOfB(ctx, reason);
    sUceDisplayInfo party;
    party.init();
    const bool known = ctx->getRedirectingParty(party) == 1 && !numberOf(party).empty();
    if (known) {
        const std::string number(numberOf(party));
        svcUtility::updateFwdCharge(*setup, number.c_str());
        ctx->setRedirectingNumber(number.c_str());
    }
    putRedirectionInSetup(*setup, known ? &party : nullptr, reason);
    if (release != nullptr && hasParam(*release, UCE_MSGPARAM_CAUSE_VALUE) &&
        release->m_causeValue == kCauseRedirection) {
        ctx->setStatusIndication3(kInd3EndpointCallForward);
        AS_TRACE(5, "AS(%s)  Setting bit in context to indicate endpoint call forward.", asCtx());
    }
    // These reroutes do not count as forwarding, so they leave before the forwarding service is
    // started and the call-forward record written. The redirection info put into the SETUP above
    // stays.
    if (reRouteXlaOrig || ctx->checkStatusIndication3(kInd3FallbackToPstn)) {
        ctx->resetInitiatedViaFwd();
        AS_TRACE(5, "AS (%s) reRouteXlaOrig, turn off Forwarding indication", asCtx());
        return true;
    }
    // A forwarded call is no call-completion call any more.
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER)) {
        clearParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
        setup->m_ccsCallMarker = 0;
        AS_TRACE(5, "AS: CCSS present in Setup. Removing it.");
    }
    // The forwarding is a service of the call: a call that started none yet
    // gets its services context here.
    cServicesContext* svcCtx = nullptr;
    if (ctx->getServicesContext(svcCtx) != 0 || svcCtx == nullptr) {
        svcCtx = new cServicesContext();
        ctx->setServicesContext(svcCtx);
        AS_TRACE(3, "AS: Services Context Created because it was null");
    }
    ctx->setInitiatedViaFwd();
    if (d != nullptr) d->start_service(kSvcCallForwarding);
    sUceOrigAddressElement* redirection = nullptr;
    if (ctx->getRedirectionNumber(redirection) == 1 && redirection != nullptr) {
        UscCallForwardCdr record;
        char called[129] = {};
        if (!setup->m_calledParty.isNull()) setup->m_calledParty.get(called, sizeof called);
        uceSetText(record.m_forwardingDN, sizeof record.m_forwardingDN, std::string_view(called).substr(0, 16));
        char to[129] = {};
        redirection->m_address.get(to, sizeof to);
        uceSetText(record.m_forwardedToDN, sizeof record.m_forwardedToDN, to);
        record.m_reason = reason;
        if (!svcUtility::setCfCdrDataInSvcsCtx(svcCtx, record))
            AS_TRACE(2, "AS (%s) call-forward record of %s not kept", asCtx(), record.m_forwardingDN);
    }
    return true;
}

// Makes the intercept number the called party and marks the call as forwarded from the number in
// the CFDA data. What can fail is checked first, so a false return leaves the SETUP and the
// buffered redirection unchanged.
bool buildIntcptDN(cUceSetup* setup, int32_t reason)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cServicesContext* svc = nullptr;
    if (setup == nullptr || ctx->getServicesContext(svc) != 0 || svc == nullptr) {
        AS_TRACE(5, "AS (%s) Could not get Service Context, so continue as before", asCtx());
        return false;
    }
    char number[129] = {};
    sUceGenericAddressElement address;
    address.init();
    if (!svcUtility::getIntcptDN(number, sizeof number) || !address.set(number)) {
        AS_TRACE(5, "AS (%s) getIntcptDN failed", asCtx());
        return false;
    }
    ctx->clearBufferedRedirectionNumber();
    sCfdaPcData cfda;
    svc->getCfdaPcData(cfda);
    // The field is used as a C string from here on, so its last byte is forced to be the
    // terminator.
    cfda.m_forwardingDn[sizeof cfda.m_forwardingDn - 1] = '\0';
    svcUtility::updateFwdCharge(*setup, cfda.m_forwardingDn);
    setup->m_calledParty = address;
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    sUceOrigAddressElement redirection{};
    redirection.m_address = address;
    ctx->setBufferedRedirectionNumber(redirection);
    char redirecting[16] = {};
    uceSetText(redirecting, sizeof redirecting, cfda.m_forwardingDn);
    ctx->setRedirectingNumber(redirecting);
    ctx->setInitiatedViaFwd();
    cMsgSubDn dn;
    if (ctx->getSelectedDn(dn, 1) == 1 && svcUtility::setRedirInfoForSubs(dn, reason, false))
        AS_TRACE(5, "AS:  RedirectingInfo set to Redirecting DN");
    return true;
}

// Once buildIntcptDN succeeds, the SETUP itself holds the intercept number, so the redirection it
// buffered is dropped again. Translating the number is left to the caller:
// processUnsuccessfulRouteResponse raises EvUceTranslateDigits after a true return.
bool redirectToInterceptNumber(UceDistributor* d, cUceSetup* setup, const cUceRelease& rel, int32_t reason,
                               bool markForwarded)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (!buildIntcptDN(setup, reason)) return false;
    if (setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164) setup->m_calledParty.m_e164.m_addressType = 1;
    ctx->setRedirectionRerouteInd(false);
    ctx->clearBufferedRedirectionNumber();
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    if (markForwarded) ctx->setStatusIndication3(kInd3EndpointCallForward);
    sendOtsReleaseBEvent(rel, ctx, d);
    d->stop_initiated_services(1, 0);
    return true;
}

