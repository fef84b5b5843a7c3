// vyttransport through real platform messaging: a registered receiver gets
// transport-in from real UDP and TCP clients, answers with transport-out,
// and receives the error reply of a failed message. Without the node daemon
// (the test registers as "uagate11" in a node directory of its own).
#include "TtudVytFixture.h"

#include <cstdlib>
#include <string>

using namespace ttudtest;

namespace
{
class TtudProcessTest : public cTransportProcessFixture
{
};
} // namespace

TEST_F(TtudProcessTest, SipTrafficThroughThePlatform)
{
    const uint16_t udpPort = registerOnFreePort(WIB_TT_UDP);
    ASSERT_NE(udpPort, 0);
    cSock phone = cSock::udp("127.0.0.1");
    const std::string options = sipRequest("OPTIONS", "", "p1");
    sVytMsg m;
    ASSERT_TRUE(sendUntilDelivered(phone, options, udpPort, m));
    EXPECT_EQ(m.m_sender, "ttudProc1");
    sIn in{};
    ASSERT_TRUE(parseIn(m.m_body, in));
    EXPECT_EQ(in.m_text, options);
    EXPECT_EQ(in.m_head.remotePort, phone.localPort());
    EXPECT_EQ(in.m_head.localPort, udpPort);
    EXPECT_EQ(in.m_head.conHdl, -1);

    const std::string ok = "SIP/2.0 200 OK\r\nCall-ID: p1\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(sendToTransport(SRS_TTUD_OUT_MSG, makeOut(3, 200, -1, WIB_TT_UDP, "127.0.0.1", udpPort, "127.0.0.1",
                                                          phone.localPort(), ok)));
    std::string answer;
    ASSERT_TRUE(phone.recvSome(answer));
    EXPECT_EQ(answer, ok);

    // TCP: the same receiver, a handle per connection.
    const uint16_t tcpPort = registerOnFreePort(WIB_TT_TCP);
    ASSERT_NE(tcpPort, 0);
    cSock client;
    for (int i = 0; i < 100 && client.fd() < 0; ++i)
    {
        client = cSock::tcpConnect("127.0.0.1", tcpPort);
        if (client.fd() < 0)
            receive(m, 20, 1); // nothing of type 1 comes: a short wait while the listener opens
    }
    ASSERT_GE(client.fd(), 0);
    const std::string invite = sipRequest("INVITE", "v=0\r\n", "p2");
    ASSERT_TRUE(client.sendAll(invite));
    // A repeat of the OPTIONS above may still be on its way (it is sent again
    // while its first copy is late): take the INVITE, passing over those.
    do
    {
        ASSERT_TRUE(receive(m, 5000, static_cast<int32_t>(SRS_TTUD_IN_MSG)));
        ASSERT_TRUE(parseIn(m.m_body, in));
    } while (in.m_text == options);
    EXPECT_EQ(in.m_text, invite);
    EXPECT_GT(in.m_head.conHdl, 0);
    EXPECT_EQ(in.m_head.transport, WIB_TT_TCP);

    // A message the transport cannot send comes back to its sender.
    const auto bad = makeOut(12345, 180, -1, WIB_TT_UDP, "127.0.0.1", udpPort, "127.0.0.1", 0, ok);
    ASSERT_TRUE(sendToTransport(SRS_TTUD_OUT_MSG, bad));
    ASSERT_TRUE(receive(m, 5000, static_cast<int32_t>(SRS_TTUD_ERROR_MSG)));
    const auto e = as<ttudError_t>(m.m_body);
    EXPECT_EQ(e.msgId, 180);
    EXPECT_EQ(e.ctxIdx, 12345);
    EXPECT_EQ(e.messageType, SRS_TTUD_OUT_MSG);
    EXPECT_EQ(m.m_body.size(), TTUD_ERROR_HEAD_SIZE + bad.size());
}

TEST_F(TtudProcessTest, TheLogSaysWhichLoopRunsAndWhy)
{
    const uint16_t udpPort = registerOnFreePort(WIB_TT_UDP);
    ASSERT_NE(udpPort, 0);
    cSock phone = cSock::udp("127.0.0.1");
    sVytMsg m;
    ASSERT_TRUE(sendUntilDelivered(phone, sipRequest("OPTIONS", "", "loop"), udpPort, m));
    // The line is written before the loop takes its first message.
    const std::string log = readFile(m_transportOut);
    const char* env = std::getenv(TTUD_EVENT_LOOP_ENV);
    if (env != nullptr && std::string(env) == "epoll")
        EXPECT_NE(log.find("INF event loop: epoll (TTUD_EVENT_LOOP=epoll)"), std::string::npos) << log;
    else
        EXPECT_TRUE(log.find("INF event loop: io_uring (") != std::string::npos ||
                    log.find("INF event loop: epoll (") != std::string::npos)
            << log;
}

// Datagrams of each length modulo 4, one that fills a ring record, one that
// goes on the messaging's connection instead and the largest, sent as one
// burst: each arrives once, in order, its text where it was and the trailer
// after it (the text's padding and the common name's length) zero.
TEST_F(TtudProcessTest, DatagramsOfEveryLengthArriveWholeInOrderWithAZeroTrailer)
{
    const uint16_t udpPort = registerOnFreePort(WIB_TT_UDP);
    ASSERT_NE(udpPort, 0);
    cSock phone = cSock::udp("127.0.0.1");
    const std::string options = sipRequest("OPTIONS", "", "p1");
    sVytMsg m;
    ASSERT_TRUE(sendUntilDelivered(phone, options, udpPort, m));

    // 16 kB of body in the ring: the head, the text and 4 trailer bytes.
    const std::size_t ringText = 16 * 1024 - TTUD_IN_HEAD_SIZE - 4;
    const std::size_t sizes[] = {1001, 1002, 1003, 1004, ringText, ringText + 1, 20000, TTUD_MAX_SIP_TEXT};
    std::vector<std::string> texts;
    for (const std::size_t size : sizes)
    {
        std::string text(size, '.');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + (i * 7 + size) % 26);
        texts.push_back(text);
    }
    for (const std::string& text : texts)
        ASSERT_TRUE(phone.sendTo(text, "127.0.0.1", udpPort)) << text.size();
    for (const std::string& text : texts)
    {
        sIn in{};
        do
        {
            ASSERT_TRUE(receive(m, 5000, static_cast<int32_t>(SRS_TTUD_IN_MSG))) << text.size();
            ASSERT_TRUE(parseIn(m.m_body, in)) << text.size();
        } while (in.m_text == options); // a late repeat of the first datagram
        ASSERT_EQ(in.m_text.size(), text.size());
        EXPECT_TRUE(in.m_text == text) << text.size();
        EXPECT_EQ(in.m_head.remotePort, phone.localPort());
        EXPECT_EQ(in.m_head.localPort, udpPort);
        EXPECT_EQ(in.m_head.conHdl, -1);
        ASSERT_EQ(m.m_body.size(), ttudInMsgSize(text.size(), 0));
        for (std::size_t i = TTUD_IN_HEAD_SIZE + text.size(); i < m.m_body.size(); ++i)
            EXPECT_EQ(m.m_body[i], 0) << text.size() << " at " << i;
    }
}
