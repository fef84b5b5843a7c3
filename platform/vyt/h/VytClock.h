// The node's moved clock: one offset that tests add to the time of every
// program of a node and to the node daemon's timers at once.
//
// A node whose node file has the line "test-clock" keeps the offset in a
// small shared file, <run>/test-clock. vytnode creates it at start (a file
// left by an earlier run of the node keeps its offset), puts its path in
// VYT_TEST_CLOCK for itself and every program it starts, and runs its timer
// service on the monotonic clock plus the offset. wibTime, wibGettimeofday
// and the wall-clock helpers built on them add the offset too. `vytclock
// advance <seconds>` moves the offset forward. A node without the line has no
// moved clock: vytnode clears VYT_TEST_CLOCK for its programs, and the time
// calls cost one read more than the plain clock.
//
// The offset only moves forward: timers and expiry checks count on a clock
// that does not go back.
#pragma once

#include <cstdint>
#include <string>

namespace vyt
{
// Name of the environment variable that holds the clock file's path.
inline constexpr const char* TEST_CLOCK_ENV = "VYT_TEST_CLOCK";

// The offset of this process's node clock in nanoseconds: 0 without a moved
// clock (VYT_TEST_CLOCK unset or empty, or its file not a clock file). The
// file is mapped on the first call; later calls read the offset only.
std::int64_t movedClockOffsetNs();
// True when this process runs on a moved clock.
bool movedClockActive();

// Where a node keeps its clock file: <run>/test-clock.
std::string movedClockDefaultPath();

// Makes path a clock file (offset 0) unless it is one already. false when it
// cannot be written or is something else.
bool movedClockCreate(const std::string& path);

// Moves the clock of the file at path forward by ns (> 0, at most ten years);
// *offset (may be null) gets the new offset. false when path is not a clock
// file or ns is out of range.
bool movedClockAdvance(const std::string& path, std::int64_t ns, std::int64_t* offset);

// The offset kept in the file at path; false when it is not a clock file.
bool movedClockRead(const std::string& path, std::int64_t& offset);
} // namespace vyt
