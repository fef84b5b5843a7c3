// The invoke ids of the test application's requests: an id whose request
// still waits for its answer is passed over (the server answers by id, so
// a second request under it would take the first one's answer: under
// overload, answers slower than a round of the ids left calls of the load
// client without theirs), and with every id in flight nothing is sent.
#include "CtiApplication.h"
#include "CtiLoopbackServer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace
{
struct sInvokeIdCase
{
    const char* name;
    std::set<std::string> inFlight; // ids waiting for their answer
    std::string expected;           // the id the next request takes
};

void PrintTo(const sInvokeIdCase& c, std::ostream* os)
{
    *os << c.name;
}

class CtiClientInvokeId : public ::testing::TestWithParam<sInvokeIdCase>
{
};

TEST_P(CtiClientInvokeId, TheNextRequestTakesAnIdNotInFlight)
{
    const sInvokeIdCase& c = GetParam();
    cLoopbackServer server;
    cCtiApplication app;
    ASSERT_TRUE(connectToServer(server, app));

    const std::string id = app.send(cCtiApplication::monitorStart("3001"),
                                    [&c](const std::string& candidate) { return c.inFlight.count(candidate) != 0; });
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(server.receiveInvokeId(10000), c.expected) << "the frame's invoke id";
    // The next request goes on from there.
    const std::string next = app.send(cCtiApplication::monitorStart("3002"));
    EXPECT_EQ(server.receiveInvokeId(10000), next);
    EXPECT_NE(next, id);
}

INSTANTIATE_TEST_SUITE_P(Cases, CtiClientInvokeId,
                         ::testing::Values(sInvokeIdCase{"NoneInFlight", {}, "0001"},
                                           sInvokeIdCase{"FirstTwoInFlight", {"0001", "0002"}, "0003"},
                                           sInvokeIdCase{"OthersInFlight", {"0002", "9998"}, "0001"}),
                         [](const ::testing::TestParamInfo<sInvokeIdCase>& i) { return std::string(i.param.name); });

// Every id waits for its answer: the request is not sent.
TEST(CtiClientInvokeIdAllInFlight, NothingIsSent)
{
    cLoopbackServer server;
    cCtiApplication app;
    ASSERT_TRUE(connectToServer(server, app));
    EXPECT_EQ(app.send(cCtiApplication::monitorStart("3001"), [](const std::string&) { return true; }), "");
    EXPECT_EQ(server.receiveInvokeId(20), "");
}

// The ids go round 0001..9998 (9999 names events) and past the ones in flight.
TEST(CtiClientInvokeIdRound, TheIdsWrapPastTheOnesInFlight)
{
    cLoopbackServer server;
    cCtiApplication app;
    ASSERT_TRUE(connectToServer(server, app));
    std::set<std::string> waiting = {"0001"};
    std::string last;
    for (int i = 0; i < 9998; ++i)
    {
        last = app.send("<x/>", [&waiting](const std::string& candidate) { return waiting.count(candidate) != 0; });
        ASSERT_FALSE(last.empty());
        ASSERT_NE(last, "9999");
        ASSERT_EQ(server.receiveInvokeId(10000), last);
        if (i == 0)
            waiting.insert(last); // 0002 now waits as well
    }
    // 0002..9998 and then 0003 once round: 0001 and 0002 are still in flight.
    EXPECT_EQ(last, "0003");
}
} // namespace
