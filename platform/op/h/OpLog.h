// Operator log: lasting faults and notable events of every program of a node,
// one line per call in the file <log dir>/operator.log shared by the node's
// programs.
//
// Line layout:
//   YYYY-MM-DD hh:mm:ss.uuuuuu <program> <source>:<line> fac=<f> sev=<s> evt=0x<e> <text>
// where <program> is the trace name of the process (see OpRtt.h). Line ends
// and other control characters inside the text become blanks, so one call is
// always one line; the text is cut at OP_LOG_MAX_TEXT bytes.
//
// Secrets: the log layer cannot know which texts are secret. Callers must
// never pass passwords, digests, tokens or keys.
//
// Thread-safe; several processes append to the same file (one write() per line).
#pragma once

#include <cstddef>

constexpr std::size_t OP_LOG_MAX_TEXT = 4096;

// Writes one report; 0 when written, 1 when the file could not be written.
int OpLogReport(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                const char* format, ...) __attribute__((format(printf, 6, 7)));

// Path of the operator-log file.
const char* OpLogFilePath();
