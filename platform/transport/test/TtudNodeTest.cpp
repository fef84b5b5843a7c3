// The transport as the node daemon runs it from the node file: it registers
// as "ttudProc1", is reached through its group alias "ttudGroup1", carries a
// SIP exchange, and stops on the node's shutdown request.
#include "TtudVytFixture.h"

#include <csignal>

using namespace ttudtest;

namespace
{
class TtudNodeTest : public cTransportProcessFixture
{
protected:
    TtudNodeTest() : cTransportProcessFixture(TTUD_NODE_PROGRAM) {}
};
} // namespace

TEST_F(TtudNodeTest, StartedFromTheNodeFileAndReachedThroughItsGroup)
{
    const uint16_t udpPort = registerOnFreePort(WIB_TT_UDP);
    ASSERT_NE(udpPort, 0);
    cSock phone = cSock::udp("127.0.0.1");
    const std::string options = sipRequest("OPTIONS", "", "node1");
    sVytMsg m;
    ASSERT_TRUE(sendUntilDelivered(phone, options, udpPort, m));
    EXPECT_EQ(m.m_sender, "ttudProc1");
    sIn in{};
    ASSERT_TRUE(parseIn(m.m_body, in));
    EXPECT_EQ(in.m_text, options);

    const std::string ok = "SIP/2.0 200 OK\r\nCall-ID: node1\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(sendToTransport(SRS_TTUD_OUT_MSG, makeOut(1, 200, -1, WIB_TT_UDP, "127.0.0.1", udpPort, "127.0.0.1",
                                                          phone.localPort(), ok)));
    std::string answer;
    ASSERT_TRUE(phone.recvSome(answer));
    EXPECT_EQ(answer, ok);

    // The node stops: the transport gets the shutdown request and ends in time.
    kill(m_transport, SIGTERM);
    EXPECT_EQ(waitChild(m_transport, 8000), 0);
    EXPECT_NE(readFile(m_transportOut).find("shutdown requested"), std::string::npos) << readFile(m_transportOut);
}
