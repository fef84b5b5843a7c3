// The SIP libraries' process clock on a node's moved clock (VytClock.h): the
// clock of the SIP timers carries a move of the node's clock from the moment
// it is made, with no tick update in between (a timer set just after the
// move counts from the moved time); the tick clock, which the thread monitor
// reads, does not move. Each case runs in a child process: a process maps
// its moved clock once, at its first read.
#include "VytClock.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr std::int64_t kMoveMs = 30000;

// In the child: the checks, as an exit status (0: all held).
int movedClockChecks(const std::string& path)
{
    ::setenv(vyt::TEST_CLOCK_ENV, path.c_str(), 1);
    sipCmnControl.updateClockTime();
    const std::int64_t clock = sipCmnControl.getClockTime();
    const std::int64_t tick = sipCmnControl.getTickTime();
    if (!vyt::movedClockAdvance(path, kMoveMs * 1000000, nullptr))
        return 2;
    // No tick update since: the move shows at once.
    const std::int64_t moved = sipCmnControl.getClockTime();
    if (moved - clock < kMoveMs || moved - clock > kMoveMs + 1000)
        return 3;
    if (sipCmnControl.getTickTime() != tick)
        return 4;
    sipCmnControl.updateClockTime();
    if (sipCmnControl.getTickTime() - tick > 1000)
        return 5;
    if (sipCmnControl.getClockTime() - clock < kMoveMs)
        return 6;
    return 0;
}

int inChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

TEST(SipCmnMovedClock, TheTimersClockCarriesAMoveAtOnceAndTheTickClockDoesNot)
{
    const std::string dir = vyttest::makeTempDir("sipclock-");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/test-clock";
    ASSERT_TRUE(vyt::movedClockCreate(path));
    // 3: the move not seen without a tick update; 4, 5: the tick clock moved;
    // 6: the move lost at the update.
    EXPECT_EQ(inChild([&] { return movedClockChecks(path); }), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Without a moved clock the timers' clock is the tick clock.
TEST(SipCmnMovedClock, WithoutAMovedClockBothClocksAreTheTickClock)
{
    EXPECT_EQ(inChild([] {
                  ::unsetenv(vyt::TEST_CLOCK_ENV);
                  sipCmnControl.updateClockTime();
                  return sipCmnControl.getClockTime() == sipCmnControl.getTickTime() ? 0 : 1;
              }),
              0);
}
