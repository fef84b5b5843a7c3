// The test application's waits for the server: a wait asked for lasts its
// time even when under a millisecond of it is left when the socket is looked
// into (rounded down it became a poll that returned at once, and the load
// client, waiting 1 ms at a time, spun a whole core), and a message already
// there ends it at once.
#include "CtiApplication.h"
#include "CtiTestClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using tClock = std::chrono::steady_clock;

// A loopback listener that accepts one connection and sends what it is told.
class cQuietServer
{
public:
    cQuietServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listen, 1) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~cQuietServer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    bool accept()
    {
        m_peer = ::accept(m_listen, nullptr, nullptr);
        return m_peer >= 0;
    }
    // One frame: two zero bytes, the total length, the invoke id, the text.
    bool sendFrame(const std::string& invokeId, const std::string& xml)
    {
        const std::size_t total = 8 + xml.size();
        std::string frame{'\0', '\0', static_cast<char>(total >> 8), static_cast<char>(total & 0xFF)};
        frame += invokeId + xml;
        return ::send(m_peer, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

class CtiClientWait : public ::testing::TestWithParam<int>
{
};

// An idle connection: each wait lasts at least the time asked for.
TEST_P(CtiClientWait, AWaitOnAnIdleConnectionLastsItsTime)
{
    const int waitMs = GetParam();
    cQuietServer server;
    ASSERT_NE(server.port(), 0);
    cCtiApplication app;
    ASSERT_TRUE(app.connect(server.port(), 5000));
    ASSERT_TRUE(server.accept());

    sCtiMessage m;
    auto begun = tClock::now();
    EXPECT_FALSE(app.receiveAny(m, waitMs));
    EXPECT_GE(tClock::now() - begun, std::chrono::milliseconds(waitMs)) << "cCtiApplication::receiveAny";

    std::string invokeId, xml;
    begun = tClock::now();
    EXPECT_FALSE(app.link().receive(invokeId, xml, waitMs));
    EXPECT_GE(tClock::now() - begun, std::chrono::milliseconds(waitMs)) << "cCtiTestClient::receive";

    begun = tClock::now();
    EXPECT_FALSE(app.link().closedByServer(waitMs));
    EXPECT_GE(tClock::now() - begun, std::chrono::milliseconds(waitMs)) << "cCtiTestClient::closedByServer";
}

INSTANTIATE_TEST_SUITE_P(Waits, CtiClientWait, ::testing::Values(1, 2, 5));

// A message already sent is taken by a short wait, and a zero wait still
// reads what has arrived.
TEST(CtiClientWaitTaken, AMessageThereIsTakenWithinTheWait)
{
    cQuietServer server;
    ASSERT_NE(server.port(), 0);
    cCtiApplication app;
    ASSERT_TRUE(app.connect(server.port(), 5000));
    ASSERT_TRUE(server.accept());
    const std::string event = "<DeliveredEvent xmlns=\"" + std::string(cCtiApplication::kCstaNamespace) +
                              "\"><monitorCrossRefID>7</monitorCrossRefID></DeliveredEvent>";
    ASSERT_TRUE(server.sendFrame("9999", event));
    ASSERT_TRUE(server.sendFrame("0004", event));

    sCtiMessage m;
    ASSERT_TRUE(app.receiveAny(m, 10000));
    EXPECT_EQ(m.invokeId, "9999");
    EXPECT_EQ(m.root, "DeliveredEvent");
    // The second frame came in the same read, or comes now: a zero wait takes it once it is there.
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i)
        taken = app.receiveAny(m, i == 0 ? 0 : 10);
    ASSERT_TRUE(taken);
    EXPECT_EQ(m.invokeId, "0004");
}
} // namespace
