// The operator log: one line per report in <log dir>/operator.log, queued
// by the reporting thread and written by the process's log writer.
#include "OpLineFile.h"
#include "OpLog.h"
#include "OpLogBuffer.h"
#include "VytPaths.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace
{
// Set once the log exists; the crash handler only flushes a log that does.
std::atomic<op::cOpLogBuffer*> g_log{nullptr};

op::cOpLogBuffer& logBuffer()
{
    // Never destroyed: destructors of static objects may still log while the
    // process exits. At exit the queue is written and every later line is
    // written by its caller; a child of fork() writes its own lines at once.
    static op::cOpLogBuffer* s_log = [] {
        auto* log = new op::cOpLogBuffer(OP_LOG_MAX_TEXT + 512, op::sOpLogLimits{});
        g_log.store(log, std::memory_order_release);
        std::atexit([] { g_log.load(std::memory_order_acquire)->finish(); });
        ::pthread_atfork([] { g_log.load(std::memory_order_acquire)->beforeFork(); },
                         [] { g_log.load(std::memory_order_acquire)->afterForkParent(); },
                         [] { g_log.load(std::memory_order_acquire)->afterForkChild(); });
        return log;
    }();
    return *s_log;
}

std::string builtLogPath() { return vyt::logDir() + "/operator.log"; }

// The path as this thread last built it (see vyt::cKeptEnvPath); built for
// every line once the thread's kept path is destroyed (at the thread's or
// the process's end, while static destructors may still log).
thread_local bool t_keptGone = false;

struct sKeptLogPath
{
    vyt::cKeptEnvPath m_path{"VYT_LOG_DIR", &builtLogPath};
    ~sKeptLogPath() { t_keptGone = true; }
};

// Queues one line for the log's file at its current path.
bool putLine(const char* text, std::size_t length)
{
    if (!t_keptGone)
    {
        thread_local sKeptLogPath t;
        return logBuffer().put(t.m_path.get(), text, length, true);
    }
    return logBuffer().put(builtLogPath(), text, length, true);
}
} // namespace

namespace op
{
void crashFlushOperatorLog()
{
    if (cOpLogBuffer* log = g_log.load(std::memory_order_acquire))
        log->crashFlush();
}
} // namespace op

int OpLogReport(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                const char* format, ...)
{
    // Head and text are formatted on the stack; only a text longer than
    // the room left there is formatted on the heap.
    char buf[2048];
    const int n = std::snprintf(buf, sizeof buf, "%s %.160s:%d fac=%d sev=%d evt=0x%X ",
                                op::traceName().c_str(), sourceFile != nullptr ? sourceFile : "?",
                                line, facility, severity, eventId);
    const std::size_t head = n > 0 && static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : 0;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = format != nullptr ? std::vsnprintf(buf + head, sizeof buf - head, format, copy) : 0;
    va_end(copy);
    bool written = false;
    if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof buf - head)
    {
        // The stack buffer is shorter than OP_LOG_MAX_TEXT: nothing to cut.
        written = putLine(buf, head + static_cast<std::size_t>(needed));
    }
    else
    {
        std::string all(buf, head);
        all += op::formatBounded(OP_LOG_MAX_TEXT, format, args);
        written = putLine(all.data(), all.size());
    }
    va_end(args);
    return written ? 0 : 1;
}

int OpLogFlush() { return logBuffer().flush() ? 0 : 1; }

const char* OpLogFilePath()
{
    logBuffer().flush();
    thread_local std::string s_path;
    s_path = builtLogPath();
    return s_path.c_str();
}
