// The engine's messages of a QSIG call towards the gateway: address
// complete, progress, answer and facility, each carried by the request the
// tunnelling version and the state of the SDP exchange call for (a
// re-INVITE with the SDP, a 200 OK to the gateway's INVITE followed by an
// INFO, or an INFO).
#include "sipQsigAppl.h"
#include "sipMethodHndlrUtils.h"
#include "UceMediaInfo.h"

#include "sipDialogSendData.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceMultiWayCallInfo.h"
#include "UceInfoRequest.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kQeSetup = 0x05;
// Offer/answer states of the context.
constexpr uint32_t kQeOfferSentAnswerPending = 1;
constexpr uint32_t kQeOfferRcvdAnswerPending = 2;
constexpr uint32_t kQeOfferAnswerExchanged = 3;

// The fixed part every engine message of these kinds has.
uint32_t qeFixedLengthOf(int32_t type)
{
    switch (type)
    {
    case UCE_MSGTYPE_ADDRCOMPL: return cUceAddrCompl::kFixedLength;
    case UCE_MSGTYPE_PROGRESS: return cUceProgress::kFixedLength;
    case UCE_MSGTYPE_ANSWER: return cUceAnswer::kFixedLength;
    case UCE_MSGTYPE_FACILITY: return cUceFacility::kFixedLength;
    case UCE_MSGTYPE_RELEASE: return cUceRelease::kFixedLength;
    case UCE_MSGTYPE_MWC_INFO: return cUceMultiWayCallInfo::kFixedLength;
    case UCE_MSGTYPE_INFO_REQUEST: return cUceInfoRequest::kFixedLength;
    default: return sizeof(cUceBaseMsg);
    }
}

cSipCtxApplRequest* qeRequestOf(cSipEvent& event) { return static_cast<cSipCtxApplRequest*>(event.m_data); }

bool qeSdpRequested(const cSipCtxApplRequest* req)
{
    return req != nullptr && (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0;
}
void qeDropSdp(cSipCtxApplRequest* req)
{
    if (req != nullptr)
        req->m_flags = static_cast<uint8_t>(req->m_flags & ~cSipCtxApplRequest::FLAG_SDP_BODY);
}

} // namespace

std::string cSipQsigAppl::engineSdpText(const cSipContext& ctx)
{
    static constexpr int kSdpRoom = 20480;
    const cSdp* sdp = ctx.getSdpMsg();
    if (sdp == nullptr || !sdp->m_uceSideSdp.isSdpPresent())
        return {};
    std::string text(kSdpRoom, '\0');
    int length = 0;
    cSdpNegotiator copy = sdp->m_uceSideSdp;
    if (copy.sdpEncode(text.data(), 0, length) != 0 || length <= 0 || length >= kSdpRoom)
        return {};
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const cUceBaseMsg* cSipQsigAppl::engineMessageOf(const cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    const cUceBaseMsg* head = sipUceMsgOf(req->m_uceMsg, sizeof(cUceBaseMsg));
    if (head == nullptr)
        return nullptr;
    return sipUceMsgOf(req->m_uceMsg, qeFixedLengthOf(head->m_messageId));
}

bool cSipQsigAppl::qsigForRequest(const cSipEvent& event, std::vector<uint8_t>& qsig)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const cUceBaseMsg* msg = engineMessageOf(event);
    // QSIG this application built itself goes as it is.
    if (msg == nullptr)
    {
        if (req == nullptr || req->m_signallingBody.empty())
            return false;
        qsig = req->m_signallingBody;
        return true;
    }
    // QSIG of another gateway the engine carried along is handed to the
    // library with the engine's message: it goes on in tandem under this
    // leg's call reference (a SETUP with its transit counter one higher).
    qsig = req != nullptr ? req->m_signallingBody : std::vector<uint8_t>{};
    cSipQsigFacade facade(*this);
    return LNQTM::outgoingQSIG(msg, qsig, &facade) && !qsig.empty();
}

int cSipQsigAppl::sipqConstructAndSendInvite(cSipEvent& event) { return sendInvite(event, true); }

int cSipQsigAppl::sendInvite(cSipEvent& event, bool withQsig)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (withQsig && (m_callType < eQsigCallBearer || m_callType > eQsigCallNwCpu))
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Appl: unknow call type, can't build QSIG Invite message.");
        return 1;
    }
    const cSipCtxApplRequest* given = qeRequestOf(event);
    // A re-INVITE made for the session alone (the engine's SDP in place of
    // an answer already given) carries nothing else of the request.
    const bool sessionOnly = !withQsig;
    if (withQsig)
        prepareSetup(*ctx, event);
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INVITE";
    // A version 2 call whose SETUP went in an earlier INVITE and whose
    // offer and answer are not yet exchanged has the library build nothing
    // for the engine's message in the re-INVITE: the re-INVITE carries the
    // session alone. (QSIG this application built itself goes as it is.)
    if (withQsig && engineMessageOf(event) != nullptr && setupAlreadyTunnelled(*ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "the SETUP went in an earlier INVITE: no QSIG in this one");
        withQsig = false;
    }
    if (withQsig && m_callType == eQsigCallMwi && engineMessageOf(event) == nullptr)
    {
        if (event.m_eventId == cSipEvent::eSendRequest)
            SIP_TRACE(SIP_TRC_INFO, "SIPQ built the second INVITE, type is sendRequest");
        else
            SIP_TRACE(SIP_TRC_INFO, "MWI send the first INVITE");
    }
    if (withQsig && engineMessageOf(event) == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "INFO: no Uce messag!");
    else if (withQsig && engineMessageOf(event)->m_messageId != UCE_MSGTYPE_SETUP)
        SIP_TRACE(SIP_TRC_DETAIL, "UceMessageId=%s",
                  LNQTM::uceMessageName(static_cast<unsigned>(engineMessageOf(event)->m_messageId)).c_str());
    if (withQsig && !qsigForRequest(event, request.m_signallingBody))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: no outgoingQSIG MIME");
        request.m_signallingBody.clear();
    }
    // A SETUP that went through as many switches as the setting allows
    // goes no further: the call is refused before anything is sent.
    if (withQsig && qsigMsgTypeOf(request.m_signallingBody) == kQeSetup &&
        cSipQsigFacade(*this).isMaxValueReachedInTransitCounterIE())
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN4061: Rejects the call");
        return 1;
    }
    // The INVITE is built, with the library's QSIG or without any.
    if (withQsig)
        SIP_TRACE(SIP_TRC_INFO, "SIPQ Appl: build QSIG Invite message.");
    // While session timers run on the call, the INVITE's SETUP is kept: the
    // INVITE repeated after a 422 carries it again (dropped at the 200 OK).
    if (withQsig && qsigMsgTypeOf(request.m_signallingBody) == kQeSetup && isSessionTimerEnable())
    {
        SIP_TRACE(SIP_TRC_INFO, "Setting QSIG MIME in the sipQsigAppl");
        setApplQsigMime(request.m_signallingBody);
    }
    SIP_TRACE(SIP_TRC_INFO, "set UceMsg");
    // The caller's header lines and transit body go also in a re-INVITE
    // that tunnels nothing, and its SDP only when the caller asked for it.
    if (given != nullptr && !sessionOnly)
    {
        request.m_headerText = given->m_headerText;
        request.m_transitBody = given->m_transitBody;
        request.m_transitContentType = given->m_transitContentType;
    }
    const bool withSdp = sessionOnly || qeSdpRequested(given);
    if (withSdp)
        request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    cSipEvent send;
    send.m_eventId = cSipEvent::eSendRequest;
    send.m_data = &request;
    // The engine's SETUP, or the first request of a call-independent
    // connection, opens the call's dialog; every later INVITE goes in it.
    if (event.m_eventId == UCE_APPL_SETUP || getActiveDialog() == nullptr)
    {
        cMidDialogSendMsgData data;
        std::string text;
        if (!buildRequestData(send, text, data) || sendOnNewDialog(data) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: Unable to build request");
            return 1;
        }
    }
    else if (postProcessUserRequest(send) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Unable to build request");
        return 1;
    }
    m_ownInvite = true;
    if (withSdp)
        m_sdpSent = true;
    return 0;
}

bool cSipQsigAppl::setupAlreadyTunnelled(const cSipContext& ctx)
{
    if (!m_sipqV2 || ctx.m_bits.m_offerAnswerState != kNoOfferPending)
        return false;
    const int state = cSipQsigFacade(*this).getCallState();
    return state == SMFacade::Initiated || state == SMFacade::Proceeding;
}

int cSipQsigAppl::sipqConstructAndSendReq(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipCtxApplRequest* req = qeRequestOf(event);
    const int32_t entryState = m_qsigState;
    const bool answer = event.m_eventId == UCE_APPL_ANSWER;
    SIP_TRACE(SIP_TRC_INFO, "Qsig state=%s,calltype=%s", qsigStateText(entryState), callTypeName(m_callType));
    cSipQsigFacade facade(*this);

    // After every INVITE sent here the call waits for the gateway's answer.
    auto inviteAndMarkOffer = [&]() {
        const int rc = sipqConstructAndSendInvite(event);
        ctx->setOfferSentAnswerPending();
        SIP_TRACE(SIP_TRC_INFO, "setOfferSentAnswerPending to TRUE");
        return rc;
    };
    auto infoWithoutSdp = [&]()
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "FRN2149:sipqConstructAndSendReq must send INFO without SDP no matter 200OK w sdp is sent");
        qeDropSdp(req);
        return sipqConstructAndSendInfo(event);
    };

    if (!m_sipqV2)
    {
        // Version 1: the SDP goes in a re-INVITE, everything else in an INFO.
        const bool ciscAnswer = isCiscCall() && answer;
        if (qeSdpRequested(req) && !ciscAnswer)
        {
            const int rc = inviteAndMarkOffer();
            if (answer)
                ctx->setCallState(eMediaModify, true);
            return rc;
        }
        return sipqConstructAndSendInfo(event);
    }

    if (!qeSdpRequested(req))
    {
        const bool ciscInvite = (m_callType == eQsigCallCallback || m_callType == eQsigCallMwi ||
                                 (m_callType == eQsigCallNwCpu && !answer)) &&
                                entryState == eQsigProceeding && facade.isInterworking();
        if (ciscInvite)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "FRN2149:sipqConstructAndSendReq not offerRcvd or offerExpected,send INVITE for Callback");
            return inviteAndMarkOffer();
        }
        return sipqConstructAndSendInfo(event);
    }

    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    if (ctx->m_bits.m_offerExpected != 0)
    {
        if (m_callType == eQsigCallBearer && answer)
        {
            SIP_TRACE(SIP_TRC_INFO, "The UCEAnswer msg is going to be queued now!");
            return uceEventQMediaMsg(ctx, const_cast<void*>(req->m_uceMsg));
        }
        if (m_callType == eQsigCallBearer)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "FRN2149:sipqConstructAndSendReq OfferExpected hold SDP for end_to_end message arrived");
            return infoWithoutSdp();
        }
        if (oa == kQeOfferRcvdAnswerPending)
            return answerPendingInvite(event);
        return infoWithoutSdp();
    }
    if (oa == kQeOfferRcvdAnswerPending)
        return answerPendingInvite(event);
    if (oa == kQeOfferAnswerExchanged && !m_availableSdpSent && entryState <= eQsigRinging)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: sipqConstructAndSendReq= OfferAnswerExchanged & NOT-availableSdpSent, sending "
                                "200OK & Info");
        sendEngineSdpIn200(*ctx, event);
        m_availableSdpSent = true;
        qeDropSdp(req);
        return sipqConstructAndSendInfo(event);
    }
    SIP_TRACE(SIP_TRC_INFO, "FRN2149:sipqConstructAndSendReq not offerRcvd or offerExpected, send INVITE");
    return inviteAndMarkOffer();
}

int cSipQsigAppl::answerPendingInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    SIP_TRACE(SIP_TRC_INFO, "FRN2149:sipqConstructAndSendReq OfferRcvdAnswerPending sending 200OK");
    // The gateway's INVITE waiting for its answer gets it now, with the
    // engine's SDP; the engine's message follows in an INFO.
    sipqConstructAndSend200OK("INVITE", nullptr);
    ctx->setOfferAnswerExchanged();
    SIP_TRACE(SIP_TRC_INFO, "setOfferAnswerExchanged(TRUE)");
    m_availableSdpSent = true;
    SIP_TRACE(SIP_TRC_INFO, "FRN2149:sipqConstructAndSendReq must send INFO without SDP no matter 200OK w sdp is sent");
    qeDropSdp(qeRequestOf(event));
    return sipqConstructAndSendInfo(event);
}

void cSipQsigAppl::sendEngineSdpIn200(cSipContext& ctx, cSipEvent& event)
{
    // Offer and answer are exchanged already, so no INVITE of the gateway
    // waits for an answer: the engine's SDP reaches the gateway in a
    // re-INVITE of its own instead of a second final response.
    SIP_TRACE(SIP_TRC_INFO, "the gateway's INVITE is answered already: the SDP goes in a re-INVITE");
    if (sendInvite(event, false) == 0)
    {
        ctx.setOfferSentAnswerPending();
        SIP_TRACE(SIP_TRC_INFO, "setOfferSentAnswerPending to TRUE");
    }
}

int cSipQsigAppl::postProcessUCEAddrComplete(cSipEvent& event)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (m_callType != eQsigCallBearer)
    {
        SIP_TRACE(SIP_TRC_INFO, "UceAddrComplete msg received for calltype=%s,.....ignore it",
                  callTypeName(m_callType));
        return 0;
    }
    cSipCtxApplRequest* req = qeRequestOf(event);
    if (m_sipqV2 && qeSdpRequested(req) && m_qsigState <= eQsigRinging)
    {
        if (m_availableSdpSent)
        {
            SIP_TRACE(SIP_TRC_INFO, "There is an available SDP has been sent out, do not send this SDP which included "
                                    "in uceAddrComp");
            qeDropSdp(req);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, " No Available SDP has been sent out before, just send the SDP");
            m_availableSdpSent = true;
        }
    }
    const int rc = sipqConstructAndSendReq(event);
    SIP_TRACE(SIP_TRC_INFO, "CallType=%s in Qsig state = %s = %s ?", "BEARER", qsigStateText(m_qsigState),
              qsigStateText(eQsigWaitingSdp));
    if (m_qsigState != eQsigWaitingSdp)
        setQsigState(event.m_eventId == UCE_APPL_ADDR_COMPLETE ? eQsigRinging : eQsigProceeding);
    return rc;
}

int cSipQsigAppl::postProcessUCEProgress(cSipEvent& event)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (!m_sipqV2)
    {
        SIP_TRACE(SIP_TRC_INFO, "Processing of UCEProgress is the same as UCEAddrComplete");
        return postProcessUCEAddrComplete(event);
    }
    cSipCtxApplRequest* req = qeRequestOf(event);
    const auto* progress = reinterpret_cast<const cUceProgress*>(engineMessageOf(event));
    if (qeSdpRequested(req) && m_qsigState <= eQsigRinging)
    {
        if (m_availableSdpSent)
        {
            SIP_TRACE(SIP_TRC_INFO, "since there is an available SDP sent out before connect, block this SDP in "
                                    "uceProgress");
            qeDropSdp(req);
            cSipQsigFacade facade(*this);
            if (m_callType == eQsigCallBearer && facade.isInterworking() && progress != nullptr &&
                progress->m_causeValue != 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "FRN3261: uceProgress with m_eventType=%d and CV=%d, the call will be released",
                          event.m_eventId, progress->m_causeValue);
                facade.setImmediateDisconnectOnFailure(true);
            }
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "there is an available SDP included in uceProgress");
            m_availableSdpSent = true;
        }
    }
    if (progress != nullptr && hasParam(*progress, UCE_MSGPARAM_EXT3_PATH_RESERVATION))
        SIP_TRACE(SIP_TRC_INFO, "UCE_MSGPARAM_EXT3_PATH_RESERVATION is set!");
    const int rc = sipqConstructAndSendReq(event);
    SIP_TRACE(SIP_TRC_INFO, "Qsig state = %d = %d ?", m_qsigState, static_cast<int>(eQsigWaitingSdp));
    if (m_qsigState != eQsigWaitingSdp)
        setQsigState(eQsigProceeding);
    return rc;
}

int cSipQsigAppl::postProcessUCEAnswer(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipCtxApplRequest* req = qeRequestOf(event);
    const auto* answer = reinterpret_cast<const cUceAnswer*>(engineMessageOf(event));
    cSipQsigFacade facade(*this);
    if (m_sipqV2)
    {
        if (facade.isInterworking() && answer != nullptr)
        {
            const int16_t sec = static_cast<int16_t>(getSecurityIndicationFromUceMsg(engineMessageOf(event)));
            facade.setXBrandelCallType(static_cast<uint16_t>(sec));
            m_localSecState = sec;
            SIP_TRACE(SIP_TRC_INFO, "FRN2823: Set Local state to %s", sec == kSecure ? "Secure" : "InSecure");
            facade.setGenerated_SpeRr();
        }
        if (qeSdpRequested(req) && m_availableSdpSent)
        {
            SIP_TRACE(SIP_TRC_INFO, "There is an available SDP sent out before, so do not send this SDP which included "
                                    "in uceAns");
            qeDropSdp(req);
        }
    }
    const int heldBefore = ctx->queuedMediaCount();
    const int rc = sipqConstructAndSendReq(event);
    // An answer held back until the gateway's offer has not reached the
    // gateway: the call stays where it is, so that the answer, taken up
    // again once the offer came, still finds the call unanswered (an
    // answered call has no use for it, and the CONNECT would never go).
    if (ctx->queuedMediaCount() > heldBefore)
    {
        SIP_TRACE(SIP_TRC_INFO, "the answer waits for the gateway's offer");
        return rc;
    }
    if (m_qsigState != eQsigWaitingSdp)
        setQsigState(eQsigActive);
    ctx->setCallState(eCompleted, true);
    if (answer != nullptr && hasParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        facade.updateCachedDisplay(&answer->m_displayInfo);
    // The engine asked for the media to be negotiated again: a bearer call
    // queues a media request of its own, run as soon as the SIP exchange
    // allows.
    if (ctx->m_bits.m_renegotiateSdp != 0 && m_callType == eQsigCallBearer)
    {
        auto request = std::make_unique<cUceMultiWayCallInfo>();
        request->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        VytComMsg_t queued{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                           static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), request.get()};
        uceEventQMediaMsg(ctx, &queued);
        ctx->m_bits.m_renegotiateSdp = 0;
        SIP_TRACE(SIP_TRC_INFO, "setRenegotiateSdp to: %d", 0);
    }
    return rc;
}

int cSipQsigAppl::postProcessUCEFacility(cSipEvent& event) { return sipqConstructAndSendInfo(event); }

int cSipQsigAppl::postProcessUCEMediaInfo(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    // A network re-INVITE waiting for its answer: the engine's message is
    // that answer.
    if (sipMediaInfoRecordIsResponse())
        return postProcessUserResponse(event);
    cSipCtxApplRequest* req = qeRequestOf(event);
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(engineMessageOf(event));
    const bool action = info != nullptr && info->m_action != 0;
    if (!action && ctx->getCallState() < static_cast<int32_t>(eCompleted))
    {
        cSipQsigFacade facade(*this);
        if (!facade.hasCPickJoinHasReceived())
            return 0;
        SIP_TRACE(SIP_TRC_INFO, "SipQsig NWCPU in progress, the call has been PickedUp, MediaInfo in callState < "
                                "SIP_STATE_COMPLETED.Put the Media Info in the Queue");
        return req != nullptr && uceEventQMediaMsg(ctx, const_cast<void*>(req->m_uceMsg)) == 0 ? 0 : 1;
    }
    const bool withSdp = qeSdpRequested(req);
    if (m_sipqV2)
    {
        if (withSdp)
        {
            cSipQsigFacade facade(*this);
            const int sec = getSecurityIndicationFromUceMsg(engineMessageOf(event));
            facade.setXBrandelCallType(static_cast<uint16_t>(sec));
            facade.setGenerated_SpeInv();
            setLocalSecState(static_cast<int16_t>(sec));
            SIP_TRACE(SIP_TRC_INFO, "FRN2823, prepare send spe.inv in INVITE message");
            setSpeState(eSpeInvSent);
        }
        else
            setSpeState(eSpeInvToSend);
    }
    int rc = 0;
    if (withSdp)
        rc = sipqConstructAndSendReq(event);
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "DelayedMediaStreamFlag is %s, send Invite without SDP",
                  ctx->m_bits.m_delayedMediaStream != 0 ? "set" : "not set...ERROR!!");
        rc = sipqConstructAndSendInvite(event);
    }
    setQsigState(eQsigMediaModify);
    return rc;
}
