// The set-up handshake with the call engine (SETUPACK and SETUPCONFIRM
// received for a call), the engine's ADDRCOMPL and PROGRESS, and its ANSWER.
#include "OpRtt.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "aliasList.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipRmInterface.h"
#include "sipDialogBase.h"
#include "sipControl.h"
#include "sipEpInfo.h"
#include "sipMethodHndlrUtils.h"
#include "sipOptHdr.h"
#include "sipQsigAppl.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipUceReceivedCopy.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    // The two ids of the call go to the platform-message trace, where the
    // engine's side writes its half of the association: the context name as
    // hexadecimal text (the type word is not part of it).
    if (gSipMsgTraceId >= 0 && OpRttTstFlag(gSipMsgTraceId, kMsgTraceCallAssociation) != 0)
    {
        char idText[2 * sizeof ctx->m_destContext.contextName + 1] = {};
        ctxToStr(ctx->m_destContext.contextName, idText, static_cast<int>(sizeof ctx->m_destContext.contextName));
        OpRttCallTracePrintf("Call association: sip id=%s <-> UCE context=%s", ctx->getCallId(), idText);
    }

    // The bandwidth manager learns the engine context first, whether or
    // not the SETUPCONFIRM can go.
    if (sipCmnControl.isMLPPEnabled() && uceEventSetupAckRmInterface(ctx, "uceEventSetupAck") != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "uceEventSetupAck: IRM is not updated with UCE context.");

    cUceSetupConfirm confirm;
    confirm.m_existingMsgParameters = UCE_MSGPARAM_SM_TYPE;
    confirm.m_smType = 1;
    // The engine's next message of the call is due within the transaction
    // time-out: when the engine ends without it (a process that restarts
    // loses the set-ups it had in hand, also one whose SETUPCONFIRM can no
    // longer be sent), the call is released on both sides instead of
    // leaving the caller without an answer. Any later engine message stops it.
    const bool unsent = ctx->sipSendUceMsg(UCE_MSGTYPE_SETUPCONFIRM, &confirm, static_cast<int>(confirm.sendLength()),
                                           0, nullptr, nullptr) != 0;
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_ADDRCOMPL, 64 * sipCmnControl.getT1()) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "uceEventSetupAck: ADDRCOMPL supervision not started");
    if (unsent)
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

// What every call-progress message of the engine says about the far end:
// its signalling manager (1: a SIP leg, anything else interworks) and,
// where languages are configured, the caller's language.
template <class tMsg>
void noteFarEndType(cSipContext* ctx, const tMsg& msg)
{
    if (msg.m_smType != 0 && msg.m_smType != ctx->m_farEndSmType)
        ctx->m_farEndSmType = msg.m_smType;
    ctx->m_interworking = msg.m_smType == 1 ? 0 : 1;
}

template <class tMsg>
void noteFarEnd(cSipContext* ctx, const tMsg& msg, const char* what)
{
    noteFarEndType(ctx, msg);
    if (sipControl.m_languageSupportEnabled && hasParam(msg, UCE_MSGPARAM_EXT2_LANGUAGE))
    {
        ctx->m_language = msg.m_languageId;
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Language set in the %s:%d", what,
                       msg.m_languageId);
    }
}

// The peer leg's context index when the message carries it. Tunnelled data
// without the index is traced as an index that could not be read; only a
// message with no tunnelled data at all has none available.
void notePeerContextIndex(cSipContext* ctx, const void* m, int32_t type)
{
    const bool traced = ctx->isCallTraced();
    const cUcePduInfo* pdu = sipUceReceivedPdu(m, type);
    if (pdu == nullptr || pdu->itemCount() == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Context-Index is not available in PDU data.");
        return;
    }
    int32_t peer = 0;
    uint16_t len = sizeof peer;
    if (pdu->readData(&peer, len, cUcePduInfo::PDU_CONTEXT_INDEX) == PDU_OK && len == sizeof peer)
    {
        ctx->m_peerCtxIndex = peer;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "CONTEXT-INDEX is available in PDU data: %d", peer);
    }
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "CONTEXT-INDEX cannot be retrieved from PDU data.");
}

// A reliable 18x was just handed over and its PRACK has not come yet: the
// call waits for it.
bool waitForPrack(cSipContext* ctx)
{
    if (!ctx->prackFlag(cSipContext::PRACK_EXPECTED) ||
        ctx->sipVytTmCreateTimer(SIP_TIMER_WAITFORPRACK, sipCmnControl.getT2()) != 0)
        return false;
    ctx->setCallState(eProceedingPrackBlocked, true);
    return true;
}

// Whether the 200 OK carries SDP, after the ANSWER's SDP has been compared
// with the engine-side SDP (an unchanged one is not sent again); a changed
// SDP becomes the engine-side SDP.
int uceEventAnsCheckSdp(cSipContext* ctx, cUceAnswer& answer)
{
    const bool traced = ctx->isCallTraced();
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(answer.m_sdpNegotiator);
    if (!sdp.isSdpPresent())
        return ctx->getApplKind() == SIP_APPL_QSIG ? 0 : 1;
    generateAndSetDummySdpAnswer(ctx, reinterpret_cast<cUceBaseMsg*>(&answer));
    int flag = 1;
    cSdp* stored = ctx->getSdpMsg();
    const bool byBody = sipControl.m_compareSdpBody != 0;
    if (hasParam(answer, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED))
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "ANSWER msg::SDP has changed. uceMsgIsNewSDPIncluded(&progress->m_UceProgressData) == true");
    else if (stored == nullptr)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       byBody ? "ANSWER msg::SDP has changed."
                              : "ANSWER msg:: sdpPtr equals NULL. Send out SDP, let EP decide action.");
    else if (!stored->m_uceSideSdp.isSdpPresent())
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       byBody ? "ANSWER msg::SDP has changed."
                              : "ANSWER msg:: UCE sdp not present. Send out SDP, let EP decide action.");
    else if ((byBody ? stored->m_uceSideSdp.compareSdpByBody(&sdp) : stored->m_uceSideSdp.compareSdpOLine(&sdp)) == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       byBody ? "ANSWER msg::compareSdpByBody returned SDP_SUCCESS. SDP is identical, do not send."
                              : "ANSWER msg::compareSdpOLine returned SDP_SUCCESS. SDP is identical, do not send.");
        flag = 0;
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       byBody ? "ANSWER msg::SDP has changed."
                              : "ANSWER msg::compareSdpOLine returned SDP_FAILURE. SDP has changed.");
    if (flag != 0)
        ctx->sipUpdateUceSideSdp(&sdp);
    // A version 2 gateway leads the SDP exchange with its own QSIG
    // messages: the engine's ANSWER does not move the exchange on.
    const bool sipqV2 = isSipqV2(ctx);
    switch (ctx->m_bits.m_offerAnswerState)
    {
    case kOfferRcvdAnswerPending:
        if (!sipqV2)
            ctx->setOfferAnswerExchanged();
        return 1;
    case kOfferSentAnswerPending:
        if (sipqV2)
        {
            if (flag != 0)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "SDP offer has sent before uceAns, do not sent SDP within CONNECT");
            return flag;
        }
        if (ctx->getApplKind() == SIP_APPL_QSIG)
            return flag;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventAns-Answer pending to offer, just sending SDP and not new offer.");
        return 1;
    default:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventAnswer:: Update NOT supported.");
        if (!sipqV2 && ctx->m_bits.m_offerAnswerState != kOfferAnswerExchanged)
            ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
        return flag;
    }
}
}  // namespace

int uceEventAnsContinue(cSipContext* ctx, const VytComMsg_t* msg, int sendSdp)
{
    const bool traced = ctx->isCallTraced();
    const auto* answer = reinterpret_cast<const cUceAnswer*>(msg->data);
    std::string headerText =
        uceHeaderText(msg, UCE_MSGTYPE_ANSWER, eUceHeaderTextTrace::ePlainSpaced, traced, ctx->getTraceId());

    notePeerContextIndex(ctx, msg, UCE_MSGTYPE_ANSWER);

    ctx->m_updateSupported.updateAllowedThisSide = 1;
    if (hasParam(*answer, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventAns: Received Other Side UPDATE supported.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    else if (answer->m_smType != 1)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventAns, interworking - setUpdateAllowedOtherSide to true.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventAns: Received Other Side UPDATE not supported.");
        ctx->m_updateSupported.updateAllowedOtherSide = 0;
    }

    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to obtain application object.");
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
        return 1;
    }
    sipAppendApplCallHeaders(ctx, reinterpret_cast<const cUceBaseMsg*>(answer), headerText);
    if (hasParam(*answer, UCE_MSGPARAM_NO_LONG_CALL_AUDIT))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "UCE_MSGPARAM_NO_LONG_CALL_AUDIT bit set in UceAnswer msg.");
        ctx->getSipAppl()->m_noLongCallAudit = true;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "set NoLongCallAudit=%d", 1);
        ctx->m_bits.m_noLongCallAudit = 1;
    }
    else if (hasParam(*answer, UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP_SAME_PEERS))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP_SAME_PEERS bit set in UceAnswer msg.");
        // Peers that keep their ICE candidates without an updated offer get
        // the exchange fixed up instead.
        if (sipCmnControl.m_iceInterworking && sipCmnControl.m_iceNoUpdatedOffer)
        {
            ctx->m_bits.m_oaFixup = 1;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Set oa-fixup=%d", 1);
        }
    }
    if (ctx->getApplKind() == SIP_APPL_QSIG)
        return uceEventAnsQsigContinue(ctx, msg, headerText, sendSdp);

    if ((answer->m_bitwiseData & UCE_ANSWER_BITS_EMERGENCY_SESSION_TIMING) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "m_useEmergencySessionTiming set in answer msg");
        ctx->m_emergencySessionTiming = 1;
    }
    if (sipUceReceivedPdu(msg, UCE_MSGTYPE_ANSWER) != nullptr &&
        sipGetRecordingIndicatorFromUce(const_cast<cUceBaseMsg*>(static_cast<const cUceBaseMsg*>(msg->data))))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Recording Indication for B-side context is True in answer msg");
        if (ctx->m_recordingSessionNeeded == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Recording Indication for A-side context is False, it is set to True due to B-side "
                           "Indication");
            ctx->m_recordingSessionNeeded = 1;
        }
    }
    // An unchanged SDP is left out of the 200 OK only when a reliable 18x
    // already completed the exchange.
    const bool sdpFlag = sendSdp != 0 || !ctx->prackFlag(cSipContext::PRACK_SDP_EXCHANGED) ||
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
    // A JSON body the engine passes on goes with the 200 OK.
    if (checkUcePduForJSON(sipUceReceivedPdu(msg, UCE_MSGTYPE_ANSWER), resp.m_jsonBody) == 0 &&
        !resp.m_jsonBody.empty())
        resp.m_flags |= cSipCtxApplResponse::FLAG_JSON_BODY;
    uceReadTransitBody(msg, UCE_MSGTYPE_ANSWER, resp.m_transitBody, resp.m_transitContentType);
    sipRaiseOnAppl(ctx, UCE_APPL_ANSWER, &resp);
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    ctx->setCallState(eSuccess, true);
    return 0;
}

int uceEventAnsQsigContinue(cSipContext* ctx, const VytComMsg_t* msg, const std::string& headerText, int sendSdp)
{
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = msg;
    req.m_method = "INVITE";
    req.m_headerText = headerText;
    if (sendSdp != 0)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    if (sipUceReceivedPdu(msg, UCE_MSGTYPE_ANSWER) != nullptr)
    {
        uceReadQsigData(msg, UCE_MSGTYPE_ANSWER, req.m_signallingBody);
        uceReadTransitBody(msg, UCE_MSGTYPE_ANSWER, req.m_transitBody, req.m_transitContentType);
    }
    sipRaiseOnAppl(ctx, UCE_APPL_ANSWER, &req);
    // A second ANSWER waiting in the queue decides the state when it runs.
    if (!ctx->hasQueuedMediaOfType(UCE_MSGTYPE_ANSWER))
        ctx->setCallState(eCompleted, true);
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
    // A QSIG call still waiting for the gateway's SDP (an offer expected,
    // or an answer to an offer the application did not send itself) holds
    // the ANSWER back until that SDP came.
    if (const cSipQsigAppl* qsig = ctx->getQsigAppl())
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        if (ctx->m_bits.m_offerExpected != 0 || (oa == kOfferSentAnswerPending && !qsig->m_sdpSent))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Expecting SDP %s from the NW side, UCEAnswer is going to be queued.",
                           ctx->m_bits.m_offerExpected != 0 ? "offer" : "answer");
            const int rc = uceEventQMediaMsg(ctx, m);
            if (rc != 0)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "failed to queue the UCEAnswer");
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "QUEUE-INFO: Number of Queued msgs are %d .",
                               ctx->queuedMediaCount());
            return rc;
        }
    }
    // The comparison reads the SDP area in place: a copy of the fixed part
    // keeps the received message untouched.
    const tUceReceivedCopy<cUceAnswer> answer = sipUceReceivedCopy<cUceAnswer>(header);
    const int sendSdp = uceEventAnsCheckSdp(ctx, *answer);
    noteFarEnd(ctx, *answer, "answerMsg");
    ctx->m_bits.m_renegotiateSdp = hasParam(*answer, UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP) ? 1 : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "setRenegotiateSdp to: %d", ctx->m_bits.m_renegotiateSdp);
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::extractResourcePriorityFromUCEAnswer(&ctx->m_rPriority, *answer);
    if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
        appl->handleDialogProxyDataFromUCEMessage(header, ctx);
    // A version 2 gateway that got an SDP of the application already needs
    // the engine's changed SDP in a renegotiation of its own.
    if (isSipqV2(ctx) && ctx->m_bits.m_renegotiateSdp == 0 && uceSdp(ctx) && sendSdp != 0 &&
        ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged && ctx->getQsigAppl()->m_sdpSent)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "SIP-Q handle UceAnswer with changed SDP");
        ctx->m_bits.m_renegotiateSdp = 1;
    }
    // A reservation update the answer waits for continues it later; else
    // it goes on at once.
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (!uceEventAnsRmInterface(ctx, msg, sendSdp, reinterpret_cast<const cSdpNegotiator*>(&answer->m_sdpNegotiator),
                                "uceEventAns"))
        return 0;
    // The continuation handles its own failure (a call without application
    // is released there): the ANSWER itself was taken.
    (void)uceEventAnsContinue(ctx, msg, sendSdp);
    return 0;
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

// The application takes the message's dialog-proxy data. With the dialog
// proxy in use, an upstream whose dialog cannot fork (forking support
// neither full nor none) gets no SDP while its offer is unanswered.
bool dialogProxyBlocksSdp(cSipContext* ctx, const void* m)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
        return false;
    appl->handleDialogProxyDataFromUCEMessage(
        static_cast<const cUceBaseMsg*>(static_cast<const VytComMsg_t*>(m)->data), ctx);
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (!appl->isDialogProxyEnabled() || dialog == nullptr || dialog->m_sipUaForkingSupport == 1 ||
        dialog->m_sipUaForkingSupport == 2 || ctx->m_bits.m_offerAnswerState != kOfferRcvdAnswerPending)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "INFO: Upstream SIP Forking Cap is Disabled, blocking SDP.");
    return true;
}

// Both rules run: the application takes the message's dialog-proxy data
// even when the appliance rule alone keeps the SDP back.
bool provisionalBlocksSdp(cSipContext* ctx, const void* m)
{
    const bool appliance = applianceBlocksSdp(ctx);
    const bool proxy = dialogProxyBlocksSdp(ctx, m);
    return appliance || proxy;
}

// No application: the call cannot go on.
int releaseWithoutApplication(cSipContext* ctx)
{
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "ERROR: Unable to obtain application object.");
    ctx->sipVytTmCancelTimer(false);
    ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return 1;
}

cSipCtxApplResponse provisional(cSipContext* ctx, void* m, int code, bool sdp, int32_t type)
{
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = m;
    resp.m_statusCode = code;
    resp.m_method = "INVITE";
    resp.m_extraHeaders = uceHeaderText(m, type);
    sipAppendApplCallHeaders(ctx, static_cast<const cUceBaseMsg*>(static_cast<const VytComMsg_t*>(m)->data),
                             resp.m_extraHeaders);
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
    // The fixed part copied, the rest clear: nothing is cleared twice.
    const tUceReceivedCopy<cUceAddrCompl> acm = sipUceReceivedCopy<cUceAddrCompl>(h);
    noteFarEnd(ctx, *acm, "addrMsg");
    notePeerContextIndex(ctx, m, UCE_MSGTYPE_ADDRCOMPL);
    ctx->m_lastUceEvent = UCE_MSGTYPE_ADDRCOMPL;
    if (acm->m_emergencyCallIndication != 0)
        ctx->sipSetEmergencyCall();
    if (hasParam(*acm, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventAddrCompl: Received Other Side UPDATE supported.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    else if (acm->m_smType == 1)
        ctx->m_updateSupported.updateAllowedOtherSide = 0;
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventAddrCompl, interworking - setUpdateAllowedOtherSide to true.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    // The called party is alerted: the call no longer stands on a media
    // server of the engine.
    ctx->m_mediaServerConn = 0;

    // A QSIG connection the application opened itself waits for the
    // gateway's SDP before the engine's address complete goes on.
    if (const cSipQsigAppl* qsig = ctx->getQsigAppl();
        qsig != nullptr && qsig->m_qsigState <= cSipQsigAppl::eQsigRinging && qsig->m_ownInvite &&
        (ctx->m_bits.m_offerExpected != 0 || ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Expecting SDP %s from the NW side, UCEAddrCompl is going to be queued.",
                       ctx->m_bits.m_offerExpected != 0 ? "offer" : "answer");
        return uceEventQMediaMsg(ctx, m);
    }

    // A changed SDP becomes the engine-side SDP.
    bool sdpChanged = false;
    const bool withSdp = uceEventHandleSdp(ctx, reinterpret_cast<const cUceBaseMsg*>(acm.get()), sdpChanged);
    if (withSdp && sdpChanged)
        ctx->sipUpdateUceSideSdp(reinterpret_cast<const cSdpNegotiator*>(&acm->m_sdpNegotiator));
    if (withSdp && !uceEventAddrComplRmInterface(ctx, static_cast<const VytComMsg_t*>(m), nullptr, sdpChanged,
                                                 "uceEventAddrCompl"))
        return 0;
    return uceEventAddrComplContinue(ctx, static_cast<const VytComMsg_t*>(m), withSdp, sdpChanged);
}

int uceEventAddrComplContinue(cSipContext* ctx, const VytComMsg_t* kept, bool withSdp, bool sdpChanged)
{
    // The step's helpers take the message as the state table hands it.
    void* m = const_cast<VytComMsg_t*>(kept);
    const bool traced = ctx->isCallTraced();
    const cUceBaseMsg* h = sipUceMsgOf(m, cUceAddrCompl::kFixedLength);
    if (h == nullptr)
        return 1;
    if (ctx->getApplKind() == SIP_APPL_QSIG)
        return uceEventAddrComplContinueQsig(ctx, static_cast<const VytComMsg_t*>(m), sdpChanged);
    const tUceReceivedCopy<cUceAddrCompl> acm = sipUceReceivedCopy<cUceAddrCompl>(h);
    // The precedence the engine names goes with the 18x of a line call; the
    // QSIG continuation above leaves it to the ANSWER.
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::extractResourcePriorityFromUCEAddrComplete(&ctx->m_rPriority, *acm);

    const int code = get_18XType(acm.get(), ctx);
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
    if (provisionalBlocksSdp(ctx, m))
        sendSdp = false;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx);
    const uint32_t oaBefore = ctx->m_bits.m_offerAnswerState;
    cSipCtxApplResponse resp = provisional(ctx, m, code, sendSdp, UCE_MSGTYPE_ADDRCOMPL);
    sipRaiseOnAppl(ctx, UCE_APPL_ADDR_COMPLETE, &resp);
    ctx->m_lastSipEvent = sipConvertEventToSipMsgId(code);

    // The ANSWER timer runs once per call, for a SIP far end of an ordinary
    // call only.
    if (ctx->timerSlotOf(SIP_TIMER_ANSWER) < 0 && sipControl.m_alertTimerMs > 0 && acm->m_smType == 1 &&
        (acm->m_bitwiseData & UCE_ACM_BITS_SUPPRESS_MESSAGE) == 0 && ctx->m_classmarkEmergencyCall == 0 &&
        ctx->m_bits.m_emergencyCall == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Starting ANSWER timer for %d secs",
                       sipControl.m_alertTimerMs / 1000);
        const int rc = ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, sipControl.m_alertTimerMs);
        if (rc != 0)
            return rc;
    }
    // A reliable 18x with the answer to the caller's offer completes the
    // exchange, reliably.
    if (waitForPrack(ctx) && sendSdp && oaBefore == kOfferRcvdAnswerPending)
    {
        ctx->setOfferAnswerExchanged();
        ctx->setPrackFlag(cSipContext::PRACK_SDP_EXCHANGED, true);
    }
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "OfferExpected = %s, OfferSentAnswerPending = %s, OfferRcvdAnswerPending = %s, "
                   "OfferAnswerExchanged = %s",
                   ctx->m_bits.m_offerExpected != 0 ? "TRUE" : "FALSE", oa == kOfferSentAnswerPending ? "TRUE" : "FALSE",
                   oa == kOfferRcvdAnswerPending ? "TRUE" : "FALSE", oa == kOfferAnswerExchanged ? "TRUE" : "FALSE");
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
    const tUceReceivedCopy<cUceProgress> progress = sipUceReceivedCopy<cUceProgress>(h);
    bool sdpSentIndication = false;
    uint32_t pduLength = 0;
    std::memcpy(&pduLength, reinterpret_cast<const uint8_t*>(h) + cUceProgress::kPduLengthOffset, sizeof pduLength);
    const cUcePduInfo* pdu = sipUceReceivedPdu(m, UCE_MSGTYPE_PROGRESS);
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::eTLV_Sip_NoChange_Sdp))
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "SDP sent indication (cUcePduInfo::eTLV_Sip_NoChange_Sdp) not in progress msg PDU, pduLength=%d",
                       static_cast<int>(pduLength));
    if (pdu != nullptr)
    {
        uint8_t sent = 0;
        uint16_t len = 1;
        if (pdu->hasDataType(cUcePduInfo::eTLV_Sip_NoChange_Sdp))
        {
            const int rc = pdu->readData(&sent, len, cUcePduInfo::eTLV_Sip_NoChange_Sdp);
            if (rc == PDU_OK)
            {
                sdpSentIndication = sent != 0;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Received SDP sent status of %s",
                               sdpSentIndication ? "TRUE" : "FALSE");
            }
            else
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                               "ERROR: cannot retrieve SDP sent data from PDU, error=%d", rc);
        }
    }
    // The far end's signalling type is taken even from a PROGRESS that
    // comes too late to be sent on.
    noteFarEndType(ctx, *progress);
    const int32_t state = ctx->getCallState();
    if (state == eSuccess || state == eCompleted)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: uceEventProgress(): uce progress received in Success or completed state");
        return 0;
    }
    noteFarEnd(ctx, *progress, "progressMsg");
    ctx->m_lastUceEvent = UCE_MSGTYPE_PROGRESS;
    if (ctx->getApplKind() == SIP_APPL_QSIG)
        return uceEventProgressContinueQsig(ctx, static_cast<const VytComMsg_t*>(m));
    if (progress->m_smType == 1)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: uceEventProgress, signaling manager is UAGATE");
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventProgress, signaling manager is NOT UAGATE (%d)", progress->m_smType);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "INFO: uceEventProgress, EVENTTYPE = %d, m_eventType = %d, Ext1 parm = 0x%x", progress->m_eventType,
                   progress->m_eventType, static_cast<unsigned>(progress->m_existingMsgParametersExt));
    if (progress->m_eventType == 7)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: uceEventProgress, EVENTTYPE = UCE_CALL_FAILURE");
    else if (progress->m_eventType == 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: uceEventProgress, EVENTTYPE = UCE_CALL_NO_EVENT");
    int code = sipConvertEventToMsgType(progress->m_eventType);
    if (progress->m_eventType == 2 && (progress->m_bitwiseData & UCE_PROGRESS_BITS_NO_181) != 0)
        return 1;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: uceEventProgress, _18XType set to %d", code);
    // The other side's UPDATE support may come as an item of its own (a
    // byte, or the 4-byte form of this side's builders). It is read only for
    // a PROGRESS that goes on to the caller.
    bool otherSideUpdate = false;
    if (pdu != nullptr && pdu->hasDataType(cUcePduInfo::PDU_UPDATE_SUPPORTED))
    {
        int32_t update = 0;
        uint16_t updateLen = sizeof update;
        const int rc = pdu->readData(&update, updateLen, cUcePduInfo::PDU_UPDATE_SUPPORTED);
        if (rc == PDU_OK)
        {
            otherSideUpdate = (updateLen == 1 ? (update & 0xFF) : update) != 0;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "INFO: Copying Update supported (%d) from other side from PDU data",
                           otherSideUpdate ? 1 : 0);
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: cannot retrieve UPDATE data from PDU, error=%d", rc);
    }
    if (hasParam(*progress, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED) || otherSideUpdate)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventProgress: Received Other Side UPDATE supported.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    else if (progress->m_smType != 1)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventProgress, interworking - setUpdateAllowedOtherSide to true.");
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventProgress: Received Other Side UPDATE not supported.");
        ctx->m_updateSupported.updateAllowedOtherSide = 0;
    }

    bool sendSdp = false;
    if (reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator).isSdpPresent() && progress->m_farEndRingBack != 0)
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        auto& sdp = reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator);
        bool changed = true;
        uceEventHandleSdp(ctx, reinterpret_cast<const cUceBaseMsg*>(progress.get()), changed);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO - uceEventProgress, received with SDP, sdp_has_changed= %s.", changed ? "TRUE" : "FALSE");
        if (oa == kOfferSentAnswerPending || oa == kOfferRcvdAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "PROGRESS msg:: Offer/Answer model has NOT been met.");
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
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventProgress:: Offer/Answer model has been met and update NOT supported.");
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventProgress:: sdp has changed.");
            ctx->sipUpdateUceSideSdp(&sdp);
            if (oa != kOfferAnswerExchanged)
                ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
            sendSdp = true;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventProgress:: Offer/Answer model has been met and update NOT supported.");
            sendSdp = !sdpSentIndication &&
                      (!ctx->prackFlag(cSipContext::PRACK_SDP_EXCHANGED) || oa != kOfferAnswerExchanged);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventProgress:: sdp NOT changed. handleSdp = %s",
                           sendSdp ? "TRUE" : "FALSE");
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventProgress: - progress msg does not contain SDP");
    if (provisionalBlocksSdp(ctx, m))
        sendSdp = false;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx);
    cSipCtxApplResponse resp = provisional(ctx, m, code, sendSdp, UCE_MSGTYPE_PROGRESS);
    sipRaiseOnAppl(ctx, UCE_APPL_PROGRESS, &resp);
    ctx->m_lastSipEvent = sipConvertEventToSipMsgId(code);
    waitForPrack(ctx);
    return 0;
}

// ---- an engine SETUP for an outgoing leg ----

namespace
{
constexpr int32_t kSessionTypeNone = -1;
constexpr int32_t kSessionTypeExo = UCE_SETUP_CALL_TYPE_EXO;
constexpr int32_t kSessionTypeSilm = 3;
constexpr int32_t kEpSyncOperation = 19;
constexpr int32_t kFarEndSip = 1;

bool setupBit(const cUceSetup& setup, uint32_t bit)
{
    return hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) && (setup.m_setupOptionBits & bit) != 0;
}

// Releases the call towards the engine for an admission refused here: the
// release procedure has set Terminating; the RELEASEACK has no dialog to
// wait for.
void refuseSetup(cSipContext* ctx, int code)
{
    ctx->SendReleaseToUce(code, 0, false, nullptr, 0);
    ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    ctx->setCallState(eTerminating, true);
}

// The engine contexts of the endpoint's sessions into the SETUPACK, with
// whether each is connected (answered, not on hold).
void setSILMSessionInfo(cSipContext* ctx, cUagateEndPointInfo* ep, cUceSetupAck& ack)
{
    sUceSilmSessionInfo& info = ack.m_silmSessionInfo;
    int filled = 0;
    for (int i = 0; i < SIP_EP_SESSIONS && filled < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow& row = ep->m_sessionTable.session[i];
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        cSipContext* session = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (session == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "(%s) Could not find context for index = %d",
                           "setSILMSessionInfo", row.ctxIndex);
            continue;
        }
        info.m_sessionContext[filled] = session->m_destContext;
        info.m_connected[filled] =
            session->getCallState() == eCompleted && session->m_bits.m_callHoldState == 0 ? 1 : 0;
        ++filled;
    }
    info.m_numberOfSessions = filled;
}

// EXO against an endpoint with one call (or one plus a recorded one): true
// when the call may break in; false when it has been released.
bool continueEXO(cUagateEndPointInfo* ep, cSipContext* ctx, const cUceSetup& setup, cUceSetupAck& ack)
{
    const bool traced = ctx->isCallTraced();
    cSipContext* session = ep->getFirstVoiceSessionContext();
    if (session != nullptr)
    {
        const int32_t state = session->getCallState();
        const bool hold = session->m_bits.m_callHoldState != 0;
        const bool farHold = session->m_bits.m_farEndOnHold != 0;
        bool allowed = state == eCompleted && !hold && !farHold;
        if ((state == eMediaModify || state == eWaitForMediaCnfr) &&
            hasParam(setup, UCE_MSGPARAM_EXT3_FORCED_RELEASE_ALLOWED))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventSetupRequest: Allowing EXO for forced release - callState=%d, holdState=%d, "
                           "FarEndHoldState=%d",
                           state, hold ? 1 : 0, farHold ? 1 : 0);
            allowed = true;
        }
        if (!allowed)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventSetupRequest: EXO Release to UCE - callState=%d, holdState=%d, FarEndHoldState=%d, "
                           "isFocus=%d",
                           state, hold ? 1 : 0, farHold ? 1 : 0, 0);
            refuseSetup(ctx, 486);
            return false;
        }
    }
    ep->m_busyLineFlag = true;
    ep->m_syncOperation = kEpSyncOperation;
    ep->m_epInfo_time = sipCallStore().now();
    ep->setUpEndpointSync();
    if (session != nullptr)
        ack.m_silmSessionInfo.m_connectedContext = session->m_destContext;
    ack.m_lineStatus = LINE_STATUS_BUSY;
    char idText[2 * sizeof(sCommonContextId) + 1] = {};
    ctxToStr(&ack.m_silmSessionInfo.m_connectedContext, idText, static_cast<int>(sizeof(sCommonContextId)));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventSetupRequest: EXO / SLIM - LINE_STATUS_BUSY to UCE Context %s",
                   idText);
    return true;
}

enum class eAdmission
{
    eGoOn,   // on to the INVITE
    eDone,   // the action ends with result
};

// Session limit, EXO and silent monitoring of the endpoint, and the
// delayed SETUPACK. eDone leaves the action's result in result.
eAdmission admitSetup(cSipContext* ctx, const cUceSetup& setup, int32_t sessionType, int sessions,
                      cUagateEndPointInfo* ep, bool limitReached, int& result)
{
    const bool traced = ctx->isCallTraced();
    const bool emergency = (setup.m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL) != 0;
    const bool intrusion = hasParam(setup, UCE_MSGPARAM_EXT3_INTRUSION) ||
                           hasParam(setup, UCE_MSGPARAM_EXT3_EMERGENCY_INTRUSION);
    result = 0;
    if (limitReached && !emergency && !intrusion)
    {
        // Every endpoint at its limit is refused, whatever its key: a call
        // left in Initial here would wait for nothing. The release asks the
        // engine to try another route. A subscriber's endpoint is keyed by
        // its user part alone: the trace says which kind was refused.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Max Session Limit Reached On Terminating Side and the call is not an emergency call.Send "
                       "Release to Uce.");
        if (ctx->m_bits.m_wibSubscriber == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Normal Endpoint.                SendReleaseToUce(SERVICE_UNAVAILABLE, "
                           "maxSessionLimitReached)");
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Endpoint keyed by user part. SendReleaseToUce(SERVICE_UNAVAILABLE, maxSessionLimitReached)");
        ctx->SendReleaseToUce(503, 0, true, nullptr, 0);
        return eAdmission::eDone;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "MaxSessionLimitReached :%d Emergency call:%d Emergency_Intrusion call: %d So let the call call go "
                   "through.",
                   limitReached ? 1 : 0, emergency ? 1 : 0, intrusion ? 1 : 0);
    if (ep != nullptr && ep->m_busyLineFlag)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "uceEventSetupRequest: Not allowed to accept calls while EXO / SILM is in progress ");
        refuseSetup(ctx, 486);
        return eAdmission::eDone;
    }
    const bool intercomBusy = hasParam(setup, UCE_MSGPARAM_EXT3_INTERCOM) && sessions > 1;
    bool exoToIdle = false;
    if (isDlpCall(setup))
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "setupACK already sent prior to query");
    else if (delaySetupAck(setup))
    {
        cUceSetupAck ack;
        ctx->sipFormSetupAck(ack);
        ack.m_lineStatus = LINE_STATUS_NONE;
        if (hasParam(setup, UCE_MSGPARAM_EXT3_EMERGENCY_INTRUSION) && sessions > 0)
        {
            ack.m_lineStatus = LINE_STATUS_BUSY;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Intrusion call sends SETUPACK with line status BUSY for session count %d", sessions);
        }
        if (sessionType == kSessionTypeSilm)
        {
            if (sessions <= 0 || ep == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "Silent Monitor Info: SendReleaseToUce(SERVICE_UNAVAILABLE) numOfSessions is 0");
                ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
                ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
                return eAdmission::eDone;
            }
            setSILMSessionInfo(ctx, ep, ack);
            ctx->m_bits.m_ctxBusyLineFlag = 1;
        }
        else if (sessionType == kSessionTypeExo)
        {
            if (sessions <= 0)
            {
                ack.m_lineStatus = LINE_STATUS_IDLE;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventSetupRequest: EXO  LINE_STATUS_IDLE");
                ctx->m_bits.m_ctxBusyLineFlag = 1;
            }
            else if (ep != nullptr && (sessions == 1 || (sessions == 2 && ep->isOneCallARecordedCall())))
            {
                if (!continueEXO(ep, ctx, setup, ack))
                    return eAdmission::eDone;
                ctx->m_bits.m_ctxBusyLineFlag = 1;
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "uceEventSetupRequest: EXO / SILM Release to UCE - too many sessions on destination");
                refuseSetup(ctx, 486);
                return eAdmission::eDone;
            }
        }
        ctx->m_bits.m_sessionOriginator = 1;
        if (intercomBusy)
        {
            ack.m_lineStatus = LINE_STATUS_BUSY;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INTERCOM call sends SETUPACK with BUSY for session count %d",
                           sessions);
        }
        sendSetupAck(ack, ctx);
        exoToIdle = sessionType == kSessionTypeExo && ack.m_lineStatus == LINE_STATUS_IDLE;
    }
    if (exoToIdle)
    {
        ctx->m_bits.m_ctxBusyLineFlag = 0;
        if (ep == nullptr)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventSetupRequest: NULL epInfo, can't process EXO call correctly, just move on as if it "
                           "were a regular SETUP.");
        else
        {
            ep->m_busyLineFlag = false;
            if (ep->addSession(ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()) != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                               "uceEventSetupRequest: EXO Failed to add voice session to EndPoint %x",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(ep)));
                result = 1;
                return eAdmission::eDone;
            }
            ep->m_syncOperation = kEpSyncOperation;
            ep->setUpEndpointSync();
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventSetupRequest: EXO call will send INVITE to idle party");
        }
        return eAdmission::eGoOn;
    }
    const char* held = nullptr;
    if (sessionType == kSessionTypeExo)
        held = "CALL IS EXO, return from here";
    else if (sessionType == kSessionTypeSilm)
        held = "uceEventSetupRequest:  CALL IS Silent Monitor, return from here";
    else if (intercomBusy)
        held = "uceEventSetupRequest:  not sending the UCE SETUP to application due to busy destn of intercom call";
    if (held == nullptr)
        return eAdmission::eGoOn;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "%s", held);
    ctx->setCallState(eCalling, true);
    return eAdmission::eDone;
}

template <std::size_t N>
void copyBounded(char (&dst)[N], const char* src, std::size_t srcSize)
{
    const std::size_t n = ::strnlen(src, std::min(srcSize, N - 1));
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

bool isDlpCall(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_CONNECT_ADDRESS) && setup.m_connectAddressType == UCE_CONNECT_ADDRESS_TYPE_DLP;
}

bool delaySetupAck(const cUceSetup& setup)
{
    if (hasParam(setup, UCE_MSGPARAM_EXT1_CALL_TYPE) &&
        (setup.m_setupCallType == kSessionTypeExo || setup.m_setupCallType == kSessionTypeSilm))
        return true;
    return hasParam(setup, UCE_MSGPARAM_EXT3_EMERGENCY_INTRUSION) || hasParam(setup, UCE_MSGPARAM_EXT3_INTERCOM) ||
           hasParam(setup, UCE_MSGPARAM_EXT3_FORCED_RELEASE_ALLOWED);
}

int sendSetupAck(cUceSetupAck& ack, cSipContext* ctx)
{
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_SETUPACK, &ack, static_cast<int>(cUceSetupAck::kFixedLength), 0, nullptr,
                           nullptr))
        return 1;
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    return ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPCONFIRM, sipControl.m_uceGenericTimerMs);
}

int sipFormLiMessage(const LI_Mime& li, std::string& out)
{
    char caseId[sizeof li.m_caseId + 1] = {};
    char seq1[sizeof li.m_seqNumber1 + 1] = {};
    char seq2[sizeof li.m_seqNumber2 + 1] = {};
    char sysId[sizeof li.m_systemId + 1] = {};
    char cug[sizeof li.m_cugId + 1] = {};
    copyBounded(caseId, li.m_caseId, sizeof li.m_caseId);
    copyBounded(seq1, li.m_seqNumber1, sizeof li.m_seqNumber1);
    copyBounded(seq2, li.m_seqNumber2, sizeof li.m_seqNumber2);
    copyBounded(sysId, li.m_systemId, sizeof li.m_systemId);
    copyBounded(cug, li.m_cugId, sizeof li.m_cugId);
    if (li.m_direction < 0 || li.m_direction > 2)
    {
        out.clear();
        SIP_TRACE(SIP_TRC_ERROR, "ERROR,direction not found msg is incorrect.");
        return 1;
    }
    out = std::string("LI,caseid=") + caseId + ",seq=" + seq1 + ";" + seq2 + ",sysid=" + sysId + ",dir=" +
          static_cast<char>('0' + li.m_direction);
    if (cug[0] != '\0')
        out += std::string(",cugid=") + cug;
    return 0;
}

void uceEventSetupSetHandoverData(cSipContext* ctx, const cUceSetup& setup)
{
    // The contacts the bandwidth manager gave descriptions of their own get
    // those re-offered: they are what the INVITEs to them carry.
    if (ctx->getSizeOfRmContactList() > 0 && ctx->getRmContactSdp() != nullptr)
    {
        for (cSdpNegotiator& contact : *ctx->getRmContactSdp())
        {
            if (!contact.isSdpPresent())
                continue;
            contact.sdpModifyOLine();
            contact.sdpReplaceMode(1);
        }
        return;
    }
    cSdp* stored = ctx->getSdpMsg();
    if (stored != nullptr && stored->m_uceSideSdp.isSdpPresent())
    {
        stored->m_uceSideSdp.sdpModifyOLine();
        stored->m_uceSideSdp.sdpReplaceMode(1);
        return;
    }
    const auto& area = reinterpret_cast<const cSdpNegotiator&>(setup.m_sdpNegotiator);
    if (!area.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "INFO:m_cstaHandOverReq bit is set, but no SDP  found.");
        return;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    std::memcpy(static_cast<void*>(sdp.get()), &area, sizeof area);
    sdp->sdpModifyOLine();
    sdp->sdpReplaceMode(1);
    ctx->sipUpdateUceSideSdp(sdp.get());
}

int uceEventSetupRequest(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* setup = reinterpret_cast<const cUceSetup*>(sipUceMsgOf(m, cUceSetup::kFixedLength));
    if (ctx == nullptr || setup == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupRequest(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    if (setup->m_callSide == UCE_CALL_SIDE_A)
    {
        ctx->m_bits.m_3pccFlipSideActive = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "set3PccFlipSideActive");
    }
    if (!isDlpCall(*setup) && !delaySetupAck(*setup))
    {
        cUceSetupAck ack;
        ctx->sipFormSetupAck(ack);
        if (sendSetupAck(ack, ctx) != 0 && ctx->m_lastUceEvent != UCE_MSGTYPE_SETUPACK)
        {
            // The engine that sent the SETUP is gone: it never learns this
            // leg, so nothing could end it. The called side is not invited;
            // the engine that takes the call over releases the caller.
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "uceEventSetupRequest: SETUPACK not sent (the engine is gone): the leg ends here");
            ctx->setCallState(eTerminated, true);
            ctx->sipPerformCleanup(true, true, true);
            return 0;
        }
    }
    if (setupBit(*setup, UCE_SETUP_BITS_RM_NO_RESERVATION_ID_A))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: The A-side did not create ResrvatioId due to a non unique SDP. Disable CAC for this call");
        ctx->setRmNoResourceManager();
    }
    if (ctx->getApplKind() != SIP_APPL_QSIG)
    {
        // The called endpoint's recording client was asked for when the
        // context was filled for this side (the SETUP's associated endpoint
        // is the caller's).
        const cSipBaseCallpAppl* appl = ctx->getSipAppl();
        if (appl != nullptr && appl->m_sipRecordCall && appl->m_srcCapable)
            ctx->m_recordingSessionNeeded = 1;
        // Record aware: the caller's side says so in the tunnelled data, or
        // the offer the SETUP brought asks for its media to be recorded.
        const cSdp* sdp = ctx->getSdpMsg();
        if (sipGetRecordAwareFromUce(reinterpret_cast<cUceBaseMsg*>(const_cast<cUceSetup*>(setup))) ||
            (sdp != nullptr && sdp->m_uceSideSdp.isSdpPresent() && sdp->m_uceSideSdp.contains("a=record:on")))
            ctx->m_recordAware = 1;
    }
    // A reservation asked for before the INVITE continues the set-up later.
    if (!uceEventSetupRequestRmInterface(ctx, static_cast<const VytComMsg_t*>(m), setup, "uceEventSetupRequest"))
        return 0;
    return uceEventSetupRequestContinue(ctx, static_cast<const VytComMsg_t*>(m));
}

int uceEventSetupRequestContinue(cSipContext* ctx, const VytComMsg_t* msg)
{
    const auto* setup = reinterpret_cast<const cUceSetup*>(sipUceMsgOf(msg, cUceSetup::kFixedLength));
    if (ctx == nullptr || setup == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSetupRequest(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();

    ctx->m_secondAttempt = hasParam(*setup, UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO) ? 1 : 0;
    if (ctx->m_secondAttempt != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "INFO: UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO is set, this is second attempt for rerouting");
    const bool smTypeGiven = hasParam(*setup, UCE_MSGPARAM_SM_TYPE);
    if (smTypeGiven && setup->m_smType != 0 && setup->m_smType != ctx->m_farEndSmType)
        ctx->m_farEndSmType = setup->m_smType;
    ctx->m_interworking = smTypeGiven && setup->m_smType == kFarEndSip ? 0 : 1;
    ctx->setUaType(UA_CLIENT);
    if (setup->m_callSide == UCE_CALL_SIDE_A)
        ctx->m_bits.m_3pccFlipSideActive = 1;

    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_SETUP);
    const bool pduEmpty = pdu == nullptr || pdu->itemCount() == 0;
    std::string pidfLo;
    if (ctx->getApplKind() != SIP_APPL_QSIG)
    {
        if (!pduEmpty && hasParam(*setup, UCE_MSGPARAM_EXT3_NG911GEOLOCATION) &&
            pdu->hasDataType(cUcePduInfo::PDU_PIDF_LO_BODY) &&
            pdu->readData(pidfLo, cUcePduInfo::PDU_PIDF_LO_BODY) == PDU_OK)
            ctx->m_pidfLoBody = 1;
        if (setup->m_ng911Data.m_ref[0] != '\0')
            copyBounded(ctx->m_geolocRef, setup->m_ng911Data.m_ref, sizeof setup->m_ng911Data.m_ref);
        ctx->m_geolocRouting = setup->m_ng911Data.m_routing != 0 ? 1 : 0;
        if (setupBit(*setup, UCE_SETUP_BITS_EMERGENCY_SESSION_TIMING))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "m_useEmergencySessionTiming set in setup msg");
            ctx->m_emergencySessionTiming = 1;
        }
    }

    std::string liText;
    if (!pduEmpty && pdu->hasDataType(cUcePduInfo::PDU_LI_RECORD))
    {
        LI_Mime li{};
        uint16_t len = sizeof li;
        const int rc = pdu->readData(&li, len, cUcePduInfo::PDU_LI_RECORD);
        // An unreadable record or an unknown direction: the SETUPACK may
        // already have gone, so the engine is told the call ends instead of
        // being left with a leg nobody serves.
        if (rc != PDU_OK || len != sizeof li)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           "ERROR: Unable to successfully obtain LI Corr. Id from PDU, returnCode=%d.", rc);
            ctx->sipVytTmCancelTimer(false);
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 1;
        }
        if (sipFormLiMessage(li, liText) != 0)
        {
            ctx->sipVytTmCancelTimer(false);
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 1;
        }
    }
    if (!pduEmpty)
    {
        int32_t peer = 0;
        uint16_t len = sizeof peer;
        if (pdu->readData(&peer, len, cUcePduInfo::PDU_CONTEXT_INDEX) == PDU_OK && len == sizeof peer)
        {
            ctx->m_peerCtxIndex = peer;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "CONTEXT-INDEX is available in PDU data: %d", peer);
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "CONTEXT-INDEX cannot be retrieved from PDU data.");
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Context-Index is not available in PDU data.");

    const int32_t sessionType = hasParam(*setup, UCE_MSGPARAM_EXT1_CALL_TYPE) ? setup->m_setupCallType : kSessionTypeNone;
    // The endpoint's host and port come from the URI data of the set-up
    // being built (its dialog does not exist yet), else from the request URI.
    std::string user;
    std::string host;
    uint32_t port = 0;
    std::string hostPort;
    if (ctx->getTempUriData() != nullptr || ctx->getRequestUriParts(user, host, port))
        ctx->getEndpointHostPort(hostPort);
    std::string key;
    ctx->getKeyForEndpoint(key);
    const bool countOnly = ctx->m_bits.m_multipleSessionState != 0 || sessionType == kSessionTypeExo ||
                           sessionType == kSessionTypeSilm;
    // A precedence call to a subscriber with no session left goes back to
    // the engine naming the calls it may pre-empt.
    if (sipCmnControl.isMLPPEnabled())
    {
        sBusyContext busy[2];
        if (cSipRPriority::isEndpointBusy(key, *setup, ctx, busy))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "Terminating Subscriber is busy. Must Preempt call in order to continue");
            ctx->SendReleaseToUce(486, 0, false, busy, 0);
            return 0;
        }
    }
    int sessions = 0;
    void* record = nullptr;
    bool limitReached = false;
    if (ctx->updateMultipleSessionInfo(key, hostPort, sessions, record, countOnly, false, &limitReached) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "uceEventSetupRequest: Multiple Session Update for EndPoint(%s) Failed",
                       key.c_str());
        // An endpoint counted by its own record refuses a session beyond
        // its limit by failing the update.
        const int limit = ctx->sessionLimit();
        if (ctx->m_bits.m_wibSubscriber != 0 && !countOnly && limit > 0 && sessions >= limit)
            limitReached = true;
    }
    else if (!countOnly)
    {
        ctx->m_bits.m_multipleSessionState = 1;
        // The count then holds this call too: admission looks at the
        // endpoint's other sessions.
        if (record != nullptr && sessions > 0)
            --sessions;
    }
    auto* ep = static_cast<cUagateEndPointInfo*>(record);

    int result = 0;
    if (admitSetup(ctx, *setup, sessionType, sessions, ep, limitReached, result) == eAdmission::eDone)
        return result;

    // The diversion block of the INVITE, from the SETUP's redirection data;
    // the call keeps it with its optional data until clean-up. A SETUP
    // without a diversion leaves the call no block (3.6 kB a call).
    genOptHdr built;
    ctx->sipConstructOptHdrForIntwk(setup, &built);
    ctx->createOptInfo();
    tOptInfo* opt = ctx->getOptInfo();
    if (built.numDiv > 0)
        opt->m_optHdr = std::make_shared<genOptHdr>(built);
    else
        opt->m_optHdr.reset();
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "INFO: optHdr data is store on heap at [%p]",
                   static_cast<void*>(opt->m_optHdr.get()));
    opt->m_distRngAllowed = ctx->m_bits.m_wibSubscriber != 0 ? static_cast<uint8_t>(setup->m_drInfo.m_distinctiveRingingType) : 0;
    opt->m_epId = setup->m_endPointId;
    opt->m_transportType = hasParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE) ? setup->m_transportType : 1;
    opt->m_publicDisplayFlag = hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO) ? 1 : 0;
    std::string transparency = uceHeaderText(msg, UCE_MSGTYPE_SETUP, eUceHeaderTextTrace::eWithText, traced, traceId);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "uceEventSetupRequestContinue: distRngAllowed = [%d], m_optInfoPtr on heap [%p]",
                   opt->m_distRngAllowed, static_cast<void*>(opt));
    if (hasParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS))
    {
        opt->m_isONSCall = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Received OND indicator in UceSetup message. isONSCall flag set to true");
    }
    if ((setup->m_setupOptionBits & UCE_SETUP_BITS_IMMEDIATE_DISCONNECT) != 0)
    {
        opt->m_immediateDisconnectOnFailure = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UceSetup m_immediateDisconnectOnFailure flag is true");
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    sipAppendApplCallHeaders(ctx, reinterpret_cast<const cUceBaseMsg*>(setup), transparency,
                             ctx->getApplKind() != SIP_APPL_KEYSET_LINE);
    opt->m_transparencyPart = transparency;
    opt->m_mimeCorrelationId = liText;
    opt->m_pidfLoBody = pidfLo;
    std::vector<uint8_t> qsig;
    if (ctx->getApplKind() == SIP_APPL_QSIG && !pduEmpty && uceReadQsigData(msg, UCE_MSGTYPE_SETUP, qsig))
        opt->m_qsigMime = qsig;
    if (setupBit(*setup, UCE_SETUP_BITS_CSTA_HANDOVER_REQ))
        uceEventSetupSetHandoverData(ctx, *setup);
    if (hasParam(*setup, UCE_MSGPARAM_HANDOVER_FROM_OND))
    {
        ctx->m_bits.m_handoverFromOND = 1;
        copyBounded(ctx->m_handoverFromOnd, setup->m_ondNumber.m_text, sizeof setup->m_ondNumber.m_text);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: uceEventSetupRequest, Handover-From request. OND = %s.",
                       ctx->m_handoverFromOnd);
    }

    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: Unable to obtain application object.");
        ctx->setCallState(eInitial, false);
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
        return 0;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = msg;
    req.m_optHdr = opt->m_optHdr.get();
    req.m_distinctiveRinging = opt->m_distRngAllowed;
    req.m_headerText = transparency;
    req.m_method = "INVITE";
    req.m_signallingBody = qsig;
    req.m_interceptBody = liText;
    if (uceSdp(ctx))
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    if (opt->m_publicDisplayFlag != 0)
        req.m_flags |= cSipCtxApplRequest::FLAG_SETUP_MARK_1;
    if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_3PCC) != 0)
        req.m_flags |= cSipCtxApplRequest::FLAG_SETUP_MARK_2;
    if (!pduEmpty)
    {
        uceReadTransitBody(msg, UCE_MSGTYPE_SETUP, req.m_transitBody, req.m_transitContentType);
        if (ctx->getApplKind() != SIP_APPL_QSIG && hasParam(*setup, UCE_MSGPARAM_JSON_OBJECT) &&
            setup->m_jsonInPdu != 0 && checkUcePduForJSON(pdu, req.m_jsonBody) == 0 && !req.m_jsonBody.empty())
            req.m_flags |= cSipCtxApplRequest::FLAG_JSON_BODY;
    }
    if (!liText.empty())
        req.m_flags |= cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
    sipRaiseOnAppl(ctx, UCE_APPL_SETUP, &req);

    const int32_t state = ctx->getCallState();
    if (state != eTerminating && state != eTerminated)
    {
        ctx->setCallState(eCalling, true);
        if ((ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent()) ||
            ctx->m_bits.m_3pccNniCall != 0)
            ctx->setOfferSentAnswerPending();
        else
        {
            // The offer comes in the far end's answer: only the mark is set.
            // The context's setOfferExpected also moves the state to offer
            // received, and the 200 OK's SDP would then count as a second
            // offer that ends the call; its line is traced here instead.
            ctx->m_bits.m_offerExpected = 1;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "setOfferExpected(TRUE)");
        }
        ctx->m_lastSipEvent = SIP_MSG_INVITE;
    }
    return 0;
}

// ---- set-up support of the trunk and QSIG applications ----

namespace
{
constexpr int32_t kSipContextTypeFirst = 65;
}  // namespace

int queryXlaEndpointAttrfromSetupRequest(XLA::XlaEpInfoReplyMsg& reply, const cUceSetup& setup, cSipContext* ctx)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    aliasList list;
    if (setup.m_endPointId < 1)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "EpId:%d, is NOT present in setup message. Set epId=0",
                       setup.m_endPointId);
        // The called user as every set-up names it (an OND address or a
        // hunt group's terminal first), at this system's address of the
        // kind the called host asks for (a number has no host: the default).
        const char* user = getCalledUser(&setup);
        const std::string alias = std::string(user != nullptr ? user : "") + "@" +
                                  sipCmnControl.getVirtualIpAddrDotted(getContactTypeForHost(getCalledHost(&setup), true));
        list.setAlias(0, alias.c_str());
        list.m_epId = 0;
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "EpId:%d, is present in setup message", setup.m_endPointId);
        list.setAlias(0, "");
        list.m_epId = setup.m_endPointId;
    }
    list.m_searchOrder = 1;
    return getEpstateFromXLA(&list, reply, ctx, false);
}

int updateUceSdpWithDummySdp(cSipContext* ctx)
{
    const bool traced = ctx->isCallTraced();
    // The common settings' copy: a host name configured as the address was
    // resolved to its address when the settings were read.
    const sSipCmnTexts& texts = sipCmnControl.texts();
    const std::string& address = texts.dummyConnIpAddr[sipCmnControl.getContextType() == kSipContextTypeFirst ? 0 : 1];
    const std::string& codecs = texts.dummyCodecList;
    const int port = sipCmnControl.m_dummyConnectionPort;
    if (address.empty() || codecs.empty() || port == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Connection IP Addres %s Dummy Port %d", address.c_str(),
                       port);
        return 1;
    }
    std::vector<char> text(MAX_SDP_PROTOCOL_DATA_SIZE, '\0');
    if (cSdpNegotiator::sdpCreateMessage(text.data(), address.c_str(), static_cast<unsigned>(port), codecs.c_str(),
                                         false) == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "sdpCreateMessage is not successful.");
        return 1;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    if (sdp->sdpParse(text.data(), 0) == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "sdpParse was not successful.");
        return 1;
    }
    ctx->sipUpdateUceSideSdp(sdp.get());
    return 0;
}

int sipGetCISCCallType(cUceBaseMsg* msg)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No associated uceMsg.");
        return 0;
    }
    const cUcePduInfo* pdu = sipGetPduPtr(msg);
    if (pdu == nullptr)
        return 0;
    if (!pdu->hasDataType(cUcePduInfo::eTLV_CISCCallType))
    {
        SIP_TRACE(SIP_TRC_INFO, "No CISC-Call-type available inside PDU");
        return 0;
    }
    uint16_t type = 0;
    uint16_t len = sizeof type;
    if (pdu->readData(&type, len, cUcePduInfo::eTLV_CISCCallType) != PDU_OK || len != sizeof type)
        return 0;
    switch (type)
    {
    case kCiscCallTypeMwi: SIP_TRACE(SIP_TRC_INFO, "Get MWI-CISC-Call-type OK"); return type;
    case kCiscCallTypeCc: SIP_TRACE(SIP_TRC_INFO, "Get CC-CISC-Call-type OK"); return type;
    case kCiscCallTypeNwcpu: SIP_TRACE(SIP_TRC_INFO, "Get NWCPU-CISC-Call-type OK"); return type;
    default: SIP_TRACE(SIP_TRC_INFO, "Unknown CISC-Call-type in PDU (%u)", static_cast<unsigned>(type)); return 0;
    }
}
