#include "OpLogBuffer.h"
#include "OpSpinLock.h"
#include "VytLineFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

namespace op
{
namespace
{
// Writes all of data to fd; false on an error other than an interruption.
bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Two decimal digits of v at p.
void putTwo(char* p, int v)
{
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// A lock taken from a signal handler: tried for a while, never waited for.
template <class tMutex>
bool spinLock(tMutex& mutex)
{
    for (int round = 0; round < 1000; ++round)
        if (opSpinTry([&mutex] { return mutex.try_lock(); }))
            return true;
    return false;
}
} // namespace

cOpLogBuffer::cOpLogBuffer(std::size_t maxLine, const sOpLogLimits& limits)
    : m_maxLine(maxLine), m_limits(limits)
{
    m_queue.reserve(m_limits.m_maxBytes < m_limits.m_wakeBytes ? m_limits.m_maxBytes : m_limits.m_wakeBytes);
}

cOpLogBuffer::~cOpLogBuffer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_writerStarted)
        ::pthread_join(m_writer, nullptr);
    flush();
    if (m_fd >= 0)
        ::close(m_fd);
}

void cOpLogBuffer::appendLocked(const char* text, std::size_t length, bool oneLine)
{
    // "YYYY-MM-DD hh:mm:ss.uuuuuu ": the calendar part is made once a second.
    struct timeval tv{};
    ::gettimeofday(&tv, nullptr);
    if (tv.tv_sec != m_stampSecond)
    {
        struct tm tmv{};
        const std::time_t seconds = tv.tv_sec;
        ::localtime_r(&seconds, &tmv);
        const int n = std::snprintf(m_stampDate, sizeof m_stampDate, "%04d-%02d-%02d %02d:%02d:%02d.",
                                    tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                                    tmv.tm_sec);
        m_stampDateLength = n > 0 && static_cast<std::size_t>(n) < sizeof m_stampDate ? static_cast<std::size_t>(n) : 0;
        m_stampSecond = tv.tv_sec;
    }
    char micro[8];
    const long us = static_cast<long>(tv.tv_usec);
    putTwo(micro, static_cast<int>(us / 10000));
    putTwo(micro + 2, static_cast<int>(us / 100 % 100));
    putTwo(micro + 4, static_cast<int>(us % 100));
    micro[6] = ' ';

    const std::size_t stampLength = m_stampDateLength + 7;
    const std::size_t room = m_maxLine > stampLength + 1 ? m_maxLine - stampLength - 1 : 0;
    if (length > room)
        length = room;
    m_queue.append(m_stampDate, m_stampDateLength);
    m_queue.append(micro, 7);
    const std::size_t from = m_queue.size();
    m_queue.append(text, length);
    if (oneLine)
    {
        char* p = m_queue.data() + from;
        for (std::size_t i = 0; i < length; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            p[i] = c < 0x20 || c == 0x7F ? ' ' : p[i];
        }
    }
    m_queue.push_back('\n');
}

bool cOpLogBuffer::put(const std::string& path, const char* text, std::size_t length, bool oneLine)
{
    if (text == nullptr)
    {
        text = "";
        length = 0;
    }
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;

    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_direct || m_writeFailed || m_fd < 0 || path != m_path || m_queue.size() + m_maxLine > m_limits.m_maxBytes)
    {
        lock.unlock();
        return putDirect(path, text, length, oneLine);
    }
    const bool first = m_queue.empty();
    appendLocked(text, length, oneLine);
    // The writer is woken for the first line of a batch (only when it waits
    // for one: while it counts down a batch it needs no call) and when the
    // batch passes its size; any other line costs the caller no system call.
    bool wake = false;
    if (first)
    {
        m_firstAt = tClock::now();
        if (!m_writerStarted)
            startWriterLocked();
        wake = m_writerIdle;
    }
    if (!m_wakeSent && m_queue.size() >= m_limits.m_wakeBytes)
    {
        m_wakeSent = true;
        wake = true;
    }
    lock.unlock();
    if (wake)
        m_wake.notify_one();
    return true;
}

bool cOpLogBuffer::putDirect(const std::string& path, const char* text, std::size_t length, bool oneLine)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fd < 0 || path != m_path)
    {
        // The lines queued for the old file go there first. The queue stays
        // locked meanwhile: no line for the new file may join it.
        if (m_fd >= 0)
        {
            writeAll(m_fd, m_queue.data(), m_queue.size());
            ::close(m_fd);
        }
        m_queue.clear();
        m_wakeSent = false;
        m_path.clear();
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            vyt::makeDirs(path.substr(0, slash));
        // 0640: the node's logs are for its operators only.
        m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (m_fd < 0)
            return false;
        m_path = path;
    }
    appendLocked(text, length, oneLine);
    return writeTaken(lock);
}

bool cOpLogBuffer::writeTaken(std::unique_lock<std::mutex>& lock)
{
    // Under m_writeMutex: the queue becomes this batch and the batch's
    // storage the next queue, so that no line allocates in the long run.
    m_batch.clear();
    m_batch.swap(m_queue);
    m_wakeSent = false;
    const int fd = m_fd;
    lock.unlock();
    const bool ok = fd >= 0 && writeAll(fd, m_batch.data(), m_batch.size());
    lock.lock();
    m_writeFailed = !ok;
    return ok;
}

bool cOpLogBuffer::flush()
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.empty())
        return !m_writeFailed;
    return writeTaken(lock);
}

void cOpLogBuffer::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_direct = true;
    }
    flush();
}

void cOpLogBuffer::crashFlush()
{
    if (!spinLock(m_writeMutex))
        return;
    if (!spinLock(m_mutex))
    {
        m_writeMutex.unlock();
        return;
    }
    // Both locks stay held: the process ends, and no later line may be
    // written before these.
    if (m_fd >= 0 && !m_queue.empty())
        writeAll(m_fd, m_queue.data(), m_queue.size());
    m_queue.clear();
}

bool cOpLogBuffer::dueLocked(tClock::time_point now) const
{
    return !m_queue.empty() && (m_queue.size() >= m_limits.m_wakeBytes || now >= m_firstAt + m_limits.m_bound);
}

bool cOpLogBuffer::due(tClock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return dueLocked(now);
}

std::size_t cOpLogBuffer::queuedBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void cOpLogBuffer::setTick(std::function<bool()> tick, std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tick = std::move(tick);
    m_tickPeriod = period;
}

void cOpLogBuffer::wantTick()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_tickAsks;
    if (m_tickWanted || !m_tick)
        return;
    m_tickWanted = true;
    m_nextTick = tClock::now() + m_tickPeriod;
    // A writer waiting for a first line has no time-out to see the tick by.
    const bool wake = m_writerIdle;
    lock.unlock();
    if (wake)
        m_wake.notify_one();
}

void cOpLogBuffer::startWriterLocked()
{
    m_writerStarted = true;
    // The writer takes no signal meant for the process: a program's own
    // signals must reach the threads that wait for them.
    sigset_t all;
    sigset_t old;
    ::sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigdelset(&all, sig);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    const int rc = ::pthread_create(
        &m_writer, nullptr,
        [](void* self) -> void* {
            static_cast<cOpLogBuffer*>(self)->writerLoop();
            return nullptr;
        },
        this);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0)
    {
        // No writer: every caller writes its own line.
        m_direct = true;
        m_writerStarted = false;
    }
}

void cOpLogBuffer::writerLoop()
{
    ::pthread_setname_np(::pthread_self(), "oplog-writer");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        const tClock::time_point now = tClock::now();
        if (m_tickWanted && now >= m_nextTick)
        {
            // The tick may log: no lock of the buffer is held meanwhile.
            const std::uint64_t asks = m_tickAsks;
            m_nextTick = now + m_tickPeriod;
            lock.unlock();
            const bool again = m_tick();
            lock.lock();
            if (!again && asks == m_tickAsks)
                m_tickWanted = false;
            continue;
        }
        if (m_queue.empty())
        {
            m_writerIdle = true;
            if (m_tickWanted)
                m_wake.wait_until(lock, m_nextTick);
            else
                m_wake.wait(lock);
            m_writerIdle = false;
            continue;
        }
        if (!dueLocked(now))
        {
            // The count-down runs from the batch's first line: later lines
            // do not put the batch off.
            const tClock::time_point batchDue = m_firstAt + m_limits.m_bound;
            m_wake.wait_until(lock, m_tickWanted && m_nextTick < batchDue ? m_nextTick : batchDue);
            continue;
        }
        lock.unlock();
        {
            std::lock_guard<std::mutex> write(m_writeMutex);
            lock.lock();
            writeTaken(lock);
            lock.unlock();
        }
        lock.lock();
    }
}

void cOpLogBuffer::beforeFork()
{
    m_writeMutex.lock();
    m_mutex.lock();
}

void cOpLogBuffer::afterForkParent()
{
    m_mutex.unlock();
    m_writeMutex.unlock();
}

void cOpLogBuffer::afterForkChild()
{
    // The parent writes its own queued lines; the child has no writer.
    m_queue.clear();
    m_wakeSent = false;
    m_direct = true;
    m_writerStarted = false;
    m_tickWanted = false;
    m_mutex.unlock();
    m_writeMutex.unlock();
}
} // namespace op
