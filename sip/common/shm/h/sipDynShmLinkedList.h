// Lists of pool elements in shared memory. A member carries its links
// (cDynShmListObject: prev, then next, both pool handles); the header
// (cDynShmLinkedList) lives inside a shared object and holds the count, the
// two ends and a name for its reports. Links are pool indexes, so a list
// means the same in every process and survives a restart with its owner.
//
// Handles resolve through cDynShmResolve<T>: by default the pool this
// process registered for T (cDynShmPoolOf<T>::set); a type kept elsewhere
// specialises the resolver.
//
// Inconsistencies are reported to the operator log and the operation
// refuses (remove) or rebuilds the list around the new element (addFront,
// addBack). Three of remove's checks are suspendable: after 5 reports they
// stay off until, more than 250 operations later, more than an hour has
// passed since they were switched off.
//
// Lists take no lock: whoever changes one relies on what serialises its
// owner object (for a call's objects, the call's process thread).
#pragma once

#include "sipDynShmPtr.h"

#include <cstdint>
#include <cstring>
#include <ctime>

template <typename T>
class cDynShm;

// The links of a list member; the pools set both to -1 when they hand an
// element out.
template <typename T>
struct cDynShmListObject
{
    cDynShmPtr prev;
    cDynShmPtr next;
};

// The pool of T in this process (set once at start by the process's pool
// set).
template <typename T>
struct cDynShmPoolOf
{
    static inline cDynShm<T>* s_pool = nullptr;
    static void set(cDynShm<T>* pool) { s_pool = pool; }
};

// Handle to address in this process; null for an empty handle or one that
// does not resolve.
template <typename T>
struct cDynShmResolve
{
    static T* get(const cDynShmPtr& h)
    {
        cDynShm<T>* pool = cDynShmPoolOf<T>::s_pool;
        return h.m_index < 0 || pool == nullptr ? nullptr : pool->GetClassPtr(h.m_index);
    }
    // Address to handle (index -1 when the address is not in the pool).
    static cDynShmPtr handleOf(const T* t)
    {
        cDynShmPtr h;
        cDynShm<T>* pool = cDynShmPoolOf<T>::s_pool;
        if (pool != nullptr && t != nullptr)
            h.m_index = pool->GetClassIndex(t);
        return h;
    }
};

// The dereference of a handle (null when empty or not resolving).
template <typename T>
T* dynShmDeref(const cDynShmPtr& h)
{
    return cDynShmResolve<T>::get(h);
}

// The list reports' view of time; tests replace it.
using tDynShmListClock = time_t (*)();
extern tDynShmListClock gDynShmListClock;

// The operator-log record of a list inconsistency (facility 29, severity 2,
// event 2565907).
// The operator-log event of a list's inconsistency reports; a list kind
// that the operator tells apart has its own (a specialisation).
template <typename T>
struct cDynShmListEvent
{
    static constexpr unsigned int value = 2565907;
};

void dynShmListReport(const char* name, int line, const char* function, const char* text, int count,
                      const void* p1, const void* p2, const void* p3, unsigned int eventId = 2565907);

template <typename T>
class cDynShmLinkedList
{
public:
    static constexpr int NAME_LEN = 32;
    static constexpr int MAX_REPORTS = 5;
    static constexpr int OPS_BEFORE_TIME_CHECK = 250;
    static constexpr time_t REPORTS_OFF_SECONDS = 3600;

    int32_t m_count;
    cDynShmPtr m_first;
    cDynShmPtr m_last;
    char m_name[NAME_LEN];
    bool m_reportsOff;
    int32_t m_reportCount;
    int64_t m_reportsOffSince;
    int32_t m_opsSinceCheck;

    // Empty, named (cut to 31 characters), reports on.
    void init(const char* name)
    {
        m_count = 0;
        m_first = cDynShmPtr{};
        m_last = cDynShmPtr{};
        std::memset(m_name, 0, sizeof(m_name));
        const char* text = name != nullptr ? name : "uninitialized";
        std::memcpy(m_name, text, strnlen(text, NAME_LEN - 1));
        m_reportsOff = false;
        m_reportCount = 0;
        m_reportsOffSince = 0;
        m_opsSinceCheck = 0;
    }

    int32_t count() const { return m_count; }
    T* first() const { return dynShmDeref<T>(m_first); }
    T* last() const { return dynShmDeref<T>(m_last); }
    static T* nextOf(const T* t) { return t == nullptr ? nullptr : dynShmDeref<T>(t->next); }

    void addFront(const cDynShmPtr& handle) { add(handle, true); }
    void addBack(const cDynShmPtr& handle) { add(handle, false); }

    // Takes the element out: the element, or null when a check failed (the
    // list is then unchanged, except that a count of 0 or below is reset).
    T* remove(T* t)
    {
        noteOperation();
        if (t == nullptr)
        {
            reportError(__LINE__, "remove", "element pointer is null", nullptr, nullptr, nullptr);
            return nullptr;
        }
        if (m_count <= 0)
        {
            reportError(__LINE__, "remove", "count is less than or equal to zero", nullptr, nullptr, nullptr);
            m_count = 0;
            m_first = cDynShmPtr{};
            m_last = cDynShmPtr{};
            return nullptr;
        }
        T* prev = dynShmDeref<T>(t->prev);
        T* next = dynShmDeref<T>(t->next);
        if (prev != nullptr)
        {
            T* back = dynShmDeref<T>(prev->next);
            if (back != t)
            {
                suspendableReport(__LINE__, "prev->next does not point to this element", t, prev, back);
                return nullptr;
            }
        }
        else if (first() != t)
        {
            suspendableReport(__LINE__, "first element in the list is not this element", t, first(), nullptr);
            return nullptr;
        }
        if (next != nullptr)
        {
            T* back = dynShmDeref<T>(next->prev);
            if (back != t)
            {
                suspendableReport(__LINE__, "next->prev does not point back to this element", t, back, nullptr);
                return nullptr;
            }
        }
        else if (last() != t)
        {
            reportError(__LINE__, "remove", "last element does not point to this element", t, last(), nullptr);
            return nullptr;
        }
        if (m_count == 1)
        {
            if (first() != t || last() != t)
            {
                reportError(__LINE__, "remove", "element to be removed does not match the only element in the list",
                            t, first(), last());
                return nullptr;
            }
            t->prev.m_index = -1;
            t->next.m_index = -1;
            m_first = cDynShmPtr{};
            m_last = cDynShmPtr{};
            m_count = 0;
            return t;
        }
        if (first() == t)
            m_first = t->next;
        if (last() == t)
            m_last = t->prev;
        if (prev != nullptr && prev != t)
            prev->next = t->next;
        if (next != nullptr && next != t)
            next->prev = t->prev;
        t->prev.m_index = -1;
        t->next.m_index = -1;
        --m_count;
        return t;
    }

    // Takes the first element off: null for an empty list. A negative
    // count, or a count above 1 whose first element has no successor, is
    // reported and the list emptied; nothing is handed out then.
    T* removeFront()
    {
        noteOperation();
        if (m_count < 0 || (m_count > 1 && first() != nullptr && nextOf(first()) == nullptr))
        {
            reportError(__LINE__, "removeFront",
                        m_count < 0 ? "count is less than zero" : "count > 1, but no next pointer in first node",
                        first(), last(), nullptr);
            m_count = 0;
            m_first = cDynShmPtr{};
            m_last = cDynShmPtr{};
            return nullptr;
        }
        T* head = first();
        if (m_count == 0 || head == nullptr)
            return nullptr;
        return remove(head);
    }

    void reportError(int line, const char* function, const char* text, const void* p1, const void* p2,
                     const void* p3) const
    {
        dynShmListReport(m_name, line, function, text, m_count, p1, p2, p3, cDynShmListEvent<T>::value);
    }

private:
    void add(const cDynShmPtr& handle, bool front)
    {
        noteOperation();
        const char* function = front ? "addFront" : "addBack";
        T* t = dynShmDeref<T>(handle);
        if (handle.m_index < 0 || t == nullptr)
        {
            reportError(__LINE__, function, "element pointer is null", nullptr, nullptr, nullptr);
            return;
        }
        if (m_count > 0)
        {
            T* head = first();
            T* tail = last();
            if (head != nullptr && tail != nullptr)
            {
                if (front)
                {
                    t->prev = cDynShmPtr{};
                    t->next = m_first;
                    head->prev = handle;
                    m_first = handle;
                }
                else
                {
                    t->prev = m_last;
                    t->next = cDynShmPtr{};
                    tail->next = handle;
                    m_last = handle;
                }
                ++m_count;
                return;
            }
            reportError(__LINE__, function, "invalid first/last pointer", t, head, tail);
        }
        else if (m_count < 0)
        {
            reportError(__LINE__, function, "count is less than zero", t, nullptr, nullptr);
        }
        m_count = 1;
        t->prev = cDynShmPtr{};
        t->next = cDynShmPtr{};
        m_first = handle;
        m_last = handle;
    }

    // While reports are off, every operation counts; past 250 the count
    // starts again and, an hour after they went off, they come back on.
    void noteOperation()
    {
        if (!m_reportsOff)
            return;
        if (++m_opsSinceCheck <= OPS_BEFORE_TIME_CHECK)
            return;
        m_opsSinceCheck = 0;
        if (gDynShmListClock() - static_cast<time_t>(m_reportsOffSince) > REPORTS_OFF_SECONDS)
        {
            m_reportsOff = false;
            m_reportCount = 0;
            m_reportsOffSince = 0;
        }
    }

    void suspendableReport(int line, const char* text, const void* p1, const void* p2, const void* p3)
    {
        if (m_reportsOff)
            return;
        if (m_reportCount >= MAX_REPORTS)
        {
            m_reportsOff = true;
            m_reportsOffSince = static_cast<int64_t>(gDynShmListClock());
            return;
        }
        ++m_reportCount;
        reportError(line, "remove", text, p1, p2, p3);
    }
};
