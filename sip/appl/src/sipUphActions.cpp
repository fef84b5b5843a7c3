// Actions of the UPDATE handler's procedures: UPDATEs received from the
// network, UPDATEs sent for offers of the call engine and UPDATEs without
// SDP. Each sets the handler's next state and the event's disposition.
#include "sipUph.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>

// Usable only inside cSipUPH methods, since it calls the handler's own trace getters. The ## drops
// the comma when a call has no arguments after the format.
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
    // The length test comes before the cast, so a record shorter than T never gets read as one.
    // Callers treat null as a message they cannot use.
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(T)))
        return nullptr;
    return reinterpret_cast<T*>(rec->pMsg);
}

// A view onto the area inside the message, not a copy: the pointer is good only as long as the
// message itself.
cSdpNegotiator* sdpOf(sUceSdpArea& area) { return reinterpret_cast<cSdpNegotiator*>(&area); }
} // namespace

// An UPDATE carrying the offer of the call-engine message: UPDATE_SENT, or
// (no application) back to IDLE with the call to be released.
bool cSipUPH::sendUpdateFor(cSipEvent& event, int32_t length)
{
    // The callers have already checked m_context and the queue record, which are used here without
    // a test. False means that no UPDATE went out and that the caller's CONSUMED has been replaced
    // by RELEASE, so a caller must return at once and not set the disposition again.
    cSipBaseCallpAppl* appl = m_context->getSipAppl();
    if (appl == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Unable to get Sip application, m_context = %p", static_cast<void*>(m_context));
        UPH_TRACE(SIP_TRC_ERROR, "Error sending UPDATE - releasing call...");
        transitionToIdleState();
        m_disposition = SIP_UPH_RELEASE;
        return false;
    }
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    // platformMsg and req live on this stack frame and are passed by address, so nothing may keep
    // them after generateAndProcessEvent returns. The message body is not copied here; the
    // platform message points at the record's own pMsg.
    VytComMsg_t platformMsg{kUceMsgRecordType, VYT_COM_MSG_VERSION, length, rec->pMsg};
    cSipCtxApplRequest req;
    req.m_ctx = m_context;
    req.m_dialog = m_savedDialog;
    req.m_uceMsg = &platformMsg;
    req.m_method = "UPDATE";
    req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    generateAndProcessEvent(appl, cSipEvent::eSendRequest, &req);
    // The state changes only after the send event has been processed; until then the handler is
    // still in the state it was called in.
    m_state = UPDATE_SENT;
    return true;
}

// ---- IDLE ----

void cSipUPH::idle_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

// Turns the SDP of an address complete into an UPDATE offer. The context takes the engine's SDP
// first, then the offer is marked as pending and the counter reset, and only then is the UPDATE
// sent.
void cSipUPH::idle_address_complete_received(cSipEvent& event)
{
    // Set before the checks so that every early return leaves the event consumed; only a failed
    // sendUpdateFor changes it afterwards.
    m_disposition = SIP_UPH_CONSUMED;
    if (m_terminating)
        return;
    auto* ac = uceMsgOf<cUceAddrCompl>(event);
    if (m_context == nullptr || ac == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: Null ptr(s) - pCtx and/or pUceMsg");
        return;
    }
    // Without SDP there is no offer to make: the event is consumed and neither the state nor the
    // offer flags change.
    if (!sdpOf(ac->m_sdpNegotiator)->isSdpPresent())
        return;
    UPH_TRACE(SIP_TRC_INFO, "Address complete::received with SDP.");
    m_context->sipUpdateUceSideSdp(sdpOf(ac->m_sdpNegotiator));
    setOfferSentAnswerPending();
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventAddrCompl, setUpdateSdpCounter to zero");
    setMediaInfoReplyRequired(false);
    if (!sendUpdateFor(event, 7360))
        return;
    // The message itself is kept in the queue only if it converts to 180 or 183 and
    // getUpdateProvResp() is set. One converting to 181 would end here, with just its SDP sent in
    // the UPDATE.
    const int provisional = sipConvertEventToMsgType(ac->m_eventType);
    if (getUpdateProvResp() && (provisional == 180 || provisional == 183))
        queue_current_event();
}

// Differs from the address complete in two ways: the SDP is not tested for presence, and the event
// is queued after every successful send, whatever the provisional setting.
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
    m_context->sipUpdateUceSideSdp(sdpOf(answer->m_sdpNegotiator));
    setOfferSentAnswerPending();
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventAns, setUpdateSdpCounter to zero");
    if (!sendUpdateFor(event, 9800))
        return;
    // Set only after the UPDATE has gone out, so a failed send leaves the flag as it was.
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
    // Cleared ahead of the state check, so it is off even when the progress is then turned down.
    setMediaInfoReplyRequired(false);
    // Progress is too late once the call has reached success or completion: no SDP is taken over,
    // no UPDATE is sent, and the event stays consumed.
    if (getCallState() == eSuccess || getCallState() == eCompleted)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: uceEventProgress(): uce progress received in Success or completed state");
        transitionToIdleState();
        return;
    }
    UPH_TRACE(SIP_TRC_INFO, "uceEventProgress:: Offer/Answer model has been met and UPDATE supported.");
    m_context->sipUpdateUceSideSdp(sdpOf(progress->m_sdpNegotiator));
    setOfferSentAnswerPending();
    setUpdateSdpCounter(0);
    UPH_TRACE(SIP_TRC_INFO, "INFO: uceEventProgress, setUpdateSdpCounter to zero");
    if (!sendUpdateFor(event, 7232))
        return;
    // Only 180 is queued here, whereas the address complete action also queues 183.
    if (getUpdateProvResp() && sipConvertEventToMsgType(progress->m_eventType) == 180)
        queue_current_event();
}

void cSipUPH::idle_mediainfo_received(cSipEvent& event)
{
    (void)event;
    // The idle actions that only set PROCEED leave the state and the offer flags alone.
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_mwcinfo_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::update_response_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_update_response_timer_expired(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

// ---- UPDATE_RECEIVED ----

void cSipUPH::update_rcvd_mediainfo_received(cSipEvent& event)
{
    (void)event;
    // The engine's media info ends the wait that the received UPDATE began, so the handler is idle
    // again and the event goes no further.
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_rcvd_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_rcvd_non_2XX_final_response_received(cSipEvent& event)
{
    (void)event;
    // This action and the two after it assign no disposition themselves; it is whatever
    // terminate(), transitionToIdleState() or earlier code left. Terminating comes before the move
    // to idle in all three.
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_release_received(cSipEvent& event)
{
    (void)event;
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_cancel_or_bye_received(cSipEvent& event)
{
    (void)event;
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_timer_expired(cSipEvent& event)
{
    (void)event;
    // Running out of time here asks for the call's release, unlike the timer of UPDATE_SENT, which
    // just consumes the event.
    transitionToIdleState();
    m_disposition = SIP_UPH_RELEASE;
}

// ---- UPDATE_SENT ----

void cSipUPH::update_sent_2XX_final_response_received(cSipEvent& event)
{
    // The CSeq method decides whose answer this is. A 200 with CSeq INVITE is queued and the state
    // stays UPDATE_SENT, while a 200 with CSeq UPDATE completes the offer. A missing message or
    // missing parser data counts as not matching.
    auto* data = static_cast<sSipEventData*>(event.m_data);
    cSip* sip = data != nullptr ? data->getSipMsg() : nullptr;
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->getParserInfo()->cseq.methodToken != SIP_TOKEN_UPDATE)
    {
        // A 2xx of another request waits for the UPDATE's answer.
        queue_current_event();
        return;
    }
    // The answer to our offer has arrived, which closes the exchange that
    // setOfferSentAnswerPending() opened when the UPDATE was sent.
    setOfferAnswerExchanged();
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_sent_non_2XX_final_response(cSipEvent& event)
{
    auto* data = static_cast<sSipEventData*>(event.m_data);
    cSip* sip = data != nullptr ? data->getSipMsg() : nullptr;
    // The same CSeq test as for a 2xx: a 486 to an INVITE, for example, waits in the queue and
    // does not end the UPDATE.
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->getParserInfo()->cseq.methodToken != SIP_TOKEN_UPDATE)
    {
        queue_current_event();
        return;
    }
    // The exchange is not marked as completed here, and the disposition is PROCEED where a 2xx
    // gives CONSUMED.
    transitionToIdleState();
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::update_sent_update_received(cSipEvent& event)
{
    // UPDATEs crossing: the peer's is refused with 491 (RFC 3311).
    auto* data = static_cast<sSipEventData*>(event.m_data);
    // Without a context or application no response is sent, but the event is still consumed. The
    // state stays UPDATE_SENT either way, because our own UPDATE is still waiting for its answer.
    cSipBaseCallpAppl* appl = m_context != nullptr ? m_context->getSipAppl() : nullptr;
    if (appl != nullptr)
    {
        cSipCtxApplResponse resp;
        resp.m_ctx = m_context;
        resp.m_dialog = m_savedDialog;
        resp.m_request = data != nullptr ? data->getSipMsg() : nullptr;
        resp.m_statusCode = 491;
        resp.m_method = "UPDATE";
        generateAndProcessEvent(appl, cSipEvent::eSend4XX, &resp);
    }
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_sent_tx_timer_expired(cSipEvent& event)
{
    (void)event;
    // No answer came in time: the handler goes idle and the call is not released.
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

// ---- EXPECT_MWCI_SPE_RESP ----

void cSipUPH::expect_mwcinfo_spe_resp_received(cSipEvent& event)
{
    (void)event;
    // The awaited response only frees the handler; nothing is read from the event.
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mwcinfo_spe_resp_update_received(cSipEvent& event)
{
    (void)event;
    // The state is kept, so the handler goes on waiting for the response it expects.
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mwcinfo_spe_resp_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mediainfo_timer_expired(cSipEvent& event)
{
    (void)event;
    // Missing media info asks for the call's release, while the MWC info timer above only returns
    // to idle.
    transitionToIdleState();
    m_disposition = SIP_UPH_RELEASE;
}
