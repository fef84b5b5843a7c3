// The UPDATE handler's object, queue and dispatch by state. The actions of
// the three procedures are in sipUphActions.cpp.
#include "sipUph.h"

#include "sipDynShmStatus.h"

#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include "headerFields.h"
#include "sipToken.h"

#include <cstdio>
#include <cstring>

// Runs an UPDATE handler as a state machine: process_event takes one event, narrows a generic
// request to UPDATE, CANCEL or BYE, sends timer events down their own path and gives the rest to
// the function of the current state. The handlers answer through m_disposition, which tells the
// caller whether to proceed, drop the event or leave it to the queue. Events that cannot be
// handled yet wait in m_event_queue until they are moved out or cleared. Offer/answer state and
// call flags live in the call context m_context, so the accessors at the end check it for null and
// fall back to a fixed value.
#define UPH_TRACE(level, fmt, ...) \
    SIP_CALL_TRACE((level), getCallTraceDetailedFlag(), getCallTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// Upper bound for one moveQueue call: with 130 events waiting, 100 move and 30 stay queued for a
// later call.
constexpr int kMoveAtMost = 100;
constexpr int32_t kMediaInfoReceiptMs = 36000;
constexpr int32_t kUceMsgTypeMwcInfo = 25;

bool isNetworkEvent(int32_t id)
{
    // Both tests are ranges, so they depend on the order of the enumerators in cSipEvent. An
    // enumerator inserted inside a range would be treated as a network event, and its m_data would
    // be read as sSipEventData.
    return (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
           (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
}

// The parsed message of a network event.
cSip* networkSip(const cSipEvent& event)
{
    // The cast holds only while m_data still points to sSipEventData. queue_current_event replaces
    // that pointer by a queue record, so the message has to be fetched before that step.
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    return data != nullptr ? data->getSipMsg() : nullptr;
}

// CSeq method token of a parsed response; 0 without one.
uint64_t cseqMethodOf(cSip* sip)
{
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return 0;
    return sip->getParserInfo()->cseq.methodToken;
}

// Type of the call-engine message a queue record carries; -1 without one.
int32_t uceMsgType(const sip_msg_struct_t* rec)
{
    int32_t type = -1;
    // The type is the first four bytes of the message. A shorter message, say of length 3, keeps
    // -1, which matches no type compared here. memcpy is used because pMsg need not be aligned for
    // an int32_t.
    if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength >= static_cast<int32_t>(sizeof type))
        std::memcpy(&type, rec->pMsg, sizeof type);
    return type;
}
} // namespace

int sipUphApplCode(int disposition)
{
    // SIP_UPH_PROCEED has no case of its own: it takes the default, as does any value not listed,
    // so an unexpected disposition leaves the event to normal call processing.
    switch (disposition)
    {
    case SIP_UPH_CONSUMED: return SIP_UPH_APPL_EVENT_CONSUMED;
    case SIP_UPH_QUEUED: return SIP_UPH_APPL_EVENT_QUEUED;
    case SIP_UPH_RELEASE: return SIP_UPH_APPL_RELEASE_SIP_CALL;
    default: return SIP_UPH_APPL_PROCEED_NORMALLY;
    }
}

const char* sipUphApplCodeText(int code)
{
    switch (code)
    {
    case SIP_UPH_APPL_EVENT_CONSUMED: return "EVENT_CONSUMED";
    case SIP_UPH_APPL_EVENT_QUEUED: return "EVENT_QUEUED";
    case SIP_UPH_APPL_RELEASE_SIP_CALL: return "RELEASE_SIP_CALL";
    default: return "PROCEED_NORMALLY";
    }
}

cSipUPH::cSipUPH(cSipBaseCallpAppl* appl)
    : m_tx_list("cSipUPH:m_tx_list"), m_event_queue("cSipUPH::m_event_queue"), m_appl(appl)
{
    // Counted beside the pools: a call that ends must leave none.
    dynShmCountUpdateHandler(+1);
}

// The receipt timer is cancelled first, so that it does not run on after the handler is gone.
// Transactions still in m_tx_list belong to the handler and are deleted here; events still queued
// are freed with their records by clear_queue. The count taken in the constructor is given back
// once.
cSipUPH::~cSipUPH()
{
    dynShmCountUpdateHandler(-1);
    UPH_TRACE(SIP_TRC_ENTRY_EXIT, "~cSipUPH");
    cancelMediaInfoReceiptTimer();
    m_state = IDLE;
    while (cSipUpdateTx* tx = m_tx_list.removeFront())
        delete tx;
    if (m_event_queue.count() > 0)
        clear_queue();
    UPH_TRACE(SIP_TRC_ENTRY_EXIT, "~cSipUPH");
}

const char* cSipUPH::stateToStr(int state)
{
    switch (state)
    {
    case IDLE: return "IDLE";
    case EXPECT_MEDIAINFO: return "EXPECT_MEDIAINFO";
    case UPDATE_RECEIVED: return "UPDATE_RECEIVED";
    case UPDATE_SENT: return "UPDATE_SENT";
    case EXPECT_MWCI_SPE_RESP: return "EXPECT_MWCI_SPE_RESP";
    default:
    {
        // The buffer is per thread and is overwritten by the next unknown value on that thread, so
        // the caller should use the text at once. A state of 99 gives "UNKNOWN(99)"; the longest
        // int needs 20 characters plus the terminator, which fits in 32.
        static thread_local char unknown[32];
        std::snprintf(unknown, sizeof unknown, "UNKNOWN(%d)", state);
        return unknown;
    }
    }
}

// ---- dispatch ----

int cSipUPH::process_event(cSipEvent& event)
{
    // queue_current_event works on this pointer rather than on a parameter, so it must be set
    // before any state function runs. The disposition starts as PROCEED, so a handler that sets
    // nothing passes the event on.
    m_currentEvent = &event;
    m_disposition = SIP_UPH_PROCEED;
    UPH_TRACE(SIP_TRC_INFO, "Received Event %s [%p]", cSipEvent::eventName(event.m_eventId),
              static_cast<void*>(&event));
    UPH_TRACE(SIP_TRC_INFO, "Saved dialog id is %p", static_cast<void*>(m_savedDialog));

    if (isNetworkEvent(event.m_eventId))
    {
        auto* dialog = dynamic_cast<cSipDialogBase*>(event.m_sourceHandler);
        // An event from a source that is not a dialog leaves the saved dialog alone, so the last
        // known one stays available to later actions.
        if (dialog != nullptr && dialog != m_savedDialog)
        {
            m_savedDialog = dialog;
            UPH_TRACE(SIP_TRC_INFO, "Setting dialog id to %p", static_cast<void*>(dialog));
        }
        // The id is rewritten in the event itself, so the state tables can switch on it and a
        // queued event keeps the specific id. A request with another method, or without a parsed
        // message, stays eRequest and falls to the default of the state.
        if (event.m_eventId == cSipEvent::eRequest)
        {
            cSip* sip = networkSip(event);
            const uint64_t method = sip != nullptr ? sip->getMethodToken() : 0;
            if (method == SIP_TOKEN_UPDATE)
                event.m_eventId = cSipEvent::eUpdateReceived;
            else if (method == SIP_TOKEN_CANCEL)
                event.m_eventId = cSipEvent::eCancelReceived;
            else if (method == SIP_TOKEN_BYE)
                event.m_eventId = cSipEvent::eByeReceived;
            UPH_TRACE(SIP_TRC_INFO, "Translated Event %s", cSipEvent::eventName(event.m_eventId));
        }
    }
    else if (event.m_eventId == cSipEvent::eTimerExpired || event.m_eventId == cSipEvent::eTxTimeout)
    {
        // Timer events skip the state tables below and are dispatched by state in process_timer.
        // The disposition is still PROCEED unless a timer action changes it.
        process_timer(event);
        return m_disposition;
    }

    const bool known = m_state >= IDLE && m_state <= EXPECT_MWCI_SPE_RESP;
    UPH_TRACE(SIP_TRC_INFO, "cSipUPH in %s state", known ? stateToStr(m_state) : "UNKNOWN/INVALID");
    switch (m_state)
    {
    case IDLE: state_idle(event); break;
    case EXPECT_MEDIAINFO: state_expect_mediainfo(event); break;
    case UPDATE_RECEIVED: state_update_rcvd(event); break;
    case UPDATE_SENT: state_update_sent(event); break;
    case EXPECT_MWCI_SPE_RESP: state_expect_mwcinfo_spe_resp(event); break;
    default: state_invalid(event); break;
    }
    UPH_TRACE(SIP_TRC_INFO, "Update Handler State is now %s", stateToStr(m_state));
    return m_disposition;
}

// In IDLE nothing is pending, so events without a row go on to normal processing instead of being
// queued. A 1XX response is one of them, while final responses from 2XX up may answer an UPDATE
// and go to update_response_received.
void cSipUPH::state_idle(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case cSipEvent::eUpdateReceived: idle_update_received(event); return;
    case SIP_UPH_EV_UCE_ADDRCOMPL: idle_address_complete_received(event); return;
    case SIP_UPH_EV_UCE_ANSWER: idle_answer_received(event); return;
    case SIP_UPH_EV_UCE_PROGRESS: idle_progress_received(event); return;
    case SIP_UPH_EV_UCE_MEDIAINFO: idle_mediainfo_received(event); return;
    case SIP_UPH_EV_UCE_MSG: idle_mwcinfo_received(event); return;
    case cSipEvent::e2XXResponse:
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse: update_response_received(event); return;
    default: idle_default_handling(event); return;
    }
}

void cSipUPH::idle_default_handling(cSipEvent& event)
{
    (void)event;
    UPH_TRACE(SIP_TRC_INFO, "Returning event for normal processing");
    m_disposition = SIP_UPH_PROCEED;
}

// While a received UPDATE is open, whatever has no row waits in the queue. That includes 1XX and
// 2XX responses: only 3XX to 6XX have a row of their own here.
void cSipUPH::state_update_rcvd(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case SIP_UPH_EV_UCE_MEDIAINFO: update_rcvd_mediainfo_received(event); return;
    case cSipEvent::eUpdateReceived: update_rcvd_update_received(event); return;
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse: update_rcvd_non_2XX_final_response_received(event); return;
    case SIP_UPH_EV_UCE_RELEASE: update_rcvd_release_received(event); return;
    case cSipEvent::eCancelReceived:
    case cSipEvent::eByeReceived: update_rcvd_cancel_or_bye_received(event); return;
    case SIP_UPH_EV_UCE_ANSWER: update_rcvd_answer_received(event); return;
    default: update_rcvd_default_handling(event); return;
    }
}

// The engine's answer waits until the received UPDATE is answered.
void cSipUPH::update_rcvd_answer_received(cSipEvent& event)
{
    (void)event;
    queue_current_event();
}

void cSipUPH::update_rcvd_default_handling(cSipEvent& event)
{
    (void)event;
    queue_current_event();
}

// An own UPDATE is outstanding, so its final responses, a crossing UPDATE and the events that end
// the call are acted on at once. Others, such as the engine's answer or media information, are
// queued.
void cSipUPH::state_update_sent(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case cSipEvent::e2XXResponse: update_sent_2XX_final_response_received(event); return;
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse: update_sent_non_2XX_final_response(event); return;
    case cSipEvent::eUpdateReceived: update_sent_update_received(event); return;
    case SIP_UPH_EV_UCE_RELEASE: update_sent_release_received(event); return;
    case cSipEvent::eCancelReceived:
    case cSipEvent::eByeReceived: update_sent_cancel_or_bye_received(event); return;
    default: update_sent_default_handling(event); return;
    }
}

// The call goes: the own UPDATE's answer no longer matters.
void cSipUPH::update_sent_release_received(cSipEvent& event)
{
    (void)event;
    // Going idle drops the transaction pointer and the timer but leaves the queue; terminate then
    // empties the queue and sets PROCEED, so that the release itself still reaches normal call
    // processing.
    transitionToIdleState();
    terminate();
}

void cSipUPH::update_sent_cancel_or_bye_received(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    terminate();
}

void cSipUPH::update_sent_default_handling(cSipEvent& event)
{
    (void)event;
    queue_current_event();
}

// A CANCEL has no row here, unlike in the two UPDATE states, and takes the default handling:
// queued, or passed on once m_terminating is set.
void cSipUPH::state_expect_mwcinfo_spe_resp(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case SIP_UPH_EV_UCE_MSG: expect_mwcinfo_spe_resp_received(event); return;
    case cSipEvent::eUpdateReceived: expect_mwcinfo_spe_resp_update_received(event); return;
    case SIP_UPH_EV_UCE_RELEASE: expect_mwcinfo_spe_resp_release_received(event); return;
    case cSipEvent::eByeReceived: expect_mwcinfo_spe_resp_bye_received(event); return;
    default: expect_mwcinfo_spe_resp_default_handling(event); return;
    }
}

// The state and the receipt timer stay: the call's release normally
// deletes the handler first.
void cSipUPH::expect_mwcinfo_spe_resp_release_received(cSipEvent& event)
{
    (void)event;
    UPH_TRACE(SIP_TRC_INFO, "UCE Release: Clear internal queue & return for normal handling");
    terminate();
}

void cSipUPH::expect_mwcinfo_spe_resp_bye_received(cSipEvent& event)
{
    (void)event;
    UPH_TRACE(SIP_TRC_INFO, "BYE received: Clear internal queue & return for normal handling");
    terminate();
}

void cSipUPH::expect_mwcinfo_spe_resp_default_handling(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case cSipEvent::e2XXResponse:
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse: update_response_received(event); return;
    default: break;
    }
    // After a RELEASE or BYE the state stays as it is, so later events still arrive here. Queueing
    // them would refill the queue that terminate has just emptied, hence they proceed normally.
    if (m_terminating)
    {
        UPH_TRACE(SIP_TRC_INFO, "Message not queued by UPH, since m_terminating flag is set - PROCEED NORMALLY");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    queue_current_event();
}

// No action enters this state; its rows keep the events safe should a
// later procedure use it: 1xx queued unless terminating, final responses,
// BYE and the engine's RELEASE end the wait, a MEDIAINFO is queued.
void cSipUPH::state_expect_mediainfo(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse:
    case cSipEvent::eByeReceived:
    case SIP_UPH_EV_UCE_RELEASE:
        terminate();
        transitionToIdleState();
        return;
    // A 2XX response is not among the cases above, so it lands here and is queued unless the
    // handler is terminating.
    default:
        if (m_terminating)
        {
            m_disposition = SIP_UPH_PROCEED;
            return;
        }
        queue_current_event();
        return;
    }
}

// Recovery from a state value outside the enumeration: the handler restarts in IDLE, the waiting
// events are deleted rather than replayed, and the current event proceeds.
void cSipUPH::state_invalid(cSipEvent& event)
{
    (void)event;
    UPH_TRACE(SIP_TRC_ERROR, "LVL1:Fatal Error - cSipUPH state machine in an unknown state");
    transitionToIdleState();
    m_disposition = SIP_UPH_PROCEED;
    clear_queue();
}

void cSipUPH::process_timer(cSipEvent& event)
{
    // An expired timer must not be cancelled later by its old id. The flag is cleared before the
    // dispatch because an action may start a new timer, whose flag would otherwise be lost. A
    // transaction timeout is a different event and leaves the flag as it is.
    if (event.m_eventId == cSipEvent::eTimerExpired)
        m_timerRunning = false;
    switch (m_state)
    {
    case IDLE: idle_update_response_timer_expired(event); return;
    case UPDATE_RECEIVED: update_rcvd_timer_expired(event); return;
    case UPDATE_SENT: update_sent_tx_timer_expired(event); return;
    case EXPECT_MWCI_SPE_RESP: expect_mwcinfo_spe_resp_timer_expired(event); return;
    case EXPECT_MEDIAINFO: expect_mediainfo_timer_expired(event); return;
    default: UPH_TRACE(SIP_TRC_INFO, "cSipUPH in UNKNOWN/INVALID state"); return;
    }
}

// Tells whether an idle handler has to see the event. A 200 whose CSeq method is UPDATE gives
// true, the same response to an INVITE gives false. Timer events always qualify in IDLE; an engine
// message does only if its leading type is 25, and requests do not.
bool cSipUPH::idleProcessingNeeded(cSipEvent& event)
{
    if (m_state != IDLE)
        return false;
    const int32_t id = event.m_eventId;
    if (id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse)
        return cseqMethodOf(networkSip(event)) == SIP_TOKEN_UPDATE;
    if (id == cSipEvent::eTimerExpired || id == cSipEvent::eTxTimeout)
        return true;
    if (id == SIP_UPH_EV_UCE_MSG)
        return uceMsgType(static_cast<const sip_msg_struct_t*>(event.m_data)) == kUceMsgTypeMwcInfo;
    return false;
}

// ---- queue ----

void cSipUPH::traceQueued(const sip_msg_struct_t* rec, const char* where, int line)
{
    UPH_TRACE(SIP_TRC_INFO, "===Begin Tracing sip_msg_struct_t = %p from %s(%d)", static_cast<const void*>(rec), where,
              line);
    UPH_TRACE(SIP_TRC_INFO, "pMsgBlock=%p, pMsg=%p, pSipObject=%p, pSdpObject=%p, pSipReplaceCtx=%p, pXmlBody=%p",
              static_cast<const void*>(rec->pMsgBlock), static_cast<const void*>(rec->pMsg),
              static_cast<const void*>(rec->pSipObject), static_cast<const void*>(rec->pSdpObject),
              static_cast<const void*>(rec->pSipReplaceCtx), static_cast<const void*>(rec->pXmlBody));
    UPH_TRACE(SIP_TRC_INFO, "===End Tracing sip_msg_struct_t from %s(%d)", where, line);
}

// Puts the current event on the queue and sets the disposition to match. On QUEUED the event
// belongs to the queue, which deletes it in clear_queue or hands it over in moveQueue, so the
// caller must not free it. On CONSUMED nothing was queued.
void cSipUPH::queue_current_event()
{
    cSipEvent* event = m_currentEvent;
    if (event == nullptr)
    {
        m_disposition = SIP_UPH_CONSUMED;
        return;
    }
    const bool network = isNetworkEvent(event->m_eventId);
    // The parsed message is taken now because the next step changes what m_data points to; the
    // PRACK test further down still needs it.
    cSip* sip = network ? networkSip(*event) : nullptr;
    // Network events arrive with sSipEventData, engine events with a sip_msg_struct_t. Converting
    // here gives the queue one record type, which clear_queue and moveQueue rely on when they cast
    // m_data.
    if (network)
        event->m_data = sipNetworkRecordOf(*event);
    auto* rec = static_cast<sip_msg_struct_t*>(event->m_data);
    // clear_queue frees a record through its message block, so a record without one is refused and
    // the event reported as consumed.
    if (rec == nullptr || rec->pMsgBlock == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Error - message not queued by UPH since the message block is NULL");
        m_disposition = SIP_UPH_CONSUMED;
        return;
    }
    // A provisional response with PRACK in its CSeq is dropped instead of being kept for replay.
    if (event->m_eventId == cSipEvent::e1XXResponse && cseqMethodOf(sip) == SIP_TOKEN_PRACK)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Error - 1XX Response with PRACK method = %d", event->m_eventId);
        m_disposition = SIP_UPH_CONSUMED;
        return;
    }
    m_disposition = SIP_UPH_QUEUED;
    // The mark moves from 1 to 2 only when a network event is really queued, so it comes after the
    // refusals above. Any other value is left alone, and a second queued network event keeps it at
    // 2.
    if (network && m_processingMark == 1)
        m_processingMark = 2;
    event->m_queued = true;
    traceQueued(rec, "queue_current_event", __LINE__);
    m_event_queue.addBack(event);
    UPH_TRACE(SIP_TRC_INFO, "Number of events on queue is now %d", m_event_queue.count());
}

// Deletes the waiting events without processing them. The record is freed first, then m_data is
// cleared so that deleteEvent does not meet a pointer to freed memory.
void cSipUPH::clear_queue()
{
    UPH_TRACE(SIP_TRC_INFO, "Clearing %d event(s) from queue", m_event_queue.count());
    while (cSipEvent* event = m_event_queue.removeFront())
    {
        auto* rec = static_cast<sip_msg_struct_t*>(event->m_data);
        if (rec != nullptr)
            sipFreeMsgBlockAndStruct(rec->pMsgBlock);
        event->m_data = nullptr;
        event->m_queued = false;
        deleteEvent(event);
    }
}

// Hands the waiting events to another list in arrival order, and with them the duty to free them.
// Their m_data still points to the queue record and m_queued stays true. The loop ends when the
// queue is empty or the limit is reached.
void cSipUPH::moveQueue(cLinkedList<cSipEvent>& to)
{
    UPH_TRACE(SIP_TRC_INFO, "Moving %d event(s) from queue", m_event_queue.count());
    for (int moved = 0; moved < kMoveAtMost; ++moved)
    {
        cSipEvent* event = m_event_queue.removeFront();
        if (event == nullptr)
            break;
        if (const auto* rec = static_cast<const sip_msg_struct_t*>(event->m_data); rec != nullptr)
            traceQueued(rec, "moveQueue", __LINE__);
        to.addBack(event);
    }
}

// Used when the call is ending: waiting events are thrown away and the current one goes on to
// normal processing. It changes neither the state nor the timer, so callers that want IDLE also
// call transitionToIdleState.
void cSipUPH::terminate()
{
    m_terminating = true;
    clear_queue();
    m_disposition = SIP_UPH_PROCEED;
}

// ---- transaction, timers ----

void cSipUPH::removeChild(cSipEventHandler* child)
{
    // The handler part of the transaction sits at an offset of its own (a
    // virtual base): compare through the conversion, not the raw address.
    if (child != nullptr && m_transaction != nullptr && child == static_cast<cSipEventHandler*>(m_transaction))
        m_transaction = nullptr;
}

cSipTransactionBase* cSipUPH::getTransaction()
{
    UPH_TRACE(SIP_TRC_DETAIL, "UPH-INFO: Get Tx (%p) From Uph (%p)", static_cast<void*>(m_transaction),
              static_cast<void*>(this));
    return m_transaction;
}

// Stores the pointer without deleting the transaction it replaces.
void cSipUPH::setTransaction(cSipTransactionBase* tx)
{
    UPH_TRACE(SIP_TRC_DETAIL, "UPH-INFO: Setting Tx (%p) From Uph's (%p)", static_cast<void*>(tx),
              static_cast<void*>(this));
    m_transaction = tx;
}

void cSipUPH::removeTransaction(cSipTransactionBase* tx)
{
    // Only the current transaction may clear the pointer. If A has been replaced by B, a late
    // removal of A leaves B in place.
    if (tx != m_transaction)
    {
        UPH_TRACE(SIP_TRC_DETAIL, "UPH-INFO: Tx (%p) does not equal Tx in Uph (%p)", static_cast<void*>(tx),
                  static_cast<void*>(m_transaction));
        return;
    }
    UPH_TRACE(SIP_TRC_DETAIL, "UPH-INFO: Removing Tx (%p) From Uph's (%p)", static_cast<void*>(tx),
              static_cast<void*>(this));
    m_transaction = nullptr;
}

// The handler keeps one timer id and one running flag, so a timer that is still running should be
// cancelled before this is called; otherwise the cancel below can no longer tell the two apart.
void cSipUPH::startMediaInfoReceiptTimer()
{
    sipVytTmCreateFastTimer(SIP_TIMER_UPH, kMediaInfoReceiptMs, m_timerId, m_context, nullptr, false);
    m_timerRunning = true;
}

// The flag makes repeated calls harmless: after a transition to IDLE, the destructor's own call
// finds no running timer and cancels nothing.
void cSipUPH::cancelMediaInfoReceiptTimer()
{
    if (m_timerRunning)
        sipVytTmCancelFastTimer(SIP_TIMER_UPH, m_timerId);
    m_timerRunning = false;
}

// Forgets the transaction without deleting it. The event queue is left untouched, so the caller
// decides whether the events are moved out or cleared. The argument has no effect.
void cSipUPH::transitionToIdleState(cSipTransactionBase* tx)
{
    (void)tx;
    m_transaction = nullptr;
    cancelMediaInfoReceiptTimer();
    m_state = IDLE;
}

// Asks the engine to release the call with the given cause. The handler's own state, timer and
// queue stay as they are, and without a context nothing is sent.
void cSipUPH::clear_call(int cause)
{
    if (m_context != nullptr)
        m_context->SendReleaseToUce(cause, 0, false, nullptr, 0);
}

// ---- the context's values ----

uint32_t cSipUPH::getCallTraceId() const { return m_context != nullptr ? m_context->getTraceId() : 0; }
// The trace macro calls this and getCallTraceId on each use. Their null checks let the handler
// trace before it has a context, with id 0 and the detailed flag off.
bool cSipUPH::getCallTraceDetailedFlag() const { return m_context != nullptr && m_context->isCallTraced(); }

namespace
{
// The four values are exclusive states of one context field, so setting one replaces the previous
// one.
constexpr uint32_t kOaNotExchanged = 0;
constexpr uint32_t kOaSentPending = 1;
constexpr uint32_t kOaRcvdPending = 2;
constexpr uint32_t kOaExchanged = 3;

// Records the call's offer/answer state (an offer is no longer expected);
// false without a call.
bool markOfferAnswer(cSipContext* ctx, uint32_t state)
{
    if (ctx == nullptr)
        return false;
    ctx->m_bits.m_offerAnswerState = state;
    ctx->m_bits.m_offerExpected = 0;
    return true;
}
} // namespace

// This query and the three after it return false without a context, so all four being false means
// that there is no call rather than some further state.
bool cSipUPH::isOfferRcvdAnswerPending() const
{
    return m_context != nullptr && m_context->m_bits.m_offerAnswerState == kOaRcvdPending;
}
bool cSipUPH::isOfferSentAnswerPending() const
{
    return m_context != nullptr && m_context->m_bits.m_offerAnswerState == kOaSentPending;
}
bool cSipUPH::getOfferAnswerExchanged() const
{
    return m_context != nullptr && m_context->m_bits.m_offerAnswerState == kOaExchanged;
}
bool cSipUPH::getOfferAnswerNotExchanged() const
{
    return m_context != nullptr && m_context->m_bits.m_offerAnswerState == kOaNotExchanged;
}
// Completed means that no answer is pending and no offer is expected; it does not require that an
// exchange took place. State 0 with no offer expected gives true, while state 3 with an offer
// still expected gives false.
bool cSipUPH::offerAnswerCompleted() const
{
    if (m_context == nullptr)
        return false;
    const uint32_t oa = m_context->m_bits.m_offerAnswerState;
    return oa != kOaSentPending && oa != kOaRcvdPending && m_context->m_bits.m_offerExpected == 0;
}
bool cSipUPH::getOfferExpected() const { return m_context != nullptr && m_context->m_bits.m_offerExpected != 0; }

// Like the two setters below, this also clears the offer-expected bit through markOfferAnswer, and
// it traces only if there was a context to change.
void cSipUPH::setOfferRcvdAnswerPending()
{
    if (markOfferAnswer(m_context, kOaRcvdPending))
        UPH_TRACE(SIP_TRC_DETAIL, "setOfferRcvdAnswerPending(TRUE)");
}
void cSipUPH::setOfferSentAnswerPending()
{
    if (markOfferAnswer(m_context, kOaSentPending))
        UPH_TRACE(SIP_TRC_DETAIL, "setOfferSentAnswerPending to TRUE");
}
void cSipUPH::setOfferAnswerExchanged()
{
    if (markOfferAnswer(m_context, kOaExchanged))
        UPH_TRACE(SIP_TRC_DETAIL, "setOfferAnswerExchanged(TRUE)");
}
// Looks at the stored SDP and not at the offer/answer state, so it can differ from
// getOfferAnswerNotExchanged. Without a context this one returns true and the other false.
bool cSipUPH::offerAnswerNotExchanged() const { return m_context == nullptr || m_context->getSdpMsg() == nullptr; }
cSdp* cSipUPH::getSdpMsg() const { return m_context != nullptr ? m_context->getSdpMsg() : nullptr; }
bool cSipUPH::isUpdateAllowedThisSide() const
{
    return m_context != nullptr && m_context->m_updateSupported.updateAllowedThisSide != 0;
}
bool cSipUPH::getAllowUpdateOtherSide() const
{
    return m_context != nullptr && m_context->m_updateSupported.updateAllowedOtherSide != 0;
}
// The engine's media-information marks the call as connected to one of its
// media servers; its next address complete clears the mark again.
bool cSipUPH::getPartnerUceMediaServer() const
{
    return m_context != nullptr && m_context->m_mediaServerConn != 0;
}
bool cSipUPH::getMediaInfoReplyRequired() const
{
    return m_context != nullptr && m_context->m_bits.m_mediaModifyReplyRequired != 0;
}
void cSipUPH::setMediaInfoReplyRequired(bool on)
{
    if (m_context != nullptr)
        m_context->m_bits.m_mediaModifyReplyRequired = on ? 1 : 0;
}
// The trace is written even without a context, so the line in a log does not prove that the bit
// was stored.
void cSipUPH::setSdpState(bool on)
{
    if (m_context != nullptr)
        m_context->m_bits.m_sdpState = on ? 1 : 0;
    UPH_TRACE(SIP_TRC_DETAIL, "setSdpState to: %d", on ? 1 : 0);
}
void cSipUPH::setDelayedMediaStream(bool on)
{
    if (m_context != nullptr)
        m_context->m_bits.m_delayedMediaStream = on ? 1 : 0;
    UPH_TRACE(SIP_TRC_DETAIL, "SetDelayedMediaStream to: %d", on ? 1 : 0);
}
bool cSipUPH::getUpdateProvResp() const { return m_context != nullptr && m_context->m_updateProvResp != 0; }
// The counter is a member of the handler, unlike the flags around it, which belong to the context;
// it is lost when the handler is deleted.
void cSipUPH::setUpdateSdpCounter(int8_t value) { m_updateSdpCounter = value; }
void cSipUPH::incrementUpdateSdpCounter() { ++m_updateSdpCounter; }
bool cSipUPH::getCstaMediaRequiredFlag() const { return false; }
// Without a context the call counts as eInitial, so a caller cannot tell a missing call from a new
// one by this value.
int32_t cSipUPH::getCallState() const { return m_context != nullptr ? m_context->getCallState() : eInitial; }
void cSipUPH::setCallState(int32_t state)
{
    if (m_context != nullptr)
        m_context->setCallState(state, false);
}
// This and setUCELastEvent write to the context, so the value remains readable there after the
// handler has gone.
void cSipUPH::setSipLastEvent(int32_t event)
{
    if (m_context != nullptr)
        m_context->m_lastSipEvent = event;
}
void cSipUPH::setUCELastEvent(int32_t event)
{
    if (m_context != nullptr)
        m_context->m_lastUceEvent = event;
}
bool cSipUPH::isRmActiveInCall() const { return m_context != nullptr && m_context->m_bits.m_rmActiveInCall != 0; }
// Without a context the negotiator is not touched or passed on, so it stays entirely with the
// caller. The same holds for sipUpdateUceSideSdp.
void cSipUPH::sipUpdateNetworkSideSdp(cSdpNegotiator* sdp)
{
    if (m_context != nullptr)
        m_context->sipUpdateNetworkSideSdp(sdp);
}
void cSipUPH::sipUpdateUceSideSdp(cSdpNegotiator* sdp)
{
    if (m_context != nullptr)
        m_context->sipUpdateUceSideSdp(sdp);
}
