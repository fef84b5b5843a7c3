// cSipTimerTxData: the transaction library's store of SIP timer lists,
// 32 thread indices × 15 timer types, each a cLinkedList of cSipTimer named
// "cSipTimerList::tidNNtypeNN". Timers are appended at the back, so a list
// of a fixed-duration type stays ordered by expiry.
//
// The store is reached through pSipTimerTxData, which the process points at
// its store when it builds it (null until then).
#pragma once

#include "OpLog.h"
#include "sipLinkedList.h"
#include "sipTimer.h"

#include <string>

constexpr int SIP_TIMER_THREADS = 32;
constexpr int SIP_TIMER_TYPES = 15;

class cSipTimerTxData
{
public:
    cSipTimerTxData() { init(); }

    // Names every list and fills the duration table from the settings.
    void init()
    {
        std::string name;
        for (int i = 0; i < SIP_TIMER_THREADS; ++i)
            for (int t = 0; t < SIP_TIMER_TYPES; ++t)
            {
                cSipTimer::getTimerListName(name, i, t);
                m_lists[i][t].reset(name.c_str());
            }
        cSipTimer::initTimerDur();
    }

    // 0 appended; -1 index above 31, -2 type above 14, -3 null timer.
    int addTimer(unsigned long index, int type, cSipTimer* timer)
    {
        if (index >= SIP_TIMER_THREADS)
            return -1;
        if (type < 0 || type >= SIP_TIMER_TYPES)
            return -2;
        if (timer == nullptr)
            return -3;
        m_lists[index][type].addBack(timer);
        return 0;
    }

    // 0 unlinked; -1 bad index, -2 bad type, -3 null timer, -4 the list was
    // found damaged and cleared. The tolerant flag is accepted for the
    // callers' sake; every failure is reported either way.
    int removeTimer(int index, int type, cSipTimer* timer, bool tolerant)
    {
        (void)tolerant;
        if (index < 0 || index >= SIP_TIMER_THREADS)
            return reportBad(-1, index, type);
        if (type < 0 || type >= SIP_TIMER_TYPES)
            return reportBad(-2, index, type);
        if (timer == nullptr)
            return reportBad(-3, index, type);
        cLinkedList<cSipTimer>& list = m_lists[index][type];
        if (list.remove(timer))
            return 0;
        std::string name;
        cSipTimer::getTimerListName(name, index, type);
        list.reset(name.c_str());
        OpLogReport("sipTimerTxData.h", __LINE__, 3, 1, 0x270003,
                    "Transaction timer list is corrupted. Clearing the list to recover - thread=%d, idx=%d", index,
                    type);
        return -4;
    }

    // The list of (index, type), or null when either is out of range.
    cLinkedList<cSipTimer>* timerList(unsigned long index, int type)
    {
        if (index >= SIP_TIMER_THREADS || type < 0 || type >= SIP_TIMER_TYPES)
            return nullptr;
        return &m_lists[index][type];
    }

private:
    int reportBad(int rc, int index, int type)
    {
        OpLogReport("sipTimerTxData.h", __LINE__, 3, 1, 0x270003,
                    "Invalid timer removal rc=%d - thread=%d, idx=%d", rc, index, type);
        return rc;
    }

    cLinkedList<cSipTimer> m_lists[SIP_TIMER_THREADS][SIP_TIMER_TYPES];
};

extern cSipTimerTxData* pSipTimerTxData;
