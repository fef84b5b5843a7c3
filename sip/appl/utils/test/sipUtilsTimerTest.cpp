// Platform timers of the applications (stand-alone timer service: user
// data, owner, cancel) and the session-timer arithmetic.
#include "OpLog.h"
#include "OpRtt.h"
#include "VytRunDirSuite.h"
#include "VytTestDirs.h"
#include "VytTm.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
// Starts and cancels platform timers through the sip functions and compares what the platform
// stored, traced and logged with what was asked for. A start fills in the timer id, the check
// helper reads the stored data back by that id, and a cancel clears it. The last test needs no
// timer and covers the session-timer arithmetic and the clock.
class FastTimerTest : public vyttest::cRunDirSuite<FastTimerTest>
{
public:
    static constexpr const char* kDirPrefix = "sigutils_tm_";
};

// A copy of one timer's data that outlives the platform's block. The second word and the name are
// two readings of the same bytes; how the timer was started decides which one has a meaning.
struct sInfo
{
    int32_t word0 = 0;
    int32_t word1 = 0;
    // One byte more than is copied, so a name filling all 16 bytes still ends in a zero.
    char name[17] = {};
    std::string receiver;
};

// Returns false and leaves the output untouched if the platform does not know the timer, which is
// how a test proves a cancel.
bool check(const VytTmTimerId& id, sInfo& out)
{
    VytTmTimerInfo_t* info = nullptr;
    if (VytTmCheckTimer(&id, &info) != 0 || info == nullptr)
        return false;
    std::memcpy(&out.word0, info->m_userData, 4);
    std::memcpy(&out.word1, info->m_userData + 4, 4);
    std::memcpy(out.name, info->m_userData + 4, 16);
    out.receiver = info->m_receiver;
    // The caller frees the block, so the receiver must already have been copied into its own
    // string.
    std::free(info);
    return true;
}
} // namespace

TEST_F(FastTimerTest, UserDataOwnerAndCancel)
{
    // The two names differ so that the receiver shows which one was used: the last argument of the
    // start selects the alias when true and the process name when false.
    sipCmnControl.setOwnAliasName("uagate_G1");
    sipCmnControl.setProcessName("uagate11");
    cSipContext ctx;
    ctx.setIndex(77);
    VytTmTimerId id{};
    // Context and name: the context's index wins.
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, 60000, id, &ctx, "line-4711-abcdefgh", true));
    sInfo got;
    ASSERT_TRUE(check(id, got));
    // The timer type sits in the upper 16 bits with the lower half zero; a type of 106 would be
    // stored as 6946816.
    EXPECT_EQ(got.word0, SIP_TIMER_KEYSET_LINE_RESERVATION << 16);
    EXPECT_EQ(got.word1, 77);
    EXPECT_EQ(got.receiver, "uagate_G1");
    EXPECT_EQ(sipVytTmCancelFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, id), 0);
    VytTmTimerId zero{};
    EXPECT_EQ(std::memcmp(&id, &zero, sizeof(id)), 0);
    // Cancelling the cleared id again only traces.
    EXPECT_EQ(sipVytTmCancelFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, id), 0);

    // Without context: the first 16 bytes of the name; owner the logical name.
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, 60000, id, nullptr, "line-4711-abcdefgh", false));
    ASSERT_TRUE(check(id, got));
    EXPECT_STREQ(got.name, "line-4711-abcdef");
    EXPECT_EQ(got.receiver, "uagate11");
    // The cancel zeroes the id it is given, so the look-up afterwards needs this copy to ask for
    // the real timer.
    VytTmTimerId copy = id;
    EXPECT_EQ(sipVytTmCancelFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, id), 0);
    EXPECT_FALSE(check(copy, got));
    // A negative duration is refused by the platform: true.
    EXPECT_TRUE(sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, -1, id, nullptr, nullptr, true));
}

// What a start and a cancel leave in the trace and, for a start the
// platform refuses, in the operator log.
TEST_F(FastTimerTest, StartsAndCancelsAreTracedAndARefusalReported)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sigutils_tm_log_").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    std::size_t from = 0;
    // Returns just the text added since the previous call: if the file grows from 100 to 160
    // bytes, the last 60 are returned. Each call uses that text up, so a result checked twice has
    // to be kept. The size test avoids a substr beyond the end.
    auto written = [&from] {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        from = all.size();
        return lines;
    };
    sipCmnControl.setOwnAliasName("uagate_G1");
    const std::string type = getString(SIP_TIMER_PRIME_LINE_RESPONSE);
    VytTmTimerId id{};
    // Drops whatever was traced before the first start.
    written();
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, 60000, id, nullptr, "line-1", true));
    EXPECT_NE(written().find("Successfully created timer "), std::string::npos);
    EXPECT_EQ(sipVytTmCancelFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, id), 0);
    std::string lines = written();
    // The type directly before "canceled." keeps this text from matching the "previously
    // canceled." line of a repeated cancel.
    EXPECT_NE(lines.find(" type " + type + " canceled."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("previously canceled."), std::string::npos) << lines;
    // The second cancel finds the timer gone.
    EXPECT_EQ(sipVytTmCancelFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, id), 0);
    lines = written();
    EXPECT_NE(lines.find(" type " + type + " previously canceled."), std::string::npos) << lines;

    // A negative duration: the platform answers "bad parameter" (22).
    const std::string refusal = "Failed to create timer " + type + ", error: 22";
    EXPECT_TRUE(sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, -1, id, nullptr, nullptr, true));
    lines = written();
    EXPECT_NE(lines.find(refusal), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Successfully created timer"), std::string::npos) << lines;
    std::ifstream log(OpLogFilePath());
    std::string line;
    int reports = 0;
    // Prefix and refusal text must stand on the same line, and the whole log is counted, so a
    // repeated report fails too.
    while (std::getline(log, line))
        if (line.find("fac=0 sev=2 evt=0x23001E " + refusal) != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipTime, SessionTimerArithmeticAndClock)
{
    // The margin before expiry shrinks for short intervals: 90 loses 10, but 20 loses 6, a third
    // rounded down. The refresher gets half, also rounded down, so 91 gives 45.
    EXPECT_EQ(sipSessionTimerCalculation(90, SESSION_TIMER_EXPIRY), 80);
    EXPECT_EQ(sipSessionTimerCalculation(20, SESSION_TIMER_EXPIRY), 14);
    EXPECT_EQ(sipSessionTimerCalculation(91, SESSION_TIMER_REFRESHER), 45);
    EXPECT_EQ(sipSessionTimerCalculation(90, static_cast<eSessionTimerType>(3)), 0);
    EXPECT_EQ(sipSessionTimerCalculation(-9, SESSION_TIMER_REFRESHER), 0);
    const int64_t a = getCurTime();
    // The bound rules out a clock that counts seconds since 1970 or starts with the process.
    EXPECT_GT(a, 1600000000000LL);
    // Equality is allowed because two readings may fall into the same tick.
    EXPECT_GE(getCurTime(), a);
}
