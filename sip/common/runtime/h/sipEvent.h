// SIP events: everything that happens to a transaction, dialog,
// subscription or call application reaches it as a cSipEvent with an id,
// the raiser's data and a stack of at most six handlers. The top handler
// processes the event; a handler that wants its parent to see it pushes the
// parent (queueEvent) and the event waits in the calling thread's list,
// which process_event drains in arrival order before it returns. So one
// received message and everything it causes runs to completion on one
// thread without recursion through the handlers.
//
// Who deletes an event (one rule for every event made by createEvent):
// - An event put on a thread's list (generateEvent, queueEvent,
//   addEventToQueue) belongs to the list; the drain deletes it once its
//   delivery is over, unless the handler queued it on again or took it over.
// - Taking an event over: the handler sets m_queued and keeps the event in a
//   list of its own; the taker deletes it later (deleteEvent, after clearing
//   m_queued).
// - An event created with createEvent and never queued belongs to its
//   creator; after handing it to a handler the creator disposes of it with
//   disposeEvent (generateAndProcessEvent does this; process_event holds the
//   event it is given until its drain is over, so a drain that delivers it
//   again leaves it to the creator).
// - A handler never deletes the event it is given.
// While an event is being delivered it is held (m_holds): a delivery nested
// inside it (a handler that queues the event and then runs a drain of its
// own) may not delete it under the outer handler; the last holder to let go
// deletes it.
//
// Per-thread lists: 32 (thread index 0..31). The index is sip_pthread_self()
// while the settings' multi-threaded flag is on, else 0. A thread of index
// 32 or above has no list: its events cannot wait (addEventToQueue refuses
// them, so a queued event stays with its holder and generateEvent deletes
// the event it made); the signalling manager keeps event-raising threads
// below 32.
#pragma once

#include "sipEventHandler.h"
#include "sipLinkedList.h"
#include "spiPool.h"

#include <cstdint>

class cSip;
class cSipTransactionBase;

constexpr int SIP_EVENT_MAX_HANDLERS = 6;
constexpr int SIP_EVENT_LISTS = 32;

class cSipEvent
{
public:
    enum eSipEvent : int32_t
    {
        eUnk = 0,
        eRequest = 10,
        eRequestAck = 11,
        e1XXResponse = 12,
        e2XXResponse = 13,
        e3XXResponse = 14,
        e4XXResponse = 15,
        e5XXResponse = 16,
        e6XXResponse = 17,
        eNoResponse = 18,
        eSendRequest = 20,
        eSendRequestAck = 21,
        eSend1XX = 22,
        eSend2XX = 23,
        eSend3XX = 24,
        eSend4XX = 25,
        eSend5XX = 26,
        eSend6XX = 27,
        eTimerExpired = 30,
        eRemoteCtrlNotifyTimeout = 31,
        eTxTimeout = 50,
        eDialogTimeout = 51,
        eSubscriptionExpired = 60,
        eSendCleanSdpOnlyReInvite = 80,
        eUceEventMin = 199,
        eUceNotify = 200,
        eUceSetupAck = 222,
        eUpdateReceived = 302,
        eReserved_2 = 303,
        eCancelReceived = 304,
        eByeReceived = 305,
        eAcarReq = 260,
        eSipqMwi = 261,
        eDeleteSelfRequest = 400,
        eDeleteRequest = 401,
        eReplaceDialog = 402,
        eUpdateConnHdl = 403,
        eTransportError = 404,
        eResendMsgWNewConnHdl = 405,
        eTxResourceFailure = 406,
        eCancelInviteRetransmission = 415,
        eCancelAllInvites = 418,
        eSipqNwCpuResponse = 420,
    };

    cSipEvent* m_prev = nullptr;
    cSipEvent* m_next = nullptr;
    uint32_t m_guardBegin = 0x12345678;
    bool m_queued = false;
    int32_t m_eventId = 0;
    void* m_data = nullptr;
    int32_t m_numHandlers = 0;
    cSipEventHandler* m_handlers[SIP_EVENT_MAX_HANDLERS] = {};
    cSipEventHandler* m_sourceHandler = nullptr;
    cSipEventHandler* m_dialogHandler = nullptr;
    cSipTransactionBase* m_transaction = nullptr;
    char m_marker = 'U';
    int16_t m_threadIndex = -1;
    // Deliveries in progress (and creators that hand the event on) holding
    // it; see holdEvent/releaseEvent.
    int16_t m_holds = 0;
    // Made by createEvent (on the heap). An event built in place (a local
    // handed straight to a handler) is its builder's: never deleted here.
    bool m_created = false;
    uint32_t m_guardEnd = 0x87654321;

    // Trace name of an event id; "Unknown" for ids without one.
    static const char* eventName(int32_t id);

    // A message raises several events, often freed on another thread than
    // the one that made them: their blocks are reused through the pool.
    SPI_POOLED_RECORD

    // The top handler, or null when the stack is empty or broken.
    cSipEventHandler* topHandler() const
    {
        if (m_numHandlers < 1 || m_numHandlers > SIP_EVENT_MAX_HANDLERS)
            return nullptr;
        return m_handlers[m_numHandlers - 1];
    }
};

// The 32 per-thread event lists, named "uninitialized" at load. An event in
// a list is the drain's (see above); a transaction that is freed drops the
// events still waiting for it.
class cSipEventLists
{
public:
    static cLinkedList<cSipEvent> s_event_lists[SIP_EVENT_LISTS];
    // The list of a thread index, null for 32 and above.
    static cLinkedList<cSipEvent>* listOf(unsigned long index)
    {
        return index < SIP_EVENT_LISTS ? &s_event_lists[index] : nullptr;
    }
};

// Thread index of the event and timer lists: sip_pthread_self() while the
// settings are multi-threaded, else 0.
unsigned long sipListThreadIndex();

cSipEvent* createEvent(cSipEventHandler* handler, int32_t eventId, void* data);
int generateEvent(cSipEventHandler* handler, int32_t eventId, void* data);
int queueEvent(cSipEventHandler* handler, cSipEvent* event);
// Appends the event to the calling thread's list and marks it queued; false
// (event untouched) when the thread has no list.
bool addEventToQueue(cSipEvent* event);
void process_event(cSipEvent& event);
int generateAndProcessEvent(cSipEventHandler* handler, int32_t eventId, void* data,
                            cSipEventHandler* source = nullptr);
void deleteEvent(cSipEvent* event);
// Deletes the event unless it waits in a list or was taken over (m_queued)
// or is still held by a delivery in progress (that owner deletes it later),
// or was not made by createEvent.
void disposeEvent(cSipEvent* event);
// Marks the event as held while it is handed to a handler; releaseEvent lets
// it go again and disposes of it (disposeEvent).
void holdEvent(cSipEvent* event);
void releaseEvent(cSipEvent* event);
// Events made by createEvent and not yet deleted, all threads together: a
// check for lost events.
long sipLiveEventCount();

// Event id of a received message: 10 request, 11 ACK, 12..17 by response
// class, 0 otherwise.
cSipEvent::eSipEvent getEventId(cSip* msg);
