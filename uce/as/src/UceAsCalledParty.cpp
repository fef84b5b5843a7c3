// What the call knows about its called party, rewritten once routing has
// chosen the route: the SETUP's called party, the B side's directory
// numbers, its internal and external displays, its associated device and
// class marks, and the class marks the SETUP carries.
#include <cstring>
#include <string>

#include "SvcCalledParty.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaTranslate.h"
#include "UceText.h"

namespace
{
// Passed as the side argument of the context's getters and setters, so B-side data written under
// one id is found again under the same id.
constexpr uceModelID_t kCpSideA = 0;
constexpr uceModelID_t kCpSideB = 1;
// Values kept in an associated device's m_type. They outlive the call that stores them:
// updateCalledParty and getFullyQualifiedPublicDest read them back from the context to decide
// which number counts and whether the device is stale, so writer and reader must agree on the
// numbers.
constexpr int32_t kCpDevOnd = 1;
constexpr int32_t kCpDevMlhgAgentBsr = 2;
constexpr int32_t kCpDevTieGatewayEsr = 4;
constexpr int32_t kCpDevOndOrAgentEsr = 5;
// The number after "Ind" tells which status word a mask belongs to: Ind1 goes with
// checkStatusIndication, Ind2 with checkStatusIndication2, Ind3 with checkStatusIndication3. A
// mask handed to another word's call would test an unrelated bit.
constexpr uint64_t kCpInd1RerouteToOnd = 0x8000000000ull;
constexpr uint64_t kCpInd2RestrictedShowsHidden = 0x100000000000ull;
constexpr uint64_t kCpInd2RestrictedShowsOpen = 0x200000000000ull;
constexpr uint64_t kCpInd2NoBSideDisplaysUpdate = 0x40000000000ull;
constexpr uint64_t kCpInd3OndASide = 0x2000;
constexpr uint64_t kCpInd3OndBSide = 0x4000;
constexpr uint64_t kCpInd3MlhgTerminal = 0x40000;
constexpr uint64_t kCpInd3AuthChangedCalled = 0x10000000;
constexpr uint64_t kCpInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kCpInd3BSideExternal = 0x8000000000000ull;
constexpr uint64_t kCpInd3PstnReroute = 0x10000000000000ull;
constexpr uint64_t kCpInd3RestrictedDisplay = 0x4000000000000000ull;
// Tested against m_existingMsgParametersExt2. With 64 presence bits to a word, 133 = 2 * 64 + 5,
// hence bit 5 of the third word.
constexpr uint64_t kCpSetupExt2CcsRestriction = 1ull << 5;   // presence bit 133
constexpr int32_t kCpDisplayFromOrigCalled = 0x1;
constexpr int32_t kCpClassMarkExternal = 4;

// The result lives in one static buffer that the next call overwrites, so use it before calling
// again and never put two results in one trace. The number arrives as a view with a length, so it
// is copied and terminated here; a 40-character number is cut to its first 31.
const char* cpNumberText(const sUceDisplayInfo& d)
{
    static char text[32];
    const std::string_view dn = d.m_number.m_numInfo.m_number.getDn();
    const std::size_t n = dn.size() < sizeof text - 1 ? dn.size() : sizeof text - 1;
    std::memcpy(text, dn.data(), n);
    text[n] = '\0';
    return text;
}

void cpTraceDisplay(const char* what, const sUceDisplayInfo& d)
{
    const sCisNumInfo& n = d.m_number.m_numInfo;
    AS_TRACE(5, "%s -  Number: %s, NOA = %d, NPI = %d, Presentation: %d, Out of Area: %d, BgId: %d, npid: %d, epid: %d",
             what, cpNumberText(d), n.m_noa, n.m_numberingPlan, n.m_priv, n.m_outOfArea, d.m_number.m_bgId,
             d.m_number.m_npId, d.m_number.m_endpointId);
}

// A missing parameter manager, a failed read and a stored false all give false, so the impact
// level is left alone unless the switch is readable and on.
bool lowerSecurityZoneNotification()
{
    bool on = false;
    return UceParameterManagement != nullptr &&
           UceParameterManagement->getParameterStringValueAsBool("Quv/Main/EnableLowerSecurityZoneNotification", on) &&
           on;
}

// True when B has no associated device or has one of type kCpDevTieGatewayEsr. For the OND and
// agent types it is false, and the impact level already held for B stays as it is.
bool impactLevelApplies(cUceRWCallContext* ctx)
{
    sAssociatedDevice dev;
    dev.init();
    return ctx->getAssociatedDevice(dev, kCpSideB) != 1 || dev.m_type == kCpDevTieGatewayEsr;
}

// The A side's class marks go on in the SETUP; none clears them there.
void copyClassMarksToSetup(cUceRWCallContext* ctx, cUceSetup* setup, bool trace)
{
    const int32_t marks = ctx->getClassMarks(kCpSideA);
    // The value and its presence bit change together. A SETUP that still carries marks from an
    // earlier route loses both when the A side now has none.
    if (marks != 0) {
        setup->m_classMarks.classmarks = static_cast<uint32_t>(marks);
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
        if (trace) AS_TRACE(5, "AS:  classmarks copied to setup");
    } else {
        setup->m_classMarks.classmarks = 0;
        setup->m_existingMsgParametersExt2 &= ~UCE_MSGPARAM_EXT2_CLASS_MARK;
        if (trace) AS_TRACE(5, "AS:  classmarks cleared from setup");
    }
}

// The emergency number the caller dialled shown as B's number.
void showOrigCalledAddress(cUceRWCallContext* ctx, sUceDisplayInfo& d, const char* displayDn)
{
    const sUceGenericAddressElement* orig = ctx->getOrigCalledAddress();
    // On this exit the display keeps the number its lookup gave it, since nothing has been written
    // to it yet.
    if (!ctx->isOrigCalledAddressValid() || orig == nullptr) {
        AS_TRACE(3, "AS:  Failed to obtain original called address");
        return;
    }
    d.m_number.m_numInfo.m_number.setDn(displayDn);
    // Nature of address and numbering plan are read from the E.164 member, which is meaningful for
    // that address type alone. For another type, such as a SIP URL, both are set to 0 so that the
    // values of the looked-up number do not stay beside the dialled one.
    const bool e164 = orig->m_addressType == UCE_ADDRESS_TYPE_E164;
    d.m_number.m_numInfo.m_noa = e164 ? orig->m_e164.m_natureOfAddress : 0;
    d.m_number.m_numInfo.m_numberingPlan = e164 ? orig->m_e164.m_numberingPlan : 0;
}

// The hidden indication is tested first and wins if both are set. With neither set, the
// presentation found by the display lookup stands. Number and name are changed together so that
// one cannot be shown while the other is withheld.
void restrictPresentation(cUceRWCallContext* ctx, sUceDisplayInfo& d, bool restricted)
{
    if (!restricted) return;
    if (ctx->checkStatusIndication2(kCpInd2RestrictedShowsHidden)) {
        d.m_number.m_numInfo.m_priv = 1;
        d.m_name.m_priv = 1;
        d.m_number.m_numInfo.m_outOfArea = 0;
        d.m_name.m_outOfArea = 0;
    } else if (ctx->checkStatusIndication2(kCpInd2RestrictedShowsOpen)) {
        d.m_number.m_numInfo.m_priv = 0;
        d.m_name.m_priv = 0;
        d.m_number.m_numInfo.m_outOfArea = 0;
        d.m_name.m_outOfArea = 0;
    }
}
} // namespace

// Stores the routed destination as the associated device of the given side, in one of two ways: an
// OND or agent reroute updates the device already there and keeps its number, while other cases
// replace the whole device. If the route yields no display info, the stored device is untouched.
void updateCtxAssociatedDevData(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, int32_t type,
                                uceModelID_t side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS:  updateCtxAssociatedDevData - type=%d, callSide=%d", type, side);
    sUceDisplayInfo display;
    if (!svcUtility::getDisplayInfo(route, info, display)) {
        AS_TRACE(5, "AS:  Failed to obtain DisplayInfo from the routing result.  Exit.");
        return;
    }
    // Set before the branch because both ways of storing the device take this id from the display.
    display.m_number.m_cstaUniqueId = UceCurrCtxname;
    if (type == kCpDevOndOrAgentEsr || (type == kCpDevOnd && ctx->checkStatusIndication(kCpInd1RerouteToOnd))) {
        AS_TRACE(5, "AS:  ESR to OND or Agent");
        sAssociatedDevice dev;
        dev.init();
        if (ctx->getAssociatedDevice(dev, side) == 1) {
            // The device's own number is kept, not the routed one. It is replaced by its fully
            // qualified form when the side is a subscriber and the conversion succeeds; otherwise
            // the digits stay as stored.
            char normalised[32] = {};
            const std::string dn(dev.m_number.m_numInfo.m_number.getDn());
            if (ctx->isSubscriber(side) && svcUtility::getFullyQualifiedNumber(dn.c_str(), normalised, sizeof normalised)) {
                dev.m_number.m_numInfo.m_number.setDn(normalised);
                AS_TRACE(5, "AS: Successfully normalized B_side AssociatedDevice number for OND or Agent");
            }
            dev.m_type = type;
            // The number comes from the old device, but these identifiers come from the new route,
            // so the device ends up as the old number placed where the call now goes.
            dev.m_number.m_bgId = display.m_number.m_bgId;
            dev.m_number.m_npId = display.m_number.m_npId;
            dev.m_number.m_endpointId = display.m_number.m_endpointId;
            dev.m_number.m_cstaUniqueId = display.m_number.m_cstaUniqueId;
            ctx->setAssociatedDevice(dev, side);
            return;
        }
        AS_TRACE(5, "AS:  Failed to get Associated Device. Update all.");
    }
    // Starting from an initialised device drops what an earlier one held; type, number and URI are
    // then all taken from this route.
    sAssociatedDevice dev;
    dev.init();
    dev.m_type = type;
    dev.m_number = display.m_number;
    dev.m_uri = display.m_sipUri;
    AS_TRACE(5, "AS:  Updated AssociatedDeviceData  Type=%d, DN=%s, NOA=%d, NPI=%d, BGID=%d, NPID=%d, EPID=%d, sipUri=%s",
             type, cpNumberText(display), display.m_number.m_numInfo.m_noa, display.m_number.m_numInfo.m_numberingPlan,
             display.m_number.m_bgId, display.m_number.m_npId, display.m_number.m_endpointId,
             std::string(display.m_sipUri.getUri()).c_str());
    ctx->setAssociatedDevice(dev, side);
}

// Records the OND's address in the SETUP and makes the OND the B side's associated device. The
// called party itself is not changed here. Both writes wait until the services context, the SETUP
// and the destination have been obtained, so an early exit leaves the old data whole.
void updateONDdn(const XLA::XlaRoute* route)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS: updateONDdn");
    if (!ctx->checkStatusIndication3(kCpInd3OndBSide)) {
        AS_TRACE(5, "AS: This is not an inbound ONS call. Exit");
        return;
    }
    cServicesContext* svc = nullptr;
    cUceSetup* setup = nullptr;
    if (ctx->getServicesContext(svc) != 0 || svc == nullptr || ctx->getBufferedOutgoingSetupMsg(setup) != 0 ||
        setup == nullptr) {
        AS_TRACE(5, "AS: Bad Service Context or Setup pointer, No updates made. Exit");
        return;
    }
    const XLA::XlaCallInfo* info = nullptr;
    // Static because info may point into it for the rest of the function. Its content outlives the
    // call, so it is used only after getONDBTransReplyMsg has reported success in this call.
    static XLA::XlaTransReplyMsg ondReply;
    // After a reroute to the OND the context's current call info already describes it. Otherwise
    // the current info belongs to another destination, and the separate OND translation reply is
    // asked for; if that fails too, info stays null.
    if (ctx->checkStatusIndication(kCpInd1RerouteToOnd)) {
        info = ctx->getCallInfo();
        if (info == nullptr) {
            AS_TRACE(5, "AS: Bad pCallInfo. Exit");
            return;
        }
    } else if (getONDBTransReplyMsg(ctx, ondReply)) {
        info = &ondReply.m_callInfo;
    }
    sUceGenericAddressElement dest;
    dest.init();
    if (!svcUtility::setDestAddress(route, info, dest)) {
        AS_TRACE(5, "AS: Failed to get dest address");
        return;
    }
    // The address and its presence bit belong together: the bit tells readers of the SETUP that
    // the field is filled.
    setup->m_calledOndAddress = dest;
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
    updateCtxAssociatedDevData(route, info, kCpDevOnd, kCpSideB);
}

// Rewrites B as a subscriber. It first picks the selected DN and the digits to look displays up
// by, then builds the internal and external displays through the same finishing steps, and last
// marks B internal and copies the class marks. Returns 0, with nothing changed, when there is no
// buffered SETUP, else 1.
int updateSubCalledParty()
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS: updateSubCalledParty");
    sUceDisplayInfo display;
    display.init();
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 0;
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    char displayDn[48] = {};
    bool emergency = false;
    if (ctx->checkStatusIndication(kCpInd1RerouteToOnd) && ctx->checkStatusIndication3(kCpInd3OndBSide)) {
        AS_TRACE(5, "AS:  OND on the B-side.  Leave selectedDn as ONS DN.");
        // The selected DN is left alone on purpose while the displays still follow the translated
        // number, so the two can differ here.
        ctx->clearPrimeDn(kCpSideB);
        if (info != nullptr) uceSetText(displayDn, sizeof displayDn, info->m_destDn);
    } else if (info == nullptr) {
        AS_TRACE(5, "AS: pCallInfo invalid, so no Selected DN");
        ctx->clearPrimeDn(kCpSideB);
    } else {
        // A terminal number found in the SETUP takes precedence over the translated one, so the
        // selected DN names the terminal that is reached rather than the number that led to it.
        char terminal[32] = {};
        if (svcUtility::getMlhgTerminalNumber(setup, terminal, sizeof terminal))
            ctx->setSelectedDn(terminal, kCpSideB);
        else
            ctx->setSelectedDn(std::string(uceGetText(info->m_destDn, sizeof info->m_destDn)).c_str(), kCpSideB);
        ctx->clearPrimeDn(kCpSideB);
        if (info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY) {
            const sUceGenericAddressElement* orig = ctx->getOrigCalledAddress();
            if (!ctx->isOrigCalledAddressValid()) {
                emergency = true;
            } else if (orig != nullptr && !orig->isNull() && orig->get(displayDn, sizeof displayDn) > 0) {
                emergency = true;
            } else {
                // An original address that is valid but yields no digits cannot be shown, so the
                // call is displayed like an ordinary one, using the alternative number when
                // translation supplied it and the destination number otherwise.
                uceSetText(displayDn, sizeof displayDn, info->m_altDnValid != 0 ? info->m_altDn : info->m_destDn);
            }
        } else {
            uceSetText(displayDn, sizeof displayDn, info->m_destDn);
        }
    }
    const bool restricted = ctx->checkStatusIndication3(kCpInd3RestrictedDisplay);
    // Presentation from the call-control data unless the call was diverted.
    const bool diverted = hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) && setup->m_redirectingInfo.redirectCounter != 0;
    const bool fromCcs = !diverted && (setup->m_existingMsgParametersExt2 & kCpSetupExt2CcsRestriction) != 0;
    // The order decides who wins: restriction indications, then the SETUP's values, then the
    // emergency rules. If m_numberRestriction is 1 on an emergency call, both displays first get
    // m_priv 1; the external one is then reset to 0, while the internal one keeps 1.
    auto finish = [&](sUceDisplayInfo& d, bool external) {
        restrictPresentation(ctx, d, restricted);
        d.m_number.m_cstaUniqueId = UceCurrCtxname;
        if (fromCcs) {
            d.m_number.m_numInfo.m_priv = setup->m_numberRestriction;
            d.m_name.m_priv = setup->m_nameRestriction;
            if (external)
                AS_TRACE(5, "ExternalDisp Presentation updated from CCS data");
            else
                AS_TRACE(5, "InternalDisp Presentation updated from CCS data numres=%d nameres=%d",
                         setup->m_numberRestriction, setup->m_nameRestriction);
        }
        if (!emergency) return;
        if (external) d.m_number.m_numInfo.m_number.setDn(displayDn);
        showOrigCalledAddress(ctx, d, displayDn);
        // The number shown is the emergency number, so its group and m_npId are taken from the
        // subscriber who actually answers, looked up by m_destDn. If that lookup fails, m_bgId
        // becomes -1 so that no other group is implied.
        sUceDisplayInfo subscriber;
        if (info != nullptr &&
            svcUtility::getInternalDisplayInfo(std::string(uceGetText(info->m_destDn, sizeof info->m_destDn)).c_str(),
                                               false, subscriber)) {
            d.m_number.m_bgId = subscriber.m_number.m_bgId;
            d.m_number.m_npId = subscriber.m_number.m_npId;
        } else {
            d.m_number.m_bgId = -1;
        }
        d.m_number.m_flags |= kCpDisplayFromOrigCalled;
        if (external) {
            d.m_number.m_numInfo.m_priv = 0;
            d.m_number.m_numInfo.m_outOfArea = 0;
        }
    };
    svcUtility::getInternalDisplayInfo(displayDn, restricted, display);
    // Done before the displays are stored, and by displayDn, so the level belongs to the same
    // number the displays show.
    if (lowerSecurityZoneNotification() && impactLevelApplies(ctx))
        ctx->setImpactLevel(svcUtility::getSubImpactLevel(displayDn), kCpSideB);
    finish(display, false);
    ctx->setInternalDisplay(display, kCpSideB);
    cpTraceDisplay("Internal Called Party", display);
    sUceDisplayInfo external;
    svcUtility::getExternalDisplayInfo(displayDn, restricted, external);
    finish(external, true);
    ctx->setExternalDisplay(external, kCpSideB);
    ctx->clearStatusIndication3(kCpInd3BSideExternal);
    AS_TRACE(5, "AS:  B-Side is Internal");
    copyClassMarksToSetup(ctx, setup, true);
    cpTraceDisplay("External Called Party", external);
    return 1;
}

// Rewrites B as an endpoint. The selected and prime DNs are cleared before any check, so they are
// gone even when 0 is returned. The displays are stored before the SETUP is fetched, so they are
// updated even if there is no SETUP to change.
int updateEPCalledParty(const XLA::XlaEndpointRoute* route)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS: updateEPCalledParty");
    ctx->clearSelectedDn(kCpSideB);
    ctx->clearPrimeDn(kCpSideB);
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info == nullptr) {
        AS_TRACE(5, "AS: Bad CallInfo");
        return 0;
    }
    if (route == nullptr) {
        AS_TRACE(5, "AS: Bad epRoute");
        AS_TRACE(5, "AS: Failed to get Display Data, so External/Internal is not set");
        return 0;
    }
    static XLA::XlaTransReplyMsg reply;
    // The reply is static, so it is reset first; otherwise the route added by the previous call
    // would still be in the list and could supply the display. It wraps this one route because the
    // display lookup used here takes a whole reply.
    reply = XLA::XlaTransReplyMsg();
    reply.m_callInfo = *info;
    reply.m_routeList.addRoute(route, sizeof *route);
    if (lowerSecurityZoneNotification() && impactLevelApplies(ctx))
        ctx->setImpactLevel(svcUtility::getEpProfileImpactLevel(route->m_profileId), kCpSideB);
    sUceDisplayInfo display;
    const bool haveDisplay = svcUtility::getDisplayInfo(reply, display);
    if (haveDisplay) {
        display.m_number.m_cstaUniqueId = UceCurrCtxname;
        const sUceGenericAddressElement* orig = ctx->getOrigCalledAddress();
        char dialled[48] = {};
        if (info->m_callType == XLA::XLA_CALL_TYPE_EMERGENCY && ctx->isOrigCalledAddressValid() && orig != nullptr &&
            !orig->isNull() && orig->get(dialled, sizeof dialled) > 0) {
            showOrigCalledAddress(ctx, display, dialled);
            display.m_number.m_numInfo.m_priv = 0;
            display.m_number.m_numInfo.m_outOfArea = 0;
            display.m_number.m_flags |= kCpDisplayFromOrigCalled;
        }
        // Internal and external parties see the same data for an endpoint, unlike a subscriber,
        // whose two displays are looked up separately.
        ctx->setInternalDisplay(display, kCpSideB);
        ctx->setExternalDisplay(display, kCpSideB);
        cpTraceDisplay("AS: Called Party", display);
    }
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 0;
    if (!haveDisplay) {
        AS_TRACE(5, "AS: Failed to get Display Data, so External/Internal is not set");
        return 0;
    }
    // Without a real endpoint id, on-net or off-net cannot be decided, so the external indication
    // and the class marks keep their earlier values. The result is still 1 because the displays
    // were set.
    if (display.m_number.m_endpointId < 1) {
        AS_TRACE(5, "AS: epid is 0");
        return 1;
    }
    if (svcUtility::isOffnetEndpoint(display.m_number.m_endpointId)) {
        ctx->setStatusIndication3(kCpInd3BSideExternal);
        AS_TRACE(5, "AS:  B-Side is External");
        // The external mark is added to those B has: 1 becomes 5, and 4 stays 4. The internal
        // branch below instead drops all of B's marks.
        ctx->setClassMarks(ctx->getClassMarks(kCpSideB) | kCpClassMarkExternal, kCpSideB);
    } else {
        ctx->clearStatusIndication3(kCpInd3BSideExternal);
        AS_TRACE(5, "AS:  B-Side is Internal");
        ctx->setClassMarks(0, kCpSideB);
    }
    copyClassMarksToSetup(ctx, setup, false);
    return 1;
}

// For a service route without a subscriber there is no party to show, so both displays are
// overwritten with initialised ones; without this, those of an earlier route would remain. This
// happens even when the SETUP is missing and 0 is returned.
int updateACCalledParty()
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS: updateACCalledParty");
    ctx->clearPrimeDn(kCpSideB);
    ctx->clearSelectedDn(kCpSideB);
    sUceDisplayInfo fresh;
    fresh.init();
    ctx->setInternalDisplay(fresh, kCpSideB);
    ctx->setExternalDisplay(fresh, kCpSideB);
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return 0;
    ctx->clearStatusIndication3(kCpInd3BSideExternal);
    AS_TRACE(5, "AS:  B-Side is Internal");
    ctx->setClassMarks(0, kCpSideB);
    copyClassMarksToSetup(ctx, setup, false);
    return 1;
}

// Entry point once a route is chosen. OND calls and agent or gateway reroutes end early with just
// their own data updated. Other calls get a new called party in the SETUP, then a check for a
// stale associated device, and finally displays chosen by route type.
void updateCalledParty(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaRoute* route)
{
    const bool is3pccRequest = ctx->get3pccCallType() != 0 && ctx->getOrigSetupReqMsg() != nullptr;
    AS_TRACE(5, "AS:  updateCalledParty, is3pcc=%d", is3pccRequest ? 1 : 0);
    sAssociatedDevice bDevice;
    bDevice.init();
    // Read before anything is updated, so the tests further down see the device left by the
    // previous routing.
    const bool hasBDevice = ctx->getAssociatedDevice(bDevice, kCpSideB) == 1;
    bool pstnReroute = false;
    if (hasBDevice && bDevice.m_type == kCpDevOnd && ctx->checkStatusIndication3(kCpInd3PstnReroute)) {
        AS_TRACE(5, "AS: PSTNReroute");
        pstnReroute = true;
    }
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (ctx->checkStatusIndication3(kCpInd3OndBSide)) {
        cUceRelease* rel = nullptr;
        // A buffered release counts as a gateway reroute when reason and SIP reroute indicator are
        // both marked present and hold the expected values; the fields are not looked at unless
        // their presence bits are set.
        const bool gatewayReroute = ctx->getBufferedReleaseMsg(rel) == 0 && rel != nullptr &&
                                    hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON) &&
                                    rel->m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP &&
                                    (rel->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) != 0 &&
                                    rel->m_sipReRouteInd == SIP_REROUTE_ANOTHER_ROUTE;
        if (gatewayReroute || ctx->checkStatusIndication(kCpInd1RerouteToOnd) || pstnReroute) updateONDdn(route);
        char called[128] = {};
        setup->m_calledParty.get(called, sizeof called);
        AS_TRACE(5, "AS:  Called Party: %s", called);
        return;
    }
    // Unlike the B-side case above, this changes the A side's device and carries on, because B is
    // still an ordinary destination that needs its own update.
    if (is3pccRequest && ctx->checkStatusIndication3(kCpInd3OndASide)) {
        AS_TRACE(5, "AS:  Outbound ONS call");
        updateCtxAssociatedDevData(route, info, kCpDevOnd, kCpSideA);
    }
    // The destination is the route's digits, else the number translation
    // found, whatever form the caller dialled it in (a SIP URL included);
    // without either nothing about B is rewritten.
    sUceGenericAddressElement dest = setup->m_calledParty;
    if (!svcUtility::setDestAddress(route, info, dest)) {
        AS_TRACE(5, "AS:  Failed to get Destination Address");
        return;
    }
    if (ctx->checkStatusIndication3(kCpInd3SubRerouting)) {
        ctx->clearSelectedDn(kCpSideB);
        // The agent's number goes into its own SETUP field and the function returns, so the called
        // party stays the number that was called. A rerouting number in the context makes the
        // device type 5, its absence type 2.
        if (ctx->checkStatusIndication3(kCpInd3MlhgTerminal)) {
            if (dest.m_addressType == UCE_ADDRESS_TYPE_E164) {
                setup->m_mlhgTerminalDn = dest.m_e164;
                setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER;
                if (ctx->getReroutingNumber()[0] != '\0') {
                    AS_TRACE(5, "AS:  ESR to an MLHG Agent");
                    updateCtxAssociatedDevData(route, info, kCpDevOndOrAgentEsr, kCpSideB);
                } else {
                    AS_TRACE(5, "AS:  BSR to an MLHG Agent");
                    updateCtxAssociatedDevData(route, info, kCpDevMlhgAgentBsr, kCpSideB);
                }
            } else {
                AS_TRACE(5, "AS:  Translation returned a non-E164 address for subscriber rerouting?!?!");
            }
            return;
        }
        if (ctx->getReroutingNumber()[0] != '\0') {
            AS_TRACE(5, "AS:  ESR. Set B-Side Asociated Device with TIE_GW");
            updateCtxAssociatedDevData(route, info, kCpDevTieGatewayEsr, kCpSideB);
            return;
        }
        AS_TRACE(5, "Basic Sub rerouting, update displays!");
    }
    // The indication works once: it protects the called party for this route and is then cleared,
    // so the next route rewrites it. The device check and the displays below still run.
    if (ctx->checkStatusIndication3(kCpInd3AuthChangedCalled)) {
        AS_TRACE(5, "AS:  AUTH service has already modified called party.  Do NOT update anything.");
        ctx->clearStatusIndication3(kCpInd3AuthChangedCalled);
    } else {
        setup->m_calledParty = dest;
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        AS_TRACE(5, "AS (%s) called party for the route: %s", asCtx(),
                 dest.m_addressType == UCE_ADDRESS_TYPE_E164 ? dest.m_e164.m_digits : dest.m_url.m_user);
    }
    // An agent device from an earlier route is dropped when the SETUP no longer carries the
    // alternative number that accompanies one.
    if (hasBDevice && (bDevice.m_type == kCpDevMlhgAgentBsr || bDevice.m_type == kCpDevOndOrAgentEsr) &&
        (setup->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER) == 0) {
        ctx->clearAssociatedDevice(kCpSideB);
        AS_TRACE(5, "AS:  Associated data cleared");
    }
    if (ctx->checkStatusIndication2(kCpInd2NoBSideDisplaysUpdate)) {
        AS_TRACE(5, "AS(%s): Do not update displays if UCE_IND2_NO_BSIDE_DISPLAYS_UPDATE is set.", asCtx());
        return;
    }
    switch (route->getType()) {
    case XLA::XLA_ROUTE_SVC:
        if (is3pccRequest) break;
        // A nonzero subscriber index means translation found a subscriber; 0 means the service
        // route has none, and the displays are emptied instead.
        if (info != nullptr && info->m_subscriberIndex != 0)
            updateSubCalledParty();
        else
            updateACCalledParty();
        break;
    case XLA::XLA_ROUTE_ENDPOINT: {
        const auto* ep = static_cast<const XLA::XlaEndpointRoute*>(route);
        // This value means the endpoint itself is the called party. For other values a subscriber
        // stands behind the endpoint, and the displays come from that subscriber unless this is a
        // 3PCC request.
        if (ep->m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_EP)
            updateEPCalledParty(ep);
        else if (!is3pccRequest)
            updateSubCalledParty();
        break;
    }
    default: break;
    }
}

// Gives B's number in fully qualified form. The caller's out is written on success alone, so after
// false it still holds what it held before.
bool getFullyQualifiedPublicDest(sUceNumberInfo& out)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS:  getFullyQualifiedPublicDest");
    sUceNumberInfo number;
    sAssociatedDevice dev;
    dev.init();
    // For an OND the B side's display can show another number, so the associated device is the
    // source here; other calls use the internal display that the update functions stored.
    if (ctx->getAssociatedDevice(dev, kCpSideB) == 1 && dev.m_type == kCpDevOnd) {
        AS_TRACE(5, "AS:  Destination is an OND -- use Associated Device");
        number = dev.m_number;
    } else {
        sUceDisplayInfo display;
        display.init();
        if (ctx->getInternalDisplay(display, kCpSideB) != 1) {
            AS_TRACE(5, "AS:  Failed to get B-party number info");
            return false;
        }
        number = display.m_number;
    }
    char qualified[32] = {};
    const std::string dn(number.m_numInfo.m_number.getDn());
    if (!svcUtility::getFullyQualifiedNumber(dn.c_str(), qualified, sizeof qualified)) {
        AS_TRACE(5, "AS:  Failed to obtain fully-qualified version of dest number");
        return false;
    }
    number.m_numInfo.m_number.setDn(qualified);
    // Qualifying the digits is not enough: a number whose plan is not 1 is refused even though a
    // qualified form was found.
    if (number.m_numInfo.m_numberingPlan != 1) {
        AS_TRACE(5, "AS:  Destination is NOT a public number");
        return false;
    }
    out = number;
    AS_TRACE(5, "AS:  Fully-qualified Destination Number = %s", qualified);
    return true;
}
