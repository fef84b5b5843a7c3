// The library's thread that reads every endpoint ahead of the look-ups: it
// waits for a pass to be asked for and makes it; passes asked for while one
// runs make one more after it. After a pass it rests nine times as long as
// the pass took (the passes take a tenth of a core at most: a provisioning
// burst that keeps dropping the kept rows is not followed by a pass per
// drop; the look-ups meanwhile read their rows as they come).
#include "XlaEpInfo.h"
#include "XlaEveryEndpoint.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace XLA
{
namespace
{
struct sEveryEndpoint
{
    std::mutex m_mutex;
    std::condition_variable m_asked;
    bool m_started = false;  // the process keeps every endpoint: the thread runs
    bool m_pass = false;     // a pass is asked for
};
// Never destroyed: the thread may still wait on it while the process ends.
sEveryEndpoint& state()
{
    static auto* s = new sEveryEndpoint;
    return *s;
}

thread_local bool tKeeping = false;

void run()
{
    tKeeping = true;
    sEveryEndpoint& s = state();
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(s.m_mutex);
    for (;;)
    {
        s.m_asked.wait(lock, [&s] { return s.m_pass; });
        // Asks while it rests join the next pass.
        s.m_asked.wait_until(lock, next, [] { return false; });
        s.m_pass = false;
        lock.unlock();
        const auto begin = std::chrono::steady_clock::now();
        (void)xlaKeepEveryEndpointNow();
        const auto end = std::chrono::steady_clock::now();
        next = end + 9 * (end - begin);
        lock.lock();
    }
}

void ask(bool start)
{
    sEveryEndpoint& s = state();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    if (!s.m_started)
    {
        if (!start)
            return;
        // A thread that cannot be made leaves the look-ups reading their
        // rows as they come.
        try
        {
            std::thread(run).detach();
        }
        catch (const std::system_error&)
        {
            return;
        }
        s.m_started = true;
    }
    s.m_pass = true;
    s.m_asked.notify_one();
}
} // namespace

void xlaKeepEveryEndpoint() { ask(true); }

void xlaEveryEndpointDropped()
{
    if (!tKeeping)
        ask(false);
}
} // namespace XLA
