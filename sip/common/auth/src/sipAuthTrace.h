// Trace lines of the authentication modules: "[source_line] " followed by
// the text, at level 1 (error), 2 (detail) or 4 (enter and exit), written
// when the level's flag of the library's trace id is on or the call is
// under trace. Never hand a password, digest, HA1 value or token to them.
#pragma once

#include "sipCmnTrace.h"

#include <cstdint>

void sipAuthTrace(unsigned level, bool traceOn, uint32_t traceCallId, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The macros are expressions of type void that test the line's condition
// inline and evaluate the format's arguments only when it is written.
#define SIPAUTH_TRACE(level, on, callId, fmt, ...)                                                        \
    (((on) || sipCmnTraceOn((level)))                                                                     \
         ? sipAuthTrace((level), (on), (callId), "[%s_%d] " fmt, SIPAUTH_SRC, __LINE__, ##__VA_ARGS__) \
         : void())

// Trace line of a cSipBaseAuth member (its authTrace: the object's call
// trace), with the module's SIPAUTH_SRC in the "[source_line] " prefix.
#define AUTH_TRC(level, fmt, ...)                                                                        \
    ((isTraceOn() || sipCmnTraceOn((level))) ? authTrace((level), SIPAUTH_SRC, __LINE__, fmt, ##__VA_ARGS__) \
                                             : void())
