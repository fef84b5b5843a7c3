// The operator log: one line per report in <log dir>/operator.log.
#include "OpLineFile.h"
#include "OpLog.h"
#include "VytPaths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
op::cOpLineFile& logFile()
{
    // Never destroyed: destructors of static objects may still log while the
    // process exits.
    static op::cOpLineFile* s_file = new op::cOpLineFile(OP_LOG_MAX_TEXT + 512);
    return *s_file;
}

std::string logPath() { return vyt::logDir() + "/operator.log"; }
} // namespace

int OpLogReport(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = op::formatBounded(OP_LOG_MAX_TEXT, format, args);
    va_end(args);

    char head[384];
    const int n = std::snprintf(head, sizeof head, "%s %.160s:%d fac=%d sev=%d evt=0x%X ",
                                op::traceName().c_str(), sourceFile != nullptr ? sourceFile : "?",
                                line, facility, severity, eventId);
    std::string all(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    all += text;
    return logFile().writeLine(logPath(), all.data(), all.size(), true) ? 0 : 1;
}

const char* OpLogFilePath()
{
    thread_local std::string s_path;
    s_path = logPath();
    return s_path.c_str();
}
