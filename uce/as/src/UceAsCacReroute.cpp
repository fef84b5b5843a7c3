// Rerouting a call whose B side a subscriber cannot be reached directly:
// the checks whether the call may be rerouted, the reroute number (prefix
// access code and base number), advanced rerouting through a DID of the
// subscriber's site or to the PSTN, basic rerouting to the home number, and
// the DID held by the call.
#include <cstring>
#include <string>

#include "NdmClient.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "UceText.h"

namespace
{
// This bit and the next are tested in one call by the basic reroute, which then clears
// kSetupExt3Bit43 in the buffered SETUP and gives up.
constexpr uint64_t kInd1BasicNotAllowedA = 0x2000000;
constexpr uint64_t kInd1BasicNotAllowedB = 0x4000000;
constexpr uint64_t kInd1ReroutingToOnd = 0x8000000000ull;
// Stops performAdvancedCACReroute before a DID is requested. kInd1BsrBlocked is its counterpart
// for basic rerouting, so the two kinds can be blocked separately.
constexpr uint64_t kInd1EsrBlocked = 0x2000000000000000ull;
constexpr uint64_t kInd1BsrBlocked = 0x4000000000000000ull;
// While this bit is clear, a possible PNP local fallback takes precedence over the fallback to the
// PSTN. Once it is set, the PNP checks are skipped.
constexpr uint64_t kInd3SecondRouteList = 0x2;
constexpr uint64_t kInd3OndBSide = 0x4000;
constexpr uint64_t kInd3MlhgTerminal = 0x40000;
constexpr uint64_t kInd3SubRerouting = 0x100000000ull;
constexpr uint64_t kInd3FallbackToPstn = 0x10000000000000ull;
constexpr uint64_t kSetupMlhgTerminalInd = 0x800000;  // second parameter word
constexpr uint64_t kSetupExt3Bit43 = 0x80000000000ull;
constexpr uint32_t kEpAttrReroute = 0x1;
constexpr uint32_t kEpAttrRerouteForwarded = 0x2;
constexpr uint32_t kEpAttrEnhancedReroute = 0x4000;
constexpr uint32_t kContactRerouting = 0x40;
constexpr uint32_t kContactMobility = 0x800;
// A mask of two bits, 0x40 and 0x01. The tests compare the masked value with zero, so one of the
// two is enough.
constexpr uint8_t kPnpFallbackBits = 0x41;
constexpr uint32_t kCdrEventCacReroute = 0x40;
constexpr uint32_t kCdrEventWanReroute = 0x4000;
constexpr uint32_t kCdrEventAdvancedCacReroute = 0x20000;
constexpr uceModelID_t kSvcHotDesking = 155;
constexpr uceModelID_t kSvcAdvancedCac = 24;
constexpr uceModelID_t kSvcTieB = 229;
// Bounds the search for a DID that no TIE record uses, so one call cannot work through a whole
// pool.
constexpr int kMaxDidRequests = 3;
constexpr std::size_t kRerouteDnMax = 31;  // the digits field of an address element
constexpr std::size_t kGatewayMax = 48;

// Every DID request and release here goes through the one shared client, so each user calls
// clearReply() when finished with its request.
NdmClient& ndmClient() { return uceNdmClient(); }

// The endpoint data of an endpoint id or a number; false when not found.
bool epInfo(bool byId, int32_t epId, const char* number, XLA::XlaEpInfoReplyMsg& reply)
{
    // The request carries a single alias, either the endpoint id as text or the number. A null
    // number, or one that addAlias refuses, ends the lookup before anything is sent.
    XLA::XlaEpInfoReqMsg request;
    uceSetText(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
    if (byId) {
        request.addAlias(std::to_string(epId).c_str());
        // The id was added as plain text, so the alias must be marked as an endpoint id here. On
        // the number path the kind stays as addAlias left it.
        request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    } else if (number == nullptr || !request.addAlias(number)) {
        return false;
    }
    // Two results must agree: the call itself returned 1, and the reply says the endpoint was
    // found.
    return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND;
}

// Gives an empty string, not null, when the called party is not an E.164 number. Otherwise the
// pointer refers into the SETUP, so it shows later changes to the called party.
const char* calledDigits(const cUceSetup* setup)
{
    return setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164 ? setup->m_calledParty.m_e164.m_digits : "";
}

// The record of service 155 (hot desking) of a number: its session status.
struct sHotDeskingData
{
    // The header carries the key of the read, which is the number and the service number. The read
    // is given the size of the whole struct, so the status text has to follow the header.
    SDAL::sSvcData m_hdr;
    char m_status[16] = {};
};

// The reroute SIP gateway of the record: the called party's domain without
// "[" and "]".
void storeRerouteGateway(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    // One byte more than the limit and zeroed, so the text stays terminated even when 48
    // characters are copied.
    char gateway[kGatewayMax + 1] = {};
    if (setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_SIPURL) {
        const std::string_view domain =
            uceGetText(setup->m_calledParty.m_url.m_host, sizeof setup->m_calledParty.m_url.m_host);
        std::size_t n = 0;
        // The limit counts characters read, not written, so brackets use up part of the 48. For
        // example "[host]" is stored as "host".
        for (std::size_t i = 0; i < domain.size() && i < kGatewayMax; ++i)
            if (domain[i] != '[' && domain[i] != ']') gateway[n++] = domain[i];
    }
    // Also runs when the called party is not a SIP URL. The gateway handed to the record is then
    // empty.
    UscCDR::copy(ctx->getCDR().m_rerouteSipGateway, sizeof ctx->getCDR().m_rerouteSipGateway, gateway);
    AS_TRACE(5, "AS: Set Reroute SIP gateway: '%s' in CDR", gateway);
}

// Without call info the answer is false, so the caller goes on to consider the PSTN.
bool isFallbackAllowedByPnp(cUceRWCallContext* ctx)
{
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    return info != nullptr && (info->m_attributes & kPnpFallbackBits) != 0;
}
} // namespace

NdmClient& uceNdmClient()
{
    // Constructed on the first call and then shared by all callers, so state left in the client is
    // seen by the next user.
    static NdmClient client;
    return client;
}

// The three mode flags select the checks. advancedRerouting skips the A-side attributes,
// subscriberRerouting chooses between B as a subscriber and B as an endpoint, and
// basicAfterAdvanced keeps the saved original ids untouched. fallbackToPstn can become true only
// in the endpoint branch, reroutingDnIsExternal only in the subscriber branch. The outputs are
// meaningful for a reroute only when the result is true.
bool performReroutingChecks(cUceSetup* setup, cUceRWCallContext* ctx, bool& aSideIsEndpoint,
                            bool& reroutingDnIsExternal, bool& fallbackToPstn, bool basicAfterAdvanced,
                            bool subscriberRerouting, bool advancedRerouting)
{
    // Reset before the null checks, so the caller finds defined values on every early return.
    aSideIsEndpoint = reroutingDnIsExternal = fallbackToPstn = false;
    if (setup == nullptr || ctx == nullptr) {
        AS_TRACE(5, "AS:  pSetupMsg pointer or RW_ContextHandle is NULL");
        return false;
    }
    // Both conditions are needed: a SIP leg whose service authorization comes from an account or
    // subscriber is not treated as an endpoint.
    if (ctx->getLegSignalingManagerType(0) == UCE_SIP_SM &&
        ctx->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_EP) {
        aSideIsEndpoint = true;
        AS_TRACE(5, "AS:  A-side is endpoint");
    }
    // The first pass saves what the reroute may later replace. A basic attempt after an advanced
    // one must not save again, because performBasicCACorWANReroute takes the original B-side
    // endpoint from here.
    if (!basicAfterAdvanced) {
        const XLA::XlaCallInfo* info = ctx->getCallInfo();
        // Index 0 means nothing has been saved yet, so the first value wins and a later pass
        // cannot overwrite it.
        if (info != nullptr && ctx->getPreWANSubscriberIndex() == 0) {
            ctx->setPreWANSubscriberIndex(info->m_subscriberIndex);
            AS_TRACE(5, "AS (%s) - Save original subscriber index: %d before WAN/CAC reroute.", asCtx(),
                     info->m_subscriberIndex);
        }
        if (setup->m_endPointId > 0 && ctx->getPreCACEndpointId() == 0) {
            ctx->setPreCACEndpointId(setup->m_endPointId);
            AS_TRACE(5, "AS (%s) - Save original B-side Endpoint ID: %d before WAN/CAC reroute.", asCtx(),
                     setup->m_endPointId);
        }
    }
    if (advancedRerouting) {
        AS_TRACE(5, "AS (%s) - Advanced Rerouting, so no need to check the End Point Attributes", asCtx());
    } else {
        // An A side that is not an endpoint passes; an endpoint needs the
        // attribute that allows rerouting its (forwarded) calls.
        XLA::XlaEpInfoReplyMsg a;
        // Starts true for an A side that is not an endpoint, and neither branch below changes
        // that. For an endpoint it starts false and has to be earned through the attribute.
        bool passed = !aSideIsEndpoint;
        // Forwarded calls need attribute 0x2, direct calls 0x1. An A-side endpoint with attributes
        // 0x1 can therefore have its direct calls rerouted but not its forwarded ones.
        if (ctx->getRedirectingNumber()[0] != '\0') {
            AS_TRACE(5, "AS (%s) - Call is forwarded", asCtx());
            if (aSideIsEndpoint) {
                if (!epInfo(true, setup->m_ingressEpid, nullptr, a))
                    AS_TRACE(5, "AS (%s) - Cannot read A-side endpoint so forwarded call cannot be rerouted.",
                             asCtx());
                else if ((a.m_attributes & kEpAttrRerouteForwarded) == 0)
                    AS_TRACE(5,
                             "AS (%s) - A-side endpoint attribute is NOT set so forwarded call cannot be rerouted.",
                             asCtx());
                else
                    passed = true;
            }
        } else if (aSideIsEndpoint) {
            // The ingress endpoint id is used only if the SETUP says it is present; otherwise the
            // endpoint is looked up by the calling number.
            const bool byId = hasParam(*setup, UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT);
            const char* calling = setup->m_callingParty.m_address.m_e164.m_digits;
            if (byId)
                AS_TRACE(5, "EpInfo based on epid = %d", setup->m_ingressEpid);
            else
                AS_TRACE(5, "EpInfo based on calling party = %s", calling);
            if (!epInfo(byId, setup->m_ingressEpid, calling, a))
                AS_TRACE(5, "AS (%s) - Cannot read A-side endpoint so call cannot be rerouted.", asCtx());
            else
                passed = (a.m_attributes & kEpAttrReroute) != 0;
        }
        if (!passed) {
            AS_TRACE(5, "AS (%s) - Did not pass A-side rerouting checks.", asCtx());
            return false;
        }
        AS_TRACE(5, "AS (%s) - Passed A-side Rerouting checks.", asCtx());
    }
    if (!subscriberRerouting) {
        AS_TRACE(5, "AS:  B-side Rerouting Checks assuming B is an Endpoint");
        XLA::XlaEpInfoReplyMsg b;
        // An endpoint that cannot be read counts as a refusal, since its attributes decide which
        // kind of reroute follows.
        if (!epInfo(true, setup->m_endPointId, nullptr, b)) return false;
        // Returns with fallbackToPstn still false, which makes performAdvancedCACReroute take a
        // DID from the pool instead of the public number.
        if ((b.m_attributes & kEpAttrEnhancedReroute) != 0) {
            AS_TRACE(5, "AS:  B-side endpoint attribute set to perform Enhanced Subscriber Rerouting");
            return true;
        }
        // The refusal here is about order, not about the call being unfit: the PNP route has to be
        // tried first. With the second route list bit set, this test no longer applies and the
        // PSTN is chosen.
        if (!ctx->checkStatusIndication3(kInd3SecondRouteList) && isFallbackAllowedByPnp(ctx)) {
            AS_TRACE(5, "AS: Fallback to PNP Local Rerouting should be tried before Fallback Rerouting to PSTN");
            return false;
        }
        // The same precedence rule for an OND B side, this time judged by the attributes of the
        // OND's own translation. If that translation cannot be obtained, the PSTN fallback goes
        // ahead.
        if (!ctx->checkStatusIndication3(kInd3SecondRouteList) && ctx->checkStatusIndication3(kInd3OndBSide)) {
            static XLA::XlaTransReplyMsg ond;
            // The reply object is static and outlives the call, so it is reset to drop what an
            // earlier call left in it.
            ond = XLA::XlaTransReplyMsg();
            if (getONDBTransReplyMsg(ctx, ond) && (ond.m_callInfo.m_attributes & kPnpFallbackBits) != 0) {
                AS_TRACE(5, "AS: OND Fallback to PNP Local Rerouting should be tried before Fallback Rerouting to "
                            "PSTN");
                return false;
            }
        }
        fallbackToPstn = true;
        AS_TRACE(5, "AS:  Attempt Fallback Rerouting to PSTN");
        return true;
    }
    AS_TRACE(5, "AS:  B-side Rerouting Checks assuming B is a Subscriber");
    char dn[128] = {};
    // After an advanced attempt the caller has already restored the called party, so its digits
    // are taken as they are and not converted to ten digits.
    if (basicAfterAdvanced) {
        std::strncpy(dn, calledDigits(setup), sizeof dn - 1);
    } else if (!svcUtility::get10DigitCalledPartyNumber(setup, dn, sizeof dn)) {
        AS_TRACE(5, "AS (%s) get10DigitCalledPartyNumber failed", asCtx());
        return false;
    }
    sHotDeskingData hd;
    uceSetText(hd.m_hdr.m_dn, sizeof hd.m_hdr.m_dn, dn);
    hd.m_hdr.m_serviceNumber = kSvcHotDesking;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&hd, sizeof hd, 0);
    if (rc == SDAL::SDAL_OK) {
        // An empty status or "0" lets the reroute continue; another value, such as "1", refuses
        // it. A failed read is only traced, because a number without a hot desking record may
        // still be rerouted.
        if (hd.m_status[0] != '\0' && std::strcmp(hd.m_status, "0") != 0) return false;
    } else {
        AS_TRACE(5, "AS (%s) Could not read any HD data for DN=%s, RC=%d", asCtx(), dn, rc);
    }
    char prime[32] = {};
    // The helper reports keyset mode and fills in the prime line. A keyset number that differs
    // from its prime line is refused, while a number outside keyset mode passes.
    if (svcUtility::isKeysetDeviceMode(dn, prime, false) && std::strcmp(dn, prime) != 0) {
        AS_TRACE(5, "AS (%s) Rerouting only allowed for Keyset Prime Line", asCtx());
        return false;
    }
    RSS::SubscriberSvc sub;
    uceSetText(sub.m_SubscriberID, sizeof sub.m_SubscriberID, dn);
    // A missing entry or an internal number does not fail the checks. The flag just stays false,
    // and the basic reroute then insists on an SCF number.
    if (RSS::SubSvcTblModifier::readSubSvcEntry(sub) == RSS::RSS_OK && sub.m_External != 0) {
        reroutingDnIsExternal = true;
        AS_TRACE(5, "AS (%s) - Rerouting DN is external DN", asCtx());
    }
    return true;
}

// Builds prefix plus base number and leaves it in the context as the buffered redirection number;
// the called party of the SETUP is not changed. With prefix "77" and DID "5550100" the result is
// "775550100". It works on UceRWcontext and the SETUP buffered there. All failure returns come
// before the first change to either, so a caller that gets false has nothing to undo here.
bool buildRerouteDn(bool aSideEndpoint, bool basicAfterAdvanced, std::string didString, bool advancedCacRerouting,
                    bool SubscriberRerouting)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS (%s) pSetupMsg is NULL", asCtx());
        return false;
    }
    // Only a first basic attempt for a subscriber has to prove that the called number is a home
    // DN. Gateway rerouting and a basic attempt after an advanced one skip the test.
    if (SubscriberRerouting && !basicAfterAdvanced) {
        const XLA::XlaCallInfo* info = ctx->getCallInfo();
        if (info == nullptr || info->m_homeDn == 0) {
            AS_TRACE(5, "AS: Basic CAC Rerouting cannot be attempted since NOT Home DN");
            AS_TRACE(5, "AS (%s) - called is not home DN", asCtx());
            return false;
        }
    } else {
        AS_TRACE(5, "AS:  Basic CAC Rerouting after Advanced CAC Rerouting failed OR Gateway Rerouting.  Assume Home "
                    "DN.");
    }
    std::string pac;
    // A prefix that cannot be read and one that is empty both end the reroute, since the number
    // would otherwise lack its prefix.
    if (UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterStringValue("Quv/Sip/SubscriberReroutingPAC", pac)) {
        AS_TRACE(5, "AS: Rerouting Prefix Access Code is not configured ... but mandatory for Rerouting");
        return false;
    }
    if (pac.empty()) {
        AS_TRACE(5, "AS: Rerouting Prefix Access Code is empty, %s.",
                 aSideEndpoint ? "can not build reroute DN since A-side is endpoint"
                               : "use existing reroute mechanism if A-side is a sub");
        return false;
    }
    std::string base;
    const bool mlhg = ctx->checkStatusIndication3(kInd3MlhgTerminal);
    // For advanced rerouting the base is the caller's string, either a pool DID or the public
    // number for the PSTN. An SCF number does not replace it.
    if (advancedCacRerouting) {
        if (didString.empty()) {
            AS_TRACE(5, "AS: DID is not populated so Advanced CAC Rerouting cannot be performed");
            return false;
        }
        base = didString;
    } else {
        if (mlhg) {
            base = uceGetText(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits);
            // The terminal number may already begin with the prefix, which would then appear
            // twice. With prefix "77", "7712345" is cut to "12345" and becomes "7712345" again
            // below. Only one leading prefix is removed.
            if (base.compare(0, pac.size(), pac) == 0) base.erase(0, pac.size());
        } else {
            base = calledDigits(setup);
        }
        char scf[32] = {};
        // An SCF number, when there is one, takes the place of both the terminal number and the
        // called digits.
        if (svcUtility::obtainSCFNumber(setup, scf, sizeof scf)) base = scf;
    }
    if (base.size() > 31) base.resize(31);
    // The prefix has first claim on the 31 digits and the base gets what is left. A three-digit
    // prefix leaves room for 28, so a longer base loses its last digits.
    std::string number = pac.substr(0, kRerouteDnMax);
    if (number.size() < kRerouteDnMax) number += base.substr(0, kRerouteDnMax - number.size());
    sUceOrigAddressElement redirection;
    // The digits are copied below without a terminator, so the zeros left after them end the text.
    std::memset(&redirection, 0, sizeof redirection);
    redirection.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::memcpy(redirection.m_address.m_e164.m_digits, number.c_str(), number.size());
    // The number buffered by an earlier attempt is dropped before the new one is stored.
    ctx->clearBufferedRedirectionNumber();
    ctx->setBufferedRedirectionNumber(redirection);
    if (mlhg) {
        // Saved only in the advanced case, so that performBasicCACorWANReroute can put the
        // terminal number back into the SETUP if this attempt fails.
        if (advancedCacRerouting)
            ctx->setOrigMLHGTerminalDn(
                std::string(uceGetText(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits))
                    .c_str());
        // Marks the terminal number as absent from the SETUP for both kinds of reroute. The digits
        // themselves stay in the field.
        setup->m_existingMsgParametersExt &= ~kSetupMlhgTerminalInd;
    }
    AS_TRACE(5, "AS (%s) - Append Rerouting Prefix Access Code: %s to obtain new Dest DN: %s", asCtx(), pac.c_str(),
             number.c_str());
    return true;
}

// Tries the reroute once per held DID. The checks decide between two targets: the public number of
// B for the PSTN, or a free DID of the site the release came from. Only a DID is kept in the
// context as the rerouting number, where it has to be released later. The record, the service and
// the OND bit are updated only after the number has been built.
bool performAdvancedCACReroute(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease* release,
                               bool subscriberRerouting)
{
    AS_TRACE(5, "AS:  performAdvancedCACReroute() called");
    if (ctx == nullptr || release == nullptr) {
        AS_TRACE(5, "AS:  RW_ContextHandle or pReleaseMsg is NULL");
        return false;
    }
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS:  pSetupMsg is NULL");
        return false;
    }
    // A non-empty rerouting number means that an earlier advanced attempt still holds a DID. A
    // second attempt would overwrite it and the first DID could no longer be released.
    if (ctx->getReroutingNumber()[0] != '\0') {
        AS_TRACE(5, "AS:  DID still in UCE ctx from previous attempt for Advanced CAC Rerouting.  DO NOT peform "
                    "second Advanced CAC Reroute.");
        return false;
    }
    sAssociatedDevice device{};
    // A B side whose associated device has such a number is exempt from the OND parameter check
    // below.
    const bool yrvo =
        ctx->getAssociatedDevice(device, 1) == 1 && svcUtility::checkYrvoDn(device.m_number.m_numInfo.m_number.m_dn);
    if (!yrvo && ctx->checkStatusIndication3(kInd3OndBSide)) {
        // Rerouting to an OND is off by default: no parameter management, an unreadable parameter
        // and a value of false all lead to the refusal.
        bool allowed = false;
        if (UceParameterManagement == nullptr ||
            !UceParameterManagement->getParameterStringValueAsBool("Quv/Main/AllowSubsReroutingForOND", allowed) ||
            !allowed) {
            AS_TRACE(5, "AS:  ESRerouting to OND blocked by VYT parameter");
            return false;
        }
    }
    if (ctx->checkStatusIndication(kInd1EsrBlocked)) {
        AS_TRACE(5, "AS:  ESRerouting is blocked");
        return false;
    }
    bool aSideEndpoint = false, external = false, pstn = false;
    // Passing false for basicAfterAdvanced makes this call save the original subscriber index and
    // endpoint id, which a later basic attempt depends on.
    if (!performReroutingChecks(setup, ctx, aSideEndpoint, external, pstn, false, subscriberRerouting, true))
        return false;
    // An active service 229 rules out advanced rerouting, except when the B side is an OND.
    if (asIsServiceActive(ctx, kSvcTieB) && !ctx->checkStatusIndication3(kInd3OndBSide)) {
        AS_TRACE(5, "AS:  TIE-B already active.  No Advanced CAC Rerouting for this call.");
        return false;
    }
    std::string target;
    if (pstn) {
        AS_TRACE(5, "AS:  Setting FALLBACK_RTE_TO_PSTN flag in ctx");
        // performESRGWRouting looks at this bit afterwards and then does not set the subscriber
        // rerouting bit.
        ctx->setStatusIndication3(kInd3FallbackToPstn);
        // B's public number as the call shows it (its one-number device's
        // or its internal display's), not the number the SETUP dialled: a
        // number of a private plan is not reached through the PSTN.
        sUceNumberInfo number;
        number.init();
        if (!getFullyQualifiedPublicDest(number)) {
            AS_TRACE(5, "Failed to obtain rerouting destination number");
            AS_TRACE(5, "Attempting reroute to PSTN, but failed to obtain fully-qualified dest number");
            return false;
        }
        target = std::string(number.m_numInfo.m_number.getDn());
    } else {
        // The associated endpoint selects the DID pool, so without it there is nothing to ask for.
        if (!hasParam(*release, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT)) {
            AS_TRACE(5, "AS:  No Associated EP ID in Release from SIP.  Cannot perform Advanced CAC Rerouting.");
            return false;
        }
        AS_TRACE(5, "AS:  Associated EP from Release = %d", release->m_associatedEpid);
        // Ends with the first DID that has no TIE record. If the first two are in use and the
        // third is free, the third is taken; if all three are in use, target stays empty and the
        // reroute fails below.
        for (int request = 0; request < kMaxDidRequests && target.empty(); ++request) {
            NdmDidPoolMemberIf member;
            member.m_repEpId = release->m_associatedEpid;
            const int rc = ndmClient().getFreeDid(member);
            // Cleared before the result is examined, so the shared client is left in the same
            // state on each way out. The DID is read from member, not from the reply.
            ndmClient().clearReply();
            if (rc != 0 || member.m_did[0] == '\0') {
                AS_TRACE(5, "AS:  Failed to obtain DID from NDM");
                return false;
            }
            AS_TRACE(5, "AS:  DID obtained from NDM is: %s", member.m_did);
            if (svcUtility::tieSsalRecordExists(member.m_did)) {
                // Used by a TIE record: it stays out of the pool's free list
                // (offered again it would be refused again), logged.
                AS_TRACE(2, "AS:  DID=%s is in use according to SSAL so obtain new DID", member.m_did);
                continue;
            }
            AS_TRACE(5, "AS:  DID=%s is free according to SSAL", member.m_did);
            target = member.m_did;
        }
        if (target.empty()) {
            AS_TRACE(5, "AS:  Failed to obtain DID from NDM");
            return false;
        }
    }
    // From here on a pool DID is held by this call, so the failure path has to give it back. The
    // public number used for the PSTN never came from the pool.
    if (!buildRerouteDn(aSideEndpoint, false, target, true, subscriberRerouting)) {
        AS_TRACE(5, "AS:  Failed buildRerouteDn");
        if (!pstn) {
            // The DID was taken for this call: it goes back to the pool.
            NdmDidPoolMemberIf member;
            std::strncpy(member.m_did, target.c_str(), sizeof member.m_did - 1);
            if (ndmClient().releaseDid(member) != 0)
                AS_TRACE(2, "AS (%s) - Released DID: %s not successful from previous attempt for Advanced CAC "
                            "Rerouting.", asCtx(), member.m_did);
            ndmClient().clearReply();
        }
        return false;
    }
    AS_TRACE(5, "AS:  buildRerouteDn successful");
    // Recorded only after success. From now on the context holds the DID, which blocks another
    // advanced attempt and tells performBasicCACorWANReroute and freeESRDID what to release.
    if (!pstn) ctx->setReroutingNumber(target.c_str());
    ctx->getCDR().m_callEventIndicators |= kCdrEventAdvancedCacReroute;
    AS_TRACE(5, "AS:  Set Subscriber Reroute due to Advanced CAC Restriction call event indicator in CDR");
    storeRerouteGateway(ctx, setup);
    d->stop_service(kSvcAdvancedCac);
    if (ctx->checkStatusIndication3(kInd3OndBSide)) {
        ctx->setStatusIndication(kInd1ReroutingToOnd);
        AS_TRACE(5, "AS:  Setting SUBSCR_REROUTING_TO_OND in outgoing ctx");
    }
    return true;
}

// Performs the basic reroute and, before that, undoes an advanced attempt that still holds a DID.
// The undoing comes before the refusals below, so the DID is given back and the called party
// restored even when the result is false.
bool performBasicCACorWANReroute(cUceRWCallContext* ctx, cUceRelease* release)
{
    AS_TRACE(5, "AS (%s) performBasicCACorWANReroute() called", asCtx());
    if (ctx == nullptr || release == nullptr) {
        AS_TRACE(5, "AS (%s) RW_ContextHandle or pReleaseMsg is NULL", asCtx());
        return false;
    }
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS (%s) pSetupMsg is NULL", asCtx());
        return false;
    }
    bool basicAfterAdvanced = false;
    if (ctx->getReroutingNumber()[0] != '\0') {
        NdmDidPoolMemberIf member;
        // Copied first, because the context's number is emptied further down while the traces
        // still need it.
        std::strncpy(member.m_did, ctx->getReroutingNumber(), sizeof member.m_did - 1);
        if (ndmClient().releaseDid(member) == 0)
            AS_TRACE(5, "AS (%s) - Released DID: %s from previous attempt for Advanced CAC Rerouting.", asCtx(),
                     member.m_did);
        else
            AS_TRACE(2, "AS (%s) - Released DID: %s not successful from previous attempt for Advanced CAC Rerouting.",
                     asCtx(), member.m_did);
        ndmClient().clearReply();
        AS_TRACE(5, "AS (%s) - Clear DID: %s from UCE context from previous attempt for Advanced CAC Rerouting.",
                 asCtx(), member.m_did);
        // The empty number marks the DID as no longer held, so it is not released a second time.
        // It is cleared even when NDM reported a failed release.
        ctx->setReroutingNumber("");
        // The number the advanced attempt replaced by its DID: the
        // context's party when it has a number, else the SETUP's own.
        sUceDisplayInfo party;
        // Both parties must be present for the call to count as redirected. The number dialled
        // last is then the redirecting party's; otherwise the original called party is used.
        const bool redirected =
            hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY) && hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        const bool fromContext = redirected ? ctx->getRedirectingParty(party) == 1 : ctx->getOrigCalledParty(party) == 1;
        const char* restored = fromContext ? party.m_number.m_numInfo.m_number.m_dn : "";
        if (restored[0] == '\0' && redirected)
            restored = setup->m_redirectingParty.m_numInfo.m_number.m_dn;
        else if (restored[0] == '\0' && hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY))
            restored = setup->m_origCalledParty.m_numInfo.m_number.m_dn;
        // If neither the context nor the SETUP yields a number, the called party is left as it
        // stands.
        if (restored[0] != '\0') {
            setup->m_calledParty.setE164Address(restored);
            if (redirected)
                AS_TRACE(5, "AS (%s) - Called Party Restored from Redirecting Party: %s", asCtx(), restored);
        }
        // Counterpart of the save in buildRerouteDn. The digits are needed again because the basic
        // reroute uses the terminal number as its base.
        if (ctx->checkStatusIndication3(kInd3MlhgTerminal) && ctx->getOrigMLHGTerminalDn()[0] != '\0')
            UscCDR::copy(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits,
                         ctx->getOrigMLHGTerminalDn());
        ctx->setOTSstate(0);
        AS_TRACE(5, "AS (%s) - Copy orig Called Party DN: %s to called Party DN, and set 'Basic after Advanced CAC "
                    "Rerouting' bit to TRUE.", asCtx(), calledDigits(setup));
        // This flag changes three later steps: the checks use the restored digits directly,
        // buildRerouteDn skips the home DN test, and the endpoint id comes from the saved
        // original.
        basicAfterAdvanced = true;
    }
    UscCDR& cdr = ctx->getCDR();
    // Tested apart from the DID, because a PSTN fallback also sets this indicator but leaves no
    // rerouting number in the context.
    if ((cdr.m_callEventIndicators & kCdrEventAdvancedCacReroute) != 0) {
        cdr.m_callEventIndicators &= ~kCdrEventAdvancedCacReroute;
        AS_TRACE(5, "AS (%s): Clear Advanced CAC Rerouting Call indicator since Basic Rerouting will be performed.",
                 asCtx());
    } else {
        AS_TRACE(5, "AS (%s): Call Event Indicators are %x.", asCtx(), cdr.m_callEventIndicators);
    }
    if (ctx->checkStatusIndication3(kInd3OndBSide)) {
        AS_TRACE(5, "AS:  Basic Rerouting to OND is not allowed");
        return false;
    }
    if (ctx->checkStatusIndication(kInd1BasicNotAllowedA | kInd1BasicNotAllowedB)) {
        setup->m_existingMsgParametersExt3 &= ~kSetupExt3Bit43;
        return false;
    }
    if (ctx->checkStatusIndication(kInd1BsrBlocked)) {
        AS_TRACE(5, "AS:  Basic Rerouting is blocked");
        return false;
    }
    bool aSideEndpoint = false, external = false, pstn = false;
    // With subscriberRerouting true and advancedRerouting false, the A-side attributes do count,
    // and the PSTN flag stays false.
    if (!performReroutingChecks(setup, ctx, aSideEndpoint, external, pstn, basicAfterAdvanced, true, false))
        return false;
    // An internal number is acceptable only if an SCF number can replace it. buildRerouteDn
    // fetches that number again and uses it as the base.
    if (!external) {
        char scf[32] = {};
        if (!svcUtility::obtainSCFNumber(setup, scf, sizeof scf)) {
            AS_TRACE(5, "AS (%s): Called Party does not have external DN so cannot perform Basic Rerouting.", asCtx());
            return false;
        }
        AS_TRACE(5, "AS (%s): Called Party does not have external DN, but SCF DN is available", asCtx());
    }
    // After an advanced attempt the SETUP may no longer name the original B side, so the id saved
    // by the first pass is used.
    const int32_t epId = basicAfterAdvanced ? ctx->getPreCACEndpointId() : setup->m_endPointId;
    if (epId <= 0) {
        if (basicAfterAdvanced)
            AS_TRACE(5, "AS (%s): Basic Rerouting attempted after failed Advanced CAC Rerouting. B-side Endpoint Id is "
                        "0 so cannot obtain contact list.", asCtx());
        else
            AS_TRACE(5, "AS (%s): First time attemtping Basic Rerouting but B-side endpoint ID is 0 so cannot obtain "
                        "contact list.", asCtx());
        return false;
    }
    XLA::XlaContactListReqMsg request;
    uceSetText(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
    request.m_epId = epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(request, reply) != 1) {
        AS_TRACE(5, "AS (%s): SIP EP xlaGetContactList Failure with epId=%d", asCtx(), epId);
        return false;
    }
    if (reply.m_numContacts <= 0) {
        AS_TRACE(5, "AS (%s): No registered contacts found since xlaRepMsg.contactList.getNum returns %d", asCtx(),
                 reply.m_numContacts);
        return false;
    }
    // The reported number of contacts is limited to the array size, so the loop stays inside the
    // reply.
    const int count = reply.m_numContacts < XLA::XLA_MAX_CONTACTS ? reply.m_numContacts : XLA::XLA_MAX_CONTACTS;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        const XLA::XlaContact& c = reply.m_contacts[i];
        // Attributes 0x40 qualify, while 0x840 do not because the mobility bit is set too. One
        // such contact is enough; its associated endpoint id is only traced.
        if ((c.m_contactAttrs & kContactRerouting) != 0 && (c.m_contactAttrs & kContactMobility) == 0) {
            AS_TRACE(5, "AS (%s): Found registered contact with 'Rerouting' attribute set and 'Mobility' attribute "
                        "NOT set so obtain assocEpId: %d.", asCtx(), c.m_associatedEpId);
            found = true;
        }
    }
    if (!found) {
        AS_TRACE(5, "AS (%s): Could not find registered contact with required attributes so Basic Rerouting cannot be "
                    "performed.", asCtx());
        return false;
    }
    if (!buildRerouteDn(aSideEndpoint, basicAfterAdvanced, std::string(), false, true)) {
        AS_TRACE(5, "AS (%s) - failed buildRerouteDn()", asCtx());
        return false;
    }
    AS_TRACE(5, "AS (%s) - buildRerouteDn() Successful.", asCtx());
    // CAC is tested first, so a release matching both kinds is recorded as CAC. One matching
    // neither sets no new indicator, but the reroute still succeeds.
    if (svcUtility::isCACReroute(release)) {
        cdr.m_callEventIndicators |= kCdrEventCacReroute;
        AS_TRACE(5, "AS: Set Subscriber Reroute due to CAC Restriction call event indicator in CDR");
    } else if (svcUtility::isWANReroute(release)) {
        cdr.m_callEventIndicators |= kCdrEventWanReroute;
        AS_TRACE(5, "AS: Set Subscriber Reroute due to WAN Outage call event indicator in CDR");
    }
    storeRerouteGateway(ctx, setup);
    return true;
}

// Runs the advanced reroute with B taken as an endpoint, which is the only mode that can end in a
// PSTN fallback, and then completes the context for the kind of reroute chosen.
bool performESRGWRouting(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease* release, cUceSetup* setup)
{
    AS_TRACE(5, "AS: performESRGWRouting");
    // A true result also proves that ctx and release are not null, which the lines below rely on
    // for ctx.
    if (!performAdvancedCACReroute(d, ctx, release, false)) return false;
    AS_TRACE(5, "AS (%s):  Advanced CAC Reroute worked", asCtx());
    if (ctx->checkStatusIndication3(kInd3FallbackToPstn))
        AS_TRACE(5, "AS: Fallback to PSTN, so do not set SUB_REROUTING");
    else
        ctx->setStatusIndication3(kInd3SubRerouting);
    sUceDisplayInfo party;
    // The party is kept only if the SETUP reports at least one redirection and the context has a
    // redirecting party with a number. A null setup just skips this step and does not fail the
    // reroute.
    if (setup != nullptr && hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) &&
        setup->m_redirectingInfo.redirectCounter != 0 && ctx->getRedirectingParty(party) == 1 &&
        party.m_number.m_numInfo.m_number.m_dn[0] != '\0')
        ctx->setRealLastRedirectingParty(party);
    return true;
}

// Hands the DID held by the current call back to NDM. It takes the call from UceRWcontext, which
// must be set. A failed release is only traced, so the caller learns nothing of it.
void freeESRDID()
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS:  freeESRDID");
    NdmDidPoolMemberIf member;
    std::strncpy(member.m_did, ctx->getReroutingNumber(), sizeof member.m_did - 1);
    if (ndmClient().releaseDid(member) == 0)
        AS_TRACE(5, "AS (%s) - Released DID: %s from previous attempt for Advanced CAC Rerouting.", asCtx(),
                 member.m_did);
    else
        AS_TRACE(2, "AS (%s) - Released DID: %s not successful from previous attempt for Advanced CAC Rerouting.",
                 asCtx(), member.m_did);
    // Needed after success and failure alike, because the client is shared with the other DID
    // requests.
    ndmClient().clearReply();
}
