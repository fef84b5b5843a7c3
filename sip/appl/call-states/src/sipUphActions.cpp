// Actions of the UPDATE handler's procedures: UPDATEs received from the
// network, UPDATEs sent for offers of the call engine and UPDATEs without
// SDP. Each sets the handler's next state and the event's disposition.
#include "sipUph.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipSdp.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipRmInterface.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <strings.h>

// Carries UPDATE offer/answer exchanges between the call engine and the SIP peer. In IDLE, an
// engine message that calls for an offer marks that offer pending and goes through sendUpdateFor,
// which issues the request and moves to UPDATE_SENT. There a final response, a crossing UPDATE or
// a timer decides how the exchange ends, and the engine hears of it through reportUpdateAnswer or
// buildAndSendNack. The media-info-reply flag records whether the engine is owed an Ack or Nack,
// and the UPDATE SDP counter limits repeated media changes. m_disposition carries the outcome for
// the event: consumed, proceed or release.
#define UPH_TRACE(level, fmt, ...) \
    SIP_CALL_TRACE((level), getCallTraceDetailedFlag(), getCallTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// Platform message type of a call-engine message handed to the application.
constexpr int32_t kUceMsgRecordType = 0x1000064;

// The call-engine message of a queue record when it is at least of the
// type's size; null otherwise.
template <typename T>
T* uceMsgOf(cSipEvent& event)
{
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    // sizeof is cast to a signed type so that a negative length fails the test instead of turning
    // into a huge unsigned value.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(T)))
        return nullptr;
    // The result points into the record's own buffer, so a change made through it is a change to
    // the event's message. idle_answer_received relies on this when it clears a flag before
    // queueing the event.
    return reinterpret_cast<T*>(rec->pMsg);
}

// Views the raw SDP area inside an engine message as a negotiator, without copying or constructing
// anything. The pointer is usable for as long as the message buffer is.
cSdpNegotiator* sdpOf(sUceSdpArea& area) { return reinterpret_cast<cSdpNegotiator*>(&area); }
} // namespace

// An UPDATE carrying the offer of the call-engine message: UPDATE_SENT, or
// (no application) back to IDLE with the call to be released.
bool cSipUPH::sendUpdateFor(cSipEvent& event, int32_t length)
{
    // Without an application there is nothing to send the request through. The release set here
    // replaces the consumed disposition that the IDLE handlers set on entry, so they must return
    // on false without touching it again.
    cSipBaseCallpAppl* appl = m_context->getSipAppl();
    if (appl == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Unable to get Sip application, m_context = %p", static_cast<void*>(m_context));
        UPH_TRACE(SIP_TRC_ERROR, "Error sending UPDATE - releasing call...");
        transitionToIdleState();
        m_disposition = SIP_UPH_RELEASE;
        return false;
    }
    // The record and its message are dereferenced unchecked; callers must have validated the event
    // first, as the IDLE handlers do.
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    // The platform message gets the length passed by the caller, while the header lookup further
    // down uses the length stored in the record.
    VytComMsg_t platformMsg{kUceMsgRecordType, VYT_COM_MSG_VERSION, length, rec->pMsg};
    cSipCtxApplRequest req;
    req.m_ctx = m_context;
    req.m_dialog = m_savedDialog;
    req.m_uceMsg = &platformMsg;
    req.m_method = "UPDATE";
    // The flag is OR-ed in so that flags already set by the request's constructor survive.
    req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    // The header lines the engine passes on go into the UPDATE.
    if (rec->m_msgLength >= static_cast<int32_t>(sizeof(cUceBaseMsg)))
    {
        const VytComMsg_t received{kUceMsgRecordType, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
        req.m_headerText =
            uceTransparentHeaderLines(&received, reinterpret_cast<const cUceBaseMsg*>(rec->pMsg)->m_messageId);
    }
    // req and platformMsg live on this stack frame and are passed by pointer, so they must not be
    // used after this function returns.
    generateAndProcessEvent(appl, cSipEvent::eSendRequest, &req);
    m_state = UPDATE_SENT;
    return true;
}

// ---- IDLE ----

void cSipUPH::idle_address_complete_received(cSipEvent& event)
{
    // Set before any check, so that each early return below leaves the event consumed.
    m_disposition = SIP_UPH_CONSUMED;
    if (m_terminating)
        return;
    auto* ac = uceMsgOf<cUceAddrCompl>(event);
    if (m_context == nullptr || ac == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: Null ptr(s) - pCtx and/or pUceMsg");
        return;
    }
    // An address complete without SDP makes no offer, so no UPDATE is sent and the handler stays
    // in IDLE.
    if (!sdpOf(ac->m_sdpNegotiator)->isSdpPresent())
        return;
    UPH_TRACE(SIP_TRC_INFO, "Address complete::received with SDP.");
    UPH_TRACE(SIP_TRC_INFO, "Addr Compl msg::OfferSent and OfferRcvd not pending. Offer/Answer model has been met.");
    // The engine's SDP is stored as this side's description before the UPDATE that offers it is
    // generated.
    m_context->sipUpdateUceSideSdp(sdpOf(ac->m_sdpNegotiator));
    setOfferSentAnswerPending();
    // A fresh offer from call setup restarts the count that generate_update_from_mediaInfo tests
    // against its limit.
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventAddrCompl, setUpdateSdpCounter to zero");
    // The engine did not ask for a media change, so it is owed no Ack. If the peer's answer
    // changes the SDP, update_sent_2XX_final_response_received passes it on as a new request
    // instead.
    setMediaInfoReplyRequired(false);
    if (!sendUpdateFor(event, 7360))
        return;
    // A ringing or progress indication is held back while the UPDATE is outstanding. With
    // getUpdateProvResp() true, an event that maps to 183 is queued, while one that maps to 181 is
    // not.
    const int provisional = sipConvertEventToMsgType(ac->m_eventType);
    if (getUpdateProvResp() && (provisional == 180 || provisional == 183))
        queue_current_event();
}

void cSipUPH::idle_answer_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    if (m_terminating)
        return;
    auto* answer = uceMsgOf<cUceAnswer>(event);
    if (m_context == nullptr || answer == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: Null ptr(s) - pCtx and/or pUceMsg");
        return;
    }
    UPH_TRACE(SIP_TRC_INFO, "ANS msg::OfferSent and OfferRcvd not pending. Offer/Answer model has been met.");
    // Unlike the address complete case, the SDP is not tested for presence here: an answer
    // reaching this point leads to an UPDATE.
    m_context->sipUpdateUceSideSdp(sdpOf(answer->m_sdpNegotiator));
    setOfferSentAnswerPending();
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventAns, setUpdateSdpCounter to zero");
    if (!sendUpdateFor(event, 9800))
        return;
    // The answer comes back after the UPDATE, its offer already exchanged.
    answer->m_existingMsgParametersExt &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    // Makes the 2xx handler report the result to the engine as an Ack, or as a Nack with 500 if
    // the 2xx has no SDP. It is set after the send, so a failed send leaves the flag as it was.
    setMediaInfoReplyRequired(true);
    // The answer goes on once the UPDATE has its answer.
    queue_current_event();
}

void cSipUPH::idle_progress_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    if (m_terminating)
        return;
    auto* progress = uceMsgOf<cUceProgress>(event);
    if (m_context == nullptr || progress == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: Null ptr(s) - pCtx and/or pUceProgress");
        return;
    }
    setMediaInfoReplyRequired(false);
    // Progress makes no sense once the call has been answered, so it is dropped without an UPDATE;
    // the disposition stays consumed and the call is not released.
    if (getCallState() == eSuccess || getCallState() == eCompleted)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: uceEventProgress(): uce progress received in Success or completed state");
        transitionToIdleState();
        return;
    }
    UPH_TRACE(SIP_TRC_INFO, "uceEventProgress:: Offer/Answer model has been met and UPDATE supported.");
    UPH_TRACE(SIP_TRC_INFO, "INFO - uceEventProgress, received with SDP.");
    m_context->sipUpdateUceSideSdp(sdpOf(progress->m_sdpNegotiator));
    setOfferSentAnswerPending();
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventProgress, setUpdateSdpCounter to zero");
    if (!sendUpdateFor(event, 7232))
        return;
    // Here just an event that maps to 180 is queued. One that maps to 183 is not, in contrast to
    // idle_address_complete_received.
    if (getUpdateProvResp() && sipConvertEventToMsgType(progress->m_eventType) == 180)
        queue_current_event();
}

// ---- UPDATE_SENT ----

void cSipUPH::expect_mediainfo_timer_expired(cSipEvent& event)
{
    (void)event;
    // The expected media information did not arrive in time, so the exchange is abandoned and the
    // call released.
    transitionToIdleState();
    m_disposition = SIP_UPH_RELEASE;
}

// ---- IDLE: the engine asks for a media change ----

bool cSipUPH::isActionRequest(const cUceMediaInfo* info)
{
    return info != nullptr && info->m_action == eActionRequest;
}

bool cSipUPH::updateRelatedMediaInfo(const cUceMediaInfo* info)
{
    // Null counts as not UPDATE-related, and so does any flag value other than 1.
    return info != nullptr && info->m_updateFlag == 1;
}

void cSipUPH::idle_mediainfo_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    if (m_terminating)
        return;
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    // The length is tested against kFixedLength rather than the full type size that uceMsgOf
    // demands. A missing or short message becomes null, which generate_update_from_mediaInfo turns
    // into a failure.
    auto* info = rec != nullptr && rec->pMsg != nullptr &&
                         rec->m_msgLength >= static_cast<int32_t>(cUceMediaInfo::kFixedLength)
                     ? reinterpret_cast<cUceMediaInfo*>(rec->pMsg)
                     : nullptr;
    if (info != nullptr)
        UPH_TRACE(SIP_TRC_INFO, "MEDIAINFO ACTION=%d", info->m_action);
    // An Ack or Nack from the engine has no exchange to belong to in IDLE, so it is consumed and
    // the state is left alone.
    if (info != nullptr && !isActionRequest(info))
    {
        UPH_TRACE(SIP_TRC_ERROR, "LVL1:Unexpected UPDATE MEDIA_INFO ack/nack from the UCE");
        return;
    }
    // Nonzero means that neither an UPDATE nor the required rejection could be delivered, and the
    // call is released. A request that was properly refused returns 0 and keeps the call.
    if (generate_update_from_mediaInfo(info, rec != nullptr ? rec->m_msgLength : 0) != 0)
    {
        transitionToIdleState();
        m_disposition = SIP_UPH_RELEASE;
    }
}

int cSipUPH::generate_update_from_mediaInfo(cUceMediaInfo* info, int32_t length)
{
    if (m_context == nullptr || info == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Either m_context or mediaInfo ptr was NULL.");
        return 1;
    }
    if (sdpOf(info->m_sdpNegotiator)->isSdpPresent())
        UPH_TRACE(SIP_TRC_INFO, "Media Info Msg::received with SDP.");
    // If this side may not send UPDATE, a request that wants an acknowledgement gets a Nack with
    // 488 and one that does not is swallowed. A Nack that cannot be sent returns nonzero, and the
    // caller then does the move to IDLE.
    if (updateRelatedMediaInfo(info) && !isUpdateAllowedThisSide())
    {
        int rc = 0;
        if (info->m_ackNeeded != 0)
        {
            UPH_TRACE(SIP_TRC_INFO, "UPDATE Request not supported on this side, MEDIA_INFO Nack'd");
            rc = reportUpdateAnswer(eActionNack, nullptr, nullptr, 488);
        }
        else
            UPH_TRACE(SIP_TRC_INFO, "UPDATE Request not supported on this side, consume MediaInfo");
        if (rc == 0)
            transitionToIdleState();
        return rc;
    }
    // Stops two sides that keep answering each other's SDP with another change. The limit itself
    // is already refused: with a limit of 3, a counter of 2 passes and 3 gets a Nack with 406.
    // This handler does not reset the counter, unlike the address complete, answer and progress
    // handlers.
    if (getUpdateSdpCounter() >= sipControl.m_start.updateSdpCrossCheckCount)
    {
        UPH_TRACE(SIP_TRC_INFO, "UPDATE rejected due to Cross Check Limit reached.");
        reportUpdateAnswer(eActionNack, nullptr, nullptr, 406);
        transitionToIdleState();
        return 0;
    }
    // The peer's offer is still unanswered, and a second offer may not be made until that one is
    // settled. The engine is told with a 500 if it asked for an acknowledgement.
    if (isOfferRcvdAnswerPending())
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR:Detected Glare situation on UPDATEs.");
        return info->m_ackNeeded != 0 ? reportUpdateAnswer(eActionNack, nullptr, nullptr, 500) : 0;
    }
    setOfferSentAnswerPending();
    // Remembers whether the engine wants an answer, because the 2xx and timer handlers run later
    // and no longer have this message.
    setMediaInfoReplyRequired(info->m_ackNeeded != 0);
    cSipEvent& event = *m_currentEvent;
    // A length of zero or less falls back to the fixed length. The boolean is inverted to match
    // this method's convention, where 0 means success.
    return sendUpdateFor(event, length > 0 ? length : static_cast<int32_t>(cUceMediaInfo::kFixedLength)) ? 0 : 1;
}

// A media information to the call engine about the UPDATE exchange: 0 sent.
int cSipUPH::reportUpdateAnswer(int32_t action, cSip* response, cSdpNegotiator* sdp, int respCode,
                                bool withBandwidth, bool ofUpdateResponse)
{
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_updateFlag = 1;
    const bool toAnswer = response != nullptr;
    // Marks SDP as included just when a response is supplied and the report is not a rejection.
    if (toAnswer && action != eActionNack)
        setParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    // ofUpdateResponse lets a report without a response still count as a 2xx result. The 2xx
    // handler uses it for a 200 without SDP: Nack, no response, code 500, yet the id is
    // SIP_MSG_200OK_2.
    const eSipMsgId id = toAnswer || ofUpdateResponse ? SIP_MSG_200OK_2 : SIP_MSG_ERROR;
    (void)sdp;
    // Acks pass code 0 and so take this branch together with Nacks; it has no separate send step.
    // A request with code 200 takes the other branch, where the message is formed first, then
    // given its status, then sent.
    if (action == eActionNack || respCode == 0)
    {
        if (m_context->sipFormMediaInfoMsg(*info, action, id, respCode, nullptr, 0, nullptr, response, false,
                                           false) != 0)
            return 1;
    }
    else
    {
        // A request reporting the peer's answer names the answer's status.
        if (m_context->sipFormMediaInfoMsg(*info, action, id, respCode, nullptr, 0, nullptr, response, true,
                                           false) != 0)
            return 1;
        info->m_sipResponseCode = respCode;
        if (m_context->sendMediaInfoToUce(*info) != 0)
            return 1;
    }
    // Reached after the report has succeeded, so a failed report does not touch the resource
    // manager interface.
    if (withBandwidth)
        update_sent_2XX_final_response_received_RmInterface(m_context, info.get(), getCallTraceDetailedFlag(),
                                                            getCallTraceId(),
                                                            "update_sent_2XX_final_response_received");
    return 0;
}

// ---- UPDATE_SENT ----

void cSipUPH::update_sent_2XX_final_response_received(cSipEvent& event)
{
    auto* data = static_cast<sSipEventData*>(event.m_data);
    cSip* sip = data != nullptr ? data->getSipMsg() : nullptr;
    // The CSeq method names the request a response belongs to, which separates the UPDATE's 2xx
    // from that of an INVITE. A missing or unparsed message is queued along with the foreign ones.
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->getParserInfo()->cseq.methodToken != SIP_TOKEN_UPDATE)
    {
        // A 2xx of another request waits for the UPDATE's answer.
        queue_current_event();
        return;
    }
    // Either a transaction or a source handler is enough to go on; the event is passed along when
    // both are missing.
    if (transactionOf(event) == nullptr && event.m_sourceHandler == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "No transaction received in data");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    m_disposition = SIP_UPH_CONSUMED;
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    // A 2xx whose SDP object is missing or empty is treated as having no answer, so the code below
    // needs to test just for null.
    cSdpNegotiator* answer = rec != nullptr && rec->pSdpObject != nullptr && rec->pSdpObject->isSdpPresent()
                                 ? rec->pSdpObject
                                 : nullptr;
    // The comparison has to come before sipUpdateNetworkSideSdp stores the new answer. With no
    // earlier SDP the answer counts as changed. Otherwise configuration picks the test: the whole
    // body, or just the o= line, whose version a peer must raise when it changes its SDP.
    cSdp* current = getSdpMsg();
    bool changed = false;
    if (answer != nullptr)
        changed = current == nullptr || (sipControl.m_compareSdpBody != 0 ? cSdp::isSdpBodyDifferent(current, answer)
                                                                           : cSdp::isSdpOLineDifferent(current, answer));
    // Closes the pending offer for every 2xx to the UPDATE, including one without SDP, before the
    // engine is told and may ask for another change.
    setOfferAnswerExchanged();
    bool failed = false;
    if (answer != nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, "INFO: 200 OK has SDP.");
        if (changed)
        {
            UPH_TRACE(SIP_TRC_INFO, "SDP has changed");
            m_context->sipUpdateNetworkSideSdp(answer);
            // An engine that asked for the change gets the peer's SDP as an Ack. Otherwise the SDP
            // is news to the engine and goes out as a request, which counts towards the
            // cross-check limit unless the call state resets the counter.
            if (getMediaInfoReplyRequired())
            {
                setSdpState(true);
                if (reportUpdateAnswer(eActionAck, sip, answer, 0, true) == 0)
                {
                    // Both flags are cleared after a successful report; on failure they stay set
                    // and the call is released.
                    setSdpState(false);
                    setMediaInfoReplyRequired(false);
                }
                else
                {
                    UPH_TRACE(SIP_TRC_ERROR, "Error: while forming mediaInfo Ack message after receiving "
                                             "                     SIP_MSG_200OK_UPDATE");
                    failed = true;
                }
            }
            else
            {
                if (getCallState() > 0x17FF)
                    setUpdateSdpCounter(0);
                else
                    incrementUpdateSdpCounter();
                UPH_TRACE(SIP_TRC_INFO, "UPDATE Cross Check counter incremented.");
                setSdpState(true);
                if (reportUpdateAnswer(eActionRequest, sip, answer, 200, true) != 0)
                {
                    UPH_TRACE(SIP_TRC_ERROR, "Error: while forming mediaInfo message after receiving "
                                             "SIP_MSG_200OK_UPDATE");
                    failed = true;
                }
            }
        }
        else
        {
            UPH_TRACE(SIP_TRC_INFO, "SDP has NOT changed");
            // Unchanged SDP still needs an Ack if the engine is waiting for one; if not, there is
            // nothing to tell it.
            if (getMediaInfoReplyRequired())
            {
                UPH_TRACE(SIP_TRC_INFO, "Media Info reply required");
                if (reportUpdateAnswer(eActionAck, sip, answer, 0) == 0)
                    setMediaInfoReplyRequired(false);
                else
                {
                    UPH_TRACE(SIP_TRC_ERROR, "Error: while forming mediaInfo Ack message after receiving "
                                             "SIP_MSG_200OK_UPDATE");
                    failed = true;
                }
            }
            else
                UPH_TRACE(SIP_TRC_INFO, "INFO: sipResponse200OK_Update, no Media Info Ack required for other side.");
        }
    }
    else if (getMediaInfoReplyRequired() && reportUpdateAnswer(eActionNack, nullptr, nullptr, 500, false, true) != 0)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Error: while forming mediaInfo Nack message after receiving SIP_MSG_200OK_UPDATE");
        failed = true;
    }
    // Success and failure both end the exchange. The consumed disposition set earlier stands
    // unless a report to the engine failed.
    transitionToIdleState();
    if (failed)
        m_disposition = SIP_UPH_RELEASE;
}

void cSipUPH::update_sent_non_2XX_final_response(cSipEvent& event)
{
    auto* data = static_cast<sSipEventData*>(event.m_data);
    cSip* sip = data != nullptr ? data->getSipMsg() : nullptr;
    // The method is 0 when there is no message or it was not parsed.
    const uint64_t method = sip != nullptr && sip->getParserInfo() != nullptr ? sip->getParserInfo()->cseq.methodToken : 0;
    // A failed INVITE ends the call attempt that the UPDATE belonged to. The UPDATE transaction is
    // detached from this handler, and the response proceeds so that it can still be dealt with
    // outside this handler.
    if (method == SIP_TOKEN_INVITE)
    {
        UPH_TRACE(SIP_TRC_INFO, "INVITE response code %d", sip->getStatusCode());
        terminate();
        if (m_transaction != nullptr)
            m_transaction->removeParent(true);
        transitionToIdleState();
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    if (method == SIP_TOKEN_UPDATE)
    {
        // The peer refused this side's offer: the call is released.
        terminate();
        transitionToIdleState();
        m_disposition = SIP_UPH_RELEASE;
        return;
    }
    // A failure of any other request is kept until the UPDATE is finished.
    queue_current_event();
}

void cSipUPH::update_sent_update_received(cSipEvent& event)
{
    // The 491 has to be sent on the peer's own transaction, so without one the event is passed on
    // unanswered.
    cSipTransactionBase* tx = transactionOf(event);
    if (tx == nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, "No transaction received in data");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    // UPDATEs crossing: the peer's is refused (RFC 3311), ours stays.
    UPH_TRACE(SIP_TRC_ERROR, "ERROR [%s:%d]: New UPDATE method recieved before the previous offer is answered.",
              __FILE_NAME__, __LINE__);
    // With retryAfterSeconds() giving 5, the header line is "Retry-After: 5" and its line end. The
    // state is not changed, so the answer to this side's own UPDATE is still accepted.
    sendResponse("491", "Retry-After: " + std::to_string(retryAfterSeconds()) + "\r\n", nullptr, tx);
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_sent_tx_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    // While this is set, the IDLE handlers for address complete, answer, progress and media
    // information consume their events without sending another UPDATE.
    m_terminating = true;
    // The engine is told of the timeout just when it is owed a reply. Events held back for the
    // UPDATE's answer are then dropped, since that answer is no longer expected.
    if (getMediaInfoReplyRequired())
        buildAndSendNack("UPDATE", 500, nullptr);
    clear_queue();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::buildAndSendNack(const char* method, int respCode, cSip* msg)
{
    // Without a context there is no path to the engine, so the rejection is dropped silently.
    if (m_context == nullptr)
        return;
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_action = eActionNack;
    info->m_sipResponseCode = respCode;
    // The engine reads the maker of the rejection only where it is marked
    // present.
    setParam(*info, UCE_MSGPARAM_SM_TYPE);
    info->m_smType = UCE_SIP_SM;
    // The method name is compared without regard to case; null or another method leaves the
    // message unmarked as UPDATE-related.
    if (method != nullptr && strcasecmp(method, "UPDATE") == 0)
    {
        info->m_updateFlag = 1;
        UPH_TRACE(SIP_TRC_DETAIL, " isUpdate set\n");
    }
    // Content of the rejected message is passed on when there is one; the timer handler has none
    // and passes null. The length goes through a local variable because writeTransParamPDU updates
    // it, and it must be stored back to match the PDU.
    if (msg != nullptr)
    {
        unsigned int length = info->m_pduLength;
        writeTransParamPDU(&info->m_pduInfo, msg, length);
        info->m_pduLength = length;
    }
    UPH_TRACE(SIP_TRC_INFO, "buildAndSendNack - mediaInfo->getResponseCode() = %d   response_code = %d",
              info->m_sipResponseCode, respCode);
    m_context->sendMediaInfoToUce(*info);
}
