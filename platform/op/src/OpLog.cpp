// The operator log: one line per report in <log dir>/operator.log, queued
// by the reporting thread and written by the process's log writer.
#include "OpLineFile.h"
#include "OpLog.h"
#include "OpLogBuffer.h"
#include "OpLogRepeat.h"
#include "VytClock.h"
#include "VytEvt.h"
#include "VytPaths.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Set once the log exists; the crash handler only flushes a log that does.
std::atomic<op::cOpLogBuffer*> g_log{nullptr};
// Set in a child of fork(): it has no writer of its own, and may end with
// _exit or abort, so it writes each line itself (also when its parent had
// not made the log yet).
std::atomic<bool> g_forkedChild{false};

// The repeat filter of the process's reports (OpLogRepeat.h), under its
// lock; never destroyed, as the log.
struct sRepeats
{
    std::mutex m_mutex;
    op::cOpLogRepeat m_filter;
    // The file the followed bursts were written to: a report for another
    // file (a test that moved the log) ends them there first.
    std::string m_path;
};

sRepeats& repeats()
{
    static sRepeats* s_repeats = new sRepeats;
    return *s_repeats;
}

// The filter's clock: the monotonic clock plus the node's moved-clock
// offset, so that tests move the end of a burst with the node's clock.
std::int64_t repeatNow()
{
    struct timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec + vyt::movedClockOffsetNs();
}

// Registered when the library is loaded, before any line: no lock of the
// log is held across fork(), and the child drops its parent's queued lines
// and the bursts its parent follows.
const int g_forkHandlers = ::pthread_atfork(
    [] {
        repeats().m_mutex.lock();
        if (op::cOpLogBuffer* log = g_log.load(std::memory_order_acquire))
            log->beforeFork();
    },
    [] {
        if (op::cOpLogBuffer* log = g_log.load(std::memory_order_acquire))
            log->afterForkParent();
        repeats().m_mutex.unlock();
    },
    [] {
        g_forkedChild.store(true, std::memory_order_release);
        if (op::cOpLogBuffer* log = g_log.load(std::memory_order_acquire))
            log->afterForkChild();
        std::vector<std::string> parents;
        repeats().m_filter.endAll(parents);
        repeats().m_mutex.unlock();
    });

bool writeSummaries(std::vector<std::string>& due);
bool tickRepeats();

op::cOpLogBuffer& logBuffer()
{
    // Never destroyed: destructors of static objects may still log while the
    // process exits. At exit the queue is written and every later line is
    // written by its caller.
    static op::cOpLogBuffer* s_log = [] {
        auto* log = new op::cOpLogBuffer(OP_LOG_MAX_TEXT + 512, op::sOpLogLimits{});
        log->setTick(&tickRepeats, std::chrono::milliseconds(1000));
        if (g_forkedChild.load(std::memory_order_acquire))
            log->finish();
        g_log.store(log, std::memory_order_release);
        std::atexit([] {
            // The bursts still counting end with the process.
            {
                std::lock_guard<std::mutex> lock(repeats().m_mutex);
                std::vector<std::string> due;
                repeats().m_filter.endAll(due);
                writeSummaries(due);
            }
            g_log.load(std::memory_order_acquire)->finish();
        });
        return log;
    }();
    (void)g_forkHandlers;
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

// The head of a line is built by hand: snprintf costs several times more.
// Appends at most max characters of text at p; the new end.
char* putText(char* p, const char* text, std::size_t max)
{
    for (; max > 0 && *text != '\0'; --max)
        *p++ = *text++;
    return p;
}

char* putDecimal(char* p, int value)
{
    unsigned int v = static_cast<unsigned int>(value);
    if (value < 0)
    {
        *p++ = '-';
        v = 0U - v;
    }
    char digits[12];
    int k = 0;
    do
    {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (k > 0)
        *p++ = digits[--k];
    return p;
}

// Upper-case hexadecimal digits without leading zeros, as "%X" writes them.
char* putHex(char* p, unsigned int v)
{
    char digits[8];
    int k = 0;
    do
    {
        digits[k++] = "0123456789ABCDEF"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (k > 0)
        *p++ = digits[--k];
    return p;
}

// A trailing line end dropped, line ends and other control characters
// inside made blanks (one report is one line), outside the log's lock.
std::size_t flatten(char* text, std::size_t length)
{
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    for (std::size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        text[i] = c < 0x20 || c == 0x7F ? ' ' : text[i];
    }
    return length;
}

// The log's file at its current path (scratch holds it when the thread's
// kept path is gone).
const std::string& currentLogPath(std::string& scratch)
{
    if (!t_keptGone)
    {
        thread_local sKeptLogPath t;
        return t.m_path.get();
    }
    scratch = builtLogPath();
    return scratch;
}

// Queues one line (flattened) for the log's file at path.
bool putLine(const std::string& path, const char* text, std::size_t length)
{
    return logBuffer().put(path, text, length, false);
}
// Writes the summaries of repeated events (the repeat lock held, so that
// they keep their order with the lines of the same events).
bool writeSummaries(std::vector<std::string>& due)
{
    if (due.empty())
        return true;
    // A log directory removed meanwhile (a test's) is not made again for
    // the summaries of its bursts.
    const std::string& path = repeats().m_path;
    const std::size_t slash = path.rfind('/');
    bool ok = slash == std::string::npos || slash == 0 || ::access(path.substr(0, slash).c_str(), F_OK) == 0;
    for (std::string& line : due)
        ok = ok && putLine(path, line.data(), flatten(line.data(), line.size()));
    due.clear();
    return ok;
}

// Before a report for path (the repeat lock held): the bursts followed for
// another file end there, and the filter follows this one.
void followPath(const std::string& path)
{
    sRepeats& r = repeats();
    if (r.m_path == path)
        return;
    std::vector<std::string> due;
    r.m_filter.endAll(due);
    writeSummaries(due);
    r.m_path = path;
}

// The summaries of the bursts that ended or passed their interval by now.
void sweepRepeats()
{
    std::lock_guard<std::mutex> lock(repeats().m_mutex);
    std::vector<std::string> due;
    repeats().m_filter.sweep(repeatNow(), due);
    writeSummaries(due);
}

// The log writer's tick while a burst counts: its summary is written once
// it ends, also when nothing else is logged. Wanted again while one counts.
bool tickRepeats()
{
    std::lock_guard<std::mutex> lock(repeats().m_mutex);
    std::vector<std::string> due;
    repeats().m_filter.sweep(repeatNow(), due);
    writeSummaries(due);
    return repeats().m_filter.counting();
}

int reportV(const char* program, const char* sourceFile, int line, int facility, int severity,
            unsigned int eventId, const char* identity, const char* kind, const char* format, va_list args)
{
    const op::sOpLogEventKey key{sourceFile, line, facility, severity, eventId, identity, kind};
    std::string scratch;
    const std::string& path = currentLogPath(scratch);
    {
        std::lock_guard<std::mutex> lock(repeats().m_mutex);
        followPath(path);
        std::vector<std::string> due;
        const op::cOpLogRepeat::eVerdict verdict = repeats().m_filter.note(key, repeatNow(), due);
        writeSummaries(due);
        if (verdict == op::cOpLogRepeat::eVerdict::eCounted)
        {
            // Counted: not formatted, not written; the writer's tick
            // writes the summary when the burst ends.
            logBuffer().wantTick();
            return 0;
        }
    }

    // Head and text are formatted on the stack; only a text longer than
    // the room left there is formatted on the heap.
    char buf[2048];
    char* p = buf;
    if (program != nullptr)
        p = putText(p, program, 64);
    else
    {
        const std::string name = op::traceName();
        p = putText(p, name.c_str(), 64);
    }
    *p++ = ' ';
    p = putText(p, sourceFile != nullptr ? sourceFile : "?", 160);
    *p++ = ':';
    p = putDecimal(p, line);
    p = putText(p, " fac=", 5);
    p = putDecimal(p, facility);
    p = putText(p, " sev=", 5);
    p = putDecimal(p, severity);
    p = putText(p, " evt=0x", 7);
    p = putHex(p, eventId);
    *p++ = ' ';
    const std::size_t head = static_cast<std::size_t>(p - buf);

    va_list copy;
    va_copy(copy, args);
    const int needed = format != nullptr ? std::vsnprintf(buf + head, sizeof buf - head, format, copy) : 0;
    va_end(copy);
    std::string all;
    char* text = buf;
    std::size_t length = 0;
    if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof buf - head)
    {
        // The stack buffer is shorter than OP_LOG_MAX_TEXT: nothing to cut.
        length = head + static_cast<std::size_t>(needed);
    }
    else
    {
        all.assign(buf, head);
        all += op::formatBounded(OP_LOG_MAX_TEXT, format, args);
        text = all.data();
        length = all.size();
    }
    length = flatten(text, length);
    std::lock_guard<std::mutex> lock(repeats().m_mutex);
    // Another thread may have moved the filter to another file meanwhile:
    // the line is still this report's file's.
    const bool written = putLine(path, text, length);
    if (repeats().m_path == path)
        repeats().m_filter.written(key, text, length, !written);
    return written ? 0 : 1;
}
int reportAs(const char* program, const char* sourceFile, int line, int facility, int severity,
             unsigned int eventId, const char* kind, const char* format, ...) __attribute__((format(printf, 8, 9)));
int reportAs(const char* program, const char* sourceFile, int line, int facility, int severity,
             unsigned int eventId, const char* kind, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = reportV(program, sourceFile, line, facility, severity, eventId, nullptr, kind, format, args);
    va_end(args);
    return rc;
}

// The event service's lines (alarms raised and cleared, events) in the
// layout they have when the event service writes them, through this log:
// in order with the program's other lines, a flood of one kind summarised.
// The alarm manager's head ("Alarm raised 217-14 ") is the kind: each alarm
// and event number has its own lines, whatever the others flood.
bool writeEventLine(const char* program, const char* head, const char* text)
{
    return reportAs(program, "src/arm", 0, 28, 5, 0, head, "%s", text) == 0;
}

[[maybe_unused]] const bool g_eventLines = [] {
    vyt::arm::setOperatorLogWriter(&writeEventLine);
    return true;
}();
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
    va_list args;
    va_start(args, format);
    const int rc = reportV(nullptr, sourceFile, line, facility, severity, eventId, nullptr, nullptr, format, args);
    va_end(args);
    return rc;
}

int OpLogReportKeyed(const char* sourceFile, int line, int facility, int severity, unsigned int eventId,
                     const char* identity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = reportV(nullptr, sourceFile, line, facility, severity, eventId, identity, nullptr, format, args);
    va_end(args);
    return rc;
}

int OpLogFlush()
{
    sweepRepeats();
    return logBuffer().flush() ? 0 : 1;
}

const char* OpLogFilePath()
{
    sweepRepeats();
    logBuffer().flush();
    thread_local std::string s_path;
    s_path = builtLogPath();
    return s_path.c_str();
}
