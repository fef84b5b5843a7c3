// The thread of a read-ahead pass: waits for an ask, rests, makes the pass.
#include "DalPassThread.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace DAL
{
namespace
{
thread_local bool tPassThread = false;
} // namespace

bool cDalPassThread::onPassThread() { return tPassThread; }

void cDalPassThread::run()
{
    tPassThread = true;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_asked.wait(lock, [this] { return m_wanted; });
        // Asks while it rests join the next pass.
        m_asked.wait_until(lock, next, [] { return false; });
        m_wanted = false;
        lock.unlock();
        const auto begin = std::chrono::steady_clock::now();
        m_pass();
        const auto end = std::chrono::steady_clock::now();
        next = end + 9 * (end - begin);
        lock.lock();
    }
}

void cDalPassThread::ask(bool start)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started)
    {
        if (!start)
            return;
        try
        {
            std::thread([this] { run(); }).detach();
        }
        catch (const std::system_error&)
        {
            return;
        }
        m_started = true;
    }
    m_wanted = true;
    m_asked.notify_one();
}
} // namespace DAL
