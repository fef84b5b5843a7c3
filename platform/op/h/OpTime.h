// The maker's time helpers: wall-clock seconds and calendar text, the time of
// day, and a monotonic high-resolution clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/time.h>

using hrtime_t = std::int64_t;

// Monotonic clock in nanoseconds (CLOCK_MONOTONIC); never goes back.
hrtime_t gethrtime();

// Current wall-clock time in seconds as a 32-bit value; also stored in *out
// when out is not null. On a node with a moved clock (VytClock.h) the wall
// clock is the node's: the real time plus the node's offset.
std::uint32_t wibTime(std::uint32_t* out = nullptr);
// Tests: wibTime gives this value instead of the wall clock; 0 gives the
// wall clock back.
void wibTimeSetTestClock(std::uint32_t seconds);

// Like gettimeofday, on the node's moved clock as wibTime: 0 on success, -1 on
// failure (tv null).
int wibGettimeofday(struct timeval* tv, void* tz = nullptr);

// Local calendar text of a time, as ctime gives it: "Wed Dec 16 19:25:00 2026"
// followed by a line end (callers drop it). The text lives in a buffer of the
// calling thread until its next call. A null pointer or a time that cannot be
// converted gives "?\n". It formats the time it is given: the node's time
// when that comes from wibTime.
const char* wibCtime(const std::time_t* t);
const char* wibCtime(std::time_t t);
