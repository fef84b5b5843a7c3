// Response-time overload estimator driven by a hand-moved clock: entering and
// leaving overload, admission while in overload, pending-event bounds, counters.
#include "OpOvl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::int64_t g_nowNs = 0;
std::int64_t manualClock() { return g_nowNs; }

class OpOvlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nowNs = 1'000'000'000;
        OpOvl_set_clock(manualClock);
        OpOvl_initialize("uagate11", 4);
        OpOvl_set_thresholds(2'000'000, 1'000'000);
    }
    void TearDown() override { OpOvl_set_clock(nullptr); }

    // One request answered after ms milliseconds.
    void answerAfter(const std::string& ctx, std::int64_t ms)
    {
        OpOvl_note_begin_event(4, ctx.c_str(), 0);
        g_nowNs += ms * 1'000'000;
        OpOvl_note_end_event(31, ctx.c_str());
    }
};

TEST_F(OpOvlTest, SlowAnswersEnterOverloadAndFastOnesLeaveIt)
{
    answerAfter("c1", 100);
    EXPECT_EQ(OpOvl_get_ovl_state(), 0);
    EXPECT_EQ(OpOvl_reject_new_call(), 0);
    for (int i = 0; i < 40 && OpOvl_get_ovl_state() == 0; ++i)
        answerAfter("slow" + std::to_string(i), 5000);
    EXPECT_GT(OpOvl_get_ovl_state(), 0);
    EXPECT_GT(OpOvl_get_response_time_us(), 2'000'000);
    // Between the thresholds the state holds (hysteresis).
    for (int i = 0; i < 200 && OpOvl_get_response_time_us() > 1'500'000; ++i)
        answerAfter("mid" + std::to_string(i), 1500);
    EXPECT_GT(OpOvl_get_ovl_state(), 0);
    for (int i = 0; i < 200 && OpOvl_get_ovl_state() != 0; ++i)
        answerAfter("fast" + std::to_string(i), 10);
    EXPECT_EQ(OpOvl_get_ovl_state(), 0);
    EXPECT_EQ(OpOvl_reject_new_call(), 0);
}

TEST_F(OpOvlTest, InOverloadOneNewCallOfFourGoesThrough)
{
    for (int i = 0; i < 40 && OpOvl_get_ovl_state() == 0; ++i)
        answerAfter("slow" + std::to_string(i), 10000);
    ASSERT_GT(OpOvl_get_ovl_state(), 0);
    int rejected = 0;
    for (int i = 0; i < 400; ++i)
        rejected += OpOvl_reject_new_call() != 0 ? 1 : 0;
    EXPECT_EQ(rejected, 300);
}

TEST_F(OpOvlTest, UnmatchedEndsAndNullNamesAreIgnored)
{
    EXPECT_EQ(OpOvl_note_end_event(31, "never-begun"), 0);
    EXPECT_NE(OpOvl_note_begin_event(4, nullptr, 0), 0);
    EXPECT_NE(OpOvl_note_end_event(31, nullptr), 0);
    EXPECT_EQ(OpOvl_get_response_time_us(), 0);
    // A begin again restarts the time of that context.
    OpOvl_note_begin_event(4, "c", 0);
    g_nowNs += 9'000'000'000;
    OpOvl_note_begin_event(4, "c", 0);
    g_nowNs += 1'000'000;
    OpOvl_note_end_event(31, "c");
    EXPECT_EQ(OpOvl_get_response_time_us(), 1000);
}

TEST_F(OpOvlTest, PendingEventsAreBoundedOldestForgotten)
{
    for (int i = 0; i <= OP_OVL_MAX_PENDING; ++i)
        OpOvl_note_begin_event(4, ("p" + std::to_string(i)).c_str(), 0);
    g_nowNs += 3'000'000;
    OpOvl_note_end_event(31, "p0");   // forgotten: no sample
    EXPECT_EQ(OpOvl_get_response_time_us(), 0);
    OpOvl_note_end_event(31, ("p" + std::to_string(OP_OVL_MAX_PENDING)).c_str());
    EXPECT_EQ(OpOvl_get_response_time_us(), 3000);
}

TEST_F(OpOvlTest, CountersAndThresholdChecks)
{
    EXPECT_EQ(OpOvl_define_counter(1, "invites rejected: parser lower threshold exceeded"), 0);
    EXPECT_EQ(OpOvl_define_counter(2, "msgs dropped: parser upper threshold exceeded"), 0);
    const auto before = OpOvl_get_count(1);
    EXPECT_EQ(OpOvl_increment_count(1), 0);
    EXPECT_EQ(OpOvl_increment_count(1), 0);
    EXPECT_EQ(OpOvl_get_count(1), before + 2);
    EXPECT_NE(OpOvl_increment_count(0), 0);
    EXPECT_NE(OpOvl_increment_count(OP_OVL_MAX_COUNTERS + 1), 0);
    EXPECT_NE(OpOvl_set_thresholds(1000, 2000), 0);
    EXPECT_NE(OpOvl_set_thresholds(1000, 0), 0);
}
} // namespace
