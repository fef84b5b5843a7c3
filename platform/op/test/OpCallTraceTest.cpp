// Call trace: users under trace, criteria (the stop-trace code), clearing all
// traces, user-initiated trace identifiers and the combined trace id.
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "OpTestEnv.h"

#include <gtest/gtest.h>

namespace
{
TEST(OpCallTrace, UsersUnderTraceAndClearingEverything)
{
    optest::freshNodeDir();
    int active = 1;
    OpRttClearAllTraceFlags();
    EXPECT_EQ(OpRttCallTraceReadActiveState(&active), 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(OpRttSetCallTraceUser("4711", 12, true), 0);
    EXPECT_NE(OpRttSetCallTraceUser("", 12, true), 0);
    EXPECT_NE(OpRttSetCallTraceUser("4712", 0, true), 0);
    bool on = false;
    EXPECT_EQ(OpRttCallTraceReadActiveState(&on), 0);
    EXPECT_TRUE(on);

    int id = 0, detailed = 0;
    EXPECT_EQ(OpRttCallTrace(0, "4711", &id, &detailed), 0);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(detailed, 1);
    int id2 = -5;
    bool det2 = false;
    EXPECT_NE(OpRttCallTrace(0, "4712", &id2, &det2), 0);
    EXPECT_EQ(id2, -5);   // untouched on no match
    EXPECT_NE(OpRttCallTrace(0, nullptr, &id2, &det2), 0);

    int facility = -1;
    OpRttRegFacility(&facility, "SIP");
    OpRttSetFacilityMask(facility, 0xFFFF);
    OpRttXtraMask = 0x20;
    EXPECT_EQ(OpRttClearAllTraceFlags(), 0);
    EXPECT_EQ(OpRttTstFlag(facility, 0xFFFF), 0);
    EXPECT_EQ(OpRttXtraMask, 0);
    EXPECT_NE(OpRttCallTrace(0, "4711", &id, &detailed), 0);
    OpRttCallTraceReadActiveState(&active);
    EXPECT_EQ(active, 0);
}

TEST(OpCallTrace, StopTraceCriterionMatchesItsCode)
{
    int action = -1;
    ASSERT_EQ(OpRttRegCriteria("SIP_FC_STOP_TRACE",
                               "Stops all RTT trace when the specified feature code is dialed", &action),
              0);
    ASSERT_GE(action, 0);
    int again = -1;
    EXPECT_EQ(OpRttRegCriteria("SIP_FC_STOP_TRACE", "", &again), 0);
    EXPECT_EQ(again, action);
    EXPECT_EQ(OpRttCheckCriteria(action, "*99"), 0);
    EXPECT_EQ(OpRttSetCriteriaValue(action, "*99"), 0);
    EXPECT_EQ(OpRttCheckCriteria(action, "*99"), OP_RTT_CRITERIA_MATCH);
    EXPECT_EQ(OpRttCheckCriteria(action, "*98"), 0);
    EXPECT_EQ(OpRttCheckCriteria(action, nullptr), -1);
    EXPECT_EQ(OpRttCheckCriteria(-1, "*99"), -1);
    EXPECT_EQ(OpRttCheckCriteria(1000, "*99"), -1);
    int bad = 3;
    EXPECT_NE(OpRttRegCriteria(nullptr, "x", &bad), 0);
    EXPECT_EQ(bad, -1);
}

TEST(OpCallTrace, UserInitiatedTraceReferenceCounts)
{
    optest::freshNodeDir();
    EXPECT_EQ(OpRttCheckUserInitiatedTrace(1, "Start-abc"), 0);
    EXPECT_NE(OpRttCheckUserInitiatedTrace(3, "Start-abc"), 0);
    EXPECT_NE(OpRttCheckUserInitiatedTrace(1, ""), 0);
    EXPECT_EQ(OpRttIncUitRefCounter("Start-abc"), 0);
    EXPECT_EQ(OpRttIncUitRefCounter("Start-abc", 1234), 0);
    EXPECT_EQ(OpRttUitRefCount("Start-abc"), 2);
    EXPECT_EQ(OpRttDecUitRefCounter("Start-abc", 1234), 0);
    EXPECT_EQ(OpRttDecUitRefCounter("Start-abc"), 0);
    EXPECT_EQ(OpRttUitRefCount("Start-abc"), 0);
    EXPECT_NE(OpRttDecUitRefCounter("Start-abc"), 0);
    EXPECT_NE(OpRttIncUitRefCounter(nullptr), 0);
}

TEST(OpCallTrace, CombinedTraceIdRoundTrips)
{
    struct
    {
        int id;
        int detailed;
    } cases[] = {{1, 0}, {1, 1}, {65535, 1}, {OP_RTT_COMBINED_ID_MASK, 0}};
    for (const auto& c : cases)
    {
        const int combined = setCombinedTrcId(c.id, c.detailed);
        EXPECT_GT(combined, 0);
        int id = -1, detailed = -1;
        getCombinedTrcId(combined, &id, &detailed);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(detailed, c.detailed);
    }
    EXPECT_EQ(setCombinedTrcId(0, 1), 0);
    int id = -1;
    bool detailed = true;
    getCombinedTrcId(0, &id, &detailed);
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(detailed);
    getCombinedTrcId(-7, &id, &detailed);
    EXPECT_EQ(id, 0);
}
} // namespace
