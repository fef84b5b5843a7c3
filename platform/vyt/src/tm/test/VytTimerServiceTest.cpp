// Timer service on a manual clock: one-shot and repeating expiries at the
// right time, the option words, cancel (also racing a delivery), cancel-all,
// check, the id and expiry layouts, argument errors, the request protocol, and
// what pair mirroring uses: the change hook, adoption of a timer with its id.
// The VytTm* calls across processes are in VytTmClientTest.
#include "VytTm.h"
#include "VytTmProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vyt::tm;

namespace
{
class cCaptureSink : public iTimerSink
{
public:
    struct sGot
    {
        std::string m_receiver;
        VytTmNotifyMsg m_msg;
    };
    int deliver(const char* receiver, const VytTmNotifyMsg& msg) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_got.push_back({receiver, msg});
        return m_result;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_got.size();
    }
    std::mutex m_mutex;
    std::vector<sGot> m_got;
    int m_result = 0;
};

class TimerServiceTest : public ::testing::Test
{
protected:
    VytTmTimerId make(const char* receiver, std::int32_t ms, int option, const void* data = nullptr)
    {
        VytTmTimerId id{};
        EXPECT_EQ(m_service.create(receiver, 0, ms, option, data, id), 0);
        return id;
    }
    int step(std::int64_t ms)
    {
        m_clock.advanceMs(ms);
        return m_service.runDue();
    }
    // Leases a block of 32 timer numbers for "uce1": r is the answer.
    void leaseBlock(sTmReply& r)
    {
        std::string reply;
        sTmLeaseReq leaseReq{32};
        ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_LEASE_REQ, &leaseReq, sizeof(leaseReq), "uce1", reply));
        ASSERT_EQ(reply.size(), sizeof(r));
        std::memcpy(&r, reply.data(), sizeof(r));
        ASSERT_EQ(r.m_errno, 0);
    }
    // The timer id just made fires firstAfterMs from now (0: at once) and,
    // when it repeats, again a period of durationMs after that (then it is
    // cancelled); the service holds no timer afterwards.
    void expectFirings(const char* what, std::int64_t firstAfterMs, int option, std::int64_t durationMs,
                       const VytTmTimerId& id)
    {
        if (firstAfterMs > 0)
        {
            EXPECT_EQ(step(firstAfterMs - 1), 0) << what;
        }
        EXPECT_EQ(step(firstAfterMs > 0 ? 1 : 0), 1) << what;
        if ((option & VYT_TM_OPT_REPEAT) != 0)
        {
            EXPECT_EQ(step(durationMs - 1), 0) << what;
            EXPECT_EQ(step(1), 1) << what << ": the next period from the first expiry";
            EXPECT_EQ(m_service.cancel(id), 0);
        }
        EXPECT_EQ(m_service.size(), 0u) << what;
    }
    cManualClock m_clock;
    cCaptureSink m_sink;
    cVytTimerService m_service{m_clock, m_sink, 2, 100};
};

TEST_F(TimerServiceTest, OneShotFiresOnceAtItsTimeWithUserDataAndId)
{
    // A 24-byte block as the call engine hands it: 20 bytes travel.
    unsigned char data[24];
    for (int i = 0; i < 24; ++i)
        data[i] = static_cast<unsigned char>(i + 1);
    const VytTmTimerId id = make("ucebk1", 1000, 0, data);
    EXPECT_EQ(step(999), 0);
    EXPECT_EQ(step(1), 1);
    ASSERT_EQ(m_sink.m_got.size(), 1u);
    const auto& got = m_sink.m_got[0];
    EXPECT_EQ(got.m_receiver, "ucebk1");
    EXPECT_EQ(std::memcmp(got.m_msg.m_userData, data, 20), 0);
    // The id at offset 20 of the body, laid out as readers expect.
    const auto* raw = reinterpret_cast<const unsigned char*>(&got.m_msg);
    EXPECT_EQ(std::memcmp(raw + 20, &id, 8), 0);
    EXPECT_EQ(raw[21], 2);      // node id
    EXPECT_EQ(raw[22], 0x02);   // flag
    EXPECT_NE(VytTmTimerNumber(id), 0u);
    EXPECT_EQ(step(100000), 0);
    // Gone: check and cancel report it.
    VytTmTimerInfo_t info{};
    EXPECT_EQ(m_service.check(id, info), VYT_EINVAL);
    EXPECT_EQ(m_service.cancel(id), VYT_EINVAL);
    EXPECT_EQ(m_service.size(), 0u);
}

TEST_F(TimerServiceTest, OptionWordDecidesRepetition)
{
    struct sCase
    {
        int m_option;
        int m_expiriesIn350ms;
    } cases[] = {{0, 1}, {4, 1}, {2, 3}, {6, 3}};
    for (const auto& c : cases)
    {
        const VytTmTimerId id = make("r", 100, c.m_option);
        int fired = 0;
        for (int i = 0; i < 35; ++i)
            fired += step(10);
        EXPECT_EQ(fired, c.m_expiriesIn350ms) << "option " << c.m_option;
        m_service.cancel(id);
    }
}

TEST_F(TimerServiceTest, LateRepeatingTimerDoesNotBurst)
{
    make("r", 100, 2);
    EXPECT_EQ(step(550), 1);  // five periods late: one expiry
    EXPECT_EQ(step(99), 0);
    EXPECT_EQ(step(1), 1);
}

TEST_F(TimerServiceTest, CancelledTimersNeverFireAndCancelAllTakesOnlyTheReceiver)
{
    const VytTmTimerId a = make("HDT11", 100, 0);
    make("HDT11", 200, 2);
    const VytTmTimerId other = make("other", 100, 0);
    EXPECT_EQ(m_service.cancel(a), 0);
    EXPECT_EQ(m_service.cancel(a), VYT_EINVAL);
    EXPECT_EQ(m_service.cancelAll("HDT11"), 1);
    EXPECT_EQ(m_service.cancelAll("HDT11"), 0);
    EXPECT_EQ(step(1000), 1);
    ASSERT_EQ(m_sink.m_got.size(), 1u);
    EXPECT_EQ(m_sink.m_got[0].m_receiver, "other");
    EXPECT_EQ(std::memcmp(&m_sink.m_got[0].m_msg.m_timerId, &other, 8), 0);
}

TEST_F(TimerServiceTest, CheckReportsARunningTimer)
{
    VytTmTimerMsg data{};
    data.m_words[0] = 2;
    const VytTmTimerId id = make("Xdm1", 30000, 2, &data);
    m_clock.advanceMs(10000);
    VytTmTimerInfo_t info{};
    ASSERT_EQ(m_service.check(id, info), 0);
    EXPECT_STREQ(info.m_receiver, "Xdm1");
    EXPECT_EQ(info.m_option, 2);
    EXPECT_EQ(info.m_durationMs, 30000);
    EXPECT_EQ(info.m_remainingMs, 20000);
    EXPECT_EQ(std::memcmp(info.m_userData, &data, 20), 0);
}

TEST_F(TimerServiceTest, IdsAreDistinctAndForeignIdsAreRefused)
{
    std::set<std::uint32_t> numbers;
    for (int i = 0; i < 50; ++i)
        numbers.insert(VytTmTimerNumber(make("r", 10, 0)));
    EXPECT_EQ(numbers.size(), 50u);
    VytTmTimerId id = make("r", 10, 0);
    VytTmTimerId foreign = id;
    foreign.m_bytes[1] = 1;  // made on node 1
    EXPECT_EQ(m_service.cancel(foreign), VYT_EINVAL);
    VytTmTimerId unflagged = id;
    unflagged.m_bytes[2] = 0;
    EXPECT_EQ(m_service.cancel(unflagged), VYT_EINVAL);
    const VytTmTimerId zero{};
    EXPECT_EQ(m_service.cancel(zero), VYT_EINVAL);
    EXPECT_EQ(m_service.cancel(id), 0);
}

TEST_F(TimerServiceTest, BadArgumentsAndTheLimit)
{
    VytTmTimerId id{};
    const std::string longName(64, 'x');
    EXPECT_EQ(m_service.create(nullptr, 0, 10, 0, nullptr, id), VYT_EINVAL);
    EXPECT_EQ(m_service.create("", 0, 10, 0, nullptr, id), VYT_EINVAL);
    EXPECT_EQ(m_service.create(longName.c_str(), 0, 10, 0, nullptr, id), VYT_EINVAL);
    EXPECT_EQ(m_service.create("r", 0, -1, 0, nullptr, id), VYT_EINVAL);
    EXPECT_EQ(m_service.create("r", 0, 0, 2, nullptr, id), VYT_EINVAL);
    // A zero one-shot fires at the next run.
    EXPECT_EQ(m_service.create("r", 0, 0, 0, nullptr, id), 0);
    EXPECT_EQ(m_service.runDue(), 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(m_service.create("r", 0, 10, 0, nullptr, id), 0);
    EXPECT_EQ(m_service.create("r", 0, 10, 0, nullptr, id), VYT_TM_ENOSPC);
}

TEST_F(TimerServiceTest, RefusedDeliveryIsCounted)
{
    m_sink.m_result = VYT_ENOTARGET;
    make("nobody", 5, 0);
    EXPECT_EQ(step(5), 0);
    EXPECT_EQ(m_service.failedDeliveries(), 1u);
    EXPECT_EQ(m_service.size(), 0u);
}

TEST_F(TimerServiceTest, NoDeliveryAfterCancelReturnsEvenWhileRunning)
{
    // A runner thread delivers a fast repeating timer while the test cancels
    // it; once cancel has returned, nothing more may arrive.
    const VytTmTimerId id = make("r", 1, 2);
    std::atomic<bool> stop{false};
    std::thread runner([&] {
        while (!stop)
        {
            m_clock.advanceMs(1);
            m_service.runDue();
        }
    });
    while (m_sink.count() < 50)
        std::this_thread::yield();
    ASSERT_EQ(m_service.cancel(id), 0);
    const std::size_t atCancel = m_sink.count();
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    stop = true;
    runner.join();
    EXPECT_EQ(m_sink.count(), atCancel);
}

TEST_F(TimerServiceTest, RequestProtocolServesEveryCallAndRefusesMalformedRequests)
{
    sTmCreateReq create{};
    std::strcpy(create.m_receiver, "ctigate11");
    create.m_durationMs = 500;
    create.m_option = 4;
    std::string reply;
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CREATE_REQ, &create, sizeof(create), reply));
    sTmReply r{};
    ASSERT_EQ(reply.size(), sizeof(r));
    std::memcpy(&r, reply.data(), sizeof(r));
    EXPECT_EQ(r.m_errno, 0);

    sTmIdReq idReq{r.m_timerId};
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CHECK_REQ, &idReq, sizeof(idReq), reply));
    std::memcpy(&r, reply.data(), sizeof(r));
    EXPECT_EQ(r.m_errno, 0);
    EXPECT_STREQ(r.m_info.m_receiver, "ctigate11");

    sTmCancelAllReq all{};
    std::strcpy(all.m_receiver, "ctigate11");
    all.m_selector = 2;
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CANCELALL_REQ, &all, sizeof(all), reply));
    std::memcpy(&r, reply.data(), sizeof(r));
    EXPECT_EQ(r.m_errno, 0);
    EXPECT_EQ(r.m_count, 1);
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CANCEL_REQ, &idReq, sizeof(idReq), reply));
    std::memcpy(&r, reply.data(), sizeof(r));
    EXPECT_EQ(r.m_errno, VYT_EINVAL);

    // Wrong sizes, an unterminated receiver, an unknown type: no answer.
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_REQ, &create, sizeof(create) - 1, reply));
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CANCEL_REQ, nullptr, sizeof(idReq), reply));
    std::memset(create.m_receiver, 'x', sizeof(create.m_receiver));
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_REQ, &create, sizeof(create), reply));
    EXPECT_FALSE(m_service.handleRequest(0x30099, &idReq, sizeof(idReq), reply));
    EXPECT_EQ(m_service.size(), 0u);
}

// Blocks of numbers that processes name their own timers from: a number is
// taken only by the holder of its block, once while it runs; the service's
// own numbering and other blocks never meet a block; a new block of a holder
// ends its old one; a block never holds a running number or 0.
TEST_F(TimerServiceTest, LeasedBlocksBelongToTheirHolderOnly)
{
    m_service.seedNumbers(0xFFFFFFF0u);   // the next block would pass 0
    const VytTmTimerId running = make("uce1", 60000, 0);   // number 0xFFFFFFF1
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(m_service.lease("uce1", 16, a), 0);
    ASSERT_EQ(m_service.lease("uagate11", 16, b), 0);
    EXPECT_EQ(a, 1u);    // after the wrap, past 0
    EXPECT_EQ(b, 17u);   // not in a's block
    auto idOf = [&](std::uint32_t n) {
        VytTmTimerId id = running;
        std::memcpy(&id.m_bytes[4], &n, 4);
        return id;
    };
    const struct
    {
        const char* m_holder;
        std::uint32_t m_number;
        int m_expect;
    } cases[] = {
        {"uce1", a, 0},                   // the holder, its own number
        {"uce1", a, VYT_EINVAL},          // runs already
        {"uagate11", a + 1, VYT_EINVAL},  // another holder's block
        {"uce1", b, VYT_EINVAL},          // outside the holder's block
        {"", a + 2, VYT_EINVAL},          // no name vouched for
        {"nobody", a + 3, VYT_EINVAL},    // no block at all
        {"uagate11", b + 15, 0},          // last number of the block
    };
    std::uint64_t refused = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_service.createWithId(c.m_holder, idOf(c.m_number), "x", 0, 100, 0, nullptr), c.m_expect)
            << c.m_holder << " " << c.m_number;
        refused += c.m_expect != 0 ? 1 : 0;
    }
    EXPECT_EQ(m_service.refusedCreates(), refused);
    // An id of another node is never the service's.
    VytTmTimerId other = idOf(a + 4);
    other.m_bytes[1] = 1;
    EXPECT_EQ(m_service.createWithId("uce1", other, "x", 0, 100, 0, nullptr), VYT_EINVAL);

    // The service's own numbers go on after the blocks.
    const VytTmTimerId mine = make("x", 100, 0);
    EXPECT_EQ(VytTmTimerNumber(mine), b + 16);
    // A new block for uce1 ends the old one; the timer made from it runs on.
    std::uint32_t a2 = 0;
    ASSERT_EQ(m_service.lease("uce1", 16, a2), 0);
    EXPECT_GT(a2, b + 16);
    EXPECT_EQ(m_service.createWithId("uce1", idOf(a + 5), "x", 0, 100, 0, nullptr), VYT_EINVAL);
    EXPECT_EQ(step(100), 3);   // a, b + 15 and mine fire as usual
    EXPECT_EQ(m_service.size(), 1u);

    // A block skips the numbers of running timers.
    m_service.seedNumbers(VytTmTimerNumber(running) - 4);
    std::uint32_t c = 0;
    ASSERT_EQ(m_service.lease("ctigate11", 8, c), 0);
    EXPECT_EQ(c, VytTmTimerNumber(running) + 1);
    EXPECT_EQ(m_service.lease("", 8, c), VYT_EINVAL);
    EXPECT_EQ(m_service.lease("uce1", 0, c), VYT_EINVAL);
}

// The one-way messages get no answer; a lease is answered with its block.
TEST_F(TimerServiceTest, OneWayMessagesAreServedWithoutAnAnswer)
{
    std::string reply = "stale";
    sTmReply r{};
    ASSERT_NO_FATAL_FAILURE(leaseBlock(r));
    EXPECT_EQ(r.m_count, 32);
    EXPECT_EQ(r.m_timerId.m_bytes[2], VYT_TM_ID_FLAG);

    sTmCreateIdReq create{};
    create.m_timerId = r.m_timerId;
    std::strcpy(create.m_timer.m_receiver, "uce1");
    create.m_timer.m_durationMs = 50;
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID, &create, sizeof(create), "uce1", reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(m_service.size(), 1u);
    sTmIdReq cancel{r.m_timerId};
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CANCEL_ONEWAY, &cancel, sizeof(cancel), "uce1", reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(m_service.size(), 0u);

    // Unnamed senders get no block; malformed bodies no answer at all.
    sTmLeaseReq leaseReq{32};
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_LEASE_REQ, &leaseReq, sizeof(leaseReq), "", reply));
    std::memcpy(&r, reply.data(), sizeof(r));
    EXPECT_EQ(r.m_errno, VYT_EINVAL);
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID, &create, sizeof(create) - 1, "uce1", reply));
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CANCEL_ONEWAY, &cancel, sizeof(cancel) + 1, "uce1", reply));
    std::memset(create.m_timer.m_receiver, 'x', sizeof(create.m_timer.m_receiver));
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID, &create, sizeof(create), "uce1", reply));
}

// A batch is served entry by entry in its order; a malformed one is refused
// from the bad entry on.
TEST_F(TimerServiceTest, BatchedOneWayMessagesAreServedInTheirOrder)
{
    std::string reply;
    sTmReply r{};
    ASSERT_NO_FATAL_FAILURE(leaseBlock(r));
    const std::uint32_t first = VytTmTimerNumber(r.m_timerId);
    auto idOf = [&](std::uint32_t n) {
        VytTmTimerId id = r.m_timerId;
        std::memcpy(&id.m_bytes[4], &n, 4);
        return id;
    };
    auto entry = [](std::string& batch, std::int32_t type, const void* body, std::int32_t length) {
        const std::int32_t head[2] = {type, length};
        batch.append(reinterpret_cast<const char*>(head), sizeof head);
        batch.append(static_cast<const char*>(body), static_cast<std::size_t>(length));
    };
    sTmCreateIdReq x{};
    x.m_timerId = idOf(first);
    std::strcpy(x.m_timer.m_receiver, "uce1");
    x.m_timer.m_durationMs = 50;
    sTmCreateIdReq y = x;
    y.m_timerId = idOf(first + 1);
    const sTmIdReq cancelX{x.m_timerId};
    std::string batch;
    entry(batch, VYT_MSG_TM_CREATE_ID, &x, sizeof x);
    entry(batch, VYT_MSG_TM_CREATE_ID, &y, sizeof y);
    entry(batch, VYT_MSG_TM_CANCEL_ONEWAY, &cancelX, sizeof cancelX);
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_BATCH_ONEWAY, batch.data(), static_cast<std::int32_t>(batch.size()),
                                        "uce1", reply));
    EXPECT_TRUE(reply.empty()) << "no answer";
    EXPECT_EQ(m_service.size(), 1u) << "x created and cancelled, y runs";
    VytTmTimerInfo_t info{};
    EXPECT_EQ(m_service.check(y.m_timerId, info), 0);
    EXPECT_NE(m_service.check(x.m_timerId, info), 0);

    sTmCreateIdReq z = x;
    z.m_timerId = idOf(first + 2);
    std::string good;
    entry(good, VYT_MSG_TM_CREATE_ID, &z, sizeof z);
    struct Case
    {
        const char* what;
        std::string body;
    };
    std::string request = good;
    sTmLeaseReq leaseReq{32};
    entry(request, VYT_MSG_TM_LEASE_REQ, &leaseReq, sizeof leaseReq);
    std::string negative = good;
    const std::int32_t badHead[2] = {VYT_MSG_TM_CANCEL_ONEWAY, -4};
    negative.append(reinterpret_cast<const char*>(badHead), sizeof badHead);
    std::string wrongSize = good;
    entry(wrongSize, VYT_MSG_TM_CANCEL_ONEWAY, &cancelX, sizeof cancelX - 1);
    for (const Case& c : {Case{"cut short", good.substr(0, good.size() - 1)}, Case{"a request inside", request},
                          Case{"a negative length", negative}, Case{"a body of the wrong size", wrongSize},
                          Case{"empty", std::string()}})
        EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_BATCH_ONEWAY, c.body.data(),
                                             static_cast<std::int32_t>(c.body.size()), "uce1", reply))
            << c.what;
}

// A create that waited in its sender runs from when it was made: it fires
// its duration after that (at once when it waited longer), a repeating one
// then every period from its first expiry; a negative age is malformed.
TEST_F(TimerServiceTest, AgedCreatesRunFromWhenTheyWereMade)
{
    std::string reply;
    sTmReply r{};
    ASSERT_NO_FATAL_FAILURE(leaseBlock(r));
    const std::uint32_t first = VytTmTimerNumber(r.m_timerId);
    struct sCase
    {
        const char* what;
        std::int32_t durationMs;
        int option;
        std::int64_t ageNs;
        std::int64_t firstAfterMs;   // from the request's arrival
    };
    const sCase cases[] = {
        {"not aged", 50, 0, 0, 50},
        {"aged 3 ms", 50, 0, 3000000, 47},
        {"aged 3.5 ms", 50, 0, 3500000, 47},   // 46.5 ms: due when the clock passes it
        {"aged past its duration", 5, 0, 9000000, 0},
        {"repeating, aged 10 ms", 100, VYT_TM_OPT_REPEAT, 10000000, 90},
    };
    std::uint32_t n = first;
    for (const sCase& c : cases)
    {
        sTmCreateIdAgedReq aged{};
        aged.m_ageNs = c.ageNs;
        aged.m_create.m_timerId = r.m_timerId;
        std::memcpy(&aged.m_create.m_timerId.m_bytes[4], &n, 4);
        ++n;
        std::strcpy(aged.m_create.m_timer.m_receiver, "uce1");
        aged.m_create.m_timer.m_durationMs = c.durationMs;
        aged.m_create.m_timer.m_option = c.option;
        m_sink.m_got.clear();
        ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AGED, &aged, sizeof(aged), "uce1", reply)) << c.what;
        EXPECT_TRUE(reply.empty()) << c.what;
        expectFirings(c.what, c.firstAfterMs, c.option, c.durationMs, aged.m_create.m_timerId);
    }

    // In a batch too; a negative age or a short body is refused.
    sTmCreateIdAgedReq aged{};
    aged.m_ageNs = 20000000;
    aged.m_create.m_timerId = r.m_timerId;
    std::memcpy(&aged.m_create.m_timerId.m_bytes[4], &n, 4);
    std::strcpy(aged.m_create.m_timer.m_receiver, "uce1");
    aged.m_create.m_timer.m_durationMs = 30;
    std::string batch;
    const std::int32_t head[2] = {VYT_MSG_TM_CREATE_ID_AGED, static_cast<std::int32_t>(sizeof aged)};
    batch.append(reinterpret_cast<const char*>(head), sizeof head);
    batch.append(reinterpret_cast<const char*>(&aged), sizeof aged);
    m_sink.m_got.clear();
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_BATCH_ONEWAY, batch.data(), static_cast<std::int32_t>(batch.size()),
                                        "uce1", reply));
    EXPECT_EQ(step(9), 0);
    EXPECT_EQ(step(1), 1);
    aged.m_ageNs = -1;
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AGED, &aged, sizeof(aged), "uce1", reply));
    aged.m_ageNs = 0;
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AGED, &aged, sizeof(aged) - 1, "uce1", reply));
    EXPECT_EQ(m_service.size(), 0u);
}

// A create stamped with the time it was sent (it may have waited in the
// daemon's ring) runs from when it was made, whenever the service takes it:
// its age when sent plus the time since. The stamp is the monotonic time plus
// the moved clock's offset the maker read (a negative offset: none); a stamp
// ahead of the clock (another clock's) adds nothing. A negative age or time
// is malformed; in a batch a cancel after the create still wins.
TEST_F(TimerServiceTest, StampedCreatesRunFromWhenTheyWereMade)
{
    std::string reply;
    sTmReply r{};
    ASSERT_NO_FATAL_FAILURE(leaseBlock(r));
    m_clock.advanceMs(1000);
    const std::int64_t now = m_clock.nowNs();
    constexpr std::int64_t ms = 1000000;
    struct sCase
    {
        const char* what;
        std::int32_t durationMs;
        int option;
        std::int64_t ageNs;
        std::int64_t sentNs;
        std::int64_t offsetNs;
        std::int64_t firstAfterMs;   // from the request's arrival
    };
    const sCase cases[] = {
        {"sent now", 50, 0, 0, now, -1, 50},
        {"sent 20 ms ago", 50, 0, 0, now - 20 * ms, -1, 30},
        {"aged 5 ms, sent 20 ms ago", 50, 0, 5 * ms, now - 20 * ms, -1, 25},
        {"sent 20 ms ago, by the offset", 50, 0, 0, now - 520 * ms, 500 * ms, 30},
        {"sent before its duration", 40, 0, 0, now - 90 * ms, 0, 0},
        {"stamped ahead of the clock, aged 5 ms", 30, 0, 5 * ms, now + 5000 * ms, -1, 25},
        {"an offset past any time", 30, 0, 0, now, INT64_MAX, 30},
        {"repeating, sent 10 ms ago", 100, VYT_TM_OPT_REPEAT, 0, now - 10 * ms, -1, 90},
    };
    std::uint32_t n = VytTmTimerNumber(r.m_timerId);
    const auto stamped = [&](const sCase& c) {
        sTmCreateIdAtReq at{};
        at.m_ageNs = c.ageNs;
        at.m_sentNs = c.sentNs;
        at.m_clockOffsetNs = c.offsetNs;
        at.m_create.m_timerId = r.m_timerId;
        std::memcpy(&at.m_create.m_timerId.m_bytes[4], &n, 4);
        ++n;
        std::strcpy(at.m_create.m_timer.m_receiver, "uce1");
        at.m_create.m_timer.m_durationMs = c.durationMs;
        at.m_create.m_timer.m_option = c.option;
        return at;
    };
    for (const sCase& c : cases)
    {
        // Each case starts at the same time on the service's clock.
        m_clock.set(now);
        const sTmCreateIdAtReq at = stamped(c);
        m_sink.m_got.clear();
        ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AT, &at, sizeof(at), "uce1", reply)) << c.what;
        EXPECT_TRUE(reply.empty()) << c.what;
        expectFirings(c.what, c.firstAfterMs, c.option, c.durationMs, at.m_create.m_timerId);
    }

    m_clock.set(now);
    const sTmCreateIdAtReq cancelled = stamped(sCase{"cancelled", 30, 0, 0, now - 10 * ms, -1, 20});
    const sTmIdReq cancel{cancelled.m_create.m_timerId};
    const sTmCreateIdAtReq kept = stamped(sCase{"kept", 30, 0, 0, now - 10 * ms, -1, 20});
    std::string batch;
    const auto entry = [&](std::int32_t type, const void* body, std::int32_t length) {
        const std::int32_t head[2] = {type, length};
        batch.append(reinterpret_cast<const char*>(head), sizeof head);
        batch.append(static_cast<const char*>(body), static_cast<std::size_t>(length));
    };
    entry(VYT_MSG_TM_CREATE_ID_AT, &cancelled, sizeof cancelled);
    entry(VYT_MSG_TM_CANCEL_ONEWAY, &cancel, sizeof cancel);
    entry(VYT_MSG_TM_CREATE_ID_AT, &kept, sizeof kept);
    m_sink.m_got.clear();
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_BATCH_ONEWAY, batch.data(), static_cast<std::int32_t>(batch.size()),
                                        "uce1", reply));
    EXPECT_EQ(m_service.size(), 1u);
    EXPECT_EQ(step(19), 0);
    EXPECT_EQ(step(1), 1);
    ASSERT_EQ(m_sink.m_got.size(), 1u);
    EXPECT_EQ(std::memcmp(&m_sink.m_got[0].m_msg.m_timerId, &kept.m_create.m_timerId, 8), 0);

    sTmCreateIdAtReq bad = stamped(sCase{"bad", 30, 0, -1, now, -1, 0});
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AT, &bad, sizeof(bad), "uce1", reply));
    bad.m_ageNs = 0;
    bad.m_sentNs = -1;
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AT, &bad, sizeof(bad), "uce1", reply));
    bad.m_sentNs = now;
    EXPECT_FALSE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID_AT, &bad, sizeof(bad) - 1, "uce1", reply));
    EXPECT_EQ(m_service.size(), 0u);
}

// A host of tests moves its clock while the creating processes stamp with the
// real one: the clock may stand far ahead of every stamp (a machine up for a
// few minutes, tests that moved the clock by hours). Such a host takes only
// the age the create carries, not the gap to a stamp of another clock, or
// every create would be due at once.
TEST(TimerServiceOtherClockTest, StampsOfAnotherClockAddNothing)
{
    constexpr std::int64_t ms = 1000000;
    for (const bool readsStamps : {true, false})
    {
        SCOPED_TRACE(readsStamps);
        cManualClock clock(readsStamps);
        cCaptureSink sink;
        cVytTimerService service(clock, sink, 2, 100);
        std::string reply;
        sTmLeaseReq leaseReq{32};
        ASSERT_TRUE(service.handleRequest(VYT_MSG_TM_LEASE_REQ, &leaseReq, sizeof(leaseReq), "uce1", reply));
        sTmReply r{};
        ASSERT_EQ(reply.size(), sizeof(r));
        std::memcpy(&r, reply.data(), sizeof(r));
        ASSERT_EQ(r.m_errno, 0);
        clock.advanceMs(3600 * 1000);
        sTmCreateIdAtReq at{};
        at.m_ageNs = 5 * ms;
        at.m_sentNs = 1000 * ms;   // an hour behind the clock
        at.m_clockOffsetNs = -1;
        at.m_create.m_timerId = r.m_timerId;
        std::strcpy(at.m_create.m_timer.m_receiver, "uce1");
        at.m_create.m_timer.m_durationMs = 50;
        ASSERT_TRUE(service.handleRequest(VYT_MSG_TM_CREATE_ID_AT, &at, sizeof(at), "uce1", reply));
        if (readsStamps)
        {
            // The same clock: an hour on the way is long past its 50 ms.
            EXPECT_EQ(service.runDue(), 1);
            continue;
        }
        EXPECT_EQ(service.runDue(), 0) << "due at once";
        clock.advanceMs(44);
        EXPECT_EQ(service.runDue(), 0);
        clock.advanceMs(1);
        EXPECT_EQ(service.runDue(), 1) << "50 ms less the 5 it waited before it went";
    }
}

// Another process cancels a timer whose create still waits in its holder
// (the id reached it first): the cancel finds nothing, and the create, when
// it comes, makes nothing either. The holder's own cancel of a number that
// does not run keeps no such note, nor does a cancel of a running timer; a
// new block forgets the notes of the old.
TEST_F(TimerServiceTest, ACreateCancelledByAnotherProcessBeforeItCameNeverRuns)
{
    std::string reply;
    sTmReply r{};
    ASSERT_NO_FATAL_FAILURE(leaseBlock(r));
    const std::uint32_t first = VytTmTimerNumber(r.m_timerId);
    auto createOf = [&](std::uint32_t n) {
        sTmCreateIdReq c{};
        c.m_timerId = r.m_timerId;
        std::memcpy(&c.m_timerId.m_bytes[4], &n, 4);
        std::strcpy(c.m_timer.m_receiver, "uce1");
        c.m_timer.m_durationMs = 50;
        return c;
    };
    auto cancelBy = [&](const char* sender, const VytTmTimerId& id) {
        const sTmIdReq req{id};
        EXPECT_TRUE(m_service.handleRequest(VYT_MSG_TM_CANCEL_REQ, &req, sizeof(req), sender, reply));
        sTmReply a{};
        EXPECT_EQ(reply.size(), sizeof(a));
        std::memcpy(&a, reply.data(), sizeof(a));
        return a.m_errno;
    };
    auto create = [&](const sTmCreateIdReq& c) {
        EXPECT_TRUE(m_service.handleRequest(VYT_MSG_TM_CREATE_ID, &c, sizeof(c), "uce1", reply));
    };

    const sTmCreateIdReq early = createOf(first);
    EXPECT_EQ(cancelBy("uce2", early.m_timerId), VYT_EINVAL) << "it does not run yet";
    create(early);
    EXPECT_EQ(m_service.size(), 0u) << "cancelled before it came";
    EXPECT_EQ(step(100), 0);

    const sTmCreateIdReq own = createOf(first + 1);
    EXPECT_EQ(cancelBy("uce1", own.m_timerId), VYT_EINVAL);
    create(own);
    EXPECT_EQ(m_service.size(), 1u) << "the holder's own cancel came after its create";
    EXPECT_EQ(cancelBy("uce2", own.m_timerId), 0) << "a running timer is cancelled as ever";
    EXPECT_EQ(m_service.size(), 0u);

    const sTmCreateIdReq later = createOf(first + 2);
    EXPECT_EQ(cancelBy("uce2", later.m_timerId), VYT_EINVAL);
    sTmLeaseReq leaseReq{32};
    ASSERT_TRUE(m_service.handleRequest(VYT_MSG_TM_LEASE_REQ, &leaseReq, sizeof(leaseReq), "uce1", reply));
    sTmReply again{};
    std::memcpy(&again, reply.data(), sizeof(again));
    ASSERT_EQ(again.m_errno, 0);
    sTmCreateIdReq fresh = createOf(VytTmTimerNumber(again.m_timerId));
    create(fresh);
    EXPECT_EQ(m_service.size(), 1u) << "a number of the new block runs";
    EXPECT_EQ(step(50), 1);
}

} // namespace

// Every way a timer starts or ends reaches the hook once, repeats do not.
TEST_F(TimerServiceTest, ChangeHookSeesCreateCancelCancelAllAndOneShotExpiry)
{
    std::vector<std::pair<std::uint32_t, bool>> seen;
    m_service.setChangeHook([&](const VytTmTimerId& id, bool added) { seen.emplace_back(VytTmTimerNumber(id), added); });
    const VytTmTimerId a = make("a", 10, 0);
    const VytTmTimerId b = make("b", 10, VYT_TM_OPT_REPEAT);
    const VytTmTimerId c = make("c", 50, 0);
    const VytTmTimerId d = make("c", 50, 0);
    EXPECT_EQ(m_service.timerIds().size(), 4u);
    step(10);   // a expires, b repeats
    step(10);   // b repeats again
    EXPECT_EQ(m_service.cancel(b), 0);
    EXPECT_EQ(m_service.cancelAll("c"), 2);
    const std::vector<std::pair<std::uint32_t, bool>> want = {
        {VytTmTimerNumber(a), true},  {VytTmTimerNumber(b), true},  {VytTmTimerNumber(c), true},
        {VytTmTimerNumber(d), true},  {VytTmTimerNumber(a), false}, {VytTmTimerNumber(b), false}};
    ASSERT_GE(seen.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), seen.begin()));
    std::set<std::uint32_t> rest;
    for (std::size_t i = want.size(); i < seen.size(); ++i)
    {
        EXPECT_FALSE(seen[i].second);
        rest.insert(seen[i].first);
    }
    EXPECT_EQ(rest, (std::set<std::uint32_t>{VytTmTimerNumber(c), VytTmTimerNumber(d)}));
    EXPECT_TRUE(m_service.timerIds().empty());
}

// An adopted timer keeps its id, fires at the given deadline (at once when
// overdue), repeats, answers check and cancel; ids of another node are refused.
TEST_F(TimerServiceTest, AdoptedTimersKeepTheirIdsAndDeadlines)
{
    VytTmTimerId mine{};
    mine.m_bytes[1] = 2;
    mine.m_bytes[2] = VYT_TM_ID_FLAG;
    mine.m_bytes[4] = 77;
    VytTmTimerId foreign = mine;
    foreign.m_bytes[1] = 1;
    const std::uint8_t data[VYT_TM_USER_DATA_SIZE] = {9};
    m_clock.advanceMs(1000);
    EXPECT_EQ(m_service.adopt(foreign, "r", 0, 10, 0, data, m_clock.nowNs()), VYT_EINVAL);
    EXPECT_EQ(m_service.adopt(mine, "", 0, 10, 0, data, m_clock.nowNs()), VYT_EINVAL);
    EXPECT_EQ(m_service.adopt(mine, "r", 0, 0, VYT_TM_OPT_REPEAT, data, m_clock.nowNs()), VYT_EINVAL);

    // Overdue: fires at the next run.
    ASSERT_EQ(m_service.adopt(mine, "r", 3, 100, VYT_TM_OPT_REPEAT, data, m_clock.nowNs() - 5000000), 0);
    VytTmTimerInfo_t info{};
    ASSERT_EQ(m_service.check(mine, info), 0);
    EXPECT_EQ(info.m_kind, 3);
    EXPECT_EQ(step(0), 1);
    ASSERT_EQ(m_sink.m_got.size(), 1u);
    EXPECT_EQ(std::memcmp(&m_sink.m_got[0].m_msg.m_timerId, &mine, sizeof mine), 0);
    EXPECT_EQ(m_sink.m_got[0].m_msg.m_userData[0], 9);
    EXPECT_EQ(step(94), 0);
    EXPECT_EQ(step(1), 1);   // keeps repeating, one period after the planned expiry
    // Adopting the same id again replaces it; creating never reuses it.
    ASSERT_EQ(m_service.adopt(mine, "r", 0, 500, 0, data, m_clock.nowNs() + 500000000), 0);
    EXPECT_EQ(m_service.size(), 1u);
    m_service.seedNumbers(76);
    const VytTmTimerId next = make("x", 1000, 0);
    EXPECT_EQ(VytTmTimerNumber(next), 78u);
    EXPECT_EQ(step(499), 0);
    EXPECT_EQ(step(1), 1);
    EXPECT_EQ(m_service.check(mine, info), VYT_EINVAL);
}
