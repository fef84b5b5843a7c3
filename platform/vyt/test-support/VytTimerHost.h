// A timer host for tests: a process registered as VYT_TM_SERVICE_NAME that
// serves the timer request protocol on a clock the test moves by hand, as the
// node daemon serves it on the monotonic clock. Tests of the platform and of
// the components built on it start one, arm timers through the ordinary
// VytTm* calls and fire them by moving the host's clock.
#pragma once

#include <cstdint>

#include <sys/types.h>

namespace vyttest
{
// Control messages the host takes besides the timer requests.
constexpr std::int32_t VYT_TEST_TM_ADVANCE = 0x7FFF0001;  // body: int32 ms; move the clock and run due timers
constexpr std::int32_t VYT_TEST_TM_STOP = 0x7FFF0002;     // end the host

// The host's loop; runs in a child process of its own and never returns.
[[noreturn]] void runManualClockTimerHost();

// Forks the host; the child's pid (-1 when fork failed). The caller ends it
// (VYT_TEST_TM_STOP or a signal) and reaps it.
pid_t forkManualClockTimerHost();

// Waits (bounded) until the host's queue takes messages; false when it did
// not come up.
bool waitTimerHostUp();

// Moves the host's clock by ms and runs the timers that fell due. 0 when the
// request was sent.
int advanceTimerHost(std::int32_t ms);

// The same as a request: returns once the host has moved its clock and sent
// the expiries of the timers that fell due (each counted in its receiver's
// queue by then), at most boundMs later. 0 when the host answered.
int advanceTimerHostSettled(std::int32_t ms, int boundMs = 10000);
} // namespace vyttest
