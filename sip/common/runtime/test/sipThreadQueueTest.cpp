// Inter-thread queue: order, high priority to head, full queue keeping the sender's data,
// forwarding, timed receive, pool restore, thresholds and fill level; a cross-thread hand-over.
#include "sipCmnControl.h"
#include "sipTestLog.h"
#include "sipThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
void* text(const char* s)
{
    return strdup(s);
}
const char* dataOf(quv_msg_block_t* b)
{
    return static_cast<const char*>(b->m_data);
}
} // namespace

TEST(ThreadQueue, HighPriorityGoesToHeadOthersInOrder)
{
    cQuvThrQueue q;
    q.initMsgQueues(10);
    ASSERT_EQ(q.SendMsg(1, text("first"), 6, false), SIPQ_SUCCESS);
    ASSERT_EQ(q.SendMsg(2, text("second"), 7, false), SIPQ_SUCCESS);
    ASSERT_EQ(q.SendHighPriorityMsg(3, text("third"), 6), SIPQ_SUCCESS);
    EXPECT_EQ(q.getQueueLength(), 3);
    const char* expected[] = {"third", "first", "second"};
    const uint32_t types[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        quv_msg_block_t* b = q.RecvMsg();
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(dataOf(b), expected[i]);
        EXPECT_EQ(b->m_msgType, types[i]);
        EXPECT_EQ(b->m_magic, QUV_MSG_BLOCK_MAGIC);
        EXPECT_NE(b->m_transId, 0u);
        cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
    }
    EXPECT_EQ(q.getQueueLength(), 0);
}

TEST(ThreadQueue, HighPriorityIntoEmptyQueueIsHeadAndTail)
{
    cQuvThrQueue q;
    q.initMsgQueues(4);
    ASSERT_EQ(q.SendHighPriorityMsg(7, text("only"), 5), SIPQ_SUCCESS);
    ASSERT_EQ(q.SendMsg(8, text("after"), 6), SIPQ_SUCCESS);  // appended behind it
    quv_msg_block_t* a = q.RecvMsg();
    quv_msg_block_t* b = q.RecvMsg();
    EXPECT_STREQ(dataOf(a), "only");
    EXPECT_STREQ(dataOf(b), "after");
    cQuvThrQueue::quvThrQueueFreeMsgBlock(a);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
}

TEST(ThreadQueue, FullQueueRefusesAndSenderKeepsData)
{
    cQuvThrQueue q;
    q.initMsgQueues(2);
    EXPECT_EQ(q.SendMsg(1, text("a"), 2), SIPQ_SUCCESS);
    EXPECT_EQ(q.SendMsg(1, text("b"), 2), SIPQ_SUCCESS);
    char mine[] = "still mine";
    EXPECT_EQ(q.SendMsg(1, mine, sizeof(mine)), SIPQ_FREE_LIST_ERR);
    EXPECT_EQ(q.SendHighPriorityMsg(1, mine, sizeof(mine)), SIPQ_FREE_LIST_ERR);
    EXPECT_STREQ(mine, "still mine");
    EXPECT_EQ(q.getQueueLength(), 2);
    // Internal sends find no node either, and nothing changes.
    quv_msg_block_t* extra = cQuvThrQueue::quvThrQueueAllocMsgBlock();
    EXPECT_EQ(q.SendInternalMsg(extra), SIPQ_FREE_LIST_ERR);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(extra);
    // A freed node is reused.
    cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
    EXPECT_EQ(q.SendMsg(1, text("c"), 2), SIPQ_SUCCESS);
    for (int i = 0; i < 2; ++i)
        cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
}

TEST(ThreadQueue, ForwardKeepsTypeAndIdAndLengthWhenZero)
{
    cQuvThrQueue q1, q2;
    q1.initMsgQueues(4);
    q2.initMsgQueues(1);
    ASSERT_EQ(q1.SendMsg(42, text("orig"), 5), SIPQ_SUCCESS);
    quv_msg_block_t* b = q1.RecvMsg();
    const uint32_t id = b->m_transId;
    void* other = text("new data");
    void* orig = b->m_data;  // forwarding with new data leaves the old data to the caller
    ASSERT_EQ(q2.ForwardMsg(b, other, 0), SIPQ_SUCCESS);
    std::free(orig);
    quv_msg_block_t* got = q2.RecvMsg();
    ASSERT_EQ(got, b);
    EXPECT_EQ(got->m_length, 5);
    EXPECT_EQ(got->m_msgType, 42u);
    EXPECT_EQ(got->m_transId, id);
    EXPECT_STREQ(dataOf(got), "new data");

    // A failed forward leaves the block as the caller gave it.
    ASSERT_EQ(q2.SendMsg(1, text("fill"), 5), SIPQ_SUCCESS);
    void* third = text("third");
    EXPECT_EQ(q2.ForwardHighPriorityMsg(got, third, 6), SIPQ_FREE_LIST_ERR);
    EXPECT_EQ(got->m_data, other);
    EXPECT_EQ(got->m_length, 5);
    std::free(third);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(got);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(q2.RecvMsg());
    // The first data was replaced by the forward; its owner frees it.
    EXPECT_EQ(q2.getQueueLength(), 0);
}

TEST(ThreadQueue, TimedReceiveOnEmptyQueueTimesOut)
{
    cQuvThrQueue q;
    q.initMsgQueues(2);
    timespec past{};
    clock_gettime(CLOCK_REALTIME, &past);
    past.tv_sec -= 1;
    int rc = 0;
    EXPECT_EQ(q.RecvMsg(past, rc), nullptr);
    EXPECT_EQ(rc, ETIMEDOUT);
    // A waiting message is handed out even when the deadline has passed.
    ASSERT_EQ(q.SendMsg(1, text("x"), 2), SIPQ_SUCCESS);
    quv_msg_block_t* b = q.RecvMsg(past, rc);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rc, 0);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
}

TEST(ThreadQueue, EmptyPoolOfEmptyQueueIsRestoredToConfiguredSize)
{
    cQuvThrQueue q;
    q.initMsgQueues(0);
    const int32_t saved = sipCmnControl.getMaxMsgQueueSize();
    sipCmnControl.setMaxMsgQueueSize(3);
    EXPECT_EQ(q.SendMsg(1, text("a"), 2), SIPQ_SUCCESS);
    EXPECT_EQ(q.SendMsg(1, text("b"), 2), SIPQ_SUCCESS);
    EXPECT_EQ(q.SendMsg(1, text("c"), 2), SIPQ_SUCCESS);
    char mine[] = "d";
    EXPECT_EQ(q.SendMsg(1, mine, 2), SIPQ_FREE_LIST_ERR);  // queue not empty: no restore
    sipCmnControl.setMaxMsgQueueSize(saved);
    for (int i = 0; i < 3; ++i)
        cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
}

TEST(ThreadQueue, ThresholdsAndFillLevel)
{
    cQuvThrQueue q;
    q.initMsgQueues(10000);
    EXPECT_EQ(gMIN_FREE_MEM_SIZE, 500);
    EXPECT_EQ(gQUEUE_10_PCT, 9000);
    EXPECT_EQ(gQUEUE_50_PCT, 5000);
    EXPECT_EQ(gQUEUE_90_PCT, 1000);

    cQuvThrQueue small;
    small.initMsgQueues(20);
    EXPECT_EQ(gMIN_FREE_MEM_SIZE, 1);
    EXPECT_EQ(small.getPcntQueueFull(), 0);
    struct sStep
    {
        int queued;
        int pct;
    };
    static char payload[] = "p";
    const sStep steps[] = {{1, 0}, {2, 10}, {9, 40}, {10, 50}, {18, 90}, {19, 90}, {20, 96}};
    int queued = 0;
    for (const auto& s : steps)
    {
        while (queued < s.queued)
        {
            ASSERT_EQ(small.SendMsg(1, payload, 1), SIPQ_SUCCESS);
            ++queued;
        }
        EXPECT_EQ(small.getPcntQueueFull(), s.pct) << s.queued << " queued";
    }
    EXPECT_TRUE(small.quvThrQueueMaxThreshold(20, 19));
    EXPECT_FALSE(small.quvThrQueueMaxThreshold(20, 20));
    while (small.getQueueLength() > 0)
        cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(small.RecvMsg());

    cQuvThrQueue none;
    EXPECT_EQ(none.getPcntQueueFull(), 0);
}

TEST(ThreadQueue, StatusTextsAndBlockHelpers)
{
    EXPECT_STREQ(sipqStatusStr(SIPQ_SUCCESS), "SIPQ_SUCCESS");
    EXPECT_STREQ(sipqStatusStr(SIPQ_RESERVE_ERR), "SIPQ_RESERVE_ERR");
    EXPECT_STREQ(sipqStatusStr(SIPQ_MUTEX_LOCK_ERR), "SIPQ_MUTEX_LOCK_ERR");
    EXPECT_STREQ(sipqStatusStr(SIPQ_FREE_LIST_ERR), "SIPQ_FREE_LIST_ERR");
    EXPECT_STREQ(sipqStatusStr(SIPQ_MSGBLK_ALLOC_ERR), "SIPQ_MSGBLK_ALLOC_ERR");
    EXPECT_STREQ(sipqStatusStr(static_cast<SIPQ_STATUS>(5)), "UNKNOWN");

    cQuvThrQueue::quvThrQueueFreeMsgBlock(nullptr);
    EXPECT_EQ(cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(nullptr), nullptr);
    quv_msg_block_t* b = cQuvThrQueue::quvThrQueueAllocMsgBlock();
    EXPECT_EQ(b->m_data, nullptr);
    EXPECT_EQ(b->m_length, 0);
    EXPECT_EQ(b->m_magic, QUV_MSG_BLOCK_MAGIC);
    char local[] = "x";
    b->m_data = local;
    EXPECT_EQ(cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(b), local);
    EXPECT_NE(cQuvThrQueue::getNextTransId(), 0u);
}

TEST(ThreadQueue, ManySendersOneReceiverLoseNothing)
{
    cQuvThrQueue q;
    q.initMsgQueues(64);
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::thread senders[kSenders];
    for (int s = 0; s < kSenders; ++s)
        senders[s] = std::thread([&q, s] {
            for (int i = 0; i < kEach; ++i)
            {
                auto* v = static_cast<int*>(std::malloc(sizeof(int)));
                *v = s * kEach + i;
                while (q.SendMsg(static_cast<uint32_t>(s), v, sizeof(int)) != SIPQ_SUCCESS)
                    std::this_thread::yield();  // full: the sender keeps v and retries
            }
        });
    std::vector<int> lastPerSender(kSenders, -1);
    long sum = 0;
    for (int n = 0; n < kSenders * kEach; ++n)
    {
        quv_msg_block_t* b = q.RecvMsg();
        const int v = *static_cast<int*>(b->m_data);
        const int s = static_cast<int>(b->m_msgType);
        EXPECT_GT(v, lastPerSender[s]);  // FIFO per sender
        lastPerSender[s] = v;
        sum += v;
        cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
    }
    for (auto& t : senders)
        t.join();
    const long total = kSenders * kEach;
    EXPECT_EQ(sum, total * (total - 1) / 2);
    EXPECT_EQ(q.getQueueLength(), 0);
}

// A process's threads may send to a queue while its pool is still being
// built (a heartbeat to the parse queue as soon as the monitor thread runs):
// such a send waits for the pool or is refused, and the pool comes out whole.
// A node list built beside a send loses nodes or links, which shows later
// as sends refused on a queue with room and as list reports.
TEST(ThreadQueue, APoolBuiltWhileAnotherThreadSendsComesOutWhole)
{
    cSipTestLog log;
    constexpr int kSize = 2048;
    for (int round = 0; round < 40; ++round)
    {
        cQuvThrQueue q;
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        std::atomic<int> passed{0};
        std::thread sender([&] {
            while (!stop.load())
            {
                started.store(true);
                if (q.SendMsg(7, nullptr, 0) == SIPQ_SUCCESS)
                {
                    cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
                    passed.fetch_add(1);
                }
            }
        });
        while (!started.load())
            std::this_thread::yield();
        q.initMsgQueues(kSize);
        // The sender goes on through the built pool for a while.
        while (passed.load() < kSize)
            std::this_thread::yield();
        stop.store(true);
        sender.join();
        // The whole pool holds: exactly its size is queued, no more.
        int queued = 0;
        while (queued <= kSize && q.SendMsg(1, nullptr, 0) == SIPQ_SUCCESS)
            ++queued;
        EXPECT_EQ(queued, kSize) << "round " << round;
        for (int i = 0; i < queued; ++i)
            cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
        if (queued != kSize)
            break;
    }
    EXPECT_EQ(log.count("inconsistency"), 0u) << (log.lines().empty() ? std::string() : log.lines().front());
}

namespace
{
// Waits (yielding, no fixed sleep) until `n` receivers sleep on the queue.
void waitForSleepers(cQuvThrQueue& q, int n)
{
    while (q.sleepers() != n)
        std::this_thread::yield();
}
} // namespace

// A receiver is woken only when it sleeps, and once for a whole burst: the
// sends that find it awake (or already woken) make no system call.
TEST(ThreadQueue, ASleepingReceiverIsWokenOncePerBurst)
{
    cQuvThrQueue q;
    q.initMsgQueues(64);
    constexpr int kBurst = 20;
    std::atomic<int> received{0};
    std::atomic<bool> release{false};
    std::thread receiver([&] {
        for (int n = 0; n < 2 * kBurst; ++n)
        {
            quv_msg_block_t* b = q.RecvMsg();
            cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
            // The first burst is taken on only once the test lets it go, so
            // that the receiver stays awake (busy) while it is sent.
            if (received.fetch_add(1) == 0)
                while (!release.load())
                    std::this_thread::yield();
        }
    });
    // Asleep on the empty queue: the first send wakes it, the others of the
    // burst find it woken.
    waitForSleepers(q, 1);
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(q.SendMsg(1, nullptr, 0), SIPQ_SUCCESS);
    EXPECT_EQ(q.wakeUps(), 1u);
    while (received.load() == 0)
        std::this_thread::yield();
    // Busy with the first message: a second burst wakes nobody.
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(q.SendMsg(2, nullptr, 0), SIPQ_SUCCESS);
    EXPECT_EQ(q.wakeUps(), 1u);
    release.store(true);
    receiver.join();
    EXPECT_EQ(received.load(), 2 * kBurst);
    EXPECT_EQ(q.getQueueLength(), 0);
    EXPECT_EQ(q.sleepers(), 0);
}

// Every way into the queue wakes a sleeping receiver: a send, a forward of a
// received block, an internal send; with and without a deadline, and a
// receiver that timed out is no longer counted as asleep.
TEST(ThreadQueue, EverySendWakesASleepingReceiver)
{
    enum eWay
    {
        SEND,
        SEND_HIGH,
        FORWARD,
        INTERNAL
    };
    for (const eWay way : {SEND, SEND_HIGH, FORWARD, INTERNAL})
        for (const bool timed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "way " << way << (timed ? " timed" : " untimed"));
            cQuvThrQueue q;
            q.initMsgQueues(4);
            quv_msg_block_t* got = nullptr;
            std::thread receiver([&] {
                if (!timed)
                {
                    got = q.RecvMsg();
                    return;
                }
                timespec deadline{};
                clock_gettime(CLOCK_REALTIME, &deadline);
                deadline.tv_sec += 120;  // far beyond any wait of the test
                int rc = -1;
                got = q.RecvMsg(deadline, rc);
                EXPECT_EQ(rc, 0);
            });
            waitForSleepers(q, 1);
            quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
            block->m_msgType = 9;
            switch (way)
            {
            case SEND: ASSERT_EQ(q.SendMsg(9, text("a"), 2), SIPQ_SUCCESS); break;
            case SEND_HIGH: ASSERT_EQ(q.SendHighPriorityMsg(9, text("a"), 2), SIPQ_SUCCESS); break;
            case FORWARD: ASSERT_EQ(q.ForwardMsg(block, text("a"), 2), SIPQ_SUCCESS); break;
            case INTERNAL:
                block->m_data = text("a");
                ASSERT_EQ(q.SendInternalMsg(block), SIPQ_SUCCESS);
                break;
            }
            if (way == SEND || way == SEND_HIGH)
                cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(block);
            receiver.join();
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->m_msgType, 9u);
            EXPECT_STREQ(dataOf(got), "a");
            cQuvThrQueue::quvThrQueueFreeMsgBlock(got);
            EXPECT_EQ(q.wakeUps(), 1u);
            EXPECT_EQ(q.sleepers(), 0);
        }
}

TEST(ThreadQueue, AReceiverThatTimedOutIsNotWoken)
{
    cQuvThrQueue q;
    q.initMsgQueues(4);
    timespec soon{};
    clock_gettime(CLOCK_REALTIME, &soon);
    soon.tv_nsec += 1000000;  // 1 ms: the wait really sleeps, then times out
    if (soon.tv_nsec >= 1000000000L)
    {
        soon.tv_sec += 1;
        soon.tv_nsec -= 1000000000L;
    }
    int rc = 0;
    EXPECT_EQ(q.RecvMsg(soon, rc), nullptr);
    EXPECT_EQ(rc, ETIMEDOUT);
    EXPECT_EQ(q.sleepers(), 0);
    ASSERT_EQ(q.SendMsg(1, nullptr, 0), SIPQ_SUCCESS);
    EXPECT_EQ(q.wakeUps(), 0u);
    // A malformed deadline is refused, not waited on without end.
    timespec bad{0, 2000000000L};
    cQuvThrQueue empty;
    empty.initMsgQueues(1);
    EXPECT_EQ(empty.RecvMsg(bad, rc), nullptr);
    EXPECT_EQ(rc, EINVAL);
    cQuvThrQueue::quvThrQueueFreeMsgBlock(q.RecvMsg());
}
