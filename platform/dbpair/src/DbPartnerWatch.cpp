// The looks at the partner's server, on a thread of their own.
#include "DbPartnerWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace dbpair
{
// Runs the looks at the partner's server on one thread and keeps the newest answer for other
// threads to copy out. Callers only set flags under the mutex and write to an eventfd; the loop in
// run() sleeps in poll() on that descriptor and on the look's kept connection. Both the look and
// the answered callback run with the mutex released, so a slow look does not hold up newest() or
// want(). Until start() has made the thread, lookNow() looks on the caller's own thread.
cPartnerWatch::cPartnerWatch(iPartnerLook& look, tNow now) : m_look(look), m_now(std::move(now)) {}

cPartnerWatch::~cPartnerWatch()
{
    // While no look is wanted the thread polls without a time limit, so the flag alone would not
    // end it: the wake must follow. The descriptor is closed only after the join, since the thread
    // polls it until then.
    if (m_thread.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        wake();
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool cPartnerWatch::start(std::chrono::milliseconds interval, tAnswered answered)
{
    if (m_thread.joinable())
        return true;
    // The eventfd keeps its count, so a wake written after the loop releases the mutex but before
    // it polls still ends that poll.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    m_interval = interval;
    m_answered = std::move(answered);
    m_thread = std::thread([this] { run(); });
    return true;
}

void cPartnerWatch::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
}

void cPartnerWatch::want(bool on)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wanted == on)
            return;
        m_wanted = on;
        // Wanted again: the answer is looked for at once.
        m_asked = on && m_thread.joinable();
    }
    wake();
}

void cPartnerWatch::lookNow()
{
    if (!m_thread.joinable())
    {
        bool streams = false;
        const bool primary = m_look.look(streams);
        const std::lock_guard<std::mutex> lock(m_mutex);
        record(primary, streams);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_asked = true;
    }
    wake();
}

sPartnerAnswer cPartnerWatch::newest() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_newest;
}

// The caller holds m_mutex. If answer 4 is a primary streaming to us and answer 5 finds none,
// answer 5 has lastPrimarySeq 4 and streamedUntilLost true; later answers without a primary keep
// both.
bool cPartnerWatch::record(bool primary, bool streamsToUs)
{
    // The first answer counts as a change even when it finds no primary.
    const bool changed = m_newest.seq == 0 || m_newest.primary != primary;
    sPartnerAnswer a;
    a.seq = m_newest.seq + 1;
    a.primary = primary;
    a.streamsToUs = primary && streamsToUs;
    a.at = m_now();
    if (primary)
    {
        a.lastPrimarySeq = a.seq;
        m_lastPrimaryStreamed = a.streamsToUs;
    }
    else
        a.lastPrimarySeq = m_newest.lastPrimarySeq;
    a.streamedUntilLost = !primary && a.lastPrimarySeq != 0 && m_lastPrimaryStreamed;
    m_newest = a;
    return changed;
}

void cPartnerWatch::run()
{
    using tSteady = std::chrono::steady_clock;
    tSteady::time_point due = tSteady::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        if (m_wanted && (m_asked || tSteady::now() >= due))
        {
            const bool asked = m_asked;
            // Cleared before the look, so that a request made during it is seen afterwards and
            // gets a look of its own.
            m_asked = false;
            lock.unlock();
            bool streams = false;
            const bool primary = m_look.look(streams);
            lock.lock();
            const bool changed = record(primary, streams);
            due = tSteady::now() + m_interval;
            // A look asked for meanwhile is made at once (the answer of the
            // one begun before it may be older than what the asker knows).
            if ((asked || changed || m_asked) && m_answered)
            {
                lock.unlock();
                m_answered();
                lock.lock();
            }
            continue;
        }
        // Until the next look, a word of the controller, or the partner's end
        // of the connection kept.
        const int held = m_wanted ? m_look.heldSocket() : -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - tSteady::now()).count();
        // The cast drops fractions: with 0.4 ms left it gives 0, and without the added 1 the loop
        // would spin until due.
        const int timeoutMs = !m_wanted ? -1 : left < 0 ? 0 : static_cast<int>(left) + 1;
        lock.unlock();
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {held, POLLIN, 0}};
        const int n = ::poll(fds, held >= 0 ? 2 : 1, timeoutMs);
        std::uint64_t count = 0;
        if (n > 0 && (fds[0].revents & POLLIN) != 0)
            while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR)
            {
            }
        const bool ended = n > 0 && held >= 0 && fds[1].revents != 0 && m_look.heldEnded();
        lock.lock();
        if (ended)
        {
            // The partner's server ended the connection: no primary there
            // now; a look follows at once.
            const bool changed = record(false, false);
            due = tSteady::now();
            if (changed && m_answered)
            {
                lock.unlock();
                m_answered();
                lock.lock();
            }
        }
    }
}
} // namespace dbpair
