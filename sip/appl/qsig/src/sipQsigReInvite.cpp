// An INVITE of the gateway on an existing QSIG call: a re-INVITE, or a
// repeated INVITE once the call left IDLE. Without SDP it carries QSIG (a
// version 2 gateway then owes an offer) or goes to the state machine; the
// same SDP is answered at once without version 2; a changed SDP of an
// active call is a media change; with version 2 the first offer of the
// session is the gateway's own re-INVITE, and an offer after the exchange
// but before the call is active is refused with 491. One final response
// per request.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "SMFacade.h"
#include "UceProgress.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMediaModMethods.h"
#include "sipMsgIds.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr uint8_t kQsigConnect = 0x07;
constexpr uint8_t kQsigFacility = 0x62;

// A line of the call's own trace.
#define QRI_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)
} // namespace

int cSipQsigAppl::postProcessInvite(cSipEvent& event)
{
    if (m_qsigState != eQsigIdle)
        return sipqHandleRe_Invite(event);
    return sipqHandleInvite(event);
}

int cSipQsigAppl::postProcessReInvite(cSipEvent& event) { return sipqHandleRe_Invite(event); }

int cSipQsigAppl::sipqConstructAndSendErrorResponse(cSipEvent* event, const char* method, int code)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (code < 300 || code > 699)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Error code %i is out of range 300-699. Cannot send response.", code);
        return 1;
    }
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_statusCode = code;
    response.m_method = method;
    const sip_msg_struct_t* rec = event != nullptr ? sipNetworkRecordOf(*event) : nullptr;
    response.m_request = rec != nullptr ? rec->pSipObject : nullptr;
    cSipEvent send;
    send.m_eventId = sipSendEventOfCode(code);
    send.m_data = &response;
    return postProcessUserResponse(send);
}

int cSipQsigAppl::sipqConstructAndSend487(cSipEvent* event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || !m_sipqV2 || ctx->m_bits.m_offerAnswerState != kOfferRcvdAnswerPending ||
        (m_qsigState != eQsigProceeding && m_qsigState != eQsigRinging))
        return 1;
    if (sipqConstructAndSendErrorResponse(event, "INVITE", 487) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO QsigAppl: 487 final response: Event has no data");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO QsigAppl: 487 final response is sent");
    return 0;
}

int cSipQsigAppl::sipqHandleRe_Invite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    const int32_t msgId = msg != nullptr ? sipGetMsgID(msg, false) : SIP_MSG_INVITE;
    cSipQsigFacade facade(*this);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(rec, qsig);
    QRI_TRACE(ctx, SIP_TRC_INFO, "current Qsig state:%d", m_qsigState);
    ctx->m_lastSipEvent = SIP_MSG_INVITE;
    cSdpNegotiator* sdp = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0
                              ? rec->pSdpObject
                              : nullptr;
    if (sdp == nullptr)
    {
        if (!qsig.empty() && m_sipqV2 && facade.isInterworking())
        {
            ctx->sipUpdateNewInfo(msg, nullptr, msgId, true);
            ctx->setOfferExpected();
            return sipqSendUceMsg(qsig, facade, msg, rec);
        }
        return sipCallStateEngine(rec, event, ctx);
    }
    QRI_TRACE(ctx, SIP_TRC_INFO, "Re-INVITE w/ SDP.");
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    const bool mediaModify = (ctx->getCallState() & ~0xFF) == eMediaModify;
    if (compareSDP(sdp, ctx, false))
    {
        ctx->sipUpdateNewInfo(msg, sdp, msgId, true);
        if (!m_sipqV2)
            return sipqConstructAndSend200OK("INVITE", &event);
        if (ctx->m_bits.m_offerExpected != 0)
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "FRN2149: sdp state=OfferExpected  is first re-invite of SIPQ V2");
            return sipqHandleV2ReInvite(event);
        }
        if (facade.hasCPickJoinHasReceived() && oa == kNoOfferPending)
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "FRN2853: This is a RE-INVITE for CPU Remote Answer cPickJoin");
            return 0;
        }
        if ((m_qsigState < eQsigActive && oa == kOfferAnswerExchanged) || mediaModify)
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "receive INVITE(SDP) before CONNECT, sending 491");
            return sipqConstructAndSendErrorResponse(&event, "INVITE", 491);
        }
        QRI_TRACE(ctx, SIP_TRC_ERROR, "LVL1:ERROR: while SIPQV2 handing Re_Invite!");
        return 1;
    }

    if (m_qsigState == eQsigActive || facade.getCallState() == SMFacade::Active)
    {
        QRI_TRACE(ctx, SIP_TRC_INFO,
                  "FRN2149: sipqHandleRe_Invite qsigState or facadeState is Active, change to eMediaModify");
        setQsigState(eQsigMediaModify);
        QRI_TRACE(ctx, SIP_TRC_INFO, "Re-INVITE from Qsig");
        if (!qsig.empty())
        {
            ctx->sipUpdateNewInfo(msg, sdp, msgId, true);
            if (sipqSendUceMsg(qsig, facade, msg, rec) != 0)
                return 1;
            ctx->setOfferRcvdAnswerPending();
            return 0;
        }
        QRI_TRACE(ctx, SIP_TRC_INFO, "No Qsig Mime found in body");
        const int rc = sipCallStateEngine(rec, event, ctx);
        if (rc != 0)
        {
            setQsigState(eQsigActive);
            return rc;
        }
        ctx->setCallState(eMediaModify, false);
        return 0;
    }
    if (!m_sipqV2)
    {
        ctx->sipUpdateNewInfo(msg, sdp, msgId, true);
        if (m_qsigState == eQsigRinging && qsigMsgTypeOf(qsig) == kQsigFacility)
            return 0;
        if (m_qsigState != eQsigRinging && m_qsigState != eQsigWaitingSdp)
            return 0;
        ctx->setOfferRcvdAnswerPending();
        if (m_qsigState == eQsigWaitingSdp)
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "set the Qsig state to eRinging.");
            setQsigState(eQsigRinging);
            ctx->setCallState(eCallProceeding, false);
        }
        else
            QRI_TRACE(ctx, SIP_TRC_INFO, "Qsig Application in eRinging state");
        if (sipqSendUceMsg(qsig, facade, msg, rec) != 0)
            return 1;
        if (sipqConstructAndSend200OK("INVITE", &event) != 0)
            QRI_TRACE(ctx, SIP_TRC_ERROR, "LVL1:200OK failed!");
        ctx->setOfferAnswerExchanged();
        return 0;
    }
    if (m_qsigState < eQsigActive && (ctx->m_bits.m_offerExpected != 0 || oa == kNoOfferPending) &&
        qsig.empty())
    {
        ctx->sipUpdateNewInfo(msg, sdp, msgId, true);
        QRI_TRACE(ctx, SIP_TRC_INFO, "SIPQV2 re-INVITE(SDP) received with valid SDP offer");
        return sipqHandleV2ReInvite(event);
    }
    if (m_qsigState < eQsigActive && oa == kOfferAnswerExchanged)
    {
        // The offer is refused: it is not stored.
        ctx->sipUpdateNewInfo(msg, nullptr, msgId, false);
        QRI_TRACE(ctx, SIP_TRC_INFO, "receive INVITE(SDP) before CONNECT, sending 491");
        return sipqConstructAndSendErrorResponse(&event, "INVITE", 491);
    }
    ctx->sipUpdateNewInfo(msg, sdp, msgId, true);
    ctx->setOfferRcvdAnswerPending();
    if (sipqSendUceMsg(qsig, facade, msg, rec) != 0)
        return 1;
    if (!LNQTM::pendingData(&facade))
        return 0;
    // What the library owes goes as the INFO's QSIG: an INFO without QSIG
    // of its own would be taken for the call's clearing.
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INFO";
    int rc = 0;
    if (LNQTM::outgoingQSIG(nullptr, request.m_signallingBody, &facade) && !request.m_signallingBody.empty())
    {
        cSipEvent info;
        info.m_eventId = cSipEvent::eSendRequest;
        info.m_data = &request;
        rc = sipqConstructAndSendInfo(info);
    }
    // A settled call goes to the partner again with the library's state
    // after this exchange.
    if (ctx->getCallState() == eCompleted)
        ctx->setCallState(eCompleted, true);
    return rc;
}

int cSipQsigAppl::sipqHandleV2ReInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    // The re-INVITE's top Via branch is kept: its answer may come later,
    // raised by the engine's message.
    if (msg != nullptr)
    {
        const std::string_view branch = sipdlg::topViaBranchView(*msg);
        const std::size_t n = std::min(branch.size(), sizeof ctx->m_topViaBranch - 1);
        std::memcpy(ctx->m_topViaBranch, branch.data(), n);
        ctx->m_topViaBranch[n] = '\0';
    }
    ctx->setOfferRcvdAnswerPending();
    cSipQsigFacade facade(*this);
    const SMFacade::CallStates fs = facade.getCallState();
    int rc = 0;
    // One final response: a re-INVITE answered 487 gets nothing more.
    bool answered = false;
    if (fs == SMFacade::Disconnect || fs == SMFacade::Release)
    {
        QRI_TRACE(ctx, SIP_TRC_INFO,
                  "SIPQV2 ReInvite received in FacadeState disconnect or release for callType %d.Answer "
                  "with 487",
                  m_callType);
        answered = sipqConstructAndSend487(&event) == 0;
    }
    if (!answered && isCiscCall() && m_qsigState == eQsigProceeding)
    {
        QRI_TRACE(ctx, SIP_TRC_INFO, "If call back, just return 200OK for this first re-invite of SIPQ V2");
        rc = sipqConstructAndSend200OK("INVITE", &event);
        ctx->setOfferAnswerExchanged();
        m_availableSdpSent = true;
    }
    else if (!answered)
    {
        QRI_TRACE(ctx, SIP_TRC_INFO,
                  "FRN2149 sipMethodModifyRequest bSessionTimerReInvite == true and if UCE sdp exists send "
                  "200 OK w sdp ");
        const bool engineSdp = !engineSdpText(*ctx).empty();
        if (engineSdp && (ctx->hasQueuedMediaOfType(UCE_MSGTYPE_ANSWER) ||
                          ctx->hasQueuedMediaOfType(UCE_MSGTYPE_ADDRCOMPL)))
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "FRN2149 sipMethodModifyRequest get Uce side SDP");
            rc = sipqConstructAndSend200OK("INVITE", &event);
            ctx->setOfferAnswerExchanged();
            // The engine's SDP went in that answer: the held-back message
            // handled below brings no second answer to this re-INVITE.
            m_availableSdpSent = true;
        }
        // A CONNECT held back for the offer goes on now; otherwise, in
        // tandem, the gateway's offer goes on to the engine as a PROGRESS,
        // whether or not it was answered above.
        if (m_queuedQsigMime != nullptr && getOwnerPid() == sipApplOwnPid() &&
            qsigMsgTypeOf(*m_queuedQsigMime) == kQsigConnect &&
            ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
        {
            QRI_TRACE(ctx, SIP_TRC_INFO, "A queued QSIG MIME-CONNECT exists, handle it");
            std::vector<uint8_t> connect = *m_queuedQsigMime;
            rc = sipqHandleQueuedQsigMime(connect, msg);
        }
        else if (!facade.isInterworking())
        {
            auto progress = std::make_unique<cUceProgress>();
            if (ctx->sipFormUceProgressMessage(static_cast<eSipMsgId>(sipGetMsgID(msg, false)), std::string(), msg,
                                               *progress, nullptr, 0) != 0)
                return 1;
            rc = ctx->sipSendUceMsg(UCE_MSGTYPE_PROGRESS, progress.get(), static_cast<int>(progress->sendLength()), 0,
                                    nullptr, nullptr)
                     ? 1
                     : 0;
        }
    }
    // The held-back engine messages go on whatever answered the offer; the
    // re-INVITE's own result stands.
    if (ctx->queuedMediaCount() > 0)
    {
        QRI_TRACE(ctx, SIP_TRC_INFO, "Handle V2 ReInvite, deque UCE msg now!!!");
        (void)sipProcessQueuedMediaMsg(ctx);
    }
    return rc;
}
