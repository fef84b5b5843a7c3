// Response-time overload estimator driven by a hand-moved clock: entering and
// leaving overload, admission while in overload, recovery without samples,
// pending-event bounds and reuse of context names, counters.
#include "OpOvl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace
{
std::int64_t g_nowNs = 0;
std::int64_t manualClock() { return g_nowNs; }

// A context name field: the text, zero-filled to its full size.
struct sName
{
    std::array<char, OP_OVL_CONTEXT_NAME_SIZE> bytes{};
    explicit sName(const std::string& text) { std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size())); }
    // A binary id as the call contexts carry it: the index in the first four bytes.
    static sName ofIndex(std::int32_t index)
    {
        sName n("");
        std::memcpy(n.bytes.data(), &index, sizeof index);
        return n;
    }
    const char* c_str() const { return bytes.data(); }
};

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
    static void answerAfter(const std::string& ctx, std::int64_t ms)
    {
        const sName name(ctx);
        OpOvl_note_begin_event(4, name.c_str(), 0);
        g_nowNs += ms * 1'000'000;
        OpOvl_note_end_event(31, name.c_str());
    }
    static void enterOverload()
    {
        for (int i = 0; i < 40 && OpOvl_get_ovl_state() == 0; ++i)
            answerAfter("slow" + std::to_string(i), 5000);
        ASSERT_GT(OpOvl_get_ovl_state(), 0);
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
    enterOverload();
    int rejected = 0;
    for (int i = 0; i < 400; ++i)
        rejected += OpOvl_reject_new_call() != 0 ? 1 : 0;
    EXPECT_EQ(rejected, 300);
}

TEST_F(OpOvlTest, UnmatchedEndsAndNullNamesAreIgnored)
{
    EXPECT_EQ(OpOvl_note_end_event(31, sName("never-begun").c_str()), 0);
    EXPECT_NE(OpOvl_note_begin_event(4, nullptr, 0), 0);
    EXPECT_NE(OpOvl_note_end_event(31, nullptr), 0);
    EXPECT_EQ(OpOvl_get_response_time_us(), 0);
    // A begin again restarts the time of that context.
    const sName c("c");
    OpOvl_note_begin_event(4, c.c_str(), 0);
    g_nowNs += 9'000'000'000;
    OpOvl_note_begin_event(4, c.c_str(), 0);
    g_nowNs += 1'000'000;
    OpOvl_note_end_event(31, c.c_str());
    EXPECT_EQ(OpOvl_get_response_time_us(), 1000);
}

TEST_F(OpOvlTest, PendingEventsAreBoundedOldestForgotten)
{
    for (int i = 0; i <= OP_OVL_MAX_PENDING; ++i)
        OpOvl_note_begin_event(4, sName("p" + std::to_string(i)).c_str(), 0);
    g_nowNs += 3'000'000;
    OpOvl_note_end_event(31, sName("p0").c_str());   // forgotten: no sample
    EXPECT_EQ(OpOvl_get_response_time_us(), 0);
    OpOvl_note_end_event(31, sName("p" + std::to_string(OP_OVL_MAX_PENDING)).c_str());
    EXPECT_EQ(OpOvl_get_response_time_us(), 3000);
}

TEST_F(OpOvlTest, OverloadEndsAfterAQuietPeriodWithoutSamples)
{
    enterOverload();
    g_nowNs += std::int64_t{OP_OVL_QUIET_S} * 1'000'000'000;
    EXPECT_GT(OpOvl_get_ovl_state(), 0);   // not quiet long enough yet
    g_nowNs += 1'000'000;
    EXPECT_EQ(OpOvl_get_ovl_state(), 0);
    EXPECT_EQ(OpOvl_reject_new_call(), 0);
    EXPECT_EQ(OpOvl_get_response_time_us(), 0);
    // The next slow answer starts a new average on its own: overload again.
    answerAfter("late", 3000);
    EXPECT_GT(OpOvl_get_ovl_state(), 0);
}

TEST_F(OpOvlTest, SlowAnswersKeepOverloadWhileTheyCome)
{
    // Answers slower than the quiet period still arrive and keep the state.
    for (int i = 0; i < 10; ++i)
    {
        const sName n("s" + std::to_string(i));
        OpOvl_note_begin_event(4, n.c_str(), 0);
        g_nowNs += 6'000'000'000;
        OpOvl_note_end_event(31, n.c_str());
        g_nowNs += 1'000'000'000;
        ASSERT_GT(OpOvl_get_ovl_state(), 0) << "after answer " << i;
    }
}

// A begun event the process never gets an answer to must not end up as a
// sample of a later call that is given the same context name.
TEST_F(OpOvlTest, UnansweredBeginDoesNotTimeALaterCall)
{
    struct sCase
    {
        const char* what;
        bool forget;
        std::int64_t reuseAfterNs;
    };
    const sCase cases[] = {
        {"forgotten when the name is reused", true, 5'000'000'000},
        {"dropped after the answer time-out", false, (std::int64_t{OP_OVL_ANSWER_TIMEOUT_S} + 1) * 1'000'000'000},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpOvl_initialize("uagate11", 4);
        const sName ctx = sName::ofIndex(7);
        OpOvl_note_begin_event(6, ctx.c_str(), 0);   // never answered
        g_nowNs += c.reuseAfterNs;
        if (c.forget)
        {
            EXPECT_EQ(OpOvl_forget_event(ctx.c_str()), 0);
        }
        OpOvl_note_end_event(1, ctx.c_str());   // the later call's first message
        EXPECT_EQ(OpOvl_get_response_time_us(), 0);
        EXPECT_EQ(OpOvl_get_ovl_state(), 0);
    }
    EXPECT_NE(OpOvl_forget_event(nullptr), 0);
}

TEST_F(OpOvlTest, BinaryNamesAreComparedWhole)
{
    // Indexes 0 and 256 both begin with a zero byte: they are still two contexts.
    const sName a = sName::ofIndex(0);
    const sName b = sName::ofIndex(256);
    OpOvl_note_begin_event(4, a.c_str(), 0);
    g_nowNs += 5'000'000'000;
    OpOvl_note_begin_event(4, b.c_str(), 0);
    g_nowNs += 1'000'000;
    OpOvl_note_end_event(31, a.c_str());
    EXPECT_EQ(OpOvl_get_response_time_us(), 5'001'000);
    OpOvl_forget_event(b.c_str());
    OpOvl_note_end_event(31, b.c_str());
    EXPECT_EQ(OpOvl_get_response_time_us(), 5'001'000);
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
