// Postponed events of the silent-monitoring services. While a service waits
// for an answer, events its machine cannot take yet are copied into a queue
// and consumed; back in a stable state the model raises the oldest again on
// the distributor as a new event. Two kinds: a call-event-only list for the
// supervisor and API services, and a dual queue per agent side that files an
// event by its id: below 198 (the engine's call events and the agent
// services' own events 98-122) in its call-event list, above in its
// service-event list.
//
// Queues live in a table of this process keyed by the call's context and the
// service (never in the replicated record). Every postponed event is raised
// again, in order; a call-event list holds at most SILM_MAX_QUEUED_CALL_EVENTS
// events (the engine's event pool is small) and a service-event list
// SILM_MAX_QUEUED_SVC_EVENTS: one more is refused with a SilmException whose
// terminate flag is set, and the model releases the call.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "SilmDefs.h"
#include "UceSvcModel.h"

class UceDistributor;

namespace silmService
{
constexpr int SILM_MAX_QUEUED_CALL_EVENTS = 16;
constexpr int SILM_MAX_QUEUED_SVC_EVENTS = 64;

// Ids below 198 are the engine's call events, above 198 service events; 198,
// the engine's "unexpected" event, is neither.
struct cSilmMaxUceEventIdBasedPolicy
{
    static bool isUceCallEvent(int id) { return id < UCE_MAX_EVENT_ID; }
    static bool isSvcEvent(int id) { return id > UCE_MAX_EVENT_ID; }
};

// The agent services' own event (ids 98-122), with the 9024-byte data area
// of a call event.
class SilmAgSvcEvent : public UceSvcEvent
{
public:
    SilmAgSvcEvent() = default;
    SilmAgSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
    SilmAgSvcEvent(const SilmAgSvcEvent& other);
    SilmAgSvcEvent& operator=(const SilmAgSvcEvent&) = delete;
    uint8_t* get_data() { return m_data.data(); }
    const uint8_t* get_data() const { return m_data.data(); }

private:
    std::vector<uint8_t> m_data = std::vector<uint8_t>(UCE_EVENT_DATA_SIZE, 0);
};

// A postponed event, copied by value.
struct sSilmQueuedEvent
{
    int32_t m_id = 0;
    int32_t m_owner = 0;
    std::vector<uint8_t> m_data;  // the 9024-byte data area
    // A copy of the agent's event class: raised again as one, so that the
    // session's handlers find its data where they read it.
    bool m_agentEvent = false;
};

// One list, newest at the front, oldest (the next raised) at the back.
class cSilmEventList
{
public:
    explicit cSilmEventList(int limit) : m_limit(limit) {}
    // False when the list is full.
    bool push(const UceEvent& event);
    bool empty() const { return m_events.empty(); }
    int size() const { return static_cast<int>(m_events.size()); }
    const sSilmQueuedEvent& oldest() const { return m_events.back(); }
    void popOldest() { m_events.pop_back(); }
    bool has(int id) const;
    // Removes every element with the id (all false: only the newest); the count removed.
    int remove(int id, bool all = true);
    // Removes every element the predicate takes, walking from the newest;
    // the count removed.
    template <class Pred>
    int eraseIf(Pred pred)
    {
        int removed = 0;
        for (auto it = m_events.begin(); it != m_events.end();) {
            if (pred(*it)) {
                it = m_events.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }
    void clear() { m_events.clear(); }
    const std::deque<sSilmQueuedEvent>& events() const { return m_events; }

private:
    std::deque<sSilmQueuedEvent> m_events;
    int m_limit;
};

// Raises one queued copy as a fresh event, of the agent's event class when
// it was queued as one or `serviceEvent` says so: 0 raised, 3 refused.
int SilmRaiseQueuedEvent(const sSilmQueuedEvent& event, UceDistributor* distributor, bool serviceEvent);

// The supervisor's and API services' postponed call events.
class cSilmCallEventList
{
public:
    cSilmCallEventList() : m_list(SILM_MAX_QUEUED_CALL_EVENTS) {}
    cSilmEventList& list() { return m_list; }

private:
    cSilmEventList m_list;
};

// The operations on the current context's call-event list. queue, isEmpty,
// hasElements, raise and raiseAll throw "Silm Service Context is not
// initialized!" without a current context; the others answer quietly.
class cSilmCallEventOnlyQueuePolicy
{
public:
    static void queue(const UceEvent* event);
    static bool isEmpty();
    static bool hasElements() { return !isEmpty(); }
    static void raise(UceDistributor* distributor);
    // Raises every element, oldest first; the count raised.
    static int raiseAll(UceDistributor* distributor);
    static void destroyBuffer(UceDistributor* distributor);
    static bool isEventWithIdBuffered(eUceEventID id);
    static bool removeEventWithId(eUceEventID id);
    static bool removeEventWithIdIfExists(eUceEventID id, bool all);
};

// An agent side's postponed events: ids below 198 in the call-event list,
// ids above it (and 198) in the service-event list, each oldest first.
class SilmAgentSvcEventQueue
{
public:
    SilmAgentSvcEventQueue() : m_local(SILM_MAX_QUEUED_SVC_EVENTS), m_calls(SILM_MAX_QUEUED_CALL_EVENTS) {}

    // An id below 198 goes to the call-event list, any other to the local list.
    void queue(const UceEvent* event);
    bool isEmpty() const { return m_local.empty() && m_calls.empty(); }
    bool hasElements() const { return !isEmpty(); }
    bool hasSvcEvents() const { return !m_local.empty(); }
    bool hasUceCallEvents() const { return !m_calls.empty(); }
    void raiseNextSvcEvent(UceDistributor* distributor);
    void raiseNextUceCallEvent(UceDistributor* distributor);
    // Service events first, then call events, oldest first; without a
    // distributor nothing is raised. Both lists are empty afterwards. The count raised.
    int raiseAll(UceDistributor* distributor);
    void clearAll();
    bool isEventWithIdBuffered(eUceEventID id) const;
    bool removeEventWithId(eUceEventID id);
    cSilmEventList& localList() { return m_local; }
    cSilmEventList& callList() { return m_calls; }

    // The queue of the current agent context; throws without a context
    // ("Attempting to retrieve the queue without context!") or without a
    // queue ("Event Queue is not initialized.").
    static SilmAgentSvcEventQueue& get();
    // Raises what the current context's queue holds (with a distributor) or
    // drops it, then frees the queue.
    static void destroy(UceDistributor* distributor);

private:
    cSilmEventList m_local;
    cSilmEventList m_calls;
};

// The table of queues of this process, keyed by call context and service.
class SilmQueueTable
{
public:
    static SilmAgentSvcEventQueue* agentQueue(const sCommonContextId& call, uceModelID_t side);
    static SilmAgentSvcEventQueue* createAgentQueue(const sCommonContextId& call, uceModelID_t side);
    static void eraseAgentQueue(const sCommonContextId& call, uceModelID_t side);
    static cSilmCallEventList* callList(const sCommonContextId& call, uceModelID_t model);
    static cSilmCallEventList* createCallList(const sCommonContextId& call, uceModelID_t model);
    static void eraseCallList(const sCommonContextId& call, uceModelID_t model);
    // Every queue of a call (its end); the count freed.
    static int eraseCall(const sCommonContextId& call);
    static int size();
};
}  // namespace silmService
