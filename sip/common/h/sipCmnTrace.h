// Trace helpers of the SIP common library: each line is guarded by the
// level's flag and starts "[source_line] ".
#pragma once

#include <cstdarg>

extern int OpRttInternalTraceTrid;

// Trace levels of the SIP common library.
constexpr unsigned SIPCMN_TRC_ERROR = 0x1;
constexpr unsigned SIPCMN_TRC_INFO = 0x2;
constexpr unsigned SIPCMN_TRC_ENTRY_EXIT = 0x4;

// Facility number of the library's call-trace lines.
constexpr int SIPCMN_TRACE_FACILITY = 3200;

void sipCmnTrace(unsigned flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define SIPCMN_TRACE(flag, fmt, ...) \
    sipCmnTrace((flag), "[%s_%d] " fmt, "src/sipCmnGeneric", __LINE__, ##__VA_ARGS__)
