// SIP events: creation, handler stack, per-thread lists and their drain.
#include "sipEvent.h"

#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipCmnTraceAt.h"

#include <atomic>

namespace
{
// Creates SIP events, queues them on the list of the calling thread and gives each to its top
// handler. generateEvent and queueEvent only put an event on the list; process_event delivers one
// at once and then drains the list, including what the handlers add meanwhile. The lists are used
// here without a lock, each thread working on the list of its own index. Who may delete an event
// follows from three fields: disposeEvent frees it only if createEvent made it, it is not queued
// and nobody holds it.
const char* const SRC = "sipEvent";

// Events made by createEvent minus events deleted.
std::atomic<long> s_liveEvents{0};

struct sEventName
{
    int32_t id;
    const char* name;
};

// Searched from the front by id, so gaps between the ids do no harm; an id that is not listed
// shows as "Unknown" in the traces.
constexpr sEventName s_names[] = {
    {0, "Unk"}, {10, "Request"}, {11, "RequestAck"}, {12, "1XXResponse"}, {13, "2XXResponse"},
    {14, "3XXResponse"}, {15, "4XXResponse"}, {16, "5XXResponse"}, {17, "6XXResponse"}, {18, "NoResponse"},
    {20, "SendRequest"}, {21, "SendRequestAck"}, {22, "Send1XX"}, {23, "Send2XX"}, {24, "Send3XX"},
    {25, "Send4XX"}, {26, "Send5XX"}, {27, "Send6XX"}, {30, "TimerExpired"}, {31, "eRemoteCtrlNotifyTimeout"},
    {50, "TxTimeout"}, {51, "DialogTimeout"}, {60, "SubscriptionExpired"}, {80, "eSendCleanSdpOnlyReInvite"},
    {199, "UceEventMin"}, {200, "UceNotify"}, {201, "UceSetup"}, {202, "UceAddrComplete"}, {203, "UceAnswer"},
    {204, "UceRelease"}, {205, "UceRelease_Error"}, {206, "UceReleaseAck"}, {207, "UceMediaInfo"},
    {208, "UceMWCI"}, {209, "UceProgress"}, {210, "UceCharge"}, {211, "UceMediaInfoAck"},
    {212, "UceMediaInfoCnfr"}, {213, "eUceFacility"}, {214, "UceMsg"}, {215, "eUcePassInfo"},
    {216, "eUceRelease_Cancel"}, {217, "eUceReleaseAck_Failure"}, {218, "UceStbCidNotify"},
    {219, "eUceSuspend"}, {220, "eUceResume"}, {221, "eUceContinuity"}, {222, "UceSetupAck"},
    {260, "eAcarReq"}, {261, "eSipqMwi"}, {300, "Reserved_3"}, {301, "Reserved_1"}, {302, "UpdateReceived"},
    {303, "Reserved_2"}, {304, "CancelReceived"}, {305, "ByeReceived"}, {306, "18XRetransmissionTimerExpired"},
    {307, "eExpectPassInfo"}, {308, "eExpect183"}, {400, "DeleteSelfRequest"}, {401, "eDeleteRequest"},
    {402, "eReplaceDialog"}, {403, "eUpdateConnHdl"}, {404, "eTransportError"}, {405, "eResendMsgWNewConnHdl"},
    {406, "eTxResourceFailure"}, {410, "eSsnpSubscribeRequest"}, {411, "eSsnpSubscribeResponse"},
    {412, "eSsnpNotifyRequest"}, {413, "eSsnpNotifyResponse"}, {414, "eDvpNotify"},
    {415, "CancelInviteRetransmission"}, {416, "eSsnpGetDialogResponse"}, {417, "eSsnpGetDialogRequest"},
    {418, "eCancelAllInvites"}, {419, "eSipqNwCpuRequest"}, {420, "eSipqNwCpuResponse"},
};

// Gives the event to its top handler; false when it has none.
bool deliver(cSipEvent& e, unsigned long index)
{
    cSipEventHandler* h = e.topHandler();
    if (h == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "EVENT-ERROR(%d): Unable to get event handler for event %p",
                        static_cast<int>(index), static_cast<void*>(&e));
        return false;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Thread id = %d, event %p of type %s, being given to handler %p",
                    static_cast<int>(index), static_cast<void*>(&e), cSipEvent::eventName(e.m_eventId),
                    static_cast<void*>(h));
    // The handler may queue the event again or run a nested drain, so the callers hold the event
    // across this call.
    h->process_event(e);
    return true;
}
} // namespace

// One initialiser per list: a change of SIP_EVENT_LISTS needs the same change here.
cLinkedList<cSipEvent> cSipEventLists::s_event_lists[SIP_EVENT_LISTS] = {
#define SIP_EVL cLinkedList<cSipEvent>("uninitialized")
    SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL,
    SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL,
    SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL, SIP_EVL,
#undef SIP_EVL
};

unsigned long sipListThreadIndex()
{
    // sip_pthread_self counts from 1, so list 0 is used only while the library runs
    // single-threaded. In multi-threaded mode the first call of a thread also registers it.
    return sipCmnControl.isMultiThreaded() ? sip_pthread_self() : 0;
}

const char* cSipEvent::eventName(int32_t id)
{
    for (const auto& n : s_names)
        if (n.id == id)
            return n.name;
    return "Unknown";
}

cSipEvent* createEvent(cSipEventHandler* handler, int32_t eventId, void* data)
{
    auto* e = new cSipEvent();
    s_liveEvents.fetch_add(1, std::memory_order_relaxed);
    // Marks the event as one that disposeEvent may free and that counts as live; an event built
    // elsewhere stays with its owner.
    e->m_created = true;
    e->m_handlers[0] = handler;
    e->m_numHandlers = 1;
    e->m_eventId = eventId;
    e->m_data = data;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Event %p of type %s(%d) CREATED for handler %p",
                    static_cast<void*>(e), cSipEvent::eventName(eventId), eventId, static_cast<void*>(handler));
    return e;
}

bool addEventToQueue(cSipEvent* event)
{
    if (event == nullptr)
        return false;
    const unsigned long index = sipListThreadIndex();
    cLinkedList<cSipEvent>* list = cSipEventLists::listOf(index);
    if (list == nullptr)
    {
        // A thread without a list cannot keep an event waiting: it stays
        // with its owner, who deletes it, instead of being lost.
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "No event list for thread %lu: event %d not queued", index,
                        event->m_eventId);
        return false;
    }
    list->addBack(event);
    // From here on the list keeps the event: disposeEvent leaves it alone until a drain takes it
    // off and clears the flag.
    event->m_queued = true;
    return true;
}

// Puts the handler on top of the event's stack and queues the event: with one handler present, the
// new one goes to slot 1 and the count becomes 2. The result is 0 even when the event could not be
// queued; the caller sees that only from m_queued.
int queueEvent(cSipEventHandler* handler, cSipEvent* event)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Queueing event %p, for handler %p", static_cast<void*>(event),
                    static_cast<void*>(handler));
    if (event == nullptr)
        return 0;
    // A full stack keeps its top: the event goes on to the current handler.
    if (event->m_numHandlers >= 0 && event->m_numHandlers < SIP_EVENT_MAX_HANDLERS)
        event->m_handlers[event->m_numHandlers++] = handler;
    addEventToQueue(event);
    return 0;
}

int generateEvent(cSipEventHandler* handler, int32_t eventId, void* data)
{
    cSipEvent* e = createEvent(handler, eventId, data);
    // Nobody else knows the new event yet, so it is deleted here when the thread has no list; the
    // caller still gets 0.
    if (!addEventToQueue(e))
        deleteEvent(e);
    return 0;
}

void process_event(cSipEvent& event)
{
    const unsigned long index = sipListThreadIndex();
    // The given event stays its caller's: held through the whole drain, so
    // that a drain that delivers it again (queued by its handler) leaves it
    // to the caller.
    ++event.m_holds;
    // The result is not used: even when this event has no handler, the events waiting on the list
    // are still drained.
    deliver(event, index);
    cLinkedList<cSipEvent>* list = cSipEventLists::listOf(index);
    if (list == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "EVENT-ERROR:  No event on the List");
        --event.m_holds;
        return;
    }
    // Events queued by the handlers join the back of the list and are
    // delivered by this same loop, which then disposes of each.
    for (;;)
    {
        cSipEvent* f = list->removeFront();
        if (f == nullptr)
            break;
        // Must be cleared before the delivery: a handler that queues the event again sets it anew,
        // and releaseEvent then leaves the event on the list.
        f->m_queued = false;
        // If f is the caller's own event, queued again by its handler, its holds go from 1 to 2
        // here and back to 1 in releaseEvent, so it is not freed. Any other event goes from 0 to 1
        // and back to 0, and is freed unless it was queued again.
        holdEvent(f);
        const bool delivered = deliver(*f, index);
        // A handler-less event can never be delivered: it goes too.
        releaseEvent(f);
        if (!delivered)
            break;  // the events behind it wait for the next process_event
    }
    --event.m_holds;
}

int generateAndProcessEvent(cSipEventHandler* handler, int32_t eventId, void* data, cSipEventHandler* source)
{
    cSipEvent* e = createEvent(handler, eventId, data);
    if (source != nullptr)
        e->m_sourceHandler = source;
    process_event(*e);
    // The event can still be queued when the drain stopped early at an event without a handler.
    // disposeEvent then leaves it, and a later drain on this thread delivers and frees it.
    if (e->m_queued)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Event queued q=%p, evt=%d(%d):%p, obj=%p",
                        static_cast<void*>(handler), eventId, e->m_eventId, static_cast<void*>(e), e->m_data);
    disposeEvent(e);
    return 0;
}

// Deletes without looking at m_queued or m_holds, so it is only for an event that is on no list
// and that no caller up the stack still uses; disposeEvent makes these checks first.
void deleteEvent(cSipEvent* event)
{
    if (event == nullptr)
        return;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Deleting event %p", static_cast<void*>(event));
    // Only events counted by createEvent are taken off the count, which keeps the two in balance.
    if (event->m_created)
        s_liveEvents.fetch_sub(1, std::memory_order_relaxed);
    delete event;
}

void disposeEvent(cSipEvent* event)
{
    if (event == nullptr || !event->m_created || event->m_queued || event->m_holds > 0)
        return;
    deleteEvent(event);
}

void holdEvent(cSipEvent* event)
{
    if (event != nullptr)
        ++event->m_holds;
}

// Gives back one hold and frees the event when that was the last one and it is not queued. Without
// a matching hold the count stays at 0, but the event may still be freed, so the caller must not
// use it afterwards.
void releaseEvent(cSipEvent* event)
{
    if (event == nullptr)
        return;
    if (event->m_holds > 0)
        --event->m_holds;
    disposeEvent(event);
}

long sipLiveEventCount()
{
    // A relaxed read: the figure may already be out of date while other threads create or delete
    // events.
    return s_liveEvents.load(std::memory_order_relaxed);
}
