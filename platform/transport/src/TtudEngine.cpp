// The engine's loop: one epoll set holding the wake-up eventfd (posted
// messages), a periodic timerfd (time-outs of slow peers) and every socket.
// On io_uring (TtudRingLoop.cpp) the ring waits for the epoll set, the UDP
// sockets and the watched descriptors itself; this file keeps what both
// loops share and the epoll loop.
#include "TtudEngineImpl.h"

#include "TtudAddress.h"

#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ttud
{
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace ttud

using namespace ttud;

cTtudEngine::sImpl::~sImpl()
{
    std::vector<int32_t> handles;
    for (auto& [h, c] : m_conns)
        handles.push_back(h);
    for (int32_t h : handles)
        closeConnection(h, false, 0);
    std::vector<uint32_t> ids;
    for (auto& [id, lp] : m_listen)
        ids.push_back(id);
    for (uint32_t id : ids)
        closeListen(id);
    if (m_timerfd >= 0)
        close(m_timerfd);
    if (m_spareFd >= 0)
        close(m_spareFd);
    if (m_evfd >= 0)
        close(m_evfd);
    if (m_epfd >= 0)
        close(m_epfd);
}

void iTtudSink::ttudSendParts(const std::string& receiver, uint32_t msgType, const sTtudPart* parts,
                              std::size_t count)
{
    std::vector<uint8_t> body;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* p = static_cast<const uint8_t*>(parts[i].m_data);
        body.insert(body.end(), p, p + parts[i].m_length);
    }
    ttudSend(receiver, msgType, body.data(), body.size());
}

cTtudEngine::cTtudEngine(iTtudSink& sink, const sTtudEngineConfig& config)
    : m_impl(std::make_unique<sImpl>(sink, config))
{
}

cTtudEngine::~cTtudEngine()
{
    stop();
    join();
}

bool cTtudEngine::init(std::string& error)
{
    sImpl& m = *m_impl;
    // A peer that goes away while TLS writes to it must not end the process
    // (OpenSSL writes with write(2), which raises SIGPIPE).
    signal(SIGPIPE, SIG_IGN);
    if (!m.m_tls.init(m.m_cfg, error))
        return false;
    m.m_epfd = epoll_create1(EPOLL_CLOEXEC);
    m.m_evfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m.m_timerfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m.m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (m.m_epfd < 0 || m.m_evfd < 0 || m.m_timerfd < 0)
    {
        error = std::string("epoll set-up: ") + std::strerror(errno);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = TAG_EVENT;
    epoll_ctl(m.m_epfd, EPOLL_CTL_ADD, m.m_evfd, &ev);
    ev.data.u64 = TAG_TIMER;
    epoll_ctl(m.m_epfd, EPOLL_CTL_ADD, m.m_timerfd, &ev);

    // Time-outs are checked four times per shortest time-out, at most once a second.
    int tickMs = 1000;
    for (int t : {m.m_cfg.m_idleMessageTimeoutMs, m.m_cfg.m_connectTimeoutMs, m.m_cfg.m_idleConnectionTimeoutMs,
                  m.m_cfg.m_framingErrorGraceMs})
        if (t > 0 && t / 4 < tickMs)
            tickMs = t / 4 > 0 ? t / 4 : 1;
    itimerspec its{};
    its.it_interval.tv_sec = tickMs / 1000;
    its.it_interval.tv_nsec = (tickMs % 1000) * 1000000L;
    its.it_value = its.it_interval;
    timerfd_settime(m.m_timerfd, 0, &its, nullptr);
    m.m_rxbuf.resize(65536);
    return true;
}

void cTtudEngine::post(const std::string& sender, uint32_t msgType, const void* body, std::size_t length)
{
    sImpl& m = *m_impl;
    sPosted p{sender, msgType, {}};
    if (length > 0 && body != nullptr)
        p.m_body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
    bool wake;
    {
        std::lock_guard<std::mutex> lk(m.m_qmx);
        wake = m.m_queue.empty();
        m.m_queue.push_back(std::move(p));
        ++m.m_postedSeq;
    }
    if (wake)
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(m.m_evfd, &one, sizeof one);
    }
}

bool cTtudEngine::watchReadable(int fd, std::function<void()> onReadable, bool edges)
{
    sImpl& m = *m_impl;
    epoll_event ev{};
    ev.events = edges ? EPOLLIN | EPOLLET : EPOLLIN;
    ev.data.u64 = TAG_WATCHED | m.m_watched.size();
    if (fd < 0 || !onReadable || epoll_ctl(m.m_epfd, EPOLL_CTL_ADD, fd, &ev) != 0)
        return false;
    m.m_watched.push_back(std::move(onReadable));
    m.m_watchedFds.push_back({fd, edges, false});
    return true;
}

void cTtudEngine::wakeBy(int64_t monotonicNs)
{
    m_impl->m_wakeByNs = std::max<int64_t>(monotonicNs, 0);
    m_impl->m_napping = false;
}

void cTtudEngine::napUntil(int64_t monotonicNs)
{
    m_impl->m_wakeByNs = std::max<int64_t>(monotonicNs, 0);
    m_impl->m_napping = true;
}

int64_t cTtudEngine::sImpl::takeWaitNs()
{
    const int64_t until = m_wakeByNs;
    m_wakeByNs = -1;
    m_napping = false;
    if (until < 0)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t left = until - (int64_t{now.tv_sec} * 1000000000 + now.tv_nsec);
    return left > 0 ? left : 0;
}

void cTtudEngine::watchBeforeWait(std::function<void()> beforeWait)
{
    m_impl->m_beforeWait = std::move(beforeWait);
}

void cTtudEngine::handle(const std::string& sender, uint32_t msgType, const void* body, std::size_t length)
{
    // Handled from the caller's buffer: no copy of the body on the way.
    m_impl->dispatch(sender, msgType, length > 0 ? static_cast<const uint8_t*>(body) : nullptr,
                     body != nullptr ? length : 0);
}

void cTtudEngine::run()
{
    m_impl->runLoop();
}

void cTtudEngine::stop()
{
    m_impl->m_stop = true;
    if (m_impl->m_evfd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(m_impl->m_evfd, &one, sizeof one);
    }
}

bool cTtudEngine::start()
{
    if (m_impl->m_thread.joinable())
        return false;
    m_impl->m_stop = false;
    m_impl->m_thread = std::thread([this] { m_impl->runLoop(); });
    return true;
}

void cTtudEngine::join()
{
    if (m_impl->m_thread.joinable())
        m_impl->m_thread.join();
}

void cTtudEngine::sync()
{
    sImpl& m = *m_impl;
    std::unique_lock<std::mutex> lk(m.m_qmx);
    const uint64_t target = m.m_postedSeq;
    m.m_doneCv.wait(lk, [&] { return m.m_doneSeq >= target || m.m_stop; });
}

std::vector<sTtudListenInfo> cTtudEngine::listeners() const
{
    std::lock_guard<std::mutex> lk(m_impl->m_snapMx);
    return m_impl->m_listenSnap;
}

std::size_t cTtudEngine::connectionCount() const
{
    return m_impl->m_connCount;
}

bool cTtudEngine::ringLoop() const
{
    return m_impl->m_ringLoop;
}

void cTtudEngine::sImpl::runLoop()
{
    if (startRing())
        runRingLoop();
    else
        runEpollLoop();
    flushUdp();
    // Wake anyone waiting in sync().
    std::lock_guard<std::mutex> lk(m_qmx);
    m_doneCv.notify_all();
}

void cTtudEngine::sImpl::runEpollLoop()
{
    epoll_event events[256];
    while (!m_stop)
    {
        if (m_beforeWait)
        {
            m_beforeWait();
            flushUdp();
            if (m_stop)
                break;
        }
        const int64_t waitNs = takeWaitNs();
        int n;
        if (waitNs < 0)
            n = epoll_wait(m_epfd, events, 256, -1);
        else
        {
            const timespec ts{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
            n = epoll_pwait2(m_epfd, events, 256, &ts, nullptr);
            if (n < 0 && errno == ENOSYS)
                n = epoll_wait(m_epfd, events, 256, static_cast<int>((waitNs + 999999) / 1000000));
        }
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            notice(TTUD_NOTICE_DROPPED, -1, std::string("epoll_wait failed: ") + std::strerror(errno));
            break;
        }
        onEpollEvents(events, n);
        flushUdp();
    }
}

void cTtudEngine::sImpl::onEpollEvents(const epoll_event* events, int n)
{
    // The activity time of a connection is the time its round began:
    // the clock is read once for the round, not once for each event.
    int64_t roundMs = -1;
    for (int i = 0; i < n && !m_stop; ++i)
    {
        const uint64_t tag = events[i].data.u64;
        const uint64_t id = tag & ~TAG_MASK;
        switch (tag & TAG_MASK)
        {
        case TAG_EVENT:
            drainPosted();
            break;
        case TAG_TIMER:
        {
            uint64_t ticks;
            [[maybe_unused]] ssize_t r = read(m_timerfd, &ticks, sizeof ticks);
            onTimer();
            break;
        }
        case TAG_LISTEN:
        {
            auto it = m_listen.find(static_cast<uint32_t>(id));
            if (it != m_listen.end())
                onListenerReadable(*it->second);
            break;
        }
        case TAG_WATCHED:
            if (id < m_watched.size())
                m_watched[id]();
            break;
        case TAG_CONN:
            if (auto it = m_conns.find(static_cast<int32_t>(id)); it != m_conns.end())
            {
                if (roundMs < 0)
                    roundMs = nowMs();
                it->second->m_lastActivityMs = roundMs;
            }
            onConnEvent(static_cast<int32_t>(id), events[i].events);
            break;
        default:
            break;
        }
    }
}

void cTtudEngine::sImpl::drainPosted()
{
    uint64_t count;
    [[maybe_unused]] ssize_t r = read(m_evfd, &count, sizeof count);
    for (;;)
    {
        std::deque<sPosted> batch;
        {
            std::lock_guard<std::mutex> lk(m_qmx);
            if (m_queue.empty())
                return;
            batch.swap(m_queue);
        }
        for (const sPosted& p : batch)
            dispatch(p.m_sender, p.m_type, p.m_body.data(), p.m_body.size());
        // Handled means sent: the datagrams go before sync() returns.
        flushUdp();
        {
            std::lock_guard<std::mutex> lk(m_qmx);
            m_doneSeq += batch.size();
            m_doneCv.notify_all();
        }
        if (m_stop)
            return;
    }
}

void cTtudEngine::sImpl::dispatch(const std::string& sender, uint32_t type, const uint8_t* body, std::size_t len)
{
    switch (type)
    {
    case SRS_TTUD_REGISTER_MSG: onRegister(sender, body, len); break;
    case SRS_TTUD_UNREGISTER_MSG: onUnregister(sender, body, len); break;
    case SRS_TTUD_OUT_MSG: onOut(sender, body, len); break;
    case SRS_TTUD_CON_ACCEPT_MSG: onConAccept(sender, body, len); break;
    case SRS_TTUD_CON_CLOSE_MSG: onConClose(sender, body, len); break;
    case SRS_IPSEC_BYPASS_MSG:
        // No IPsec on this transport: nothing to bypass, nothing to answer.
        break;
    case SRS_TTUD_CTL_MSG:
    case SRS_TTUD_PLUGIN_CTL_MSG:
    case SRS_TTUD_CON_REQ_MSG:
        notice(TTUD_NOTICE_BAD_REQUEST, -1, "unsupported message type " + std::to_string(type) + " from " + sender);
        sendError(sender, type, body, len, TTUD_ERR_UNSUPPORTED);
        break;
    default:
        notice(TTUD_NOTICE_BAD_REQUEST, -1, "unexpected message type " + std::to_string(type) + " from " + sender);
        break;
    }
}

void cTtudEngine::sImpl::onTimer()
{
    retryPendingListen();
    const int64_t now = nowMs();
    // handle, 1 = connect/handshake, 2 = partial message, 3 = idle incoming
    // connection, 4 = the grace after a framing error
    std::vector<std::pair<int32_t, int>> expired;
    for (auto& [h, c] : m_conns)
    {
        if (c->m_unframedSinceMs != 0)
        {
            if (now - c->m_unframedSinceMs >= m_cfg.m_framingErrorGraceMs)
                expired.emplace_back(h, 4);
        }
        else if (c->m_state != CONN_OPEN && m_cfg.m_connectTimeoutMs > 0 &&
                 now - c->m_stateSinceMs >= m_cfg.m_connectTimeoutMs)
            expired.emplace_back(h, 1);
        else if (c->m_partialSinceMs != 0 && m_cfg.m_idleMessageTimeoutMs > 0 &&
                 now - c->m_partialSinceMs >= m_cfg.m_idleMessageTimeoutMs)
            expired.emplace_back(h, 2);
        else if (!c->m_outgoing && m_cfg.m_idleConnectionTimeoutMs > 0 &&
                 now - std::max(c->m_lastActivityMs, c->m_stateSinceMs) >= m_cfg.m_idleConnectionTimeoutMs)
            expired.emplace_back(h, 3);
    }
    for (auto [h, why] : expired)
    {
        auto it = m_conns.find(h);
        if (it == m_conns.end())
            continue;
        if (why == 1)
        {
            notice(it->second->m_outgoing ? TTUD_NOTICE_DROPPED : TTUD_NOTICE_TLS_FAILED, h,
                   "connection to " + text(it->second->m_remoteAddr, it->second->m_remotePort) +
                       " not established in time");
            closeConnection(h, it->second->m_newSent, TTUD_ERR_CONNECT_FAILED);
        }
        else if (why == 2)
        {
            cut(*it->second, "message not completed in time");
        }
        else if (why == 4)
        {
            // The answers still queued get one more grace to go out; a peer
            // that reads none of them is closed all the same.
            sConnection& c = *it->second;
            if (c.pendingWrite() == 0 || c.m_closing)
                closeConnection(h, true, 0);
            else
            {
                c.m_closing = true;
                c.m_unframedSinceMs = now;
                updateInterest(c);
            }
        }
        else
        {
            notice(TTUD_NOTICE_PEER_CLOSED, h,
                   "connection " + std::to_string(h) + " from " +
                       text(it->second->m_remoteAddr, it->second->m_remotePort) + " idle for " +
                       std::to_string(m_cfg.m_idleConnectionTimeoutMs) + " ms: closed");
            closeConnection(h, true, 0);
        }
    }
}

void cTtudEngine::sImpl::updateListenSnapshot()
{
    std::vector<sTtudListenInfo> snap;
    for (auto& [id, lp] : m_listen)
        snap.push_back({lp->m_transport, lp->m_addr, lp->m_port, lp->m_mode, lp->m_receiver});
    std::lock_guard<std::mutex> lk(m_snapMx);
    m_listenSnap.swap(snap);
}
