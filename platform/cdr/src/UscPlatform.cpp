/*
 * Formats trace lines for the platform's trace channel while at least one of two process-wide
 * atomic switches is on.
 */
#include "UscPlatform.h"

#include "OpRtt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
std::atomic<bool> gTrace{false};
std::atomic<bool> gInspect{false};
} // namespace

void UscPlatform::setTrace(bool on) { gTrace = on; }
bool UscPlatform::getTrace() { return gTrace; }
void UscPlatform::setInspect(bool on) { gInspect = on; }
bool UscPlatform::getInspect() { return gInspect; }

void UscPlatform::trace(int level, const char* format, ...)
{
    if ((!gTrace && !gInspect) || format == nullptr)
        return;
    // Longer text is cut to 255 characters and the terminator.
    char text[256] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The level's flag is the platform's: levels 1-6 give flags 0x01-0x20.
    const unsigned int flag = level >= 1 && level <= 6 ? 1u << (level - 1) : 0u;
    // Passed through "%s" so that a percent sign in the finished text is not formatted again.
    quvTraceRtt(TRACE_CHANNEL, flag, TRACE_CHANNEL, level, "%s", text);
}
