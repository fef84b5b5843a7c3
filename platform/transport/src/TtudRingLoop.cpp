// The engine's loop on io_uring: one system call a round. The ring holds a
// multishot receive on every UDP socket (the datagrams land in provided
// buffers), a poll of each watched descriptor (the messaging's and its
// doorbell), a poll of the epoll set (posted messages, the timer, TCP and
// TLS sockets, which keep their epoll handling) and the round's datagram
// sends; one io_uring_enter submits the sends and waits for what comes next.
#include "TtudEngineImpl.h"

#include "TtudAddress.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace ttud;

namespace
{
constexpr unsigned kRingEntries = 256;
constexpr unsigned kCqEntries = 4096;
constexpr uint16_t kRecvGroup = 1;
// Datagrams taken before the loop gives their buffers back (a round). With
// none left the receive ends and is armed again after the round; the
// datagrams wait in the socket meanwhile.
constexpr unsigned kRecvBuffers = 128;
// A received buffer: the ring's header, the peer's address in a room of its
// own size, then the payload.
constexpr std::size_t kPayloadOffset = sizeof(io_uring_recvmsg_out) + sizeof(sockaddr_storage);

// The ring's wait on an epoll set (IORING_OP_EPOLL_WAIT), newer than the
// system's headers: used only when the probe at set-up shows the kernel
// gives it and it waits on an epoll set as epoll_wait does.
constexpr uint8_t kOpEpollWait = 59;
constexpr int kRingEventsMax = 256;   // room of m_ringEvents

// What every multishot receive asks for: the peer's address, no control data.
const msghdr g_recvHeader = [] {
    msghdr h{};
    h.msg_namelen = sizeof(sockaddr_storage);
    return h;
}();
} // namespace

bool cTtudEngine::sImpl::startRing()
{
    const char* env = std::getenv(TTUD_EVENT_LOOP_ENV);
    if (!m_cfg.m_useRing || (env != nullptr && std::strcmp(env, "epoll") == 0))
    {
        const std::string why =
            m_cfg.m_useRing ? std::string(TTUD_EVENT_LOOP_ENV) + "=epoll" : std::string("io_uring not asked for");
        notice(TTUD_NOTICE_LOOP, -1, "event loop: epoll (" + why + ")");
        return false;
    }
    // A datagram one byte over the largest message still fits, so that it
    // is known too large; beyond that it shows truncated.
    const std::size_t payload = std::min<std::size_t>(m_cfg.m_maxSipMessage + 1, 65536);
    const std::size_t size = (kPayloadOffset + payload + 63) & ~std::size_t{63};
    std::string why;
    if (!m_ring.setup(kRingEntries, kCqEntries, why) || !m_ring.setupBuffers(kRecvGroup, kRecvBuffers, size, why))
    {
        m_ring.close();
        notice(TTUD_NOTICE_LOOP, -1, "event loop: epoll (" + why + ")");
        return false;
    }
    // The ring waits for these itself; the epoll set keeps the rest.
    for (sWatch& w : m_watchedFds)
    {
        epoll_ctl(m_epfd, EPOLL_CTL_DEL, w.m_fd, nullptr);
        w.m_armed = 0;
    }
    for (auto& [id, lp] : m_listen)
        if (lp->m_transport == WIB_TT_UDP)
        {
            epoll_ctl(m_epfd, EPOLL_CTL_DEL, lp->m_fd, nullptr);
            lp->m_ringRecv = true;
            lp->m_recvArmed = false;
        }
    m_epollArmed = false;
    m_armPending = true;
    m_ringLoop = true;
    m_ringEpollWait = m_cfg.m_ringWaitsOnEpoll && probeRingEpollWait();
    notice(TTUD_NOTICE_LOOP, -1,
           std::string("event loop: io_uring (receives, sends and the wait in one system call a round; ") +
               (m_ringEpollWait ? "the epoll set waited on by the ring)" : "the epoll set polled by the ring)"));
    return true;
}

// Whether the ring waits on an epoll set: a set with one ready eventfd
// must give that one event back.
bool cTtudEngine::sImpl::probeRingEpollWait()
{
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    const int ev = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    bool works = false;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = 0x5eed;
    io_uring_sqe* q = ep >= 0 && ev >= 0 && epoll_ctl(ep, EPOLL_CTL_ADD, ev, &e) == 0 ? m_ring.sqe() : nullptr;
    if (q != nullptr)
    {
        epoll_event got[2]{};
        q->opcode = kOpEpollWait;
        q->fd = ep;
        q->addr = reinterpret_cast<uint64_t>(got);
        q->len = 2;
        q->user_data = TAG_EPOLL | 1;
        // A ready set is answered at submission; anything else is not the
        // wait looked for, and is cancelled before `got` goes.
        m_ring.enter(0);
        bool done = false;
        for (unsigned i = 0; i < m_ring.count(); ++i)
            if (m_ring.at(i).user_data == (TAG_EPOLL | 1))
            {
                done = true;
                works = m_ring.at(i).res == 1 && got[0].data.u64 == 0x5eed && (got[0].events & EPOLLIN) != 0;
            }
        if (!done)
            m_ring.cancel(TAG_EPOLL | 1);
        // Only the probe is in the ring yet.
        m_ring.consumed(m_ring.count());
    }
    if (ev >= 0)
        close(ev);
    if (ep >= 0)
        close(ep);
    return works;
}

void cTtudEngine::sImpl::runRingLoop()
{
    while (!m_stop)
    {
        if (m_beforeWait)
        {
            m_beforeWait();
            if (m_stop)
                break;
        }
        queueUdp();
        armRing();
        // A nap waits for a batch: the datagrams and other events that come
        // before its end are taken together at its end, unless a watched
        // descriptor (each is polled TTUD_NAP_BATCH times) became readable.
        const bool nap = m_napping;
        const int64_t waitNs = takeWaitNs();
        ++m_ringRound;
        const int r = m_ring.enter(nap && waitNs > 0 ? TTUD_NAP_BATCH : 1, waitNs);
        if (r < 0 && r != -EINTR && r != -EBUSY && r != -EAGAIN && r != -ETIME)
        {
            notice(TTUD_NOTICE_DROPPED, -1, std::string("io_uring_enter failed: ") + std::strerror(-r));
            break;
        }
        reapRing();
    }
    stopRing();
}

// Ends the run on the ring: what is still in it is cancelled, what it
// received is delivered, and the descriptors go back to the epoll set (a
// later run sets a ring up again on its own thread).
void cTtudEngine::sImpl::stopRing()
{
    queueUdp();
    m_ring.submit();
    m_ring.cancelAll();
    for (int i = 0; i < 8 && m_ring.count() > 0; ++i)
    {
        reapRing();
        m_ring.enter(0);
    }
    m_ringLoop = false;
    m_ring.close();
    for (std::size_t i = 0; i < m_watchedFds.size(); ++i)
    {
        sWatch& w = m_watchedFds[i];
        epoll_event ev{};
        ev.events = w.m_edges ? EPOLLIN | EPOLLET : EPOLLIN;
        ev.data.u64 = TAG_WATCHED | i;
        epoll_ctl(m_epfd, EPOLL_CTL_ADD, w.m_fd, &ev);
        w.m_armed = 0;
    }
    for (auto& [id, lp] : m_listen)
        if (lp->m_ringRecv)
        {
            lp->m_ringRecv = false;
            lp->m_recvArmed = false;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = TAG_LISTEN | id;
            epoll_ctl(m_epfd, EPOLL_CTL_ADD, lp->m_fd, &ev);
        }
    m_epollArmed = false;
    m_sendsQueued.clear();
    m_freeSends.clear();
    for (uint32_t i = 0; i < m_sends.size(); ++i)
        m_freeSends.push_back(i);
}

// Puts into the ring what is not waiting there: the poll of the epoll set,
// the polls of the watched descriptors (one-shot for a level-triggered one,
// so that what its handler left is seen again; multishot for a doorbell,
// which fires at each ring; TTUD_NAP_BATCH of each, so that a watched
// descriptor ends a nap's wait) and the receives of the UDP sockets.
void cTtudEngine::sImpl::armRing()
{
    if (!m_armPending)
        return;
    m_armPending = false;
    auto poll = [this](int fd, uint64_t tag, bool multishot) {
        io_uring_sqe* q = m_ring.sqe();
        if (q == nullptr)
        {
            m_armPending = true;
            return false;
        }
        q->opcode = IORING_OP_POLL_ADD;
        q->fd = fd;
        q->poll32_events = POLLIN;
        q->len = multishot ? IORING_POLL_ADD_MULTI : 0;
        q->user_data = tag;
        return true;
    };
    if (!m_epollArmed && m_ringEpollWait)
    {
        io_uring_sqe* q = m_ring.sqe();
        if (q == nullptr)
        {
            m_armPending = true;
            return;
        }
        q->opcode = kOpEpollWait;
        q->fd = m_epfd;
        q->addr = reinterpret_cast<uint64_t>(m_ringEvents);
        q->len = kRingEventsMax;
        q->user_data = TAG_EPOLL;
        m_epollArmed = true;
    }
    else if (!m_epollArmed)
        m_epollArmed = poll(m_epfd, TAG_EPOLL, false);
    for (std::size_t i = 0; i < m_watchedFds.size(); ++i)
    {
        sWatch& w = m_watchedFds[i];
        while (w.m_armed < TTUD_NAP_BATCH && poll(w.m_fd, TAG_WATCHED | i, w.m_edges))
            ++w.m_armed;
    }
    for (auto& [id, lp] : m_listen)
    {
        if (!lp->m_ringRecv || lp->m_recvArmed)
            continue;
        io_uring_sqe* q = m_ring.sqe();
        if (q == nullptr)
        {
            m_armPending = true;
            return;
        }
        q->opcode = IORING_OP_RECVMSG;
        q->fd = lp->m_fd;
        q->addr = reinterpret_cast<uint64_t>(&g_recvHeader);
        q->len = 1;
        q->ioprio = IORING_RECV_MULTISHOT;
        q->flags = IOSQE_BUFFER_SELECT;
        q->buf_group = kRecvGroup;
        // The length of a datagram that did not fit is its whole length.
        q->msg_flags = MSG_TRUNC;
        q->user_data = TAG_LISTEN | id;
        lp->m_recvArmed = true;
    }
}

void cTtudEngine::sImpl::reapRing()
{
    // A send taken by now has its failure, if any, among these completions.
    const unsigned taken = m_ring.taken();
    const unsigned n = m_ring.count();
    for (unsigned i = 0; i < n; ++i)
    {
        const io_uring_cqe c = m_ring.at(i);
        const uint64_t tag = c.user_data;
        const uint32_t id = static_cast<uint32_t>(tag & ~TAG_MASK);
        const bool more = (c.flags & IORING_CQE_F_MORE) != 0;
        switch (tag & TAG_MASK)
        {
        case TAG_SEND:
            onSendDone(id, c.res);
            break;
        case TAG_LISTEN:
            onRecvDone(id, c);
            break;
        case TAG_WATCHED:
        {
            if (id >= m_watched.size())
                break;
            sWatch& w = m_watchedFds[id];
            if (!more)
            {
                if (w.m_armed > 0)
                    --w.m_armed;
                m_armPending = true;
            }
            // Its polls fire together: the handler runs once a round.
            if (c.res > 0 && !m_stop && w.m_firedRound != m_ringRound)
            {
                w.m_firedRound = m_ringRound;
                m_watched[id]();
            }
            break;
        }
        case TAG_EPOLL:
            if (id != 0)
                break;   // the probe's, already read
            m_epollArmed = false;
            m_armPending = true;
            if (m_ringEpollWait)
            {
                // The ring's wait filled the events (a count, or an error:
                // waited for again next round).
                if (c.res > 0 && !m_stop)
                    onEpollEvents(m_ringEvents, std::min(c.res, kRingEventsMax));
                else if (c.res < 0 && c.res != -EINTR && c.res != -ECANCELED && c.res != -EAGAIN)
                {
                    notice(TTUD_NOTICE_DROPPED, -1,
                           std::string("io_uring wait on the epoll set failed (") + std::strerror(-c.res) +
                               "): polled from now on");
                    m_ringEpollWait = false;
                }
            }
            else if (c.res > 0 && !m_stop)
            {
                epoll_event events[256];
                const int k = epoll_wait(m_epfd, events, 256, 0);
                if (k > 0)
                    onEpollEvents(events, k);
            }
            break;
        default:
            break;
        }
    }
    m_ring.consumed(n);
    m_ring.publishBuffers();
    while (!m_sendsQueued.empty() && static_cast<int>(m_sendsQueued.front().first - taken) < 0)
    {
        m_freeSends.push_back(m_sendsQueued.front().second);
        m_sendsQueued.pop_front();
    }
}

void cTtudEngine::sImpl::onRecvDone(uint32_t id, const io_uring_cqe& c)
{
    auto it = m_listen.find(id);
    sListenPoint* lp = it != m_listen.end() && it->second->m_ringRecv ? it->second.get() : nullptr;
    if ((c.flags & IORING_CQE_F_BUFFER) != 0)
    {
        const unsigned bid = c.flags >> IORING_CQE_BUFFER_SHIFT;
        if (bid >= m_ring.bufferCount())
            return;
        const char* buf = m_ring.buffer(bid);
        // A datagram of a listening point closed since is dropped, as it
        // would have been in the socket.
        if (lp != nullptr && c.res >= 0 && static_cast<std::size_t>(c.res) >= kPayloadOffset)
        {
            io_uring_recvmsg_out out;
            std::memcpy(&out, buf, sizeof out);
            sockaddr_storage from{};
            std::memcpy(&from, buf + sizeof out, std::min<std::size_t>(out.namelen, sizeof from));
            const std::size_t copied = static_cast<std::size_t>(c.res) - kPayloadOffset;
            onDatagram(*lp, reinterpret_cast<const sockaddr*>(&from), buf + kPayloadOffset, out.payloadlen,
                       (out.flags & MSG_TRUNC) != 0 || copied < out.payloadlen);
        }
        m_ring.giveBack(bid);
    }
    if ((c.flags & IORING_CQE_F_MORE) != 0 || lp == nullptr)
        return;
    lp->m_recvArmed = false;
    if (c.res >= 0 || c.res == -ENOBUFS || c.res == -ECANCELED || c.res == -EAGAIN || c.res == -EINTR)
    {
        m_armPending = true;
        return;
    }
    // An error the ring would give again at once: this socket is read
    // through the epoll set from now on.
    notice(TTUD_NOTICE_DROPPED, -1,
           "UDP receive on " + text(lp->m_addr, lp->m_port) + " through io_uring failed (" + std::strerror(-c.res) +
               "): received through epoll from now on");
    lp->m_ringRecv = false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = TAG_LISTEN | id;
    epoll_ctl(m_epfd, EPOLL_CTL_ADD, lp->m_fd, &ev);
}

// Hands the gathered datagrams to the ring, in their order; each keeps its
// message until its completion (a failed send is answered with it).
void cTtudEngine::sImpl::queueUdp()
{
    for (std::size_t i = 0; i < m_udpOutCount; ++i)
    {
        uint32_t slot;
        if (m_freeSends.empty())
        {
            slot = static_cast<uint32_t>(m_sends.size());
            m_sends.push_back(std::make_unique<sUdpSend>());
        }
        else
        {
            slot = m_freeSends.back();
            m_freeSends.pop_back();
        }
        sUdpSend& s = *m_sends[slot];
        std::swap(s.m_out, m_udpOut[i]);
        s.m_iov = {s.m_out.m_body.data() + TTUD_OUT_HEAD_SIZE, s.m_out.m_textLen};
        s.m_hdr = {};
        s.m_hdr.msg_name = &s.m_out.m_to;
        s.m_hdr.msg_namelen = s.m_out.m_toLen;
        s.m_hdr.msg_iov = &s.m_iov;
        s.m_hdr.msg_iovlen = 1;
        io_uring_sqe* q = m_ring.sqe();
        if (q == nullptr)
        {
            // The ring takes nothing now: sent at once.
            const ssize_t r = sendmsg(s.m_out.m_fd, &s.m_hdr, MSG_DONTWAIT);
            onSendDone(slot, r < 0 ? -errno : static_cast<int>(r));
            m_freeSends.push_back(slot);
            continue;
        }
        q->opcode = IORING_OP_SENDMSG;
        q->fd = s.m_out.m_fd;
        q->addr = reinterpret_cast<uint64_t>(&s.m_hdr);
        q->len = 1;
        // Never parked in the ring: a full socket buffer fails the send
        // now, as it did with sendmmsg, and the sender learns of it.
        q->msg_flags = MSG_DONTWAIT;
        // A sent datagram posts no completion: the loop's wait is not cut
        // short by its own sends.
        q->flags = IOSQE_CQE_SKIP_SUCCESS;
        q->user_data = TAG_SEND | slot;
        m_sendsQueued.emplace_back(m_ring.lastQueued(), slot);
    }
    m_udpOutCount = 0;
}

void cTtudEngine::sImpl::onSendDone(uint32_t slot, int result)
{
    if (slot >= m_sends.size())
        return;
    sUdpSend& s = *m_sends[slot];
    if (result < 0)
    {
        notice(TTUD_NOTICE_DROPPED, -1,
               "UDP send to " + text(s.m_out.m_remoteAddr, s.m_out.m_remotePort) +
                   " failed: " + std::strerror(-result));
        sendError(s.m_out.m_sender, SRS_TTUD_OUT_MSG, s.m_out.m_body.data(), s.m_out.m_body.size(),
                  udpSendFailure(s.m_out.m_fd, -result));
    }
}
