// cSipTimerTxData: the transaction store of a process: the table of every
// filed transaction by key (shared by all threads, under its own locks) and
// the SIP timer lists, 32 thread indices × 15 timer types, each a
// cLinkedList of cSipTimer named "cSipTimerList::tidNNtypeNN". Timers are
// appended at the back, so a list of a fixed-duration type stays ordered by
// expiry. The lists belong to their threads and carry no lock.
//
// The timer-list operations are inline (the timers of the common library
// use them); the table operations are the transaction library's.
//
// Lock order: the free-list lock, then the table lock, then
// TxIndexMapMutex. The table and its locks are this process's own (no other
// process can reach them), so both locks are mutexes of the process.
//
// The store is reached through pSipTimerTxData, which the process points at
// its store when it builds it (null until then).
#pragma once

#include "OpLog.h"
#include "sipCmnTrace.h"
#include "sipHashTable.h"
#include "sipLinkedList.h"
#include "sipTimer.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

class cSipTransactionBase;

constexpr int SIP_TIMER_THREADS = 32;
constexpr int SIP_TIMER_TYPES = 15;
// Operator-log event ids of a timer removal that cannot be made: thread,
// type, null timer, and a list found damaged (cleared).
constexpr unsigned SIP_TX_TIMER_BAD_THREAD_ID = 2298775;
constexpr unsigned SIP_TX_TIMER_BAD_TYPE_ID = 2298776;
constexpr unsigned SIP_TX_TIMER_NULL_ID = 2298777;
constexpr unsigned SIP_TX_TIMER_LIST_CORRUPT_ID = 2298778;

class cSipTimerTxData
{
public:
    cSipTimerTxData() { initLists(); }
    cSipTimerTxData(const cSipTimerTxData&) = delete;
    cSipTimerTxData& operator=(const cSipTimerTxData&) = delete;

    // Sets the table's lock, creates the table for the configured number of
    // transactions, fills the duration table and empties every list.
    void init();
    // Free-list lock, table lock, init(), both released: 0, or 1 when the
    // first lock fails. Every filed transaction is forgotten, not freed.
    int lockAndInitTxList();
    // 0 filed, 1 refused (null, duplicate key, table full after the audits).
    int insertTransactionList(cSipTransactionBase* tx);
    // The transaction of the key, or null; rc 0 found, -1 otherwise.
    cSipTransactionBase* findTransactionByKey(const char* key, int* rc);
    // The process thread that owns the key's transaction, read under the
    // table's lock (another thread may free the transaction as soon as the
    // lock is let go: a transaction leaves the table under the lock before it
    // is freed); -1 when there is none.
    int transactionThreadByKey(const char* key);
    // As transactionThreadByKey, and also the transaction itself with its
    // owner's unfiled mark, read under the same lock, the transaction
    // counted as handed out (m_dispatched, which the taker counts down): the
    // owner thread may take it without a second look-up while the mark
    // holds (stillFiledSince). tx null, mark 0 when there is none.
    int transactionThreadByKey(const char* key, cSipTransactionBase*& tx, uint32_t& mark);
    // True while no transaction of the thread that was handed out has been
    // freed, and none of its transactions was taken out of the table or
    // forgotten, since its mark was read: a transaction of that thread found
    // with the mark is still filed under its key and not freed. Only its
    // owner thread may rely on it (a transaction is freed on its owner
    // thread only).
    bool stillFiledSince(int thread, uint32_t mark) const
    {
        return m_unfiled[unfiledSlot(thread)].load(std::memory_order_acquire) == mark;
    }
    // A transaction of the thread leaves the table (taken out, forgotten, or
    // freed while handed out): its thread's mark moves on. Called under the
    // table's lock.
    void noteUnfiled(int thread) { m_unfiled[unfiledSlot(thread)].fetch_add(1, std::memory_order_release); }
    // Removes the key's entry: 0, or -1. locked: the caller holds the table
    // lock.
    int freeTransactionByKey(const char* key, bool locked);
    // Table audit: frees this thread's stale transactions (all of this
    // thread's with force); the number freed.
    int cleanUpHashTable(bool force);
    // Empties the timer lists of one thread (every thread for an index
    // outside 0..31).
    void cleanTimerQueue(int index);

    cHashTable<cSipTransactionBase>& table() { return m_tx_table; }
    int32_t fullSince() const { return m_fullSince; }

    // Names every list and fills the duration table from the settings.
    void initLists()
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
        // Tested here: a call of the variadic trace costs its argument set-up
        // even when the line is off, and timers are set many times a call.
        if (sipCmnTraceOn(SIPCMN_TRC_INFO))
            sipCmnTrace(SIPCMN_TRC_INFO, "[%s_%d] cSipTimerTxData::addTimer added timer %p with thread_id=%d type=%d",
                        "sipTimerTxData.h", __LINE__, static_cast<void*>(timer), static_cast<int>(index), type);
        return 0;
    }

    // 0 unlinked; -1 bad index, -2 bad type, -3 null timer, -4 the list was
    // found damaged: cleared, or left untouched with tolerant (safe remove:
    // the caller is walking the table and must not disturb other lists'
    // owners).
    int removeTimer(int index, int type, cSipTimer* timer, bool tolerant)
    {
        if (sipCmnTraceOn(SIPCMN_TRC_INFO))
            sipCmnTrace(SIPCMN_TRC_INFO,
                        "[%s_%d] cSipTimerTxData::removeTimer timer[%p] tid[%d] tmr_tp[%d] safeRemove: %d",
                        "sipTimerTxData.h", __LINE__, static_cast<void*>(timer), index, type, tolerant ? 1 : 0);
        if (index < 0 || index >= SIP_TIMER_THREADS)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR,
                        "[%s_%d] Transaction timer %p cannot be removed because the thread id %d is invalid",
                        "sipTimerTxData.h", __LINE__, static_cast<void*>(timer), index);
            OpLogReport("sipTimerTxData.h", __LINE__, 29, 3, SIP_TX_TIMER_BAD_THREAD_ID,
                        "Transaction timer %p cannot be removed because the thread id %d is invalid",
                        static_cast<void*>(timer), index);
            return -1;
        }
        if (type < 0 || type >= SIP_TIMER_TYPES)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR,
                        "[%s_%d] Transaction timer %p cannot be removed because the timer type %d is invalid",
                        "sipTimerTxData.h", __LINE__, static_cast<void*>(timer), type);
            OpLogReport("sipTimerTxData.h", __LINE__, 29, 3, SIP_TX_TIMER_BAD_TYPE_ID,
                        "Transaction timer %p cannot be removed because the timer type %d is invalid",
                        static_cast<void*>(timer), type);
            return -2;
        }
        if (timer == nullptr)
        {
            sipCmnTrace(SIPCMN_TRC_ERROR,
                        "[%s_%d] Transaction timer type %d, from thread %d cannot be removed because it's a null "
                        "pointer",
                        "sipTimerTxData.h", __LINE__, type, index);
            OpLogReport("sipTimerTxData.h", __LINE__, 29, 3, SIP_TX_TIMER_NULL_ID,
                        "Transaction timer type %d, from thread %d cannot be removed because it's a null pointer",
                        type, index);
            return -3;
        }
        cLinkedList<cSipTimer>& list = m_lists[index][type];
        if (list.remove(timer))
            return 0;
        if (tolerant)
            return -4;
        sipCmnTrace(SIPCMN_TRC_ERROR,
                    "[%s_%d] Transaction timer list is corrupted. Clearing the list to recover - thread=%d, idx=%d",
                    "sipTimerTxData.h", __LINE__, index, type);
        OpLogReport("sipTimerTxData.h", __LINE__, 29, 3, SIP_TX_TIMER_LIST_CORRUPT_ID,
                    "Transaction timer list is corrupted. Clearing the list to recover - thread=%d, idx=%d", index,
                    type);
        std::string name;
        cSipTimer::getTimerListName(name, index, type);
        list.reset(name.c_str());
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
    // One slot per process thread, the last for any other thread number.
    static int unfiledSlot(int thread)
    {
        return thread >= 0 && thread < SIP_TIMER_THREADS ? thread : SIP_TIMER_THREADS;
    }

    pthread_mutex_t m_freeListLock = PTHREAD_MUTEX_INITIALIZER;
    // Per thread: how many of its transactions left the table.
    std::atomic<uint32_t> m_unfiled[SIP_TIMER_THREADS + 1] = {};
    cHashTable<cSipTransactionBase> m_tx_table;
    cLinkedList<cSipTimer> m_lists[SIP_TIMER_THREADS][SIP_TIMER_TYPES];
    int32_t m_fullSince = 0;
};

extern cSipTimerTxData* pSipTimerTxData;

// Removes the key's entry from the store behind pSipTimerTxData.
int freeTransaction(const char* key, bool locked);

// Start-up of a process that runs transactions: builds the store, sets it
// up and publishes it in pSipTimerTxData (once; later calls return it).
cSipTimerTxData* sipTxStartStore();
// Queue message of a process thread: a forced table audit for message 9201
// (the number of entries freed), -1 for any other message.
int sipTxHandleQueueMsg(int type);
