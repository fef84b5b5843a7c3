// The intake route: the main loop's busy share per window decides whether it
// parses its messages itself; a message with the parse thread keeps the next
// ones behind it.
#include "sipIntakeRoute.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int64_t kW = cSipIntakeRoute::kWindowNs;

// One window: the loop wakes at its start, is busy for busyPct of it (in
// `stretches` equal parts spread over the window) and waits the rest; a
// message handled in no time at its end closes it.
void window(cSipIntakeRoute& route, int64_t start, int busyPct, int stretches = 1)
{
    const int64_t part = kW / stretches;
    const int64_t busy = part * busyPct / 100;
    for (int i = 0; i < stretches; ++i)
    {
        route.waitEnds(start + i * part);
        route.waitBegins(start + i * part + busy);
    }
    route.waitEnds(start + kW);
    route.waitBegins(start + kW);
}
} // namespace

TEST(SipIntakeRoute, BusyShareOfEachWindowHandsOffAndTakesBack)
{
    struct Case
    {
        const char* what;
        std::vector<int> busyPct;  // one entry per window
        int stretches;
        bool handingOff;           // after the last window closed
    };
    const Case cases[] = {
        {"quiet loop parses", {10, 20, 30}, 1, false},
        {"busy window hands off", {10, 75}, 1, true},
        {"busy in many short stretches", {80}, 40, true},
        {"just under the hand-off share", {69}, 1, false},
        {"stays handed off above the take-back share", {90, 60, 50}, 1, true},
        {"takes back once quiet", {90, 60, 40}, 1, false},
        {"hands off again", {90, 20, 95}, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSipIntakeRoute route;
        route.enable(true);
        int64_t t = 1000;
        for (int pct : c.busyPct)
        {
            window(route, t, pct, c.stretches);
            t += kW;
        }
        EXPECT_EQ(route.handingOff(), c.handingOff);
        EXPECT_EQ(route.parseHere(), !c.handingOff);
    }
}

TEST(SipIntakeRoute, HereOnlyWhenEnabledAndNothingIsWithTheParseThread)
{
    cSipIntakeRoute route;
    EXPECT_FALSE(route.parseHere());  // off until a parse thread runs
    route.enable(true);
    EXPECT_TRUE(route.parseHere());
    route.handedOver();
    route.handedOver();
    EXPECT_FALSE(route.parseHere());
    route.parsed();
    EXPECT_FALSE(route.parseHere());
    route.parsed();
    EXPECT_TRUE(route.parseHere());
    // A long quiet wait is not counted as busy.
    route.waitEnds(1000);
    route.waitBegins(1000 + kW / 10);
    route.waitEnds(1000 + 50 * kW);
    route.waitBegins(1000 + 50 * kW + 1);
    EXPECT_FALSE(route.handingOff());
    route.enable(false);
    EXPECT_FALSE(route.parseHere());
}
