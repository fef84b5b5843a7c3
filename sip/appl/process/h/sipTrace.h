// Trace lines of the SIP signalling manager: every line is guarded by its
// level's flag (or by the call's own trace) and starts "[LEVEL: file_line] ".
#pragma once

#include "sipTraceMask.h"

#include "OpRtt.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Trace levels and the words written for them.
constexpr unsigned SIP_TRC_ERROR = 1;        // "ERROR"; serious failures start their text with "LVL1:"
constexpr unsigned SIP_TRC_INFO = 2;         // "INFO"
constexpr unsigned SIP_TRC_ENTRY_EXIT = 4;   // "ENTRY_EXIT"
constexpr unsigned SIP_TRC_HEX = 8;          // "HEX": state-machine steps
constexpr unsigned SIP_TRC_DLG = 128;        // "DLG": dialog details
constexpr unsigned SIP_TRC_MEM_MGT = 512;    // "SIP_MEM_MGT"
constexpr unsigned SIP_TRC_PERF = 2048;      // "PERF": message hand-over to the threads
constexpr unsigned SIP_TRC_DETAIL = 4096;    // "IN_DETAIL"

// Trace facility "SIP" of the process; registered on first use.
int sipTraceId();

// The flags of facility "SIP" (registered with the first of them).
const sOpRttFlags& sipTraceFlags();

namespace sipTraceDetail
{
// The flags sipTraceOn tests: null until the first test registers the
// facility (firstFlags), then their address for the life of the process.
extern std::atomic<const sOpRttFlags*> gFlags;
const sOpRttFlags& firstFlags();
}  // namespace sipTraceDetail

// True when a line of this level is written: the flag is on, or the call is
// traced per call (callTraced). Tested inline, with no call and no guard of
// a local static: a call makes hundreds of these tests, nearly all for
// lines that are off, each a load of the flags' address and of their one
// word (OpRttTstFlags) and a branch.
[[gnu::always_inline]] inline bool sipTraceOn(unsigned level, bool callTraced = false)
{
    if (callTraced)
        return true;
    const sOpRttFlags* flags = sipTraceDetail::gFlags.load(std::memory_order_acquire);
    if (flags == nullptr) [[unlikely]]
        flags = &sipTraceDetail::firstFlags();
    return OpRttTstFlags(*flags, level) != 0;
}

// Writes one line "[LEVEL: file_line] " + format when sipTraceOn allows it;
// a text that starts with a prefix of that form of its own keeps that one
// alone. A traced call's lines carry its trace id.
void sipTraceLine(unsigned level, bool callTraced, uint32_t callTraceId, const char* file, int line,
                  const char* format, ...) __attribute__((format(printf, 6, 7)));

// The trace facilities the lines are filed under: the process's lines, and
// the lines that report results of the shared-memory audit.
constexpr int SIP_TRACE_FACILITY_SIP = 3200;
constexpr int SIP_TRACE_FACILITY_RESULT = 3203;

// As sipTraceLine, filed under the given facility.
void sipTraceLineIn(int facility, unsigned level, bool callTraced, uint32_t callTraceId, const char* file, int line,
                    const char* format, ...) __attribute__((format(printf, 7, 8)));

// The length of the "[word: source_line] " a text starts with (the
// trace line prefix, blank included), 0 when it starts otherwise.
std::size_t sipTraceOwnPrefixLength(const char* text);


// The text of an address (anything with getIPAddressText) for the argument
// of a trace line: a trace line's arguments are evaluated only when it is
// written, so the address is formatted only then. The text lives until the
// end of the statement: sipTraceAddress(addr).m_text.
struct sSipTraceAddress
{
    char m_text[51] = {};
};
template <class tAddress>
sSipTraceAddress sipTraceAddress(const tAddress& address)
{
    sSipTraceAddress text;
    address.getIPAddressText(text.m_text, sizeof text.m_text);
    return text;
}

// Trace lines as expressions of type void, usable wherever a function call
// is (a statement, either side of a conditional, a comma expression). The
// format and its arguments are evaluated only when the line is written (so
// no argument may do work the program needs), and a line that is off costs
// one flag test. traced is evaluated once more when the line is written.
#define SIP_TRACE(level, fmt, ...)                                                                       \
    (sipTraceOn((level)) ? sipTraceLine((level), false, 0, __FILE_NAME__, __LINE__, fmt, ##__VA_ARGS__) \
                         : void())
// The entry line of a routine ("<module>_<line> =>ENTER <name>") and its exit
// line however the routine ends, at the entry-and-exit level.
class cSipEntryExitLines
{
public:
    cSipEntryExitLines(const char* module, const char* name, int line) : m_module(module), m_name(name), m_line(line)
    {
        SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", m_module, m_line, m_name);
    }
    ~cSipEntryExitLines() { SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", m_module, m_line, m_name); }
    cSipEntryExitLines(const cSipEntryExitLines&) = delete;
    cSipEntryExitLines& operator=(const cSipEntryExitLines&) = delete;

private:
    const char* m_module;
    const char* m_name;
    int m_line;
};

// A line that reports a result, filed under the result facility.
#define SIP_RESULT_TRACE(level, fmt, ...)                                                                   \
    (sipTraceOn((level)) ? sipTraceLineIn(SIP_TRACE_FACILITY_RESULT, (level), false, 0, __FILE_NAME__, __LINE__, \
                                          fmt, ##__VA_ARGS__)                                                \
                         : void())
#define SIP_CALL_TRACE(level, traced, traceId, fmt, ...)                                                 \
    (sipTraceOn((level), (traced))                                                                     \
         ? sipTraceLine((level), (traced), (traceId), __FILE_NAME__, __LINE__, fmt, ##__VA_ARGS__)     \
         : void())
// A call's line that reports a result, filed under the result facility.
#define SIP_CALL_RESULT_TRACE(level, traced, traceId, fmt, ...)                                                 \
    (sipTraceOn((level), (traced)) ? sipTraceLineIn(SIP_TRACE_FACILITY_RESULT, (level), (traced), (traceId),      \
                                                    __FILE_NAME__, __LINE__, fmt, ##__VA_ARGS__)               \
                                   : void())
