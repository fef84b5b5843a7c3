// The SDP body of a message an application sends in an established call
// (re-INVITEs, UPDATEs, their answers, ACKs, provisional and final
// responses): the call-engine side's SDP of the context, adjusted for the
// dialog's endpoint only when it is a new offer of a media change or the
// resend of an offer after a 422. Any other SDP here is an answer, a
// refresh or an offer the endpoint already took once, and leaves as the
// call engine gave it.
#include "sipBaseCallpAppl.h"

#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipTrace.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr std::size_t kEncodeSdpTextSize = 20480;
// Offer/answer state of the context: an offer sent, its answer pending.
constexpr uint32_t kEncodeOfferSentAnswerPending = 1;
} // namespace

bool cSipBaseCallpAppl::encodeSdp(cSipContext* ctx, std::string& headers, std::string& body, bool sessionRefresh,
                                  const cSipCtxApplResponse* response)
{
    if (response == nullptr)
        return encodeSdpBody(ctx, nullptr, headers, body, sessionRefresh, std::string(), std::string(), nullptr,
                             true);
    return encodeSdpBody(ctx, nullptr, headers, body, sessionRefresh, std::to_string(response->m_statusCode),
                         response->m_method, response, false);
}

bool cSipBaseCallpAppl::encodeSdp(cSipContext* ctx, std::string& headers, std::string& body, bool sessionRefresh,
                                  const cSipCtxApplRequest* request)
{
    if (request == nullptr)
        return encodeSdp(ctx, headers, body, sessionRefresh, static_cast<const cSipCtxApplResponse*>(nullptr));
    return encodeSdpBody(ctx, nullptr, headers, body, sessionRefresh, request->m_method, request->m_method, request,
                         false);
}

bool cSipBaseCallpAppl::encodeSdpBody(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers,
                                      std::string& body, bool sessionRefresh, const std::string& method,
                                      const std::string& cseqMethod, const void* eventData, bool noEventData)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "hdrs = '%s' and body = '%s'", headers.c_str(), body.c_str());
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipCtx == NULL");
        return false;
    }
    const cSdp* stored = ctx->getSdpMsg();
    if (stored == nullptr)
        return false;
    if (dialog == nullptr)
        dialog = ctx->getApplicationDialog();
    // A copy: the adjustments below are for this message only; the
    // context keeps the call engine's description.
    cSdpNegotiator sdp{};
    sdp.setObject(stored->m_uceSideSdp);
    if (!sdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "SDP could not be retrieved from sipCtx");
        return false;
    }
    const bool offerPending = ctx->m_bits.m_offerAnswerState == kEncodeOfferSentAnswerPending;
    const bool mediaModify = ctx->m_bits.m_mediaModify != 0;
    const bool received422 = ctx->m_bits.m_422Received != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "sipCtx offer_answer state[%d] mediaModify[%d] 422Received[%d], sesTimerRefreshReq[%s]",
                   offerPending ? 1 : 0, mediaModify ? 1 : 0, received422 ? 1 : 0, sessionRefresh ? "true" : "false");
    bool modified = false;
    // Only a new offer of the call (a media change, or the offer resent
    // with a longer session interval after a 422) is shaped for the
    // endpoint; the first offer of the call was shaped when the INVITE was
    // built.
    if (!sessionRefresh && dialog != nullptr && offerPending && (mediaModify || received422))
    {
        if (sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES)
            handleBestEffortSRTPRequest(&sdp, headers, modified, dialog, false);
        if (sipCmnControl.m_anatSupport)
            handleANATRequest(&sdp, modified, ctx, dialog);
        if (sdp.isAnatPresent())
            constructRequireHeader(headers, dialog);
        if (sipCmnControl.m_iceInterworking && !dialog->getICESupport() && sdp.sdpRemoveIce() == 0)
            modified = true;
        if (dialog->getSuppressDTLSSupport() && sdp.isDTLSPresent() && sdp.sdpRemoveDTLSAttributes() == 0)
            modified = true;
        if (dialog->getDisableSrtp() && sdp.getSdpSecurityType() == SDP_SECURITY_MIXED)
            handleBestEffortSRTPRequest(&sdp, headers, modified, dialog, true);
        if (dialog->getDisableSrtp() && sdp.isSingleLineSDP() && sdp.isSDESPresent())
        {
            sdp.sdpDisableSDESCryptoMedia();
            modified = true;
        }
        // The answer to this offer is matched against what the endpoint
        // was really offered.
        if (modified && sdp.isSdpPresent() && dialog->keepModifiedOffer(sdp))
            SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, traced, traceId, "Save Modified SDP");
    }
    auto text = std::make_unique<char[]>(kEncodeSdpTextSize);
    text[0] = '\0';
    sdp.getSDP(text.get(), kEncodeSdpTextSize);
    const std::string offer(text.get(), ::strnlen(text.get(), kEncodeSdpTextSize));
    // What the endpoint is really offered, when it differs from the call
    // engine's description, is filed with the results.
    if (modified)
        SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, traced, traceId, "Modified SDP offer is:\n%s", offer.c_str());
    if (noEventData)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "eventData not set");
    if (offer.empty() && method != "INVITE")
        return false;
    buildSipMsgBody(ctx, dialog, headers, body, offer, method, cseqMethod, eventData);
    return true;
}
