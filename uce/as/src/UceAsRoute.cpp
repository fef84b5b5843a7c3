// Translation of the called number, the answer of the translation library,
// the route list walk, the endpoint route and the outgoing SETUP.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "OmmApi.h"
#include "SvcCallServices.h"
#include "SvcCalledParty.h"
#include "SvcNumberConvert.h"
#include "UceLegMsg.h"
#include "UceServiceHost.h"
#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "SdalSvcData.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceAsActions.h"
#include "UceAsCdr.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceCmnUtils.h"
#include "UceDistributor.h"
#include "UceEsrpMode.h"
#include "UceItsModel.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "XlaContactList.h"
#include "XlaTranslate.h"
#include "UceText.h"

namespace
{
constexpr uint64_t kInd1AinScpRoutes = 0x100000;
constexpr uint64_t kInd1ItsAuthFail = 0x100;
constexpr uint64_t kInd3SubUnregistered = 0x800;
constexpr uint64_t kInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kInd3IgnoreEnumRoute = 0x1;
constexpr uint64_t kInd3PhoneCfda = 0x800000;
constexpr uint64_t kInd2LongTermDenial = 0x800;
constexpr uint64_t kInd2ContactListReroute = 0x80000;
constexpr uint64_t kInd2RetranslatedContactTried = 0x100000;
constexpr uint64_t kEpInd3OndASide = 0x2000;
constexpr uint64_t kEpInd3OndBSide = 0x4000;
// The sixth attempt is still made and the seventh refused. In get_next_route the limit does not
// bind the next-route and contact-list types, and addresses of a trunk have the higher limit
// below.
constexpr int kMaxReroutes = 6;
constexpr int kMaxTrunkReroutes = 32;  // rerouting over the IP addresses of a trunk
// Two bits, 0x40 and 0x01, either of which is enough. The higher one is the bit secondListFlag
// tests for local rerouting.
constexpr uint32_t kRdSecondListAllowed = 0x41;  // call-information or one-number attribute bits
constexpr int32_t kRdInterceptLoop = 329;        // a redirection that cannot be followed
constexpr uint64_t kInd1EsrBlocked = 0x2000000000000000ull;
constexpr uint64_t kInd1BsrBlocked = 0x4000000000000000ull;
constexpr uceModelID_t kSvcCfLoop = 217;
constexpr uceModelID_t kSvcKlr = 262;

void copyDigits(char* out, std::size_t size, const char* in)
{
    uceSetText(out, size, in);
}

// The origin of the call: the calling endpoint, then its profile, then the
// calling subscriber's number.
constexpr uint64_t kCoInd2RerouteOriginal = 0x20000000;
constexpr uint64_t kCoInd3IgnoreCalea = 0x4;
constexpr uint32_t kCoTransFlagIgnoreCalea = 0x20000;
constexpr uint64_t kCoInd3SecondRouteList = 0x2;
constexpr uint64_t kCoInd3AfterService = 0x80;
constexpr uint64_t kCoInd3EndpointForward = 0x100;
constexpr uint64_t kCoInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kCoInd3RerouteFromASide = 0x10000000000000ull;
constexpr uint64_t kCoInd3OriginFromRedirecting = 0x1000000000000000ull;
constexpr uint64_t kCoInd4HotDeskOtherPlan = 0x40000000;
constexpr uint64_t kCoInd1TieSubscriber = 0x200000000000ull;
constexpr uint8_t kCoCallInfoLocalReroute = 0x40;
constexpr uint32_t kCoTransFlagLocalReroute = 0x2;
constexpr uint32_t kCoTransFlagSecondList = 0x1000;

// A second route list: the flag tells the translation whether local
// rerouting is allowed.
void secondListFlag(cUceRWCallContext* ctx, XLA::XlaOrigInfo& orig)
{
    if (!ctx->checkStatusIndication3(kCoInd3SecondRouteList)) return;
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    // Exactly one of the two flags is added: 0x2 when the kept call information has the
    // local-reroute attribute, 0x1000 when it lacks it or when there is no call information.
    orig.m_transFlags |= info != nullptr && (info->m_attributes & kCoCallInfoLocalReroute) != 0 ? kCoTransFlagLocalReroute
                                                                                               : kCoTransFlagSecondList;
}

// A reroute to the number kept for it (subscriber rerouting, rerouting of
// the original destination): that number is translated, for the A side's
// associated endpoint. The number stays the address to translate also when
// that endpoint gives no origin and a later rule chooses it (`addressChosen`).
// `bothFromLast` takes the whole last origin's kind values. True when the
// origin was set.
bool originForRerouteNumber(cUceRWCallContext* ctx, XLA::XlaOrigInfo& orig, sUceGenericAddressElement& address,
                            bool& addressChosen, bool bothFromLast)
{
    sUceOrigAddressElement* number = nullptr;
    if (ctx->getRedirectionNumber(number) != 1 || number == nullptr) {
        AS_TRACE(5, "AS:  Failed to obtain RedirectionNumber from ctx");
        return false;
    }
    char text[128] = {};
    // An address that gives no text is not taken over, yet the origin is still tried, and the
    // address chosen so far is then translated with it.
    if (number->m_address.get(text, sizeof text) > 0) {
        address = number->m_address;
        addressChosen = true;
    } else {
        AS_TRACE(5, "AS:  Invalid address type for RedirectionNumber");
    }
    AS_TRACE(5, "AS:  Use A-side associated EP info to initialize calling party information");
    if (xlaUtility::setOrigInfo(ctx->getAssocEpid(0), orig) != 0) {
        AS_TRACE(5, "AS:  Failed to obtain origInfo using A-side associated EP");
        return false;
    }
    // The bearer of the last translation replaces the endpoint's own, so the reroute asks for the
    // same bearer as the attempt before it. The origin kind becomes that of a subscriber unless
    // bothFromLast keeps the earlier one.
    if (const XLA::XlaOrigInfo* last = ctx->getLastOrigInfo()) {
        orig.m_bearerCap = last->m_bearerCap;
        orig.m_origKind = bothFromLast ? last->m_origKind : XLA::XLA_EP_TYPE_SUBSCRIBER;
        AS_TRACE(5, "AS:  origInfo set from LastOrigInfo");
    }
    secondListFlag(ctx, orig);
    return true;
}

// The origin of a translation, by the first rule that yields it; true when
// a rule chose the address to translate (else the SETUP's called party).
bool chooseOrigin(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaOrigInfo& orig, sUceGenericAddressElement& address)
{
    // Carried through the rules below, because a reroute number accepted by an early rule must
    // remain the address even when a later rule supplies the origin.
    bool addressChosen = false;
    // Two marks lead to this rule. The reroute-original mark is used up here whatever the outcome.
    // The subscriber-rerouting mark stays, since format_called_dest, routeProcessing and the route
    // response handler still have to test it.
    if (ctx->checkStatusIndication3(kCoInd3SubRerouting) || ctx->checkStatusIndication2(kCoInd2RerouteOriginal)) {
        const bool done = originForRerouteNumber(ctx, orig, address, addressChosen, false);
        ctx->clearStatusIndication2(kCoInd2RerouteOriginal);
        if (done) return addressChosen;
    }
    if (ctx->checkStatusIndication3(kCoInd3SecondRouteList)) {
        // A second list repeats the last translation with the same origin and address plus the
        // flag. When no earlier address is stored, the choice made so far stands.
        if (const XLA::XlaOrigInfo* last = ctx->getLastOrigInfo()) orig = *last;
        secondListFlag(ctx, orig);
        const sUceGenericAddressElement* lastAddress = ctx->getLastTranslatedAddress();
        if (lastAddress == nullptr || lastAddress->isNull()) return addressChosen;
        address = *lastAddress;
        return true;
    }
    if (ctx->checkStatusIndication3(kCoInd3RerouteFromASide) &&
        originForRerouteNumber(ctx, orig, address, addressChosen, true))
        return addressChosen;
    // After a service ran, the origin of the previous translation is reused once. The mark is
    // cleared so that the following translation works out its origin afresh.
    if (ctx->checkStatusIndication3(kCoInd3AfterService)) {
        if (const XLA::XlaOrigInfo* last = ctx->getLastOrigInfo()) orig = *last;
        ctx->clearStatusIndication3(kCoInd3AfterService);
        return addressChosen;
    }
    // The origins taken from the redirecting party, the charge number and the
    // pilot carry the bearer of the A side's offer.
    const int32_t bearer = uceCallBearerCap(ctx);
    sUceDisplayInfo redirecting;
    redirecting.init();
    // Fetched once for two rules: the origin taken from the redirecting party, and the fallback
    // for a charge number that gives no origin.
    const bool haveRedirecting = ctx->getRedirectingParty(redirecting) == 1;
    if (ctx->checkStatusIndication3(kCoInd3OriginFromRedirecting) && haveRedirecting &&
        xlaUtility::setOrigInfo(redirecting.m_number.m_endpointId, orig, bearer) == 0) {
        AS_TRACE(5, "AS:  origInfo set using Redirecting Party EP");
        return addressChosen;
    }
    const std::string_view charge = setup->m_chargeNumber.getDn();
    // Flag and digits are both needed; a charge number that is flagged but empty is passed over
    // like a missing one.
    if ((setup->m_existingMsgParameters & UCE_MSGPARAM_CHARGE_NUMBER) != 0 && !charge.empty()) {
        cMsgSubDn dn{};
        dn.setDn(charge);
        if (xlaUtility::setOrigInfo(dn, orig, bearer) == 0) {
            AS_TRACE(5, "AS:  Obtained origInfo from ChargeNumber");
            return addressChosen;
        }
        // The charge number gave no origin. For a call forwarded by an endpoint the redirecting
        // party's endpoint is tried in its place, this time without passing the bearer. If that
        // fails too, the search goes on with the rules below instead of ending.
        if (ctx->isInitiatedViaFwd() && ctx->checkStatusIndication3(kCoInd3EndpointForward) && haveRedirecting) {
            AS_TRACE(5, "AS:  Attempt to get origInfo from redirecting party EPiD for FWD");
            if (xlaUtility::setOrigInfo(redirecting.m_number.m_endpointId, orig) == 0) return addressChosen;
            AS_TRACE(5, "AS:  Failed to obtain origInfo using Redirecting Party EP");
        } else {
            AS_TRACE(5, "AS:  Failed to obtain origInfo based on ChargeNumber");
        }
    }
    // A call to the pilot of a parallel simultaneous-alerting group is
    // translated as the pilot's own, also when a charge number came along
    // but gave no origin.
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_PARALLEL_SA_PILOT) &&
        setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164) {
        cMsgSubDn pilot{};
        pilot.setDn(uceGetText(setup->m_calledParty.m_e164.m_digits, sizeof setup->m_calledParty.m_e164.m_digits));
        if (!pilot.isNull() && xlaUtility::setOrigInfo(pilot, orig, bearer) == 0) {
            AS_TRACE(5, "AS:  Obtained origInfo from parallel SA Pilot Number");
            return addressChosen;
        }
    }
    // A call that came over a TIE leg has the origin of the A side's
    // original endpoint profile.
    if (ctx->hasPartnerTieLeg(0) &&
        xlaUtility::setOrigInfo(xlaUtility::sXlaProfileId{ctx->getASideEpProfileId()}, orig) == 0) {
        AS_TRACE(5, "AS: Obtained origInfo from OrigASideEpProfileId");
        if (ctx->checkStatusIndication(kCoInd1TieSubscriber)) {
            orig.m_transFlags |= XLA::XLA_TRANSFLAG_HOMEDN_ROUTE;
            AS_TRACE(5, "AS: TIE indicated this is a Sub. Set XLA_TRANSFLAG_HOMEDN_ROUTE");
        }
        return addressChosen;
    }
    // This rule ends the search whether or not the lookup works: on failure the translation runs
    // with the origin as it stands, and the calling endpoint is not tried. The one-number rule
    // after it ends the search in the same way.
    if (ctx->checkStatusIndication4(kCoInd4HotDeskOtherPlan)) {
        cMsgSubDn dn{};
        if (ctx->getSelectedDn(dn, 0) == 1 && xlaUtility::setOrigInfo(dn, orig) == 0)
            AS_TRACE(5, "AS:  Obtained origInfo from A-side's SelectedDn");
        else
            AS_TRACE(5, "AS:  Could not obtain origInfo from A-side's SelectedDn");
        return addressChosen;
    }
    // A one-number-service subscriber calls with the origin of its number.
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) && (setup->m_setupOptionBits & UCE_SETUP_BITS_ONS_SUBSCRIBER) != 0) {
        const std::string_view ons = uceGetText(setup->m_callingParty.m_address.m_e164.m_digits,
                                                sizeof setup->m_callingParty.m_address.m_e164.m_digits);
        AS_TRACE(5, "ONS subscriber number : %.*s", static_cast<int>(ons.size()), ons.data());
        cMsgSubDn dn{};
        dn.setDn(ons);
        xlaUtility::setOrigInfo(dn, orig);
        return addressChosen;
    }
    // The last rule, by the calling endpoint together with its profile. Its failure is traced but
    // not reported: the caller learns just whether an address was chosen and translates with the
    // origin as it stands.
    if (xlaUtility::setOrigInfo(setup->m_callingEndPointId, xlaUtility::sXlaProfileId{ctx->getASideEpProfileId()},
                                orig) == 0) {
        AS_TRACE(5, "AS:  Obtained origInfo from calling party EP or EP Profile");
        return addressChosen;
    }
    AS_TRACE(5, "AS:  Failed to initialize origInfo");
    return addressChosen;
}
} // namespace

// Judges by the first stored route, not by the route in use. No list, an empty list or a first
// route of another type counts as no trunk. The type is tested before the cast because the
// endpoint kind belongs to endpoint routes.
bool asBsideIsTrunk(cUceRWCallContext* ctx)
{
    XLA::XlaRouteList* routes = ctx->getRoutingResults();
    const XLA::XlaRoute* r = routes != nullptr ? routes->getRoute(0) : nullptr;
    return r != nullptr && r->getType() == XLA::XLA_ROUTE_ENDPOINT &&
           static_cast<const XLA::XlaEndpointRoute*>(r)->m_epKind == XLA::XLA_EP_TYPE_TRUNK;
}

// Uses up a pending redirection: the number goes into the SETUP, then the pending mark and the
// buffered number are cleared. Without a pending redirection it returns true and changes nothing.
// On false the redirection stays pending, and routeProcessing answers with XLA_RC_ERROR.
bool format_called_dest(cUceSetup* setup)
{
    AS_TRACE(5, "AS(%s):  format_called_dest", asCtx());
    cUceRWCallContext* ctx = UceRWcontext;
    if (!ctx->getRedirectionRerouteInd()) return true;
    // A redirection: the number the call is redirected to becomes the called party.
    sUceOrigAddressElement* number = nullptr;
    if (ctx->getRedirectionNumber(number) != 1 || number == nullptr) {
        AS_TRACE(5, "AS:  Redirection Number is not set for redirection reroute");
        return false;
    }
    const sUceGenericAddressElement& to = number->m_address;
    switch (to.m_addressType) {
    case UCE_ADDRESS_TYPE_E164:
        AS_TRACE(5, "AS:  Redirection Number is E164 number.  Should not write in SETUP if ESR");
        // In these two kinds of reroute chooseOrigin has already taken the number as the address
        // to translate, so the SETUP keeps its called party. The redirection still counts as used
        // and is cleared below.
        if (!ctx->checkStatusIndication3(kInd3SubRerouting) && !ctx->checkStatusIndication3(0x10000000000000ull)) {
            setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            setup->m_calledParty.m_e164 = to.m_e164;
            setup->m_calledPartyReceived = 1;
            setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        }
        break;
    case UCE_ADDRESS_TYPE_SIPURL:
        AS_TRACE(5, "AS:  Redirection Number is SIP URL.  Copy to m_calledParty field.");
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
        setup->m_calledParty.m_url = to.m_url;
        setup->m_calledPartyReceived = 1;
        setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        break;
    default:
        AS_TRACE(5, "AS:  Redirection Number with unexpected addressType=%d", to.m_addressType);
        return false;
    }
    ctx->setRedirectionRerouteInd(false);
    ctx->clearBufferedRedirectionNumber();
    return true;
}

// Translates the called number and fills the reply. Two results have to be read: the return value
// says whether the translation request itself worked, the reply's return code whether it found a
// route. A failed format_called_dest therefore returns 0 with an error code in the reply, which
// routeResultProcessing treats as failed routing.
int routeProcessing(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaTransReplyMsg* reply)
{
    AS_TRACE(5, "AS:  FRN4938  Entered routeProcessing");
    ExtractWriteDN_inCDR(setup, ctx);
    XLA::XlaOrigInfo orig;
    // One static buffer serves all calls, so it is filled from the SETUP on entry, before
    // chooseOrigin may replace it, and nothing may rely on its content after the next translation
    // has begun.
    static sUceGenericAddressElement toTranslate;
    toTranslate = setup->m_calledParty;
    const bool addressChosen = chooseOrigin(setup, ctx, orig, toTranslate);
    // The mark is good for one translation; the flag in the origin is what carries it to the
    // translation library.
    if (ctx->checkStatusIndication3(kCoInd3IgnoreCalea)) {
        orig.m_transFlags |= kCoTransFlagIgnoreCalea;
        AS_TRACE(5, "AS(%s):  Retranslation - Ignore CALEA trigger", asCtx());
        ctx->clearStatusIndication3(kCoInd3IgnoreCalea);
    }
    AS_TRACE(5, "FRN4938  AS:  routeProcessing -- NpId=%d, cos=%d, RateArea=%d, flags=%x", orig.m_npid,
             orig.m_classOfService, orig.m_rateArea, orig.m_transFlags);
    updateCDR_Based_On_Account_Auth(setup, ctx);
    AS_TRACE(5, "AS:(%s)  Pre-processing for XLA completed", asCtx());
    ctx->clearStatusIndication2(kCoInd2RerouteOriginal);
    // This has to follow chooseOrigin, which reads the redirection number that format_called_dest
    // clears from the context. In the other order a reroute to the kept number would find none.
    if (!format_called_dest(setup)) {
        AS_TRACE(5, "AS (%s) Format Called Dest Failed", asCtx());
        reply->m_returnCode = XLA::XLA_RC_ERROR;
        return 0;
    }
    // The called party as format_called_dest left it, unless the origin's
    // rule chose the address.
    if (!addressChosen) toTranslate = setup->m_calledParty;
    const sUceGenericAddressElement& address = toTranslate;
    // Until routeResultProcessing marks the original address as valid, each translation enters its
    // own address here. Afterwards the first destination is preserved through reroutes and
    // services.
    if (!ctx->isOrigCalledAddressValid()) ctx->setOrigCalledAddress(address);
    // Only an address that reads is kept for a later re-translation.
    char addressText[128] = {};
    // Subscriber rerouting translates a substitute number. Leaving the stored origin and address
    // alone keeps the original destination at hand for handOverRelease and for a second route
    // list.
    if (address.get(addressText, sizeof addressText) > 0 && !ctx->checkStatusIndication3(kInd3SubRerouting)) {
        ctx->setLastOrigInfo(orig);
        ctx->setLastTranslatedAddress(address);
    }
    AS_TRACE(5, "AS(%s):  FRN4938  Translating destination address", asCtx());
    if (address.m_addressType == UCE_ADDRESS_TYPE_E164) {
        // What follows a "*" or "#" is a service's own (a PIN among it): not traced.
        const char* dn = address.m_e164.m_digits;
        const int shown = static_cast<int>(::strnlen(dn, sizeof address.m_e164.m_digits));
        // For the digits 72#1234 the plain part is 2 of 7 characters, so the trace shows 72#...
        // and hides the rest. For 5551234 both lengths are 7 and the number is shown whole.
        const int plain = static_cast<int>(std::strcspn(dn, "*#"));
        AS_TRACE(5, "AS:  Called Party in SETUP %.*s%s, calling npId=%d", plain < shown ? plain : shown, dn,
                 plain < shown ? "#..." : "", orig.m_npid);
        AS_TRACE(5, "FRN4938  Setup.calledParty to be translated in routeProcessing: type %d, %.*s%s, noa %d, np %d",
                 address.m_addressType, plain < shown ? plain : shown, dn, plain < shown ? "#..." : "",
                 address.m_e164.m_natureOfAddress, address.m_e164.m_numberingPlan);
    } else {
        AS_TRACE(5, "FRN4938  Setup.calledParty to be translated in routeProcessing: type %d, %s", address.m_addressType,
                 addressText);
    }
    // The old destination goes before the new translation. Otherwise a translation that yields
    // none would leave setupGetRoutingData fetching more routes for the previous number.
    ctx->clearXlaDestination();
    XLA::XlaTransResult result;
    const int rc = xlaUtility::translateAddress(orig, address, *reply, result);
    // A named destination is what allows the route list to be extended later. The total index
    // records how many of its routes this reply already delivered, and the count of selected
    // routes starts again at 0 for the new list.
    if (rc == 0 && result.m_destType != -1) {
        ctx->setXlaDestination(result);
        ctx->setTotalRoutingIndex(reply->m_routeList.getNumRoutes());
        ctx->setSelectedRoutesCount(0);
    }
    return rc;
}

// The translation for a 3PCC call. The origin comes from the number selected for the A side and
// from nowhere else; neither the reroute marks nor a pending redirection are looked at.
int routeProcessing3pcc(cUceSetup* setup, XLA::XlaTransReplyMsg* reply)
{
    AS_TRACE(5, "AS:  FRN4938  Entered routeProcessing3pcc");
    cUceRWCallContext* ctx = UceRWcontext;
    cMsgSubDn dn{};
    XLA::XlaOrigInfo orig;
    // A missing A-side number and a failed lookup end alike, with 0 returned and the error in the
    // reply, so a caller has to check the reply's return code as well.
    if (ctx->getSelectedDn(dn, 0) == 0 || xlaUtility::setOrigInfo(dn, orig) != 0) {
        AS_TRACE(5, "AS:  Failed to obtain origInfo based on A-side SelectedDn");
        reply->m_returnCode = XLA::XLA_RC_ERROR;
        return 0;
    }
    AS_TRACE(5, "AS:  Obtained origInfo from A-side SelectedDn");
    AS_TRACE(5, "AS:  routeProcessing3pcc -- NpId=%d, cos=%d, RateArea=%d", orig.m_npid, orig.m_classOfService,
             orig.m_rateArea);
    ctx->setLastOrigInfo(orig);
    ctx->setLastTranslatedAddress(setup->m_calledParty);
    ctx->clearXlaDestination();
    XLA::XlaTransResult result;
    const int rc = xlaUtility::translateAddress(orig, setup->m_calledParty, *reply, result);
    if (rc == 0 && result.m_destType != -1) {
        ctx->setXlaDestination(result);
        ctx->setTotalRoutingIndex(reply->m_routeList.getNumRoutes());
        ctx->setSelectedRoutesCount(0);
    }
    if (reply->m_returnCode != 0) AS_TRACE(5, "AS:  routeProcessing3PCC failed rc=%d", reply->m_returnCode);
    return rc;
}

namespace
{
constexpr uceModelID_t kSvcTieA = 228;
constexpr uint64_t kRrInd1HuntRerouteA = 0x40000000000ull;
constexpr uint64_t kRrInd1HuntRerouteB = 0x4000000000ull;
constexpr uint64_t kRrInd1ReroutePending = 0x400000000000ull;
constexpr uint64_t kRrInd3MlhgReroute = 0x40000;
constexpr uint64_t kRrInd3EndpointForward = 0x100;
constexpr uint64_t kInd3Unregistered3pccA = 0x1000;
constexpr uint64_t kInd3RouteResponseOnFailure = 0x4000000000ull;
constexpr uint64_t kInd2PrecedenceAeiPei = 0x1000000000000ull;
constexpr uint64_t kInd1MediaServerLeg = 0x8;
constexpr uint64_t kInd1CdrDestFixed = 0x8000000;
constexpr uint64_t kInd4AeiActivation = 0x20000;
constexpr uint8_t kSipqRequired = 2;
constexpr uceModelID_t kFailureAnswerModel = 168;
constexpr uceModelID_t UCE_MS_MODEL_ID = 58;
constexpr uceModelID_t kSvcPrecedence = 256;
// Services of a service route with steps of their own.
constexpr int32_t kSvcDialledAfterHash = 213;
constexpr int32_t kSvcKeepsCallInfoA = 61;
constexpr int32_t kSvcKeepsCallInfoB = 48;
constexpr int32_t kSvcKeepsCallInfoC = 66;
constexpr int32_t kSvcOrigCalledValidA = 139;
constexpr int32_t kSvcOrigCalledValidB = 111;
constexpr int32_t kInterceptStandalone = 565;
constexpr int32_t kDpService = 20;
constexpr int32_t kDpSatelliteAvoidance = 21;
constexpr int32_t kDpRewritten = 15;

// B's endpoint is not registered while a reroute is under way: a failed DID
// of an advanced CAC reroute falls back to basic rerouting, and a waiting
// hunt or reroute service gets B's release. True when the call was taken over.
bool unregisteredBSideTakenOver(UceDistributor* d, cUceRWCallContext* ctx)
{
    cUceRelease* rel = nullptr;
    // A rerouting number in the context shows that the advanced reroute was under way. With the
    // redirection withdrawn, the release request raised to the associator itself starts the basic
    // attempt.
    if (ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr && svcUtility::isCACReroute(rel) &&
        ctx->getReroutingNumber()[0] != '\0') {
        ctx->setRedirectionRerouteInd(false);
        ctx->clearBufferedRedirectionNumber();
        asRaise(d, EvUCEReleaseReqB, UCE_AS_MODEL_ID);
        AS_TRACE(5, "AS(%s): Raise ReleaseRequestB Event back to AS to attempt Basic Rerouting", asCtx());
        return true;
    }
    const bool mlhg = ctx->checkStatusIndication3(kRrInd3MlhgReroute);
    const bool hunting = ctx->checkStatusIndication(kRrInd1HuntRerouteA | kRrInd1HuntRerouteB);
    if (!mlhg && !hunting && !ctx->checkStatusIndication(kRrInd1ReroutePending)) return false;
    AS_TRACE(5, "AS: Unregistered User detected while in Sub Rerouting");
    ctx->setStatusIndication3(kInd3SubUnregistered);
    if (mlhg) ctx->clearStatusIndication3(kRrInd3EndpointForward);
    // The reason depends on which mark was found: 39 for a hunt group, 49 for a hunt reroute and
    // 53 for another pending reroute, tested in that order, with cause 18 in each case. These
    // values take effect when no release is buffered; a buffered one is sent as it is.
    sendReRouteFailureReleaseB(d, 18, mlhg ? 39 : hunting ? 49 : 53);
    return true;
}

// A translation that did not give a usable route: a model registered for
// failures gets the answer; a failure the associator is asked to see anyway
// goes on as a routing response; a precedence call from an AEI or PEI is
// marked; a failed translation of a CAC reroute falls back to basic
// rerouting or releases the call; the rest is the unsuccessful answer.
void routingUnsuccessful(int32_t failure, XLA::XlaTransReplyMsg& reply, UceDistributor* d, cUceRWCallContext* ctx)
{
    AS_TRACE(5, "%s AS(%s) Routing is unsuccessful.", "LVL5:", asCtx());
    const uceModelID_t model = ctx->anyoneNeedsXlaFailureResp();
    AS_TRACE(5, "AS: modelId=%d Requests Routing Failure Response", model);
    // This model treats the failure itself, so the call is neither released nor moved to another
    // state here.
    if (model == kFailureAnswerModel) {
        asRaise(d, EvUCERoutingResponse, kFailureAnswerModel, &reply, sizeof reply);
        AS_TRACE(5, "AS: raise EvUCERoutingResponse to model=%d even though Routing is unsuccessful", model);
        return;
    }
    AS_TRACE(5, "AS: no model is interested in xla failure (modelId=%d)", model);
    const int32_t code = reply.m_returnCode;
    if (code == 3 || code == 4 || code == 16) {
        if (ctx->checkStatusIndication3(kInd3RouteResponseOnFailure)) {
            // The reply keeps its failure code. In the route-pending state
            // handle_UCERouteResponse_RoutePending receives it and deals with the failure there.
            asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID, &reply, sizeof reply);
            ctx->setASstate(UCE_AS_ROUTE_PENDING);
            AS_TRACE(5, "AS: raise EvUCERoutingResponse to AS even though Routing is unsuccessful. Code: %d", code);
            return;
        }
        // The call's precedence level and the A side's user-agent kind.
        sCtxPnPData pnp;
        ctx->getPnPData(pnp);
        if (pnp.resourcePriority > 0 && (pnp.uaType[0] == 1 || pnp.uaType[0] == 2)) {
            // processUnsuccessfulRouteResponse tests this mark to choose the precedence intercept
            // instead of the one that belongs to the failure code.
            ctx->setStatusIndication2(kInd2PrecedenceAeiPei);
            AS_TRACE(5, "AS: Precedence Call (%d) with an AEI or PEI on A-side", pnp.resourcePriority);
        }
    }
    // When the failed number came from an ENUM query, its mark is used up and the contact list is
    // left alone. Otherwise the contact list of the B side's release gets its chance first: either
    // it needs a new translation, or it continues with its next entry.
    if (ctx->checkStatusIndication3(kInd3IgnoreEnumRoute))
        ctx->clearStatusIndication3(kInd3IgnoreEnumRoute);
    else if (rerouteOnSIPContactListRetranslationNeeded(d) || rerouteOnSIPContactListContinueListProcessing(d))
        return;
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
        AS_TRACE(5, "AS(%s) Release message pointer is invalid, Continue", asCtx());
    } else if (!svcUtility::isCACReroute(buffered)) {
        AS_TRACE(5, "AS(%s) This is not a CAC Restriction. Reason: %d, Cause: %d, Re-Route Type: %d", asCtx(),
                 buffered->m_internalReleaseReason, buffered->m_causeValue, ctx->getTypeOfReroute());
    } else if (ctx->getReroutingNumber()[0] != '\0') {
        // The advanced reroute failed at translating its own number, and the basic one is still to
        // be tried, so the call is not released yet. Clearing the redirection keeps the failed
        // number out of that attempt.
        AS_TRACE(5, "AS (%s): DID translation failed for Advanced CAC Rerouting so attempt Basic CAC Rerouting", asCtx());
        ctx->setRedirectionRerouteInd(false);
        ctx->clearBufferedRedirectionNumber();
        asRaise(d, EvUCEReleaseReqB, UCE_AS_MODEL_ID);
        return;
    } else {
        static cUceRelease rel;
        // The fixed part of the release is copied first, so that the steps below, which prepare
        // the context for the end of the call, work on a message of their own and not on the
        // buffered one.
        std::memcpy(static_cast<void*>(&rel), buffered, cUceRelease::kFixedLength);
        setCDRAtRelease(rel, ctx);
        asCount(&cUceStatistics::addNumCallsAbortDueToMiscError);
        prepareForCallRelease(ctx, false);
        AS_TRACE(5, "AS (%s) Send Release A to ITS", asCtx());
        asRaiseRelease(d, EvUCEReleaseB, 1, rel);
        ctx->setASstate(UCE_AS_RELEASE_ACK_A_PENDING);
        // The media server is addressed separately from the incoming half call, so an active one
        // needs a release of its own.
        if (ctx->checkStatusIndication(kInd1MediaServerLeg)) {
            AS_TRACE(5, "AS (%s) MS is active, send release to MS", asCtx());
            asRaiseRelease(d, EvUCEReleaseA, UCE_MS_MODEL_ID, rel);
        }
        d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_PUT, UCE_AS_MODEL_ID);
        return;
    }
    processUnsuccessfulRouteResponse(failure, &reply, ctx, d);
}

// The called digits left after a service's prefix, without everything up
// to and including the first "#" (none left when there is no "#").
std::string afterFirstHash(const char* digits)
{
    const std::string_view text(digits);
    const std::size_t hash = text.find('#');
    // The digits 12#345 give 345, 1#2#3 gives 2#3, and digits that end with the first # give an
    // empty text.
    return hash == std::string_view::npos ? std::string() : std::string(text.substr(hash + 1));
}

// A service route: the number started a service (the route's id is its
// model). 0 when the call goes on to the routing response; 1 when the call
// was released or handed to an intercept, or the remaining digits are to be
// translated again (the further-translation flag set).
int startRouteService(const XLA::XlaRoute& route, XLA::XlaTransReplyMsg& reply, UceDistributor* d,
                      cUceRWCallContext* ctx, cUceSetup* setup, bool* furtherTranslation)
{
    const int32_t svc = route.getId();
    const char* remaining = reply.m_callInfo.m_destDn;
    UscCDR& cdr = ctx->getCDR();
    if (svc == kSvcDialledAfterHash) cdr.setDestDN(afterFirstHash(remaining).c_str());
    // Services 61 and 48 get the call information and leave the called party as it was. For other
    // services the digits that remain after the service code become the called party.
    if (svc == kSvcKeepsCallInfoA || svc == kSvcKeepsCallInfoB) {
        ctx->setCallInfo(reply.m_callInfo);
        ctx->setOrigCalledAddressValid(true);
    } else if (remaining[0] != '\0') {
        sUceGenericAddressElement dest{};
        dest.init();
        // When no address can be built from the route and the call information, the remaining
        // digits are entered as a plain E.164 number.
        if (svcUtility::setDestAddress(&route, &reply.m_callInfo, dest)) {
            char text[129] = {};
            dest.get(text, sizeof text);
            AS_TRACE(5, "AS: destAddr: %s", text);
            setup->m_calledParty = dest;
            setup->m_calledPartyReceived = 1;
            setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        } else {
            char digits[32] = {};
            uceSetText(digits, sizeof digits, remaining);
            setup->m_calledParty.setE164Address(digits);
            setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        }
        if (svc == kSvcKeepsCallInfoC) ctx->setCallInfo(reply.m_callInfo);
        if (svc == kSvcOrigCalledValidA || svc == kSvcOrigCalledValidB) ctx->setOrigCalledAddressValid(true);
    }
    // The common exit when the service does not start: the call is released, and 1 keeps
    // routeResultProcessing from raising a routing response for it.
    const auto failed = [&] {
        AS_TRACE(5, "AS (%s) Service could not be started --> %d", asCtx(), svc);
        SendRelease(d, ctx);
        return 1;
    };
    // The check is given the SETUP, so it comes after the remaining digits were entered there.
    if (shouldServiceBlocked(setup, svc)) return failed();
    bool allowed = true;
    // The service is stopped just by a successful read that denies it. When the permission cannot
    // be read, the service is started.
    if (SDAL::SdalSvcDataModifier::isServiceAllowed(svc, allowed) == SDAL::SDAL_OK && !allowed) {
        AS_TRACE(5, "AS (%s) Service (%d) is not started because we are in standalone mode", asCtx(), svc);
        int32_t sipReasonId = -1;
        // Result 3 means that the media server plays the intercept and the call waits for its end;
        // 2 means that the call is already released. With another result the call still exists and
        // has to be released here.
        const int r = handleIntercept(d, UCE_AS_MODEL_ID, kInterceptStandalone, &sipReasonId);
        if (r == 3) {
            ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
            return 1;
        }
        if (r == 2) {
            AS_TRACE(5, "AS(%s): call has been released by handleIntercept()", asCtx());
            return 1;
        }
        return failed();
    }
    // Service 48 is stopped before it is started, so that it begins anew when it already runs for
    // this call.
    if (svc == kSvcKeepsCallInfoB) d->stop_service(svc);
    if (d->start_service(svc) != 0) return failed();
    AS_TRACE(5, "AS (%s) Service Started --> %d", asCtx(), svc);
    cdr.m_flags |= USC_CDR_FLAG_SERVICE_ROUTE;
    cdr.m_termPartyId = USC_PARTY_TERMINATING;
    const bool prefixService = svc == 18 || svc == 70 || svc == 72;
    // The digits left over are a destination of their own. Returning 1 with the flag set makes the
    // caller translate again, as the loop in reTranslateCalledPartyDigits does; returning 0 would
    // route to the service instead.
    if (svcUtility::furtherXlationRequiredForSvc(svc) && remaining[0] != '\0') {
        *furtherTranslation = true;
        AS_TRACE(5, "AS (%s) Service %d requires retranslation of remaining Called Digits=%s", asCtx(), svc, remaining);
        const sUceGenericAddressElement* last = ctx->getLastTranslatedAddress();
        char lastText[129] = {};
        if (prefixService && last != nullptr && !last->isNull() && last->get(lastText, sizeof lastText) > 0) {
            // The record names the service code the caller dialled: the last
            // translated number up to the remaining digits.
            const std::string_view lastView(lastText);
            // If *725551234 was translated last and 5551234 remains, the position is 3 and the
            // record gets *72. When the remaining digits do not occur in the number, the whole
            // number is taken.
            const std::size_t at = lastView.find(remaining);
            AS_TRACE(5, "AS (%s)  Position is %d in String: %s", asCtx(),
                     at == std::string_view::npos ? -1 : static_cast<int>(at), lastText);
            const std::string prefix(lastView.substr(0, at == std::string_view::npos ? lastView.size() : at));
            AS_TRACE(5, "AS (%s)  Final string is: %s", asCtx(), prefix.c_str());
            // The first service code of the call settles the record's destination; a later round
            // of translation finds the mark and leaves the entry as it is.
            if (!ctx->checkStatusIndication(kInd1CdrDestFixed)) {
                cdr.setDestDN(prefix.c_str());
                ctx->setStatusIndication(kInd1CdrDestFixed);
            }
        }
        return 1;
    }
    // Without a further translation the destination is marked as settled all the same, for service
    // 60 as well as for the three prefix services.
    if (prefixService || svc == 60) ctx->setStatusIndication(kInd1CdrDestFixed);
    return 0;
}

// The precedence service (256) takes the precedence level the caller asked
// for, once per call, when the switch runs precedence.
void startDialledPrecedence(UceDistributor* d, cUceRWCallContext* ctx, const cUceSetup* setup)
{
    // A level of -1 means that none was taken yet. The level is stored below once the service has
    // started, which makes later translations of the same call return here.
    if (!svcUtility::isMlppFeatureEnabled() || svcUtility::getDialedPrecedenceLevel() != -1) return;
    UceServiceHost* host = d->get_feature_segment();
    if (host == nullptr) {
        AS_TRACE(5, "AS(%s): Could not get the feature segment!!!!", asCtx());
        AS_TRACE(5, "AS(%s): Could not start APnP", asCtx());
        return;
    }
    // A service that has left state 0 is not started a second time. When the start fails the level
    // is not stored, so a later translation may try again.
    if (host->get_service_state(kSvcPrecedence) != 0 || d->start_service(kSvcPrecedence) != 0) {
        AS_TRACE(5, "AS(%s): Could not start APnP", asCtx());
        return;
    }
    const int32_t level = setup->m_precedenceData.m_precedenceLevel;
    svcUtility::setDialedPrecedenceLevel(level);
    AS_TRACE(5, "AS(%s): APnP precedence level set from SIP to %d", asCtx(), level);
    // A level of 0 is stored like the others but does not mark the call as an activation.
    if (level > 0) {
        ctx->setStatusIndication4(kInd4AeiActivation);
        AS_TRACE(5, "AS(%s): Indicate that this is an AEI activation", asCtx());
    }
}

// Emergency calls and numbers of the special dial plans are marked in the
// outgoing SETUP: the phone context, and the dial-plan indication 1..4 of
// the kinds 21..24 (the reply then holds kind 15).
void markDialPlanInSetup(XLA::XlaTransReplyMsg& reply, cUceSetup* setup)
{
    if (reply.m_callInfo.m_callType == XLA::XLA_CALL_TYPE_EMERGENCY || reply.m_dpKind == kDpService) {
        AS_TRACE(5, "AS (%s): FRN9647 PHONE_CTX is set in setupMsg for E911 or E164DP_SVC", asCtx());
        setup->m_phoneContextIndicator = 1;
        setParam(*setup, UCE_MSGPARAM_EXT1_PHONE_CONTEXT);
    }
    if (reply.m_dpKind >= kDpSatelliteAvoidance && reply.m_dpKind <= kDpSatelliteAvoidance + 3) {
        if (reply.m_dpKind == kDpSatelliteAvoidance)
            AS_TRACE(5, "AS (%s): FRN9647 dp=E164DP_SATELLITE_AVOIDANCE; PHONE_CTX is set in setupMsg", asCtx());
        setup->m_dpIndication = reply.m_dpKind - kDpSatelliteAvoidance + 1;
        setParam(*setup, UCE_MSGPARAM_EXT1_DP_INDICATION);
        // This comes last because the indication is computed from the kind it replaces: kind 23
        // gives 23 - 21 + 1 = 3 and then becomes 15.
        reply.m_dpKind = kDpRewritten;
    }
}
} // namespace

// Decides what follows one translation: a routing response to the associator, a service, the
// treatment of a failure, or the release of the A side. The further-translation flag is cleared
// first and set in startRouteService; a caller that sees it true has to run routeProcessing again
// on the changed SETUP.
void routeResultProcessing(int result, XLA::XlaTransReplyMsg& reply, UceDistributor* d, cUceRWCallContext* ctx,
                           cUceSetup* setup, bool* furtherTranslation)
{
    *furtherTranslation = false;
    // With a non-zero result the reply cannot be relied on, so the A side is released before the
    // reply is read.
    if (result != 0) {
        AS_TRACE(5, "%s AS (%s) Routing Result will be asynchronous", "LVL1:", asCtx());
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return;
    }
    AS_TRACE(5, "%s AS (%s) Routing Result is synchronous, routeResult=%d, returnCode=%d, callType=%d", "LVL5:",
             asCtx(), result, reply.m_returnCode, reply.m_callInfo.m_callType);
    // The return code indexes a text table with XLA_RC_COUNT entries, hence the range test before
    // the trace.
    if (reply.m_returnCode >= 0 && reply.m_returnCode < XLA::XLA_RC_COUNT)
        AS_TRACE(5, "AS (%s) %s", asCtx(), XLA::XLA_RETURN_CODE_TEXT[reply.m_returnCode]);
    if (ctx->checkStatusIndication(kInd1ItsAuthFail)) {
        // A blocked subscriber may still reach the emergency service. Code 18 is accepted beside
        // 0, as in the switch below. The mark stays set for the emergency call and is cleared when
        // the attempt is refused.
        if ((reply.m_returnCode == 0 || reply.m_returnCode == 18) &&
            reply.m_callInfo.m_callType == XLA::XLA_CALL_TYPE_EMERGENCY) {
            AS_TRACE(5, "AS (%s) Blocked Subscriber allowed to route to EMERGENCY SERVICE", asCtx());
        } else {
            AS_TRACE(5, "%s AS (%s) Blocked Subscriber attempted to route to non EMERGENCY SERVICE send AUTH NAK "
                        "event", "LVL1:", asCtx());
            asRaise(d, EvAuthNak, UCE_AS_MODEL_ID);
            ctx->clearStatusIndication(kInd1ItsAuthFail);
            return;
        }
    }
    // It stays -1 while the answer is usable. Code 18 is usable without giving a route here, which
    // is why route is tested for null before its type is read further down.
    int32_t failure = -1;
    const XLA::XlaRoute* route = nullptr;
    switch (reply.m_returnCode) {
    case 0: {
        route = reply.m_routeList.getRoute(0);
        bool unusable = false;
        if (reply.m_routeList.getNumRoutes() < 1) {
            AS_TRACE(5, "AS:  route num NOT > 0");
            unusable = true;
        } else if (route == nullptr) {
            AS_TRACE(5, "AS:  pRoutingData == NULL");
            unusable = true;
        } else if (route->getType() == XLA::XLA_ROUTE_ENUM && ctx->checkStatusIndication3(kInd3IgnoreEnumRoute)) {
            AS_TRACE(5, "AS:  routeType=XLA_ROUTE_ENUM");
            AS_TRACE(2, "AS:  Either XLA is not supposed to return XLA_ROUTE_ENUM or AS_REQ_XLA_IGNORE_ENUM_ROUTE should "
                        "have been removed");
            // A number that came from an ENUM query must not lead to another query, or the call
            // could go round between translation and ENUM.
            unusable = true;
        }
        if (unusable) {
            // Two codes are set on purpose of different use: the reply carries XLA_RC_FAILURE to
            // whoever receives it, while XLA_RC_ERROR is passed on separately and is the one
            // mapped to a release cause.
            reply.m_returnCode = XLA::XLA_RC_FAILURE;
            failure = XLA::XLA_RC_ERROR;
        } else {
            // A usable route ends the state left by an earlier translation. If the mark stayed,
            // the response handler would skip its check of the return code and setupRouteEndpoint
            // would skip the contact lookup.
            ctx->clearStatusIndication3(kInd3SubUnregistered);
        }
        break;
    }
    case 18: ctx->clearStatusIndication3(kInd3SubUnregistered); break;
    // An unregistered endpoint is a failure for a 3PCC leg and for a call that requires SIPQ. A
    // hunt or reroute in progress takes it over. In the remaining cases the call goes on with a
    // substitute SIP route.
    case XLA::XLA_RC_EP_NOT_REGISTERED: {
        if (ctx->is3pccCallType() && ctx->getOrigSetupReqMsg() != nullptr && setup->m_3pccCallType != 0) {
            ctx->setStatusIndication3(kInd3Unregistered3pccA);
            AS_TRACE(5, "%s AS: Unregistered User detected for 3pcc on A-side. - FRN1159", "LVL5:");
            processUnsuccessfulRouteResponse(XLA::XLA_RC_EP_NOT_REGISTERED, &reply, ctx, d);
            return;
        }
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER) && setup->m_sipqIndicator == kSipqRequired) {
            AS_TRACE(5, "%s AS: Unregistered User detected for QSIG_REQUIRED Call", "LVL5:");
            processUnsuccessfulRouteResponse(XLA::XLA_RC_EP_NOT_REGISTERED, &reply, ctx, d);
            return;
        }
        if (unregisteredBSideTakenOver(d, ctx)) return;
        ctx->setStatusIndication3(kInd3SubUnregistered);
        AS_TRACE(5, "%s AS: Unregistered User is detected on B side of Call, provide Dummy route. - FRN1159",
                 "LVL5:");
        // The route serves to carry the call to the outgoing half call. Together with the
        // unregistered mark set above it passes setupRouteEndpoint without a contact lookup.
        XLA::XlaEndpointRoute substitute(XLA::XLA_ROUTE_ENDPOINT, XLA::XLA_SIG_TYPE_SIP);
        substitute.m_epKind = 3;
        substitute.m_accountAuth = 1;
        reply.m_routeList.addRoute(&substitute, sizeof substitute);
        reply.m_returnCode = 0;
        // The pointer is taken from the list and not from the local object, which ends with this
        // block while the route is still used below.
        route = reply.m_routeList.getRoute(0);
        break;
    }
    default: failure = reply.m_returnCode; break;
    }
    if (failure != -1) {
        routingUnsuccessful(failure, reply, d, ctx);
        return;
    }
    if (reply.m_callInfo.m_callType == XLA::XLA_CALL_TYPE_EMERGENCY) {
        AS_TRACE(5, "%s AS (%s) Set UCE_IND2_SET_AC_LONG_TERM_DENIAL for operator assisted or directory "
                    "assistance or emergency call. callType=(%d)", "LVL5:", asCtx(), reply.m_callInfo.m_callType);
        ctx->setStatusIndication2(kInd2LongTermDenial);
        if (getLegRealSignalingManagerType(0) == UCE_SIP_SM && setup->m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_EP) {
            OMM::OMMAPI::ommIncBGCFCounter(1, 3, 1);
            AS_TRACE(5, "AS(%s): BGCF OMM emergency counter pegged.", asCtx());
        } else {
            AS_TRACE(5, "AS(%s): Not a BGCF emergency call.", asCtx());
        }
    } else {
        AS_TRACE(5, "AS(%s): Not a BGCF emergency call.", asCtx());
    }
    // The limit is checked before a service starts or a response is raised. The check is told
    // whether this is an emergency call, and on true nothing more is done here.
    if (checkSessionLimitReached(reply.m_callInfo.m_callType == XLA::XLA_CALL_TYPE_EMERGENCY, d)) {
        AS_TRACE(5, "AS: routeResultProcessing(%s): Session Limit Reached: returning.", asCtx());
        return;
    }
    if (route != nullptr && route->getType() == XLA::XLA_ROUTE_SVC) {
        const int svcResult = startRouteService(*route, reply, d, ctx, setup, furtherTranslation);
        if (svcResult != 0) return;
    } else if (ctx->getOrigCalledAddress() != nullptr && !ctx->getOrigCalledAddress()->isNull()) {
        // From here on routeProcessing no longer replaces the stored original address.
        ctx->setOrigCalledAddressValid(true);
    } else {
        AS_TRACE(5, "%s AS (%s) Orig Called Party Address is empty, not setting valid", "LVL5:", asCtx());
    }
    // A reroute through a DID of the subscriber's site runs with the TIE A
    // service; without it basic rerouting is tried instead.
    bool basicRerouting = false;
    if (ctx->getReroutingNumber()[0] != '\0') {
        AS_TRACE(5, "AS (%s) - Advanced CAC Rerouting successful so start TIE A service.", asCtx());
        // The service may already run from an earlier round of the same reroute, so it is started
        // when it is not active. Failing to start it does not end the call.
        if (!asIsServiceActive(ctx, kSvcTieA) && d->start_service(kSvcTieA) != 0) {
            AS_TRACE(5, "AS (%s): could not start TIE A service so attempt Basic CAC Rerouting", asCtx());
            ctx->setRedirectionRerouteInd(false);
            ctx->clearBufferedRedirectionNumber();
            // This request takes the place of the routing response. Raising both would send the
            // SETUP on the new route while the basic reroute begins, hence the early return below.
            asRaise(d, EvUCEReleaseReqB, UCE_AS_MODEL_ID);
            basicRerouting = true;
        }
    }
    startDialledPrecedence(d, ctx, setup);
    if (basicRerouting) {
        AS_TRACE(5, "AS(%s): Do NOT raise Routing Response since Basic Rerouting will be attempted.", asCtx());
        return;
    }
    // The reply travels as plain bytes of this size, and the handler copies the same number of
    // bytes back out of the event.
    asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID, &reply, sizeof reply);
    ctx->setASstate(UCE_AS_ROUTE_PENDING);
}

// Stores the routes and the call information, has the SETUP sent and moves the associator to the
// state that fits the outcome. When the SETUP could not be sent and no intercept took the call,
// the lower half builds a release and sends it to the incoming half call and the media server.
int handle_UCERouteResponse_RoutePending(void* distributor, void* event)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    int32_t sipReasonId = -1;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return 0;
    }
    const int aKind = getLegRealSignalingManagerType(0);
    AS_TRACE(5, "AS (%s) event received - ROUTE RESPONSE in Route Pending", asCtx());
    // Routes given by the AIN SCP already stand in the context, so the event's reply is not read
    // and the stored list is used as it is.
    if (!ctx->checkStatusIndication(kInd1AinScpRoutes)) {
        static XLA::XlaTransReplyMsg reply;
        std::memcpy(&reply, static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event))->get_data(), sizeof reply);
        // The unregistered case comes before the return code, because such a call has a substitute
        // route and is meant to continue.
        if (ctx->checkStatusIndication3(kInd3SubUnregistered)) {
            AS_TRACE(5, "AS (%s) Unregistered Sub", asCtx());
        } else if (reply.m_returnCode != 0) {
            // The contact list of the B side's release may still offer another destination, so it
            // is asked before the failure is made final.
            if (rerouteOnSIPContactListRetranslationNeeded(d) || rerouteOnSIPContactListContinueListProcessing(d))
                return 0;
            processUnsuccessfulRouteResponse(reply.m_returnCode, &reply, ctx, d);
            return 0;
        }
        // During subscriber rerouting an answer with the same number of routes and the same first
        // route, by type and id, would send the call back to where it failed. The comparison has
        // to happen before setRoutingResults replaces the stored list.
        XLA::XlaRouteList* stored = ctx->getRoutingResults();
        if (ctx->checkStatusIndication3(kInd3SubRerouting) && stored != nullptr && stored->getNumRoutes() > 0 &&
            stored->getNumRoutes() == reply.m_routeList.getNumRoutes() && stored->getRoute(0) != nullptr &&
            reply.m_routeList.getRoute(0) != nullptr &&
            stored->getRoute(0)->getType() == reply.m_routeList.getRoute(0)->getType() &&
            stored->getRoute(0)->getId() == reply.m_routeList.getRoute(0)->getId()) {
            AS_TRACE(5, "AS:  we are looping, abort!");
            processUnsuccessfulRouteResponse(0, &reply, ctx, d);
            return 0;
        }
        const XLA::XlaCallInfo* info = ctx->getCallInfo();
        // Once a call is an emergency call it remains one: a later translation of another type
        // does not take that away, and send_setup_message still sets the emergency category.
        if (info != nullptr && info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY)
            reply.m_callInfo.m_callType = XLA::XLA_CALL_TYPE_EMERGENCY;
        markDialPlanInSetup(reply, setup);
        ctx->setRoutingResults(reply.m_routeList);
        ctx->setCallInfo(reply.m_callInfo);
        // Route numbers start at 1, so get_next_route moves from 0 to the first route of the new
        // list.
        ctx->setCurrentRoute(0);
    }
    // The contact-list mark is used up here. The ENUM mark is just read, since send_setup_message
    // still needs it to refuse a second ENUM route and clears it afterwards.
    int32_t typeOfReroute = UCE_REROUTE_NONE;
    if (ctx->checkStatusIndication2(kInd2ContactListReroute)) {
        typeOfReroute = UCE_REROUTE_SIP_CONTACT_LIST;
        ctx->clearStatusIndication2(kInd2ContactListReroute);
    } else if (ctx->checkStatusIndication3(kInd3IgnoreEnumRoute)) {
        typeOfReroute = UCE_REROUTE_ENUM_QUERY;
    }
    const int sent = send_setup_message(d, ctx, typeOfReroute, sipReasonId);
    AS_TRACE(5, "AS (%s) setupSent = %d", asCtx(), sent);
    switch (sent) {
    // The SETUP of a 3PCC call goes to the A side first, so there is no answer of a B side to wait
    // for and the associator becomes idle again.
    case 1: ctx->setASstate(aKind == UCE_3PCC_SM ? UCE_AS_IDLE : UCE_AS_ACM_PENDING); return 0;
    case 2: return 0;
    case 3: ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING); return 0;
    default: break;
    }
    // The mark tells that the requester's own phone cannot be reached. There is no translation
    // reply for this case, so null is passed; the called function allows for that.
    if (sent == 0 && aKind == UCE_3PCC_SM && ctx->checkStatusIndication3(kInd3Unregistered3pccA)) {
        AS_TRACE(5, "%s AS: Unreachable User detected for 3pcc on A-side", "LVL5:");
        processUnsuccessfulRouteResponse(XLA::XLA_RC_EP_NOT_REGISTERED, nullptr, ctx, d);
        return 0;
    }
    // Calls whose A side is CLCC, 3PCC or SRS get no intercept and go straight to the release
    // below.
    if (sent == 0 && aKind != UCE_CLCC_SM && aKind != UCE_3PCC_SM && aKind != UCE_SRS_SM) {
        const int r = handleInterceptForCode(d, UCE_AS_MODEL_ID, XLA::XLA_RC_FAILURE, &sipReasonId);
        if (r == 3) {
            ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
            return 0;
        }
        if (r == 2) {
            AS_TRACE(5, "AS(%s): call has been released by handleIntercept()", asCtx());
            return 0;
        }
    }
    static cUceRelease rel;
    // The value 482 is used when a SIP caller's contact-list tries are exhausted, the same cause
    // rerouteToNextContact writes into the release; other failures get 34.
    const int32_t cause =
        (!ctx->checkSIPRerouteOnContactListLoopControl() && sent == 0 && aKind == UCE_SIP_SM) ? 482 : 34;
    buildAsRelease(rel, 6, cause);
    // A reason of -1 means that none was given. The value and its presence bit are set together,
    // since a reader goes by the bit.
    if (sipReasonId != -1) {
        rel.m_sipReasonId = sipReasonId;
        rel.m_existingMsgParametersExt2 |= 0x1000;
    }
    asCount(&cUceStatistics::addNumCallsAbortForNoRouteAvailable);
    prepareForCallRelease(ctx, false);
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    setCDRAtRelease(rel, ctx);
    sendItsReleaseBEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    setASReleaseState(ctx, d);
    return 0;
}

namespace
{
// Connect address `to` from a host text and port: a literal IP address
// (type 0) or a domain name (type 1).
bool setConnectAddress(int32_t& type, cMsgHostAddressPort& to, const char* host, uint16_t port)
{
    // An IP literal is tried first, and a text that is none is taken as a domain name. When both
    // are refused the address is left initialised, without a port, and the type keeps its old
    // value.
    to.init();
    if (to.m_host.setHostAddress(host))
        type = 0;
    else if (to.m_host.setHostAddressDomainName(host))
        type = 1;
    else
        return false;
    to.setPort(port);
    return true;
}

// The redirection number of the B side's release (an E.164 number with
// digits) becomes the SETUP's called number; the SETUP's numbering plan
// stays. False when the release carries none.
bool redirectionNumberToCalled(const cUceRelease& rel, cUceSetup& setup)
{
    const sUceGenericAddressElement& number = rel.m_redirectionNumber;
    if ((rel.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER) == 0 ||
        number.m_addressType != UCE_ADDRESS_TYPE_E164 || number.m_e164.m_digits[0] == '\0')
        return false;
    sE164Address& called = setup.m_calledParty.m_e164;
    copyDigits(called.m_digits, sizeof called.m_digits, number.m_e164.m_digits);
    called.m_natureOfAddress = number.m_e164.m_natureOfAddress;
    called.m_uriFormat = number.m_e164.m_uriFormat;
    return true;
}

// The new address the B side's release names becomes the first connect
// address (its second address, when given, the second); a redirection
// number the release carries becomes the called number.
bool rerouteToNewAddress(cUceRWCallContext* ctx)
{
    cUceRelease* rel = nullptr;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr || ctx->getBufferedOutgoingSetupMsg(setup) != 0 ||
        setup == nullptr) {
        AS_TRACE(5, "AS (%s) NULL release MSG, cannot re-route", asCtx());
        return false;
    }
    // The redirection number is optional: without one the number already in the SETUP goes to the
    // new address. It is entered before the address is checked, so a false return below may leave
    // the called number changed.
    if (!redirectionNumberToCalled(*rel, *setup))
        AS_TRACE(5, "AS (%s) Redirection Number is not set for redirection reroute", asCtx());
    // The presence bit alone is not enough; the host has to be valid as well before the SETUP's
    // connect address is overwritten.
    if ((rel->m_existingMsgParameters & 0x800) == 0 || !rel->m_newDestinationAddress.m_host.isValid()) {
        AS_TRACE(5, "AS (%s) NEW IP is not set in Release, SIP re-route to new IP impossible", asCtx());
        return false;
    }
    // Types 0 and 1 are the literal address and the domain name, as setConnectAddress writes them;
    // the outgoing SETUP is given no other type here.
    if (rel->m_contactAddressType != 0 && rel->m_contactAddressType != 1) {
        AS_TRACE(5, "AS (%s) invalid ip type, SIP re-route to new IP impossible", asCtx());
        return false;
    }
    setup->m_connectAddressType = rel->m_contactAddressType;
    setup->m_connectAddress = rel->m_newDestinationAddress;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    {
        const std::string_view host = setup->m_connectAddress.m_host.getHostAddressText();
        AS_TRACE(5, "AS (%s): Dest id SIP EP, called DN %s, ip type %d, ip address %.*s, port %d", asCtx(),
                 setup->m_calledParty.m_e164.m_digits, setup->m_connectAddressType, static_cast<int>(host.size()),
                 host.data(), static_cast<int>(setup->m_connectAddress.m_port));
    }
    // The second address is optional. Without one the SETUP's flag is cleared, so that a second
    // address of the previous attempt does not go out with the new first one.
    if ((rel->m_existingMsgParametersExt & 0x400) != 0 && rel->m_secondContactAddress.m_host.isValid()) {
        setup->m_secondConnectAddressType = rel->m_secondContactAddressType;
        setup->m_secondConnectAddress = rel->m_secondContactAddress;
        setParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
        if (rel->m_secondContactAddressType == 0 || rel->m_secondContactAddressType == 1) {
            const std::string_view host = setup->m_secondConnectAddress.m_host.getHostAddressText();
            AS_TRACE(5, "AS (%s): 2nd IP address for re-route, ip type %d, ip address %.*s, port %d", asCtx(),
                     rel->m_secondContactAddressType, static_cast<int>(host.size()), host.data(),
                     static_cast<int>(setup->m_secondConnectAddress.m_port));
        } else {
            AS_TRACE(5, "AS (%s) invalid 2nd ip type %d for re-route", asCtx(), rel->m_secondContactAddressType);
        }
    } else {
        clearParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
        AS_TRACE(5, "AS (%s) 2nd IP is not set in Release for re-route", asCtx());
    }
    return true;
}

// What the contact list of the B side's release leaves to the walk.
enum class eContactStep { kStop, kSameRoute, kNextRoute };

// The next untried contact of the release's list becomes the called party
// and the connect address (the redirection number, when the release has
// one, before the first contact); the list's index counts the contacts
// tried. A used-up list ends the walk, or, when the release allows it,
// goes on with the next route of the translation.
eContactStep rerouteToNextContact(cUceRWCallContext* ctx)
{
    cUceRelease* rel = nullptr;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr || ctx->getBufferedOutgoingSetupMsg(setup) != 0 ||
        setup == nullptr) {
        AS_TRACE(5, "AS (%s) NULL release MSG, can not re-route on contact list", asCtx());
        return eContactStep::kStop;
    }
    if ((rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) == 0) {
        AS_TRACE(5, "AS (%s) Contact list not present in release MSG, can not re-route on contact list", asCtx());
        return eContactStep::kStop;
    }
    AS_TRACE(5, "AS(%s) SIP contact list is present.", asCtx());
    if (rel->m_contactListIndex < 5 && rel->m_contactList[rel->m_contactListIndex].m_reTranslation != 0)
        AS_TRACE(5, "AS(%s) SIP contact list current entry indicates re-translation, but shouldn't at this point!.",
                 asCtx());
    // An index of 5 passes: it is what remains after the fifth contact was tried, and the check
    // for a used-up list below catches it before the array is read. With the count at most 5, an
    // index that gets past both checks is at most 4.
    if (rel->m_contactListIndex > 5 || rel->m_contactCount > 5) {
        AS_TRACE(5, "AS(%s) SIP contact list invalid current index (%d) or number of contacts (%d).  Max is: %d.",
                 asCtx(), rel->m_contactListIndex, rel->m_contactCount, 5);
        return eContactStep::kStop;
    }
    // When the allowed consecutive tries are used up the walk stops, even with contacts left.
    // Cause 482 is written to the buffered release and to the one being processed, so that both
    // tell the same.
    if (!ctx->checkSIPRerouteOnContactListLoopControl()) {
        AS_TRACE(5, "AS(%s): SIP RROCL consecutive allowed reroute tries exhausted.", asCtx());
        rel->m_causeValue = 482;
        rel->m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        overwriteCurrentRelease(*rel);
        return eContactStep::kStop;
    }
    if (rel->m_contactListIndex >= rel->m_contactCount) {
        AS_TRACE(5, "AS (%s): SIP re-route on contact list exhausted contact count(%d) rerouteindex(%d)", asCtx(),
                 rel->m_contactCount, rel->m_contactListIndex);
        // This bit in the release decides between ending with cause 34 and going on with the
        // translation's next route.
        if ((rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO) == 0) {
            rel->m_causeValue = 34;
            rel->m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            overwriteCurrentRelease(*rel);
            return eContactStep::kStop;
        }
        setup->m_existingMsgParametersExt2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO);
        // The next route is allowed up to a reroute count of 6; with 7 the walk stops although
        // routes may be left.
        if (ctx->getRerouteCount() > kMaxReroutes) {
            AS_TRACE(5, "AS (%s) Maximum re-route attempts (%d) made.", asCtx(), kMaxReroutes);
            return eContactStep::kStop;
        }
        return eContactStep::kNextRoute;
    }
    const sUceContactEntry& entry = rel->m_contactList[rel->m_contactListIndex];
    const sUceSipUrlAddress& url = entry.m_address.m_url;
    // The host field may be filled to its last byte, so it is copied into a zeroed buffer one byte
    // longer, which leaves the text terminated.
    char host[sizeof url.m_host + 1] = {};
    std::memcpy(host, url.m_host, sizeof url.m_host);
    // A contact without a port keeps none: B's side takes its transport's.
    const auto port = static_cast<uint16_t>(url.m_port > 0 && url.m_port <= 0xFFFF ? url.m_port : 0);
    // An unusable host ends the walk with the index unchanged; the contacts after it are not
    // tried.
    if (!setConnectAddress(setup->m_connectAddressType, setup->m_connectAddress, host, port)) {
        AS_TRACE(5, "AS (%s) contact %d has no usable host", asCtx(), rel->m_contactListIndex + 1);
        return eContactStep::kStop;
    }
    // For the first contact a redirection number in the release wins, and the contact supplies the
    // connect address alone. From the second contact on the index is not 0, so the number is not
    // looked at and the contact's address becomes the called party.
    if (rel->m_contactListIndex != 0 || !redirectionNumberToCalled(*rel, *setup)) {
        setup->m_calledParty = entry.m_address;
        AS_TRACE(5, "AS (%s): 3xx handling on No Retranslation -  Copying the contact header index %d into called "
                    "party field", asCtx(), rel->m_contactListIndex);
    }
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    // A contact names one host. A second address left from an earlier attempt would belong to
    // another destination.
    clearParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
    // Raised after the entry was used: with three contacts the index is 1 after the first try, and
    // the list is used up once it is 3.
    ++rel->m_contactListIndex;
    return eContactStep::kSameRoute;
}

// A used-up contact list goes on with the next route: the release's list is
// dropped (the RELEASE being processed loses it too), a reroute to the next
// route is marked pending and the contact-list marks are cleared.
void abandonContactList(cUceRWCallContext* ctx)
{
    AS_TRACE(5, "AS (%s) RROCL ABORT: use next available route", asCtx());
    cUceRelease* rel = nullptr;
    if (ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr) {
        // The release is changed and passed on before the buffer is cleared below, because rel
        // refers to the buffered message.
        rel->m_existingMsgParametersExt2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_CONTACT_LIST);
        overwriteCurrentRelease(*rel);
    }
    // setupRouteEndpoint finds this mark, clears it and treats the attempt as a next-route
    // reroute, so the contacts of the new route are looked up.
    ctx->setStatusIndication2(0x100000000ull);
    ctx->clearBufferedReleaseMsg();
    ctx->clearStatusIndication2(0x40000 | 0x80000 | 0x100000 | 0x200000);
}
} // namespace

// Counts the attempt, moves to the route that fits the reroute type and stores its number as the
// current one. Null means that there is no list or SETUP, that a limit is reached, or that nothing
// is left to try. The count may already be raised when null is returned, so setupGetRoutingData
// takes one back where the selection is not used.
XLA::XlaRoute* get_next_route(int32_t typeOfReroute, int32_t* /*sipReasonId*/)
{
    cUceRWCallContext* ctx = UceRWcontext;
    XLA::XlaRouteList* list = ctx->getRoutingResults();
    if (list == nullptr) return nullptr;
    int current = ctx->getCurrentRoute();
    // Trying the contacts of one list counts as one reroute.
    cUceRelease* kept = nullptr;
    const bool listContinues = ctx->getBufferedReleaseMsg(kept) == 0 && kept != nullptr &&
                               (kept->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) != 0 &&
                               kept->m_sipReRouteInd == SIP_REROUTE_CONTACT_LIST &&
                               (kept->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) != 0;
    // The ENUM result's route is not another attempt: it is not counted.
    if (typeOfReroute != UCE_REROUTE_ENUM_QUERY) {
        const int count = ctx->getRerouteCount() + (listContinues ? 0 : 1);
        ctx->setRerouteCount(static_cast<uint16_t>(count));
        AS_TRACE(5, "AS (%s) re-route count = %d. Type of Re-Route: %d", asCtx(), count, typeOfReroute);
        const bool unlimited = typeOfReroute == UCE_REROUTE_NEXT_ROUTE || typeOfReroute == UCE_REROUTE_SIP_CONTACT_LIST;
        if (count > kMaxReroutes && !unlimited) {
            if (typeOfReroute != UCE_REROUTE_IP_TRUNK) {
                AS_TRACE(5, "AS (%s) Maximum re-route attempts (%d) made.", asCtx(), kMaxReroutes);
                return nullptr;
            }
            // A reroute over a trunk's addresses passes the limit of 6 and goes on up to 32; a
            // count of 33 ends it.
            if (count > kMaxTrunkReroutes) {
                AS_TRACE(5, "AS (%s) Maximum re-route attempts (%d) made for reroute IP for NNI", asCtx(),
                         kMaxTrunkReroutes);
                return nullptr;
            }
        }
    }
    AS_TRACE(5, "AS (%s) re-route type = %d. number of routes = %d, Current Route Number = %d", asCtx(),
             typeOfReroute, list->getNumRoutes(), current);
    {
        cUceSetup* setup = nullptr;
        // A route is of no use without a SETUP to send, so this is checked before the current
        // route changes. The reroute types that edit the SETUP fetch it again themselves.
        if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
            AS_TRACE(5, "AS (%s) NULL setup in context(get_next_route)", asCtx());
            return nullptr;
        }
    }
    // Types that go to another route raise current. Types that try another address for the same
    // destination leave it and change the SETUP instead, so the same route comes back with a new
    // connect address.
    switch (typeOfReroute) {
    case UCE_REROUTE_NONE:
    case UCE_REROUTE_NEXT_ROUTE:
        ++current;
        // setupGetRoutingData compares this count with the highest number of selectable routes.
        // The route of an ENUM result does not add to it.
        ctx->setSelectedRoutesCount(ctx->getSelectedRoutesCount() + 1);
        AS_TRACE(5, "AS (%s) Use the next available route", asCtx());
        break;
    case UCE_REROUTE_ENUM_QUERY:
        ++current;
        AS_TRACE(5, "AS: SIP reroute due to ENUM QUERY");
        break;
    case UCE_REROUTE_SIP_NEW_IP:
        AS_TRACE(5, "AS (%s) SIP re-route on new IP", asCtx());
        if (!rerouteToNewAddress(ctx)) return nullptr;
        break;
    case UCE_REROUTE_SIP_CONTACT_LIST:
        AS_TRACE(5, "AS (%s) SIP re-route on contact list", asCtx());
        // The mark is used up here, so the next failure goes back to the list and takes its
        // following entry.
        if (ctx->checkStatusIndication2(kInd2RetranslatedContactTried)) {
            // The contact was translated by the engine: its route is the one
            // that translation gave, not the list's next entry.
            AS_TRACE(5, "AS (%s) SIP re-route on contact list retranslation in progress.  Skip list processing.",
                     asCtx());
            cUceSetup* setup = nullptr;
            if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr)
                clearParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
            ctx->clearStatusIndication2(kInd2RetranslatedContactTried);
            break;
        }
        switch (rerouteToNextContact(ctx)) {
        case eContactStep::kStop: return nullptr;
        case eContactStep::kSameRoute: break;
        case eContactStep::kNextRoute:
            ++current;
            abandonContactList(ctx);
            break;
        }
        break;
    default: AS_TRACE(5, "AS(%s): internal error: invalid typeOfReroute = %d", asCtx(), typeOfReroute); break;
    }
    // Valid numbers run from 1 to the number of routes. The lower bound catches a reroute on the
    // same route before one was chosen, when current is still 0. The stored route number does not
    // change on this return.
    if (current < 1 || current > list->getNumRoutes()) {
        AS_TRACE(5, "AS (%s) All Routes Attempted. currentRouteNumber = %d, Number of routes in list = %d", asCtx(),
                 current, list->getNumRoutes());
        return nullptr;
    }
    ctx->setCurrentRoute(static_cast<uint16_t>(current));
    XLA::XlaRoute* route = list->getRoute(current - 1);
    AS_TRACE(5, "AS (%s) currentRouteNumber = %d, pRoutingData = %p", asCtx(), current, static_cast<void*>(route));
    return route;
}

// Gets the route for the next attempt and settles what happens without one. It returns 1 with a
// route and 0 when the caller has to deal with the failure; otherwise it returns the result of the
// intercept request. A used-up full list is replaced by further routes of the same destination
// where there are more.
int setupGetRoutingData(UceDistributor* d, XLA::XlaRoute*& route, cUceSetup* setup, cUceRWCallContext* ctx,
                        int32_t& sipReasonId, int32_t& typeOfReroute)
{
    AS_TRACE(5, "AS:  setupGetRoutingData");
    // Remembered from before the selection, which changes the current route. The range check below
    // needs the old number, or 0 once a new list has been fetched.
    int remembered = ctx->getCurrentRoute();
    route = get_next_route(typeOfReroute, &sipReasonId);
    if (typeOfReroute == UCE_REROUTE_NEXT_ROUTE) {
        // A public-safety answering point may try every route it has.
        int32_t maxRoutes = 3;
        // Outside that mode the limit is 3 unless the configured parameter supplies another value.
        if (UceEsrpMode != nullptr && UceEsrpMode->getEmergencyMode() == E911_MODE_PSAP)
            maxRoutes = 64;
        else if (UceParameterManagement != nullptr)
            UceParameterManagement->getParameterIntegerValue("Quv/Main/MaximumSelectableRoutes", maxRoutes);
        // The route just selected is already counted, so with a limit of 3 the fourth selection is
        // refused. The reroute count gives back the attempt that will not be made.
        if (ctx->getSelectedRoutesCount() > maxRoutes) {
            if (ctx->getRerouteCount() > 0) ctx->setRerouteCount(ctx->getRerouteCount() - 1);
            AS_TRACE(5, "AS (%s): selectedRoutesCount > max_selectable_routes", asCtx());
            return 0;
        }
        XLA::XlaRouteList* list = ctx->getRoutingResults();
        XLA::XlaTransResult* dest = ctx->getXlaDestination();
        // A list filled to XLA_MAX_ROUTES may have been cut off, so the destination can have more
        // routes. A shorter list was complete, and asking again would bring nothing new.
        if (route == nullptr && dest != nullptr && dest->m_destType != -1 && list != nullptr &&
            list->getNumRoutes() == XLA::XLA_MAX_ROUTES) {
            XLA::XlaTransResult fresh;
            XLA::XlaRouteList more;
            // The index tells the library how many routes were delivered so far. It is stored back
            // after a successful call, so that the next extension continues behind the new set.
            auto index = static_cast<uint32_t>(ctx->getTotalRoutingIndex());
            const XLA::XlaOrigInfo* orig = ctx->getLastOrigInfo();
            if (orig != nullptr &&
                XLA::XlaDest::vtlGetRoutelist(ctx->getCallInfo(), *orig, fresh, more, dest->m_destType,
                                              dest->m_destKey, index) == 0 &&
                more.getNumRoutes() > 0) {
                AS_TRACE(5, "AS: New route set found for destination");
                ctx->setTotalRoutingIndex(static_cast<int32_t>(index));
                ctx->setRoutingResults(more);
                // The new list starts at its first route. The failed selection is taken out of
                // both counts before get_next_route counts again: a reroute count of 7 goes to 6
                // and returns to 7, so fetching the list costs no attempt.
                ctx->setCurrentRoute(0);
                if (ctx->getRerouteCount() > 0) ctx->setRerouteCount(ctx->getRerouteCount() - 1);
                if (ctx->getSelectedRoutesCount() > 0) ctx->setSelectedRoutesCount(ctx->getSelectedRoutesCount() - 1);
                route = get_next_route(UCE_REROUTE_NEXT_ROUTE, &sipReasonId);
                remembered = 0;
            }
        }
    }
    // Read again, because the list may have been replaced above.
    XLA::XlaRouteList* list = ctx->getRoutingResults();
    const int numRoutes = list != nullptr ? list->getNumRoutes() : 0;
    if (remembered > numRoutes) {
        AS_TRACE(5, "AS (%s): currentRouteNumber > numberOfRoutes", asCtx());
        return 0;
    }
    AS_TRACE(5, "AS (%s): currentRouteNumber: <%d>  numberOfRoute:<%d>rerouteCounter: <%d>", asCtx(), remembered,
             numRoutes, ctx->getRerouteCount());
    if (route != nullptr) return 1;
    AS_TRACE(5, "AS (%s): pRoutingData = NULL", asCtx());
    // A contact list that came to its end asks for no intercept here; 0 leaves that decision to
    // the caller.
    if (typeOfReroute == UCE_REROUTE_SIP_CONTACT_LIST) return 0;
    if (!ctx->checkStatusIndication3(kCoInd3SecondRouteList)) {
        // The translation allows a second route list: the called party
        // becomes the number last translated and the list is asked for.
        const XLA::XlaCallInfo* info = ctx->getCallInfo();
        if (info != nullptr && (info->m_attributes & kRdSecondListAllowed) != 0) {
            const sUceGenericAddressElement* last = ctx->getLastTranslatedAddress();
            if (setup != nullptr && last != nullptr) {
                std::snprintf(setup->m_calledParty.m_e164.m_digits, sizeof setup->m_calledParty.m_e164.m_digits,
                              "%.31s", last->m_e164.m_digits);
                setup->m_calledParty.m_e164.m_natureOfAddress = 0;
            }
            return 0;
        }
        // For a B side that is a one-number device the attributes in the service data decide,
        // tested with the same two bits as the call information.
        if (ctx->checkStatusIndication3(kEpInd3OndBSide)) {
            cServicesContext* services = nullptr;
            if (ctx->getServicesContext(services) == 0 && services != nullptr) {
                sOnsPcData ons;
                services->getOnsPcData(ons);
                if ((ons.m_attributes & kRdSecondListAllowed) != 0) {
                    AS_TRACE(5, "AS(%s) OND rerouting is allowed.", asCtx());
                    return 0;
                }
                AS_TRACE(5, "AS(%s) OND rerouting is not allowed.", asCtx());
            } else {
                AS_TRACE(5, "AS(%s) Bad Service Context, No updates made", asCtx());
            }
        }
    }
    AS_TRACE(5, "AS:  Determine if CAC-Restricted Release");
    cUceRelease* buffered = nullptr;
    if (ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr &&
        (buffered->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL) != 0) {
        // Rerouting around the bandwidth refusal takes the call over.
        AS_TRACE(5, "AS:  CAC-Restricted Release");
        return 0;
    }
    const int aKind = getLegRealSignalingManagerType(0);
    // Such A sides get no intercept, and for a next-route reroute the caller decides what follows,
    // so 0 is returned before the intercepts below.
    if (aKind == UCE_CLCC_SM || aKind == UCE_3PCC_SM || aKind == UCE_SRS_SM || typeOfReroute == UCE_REROUTE_NEXT_ROUTE)
        return 0;
    // A redirection that found no route has an intercept of its own, which goes before the general
    // ones.
    if (ctx->getRedirectionRerouteInd()) return handleIntercept(d, UCE_AS_MODEL_ID, kRdInterceptLoop, &sipReasonId);
    // When routes existed and were all used up the caller hears that they are busy, with SIP
    // reason 1000; an empty list is reported as no route found.
    const int32_t code = numRoutes > 0 ? XLA::XLA_RC_ALL_ROUTES_BUSY : XLA::XLA_RC_NO_ROUTES;
    if (code == XLA::XLA_RC_ALL_ROUTES_BUSY) sipReasonId = 1000;
    return handleInterceptForCode(d, UCE_AS_MODEL_ID, code, &sipReasonId);
}

// Sets the release cause for a translation code and counts the aborted call. Code 13 gives cause
// 34 and counts as no trunk available; code 21 gives cause 20 and counts as no route available. A
// code without a case keeps the temporary-failure cause.
void mapRouteResponseToCause(int32_t code, cUceRelease& rel)
{
    int32_t cause = UCE_CAUSE_TEMPORARY_FAILURE;
    // A pointer to the counter, which a case may exchange. The single asCount at the end then
    // counts each call once, whichever case was taken.
    int (cUceStatistics::*counter)() = &cUceStatistics::addNumCallsAbortForNoRouteAvailable;
    switch (code) {
    case 1: AS_TRACE(5, "AS:  Routing error %d => Unspecified Failure", code); break;
    case 2: AS_TRACE(5, "AS:  Routing error %d => Unspecified Error", code); break;
    case 3:
    case 16:
    case 19:
        AS_TRACE(5, "AS:  Routing error %d => Invalid Address, or Format or misdialing, or unallocated", code);
        cause = 1;
        break;
    case 4:
    case 5: cause = 28; break;
    case 13:
        AS_TRACE(5, "AS:  Routing error %d => All Routes Busy", code);
        cause = 34;
        counter = &cUceStatistics::addNumCallsAbortForNoTrunkAvailable;
        break;
    case 14:
        AS_TRACE(5, "AS:  Routing error %d => No Routes Found", code);
        cause = 3;
        break;
    case 17:
        AS_TRACE(5, "AS:  Routing error %d => DN disconnected", code);
        cause = 22;
        break;
    case 21:
        AS_TRACE(5, "AS:  Routing error %d => Endpoint is not registered with the switch or network", code);
        cause = 20;
        break;
    default: AS_TRACE(5, "AS:  Routing error %d => Unknown (switch default) Error", code); break;
    }
    rel.m_causeValue = cause;
    asCount(counter);
}

// The treatment of a call that found no route. The order is the priority: a waiting hunt group,
// the intercept number after a phone's forwarding, a reroute in progress, an intercept, and last a
// release with the mapped cause. A step that takes the call over returns at once. The reply may be
// null.
void processUnsuccessfulRouteResponse(int32_t code, XLA::XlaTransReplyMsg* reply, cUceRWCallContext* ctx,
                                      UceDistributor* d)
{
    AS_TRACE(5, "AS (%s) Routing was not successful, XLA RC = %d", asCtx(), code);
    // Codes 3 and 5 are left out of the denial mark and the memory-slot update. Other codes, among
    // them the 0 passed for a rerouting loop, have both done.
    if (code != 3 && code != 5) {
        ctx->setStatusIndication2(kInd2LongTermDenial);
        svcUtility::updateSubsMemorySlots(false, true, 0, false);
    }
    ctx->updRouteResponse(static_cast<XLA::XlaReturnCode>(code));
    AS_TRACE(5, "AS(%s):  Routing was not successful, RoutingRsp Attrib:[%x]", asCtx(),
             reply != nullptr ? reply->m_routingAttributes : 0u);
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return;
    }
    if (ctx->checkStatusIndication3(kRrInd3MlhgReroute)) {
        // The hunt-group service takes the B side's release and hunts on.
        AS_TRACE(5, "AS (%s) MLHG Reroute is Pending so raise Release B to OTS (to be intercepted by MLHG service)",
                 asCtx());
        AS_TRACE(5, "AS (%s) Send Release B to OTS", asCtx());
        releaseBForRehunt(d, ctx, true);
        return;
    }
    if (ctx->checkStatusIndication3(kInd3PhoneCfda)) {
        AS_TRACE(5, "AS (%s)  302cfda had happenend, so need to send to intercept DN", asCtx());
        // The static message still holds what an earlier call put in, so it is either overwritten
        // by the buffered release or renewed before use.
        static cUceRelease toOts;
        cUceRelease* kept = nullptr;
        if (ctx->getBufferedReleaseMsg(kept) == 0 && kept != nullptr)
            toOts = *kept;
        else
            uceRenew(toOts);
        toOts.m_smType = 0;
        // Cleared before the intercept number is tried: if its translation fails as well, the call
        // must not come back to this step and go round.
        ctx->clearStatusIndication3(kInd3PhoneCfda);
        // On success the event raised next has the intercept number translated like a dialled one.
        // On false the call falls through to the general treatment.
        if (redirectToInterceptNumber(d, setup, toOts, 11, false)) {
            asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
            return;
        }
    }
    // A failed reroute gets no intercept of its own; the release ends the attempt.
    if (ctx->checkStatusIndication3(kInd3SubRerouting) || ctx->checkStatusIndication3(0x10000000000000ull)) {
        SendRelease(d, ctx);
        return;
    }
    static cUceRelease rel;
    int32_t sipReasonId = -1;
    const int aKind = getLegRealSignalingManagerType(0);
    if (aKind != UCE_CLCC_SM && aKind != UCE_3PCC_SM && aKind != UCE_SRS_SM) {
        const XLA::XlaRoute* first = reply != nullptr ? reply->m_routeList.getRoute(0) : nullptr;
        const bool interceptRoute = first != nullptr && first->getType() == XLA::XLA_ROUTE_INTERCEPT;
        int r = 0;
        if (interceptRoute) {
            // An intercept route plays its own variables.
            AS_TRACE(5, "AS (%s) Route type is Intercept %d", asCtx(), first->getId());
            r = requestRouteIntercept(d, *first, &sipReasonId);
        } else {
            if (reply == nullptr || reply->m_routeList.getNumRoutes() < 1)
                AS_TRACE(5, "AS (%s) empty route list", asCtx());
            else if (first == nullptr)
                AS_TRACE(5, "AS (%s) The first route object is NULL", asCtx());
            else
                AS_TRACE(5, "AS (%s) Route type is not Intercept (%d)", asCtx(), first->getType());
            // Three choices in order of precedence: 242 for a call marked by routingUnsuccessful,
            // the redirection intercept while a redirection is pending, and otherwise the
            // intercept that belongs to the code.
            if (ctx->checkStatusIndication2(0x1000000000000ull))
                r = handleIntercept(d, UCE_AS_MODEL_ID, 242, &sipReasonId);
            else if (ctx->getRedirectionRerouteInd())
                r = handleIntercept(d, UCE_AS_MODEL_ID, kRdInterceptLoop, &sipReasonId);
            else
                r = handleInterceptForCode(d, UCE_AS_MODEL_ID, code, &sipReasonId);
        }
        // The intercept is playing, so nothing is released yet. The release with its mapped cause
        // is built, recorded and buffered now, to be at hand when the media server has finished.
        if (r == 3) {
            buildAsRelease(rel, 6, UCE_CAUSE_TEMPORARY_FAILURE);
            mapRouteResponseToCause(code, rel);
            setCDRAtRelease(rel, ctx);
            ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
            ctx->setStatusIndication(0x4000);
            ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
            asPutBack(d);
            return;
        }
        if (r == 2) {
            AS_TRACE(5, "AS (%s) call is being released", asCtx());
            return;
        }
        // The intercept route's request traced its own outcome.
        if (!interceptRoute) {
            if (r == 5)
                AS_TRACE(5, "AS (%s) the Intercept has treatmentType=XLA_TRT_RELCALL, sipReasonId=%d", asCtx(),
                         sipReasonId);
            else
                AS_TRACE(5, "AS (%s) handleIntercept() returned invalid code = %d", asCtx(), r);
        }
    }
    AS_TRACE(5, "AS (%s) cannot route to an intercept, map RC to cause and release", asCtx());
    buildAsRelease(rel, 6, UCE_CAUSE_TEMPORARY_FAILURE);
    // The cause given to buildAsRelease is a placeholder that this call replaces; the abort is
    // counted here too.
    mapRouteResponseToCause(code, rel);
    if (sipReasonId != -1) {
        rel.m_sipReasonId = sipReasonId;
        rel.m_existingMsgParametersExt2 |= 0x1000;
    }
    AS_TRACE(5, "AS (%s) The mapped cause value = %d", asCtx(), rel.m_causeValue);
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    AS_TRACE(5, "AS (%s) Send Release B to ITS", asCtx());
    releaseTowardsA(ctx, d, rel, EvUCEReleaseA);
}

namespace
{
// The record's egress endpoint text up to its first comma (a text may name
// several gateways), at most 48 characters.
std::string egressUpToComma(const char* text)
{
    // The length is limited first, so a comma behind the 48th character is not seen and a field
    // without a terminator is not read past that point. The text gw1,gw2 gives gw1; without a
    // comma the whole limited text is returned.
    const std::size_t n = ::strnlen(text, 48);
    const char* comma = static_cast<const char*>(std::memchr(text, ',', n));
    if (comma == nullptr) return std::string(text, n);
    AS_TRACE(3, "CDR - Comma found in strncpyCommaFilter(), length=%u, string='%.*s'", 48u, static_cast<int>(n), text);
    return std::string(text, static_cast<std::size_t>(comma - text));
}

// A one-number call: a side is marked a one-number device, or the called
// number's one-number service is active.
bool onsActive(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    // With the device marks the answer is known without reading any service data.
    if (ctx->checkStatusIndication3(kEpInd3OndASide | kEpInd3OndBSide)) return true;
    char called[32] = {};
    // A called number without a 10-digit form cannot be looked up and counts as no one-number
    // call.
    if (!svcUtility::get10DigitCalledPartyNumber(setup, called, sizeof called)) {
        AS_TRACE(5, "AS (%s): get10DigitCalledPartyNumber Failed", asCtx());
        return false;
    }
    SDAL::sOndSvcData ons;
    copyDigits(ons.m_hdr.m_dn, sizeof ons.m_hdr.m_dn, called);
    ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    // The record is found by number and service together. A read that fails counts as inactive,
    // the same as a service that is switched off.
    return SDAL::SdalSvcDataModifier::readServiceData(&ons, sizeof ons, 0) == SDAL::SDAL_OK &&
           ons.m_status == SDAL::SDAL_ONS_STATUS_ACTIVE;
}
} // namespace

// Fills the SETUP for an endpoint route: the endpoint, the record's egress side, the connect
// addresses, the leg's signalling manager, and last the account check of the called number. A
// result of 1 lets the SETUP go out; another value stops it and goes back to the caller. The
// reroute type may be changed for the caller as well.
int setupRouteEndpoint(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaEndpointRoute* route,
                       int32_t& typeOfReroute, int32_t aSideKind, int32_t sipReasonId)
{
    setup->m_accountAuth = route->m_accountAuth;
    setup->m_endpointProfileId = route->m_epId != 0 ? route->m_profileId : 0;
    setup->m_endPointId = route->m_epId;
    AS_TRACE(5, "m_endPointId = %d", setup->m_endPointId);
    setParam(*setup, UCE_MSGPARAM_EXT1_ENDPOINT_ID);
    // abandonContactList set this when a used-up list gave way to the next route. Without the
    // change of type the lookup below would be skipped as for a contact, and the last contact's
    // address would stay in the SETUP.
    if (ctx->checkStatusIndication2(0x100000000ull)) {
        ctx->clearStatusIndication2(0x100000000ull);
        typeOfReroute = UCE_REROUTE_NEXT_ROUTE;
    }
    if (setup->m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_EP) {
        // The egress endpoint is written once per call, again on a forwarding,
        // a one-number call or a reroute to another address.
        const std::string egress = egressUpToComma(ctx->getCDR().getEgressSIPEndpoint());
        const bool ons = onsActive(ctx, setup);
        AS_TRACE(5, "AS (%s): ONS is %sactive on this call", asCtx(), ons ? "" : "not ");
        if (ctx->isInitiatedViaFwd()) AS_TRACE(5, "AS (%s): InterworkedForwarding", asCtx());
        if (egress.empty() || ons || ctx->isInitiatedViaFwd()) {
            AS_TRACE(5, "AS (%s): FRN1874 accountAuth is BASED_ON_EP", asCtx());
            updateCDR_Ingress_Egress(setup, ctx, false, true);
        } else if (typeOfReroute == UCE_REROUTE_SIP_NEW_IP || typeOfReroute == UCE_REROUTE_NEXT_ROUTE ||
                   typeOfReroute == UCE_REROUTE_IP_TRUNK) {
            AS_TRACE(5, "AS (%s): FRN1874 accountAuth is BASED_ON_EP, sip reroute", asCtx());
            updateCDR_Ingress_Egress(setup, ctx, false, true);
        } else {
            const UscCDR& cdr = ctx->getCDR();
            AS_TRACE(5, "AS FRN1874:  This uceSetup already processed Egress/Ingress for GID= %d and TID= %d and Egress= %s",
                     cdr.getGlobalCallIDSequence(), cdr.getGlobalThreadIDSequence(), egress.c_str());
        }
    }
    // An unregistered B has no contacts to look up, so just the signalling manager and the alias
    // are set for its leg.
    if (!ctx->checkStatusIndication3(kInd3SubUnregistered)) {
        XLA::XlaContactListReqMsg request;
        copyDigits(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
        request.m_epId = route->m_epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        if (XLA::xlaGetContactList(request, reply) != 1) {
            AS_TRACE(5, "AS (%s): SIP EP xlaGetContactList Failure with epId=%d", asCtx(), route->m_epId);
            return 0;
        }
        // For a new address or a listed contact get_next_route has already written the connect
        // address, and the contacts found here must not replace it. A reroute over a trunk's
        // addresses is treated in the same way.
        if (typeOfReroute != UCE_REROUTE_SIP_NEW_IP && typeOfReroute != UCE_REROUTE_SIP_CONTACT_LIST &&
            typeOfReroute != UCE_REROUTE_IP_TRUNK) {
            if (reply.m_numContacts >= 1) {
                const XLA::XlaContact& first = reply.m_contacts[0];
                setup->m_connectAddressType = 1;
                setup->m_connectAddress.init();
                // The second call runs when the first refuses the text, so a contact given as a
                // literal address is accepted too.
                setup->m_connectAddress.m_host.setHostAddressDomainName(first.m_host) ||
                    setup->m_connectAddress.m_host.setHostAddress(first.m_host);
                setup->m_connectAddress.setPort(first.m_port);
                setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
                AS_TRACE(5, "AS: contactAttr=%x", first.m_contactAttrs);
                AS_TRACE(5, "AS (%s): trying to use second contact", asCtx());
                if (reply.m_numContacts >= 2) {
                    const XLA::XlaContact& second = reply.m_contacts[1];
                    setup->m_secondConnectAddressType = 1;
                    setup->m_secondConnectAddress.init();
                    setup->m_secondConnectAddress.m_host.setHostAddressDomainName(second.m_host) ||
                        setup->m_secondConnectAddress.m_host.setHostAddress(second.m_host);
                    setup->m_secondConnectAddress.setPort(second.m_port);
                    setParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
                    AS_TRACE(5, "AS (%s): second address: type %s,  %s,  %u", asCtx(), "IP_DOMAIN_NAME",
                             second.m_host, static_cast<unsigned>(second.m_port));
                } else {
                    // This endpoint has one contact, so a second address from an earlier attempt
                    // is withdrawn.
                    clearParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
                    AS_TRACE(5, "AS (%s): 2nd connect address is not set", asCtx());
                }
            } else if (route->m_epId != 0) {
                AS_TRACE(5, "AS (%s): xlaRepMsg.contactList.getNum returns %d", asCtx(), reply.m_numContacts);
                // The first leg of an application's call goes to the
                // requester's own phone (the incoming half call is still
                // idle): a phone without a contact cannot be reached, which
                // the requester is told as for a phone that must register
                // and has not.
                if (aSideKind == UCE_3PCC_SM && ctx->getITSstate() == 0)
                    ctx->setStatusIndication3(kInd3Unregistered3pccA);
                return 0;
            }
        } else {
            // Goes past the check of the endpoint kind and the choice of the signalling manager,
            // so the leg keeps what it has; the account check still applies.
            goto accountCheck;
        }
        if (route->m_epKind != XLA::XLA_EP_TYPE_SUBSCRIBER && route->m_epKind != XLA::XLA_EP_TYPE_TRUNK) {
            AS_TRACE(5, "AS (%s): Unknow EP type=%d", asCtx(), route->m_epKind);
            return 0;
        }
        // A 3PCC SETUP goes to the A side, so leg 0 becomes the SIP leg. The alias is chosen
        // first, because uceAsSetUagateAlias goes by the A side's kind, which the next step
        // changes to SIP.
        if (aSideKind == UCE_3PCC_SM) {
            uceAsSetUagateAlias();
            ctx->setLegSignalingManagerType(0, UCE_SIP_SM);
        } else {
            ctx->setLegSignalingManagerType(1, UCE_SIP_SM);
            uceAsSetUagateAlias();
        }
        AS_TRACE(5, "AS (%s): epRoute->attrs=%d, typeOfReroute=%d", asCtx(), route->m_epAttributes[0], typeOfReroute);
    } else {
        ctx->setLegSignalingManagerType(1, UCE_SIP_SM);
        uceAsSetUagateAlias();
    }
accountCheck:
    // The account is looked up by subscriber number, so an address of another type goes out
    // without this check.
    if (setup->m_calledParty.m_addressType != UCE_ADDRESS_TYPE_E164) return 1;
    {
        char called[32] = {};
        if (!svcUtility::get10DigitCalledPartyNumber(setup, called, sizeof called)) return 1;
        RSS::SubscriberSvc rec;
        copyDigits(rec.m_SubscriberID, sizeof rec.m_SubscriberID, called);
        AS_TRACE(5, "AS (%s) check account status of B-side Sub using E164 address (%s)  from translation", asCtx(),
                 rec.m_SubscriberID);
        // An unreadable account counts as active: most called numbers are no
        // subscribers of this switch.
        if (uceReadSubscriber(rec) != RSS::RSS_OK) {
            AS_TRACE(5, "AS (%s) B-side Sub account status could not be read", asCtx());
            return 1;
        }
        // Status 1 lets the call through; a subscriber read with another status leads to the
        // intercept below.
        if (std::strcmp(rec.m_Status, "1") == 0) return 1;
    }
    AS_TRACE(5, "%s AS (%s) B-side Sub account suspended intercept treatment", "LVL1:", asCtx());
    if (ctx->getLegSignalingManagerType(0) == UCE_SRS_SM) {
        AS_TRACE(5, "AS (%s) Aside is SRS SM", asCtx());
        return 0;
    }
    // The intercept writes its reason into this copy; the caller's value stays as it was.
    int32_t reason = sipReasonId;
    return handleInterceptForCode(d, UCE_AS_MODEL_ID, XLA::XLA_RC_DN_DISCONNECTED, &reason);
}

int setupRouteIntercept(UceDistributor* d, XLA::XlaRoute* route, int32_t routeType, int32_t sipReasonId,
                        int32_t aSideKind)
{
    // The result 0 makes the route response handler release such a call without trying another
    // intercept.
    if (aSideKind == UCE_CLCC_SM || aSideKind == UCE_3PCC_SM) return 0;
    AS_TRACE(5, "AS (%s) Route type is Intercept %d", asCtx(), routeType);
    // What the request writes into the reason is only traced.
    int32_t reason = sipReasonId;
    return requestRouteIntercept(d, *route, &reason);
}

int requestRouteIntercept(UceDistributor* d, const XLA::XlaRoute& route, int32_t* sipReasonId)
{
    static const XLA::XlaIntcptVarList kNoVars;
    // The variables exist in intercept routes, so the type is tested before the cast. A route of
    // another type is played with the empty list, which is static and outlives the call.
    const XLA::XlaIntcptVarList& vars = route.getType() == XLA::XLA_ROUTE_INTERCEPT
                                            ? static_cast<const XLA::XlaIntcptRoute&>(route).m_vars
                                            : kNoVars;
    // The ringback is released before the intercept is asked for, so that the media server does
    // not play both to the caller.
    sendMSRingbackRelease(d, UCE_AS_MODEL_ID, true);
    const int r = sendMSInterceptReq(d, route.getId(), vars, sipReasonId);
    // Result 3 means that the intercept was accepted, and it is the one counted as treatment.
    // Result 5 asks for a release with the reason returned. Other results go back unchanged for
    // the caller to judge.
    if (r == 3) {
        asCount(&cUceStatistics::addNumCallsTermToTreatment);
        return 3;
    }
    if (r == 5)
        AS_TRACE(5, "AS (%s) the Intercept %d has treatmentType=XLA_TRT_RELCALL, sipReasonId=%d", asCtx(),
                 route.getId(), *sipReasonId);
    else
        AS_TRACE(5, "AS (%s) handleIntercept() returned invalid code = %d", asCtx(), r);
    return r;
}

// Settles by the endpoint's attribute whether the call runs as SIPQ. A call that requires it, with
// indicator 2, and meets an endpoint without it is released with cause 79 and gives 2. In the
// other cases the result is 1, and an optional indication is removed for an endpoint that lacks
// the attribute. Routes of other types are left alone.
int setupHandleSipqOrSIPNNI(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, XLA::XlaRoute* route)
{
    AS_TRACE(5, "AS: Function: setupHandleSipqOrSIPNNI()");
    const bool present = (setup->m_existingMsgParametersExt2 & 0x400) != 0;
    if (present) {
        static constexpr const char* kSipqNames[] = {"QSIG_NONE", "QSIG_CALL", "QSIG_REQUIRED"};
        const uint8_t indicator = setup->m_sipqIndicator;
        AS_TRACE(5, "The sipq indication says: = %s", indicator < 3 ? kSipqNames[indicator] : "invalid");
    } else {
        AS_TRACE(5, "sipq Parameter not present");
    }
    if (route->getType() != XLA::XLA_ROUTE_ENDPOINT) return 1;
    const auto* ep = static_cast<const XLA::XlaEndpointRoute*>(route);
    if ((ep->m_epAttributes[0] & XLA::XLA_ROUTE_ATTR_SIPQ) != 0) {
        setup->m_sipqIndicator = 1;
        setup->m_existingMsgParametersExt2 |= 0x400;
        // send_setup_message skips the path-reservation check for a B side with this mark.
        ctx->setStatusIndication2(0x20000);
        AS_TRACE(5, "AS (%s):  SIPQ Call, B-side is SIPQ. m_sipqIndicator = %d.", asCtx(), setup->m_sipqIndicator);
    } else if (present && setup->m_sipqIndicator == 2) {
        AS_TRACE(5, "AS (%s): Unknown feature sent to non Gateway End Point. Block Call. B-Side is: %d, sipq is: %d",
                 asCtx(), ctx->getLegSignalingManagerType(1), setup->m_sipqIndicator);
        releaseASide(ctx, d, 79, UCE_RELEASE_REASON_NONE);
        return 2;
    } else {
        setup->m_existingMsgParametersExt2 &= ~0x400ull;
        setup->m_sipqIndicator = 0;
        AS_TRACE(5, "AS (%s): Not a SIPQ Call", asCtx());
    }
    return 1;
}

// Prepares the SETUP for an ENUM query instead of a direct connection. The number travels twice:
// as the host text of a connect address with its own query type, and as the called number. A route
// without a number gives 0 and leaves the SETUP unchanged.
int setupRouteEnum(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaEnumRoute* route)
{
    const char* number = route->getOutplsDn();
    if (number == nullptr) {
        AS_TRACE(5, "AS(%s):  XLA_ROUTE_ENUM: pEnumRoute->getOutplsDn() returned null", asCtx());
        return 0;
    }
    storeOrigGW_and_TrunkCDRData(ctx);
    ctx->setLegSignalingManagerType(1, UCE_SIP_SM);
    uceAsSetUagateAlias();
    // The B side's signalling manager asks the ENUM server for the number.
    setup->m_connectAddressType = UCE_IP_ADDRESS_ENUM_QUERY;
    setup->m_connectAddress.init();
    setup->m_connectAddress.m_host.m_kind = cMsgHostAddress::kDomainName;
    copyDigits(setup->m_connectAddress.m_host.m_text, XLA::XLA_OUTPLS_DN_SIZE, number);
    setup->m_enumServerId = route->m_serverId;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    copyDigits(setup->m_tier0Zone, sizeof setup->m_tier0Zone, route->m_tier0Zone);
    setParam(*setup, UCE_MSGPARAM_EXT3_TIER0_ZONE);
    UscCDR& cdr = ctx->getCDR();
    cdr.m_flags |= USC_CDR_FLAG_ENUM_ROUTE;
    // This has to run before the called party is overwritten below. The empty test keeps the
    // digits recorded first when the call comes through here again.
    if (cdr.m_origDialledDigits[0] == '\0' && hasParam(*setup, UCE_MSGPARAM_CALLED_PARTY)) {
        setup->m_calledParty.get(cdr.m_origDialledDigits, sizeof cdr.m_origDialledDigits);
        AS_TRACE(5, "AS(%s ): XLA_ROUTE_ENUM: OrigDialedDigits=%s", asCtx(), cdr.m_origDialledDigits);
    }
    setup->m_calledParty.setE164Address(number);
    // The translator numbers natures of address its own way.
    eGenericPartyNOA noa = UCE_NOA_UNKNOWN;
    eNumberingPlan plan = UCE_NP_UNKNOWN;
    svcUtility::convertXlaNoaToUceNoa(route->m_noa, noa, plan);
    setup->m_calledParty.m_e164.m_natureOfAddress = noa;
    setup->m_calledParty.m_e164.m_numberingPlan = plan;
    setup->m_calledPartyReceived = 1;
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    AS_TRACE(5, "AS:  enumNumber='%s', serverId=%d, tier0Zone='%s'", number, route->m_serverId, route->m_tier0Zone);
    return 1;
}

// Chooses the SIP agent of the leg that is set up next: leg 0 for a 3PCC call, else leg 1. With a
// SIP caller the B side takes the A side's agent, so both legs are served by the same one. Where
// there is no such agent the round-robin name uagaterr is used.
void uceAsSetUagateAlias()
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    int32_t transferType = 0, transferState = 0;
    if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
        (setup->m_existingMsgParametersExt & (1ull << 7)) != 0) {
        std::memcpy(&transferType, reinterpret_cast<const uint8_t*>(setup) + 1668, 4);
        std::memcpy(&transferState, reinterpret_cast<const uint8_t*>(setup) + 1676, 4);
    }
    const int aKind = getLegRealSignalingManagerType(0);
    char alias[16] = {};
    int leg = 1;
    if (aKind == UCE_3PCC_SM) {
        copyDigits(alias, sizeof alias, ctx->get3pccCallType() == 2 ? "uagate_G1" : "uagaterr");
        AS_TRACE(5, "AS (%s): 3PCC, SIP Alias = '%s'", asCtx(), alias);
        leg = 0;
    } else if (aKind != UCE_SIP_SM) {
        copyDigits(alias, sizeof alias, "uagaterr");
        AS_TRACE(5, "AS: A side not SIP, send round robin");
    } else if (transferType == 2 && (transferState == 1 || transferState == 3 || transferState == 4) &&
               setup != nullptr) {
        std::memcpy(alias, reinterpret_cast<const uint8_t*>(setup) + 2828, 15);
        AS_TRACE(5, "AS (%s):  SST/BT Transferring Party, SIP Alias = '%s'", asCtx(), alias);
    } else {
        const char* own = ctx->getLegSignalingManagerAlias(0);
        copyDigits(alias, sizeof alias, own != nullptr ? own : "");
        // An alias that does not begin with uagate, an empty one included, names no SIP agent and
        // is replaced by the round-robin name.
        if (std::strncmp(alias, "uagate", 6) != 0) copyDigits(alias, sizeof alias, "uagaterr");
    }
    ctx->setLegSignalingManagerAlias(leg, alias);
    AS_TRACE(5, "AS (%s): SIP Alias='%s'", asCtx(), alias);
}

namespace
{
constexpr uint64_t kSsInd3Forwarded = 0x100;
constexpr uint64_t kSsInd3CallRedirected = 0x200;
constexpr uint64_t kSsInd3SubRerouting = 0x100000000ull;
constexpr int32_t kProgressCallForwarded = 2;
constexpr int32_t kRedirectionNotificationForwarded = 2;
constexpr uint8_t kProgressBitsForwarding = 0x2;

// The A side learns that its call is being forwarded: a PROGRESS of kind
// "call forwarded" with the redirection reason, buffered for the incoming
// half call, which sends it on.
void tellASideOfForwarding(UceDistributor* d, cUceRWCallContext* ctx, const cUceSetup* setup)
{
    static cUceProgress progress;
    // The message is static and would otherwise carry fields and presence bits of the previous
    // call.
    uceRenew(progress);
    progress.m_messageId = UCE_MSGTYPE_PROGRESS;
    progress.m_sourceContext = UceCurrCtxname;
    progress.m_sourceAliasName.set(My_alias_with_backup);
    progress.m_traceFlag = ctx->isCallTraceActive() ? 1 : 0;
    progress.m_traceId = ctx->getCallTraceId();
    progress.m_callSide = ctx->getASideCallInfo();
    progress.m_eventType = kProgressCallForwarded;
    // For the first diversion the original reason is the one that applies; from the second on it
    // is the last reason. With a counter of 1 the original reason goes out, with 2 the latest.
    // Subscriber rerouting overrides both with 18.
    int32_t reason = setup->m_redirectingInfo.redirectCounter <= 1 ? setup->m_redirectingInfo.m_origRedirectingReason
                                                                   : setup->m_redirectingInfo.redirectReason;
    if (ctx->checkStatusIndication3(kSsInd3SubRerouting)) reason = 18;
    progress.m_redirectionNotification = kRedirectionNotificationForwarded;
    progress.m_redirectingReason = reason;
    progress.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION;
    progress.m_bitwiseData |= kProgressBitsForwarding;
    progress.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    // Cleared so that a later SETUP of the same call does not report this forwarding to the A side
    // again.
    ctx->clearStatusIndication3(kSsInd3Forwarded);
    if (reason != 5 && reason != 14 && reason != 18) {
        ctx->setStatusIndication3(kSsInd3CallRedirected);
        AS_TRACE(5, "AS:  Call Redirected Flag set - Reason: %d", reason);
    }
    AS_TRACE(5, "AS (%s)  Sending UceProgress to A-Side for Forwarding", asCtx());
    // The event below carries no message, so the PROGRESS has to be in the buffer list before it
    // is raised.
    ctx->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(&progress));
    asRaise(d, EvUCEProgressB, 1);
}
} // namespace

namespace
{
constexpr int32_t kSsClassMarksExoOverride = 0x2080;
constexpr uint64_t kSsInd2SipqBSide = 0x20000;
constexpr uint64_t kSsInd1MctRequested = 0x200000;
constexpr uint64_t kSsInd2MctActive = 0x200000000ull;
constexpr uceModelID_t kSvcMct = 46;
constexpr int32_t kCauseNormalClearing = 16;

// An INVITE with a path reservation reaches only a number that takes such
// calls (service 135), and only from the calling number its data names.
// False when the A side was released.
bool pathReservationAccepted(UceDistributor* d, cUceRWCallContext* ctx, const cUceSetup* setup)
{
    SDAL::sRiccSvcData ricc;
    const std::string_view called =
        uceGetText(setup->m_calledParty.m_e164.m_digits, sizeof setup->m_calledParty.m_e164.m_digits);
    // The number is cut so that its digits and the terminator fit into the key field, into which
    // size plus one bytes are copied next.
    const std::string dn(called.substr(0, SDAL::SDAL_DN_SIZE - 1));
    std::memcpy(ricc.m_hdr.m_dn, dn.c_str(), dn.size() + 1);
    ricc.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_RICC;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&ricc, sizeof ricc, 0);
    AS_TRACE(5, "AS: sdalReadData=%d, dn=%s", rc, dn.c_str());
    // A number without the service takes no such calls, so the A side is released. Another read
    // error lets the call pass without the comparison. When the data are found, the calling number
    // has to match theirs.
    if (rc == SDAL::SDAL_NOT_FOUND) {
        AS_TRACE(5, "AS: RICC Service is not assigned to DN and Invite with Path Reservation.");
        releaseASide(ctx, d, kCauseNormalClearing, UCE_RELEASE_REASON_NONE);
        return false;
    }
    if (rc != SDAL::SDAL_OK) return true;
    AS_TRACE(5, "AS: RICC Service is assigned to DN and Invite with Path Reservation");
    const std::string calling(uceGetText(setup->m_callingParty.m_address.m_e164.m_digits,
                                         sizeof setup->m_callingParty.m_address.m_e164.m_digits));
    AS_TRACE(5, "AS:  From service's data calling=%s, from setup calling=%s", ricc.m_callingNumber, calling.c_str());
    // The texts are compared as a whole, so the same number written with a prefix counts as a
    // different caller.
    if (calling != ricc.m_callingNumber) {
        AS_TRACE(5, "AS:  Invite for different calling.  Raise release.");
        releaseASide(ctx, d, kCauseNormalClearing, UCE_RELEASE_REASON_NONE);
        return false;
    }
    return true;
}

// A redirection still pending when the SETUP leaves: the number the call is
// redirected to becomes its called party; the indication is cleared in
// every case.
void redirectionNumberAsCalledParty(cUceRWCallContext* ctx, cUceSetup* setup)
{
    // The late counterpart of format_called_dest, for a redirection that is still pending once the
    // route is chosen. Here an E.164 number is copied during subscriber rerouting too, and a
    // number that cannot be used does not stop the SETUP.
    sUceOrigAddressElement* number = nullptr;
    if (ctx->getRedirectionNumber(number) != 1 || number == nullptr) {
        AS_TRACE(5, "AS:  Failed to obtain Redirection Number from UCE ctx");
    } else if (number->m_address.m_addressType == UCE_ADDRESS_TYPE_E164) {
        AS_TRACE(5, "AS:  Redirection Number is E164.  Copy to Setup.m_calledParty.");
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        setup->m_calledParty.m_e164 = number->m_address.m_e164;
        setup->m_calledPartyReceived = 1;
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    } else if (number->m_address.m_addressType == UCE_ADDRESS_TYPE_SIPURL) {
        AS_TRACE(5, "AS:  Redirection Number is SIP URL.  Copy to m_calledParty field.");
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
        setup->m_calledParty.m_url = number->m_address.m_url;
        setup->m_calledPartyReceived = 1;
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    } else {
        AS_TRACE(5, "AS:  Redirection Number with unexpected addressType=%d", number->m_address.m_addressType);
    }
    ctx->setRedirectionRerouteInd(false);
    ctx->clearBufferedRedirectionNumber();
    AS_TRACE(5, "AS:  Clearing redirection reroute indication");
}

// A call of the traffic type set for malicious-call tracing starts the
// tracing service; a trace requested earlier in the call becomes active.
void activateMaliciousCallTrace(UceDistributor* d, cUceRWCallContext* ctx)
{
    int32_t mctType = 20;
    // A failed read puts 20 back, so the comparison does not depend on what the call left in the
    // variable.
    if (UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterIntegerValue("Quv/Main/MCTTTID", mctType))
        mctType = 20;
    // The call's traffic type as the record took it from the translation.
    const int32_t traffic = ctx->getCDR().m_trafficType;
    AS_TRACE(5, "Traffic type is %d", traffic);
    if (traffic == mctType) asRaise(d, EvUCEActivateMCT, kSvcMct);
    if (ctx->checkStatusIndication(kSsInd1MctRequested)) ctx->setStatusIndication2(kSsInd2MctActive);
}
} // namespace

// Chooses the route, completes the buffered SETUP and raises it to the half call that sends it. It
// returns 1 when the SETUP is on its way, 2 when the A side was released and 3 when an intercept
// plays; with 0 the caller has to end the call. The checks that can stop the call come before the
// event, because the SETUP cannot be taken back afterwards.
int send_setup_message(UceDistributor* d, cUceRWCallContext* ctx, int32_t& typeOfReroute, int32_t& sipReasonId)
{
    sipReasonId = -1;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 0;
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT))
        AS_TRACE(5, "AS (%s) m_ingressEpid = %d and is included in UCE Setup msg.", asCtx(), setup->m_ingressEpid);
    else
        AS_TRACE(5, "AS (%s) m_ingressEpid parameter is NOT included in UCE Setup msg.", asCtx());
    // A precedence call is recorded with the call's precedence level (the
    // priority the call's precedence data holds).
    if (hasParam(*setup, UCE_MSGPARAM_PRECEDENCE)) {
        sCtxPnPData pnp;
        ctx->getPnPData(pnp);
        ctx->getCDR().m_precedenceLevel = pnp.resourcePriority;
        AS_TRACE(5, "AS:  storeInitialCDRCallData - set precedenceLevel = %d", pnp.resourcePriority);
    }
    const int aKind = getLegRealSignalingManagerType(0);
    if (aKind != UCE_3PCC_SM) storeOrigGW_and_TrunkCDRData(ctx);
    XLA::XlaRoute* route = nullptr;
    int r = setupGetRoutingData(d, route, setup, ctx, sipReasonId, typeOfReroute);
    if (r != 1) return r;
    updateCalledParty(setup, ctx, route);
    if (isCallRejectByCcs(setup)) {
        releaseASide(ctx, d, 17, UCE_RELEASE_REASON_NONE);
        return 2;
    }
    char calling10[32] = {};
    if (svcUtility::get10DigitCallingPartyNumber(setup, calling10, sizeof calling10) &&
        svcUtility::isExoBlockOverride(calling10)) {
        AS_TRACE(5, "AS(%s): updating A side classMarks", asCtx());
        ctx->setClassMarks(ctx->getClassMarks(0) | kSsClassMarksExoOverride, 0);
    }
    // The SIPQ check may release the A side, so it comes before the forwarding PROGRESS; a
    // released caller must not be sent one.
    if (setupHandleSipqOrSIPNNI(d, ctx, setup, route) == 2) return 2;
    if (ctx->checkStatusIndication3(kSsInd3Forwarded)) tellASideOfForwarding(d, ctx, setup);
    bool endpointRoute = false;
    switch (route->getType()) {
    case XLA::XLA_ROUTE_ENDPOINT: {
        auto* ep = static_cast<XLA::XlaEndpointRoute*>(route);
        // These two services depend on the endpoint and are asked for before the SETUP is filled.
        // If the second cannot start, that is traced and the call continues.
        if (setupStartCfLoop(setup, ep)) d->start_service(kSvcCfLoop);
        if (setupStartKlrService(ep) && d->start_service(kSvcKlr) != 0)
            AS_TRACE(5, "AS(%s): KLR Service could not be started", asCtx());
        r = setupRouteEndpoint(d, setup, ctx, ep, typeOfReroute, aKind, sipReasonId);
        if (r != 1) return r;
        endpointRoute = true;
        break;
    }
    // The service itself was started by startRouteService when the translation came in, so a
    // service route adds nothing to the SETUP here.
    case XLA::XLA_ROUTE_SVC: AS_TRACE(5, "AS:  XLA_ROUTE_SVC"); break;
    case XLA::XLA_ROUTE_ENUM:
        AS_TRACE(5, "AS: XLA_ROUTE_ENUM");
        // A number found by an ENUM query is not looked up there again.
        if (ctx->checkStatusIndication3(kInd3IgnoreEnumRoute)) return 0;
        r = setupRouteEnum(setup, ctx, static_cast<XLA::XlaEnumRoute*>(route));
        if (r != 1) return r;
        break;
    case XLA::XLA_ROUTE_INTERCEPT:
        return setupRouteIntercept(d, route, XLA::XLA_ROUTE_INTERCEPT, sipReasonId, aKind);
    default: AS_TRACE(5, "AS (%s) Route type %d is invalid", asCtx(), route->getType()); return 0;
    }
    // This can be tested after the route step at the earliest, since that step sets the B side's
    // signalling manager.
    if (aKind == UCE_CLCC_SM && ctx->getLegSignalingManagerType(1) != UCE_SIP_SM) {
        AS_TRACE(5, "AS (%s) LEA setup rejected, only  MGCP line can be used as LEA terminal", asCtx());
        return 0;
    }
    // Each of the two checks returns 1 to let the call go on; another value is already the outcome
    // and goes back as it is.
    if ((r = setupBlockCiscCalls(d, setup, ctx)) != 1) return r;
    if ((r = setupBlockTollCalls(d, setup, ctx)) != 1) return r;
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_PATH_RESERVATION) && !ctx->checkStatusIndication2(kSsInd2SipqBSide) &&
        !pathReservationAccepted(d, ctx, setup))
        return 2;
    AS_TRACE(4, "AS (%s) Sending Setup msg to OTS.  Route type is %d", asCtx(), route->getType());
    // The called party may change here, so it comes before the call record is written and the
    // SETUP raised.
    if (ctx->getRedirectionRerouteInd()) redirectionNumberAsCalledParty(ctx, setup);
    if (ctx->checkStatusIndication3(kInd3IgnoreEnumRoute)) {
        ctx->clearStatusIndication3(kInd3IgnoreEnumRoute);
        AS_TRACE(5, "AS: Clearing AS_REQ_XLA_IGNORE_ENUM_ROUTE indication");
    }
    // A SETUP without a category gets 10. An emergency call gets 224 in its place, also when the
    // caller sent a category of its own.
    if (!hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_CATEGORY)) {
        setParam(*setup, UCE_MSGPARAM_CALLING_PARTY_CATEGORY);
        setup->m_callingPartyCategory = 10;
    }
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info != nullptr && info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY) setup->m_callingPartyCategory = 224;
    if (typeOfReroute != UCE_REROUTE_NONE) {
        AS_TRACE(2, "AS (%s) Reset OTS for reroute", asCtx());
        // The outgoing half call still holds data of the failed attempt. They are dropped before
        // the new SETUP reaches it; the first SETUP of a call does not need this.
        d->reset_populated_from_ctxt(2);
        ctx->setTypeOfReroute(typeOfReroute);
    }
    setCDRAtSetup(ctx, setup);
    activateMaliciousCallTrace(d, ctx);
    // Clearing bits 1 and 21 makes this SETUP count as not yet handled by the two services named
    // in the trace, so a rerouted SETUP can pass through them again.
    setup->m_processedBy &= ~((1ull << 1) | (1ull << 21));
    AS_TRACE(5, "AS:  Reset 'processed by CIDB and ONSB flags'");
    const char* rerouting = ctx->getReroutingNumber();
    // While a rerouting number is held, the reroute is still in progress and its blocking flags
    // have to stay.
    if (rerouting == nullptr || rerouting[0] == '\0') {
        ctx->clearStatusIndication(kInd1EsrBlocked | kInd1BsrBlocked);
        AS_TRACE(5, "AS:  Reset blocking flags for ESR and BSR'");
    }
    // Model 1 is the incoming half call, which sends the SETUP of a 3PCC call to the A side; model
    // 2 is the outgoing one.
    asRaise(d, EvUCESetupCommon, aKind == UCE_3PCC_SM ? 1 : 2);
    setupHandleServices(d, setup, endpointRoute);
    printOutSetup(setup, ctx);
    return 1;
}

// Sends the SETUP on without looking for a route: the B side becomes a SIP leg on the round-robin
// alias and the called party goes out as received. For a SIP URL the host is recorded as the
// egress endpoint, as no route supplies one.
void send_setup_without_translation(UceDistributor* d, cUceRWCallContext* ctx)
{
    AS_TRACE(5, "AS: send_setup_without_translation");
    storeOrigGW_and_TrunkCDRData(ctx);
    ctx->setLegSignalingManagerType(1, UCE_SIP_SM);
    ctx->setLegSignalingManagerAlias(1, "uagaterr");
    AS_TRACE(5, "AS (%s): SIP Alias = %s", asCtx(), "uagaterr");
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(2, "AS: pSetupMsg is null");
    } else {
        if (!hasParam(*setup, UCE_MSGPARAM_CALLED_PARTY)) {
            AS_TRACE(2, "AS: ucesetup m_calledParty not existing???");
        } else if (setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164) {
            AS_TRACE(2, "AS: bigcfHost not existing for proxy");
        } else if (setup->m_calledParty.m_addressType != UCE_ADDRESS_TYPE_SIPURL) {
            AS_TRACE(5, "AS: unsupported uceAddressType=%d", setup->m_calledParty.m_addressType);
        } else {
            char host[49] = {};
            std::size_t n = 0;
            const std::string_view domain = uceGetText(setup->m_calledParty.m_url.m_host,
                                                       sizeof setup->m_calledParty.m_url.m_host);
            // The brackets around an IPv6 literal are left out of the record, so [abcd] becomes
            // abcd. At most 48 characters are read and n does not run ahead of i, so the zeroed
            // 49-byte buffer keeps its terminator.
            for (std::size_t i = 0; i < domain.size() && i < 48; ++i)
                if (domain[i] != '[' && domain[i] != ']') host[n++] = domain[i];
            ctx->getCDR().setEgressSIPEndpoint(host);
            AS_TRACE(5, "AS: proxy:sipurl:setEgressSIPEndpoint='%s' in CDR", host);
        }
        setup->m_processedBy &= ~((1ull << 1) | (1ull << 21));
    }
    asRaise(d, EvUCESetupCommon, 2);
    ctx->setASstate(UCE_AS_ACM_PENDING);
}

namespace
{
// One address of a SETUP as the dump shows it: a number with its nature of
// address and numbering plan, a SIP URL, or a host address with its port.
void traceAddress(const char* what, const sUceGenericAddressElement& a)
{
    switch (a.m_addressType) {
    case UCE_ADDRESS_TYPE_E164:
        // The precision in the format limits how far the field is read, so the trace does not
        // depend on a terminator within it.
        AS_TRACE(5, "AS (%s) %s %.32s noa %d np %d", asCtx(), what, a.m_e164.m_digits, a.m_e164.m_natureOfAddress,
                 a.m_e164.m_numberingPlan);
        break;
    case UCE_ADDRESS_TYPE_IPV4:
    case UCE_ADDRESS_TYPE_IPV6: {
        const std::string host(a.m_ip.m_hostAddress.getHostAddressText());
        AS_TRACE(5, "AS (%s) %s %s (%s)", asCtx(), what, host.c_str(),
                 a.m_ip.m_hostAddress.m_kind == 2 ? "domain name" : "IP address");
        break;
    }
    case UCE_ADDRESS_TYPE_SIPURL:
        AS_TRACE(5, "AS (%s) %s sip:%.63s@%.63s:%d", asCtx(), what, a.m_url.m_user, a.m_url.m_host, a.m_url.m_port);
        break;
    default: AS_TRACE(5, "AS (%s) %s unknown type %d", asCtx(), what, a.m_addressType); break;
    }
}

void traceDisplayNumber(const char* what, const sCisDisplayInfo& party)
{
    // The number is copied into a string because the format needs terminated text.
    const std::string number(party.m_numInfo.m_number.getDn());
    AS_TRACE(5, "AS (%s) %s %s noa %d np %d", asCtx(), what, number.c_str(), party.m_numInfo.m_noa,
             party.m_numInfo.m_numberingPlan);
}

void traceConnectAddress(const char* what, int32_t type, const cMsgHostAddressPort& a)
{
    const std::string host(a.m_host.getHostAddressText());
    // An invalid host is shown by its type alone, as its text and port say nothing then.
    if (!a.m_host.isValid())
        AS_TRACE(5, "AS (%s) %s invalid type %d", asCtx(), what, type);
    else
        AS_TRACE(5, "AS (%s) %s %s:%u (type %d)", asCtx(), what, host.c_str(), static_cast<unsigned>(a.m_port), type);
}
} // namespace

// Traces the SETUP as it was sent. The optional fields are shown when their presence flag is set,
// because a field without its flag may still hold a value of an earlier attempt.
void printOutSetup(const cUceSetup* setup, cUceRWCallContext* ctx)
{
    static const char* const kSm[] = {"UCE_NO_SM", "UCE_SIP_SM", "UCE_CLCC_SM", "UCE_3PCC_SM", "UCE_SRS_SM"};
    // Kinds 0 to 4 index the table of names; a value outside it gives a fixed text instead of a
    // read past the end.
    auto sm = [](int k) { return k >= 0 && k <= 4 ? kSm[k] : "**UNKNOWN SM**"; };
    AS_TRACE(5, "AS (%s) A side is %s, B side is %s", asCtx(), sm(getLegRealSignalingManagerType(0)),
             sm(ctx->getLegSignalingManagerType(1)));
    if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY)) traceAddress("callingParty", setup->m_callingParty.m_address);
    if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_CATEGORY))
        AS_TRACE(5, "AS (%s) callingPartyCategory %d", asCtx(), setup->m_callingPartyCategory);
    if (hasParam(*setup, UCE_MSGPARAM_CALLED_PARTY)) traceAddress("calledParty", setup->m_calledParty);
    if (hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY))
        traceDisplayNumber("origCalledParty", setup->m_origCalledParty);
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY))
        traceDisplayNumber("redirectingParty", setup->m_redirectingParty);
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO))
        AS_TRACE(5, "AS (%s) redirection counter %d, original reason %d, last reason %d", asCtx(),
                 setup->m_redirectingInfo.redirectCounter, setup->m_redirectingInfo.m_origRedirectingReason,
                 setup->m_redirectingInfo.redirectReason);
    if (hasParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS))
        traceConnectAddress("connect address", setup->m_connectAddressType, setup->m_connectAddress);
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS))
        traceConnectAddress("second connect address", setup->m_secondConnectAddressType,
                            setup->m_secondConnectAddress);
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER))
        AS_TRACE(5, "AS (%s) MLHG terminal DN %.32s", asCtx(), setup->m_mlhgTerminalDn.m_digits);
}
