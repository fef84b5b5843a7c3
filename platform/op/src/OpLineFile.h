// A file that many threads (and processes) append whole lines to.
#pragma once

#include "VytLineFile.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace op
{
// The line writer, its time stamp and directory creation live in the
// platform library, which writes the operator log too.
using cOpLineFile = vyt::cLineFile;
using vyt::formatTimeStamp;
using vyt::makeDirs;

// Formats into a string of at most maxLength characters.
std::string formatBounded(std::size_t maxLength, const char* format, va_list args);

// Trace name of the process: the name given to OpRttInit / VytTrcInit, else
// the node's logical name, else the program name; only [A-Za-z0-9_.-].
std::string traceName();
void setTraceName(const char* name, std::size_t maxLength);

// Path of the trace file and the write of one trace line.
std::string traceFilePath();
bool writeTraceLine(const char* text, std::size_t length);
bool writeTraceText(const std::string& text);
void reopenTraceFile();
// Writes a title line followed by a hex dump of data; 0 when written.
int writeHexDump(const char* title, const void* data, std::size_t length);

// From a crash-signal handler: writes the operator-log lines still queued.
void crashFlushOperatorLog();
} // namespace op
