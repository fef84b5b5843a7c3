// The gateway's 200 OK to an INVITE of this application: the first INVITE
// of a connection, the version 2 re-INVITE that opens the session, an
// INVITE of a late session, or a re-INVITE of an established call. Its
// QSIG goes to the library, the offer/answer state is settled, the engine
// hears of media it waited for, the 200 OK is acknowledged, and a version 2
// call whose set-up had no offer/answer opens its session with a re-INVITE.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMediaModMethods.h"
#include "sipMsgIds.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <memory>
#include <vector>

namespace
{
constexpr uint8_t kQaSetup = 0x05;
constexpr uint8_t kQaConnect = 0x07;
constexpr uint64_t kQaOptionSipqV2 = 197;

bool qaCarriesSdp(const sip_msg_struct_t* rec)
{
    return rec != nullptr && rec->pSdpObject != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
}
} // namespace

int cSipQsigAppl::sipqConstructAndSendAck(cSipEvent* event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const auto* given = event != nullptr ? static_cast<const cSipCtxApplRequest*>(event->m_data) : nullptr;
    cSipCtxApplRequest request;
    if (given != nullptr)
        request = *given;
    else if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending && ctx->getSdpState())
        // The gateway offered in its answer and the context holds that the
        // ACK carries the SDP answer.
        request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    request.m_ctx = ctx;
    request.m_method = "ACK";
    // Version 2 may carry QSIG in the ACK of an answer with SDP; version 1
    // never does.
    if (m_sipqV2 && (request.m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0)
    {
        cSipQsigFacade facade(*this);
        const cUceBaseMsg* msg = event != nullptr ? engineMessageOf(*event) : nullptr;
        if (LNQTM::outgoingQSIG(msg, request.m_signallingBody, &facade) && !request.m_signallingBody.empty())
            SIP_TRACE(SIP_TRC_INFO, "FRN2823: has built QSIG mesage for ACK");
    }
    else
        request.m_signallingBody.clear();
    cSipEvent send;
    send.m_eventId = cSipEvent::eSendRequestAck;
    send.m_data = &request;
    if (postProcessUserRequest(send) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Error sending ACK to network.");
        return 1;
    }
    if (m_sipqV2 || given == nullptr)
        return 0;
    // Version 1 carries no QSIG in an ACK: what the engine's message (or
    // the QSIG it carried along) has for the gateway follows in an INFO.
    auto* asked = static_cast<cSipCtxApplRequest*>(event->m_data);
    asked->m_flags = static_cast<uint8_t>(asked->m_flags & ~cSipCtxApplRequest::FLAG_SDP_BODY);
    SIP_TRACE(SIP_TRC_INFO, "INFO: SIPQ Appl creating new INFO for QSIG not tunneled in ACK.");
    if (asked->m_uceMsg == nullptr && asked->m_signallingBody.empty())
    {
        // Without an engine message only what the library owes the gateway
        // goes (an INFO without QSIG of its own would be taken for the
        // call's clearing).
        cSipQsigFacade facade(*this);
        if (!LNQTM::outgoingQSIG(nullptr, asked->m_signallingBody, &facade) || asked->m_signallingBody.empty())
            return nothingToTunnel(*ctx);
    }
    return sipqConstructAndSendInfo(*event);
}

int cSipQsigAppl::sipqSendV2ReInvite()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (!m_sipqV2 || ctx->m_bits.m_offerAnswerState != kNoOfferPending)
        return 0;
    // The session of an offer-less set-up: the engine's SDP as the offer
    // when there is one.
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INVITE";
    const bool withSdp = !engineSdpText(*ctx).empty();
    // Without an SDP of the engine a bearer call has no session to open:
    // the gateway is not asked for an offer. The services' connections
    // (call-back, message waiting, pickup) ask for it.
    if (!withSdp && m_callType == eQsigCallBearer)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2149 no engine SDP for the bearer call: no sipq V2 re-INVITE");
        return 0;
    }
    // Asked with SDP: a service connection without the engine's carries
    // one without media.
    request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    SIP_TRACE(SIP_TRC_INFO, "FRN2149 send re-INVITE sipq V2");
    cSipEvent send;
    send.m_eventId = cSipEvent::eSendRequest;
    send.m_data = &request;
    if (postProcessUserRequest(send) != 0)
        return 1;
    m_ownInvite = true;
    // Every V2 re-INVITE offers (the engine's SDP, or one without media for
    // a service connection): the gateway's 200 OK brings the answer. Only
    // the engine's SDP counts as this side's own media sent.
    if (withSdp)
        m_sdpSent = true;
    ctx->setOfferSentAnswerPending();
    return 0;
}

int cSipQsigAppl::sipqHandleFirstInvite200OK(cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    if (!m_sipqV2 || ctx == nullptr)
        return 0;
    int rc = 0;
    const int dialogState = dialog != nullptr ? dialog->getDialogState() : -1;
    if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2149: QsigState==%d, Dialog state is %d, sdp state OfferSentAnswerPending",
                  m_qsigState, dialogState);
        setActiveDialog(dialog);
        rc = sipqConstructAndSendAck(nullptr);
        ctx->setOfferAnswerNotExchanged();
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2149: QsigState==%d, Dialog state is %d, sdp state OfferAnswerNotExchanged",
                  m_qsigState, dialogState);
        ctx->setOfferRcvdAnswerPending();
        ctx->setSdpState(false);
        setActiveDialog(dialog);
        rc = sipqConstructAndSendAck(nullptr);
        if (rc == 0)
        {
            ctx->setOfferAnswerNotExchanged();
            ctx->setOfferExpected();
            SIP_TRACE(SIP_TRC_INFO, "It's an Offer-less scenario, expecting sipqv2 reINVITE");
            if (ctx->queuedMediaCount() == 0)
                ctx->setCallState(eProceeding, false);
        }
    }
    if (ctx->queuedMediaCount() > 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Deque UCE msg now!!!");
        sipProcessQueuedMediaMsg(ctx);
    }
    return rc;
}

bool cSipQsigAppl::sipqHandleInvite200OKOnActive(cSipEvent& event, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return false;
    if (ctx->m_bits.m_delayedMediaStream != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received duplicated 200 OK, no ACK in DelayedMediaStream case, no further action.");
        return false;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(rec, qsig);
    if (rec != nullptr && m_sipqV2 && qaCarriesSdp(rec) && ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
        sipqConstructAndSendUceMediaInfoMsg(qsig, rec->pSipObject);
    const int acked = sipqConstructAndSendAck(nullptr);
    ctx->setOfferAnswerExchanged();
    if (dialog != getActiveDialog())
    {
        // A 200 OK of another dialog on a stable call: acknowledged and
        // ended.
        SIP_TRACE(SIP_TRC_INFO, "200 OK for INVITE received in stable state, send ACK");
        if (acked != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to construct and send Ack.");
            return true;
        }
        SIP_TRACE(SIP_TRC_INFO, "Successfully construct and sent ACK for 2XX Rcvd.");
        std::vector<uint8_t> pending;
        cSipQsigFacade facade(*this);
        SIP_TRACE(SIP_TRC_INFO, "INFO: Forming QSIG for sending Bye.");
        LNQTM::outgoingQSIG(nullptr, pending, &facade);
        sipqConstructAndSendBye(pending);
        SIP_TRACE(SIP_TRC_INFO, "Successfully construct and sent BYE.");
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "Duplicate 200OK rcvd, ACK message %s, no further action",
              acked == 0 ? "was repeated" : "could not be repeated");
    return false;
}

int cSipQsigAppl::sipqHandleSessionInvite200OK(cSipEvent& event, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    if (!m_sipqV2 || ctx == nullptr)
        return 0;
    // The V2 re-INVITE's answer (a late-session INVITE's answer, in
    // RINGING, is handled alike).
    const bool reInvite = m_qsigState == eQsigProceeding;
    if (reInvite)
        SIP_TRACE(SIP_TRC_INFO, "FRN2149: QsigState==%d, Dialog state is %d", m_qsigState,
                  dialog != nullptr ? static_cast<int>(dialog->getDialogState()) : -1);
    if (!qaCarriesSdp(rec))
        return 0;
    if (reInvite && ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2149: QsigState==%d, 200OK for first re-Invite,sdp state OfferSentAnswerPending",
                  m_qsigState);
        SIP_TRACE(SIP_TRC_INFO,
                  "FRN2149: QsigState==%d, 200OK for first re-Invite,sdp state OfferAnswerExchanged "
                  "hold this Nw side sdp",
                  m_qsigState);
    }
    if (ctx->m_bits.m_offerAnswerState != kOfferSentAnswerPending)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:FRN2149: sdp not match, return error");
        return 1;
    }
    ctx->setOfferAnswerExchanged();
    ctx->sipUpdateNetworkSideSdp(rec->pSdpObject);
    setActiveDialog(dialog);
    int rc = sipqConstructAndSendAck(nullptr);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(rec, qsig);
    // The held octets live in the owning process only.
    if (m_queuedQsigMime != nullptr && getOwnerPid() == sipApplOwnPid() &&
        qsigMsgTypeOf(*m_queuedQsigMime) == kQaConnect)
    {
        if (!qsig.empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "There is already a queued QSIG MIME-CONNECT and 200OK contains another QSIG MIME, "
                                    "release call");
            return sipqReleaseCall(event);
        }
        SIP_TRACE(SIP_TRC_INFO, "A queued QSIG MIME-CONNECT exists, handle it");
        std::vector<uint8_t> connect = *m_queuedQsigMime;
        return sipqHandleQueuedQsigMime(connect, rec->pSipObject);
    }
    SIP_TRACE(SIP_TRC_INFO, "Process qsig message in 200OK");
    if (!qsig.empty())
    {
        cSipQsigFacade facade(*this);
        rc = sipqHandleQSIG(qsig, facade, rec->pSipObject);
    }
    return rc;
}

int cSipQsigAppl::postProcessInvite200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipQsigFacade facade(*this);
    if (facade.isTimer100Trying())
        facade.setTimer100Trying(false);
    if (m_queuedQsigMime != nullptr && getOwnerPid() == sipApplOwnPid() &&
        qsigMsgTypeOf(*m_queuedQsigMime) == kQaSetup)
    {
        delete m_queuedQsigMime;
        m_queuedQsigMime = nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "SIPQ Application received %d from network", msg != nullptr ? msg->getStatusCode() : 200);
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d; callType is %d. hasRelease=%i, isUceReleased=%i", m_qsigState,
              m_callType, facade.hasRelease() ? 1 : 0, facade.isUceReleased() ? 1 : 0);
    if (m_qsigState == eQsigCalling)
        m_sipqV2 = msg != nullptr && msg->isSupported(kQaOptionSipqV2);
    recordPackedQsig(event, m_qsigState, true);
    SIP_TRACE(SIP_TRC_INFO, "SIP method is INVITE");
    // Version 1: the answer's SDP against the engine's (a trace only). It is
    // the same only when compared on the node that made the dialog with an
    // engine SDP there; every other answer is traced as different.
    if (!m_sipqV2)
    {
        const bool same = dialog != nullptr && qaCarriesSdp(rec) &&
                          ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess &&
                          ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent() &&
                          ctx->getSdpMsg()->m_uceSideSdp.compareSdpByBody(rec->pSdpObject) == 0;
        SIP_TRACE(SIP_TRC_INFO,
                  same ? "200OK with sdp same to uce state=%d " : "200OK with sdp different to uce state=%d ",
                  m_qsigState);
    }
    // The answer to an offer changed for the gateway: the engine's side
    // keeps the offer as it went, and the answer's recorded media lines get
    // their profile back for what follows (the context takes the answer as
    // it came).
    std::unique_ptr<cSdpNegotiator> received;
    if (m_offeredSdp != nullptr && m_qsigState != eQsigCalling && getOwnerPid() == sipApplOwnPid())
    {
        if (m_offeredSdp->isSdpPresent())
            ctx->sipUpdateUceSideSdp(m_offeredSdp);
        deleteOfferedSdpPtr();
        if (qaCarriesSdp(rec))
        {
            received = std::make_unique<cSdpNegotiator>(*rec->pSdpObject);
            sipqhandleBestEffortSRTPResponse(rec->pSdpObject);
        }
    }
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    const bool keepSdpOut = m_sipqV2 && m_qsigState == eQsigCalling && oa == kOfferSentAnswerPending;
    cSdpNegotiator* answerSdp = received != nullptr ? received.get() : (rec != nullptr ? rec->pSdpObject : nullptr);
    ctx->sipUpdateNewInfo(msg, qaCarriesSdp(rec) && !keepSdpOut ? answerSdp : nullptr, SIP_MSG_200OK, true);
    if (dialog == nullptr)
        return 1;

    auto settleOffer = [&] {
        if (qaCarriesSdp(rec))
        {
            SIP_TRACE(SIP_TRC_INFO, "There is SDP.");
            if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
                ctx->setOfferAnswerExchanged();
            else
                ctx->setOfferRcvdAnswerPending();
        }
    };
    switch (m_qsigState)
    {
    case eQsigCalling:
        if (sipqHandleFirstInvite200OK(dialog) != 0)
            return 1;
        setQsigState(eQsigProceeding);
        break;
    case eQsigProceeding:
    case eQsigRinging:
        if (sipqHandleSessionInvite200OK(event, dialog) != 0)
            return 1;
        break;
    case eQsigWaitingSdp:
        break;
    case eQsigActive:
        if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending && ctx->getCallState() == eMediaModify)
        {
            SIP_TRACE(SIP_TRC_INFO, "A new SDP offer received in qsigState=%d, call state machine", m_qsigState);
            return sipCallStateEngine(rec, event, ctx);
        }
        {
            const bool failed = sipqHandleInvite200OKOnActive(event, dialog);
            ctx->setCallState(eCompleted, false);
            return failed ? 1 : 0;
        }
    case eQsigMediaModify:
        setQsigState(eQsigActive);
        if (!facade.hasRelease())
            return sipCallStateEngine(rec, event, ctx);
        settleOffer();
        return sipqConstructAndSendAck(nullptr);
    default:
        settleOffer();
        return sipqConstructAndSendAck(nullptr);
    }

    // The common completion of the set-up's answers.
    if (!m_sipqV2)
    {
        settleOffer();
        if (m_qsigState == eQsigWaitingSdp)
        {
            ctx->setCallState(eWaitForMediaCnfr, false);
            std::vector<uint8_t> qsig;
            sipQsigDataToMime(rec, qsig);
            if (const int sent = sipqConstructAndSendUceMediaInfoMsg(qsig, msg); sent != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:Failed to construct and send UceMediaInfoMsg.");
                return sent;
            }
            SIP_TRACE(SIP_TRC_INFO, "Successfully construct and send UceMediaInfoMsg.");
            setQsigState(eQsigRinging);
        }
    }
    setActiveDialog(dialog);
    int rc = 0;
    if (!m_sipqV2)
    {
        if (ctx->getSdpState() && ctx->m_bits.m_delayedMediaStream != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "we need to reset DelayedMediaStream to false");
            ctx->setDelayedMediaStream(false);
        }
        rc = sipqConstructAndSendAck(nullptr);
    }
    // The remote answer of a pickup join the gateway sent opens no session.
    if (facade.hasCPickJoinHasReceived())
    {
        SIP_TRACE(SIP_TRC_INFO, "This is Initial INVITE for CPU Remote Answer so don't send SIQV2 RE-INVITE!!");
        return rc;
    }
    return facade.isUceReleased() ? rc : sipqSendV2ReInvite();
}
