// The nap of a busy receiver: what its senders put meanwhile goes in
// without a doorbell and is taken at the nap's end; a receiver that sleeps
// the ordinary way is rung at once; a nap never passes the receive's own
// deadline; a nap of 0 sleeps as before. The test process sends to itself
// ("tester"), so that both the sender's view of the ring and the doorbell's
// counter (the receiver never reads it) can be looked at.
#include "VytTestSupport.h"

#include "../VytComProcess.h"
#include "../VytComWire.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vyt::test;
using namespace vyt::com;

namespace
{
constexpr int32_t TYPE_NAP = 8;
constexpr int LONG_NAP_US = 10000;   // the longest nap: room for the sends of a round

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The doorbell writes so far: its counter, which the receiver never reads,
// as the kernel shows it (reading the counter would take the wake-up away
// from the receiver's wait).
uint64_t bellCount()
{
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(receiverBell("tester")));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("eventfd-count:", 0) == 0)
            return std::stoull(line.substr(14), nullptr, 16);
    ADD_FAILURE() << "no count of the doorbell";
    return 0;
}

// The doorbell writes since the last call.
uint64_t takeBellWrites()
{
    static uint64_t last = 0;
    const uint64_t now = bellCount();
    const uint64_t since = now - last;
    last = now;
    return since;
}

class VytComNap : public cNodeFixture
{
protected:
    void SetUp() override
    {
        cNodeFixture::SetUp();
        m_napBefore = napMicros();
        // The ring and the liveness page of this process's connection to itself.
        for (int i = 0; i < 30000 && (!receiverSeenOpen("tester") || receiverBell("tester") < 0); ++i)
        {
            // The receiver hands the page back as it takes the ring over.
            ASSERT_EQ(sendText("tester", 7, "warm"), VytSuccess);
            ASSERT_EQ(receiveFor(30000, 7).rc, VytSuccess);
        }
        ASSERT_TRUE(receiverSeenOpen("tester"));
        ASSERT_GE(receiverBell("tester"), 0);
        while (receiveFor(0, 0).rc == VytSuccess)
        {
        }
    }
    void TearDown() override
    {
        stopReceiver();
        setNapMicros(m_napBefore);
        cNodeFixture::TearDown();
    }

    // A thread that receives for ever (VYT_COM_WAIT), as a program's
    // dispatcher does, and notes when each message came.
    struct sGot
    {
        std::string body;
        int64_t atNs;
    };
    void startReceiver()
    {
        m_receiver = std::thread([this] {
            std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
            for (;;)
            {
                VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
                if (VytComReceiveMessage(&msg, nullptr, VYT_COM_WAIT, 0, TYPE_NAP) != VytSuccess)
                    return;
                const int64_t at = nowNs();
                std::string body(buffer.data(), static_cast<size_t>(msg.length));
                if (body == "stop")
                    return;
                std::lock_guard lock(m_mutex);
                m_got.push_back({std::move(body), at});
            }
        });
    }
    void stopReceiver()
    {
        if (!m_receiver.joinable())
            return;
        sendText("tester", TYPE_NAP, "stop");
        m_receiver.join();
    }
    size_t gotCount()
    {
        std::lock_guard lock(m_mutex);
        return m_got.size();
    }
    bool waitGot(size_t count)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (gotCount() < count && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        return gotCount() >= count;
    }
    // Waits until the receiver sleeps as its ring says: the time it wakes by
    // (> 0, a nap) or 0 (until its doorbell); -1 when it never sleeps.
    // wantNap: returns at the first nap seen, else at the ordinary sleep.
    static int64_t waitAsleep(bool wantNap, bool* napSeen = nullptr)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp)
        {
            const int64_t wakeBy = receiverWakesBy("tester");
            if (wakeBy > 0 && napSeen != nullptr)
                *napSeen = true;
            if (wakeBy == 0 || (wakeBy > 0 && wantNap))
                return wakeBy;
            std::this_thread::yield();
        }
        return -1;
    }

    // Makes the receiver busy with one message and waits until it sleeps:
    // the time its nap ends (> 0, the doorbell writes so far then taken), 0
    // when it slept without a nap, -1 when the message never came or the
    // receiver never slept.
    int64_t primeAndWaitForNap(size_t& expected)
    {
        if (sendText("tester", TYPE_NAP, "prime") != VytSuccess || !waitGot(++expected))
            return -1;
        const int64_t wakeBy = waitAsleep(true);
        if (wakeBy > 0)
            takeBellWrites();
        return wakeBy;
    }

    int m_napBefore = 0;
    std::thread m_receiver;
    std::mutex m_mutex;
    std::vector<sGot> m_got;
};

// A busy receiver naps: messages sent during its nap go into the ring with
// no doorbell write, and the receiver takes every one of them once the nap
// ends (no sooner: nothing woke it). A request, whose sender waits for the
// answer, still rings. A round whose sends did not all end before the nap
// did (a busy machine) proves nothing and is made again.
TEST_F(VytComNap, ABusyReceiversMessagesGoInWithoutADoorbellAndComeAtTheNapsEnd)
{
    setNapMicros(LONG_NAP_US);
    startReceiver();
    constexpr int BURST = 5;
    bool proven = false;
    size_t expected = 0;
    for (int round = 0; round < 100 && !proven; ++round)
    {
        const int64_t wakeBy = primeAndWaitForNap(expected);
        ASSERT_GE(wakeBy, 0);
        if (wakeBy == 0)
            continue;   // the nap ended before it was seen
        for (int i = 0; i < BURST; ++i)
            ASSERT_EQ(sendText("tester", TYPE_NAP, "n" + std::to_string(i)), VytSuccess);
        const int64_t sentBy = nowNs();
        const uint64_t rings = takeBellWrites();
        expected += BURST;
        ASSERT_TRUE(waitGot(expected));
        if (sentBy >= wakeBy)
            continue;
        proven = true;
        EXPECT_EQ(rings, 0u) << "a sender rang a napping receiver";
        std::lock_guard lock(m_mutex);
        for (size_t i = m_got.size() - BURST; i < m_got.size(); ++i)
        {
            EXPECT_EQ(m_got[i].body, "n" + std::to_string(i - (m_got.size() - BURST)));
            EXPECT_GE(m_got[i].atNs, wakeBy) << "taken before the nap's end: something woke the receiver";
        }
    }
    EXPECT_TRUE(proven) << "no round sent within a nap";

    // A request to the napping receiver rings at once.
    proven = false;
    for (int round = 0; round < 100 && !proven; ++round)
    {
        const int64_t wakeBy = primeAndWaitForNap(expected);
        ASSERT_GE(wakeBy, 0);
        if (wakeBy == 0)
            continue;
        const std::string body = "request";
        VytComMsg_t msg{TYPE_NAP, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), const_cast<char*>(body.data())};
        sWireHdr hdr;
        initHeader(hdr, WIRE_KIND_MESSAGE, msg, VYT_COM_WAIT);
        hdr.flags = WIRE_FLAG_REPLY_WANTED;
        ASSERT_EQ(sendToName("tester", hdr, body.data()), VytSuccess);
        const int64_t sentBy = nowNs();
        const uint64_t rings = takeBellWrites();
        ASSERT_TRUE(waitGot(++expected));
        if (sentBy >= wakeBy)
            continue;
        proven = true;
        EXPECT_EQ(rings, 1u) << "a request waited for the nap's end";
    }
    EXPECT_TRUE(proven) << "no request sent within a nap";
}

// A receiver that sleeps the ordinary way (idle: its last nap found
// nothing, or naps are off) is rung at once by one doorbell write. With a
// nap of 0 it never says a wake-up time: every wait is as before.
TEST_F(VytComNap, AnIdleReceiverIsRungAtOnce)
{
    startReceiver();
    size_t expected = 0;
    for (const int nap : {LONG_NAP_US, 200, 0})
    {
        SCOPED_TRACE("nap " + std::to_string(nap) + " us");
        setNapMicros(nap);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(sendText("tester", TYPE_NAP, "prime"), VytSuccess);
            ASSERT_TRUE(waitGot(++expected));
            bool napSeen = false;
            ASSERT_EQ(waitAsleep(false, &napSeen), 0);
            if (nap == 0)
            {
                EXPECT_FALSE(napSeen) << "naps are off, yet the receiver said a wake-up time";
            }
            takeBellWrites();
            ASSERT_EQ(sendText("tester", TYPE_NAP, "ring"), VytSuccess);
            EXPECT_EQ(takeBellWrites(), 1u) << "an idle receiver was not rung at once";
            ASSERT_TRUE(waitGot(++expected));
        }
    }
}

// A receive whose deadline comes before the nap would end naps only until
// its deadline: the wake-up time its ring says is that deadline, and the
// receive ends then (VYT_EINTR), not at the nap's end. A look taken while
// the receive waits is compared with the deadline, which lies at most the
// receive's time-out after that look.
TEST_F(VytComNap, ADeadlineShorterThanTheNapIsKept)
{
    setNapMicros(LONG_NAP_US);
    constexpr int TIMEOUT_MS = 2;
    std::atomic<bool> done{false};
    std::atomic<int64_t> seenWakeBy{0};
    std::atomic<int64_t> seenAt{0};
    std::thread observer([&] {
        while (!done.load())
        {
            const int64_t wakeBy = receiverWakesBy("tester");
            const int64_t at = nowNs();
            if (wakeBy > 0 && seenWakeBy.load() == 0)
            {
                seenAt = at;
                seenWakeBy = wakeBy;
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200 && seenWakeBy.load() == 0; ++round)
    {
        ASSERT_EQ(sendText("tester", TYPE_NAP, "prime"), VytSuccess);
        ASSERT_EQ(receiveFor(30000, TYPE_NAP).rc, VytSuccess);   // busy now
        const int64_t start = nowNs();
        const sReceived r = receiveFor(TIMEOUT_MS, TYPE_NAP);
        const int64_t end = nowNs();
        EXPECT_EQ(r.rc, VytFailure);
        EXPECT_EQ(r.err, VYT_EINTR);
        EXPECT_GE(end - start, int64_t{TIMEOUT_MS} * 1000000) << "the receive ended before its deadline";
    }
    done = true;
    observer.join();
    ASSERT_GT(seenWakeBy.load(), 0) << "the receive was never seen napping";
    EXPECT_LE(seenWakeBy.load(), seenAt.load() + int64_t{TIMEOUT_MS} * 1000000)
        << "the nap went past the receive's deadline";
}
} // namespace
