// The test application's waits for the server: a wait asked for lasts its
// time even when under a millisecond of it is left when the socket is looked
// into (rounded down it became a poll that returned at once, and the load
// client, waiting 1 ms at a time, spun a whole core), and a message already
// there ends it at once.
#include "CtiApplication.h"
#include "CtiTestClient.h"

#include "CtiLoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using tClock = std::chrono::steady_clock;

class CtiClientWait : public ::testing::TestWithParam<int>
{
};

// An idle connection: each wait lasts at least the time asked for.
TEST_P(CtiClientWait, AWaitOnAnIdleConnectionLastsItsTime)
{
    const int waitMs = GetParam();
    cLoopbackServer server;
    cCtiApplication app;
    ASSERT_TRUE(connectToServer(server, app));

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
    cLoopbackServer server;
    cCtiApplication app;
    ASSERT_TRUE(connectToServer(server, app));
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
