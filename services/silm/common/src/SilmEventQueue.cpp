// Postponed events and the process's table of queues.
#include "SilmEventQueue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <tuple>

#include "SilmException.h"
#include "SilmSvcContext.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"

namespace silmService
{
SilmAgSvcEvent::SilmAgSvcEvent(const SilmAgSvcEvent& other) : UceSvcEvent(other), m_data(other.m_data) {}

namespace
{
bool isCallId(int id)
{
    return cSilmMaxUceEventIdBasedPolicy::isUceCallEvent(id);
}

// The data area of an event of either kind.
const uint8_t* dataOf(const UceEvent& event)
{
    if (auto* svc = dynamic_cast<const SilmAgSvcEvent*>(&event)) return svc->get_data();
    if (auto* call = dynamic_cast<const UceCallEvent*>(&event)) return call->get_data();
    return nullptr;
}

struct sKey
{
    uint8_t name[16];
    int32_t type;
    int32_t slot;
    bool operator<(const sKey& o) const
    {
        const int c = std::memcmp(name, o.name, sizeof name);
        if (c != 0) return c < 0;
        return std::tie(type, slot) < std::tie(o.type, o.slot);
    }
};
sKey keyOf(const sCommonContextId& call, int32_t slot)
{
    sKey key{};
    std::memcpy(key.name, call.contextName, sizeof key.name);
    key.type = call.contextType;
    key.slot = slot;
    return key;
}
std::map<sKey, std::unique_ptr<SilmAgentSvcEventQueue>>& agentQueues()
{
    static std::map<sKey, std::unique_ptr<SilmAgentSvcEventQueue>> table;
    return table;
}
std::map<sKey, std::unique_ptr<cSilmCallEventList>>& callLists()
{
    static std::map<sKey, std::unique_ptr<cSilmCallEventList>> table;
    return table;
}

// The current context's call-event list (supervisor or API), or null.
cSilmCallEventList* currentCallList()
{
    if (m_gpSilmServiceContext == nullptr) return nullptr;
    return SilmQueueTable::callList(m_gpSilmServiceContext->callId(), m_gpSilmServiceContext->getmodelId());
}
cSilmCallEventList& requireCurrentList()
{
    if (m_gpSilmServiceContext == nullptr) throw SilmException("Silm Service Context is not initialized!");
    cSilmCallEventList* list = currentCallList();
    if (list == nullptr)
        list = SilmQueueTable::createCallList(m_gpSilmServiceContext->callId(), m_gpSilmServiceContext->getmodelId());
    return *list;
}

[[noreturn]] void queueFull(const char* which)
{
    SilmTraceError("%s queue is full: the call is released", which);
    SilmException full(std::string("Unable to queue ") + which + " - queue full", SILM_EXC_GENERAL);
    full.setforceTerminate(true);
    throw full;
}

// Raises the oldest element of the list and removes it; false when refused.
bool raiseOldest(cSilmEventList& list, UceDistributor* distributor, bool serviceEvents)
{
    const sSilmQueuedEvent& oldest = list.oldest();
    const int rc = SilmRaiseQueuedEvent(oldest, distributor, serviceEvents);
    if (rc != 0)
        SilmTraceError("Could not raise postponed event %d (result %d)", static_cast<int>(oldest.m_id), rc);
    list.popOldest();
    return rc == 0;
}
}  // namespace

bool cSilmEventList::push(const UceEvent& event)
{
    if (size() >= m_limit) return false;
    sSilmQueuedEvent copy;
    copy.m_id = event.get_event_id();
    copy.m_owner = event.get_owner_model_id();
    copy.m_data.assign(UCE_EVENT_DATA_SIZE, 0);
    if (const uint8_t* data = dataOf(event)) std::memcpy(copy.m_data.data(), data, UCE_EVENT_DATA_SIZE);
    copy.m_agentEvent = dynamic_cast<const SilmAgSvcEvent*>(&event) != nullptr;
    m_events.push_front(std::move(copy));
    return true;
}

bool cSilmEventList::has(int id) const
{
    return std::any_of(m_events.begin(), m_events.end(), [id](const sSilmQueuedEvent& e) { return e.m_id == id; });
}

int cSilmEventList::remove(int id, bool all)
{
    int removed = 0;
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (it->m_id == id) {
            it = m_events.erase(it);
            ++removed;
            if (!all) {
                SilmTraceInfo("Break once hit.");
                break;
            }
        } else {
            ++it;
        }
    }
    return removed;
}

int SilmRaiseQueuedEvent(const sSilmQueuedEvent& event, UceDistributor* distributor, bool serviceEvent)
{
    if (serviceEvent || event.m_agentEvent) {
        UceEventHandle<SilmAgSvcEvent> handle;
        handle->set_event_id(static_cast<eUceEventID>(event.m_id));
        handle->set_owner_model_id(event.m_owner);
        std::memcpy(handle->get_data(), event.m_data.data(), UCE_EVENT_DATA_SIZE);
        return handle.raise_event_on_distr(distributor);
    }
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(static_cast<eUceEventID>(event.m_id));
    handle->set_owner_model_id(event.m_owner);
    handle->write_data(0, event.m_data.data(), UCE_EVENT_DATA_SIZE);
    return handle.raise_event_on_distr(distributor);
}

// ---- call-event-only queue ---------------------------------------------------------
void cSilmCallEventOnlyQueuePolicy::queue(const UceEvent* event)
{
    cSilmCallEventList& list = requireCurrentList();
    if (event == nullptr) return;
    try {
        if (!list.list().push(*event)) queueFull("callEvent");
    } catch (const std::bad_alloc&) {
        throw SilmException("Unable to enqueue callEvent - (std::bad_alloc exception occured)");
    }
    SilmTraceInfo("Event queued.Queue has now size %d", list.list().size());
}

bool cSilmCallEventOnlyQueuePolicy::isEmpty()
{
    if (m_gpSilmServiceContext == nullptr) throw SilmException("Silm Service Context is not initialized!");
    cSilmCallEventList* list = currentCallList();
    return list == nullptr || list->list().empty();
}

void cSilmCallEventOnlyQueuePolicy::raise(UceDistributor* distributor)
{
    if (isEmpty()) return;
    cSilmEventList& list = currentCallList()->list();
    SilmTraceInfo("Raised event %s", eventIdToStr(static_cast<eUceEventID>(list.oldest().m_id)));
    raiseOldest(list, distributor, false);
}

int cSilmCallEventOnlyQueuePolicy::raiseAll(UceDistributor* distributor)
{
    if (isEmpty()) return 0;
    cSilmEventList& list = currentCallList()->list();
    int raised = 0;
    while (!list.empty()) {
        SilmTraceInfo("Raised event %s", eventIdToStr(static_cast<eUceEventID>(list.oldest().m_id)));
        if (raiseOldest(list, distributor, false)) ++raised;
    }
    return raised;
}

void cSilmCallEventOnlyQueuePolicy::destroyBuffer(UceDistributor* distributor)
{
    if (m_gpSilmServiceContext == nullptr) return;
    cSilmCallEventList* list = currentCallList();
    if (list == nullptr) {
        SilmTraceInfo("Buffer is already destroyed.");
        return;
    }
    if (!list->list().empty()) {
        if (distributor != nullptr) {
            SilmTraceWarning("Raising buffered elements.");
            try {
                raiseAll(distributor);
            } catch (const SilmException& e) {
                e.Log();
            }
        } else {
            SilmTraceWarning("Deleting all elements.");
            list->list().clear();
        }
    }
    // The context frees its own list (a supervisor's context traces it). A
    // fail-over context keeps none of its own: what the table still holds
    // for the call goes too.
    if (m_gpSilmSupervisorContext != nullptr &&
        static_cast<SilmSvcContext*>(m_gpSilmSupervisorContext) == m_gpSilmServiceContext)
        m_gpSilmSupervisorContext->destroyEventList();
    SilmQueueTable::eraseCallList(m_gpSilmServiceContext->callId(), m_gpSilmServiceContext->getmodelId());
}

bool cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(eUceEventID id)
{
    cSilmCallEventList* list = currentCallList();
    return list != nullptr && list->list().has(id);
}

bool cSilmCallEventOnlyQueuePolicy::removeEventWithId(eUceEventID id)
{
    cSilmCallEventList* list = currentCallList();
    if (list == nullptr) return false;
    const int n = list->list().remove(id, true);
    SilmTraceInfo("Erased %d occurences of event with id %d", n, static_cast<int>(id));
    return n > 0;
}

bool cSilmCallEventOnlyQueuePolicy::removeEventWithIdIfExists(eUceEventID id, bool all)
{
    cSilmCallEventList* list = currentCallList();
    if (list == nullptr) return false;
    const int n = list->list().remove(id, all);
    SilmTraceInfo("Found and erased %d occurences of event with id %d", n, static_cast<int>(id));
    return n > 0;
}

// ---- dual queue --------------------------------------------------------------------
void SilmAgentSvcEventQueue::queue(const UceEvent* event)
{
    if (event == nullptr) return;
    // By id alone: the agent services' own events (98-122) wait in the
    // call-event list beside the engine's events, in arrival order, and come
    // back once the leg is stable.
    const bool call = isCallId(event->get_event_id());
    try {
        if (call) {
            if (!m_calls.push(*event)) queueFull("UceCallEvent");
            SilmTraceInfo("UceCallEvent queued.Queue has now size %d", m_calls.size());
        } else {
            if (!m_local.push(*event)) queueFull("SvcEvent");
            SilmTraceInfo(" SvcEvent queued.Queue has now size %d", m_local.size());
        }
    } catch (const std::bad_alloc&) {
        throw SilmException(call ? "Unable to push_back UceCallEvent - (std::bad_alloc exception occured)"
                                 : "Unable to push_back SvcEvent - (std::bad_alloc exception occured)");
    }
}

void SilmAgentSvcEventQueue::raiseNextSvcEvent(UceDistributor* distributor)
{
    if (m_local.empty()) return;
    SilmTraceInfo("Raised Service Event %d", static_cast<int>(m_local.oldest().m_id));
    raiseOldest(m_local, distributor, true);
}

void SilmAgentSvcEventQueue::raiseNextUceCallEvent(UceDistributor* distributor)
{
    if (m_calls.empty()) return;
    SilmTraceInfo("Raised Call Event %s", eventIdToStr(static_cast<eUceEventID>(m_calls.oldest().m_id)));
    raiseOldest(m_calls, distributor, false);
}

int SilmAgentSvcEventQueue::raiseAll(UceDistributor* distributor)
{
    int raised = 0;
    if (distributor != nullptr) {
        while (!m_local.empty())
            if (raiseOldest(m_local, distributor, true)) ++raised;
        while (!m_calls.empty())
            if (raiseOldest(m_calls, distributor, false)) ++raised;
    }
    clearAll();
    return raised;
}

void SilmAgentSvcEventQueue::clearAll()
{
    m_local.clear();
    m_calls.clear();
}

bool SilmAgentSvcEventQueue::isEventWithIdBuffered(eUceEventID id) const
{
    if (isEmpty()) return false;
    return isCallId(id) ? m_calls.has(id) : m_local.has(id);
}

bool SilmAgentSvcEventQueue::removeEventWithId(eUceEventID id)
{
    cSilmEventList& list = isCallId(id) ? m_calls : m_local;
    const int n = list.remove(id, true);
    SilmTraceInfo("Erased %d occurences of event with id %d", n, static_cast<int>(id));
    return n > 0;
}

SilmAgentSvcEventQueue& SilmAgentSvcEventQueue::get()
{
    if (m_gpSilmServiceContext == nullptr || m_gpSilmAgentSvcContext == nullptr)
        throw SilmException("Attempting to retrieve the queue without context!");
    SilmAgentSvcEventQueue* queue = m_gpSilmAgentSvcContext->getEventList();
    if (queue == nullptr) throw SilmException("Event Queue is not initialized.");
    return *queue;
}

void SilmAgentSvcEventQueue::destroy(UceDistributor* distributor)
{
    if (m_gpSilmAgentSvcContext == nullptr) return;
    SilmAgentSvcEventQueue* queue = m_gpSilmAgentSvcContext->getEventList();
    if (queue == nullptr) {
        SilmTraceInfo("Buffer is already destroyed.");
        return;
    }
    if (queue->hasElements()) {
        if (distributor != nullptr) {
            SilmTraceWarning("Raising buffered elements.");
            try {
                queue->raiseAll(distributor);
            } catch (const SilmException& e) {
                e.Log();
            }
        } else {
            SilmTraceWarning("Deleting all elements.");
            queue->clearAll();
        }
    }
    m_gpSilmAgentSvcContext->destroyEventList();
}

// ---- table -------------------------------------------------------------------------
SilmAgentSvcEventQueue* SilmQueueTable::agentQueue(const sCommonContextId& call, uceModelID_t side)
{
    auto it = agentQueues().find(keyOf(call, side));
    return it == agentQueues().end() ? nullptr : it->second.get();
}
SilmAgentSvcEventQueue* SilmQueueTable::createAgentQueue(const sCommonContextId& call, uceModelID_t side)
{
    auto& slot = agentQueues()[keyOf(call, side)];
    if (!slot) slot = std::make_unique<SilmAgentSvcEventQueue>();
    return slot.get();
}
void SilmQueueTable::eraseAgentQueue(const sCommonContextId& call, uceModelID_t side)
{
    agentQueues().erase(keyOf(call, side));
}
cSilmCallEventList* SilmQueueTable::callList(const sCommonContextId& call, uceModelID_t model)
{
    auto it = callLists().find(keyOf(call, model));
    return it == callLists().end() ? nullptr : it->second.get();
}
cSilmCallEventList* SilmQueueTable::createCallList(const sCommonContextId& call, uceModelID_t model)
{
    auto& slot = callLists()[keyOf(call, model)];
    if (!slot) slot = std::make_unique<cSilmCallEventList>();
    return slot.get();
}
void SilmQueueTable::eraseCallList(const sCommonContextId& call, uceModelID_t model)
{
    callLists().erase(keyOf(call, model));
}
int SilmQueueTable::eraseCall(const sCommonContextId& call)
{
    int freed = 0;
    auto sameCall = [&call](const sKey& k) {
        return std::memcmp(k.name, call.contextName, sizeof k.name) == 0 && k.type == call.contextType;
    };
    for (auto it = agentQueues().begin(); it != agentQueues().end();)
        if (sameCall(it->first)) { it = agentQueues().erase(it); ++freed; } else ++it;
    for (auto it = callLists().begin(); it != callLists().end();)
        if (sameCall(it->first)) { it = callLists().erase(it); ++freed; } else ++it;
    return freed;
}
int SilmQueueTable::size()
{
    return static_cast<int>(agentQueues().size() + callLists().size());
}
}  // namespace silmService
