// SIP timers: durations, set and clear, and the expiry scan with its repair
// of damaged lists.
#include "sipTimer.h"

#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipEvent.h"
#include "sipTimerTxData.h"

#include <cstdio>
#include <sstream>

namespace
{
// Keeps SIP timers on lists, one per thread index and timer type, and turns due ones into events.
// set() works out an absolute expiry and hands the timer to the store behind pSipTimerTxData;
// clear() takes it off again; checkForExpiry() walks the calling thread's lists and delivers
// eTimerExpired to the handler. An m_expiry of 0 marks a timer that is not running, and the
// methods rely on that mark. Because the list is chosen by the caller's thread index, set, clear
// and scan of one timer belong on the same index.
const char* const SRC = "sipTimer";
} // namespace

// While this is null, set() only traces an error, clear() of a running timer returns -1 and the
// scan returns at once.
cSipTimerTxData* pSipTimerTxData = nullptr;

// Milliseconds, indexed by timer type. These values match T1 = 500, T2 = 4000 and T4 = 5000 and
// apply until initTimerDur() replaces them. The eVariable entry is not read by set(), which takes
// its ms argument instead.
int64_t cSipTimer::sm_timer_dur[cSipTimer::NUM_TYPES] = {500,  1000, 2000, 4000, 8000,  16000, 32000, 4000,
                                                           5000, 8000, 16000, 32000, 32000, 5000, 5000};

// Nulls the links without taking the timer off a list, so it must not be called on a timer that is
// still linked: its neighbours would go on pointing to it.
void cSipTimer::init()
{
    m_prev = m_next = nullptr;
    m_expiry = 0;
    m_type = eNotStarted;
    m_msgId = 176;
    m_msgIdx = 0;
    m_handler = nullptr;
    m_reroute = false;
}

// Affects only later set() calls, since a running timer holds an absolute expiry. Entries 0 to 6
// double from T1 and entries 9 to 14 stay fixed: with T1 = 1000, entry 6 becomes 64000 while entry
// 11 remains 32000.
void cSipTimer::initTimerDur()
{
    const int32_t t1 = sipCmnControl.getT1();
    const int32_t t2 = sipCmnControl.getT2();
    const int32_t t4 = sipCmnControl.getT4();
    // The multiples are 32-bit signed values, as the settings hold them, then
    // widened: a T1 too large for 64 x T1 wraps as 32-bit arithmetic does
    // (done unsigned, where wrapping is defined, and taken back as signed).
    for (int k = 0; k <= 6; ++k)
        sm_timer_dur[k] = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(t1) << k));
    sm_timer_dur[7] = t2;
    sm_timer_dur[8] = t4;
    sm_timer_dur[9] = 8000;
    sm_timer_dur[10] = 16000;
    sm_timer_dur[11] = 32000;
    sm_timer_dur[12] = 32000;
    sm_timer_dur[13] = 5000;
    sm_timer_dur[14] = 5000;
}

// Index 3 and type 7 give "cSipTimerList::tid03type07". The two digits are a minimum width, and
// snprintf cuts the name at 31 characters.
void cSipTimer::getTimerListName(std::string& out, int index, int type)
{
    char name[32];
    std::snprintf(name, sizeof(name), "cSipTimerList::tid%02dtype%02d", index, type);
    out = name;
}

void cSipTimer::set(eTimerType type, void* appTimerType, cSipEventHandler* handler, int ms)
{
    const unsigned long i = sipListThreadIndex();
    m_appTimerType = appTimerType;
    m_handler = handler;
    m_type = type;
    // Expiry is absolute: a 2000 ms timer set at 10000 expires at 12000. A scan at 11999 leaves
    // it, one at 12000 fires it.
    const int64_t now = sipCmnControl.getClockTime();
    const auto t = static_cast<uint32_t>(type);
    if (type == eVariable)
        m_expiry = now + ms;
    else if (t < NUM_TYPES)
        m_expiry = now + sm_timer_dur[t];
    else
        m_expiry = now;  // refused by the store below
    const int rc = (pSipTimerTxData != nullptr) ? pSipTimerTxData->addTimer(i, type, this) : -1;
    if (rc < 0)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                        "Thread(%d): cSipTimer::set ADD TIMER ERROR rc = %d, eTimerType = %d timerptr = %p",
                        static_cast<int>(i), rc, static_cast<int>(type), static_cast<void*>(this));
    cLinkedList<cSipTimer>* list = (pSipTimerTxData != nullptr) ? pSipTimerTxData->timerList(i, type) : nullptr;
    if (list != nullptr)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                        "Thread(%d): cSipTimer::set TIMER LIST AppTimerType = %d, eTimerType = %d, timerptr = %p, "
                        "list count = %d, front = %p, back = %p, Duration = %d",
                        static_cast<int>(i), static_cast<int>(reinterpret_cast<intptr_t>(appTimerType)),
                        static_cast<int>(type), static_cast<void*>(this), list->count(),
                        static_cast<void*>(list->front()), static_cast<void*>(list->back()),
                        static_cast<int>(m_expiry - now));
    else
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                        "Thread(%d): cSipTimer::set TIMER LIST IS NULL, AppTimerType = %d, timertype = %d, "
                        "timerptr = %p",
                        static_cast<int>(i), static_cast<int>(reinterpret_cast<intptr_t>(appTimerType)),
                        static_cast<int>(type), static_cast<void*>(this));
}

// Returns 0 when there is nothing to clear, -1 for an invalid type or a missing store, otherwise
// the store's result.
int cSipTimer::clear(bool tolerant)
{
    const int i = static_cast<int>(sipListThreadIndex());
    if (m_expiry == 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "INFO(%d): This timer has already been cleared", i);
        return 0;
    }
    // Zeroed before the type checks and the removal, so a second clear() returns 0 early even if
    // this one fails.
    m_expiry = 0;
    if (m_type == eNotStarted)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "INFO(%d): This timer was not started.", i);
        return 0;
    }
    // The unsigned comparison also catches negative type values, which become very large.
    if (static_cast<uint32_t>(m_type) > eNotStarted)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ERROR(%d): [%s:%d] cSipTimer::clear NOT CLEARING -- INVALID timertype = %d",
                        i, SRC, __LINE__, m_type);
        return -1;
    }
    cLinkedList<cSipTimer>* list =
        (pSipTimerTxData != nullptr) ? pSipTimerTxData->timerList(static_cast<unsigned long>(i), m_type) : nullptr;
    if (list != nullptr)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                        "cSipTimer::clear TIMER LIST  thread_idx = %d eTimerType = %d, timerptr = %p, list count = "
                        "%d, list front = %p, list back = %p",
                        i, m_type, static_cast<void*>(this), list->count(), static_cast<void*>(list->front()),
                        static_cast<void*>(list->back()));
    else
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                        "ERROR(%d): cSipTimer::clear TIMER LIST IS NULL, timertype = %d, timerptr = %p", i, m_type,
                        static_cast<void*>(this));
    const int rc = (pSipTimerTxData != nullptr) ? pSipTimerTxData->removeTimer(i, m_type, this, tolerant) : -1;
    if (rc < 0)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                        "ERROR(%d): cSipTimer::clear REMOVE TIMER ERROR rc = %d, eTimerType = %d timerptr = %p", i,
                        rc, m_type, static_cast<void*>(this));
    return rc;
}

// Only reads the timer; the same text goes to the trace and to the log report.
void cSipTimer::logInvalidExpiry(cSipTimer* timer)
{
    const int i = static_cast<int>(sipListThreadIndex());
    const int64_t now = sipCmnControl.getClockTime();
    std::ostringstream os;
    os << "current time (" << now << "), cSipTimer(" << static_cast<void*>(timer) << "): expiry ("
       << timer->m_expiry << "), timer type (" << timer->m_type << "), app timer type (" << timer->m_appTimerType
       << "), msg id (" << timer->m_msgId << "), msg idx (" << timer->m_msgIdx << "), evt hdlr ("
       << static_cast<void*>(timer->m_handler) << "), reroute (" << (timer->m_reroute ? 1 : 0) << ")\n"
       << "timer durations: ";
    for (int t = 0; t < NUM_TYPES; ++t)
        os << (t == 0 ? "" : ", ") << sm_timer_dur[t];
    const std::string text = os.str();
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SIP timer for thread idx (%d) found to have an invalid expiration value.\n%s",
                    i, text.c_str());
    OpLogReport("sipTimer", __LINE__, 29, 3, 0x270004,
                "SIP timer for thread idx (%d) found to have an invalid expiration value.\n%s", i, text.c_str());
}

void cSipTimer::checkForExpiry()
{
    const unsigned long i = sipListThreadIndex();
    const int idx = static_cast<int>(i);
    // Read once for the whole pass. A timer restarted by its handler with a positive duration
    // therefore lies beyond this time and waits for a later scan, provided the clock does not step
    // back.
    const int64_t now = sipCmnControl.getClockTime();
    const int64_t limit = now + MAX_AHEAD_MS;
    int expired = 0;
    // Timers fire type by type, so one of a lower type goes first even if another type's timer was
    // due earlier.
    for (int t = 0; t < NUM_TYPES; ++t)
    {
        cLinkedList<cSipTimer>* list = (pSipTimerTxData != nullptr) ? pSipTimerTxData->timerList(i, t) : nullptr;
        if (list == nullptr)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Timer List ptr is NULL.");
            return;
        }
        cSipTimer* timer = list->front();
        while (timer != nullptr)
        {
            // Fetched while the timer is still linked, because the removal below may change its
            // links.
            cSipTimer* next = timer->m_next;
            if (now < timer->m_expiry)
            {
                if (timer->m_expiry > limit)
                {
                    logInvalidExpiry(timer);
                    // Cleared after logging, so the report still shows the handler. The timer then
                    // falls through to the removal and is dropped without an event.
                    timer->m_handler = nullptr;
                    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                                    "INFO(%d:%d): cSipTimer::checkForExpiry invalid timer expiry found and logged.",
                                    idx, t);
                }
                else if (t != eVariable)
                {
                    break;  // ordered by expiry: nothing further is due
                }
                else
                {
                    // Variable timers have differing durations, so a later entry may be due before
                    // this one and the whole list must be walked.
                    timer = next;
                    continue;
                }
            }
            ++expired;
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                            "INFO(%d): cSipTimer::checkForExpiry idx=%d cnt=%d pList->count()=%d front()=%p "
                            "back()=%p timerptr=%p",
                            idx, t, expired, list->count(), static_cast<void*>(list->front()),
                            static_cast<void*>(list->back()), static_cast<void*>(timer));
            if (!list->remove(timer))
            {
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                                "The SIP timer list was reset because it was corrupted - thread=%d, idx=%d", idx, t);
                OpLogReport("sipTimer", __LINE__, 3, 1, 0x270003,
                            "The SIP timer list was reset because it was corrupted - thread=%d, idx=%d", idx, t);
                std::string name;
                getTimerListName(name, idx, t);
                list->reset(name.c_str());
                // Gives up on this type only; the outer loop carries on with the next one.
                break;
            }
            if (timer->m_handler != nullptr)
            {
                // Must precede the event, since the handler may free the timer or set it again. A
                // clear() from the handler then finds 0 and leaves the lists alone.
                timer->m_expiry = 0;
                generateAndProcessEvent(timer->m_handler, cSipEvent::eTimerExpired, timer, nullptr);
                // The handler may have freed its owner and with it other
                // timers of this list (next among them): scan again from
                // the front, where only timers still running remain.
                timer = list->front();
                continue;
            }
            timer = next;
        }
    }
}
