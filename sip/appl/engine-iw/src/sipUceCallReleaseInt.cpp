// Release and release acknowledgement from the call engine, and the
// RELEASEACK this side sends.
#include "UceRelease.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipQsigAppl.h"
#include "sipTrace.h"
#include "sipUceCompactSend.h"
#include "sipUceMsg.h"

#include <cstdio>
#include <cstring>
#include <string>

int sipSendUceReleaseAck(eSipMsgId reason, cSipContext* ctx, cSip* msg)
{
    if (ctx == nullptr)
        return 1;
    cUceReleaseAck ack;
    if (ctx->sipFormReleaseAck(reason, ack, std::string(), msg) != 0)
        return 1;
    // Without tunnelled data (and without message transparency) the message
    // goes with its fixed part alone: an area that holds nothing but its own
    // header tunnels nothing.
    int length = static_cast<int>(cUceReleaseAck::kFixedLength);
    if (ack.m_pduLength > cUcePduInfo::kHeaderSize || sipControl.m_sipTransActive)
        length = static_cast<int>(ack.sendLength());
    else
        ack.m_pduLength = 0;
    if (sipSendUceMsgCompact(ctx, UCE_MSGTYPE_RELEASEACK, &ack, length))
        return 1;
    // The release handshake is complete: no later message acknowledges the
    // engine's RELEASE a second time.
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    return 0;
}

namespace
{
constexpr int32_t kSipSessionTimerExpireRelease = 155;
// Release reason of an engine that repeats its RELEASE after its own wait
// for the RELEASEACK ran out.
constexpr int32_t kRelReasonReleaseAckTimeout = 2;
// Bit of the RELEASE's indication word that keeps the RELEASEACK until the
// CANCEL is answered.
constexpr uint32_t kIndicationHoldReleaseAck = 2;
constexpr uint8_t kDefaultMaxForwards = 70;

// A QSIG call whose gateway speaks version 2 of QSIG tunnelling and whose
// SDP exchange is not complete yet holds the engine's RELEASE back: a call
// from the gateway still waiting for the ACK that completes the exchange,
// or a call towards the gateway that has not got past calling.
bool holdQsigRelease(const cSipContext* ctx)
{
    const cSipQsigAppl* qsig = ctx->getQsigAppl();
    if (qsig == nullptr || !qsig->m_sipqV2)
        return false;
    if (qsig->m_outgoing)
        return qsig->m_qsigState <= cSipQsigAppl::eQsigCalling;
    const bool waitingForAck =
        ctx->m_bits.m_offerExpected != 0 || ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending;
    return qsig->m_qsigState <= cSipQsigAppl::eQsigRinging && waitingForAck;
}

cSipBaseCallpAppl* applOf(cSipContext* ctx)
{
    return ctx->getSipAppl();
}

// Request and response records that carry the engine's message on.
cSipCtxApplRequest requestFor(cSipContext* ctx, void* m, const std::string& method, const std::string& headerText)
{
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = static_cast<const VytComMsg_t*>(m);
    req.m_method = method;
    req.m_headerText = headerText;
    return req;
}

cSipCtxApplResponse responseFor(cSipContext* ctx, void* m, const std::string& method, int status,
                                const std::string& headerText)
{
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = static_cast<const VytComMsg_t*>(m);
    resp.m_method = method;
    resp.m_statusCode = status;
    resp.m_extraHeaders = headerText;
    return resp;
}

// The call ends on the SIP side once the engine has acknowledged: by the last
// SIP event, wait for the network, clean up or answer the held request.
int endAfterEngineAck(cSipContext* ctx, void* m, int32_t type)
{
    const bool traced = ctx->isCallTraced();
    if (ctx->m_lastSipEvent == SIP_MSG_200OK)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "SIP last event SIP_MSG_200OK. Setting HUNGUP timer.");
        return ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, sipControl.m_hungupTimerMs);
    }
    // The phone's BYE was answered before its RELEASE went again: nothing
    // is left to send.
    if (ctx->m_lastSipEvent == SIP_FAILURE_TO_SEND_MESSAGE || ctx->m_bits.m_releaseResent != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "%s",
                       type == UCE_MSGTYPE_RELEASEACK ? "last event SIP_FAILURE_TO_SEND_MESSAGE. Performing cleanup."
                                                      : "SIP last event SIP_FAILURE_TO_SEND_MESSAGE. Performing cleanup.");
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    if (applOf(ctx) == nullptr)
    {
        if (type == UCE_MSGTYPE_RELEASEACK)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to get memory for sipCallAppl object.");
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to get sip Appl object for ctx %p",
                           static_cast<void*>(ctx));
        return 1;
    }
    if (ctx->m_lastSipEvent == kSipSessionTimerExpireRelease)
    {
        cSipCtxApplRequest req = requestFor(ctx, m, "BYE", std::string());
        if (type == UCE_MSGTYPE_RELEASEACK)
        {
            req.m_reasonCause = 500;
            req.m_reasonText = "Session Timer Expired";
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:Reason Cause Code %d. Reason text SST", 500);
        }
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "SIP last event SIP_SESSION_TIMER_EXPIRE_RELEASE. Sending BYE to network.");
        sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &req);
        return 0;
    }
    // The 200 OK to the far end's BYE waits for the engine and carries what
    // the engine passed back.
    cSipCtxApplResponse resp =
        responseFor(ctx, m, "BYE", 200,
                    type == UCE_MSGTYPE_RELEASE
                        ? uceHeaderText(m, type, eUceHeaderTextTrace::eWithLength, traced, ctx->getTraceId())
                        : uceHeaderText(m, type, eUceHeaderTextTrace::eGeneric, traced, ctx->getTraceId()));
    uceReadTransitBody(m, type, resp.m_transitBody, resp.m_transitContentType);
    sipRaiseOnAppl(ctx, UCE_APPL_RELEASE_ACK, &resp);
    return 0;
}
}  // namespace

int uceEventRelease(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* rel = reinterpret_cast<const cUceRelease*>(sipUceMsgOf(m, cUceRelease::kFixedLength));
    if (ctx == nullptr || rel == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventRelease(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "UceRelease with m_sipResponseCode=%d, UCE_MSGPARAM_CAUSE_VALUE is %s, m_sipCauseValue=%d, release "
                   "reason=%d",
                   rel->m_sipResponseCode, hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE) ? "ON" : "OFF",
                   rel->m_sipCauseValue, rel->m_internalReleaseReason);
    if (applOf(ctx) != nullptr && ctx->getApplKind() == SIP_APPL_QSIG)
    {
        // Messages held for the QSIG call are dropped, unless this RELEASE
        // is the held message being replayed.
        const VytComMsg_t* front = ctx->frontQMediaPtr();
        if (front != nullptr && front != static_cast<const VytComMsg_t*>(m))
            ctx->deleteQMediaPtrList();
        if (holdQsigRelease(ctx))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Expecting (SDP %s) ACK/SIPQV2 ReINVITE, UceRelease is going to be queued.",
                           ctx->m_bits.m_offerExpected != 0 ? "offer" : "answer");
            uceEventQMediaMsg(ctx, m);
            return 1;
        }
    }
    // The call's bandwidth goes back with the release.
    ctx->sipSendReleaseResourceRequest("uceEventRelease");
    ctx->reSetSipRmSubState();
    // The user-initiated trace id counts only when the RELEASE marks it as
    // carried (as a SETUP does); the text of an unmarked field is left.
    if (hasParam(*rel, UCE_MSGPARAM_EXT3_TRACE_ID) &&
        ::strnlen(rel->m_traceIdentifier, sizeof rel->m_traceIdentifier) > 0)
        std::snprintf(ctx->m_traceIdHdr, sizeof ctx->m_traceIdHdr, "%.64s", rel->m_traceIdentifier);
    if (ctx->m_bits.m_ctxBusyLineFlag != 0)
    {
        sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx->sipVytTmCancelTimer(false);
    const std::string headerText =
        uceHeaderText(m, UCE_MSGTYPE_RELEASE, eUceHeaderTextTrace::eNamedArea, traced, ctx->getTraceId());

    int result = 0;
    const cUcePduInfo* pdu = sipUceReceivedPdu(m, UCE_MSGTYPE_RELEASE);
    if (pdu != nullptr && pdu->hasDataType(cUcePduInfo::PDU_MAX_FORWARDS))
    {
        int32_t hops = kDefaultMaxForwards;
        uint16_t len = sizeof hops;
        const int rc = pdu->readData(&hops, len, cUcePduInfo::PDU_MAX_FORWARDS);
        if (rc == PDU_OK && len == sizeof hops && hops > 0)
            ctx->m_maxForwards = static_cast<uint8_t>(hops - 1);
        else
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "PDU read failed (Max-Forwards-1)=%d, retval=%d",
                           hops - 1, rc);
            result = rc != PDU_OK ? rc : PDU_INVALID;
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "Max-Forwards not set. retval=%d, pduLength=%d", 0,
                       static_cast<int>(rel->m_pduLength));

    if (applOf(ctx) == nullptr)
    {
        // No application holds the call's SIP side here (the copy of a call
        // whose node was lost between the copies made at its answer: its
        // context came, its application and dialog did not): nothing can be
        // sent on SIP. The engine gets its RELEASEACK and the context goes,
        // instead of waiting with its timers stopped for the audit.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to get memory for sipAppl object.");
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "the call is released without SIP");
        sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return result;
    }
    // The application's release procedure chooses what to send (a final
    // response or a BYE) and moves the call on.
    cSipCtxApplRequest req = requestFor(ctx, m, std::string(), headerText);
    uceReadQsigData(m, UCE_MSGTYPE_RELEASE, req.m_signallingBody);
    uceReadTransitBody(m, UCE_MSGTYPE_RELEASE, req.m_transitBody, req.m_transitContentType);
    (void)applOf(ctx)->sipAppProcessUCEEventRelease(req);
    return result;
}

int uceEventRelease_Cancel(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* rel = reinterpret_cast<const cUceRelease*>(sipUceMsgOf(m, cUceRelease::kFixedLength));
    if (ctx == nullptr || rel == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventRelease_Cancel(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const bool calling = ctx->getCallState() == eCalling;
    const bool qsig = ctx->getApplKind() == SIP_APPL_QSIG;
    bool acked = false;
    if (calling)
    {
        if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK || qsig)
        {
            if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "UCE Release was recevied previously; Cancel is already queued.");
            ctx->sipVytTmCancelTimer(false);
            sipSendUceReleaseAck(SIP_MSG_ACK, ctx);
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
            acked = true;
        }
        else if (ctx->m_interComCall != 0)
        {
            ctx->sipSendReleaseResourceRequest("uceEventRelease_Cancel");
            ctx->reSetSipRmSubState();
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
            sipSendUceReleaseAck(SIP_MSG_ACK, ctx);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Performing cleanup for intercom call [%s]",
                           ctx->getCallId());
            ctx->sipPerformCleanup(false, false, false);
            return 0;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "CANCEL request will be queued and pending on 1xx resposne. UCE_relACK will be sent on "
                           "CANCEL 200OK.");
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        }
    }
    else
    {
        ctx->sipVytTmCancelTimer(false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    }
    // The bandwidth goes back; the blocked sub-state is left as it is.
    ctx->sipSendReleaseResourceRequest("uceEventRelease_Cancel");
    const std::string headerText = uceHeaderText(m, UCE_MSGTYPE_RELEASE, eUceHeaderTextTrace::ePlainSpaced, traced,
                                                   ctx->getTraceId());
    // Before any 100 Trying the engine need not wait for the CANCEL's answer
    // (the provisional response handlers record the 100 as the last SIP
    // event received).
    if (calling && !qsig && !acked && ctx->m_lastSipEvent != SIP_MSG_TRYING &&
        (rel->m_bitwiseData & kIndicationHoldReleaseAck) == 0)
    {
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        sipSendUceReleaseAck(SIP_MSG_ACK, ctx);
    }
    if (applOf(ctx) == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to get memory for sipCallAppl object.");
        return 1;
    }
    cSipCtxApplRequest req = requestFor(ctx, m, "CANCEL", headerText);
    req.m_releaseCause = 16;
    sipRaiseOnAppl(ctx, UCE_APPL_RELEASE_CANCEL, &req);
    if (!(qsig && ctx->queuedMediaCount() > 0))
        ctx->setCallState(eTerminating, true);
    return 0;
}

int uceEventRelease_MediaModify(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, cUceRelease::kFixedLength) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventRelease_MediaModify(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx->sipVytTmCancelTimer(false);
    ctx->sipSendReleaseResourceRequest("uceEventRelease_MediaModify");
    ctx->reSetSipRmSubState();
    if (ctx->m_bits.m_ctxBusyLineFlag != 0)
    {
        sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx);
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    ctx->deleteQMediaPtrList();
    const std::string headerText = uceHeaderText(m, UCE_MSGTYPE_RELEASE);
    if (applOf(ctx) == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       ctx->getApplKind() == SIP_APPL_QSIG ? "ERROR: Unable to get memory for sipQsigAppl object."
                                                           : "ERROR: Unable to get memory for sipCallAppl object.");
        return 1;
    }
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        cSipCtxApplRequest req = requestFor(ctx, m, std::string(), headerText);
        uceReadQsigData(m, UCE_MSGTYPE_RELEASE, req.m_signallingBody);
        uceReadTransitBody(m, UCE_MSGTYPE_RELEASE, req.m_transitBody, req.m_transitContentType);
        sipRaiseOnAppl(ctx, UCE_APPL_RELEASE, &req);
        return 0;
    }
    if (ctx->m_handledSipEvent == SIP_MSG_INVITE || ctx->m_handledSipEvent == SIP_MSG_REINVITE)
    {
        // The far end's re-INVITE is refused, then the call ends.
        cSipCtxApplResponse refuse = responseFor(ctx, m, "INVITE", 487, std::string());
        sipRaiseOnAppl(ctx, cSipEvent::eSend4XX, &refuse);
        cSipCtxApplRequest bye = requestFor(ctx, m, "BYE", headerText);
        sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &bye);
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    if (ctx->m_handledSipEvent == SIP_MSG_200OK)
    {
        // This leg's re-INVITE was answered and its ACK waits for the
        // engine's side: the 200 is acknowledged now and the call ends with
        // BYE. A CANCEL would reach a transaction that is over, and the phone,
        // still waiting for its ACK, would not take the BYE.
        cSipCtxApplRequest ack = requestFor(ctx, m, "ACK", std::string());
        sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &ack);
        cSipCtxApplRequest bye = requestFor(ctx, m, "BYE", headerText);
        sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &bye);
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    cSipCtxApplRequest cancel = requestFor(ctx, m, "CANCEL", headerText);
    sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &cancel);
    ctx->setCallState(eMediaModifyTerminating, true);
    return 0;
}

int uceEventRelease_Terminating(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* rel = reinterpret_cast<const cUceRelease*>(sipUceMsgOf(m, cUceRelease::kFixedLength));
    if (ctx == nullptr || rel == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventRelease_Terminating(): Null ptr(s) - sipCtx=%p, relMsg=%p", c,
                  static_cast<const void*>(rel));
        return 1;
    }
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE && rel->m_internalReleaseReason == kRelReasonReleaseAckTimeout)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Received RELEASE from UCE due to timeout for the RELEASE_ACK response. Send it now and wait for "
                       "transcation timer to expire");
        sipSendUceReleaseAck(SIP_TIMEOUT_EVENT, ctx);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        return 0;
    }
    // A RELEASE that crosses our own stands for its acknowledgement.
    ctx->setCallState(eTerminated, true);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    ctx->sipVytTmCancelTimer(false);
    return endAfterEngineAck(ctx, m, UCE_MSGTYPE_RELEASE);
}

int uceEventReleaseAck(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, cUceReleaseAck::kFixedLength) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventReleaseAck(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    // The acknowledgement of a pre-empted call's release.
    if (ctx->getCallState() == sipState(eTerminating, ePreemptionRmBlocked))
    {
        cSipRPriority::releasePreemptableCallsAckReceived(ctx);
        return 0;
    }
    ctx->setCallState(eTerminated, true);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    ctx->sipVytTmCancelTimer(false);
    return endAfterEngineAck(ctx, m, UCE_MSGTYPE_RELEASEACK);
}

int uceEventReleaseAck_Failure(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, cUceReleaseAck::kFixedLength) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR:uceEventReleaseAck_Failure():Null ptr(s)-pCtx and/or pUceMsg");
        return 1;
    }
    ctx->sipVytTmCancelTimer(SIP_TIMER_ACK);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    const int32_t state = ctx->getCallState();
    if (ctx->m_lastSipEvent == SIP_MSG_200OK && (state == eFailure || state == eTerminating || state == eTerminated))
    {
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    ctx->sipVytTmCancelTimer(false);
    if (applOf(ctx) == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "ERROR: Unable to get sipCallAppl object.");
        return 1;
    }
    ctx->setCallState(eTerminated, true);
    cSipCtxApplResponse resp = responseFor(ctx, m, std::string(), 0, std::string());
    if (ctx->m_handledSipEvent == SIP_MSG_CANCEL || ctx->m_handledSipEvent == SIP_MSG_BYE)
    {
        resp.m_method = ctx->m_handledSipEvent == SIP_MSG_CANCEL ? "CANCEL" : "BYE";
        resp.m_statusCode = 200;
    }
    sipRaiseOnAppl(ctx, UCE_APPL_RELEASE_ACK, &resp);
    return 0;
}

int uceEventReleaseAck_MediaModifyTerminating(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || sipUceMsgOf(m, cUceReleaseAck::kFixedLength) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR:uceEventReleaseAck_MediaModifyTerminating():Null ptr(s)-pCtx and/or pUceMsg");
        return 1;
    }
    ctx->sipVytTmCancelTimer(SIP_TIMER_ACK);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    ctx->sipSendReleaseResourceRequest("uceEventReleaseAck_MediaModifyTerminating");
    ctx->reSetSipRmSubState();
    const std::string headerText = uceHeaderText(m, UCE_MSGTYPE_RELEASEACK, eUceHeaderTextTrace::ePlainSpaced,
                                                 ctx->isCallTraced(), ctx->getTraceId());
    if (applOf(ctx) != nullptr)
    {
        cSipCtxApplResponse ok = responseFor(ctx, m, "CANCEL", 200, std::string());
        sipRaiseOnAppl(ctx, cSipEvent::eSend2XX, &ok);
        cSipCtxApplRequest bye = requestFor(ctx, m, "BYE", headerText);
        sipRaiseOnAppl(ctx, UCE_APPL_RELEASE, &bye);
    }
    ctx->setCallState(eTerminating, true);
    return 0;
}
