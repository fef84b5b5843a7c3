// Trace line of an outgoing message: "[source_line] " prefix, written when
// the level is on or the message is under per-call trace.
#pragma once

#include "sipCmnTrace.h"

// A cSipMsg member's line: the format's arguments are evaluated only when
// the line is written.
#define SIPMSG_TRACE(level, fmt, ...)                                                     \
    ((m_callTraceFlag || sipCmnTraceOn((level))) ? trace((level), "[%s_%d] " fmt, SRC, __LINE__, ##__VA_ARGS__) \
                                                 : void())
