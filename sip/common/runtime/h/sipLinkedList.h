// cLinkedList: the intrusive doubly linked list of the SIP programs.
//
// The list never allocates: an element type T begins with its two links,
// `T* m_prev` then `T* m_next`, both null while the element is in no list.
// A list whose elements were made with new is emptied and its elements
// freed by deleteList.
// Every operation checks the list's invariants; a damaged list is reported
// to the operator log (event 0x272710), repaired where possible, and the
// operation degrades instead of crashing. After five counted reports the
// list is marked corrupt and stays silent about the counted kind until more
// than an hour has passed (noticed at a check every 252 operations).
//
// A list has no lock: its owner keeps it on one thread or holds its own lock.
#pragma once

#include "OpLog.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

// Wall-clock source of the corrupt period, in seconds. Tests replace it to
// move time without sleeping; it defaults to time(nullptr).
using tSipListClock = std::time_t (*)();
extern tSipListClock gSipListClock;

// Operator-log coordinates of a list report.
constexpr int SIP_LIST_LOG_FACILITY = 29;
constexpr int SIP_LIST_LOG_SEVERITY = 2;
constexpr unsigned SIP_LIST_LOG_EVENT = 0x272710;
// Counted reports made before the list goes silent, operations between two
// checks of the corrupt period, and the length of that period in seconds.
constexpr int SIP_LIST_MAX_REPORTS = 4;
constexpr int SIP_LIST_CHECK_EVERY = 250;
constexpr std::time_t SIP_LIST_CORRUPT_PERIOD = 3600;
// Longest list name kept.
constexpr int SIP_LIST_NAME_MAX = 31;

// Link base of a list element: an element type T derives from
// cListObject<T> (as its first base) to carry the two links the list needs.
template <typename T>
class cListObject
{
public:
    T* m_prev = nullptr;
    T* m_next = nullptr;
};

template <typename T>
class cLinkedList
{
public:
    int32_t m_count = 0;
    T* m_first = nullptr;
    T* m_last = nullptr;
    char m_name[33] = {};
    bool m_corrupt = false;
    int32_t m_reportCount = 0;
    std::time_t m_corruptTime = 0;
    int32_t m_checkCount = 0;

    cLinkedList() = default;
    explicit cLinkedList(const char* name) { setName(name); }

    // Keeps at most 31 characters; the last two bytes stay zero.
    void setName(const char* name)
    {
        std::memset(m_name, 0, sizeof(m_name));
        if (name == nullptr)
            return;
        // One bounded length and one copy, not a test and a store a character.
        std::memcpy(m_name, name, ::strnlen(name, SIP_LIST_NAME_MAX));
    }

    // Every member zero, the name set again (a list dropped after damage).
    void reset(const char* name)
    {
        m_count = 0;
        m_first = m_last = nullptr;
        m_corrupt = false;
        m_reportCount = 0;
        m_corruptTime = 0;
        m_checkCount = 0;
        setName(name);
    }

    int32_t count() const { return m_count; }
    T* front() const { return m_first; }
    T* back() const { return m_last; }
    const char* name() const { return m_name; }

    void addBack(T* e)
    {
        checkCorruptPeriod();
        if (e == nullptr)
        {
            report(425, "addBack", "element pointer is null", nullptr, nullptr, nullptr);
            return;
        }
        if (m_count > 0 && m_first != nullptr && m_last != nullptr)
        {
            e->m_next = nullptr;
            e->m_prev = m_last;
            m_last->m_next = e;
            ++m_count;
            m_last = e;
            return;
        }
        if (m_count < 0)
            report(432, "addBack", "count is less than zero", nullptr, nullptr, nullptr);
        else if (m_count > 0)
            report(436, "addBack", "invalid first/last pointer", e, m_first, m_last);
        // Rebuilt with the new element alone; earlier elements are dropped
        // from the list (not freed: the list owns nothing).
        m_count = 1;
        e->m_prev = e->m_next = nullptr;
        m_first = m_last = e;
    }

    void addFront(T* e)
    {
        checkCorruptPeriod();
        if (e == nullptr)
        {
            report(425, "addFront", "element pointer is null", nullptr, nullptr, nullptr);
            return;
        }
        if (m_count > 0 && m_first != nullptr && m_last != nullptr)
        {
            e->m_prev = nullptr;
            e->m_next = m_first;
            m_first->m_prev = e;
            ++m_count;
            m_first = e;
            return;
        }
        if (m_count < 0)
            report(432, "addFront", "count is less than zero", nullptr, nullptr, nullptr);
        else if (m_count > 0)
            report(436, "addFront", "invalid first/last pointer", e, m_first, m_last);
        m_count = 1;
        e->m_prev = e->m_next = nullptr;
        m_first = m_last = e;
    }

    T* removeFront()
    {
        checkCorruptPeriod();
        if (m_count <= 0)
        {
            if (m_count < 0)
                report(154, "removeFront", "count is less than zero", nullptr, nullptr, nullptr);
            clear();
            return nullptr;
        }
        T* e = m_first;
        if (m_count == 1)
        {
            m_first = m_last = nullptr;
        }
        else
        {
            T* n = (e != nullptr) ? e->m_next : nullptr;
            if (n == nullptr)
            {
                report(167, "removeFront", "count > 1, but no next pointer in first node", nullptr, nullptr,
                       nullptr);
                clear();
                return nullptr;
            }
            n->m_prev = nullptr;
            m_first = n;
        }
        if (e == nullptr)
        {
            // A count of one with no first element: nothing to hand out.
            clear();
            return nullptr;
        }
        e->m_prev = e->m_next = nullptr;
        --m_count;
        return e;
    }

    // Unlinks e when it is in the list (searched from the first element):
    // e, or null when absent (reported) or the links are inconsistent.
    T* removeIfPresent(T* e)
    {
        checkCorruptPeriod();
        if (e == nullptr)
        {
            report(352, "removeIfPresent", "element pointer is null", nullptr, nullptr, nullptr);
            return nullptr;
        }
        if (m_count < 1)
        {
            if (m_count < 0)
                report(359, "removeIfPresent", "count is less than zero", nullptr, nullptr, nullptr);
            clear();
            return nullptr;
        }
        T* p = m_first;
        for (int32_t i = 0; p != nullptr && p != e && i < m_count; ++i)
            p = p->m_next;
        if (p != e)
        {
            report(375, "removeIfPresent", "element does not exist", e, nullptr, nullptr);
            return nullptr;
        }
        return remove(e) ? e : nullptr;
    }

    bool remove(T* e)
    {
        checkCorruptPeriod();
        if (m_count <= 0)
        {
            if (m_count < 0)
                report(238, "remove", "count is less than of equal to zero", e, nullptr, nullptr);
            clear();
            return false;
        }
        if (e == nullptr)
            return false;
        T* p = e->m_prev;
        T* n = e->m_next;
        if (p != nullptr && p->m_next != e)
        {
            countedReport(256, "remove", "prev->next does not point to this element", e, p, p->m_next);
            return false;
        }
        if (p == nullptr && m_first != e)
        {
            report(276, "remove", "first element in the list is not this element", e, m_first, nullptr);
            return false;
        }
        if (n != nullptr && n->m_prev != e)
        {
            countedReport(293, "remove", "next->prev does not point back to this element", e, n, n->m_prev);
            return false;
        }
        if (n == nullptr && m_last != e)
        {
            report(313, "remove", "last element does not point to this element", e, m_last, nullptr);
            return false;
        }
        if (m_count == 1)
        {
            if (m_first != e || m_last != e)
            {
                report(324, "remove", "element to be removed does not match the only element in the list", e,
                       m_first, m_last);
                return false;
            }
            m_first = m_last = nullptr;
            m_count = 0;
        }
        else
        {
            if (e == m_first)
                m_first = n;
            if (e == m_last)
                m_last = p;
            if (p != nullptr)
                p->m_next = n;
            if (n != nullptr)
                n->m_prev = p;
            --m_count;
        }
        e->m_prev = e->m_next = nullptr;
        return true;
    }

    // Frees the elements of a list that owns them (each made with new):
    // every element from the first to the last by their links, whatever
    // the count says, then the list is empty. One operation of the list.
    void deleteList()
    {
        checkCorruptPeriod();
        T* e = m_first;
        while (e != nullptr)
        {
            T* next = e == m_last ? nullptr : e->m_next;
            delete e;
            e = next;
        }
        clear();
    }

private:
    void clear()
    {
        m_count = 0;
        m_first = m_last = nullptr;
    }

    void checkCorruptPeriod()
    {
        if (!m_corrupt)
            return;
        // The clock is read once the counter has passed the limit, the
        // counter going up at every other operation.
        if (m_checkCount <= SIP_LIST_CHECK_EVERY)
        {
            ++m_checkCount;
            return;
        }
        m_checkCount = 0;
        if (gSipListClock() - m_corruptTime > SIP_LIST_CORRUPT_PERIOD)
        {
            m_corrupt = false;
            m_corruptTime = 0;
            m_reportCount = 0;
        }
    }

    void report(int line, const char* op, const char* check, const void* p1, const void* p2, const void* p3)
    {
        OpLogReport("sipLinkedList.h", line, SIP_LIST_LOG_FACILITY, SIP_LIST_LOG_SEVERITY, SIP_LIST_LOG_EVENT,
                    "Linked list %s inconsistency at line %d, function %s: %s - current list count: %d, p1=%p, "
                    "p2=%p, p3=%p",
                    m_name, line, op, check, m_count, p1, p2, p3);
    }

    // Reports of the counted kind stop after five; the sixth marks the list
    // corrupt so that a list damaged beyond repair does not flood the log.
    void countedReport(int line, const char* op, const char* check, const void* p1, const void* p2, const void* p3)
    {
        if (m_corrupt)
            return;
        if (m_reportCount > SIP_LIST_MAX_REPORTS)
        {
            m_corrupt = true;
            m_corruptTime = gSipListClock();
            return;
        }
        ++m_reportCount;
        report(line, op, check, p1, p2, p3);
    }
};
