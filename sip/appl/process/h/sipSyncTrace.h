// Trace lines of the copy of records to the partner node: facility
// "SIP_SYNC", whose flags are ERROR, INFO and ENTRY_EXIT only. Its lines
// carry the same "[LEVEL: file_line] " as the lines of facility "SIP".
#pragma once

#include "sipTrace.h"

// The facility's trace id; registered on first use (the start registers
// the same facility, and a second registration gives the id of the first).
int sipSyncTraceId();

// True when a line of this level is written under facility "SIP_SYNC".
bool sipSyncTraceOn(unsigned level);

// Writes one line "[LEVEL: file_line] " + format under facility
// "SIP_SYNC" when its flag is on.
void sipSyncTraceLine(unsigned level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A line of the partner-node copy; format and arguments are evaluated only
// when the line is written.
#define SIP_SYNC_TRACE(level, fmt, ...)                                                                    \
    (sipSyncTraceOn((level)) ? sipSyncTraceLine((level), __FILE_NAME__, __LINE__, fmt, ##__VA_ARGS__) : void())
