// Trace lines of the sending road: written when the level is on or when the
// message's per-call trace flag is set.
#pragma once

#include "sipTraceSafeText.h"

// Writes "[src_line] " and the formatted text when the level is on for the
// library's trace id or callTraceFlag is set.
void sipSendTrace(unsigned flag, bool callTraceFlag, int callTraceIndex, const char* src, int line,
                  const char* format, ...) __attribute__((format(printf, 6, 7)));

// True when a line of that level would be written.
bool sipSendTraceOn(unsigned flag, bool callTraceFlag);

// The format's arguments are evaluated only when the line is written;
// callFlag is evaluated once more then.
#define SIPSEND_TRACE(flag, callFlag, callIdx, fmt, ...)                                        \
    (sipSendTraceOn((flag), (callFlag))                                                        \
         ? sipSendTrace((flag), (callFlag), (callIdx), SRC, __LINE__, fmt, ##__VA_ARGS__)      \
         : void())
