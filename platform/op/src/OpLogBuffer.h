// Lines appended to a shared node file without a system call on the thread
// that logs them: each line is stamped and copied into a buffer under a short
// lock, and a writer thread of the process writes the buffer in one write()
// per batch, in the order the lines took the lock (their stamps never go
// backwards in the file).
//
// When the lines reach the file:
// - at most `m_bound` after the first line of a batch was queued, at once
//   when the batch passes `m_wakeBytes`;
// - a caller that finds `m_maxBytes` queued (the writer is slow or blocked)
//   writes the queue and its own line itself: no line is dropped, and no
//   more than `m_maxBytes` is ever held in memory;
// - flush() writes every line queued so far before it returns; finish()
//   (orderly exit) does too, and every later line is written by its caller;
// - crashFlush() writes the queue from a fatal-signal handler;
// - in a child of fork() the parent's queued lines are dropped (the parent
//   writes them) and the child writes each line itself.
//
// A tick (setTick) the writer runs about once a period while one is wanted
// (wantTick), with no lock of the buffer held: the operator log's summaries
// of repeated events that ended while nothing else was logged.
//
// The file is opened by the caller of the first line for a path (so that a
// file that cannot be opened is reported to that caller) and kept open while
// the path stays the same; a line for another path first writes the lines
// queued for the old one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>

namespace op
{
struct sOpLogLimits
{
    std::size_t m_wakeBytes = 64 * 1024;
    std::size_t m_maxBytes = 256 * 1024;
    std::chrono::milliseconds m_bound{20};
};

class cOpLogBuffer
{
public:
    using tClock = std::chrono::steady_clock;

    // maxLine: longest line written, time stamp and line end included.
    cOpLogBuffer(std::size_t maxLine, const sOpLogLimits& limits);
    // Writes the queue, ends the writer and closes the file.
    ~cOpLogBuffer();
    cOpLogBuffer(const cOpLogBuffer&) = delete;
    cOpLogBuffer& operator=(const cOpLogBuffer&) = delete;

    // Queues the line "<time stamp> <text>\n" for the file at path. A
    // trailing line end of text is dropped; with oneLine, line ends and
    // other control characters inside become blanks; the line is cut at the
    // maximum length. False when the file cannot be opened, or when the
    // writer failed to write the previous lines and this one fails too.
    bool put(const std::string& path, const char* text, std::size_t length, bool oneLine);

    // Writes every line queued so far; false when the write failed.
    bool flush();

    // Orderly exit: writes the queue, and every later line is written by
    // the thread that logs it.
    void finish();

    // From a fatal-signal handler: writes the queue with write() alone,
    // when the locks can be had within a short spin (the crash may have
    // struck while this thread held one).
    void crashFlush();

    // The writer's rule: the queue is due for writing at `now`.
    bool due(tClock::time_point now);

    // Bytes queued and not yet written.
    std::size_t queuedBytes();

    // The writer's tick: run about every period while wanted; it returns
    // whether it is wanted again. Set once, before the first line.
    void setTick(std::function<bool()> tick, std::chrono::milliseconds period);
    // The tick is wanted (again); the first run comes a period from now.
    // No system call unless the writer waits without a time-out.
    void wantTick();

    // Handlers around fork(): no lock is held across it; the child keeps no
    // line of the parent's and writes its own lines at once.
    void beforeFork();
    void afterForkParent();
    void afterForkChild();

private:
    bool dueLocked(tClock::time_point now) const;
    void appendLocked(const char* text, std::size_t length, bool oneLine);
    bool putDirect(const std::string& path, const char* text, std::size_t length, bool oneLine);
    // Writes the queue (m_writeMutex held, lock on m_mutex given and given back).
    bool writeTaken(std::unique_lock<std::mutex>& lock);
    void startWriterLocked();
    void writerLoop();

    const std::size_t m_maxLine;
    const sOpLogLimits m_limits;

    // Held by whoever writes to the file or opens and closes it; taken
    // before m_mutex. Batches are taken from the queue only under it, so
    // they reach the file in the order they were queued.
    std::mutex m_writeMutex;
    // The queue and the state below.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_queue;
    std::string m_batch;            // the batch being written, under m_writeMutex
    tClock::time_point m_firstAt{};
    bool m_wakeSent = false;        // the writer was told the queue passed m_wakeBytes
    bool m_writerIdle = false;      // the writer waits for a first line
    bool m_writerStarted = false;
    bool m_stop = false;            // the writer ends
    pthread_t m_writer{};
    bool m_direct = false;          // every line is written by its caller
    bool m_writeFailed = false;     // the writer's last write failed
    std::function<bool()> m_tick;
    std::chrono::milliseconds m_tickPeriod{1000};
    bool m_tickWanted = false;
    std::uint64_t m_tickAsks = 0;   // wantTick calls, so that one made during a tick is not lost
    tClock::time_point m_nextTick{};
    int m_fd = -1;                  // changed under both locks
    std::string m_path;
    // The stamp's date and time of the second last stamped.
    std::time_t m_stampSecond = -1;
    char m_stampDate[32] = {};
    std::size_t m_stampDateLength = 0;
};
} // namespace op
