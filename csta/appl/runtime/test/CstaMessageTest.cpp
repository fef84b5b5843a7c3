// Stage messages, the work queue and the work thread.
#include "CstaQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
struct sCountedAttachment : cMessageAttachment
{
    explicit sCountedAttachment(int& deaths) : m_deaths(deaths) {}
    ~sCountedAttachment() override { ++m_deaths; }
    int& m_deaths;
};

struct sSignal
{
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void raise()
    {
        std::lock_guard<std::mutex> l(m);
        ++count;
        cv.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return count >= n; });
    }
};

struct sWork : cWork
{
    sWork(sSignal& s, std::thread::id& ran) : m_signal(s), m_ran(ran) {}
    void doWork() override
    {
        m_ran = std::this_thread::get_id();
        m_signal.raise();
    }
    sSignal& m_signal;
    std::thread::id& m_ran;
};

class cShortQueue : public cFIFOQueue
{
public:
    cShortQueue() : cFIFOQueue("TEST") { m_waitSlice = std::chrono::milliseconds(1); }
};
} // namespace

TEST(CstaMessage, IdsKeysAndCopiesOwnTheirPayloadOnce)
{
    cMessage a;
    cMessage b;
    EXPECT_GT(a.m_id, 0);
    EXPECT_EQ(b.m_id, a.m_id + 1);

    cMessage keyed(5, "12345678901234567");
    EXPECT_EQ(keyed.m_id, 5);
    EXPECT_STREQ(keyed.m_contextKey, "");
    cMessage ok(6, "1234567890123456");
    EXPECT_STREQ(ok.m_contextKey, "1234567890123456");

    int deaths = 0;
    {
        auto* src = new cMessage(7, "ctx");
        src->SetData(new allocatedBufferParameter(std::malloc(16), 16), 16);
        src->m_attachment = new sCountedAttachment(deaths);
        src->m_word1 = 9;
        cMessage copy(*src);
        EXPECT_EQ(src->m_parameter, nullptr);
        EXPECT_EQ(src->m_attachment, nullptr);
        EXPECT_NE(copy.m_parameter, nullptr);
        EXPECT_STREQ(copy.m_contextKey, "ctx");
        EXPECT_EQ(copy.m_word1, 9);
        EXPECT_NE(copy.m_id, 7);
        delete src;
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

// A message's wrapper is the one its wrapper parameter holds; a message with
// no parameter, a buffer or a holder of its own kind has none.
TEST(CstaMessage, TheWrapperIsFoundOnlyInAWrapperParameter)
{
    struct sOtherParameter : cMessageParameter
    {
    };
    cMessage none;
    EXPECT_EQ(WrapperOf(none), nullptr);
    cMessage buffer;
    buffer.SetData(new allocatedBufferParameter(std::malloc(8), 8), 8);
    EXPECT_EQ(WrapperOf(buffer), nullptr);
    cMessage other;
    other.SetData(new sOtherParameter, 0);
    EXPECT_EQ(WrapperOf(other), nullptr);
    auto* w = new tsMessageWrapper;
    cMessage wrapped;
    wrapped.SetData(new tsMessageWrapperParameter(w), sizeof *w);
    EXPECT_EQ(WrapperOf(wrapped), w);
    // The copy takes the parameter, and with it the wrapper.
    cMessage copy(wrapped);
    EXPECT_EQ(WrapperOf(wrapped), nullptr);
    EXPECT_EQ(WrapperOf(copy), w);
}

TEST(CstaMessage, TransactionIdsStayUniqueAcrossThreads)
{
    std::vector<int32_t> ids1, ids2;
    std::thread t([&] {
        for (int i = 0; i < 2000; ++i)
            ids1.push_back(cMessage::getTransactionId());
    });
    for (int i = 0; i < 2000; ++i)
        ids2.push_back(cMessage::getTransactionId());
    t.join();
    std::vector<int32_t> all(ids1);
    all.insert(all.end(), ids2.begin(), ids2.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(CstaQueue, WorkRunsOnTheWorkThreadAndQuitLeavesTheRestUnrun)
{
    cFIFOQueue queue("WORK QUEUE");
    cWorkThread thread("WORK THREAD");
    ASSERT_TRUE(thread.start(&queue, nullptr));
    EXPECT_FALSE(thread.start(&queue, nullptr));
    sSignal done;
    std::thread::id ran;
    queue.enqueue(new sWork(done, ran));
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_NE(ran, std::this_thread::get_id());
    // A message that is not a work item is destroyed without effect.
    queue.enqueue(new cMessage());
    queue.enqueue(nullptr);
    queue.enqueue(new sWork(done, ran));
    ASSERT_TRUE(done.waitFor(2));
    thread.stop();
    EXPECT_FALSE(thread.running());

    // Stopped: queued work is not run; a second start runs it.
    queue.enqueue(new sWork(done, ran));
    EXPECT_EQ(queue.size(), 1u);
    ASSERT_TRUE(thread.start(&queue, nullptr));
    ASSERT_TRUE(done.waitFor(3));
    thread.stop();
}

TEST(CstaQueue, AnEmptyQueueWakesAndWaitsAgain)
{
    cShortQueue queue;
    cMessage* got = nullptr;
    std::thread consumer([&] { got = queue.dequeue(); });
    while (queue.idleWakeups() < 3)
        std::this_thread::yield();
    auto* m = new cMessage();
    queue.enqueue(m);
    consumer.join();
    EXPECT_EQ(got, m);
    delete got;

    queue.enqueue(new cMessage());
    queue.quit();
    EXPECT_EQ(queue.dequeue(), nullptr);
    EXPECT_EQ(queue.size(), 1u);
}
