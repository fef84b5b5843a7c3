// Requests and responses of a trunk leg: which header builders run, in
// which order and under which conditions, and the bodies that belong to a
// method (SDP through the base's body builder, the transfer NOTIFY's
// sipfrag, the flash-hook INFO).
#include "sipNNIAppl.h"

#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipOptHdr.h"
#include "sipRPriority.h"
#include "sipUtils.h"
#include "sipUri.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Stands in for a RELEASE whose cause is 0 when a CANCEL gets its Reason header.
constexpr int32_t kMsgCauseNormalUnspecified = 31;
// These two ids tell buildProxyPrivacyIndependentHeaders that the request is a BYE or a CANCEL;
// other methods pass -1.
constexpr int32_t kMsgReasonIdBye = 1007;
constexpr int32_t kMsgReasonIdCancel = 1008;
// This cause and the reason value below have to occur in the same RELEASE before sipBuildResponse
// replaces the status code.
constexpr int32_t kMsgCauseNoCircuit = 21;
constexpr int32_t kMsgReasonDccTraffic = 81;
constexpr int32_t kMsgCauseOutOfOrder = 27;
// Progress kind of a PROGRESS whose cause the response gives as Reason.
constexpr int32_t kMsgProgressKindReason = 7;

// The message of a request or response record, when it has a whole
// fixed part.
const cUceBaseMsg* msgOfRecord(const void* platformMsg)
{
    return platformMsg != nullptr ? sipUceMsgOf(platformMsg, sizeof(cUceBaseMsg)) : nullptr;
}

// Casts only after the message id has matched the type's kMessageType. Null goes in and comes out
// as null, so callers can chain this behind msgOfRecord and test the result once.
template <class tMsg>
const tMsg* msgAs(const cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == tMsg::kMessageType ? reinterpret_cast<const tMsg*>(msg) : nullptr;
}

// The reason value a message carries for the reason table (-1: none).
int32_t msgReasonValue(const cUceBaseMsg* msg)
{
    if (const auto* f = msgAs<cUceFacility>(msg))
        return f->m_reasonValue;
    if (const auto* r = msgAs<cUceRelease>(msg))
        return r->m_internalReleaseReason;
    if (const auto* m = msgAs<cUceMediaInfo>(msg))
        return m->m_reasonValue;
    return -1;
}

// With a trace id of 0 the send data keeps whatever trace settings it had.
void msgTrace(const cSipContext* ctx, cMidDialogSendMsgData& data)
{
    if (ctx->getTraceId() == 0)
        return;
    data.m_traceId = static_cast<int32_t>(ctx->getTraceId());
    data.m_traceIdSet = true;
    data.m_detailedTrace = ctx->isCallTraced();
}

// For application kinds 0, 2 and 3 the endpoint id is reported as 0, even when the context holds
// one.
int32_t msgEpId(const cSipContext* ctx)
{
    const int32_t kind = static_cast<int32_t>(ctx->getApplKind());
    return kind != 0 && kind != 2 && kind != 3 ? ctx->getEpId() : 0;
}

// Without a dialog there is no remote target to take the type from, so IPv4 is assumed.
XLA::ContactAddrType msgAddrType(const cSipDialogBase* dialog)
{
    return dialog != nullptr ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                             : XLA::CONTACT_ADDR_IPV4;
}

// A flash-hook INFO: a multi-way call information of kind 193, or a
// FACILITY of the flash-hook type.
bool msgIsFlashHook(const cUceBaseMsg* msg)
{
    // The message type settles it here: a multi-way call information of another kind is answered
    // with false and not looked at as a FACILITY.
    if (const auto* m = msgAs<cUceMultiWayCallInfo>(msg))
        return m->m_info.m_multiWayCallInfoType == UCE_MWCI_HOOK_FLASH_INVOKE;
    if (const auto* f = msgAs<cUceFacility>(msg))
        return f->m_facilityCallInfoType == UCE_FACILITY_TYPE_FLASHHOOK;
    return false;
}

bool msgCopyBody(cMidDialogSendMsgData& data, const std::string& body)
{
    return cSipBaseCallpAppl::sipSetMsgBody(data, body);
}

// Appends the header lines of `lines` that `text` does not carry yet as a
// whole line: the call's unknown headers pass on as they came, and the
// emergency routing proxy's History-Info and the configured enterprise
// headers are among them, so the transparent-header group would give the
// next hop those lines twice.
void appendLinesNotCarried(std::string& text, const std::string& lines)
{
    // With text "A: 1\r\n" and lines "A: 1\r\nB: 2\r\nB: 2\r\n", the first line is found and
    // dropped, the second is appended, and the third is then found in the grown text. Duplicates
    // within lines therefore vanish too.
    std::size_t at = 0;
    while (at < lines.size())
    {
        std::size_t end = lines.find("\r\n", at);
        // A last line without CRLF runs to the end of the string; the step of two past it then
        // ends the loop.
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 2;
        if (line.empty())
            continue;
        // The line has to start at the beginning of text or after a line feed and end with CRLF.
        // "X: 1" is thus not taken for carried because of "X: 12" or "AX: 1". The comparison is
        // exact, so a difference in case or blanks counts as a new line.
        const bool carried = text.compare(0, line.size() + 2, line + "\r\n") == 0 ||
                             text.find("\n" + line + "\r\n") != std::string::npos;
        if (!carried)
            text.append(line).append("\r\n");
    }
}

// Send event of a response code: 22 .. 27 by class, 0 above 699.
int32_t msgResponseEvent(int code)
{
    // The integer division picks the class: 183 gives 183 / 100 - 1 = 0 and so eSend1XX itself,
    // 486 gives 3 and 699 gives 5 events further. A code below 100 is sent as a 1xx.
    if (code >= 100 && code <= 699)
        return cSipEvent::eSend1XX + (code / 100 - 1);
    return code < 100 ? cSipEvent::eSend1XX : 0;
}
} // namespace

// Collects the headers in text and the rest in data, and copies text to data near the end; sending
// is left to the caller. The order matters: transparent headers come first so that later builders
// can see what is already there, the SDP body is tried before a body specific to the method, and
// the engine's enterprise headers are compared with everything written up to then.
void cSipNNIAppl::sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                 cSipDialogBase* dialog, cSdpNegotiator*)
{
    cSipContext* ctx = getCallContext();
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || dialog == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, ctx == nullptr      ? "null context"
                                 : dialog == nullptr ? "null dialog"
                                                     : "null CtxApplRequest");
        return;
    }
    const std::string method = req->m_method;
    const cUceBaseMsg* msg = msgOfRecord(req->m_uceMsg);
    if (msg == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "UCE Message is not available");
    text.reserve(1536);
    const std::string& transparent = req->m_headerText;
    cSipHeaderBitMap present;
    // The map records which headers the transparent text brings along, so that the steps for
    // Accept-Language and Allow below do not write them a second time.
    present.parse_headers(transparent.c_str());
    // Under header privacy the passed-through lines are withheld.
    if (!transparent.empty() && (ctx->getSipPrivacy() & SIP_PRIVACY_HEADER) == 0)
        text += transparent;

    // Body and body headers.
    data.m_methodOrCode = method;
    data.m_cseqMethod = method;
    std::string body;
    bool eventWritten = false;
    // An INVITE with delayed media goes out without an offer even when the record asks for SDP;
    // other methods of the same call still get their SDP.
    const bool withSdp = (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 &&
                         !(ctx->m_bits.m_delayedMediaStream != 0 && method == "INVITE");
    // A request that may carry an offer takes the body step also when the
    // call's description holds none to render yet (the rewrite of a held
    // offer traces the step itself): not for a session refresh, nor while
    // the far end's offer waits for its answer or the exchange is done.
    const bool refresh = (req->m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0;
    const uint32_t oaState = ctx->m_bits.m_offerAnswerState;
    if (const cSdp* holder = withSdp ? ctx->getSdpMsg() : nullptr;
        holder != nullptr && !holder->m_uceSideSdp.isSdpPresent() && !refresh && oaState != 2 && oaState != 3)
        traceRequestBodyStep();
    // A failure is only traced. The request is still completed, with its headers and whatever body
    // data holds.
    if (constructSipBody(event, text, ctx, data, withSdp, (req->m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0,
                         nullptr, dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %s",
                  method.c_str());
    // An SDP body takes precedence; only when none was produced can the method supply one of its
    // own. That one stays in the local body string until the end of the method.
    if (data.m_body.m_length == 0)
    {
        if (method == "INFO" && msgIsFlashHook(msg))
        {
            // The trace names the multi-way call information's hook-flash
            // request; a FACILITY of the flash-hook kind gets the same body
            // without it.
            if (msgAs<cUceMultiWayCallInfo>(msg) != nullptr)
                SIP_TRACE(SIP_TRC_DETAIL,
                          "NG911: UCE MWCInfo[UCE_MWCI_HOOK_FLASH_INVOKE] request for INFO[flashhook]");
            // The dialog layer writes the Content-Length (17).
            constructContentTypeHeader(text, "application", "x-flash-hook", "version=1.0", "");
            body = "event flashhook\r\n";
            SIP_TRACE(SIP_TRC_DETAIL, "GW INFO msg: flash-hook body:\n%s", body.c_str());
        }
        else if (method == "NOTIFY" && ctx->m_bits.m_transferHandoff == 0)
        {
            // Growth of text is the sign that the transfer NOTIFY wrote header lines of its own.
            // The Event header step further down relies on this to avoid a second one.
            const std::size_t before = text.size();
            sipConstructNotifyTransfer(text, body, msg);
            eventWritten = text.size() != before;
        }
        else if (method == "NOTIFY")
            body = req->m_transitBody;
        else if (method == "ACK" && ctx->getUaType() == UA_SERVER && ctx->m_recordingSessionNeeded != 0 &&
                 (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) == 0)
        {
            // A call retrieved after hold: the recording learns both
            // parties again.
            constructRequireHeader(text, std::string("siprec"));
            // The disposition line marks the body as recording metadata, and the Require header
            // above makes the receiver support siprec. The branch needs the mark that
            // preProcessInvite sets on the context, and an ACK whose record asks for no SDP.
            constructContentTypeHeader(text, "application", "rs-metadata", "", "");
            text += "Content-Disposition: recording-session\r\n";
            sipRecInfo info("complete", ctx, 2);
            info.addAssocParticipant(ctx, dialog, 1, 1);
            info.addAssocParticipant(ctx, dialog, 1, 1);
            constructSipRecXmlBody(body, info);
            SIP_TRACE(SIP_TRC_DETAIL,
                      "Add rs-metadata to message body for ACK message : Check this is a Call Retrieval "
                      "Case after Hold");
        }
    }
    // Reason of the reason table (privacy-independent) and the enterprise
    // headers the engine passes through.
    const int32_t relReasonId = method == "CANCEL" ? kMsgReasonIdCancel : method == "BYE" ? kMsgReasonIdBye : -1;
    // A value of -1 means no release reason id here, and likewise no reason value when the message
    // is null or of a type that carries none.
    buildProxyPrivacyIndependentHeaders(text, -1, false, relReasonId, msgReasonValue(msg));
    if (msg != nullptr)
    {
        // Gathered in a string of its own because the lines must be compared with text before they
        // may join it.
        std::string enterprise;
        sipGetTransparentHeaderDataFromPdu(enterprise, sipUceReceivedPdu(req->m_uceMsg, msg->m_messageId));
        appendLinesNotCarried(text, enterprise);
    }

    msgTrace(ctx, data);
    data.m_epId = msgEpId(ctx);

    // Precedence and emergency-routing headers.
    const bool mlpp = sipCmnControl.isMLPPEnabled();
    // Precedence headers depend on MLPP, while the emergency routing header below has its own
    // switch and can also be turned off for the endpoint.
    if (mlpp)
        cSipRPriority::buildPrecedenceAndPreemptionRequestHeaders(text, method, msg, ctx);
    if (sipCmnControl.isESRPmodeEnabled() && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders == 0)
        cSipRPriority::buildResourcePriorityHeaderForESRP(text, method, msg);
    if (mlpp && cSipRPriority::addWarningHeaderForPnP(text, method, msg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for Precedense and Preemption");
    // Reason of the request itself: a preemption's, else by the method.
    if (mlpp && cSipRPriority::addReasonHeaderForPnP(text, msg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for Precendence and Preemption");
    else if (method == "CANCEL")
    {
        // At most one branch of this chain writes a Reason: a preemption's wins over the method's.
        // A CANCEL takes the cause of its RELEASE, with 0 sent as 31, and gets nothing here when
        // the message is of another type. A BYE needs a nonzero cause in the request record.
        if (const auto* rel = msgAs<cUceRelease>(msg))
            constructReasonHeader(text, rel->m_causeValue != 0 ? rel->m_causeValue : kMsgCauseNormalUnspecified,
                                  "Q.850", "", "");
    }
    else if (method == "BYE" && req->m_reasonCause != 0)
        constructReasonHeader(text, req->m_reasonCause, "SIP", req->m_reasonText, "");
    // A PRACK's RAck is written by the dialog from the reliable provisional
    // response it received last (RFC 3262 7.2).
    if ((present.m_bits[0] & cSipHeaderBitMap::ACCEPT_LANGUAGE) == 0)
        constructAcceptLanguageHeader(text, method, -1);
    // Requests have no status code, so they pass -1 where sipBuildResponse passes the code.
    sipConstructUserAgentVersionInfo(text, method, -1);
    if (method == "INVITE")
    {
        const std::size_t before = text.size();
        sipConstructAlertInfoHeader(ctx, text, req->m_distinctiveRinging, msg);
        // The builder does not report whether it wrote a header, so the length of text before and
        // after tells; only a header really written sets the pending mark.
        if (text.size() != before)
            ctx->setAlertInfoPending(true);
        sipConstructCallInfoHeader(text, msg, ctx);
        sipConstructXBrandelCdrHdr(text, const_cast<cUceBaseMsg*>(msg));
        if (sipCmnControl.isESRPmodeEnabled())
            constructHistoryInfoHeader(text, msg);
        if (ctx->m_recordAware != 0 && ctx->getCallState() == 0)
            constructRequireHeader(text, std::string("siprec"));
    }
    if (method == "INFO" && msg != nullptr)
        sipExtractHeaderDataFromPdu(msg, text);
    // With header transparency active the far end's own Allow is relied on, except for an
    // appliance whose endpoint has the ASSIP interface attribute. An Allow already in the
    // transparent text is not repeated, and an ACK does not get one.
    const bool allowWanted = !sipControl.m_headerTransActive ||
                             (sipCmnControl.getAsSipAppliance() && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0);
    if (allowWanted && (present.m_bits[0] & cSipHeaderBitMap::ALLOW) == 0 && method != "ACK")
        constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    if (req->m_optHdr != nullptr)
    {
        // This attribute wins over all else: the Diversion header is left out for any method, and
        // only a trace tells so.
        if (ctx->bits2(CTX2_DO_NOT_SEND_DIVERSION))
            SIP_TRACE(SIP_TRC_DETAIL,
                      "EP attribute DO_NOT_SEND_DIVERSION_HEADER is enabled, will not be sending the "
                      "Diversion header.");
        // The check answers false only for a blind transfer from an
        // endpoint that sends its redirecting number as the asserted identity.
        else if (method == "INVITE" && msg != nullptr &&
                 !isTransferToOTGServiceProvider(ctx, const_cast<cUceBaseMsg*>(msg)) &&
                 !ctx->bits2(CTX2_SEND_AUTH_NUMBER_IN_DIVERSION))
            SIP_TRACE(SIP_TRC_DETAIL,
                      "EP attr [send auth num in PAI] is enabled and INVITE is for blind transfer. NOT "
                      "sending Diversion header.");
        else
        {
            // The trunk's own flag comes from the endpoint attributes; a privacy support value of
            // 1 or 2 on the endpoint has the same effect.
            const bool privateNet =
                getSipPrivateNetwork() || ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 2;
            sipConstructDiversionHeader(text, req->m_optHdr, msgAddrType(dialog),
                                        sipControl.m_diversionReasonDoubleQuotesNNI, privateNet,
                                        dialog->m_connHdl.m_server2server);
        }
    }
    // A transfer NOTIFY that wrote its own headers is passed over; one that relays a transit body
    // gets the Event header from the record's package.
    if (method == "NOTIFY" && !eventWritten)
        constructEventHeader(text, req->m_eventPackage, "");
    if (method == "UPDATE")
    {
        text += req->m_furtherText;
        sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), text);
        sipConstructXBrandelCdrHdr(text, const_cast<cUceBaseMsg*>(msg));
    }
    buildCommonRequestHeaders(text, ctx, dialog, method, &present, msg);
    constructReferredByHeader(text, ctx, msg, msgAddrType(dialog));
    constructReplacesHeader(text, msg);
    constructUserToUserHeader(text, msg);
    addNG911PassthroughPdu(ctx, text, msg);
    constructResourcePriorityHeaderForPsapCallBack(text, msg);
    if (method == "INVITE")
    {
        // The identity the trunk asserts for the caller.
        const bool phoneForm = dialog->flag(DLG_AS_SIP_INTERFACE);
        // Built apart from text, so that either source of the identity ends in the same append.
        std::string pai;
        if (msg != nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Build PAI header for INVITE using UCE message");
            // The diverting number is asserted only if forwarding is wanted, the authentication
            // number is not, and there is at least one diversion entry to read. Otherwise the
            // identity comes from the message.
            if (ctx->bits2(CTX2_SEND_FORWARDING_NUMBER) && !ctx->bits2(CTX2_SEND_AUTH_NUMBER_IN_PAI) &&
                req->m_optHdr != nullptr && req->m_optHdr->numDiv > 0)
                cSipDisplay::sipConstructPAssertedFromDiversion(pai, ctx, req->m_optHdr, msgAddrType(dialog),
                                                                phoneForm);
            else
                cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, msgAddrType(dialog), phoneForm);
            text += pai;
            sipConstructXBrandelApplDataHeader(text, msg);
        }
        else
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Build PAI header for INVITE without UCE message");
            cSipDisplay::sipConstructPAssertedHeader(pai, ctx, msgAddrType(dialog), phoneForm);
            text += pai;
        }
    }
    // Only for a leg that is not the server side, and never on ACK or BYE.
    if (ctx->getUaType() != UA_SERVER && ctx->getSipPrivacy() != 0 && method != "ACK" && method != "BYE")
        sipConstructPrivacyHeader(ctx, text);
    // The ACK of a successful call clears what was known about UPDATE support on both sides. An
    // Allow header built later is told false for the other side until the flag is set again.
    if (method == "ACK" && ctx->getCallState() == static_cast<int32_t>(eSuccess))
    {
        ctx->m_updateSupported.updateAllowedThisSide = 0;
        ctx->m_updateSupported.updateAllowedOtherSide = 0;
    }
    if (msg != nullptr)
    {
        std::string alt;
        sipConstructAltContactInfo(alt, msg);
        // An empty result keeps the present contact. Otherwise the new one goes both into the send
        // data and into the dialog's local target, so the two stay in step.
        if (!alt.empty())
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Contact will be changed to %s",
                      alt.c_str());
            data.m_altContact = alt;
            setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), alt);
        }
        sipConstructAllowEventsHeader(text, msg, ctx);
    }
    // The local body is filled only when data held none, so this copy does not overwrite an SDP
    // body.
    if (!body.empty() && !msgCopyBody(data, body))
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %s",
                  method.c_str());
    // Header lines added to text after this point would not reach data. The media feature tags
    // below are handed data itself and can therefore follow.
    data.m_headers = text;
    if (sipCmnControl.getAsSipAppliance() && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0 && method == "INVITE" &&
        msg != nullptr)
        addMediaFeatTagFromPDU(msg, data);
}

// Changes the offer in place and notes in modified whether anything was altered; only an altered
// offer is kept in the dialog. The dialog is used without a test, so the caller has to pass a
// valid one, as sipBuildResponse does after its own check.
void cSipNNIAppl::rewriteSdpOfferOfResponse(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                            cSipDialogBase* dialog)
{
    bool modified = false;
    // The m-lines an earlier offer's rewrite noted are not this offer's.
    dialog->clearMLineIndices();
    // With SRTP disabled for the dialog, an offer of mixed security is exempt from the best-effort
    // SRTP handling below.
    const bool srtpOffSecureMix = dialog->getDisableSrtp() && offer.getSdpSecurityType() == SDP_SECURITY_MIXED;
    if ((sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES) && !srtpOffSecureMix)
        handleBestEffortSRTPRequest(&offer, headers, modified, dialog, false);
    // Plain RTP media: the call-type line names no security.
    if (offer.getSdpSecurityType() == SDP_SECURITY_RTP)
        removeXBrandelHdrSecurity(headers);
    if (sipCmnControl.m_anatSupport)
        handleANATRequest(&offer, modified, ctx, dialog);
    // The removal returns 0 on success, and it runs only when the conditions before it hold,
    // because it changes the offer. The crypto step below follows the same pattern.
    if (sipCmnControl.m_iceInterworking && !dialog->getICESupport() && offer.sdpRemoveIce() == 0)
        modified = true;
    // Limited to an offer in the single-line form that contains SDES; other offers keep their
    // media lines here even with SRTP disabled.
    if (dialog->getDisableSrtp() && offer.isSingleLineSDP() && offer.isSDESPresent() &&
        offer.sdpDisableSDESCryptoMedia() == 0)
        modified = true;
    if (!modified)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Save Modified SDP");
    if (offer.isSdpPresent())
        dialog->keepModifiedOffer(offer);
    // The trace level is asked first so that the offer is not turned into text for a trace nobody
    // gets.
    if (sipTraceOn(SIP_TRC_DETAIL))
        SIP_TRACE(SIP_TRC_DETAIL, "Modified SDP offer is:\n%s",
                  sdpOfferText(offer).c_str());
}

// Shared by rewriteSdpOffer and sipBuildMethod. The latter calls it only when there is no SDP to
// render.
void cSipNNIAppl::traceRequestBodyStep() const
{
    SIP_TRACE(SIP_TRC_INFO, "Add SDP or other body for NON-INVITE Requests");
}

// The request side's counterpart of rewriteSdpOfferOfResponse. The adjusting is left to
// adjustSdpOffer, whose false answer ends the method with nothing stored. A null dialog is
// accepted here: the offer is then changed but not kept.
void cSipNNIAppl::rewriteSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                  cSipDialogBase* dialog)
{
    traceRequestBodyStep();
    if (!adjustSdpOffer(offer, headers, ctx, dialog))
        return;
    SIP_TRACE(SIP_TRC_INFO, "Save Modified SDP");
    if (dialog != nullptr && offer.isSdpPresent())
        dialog->keepModifiedOffer(offer);
    if (sipTraceOn(SIP_TRC_DETAIL))
        SIP_TRACE(SIP_TRC_DETAIL, "Modified SDP offer is:\n%s",
                  sdpOfferText(offer).c_str());
}

bool cSipNNIAppl::recordingMetadataOnAck(bool sdpState) const
{
    return !sdpState;
}

// Only a FACILITY of the flash-hook type is held back, since sipBuildMethod turns it into an INFO
// body. Null or a message of another type gives true.
bool cSipNNIAppl::relaysFacilityItems(const cUceBaseMsg* facility) const
{
    const auto* f = msgAs<cUceFacility>(facility);
    return f == nullptr || f->m_facilityCallInfoType != UCE_FACILITY_TYPE_FLASHHOOK;
}

void cSipNNIAppl::traceRelayedMimeBody(const std::string& body, bool traced, uint32_t traceId) const
{
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "MIME body:\n%s",
                   body.c_str());
}

// Works like sipBuildMethod for a response, but raises the send event itself as its last step. The
// status code is settled first, because the headers, the body trace and the event all depend on
// it.
void cSipNNIAppl::sipBuildResponse(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                   cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    if (ctx == nullptr || dialog == nullptr || resp == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, ctx == nullptr ? "null context" : "null dialog");
        return;
    }
    const cUceBaseMsg* msg = msgOfRecord(resp->m_uceMsg);
    const std::string& transparent = resp->m_extraHeaders;
    SIP_TRACE(SIP_TRC_DETAIL, "Building bitmap with transPart=\n'%s'\n",
              transparent.c_str());
    cSipHeaderBitMap present;
    // As with requests, the map keeps Accept-Language and Allow from being added twice.
    present.parse_headers(transparent.c_str());
    text += transparent;

    // A release for destination traffic the network refused.
    int32_t reasonValue = msgReasonValue(msg);
    const auto* rel = msgAs<cUceRelease>(msg);
    // Both values must match: a RELEASE with cause 21 and internal reason 81 gets the configured
    // status code and a Q.850 Reason with cause 27. Cause 21 with another internal reason keeps
    // the status code of the record.
    if (rel != nullptr && rel->m_causeValue == kMsgCauseNoCircuit && rel->m_internalReleaseReason == kMsgReasonDccTraffic)
    {
        // The record itself is changed, and before code is read from it below, so all later steps
        // work with the replaced status.
        resp->m_statusCode = sipControl.m_responseCodeForCauseValue27;
        // From here on the reason table is asked with the new status code in place of the
        // RELEASE's internal reason.
        reasonValue = resp->m_statusCode;
        SIP_TRACE(SIP_TRC_INFO, "TRS rejected it for DCC TRAFFIC:%d",
                  resp->m_statusCode);
        constructReasonHeader(text, kMsgCauseOutOfOrder, "Q.850", "Destination out of order", "");
        SIP_TRACE(SIP_TRC_INFO, "TRS rejected it for DCC traffic:%d",
                  reasonValue);
    }
    const int code = resp->m_statusCode;
    const std::string& method = resp->m_method;
    if (msg != nullptr)
    {
        std::string alt;
        bool reroute = false;
        sipConstructAltContactInfo(alt, msg, reroute);
        if (!alt.empty())
        {
            data.m_altContact = alt;
            setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), alt);
            // A passed-through 302 names the new target in the response.
            const std::string target = dialog->getLocalTargetUri();
            if (reroute && !target.empty())
                text += "Contact: " + (target[0] == '<' ? target : "<" + target + ">") + "\r\n";
        }
    }
    // The same field holds the method name for a request; for a response it holds the code as
    // text, and the method goes only into m_cseqMethod.
    data.m_methodOrCode = std::to_string(code);
    data.m_cseqMethod = method;
    // An offer this side makes in a response is adjusted by the response's
    // rules here; the body writer then takes it as it stands.
    const bool withSdp = (resp->m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0;
    const cSdp* ctxSdp = ctx->getSdpMsg();
    const uint32_t oaState = ctx->m_bits.m_offerAnswerState;
    std::unique_ptr<cSdpNegotiator> offer;
    // States 2 and 3 are excluded because the SDP is then not a new offer of this side. In that
    // case offer stays null and the body writer works from the context.
    if (withSdp && ctxSdp != nullptr && ctxSdp->m_uceSideSdp.isSdpPresent() && oaState != 2 && oaState != 3)
    {
        // Owned by this method until it returns, so the raw pointer handed to constructSipBody
        // stays valid during that call.
        offer = std::make_unique<cSdpNegotiator>();
        offer->setObject(ctxSdp->m_uceSideSdp);
        rewriteSdpOfferOfResponse(*offer, text, ctx, dialog);
    }
    // As with requests, a failure is traced and the response still goes out.
    if (constructSipBody(event, text, ctx, data, withSdp, offer != nullptr, offer.get(), dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %d",
                  code);
    // Remembered for the Allow rule of provisional responses below.
    const bool bodyBuilt = data.m_body.m_length > 0;
    buildProxyPrivacyIndependentHeaders(text, -1, false, -1, reasonValue);
    msgTrace(ctx, data);
    // A 200 answering with SDP of security type 1 while this side's offer
    // waits: the call-type line names no security.
    if (code == 200 && method == "INVITE" && ctx->m_bits.m_offerAnswerState == 1 && ctx->getSdpMsg() != nullptr &&
        ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent() && ctx->getSdpMsg()->m_uceSideSdp.getSdpSecurityType() == 1)
        removeXBrandelHdrSecurity(text);

    // Branch and method together name the transaction the response belongs to. The branch stored
    // in the context serves as the alternative to the one from the request's top Via.
    const std::string branch(sipdlg::topViaBranchOr(resp->m_request, ctx->m_topViaBranch));
    data.m_branch = branch;
    SIP_TRACE(SIP_TRC_DETAIL, "Txn Identifier passed to dialog %s:%s",
              branch.c_str(), method.c_str());
    data.m_epId = msgEpId(ctx);

    if ((present.m_bits[0] & cSipHeaderBitMap::ACCEPT_LANGUAGE) == 0)
        constructAcceptLanguageHeader(text, method, code);
    // A 200 to an INVITE qualifies, and so does a 183 with a body; a 180 without one and a 100 do
    // not. A 405 qualifies for any method, since SIP requires it to list the allowed ones.
    if ((present.m_bits[0] & cSipHeaderBitMap::ALLOW) == 0 &&
        ((method == "INVITE" && code == 200) || (method == "INVITE" && code > 100 && code < 200 && bodyBuilt) ||
         code == 405))
        constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    // Follows the context's mark alone and not the status code; the value is fixed at 30 seconds.
    if (ctx->m_bits.m_retryAfter != 0)
        constructRetryAfterHeader(text, 30, "Temporary Failure");
    // SIP requires a Min-Expires in a 423, so that the client can retry with an interval long
    // enough.
    if (code == 423)
        sipConstructMinExpiresHeader(text, sipCmnControl.m_minExpires);
    sipConstructUserAgentVersionInfo(text, method, code);
    sipConstructAllowEventsHeader(text, msg, ctx);
    buildCommonResponseHeaders(text, ctx, code, method, &present);
    // With a message at hand, 200 and 183 carry the asserted identity and 404 does not. On a
    // private network the 3xx codes and 486 carry it as well.
    if (msg != nullptr && ((code >= 200 && code <= 299) || (code >= 180 && code <= 189) ||
                           (getSipPrivateNetwork() && ((code >= 300 && code <= 399) || code == 486))))
    {
        std::string pai;
        cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, msgAddrType(dialog),
                                                 dialog->flag(DLG_AS_SIP_INTERFACE));
        text += pai;
        // Privacy goes only with an asserted identity, and a 200 to a method other than INVITE is
        // left without it.
        if (ctx->getSipPrivacy() != 0 && !(code == 200 && method != "INVITE"))
            sipConstructPrivacyHeader(ctx, text);
    }
    const bool mlpp = sipCmnControl.isMLPPEnabled();
    if (mlpp)
    {
        cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(text, method, code, msg, ctx);
        if (cSipRPriority::addWarningHeaderForPnP(text, method, msg))
            SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for Precedense and Preemption");
    }
    // As with requests, a preemption's Reason has precedence; the progress cause is used only when
    // none was added.
    if (mlpp && cSipRPriority::addReasonHeaderForPnP(text, msg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for Precendence and Preemption");
    else if (const auto* progress = msgAs<cUceProgress>(msg);
             progress != nullptr && progress->m_progressKind == kMsgProgressKindReason)
    {
        // The reason table's Q.850 form of the progress cause.
        std::string reason;
        // Collected separately because the table may give no text for a cause; then neither the
        // trace nor a header is produced.
        sipConstructReasonHeaderFromReasonId(reason, progress->m_causeValue, true, false);
        if (!reason.empty())
        {
            SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header constructed based on UCE CauseCode %d", progress->m_causeValue);
            text += reason;
        }
    }
    // Appended, where sipBuildMethod assigns, so header lines already in data stay in front.
    data.m_headers += text;
    // Has to be last, as the event takes data as it stands now. For a code above 699
    // msgResponseEvent gives 0 instead of a send event.
    generateAndProcessEvent(getActiveDialog(), msgResponseEvent(code), &data, this);
}
