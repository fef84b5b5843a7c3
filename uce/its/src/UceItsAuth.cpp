// Set-up data and authorisation of the incoming half call: the A side's leg
// data from its SETUP, and the caller looked up in the subscriber data and
// answered locally with EvAuthAck.
#include "UceItsModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "SvcUtility.h"
#include "UceAsUtil.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Fills the read-write call context from the received SETUP and then settles the caller's
// standing. Both main steps work on the globals UceRWcontext and UceROcontext, which have to point
// at the current call before either runs. saveSetupData stores side A's data under side index 0
// and checks for a test call on the way; sendAuthRequestMsg reads the subscriber entry by index or
// by number and raises EvAuthAck. A blocked subscriber is acknowledged too, with
// UCE_IND_ITS_AUTH_FAIL set in the context, while a failed lookup returns 1 and raises nothing.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr size_t kMaxCallingNumber = 41;
// Larger than the 41-character limit, so that an overlong number arrives long enough to be
// rejected instead of being cut to one that fits.
constexpr size_t kCallingNumberBuffer = 132;
constexpr size_t kMaxDestDn = 128;
constexpr uint64_t kParamOrigCallingSubaddress = 0x40000000;
constexpr uint64_t kExt3OrigEpid = 0x20000;
constexpr uint64_t kExt3ChargeNumber = 0x40000000000000ull;
constexpr uint64_t kParamPublicDn = 0x40;
constexpr uint64_t UCE_IND_ORIG_EP_ATTRIBUTE = 0x400000000000000ull;
constexpr unsigned kMediaTypeAudioVideo = 4;
constexpr unsigned kMediaTypeData = 32;
constexpr const char* kTcgNpidKey = "Quv/TCG/TEST_NPID";
constexpr const char* kTcgOfficeCodeKey = "Quv/TCG/OfficeCode";

// The decimal value of a record's number text; 0 when empty.
int16_t numberText(const char* text, size_t size)
{
    // The bounded text goes through a std::string because strtol needs a NUL at its end. Text that
    // does not start with a number also gives 0. The result is narrowed to 16 bits, so "0012"
    // gives 12, but a value keeps its meaning only up to 32767.
    const std::string value(uceGetText(text, size));
    return value.empty() ? 0 : static_cast<int16_t>(std::strtol(value.c_str(), nullptr, 10));
}

// An endpoint-information request for one alias, asked with the engine's alias.
XLA::XlaEpInfoReqMsg epRequest(int32_t kind, std::string_view alias)
{
    XLA::XlaEpInfoReqMsg request;
    // The engine's alias, cut to the field as a formatted copy would cut it
    // (and never read past the alias's own 16 bytes).
    constexpr std::size_t kRoom = sizeof request.m_requester - 1;
    const std::size_t own =
        ::strnlen(My_alias_with_backup, sizeof My_alias_with_backup < kRoom ? sizeof My_alias_with_backup : kRoom);
    std::memcpy(request.m_requester, My_alias_with_backup, own);
    // kRoom holds one byte back, so even an alias that fills the room leaves this index inside the
    // field.
    request.m_requester[own] = '\0';
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = kind;
    // An alias longer than XLA_MAX_ALIAS_LEN is cut to that many characters, not rejected.
    const size_t n = alias.size() < XLA::XLA_MAX_ALIAS_LEN ? alias.size() : XLA::XLA_MAX_ALIAS_LEN;
    std::memcpy(request.m_aliases[0].m_text, alias.data(), n);
    return request;
}
}  // namespace

// An active subscriber's status text begins with '1'; any other is blocked.
bool isActiveSubscriberStatus(const char* status, std::size_t size)
{
    // The null and size tests come before the read of status[0], so a missing or empty field
    // counts as blocked. Characters after the first do not matter: "1" and "10" are both active.
    return status != nullptr && size > 0 && status[0] == '1';
}

// Returns 0 in every case, also when one of the two contexts is missing and nothing has been
// stored, so the caller cannot tell the difference from the result.
int saveSetupData()
{
    ITS_TRACE(5, "saveSetupData:  ITS initializing UCE ctx with Setup data");
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = UceROcontext;
    if (ctx == nullptr || setup == nullptr) return 0;
    saveSignalingManagerAlias();
    saveSignalingManagerType();
    saveLegContextId();
    saveAssocEpId();
    storeInitialCDRCallData(ctx, setup);
    // This check takes nothing from the SETUP directly. It reads the context's call info and side
    // A's internal display, so whatever fills those has to have run by this point.
    checkTcgTestCall();
    svcUtility::setOrigCalledIntoContext(*setup);
    if ((setup->m_existingMsgParameters & UCE_MSGPARAM_NO_LONG_CALL_AUDIT) != 0) {
        ctx->setStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT);
        ITS_TRACE(5, "ITS: set UCE_IND_NO_LONG_CALL_AUDIT");
    }
    // One subaddress goes into the slot of side 0: the original calling party's when the SETUP
    // flags it, otherwise the calling party's, which is passed on without a flag test.
    if ((setup->m_existingMsgParameters & kParamOrigCallingSubaddress) != 0) {
        ITS_TRACE(5, "Storing incoming Setup OrigCallingParty SubAddress to ctx");
        ctx->setPartySubaddress(setup->m_origCallingPartySubAddress, 0);
    } else {
        ITS_TRACE(5, "Storing incoming Setup CallingPartySubAddress to ctx");
        ctx->setPartySubaddress(setup->m_callingPartySubAddress, 0);
    }
    // The order of the branches sets the precedence of the redirecting party. A leg that is not
    // SRS takes it from the SETUP. On an SRS leg the public DN wins over the charge number: with
    // both flags set, the subscriber branch runs and setRedirectingIntoContext is not called. With
    // neither flag, no redirecting party is stored here.
    if (setup->m_smType != UCE_SRS_SM) {
        svcUtility::setRedirectingIntoContext(*setup);
    } else if ((setup->m_existingMsgParameters & kParamPublicDn) != 0) {
        // A call ringing several devices of one subscriber: that subscriber
        // (the public DN) is the redirecting party.
        cMsgSubDn subscriber{};
        subscriber.setDn(setup->m_publicDn.getDn());
        svcUtility::setRedirInfoForSubs(subscriber, 0, false);
    } else if ((setup->m_existingMsgParametersExt3 & kExt3ChargeNumber) != 0) {
        ITS_TRACE(5, "ITS: saveSetupData -- MLHG Parallel SA call. Set Redirecting Party info if exists.");
        svcUtility::setRedirectingIntoContext(*setup);
    } else {
        ITS_TRACE(3, "ITS(%s):  saveSetupData -- SRS call without m_chargeNumber.  Cannot set Redirecting Party info.",
                  itsCtx());
    }
    // The negotiator is viewed in place, without a copy, so this reference is valid no longer than
    // the SETUP itself.
    const cSdpNegotiator& sdp = *reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
    if (sdp.isSdpPresent()) {
        ITS_TRACE(5, "ITS(%s):  saveSetupData -- Setting A-Side SDP Negotiator", itsCtx());
        itsDumpSdp(sdp);
        if (ctx->isLocalContextOk() && ctx->setSdpNegotiator(sdp, 0) == 0) {
            // The availability flag is taken from the object read back out of the context, not
            // from the SETUP, so it tells whether the stored negotiator really holds an SDP. When
            // the store fails, the flag is not touched.
            const cSdpNegotiator* stored = ctx->getSdpNegotiatorObj(0, false);
            ctx->setMediaInfoAvailable(0, stored != nullptr && stored->isSdpPresent());
        }
        // The media type is handled apart from the store above, so it is set even if that failed.
        // Types 4 and 32 are taken over; another value leaves the context's media type as it was.
        const unsigned type = sdp.getMediaType();
        if (type == kMediaTypeAudioVideo || type == kMediaTypeData) ctx->setMediaType(static_cast<int32_t>(type));
    } else {
        ITS_TRACE(3, "ITS(%s):  saveSetupData -- UceSetup message does not contain SDP", itsCtx());
    }
    return 0;
}

// Marks the call as a test call when the configured values match both ends: side A's m_npId equals
// the value under kTcgNpidKey, and the destination begins with the text under kTcgOfficeCodeKey.
// With office code "561555", the destination "5615551234" matches. An empty destination, an
// unreadable display or an absent parameter leaves the indication as it is.
void checkTcgTestCall()
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr) return;
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    const std::string destDn = info != nullptr ? std::string(uceGetText(info->m_destDn, kMaxDestDn)) : std::string();
    ITS_TRACE(5, "ITS: FRN3347 checkTcgTestCall destDN: %s", destDn.c_str());
    sUceDisplayInfo display;
    display.init();
    if (destDn.empty() || ctx->getInternalDisplay(display, 0) != 1) return;
    int32_t testNpid = 0;
    std::string officeCode;
    // The order of the tests matters: testNpid is compared after it has been read, and an empty
    // office code is ruled out before compare(), because a comparison over zero characters would
    // match every destination.
    if (UceParameterManagement == nullptr || !UceParameterManagement->getParameterIntegerValue(kTcgNpidKey, testNpid) ||
        display.m_number.m_npId != testNpid ||
        !UceParameterManagement->getParameterStringValue(kTcgOfficeCodeKey, officeCode) || officeCode.empty() ||
        destDn.compare(0, officeCode.size(), officeCode) != 0)
        return;
    ITS_TRACE(5, "ITS(%s) FRN3347: this is a TCG test call to %s, matching QUV_TCG_TEST_OFFICE_CODE: %s", itsCtx(),
              destDn.c_str(), officeCode.c_str());
    ctx->setStatusIndication(UCE_IND_TEST_CALL);
}

// Returns 1 without an event when a context is missing, the authentication type is invalid on a
// SIP leg, the calling number has an unusable length or the entry cannot be read. In the other
// cases it returns 0, and the subscriber's standing has to be read from the status indication.
int sendAuthRequestMsg(UceCallEvent*, UceDistributor* d)
{
    ITS_TRACE(5, "ITS(%s):  sendAuthRequestMsg", itsCtx());
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = UceROcontext;
    if (ctx == nullptr || setup == nullptr) return 1;
    const int32_t smType = ctx->getLegSignalingManagerType(0);
    const int32_t auth = setup->m_accountAuth;
    ctx->setASideAccountAuth(static_cast<XLA::EpAccountAuth>(auth));
    // A profile id in the SETUP takes precedence. Without one, a call for which is3pccCallType()
    // holds asks for it by the calling number. A failed query or a reply of 0 is no error: side
    // A's profile id is then not set here, and the authorisation goes on.
    if (setup->m_endpointProfileId != 0) {
        ctx->setASideEpProfileId(setup->m_endpointProfileId);
    } else if (ctx->is3pccCallType()) {
        XLA::XlaEpInfoReqMsg request = epRequest(XLA::XLA_ALIAS_KIND_NAME,
                                                 uceGetText(reinterpret_cast<const char*>(&setup->m_callingParty.m_address.m_e164),
                                                            XLA::XLA_MAX_ALIAS_LEN));
        XLA::XlaEpInfoReplyMsg reply;
        if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND) {
            ITS_TRACE(5, "ITS:  Cannot find Endpoint ID for A side, XLA failed");
        } else if (reply.m_epProfileId != 0) {
            ctx->setASideEpProfileId(reply.m_epProfileId);
        }
    }
    // This second query goes by endpoint id, not by name, and serves just to learn whether the
    // ingress endpoint has the originating attribute. A failure leaves the indication unset.
    if ((setup->m_existingMsgParametersExt3 & kExt3OrigEpid) != 0) {
        XLA::XlaEpInfoReqMsg request = epRequest(XLA::XLA_ALIAS_KIND_EP_ID, std::to_string(setup->m_ingressEpid));
        XLA::XlaEpInfoReplyMsg reply;
        if (XLA::xlaGetEpInfo(request, reply) == 1 && (reply.m_attributes & XLA::EP_ATTR_ORIG_ENDPOINT_FLAG) != 0)
            ctx->setStatusIndication(UCE_IND_ORIG_EP_ATTRIBUTE);
    }

    RSS::SubscriberSvc entry;
    bool byIndex = false;
    // The type is checked for a SIP leg alone: 2 selects the lookup by index, 1 and 3 the lookup
    // by calling number, and another value ends the request. For other legs byIndex stays false
    // whatever the type says.
    if (smType == UCE_SIP_SM) {
        ITS_TRACE(5, "ITS:  Authentication Method (m_accountAuth) = (%d).  1=BASED_ON_SUBS/2=BASED_ON_EP", auth);
        if (auth == 2) {
            byIndex = true;
        } else if (auth != 1 && auth != 3) {
            ITS_TRACE(3, "ITS:  Invalid Authentication Type : (%d)", auth);
            return 1;
        }
    }
    if (byIndex) {
        entry.m_SubscriberIndex = setup->m_endpointProfileId;
        if (uceReadSubscriber(entry) != RSS::RSS_OK) {
            ITS_TRACE(3, "ITS:  readSubSvcEntry failed with m_SubscriberIndex=%d", entry.m_SubscriberIndex);
            return 1;
        }
    } else {
        char text[kCallingNumberBuffer];
        getUceAddressElement(setup->m_callingParty.m_address, text, sizeof text);
        const std::string number(text);
        if (number.empty() || number.size() > kMaxCallingNumber) {
            ITS_TRACE(3, "ITS:  Invalid CallingParty Number length");
            return 1;
        }
        // The length test above bounds this copy and has to stay in front of it. The NUL is copied
        // too, so 41 characters write 42 bytes.
        std::memcpy(entry.m_SubscriberID, number.c_str(), number.size() + 1);
        if (uceReadSubscriber(entry) != RSS::RSS_OK) {
            ITS_TRACE(3, "ITS:  readSubSvcEntry failed with m_SubscriberID=%s", number.c_str());
            return 1;
        }
    }
    ITS_TRACE(5, "ITS:  readSubSvcEntry succeeded");
    ITS_TRACE(5, "ITS:  DN or Profile Name=%s, Status=%s  RateAreaID=%s  ClassOfService=%s  LanguageId=%d",
              std::string(uceGetText(entry.m_SubscriberID, sizeof entry.m_SubscriberID)).c_str(),
              std::string(uceGetText(entry.m_Status, sizeof entry.m_Status)).c_str(),
              std::string(uceGetText(entry.m_RateAreaId, sizeof entry.m_RateAreaId)).c_str(),
              std::string(uceGetText(entry.m_ClassOfServiceId, sizeof entry.m_ClassOfServiceId)).c_str(),
              entry.m_LanguageId);
    // The indication is written both ways, so that a mark left in the context from before does not
    // outlast a successful check.
    if (isActiveSubscriberStatus(entry.m_Status, sizeof entry.m_Status)) {
        ctx->clearStatusIndication(UCE_IND_ITS_AUTH_FAIL);
        ITS_TRACE(4, "%s ITS:  Authentication ACK (Authentication successful)", "LVL1:");
    } else {
        ctx->setStatusIndication(UCE_IND_ITS_AUTH_FAIL);
        ITS_TRACE(4, "%s ITS:  Authentication ACK for blocked subscriber.  AS must check translation for E911 or intercept.",
                  "LVL1:");
    }
    if (!byIndex && smType == UCE_SIP_SM && auth == XLA::XLA_AUTH_SVC_BASED_ON_SUBS) {
        // A phone of a subscriber calls under the subscriber's own number:
        // that number describes side A to the services (a CTI monitor of
        // the caller names it as the calling device). A number set before
        // (an application's call) is kept.
        cMsgSubDn selected{};
        const std::string dn(uceGetText(entry.m_SubscriberID, sizeof entry.m_SubscriberID));
        // A stored number that cannot be read or is null counts as absent. The strict size
        // comparison keeps room for the NUL, and a number that would fill the field is skipped,
        // not cut.
        if ((ctx->getSelectedDn(selected, 0) == 0 || selected.isNull()) && !dn.empty() &&
            dn.size() < sizeof selected.m_dn) {
            ctx->setSelectedDn(dn.c_str(), 0);
        }
    }
    // Stored for a blocked subscriber as well, and before the event is raised, so that the
    // handling of EvAuthAck finds the values in the context.
    ctx->setRateOfArea(numberText(entry.m_RateAreaId, sizeof entry.m_RateAreaId));
    ctx->setClassOfService(numberText(entry.m_ClassOfServiceId, sizeof entry.m_ClassOfServiceId));
    ctx->setLanguageId(entry.m_LanguageId, 0);

    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvAuthAck);
    h->set_owner_model_id(1);
    // A lost acknowledgement shows in gItsCounts.lostRaises and the trace, not in the return
    // value.
    if (h.raise_event_on_distr(d) != 0) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s):state(%s): event EvAuthAck could not be raised", itsCtx(), itsState());
    }
    return 0;
}
