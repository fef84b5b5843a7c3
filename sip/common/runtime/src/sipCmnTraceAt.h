// Trace line of the SIP common library with the writing module's own name
// in the "[source_line] " prefix.
#pragma once

#include "sipCmnTrace.h"

// Event, timer and queue detail lines.
constexpr unsigned SIPCMN_TRC_DETAIL = 0x800;

#define SIPCMN_TRACE_AT(src, flag, fmt, ...) \
    (sipCmnTraceOn((flag)) ? sipCmnTrace((flag), "[%s_%d] " fmt, (src), __LINE__, ##__VA_ARGS__) : void())
