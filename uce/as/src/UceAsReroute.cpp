// A SIP B side that asks for the call to be rerouted: the next route of the
// list, a new address, or the contacts its release carries, one after another.
#include <cstring>
#include <string>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceParameterManagement.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "UceText.h"

namespace
{
// The count is compared with >, so at 5 a reroute still goes on and at 6 it is refused. The
// gateway kind is let through above the limit as long as a SETUP is buffered.
constexpr int kMaxRedirectionReroutes = 5;
constexpr uint8_t kMaxContacts = 5;
constexpr uint64_t kInd3IgnoreEnumRoute = 0x1;
constexpr uint64_t kSetupExt2Bit26 = 1ull << 26;
// These three marks and kInd3MlhgReroute each stand for a service that waits for the B side. Where
// a reroute fails, they turn the end of the call into a B-side release whose reason tells them
// apart: 49 for the two hunting marks, 39 for the hunt group, 53 for the pending reroute.
constexpr uint64_t kInd1HuntRerouteA = 0x4000000000ull;
constexpr uint64_t kInd1HuntRerouteB = 0x40000000000ull;
constexpr uint64_t kInd1ReroutePending = 0x400000000000ull;
constexpr uint64_t kInd3MlhgReroute = 0x40000;
constexpr int32_t kCauseRerouteFailure = 18;
constexpr int32_t kReasonRehunt = 39;
constexpr uint64_t kInd1RetranslateOnFailure = 0x2000000 | 0x4000000;
constexpr uint64_t kInd1TieBWaiting = 0x80000000000ull;
constexpr uint64_t kInd2ASideSipq = 0x10000;
constexpr uint64_t kInd3RedirectedByB = 0x100;
constexpr uint64_t kInd3SubUnregistered = 0x800;
constexpr uint64_t kInd3Cfda302 = 0x800000;
constexpr int32_t kTransferRecall = 3;
constexpr int32_t kTransferParkRecall = 6;
constexpr int32_t kDssCall = 0x1;
constexpr int32_t kDssRedirect = 0x2;
constexpr int32_t kRedirectDssCall = 7;
constexpr int32_t kRedirectDssCallWithRedirect = 8;
constexpr int32_t kFwdRestrictedBusy = 20;
constexpr int32_t kCauseNormalUnspecified = 31;
constexpr uint32_t kEpAttrCftToSipq = 0x200;
constexpr uceModelID_t kSvcCft = 193;
constexpr uceModelID_t kSvcTieBSide = 229;
constexpr uint64_t kInd1CallInfoImmediateDisconnect = 0x1000000000000ull;
constexpr uint64_t kInd1CacRerouteDone = 0x800000000000ull;
constexpr uint64_t kInd2RerouteOriginal = 0x20000000;
constexpr uint64_t kInd3OndBSide = 0x4000;
constexpr uint64_t kInd3KeepEndpointForwardMark = 0x10000000000000ull;
constexpr uint64_t kReleaseExt2EmergencyGateway = 1ull << 29;
constexpr uint8_t kCallInfoImmediateDisconnect = 0x41;
constexpr int32_t kDestOffNetAccess = 14;
constexpr int32_t kCftForwardingType = 17;
constexpr int32_t kCftEventType = 4;
constexpr int32_t kCauseDestRestricted = 483;
constexpr int32_t kReasonDestRestricted = 20;
constexpr int32_t kOtsWaitAddressComplete = 3;

// The SETUP of a reroute that must not wait on a failure: the B side
// disconnects at once (SIP-Q interworking).
void markImmediateDisconnect(cUceSetup* setup)
{
    // The option bit goes together with the BITWISEDATA mark in the second extension mask.
    // Optional fields of these messages are read behind such presence marks, as the hasParam
    // checks here do, so a value set without its mark would count as absent.
    setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING;
    setup->m_setupOptionBits |= UCE_SETUP_BITS_IMMEDIATE_DISCONNECT;
    setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    AS_TRACE(5, "AS (%s) - m_immediateDisconnectOnFailure and UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING set", asCtx());
}

// A one-number B side does not answer a reroute by itself.
void clearAutoAnswer(cUceRWCallContext* ctx, cUceSetup* setup)
{
    // Only the auto-answer bit is taken out; the other bits of the indicator stay as they were.
    if (ctx->checkStatusIndication3(kInd3OndBSide) && (setup->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0) {
        AS_TRACE(5, "AS:  Unsetting AutoAnswer flag in buffered Setup");
        setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
    }
}

// The DSS marks of the B side's release go on in the SETUP of the reroute.
void markDssCall(cUceRWCallContext* ctx, cUceSetup* setup, const cUceRelease& releaseData)
{
    const bool redirecting = hasParam(releaseData, UCE_MSGPARAM_REDIRECTING_INFO);
    // The reason is read before the presence mark is tested, but it is used only together with
    // redirecting. Reason 7 adds bit 1 to the call type. Reason 8 adds bits 1 and 2, which makes
    // 3, and only while the call is in the answer-pending state. forwardByB later looks for both
    // bits to lift a busy restriction.
    const int32_t reason = releaseData.m_redirectingInfo.redirectReason;
    if (redirecting && reason == kRedirectDssCall) {
        setup->m_svcCallType |= kDssCall;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
        AS_TRACE(5, "AS (%s) Seting DSS call indication to Setup msg", asCtx());
    } else {
        AS_TRACE(5, "DSS INFO: uceReleaseData.m_redirectingInfo.redirectReason is not "
                    "UCE_REDIRECT_REASON_DEFLECTION_DSS_CALL ");
    }
    if (redirecting && reason == kRedirectDssCallWithRedirect && ctx->getASstate() == UCE_AS_ANSWER_PENDING) {
        setup->m_svcCallType |= kDssCall | kDssRedirect;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
        AS_TRACE(5, "AS (%s) Seting DSS redirect indication to Setup msg", asCtx());
    } else {
        AS_TRACE(5, "DSS INFO: uceReleaseData.m_redirectingInfo.redirectReason is not "
                    "UCE_REDIRECT_REASON_DEFLECTION_DSS_CALL_WITH_REDIRECT_FLAG ");
    }
}

// The buffered release takes the cause (and reason) of a forwarding that
// does not happen; the working values follow, and the message being
// processed shows them too.
void failForwarding(cUceRelease* rel, int32_t cause, int32_t reason, int32_t& workingCause, int32_t& workingReason)
{
    rel->m_causeValue = cause;
    workingCause = cause;
    // A negative reason leaves both the release's internal reason and the working one alone, while
    // 0 is written like any other value. Callers that pass -1 set the working reason themselves
    // afterwards, so the buffered release then keeps B's internal reason and only the decision in
    // progress sees the new one.
    if (reason >= 0) {
        rel->m_internalReleaseReason = reason;
        workingReason = reason;
    }
    // This comes last because the message being processed is overwritten from the buffered
    // release, which must already hold the new cause and reason.
    overwriteCurrentRelease(*rel);
}

// The redirecting reason of a call sent to its intercept number: B's
// diversion reason of a forwarding (1..6 mapped), else 18.
int32_t redirectingReasonForIntercept(const cUceRelease* rel, int32_t indication)
{
    // The table is indexed by the diversion reason minus one: 1 gives 3, 2 gives 2, 3 gives 1, 4
    // gives 0, 5 gives 12 and 6 gives 4. A present reason outside 1 to 6 gives 0. The 18 is for a
    // release without a diversion reason and for a reroute kind other than B's own forwarding.
    static constexpr int32_t kByDiversion[] = {3, 2, 1, 0, 12, 4};
    if (indication != SIP_REROUTE_XLA || !hasParam(*rel, UCE_MSGPARAM_EXT2_DIVERSION_REASON)) return 18;
    const int32_t diversion = rel->m_diversionReason;
    return diversion >= 1 && diversion <= 6 ? kByDiversion[diversion - 1] : 0;
}

// A forwarding of B that does not go ahead: a re-translation when the call
// asks for one, a one-sided release when the TIE B-side service waits, else
// the release decision (true: the call was taken over).
bool noRerouteAfterForwarding(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel,
                              int32_t indication, bool rerouteTried, int32_t& workingCause)
{
    // The order of the tests is the order of precedence: a re-translation wins over the waiting
    // services, those win over the intercept number, and the busy cause is left for last. Each
    // branch that returns true has raised an event or sent a release, so the caller must not
    // release the call as well.
    if (ctx->checkStatusIndication(kInd1RetranslateOnFailure)) {
        // The traces of the forwarding are removed before the digits are translated again: the
        // reroute mark, the buffered redirection number, the display data and the stored endpoint
        // and subscriber. Otherwise the new translation would run with data of a forwarding that
        // did not take place.
        ctx->setRedirectionRerouteInd(false);
        ctx->clearBufferedRedirectionNumber();
        setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
        ctx->setPreCACEndpointId(0);
        ctx->setPreWANSubscriberIndex(0);
        d->stop_initiated_services(1, 0);
        asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
        return true;
    }
    if (indication == SIP_REROUTE_XLA_ORIG) {
        AS_TRACE(5, "AS:  Determine if ReleaseB needs to be sent to trigger Reoffer");
        const bool hunting = ctx->checkStatusIndication(kInd1HuntRerouteA | kInd1HuntRerouteB);
        if (hunting || ctx->checkStatusIndication(kInd1ReroutePending) || ctx->checkStatusIndication3(kInd3MlhgReroute)) {
            // With several marks set, hunting comes first here: hunting gives 49, the hunt group
            // without hunting 39, and a pending reroute alone 53. releaseToWaitingService puts the
            // hunt group first instead, so the two choices cannot be merged without changing the
            // reason sent.
            sendReRouteFailureReleaseB(d, kCauseRerouteFailure,
                                       hunting ? 49 : ctx->checkStatusIndication3(kInd3MlhgReroute) ? kReasonRehunt : 53);
            // Only the hunting case also moves the OTS state; for the hunt group and the pending
            // reroute it stays as it is.
            if (hunting) ctx->setOTSstate(kOtsWaitAddressComplete);
            return true;
        }
    }
    if (indication == SIP_REROUTE_XLA && ctx->checkStatusIndication(kInd1TieBWaiting)) {
        AS_TRACE(5, "AS:  Reroute attempt failed while TIE-B was waiting.  Clear B-side only.");
        sendReRouteFailureReleaseB(d, kCauseRerouteFailure, 51);
        return true;
    }
    if (ctx->checkStatusIndication3(kInd3Cfda302)) {
        AS_TRACE(5, "AS (%s)  302cfda had happenend, so need to send to intercept DN", asCtx());
        const bool built = buildIntcptDN(setup, redirectingReasonForIntercept(rel, indication));
        // The mark is cleared whether or not an intercept number could be built, so the intercept
        // is tried once per mark. When none was built, control falls through to the busy cause or
        // to the caller's release decision.
        ctx->clearStatusIndication3(kInd3Cfda302);
        if (built) {
            if (setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164) setup->m_calledParty.m_e164.m_addressType = 1;
            ctx->setRedirectionRerouteInd(false);
            ctx->clearBufferedRedirectionNumber();
            setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
            ctx->setStatusIndication3(kInd3RedirectedByB);
            d->stop_initiated_services(1, 0);
            asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
            return true;
        }
    }
    // This is set only when rerouteAfterForwarding had the SETUP update refused. Busy then
    // replaces B's cause, and the SIP response code is zeroed so that the old response does not
    // travel with the new cause. In the other calls B's cause, or the one failForwarding wrote, is
    // kept.
    if (rerouteTried) {
        rel->m_causeValue = UCE_CAUSE_USER_BUSY;
        rel->m_sipResponseCode = 0;
        workingCause = UCE_CAUSE_USER_BUSY;
        AS_TRACE(5, "AS (%s) updateSetupDueToReroute returned false for max forwardings reached, setting "
                    "uceReleaseData.m_causeValue = UCE_CAUSE_USER_BUSY", asCtx());
        overwriteCurrentRelease(*rel);
    }
    return false;
}

// Translates the SETUP again, as often as the route result asks; the last
// translation's result.
int translateForwarding(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, XLA::XlaTransReplyMsg& reply)
{
    int result = 0;
    bool again = false;
    do {
        // Only the return code is cleared for each round, so that a code from an earlier round is
        // not taken for the new one. The rest of the reply carries over between rounds, which is
        // why callers hand in a freshly reset reply. routeResultProcessing alone decides when the
        // loop ends.
        reply.m_returnCode = 0;
        result = routeProcessing(setup, ctx, &reply);
        routeResultProcessing(result, reply, d, ctx, setup, &again);
    } while (again);
    return result;
}

// The call goes to the number B forwarded it to (indication 1), or to its
// original destination by another way (indication 5): the SETUP updated for
// the reroute and translated again. True when the call was taken over.
bool rerouteAfterForwarding(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel,
                            int32_t indication, bool recall, int32_t& workingCause)
{
    // The SETUP update comes before the context is marked. When it refuses, none of the reroute
    // marks below have been set and the call takes the path of a forwarding that failed.
    if (!updateSetupDueToReRoute(setup, d, rel, recall))
        return noRerouteAfterForwarding(d, ctx, setup, rel, indication, true, workingCause);
    ctx->setRedirectionRerouteInd(true);
    ctx->setStatusIndication3(kInd3RedirectedByB);
    d->stop_initiated_services(1, 0);
    static XLA::XlaTransReplyMsg reply;
    // The reply has static storage and still holds the routes of the previous call, so it is reset
    // before each use. The route pointer taken further down points into it and is good only until
    // the next reset.
    reply = XLA::XlaTransReplyMsg();
    const int result = translateForwarding(d, ctx, setup, reply);
    // A failed translation also returns true, so the caller makes no release decision for it. With
    // the unregistered-subscriber mark set, the failure is passed over and the steps below still
    // run, possibly with an empty route list.
    if ((reply.m_returnCode != 0 || result != 0) && !ctx->checkStatusIndication3(kInd3SubUnregistered)) {
        asPutBack(d);
        return true;
    }
    // A rerouting number in the context means that an advanced reroute was tried. The buffered
    // release is then kept, as a later failure has to be judged with it.
    bool keepRelease = ctx->getReroutingNumber()[0] != '\0';
    if (keepRelease) AS_TRACE(5, "AS(%s): DO NOT delete Buffered Release message", asCtx());
    bool throwbackAllowed = true;
    // Forwarding by the transfer service is allowed by default. For an off-net destination the
    // default turns to not allowed, and the switch parameter may allow it again; without a
    // parameter manager it stays refused.
    if (reply.m_dpKind == kDestOffNetAccess) {
        throwbackAllowed = false;
        if (UceParameterManagement != nullptr)
            UceParameterManagement->getParameterStringValueAsBool("Quv/Service/CFThrowbackToOffnetAllowed",
                                                                  throwbackAllowed);
        AS_TRACE(5, "AS(%s): throwbackToOffNetAllowed=%d", asCtx(), throwbackAllowed ? 1 : 0);
    }
    // Each branch of this chain rules out the transfer service for one reason, and the last one is
    // reached only when all conditions hold. The null test must stay first, since the branches
    // after it read the route.
    const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
    if (route == nullptr) {
        AS_TRACE(5, "AS (%s) no route", asCtx());
    } else if (route->getType() != XLA::XLA_ROUTE_ENDPOINT) {
        AS_TRACE(5, "AS (%s) not EP route", asCtx());
    } else if ((route->getAttributes() & kEpAttrCftToSipq) == 0) {
        AS_TRACE(5, "AS (%s) B-side is not SIPQ. attr=%x", asCtx(), route->getAttributes());
    } else if (indication != SIP_REROUTE_XLA) {
        AS_TRACE(5, "AS (%s) not SIP_REROUTE_XLA", asCtx());
    } else if (!ctx->checkStatusIndication2(kInd2ASideSipq)) {
        AS_TRACE(5, "AS (%s) A-side is not SIPQ", asCtx());
    } else if (!throwbackAllowed) {
        AS_TRACE(5, "AS (%s) fwd-to dest is OffNetAccess", asCtx());
    } else if (asIsServiceActive(ctx, kSvcCft) || d->start_service(kSvcCft) != 0) {
        AS_TRACE(2, "AS (%s): could not start CFT service so forwarding switching", asCtx());
    } else {
        // The transfer service forwards the call; B's release stays for it.
        char digits[129] = {};
        rel->m_redirectionNumber.get(digits, sizeof digits);
        svcUtility::setCFTinProgress();
        svcUtility::setCFTForwardingData(digits, kCftForwardingType, kCftEventType, 0);
        keepRelease = true;
    }
    // Of the two kinds this function is called with, a forwarding by B keeps its release whatever
    // keepRelease says. So only a reroute of the original destination drops it here, and only when
    // no rerouting number is stored.
    if (!keepRelease && indication != SIP_REROUTE_XLA && indication != SIP_REROUTE_OTHER_3XX && indication != 7)
        ctx->clearBufferedReleaseMsg();
    // The new translation brought a new route list, so the position in the old one no longer
    // applies and the walk starts at the first route.
    ctx->setCurrentRoute(0);
    const uint16_t count = ctx->getRerouteCount();
    // The reroute count goes down by one but not below zero: 3 becomes 2 and 0 stays 0. The count
    // is unsigned, so without the test a zero would wrap to 65535.
    ctx->setRerouteCount(count > 0 ? count - 1 : 0);
    d->reset_populated_from_ctxt(2);
    AS_TRACE(5, "AS (%s) SIP reroute, reset OTS", asCtx());
    asPutBack(d);
    return true;
}

// The caller's restrictions on the reroute of the original destination,
// when the switch asks for them: 0 allowed.
int32_t validateOriginalReroute(cUceSetup* setup)
{
    bool invoke = false;
    // The restrictions apply only when the parameter can be read and is true. No parameter
    // manager, an unreadable parameter or a calling number that yields no ten digits all give 0,
    // which lets the reroute go ahead.
    if (UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterStringValueAsBool("Quv/Main/InvokeRestrictionsOnRerouting", invoke) ||
        !invoke)
        return 0;
    char calling[129] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, calling, sizeof calling)) return 0;
    char called[129] = {};
    // A called number without a ten-digit form is checked with its digits as they stand. The
    // calling party takes the forwarding side of the check here, whereas forwardByB puts the
    // called party there.
    if (!svcUtility::get10DigitCalledPartyNumber(setup, called, sizeof called))
        setup->m_calledParty.get(called, sizeof called);
    AS_TRACE(5, "AS: - Forwarding: %s, ForwardedTo: %s", calling, called);
    return svcUtility::validateFwdExecution(calling, called);
}

// B's signalling manager gave up the original destination for lack of
// bandwidth (CAC) or because the WAN is down: the call goes there by
// another way (a DID of the subscriber's site, else its home number through
// the rerouting prefix). True when the call was taken over.
bool rerouteOriginal(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel,
                     int32_t& workingReason, int32_t& workingCause)
{
    AS_TRACE(5, "AS (%s) - SIP_REROUTE_XLA_ORIG", asCtx());
    ctx->setStatusIndication2(kInd2RerouteOriginal);
    bool done = false;
    if (svcUtility::isCACReroute(rel)) {
        // A stored rerouting number serves as the memory of an earlier advanced attempt. It keeps
        // the advanced reroute from being repeated when the call comes back here, and the basic
        // reroute is tried directly.
        if (ctx->getReroutingNumber()[0] != '\0') {
            AS_TRACE(5, "AS (%s) - Advanced CAC Rerouting previously attempted since DID: %s found in UCE context, so "
                        "try Basic Rerouting.", asCtx(), ctx->getReroutingNumber());
            done = performBasicCACorWANReroute(ctx, rel);
        } else {
            AS_TRACE(5, "AS (%s) - CAC Reroute, attempt Advanced CAC Rerouting.", asCtx());
            if (performAdvancedCACReroute(d, ctx, rel, true)) {
                // gatewayRerouteWithoutSetup reads this mark if the call later fails on a gateway,
                // and then tries its two ways in the opposite order.
                ctx->setStatusIndication(kInd1CacRerouteDone);
                done = true;
            } else {
                clearAutoAnswer(ctx, setup);
                AS_TRACE(5, "AS (%s) - Advanced CAC Rerouting failed so try Basic Rerouting.", asCtx());
                done = performBasicCACorWANReroute(ctx, rel);
            }
        }
    } else if (svcUtility::isWANReroute(rel)) {
        AS_TRACE(5, "AS (%s) - WAN Reroute, attempt Basic Reroute.", asCtx());
        done = performBasicCACorWANReroute(ctx, rel);
    } else {
        AS_TRACE(5, "AS (%s) - Not CAC Reroute or WAN Reroute.", asCtx());
    }
    // Neither way worked or the release named neither failure. The false says that no SETUP update
    // was refused, so B's own cause is not turned into busy.
    if (!done) return noRerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA_ORIG, false, workingCause);
    sUceDisplayInfo party;
    party.init();
    // The redirecting party is stored only when the SETUP counts at least one redirection and the
    // context gives a party with a number. An empty party would otherwise replace the one already
    // stored.
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) && setup->m_redirectingInfo.redirectCounter != 0 &&
        ctx->getRedirectingParty(party) == 1 && party.m_number.m_numInfo.m_number.m_dn[0] != '\0')
        ctx->setRealLastRedirectingParty(party);
    markImmediateDisconnect(setup);
    const int32_t verdict = validateOriginalReroute(setup);
    if (verdict == 0) {
        AS_TRACE(5, "AS (%s) - CFR: redirecting DN can forward", asCtx());
        // The true stands in the place of the recall argument although no recall is involved. It
        // has the SETUP updated as a reroute to the original destination and not as a forwarding,
        // as the emergency gateway path does too.
        return rerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA_ORIG, true, workingCause);
    }
    failForwarding(rel, kCauseDestRestricted, -1, workingCause, workingReason);
    workingReason = kReasonDestRestricted;
    AS_TRACE(5, "AS (%s) - Applying dest restricted treatment", asCtx());
    return noRerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA_ORIG, false, workingCause);
}

// Whether B's redirection number leads the caller to voice mail (translated
// for the calling party).
bool forwardedToVoiceMail(const cUceSetup* setup, const cUceRelease& rel)
{
    char calling[129] = {};
    char number[129] = {};
    rel.m_redirectionNumber.get(number, sizeof number);
    // Whatever cannot be determined counts as not voice mail: no calling number, an empty
    // redirection number, no origin data or a failed translation. The forwarding is then not
    // blocked on this account.
    if (!svcUtility::get10DigitCallingPartyNumber(setup, calling, sizeof calling) || number[0] == '\0') return false;
    cMsgSubDn dn;
    dn.setDn(calling);
    XLA::XlaOrigInfo orig;
    if (xlaUtility::setOrigInfo(dn, orig) != 0) return false;
    static XLA::XlaTransReplyMsg reply;
    reply = XLA::XlaTransReplyMsg();
    XLA::XlaTransResult result;
    return xlaUtility::translateAddress(orig, number, reply, result) == 0 && reply.m_returnCode == 0 &&
           svcUtility::isFwdToPartyMarvox(reply);
}

// B redirected the call (a 3xx): to the redirection number, unless the
// SETUP blocks forwarding or the forwarding is not allowed. True when the
// call was taken over.
bool forwardByB(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel,
                int32_t& workingReason, int32_t& workingCause)
{
    AS_TRACE(5, "AS (%s) - SIP_REROUTE_XLA 1", asCtx());
    // Whether there is a redirection number is remembered and not acted on at once, because the
    // blocking tests below must run first: they set a cause and reason even for a release without
    // a number.
    bool haveNumber = false;
    if (hasParam(*rel, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER)) {
        sUceOrigAddressElement number{};
        number.m_address = rel->m_redirectionNumber;
        ctx->setBufferedRedirectionNumber(number);
        haveNumber = true;
    } else {
        AS_TRACE(5, "AS (%s) Redirection number is not set for redirection reroute", asCtx());
    }
    const bool diversion = hasParam(*rel, UCE_MSGPARAM_EXT2_DIVERSION_REASON);
    bool recall = false;
    // A transferred or parked call that returns to its phone must not be forwarded away again. The
    // block needs a recall as the second call type and a diversion reason of 1 or 3; with reason 2
    // the recall is forwarded like another call.
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) &&
        (setup->m_bt.m_ctSecondCallType == kTransferParkRecall || setup->m_bt.m_ctSecondCallType == kTransferRecall) &&
        diversion && (rel->m_diversionReason == 1 || rel->m_diversionReason == 3)) {
        setup->m_bDoNotForward = 1;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DO_NOT_FWD;
        AS_TRACE(5, "AS: Phone CFV or Phone CFB with Recall, so block forwarding");
        recall = true;
    }
    if (haveNumber && setup->m_smType == UCE_SRS_SM && forwardedToVoiceMail(setup, *rel)) {
        setup->m_bDoNotForward = 1;
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DO_NOT_FWD;
        AS_TRACE(5, "AS: SRS Leg and going to Voice Mail, Block Forwarding");
    }
    // This catches the blocks set just above as well as a SETUP that already came with the
    // do-not-forward mark. Diversion reason 2 gives cause 31, anything else busy. A recall
    // releases with no special reason and the other blocks with 20, so a recall with diversion
    // reason 1 ends as busy without a reason.
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD) && setup->m_bDoNotForward != 0) {
        failForwarding(rel, diversion && rel->m_diversionReason == 2 ? kCauseNormalUnspecified : UCE_CAUSE_USER_BUSY,
                       recall ? UCE_RELEASE_REASON_NONE : 20, workingCause, workingReason);
        // The mark is cleared before the next call because noRerouteAfterForwarding would
        // otherwise send the blocked call to the intercept number.
        ctx->clearStatusIndication3(kInd3Cfda302);
        AS_TRACE(5, "AS (%s) m_UceSetupData.m_bDoNotForward is set so block redirection", asCtx());
        return noRerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA, false, workingCause);
    }
    if (!haveNumber) return noRerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA, false, workingCause);
    char forwarding[129] = {};
    if (!svcUtility::get10DigitCalledPartyNumber(setup, forwarding, sizeof forwarding))
        setup->m_calledParty.get(forwarding, sizeof forwarding);
    char forwardedTo[129] = {};
    rel->m_redirectionNumber.get(forwardedTo, sizeof forwardedTo);
    AS_TRACE(5, "AS: - Forwarding: %s, ForwardedTo: %s", forwarding, forwardedTo);
    int32_t verdict = svcUtility::validateFwdExecution(forwarding, forwardedTo);
    // A busy restriction is lifted for a DSS call with redirect, which needs both bits: a call
    // type of 3 passes, while 1, the plain DSS call, stays restricted. Other verdicts are not
    // touched.
    if (verdict == kFwdRestrictedBusy && hasParam(*setup, UCE_MSGPARAM_EXT2_SVC_CALL_TYPE) &&
        (setup->m_svcCallType & (kDssCall | kDssRedirect)) == (kDssCall | kDssRedirect))
        verdict = 0;
    if (verdict == 0) {
        AS_TRACE(5, "AS (%s) - CFR: redirecting DN %s can forward to DN %s", asCtx(), forwarding, forwardedTo);
        return rerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA, recall, workingCause);
    }
    // The busy restriction gets a cause and reason of its own, 480 and 76, written into the
    // release too. Other refusals get cause 483, with reason 20 only in the working value.
    if (verdict == kFwdRestrictedBusy) {
        failForwarding(rel, 480, 76, workingCause, workingReason);
        AS_TRACE(5, "AS (%s) - BNEA to be played", asCtx());
    } else {
        failForwarding(rel, kCauseDestRestricted, -1, workingCause, workingReason);
        workingReason = kReasonDestRestricted;
        AS_TRACE(5, "AS (%s) - Applying dest restricted treatment", asCtx());
    }
    return noRerouteAfterForwarding(d, ctx, setup, rel, SIP_REROUTE_XLA, false, workingCause);
}

// Sends the SETUP again for the reroute kind; true when the call was taken
// over (a SETUP sent, an announcement started or the call released on the
// way). result: send_setup_message's answer.
bool resend(UceDistributor* d, cUceRWCallContext* ctx, int32_t typeOfReroute, int32_t& sipReasonId, int& result,
            bool keepRelease, int32_t* typeLeft = nullptr)
{
    d->stop_initiated_services(1, 0);
    // A result of 1 means a SETUP is on its way, 2 that the call was taken over with its state
    // left alone, and 3 that an announcement runs and its end is awaited. Any other result returns
    // false and is left in the reference for the caller, which tells 0 and 5 apart.
    result = send_setup_message(d, ctx, typeOfReroute, sipReasonId);
    // The reroute kind is reported even when the attempt fails.
    if (typeLeft != nullptr) *typeLeft = typeOfReroute;
    switch (result) {
    case 1:
        AS_TRACE(5, "AS (%s) - Re-route of call in progress", asCtx());
        // Once a new attempt runs, the old release is done with, unless the caller keeps it
        // because a further attempt reads its data again.
        if (!keepRelease) ctx->clearBufferedReleaseMsg();
        ctx->setASstate(UCE_AS_ACM_PENDING);
        asPutBack(d);
        return true;
    case 2: return true;
    case 3: ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING); return true;
    default: return false;
    }
}
// The B side's signalling manager asked the ENUM server and releases with
// what it learnt: an endpoint (routed at once) or a number to translate
// again (no ENUM route this time). True when the call was taken over.
bool rerouteAfterEnumQuery(UceDistributor* d, cUceRWCallContext* ctx, const cUceRelease& rel)
{
    AS_TRACE(5, "AS: m_sipReRouteInd==SIP_REROUTE_DUE_TO_ENUM_QUERY");
    if (!hasParam(rel, UCE_MSGPARAM_EXT2_CONTACT_LIST)) {
        AS_TRACE(2, "AS: SIP_REROUTE_DUE_TO_ENUM_QUERY, but calledPartyInfo not found");
        return false;
    }
    // The ENUM answer shares the place of the contact list: the called
    // party found and the endpoint it belongs to.
    const sUceContactEntry& found = rel.m_contactList[0];
    const int32_t epId = found.m_lookupRouteValue;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return false;
    // An endpoint makes a translation needless: a reply with that single route is built here and
    // handed on as if the translation had answered. Zero means that only a number was learnt.
    if (epId != 0) {
        AS_TRACE(5, "AS: EnumEpid = %d", epId);
        XLA::XlaEndpointRoute route(XLA::XLA_ROUTE_ENDPOINT, XLA::XLA_SIG_TYPE_SIP);
        route.m_epId = epId;
        // A SIP endpoint: the endpoint set-up refuses any kind but 8 and 16.
        route.m_epKind = XLA::XLA_EP_TYPE_SUBSCRIBER;
        route.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
        XLA::XlaEpInfoReqMsg request;
        uceSetText(request.m_requester, sizeof request.m_requester, "My_alias_with_backup.aliasName");
        request.addAlias(std::to_string(epId).c_str());
        // The alias is the endpoint id written as text, so its kind must be set to tell the lookup
        // that it is an id.
        request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        XLA::XlaEpInfoReplyMsg info;
        // A failed lookup does not stop the reroute. The route then goes on with the profile and
        // attributes it was constructed with.
        if (XLA::xlaGetEpInfo(request, info) == 1 && info.m_returnCode == XLA::XLA_RC_FOUND) {
            route.m_profileId = info.m_epProfileId;
            route.m_epAttributes[0] = info.m_attributes;
            route.m_epAttributes[1] = info.m_attributes2;
            route.m_epAttributes[2] = info.m_attributes3;
            AS_TRACE(5, "AS: Populated the EP Profile: %d and Attributes: %d, %d, %d", route.m_profileId,
                     route.m_epAttributes[0], route.m_epAttributes[1], route.m_epAttributes[2]);
        }
        static XLA::XlaTransReplyMsg reply;
        reply = XLA::XlaTransReplyMsg();
        reply.m_returnCode = XLA::XLA_RC_SUCCESS;
        reply.m_routeList.addRoute(&route, sizeof route);
        const std::string_view dn = uceGetText(found.m_address.m_e164.m_digits, sizeof found.m_address.m_e164.m_digits);
        if (!dn.empty()) {
            // At most 31 digits are copied and a terminator follows them, so a number of 40 digits
            // is cut to its first 31.
            const std::size_t n = dn.size() < 31 ? dn.size() : 31;
            std::memcpy(reply.m_callInfo.m_destDn, dn.data(), n);
            reply.m_callInfo.m_destDn[n] = '\0';
            AS_TRACE(5, "AS: dest_dn: %s", reply.m_callInfo.m_destDn);
        }
        ctx->setCurrentRoute(0);
        asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID, &reply, sizeof reply);
        ctx->setASstate(UCE_AS_ROUTE_PENDING);
        AS_TRACE(5, "AS: Raise Route Response to AS");
        return true;
    }
    // Set before the new translation is raised, so that the ENUM route is passed over this time.
    // Without it the same query could be made again and the call go round in a circle.
    ctx->setStatusIndication3(kInd3IgnoreEnumRoute);
    // The connect address and the field behind bit 26 belong to the earlier destination. Their
    // marks are taken out before the called party is replaced, so that they do not go along with
    // the new number.
    setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
    setup->m_existingMsgParametersExt2 &= ~kSetupExt2Bit26;
    setup->m_calledParty = found.m_address;
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
    AS_TRACE(5, "AS: Raise Translate Digit");
    return true;
}

constexpr int kGwFailed = 0;
constexpr int kGwTakenOver = 1;
constexpr int kGwRerouted = 2;  // through the emergency gateway: go on with the SETUP updated

// A gateway reroute for which no route was left to send a SETUP on: the
// emergency gateway (when B asked for it) and the private-numbering reroute
// are tried in the order the call's CAC history asks for.
int gatewayRerouteWithoutSetup(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel)
{
    const bool emergencyGateway = (rel->m_existingMsgParametersExt2 & kReleaseExt2EmergencyGateway) != 0;
    // The last resort after the emergency gateway failed. An active TIE B-side service gets the
    // release; otherwise basic subscriber rerouting starts, but only if the caller allows it.
    // Auto-answer is cleared in each case, even when the result is a failure.
    auto handOver = [&](bool subscriberRerouting) {
        clearAutoAnswer(ctx, setup);
        if (asIsServiceActive(ctx, kSvcTieBSide)) {
            releaseTIEB(setup, rel, d);
            return kGwTakenOver;
        }
        if (!subscriberRerouting) return kGwFailed;
        initiateBasicSubscriberRerouting(setup, rel, d);
        return kGwTakenOver;
    };
    // Without an earlier CAC reroute the emergency gateway goes first and private numbering
    // second. After one, private numbering goes first, and a failed emergency gateway may end in
    // basic subscriber rerouting, since nothing else is left to try.
    if (!ctx->checkStatusIndication(kInd1CacRerouteDone)) {
        if (emergencyGateway) {
            if (performESRGWRouting(d, ctx, rel, setup)) {
                const XLA::XlaCallInfo* info = ctx->getCallInfo();
                // The mask holds two bits and either one is enough: attributes of 0x40 or of 0x01
                // both set the mark.
                if (info != nullptr && (info->m_attributes & kCallInfoImmediateDisconnect) != 0)
                    ctx->setStatusIndication(kInd1CallInfoImmediateDisconnect);
                markImmediateDisconnect(setup);
                return kGwRerouted;
            }
            // With false, only a waiting TIE service can take the call over. A failure is not
            // final here, as private numbering still follows.
            if (handOver(false) == kGwTakenOver) return kGwTakenOver;
        }
        if (performLocalPNPRouting(setup, d)) return kGwTakenOver;
        return kGwFailed;
    }
    if (performLocalPNPRouting(setup, d)) return kGwTakenOver;
    if (emergencyGateway) {
        if (performESRGWRouting(d, ctx, rel, setup)) return kGwRerouted;
        return handOver(true);
    }
    return kGwFailed;
}

// The gateway reroute goes on with the SETUP updated for it and translated
// again; true when the call was taken over, false for the gateway reroute
// failure.
bool gatewayRerouteBySetup(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, cUceRelease* rel, bool recall)
{
    if (!updateSetupDueToReRoute(setup, d, rel, recall)) return false;
    ctx->setCurrentRoute(0);
    if (!ctx->checkStatusIndication3(kInd3KeepEndpointForwardMark)) ctx->setStatusIndication3(kInd3RedirectedByB);
    const uint16_t count = ctx->getRerouteCount();
    // The count goes down by one and is capped at 2: 0 and 1 become 0, 3 becomes 2 and 5 becomes 2
    // as well. rerouteAfterForwarding lowers it without the cap.
    ctx->setRerouteCount(count == 0 ? 0 : (count - 1 > 2 ? 2 : count - 1));
    d->reset_populated_from_ctxt(2);
    ctx->setRedirectionRerouteInd(true);
    d->stop_initiated_services(1, 0);
    static XLA::XlaTransReplyMsg reply;
    reply = XLA::XlaTransReplyMsg();
    const int result = translateForwarding(d, ctx, setup, reply);
    // A failed result drops the buffered release in any case. A good result with return code 0
    // drops it only when no rerouting number is stored, and a good result with another return code
    // keeps it. All three end as taken over.
    if (result != 0) {
        ctx->clearBufferedReleaseMsg();
    } else if (reply.m_returnCode == 0) {
        if (ctx->getReroutingNumber()[0] != '\0')
            AS_TRACE(5, "AS:  Do NOT remove buffered Release if Rerouting Number present in ctx");
        else
            ctx->clearBufferedReleaseMsg();
    }
    asPutBack(d);
    return true;
}

// A hunt group, hunting or reroute service waits for the B side: the reroute
// failure goes to it as a B-side release (true) instead of ending the call.
bool releaseToWaitingService(UceDistributor* d, cUceRWCallContext* ctx)
{
    const bool mlhg = ctx->checkStatusIndication3(kInd3MlhgReroute);
    const bool hunting = ctx->checkStatusIndication(kInd1HuntRerouteA | kInd1HuntRerouteB);
    if (!mlhg && !hunting && !ctx->checkStatusIndication(kInd1ReroutePending)) return false;
    // The hunt group's reason comes first: with its mark and a hunting mark both set, 39 is sent
    // and not 49. The cause is 18 for all of them.
    sendReRouteFailureReleaseB(d, kCauseRerouteFailure, mlhg ? kReasonRehunt : hunting ? 49 : 53);
    return true;
}

// A gateway reroute failed while a hunt group waits to hunt again: the
// group's half call gets the B side's release with reason 39 (true).
bool releaseToHuntGroup(UceDistributor* d, cUceRWCallContext* ctx)
{
    if (!ctx->checkStatusIndication3(kInd3MlhgReroute)) return false;
    // The rerouting number is released while the context still holds it and is emptied afterwards.
    // Left in place, it would make a later CAC reroute skip the advanced attempt and keep releases
    // buffered.
    if (ctx->getReroutingNumber()[0] != '\0') {
        freeESRDID();
        ctx->setReroutingNumber("");
    }
    AS_TRACE(5, "AS (%s) Failure in rerouting, so send ReleaseB to MLHG for rehunting", asCtx());
    releaseBForRehunt(d, ctx, false);
    return true;
}
} // namespace

void releaseBForRehunt(UceDistributor* d, cUceRWCallContext* ctx, bool overwriteCurrent)
{
    static cUceRelease rel;
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
        // The waiting group gets a copy, so the buffered release keeps B's own reason while the
        // copy carries 39. Without a buffered release one is built with cause 18 and buffered, and
        // only then does overwriteCurrent have an effect.
        rel = *buffered;
        rel.m_smType = 0;
        rel.m_internalReleaseReason = kReasonRehunt;
    } else {
        buildAsRelease(rel, kReasonRehunt, kCauseRerouteFailure);
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
        if (overwriteCurrent) overwriteCurrentRelease(rel);
    }
    asRaiseRelease(d, EvUCEReleaseB, UCE_AS_OTS_MODEL_ID, rel);
}

bool rerouteOnSIPContactListNextContact(UceDistributor* d, cUceRWCallContext* ctx, int32_t* typeOfReroute)
{
    cUceRelease* rel = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr) return false;
    // Three things must agree before the list is used: the internal reason, the reroute kind and
    // the presence mark of the list. If one of them does not hold, the release is not a contact
    // list reroute and nothing has been changed.
    if (rel->m_internalReleaseReason != UCE_RELEASE_REASON_REROUTE_ON_SIP ||
        rel->m_sipReRouteInd != SIP_REROUTE_CONTACT_LIST ||
        (rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) == 0)
        return false;
    // Outside input: an index or count beyond the five entries is refused.
    if (rel->m_contactListIndex > kMaxContacts || rel->m_contactCount > kMaxContacts) {
        AS_TRACE(5, "AS(%s) SIP contact list invalid current index (%d) or number of contacts (%d).  Max is: %d.",
                 asCtx(), rel->m_contactListIndex, rel->m_contactCount, kMaxContacts);
        return false;
    }
    AS_TRACE(5, "AS(%s) SIP contact list is present.", asCtx());
    int32_t sipReasonId = -1;
    int result = 0;
    // The release is kept because it holds the contact list and the position in it, which the next
    // failed contact needs again. The SIP reason id stays in the local variable and does not reach
    // the caller.
    return resend(d, ctx, UCE_REROUTE_SIP_CONTACT_LIST, sipReasonId, result, true, typeOfReroute);
}

bool handleSipReroute(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease& releaseData, int32_t& workingReason,
                      int32_t& workingCause, int32_t& sipReasonId, int32_t* typeOfReroute)
{
    cUceRelease* rel = nullptr;
    cUceSetup* keptSetup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(keptSetup) != 0) keptSetup = nullptr;
    // The DSS marks are copied before it is known whether this is a SIP reroute, so they reach a
    // buffered SETUP even when the function then returns false. They are read from the release
    // passed in and not from the buffered one.
    if (keptSetup != nullptr) markDssCall(ctx, keptSetup, releaseData);
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr ||
        (rel->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) == 0) {
        AS_TRACE(5, "AS (%s) Not SIP reroute", asCtx());
        return false;
    }
    if (keptSetup != nullptr && hasParam(*rel, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE)) {
        keptSetup->m_specialSipRerouteValue = rel->m_specialSipRerouteValue;
        keptSetup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
        // The value is moved, not copied: with its mark gone from the release, a second pass over
        // the same release does not write it into the SETUP again.
        rel->m_existingMsgParametersExt2 &= ~UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
        AS_TRACE(5, "AS (%s) special SIP reroute info is copied to setup from release", asCtx());
    }
    // The kind is kept in a local variable because the calls below may replace the buffered
    // release, and the later decisions must still follow the kind this reroute began with.
    const int32_t indication = rel->m_sipReRouteInd;
    if (indication == SIP_REROUTE_DUE_TO_ENUM_QUERY) {
        if (rerouteAfterEnumQuery(d, ctx, *rel)) return true;
        workingReason = 6;
        workingCause = 34;
        return false;
    }
    // Contact list work already under way is looked at before the kind is, so it can take over a
    // reroute of another kind. Only the ENUM answer, which shares the place of the list, has been
    // dealt with before.
    if (rerouteOnSIPContactListRetranslationNeeded(d) || rerouteOnSIPContactListContinueListProcessing(d)) return true;
    if (indication == SIP_REROUTE_CONTACT_LIST) {
        if (rerouteOnSIPContactListNextContact(d, ctx, typeOfReroute)) return true;
        // The list walk wrote why it ended (34 when used up) into the release.
        if (ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr) workingCause = rel->m_causeValue;
        workingReason = 6;
        return false;
    }
    cUceSetup* setup = nullptr;
    const bool haveSetup = ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
    const int count = ctx->getRedirectionRerouteCount();
    if (count > kMaxRedirectionReroutes || !haveSetup) {
        AS_TRACE(5, "AS (%s) Redirection Reroute Count (%d)", asCtx(), count);
        // Past the limit or without a SETUP only the gateway kind goes on, and its own test ends
        // it when the SETUP is what it lacks. The other kinds can therefore use the SETUP pointer
        // below.
        if (indication != SIP_REROUTE_ANOTHER_ROUTE) return false;
    } else {
        AS_TRACE(5, "AS (%s) Redirection Reroute Count (%d)", asCtx(), count);
        // A reroute of the original destination is not counted when B's
        // release names a bandwidth or WAN failure; any other is.
        if (indication == SIP_REROUTE_XLA || indication == SIP_REROUTE_ANOTHER_ROUTE ||
            (indication == SIP_REROUTE_XLA_ORIG && (svcUtility::isCACReroute(rel) || svcUtility::isWANReroute(rel))))
            AS_TRACE(5, "AS (%s) Do not increase Redirection Reroute Counter for CAC/WAN Reroute or Phone Forwarding "
                        "or GW rerouting.", asCtx());
        else
            ctx->increaseRedirectionRerouteCount();
    }
    int result = 0;
    switch (indication) {
    case SIP_REROUTE_OTHER_3XX:
    case 7: {
        const int32_t type = indication == SIP_REROUTE_OTHER_3XX ? UCE_REROUTE_SIP_NEW_IP : UCE_REROUTE_IP_TRUNK;
        clearOriginalCalledNumberForReroute(false);
        AS_TRACE(5, "AS (%s) - Re-route SIP  %s.", asCtx(), "new IP");
        if (haveSetup) {
            // The new attempt is marked an IP reroute; the failover and
            // display data of the first attempt do not go with it.
            setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
            AS_TRACE(5, "AS (%s): NETWORK_SERVER_FAILOVER_SUPPORT & DISPLAY_INFO_PARAMETER set to false for re-route",
                     asCtx());
            setup->markIpReroute();
            AS_TRACE(5, "AS (%s): Set m_IPRouting in Setup to indicate IP Rerouting", asCtx());
        }
        // The release is kept even when the SETUP was sent, unlike in the gateway and preemption
        // cases, which drop it at that point.
        if (resend(d, ctx, type, sipReasonId, result, true, typeOfReroute)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        if (releaseToWaitingService(d, ctx)) return true;
        break;
    }
    case SIP_REROUTE_ANOTHER_ROUTE:
        if (!haveSetup) return false;
        AS_TRACE(5, "AS:  ** Gateway Rerouting **");
        clearOriginalCalledNumberForReroute(false);
        // A SETUP with the E911 location number keeps its display data through the reroute; other
        // calls lose theirs.
        if (hasParam(*setup, UCE_MSGPARAM_EXT3_E911_TRANSPORT_LIN)) {
            AS_TRACE(5, "AS (%s): UCE_MSGPARAM_EXT3_E911_TRANSPORT_LIN is set", asCtx());
        } else {
            setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
            AS_TRACE(5, "AS (%s): DISPLAY_INFO_PARAMETER set to false for re-route", asCtx());
        }
        if (resend(d, ctx, UCE_REROUTE_NEXT_ROUTE, sipReasonId, result, false, typeOfReroute)) return true;
        // A result of 0 means no route was left, so the emergency gateway and private numbering
        // are tried. With another failed result they are passed over, and the SETUP is updated as
        // a forwarding and translated again.
        if (result == 0) {
            int rerouted = gatewayRerouteWithoutSetup(d, ctx, setup, rel);
            if (rerouted == kGwTakenOver) return true;
            // Through the emergency gateway the call still goes to its
            // original destination: the SETUP is updated as such a reroute,
            // not as a forwarding.
            if (rerouted != kGwFailed && gatewayRerouteBySetup(d, ctx, setup, rel, true)) return true;
        } else if (gatewayRerouteBySetup(d, ctx, setup, rel, false)) {
            return true;
        }
        // The hunt group comes before the general test because its rerouting number has to be
        // freed first. By the time releaseToWaitingService runs below, the hunt group mark is
        // known to be unset, so it can only answer for hunting or a pending reroute.
        if (releaseToHuntGroup(d, ctx)) return true;
        AS_TRACE(5, "AS (%s) - Re-route of call not possible", asCtx());
        if (releaseToWaitingService(d, ctx)) return true;
        break;
    case SIP_REROUTE_KIND_8:
        AS_TRACE(5, "AS:  ** Network Preemption **");
        clearOriginalCalledNumberForReroute(false);
        if (hasParam(*rel, UCE_MSGPARAM_IRM_PREEMPTING_ID)) {
            setup->m_irmPreemptingId = rel->m_irmPreemptingId;
            setup->m_existingMsgParameters |= UCE_MSGPARAM_IRM_PREEMPTING_ID;
            AS_TRACE(5, "AS (%s): Copied IRM Preempting ID to SETUP message: %d", asCtx(),
                     rel->m_irmPreemptingId.contextName[0]);
        } else {
            AS_TRACE(5, "AS (%s): IRM Preempting ID is not in the Release Message!!!!", asCtx());
        }
        // When this fails, the working reason and cause are left as the caller passed them in,
        // while the IP and gateway kinds leave the switch and have them set below.
        if (resend(d, ctx, UCE_REROUTE_NETWORK_PREEMPTION, sipReasonId, result, false, typeOfReroute)) return true;
        return false;
    case SIP_REROUTE_XLA: return forwardByB(d, ctx, setup, rel, workingReason, workingCause);
    case SIP_REROUTE_XLA_ORIG: return rerouteOriginal(d, ctx, setup, rel, workingReason, workingCause);
    default: return false;
    }
    // Only result 5 hands back a SIP reason, and -1 means that none was given. The reason and its
    // mark go into the release passed in, not into the buffered one.
    if (result == 5 && sipReasonId != -1) {
        releaseData.m_sipReasonId = sipReasonId;
        releaseData.m_existingMsgParametersExt2 |= 0x1000;
    }
    workingReason = 6;
    // When a gateway reroute found no route, the cause in B's release is passed on: a release with
    // cause 41 ends the call with 41. If the attempt failed with result 5, or the kind was an IP
    // reroute, the cause is 34.
    workingCause = (result == 0 && indication == SIP_REROUTE_ANOTHER_ROUTE) ? rel->m_causeValue : 34;
    if (indication == SIP_REROUTE_ANOTHER_ROUTE)
        AS_TRACE(5, "AS:  Reroute (ANOTHER) of call not possible; sipReasonId=%d, CauseCode=%d", sipReasonId,
                 workingCause);
    else
        AS_TRACE(5, "AS:  Reroute (IP/CONTACT) of call not possible; sipReasonId=%d", sipReasonId);
    return false;
}
