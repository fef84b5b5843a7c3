// Events, the call-event pool and the model base.
#include "UceEvent.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "UceGlobals.h"
#include "UceTrace.h"

uint8_t null_edata[UCE_EVENT_DATA_SIZE] = {};
cUceEventPool GlobalPool;
uint64_t g_uceEventPoolExhausted = 0;

void uceEventPoolEmpty(const char* where)
{
    ++g_uceEventPoolExhausted;
    UCE_TRACE(UCE_TRC_MAIN, 2, "DIST<%d> %s: the event pool is empty, event dropped (%llu so far)", my_pid, where,
              static_cast<unsigned long long>(g_uceEventPoolExhausted));
}

// ---- UceEvent ----------------------------------------------------------------

UceEvent::UceEvent() : m_eventId(EvUCENull), m_ownerModelId(0) { std::memset(&m_callId, 0, sizeof m_callId); }

UceEvent::UceEvent(eUceEventID id, uceModelID_t owner) : m_eventId(id), m_ownerModelId(owner)
{
    std::memset(&m_callId, 0, sizeof m_callId);
}

UceEvent::~UceEvent() = default;

void UceEvent::populate_from_ucemsg(const void*, unsigned int) { m_callId = UceCurrCtxname; }

void UceEvent::handle(UceAbstractModel*, UceDistributor*) {}

void UceEvent::initialize()
{
    m_eventId = EvUCENull;
    m_ownerModelId = 0;
}

bool UceEvent::set_event_id(eUceEventID id)
{
    if (m_eventId != EvUCENull) return false;
    m_eventId = id;
    return true;
}

bool UceEvent::set_owner_model_id(uceModelID_t owner)
{
    if (m_ownerModelId != 0) return false;
    m_ownerModelId = owner;
    return true;
}

// ---- UceCallEvent --------------------------------------------------------------

// A free slot of the pool is clear already; any other storage is cleared.
UceCallEvent::UceCallEvent() : m_capacity(UCE_EVENT_DATA_SIZE), m_bodyOffset(sizeof(cUceBaseMsg))
{
    if (!GlobalPool.owns(this)) std::memset(m_data, 0, sizeof m_data);
}

UceCallEvent::UceCallEvent(eUceEventID id, uceModelID_t owner)
    : UceEvent(id, owner), m_capacity(UCE_EVENT_DATA_SIZE), m_bodyOffset(sizeof(cUceBaseMsg))
{
    if (!GlobalPool.owns(this)) std::memset(m_data, 0, sizeof m_data);
}

// Leaves the storage clear for the next event built there.
UceCallEvent::~UceCallEvent() { scrub(); }

void UceCallEvent::populate_from_ucemsg(const void* msg, unsigned int len)
{
    UceEvent::populate_from_ucemsg(msg, len);
    if (m_eventId <= EvUCESetupCommon || UceCurrentMsg == nullptr || len <= m_bodyOffset) return;
    const int32_t type = UceCurrentMsg->m_messageId;
    if (type != UCE_MSGTYPE_RELEASE && type != UCE_MSGTYPE_INFO_RESPONSE) return;
    uint32_t n = len - m_bodyOffset;
    if (n > m_capacity) n = m_capacity;
    // Never beyond the message actually received.
    if (UceCurrentMsglen > m_bodyOffset && n > UceCurrentMsglen - m_bodyOffset) n = UceCurrentMsglen - m_bodyOffset;
    write_data(0, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + m_bodyOffset, n);
}

void UceCallEvent::handle(UceAbstractModel*, UceDistributor*) {}

void UceCallEvent::initialize() { UceEvent::initialize(); }

void* UceCallEvent::operator new(std::size_t) noexcept { return GlobalPool.getfreeElement(); }

void UceCallEvent::operator delete(void* p) noexcept { GlobalPool.reclaimElement(static_cast<UceCallEvent*>(p)); }

// ---- cUceEventPool ----------------------------------------------------------------

cUceEventPool::cUceEventPool()
{
    // Clear storage and no slot in use: the slots are built clear.
    std::memset(m_storage, 0, sizeof m_storage);
    for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) m_next[i] = -1;
    for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) new (static_cast<void*>(m_storage[i])) UceCallEvent();
    initialize();
}

// The slots hold no resources, and a slot given back by delete has already
// been destroyed: the pool does not destroy its slots a second time.
cUceEventPool::~cUceEventPool() = default;

void cUceEventPool::initialize()
{
    // Every slot free: each is clear and the free list holds them all (its
    // order does not matter), so there is nothing to set back.
    if (m_freeCount == UCE_EVENT_POOL_SIZE) return;
    // Events still in use go back without their destructors: clear what they wrote.
    for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i)
        if (m_next[i] == -2) slot(i)->scrub();
    m_freeCount = UCE_EVENT_POOL_SIZE;
    m_head = 0;
    for (int i = 0; i < UCE_EVENT_POOL_SIZE - 1; ++i) m_next[i] = static_cast<int16_t>(i + 1);
    m_next[UCE_EVENT_POOL_SIZE - 1] = -1;
    m_tail = UCE_EVENT_POOL_SIZE - 1;
}

bool cUceEventPool::owns(const void* p) const
{
    // Compared as addresses: a pointer from outside the pool may not be
    // compared with, or offset from, the storage array as a pointer.
    const auto b = reinterpret_cast<std::uintptr_t>(p);
    const auto first = reinterpret_cast<std::uintptr_t>(&m_storage[0][0]);
    return b >= first && b - first < sizeof m_storage && (b - first) % sizeof(UceCallEvent) == 0;
}

UceCallEvent* cUceEventPool::getfreeElement()
{
    if (m_head < 0 || m_freeCount == 0) return nullptr;
    const int16_t i = m_head;
    m_head = m_next[i];
    m_next[i] = -2;
    if (--m_freeCount == 0) m_head = m_tail = -1;
    return slot(i);
}

void cUceEventPool::reclaimElement(UceCallEvent* event)
{
    if (event == nullptr || !owns(event)) return;
    const auto i = static_cast<int16_t>((reinterpret_cast<unsigned char*>(event) - m_storage[0]) / sizeof(UceCallEvent));
    if (m_freeCount == 0) {
        m_head = m_tail = i;
        m_next[i] = -1;
        m_freeCount = 1;
        return;
    }
    if (m_next[i] != -2) return;  // already free: a second delete does nothing
    m_next[m_tail] = i;
    m_next[i] = -1;
    m_tail = i;
    ++m_freeCount;
}

// ---- UceAbstractModel ----------------------------------------------------------------

UceAbstractModel::~UceAbstractModel() = default;
int UceAbstractModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*) { return 0; }
void UceAbstractModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor*) {}
void UceAbstractModel::process(UceEvent*, UceDistributor*) {}
void UceAbstractModel::initialize() { m_populated = 0; }
void UceAbstractModel::reset_from_ctxt() {}
