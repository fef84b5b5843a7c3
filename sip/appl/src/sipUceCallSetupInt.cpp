// The set-up handshake with the call engine (SETUPACK and SETUPCONFIRM
// received for a call), the engine's ADDRCOMPL and PROGRESS, and its ANSWER.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipSdp.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMethodHndlrUtils.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <cstring>
#include <memory>
#include <string>

int uceEventSetupAck(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* ack = sipUceMsgOf(m, sizeof(cUceBaseMsg));
    if (ctx == nullptr || ack == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupAck(): Null ptr(s)-pCtx and/or uceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPACK);

    // Every later message of the call goes to the engine's context and
    // alias; the alias keeps at most 15 characters and its NUL.
    ctx->m_destContext = ack->m_sourceContext;
    static_assert(sizeof ctx->m_uceAlias == sizeof ack->m_sourceAliasName.aliasName);
    std::memcpy(ctx->m_uceAlias, ack->m_sourceAliasName.aliasName, sizeof ctx->m_uceAlias);
    ctx->m_uceAlias[sizeof ctx->m_uceAlias - 1] = '\0';
    char idText[2 * sizeof(sCommonContextId) + 1] = {};
    ctxToStr(&ctx->m_destContext, idText, static_cast<int>(sizeof(sCommonContextId)));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Call association: sip id=%s <-> UCE context=%s",
                   ctx->getCallId(), idText);

    cUceSetupConfirm confirm;
    confirm.m_existingMsgParameters = UCE_MSGPARAM_SM_TYPE;
    confirm.m_smType = 1;
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_SETUPCONFIRM, &confirm, static_cast<int>(confirm.sendLength()), 0, nullptr,
                           nullptr))
        return 1;
    // The caller cancelled while the engine had no context to be told: now
    // it has one. The release is recorded after the SETUPCONFIRM so that
    // the wait for its RELEASEACK sees RELEASE as the last engine message.
    const bool cancelled = ctx->m_handledSipEvent == SIP_MSG_CANCEL && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE;
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    if (cancelled)
        sipSendReleaseAfter487(ctx, nullptr, 0);

    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: uceEventSetupAck Unable to obtain application object.");
        return 0;
    }
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = static_cast<const VytComMsg_t*>(m);
    sipRaiseOnAppl(ctx, UCE_APPL_SETUP_ACK, &resp);
    return 0;
}

int uceEventSetupCnf(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, sizeof(cUceBaseMsg)) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupCnf(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    if (ctx->m_bits.m_ctxBusyLineFlag != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "INFO(Busy Line):state completed ");
        ctx->setCallState(eCompleted, true);
        if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASE_SILM, sipControl.m_uceGenericTimerMs) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "ERROR: Failed to start SIP_TIMER_RELEASE_SILM");
    }
    return 0;
}

int handleUceEventSetupCnfCancelTimer(void* c, void* m)
{
    (void)m;
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return HandleUnexpectedEvents(c, m);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Receiving UCE_MSGTYPE_SETUPCONFIRM, do nothing except cancel the timer");
    const int rc = ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    if (rc != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Unable to cancel UCE_MSGTYPE_SETUPCONFIRM timer");
    return rc;
}

namespace
{
// Offer/answer state of a context (its two state bits).
constexpr uint32_t kOfferSentAnswerPending = 1;
constexpr uint32_t kOfferRcvdAnswerPending = 2;
constexpr uint32_t kOfferAnswerExchanged = 3;

// Whether the 200 OK carries SDP, after the ANSWER's SDP has been compared
// with the engine-side SDP (an unchanged one is not sent again); a changed
// SDP becomes the engine-side SDP.
int answerSdpFlag(cSipContext* ctx, cUceAnswer& answer)
{
    const bool traced = ctx->isCallTraced();
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(answer.m_sdpNegotiator);
    if (!sdp.isSdpPresent())
        return ctx->getApplKind() == SIP_APPL_QSIG ? 0 : 1;
    int flag = 1;
    cSdp* stored = ctx->getSdpMsg();
    if (hasParam(answer, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED))
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "ANSWER msg::SDP has changed.");
    else if (stored == nullptr)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "ANSWER msg:: sdpPtr equals NULL. Send out SDP, let EP decide action.");
    else if (!stored->m_uceSideSdp.isSdpPresent())
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "ANSWER msg:: UCE sdp not present. Send out SDP, let EP decide action.");
    else if ((sipControl.m_compareSdpBody != 0 ? stored->m_uceSideSdp.compareSdpByBody(&sdp)
                                                : stored->m_uceSideSdp.compareSdpOLine(&sdp)) == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "ANSWER msg::SDP is identical, do not send.");
        flag = 0;
    }
    if (flag != 0)
        ctx->sipUpdateUceSideSdp(&sdp);
    switch (ctx->m_bits.m_offerAnswerState)
    {
    case kOfferRcvdAnswerPending:
        ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->m_bits.m_offerExpected = 0;
        return 1;
    case kOfferSentAnswerPending:
        return ctx->getApplKind() == SIP_APPL_QSIG ? flag : 1;
    default:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventAnswer:: Update NOT supported.");
        if (ctx->m_bits.m_offerAnswerState != kOfferAnswerExchanged)
            ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
        return flag;
    }
}
}  // namespace

int uceEventAnsContinue(cSipContext* ctx, const VytComMsg_t* msg, int sendSdp)
{
    const bool traced = ctx->isCallTraced();
    const auto* answer = reinterpret_cast<const cUceAnswer*>(msg->data);
    std::string headerText = uceHeaderText(msg, UCE_MSGTYPE_ANSWER);

    if (const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_ANSWER))
    {
        int32_t peer = 0;
        uint16_t len = sizeof peer;
        if (pdu->hasDataType(cUcePduInfo::PDU_CONTEXT_INDEX))
        {
            if (pdu->readData(&peer, len, cUcePduInfo::PDU_CONTEXT_INDEX) == PDU_OK && len == sizeof peer)
            {
                ctx->m_peerCtxIndex = peer;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "CONTEXT-INDEX is available in PDU data: %d",
                               peer);
            }
            else
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                               "CONTEXT-INDEX cannot be retrieved from PDU data.");
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Context-Index is not available in PDU data.");

    ctx->m_updateSupported.updateAllowedThisSide = 1;
    ctx->m_updateSupported.updateAllowedOtherSide =
        hasParam(*answer, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED) || answer->m_smType != 1 ? 1 : 0;

    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to obtain application object.");
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
        return 1;
    }
    if (hasParam(*answer, UCE_MSGPARAM_NO_LONG_CALL_AUDIT))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "UCE_MSGPARAM_NO_LONG_CALL_AUDIT bit set in UceAnswer msg.");
        ctx->m_bits.m_noLongCallAudit = 1;
    }

    const bool sdpFlag = sendSdp != 0 || ctx->m_bits.m_sdpState == 0 ||
                         ctx->m_bits.m_offerAnswerState != kOfferAnswerExchanged;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: sdp_has_changed= %s, sdp_flag= %d",
                   sendSdp != 0 ? "TRUE" : "FALSE", sdpFlag ? 1 : 0);
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = msg;
    resp.m_statusCode = 200;
    resp.m_method = "INVITE";
    resp.m_extraHeaders = headerText;
    if (sdpFlag)
        resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    uceReadTransitBody(msg, UCE_MSGTYPE_ANSWER, resp.m_transitBody, resp.m_transitContentType);
    sipRaiseOnAppl(ctx, UCE_APPL_ANSWER, &resp);
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    ctx->setCallState(eSuccess, true);
    return 0;
}

int uceEventAns(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* header = sipUceMsgOf(m, cUceAnswer::kFixedLength);
    if (ctx == nullptr || header == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventAns(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
    ctx->sipVytTmCancelTimer(SIP_TIMER_ANSWER);
    // The comparison reads the SDP area in place: a copy of the fixed part
    // keeps the received message untouched.
    auto answer = std::make_unique<cUceAnswer>();
    std::memcpy(static_cast<void*>(answer.get()), header, cUceAnswer::kFixedLength);
    const int sendSdp = answerSdpFlag(ctx, *answer);
    ctx->m_bits.m_renegotiateSdp = hasParam(*answer, UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP) ? 1 : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "setRenegotiateSdp to: %d", ctx->m_bits.m_renegotiateSdp);
    // Without a bandwidth manager nothing is pending: the answer goes on at
    // once, and its outcome is the action's.
    return uceEventAnsContinue(ctx, static_cast<const VytComMsg_t*>(m), sendSdp);
}

namespace
{
// SDP goes with an 18x only to a caller that made an offer, when this
// system runs as a SIP appliance.
bool applianceBlocksSdp(const cSipContext* ctx)
{
    return sipCmnControl.getAsSipAppliance() &&
           (ctx->m_bits.m_offerAnswerState == 0 || ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending);
}

// No application: the call cannot go on.
int releaseWithoutApplication(cSipContext* ctx)
{
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "ERROR: Unable to obtain application object.");
    ctx->sipVytTmCancelTimer(false);
    ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return 1;
}

// Whether the message's SDP is new to the engine side; a new one is stored.
bool takeEngineSdp(cSipContext* ctx, const cUceBaseMsg* h, sUceSdpArea& area, bool newSdpBit)
{
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(area);
    cSdp* stored = ctx->getSdpMsg();
    bool changed = true;
    if (!newSdpBit && stored != nullptr && stored->m_uceSideSdp.isSdpPresent())
        changed = (sipControl.m_compareSdpBody != 0 ? stored->m_uceSideSdp.compareSdpByBody(&sdp)
                                                     : stored->m_uceSideSdp.compareSdpOLine(&sdp)) != 0;
    (void)h;
    if (changed)
        ctx->sipUpdateUceSideSdp(&sdp);
    return changed;
}

cSipCtxApplResponse provisional(cSipContext* ctx, void* m, int code, bool sdp, int32_t type)
{
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = m;
    resp.m_statusCode = code;
    resp.m_method = "INVITE";
    resp.m_extraHeaders = uceHeaderText(m, type);
    if (sdp)
        resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    return resp;
}
}  // namespace

int uceEventAddrCompl(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* h = sipUceMsgOf(m, cUceAddrCompl::kFixedLength);
    if (ctx == nullptr || h == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventAddrCompl(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    auto acm = std::make_unique<cUceAddrCompl>();
    std::memcpy(static_cast<void*>(acm.get()), h, cUceAddrCompl::kFixedLength);
    ctx->m_lastUceEvent = UCE_MSGTYPE_ADDRCOMPL;
    ctx->m_updateSupported.updateAllowedOtherSide =
        hasParam(*acm, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED) || acm->m_smType != 1 ? 1 : 0;

    bool sdpChanged = false;
    const bool withSdp = reinterpret_cast<cSdpNegotiator&>(acm->m_sdpNegotiator).isSdpPresent() &&
                         acm->m_farEndRingBack != 0;
    if (withSdp)
        sdpChanged = takeEngineSdp(ctx, h, acm->m_sdpNegotiator, hasParam(*acm, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED));

    const int code = get_18XType(acm.get());
    bool sendSdp = false;
    if (withSdp)
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        if (oa == kOfferSentAnswerPending || oa == kOfferRcvdAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Addr Compl msg:: Offer/Answer model not met, Answer is still outstanding.");
            sendSdp = true;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Addr Compl msg:: Offer sent BUT Update not supported.");
            sendSdp = sdpChanged;
            if (sdpChanged && oa != kOfferAnswerExchanged)
            {
                ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
                ctx->m_bits.m_offerExpected = 0;
            }
        }
    }
    if (applianceBlocksSdp(ctx))
        sendSdp = false;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx);
    cSipCtxApplResponse resp = provisional(ctx, m, code, sendSdp, UCE_MSGTYPE_ADDRCOMPL);
    sipRaiseOnAppl(ctx, UCE_APPL_ADDR_COMPLETE, &resp);
    ctx->m_lastSipEvent = sipConvertEventToSipMsgId(code);

    // The ANSWER timer runs once per call, for a SIP far end of an ordinary
    // call only.
    if (ctx->timerSlotOf(SIP_TIMER_ANSWER) < 0 && sipControl.m_alertTimerMs > 0 && acm->m_smType == 1 &&
        ctx->m_bits.m_emergencyCall == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Starting ANSWER timer for %d secs",
                       sipControl.m_alertTimerMs / 1000);
        const int rc = ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, sipControl.m_alertTimerMs);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int uceEventProgress(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* h = sipUceMsgOf(m, cUceProgress::kFixedLength);
    if (ctx == nullptr || h == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventProgress(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    auto progress = std::make_unique<cUceProgress>();
    std::memcpy(static_cast<void*>(progress.get()), h, cUceProgress::kFixedLength);
    bool sdpSentIndication = false;
    if (const cUcePduInfo* pdu = sipUceReceivedPdu(m, UCE_MSGTYPE_PROGRESS))
    {
        uint8_t sent = 0;
        uint16_t len = 1;
        if (pdu->hasDataType(cUcePduInfo::eTLV_Sip_NoChange_Sdp) &&
            pdu->readData(&sent, len, cUcePduInfo::eTLV_Sip_NoChange_Sdp) == PDU_OK)
            sdpSentIndication = sent != 0;
    }
    const int32_t state = ctx->getCallState();
    if (state == eSuccess || state == eCompleted)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: uceEventProgress(): uce progress received in Success or completed state");
        return 0;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_PROGRESS;
    int code = sipConvertEventToMsgType(progress->m_eventType);
    if (progress->m_eventType == 2 && (progress->m_bitwiseData & UCE_PROGRESS_BITS_NO_181) != 0)
        return 1;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: uceEventProgress, _18XType set to %d", code);
    ctx->m_updateSupported.updateAllowedOtherSide =
        hasParam(*progress, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED) || progress->m_smType != 1 ? 1 : 0;

    bool sendSdp = false;
    if (reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator).isSdpPresent() && progress->m_farEndRingBack != 0)
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        cSdp* stored = ctx->getSdpMsg();
        auto& sdp = reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator);
        bool changed = true;
        if (!hasParam(*progress, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED) && stored != nullptr &&
            stored->m_uceSideSdp.isSdpPresent())
            changed = (sipControl.m_compareSdpBody != 0 ? stored->m_uceSideSdp.compareSdpByBody(&sdp)
                                                         : stored->m_uceSideSdp.compareSdpOLine(&sdp)) != 0;
        if (oa == kOfferSentAnswerPending || oa == kOfferRcvdAnswerPending)
        {
            if (changed && oa == kOfferSentAnswerPending)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                               "uceEventProgress, received SDP but an offer already sent!");
                ctx->sipVytTmCancelTimer(false);
                ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
                return 1;
            }
            ctx->sipUpdateUceSideSdp(&sdp);
            sendSdp = true;
        }
        else if (changed)
        {
            ctx->sipUpdateUceSideSdp(&sdp);
            if (oa != kOfferAnswerExchanged)
                ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
            sendSdp = true;
        }
        else
            sendSdp = !sdpSentIndication && (ctx->m_bits.m_sdpState == 0 || oa != kOfferAnswerExchanged);
    }
    if (applianceBlocksSdp(ctx))
        sendSdp = false;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx);
    cSipCtxApplResponse resp = provisional(ctx, m, code, sendSdp, UCE_MSGTYPE_PROGRESS);
    sipRaiseOnAppl(ctx, UCE_APPL_PROGRESS, &resp);
    ctx->m_lastSipEvent = sipConvertEventToSipMsgId(code);
    return 0;
}
