// Trace helpers of the SIP common library: each line is guarded by the
// level's flag and starts "[source_line] ".
#pragma once

#include "OpRtt.h"

#include <atomic>
#include <cstdarg>

extern int OpRttInternalTraceTrid;

namespace sipCmnTraceDetail
{
// The flags of each facility id once a test has asked for it: an id's flags
// never move (a facility registered again uses them again), so the address
// kept for an id stays right whatever thread stored it.
extern std::atomic<const sOpRttFlags*> gFlagsById[OP_RTT_MAX_FACILITIES + 1];
const sOpRttFlags& keepFlagsOf(int traceId);
}  // namespace sipCmnTraceDetail

// OpRttTstFlag(traceId, flag) != 0, tested inline: the library's layers make
// hundreds of these tests a call, nearly all for lines that are off. The id
// is read at each test, so one registered later is seen at once.
[[gnu::always_inline]] inline bool sipCmnFlagOn(int traceId, unsigned flag)
{
    const sOpRttFlags* flags = traceId >= 1 && traceId <= OP_RTT_MAX_FACILITIES
                                   ? sipCmnTraceDetail::gFlagsById[traceId].load(std::memory_order_relaxed)
                                   : nullptr;
    if (flags == nullptr) [[unlikely]]
        flags = &sipCmnTraceDetail::keepFlagsOf(traceId);
    return OpRttTstFlags(*flags, flag) != 0;
}

// Trace levels of the SIP common library.
constexpr unsigned SIPCMN_TRC_ERROR = 0x1;
constexpr unsigned SIPCMN_TRC_INFO = 0x2;
constexpr unsigned SIPCMN_TRC_ENTRY_EXIT = 0x4;

// Facility number of the library's call-trace lines.
constexpr int SIPCMN_TRACE_FACILITY = 3200;

void sipCmnTrace(unsigned flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// True when sipCmnTrace writes a line of this flag.
inline bool sipCmnTraceOn(unsigned flag)
{
    return sipCmnFlagOn(OpRttInternalTraceTrid, flag);
}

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
