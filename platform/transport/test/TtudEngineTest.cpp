// The socket engine alone, with a recording sink and real UDP/TCP peers on
// loopback: transport-in contents, transport-out to handles and addresses,
// error replies, cut-off of broken peers and the CSTA connection cycle.
// TLS is covered in TtudTlsTest.cpp.
#include "TtudTestUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace ttudtest;

namespace
{
constexpr const char* kSip = "uagate_G1";
constexpr const char* kCsta = "ctigate_G1";
constexpr const char* kSender = "uagate11";

class TtudEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<cTtudEngine>(m_sink, config());
        std::string error;
        ASSERT_TRUE(m_engine->init(error)) << error;
        ASSERT_TRUE(m_engine->start());
    }
    void TearDown() override
    {
        m_engine->stop();
        m_engine->join();
    }
    virtual sTtudEngineConfig config() { return {}; }

    void post(uint32_t type, const std::vector<uint8_t>& body, const std::string& sender = kSender)
    {
        m_engine->post(sender, type, body.data(), body.size());
        m_engine->sync();
    }

    // Registers a listening point on an ephemeral port and returns the port.
    uint16_t listen(int32_t transport, const char* addr, int32_t mode, const char* receiver,
                    int32_t sslType = SSL_TYPE_NONE)
    {
        post(SRS_TTUD_REGISTER_MSG, makeRegister(transport, addr, 0, mode, receiver, sslType));
        for (const sTtudListenInfo& l : m_engine->listeners())
            if (l.m_transport == transport && l.m_receiver == receiver && addrText(l.m_addr) == addr)
                return l.m_port;
        return 0;
    }

    sIn takeIn()
    {
        sIn in{};
        EXPECT_TRUE(m_sink.takeIn(in, &m_lastReceiver));
        return in;
    }

    ttudError_t takeError(std::vector<uint8_t>* copy = nullptr)
    {
        sSent s;
        EXPECT_TRUE(m_sink.take(SRS_TTUD_ERROR_MSG, s));
        EXPECT_GE(s.m_body.size(), TTUD_ERROR_HEAD_SIZE);
        if (copy != nullptr && s.m_body.size() >= TTUD_ERROR_HEAD_SIZE)
            copy->assign(s.m_body.begin() + TTUD_ERROR_HEAD_SIZE, s.m_body.end());
        m_lastReceiver = s.m_receiver;
        return as<ttudError_t>(s.m_body);
    }

    cFakeSink m_sink;
    std::unique_ptr<cTtudEngine> m_engine;
    std::string m_lastReceiver;
};
} // namespace

TEST_F(TtudEngineTest, UdpDatagramBecomesTransportInOnIPv4AndIPv6)
{
    for (const char* addr : {"127.0.0.1", "::1"})
    {
        const uint16_t port = listen(WIB_TT_UDP, addr, TTUD_CON_MGMT_NONE, kSip);
        ASSERT_NE(port, 0) << addr;
        cSock client = cSock::udp(addr);
        const std::string text = sipRequest("OPTIONS", "", std::string("udp-") + addr);
        ASSERT_TRUE(client.sendTo(text, addr, port));
        const sIn in = takeIn();
        EXPECT_EQ(m_lastReceiver, kSip);
        EXPECT_EQ(in.m_head.conHdl, -1);
        EXPECT_EQ(in.m_head.transport, WIB_TT_UDP);
        EXPECT_EQ(addrText(in.m_head.remoteAddr), addr);
        EXPECT_EQ(in.m_head.remotePort, client.localPort());
        EXPECT_EQ(addrText(in.m_head.localAddr), addr);
        EXPECT_EQ(in.m_head.localPort, port);
        EXPECT_EQ(in.m_text, text);
        EXPECT_EQ(in.m_commonName, "");
    }
}

TEST_F(TtudEngineTest, TcpMessagesArriveWholeWithOneHandlePerConnection)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock a = cSock::tcpConnect("127.0.0.1", port);
    cSock b = cSock::tcpConnect("127.0.0.1", port);
    const std::string m1 = sipRequest("INVITE", "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n", "a1");
    const std::string m2 = sipRequest("OPTIONS", "", "a2");
    const std::string m3 = sipRequest("MESSAGE", std::string(3000, 'z'), "a3");
    // Two messages in one write, the third split over two writes.
    ASSERT_TRUE(a.sendAll(m1 + m2 + m3.substr(0, 100)));
    const sIn i1 = takeIn();
    const sIn i2 = takeIn();
    ASSERT_TRUE(a.sendAll(m3.substr(100)));
    const sIn i3 = takeIn();
    EXPECT_EQ(i1.m_text, m1);
    EXPECT_EQ(i2.m_text, m2);
    EXPECT_EQ(i3.m_text, m3);
    EXPECT_GT(i1.m_head.conHdl, 0);
    EXPECT_EQ(i2.m_head.conHdl, i1.m_head.conHdl);
    EXPECT_EQ(i3.m_head.conHdl, i1.m_head.conHdl);
    EXPECT_EQ(i1.m_head.transport, WIB_TT_TCP);
    EXPECT_EQ(i1.m_head.remotePort, a.localPort());
    EXPECT_EQ(i1.m_head.localPort, port);

    ASSERT_TRUE(b.sendAll(m2));
    const sIn ib = takeIn();
    EXPECT_NE(ib.m_head.conHdl, i1.m_head.conHdl);
    EXPECT_EQ(ib.m_head.remotePort, b.localPort());
    // Mode 0: no connection notices at all.
    EXPECT_EQ(m_sink.count(SRS_TTUD_CON_NEW_MSG), 0u);
}

TEST_F(TtudEngineTest, TransportOutReachesUdpAndTcpPeers)
{
    const uint16_t udpPort = listen(WIB_TT_UDP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock peer = cSock::udp("127.0.0.1");
    const std::string resp = "SIP/2.0 200 OK\r\nCall-ID: u\r\nContent-Length: 0\r\n\r\n";
    post(SRS_TTUD_OUT_MSG, makeOut(5, 200, -1, WIB_TT_UDP, "127.0.0.1", udpPort, "127.0.0.1", peer.localPort(), resp));
    std::string got;
    ASSERT_TRUE(peer.recvSome(got));
    EXPECT_EQ(got, resp);

    // On the connection a request came in on, named by its handle; the
    // platform length without the trailing flag byte (68 + length) is fine too.
    const uint16_t tcpPort = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock client = cSock::tcpConnect("127.0.0.1", tcpPort);
    ASSERT_TRUE(client.sendAll(sipRequest("OPTIONS")));
    const sIn in = takeIn();
    post(SRS_TTUD_OUT_MSG, makeOut(6, 200, in.m_head.conHdl, WIB_TT_TCP, "127.0.0.1", tcpPort, "127.0.0.1",
                                   in.m_head.remotePort, resp, false));
    ASSERT_TRUE(client.recvExactly(resp.size(), got));
    EXPECT_EQ(got, resp);
    EXPECT_EQ(m_sink.count(SRS_TTUD_CON_REQ_RES_MSG), 0u);
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
}

TEST_F(TtudEngineTest, TransportOutWithoutHandleOpensReportsAndReusesAConnection)
{
    const uint16_t own = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock server = cSock::tcpListen("127.0.0.1");
    const std::string req = sipRequest("INVITE", "", "out1");
    post(SRS_TTUD_OUT_MSG, makeOut(77, 0, -1, WIB_TT_TCP, "127.0.0.1", own, "127.0.0.1", server.localPort(), req));
    cSock conn = server.accept();
    ASSERT_GE(conn.fd(), 0);
    std::string got;
    ASSERT_TRUE(conn.recvExactly(req.size(), got));
    EXPECT_EQ(got, req);

    sSent res;
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_REQ_RES_MSG, res));
    EXPECT_EQ(res.m_receiver, kSender);
    const auto rr = as<ttudConReqRes_t>(res.m_body);
    EXPECT_EQ(rr.seqNum, 77);
    EXPECT_GT(rr.conHdl, 0);

    // The answer comes back on that connection to the listening point's receiver.
    const std::string ok = "SIP/2.0 100 Trying\r\nCall-ID: out1\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(conn.sendAll(ok));
    const sIn in = takeIn();
    EXPECT_EQ(m_lastReceiver, kSip);
    EXPECT_EQ(in.m_head.conHdl, rr.conHdl);
    EXPECT_EQ(in.m_text, ok);

    // A second message to the same destination without a handle reuses it.
    const std::string ack = sipRequest("ACK", "", "out1");
    post(SRS_TTUD_OUT_MSG, makeOut(78, 0, -1, WIB_TT_TCP, "127.0.0.1", own, "127.0.0.1", server.localPort(), ack));
    ASSERT_TRUE(conn.recvExactly(ack.size(), got));
    EXPECT_EQ(got, ack);
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_REQ_RES_MSG, res));
    EXPECT_EQ(as<ttudConReqRes_t>(res.m_body).conHdl, rr.conHdl);
    EXPECT_EQ(m_engine->connectionCount(), 1u);
}

TEST_F(TtudEngineTest, FailuresAreAnsweredWithTheFailedBodyAndSwappedWords)
{
    const uint16_t own = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    const uint16_t cstaPort = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NOTIFY, kCsta);
    cSock taken = cSock::tcpListen("127.0.0.1");
    uint16_t closedPort;
    {
        cSock s = cSock::tcpListen("127.0.0.1");
        closedPort = s.localPort();
    }
    auto badLength = makeOut(9, 3, -1, WIB_TT_TCP, "127.0.0.1", own, "127.0.0.1", 5, "abc");
    badLength[64] = 100; // text length beyond the platform length

    struct sCase
    {
        const char* m_name;
        uint32_t m_type;
        std::vector<uint8_t> m_body;
        int32_t m_reason;
    };
    const std::vector<sCase> cases = {
        {"connect refused", SRS_TTUD_OUT_MSG,
         makeOut(41, 2, -1, WIB_TT_TCP, "127.0.0.1", own, "127.0.0.1", closedPort, sipRequest("BYE")),
         TTUD_ERR_CONNECT_FAILED},
        {"inconsistent length", SRS_TTUD_OUT_MSG, badLength, TTUD_ERR_BAD_MESSAGE},
        {"CSTA handle unknown", SRS_TTUD_OUT_MSG,
         makeOut(4242, static_cast<int32_t>(SRS_TTUD_OUT_MSG), 4242, WIB_TT_TCP, "127.0.0.1", cstaPort, "127.0.0.1",
                 6000, cstaFrame("1", "<a/>")),
         TTUD_ERR_NO_CONNECTION},
        {"UDP without a listening point", SRS_TTUD_OUT_MSG,
         makeOut(1, 2, -1, WIB_TT_UDP, "127.0.0.1", 1, "127.0.0.1", 9, "x"), TTUD_ERR_NOT_REGISTERED},
        {"register on a port in use", SRS_TTUD_REGISTER_MSG,
         makeRegister(WIB_TT_TCP, "127.0.0.1", taken.localPort(), TTUD_CON_MGMT_NOTIFY, kCsta), TTUD_ERR_BIND_FAILED},
        {"unregister of an unknown point", SRS_TTUD_UNREGISTER_MSG, makeUnregister(WIB_TT_UDP, "127.0.0.1", 1),
         TTUD_ERR_NOT_REGISTERED},
        {"TLS without certificate", SRS_TTUD_REGISTER_MSG,
         makeRegister(WIB_TT_TLS, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kSip, SSL_TYPE_NORMAL), TTUD_ERR_TLS_UNAVAILABLE},
        {"unsupported control message", SRS_TTUD_CTL_MSG, std::vector<uint8_t>(12, 0), TTUD_ERR_UNSUPPORTED},
    };
    for (const sCase& c : cases)
    {
        post(c.m_type, c.m_body);
        std::vector<uint8_t> copy;
        const ttudError_t e = takeError(&copy);
        EXPECT_EQ(m_lastReceiver, kSender) << c.m_name;
        EXPECT_EQ(e.reason, c.m_reason) << c.m_name;
        EXPECT_EQ(e.messageType, c.m_type) << c.m_name;
        EXPECT_EQ(e.messageLen, static_cast<int32_t>(c.m_body.size())) << c.m_name;
        EXPECT_EQ(copy, c.m_body) << c.m_name;
        int32_t w0, w1;
        std::memcpy(&w0, c.m_body.data(), 4);
        std::memcpy(&w1, c.m_body.data() + 4, 4);
        EXPECT_EQ(e.msgId, w1) << c.m_name;
        EXPECT_EQ(e.ctxIdx, w0) << c.m_name;
    }
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), cases.size());
}

TEST_F(TtudEngineTest, BrokenPeerIsCutOffWhileOthersKeepWorking)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock good = cSock::tcpConnect("127.0.0.1", port);
    struct sCase
    {
        const char* m_name;
        std::string m_bytes;
    };
    const std::vector<sCase> cases = {
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc", 9)},
        {"endless header", "INVITE sip:a@b SIP/2.0\r\nX-Long: " + std::string(17000, 'a')},
        {"oversized body", "INVITE sip:a@b SIP/2.0\r\nContent-Length: 1000000\r\n\r\nv=0"},
        {"body longer than announced", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 2\r\n\r\nhi there, more than two\r\n"},
    };
    for (const sCase& c : cases)
    {
        cSock bad = cSock::tcpConnect("127.0.0.1", port);
        ASSERT_TRUE(bad.sendAll(c.m_bytes)) << c.m_name;
        sNotice n;
        ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CUT, n)) << c.m_name;
        EXPECT_NE(n.m_text.find(std::to_string(bad.localPort())), std::string::npos) << n.m_text;
        EXPECT_TRUE(bad.waitClosed()) << c.m_name;

        const std::string m = sipRequest("OPTIONS", "", c.m_name);
        ASSERT_TRUE(good.sendAll(m));
        sIn in = takeIn();
        if (std::string(c.m_name) == "body longer than announced")
        {
            EXPECT_EQ(in.m_text, "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 2\r\n\r\nhi");
            in = takeIn();
        }
        EXPECT_EQ(in.m_text, m) << c.m_name;
        EXPECT_EQ(in.m_head.remotePort, good.localPort());
    }
    EXPECT_EQ(m_engine->connectionCount(), 1u);
}

TEST_F(TtudEngineTest, KeepAlivePingOnTcpIsAnsweredWithAPong)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock phone = cSock::tcpConnect("127.0.0.1", port);
    ASSERT_TRUE(phone.sendAll("\r\n\r\n"));
    std::string pong;
    ASSERT_TRUE(phone.recvExactly(2, pong));
    EXPECT_EQ(pong, "\r\n");
    EXPECT_EQ(m_sink.count(SRS_TTUD_IN_MSG), 0u);
}

TEST_F(TtudEngineTest, UnregisterClosesTheListeningPoint)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock client = cSock::tcpConnect("127.0.0.1", port);
    ASSERT_GE(client.fd(), 0);
    post(SRS_TTUD_UNREGISTER_MSG, makeUnregister(WIB_TT_TCP, "127.0.0.1", port));
    EXPECT_TRUE(m_engine->listeners().empty());
    EXPECT_TRUE(client.waitClosed());
    EXPECT_LT(cSock::tcpConnect("127.0.0.1", port).fd(), 0);
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
}

TEST_F(TtudEngineTest, CstaConnectionIsAnnouncedHeldUntilAcceptedAndDisconnected)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NOTIFY, kCsta);
    cSock app = cSock::tcpConnect("127.0.0.1", port);
    sSent s;
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_NEW_MSG, s));
    EXPECT_EQ(s.m_receiver, kCsta);
    const auto cn = as<ttudConNew_t>(s.m_body);
    ASSERT_EQ(s.m_body.size(), sizeof(ttudConNew_t));
    EXPECT_GT(cn.conHdl, 0);
    EXPECT_EQ(cn.remotePort, app.localPort());
    EXPECT_EQ(addrText(cn.remoteAddr), "127.0.0.1");
    EXPECT_EQ(cn.localPort, port);

    // Frames sent before the program accepts are held, then delivered whole.
    const std::string f1 = cstaFrame("1", "<?xml version=\"1.0\"?><SystemRegister/>");
    const std::string f2 = cstaFrame("2", "<MonitorStart>" + std::string(5000, 'm') + "</MonitorStart>");
    ASSERT_TRUE(app.sendAll(f1 + f2.substr(0, 10)));
    ASSERT_TRUE(app.sendAll(f2.substr(10)));
    // Held: nothing arrives within a wait that a delivered frame would not outlast.
    sIn early{};
    EXPECT_FALSE(m_sink.takeIn(early, nullptr, 500));
    post(SRS_TTUD_CON_ACCEPT_MSG, bytesOf(ttudConAccept_t{cn.conHdl, SRS_TTUD_CON_ACCEPT_MSG, cn.conHdl}), "ctigate11");
    sIn in = takeIn();
    EXPECT_EQ(m_lastReceiver, kCsta);
    EXPECT_EQ(in.m_head.conHdl, cn.conHdl);
    EXPECT_EQ(in.m_head.transport, WIB_TT_TCP);
    EXPECT_EQ(in.m_text, f1);
    in = takeIn();
    EXPECT_EQ(in.m_text, f2);

    // The reply goes back on the same connection (ctigate's wrapper: 68 + N and a zero byte).
    const std::string reply = cstaFrame("1", "<SystemRegisterResponse/>");
    post(SRS_TTUD_OUT_MSG, makeOut(cn.conHdl, static_cast<int32_t>(SRS_TTUD_OUT_MSG), cn.conHdl, WIB_TT_TCP,
                                   "127.0.0.1", port, "127.0.0.1", app.localPort(), reply),
         "ctigate11");
    std::string got;
    ASSERT_TRUE(app.recvExactly(reply.size(), got));
    EXPECT_EQ(got, reply);

    // The application leaves: disconnect notice; the program's close then finds nothing to do.
    app.close();
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_DISCONNECT_MSG, s));
    EXPECT_EQ(s.m_receiver, kCsta);
    EXPECT_EQ(s.m_body.size(), sizeof(ttudConDisconnect_t));
    EXPECT_EQ(as<ttudConDisconnect_t>(s.m_body).conHdl, cn.conHdl);
    ttudConClose_t close{cn.conHdl, SRS_TTUD_CON_CLOSE_MSG, cn.conHdl, {}, 0, {}};
    post(SRS_TTUD_CON_CLOSE_MSG, bytesOf(close), "ctigate11");
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
    EXPECT_EQ(m_engine->connectionCount(), 0u);
}

TEST_F(TtudEngineTest, CstaProgramClosesOrRefusesAndBrokenFramesCutOff)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NOTIFY, kCsta);

    // Over the program's limit: closed without an accept; no disconnect follows.
    cSock refused = cSock::tcpConnect("127.0.0.1", port);
    sSent s;
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_NEW_MSG, s));
    const int32_t h1 = as<ttudConNew_t>(s.m_body).conHdl;
    post(SRS_TTUD_CON_CLOSE_MSG, bytesOf(ttudConClose_t{h1, SRS_TTUD_CON_CLOSE_MSG, h1, {}, 0, {}}), "ctigate11");
    EXPECT_TRUE(refused.waitClosed());

    // A frame without the two zero bytes: cut off, and the program hears of it.
    cSock broken = cSock::tcpConnect("127.0.0.1", port);
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_NEW_MSG, s));
    const int32_t h2 = as<ttudConNew_t>(s.m_body).conHdl;
    post(SRS_TTUD_CON_ACCEPT_MSG, bytesOf(ttudConAccept_t{h2, SRS_TTUD_CON_ACCEPT_MSG, h2}), "ctigate11");
    ASSERT_TRUE(broken.sendAll("<?xml version=\"1.0\"?><Garbage/>"));
    EXPECT_TRUE(broken.waitClosed());
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_DISCONNECT_MSG, s));
    EXPECT_EQ(as<ttudConDisconnect_t>(s.m_body).conHdl, h2);
    EXPECT_EQ(m_sink.count(SRS_TTUD_CON_DISCONNECT_MSG), 1u);

    // Accepting a connection that is gone is answered with an error reply.
    post(SRS_TTUD_CON_ACCEPT_MSG, bytesOf(ttudConAccept_t{h1, SRS_TTUD_CON_ACCEPT_MSG, h1}), "ctigate11");
    const ttudError_t e = takeError();
    EXPECT_EQ(e.msgId, static_cast<int32_t>(SRS_TTUD_CON_ACCEPT_MSG));
    EXPECT_EQ(e.ctxIdx, h1);
    EXPECT_EQ(e.reason, TTUD_ERR_NO_CONNECTION);
    EXPECT_EQ(m_lastReceiver, "ctigate11");
}

TEST_F(TtudEngineTest, ReRegistrationKeepsTheSocketAndTakesTheNewReceiver)
{
    const uint16_t port = listen(WIB_TT_UDP, "127.0.0.1", TTUD_CON_MGMT_NONE, "uagate_G1");
    post(SRS_TTUD_REGISTER_MSG, makeRegister(WIB_TT_UDP, "127.0.0.1", port, TTUD_CON_MGMT_NONE, "uagate_G2", 0, 46));
    ASSERT_EQ(m_engine->listeners().size(), 1u);
    cSock client = cSock::udp("127.0.0.1");
    ASSERT_TRUE(client.sendTo(sipRequest("OPTIONS"), "127.0.0.1", port));
    takeIn();
    EXPECT_EQ(m_lastReceiver, "uagate_G2");
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
}

TEST_F(TtudEngineTest, ManyConnectionsAtOnceOnIPv4AndIPv6)
{
    const uint16_t port4 = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    const uint16_t port6 = listen(WIB_TT_TCP, "::1", TTUD_CON_MGMT_NONE, "uagate_G6");
    std::vector<cSock> clients;
    for (int i = 0; i < 200; ++i)
    {
        clients.push_back(i % 2 == 0 ? cSock::tcpConnect("127.0.0.1", port4) : cSock::tcpConnect("::1", port6));
        ASSERT_GE(clients.back().fd(), 0) << i;
    }
    for (std::size_t i = 0; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i].sendAll(sipRequest("OPTIONS", "", "many-" + std::to_string(i))));
    std::set<int32_t> handles;
    int v6 = 0;
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        const sIn in = takeIn();
        handles.insert(in.m_head.conHdl);
        if (in.m_head.remoteAddr.isIPv6())
        {
            ++v6;
            EXPECT_EQ(m_lastReceiver, "uagate_G6");
            EXPECT_EQ(in.m_head.localPort, port6);
        }
    }
    EXPECT_EQ(handles.size(), clients.size());
    EXPECT_EQ(v6, 100);
    EXPECT_EQ(m_engine->connectionCount(), clients.size());
}

namespace
{
class TtudEngineTimeoutTest : public TtudEngineTest
{
protected:
    sTtudEngineConfig config() override
    {
        sTtudEngineConfig c;
        c.m_idleMessageTimeoutMs = 100;
        return c;
    }
};
} // namespace

TEST_F(TtudEngineTimeoutTest, PeerThatStopsInsideAMessageIsCutOff)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock idle = cSock::tcpConnect("127.0.0.1", port);      // sends nothing: stays
    cSock slow = cSock::tcpConnect("127.0.0.1", port);
    ASSERT_TRUE(slow.sendAll("INVITE sip:a@b SIP/2.0\r\nVia: SIP/2.0/TCP x\r\n"));
    sNotice n;
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CUT, n));
    EXPECT_NE(n.m_text.find("not completed in time"), std::string::npos) << n.m_text;
    EXPECT_TRUE(slow.waitClosed());
    ASSERT_TRUE(idle.sendAll(sipRequest("OPTIONS")));
    EXPECT_EQ(takeIn().m_text, sipRequest("OPTIONS"));
}

namespace
{
// The engine with a small per-address cap, or a short idle time.
class TtudEngineCapTest : public TtudEngineTest
{
protected:
    sTtudEngineConfig config() override
    {
        sTtudEngineConfig c;
        c.m_maxConnectionsPerAddress = 3;
        return c;
    }
};

class TtudEngineIdleTest : public TtudEngineTest
{
protected:
    sTtudEngineConfig config() override
    {
        sTtudEngineConfig c;
        c.m_idleConnectionTimeoutMs = 1000;
        return c;
    }
};

// Open descriptor numbers of this process.
std::set<int> openFds()
{
    std::set<int> fds;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr)
        return fds;
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own)
            fds.insert(std::atoi(e->d_name));
    ::closedir(d);
    return fds;
}
} // namespace

TEST_F(TtudEngineCapTest, OneAddressGetsNoMoreThanItsShareOfConnections)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    ASSERT_NE(port, 0);
    std::vector<cSock> open;
    for (int i = 0; i < 3; ++i)
        open.push_back(cSock::tcpConnect("127.0.0.1", port));
    sNotice n;
    cSock fourth = cSock::tcpConnect("127.0.0.1", port);
    EXPECT_TRUE(fourth.waitClosed());
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_DROPPED, n));
    EXPECT_NE(n.m_text.find("too many connections from that address"), std::string::npos) << n.m_text;
    // The three it holds still carry messages; one closed makes room again.
    ASSERT_TRUE(open[2].sendAll(sipRequest("OPTIONS")));
    EXPECT_EQ(takeIn().m_text, sipRequest("OPTIONS"));
    open[0].close();
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CLOSED, n));
    cSock again = cSock::tcpConnect("127.0.0.1", port);
    ASSERT_TRUE(again.sendAll(sipRequest("INFO")));
    EXPECT_EQ(takeIn().m_text, sipRequest("INFO"));
}

TEST_F(TtudEngineIdleTest, AnIdleConnectionIsClosedAndKeepAlivesKeepItOpen)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    ASSERT_NE(port, 0);
    cSock kept = cSock::tcpConnect("127.0.0.1", port);
    cSock silent = cSock::tcpConnect("127.0.0.1", port);
    // CRLF keep-alives every 100 ms for three idle times: still open.
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE(kept.sendAll("\r\n\r\n"));
        ASSERT_FALSE(kept.waitClosed(100)) << "closed while kept alive, after " << i * 100 << " ms";
    }
    EXPECT_TRUE(silent.waitClosed(100));   // closed meanwhile
    ASSERT_TRUE(kept.sendAll(sipRequest("OPTIONS")));
    EXPECT_EQ(takeIn().m_text, sipRequest("OPTIONS"));
    // Once silent it goes too.
    EXPECT_TRUE(kept.waitClosed(10000));
}

// With no descriptor left the engine accepts and closes the waiting
// connection instead of finding the listening socket readable for ever.
TEST_F(TtudEngineTest, AConnectionThatFindsNoDescriptorIsClosedNotLeftWaiting)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    ASSERT_NE(port, 0);
    const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int second = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    cSock a(first), b(second);
    // A limit that leaves this process one free descriptor: the first
    // connection's accepted end.
    const std::set<int> fds = openFds();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlim_t limit = 1;
    for (;; ++limit)
    {
        rlim_t used = 0;
        for (int fd : fds)
            used += static_cast<rlim_t>(fd) < limit ? 1 : 0;
        if (limit - used == 1)
            break;
    }
    rlimit low = old;
    low.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    struct sRestore
    {
        rlimit r;
        ~sRestore() { ::setrlimit(RLIMIT_NOFILE, &r); }
    } restore{old};

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    sNotice n;
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_CONNECTED, n));
    ASSERT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_TRUE(b.waitClosed()) << "the connection waits in the backlog";
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_DROPPED, n));
    EXPECT_NE(n.m_text.find("accept failed"), std::string::npos) << n.m_text;
    // The first connection still works once descriptors are there again
    // (the sanitizers' runtime needs some of its own to check a call).
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_TRUE(a.sendAll(sipRequest("OPTIONS")));
    EXPECT_EQ(takeIn().m_text, sipRequest("OPTIONS"));
}

// A descriptor of the caller's own watched by the engine: its handler runs on
// the engine thread whenever the descriptor is readable and hands messages
// on with handle(), which works as post() does.
TEST(TtudEngineWatchTest, WatchedDescriptorHandsMessagesOnTheEngineThread)
{
    cFakeSink sink;
    cTtudEngine engine(sink, sTtudEngineConfig{});
    std::string error;
    ASSERT_TRUE(engine.init(error)) << error;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(engine.watchReadable(-1, [] {})) << "no descriptor";
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{true};
    const std::thread::id testThread = std::this_thread::get_id();
    const std::vector<uint8_t> reg = makeRegister(WIB_TT_UDP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kSip, SSL_TYPE_NONE);
    ASSERT_TRUE(engine.watchReadable(pipeFds[0], [&] {
        char byte = 0;
        // Level-triggered: one byte per call is enough, the rest calls again.
        if (::read(pipeFds[0], &byte, 1) != 1)
            return;
        if (std::this_thread::get_id() == testThread)
            otherThread = false;
        ++calls;
        engine.handle(kSender, SRS_TTUD_REGISTER_MSG, reg.data(), reg.size());
    }));
    ASSERT_TRUE(engine.start());
    ASSERT_EQ(::write(pipeFds[1], "xy", 2), 2);

    // Both bytes handled, the listening point opened by the handed message.
    uint16_t port = 0;
    for (int i = 0; i < 500 && (calls.load() < 2 || port == 0); ++i)
    {
        for (const sTtudListenInfo& l : engine.listeners())
            if (l.m_transport == WIB_TT_UDP && l.m_receiver == kSip)
                port = l.m_port;
        if (calls.load() < 2 || port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(otherThread.load());
    ASSERT_NE(port, 0);
    cSock client = cSock::udp("127.0.0.1");
    ASSERT_TRUE(client.sendTo(sipRequest("OPTIONS", "", "watched"), "127.0.0.1", port));
    sIn in{};
    std::string receiver;
    ASSERT_TRUE(sink.takeIn(in, &receiver));
    EXPECT_EQ(receiver, kSip);
    engine.stop();
    engine.join();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// The hook before each wait runs on the engine thread before the loop
// first waits and after every round, and what it hands on is sent before
// the loop waits again: a message it takes after a round goes out with no
// further event to wake the loop.
TEST(TtudEngineWatchTest, BeforeWaitHandsMessagesSentBeforeTheWait)
{
    cFakeSink sink;
    cTtudEngine engine(sink, sTtudEngineConfig{});
    std::string error;
    ASSERT_TRUE(engine.init(error)) << error;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> toHand;   // filled by the test, handed by the hook
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{true};
    const std::thread::id testThread = std::this_thread::get_id();
    engine.watchBeforeWait([&] {
        if (std::this_thread::get_id() == testThread)
            otherThread = false;
        ++calls;
        std::vector<std::vector<uint8_t>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(toHand);
        }
        for (const std::vector<uint8_t>& m : taken)
            engine.handle(kSender, SRS_TTUD_OUT_MSG, m.data(), m.size());
    });
    ASSERT_TRUE(engine.start());
    const std::vector<uint8_t> reg = makeRegister(WIB_TT_UDP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kSip, SSL_TYPE_NONE);
    engine.post(kSender, SRS_TTUD_REGISTER_MSG, reg.data(), reg.size());
    engine.sync();
    uint16_t port = 0;
    for (const sTtudListenInfo& l : engine.listeners())
        if (l.m_transport == WIB_TT_UDP && l.m_receiver == kSip)
            port = l.m_port;
    ASSERT_NE(port, 0);
    EXPECT_GE(calls.load(), 1) << "called before the first wait";

    // The loop sleeps; a datagram wakes it for one round, after which the
    // hook hands the answer on, and the answer leaves before the next wait.
    cSock peer = cSock::udp("127.0.0.1");
    const std::string resp = "SIP/2.0 200 OK\r\nCall-ID: before-wait\r\nContent-Length: 0\r\n\r\n";
    {
        std::lock_guard<std::mutex> lock(mutex);
        toHand.push_back(makeOut(9, 200, -1, WIB_TT_UDP, "127.0.0.1", port, "127.0.0.1", peer.localPort(), resp));
    }
    const int before = calls.load();
    ASSERT_TRUE(peer.sendTo(sipRequest("OPTIONS", "", "before-wait"), "127.0.0.1", port));
    sIn in{};
    ASSERT_TRUE(sink.takeIn(in));
    std::string got;
    ASSERT_TRUE(peer.recvSome(got));
    EXPECT_EQ(got, resp);
    EXPECT_GT(calls.load(), before);
    EXPECT_TRUE(otherThread.load());
    EXPECT_EQ(sink.count(SRS_TTUD_ERROR_MSG), 0u);
    engine.stop();
    engine.join();
}

// A wake-by given from the hook before a wait ends that one wait by then
// with no event at all (a source that naps looks again at its nap's end),
// on io_uring and on epoll; a wake-by already past does not wait; the wait
// after one without a wake-by sleeps until an event, as before.
TEST(TtudEngineWatchTest, AWakeByEndsTheComingWaitAlone)
{
    for (const bool ring : {true, false})
    {
        SCOPED_TRACE(ring ? "io_uring" : "epoll");
        cFakeSink sink;
        sTtudEngineConfig cfg;
        cfg.m_useRing = ring;
        cTtudEngine engine(sink, cfg);
        std::string error;
        ASSERT_TRUE(engine.init(error)) << error;
        constexpr int NAPS = 6;
        std::atomic<int> calls{0};
        engine.watchBeforeWait([&] {
            const int n = ++calls;
            if (n > NAPS)
                return;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const int64_t nowNs = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
            // Every other one already past: the loop does not wait.
            engine.wakeBy(n % 2 == 0 ? nowNs - 1000 : nowNs + 2000000);
        });
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(engine.start());
        const auto giveUp = start + std::chrono::seconds(30);
        while (calls.load() <= NAPS && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        ASSERT_GT(calls.load(), NAPS);
        // Three waits of 2 ms: ended by their wake-by, not by the engine's
        // tick (once a second), which alone would take three seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
            << "a wait with a wake-by did not end by itself";
        // The wait after the last one sleeps: a posted message wakes it.
        const std::vector<uint8_t> reg = makeRegister(WIB_TT_UDP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kSip, SSL_TYPE_NONE);
        engine.post(kSender, SRS_TTUD_REGISTER_MSG, reg.data(), reg.size());
        engine.sync();
        const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (calls.load() < NAPS + 2 && std::chrono::steady_clock::now() < again)
            std::this_thread::yield();
        EXPECT_GE(calls.load(), NAPS + 2) << "the loop did not come round after the posted message";
        engine.stop();
        engine.join();
    }
}

namespace
{
int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// An engine on io_uring with a UDP listening point whose hook before each
// wait naps once, for napNs, when asked (napAsked), and says when the nap
// it gave ends (napEnd). Null when the kernel gives the engine no io_uring.
struct sNapRig
{
    cFakeSink sink;
    std::unique_ptr<cTtudEngine> engine;
    std::atomic<bool> napAsked{false};
    std::atomic<int64_t> napEnd{0};
    int64_t napNs = 0;
    uint16_t port = 0;

    bool start(std::string& why)
    {
        sTtudEngineConfig cfg;
        cfg.m_useRing = true;
        engine = std::make_unique<cTtudEngine>(sink, cfg);
        if (!engine->init(why))
            return false;
        engine->watchBeforeWait([this] {
            if (!napAsked.exchange(false))
                return;
            const int64_t end = monotonicNs() + napNs;
            engine->napUntil(end);
            napEnd = end;
        });
        return engine->start();
    }
    // A UDP listening point on a port of its own; the loop comes round.
    void listenUdp()
    {
        const std::vector<uint8_t> reg =
            makeRegister(WIB_TT_UDP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, kSip, SSL_TYPE_NONE);
        engine->post(kSender, SRS_TTUD_REGISTER_MSG, reg.data(), reg.size());
        engine->sync();
        for (const sTtudListenInfo& l : engine->listeners())
            if (l.m_transport == WIB_TT_UDP && l.m_receiver == kSip && port == 0)
                port = l.m_port;
    }
    // Asks for a nap and waits until the hook has given it; the nap's end.
    int64_t nap(int64_t ns)
    {
        napNs = ns;
        napEnd = 0;
        napAsked = true;
        // A posted message brings the loop round to its hook.
        const uint16_t kept = port;
        listenUdp();
        port = kept;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (napEnd.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        return napEnd.load();
    }
    void stop()
    {
        engine->stop();
        engine->join();
    }
};
} // namespace

// A nap on io_uring gathers what the sockets bring: datagrams that come
// while the loop naps are handed on together at the nap's end, not the
// first of them at once (under load the loop wakes once a nap, not once a
// datagram); they keep their order, and the wait after the nap sleeps until
// an event again.
TEST(TtudEngineWatchTest, ANapGathersTheDatagramsUntilItsEnd)
{
    sNapRig rig;
    std::string error;
    ASSERT_TRUE(rig.start(error)) << error;
    rig.listenUdp();
    ASSERT_NE(rig.port, 0);
    if (!rig.engine->ringLoop())
    {
        rig.stop();
        GTEST_SKIP() << "no io_uring: the epoll loop takes a nap as a wake-by";
    }
    cSock peer = cSock::udp("127.0.0.1");
    constexpr int64_t kNapNs = 300 * 1000000LL;
    const int64_t napEnd = rig.nap(kNapNs);
    ASSERT_GT(napEnd, 0) << "the hook did not nap";
    constexpr int kDatagrams = 3;
    static_assert(kDatagrams < static_cast<int>(TTUD_NAP_BATCH));
    for (int i = 0; i < kDatagrams; ++i)
        ASSERT_TRUE(peer.sendTo(sipRequest("OPTIONS", "", "nap-" + std::to_string(i)), "127.0.0.1", rig.port));
    for (int i = 0; i < kDatagrams; ++i)
    {
        sIn in{};
        ASSERT_TRUE(rig.sink.takeIn(in, nullptr, 30000)) << "datagram " << i << " not handed on";
        EXPECT_GE(monotonicNs(), napEnd) << "datagram " << i << " cut the nap short";
        EXPECT_NE(in.m_text.find("Call-ID: nap-" + std::to_string(i)), std::string::npos) << "out of order";
    }
    // No nap now: the next datagram is handed on without one.
    ASSERT_TRUE(peer.sendTo(sipRequest("OPTIONS", "", "after-nap"), "127.0.0.1", rig.port));
    sIn in{};
    ASSERT_TRUE(rig.sink.takeIn(in, nullptr, 30000));
    EXPECT_NE(in.m_text.find("after-nap"), std::string::npos);
    rig.stop();
}

// A watched descriptor that becomes readable ends a nap at once, whether it
// is watched by its edges (a doorbell) or level-triggered (the messaging's
// descriptor): what wakes the loop for the messaging wakes it during a nap.
// Its handler runs once for the descriptor's several polls.
TEST(TtudEngineWatchTest, AWatchedDescriptorEndsANapAtOnce)
{
    for (const bool edges : {true, false})
    {
        SCOPED_TRACE(edges ? "edges (eventfd never read)" : "level (pipe)");
        int fds[2] = {-1, -1};
        if (edges)
        {
            fds[0] = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            fds[1] = fds[0];
            ASSERT_GE(fds[0], 0);
        }
        else
            ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        sNapRig rig;
        std::atomic<int> handled{0};
        std::atomic<int64_t> handledAt{0};
        sTtudEngineConfig cfg;
        cfg.m_useRing = true;
        rig.engine = std::make_unique<cTtudEngine>(rig.sink, cfg);
        std::string error;
        ASSERT_TRUE(rig.engine->init(error)) << error;
        ASSERT_TRUE(rig.engine->watchReadable(fds[0],
                                              [&] {
                                                  if (!edges)
                                                  {
                                                      char byte;
                                                      while (::read(fds[0], &byte, 1) == 1)
                                                      {
                                                      }
                                                  }
                                                  if (handled.fetch_add(1) == 0)
                                                      handledAt = monotonicNs();
                                              },
                                              edges));
        rig.engine->watchBeforeWait([&rig] {
            if (!rig.napAsked.exchange(false))
                return;
            const int64_t end = monotonicNs() + rig.napNs;
            rig.engine->napUntil(end);
            rig.napEnd = end;
        });
        ASSERT_TRUE(rig.engine->start());
        rig.listenUdp();
        const bool ring = rig.engine->ringLoop();
        // A nap far longer than any test: only the descriptor can end it.
        constexpr int64_t kLongNapNs = 600 * 1000000000LL;
        const int64_t napEnd = rig.nap(kLongNapNs);
        ASSERT_GT(napEnd, 0) << "the hook did not nap";
        if (edges)
        {
            const uint64_t one = 1;
            ASSERT_EQ(::write(fds[1], &one, sizeof one), static_cast<ssize_t>(sizeof one));
        }
        else
            ASSERT_EQ(::write(fds[1], "x", 1), 1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (handled.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        ASSERT_GT(handled.load(), 0) << "the descriptor did not end the nap";
        EXPECT_LT(handledAt.load(), napEnd - kLongNapNs / 2);
        // Its polls ended the wait together: a run of the handler for them
        // (two when the kernel hands them over in two rounds), not one a
        // poll (seen after one more round of the loop).
        rig.listenUdp();
        EXPECT_LE(handled.load(), 2) << (ring ? "io_uring" : "epoll");
        rig.stop();
        ::close(fds[0]);
        if (!edges)
            ::close(fds[1]);
    }
}

namespace
{
class TtudEngineHandleRangeTest : public TtudEngineTest
{
protected:
    sTtudEngineConfig config() override
    {
        sTtudEngineConfig c;
        c.m_firstHandle = 0x1000001;
        c.m_lastHandle = 0x1000003;
        return c;
    }
};
} // namespace

// Handles stay inside the engine's range: they wrap at its end and skip the
// ones still in use.
TEST_F(TtudEngineHandleRangeTest, HandlesComeFromTheRangeAndWrapPastLiveOnes)
{
    const uint16_t port = listen(WIB_TT_TCP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    ASSERT_NE(port, 0);
    std::vector<cSock> open;
    std::vector<int32_t> handles;
    auto connect = [&] {
        open.push_back(cSock::tcpConnect("127.0.0.1", port));
        EXPECT_TRUE(open.back().sendAll(sipRequest("OPTIONS", "", "range-" + std::to_string(open.size()))));
        handles.push_back(takeIn().m_head.conHdl);
    };
    for (int i = 0; i < 3; ++i)
        connect();
    EXPECT_EQ(handles, (std::vector<int32_t>{0x1000001, 0x1000002, 0x1000003}));
    // The second closes: the next connection wraps to the first free one.
    open[1].close();
    sNotice n;
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CLOSED, n));
    connect();
    EXPECT_EQ(handles.back(), 0x1000002);
}

TEST(TtudHandleRange, EachNodeOfAPairHasARangeOfItsOwn)
{
    struct sCase
    {
        int node;
        int32_t first, last;
    };
    for (const sCase& c : {sCase{1, 1, 0x1000000}, sCase{2, 0x1000001, 0x2000000}, sCase{0, 1, INT32_MAX},
                           sCase{3, 1, INT32_MAX}})
    {
        int32_t first = 0, last = 0;
        ttudHandleRangeOfNode(c.node, first, last);
        EXPECT_EQ(first, c.first) << c.node;
        EXPECT_EQ(last, c.last) << c.node;
    }
}

// Datagrams handed over together leave together (sendmmsg, in batches): all
// of them in the order given, more than one batch's worth, and one the
// kernel refuses (a broadcast address without the right to broadcast) is
// answered to its sender while those after it still go.
TEST_F(TtudEngineTest, DatagramsHandedOverTogetherAllGoInOrderAndARefusedOneIsAnswered)
{
    const uint16_t udpPort = listen(WIB_TT_UDP, "127.0.0.1", TTUD_CON_MGMT_NONE, kSip);
    cSock peer = cSock::udp("127.0.0.1");
    constexpr int COUNT = 80;
    const std::set<int> refused = {10, 35, 36, 79};
    std::vector<std::vector<uint8_t>> refusedBodies;
    for (int i = 0; i < COUNT; ++i)
    {
        const std::string text = "datagram " + std::to_string(i);
        const bool bad = refused.count(i) != 0;
        const auto body = makeOut(i, 2, -1, WIB_TT_UDP, "127.0.0.1", udpPort, bad ? "255.255.255.255" : "127.0.0.1",
                                  peer.localPort(), text);
        if (bad)
            refusedBodies.push_back(body);
        m_engine->post(kSender, SRS_TTUD_OUT_MSG, body.data(), body.size());
    }
    m_engine->sync();
    for (int i = 0; i < COUNT; ++i)
    {
        if (refused.count(i) != 0)
            continue;
        std::string got;
        ASSERT_TRUE(peer.recvSome(got)) << i;
        EXPECT_EQ(got, "datagram " + std::to_string(i));
    }
    for (const std::vector<uint8_t>& body : refusedBodies)
    {
        std::vector<uint8_t> copy;
        const ttudError_t e = takeError(&copy);
        EXPECT_EQ(e.reason, TTUD_ERR_SEND_FAILED);
        EXPECT_EQ(copy, body);
    }
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), refused.size());
}
