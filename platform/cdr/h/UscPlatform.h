// The call detail record's platform trace: lines on trace channel 1800 at
// a level, written while the process's platform trace switch or its
// inspection switch is on (both off until the process turns one on).
#pragma once

namespace UscPlatform
{
inline constexpr int TRACE_CHANNEL = 1800;

void setTrace(bool on);
bool getTrace();
void setInspect(bool on);
bool getInspect();

// Formats the line into 256 bytes (at most 255 characters) and hands it to
// the platform trace on channel 1800 with the level; nothing while both
// switches are off.
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace UscPlatform
