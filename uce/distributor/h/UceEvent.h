// Events of the call engine, the pool of call events, the model base, the
// queue of raised events and the handle through which a model raises an event.
// The service plug-ins use these classes (and compile the two templates for
// their own event classes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "cUceRWCallContext.h"

class UceDistributor;

constexpr uint32_t UCE_EVENT_DATA_SIZE = 9024;
constexpr int UCE_EVENT_POOL_SIZE = 32;
constexpr int UCE_MAX_EVENT_ID = 198;
// The CSTA side models, the only receivers of event 199 (EvUCECstaSendEventTimer).
constexpr int UCE_CSTA_A_MODEL_ID = 119;
constexpr int UCE_CSTA_B_MODEL_ID = 120;
constexpr int UCE_MAX_MODEL_ID = 511;

// The empty event data (all zero).
extern uint8_t null_edata[UCE_EVENT_DATA_SIZE];

class UceAbstractModel;

class UceEvent
{
public:
    UceEvent();
    UceEvent(eUceEventID id, uceModelID_t owner);
    virtual ~UceEvent();
    virtual void populate_from_ucemsg(const void* msg, unsigned int len);
    virtual void handle(UceAbstractModel* model, UceDistributor* distributor);
    virtual void initialize();

    eUceEventID get_event_id() const { return m_eventId; }
    uceModelID_t get_owner_model_id() const { return m_ownerModelId; }
    const sCommonContextId* get_associated_call_id() const { return &m_callId; }
    // Set once per use: only while the field is still 0.
    bool set_event_id(eUceEventID id);
    bool set_owner_model_id(uceModelID_t owner);
    void set_associated_call_id(const sCommonContextId& id) { m_callId = id; }

protected:
    eUceEventID m_eventId;
    uceModelID_t m_ownerModelId;
    sCommonContextId m_callId;
};

// A call event's data area reads as zero wherever its current user has not
// written. The area is 9 kB and most events carry a few bytes or none, so it
// is not cleared whole for every event: the event keeps how far it may have
// been written (the dirty extent) and clears that much when it ends (its
// destructor, or the pool's reset for events still held); a pool slot is
// therefore clear whenever it is free, and only storage outside the pool is
// cleared whole at construction. Writes through set_data, write_data and
// populate_from_ucemsg widen the extent by what they write; the writable
// get_data() may be written anywhere and widens it to the whole area.
class UceCallEvent : public UceEvent
{
public:
    UceCallEvent();
    UceCallEvent(eUceEventID id, uceModelID_t owner);
    ~UceCallEvent() override;
    void populate_from_ucemsg(const void* msg, unsigned int len) override;
    void handle(UceAbstractModel* model, UceDistributor* distributor) override;
    void initialize() override;

    // Call events come from the pool only: null when it is empty (the
    // new-expression then constructs nothing).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    // The pool's own slots are built in place.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // The data area for writing anywhere in it (the whole area is then
    // cleared when the event ends).
    uint8_t* get_data()
    {
        m_dirty = UCE_EVENT_DATA_SIZE;
        return m_data;
    }
    const uint8_t* get_data() const { return m_data; }
    // The data area for reading through a writable event: the extent is
    // left as it is (get_data() on a writable event widens it to the whole
    // area, which is then cleared whole when the event ends).
    const uint8_t* read_data() const { return m_data; }
    // Copies n bytes into the data area at offset (clipped to the area).
    void write_data(uint32_t offset, const void* src, uint32_t n)
    {
        if (offset >= UCE_EVENT_DATA_SIZE) return;
        if (n > UCE_EVENT_DATA_SIZE - offset) n = UCE_EVENT_DATA_SIZE - offset;
        std::memcpy(m_data + offset, src, n);
        widen(offset + n);
    }
    // A struct at the start of the data area, which need not be aligned for
    // it: copied out and back, never read in place.
    template <class T>
    T data_as() const
    {
        static_assert(sizeof(T) <= UCE_EVENT_DATA_SIZE);
        T value;
        std::memcpy(static_cast<void*>(&value), m_data, sizeof value);
        return value;
    }
    template <class T>
    void set_data(const T& value)
    {
        static_assert(sizeof(T) <= UCE_EVENT_DATA_SIZE);
        std::memcpy(m_data, static_cast<const void*>(&value), sizeof value);
        widen(sizeof value);
    }
    uint32_t get_capacity() const { return m_capacity; }
    uint32_t get_body_offset() const { return m_bodyOffset; }
    // How many leading bytes of the data area may be non-zero.
    uint32_t dirty_extent() const { return m_dirty; }

private:
    friend class cUceEventPool;
    void widen(uint32_t end)
    {
        if (end > m_dirty) m_dirty = end;
    }
    // Clears what this event may have written: the area is all zero again.
    void scrub()
    {
        std::memset(m_data, 0, m_dirty);
        m_dirty = 0;
    }

    uint8_t m_data[UCE_EVENT_DATA_SIZE];
    uint32_t m_capacity;
    uint32_t m_bodyOffset;
    uint32_t m_dirty = 0;
};

// The fixed pool of call events: an index free list, first in first out.
// The data area of a free slot is all zero (see UceCallEvent).
class cUceEventPool
{
public:
    cUceEventPool();
    ~cUceEventPool();
    void initialize();
    int32_t getfreecount() const { return m_freeCount; }
    UceCallEvent* getfreeElement();
    void reclaimElement(UceCallEvent* event);
    bool owns(const void* p) const;

private:
    UceCallEvent* slot(int i) { return reinterpret_cast<UceCallEvent*>(m_storage[i]); }

    int32_t m_freeCount;
    alignas(UceCallEvent) unsigned char m_storage[UCE_EVENT_POOL_SIZE][sizeof(UceCallEvent)];
    int16_t m_head;
    int16_t m_tail;
    int16_t m_next[UCE_EVENT_POOL_SIZE];
};
extern cUceEventPool GlobalPool;

// How often a model asked for an event while the pool was empty.
extern uint64_t g_uceEventPoolExhausted;

class UceAbstractModel
{
public:
    UceAbstractModel() : m_populated(0), m_modelId(0), m_priority(0) {}
    UceAbstractModel(uceModelID_t id, uceModelPrio_t prio) : m_populated(0), m_modelId(id), m_priority(prio) {}
    virtual ~UceAbstractModel();
    // 1 consumes the event (its processing ends).
    virtual int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor);
    virtual void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor);
    virtual void process(UceEvent* event, UceDistributor* distributor);
    virtual void initialize();
    virtual void reset_from_ctxt();

    uceModelID_t get_model_id() const { return m_modelId; }
    uceModelPrio_t get_model_prio() const { return m_priority; }
    bool is_populated() const { return m_populated != 0; }
    void set_populated(bool on) { m_populated = on ? 1 : 0; }

private:
    uint8_t m_populated;
    uceModelID_t m_modelId;
    uceModelPrio_t m_priority;
};

// First-in first-out queue of raised events. The nodes of popped events are
// kept for the next pushes (a message raises a few events and pops them all),
// so a steady flow of events allocates no nodes.
template <typename T>
class UceEventStack
{
public:
    UceEventStack() = default;
    ~UceEventStack()
    {
        initialize();
        while (m_spare != nullptr) {
            Node* next = m_spare->next;
            delete m_spare;
            m_spare = next;
        }
    }
    UceEventStack(const UceEventStack&) = delete;
    UceEventStack& operator=(const UceEventStack&) = delete;

    void reset()
    {
        m_head = m_tail = nullptr;
        m_count = 0;
    }
    bool push(T* item)
    {
        Node* n = m_spare;
        if (n != nullptr) {
            m_spare = n->next;
            *n = Node{item, nullptr};
        } else {
            n = new (std::nothrow) Node{item, nullptr};
            if (n == nullptr) return false;
        }
        if (m_tail == nullptr)
            m_head = n;
        else
            m_tail->next = n;
        m_tail = n;
        ++m_count;
        return true;
    }
    bool pop(T*& out)
    {
        if (m_head == nullptr) {
            out = nullptr;
            return false;
        }
        Node* n = m_head;
        out = n->item;
        m_head = n->next;
        if (n == m_tail)
            reset();
        else
            --m_count;
        n->next = m_spare;
        m_spare = n;
        return true;
    }
    int32_t element_count() const { return m_count; }
    // Deletes every queued item; returns how many it held.
    int32_t initialize()
    {
        int32_t items = 0;
        for (Node* n = m_head; n != nullptr;) {
            Node* next = n->next;
            delete n->item;
            ++items;
            n->next = m_spare;
            m_spare = n;
            n = next;
        }
        reset();
        return items;
    }

private:
    struct Node
    {
        T* item;
        Node* next;
    };
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    // Nodes of popped items, for the next pushes.
    Node* m_spare = nullptr;
};

namespace handle {
// The distributor's queue of raised events.
UceEventStack<UceEvent>* get_stack(UceDistributor* distributor);
}  // namespace handle

// Traces and counts a raise from an empty pool (shared by every handle).
void uceEventPoolEmpty(const char* where);

// Holds one event; raising it hands it to the distributor's queue.
template <typename T>
class UceEventHandle
{
public:
    UceEventHandle() : m_event(new T()), m_refs(1)
    {
        if (m_event == nullptr) {
            // The pool is empty: writes go to a spare that is never raised.
            uceEventPoolEmpty("UceEventHandle");
            static T* spare = nullptr;
            if (spare == nullptr) spare = static_cast<T*>(::operator new(sizeof(T)));
            m_event = new (static_cast<void*>(spare)) T;
            m_spare = true;
        }
    }
    ~UceEventHandle()
    {
        if (--m_refs < 1 && m_event != nullptr && !m_spare) delete m_event;
    }
    UceEventHandle(const UceEventHandle&) = delete;
    UceEventHandle& operator=(const UceEventHandle&) = delete;

    T* operator->() { return m_event; }
    T* get() { return m_event; }
    // 0 queued, 3 refused (an empty pool or a full queue).
    int raise_event_on_distr(UceDistributor* distributor)
    {
        if (m_spare) {
            uceEventPoolEmpty("raise_event_on_distr");
            return 3;
        }
        ++m_refs;
        UceEventStack<UceEvent>* stack = handle::get_stack(distributor);
        if (stack == nullptr || !stack->push(m_event)) {
            --m_refs;
            return 3;
        }
        return 0;
    }

private:
    T* m_event;
    int32_t m_refs;
    bool m_spare = false;
};
