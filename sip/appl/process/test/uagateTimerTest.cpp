// The process-internal timer wheel served by hand (a moved clock): where
// time-outs land, when they fire, removal and the data hand-over, and a
// callback that adds a timer to the slot being served.
#include "sipThreadTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
std::vector<unsigned> gFired;

void record(unsigned value, unsigned, void* data)
{
    gFired.push_back(value);
    std::free(data);
}

// Serves slots until `value` fired; the number of slots served (-1: never
// within two revolutions).
int servesUntilFired(cQuvTimer& t, unsigned value)
{
    for (int n = 1; n <= 120; ++n)
    {
        t.serveSlot();
        for (unsigned v : gFired)
            if (v == value)
                return n;
    }
    return -1;
}
} // namespace

TEST(UagateTimer, TimeoutsLandInTheirSlotAndFireAfterTheirRevolutions)
{
    struct Case
    {
        uint32_t timeoutMs;
        uint32_t slot;
        int serves;
    };
    // From position 0 of a 60-slot wheel, slot n is served at tick n (slot 0
    // at tick 60): shorter time-outs wait up to one revolution.
    for (const Case& c : {Case{5000, 5, 5}, Case{90000, 30, 90}, Case{60000, 0, 60}, Case{400, 0, 60}})
    {
        cQuvTimer t(1000, false, false);
        ASSERT_EQ(t.slotCount(), 60u);
        gFired.clear();
        const uint32_t id = t.addTimer(c.timeoutMs, 7, std::malloc(4), record);
        EXPECT_EQ(id >> 16, c.slot) << c.timeoutMs;
        EXPECT_EQ(id & 0xFFFF, 1u) << c.timeoutMs;
        EXPECT_EQ(servesUntilFired(t, 7), c.serves) << c.timeoutMs;
    }
}

TEST(UagateTimer, RemovedTimersHandTheirDataBack)
{
    cQuvTimer t(1000, false, false);
    gFired.clear();
    int block = 0;
    const uint32_t first = t.addTimer(3000, 1, &block, record);
    const uint32_t second = t.addTimer(3000, 2, std::malloc(4), record);
    EXPECT_EQ(second & 0xFFFF, 2u);  // the next sequence number of the slot
    EXPECT_EQ(t.removeTimer(first, true), &block);
    EXPECT_EQ(t.removeTimer(first, true), nullptr);          // gone already
    EXPECT_EQ(t.removeTimer(60u << 16 | 1, true), nullptr);  // no such slot
    EXPECT_EQ(servesUntilFired(t, 2), 3);
    EXPECT_EQ(gFired, std::vector<unsigned>{2});
}

TEST(UagateTimer, CallbackMayAddATimerToTheSlotBeingServed)
{
    static cQuvTimer* wheel = nullptr;
    cQuvTimer t(1000, false, false);
    wheel = &t;
    gFired.clear();
    t.addTimer(0, 1, nullptr, [](unsigned value, unsigned, void*) {
        gFired.push_back(value);
        wheel->addTimer(0, 2, nullptr, record);  // lands in the slot being served
    });
    EXPECT_EQ(servesUntilFired(t, 1), 60);
    EXPECT_EQ(gFired, std::vector<unsigned>{1});
    EXPECT_EQ(servesUntilFired(t, 2), 60);  // one revolution later
}

TEST(UagateTimer, QueueModeSendsTheExpiry)
{
    cQuvTimer t(1000, true, false);
    int block = 0;
    const uint32_t id = t.addTimer(2000, 5100, &block);
    t.serveSlot();
    EXPECT_EQ(t.queue()->getQueueLength(), 0);
    t.serveSlot();
    ASSERT_EQ(t.queue()->getQueueLength(), 1);
    quv_msg_block_t* msg = t.queue()->RecvMsg();
    EXPECT_EQ(msg->m_msgType, 5100u);
    EXPECT_EQ(msg->m_data, &block);
    EXPECT_EQ(msg->m_length, id & 0xFFFF);
    cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(msg);
}

TEST(UagateTimer, TheThreadServesTheWheel)
{
    gFired.clear();
    static std::atomic<bool> fired{false};
    {
        cQuvTimer t(100);
        t.addTimer(100, 9, nullptr, [](unsigned, unsigned, void*) { fired = true; });
        for (int i = 0; i < 500 && !fired.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fired.load());
}

// Timers still pending when the service ends give their data back: with the
// release function their timer was given (a block made with new goes with
// its delete, its destructor run), else with free().
TEST(UagateTimer, PendingDataIsReleasedTheWayItsTimerWasGiven)
{
    struct sBlock
    {
        int* m_destroyed;
        ~sBlock() { ++*m_destroyed; }
    };
    static int destroyed = 0;
    destroyed = 0;
    {
        cQuvTimer t(1000, false, false);
        for (uint32_t timeout : {5000u, 5000u, 90000u})
            ASSERT_NE(t.addTimer(timeout, 1, new sBlock{&destroyed}, record,
                                 [](void* data) { delete static_cast<sBlock*>(data); }),
                      0u);
        ASSERT_NE(t.addTimer(7000, 2, std::malloc(16), record), 0u);
        t.serveSlot();
    }
    EXPECT_EQ(destroyed, 3);
}
