// SIP statistics: received and sent messages (by id, by parsed message and by
// the builder's details) mapped onto the 77 counters, the platform counters
// and the per-endpoint counters, counting only between init and stop.
#include "sipTestParsed.h"
#include "OmmApi.h"
#include "VytSta.h"
#include "headerFields.h"
#include "sipStatistics.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

std::string cSip::null_str;

namespace
{
using S = cSipStatistics;
using E = cSipEvent;
constexpr int NONE = -1;

// The node's run directory (platform counters) and log directory of this process.
class cStatsEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char dir[] = "/tmp/sipcmn_stats_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("VYT_RUN_DIR", dir, 1);
        ::setenv("VYT_LOG_DIR", dir, 1);
        m_owner = ::getpid();
    }
    void TearDown() override
    {
        if (::getpid() != m_owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
    pid_t m_owner = 0;
};
[[maybe_unused]] ::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new cStatsEnv);

eSipMsgId mid(int v) { return static_cast<eSipMsgId>(v); }

class SipStatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OMM::OMMAPI::ommResetSipEpCounters();
        m_stats.init();
    }
    void TearDown() override { m_stats.stop(); }

    std::array<int32_t, S::numMaxCounters> snapshot()
    {
        std::array<int32_t, S::numMaxCounters> out{};
        for (int i = 0; i < S::numMaxCounters; ++i)
            out[i] = m_stats.getCount(i);
        return out;
    }
    // The one counter that the action moved by exactly 1; NONE when nothing
    // moved; -2 when anything else happened.
    template <class tFn>
    int countedBy(tFn fn)
    {
        const auto before = snapshot();
        fn();
        const auto after = snapshot();
        int found = NONE;
        for (int i = 0; i < S::numMaxCounters; ++i)
        {
            const int32_t d = after[i] - before[i];
            if (d == 0)
                continue;
            if (d != 1 || found != NONE)
                return -2;
            found = i;
        }
        return found;
    }

    cSipStatistics m_stats;
};

using siptest::parsed;

std::string response(int code, const char* method)
{
    return "SIP/2.0 " + std::to_string(code) + " Whatever\r\n"
           "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
           "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>;tag=2\r\n"
           "Call-ID: c1@192.0.2.1\r\nCSeq: 1 " + std::string(method) + "\r\nContent-Length: 0\r\n\r\n";
}

std::string request(const char* method)
{
    return std::string(method) + " sip:b@example.com SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
           "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\n"
           "Call-ID: c1@192.0.2.1\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}
} // namespace

TEST_F(SipStatisticsTest, ReceivedMessagesByIdMethodCodeAndLastSent)
{
    struct sCase
    {
        int id;
        const char* method;
        int code;
        int lastSent;
        int counter;
    };
    const sCase cases[] = {
        {45, "INVITE", 0, 176, S::numInviteRcvd},
        {47, "PRACK", 0, 176, S::numPrackRcvd},
        {49, "REGISTER", 0, 176, S::numRegisterRcvd},
        {51, "INFO", 0, 176, S::numInfoRcvd},
        {52, "REFER", 0, 176, S::numReferRcvd},
        {53, "SUBSCRIBE", 0, 176, S::numSubscribeRcvd},
        {54, "NOTIFY", 0, 176, S::numNotifyRcvd},
        {55, "BYE", 0, 176, S::numByeRcvd},
        {56, "CANCEL", 0, 176, S::numCancelRcvd},
        {58, "UPDATE", 0, 176, S::numUpdateRcvd},
        {48, "OPTIONS", 0, 176, NONE},
        {59, "PUBLISH", 0, 176, NONE},
        {60, "MESSAGE", 0, 176, NONE},
        {85, "FOO", 0, 176, S::numUnsupportedMethod},
        // ACK by what it acknowledges.
        {57, "ACK", 0, 68, S::numAckForInvRcvd},
        {57, "ACK", 0, 72, S::numAckForInvRcvd},
        {57, "ACK", 0, 73, S::numAckForInvRcvd},
        {57, "ACK", 0, 89, S::numAckForInvRcvd},   // after a 3xx
        {57, "ACK", 0, 92, S::numAckForInvRcvd},
        {57, "ACK", 0, 176, S::numAckForInvRcvd},
        {57, "ACK", 0, 74, S::numAckForErrRcvd},
        {57, "ACK", 0, 84, S::numAckForErrRcvd},
        {57, "ACK", 0, 79, S::numAckForCancelRcvd},
        {57, "ACK", 0, 69, NONE},
        {57, "ACK", 0, 71, NONE},
        {57, "ACK", 0, 45, NONE},
        // Provisional and success responses.
        {62, "INVITE", 100, 45, S::numTryingRcvd},
        {63, "INVITE", 180, 45, S::numRingingRcvd},
        {64, "INVITE", 181, 45, S::numOther1xxRcvd},
        {65, "INVITE", 182, 45, S::numOther1xxRcvd},
        {66, "INVITE", 183, 45, S::numSessionProgressRcvd},
        {67, "INVITE", 199, 45, NONE},
        {68, "INVITE", 200, 45, S::num200ForInvRcvd},
        {68, "BYE", 200, 55, S::num200ForByeRcvd},
        {68, "CANCEL", 200, 56, S::num200ForCancelRcvd},
        {68, "NOTIFY", 200, 54, S::num200ForNotifyRcvd},
        {68, "INFO", 200, 51, S::num200ForInfoRcvd},
        {68, "SUBSCRIBE", 200, 53, S::num200ForSubscribeRcvd},
        {68, "PRACK", 200, 47, S::num200ForPrackRcvd},
        {68, "UPDATE", 200, 58, S::num200ForUpdateRcvd},
        {68, "REGISTER", 200, 49, NONE},
        {68, "invite", 200, 45, NONE},   // case-sensitive
        {72, "REFER", 202, 52, S::num202AcceptedRcvd},
        {73, "INVITE", 204, 45, S::numOther2xxRcvd},
        // Redirections.
        {89, "INVITE", 300, 45, S::numMultipleChoicesRcvd},
        {89, "INVITE", 305, 45, S::numOther3xxRcvd},
        {90, "INVITE", 301, 45, S::num301Rcvd},
        {91, "INVITE", 302, 45, S::num302Rcvd},
        {92, "INVITE", 380, 45, S::numOther3xxRcvd},
        // Errors: the event-package methods first, then by id.
        {80, "REFER", 404, 52, S::num4XX6XXForReferRcvd},
        {82, "NOTIFY", 503, 54, S::num4XX6XXForNotifyRcvd},
        {83, "SUBSCRIBE", 603, 53, S::num4XX6XXForSubscribeRcvd},
        {79, "INVITE", 487, 45, S::num487Rcvd},
        {79, "REFER", 487, 52, S::num4XX6XXForReferRcvd},
        {74, "INVITE", 403, 45, S::numOther4xxRcvd},
        {75, "INVITE", 422, 45, S::numOther4xxRcvd},
        {80, "INVITE", 486, 45, S::numOther4xxRcvd},
        {82, "INVITE", 500, 45, S::numOther5xxRcvd},
        {83, "INVITE", 600, 45, S::numOther6xxRcvd},
        {84, "INVITE", 400, 45, S::numErrorRcvd},
        // Not counted at all.
        {69, "INFO", 200, 51, NONE},
        {176, "", 0, 176, NONE},
        {12345, "", 0, 176, NONE},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(mid(c.id), c.method, c.code, 0, mid(c.lastSent)); }),
                  c.counter)
            << "id " << c.id << " method " << c.method << " last sent " << c.lastSent;

    // By id alone: no method, nothing sent before.
    EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(mid(57)); }), S::numAckForInvRcvd);
    EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(mid(68)); }), NONE);
    EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(mid(80)); }), S::numOther4xxRcvd);
}

TEST_F(SipStatisticsTest, SentMessagesById)
{
    struct sCase
    {
        int id;
        const char* method;
        int lastRcvd;
        int counter;
    };
    const sCase cases[] = {
        {45, "INVITE", 176, S::numInviteSent},
        {47, "PRACK", 176, S::numPrackSent},
        {51, "INFO", 176, S::numInfoSent},
        {52, "REFER", 176, S::numReferSent},
        {53, "SUBSCRIBE", 176, S::numSubscribeSent},
        {54, "NOTIFY", 176, S::numNotifySent},
        {55, "BYE", 176, S::numByeSent},
        {56, "CANCEL", 176, S::numCancelSent},
        {58, "UPDATE", 176, S::numUpdateSent},
        {48, "OPTIONS", 176, NONE},
        {49, "REGISTER", 176, NONE},
        {59, "PUBLISH", 176, NONE},
        {60, "MESSAGE", 176, NONE},
        {57, "ACK", 68, S::numAckForInvSent},
        {57, "ACK", 72, S::numAckForInvSent},
        {57, "ACK", 73, S::numAckForInvSent},
        {57, "ACK", 80, S::numAckForErrSent},
        {57, "ACK", 84, S::numAckForErrSent},
        {57, "ACK", 79, S::numAckForCancelSent},
        {57, "ACK", 89, S::numAckFor3xxSent},   // after a received 3xx
        {57, "ACK", 92, S::numAckFor3xxSent},
        {57, "ACK", 70, NONE},
        {57, "ACK", 176, NONE},
        {62, "INVITE", 45, S::numTryingSent},
        {63, "INVITE", 45, S::numRingingSent},
        {64, "INVITE", 45, S::numOther1xxSent},
        {66, "INVITE", 45, S::numSessionProgressSent},
        {67, "INVITE", 45, NONE},
        {68, "INVITE", 45, S::num200ForInvSent},
        {68, "REGISTER", 49, S::num200ForRegSent},
        {68, "BYE", 55, S::num200ForByeSent},
        {68, "INFO", 51, S::num200ForInfoSent},
        {68, "SUBSCRIBE", 53, S::num200ForSubscribeSent},
        {68, "NOTIFY", 54, S::num200ForNotifySent},
        {68, "CANCEL", 56, S::num200ForCancelSent},
        {68, "PRACK", 47, S::num200ForPrackSent},
        {68, "UPDATE", 58, S::num200ForUpdateSent},
        {68, "OPTIONS", 48, NONE},
        {72, "REFER", 52, NONE},   // a 202 counted by id counts nothing
        {73, "INVITE", 45, S::numOther2xxSent},
        {74, "INVITE", 45, S::numOther4xxSent},
        {75, "SUBSCRIBE", 53, S::num4XX6XXForSubscribeSent},
        {79, "INVITE", 45, S::num487Sent},
        {80, "INVITE", 45, S::numOther4xxSent},
        {80, "NOTIFY", 54, S::num4XX6XXForNotifySent},
        {82, "INVITE", 45, S::numOther5xxSent},
        {83, "REFER", 52, S::num4XX6XXForReferSent},
        {83, "INVITE", 45, S::numOther6xxSent},
        {84, "INVITE", 45, S::numErrorSent},
        {89, "INVITE", 45, S::numOther3xxSent},
        {90, "INVITE", 45, S::numOther3xxSent},
        {91, "INVITE", 45, S::numOther3xxSent},
        {92, "INVITE", 45, S::numOther3xxSent},
        {70, "UPDATE", 58, NONE},   // not routed by the id form
        {85, "FOO", 176, NONE},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgSent(mid(c.id), c.method, mid(c.lastRcvd), 0); }), c.counter)
            << "id " << c.id << " method " << c.method << " last received " << c.lastRcvd;

    // The response form by id counts a 200 for UPDATE (id 70).
    EXPECT_EQ(countedBy([&] { m_stats.addNumResponseSent(std::string(), mid(70), 0); }), S::num200ForUpdateSent);
}

TEST_F(SipStatisticsTest, SentMessagesFromBuilderDetails)
{
    struct sCase
    {
        E::eSipEvent event;
        const char* text;
        const char* text2;
        int counter;
    };
    const sCase cases[] = {
        {E::eSendRequest, "INVITE", "", S::numInviteSent},
        {E::eSendRequest, "BYE", "", S::numByeSent},
        {E::eSendRequest, "CANCEL", "", S::numCancelSent},
        {E::eSendRequest, "INFO", "", S::numInfoSent},
        {E::eSendRequest, "REFER", "", S::numReferSent},
        {E::eSendRequest, "SUBSCRIBE", "", S::numSubscribeSent},
        {E::eSendRequest, "NOTIFY", "", S::numNotifySent},
        {E::eSendRequest, "PRACK", "", S::numPrackSent},
        {E::eSendRequest, "UPDATE", "", S::numUpdateSent},
        {E::eSendRequest, "OPTIONS", "", NONE},
        {E::eSendRequest, "invite", "", NONE},
        {E::eSendRequestAck, "ACK", "", S::numAckForInvSent},
        {E::eSend1XX, "100", "INVITE", S::numTryingSent},
        {E::eSend1XX, "180", "INVITE", S::numRingingSent},
        {E::eSend1XX, "183", "INVITE", S::numSessionProgressSent},
        {E::eSend1XX, "181", "INVITE", S::numOther1xxSent},
        {E::eSend2XX, "202", "REFER", S::num202AcceptedSent},   // counted here, unlike by id
        {E::eSend2XX, "200", "REGISTER", S::num200ForRegSent},
        {E::eSend2XX, "200", "INVITE", S::num200ForInvSent},
        {E::eSend2XX, "200", "BYE", S::num200ForByeSent},
        {E::eSend2XX, "200", "CANCEL", S::num200ForCancelSent},
        {E::eSend2XX, "200", "INFO", S::num200ForInfoSent},
        {E::eSend2XX, "200", "SUBSCRIBE", S::num200ForSubscribeSent},
        {E::eSend2XX, "200", "NOTIFY", S::num200ForNotifySent},
        {E::eSend2XX, "200", "PRACK", S::num200ForPrackSent},
        {E::eSend2XX, "200", "UPDATE", S::num200ForUpdateSent},
        {E::eSend2XX, "200", "OPTIONS", NONE},
        {E::eSend2XX, "204", "INVITE", S::numOther2xxSent},
        {E::eSend3XX, "302", "INVITE", S::numOther3xxSent},
        {E::eSend4XX, "486", "INVITE", S::numOther4xxSent},
        {E::eSend4XX, "486", "SUBSCRIBE", S::num4XX6XXForSubscribeSent},
        {E::eSend4XX, "481", "NOTIFY", S::num4XX6XXForNotifySent},
        {E::eSend6XX, "603", "REFER", S::num4XX6XXForReferSent},
        {E::eSend4XX, "487", "INVITE", S::num487Sent},
        {E::eSend5XX, "503", "INVITE", S::numOther5xxSent},
        {E::eSend6XX, "603", "INVITE", S::numOther6xxSent},
        {E::eSend4XX, "x99", "INVITE", S::numErrorSent},
        {E::eSend4XX, "", "INVITE", S::numErrorSent},
        {E::eSend4XX, "486", "", NONE},   // a response needs its method
        {E::eTimerExpired, "486", "INVITE", NONE},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgSent(c.event, std::string(c.text), std::string(c.text2), 0); }),
                  c.counter)
            << "event " << c.event << " text " << c.text << " text2 " << c.text2;
}

TEST_F(SipStatisticsTest, AckOfRedirectionOrErrorFromBuilderDetails)
{
    struct sCase
    {
        E::eSipEvent event;
        const char* method;
        E::eSipEvent event2;
        int counter;
    };
    const sCase cases[] = {
        {E::eSendRequestAck, "ACK", E::e3XXResponse, S::numAckFor3xxSent},
        {E::eSendRequestAck, "ACK", E::e4XXResponse, S::numAckForErrSent},
        {E::eSendRequestAck, "ACK", E::e5XXResponse, S::numAckForErrSent},
        {E::eSendRequestAck, "ACK", E::e6XXResponse, S::numAckForErrSent},
        {E::eSendRequestAck, "INVITE", E::e4XXResponse, NONE},
        {E::eSendRequest, "ACK", E::e4XXResponse, NONE},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgSent(c.event, std::string(c.method), c.event2, 0); }), c.counter)
            << "event " << c.event << " method " << c.method << " event2 " << c.event2;
}

TEST_F(SipStatisticsTest, ParsedMessagesUseIdCSeqMethodAndCode)
{
    struct sCase
    {
        std::string text;
        int rcvd;
        int sent;
    };
    const sCase cases[] = {
        {response(200, "REGISTER"), NONE, S::num200ForRegSent},
        {response(200, "INVITE"), S::num200ForInvRcvd, S::num200ForInvSent},
        {response(300, "INVITE"), S::numMultipleChoicesRcvd, S::numOther3xxSent},
        {response(305, "INVITE"), S::numOther3xxRcvd, S::numOther3xxSent},
        {response(486, "SUBSCRIBE"), S::num4XX6XXForSubscribeRcvd, S::num4XX6XXForSubscribeSent},
        {response(486, "INVITE"), S::numOther4xxRcvd, S::numOther4xxSent},
        {request("INVITE"), S::numInviteRcvd, S::numInviteSent},
        {request("FOO"), S::numUnsupportedMethod, NONE},
    };
    wibSpiInit();
    for (const sCase& c : cases)
    {
        auto msg = parsed(c.text);
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(msg.get(), 0, mid(176)); }), c.rcvd) << c.text;
        EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgSent(msg.get(), mid(176), 0); }), c.sent) << c.text;
    }
    // The response form takes the method from the message for 200 and errors only.
    auto notify200 = parsed(response(200, "NOTIFY"));
    EXPECT_EQ(countedBy([&] { m_stats.addNumResponseSent(notify200.get(), mid(68), 0); }), S::num200ForNotifySent);
    EXPECT_EQ(countedBy([&] { m_stats.addNumResponseSent(notify200.get(), mid(66), 0); }), S::numSessionProgressSent);
    // No parse data: error id, empty method.
    cSip empty;
    EXPECT_EQ(countedBy([&] { m_stats.addNumSipMsgRcvd(&empty, 0, mid(176)); }), S::numErrorRcvd);
}

TEST_F(SipStatisticsTest, PlatformAndEndpointCounters)
{
    std::int64_t before = 0;
    std::int64_t after = 0;
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", before));
    m_stats.addNumSipMsgRcvd(mid(45), "INVITE", 0, 0, mid(176));
    m_stats.addNumSipMsgRcvd(mid(45), "INVITE", 0, 17, mid(176));
    m_stats.addNumSipMsgRcvd(mid(45), "INVITE", 0, 17, mid(176));
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", after));
    EXPECT_EQ(after - before, 3);
    // Endpoint 0 is no endpoint: only the two with an id are counted per endpoint.
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(17, S::numInviteRcvd), 2);
    EXPECT_EQ(OMM::OMMAPI::ommSipEpCount(), 1u);

    bool active = false;
    vyt::sta::forEachCounter([&](const vyt::sta::sCounterView& v) {
        if (v.m_name == "QuvSMNumSipOther6xxSent")
            active = v.m_active && v.m_periodSec == 300;
    });
    EXPECT_TRUE(active);

    // The process's own counts reset; the platform counter is untouched.
    m_stats.resetCounterValues();
    EXPECT_EQ(m_stats.getCount(S::numInviteRcvd), 0);
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", after));
    EXPECT_EQ(after - before, 3);
}

TEST_F(SipStatisticsTest, NothingCountedWhileStopped)
{
    cSipTestLog log;
    cSipStatistics fresh;   // built stopped
    EXPECT_TRUE(fresh.isStopped());
    fresh.addNumSipMsgRcvd(mid(55), "BYE", 0, 9, mid(176));
    EXPECT_EQ(fresh.getCount(S::numByeRcvd), 0);
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(9, S::numByeRcvd), 0);

    std::int64_t before = 0;
    std::int64_t after = 0;
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipByeSent", before));
    m_stats.stop();
    m_stats.addNumSipMsgSent(E::eSendRequest, std::string("BYE"), std::string(), 9);
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipByeSent", after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_stats.getCount(S::numByeSent), 0);
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(9, S::numByeSent), 0);

    // Started again: counters active already are no failure.
    m_stats.init();
    EXPECT_EQ(log.count("Failed to Activate"), 0u);
    EXPECT_EQ(log.count("SIPSTATS"), 0u);
    m_stats.addNumSipMsgSent(E::eSendRequest, std::string("BYE"), std::string(), 9);
    EXPECT_EQ(m_stats.getCount(S::numByeSent), 1);
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(9, S::numByeSent), 1);
}

TEST_F(SipStatisticsTest, ConcurrentCountsAreNotLost)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kPerThread; ++i)
                m_stats.addNumSipMsgRcvd(mid(63), "INVITE", 180, 5, mid(45));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(m_stats.getCount(S::numRingingRcvd), kThreads * kPerThread);
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(5, S::numRingingRcvd), kThreads * kPerThread);
}

TEST(SipStatisticsNames, CounterNamesInIndexOrder)
{
    EXPECT_STREQ(cSipStatistics::counterName(0), "QuvSMNumSipRegisterRcvd");
    EXPECT_STREQ(cSipStatistics::counterName(S::numUnsupportedMethod), "QuvSMNumSipUnsupportedMethod");
    EXPECT_STREQ(cSipStatistics::counterName(S::numAckFor3xxSent), "QuvSMNumSipAckFor3xxSent");
    EXPECT_STREQ(cSipStatistics::counterName(76), "QuvSMNumSipOther6xxSent");
    EXPECT_STREQ(cSipStatistics::counterName(77), "");
    // The process-wide object is built stopped.
    EXPECT_TRUE(sipStatistics.isStopped());
}

TEST(SipStatisticsNames, KindNames)
{
    EXPECT_STREQ(cSipStatistics::getCounterType(0), "numRegisterRcvd");
    EXPECT_STREQ(cSipStatistics::getCounterType(cSipStatistics::numUnsupportedMethod), "numUnsupportedMethod");
    EXPECT_STREQ(cSipStatistics::getCounterType(41), "numInviteSent");
    EXPECT_STREQ(cSipStatistics::getCounterType(76), "numOther6xxSent");
    EXPECT_STREQ(cSipStatistics::getCounterType(77), "numMaxCounters");
    EXPECT_STREQ(cSipStatistics::getCounterType(78), "getCounterTyoe(): Invalid CounterType!!");
    EXPECT_STREQ(cSipStatistics::getCounterType(-1), "getCounterTyoe(): Invalid CounterType!!");
}
