// The engine's two loops (io_uring when the kernel gives one, epoll else):
// which one runs and why, and what the io_uring loop must keep as epoll did
// (datagrams beyond its receive buffers, ports freed at unregistration, a
// run after a stop, the size limit). Every suite of the transport also runs
// with TTUD_EVENT_LOOP=epoll (see CMakeLists.txt).
#include "TtudTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace ttudtest;

namespace
{
constexpr const char* kLoopReceiver = "uagate_G1";
constexpr const char* kLoopSender = "uagate11";

bool epollForced()
{
    const char* env = std::getenv(TTUD_EVENT_LOOP_ENV);
    return env != nullptr && std::strcmp(env, "epoll") == 0;
}

class cLoopFixture
{
public:
    explicit cLoopFixture(const sTtudEngineConfig& config) : m_engine(m_sink, config) {}
    ~cLoopFixture()
    {
        m_engine.stop();
        m_engine.join();
    }
    bool start()
    {
        std::string error;
        if (!m_initDone && !m_engine.init(error))
            return false;
        m_initDone = true;
        return m_engine.start();
    }
    void post(uint32_t type, const std::vector<uint8_t>& body)
    {
        m_engine.post(kLoopSender, type, body.data(), body.size());
        m_engine.sync();
    }
    uint16_t listenUdp(uint16_t port = 0)
    {
        post(SRS_TTUD_REGISTER_MSG, makeRegister(WIB_TT_UDP, "127.0.0.1", port, TTUD_CON_MGMT_NONE, kLoopReceiver));
        for (const sTtudListenInfo& l : m_engine.listeners())
            if (l.m_transport == WIB_TT_UDP && (port == 0 || l.m_port == port))
                return l.m_port;
        return 0;
    }
    // The loop of the run that started last: its notice says which.
    std::string loopNotice()
    {
        sNotice n{};
        return m_sink.waitNotice(TTUD_NOTICE_LOOP, n) ? n.m_text : std::string();
    }

    cFakeSink m_sink;
    cTtudEngine m_engine;
    bool m_initDone = false;
};
} // namespace

TEST(TtudLoopTest, EachRunSaysWhichLoopItUsesAndASettingKeepsItOnEpoll)
{
    for (const bool useRing : {true, false})
    {
        sTtudEngineConfig config;
        config.m_useRing = useRing;
        cLoopFixture f(config);
        ASSERT_TRUE(f.start());
        const std::string text = f.loopNotice();
        ASSERT_FALSE(text.empty()) << useRing;
        if (!useRing || epollForced())
        {
            EXPECT_EQ(text.rfind("event loop: epoll (", 0), 0u) << text;
            EXPECT_NE(text.find(useRing ? "TTUD_EVENT_LOOP=epoll" : "not asked for"), std::string::npos) << text;
            EXPECT_FALSE(f.m_engine.ringLoop());
        }
        else if (text.rfind("event loop: io_uring", 0) == 0)
        {
            EXPECT_TRUE(f.m_engine.ringLoop());
        }
        else
        {
            // A kernel without a usable ring: the reason is given, epoll runs.
            EXPECT_EQ(text.rfind("event loop: epoll (", 0), 0u) << text;
        }
        // Either loop carries the traffic.
        const uint16_t port = f.listenUdp();
        ASSERT_NE(port, 0);
        cSock client = cSock::udp("127.0.0.1");
        ASSERT_TRUE(client.sendTo(sipRequest("OPTIONS", "", "loop"), "127.0.0.1", port));
        sIn in{};
        EXPECT_TRUE(f.m_sink.takeIn(in)) << text;
    }
}

TEST(TtudLoopTest, ABurstBeyondTheReceiveBuffersArrivesWholeAndInOrder)
{
    // More datagrams at once than the ring has receive buffers (128): the
    // receive runs out, is armed again, and nothing is lost or reordered.
    cLoopFixture f({});
    ASSERT_TRUE(f.start());
    const uint16_t port = f.listenUdp();
    ASSERT_NE(port, 0);
    cSock client = cSock::udp("127.0.0.1");
    constexpr int kCount = 600;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(client.sendTo(sipRequest("MESSAGE", std::string(200, 'b'), "burst-" + std::to_string(i)),
                                  "127.0.0.1", port));
    for (int i = 0; i < kCount; ++i)
    {
        sIn in{};
        ASSERT_TRUE(f.m_sink.takeIn(in)) << "datagram " << i;
        ASSERT_EQ(in.m_text, sipRequest("MESSAGE", std::string(200, 'b'), "burst-" + std::to_string(i)));
        ASSERT_EQ(in.m_head.remotePort, client.localPort());
    }
}

TEST(TtudLoopTest, AnUnregisteredPortCanBeRegisteredAgainAtOnce)
{
    // The ring's receive holds the socket: unregistration must end it, or
    // the port stays bound and the registration that follows fails.
    cLoopFixture f({});
    ASSERT_TRUE(f.start());
    const uint16_t port = f.listenUdp();
    ASSERT_NE(port, 0);
    for (int round = 0; round < 3; ++round)
    {
        f.post(SRS_TTUD_UNREGISTER_MSG, makeUnregister(WIB_TT_UDP, "127.0.0.1", port));
        ASSERT_TRUE(f.m_engine.listeners().empty());
        ASSERT_EQ(f.listenUdp(port), port) << "round " << round;
        EXPECT_EQ(f.m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
        cSock client = cSock::udp("127.0.0.1");
        const std::string text = sipRequest("OPTIONS", "", "again-" + std::to_string(round));
        ASSERT_TRUE(client.sendTo(text, "127.0.0.1", port));
        sIn in{};
        ASSERT_TRUE(f.m_sink.takeIn(in));
        EXPECT_EQ(in.m_text, text);
    }
}

TEST(TtudLoopTest, ARunAfterAStopCarriesTheTrafficAsTheFirst)
{
    // Each run sets its loop up on its own thread; the sockets of the first
    // run stay open and serve the second.
    cLoopFixture f({});
    ASSERT_TRUE(f.start());
    const std::string first = f.loopNotice();
    const uint16_t port = f.listenUdp();
    ASSERT_NE(port, 0);
    cSock client = cSock::udp("127.0.0.1");
    for (int run = 0; run < 2; ++run)
    {
        const std::string text = sipRequest("OPTIONS", "", "run-" + std::to_string(run));
        ASSERT_TRUE(client.sendTo(text, "127.0.0.1", port));
        sIn in{};
        ASSERT_TRUE(f.m_sink.takeIn(in)) << "run " << run;
        EXPECT_EQ(in.m_text, text);
        // A datagram sent out must leave on this run too.
        f.post(SRS_TTUD_OUT_MSG, makeOut(1, 1, -1, WIB_TT_UDP, "127.0.0.1", port, "127.0.0.1", client.localPort(),
                                         "reply-" + std::to_string(run)));
        std::string got;
        ASSERT_TRUE(client.recvSome(got));
        EXPECT_EQ(got, "reply-" + std::to_string(run));
        if (run == 0)
        {
            f.m_engine.stop();
            f.m_engine.join();
            ASSERT_FALSE(f.m_engine.ringLoop());
            ASSERT_TRUE(f.start());
            EXPECT_EQ(f.loopNotice(), first);
        }
    }
}

TEST(TtudLoopTest, ADatagramOverTheLimitIsDroppedWithItsWholeLength)
{
    sTtudEngineConfig config;
    config.m_maxSipMessage = 1000;
    cLoopFixture f(config);
    ASSERT_TRUE(f.start());
    const uint16_t port = f.listenUdp();
    ASSERT_NE(port, 0);
    cSock client = cSock::udp("127.0.0.1");
    // Just over the limit, and far over what a receive buffer holds.
    for (const std::size_t size : {std::size_t{1001}, std::size_t{40000}})
    {
        ASSERT_TRUE(client.sendTo(std::string(size, 'x'), "127.0.0.1", port));
        sNotice n{};
        ASSERT_TRUE(f.m_sink.waitNotice(TTUD_NOTICE_DROPPED, n)) << size;
        EXPECT_NE(n.m_text.find("datagram of " + std::to_string(size) + " bytes"), std::string::npos) << n.m_text;
    }
    // The limit itself passes.
    ASSERT_TRUE(client.sendTo(std::string(1000, 'y'), "127.0.0.1", port));
    sIn in{};
    ASSERT_TRUE(f.m_sink.takeIn(in));
    EXPECT_EQ(in.m_text, std::string(1000, 'y'));
}

TEST(TtudLoopTest, TcpTrafficGoesBothWaysWhetherTheRingWaitsOnTheEpollSetOrPollsIt)
{
    for (const bool waits : {true, false})
    {
        sTtudEngineConfig config;
        config.m_ringWaitsOnEpoll = waits;
        cLoopFixture f(config);
        ASSERT_TRUE(f.start());
        const std::string loop = f.loopNotice();
        if (f.m_engine.ringLoop())
        {
            EXPECT_NE(loop.find(waits ? "waited on by the ring" : "polled by the ring"), std::string::npos) << loop;
        }
        f.post(SRS_TTUD_REGISTER_MSG,
               makeRegister(WIB_TT_TCP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kLoopReceiver));
        uint16_t port = 0;
        for (const sTtudListenInfo& l : f.m_engine.listeners())
            port = l.m_transport == WIB_TT_TCP ? l.m_port : port;
        ASSERT_NE(port, 0);
        cSock peer = cSock::tcpConnect("127.0.0.1", port);
        for (int i = 0; i < 20; ++i)
        {
            const std::string text = sipRequest("OPTIONS", "", "tcp-" + std::to_string(i));
            ASSERT_TRUE(peer.sendAll(text));
            sIn in{};
            ASSERT_TRUE(f.m_sink.takeIn(in)) << waits << " " << i;
            ASSERT_EQ(in.m_text, text);
            const std::string reply =
                "SIP/2.0 200 OK\r\nCall-ID: tcp-" + std::to_string(i) + "\r\nContent-Length: 0\r\n\r\n";
            f.post(SRS_TTUD_OUT_MSG, makeOut(1, 1, in.m_head.conHdl, WIB_TT_TCP, "127.0.0.1", port, "127.0.0.1",
                                             in.m_head.remotePort, reply));
            std::string got;
            ASSERT_TRUE(peer.recvExactly(reply.size(), got));
            ASSERT_EQ(got, reply);
        }
    }
}
