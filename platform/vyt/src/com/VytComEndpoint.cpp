#include "VytComEndpoint.h"

#include "VytComNames.h"
#include "VytComProcess.h"
#include "VytTm.h"
#include "../nm/VytNmCtl.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
// Messages taken from one connection in a row before the next ready
// connection gets its turn, so that one busy sender cannot starve the others.
constexpr int BURST = 16;
constexpr int EPOLL_BATCH = 64;
// Room for the descriptors passed with one packet (only a ring hand-over
// passes one; more are closed).
constexpr size_t CTL_SLOT = CMSG_SPACE(4 * sizeof(int));

// epoll_wait until a time on the monotonic clock, to the microsecond where
// the kernel takes a time of that precision (a nap is shorter than the
// millisecond of epoll_wait).
int waitUntil(int epollFd, epoll_event* events, int max, std::chrono::steady_clock::time_point until)
{
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return ::epoll_wait(epollFd, events, max, 0);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    static std::atomic<bool> precise{true};
    if (precise.load(std::memory_order_relaxed))
    {
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const int n = ::epoll_pwait2(epollFd, events, max, &ts, nullptr);
        if (n >= 0 || errno != ENOSYS)
            return n;
        precise.store(false, std::memory_order_relaxed);
    }
    return ::epoll_wait(epollFd, events, max, static_cast<int>((ns + 999999) / 1000000));
}

int msUntil(const std::chrono::steady_clock::time_point* deadline)
{
    if (deadline == nullptr)
        return -1;
    if (*deadline == LOOK_ONLY)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// What a refused lock of the name means: busy when another process holds
// it; a lock file that cannot be opened (no descriptor left, a directory
// that refuses it) leaves the name free and is said as such.
int lockRefused(const std::string& name)
{
    const int err = errno;
    if (err == EAGAIN)
        return VYT_EBUSY;
    std::fprintf(stderr, "%s: cannot register: the name's lock cannot be taken: %s\n", name.c_str(),
                 std::strerror(err));
    return VYT_ENOTREG;
}

} // namespace

cEndpoint::~cEndpoint()
{
    close();
    // Senders that write into a ring see the connection's page closed, or
    // ring the doorbell next and learn from the closed connection that this
    // receiver is gone.
    for (auto& [fd, peer] : m_peers)
        if (peer.ring)
        {
            if (peer.live)
                peer.live->close();
            peer.ring->armAndLook();
        }
    closeBatchFds();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (auto& [fd, peer] : m_peers)
        ::close(fd);
    if (m_epollFd >= 0)
        ::close(m_epollFd);
    if (m_bellFd >= 0)
        ::close(m_bellFd);
    if (m_shared != nullptr)
        ::munmap(m_shared, QUEUE_SHARED_SIZE);
    releaseName(m_lockFd);
    if (m_statsFd >= 0)
        ::close(m_statsFd);   // releases the name
}

int cEndpoint::open(const std::string& name, bool processQueue)
{
    m_name = name;
    m_processQueue = processQueue;
    if (!ensureRunDir())
        return VYT_ENOTREG;
    sockaddr_un addr;
    socklen_t len;
    if (!makeAddress(queuePath(name), addr, len))
        return VYT_EINVAL;

    // The exclusive lock on the queue block is the ownership of the name: the
    // kernel drops it when the process ends, however it ends.
    m_statsFd = ::open(statsPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_statsFd < 0)
        return VYT_ENOTREG;
    if (::flock(m_statsFd, LOCK_EX | LOCK_NB) != 0)
        return VYT_EBUSY;
    // The block's space is reserved before it is written through the
    // mapping, so that a full file system refuses the registration (said by
    // the caller with the errno) instead of raising SIGBUS.
    if (::ftruncate(m_statsFd, QUEUE_SHARED_SIZE) != 0)
        return VYT_ENOTREG;
    if (const int rc = ::posix_fallocate(m_statsFd, 0, QUEUE_SHARED_SIZE); rc != 0)
    {
        std::fprintf(stderr, "%s: cannot register: no room for its queue block %s: %s\n", name.c_str(),
                     statsPath(name).c_str(), std::strerror(rc));
        return VYT_ENOTREG;
    }
    void* p = ::mmap(nullptr, QUEUE_SHARED_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, m_statsFd, 0);
    if (p == MAP_FAILED)
        return VYT_ENOTREG;
    m_shared = static_cast<sQueueShared*>(p);
    // The block may still say what a former owner left in it: one killed
    // while ready leaves "fully available" behind, with a socket that takes
    // nothing. Nobody is to believe that of this process, which receives
    // nothing yet.
    m_shared->state.store(VYT_COM_QUEUE_NOT_AVAILABLE);
    m_shared->magic = QUEUE_SHARED_MAGIC;
    m_shared->ownerPid = ::getpid();
    m_shared->capacity = queueCapacity();
    m_shared->held.store(0);
    // Counts restart with the owner: whatever a former owner left behind went with it.
    m_shared->deqMsgs.store(m_shared->enqMsgs.load());
    m_shared->deqBytes.store(m_shared->enqBytes.load());
    // The name's lock is what others believe: the kernel says who holds it.
    // It is taken only now that the block is this process's own, so that
    // whoever finds it held reads this owner's state and counts, never the
    // former owner's (VytComQueueInfo).
    m_lockFd = lockName(name);
    if (m_lockFd < 0)
        return lockRefused(name);

    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epollFd < 0)
        return VYT_ENOTREG;
    reserveDescriptor();   // for a full descriptor table later
    m_bellFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_bellFd >= 0)
    {
        epoll_event bell{};
        bell.events = EPOLLIN | EPOLLET;
        bell.data.fd = m_bellFd;
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_bellFd, &bell) != 0)
        {
            ::close(m_bellFd);
            m_bellFd = -1;   // senders ring on their connections
        }
    }
    if (m_processQueue)
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = cancelFd();
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, cancelFd(), &ev);
    }
    const int err = bindListen();
    if (err != 0)
        return err;
    m_rx.resize(RX_BATCH * (WIRE_MAX + 1));
    m_ctl.resize(RX_BATCH * CTL_SLOT);
    m_ringRx.resize(sizeof(sWireHdr) + RING_MAX_BODY);
    m_shared->state.store(m_processQueue ? VYT_COM_QUEUE_DIRECT : VYT_COM_QUEUE_FULLY_AVAILABLE);
    return 0;
}

int cEndpoint::bindListen()
{
    sockaddr_un addr;
    socklen_t len;
    if (!makeAddress(queuePath(m_name), addr, len))
        return VYT_EINVAL;
    // A socket file left by an owner that ended is stale; the lock makes it ours to remove.
    ::unlink(queuePath(m_name).c_str());
    m_listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The socket file's mode is set before anyone can connect (listen comes
    // after), not left to the umask: the node's user and group may send.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::chmod(queuePath(m_name).c_str(), 0660) != 0 || ::listen(m_listenFd, SOMAXCONN) != 0)
        return VYT_ENOTREG;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listenFd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &ev);
    return 0;
}

int cEndpoint::switchOff()
{
    std::lock_guard lock(m_recvMutex);
    if (m_listenFd < 0)
        return 0;
    // Take in what the senders already sent, then close every way in. The
    // socket file stays, so a sender finds it refused (unavailable), not unknown.
    m_ownNode = 0;
    acceptAll();
    while (readOne())
    {
        const char* body = m_rxBody;
        m_held.push_back({m_rxHdr, m_rxPid, std::vector<char>(body, body + m_rxHdr.length)});
        releaseCurrent();
    }
    m_shared->held.store(static_cast<int32_t>(m_held.size()), std::memory_order_relaxed);
    while (!m_peers.empty())
        dropPeer(m_peers.begin()->first);
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
    m_acceptPaused = false;
    ::close(m_listenFd);
    m_listenFd = -1;
    m_ready.clear();
    m_readyPos = 0;
    m_shared->state.store(VYT_COM_QUEUE_NOT_AVAILABLE);
    return 0;
}

int cEndpoint::switchOn()
{
    std::lock_guard lock(m_recvMutex);
    if (m_listenFd >= 0)
        return 0;
    const int err = bindListen();
    if (err == 0)
        m_shared->state.store(VYT_COM_QUEUE_FULLY_AVAILABLE);
    return err;
}

void cEndpoint::close()
{
    if (m_closed.exchange(true))
        return;
    if (m_shared != nullptr)
        m_shared->state.store(VYT_COM_QUEUE_NOT_AVAILABLE);
    if (m_listenFd >= 0)
        ::unlink(queuePath(m_name).c_str());
    if (m_processQueue)
        cancelArm();   // a receiver waiting now returns; it sees the endpoint closed
}

void cEndpoint::setState(int32_t state)
{
    if (m_shared != nullptr && !m_closed)
        m_shared->state.store(state);
}

void cEndpoint::acceptAll()
{
    for (;;)
    {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0 && (errno == EMFILE || errno == ENFILE))
        {
            // No descriptor left: the waiting connection is taken with the
            // reserve and closed (its sender sees the receiver gone), else the
            // listening socket stays readable and the receive loop spins.
            // Without a reserve, accepting pauses for a moment.
            if (refuseWithReserve(m_listenFd, ACCEPT_REFUSED_COUNTER))
                continue;
            pauseAccepting();
            return;
        }
        if (fd < 0)
            return;
        sPeer peer;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
            peer.pid = cred.pid;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev) != 0)
        {
            ::close(fd);
            continue;
        }
        m_peers[fd] = std::move(peer);
    }
}

void cEndpoint::pauseAccepting()
{
    if (m_acceptPaused || m_listenFd < 0)
        return;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
    m_acceptPaused = true;
    m_acceptAgainAt = std::chrono::steady_clock::now() + ACCEPT_PAUSE;
}

void cEndpoint::resumeAccepting()
{
    if (!m_acceptPaused || std::chrono::steady_clock::now() < m_acceptAgainAt)
        return;
    m_acceptPaused = false;
    if (m_listenFd < 0)
        return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listenFd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &ev);
}

void cEndpoint::dropPeer(int fd)
{
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    auto it = m_peers.find(fd);
    if (it != m_peers.end() && it->second.live)
        it->second.live->close();   // before the connection: the sender reads it first
    ::close(fd);
    if (it == m_peers.end())
        return;
    if (it->second.ring)
    {
        if (m_rxRing == it->second.ring.get())
            m_rxRing = nullptr;
        // The sender's next write sees the page closed, or rings the
        // doorbell and learns from the closed connection that this receiver
        // took it no more.
        it->second.ring->armAndLook();
        m_ringFds.erase(std::find_if(m_ringFds.begin(), m_ringFds.end(),
                                     [fd](const sRingSender& sender) { return sender.fd == fd; }));
    }
    m_peers.erase(it);
}

void cEndpoint::closeBatchFds()
{
    for (int& fd : m_batchRingFd)
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
}

// A sender names itself in the header; the name is believed only when the
// kernel says that the process at the other end of the connection holds the
// name's lock, so that no process can speak for another or have answers to
// it sent to another. A name that is not believed is counted.
bool cEndpoint::senderIsPeer(sPeer& peer, const char* sender)
{
    if (sender[0] == '\0' || (peer.verified && sameName(peer.verifiedName, sender)))
        return true;
    if (peer.pid != 0 && isValidName(sender) && nameHolder(sender) == peer.pid)
    {
        std::memcpy(peer.verifiedName, sender, sizeof peer.verifiedName);
        peer.verified = true;
        return true;
    }
    countRefused(SENDER_REFUSED_COUNTER);
    return false;
}

bool cEndpoint::admit(sPeer& peer, const char* data, size_t n, sWireHdr& hdr, int& pid)
{
    // Only what this library sends is accepted: a complete header, the
    // body length it announces, nothing cut off.
    if (n < sizeof hdr)
        return false;
    std::memcpy(&hdr, data, sizeof hdr);
    if (hdr.magic != WIRE_MAGIC || hdr.kind != WIRE_KIND_MESSAGE || hdr.hdrLen != sizeof hdr || hdr.length < 0 ||
        hdr.length > VYT_COM_MAX_MSG_LEN || static_cast<size_t>(hdr.length) != n - sizeof hdr)
        return false;
    hdr.sender[sizeof hdr.sender - 1] = '\0';
    hdr.dest[sizeof hdr.dest - 1] = '\0';
    if (m_ownNode == 0)
        m_ownNode = nodeEnv().nodeId;   // once a receive, at its first message
    const int ownNode = m_ownNode;
    if ((hdr.flags & WIRE_FLAG_FROM_PARTNER) != 0)
    {
        // Only the node daemon speaks for the partner node; it names
        // the remote sender, its pid and node itself.
        if (peer.isDaemon < 0)
            peer.isDaemon = peer.pid != 0 && nameHolder(vyt::nm::DAEMON_NAME) == peer.pid ? 1 : 0;
        if (peer.isDaemon == 1 && hdr.senderNode != ownNode)
        {
            pid = hdr.senderPid;
            return true;
        }
        hdr.flags &= ~WIRE_FLAG_FROM_PARTNER;
        countRefused(SENDER_REFUSED_COUNTER);
    }
    if (!senderIsPeer(peer, hdr.sender))
        hdr.sender[0] = '\0';
    hdr.senderPid = peer.pid;
    hdr.senderNode = ownNode;
    pid = peer.pid;
    return true;
}

void cEndpoint::handHeld(sHeldPacket&& held)
{
    m_current = std::move(held);
    m_rxHdr = m_current.hdr;
    m_rxBody = m_current.body.data();
    m_rxPid = m_current.pid;
}

bool cEndpoint::nextFromBatch()
{
    constexpr size_t SLOT = WIRE_MAX + 1;
    while (m_batchPos < m_batchCount)
    {
        const int i = m_batchPos++;
        const char* slot = m_rx.data() + static_cast<size_t>(i) * SLOT;
        const size_t n = m_batchLen[i];
        const int ringFd = std::exchange(m_batchRingFd[i], -1);
        auto peerIt = m_peers.find(m_batchFd);
        if (peerIt == m_peers.end() || (m_batchFlags[i] & MSG_TRUNC) != 0)
        {
            if (ringFd >= 0)
                ::close(ringFd);
            continue;
        }
        sPeer& peer = peerIt->second;
        sWireHdr hdr;
        if (n == sizeof hdr)
        {
            std::memcpy(&hdr, slot, sizeof hdr);
            if (hdr.magic == WIRE_MAGIC && hdr.hdrLen == sizeof hdr && hdr.kind == WIRE_KIND_RING)
            {
                // The sender's ring: from now on its messages are taken
                // from there, and what comes on the connection waits for
                // its marker. A second ring is not taken.
                if (ringFd >= 0 && !peer.ring)
                {
                    auto ring = std::make_unique<cRingReader>();
                    if (ring->attach(ringFd))
                    {
                        peer.ring = std::move(ring);
                        m_ringFds.push_back({m_batchFd, &peer});
                        // The sender learns from the page, with no system
                        // call, that this receiver is still there.
                        auto live = std::make_unique<cLiveMark>();
                        const int pageFd = live->create();
                        if (pageFd >= 0)
                        {
                            if (handOverLive(m_batchFd, pageFd, m_bellFd))
                                peer.live = std::move(live);
                            ::close(pageFd);
                        }
                    }
                }
                if (ringFd >= 0)
                    ::close(ringFd);
                continue;
            }
            if (hdr.magic == WIRE_MAGIC && hdr.hdrLen == sizeof hdr && hdr.kind == WIRE_KIND_WAKE)
                continue;   // a doorbell: the rings are looked at next
        }
        if (ringFd >= 0)
            ::close(ringFd);
        int pid = 0;
        if (!admit(peer, slot, n, hdr, pid))
            continue;
        if (peer.ring)
        {
            peer.spill.push_back({hdr, pid, std::vector<char>(slot + sizeof hdr, slot + n)});
            continue;
        }
        m_rxHdr = hdr;
        m_rxBody = slot + sizeof hdr;
        m_rxPid = pid;
        return true;
    }
    return false;
}

int cEndpoint::readBatch(int fd)
{
    constexpr size_t SLOT = WIRE_MAX + 1;
    iovec iov[RX_BATCH];
    mmsghdr mm[RX_BATCH];
    std::memset(mm, 0, sizeof mm);
    for (int i = 0; i < RX_BATCH; ++i)
    {
        iov[i] = {m_rx.data() + static_cast<size_t>(i) * SLOT, SLOT};
        mm[i].msg_hdr.msg_iov = &iov[i];
        mm[i].msg_hdr.msg_iovlen = 1;
        mm[i].msg_hdr.msg_control = m_ctl.data() + static_cast<size_t>(i) * CTL_SLOT;
        mm[i].msg_hdr.msg_controllen = CTL_SLOT;
    }
    const int n = ::recvmmsg(fd, mm, RX_BATCH, MSG_DONTWAIT | MSG_CMSG_CLOEXEC, nullptr);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    if (n <= 0 || mm[0].msg_len == 0)
    {
        auto it = m_peers.find(fd);
        if (it != m_peers.end() && it->second.ring)
        {
            // The sender closed its end: what its ring and its connection
            // still hold is taken before the peer goes.
            ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
            it->second.hungUp = true;
        }
        else
            dropPeer(fd);
        return -1;
    }
    int count = 0;
    for (; count < n && mm[count].msg_len > 0; ++count)
    {
        m_batchLen[count] = mm[count].msg_len;
        m_batchFlags[count] = mm[count].msg_hdr.msg_flags;
        // Descriptors passed with the packet: the first is kept for a ring
        // hand-over, the others are closed at once.
        forEachPassed(mm[count].msg_hdr, [&](int passed) {
            if (m_batchRingFd[count] < 0)
                m_batchRingFd[count] = passed;
            else
                ::close(passed);
        });
    }
    // Packets past the first empty one (a closed connection) are not handed
    // out: their descriptors go.
    for (int k = count; k < n; ++k)
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mm[k].msg_hdr); cm != nullptr; cm = CMSG_NXTHDR(&mm[k].msg_hdr, cm))
            if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_RIGHTS)
                for (size_t j = 0; j < (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++j)
                {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(cm) + j * sizeof(int), sizeof passed);
                    ::close(passed);
                }
    m_batchCount = count;
    m_batchPos = 0;
    m_batchFd = fd;
    return count;
}

bool cEndpoint::nextFromRings()
{
    for (size_t looked = 0; looked <= m_ringFds.size() && !m_ringFds.empty();)
    {
        if (m_ringPos >= m_ringFds.size())
            m_ringPos = 0;
        const int fd = m_ringFds[m_ringPos].fd;
        sPeer& peer = *m_ringFds[m_ringPos].peer;
        size_t len = 0;
        const char* record = nullptr;
        cRingReader& ring = *peer.ring;
        switch (ring.idle() ? cRingReader::EMPTY : ring.take(record, len))
        {
        case cRingReader::MESSAGE:
        {
            if (++m_ringBurst >= BURST)
            {
                m_ringBurst = 0;
                ++m_ringPos;
            }
            // Checked into the header of the message found last (anything
            // there before is of no further use).
            if (!admit(peer, record, len, m_rxHdr, m_rxPid))
            {
                ring.release();
                continue;
            }
            if (m_rxHdr.type == VYT_MSG_TM_NOTIFY_TIMER)
            {
                // The timer calls read this body before it is handed out:
                // what they read is a copy the sender cannot change.
                std::memcpy(m_ringRx.data(), record + sizeof m_rxHdr, static_cast<size_t>(m_rxHdr.length));
                ring.release();
                m_rxBody = m_ringRx.data();
                return true;
            }
            // Copied once, by the hand-out, straight from the ring.
            m_rxBody = record + sizeof m_rxHdr;
            m_rxRing = &ring;
            return true;
        }
        case cRingReader::SPILLED:
            // The message is on the connection, perhaps not read yet.
            if (peer.spill.empty() && !peer.hungUp && readBatch(fd) > 0)
                nextFromBatch();
            if (peer.spill.empty())
            {
                dropPeer(fd);   // a marker without its message: no sender of this library writes that
                continue;
            }
            handHeld(std::move(peer.spill.front()));
            peer.spill.pop_front();
            return true;
        case cRingReader::BROKEN:
            dropPeer(fd);
            continue;
        case cRingReader::EMPTY:
            if (peer.hungUp)
            {
                // A sender that ended between a send on the connection and
                // its marker: what it sent comes last.
                if (!peer.spill.empty())
                {
                    handHeld(std::move(peer.spill.front()));
                    peer.spill.pop_front();
                    return true;
                }
                dropPeer(fd);
                continue;
            }
            m_ringBurst = 0;
            ++m_ringPos;
            ++looked;
            break;
        }
    }
    return false;
}

bool cEndpoint::armRings(const std::chrono::steady_clock::time_point* deadline, bool nap)
{
    int64_t wakeBy = 0;
    if (deadline != nullptr && *deadline != LOOK_ONLY && (nap || publishWakeBy()))
        wakeBy = std::max<int64_t>(
            1, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count());
    bool any = false;
    for (const sRingSender& sender : m_ringFds)
        any = sender.peer->ring->armAndLook(wakeBy) || sender.peer->hungUp || any;
    if (any)
        disarmRings();
    return any;
}

void cEndpoint::disarmRings()
{
    for (const sRingSender& sender : m_ringFds)
        sender.peer->ring->disarm();
}

void cEndpoint::releaseCurrent()
{
    if (m_rxRing != nullptr)
    {
        m_rxRing->release();
        m_rxRing = nullptr;
    }
}

bool cEndpoint::readOne(bool poll)
{
    releaseCurrent();
    bool asked = false;
    bool undrained = false;
    for (;;)
    {
        if (nextFromBatch())
            return true;
        if (nextFromRings())
            return true;
        if (m_readyPos >= m_ready.size())
        {
            // Asked once already: epoll is asked again only for a
            // connection left with more to read (its turn ended) or just
            // accepted.
            if (!poll || (asked && !undrained))
                return false;
            asked = true;
            undrained = false;
            epoll_event events[EPOLL_BATCH];
            const int n = ::epoll_wait(m_epollFd, events, EPOLL_BATCH, 0);
            m_ready.clear();
            m_readyPos = 0;
            m_burst = 0;
            for (int i = 0; i < n; ++i)
                m_ready.push_back(events[i].data.fd);
            if (m_ready.empty())
                return false;
        }
        const int fd = m_ready[m_readyPos];
        if (fd == m_bellFd)
        {
            ++m_readyPos;   // a doorbell: the rings are looked at next
            continue;
        }
        if (fd == m_listenFd)
        {
            acceptAll();
            undrained = true;   // the new connections may hold messages already
            ++m_readyPos;
            continue;
        }
        if (m_processQueue && fd == cancelFd())
        {
            ++m_readyPos;
            cancelSettle();
            return false;   // let the caller look at the cancel token
        }
        auto peerIt = m_peers.find(fd);
        if (peerIt == m_peers.end() || peerIt->second.hungUp)   // a connection dropped meanwhile
        {
            ++m_readyPos;
            continue;
        }
        const int count = readBatch(fd);
        if (count <= 0)
        {
            ++m_readyPos;
            m_burst = 0;
            continue;
        }
        m_burst += count;
        // A short batch emptied the connection: go on to the next one rather
        // than ask this one again only to hear it is empty (epoll reports it
        // again when more has come).
        if (m_burst >= BURST || count < RX_BATCH)
        {
            undrained = undrained || count == RX_BATCH;
            ++m_readyPos;
            m_burst = 0;
        }
    }
}

bool cEndpoint::waitReadable(const std::chrono::steady_clock::time_point* deadline)
{
    epoll_event events[EPOLL_BATCH];
    resumeAccepting();
    // A receiver that took messages since its last wait naps: its rings say
    // that it wakes at the nap's end (never past the caller's deadline), so
    // that their senders put what comes meanwhile without a doorbell. A nap
    // that finds nothing is followed by the ordinary sleep.
    std::chrono::steady_clock::time_point napEnd{};
    bool nap = false;
    // A look that does not wait leaves the mark for the next wait.
    const bool looksOnly = deadline != nullptr && *deadline == LOOK_ONLY;
    const int napUs = m_busy && m_processQueue && !looksOnly ? napMicros() : 0;
    if (!looksOnly)
        m_busy = false;
    if (napUs > 0)
    {
        const auto now = std::chrono::steady_clock::now();
        napEnd = now + std::chrono::microseconds(napUs);
        if (deadline != nullptr && *deadline < napEnd)
            napEnd = *deadline;
        if (m_acceptPaused && m_acceptAgainAt > now && m_acceptAgainAt < napEnd)
            napEnd = m_acceptAgainAt;
        nap = napEnd > now;
    }
    else if (looksOnly && m_lookWakeByNs > 0 &&
             (napEnd = std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::nanoseconds(m_lookWakeByNs)))) > std::chrono::steady_clock::now())
    {
        // A loop of its own that wakes by then: its rings say so.
        if (armRings(&napEnd, true))
        {
            m_ready.clear();
            m_readyPos = 0;
            return true;
        }
        return false;
    }
    // The rings' senders ring the doorbell from now on (while napping, only
    // for a message due before the nap ends, or a ring getting full);
    // something that came into a ring meanwhile is taken at once.
    if (nap ? armRings(&napEnd, true) : armRings(deadline))
    {
        m_ready.clear();
        m_readyPos = 0;
        return true;
    }
    const int timeout = nap ? 1 : msUntil(deadline);
    if (timeout == 0)
        return false;
    // While accepting pauses, wake in time to take it up again.
    int wait = timeout;
    if (m_acceptPaused && !nap)
    {
        const int pause = msUntil(&m_acceptAgainAt);
        wait = wait < 0 ? std::max(pause, 1) : std::min(wait, std::max(pause, 1));
    }
    // A doorbell the caller's loop watches is watched here too while this
    // receive waits: emptied first (its edge comes with the next ring), then
    // the rings looked at again, since a sender may have rung meanwhile.
    const bool bellHere = m_bellOutside && m_bellFd >= 0;
    if (bellHere)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_bellFd, &count, sizeof count);
        epoll_event bell{};
        bell.events = EPOLLIN | EPOLLET;
        bell.data.fd = m_bellFd;
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_bellFd, &bell);
        if (nap ? armRings(&napEnd, true) : armRings(deadline))
        {
            ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_bellFd, nullptr);
            m_ready.clear();
            m_readyPos = 0;
            return true;
        }
    }
    const int n = nap ? waitUntil(m_epollFd, events, EPOLL_BATCH, napEnd) : ::epoll_wait(m_epollFd, events, EPOLL_BATCH, wait);
    if (bellHere)
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_bellFd, nullptr);
    disarmRings();   // awake: senders write without a doorbell
    if (n < 0)
        return errno == EINTR;   // a signal: look again (a cancel shows as the token)
    m_ready.clear();
    m_readyPos = 0;
    m_burst = 0;
    for (int i = 0; i < n; ++i)
        m_ready.push_back(events[i].data.fd);
    // The end of a nap looks again (the rings first); a deadline that came
    // with it ends the receive after that look.
    return nap || n > 0 || deadline == nullptr || wait < timeout || timeout < 0;
}

VytResult_t cEndpoint::hand(VytComMsg_t* msg, VytComMsgInfo_t* info, const sWireHdr& hdr, int pid, const char* body)
{
    if (msg->data == nullptr && takeUnbufferedReceiveFault())
        return vytFail(VYT_EOVERFLOW);
    if (deliverBody(msg, hdr, body) != VytSuccess)
        return VytFailure;
    m_busy = true;
    if (info != nullptr)
        fillInfo(info, hdr, pid);
    countTaken(hdr);
    return VytSuccess;
}

void cEndpoint::countTaken(const sWireHdr& hdr)
{
    // Only this receiver writes what it took off its queue (under the
    // receive lock): a store, not a locked add.
    m_shared->deqMsgs.store(m_shared->deqMsgs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    m_shared->deqBytes.store(m_shared->deqBytes.load(std::memory_order_relaxed) + static_cast<uint64_t>(hdr.length),
                             std::memory_order_relaxed);
}

namespace
{
// A timer expiry that the timer calls say must not reach the caller (its
// timer was cancelled). A message too large for the caller's buffer is
// looked at when a later receive takes it.
bool dropExpiry(const VytComMsg_t* msg, const sWireHdr& hdr, const char* body)
{
    if (hdr.type != VYT_MSG_TM_NOTIFY_TIMER)
        return false;
    const tExpiryFilter filter = expiryFilter();
    if (filter == nullptr)
        return false;
    if (msg->data != nullptr && (msg->length < 0 || hdr.length > msg->length))
        return false;
    return filter(body, hdr.length);
}
} // namespace

int cEndpoint::bellOutside()
{
    std::lock_guard lock(m_recvMutex);
    if (m_bellFd < 0)
        return -1;
    if (!m_bellOutside)
    {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_bellFd, nullptr);
        m_bellOutside = true;
    }
    return m_bellFd;
}

VytResult_t cEndpoint::receive(VytComMsg_t* msg, VytComMsgInfo_t* info,
                               const std::chrono::steady_clock::time_point* deadline, int32_t typeFilter,
                               bool ringsOnly, bool arm, int64_t lookWakeByNs)
{
    std::unique_lock lock(m_recvMutex, std::defer_lock);
    if (deadline == nullptr)
        lock.lock();
    else if (*deadline == LOOK_ONLY ? !lock.try_lock() : !lock.try_lock_until(*deadline))
        return vytFail(VYT_EINTR);
    // Awake: senders that find their ring asked for the doorbell from the
    // last wait need not ring it any more.
    if (ringsOnly && !arm)
        disarmRings();
    m_lookWakeByNs = lookWakeByNs;
    m_ownNode = 0;

    for (;;)
    {
        if (m_closed)
            return vytFail(VYT_ENOTREG);
        if (m_processQueue && cancelTake())
            return vytFail(VYT_EINTR);

        // Messages set aside earlier come first: they arrived first.
        for (auto it = m_held.begin(); it != m_held.end();)
        {
            if (typeFilter != 0 && it->hdr.type != typeFilter)
            {
                ++it;
                continue;
            }
            if (dropExpiry(msg, it->hdr, it->body.data()))
            {
                countTaken(it->hdr);   // taken off the queue, though not handed out
                it = m_held.erase(it);
                m_shared->held.store(static_cast<int32_t>(m_held.size()), std::memory_order_relaxed);
                continue;
            }
            if (hand(msg, info, it->hdr, it->pid, it->body.data()) != VytSuccess)
                return VytFailure;   // too large: it stays where it is
            m_held.erase(it);
            m_shared->held.store(static_cast<int32_t>(m_held.size()), std::memory_order_relaxed);
            return VytSuccess;
        }

        // A receive that may still wait asks epoll once, in waitReadable (it
        // returns at once when a connection is ready or the doorbell rang):
        // one wait a round. One whose deadline has passed looks without
        // waiting, so that it still finds what is there.
        while (readOne(!ringsOnly && deadline != nullptr && msUntil(deadline) == 0))
        {
            const char* body = m_rxBody;
            if (typeFilter == 0 || m_rxHdr.type == typeFilter)
            {
                if (dropExpiry(msg, m_rxHdr, body))
                {
                    countTaken(m_rxHdr);   // taken off the queue, though not handed out
                    continue;
                }
                const VytResult_t handed = hand(msg, info, m_rxHdr, m_rxPid, body);
                const int err = ___VytErrno;
                if (handed != VytSuccess)
                {
                    // Too large for the caller's buffer: keep it at the head of the
                    // queue so that the next receive (with a null buffer) takes it.
                    m_held.push_front({m_rxHdr, m_rxPid, std::vector<char>(body, body + m_rxHdr.length)});
                    m_shared->held.store(static_cast<int32_t>(m_held.size()), std::memory_order_relaxed);
                }
                // Its room goes back to the sender before the caller acts on
                // it: a sender that finds this receiver ended afterwards
                // knows it had the message.
                releaseCurrent();
                return handed == VytSuccess ? VytSuccess : vytFail(err);
            }
            m_held.push_back({m_rxHdr, m_rxPid, std::vector<char>(body, body + m_rxHdr.length)});
            releaseCurrent();
            m_shared->held.store(static_cast<int32_t>(m_held.size()), std::memory_order_relaxed);
            if (m_processQueue && cancelTake())
                return vytFail(VYT_EINTR);
        }
        if (m_closed)
            return vytFail(VYT_ENOTREG);
        if (ringsOnly && !arm)
            return vytFail(VYT_EINTR);   // nothing there; the rings stay unarmed
        if (!waitReadable(deadline))
            return vytFail(VYT_EINTR);   // time-out, or nothing there without waiting
    }
}
} // namespace vyt::com
