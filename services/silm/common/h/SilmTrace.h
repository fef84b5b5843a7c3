// Trace lines of the silent-monitoring plug-in: facility 2703, levels 2
// error, 3 warning, 4 debug, 6 info. The plain forms prefix the line with
// "<model short name>(<call context>)::"; the S forms, for places where no
// service context may exist, write the text alone. A line is cut at 510
// characters; a text that formats to nothing is replaced by a fixed error line.
#pragma once

namespace silmService
{
void SilmTraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmTraceWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmDebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmTraceInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmTraceErrorS(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmTraceWarningS(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmDebugTraceS(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SilmTraceInfoS(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text written in place of a line whose arguments formatted to nothing.
inline constexpr const char* SILM_TRACE_FORMAT_ERROR = "SilmTraceInfo() : Error printing arguments.";
// Longest text of one line (the buffer holds 511 bytes with the terminator).
constexpr int SILM_TRACE_MAX = 510;

// Formats one line as the plain forms write it (prefix included) into out
// (at least 640 bytes); false when the text formatted to nothing. Exposed so
// that tests can read what a line holds.
bool SilmFormatTraceLine(char* out, unsigned size, bool prefix, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
}  // namespace silmService
