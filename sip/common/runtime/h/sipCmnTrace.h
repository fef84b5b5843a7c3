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
// True when sipCmnTrace writes a line of this flag.
bool sipCmnTraceOn(unsigned flag);

// A trace line of one call: written when the level's flag is on or the call
// is under call trace (callTrace), with the call's trace index. detailed is
// handed to the trace service as its "detailed" mark. When src is not null
// the line starts "[src_line] ". Long lines (message dumps) are allowed up
// to the trace service's line limit.
void sipCmnCallTraceV(unsigned flag, bool detailed, bool callTrace, int callTraceIndex, const char* src, int line,
                      const char* format, va_list ap) __attribute__((format(printf, 7, 0)));
void sipCmnCallTrace(unsigned flag, bool detailed, bool callTrace, int callTraceIndex, const char* src, int line,
                     const char* format, ...) __attribute__((format(printf, 7, 8)));

// The trace macros of the library are expressions of type void that
// evaluate the format's arguments only when the line is written.
#define SIPCMN_TRACE(flag, fmt, ...)                                                                   \
    (sipCmnTraceOn((flag)) ? sipCmnTrace((flag), "[%s_%d] " fmt, "src/sipCmnGeneric", __LINE__, ##__VA_ARGS__) \
                           : void())
