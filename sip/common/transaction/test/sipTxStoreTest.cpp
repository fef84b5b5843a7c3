// The transaction object and store: keys and ids, the id map, staleness,
// the table (full, audit, reset), the free-list and thread rules, the
// dispatch of unlisted events, and creating, finding and freeing from four
// threads at once.
#include "OpTime.h"
#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"
#include "sipTxTestFixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace txtest;

namespace
{
class StoreTest : public TxFixture
{
protected:
    void TearDown() override
    {
        wibTimeSetTestClock(0);
        TxFixture::TearDown();
    }
    cSipTransactionBase* make(const std::string& callId, int type = SIP_TX_NONINV_SERVER)
    {
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId.c_str(), "z9hG4bKb", "options", 0);
        if (tx != nullptr)
            tx->m_txType = type;
        return tx;
    }
};
} // namespace

TEST_F(StoreTest, KeysIdsAndAccessors)
{
    const uint32_t firstId = static_cast<uint32_t>(sipCmnControl.m_transactionIdCounter.load());
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("ab:c@h", "z9hG4bK1", "invite", 0);
    ASSERT_NE(tx, nullptr);
    EXPECT_STREQ(tx->getKey(), "ab:c@h:z9hG4bK1:INVITE");
    EXPECT_STREQ(tx->m_method, "invite");
    EXPECT_EQ(tx->m_txId, firstId);
    EXPECT_EQ(static_cast<uint32_t>(sipCmnControl.m_transactionIdCounter.load()), firstId + 1);
    std::string key;
    EXPECT_TRUE(sipTxKeyOfId(static_cast<int>(tx->m_txId), key));
    EXPECT_EQ(key, tx->getKey());
    std::string callId = "untouched";
    tx->getCallId(callId);
    EXPECT_EQ(callId, "ab");  // text before the first colon
    EXPECT_EQ(tx->getViaPort(0), 5060);
    EXPECT_EQ(tx->getViaHost(0), nullptr);
    tx->setRemoteTarget(false, nullptr, "192.0.2.5", 0);
    EXPECT_EQ(tx->m_remoteTarget, "sip:192.0.2.5");
    tx->setRemoteTarget(true, "u", "h", 5061);
    EXPECT_EQ(tx->m_remoteTarget, "sips:u@h:5061");
    EXPECT_EQ(tx->handlerType(), 0);

    // A response parsed from the wire finds the transaction by getTxId.
    auto r = record(response(486, "Busy Here", "invite", "z9hG4bK1"));
    getTxId(r->pSipObject, key);
    EXPECT_EQ(key, "out-1@192.0.2.10:z9hG4bK1:INVITE");

    const int id = static_cast<int>(tx->m_txId);
    tx->free(false);
    EXPECT_FALSE(sipTxKeyOfId(id, key));
}

// The id map is sized for a busy node's live transactions by the first one
// filed, so that filing more never grows it under its mutex.
TEST_F(StoreTest, TheIdMapIsSizedOnceForABusyNode)
{
    cSipTransactionBase* first = make("sized@h");
    ASSERT_NE(first, nullptr);
    pthread_mutex_lock(&TxIndexMapMutex);
    const std::size_t sized = TxIndexMap.bucket_count();
    pthread_mutex_unlock(&TxIndexMapMutex);
    EXPECT_GE(sized, kTxIndexReserved);
    std::vector<cSipTransactionBase*> more;
    for (int i = 0; i < 200; ++i)
        if (cSipTransactionBase* tx = make("more" + std::to_string(i) + "@h"); tx != nullptr)
            more.push_back(tx);
    pthread_mutex_lock(&TxIndexMapMutex);
    EXPECT_EQ(TxIndexMap.bucket_count(), sized);
    pthread_mutex_unlock(&TxIndexMapMutex);
    for (cSipTransactionBase* tx : more)
        tx->free(false);
    first->free(false);
}

TEST_F(StoreTest, LongKeysAreCutAndCollide)
{
    const std::string longId(300, 'x');
    cSipTransactionBase* a = cSipTransactionBase::getNewTransaction(longId.c_str(), "b1", "INVITE", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::strlen(a->getKey()), 267u);
    EXPECT_EQ(cSipTransactionBase::getNewTransaction(longId.c_str(), "b2", "INVITE", 0), nullptr);
    std::string key;
    sipBuildTxKey("c", "b", std::string(150, 'm').c_str(), key);
    EXPECT_EQ(key.size(), 4u + 100u);
    a->free(false);
}

TEST_F(StoreTest, Staleness)
{
    cSipTransactionBase* tx = make("s1");
    ASSERT_NE(tx, nullptr);
    const int64_t t = tx->m_createTime;
    struct sCase
    {
        int state;
        int64_t after;
        bool stale;
    };
    for (const sCase& c : {sCase{SIP_TX_INIT, 32999, false}, sCase{SIP_TX_INIT, 33000, true},
                           sCase{SIP_TX_PROCEEDING, 33000, false}, sCase{SIP_TX_PROCEEDING, 96000, false},
                           sCase{SIP_TX_PROCEEDING, 96001, true}, sCase{SIP_TX_TERMINATED, 33000, true},
                           sCase{7, 33000, true}})
    {
        tx->m_state = c.state;
        sipCmnControl.setClockTime(t + c.after);
        EXPECT_EQ(tx->isStaleTransaction(), c.stale) << c.state << " " << c.after;
    }
    sipCmnControl.setClockTime(t);
    tx->free(false);
}

TEST_F(StoreTest, RemoveParentStartsTheFreeTimerOnlyWhenIdle)
{
    cSipTransactionBase* tx = make("rp");
    ASSERT_NE(tx, nullptr);
    tx->m_state = SIP_TX_COMPLETED;
    tx->m_parent.Set(&m_parent);
    tx->removeParent(true);
    EXPECT_EQ(tx->m_parent.Get(), nullptr);
    EXPECT_EQ(tx->timerB.m_expiry - now(), 32000);
    advance(32000, 1000);
    EXPECT_EQ(find(std::string("rp:z9hG4bKb:OPTIONS")), nullptr);
    EXPECT_TRUE(m_parent.got.empty());  // X without cancel isolation tells nobody

    cSipTransactionBase* unknown = make("rp2", SIP_TX_UNKNOWN);
    ASSERT_NE(unknown, nullptr);
    unknown->removeParent(true);
    EXPECT_EQ(unknown->timerB.m_expiry, 0);
    unknown->free(false);
}

TEST_F(StoreTest, UnlistedEventInEveryStateIsOnlyTraced)
{
    cSipTransactionBase* tx = make("ev");
    ASSERT_NE(tx, nullptr);
    for (int state = SIP_TX_INIT; state <= SIP_TX_CONFIRMED; ++state)
    {
        tx->m_state = state;
        cSipEvent e;
        e.m_eventId = 999;
        EXPECT_EQ(tx->process_event(e), 0) << state;
        EXPECT_EQ(tx->m_state, state);
        e.m_eventId = cSipEvent::eSend2XX;  // unlisted in Init, Calling, Completed, Terminated, Confirmed
        if (state != SIP_TX_TRYING && state != SIP_TX_PROCEEDING)
        {
            EXPECT_EQ(tx->process_event(e), 0) << state;
            EXPECT_EQ(tx->m_state, state);
        }
    }
    tx->m_state = SIP_TX_INIT;
    tx->free(false);
}

TEST_F(StoreTest, FullTableIsAuditedThenResetAfterFortySeconds)
{
    sipCmnControl.m_maxTransactions = 11;
    m_store->init();
    EXPECT_EQ(m_store->table().tableSize(), 11u);
    wibTimeSetTestClock(1000000);
    g_sip_time = 5000;
    sipCmnControl.setLastTxAuditTime(0);
    std::vector<cSipTransactionBase*> all;
    for (int i = 0; i < 11; ++i)
    {
        all.push_back(make("full" + std::to_string(i)));
        ASSERT_NE(all.back(), nullptr);
        all.back()->m_state = SIP_TX_PROCEEDING;
    }
    // Full, nothing stale: the audit frees nothing and the insert fails.
    EXPECT_EQ(make("more"), nullptr);
    EXPECT_EQ(m_store->fullSince(), 1000000);
    // Stale ones are freed by the audit of the next attempt (10 s later).
    sipCmnControl.setClockTime(now() + 96001);
    g_sip_time += 10;
    cSipTransactionBase* more = make("more");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(m_store->fullSince(), 0);
    EXPECT_EQ(m_store->table().size(), 1u);

    // Full again with fresh transactions: after 40 s of fullness the second
    // attempt resets the table with a forced audit.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(make("again" + std::to_string(i)), nullptr);
    EXPECT_EQ(make("late"), nullptr);
    wibTimeSetTestClock(1000000 + 40);
    cSipTransactionBase* late = make("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(m_store->table().size(), 1u);
    EXPECT_EQ(find("late:z9hG4bKb:OPTIONS"), late);
}

TEST_F(StoreTest, AuditsWithinNineSecondsAreSkipped)
{
    g_sip_time = 20000;
    sipCmnControl.setLastTxAuditTime(0);
    const int64_t start = now();
    cSipTransactionBase* tx = make("a1");
    ASSERT_NE(tx, nullptr);
    sipCmnControl.setClockTime(now() + 40000);  // Init and older than 33 s: stale
    EXPECT_EQ(m_store->cleanUpHashTable(false), 1);
    ASSERT_NE(make("a2"), nullptr);
    sipCmnControl.setClockTime(now() + 40000);
    g_sip_time += 9;
    EXPECT_EQ(m_store->cleanUpHashTable(false), 0);
    EXPECT_NE(find("a2:z9hG4bKb:OPTIONS"), nullptr);
    g_sip_time += 1;
    EXPECT_EQ(m_store->cleanUpHashTable(false), 1);
    // The audit does not move a clock the test holds.
    EXPECT_EQ(sipCmnControl.getClockTime(), start + 80000);
}

TEST_F(StoreTest, ForeignThreadCannotFreeAndAuditSparesOtherThreads)
{
    sipCmnControl.setMultiThreaded(true);
    const long self = static_cast<long>(sip_pthread_self());
    gFirstProcessThreadId = static_cast<int>(self);
    gMaxProcessQueues = 8;
    cSipTransactionBase* mine = make("mine");
    ASSERT_NE(mine, nullptr);
    cSipTransactionBase* theirs = nullptr;
    std::thread other([&] {
        // Registered after this thread: its own process-thread index.
        theirs = make("theirs");
    });
    other.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs->m_threadId, mine->m_threadId);
    theirs->free(false);  // not the owner: refused
    EXPECT_EQ(find("theirs:z9hG4bKb:OPTIONS"), theirs);
    EXPECT_EQ(m_store->cleanUpHashTable(true), 1);
    EXPECT_EQ(find("theirs:z9hG4bKb:OPTIONS"), theirs);
    EXPECT_EQ(find("mine:z9hG4bKb:OPTIONS"), nullptr);
    // Hand it back to this thread so that the fixture can release it.
    theirs->m_threadId = sipGetSelfThreadIdx();
    theirs->free(false);
    gMaxProcessQueues = 0;
    gFirstProcessThreadId = INT_MAX;
}

TEST_F(StoreTest, CreationFromANonProcessThreadIsRefused)
{
    sipCmnControl.setMultiThreaded(true);
    gFirstProcessThreadId = static_cast<int>(sip_pthread_self()) + 100;
    gMaxProcessQueues = 1;
    EXPECT_EQ(make("wrong"), nullptr);
    EXPECT_EQ(m_store->table().size(), 0u);
    gMaxProcessQueues = 0;
    gFirstProcessThreadId = INT_MAX;
}

TEST_F(StoreTest, FreeDropsEventsStillQueuedForTheTransaction)
{
    cSipTransactionBase* tx = make("q");
    ASSERT_NE(tx, nullptr);
    const long live = sipLiveEventCount();
    cParent other;
    generateEvent(tx, cSipEvent::eDeleteSelfRequest, nullptr);
    generateEvent(&other, cSipEvent::eTimerExpired, nullptr);
    generateEvent(tx, cSipEvent::eTimerExpired, nullptr);
    // A response to send: its message goes with the event.
    generateEvent(tx, cSipEvent::eSend4XX, new cSipMsg());
    cLinkedList<cSipEvent>* list = cSipEventLists::listOf(0);
    ASSERT_EQ(list->count(), 4);
    tx->free(false);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->front()->topHandler(), &other);
    EXPECT_EQ(sipLiveEventCount(), live + 1);
    // The other handler's event still comes, after the one given now.
    generateAndProcessEvent(&other, cSipEvent::eTxTimeout, nullptr);
    ASSERT_EQ(other.got.size(), 2u);
    EXPECT_EQ(other.got[0].id, cSipEvent::eTxTimeout);
    EXPECT_EQ(other.got[1].id, cSipEvent::eTimerExpired);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(sipLiveEventCount(), live);
}

TEST_F(StoreTest, DamagedTimerListIsClearedOrLeftOnSafeRemove)
{
    cSipTimer a, b;
    a.init();
    b.init();
    EXPECT_EQ(m_store->addTimer(0, 3, &a), 0);
    // b claims to be in the list but is not linked.
    b.m_prev = &a;
    EXPECT_EQ(m_store->removeTimer(0, 3, &b, true), -4);
    EXPECT_EQ(m_store->timerList(0, 3)->count(), 1);
    EXPECT_EQ(m_store->removeTimer(0, 3, &b, false), -4);
    EXPECT_EQ(m_store->timerList(0, 3)->count(), 0);
    EXPECT_EQ(m_store->timerList(32, 0), nullptr);
    EXPECT_EQ(m_store->timerList(0, 15), nullptr);
    EXPECT_EQ(m_store->addTimer(0, 15, &a), -2);
    int rc = 0;
    EXPECT_EQ(m_store->findTransactionByKey("", &rc), nullptr);
    EXPECT_EQ(rc, -1);
}

TEST_F(StoreTest, FourThreadsCreateFindAndFree)
{
    sipCmnControl.setMultiThreaded(true);
    gFirstProcessThreadId = 1;
    gMaxProcessQueues = SIP_MAX_THREADS;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i)
            {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(id.c_str(), "b", "BYE", 0);
                if (tx == nullptr)
                {
                    ++failures;
                    continue;
                }
                int rc = 0;
                if (pSipTimerTxData->findTransactionByKey((id + ":b:BYE").c_str(), &rc) != tx)
                    ++failures;
                tx->free(false);
                if (pSipTimerTxData->findTransactionByKey((id + ":b:BYE").c_str(), &rc) != nullptr)
                    ++failures;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(m_store->table().size(), 0u);
    gMaxProcessQueues = 0;
    gFirstProcessThreadId = INT_MAX;
}

// Another thread asks which thread owns a transaction while its owner frees
// it: the answer is read under the table's lock, so it is the owner's index
// or -1, never a freed object's memory (the sanitizer tree catches a read
// after the free).
TEST_F(StoreTest, AnOnlookerReadsTheOwnerWhileTheOwnerFrees)
{
    sipCmnControl.setMultiThreaded(true);
    gFirstProcessThreadId = 1;
    gMaxProcessQueues = SIP_MAX_THREADS;
    constexpr int kRounds = 2000;
    std::atomic<int> owner{-2};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, seen{0};
    std::thread onlooker([&] {
        while (!done.load())
        {
            const int thread = pSipTimerTxData->transactionThreadByKey("look:b:BYE");
            if (thread >= 0)
                ++seen;
            if (thread != -1 && thread != owner.load())
                ++wrong;
        }
    });
    std::thread ownerThread([&] {
        owner = sipGetSelfThreadIdx();
        for (int i = 0; i < kRounds; ++i)
        {
            cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("look", "b", "BYE", 0);
            if (tx == nullptr)
            {
                ++wrong;
                continue;
            }
            // Seen by the onlooker at least once before the last round ends.
            while (i == kRounds - 1 && seen.load() == 0)
                std::this_thread::yield();
            tx->free(false);
        }
        done = true;
    });
    ownerThread.join();
    onlooker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(pSipTimerTxData->transactionThreadByKey("look:b:BYE"), -1);
    EXPECT_EQ(pSipTimerTxData->transactionThreadByKey(""), -1);
    EXPECT_EQ(m_store->table().size(), 0u);
    gMaxProcessQueues = 0;
    gFirstProcessThreadId = INT_MAX;
}

// The owner's mark read with a transaction holds until a transaction of the
// same thread that was handed out is freed, or one is taken out of the
// table or forgotten; one never handed out that is freed, other threads'
// transactions and new ones filed leave it standing.
TEST_F(StoreTest, TheMarkFoundWithATransactionHoldsUntilOneOfItsThreadLeaves)
{
    enum eAct
    {
        NOTHING,
        ANOTHER_FILED,
        SAME_THREAD_FREED,
        SAME_THREAD_HANDED_OUT_FREED,
        SAME_THREAD_TAKEN_BY_KEY,
        TABLE_REINITIALISED,
        OTHER_THREAD_FREED,
        OTHER_THREAD_TAKEN_BY_KEY,
    };
    struct sCase
    {
        const char* name;
        eAct act;
        bool holds;
    };
    const sCase cases[] = {
        {"nothing", NOTHING, true},
        {"another transaction filed", ANOTHER_FILED, true},
        {"another of the thread freed, never handed out", SAME_THREAD_FREED, true},
        {"another of the thread freed after it was handed out", SAME_THREAD_HANDED_OUT_FREED, false},
        {"another of the thread taken out by key", SAME_THREAD_TAKEN_BY_KEY, false},
        {"the table re-initialised", TABLE_REINITIALISED, false},
        {"one of another thread freed after it was handed out", OTHER_THREAD_FREED, true},
        {"one of another thread taken out by key", OTHER_THREAD_TAKEN_BY_KEY, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipTransactionBase* tx = make("held");
        cSipTransactionBase* other = make("other");
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(other, nullptr);
        if (c.act == OTHER_THREAD_FREED || c.act == OTHER_THREAD_TAKEN_BY_KEY)
            other->m_threadId = tx->m_threadId + 1;
        cSipTransactionBase* found = nullptr;
        uint32_t mark = 0;
        ASSERT_EQ(m_store->transactionThreadByKey("held:z9hG4bKb:OPTIONS", found, mark), tx->m_threadId);
        ASSERT_EQ(found, tx);
        EXPECT_TRUE(m_store->stillFiledSince(tx->m_threadId, mark));
        bool otherFiled = true;
        switch (c.act)
        {
        case NOTHING:
            break;
        case ANOTHER_FILED:
            ASSERT_NE(make("later"), nullptr);
            break;
        case SAME_THREAD_HANDED_OUT_FREED:
        case OTHER_THREAD_FREED:
        {
            // Handed out to a dispatcher before it is freed.
            cSipTransactionBase* handed = nullptr;
            uint32_t otherMark = 0;
            ASSERT_EQ(m_store->transactionThreadByKey("other:z9hG4bKb:OPTIONS", handed, otherMark), other->m_threadId);
            ASSERT_EQ(handed, other);
            EXPECT_EQ(other->m_dispatched.load(), 1u);
        }
            [[fallthrough]];
        case SAME_THREAD_FREED:
            other->free(false);
            otherFiled = false;
            other = nullptr;
            break;
        case SAME_THREAD_TAKEN_BY_KEY:
        case OTHER_THREAD_TAKEN_BY_KEY:
            EXPECT_EQ(m_store->freeTransactionByKey("other:z9hG4bKb:OPTIONS", false), 0);
            otherFiled = false;
            break;
        case TABLE_REINITIALISED:
            EXPECT_EQ(m_store->lockAndInitTxList(), 0);
            otherFiled = false;
            break;
        }
        EXPECT_EQ(m_store->stillFiledSince(tx->m_threadId, mark), c.holds);
        // What left the table unfreed is freed by hand; the rest goes with
        // the audit.
        if (c.act == TABLE_REINITIALISED)
            tx->free(false);
        if (other != nullptr && !otherFiled)
        {
            other->m_threadId = tx->m_threadId;
            other->free(false);
        }
        m_store->cleanUpHashTable(true);
        ASSERT_EQ(m_store->table().size(), 0u);
    }
    cSipTransactionBase* found = reinterpret_cast<cSipTransactionBase*>(this);
    uint32_t mark = 7;
    EXPECT_EQ(m_store->transactionThreadByKey("held:z9hG4bKb:OPTIONS", found, mark), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(mark, 0u);
}

TEST_F(StoreTest, QueueMessage9201RunsAForcedAudit)
{
    ASSERT_NE(make("f1"), nullptr);
    ASSERT_NE(make("f2"), nullptr);
    EXPECT_EQ(sipTxHandleQueueMsg(9200), -1);
    EXPECT_EQ(m_store->table().size(), 2u);
    EXPECT_EQ(sipTxHandleQueueMsg(SIP_TX_AUDIT_QUEUE_MSG), 2);
    EXPECT_EQ(m_store->table().size(), 0u);
}
