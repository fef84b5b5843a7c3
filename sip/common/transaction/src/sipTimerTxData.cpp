// The transaction table of the store: set-up, filing with its recovery from
// a full table, look-up, removal and the table audit.
#include "OpLog.h"
#include "OpTime.h"
#include "sipCmnControl.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

// Fills, searches and empties the transaction table kept in the store behind pSipTimerTxData. An
// insert that finds the table full audits it and tries again, with a forced audit once the table
// has stayed full long enough. Look-ups by key return either the transaction or its owner's thread
// number, read under the table lock. A removal and a re-initialisation both move the per-thread
// unfiled marks, so an owner thread can tell that a transaction handed to it earlier must be
// looked up again. Start-up has to publish the store first; until then the free functions here
// return -1.
#define SIPTX_SRC "sipTimerTxData"

namespace
{
// A table full for this long is reset by a forced audit.
constexpr int32_t FULL_RESET_SECONDS = 40;
// Audits without force closer together than this are skipped.
constexpr int32_t AUDIT_MIN_INTERVAL = 10;
} // namespace

int freeTransaction(const char* key, bool locked)
{
    return pSipTimerTxData != nullptr ? pSipTimerTxData->freeTransactionByKey(key, locked) : -1;
}

// The pointer is published only after init(), so nobody reaches a half-built store through it. No
// lock guards the test and the creation: the first call must finish before another thread makes
// one.
cSipTimerTxData* sipTxStartStore()
{
    static cSipTimerTxData* s_store = nullptr;
    if (s_store == nullptr)
    {
        s_store = new cSipTimerTxData();
        s_store->init();
    }
    pSipTimerTxData = s_store;
    return s_store;
}

// The result separates the cases: -1 means no audit was attempted, while 0 or more comes from the
// audit itself.
int sipTxHandleQueueMsg(int type)
{
    if (type != SIP_TX_AUDIT_QUEUE_MSG || pSipTimerTxData == nullptr)
        return -1;
    return pSipTimerTxData->cleanUpHashTable(true);
}

// Takes neither the free-list lock nor the table lock. lockAndInitTxList takes them around it, and
// sipTxStartStore calls it before the store is published.
void cSipTimerTxData::init()
{
    m_tx_table.useProcessLock();
    const int32_t max = sipCmnControl.m_maxTransactions;
    SIPTX_TRACE(SIP_TX_TRC_ERROR, "Transaction max tablesize=%d", max);
    // Re-initialisation forgets every filed transaction: the table restarts
    // empty with the same lock.
    m_tx_table.resetUnlocked();
    // The bound is inclusive because the array has 33 slots, the last shared by thread numbers
    // outside 0..31. Moving all of them makes stillFiledSince fail for marks read before the table
    // was emptied.
    for (int slot = 0; slot <= SIP_TIMER_THREADS; ++slot)
        noteUnfiled(slot);
    // A configured maximum of zero or less still asks for a table of one entry. A failure is only
    // reported; the timer lists are set up regardless.
    if (m_tx_table.init(static_cast<uint64_t>(max > 0 ? max : 1), true) == 0)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "Failed to create the SIP transaction table for this process");
        OpLogReport(SIPTX_SRC, __LINE__, 29, 1, 2298781, "Failed to create the SIP transaction table for this process");
    }
    initLists();
    m_fullSince = 0;
}

int cSipTimerTxData::lockAndInitTxList()
{
    if (::pthread_mutex_lock(&m_freeListLock) != 0)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "lockAndInitTxList: Failed to LOCK mutex. ");
        return 1;
    }
    // The outcome is remembered so that the table lock is released only if it was obtained.
    const bool tableLocked = m_tx_table.lockTable() == 0;
    init();
    if (tableLocked)
        m_tx_table.unlockTable();
    ::pthread_mutex_unlock(&m_freeListLock);
    return 0;
}

int cSipTimerTxData::insertTransactionList(cSipTransactionBase* tx)
{
    if (tx == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "insertTransactionList: Transaction Pointer is set to NULL. ");
        return 1;
    }
    // At most three tries: a full table leads to an ordinary audit after the first, possibly a
    // forced one after the second, and refusal after the third. Both locks are free again before
    // an audit starts, since the audit takes the table lock itself.
    for (int attempt = 1;; ++attempt)
    {
        // The free-list lock keeps a re-initialisation (lockAndInitTxList)
        // out of the whole insert, the table's state read before its lock
        // included.
        if (::pthread_mutex_lock(&m_freeListLock) != 0)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "insertTransactionList: Failed to LOCK mutex. ");
            return 1;
        }
        const int rc = m_tx_table.ulSipHashInsert(tx);
        ::pthread_mutex_unlock(&m_freeListLock);
        if (rc == SIP_HASH_STORED)
        {
            m_fullSince = 0;
            SIPTX_TRACE(SIP_TX_TRC_INFO, "insertTransactionList: Successfully inserted TXn with key = %s", tx->m_key.c_str());
            return 0;
        }
        // An audit is no remedy for a duplicate, so it is refused at once and the entry already
        // filed stays. Any result other than stored or duplicate is handled as a full table.
        if (rc == SIP_HASH_DUPLICATE)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "insertTransactionList: Duplicate Entry found for key [%s], attempt=%d.",
                        tx->m_key.c_str(), attempt);
            return 1;
        }
        const int32_t now = static_cast<int32_t>(wibTime());
        // Marks the start of the full spell, with 0 meaning none. It outlives this call and is
        // cleared by a stored insert or by init().
        if (m_fullSince == 0)
            m_fullSince = now;
        if (attempt == 1)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "Transaction Hash Table full, attempt=%d, auditing the table.", attempt);
            cleanUpHashTable(false);
        }
        else if (attempt == 2)
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR,
                        "Transaction Hash Table full, attempt=%d, currentTime=%d, failureStartTime=%d, diff=%d",
                        attempt, now, m_fullSince, now - m_fullSince);
            // With the first refusal at 1000 and nothing stored since, an insert at 1039 merely
            // tries once more, while one at 1040 reaches the 40 seconds and forces the audit.
            if (now - m_fullSince >= FULL_RESET_SECONDS)
            {
                SIPTX_TRACE(SIP_TX_TRC_ERROR, "Resetting transaction table...");
                cleanUpHashTable(true);
            }
        }
        else
        {
            SIPTX_TRACE(SIP_TX_TRC_ERROR, "Transaction Hash Table full, attempt=%d, transaction cannot be allocated.",
                        attempt);
            return 1;
        }
    }
}

cSipTransactionBase* cSipTimerTxData::findTransactionByKey(const char* key, int* rc)
{
    // Preset to failure so that the early returns need not touch it.
    if (rc != nullptr)
        *rc = -1;
    if (key == nullptr || *key == '\0')
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "ERROR: CallId passed is set to NULL ");
        return nullptr;
    }
    cSipTransactionBase* tx = m_tx_table.pSipHashFind(key);
    if (tx == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "INFO: Failed to find [%s] in m_tx_table hash table ", key);
        return nullptr;
    }
    SIPTX_TRACE(SIP_TX_TRC_INFO, "findTransactionByKey [%s] = %p", key, static_cast<void*>(tx));
    if (rc != nullptr)
        *rc = 0;
    // No lock or count protects the transaction after the return, so the pointer is dependable
    // only on its owner thread, where transactions are freed.
    return tx;
}

// A failed lock also gives -1, which the caller cannot tell from an unknown key.
int cSipTimerTxData::transactionThreadByKey(const char* key)
{
    if (key == nullptr || *key == '\0' || m_tx_table.lockTable() != 0)
        return -1;
    const cSipTransactionBase* tx = m_tx_table.findUnlocked(key);
    const int thread = tx != nullptr ? tx->m_threadId : -1;
    m_tx_table.unlockTable();
    return thread;
}

int cSipTimerTxData::transactionThreadByKey(const char* key, cSipTransactionBase*& tx, uint32_t& mark)
{
    tx = nullptr;
    mark = 0;
    if (key == nullptr || *key == '\0' || m_tx_table.lockTable() != 0)
        return -1;
    cSipTransactionBase* found = m_tx_table.findUnlocked(key);
    const int thread = found != nullptr ? found->m_threadId : -1;
    if (found != nullptr)
    {
        // Counted before the lock is released, so the owner cannot unfile the transaction between
        // the look-up and the count. The taker must count it down again.
        found->m_dispatched.fetch_add(1, std::memory_order_relaxed);
        tx = found;
        // The mark covers the whole thread, not this transaction. If it reads 7 and the owner then
        // unfiles a different transaction, it becomes 8 and stillFiledSince(thread, 7) is false,
        // which costs a look-up but never trusts a stale pointer.
        mark = m_unfiled[unfiledSlot(thread)].load(std::memory_order_relaxed);
    }
    m_tx_table.unlockTable();
    return thread;
}

// Unlinks the entry without destroying the transaction, which is why its thread number can still
// be read afterwards. With locked set, the table lock is neither taken nor released here.
int cSipTimerTxData::freeTransactionByKey(const char* key, bool locked)
{
    if (key == nullptr || *key == '\0')
        return -1;
    if (!locked && m_tx_table.lockTable() != 0)
        return -1;
    const cSipTransactionBase* tx = m_tx_table.size() > 0 ? m_tx_table.deleteUnlocked(key) : nullptr;
    // Must happen before the unlock, so that whoever reads a mark under the lock sees table and
    // mark in step.
    if (tx != nullptr)
        noteUnfiled(tx->m_threadId);
    if (!locked)
        m_tx_table.unlockTable();
    if (tx == nullptr)
    {
        SIPTX_TRACE(SIP_TX_TRC_ERROR, "Failed to delete TXn in m_tx_table for key[%s]", key);
        return -1;
    }
    return 0;
}

// Returns 0 when the audit is skipped, when the table lock fails and when nothing was freed.
int cSipTimerTxData::cleanUpHashTable(bool force)
{
    const int32_t last = sipCmnControl.getLastTxAuditTime();
    // With the last audit at 100, a call at 109 is skipped and one at 110 runs. Forced audits
    // record their time too, so they also delay the next ordinary one.
    if (!force && g_sip_time - last <= AUDIT_MIN_INTERVAL - 1)
    {
        SIPTX_TRACE(SIP_TX_TRC_INFO, "Txn audit skipped interval too short. count = %d",
                    static_cast<int>(m_tx_table.size()));
        return 0;
    }
    sipCmnControl.setLastTxAuditTime(g_sip_time);
    SIPTX_TRACE(SIP_TX_TRC_INFO, "Tx hash entry count = %d", static_cast<int>(m_tx_table.size()));
    sipCmnControl.updateClockTime();
    if (m_tx_table.lockTable() != 0)
        return 0;
    const int64_t now = sipCmnControl.getClockTime();
    int freed = 0;
    for (uint32_t b = 0; b < m_tx_table.tableSize(); ++b)
    {
        // Walk the chain; an entry that stays (another thread's transaction,
        // or not stale) is passed over, a freed one is replaced by its
        // successor.
        const cHashLL_entry<cSipTransactionBase>* e = m_tx_table.bucket(b).first;
        while (e != nullptr)
        {
            // Read before the free, because freeing the transaction can take this entry out of the
            // chain.
            const cHashLL_entry<cSipTransactionBase>* next = e->next;
            cSipTransactionBase* tx = e->datum;
            if (tx != nullptr && (force || tx->isStaleTransaction()))
            {
                if (!force && sipCmnControl.m_enableStaleTxnLog)
                {
                    SIPTX_TRACE(SIP_TX_TRC_ERROR,
                                "Transaction table audit: cleaning up stale transaction: key = %s, CSEQ = %s, create "
                                "time = %lld, current time = %lld",
                                tx->m_key.c_str(), tx->m_cseq, static_cast<long long>(tx->m_createTime),
                                static_cast<long long>(now));
                    OpLogReport(SIPTX_SRC, __LINE__, 3, 1, 2298779,
                                "Transaction table audit: cleaning up stale transaction: key = %s, CSEQ = %s, create "
                                "time = %lld, current time = %lld",
                                tx->m_key.c_str(), tx->m_cseq, static_cast<long long>(tx->m_createTime),
                                static_cast<long long>(now));
                }
                // free() returns nothing, so a shrinking table is the sign that the entry really
                // went. The true argument tells it that the table lock is already held.
                const uint32_t before = m_tx_table.size();
                tx->free(true);
                if (m_tx_table.size() < before)
                    ++freed;
            }
            e = next;
        }
    }
    // Read while the lock is still held, so the count matches the end of this walk.
    const int left = static_cast<int>(m_tx_table.size());
    m_tx_table.unlockTable();
    SIPTX_TRACE(SIP_TX_TRC_INFO, "Transaction table audit ended - entries freed=%d, entries left in the table=%d",
                freed, left);
    OpLogReport(SIPTX_SRC, __LINE__, 2, 1, 2298780,
                "Transaction table audit ended - entries freed=%d, entries left in the table=%d", freed, left);
    return freed;
}

// Index 5 empties the 15 lists of thread 5; -1 empties all 480. The lists have no lock, so no
// other thread may be using them meanwhile. Timers are unlinked, not deleted.
void cSipTimerTxData::cleanTimerQueue(int index)
{
    const int from = (index >= 0 && index < SIP_TIMER_THREADS) ? index : 0;
    const int to = (index >= 0 && index < SIP_TIMER_THREADS) ? index : SIP_TIMER_THREADS - 1;
    for (int i = from; i <= to; ++i)
        for (int t = 0; t < SIP_TIMER_TYPES; ++t)
        {
            cLinkedList<cSipTimer>& list = m_lists[i][t];
            const int count = list.count();
            SIPTX_TRACE(SIP_TX_TRC_INFO, "cSipTimerTxData:cleanTimerQueue Cleaning tid=%d timer Type=%d count_queue=%d",
                        i, t, count);
            // The count taken beforehand bounds the loop, so it ends even if the list never
            // reports itself empty.
            for (int n = 0; n < count; ++n)
            {
                cSipTimer* timer = list.front();
                if (timer == nullptr)
                    break;
                const int rc = removeTimer(i, t, timer, false);
                // For a damaged list removeTimer has already reset it, so stopping here leaves
                // nothing behind in it.
                if (rc < 0)
                {
                    SIPTX_TRACE(SIP_TX_TRC_ERROR, "ERROR:cSipTimer::clear REMOVE TIMER ERROR rc = %d", rc);
                    break;
                }
            }
            SIPTX_TRACE(SIP_TX_TRC_INFO, "INFO: After remove count_queue0 = %d", list.count());
        }
}
