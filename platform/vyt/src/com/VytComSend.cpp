// Sending: alias resolution and the per-destination connections of this process.
#include "VytAliasDirectory.h"
#include "VytComNames.h"
#include "VytComProcess.h"
#include "VytComLive.h"
#include "VytComRing.h"
#include "VytPaths.h"
#include "../nm/VytNmCtl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace vyt::com
{
int queueCapacity()
{
    // Read at each registration (a rare event), so that a process forked
    // with another setting states its own.
    const char* text = std::getenv("VYT_COM_QUEUE_BYTES");
    if (text == nullptr || *text == '\0')
        return QUEUE_SNDBUF;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0')
        return QUEUE_SNDBUF;
    return static_cast<int>(std::clamp<long long>(v, QUEUE_BYTES_MIN, QUEUE_BYTES_MAX));
}

int sendBufferFor(int capacity)
{
    if (capacity == QUEUE_SNDBUF)
        return QUEUE_SNDBUF;
    return static_cast<int>(std::min<long long>(2LL * std::clamp(capacity, QUEUE_BYTES_MIN, QUEUE_BYTES_MAX), INT32_MAX));
}

namespace
{
// A connection to one receiver's socket, shared by every sending thread, and
// the ring beside it. Messages from this process to that receiver keep their
// order because they share both: a ring write and a send on the connection
// are made under the connection's lock (without a ring, one SEQPACKET send is
// atomic and needs no lock). The receiver's liveness page, once it has come,
// says whether the receiver is still there (under the same lock).
struct sConn
{
    int fd = -1;
    sQueueShared* shared = nullptr;
    std::mutex lock;
    cRingWriter ring;
    cLiveView live;
    ~sConn()
    {
        if (fd >= 0)
            ::close(fd);
        if (shared != nullptr)
            ::munmap(shared, QUEUE_SHARED_SIZE);
    }
};

sQueueShared* mapShared(const std::string& name)
{
    const int fd = ::open(statsPath(name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    sQueueShared* shared = mapQueueBlock(fd, true);
    ::close(fd);
    return shared;
}

using tTimePoint = std::chrono::steady_clock::time_point;

// Milliseconds left until the deadline, 0 when it has passed.
int msLeft(const tTimePoint& deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Connects a socket to the receiver's address: at once (non-blocking), or,
// with a deadline, waiting until the receiver takes its pending connections
// or the deadline passes (the kernel wakes the waiting connect). 0 or errno.
int connectSocket(int fd, const sockaddr_un& addr, socklen_t len, const tTimePoint* deadline)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0)
        return 0;
    if (errno != EAGAIN || deadline == nullptr)
        return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return EAGAIN;
    int err = EAGAIN;
    for (int ms = msLeft(*deadline); ms > 0; ms = msLeft(*deadline))
    {
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0)
        {
            err = 0;
            break;
        }
        err = errno;
        if (err != EAGAIN && err != EINTR)
            break;
    }
    const timeval none{};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return err == EINTR ? EAGAIN : err;
}

// Makes the ring of a new connection and hands it to the receiver. Without
// it (no memory file, or the hand-over refused) every message goes on the
// connection.
void offerRing(sConn& conn)
{
    const int fd = conn.ring.create();
    if (fd < 0)
        return;
    const bool handed = handOverRing(conn.fd, fd);
    ::close(fd);
    if (!handed)
        conn.ring.reset();
}

// Opens a connection; on failure returns the error number for the caller.
int connectTo(const std::string& name, std::shared_ptr<sConn>& out, const tTimePoint* deadline)
{
    sockaddr_un addr;
    socklen_t len;
    if (!makeAddress(queuePath(name), addr, len))
        return VYT_EINVAL;
    auto conn = std::make_shared<sConn>();
    conn->fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (conn->fd < 0)
        return VYT_ENOTREG;
    const int sndbuf = QUEUE_SNDBUF;
    ::setsockopt(conn->fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    switch (connectSocket(conn->fd, addr, len, deadline))
    {
    case 0:
        break;
    case ENOENT:
        return VYT_ENOTARGET;      // no such queue on this node
    case EAGAIN:
        return VYT_EQFULL;         // the receiver has not taken its pending connections
    default:
        return VYT_EUNAVAIL;       // ECONNREFUSED: the socket is there, its process is gone
    }
    conn->shared = mapShared(name);
    // A queue made larger than the default gets the send buffer for it.
    if (conn->shared != nullptr && conn->shared->capacity != QUEUE_SNDBUF)
    {
        const int room = sendBufferFor(conn->shared->capacity);
        ::setsockopt(conn->fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    }
    offerRing(*conn);
    out = std::move(conn);
    return 0;
}

struct sNameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Sends one wire message on the connection: 0 or the errno of the send.
// With a deadline, a full connection is waited on until the receiver has
// made room (the kernel wakes the sender when the receiver reads) or the
// deadline passes.
int sendOnSocket(sConn& conn, const sWireHdr& hdr, const sBodyPieces& body, const tTimePoint* deadline)
{
    iovec iov[1 + VYT_COM_MAX_PARTS] = {{const_cast<sWireHdr*>(&hdr), sizeof hdr}};
    for (int i = 0; i < body.count; ++i)
        iov[1 + i] = body.parts[i];
    msghdr mh{};
    mh.msg_iov = iov;
    mh.msg_iovlen = static_cast<size_t>(1 + body.count);
    for (;;)
    {
        if (::sendmsg(conn.fd, &mh, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
            return 0;
        const int e = errno;
        if (e != EAGAIN || deadline == nullptr)
            return e;
        // The queue is full: sleep until the kernel wakes this sender
        // (it does once the receiver's reads have emptied the
        // connection down to a quarter of its buffer) or the deadline
        // comes, and try again. The last try is made at the deadline,
        // so that room the reads made without a wake-up still counts.
        const int ms = msLeft(*deadline);
        if (ms == 0)
            return e;
        pollfd pfd{conn.fd, POLLOUT, 0};
        ::poll(&pfd, 1, ms);
    }
}

// Whether the receiver ended or closed its end of the connection: read from
// its liveness page with no system call once the page is there and held;
// until then asked of the kernel without waiting.
bool receiverGone(sConn& conn)
{
    switch (conn.live.state())
    {
    case cLiveView::OPEN:
        return false;
    case cLiveView::ENDED:
        return true;
    case cLiveView::UNKNOWN:
        break;
    }
    return conn.live.probe(conn.fd) == cLiveView::ENDED;
}

// Tells a sleeping receiver that its ring holds something: 0, or EPIPE when
// the receiver is gone. Its doorbell, once handed over, takes one write and
// the liveness page says whether the receiver is still there; until then
// (or when the doorbell refuses) a packet on the connection wakes it, and
// its send says so. A full connection needs no doorbell: the receiver has
// something to read there and wakes for it.
int ringDoorbell(sConn& conn)
{
    // The page and the doorbell come together: looked for on the connection
    // while neither is there.
    if (conn.live.state() == cLiveView::UNKNOWN && conn.live.probe(conn.fd) == cLiveView::ENDED)
        return EPIPE;
    if (conn.live.ring())
        return receiverGone(conn) ? EPIPE : 0;
    static const sWireHdr wake = [] {
        sWireHdr hdr{};
        hdr.magic = WIRE_MAGIC;
        hdr.kind = WIRE_KIND_WAKE;
        hdr.hdrLen = sizeof hdr;
        return hdr;
    }();
    if (::send(conn.fd, &wake, sizeof wake, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 || errno == EAGAIN)
        return 0;
    return EPIPE;
}

// The outcome of a send whose message is in the ring: a receiver found
// ended (EPIPE) that took the message before it ended had it, and the send
// succeeded (a receiver that ends right after its last message must not
// have that message reported lost, nor sent again to another member).
int takenBeforeEnd(const sConn& conn, int e)
{
    return e == EPIPE && conn.ring.allTaken() ? 0 : e;
}

// Sends one wire message through the connection's ring: 0 or an errno as
// sendOnSocket (EPIPE: the receiver is gone, the message with it). dueNs as
// for sendToName.
int sendViaRing(sConn& conn, const sWireHdr& hdr, const sBodyPieces& body, const tTimePoint* deadline, int64_t dueNs)
{
    std::lock_guard guard(conn.lock);
    for (;;)
    {
        switch (conn.ring.write(hdr, body))
        {
        case cRingWriter::WRITTEN:
        {
            // A sleeping receiver is woken, and the doorbell's send says
            // whether it is still there. An awake one is not disturbed, and
            // its liveness page says whether it is still there: a message
            // to a receiver that ended fails (and an alias goes on to its
            // next member), as it did on the connection. A receiver that
            // wakes before the message is due anyway is left asleep (its
            // request for a doorbell stays for the next message). An
            // ordinary message is due one nap from now: a receiver that
            // naps takes it at the nap's end; a request, whose sender
            // waits for the answer, is due at once.
            // The time is read only for a receiver that said by when it
            // wakes: one that sleeps without saying is rung in any case.
            int64_t due = dueNs;
            if (due == 0 && (hdr.flags & WIRE_FLAG_REPLY_WANTED) == 0 && conn.ring.sleeperWakesBy() > 0)
                due = napDueNs();
            const bool bell = !(due > 0 && conn.ring.noBellNeeded(due)) && conn.ring.takeSleeper();
            const int e = bell ? ringDoorbell(conn) : (receiverGone(conn) ? EPIPE : 0);
            return takenBeforeEnd(conn, e);
        }
        case cRingWriter::SPILL:
        {
            // Too large for the ring, or the ring full: the message goes on
            // the connection and the marker after it holds its place.
            const int e = sendOnSocket(conn, hdr, body, deadline);
            if (e == EAGAIN)
                conn.ring.connectionRefused();
            if (e != 0)
                return e;
            conn.ring.writeMarker();
            return takenBeforeEnd(conn, conn.ring.takeSleeper() ? ringDoorbell(conn) : 0);
        }
        case cRingWriter::FULL:
            // Not even room for a marker: the receiver takes nothing. A
            // waiting send looks again every millisecond until its bound.
            if (deadline == nullptr || msLeft(*deadline) == 0)
                return receiverGone(conn) ? EPIPE : EAGAIN;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (receiverGone(conn))
                return EPIPE;
            break;
        }
    }
}

// The connection a sending thread used for a name last time, kept with the
// thread's resolution of the name (sSendRoom), so that the next send there
// takes it without the cache's lock and look-up. It is good while the cache
// has given up no connection since (epoch) and in the same process (a forked
// child makes its own).
struct sConnHint
{
    std::shared_ptr<sConn> conn;
    uint64_t epoch = 0;
    int pid = 0;
};

class cConnCache
{
public:
    // Sends one wire message to the named endpoint; 0 or an error number.
    // With a deadline, a full queue is waited on until the receiver has made
    // room (the kernel wakes the sender when the receiver reads) or the
    // deadline passes; without one, a full queue fails at once.
    // dueNs as for sendToName; runDir: the node directory of the sender's
    // environment (nodeEnv). hint (may be null): the connection this thread
    // used for name last, taken when still good and set to the one used; the
    // caller keeps it only as long as it knows runDir unchanged.
    int send(const std::string& runDir, std::string_view name, const sWireHdr& hdr, const sBodyPieces& body,
             const tTimePoint* deadline = nullptr, int64_t dueNs = 0, sConnHint* hint = nullptr)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            sConn* conn = nullptr;
            if (hint != nullptr && hint->conn && hint->epoch == m_epoch.load(std::memory_order_acquire) &&
                hint->pid == ownPid())
                conn = hint->conn.get();
            else
            {
                std::shared_ptr<sConn> found;
                uint64_t epoch = 0;
                {
                    std::lock_guard lock(m_mutex);
                    // A process that moves to another node directory (tests do)
                    // must never write into the old node's queues.
                    // A forked child makes its own connections, so that receivers
                    // see its pid, not its parent's, at the other end.
                    if (runDir != m_runDir || ownPid() != m_pid)
                    {
                        m_conns.clear();
                        m_epoch.fetch_add(1, std::memory_order_acq_rel);
                        m_runDir = runDir;
                        m_pid = ownPid();
                    }
                    auto it = m_conns.find(name);
                    if (it != m_conns.end())
                        found = it->second;
                    epoch = m_epoch.load(std::memory_order_relaxed);
                }
                if (!found)
                {
                    const int err = connectTo(std::string(name), found, deadline);
                    if (err != 0)
                        return err;
                    std::lock_guard lock(m_mutex);
                    auto [it, inserted] = m_conns.emplace(std::string(name), found);
                    if (!inserted)
                        found = it->second;   // another thread connected first: use one connection
                    epoch = m_epoch.load(std::memory_order_relaxed);
                }
                if (hint == nullptr)
                {
                    const int e = sendOn(*found, hdr, body, deadline, dueNs);
                    if (e <= 0)
                        return -e;
                    drop(name, found.get());
                    continue;
                }
                hint->conn = std::move(found);
                hint->epoch = epoch;
                hint->pid = ownPid();
                conn = hint->conn.get();
            }
            // The hint holds the connection for the time of the send.
            const int e = sendOn(*conn, hdr, body, deadline, dueNs);
            if (e <= 0)
                return -e;
            // The receiver closed its end (it ended, or unregistered and
            // perhaps registered again): drop the connection and try a fresh one once.
            drop(name, conn);
            if (hint != nullptr)
                hint->conn.reset();
        }
        return VYT_EUNAVAIL;
    }

    // The connection to name of this process, null when there is none.
    std::shared_ptr<sConn> find(std::string_view name)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_conns.find(name);
        if (it == m_conns.end() || ownPid() != m_pid)
            return nullptr;
        return it->second;
    }

    void drop(std::string_view name, const sConn* conn)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_conns.find(name);
        if (it != m_conns.end() && it->second.get() == conn)
        {
            m_conns.erase(it);
            m_epoch.fetch_add(1, std::memory_order_acq_rel);
        }
    }

private:
    // One message on a connection: 0 sent, a negative error number
    // (VYT_EQFULL, VYT_EINVAL) to return, or a positive errno: the receiver
    // is gone.
    static int sendOn(sConn& conn, const sWireHdr& hdr, const sBodyPieces& body, const tTimePoint* deadline,
                      int64_t dueNs)
    {
        const uint64_t bytes = static_cast<uint64_t>(hdr.length);
        // Counted before it is sent, so that the receiver, which counts
        // what it hands out, never sees more taken out than put in.
        if (conn.shared != nullptr)
        {
            conn.shared->enqMsgs.fetch_add(1, std::memory_order_relaxed);
            conn.shared->enqBytes.fetch_add(bytes, std::memory_order_relaxed);
        }
        const int e = conn.ring.ready() ? sendViaRing(conn, hdr, body, deadline, dueNs) : sendOnSocket(conn, hdr, body, deadline);
        if (e == 0)
            return 0;
        if (conn.shared != nullptr)
        {
            conn.shared->enqMsgs.fetch_sub(1, std::memory_order_relaxed);
            conn.shared->enqBytes.fetch_sub(bytes, std::memory_order_relaxed);
        }
        if (e == EAGAIN)
            return -VYT_EQFULL;
        if (e == EMSGSIZE)
            return -VYT_EINVAL;
        return e;
    }

    std::mutex m_mutex;
    std::string m_runDir;
    int m_pid = 0;
    // Raised each time a connection is given up: hints taken before are stale.
    std::atomic<uint64_t> m_epoch{1};
    std::unordered_map<std::string, std::shared_ptr<sConn>, sNameHash, std::equal_to<>> m_conns;
};

cConnCache& connCache()
{
    static cConnCache* cache = new cConnCache;   // outlives static destruction: senders may run late
    return *cache;
}

// Round-robin position per alias, shared by the threads of this process.
std::atomic<uint32_t>& rrCounter(const std::string& alias)
{
    static std::mutex mutex;
    static auto* counters = new std::unordered_map<std::string, std::unique_ptr<std::atomic<uint32_t>>>;
    std::lock_guard lock(mutex);
    auto& slot = (*counters)[alias];
    if (!slot)
        slot = std::make_unique<std::atomic<uint32_t>>(0);
    return *slot;
}

// The alias directory as last read. Every look compares the directory's
// generation (a counter the daemon raises after each new file, mapped here)
// with the one last read, so a send never goes by a directory older than the
// last one published: the new primary of a backup alias gets every message
// sent after its status went out. With the counter mapped, a send does no
// file-system work: the file itself is looked at once a second at most (a
// daemon started again publishes a new counter file, mapped anew when the
// directory changed without the old counter showing it). Without a daemon's
// counter (none has run yet) the file is looked at every 50 ms, and at once
// when a name does not resolve.
//
// A sending thread keeps what it took last (sSeen) and takes it again with
// no lock while nothing it depends on has moved: the cache's version (raised
// with every new directory, counter or node directory), the counter's value,
// its own environment and the time of the next look at the file. A counter
// once mapped stays mapped for the life of the process (a thread may be
// reading it): one page per node directory or daemon start seen.
class cDirectoryCache
{
    // The time of the looks at the file, read at every send: the kernel's
    // tick-old copy of the monotonic clock, which costs a send no reading
    // of the time counter (a few milliseconds late, against looks a second
    // or 50 ms apart).
    static std::chrono::steady_clock::time_point coarseNow()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        using namespace std::chrono;
        const auto sinceBoot = seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
        return steady_clock::time_point(duration_cast<steady_clock::duration>(sinceBoot));
    }

public:
    // What one thread took last.
    struct sSeen
    {
        std::shared_ptr<const cAliasDirectory> dir;
        uint64_t version = 0;                              // 0: nothing taken yet
        const std::atomic<uint64_t>* generation = nullptr; // the counter as mapped then
        uint64_t generationSeen = 0;                       // its value that dir reflects
        std::chrono::steady_clock::time_point lookAt{};    // the next look at the file is due
        uint64_t envSerial = 0;                            // sNodeEnv::serial of the thread then
    };

    // The directory for a send of this thread: seen as it is while nothing
    // moved, else taken anew (under the lock). seen.dir holds it until then.
    const cAliasDirectory& current(sSeen& seen, const sNodeEnv& env)
    {
        if (seen.version != 0 && seen.version == m_version.load(std::memory_order_acquire) &&
            seen.envSerial == env.serial &&
            (seen.generation == nullptr || seen.generation->load(std::memory_order_acquire) == seen.generationSeen) &&
            coarseNow() <= seen.lookAt)
            return *seen.dir;
        std::lock_guard lock(m_mutex);
        lookLocked(false, env.runDir);
        seen.dir = m_dir;
        seen.version = m_version.load(std::memory_order_relaxed);
        seen.generation = m_generation;
        seen.generationSeen = m_seenGeneration;
        seen.lookAt = m_checked + (m_generation != nullptr ? RECHECK : POLL);
        seen.envSerial = env.serial;
        return *seen.dir;
    }

    // runDir: the node directory of the caller's environment (nodeEnv).
    std::shared_ptr<const cAliasDirectory> get(bool force, const std::string& runDir)
    {
        std::lock_guard lock(m_mutex);
        lookLocked(force, runDir);
        return m_dir;
    }

private:
    // Takes the directory anew when it changed (force: looks at the file
    // now); raises the version when anything a thread keeps moved.
    void lookLocked(bool force, const std::string& runDir)
    {
        const std::shared_ptr<const cAliasDirectory> before = m_dir;
        const std::atomic<uint64_t>* const generationBefore = m_generation;
        if (runDir != m_runDir)
        {
            // Another node directory (tests move): nothing of the old one holds.
            m_generation = nullptr;
            m_dir.reset();
            m_runDir = runDir;
            m_path = aliasDirectoryPath();
            m_version.fetch_add(1, std::memory_order_acq_rel);
        }
        const std::string& path = m_path;
        const auto now = coarseNow();
        if (m_generation == nullptr && (force || !m_dir || now - m_checked > POLL))
            m_generation = mapDirectoryGeneration(path);
        uint64_t generation = m_generation != nullptr ? m_generation->load(std::memory_order_acquire) : 0;
        const bool newer = m_generation != nullptr && generation != m_seenGeneration;
        const bool look = m_generation != nullptr ? now - m_checked > RECHECK : force || now - m_checked > POLL;
        if (newer || !m_dir || look)
        {
            m_checked = now;
            struct stat st{};
            const bool exists = ::stat(path.c_str(), &st) == 0;
            const bool changed = newer || !m_dir || exists != m_exists || st.st_ino != m_ino ||
                                 st.st_mtim.tv_nsec != m_mtime.tv_nsec || st.st_mtim.tv_sec != m_mtime.tv_sec ||
                                 st.st_size != m_size;
            if (changed && !newer && m_generation != nullptr && m_dir)
            {
                // A new file the mapped counter did not announce: the counter
                // file was made anew (a daemon started again).
                m_generation = mapDirectoryGeneration(path);
                generation = m_generation != nullptr ? m_generation->load(std::memory_order_acquire) : 0;
            }
            if (changed)
            {
                auto dir = std::make_shared<cAliasDirectory>();
                if (exists)
                    dir->load(path);
                // Each round-robin alias finds its position here from now on,
                // not by its name at every send.
                for (sAlias& alias : dir->aliases())
                    if (alias.kind == VYT_COM_ALIAS_ROUNDROBIN)
                        alias.turn = &rrCounter(alias.name);
                m_dir = std::move(dir);
                m_exists = exists;
                m_ino = st.st_ino;
                m_mtime = st.st_mtim;
                m_size = st.st_size;
                m_seenGeneration = generation;
            }
        }
        if (m_dir != before || m_generation != generationBefore)
            m_version.fetch_add(1, std::memory_order_acq_rel);
    }

    static constexpr auto POLL = std::chrono::milliseconds(50);
    static constexpr auto RECHECK = std::chrono::seconds(1);
    std::mutex m_mutex;
    std::atomic<uint64_t> m_version{1};
    std::shared_ptr<const cAliasDirectory> m_dir;
    std::chrono::steady_clock::time_point m_checked{};
    const std::atomic<uint64_t>* m_generation = nullptr;
    uint64_t m_seenGeneration = 0;
    bool m_exists = false;
    ino_t m_ino = 0;
    timespec m_mtime{};
    off_t m_size = 0;
    std::string m_runDir;
    std::string m_path;
};

cDirectoryCache& directoryCache()
{
    static cDirectoryCache* cache = new cDirectoryCache;
    return *cache;
}

struct sTarget
{
    std::string name;
    int nodeId;
    int32_t state;      // as the directory says; VYT_COM_MEMBER_RUNNING for a plain name
    sConnHint conn{};   // the connection this thread used for it last (a target of this node)
};

constexpr int MAX_ALIAS_DEPTH = 4;

// A destination as a thread resolved it last: the name as given, the targets
// it stands for with the connections used for them, and what they were
// resolved by (the directory's version, which a new directory, counter or
// node directory raises, and the node). The next send to the same name by
// the same directory takes them as they are, without resolving the alias or
// looking the connections up again. A name resolved through a round-robin
// alias, whose order changes at every send, is resolved at every send.
struct sDest
{
    char name[VYT_COM_MAX_NAME_LEN + 1] = {};
    uint64_t dirVersion = 0;   // 0: nothing kept
    int ownNode = 0;
    bool isAlias = false;
    bool turns = false;   // resolved through a round-robin alias: resolved again at every send
    std::vector<sTarget> targets;
};

// What a sending thread keeps from send to send: the directory it took last
// (which its destinations' versions name, held so that no other directory
// can come at its address) and a few destinations, by a hash of their names.
struct sSendRoom
{
    static constexpr uint32_t DESTS = 16;
    cDirectoryCache::sSeen dir;
    sDest dests[DESTS];
};

// The room lives behind a plain pointer: a thread-local object with a
// destructor is gone while static destructors of the process may still send
// (the unregistration at exit does); the thread's release frees it once and
// a later send makes a fresh one.
sSendRoom& targetRoom()
{
    [[gnu::tls_model("initial-exec")]] thread_local sSendRoom* room = nullptr;
    if (room == nullptr)
    {
        room = new sSendRoom;
        struct sRelease
        {
            sSendRoom*& room;
            ~sRelease()
            {
                delete room;
                room = nullptr;
            }
        };
        thread_local sRelease release{room};   // set up once per thread, never again once destroyed
    }
    return *room;
}

// Expands a name into the endpoints to try, in order; true when name is an
// alias of this node (ownNode). turns is set when a round-robin alias was
// walked (another send takes its members in another order).
bool resolve(const cAliasDirectory& dir, const std::string& name, int nodeId, int ownNode, int depth,
             std::vector<sTarget>& out, bool& turns)
{
    // An alias is expanded by the node that defines it: a name of the other
    // node goes there as it is.
    const sAlias* alias = depth < MAX_ALIAS_DEPTH && nodeId == ownNode ? dir.find(name) : nullptr;
    if (alias == nullptr)
    {
        out.push_back({name, nodeId, VYT_COM_MEMBER_RUNNING});
        return false;
    }
    // The members that have not left, walked in place (a send allocates no
    // list of them): the n-th of them is found by counting.
    const auto present = [](const sAliasMember& m) { return m.state != VYT_COM_MEMBER_LEFT; };
    const size_t count = static_cast<size_t>(std::count_if(alias->members.begin(), alias->members.end(), present));
    if (count == 0)
        return true;
    const auto nth = [&](size_t n) -> const sAliasMember* {
        for (const sAliasMember& m : alias->members)
            if (present(m) && n-- == 0)
                return &m;
        return nullptr;
    };
    size_t start = 0;
    if (alias->kind == VYT_COM_ALIAS_ROUNDROBIN)
    {
        turns = true;
        std::atomic<uint32_t>& turn = alias->turn != nullptr ? *alias->turn : rrCounter(alias->name);
        start = turn.fetch_add(1, std::memory_order_relaxed) % count;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const sAliasMember* m = nth((start + i) % count);
        const size_t before = out.size();
        resolve(dir, m->name, m->nodeId, ownNode, depth + 1, out, turns);
        if (out.size() == before + 1 && out.back().name == m->name)
            out.back().state = m->state;
    }
    return true;
}
} // namespace

std::shared_ptr<const cAliasDirectory> aliasDirectory(bool force) { return directoryCache().get(force, nodeEnv().runDir); }

VytResult_t sendToName(const char* dest, sWireHdr& hdr, const void* body, const tTimePoint* deadline, int64_t dueNs)
{
    if (hdr.length < 0 || (hdr.length > 0 && body == nullptr))
        return vytFail(VYT_EINVAL);
    return sendToName(dest, hdr, sBodyPieces(body, static_cast<size_t>(hdr.length)), deadline, dueNs);
}

VytResult_t sendToName(const char* dest, sWireHdr& hdr, const sBodyPieces& body, const tTimePoint* deadline, int64_t dueNs)
{
    return sendToName(nodeEnv(), dest, hdr, body, deadline, dueNs);
}

VytResult_t sendToName(const sNodeEnv& env, const char* dest, sWireHdr& hdr, const sBodyPieces& body,
                       const tTimePoint* deadline, int64_t dueNs)
{
    uint32_t hash = 0;
    const int length = copyValidName(dest, hdr.dest, hash);
    if (length < 0 || hdr.length < 0 || hdr.length > VYT_COM_MAX_MSG_LEN)
        return vytFail(VYT_EINVAL);
    // The environment and the directory are looked up once a send.
    const std::string& runDir = env.runDir;
    const int ownNode = env.nodeId;
    sSendRoom& room = targetRoom();
    const cAliasDirectory* dir = &directoryCache().current(room.dir, env);
    const uint64_t version = room.dir.version;

    std::shared_ptr<const cAliasDirectory> forced;   // the directory read again on the second pass
    for (int pass = 0; pass < 2; ++pass)
    {
        sDest& kept = room.dests[hash % sSendRoom::DESTS];
        const bool same = pass == 0 && kept.dirVersion == version && kept.ownNode == ownNode &&
                          sameName(kept.name, hdr.dest);
        if (!same || kept.turns)
        {
            // Resolved anew (a round-robin alias at every send: its members
            // are taken in another order each time).
            if (pass > 0)
            {
                forced = directoryCache().get(true, runDir);
                dir = forced.get();
            }
            const std::string full(hdr.dest, static_cast<size_t>(length));
            std::string base;
            int node = 0;
            splitNodeSuffix(full, base, node);
            if (node == 0)
                node = ownNode;
            kept.targets.clear();
            bool turns = false;
            kept.isAlias = resolve(*dir, base, node, ownNode, 0, kept.targets, turns);
            std::memcpy(kept.name, hdr.dest, sizeof kept.name);
            kept.ownNode = ownNode;
            kept.turns = turns;
            // Kept only by the directory the thread holds, not one read since.
            kept.dirVersion = pass == 0 ? version : 0;
        }
        const bool isAlias = kept.isAlias;
        int lastErr = isAlias ? VYT_EUNAVAIL : VYT_ENOTARGET;
        bool linkSeenDown = false;   // perhaps only in a directory read before the link came up
        for (sTarget& t : kept.targets)
        {
            int err = 0;
            if (t.nodeId != ownNode)
            {
                // The other node of the pair is reached through this node's
                // daemon, which carries the message over the pair link. It is
                // unavailable while the link is down, when the directory says
                // the member does not run there, and for a message that came
                // over the link (never sent back).
                if (!dir->partnerUp() || dir->partnerNode() != t.nodeId || t.state != VYT_COM_MEMBER_RUNNING ||
                    (hdr.flags & WIRE_FLAG_FROM_PARTNER) != 0)
                {
                    linkSeenDown = linkSeenDown || !dir->partnerUp() || t.state != VYT_COM_MEMBER_RUNNING;
                    lastErr = VYT_EUNAVAIL;
                    if (!isAlias)
                        break;
                    continue;
                }
                sWireHdr fwd = hdr;
                const std::string qualified = t.name + "@" + std::to_string(t.nodeId);
                std::memset(fwd.dest, 0, sizeof fwd.dest);
                std::strncpy(fwd.dest, qualified.c_str(), sizeof fwd.dest - 1);
                err = connCache().send(runDir, vyt::nm::DAEMON_NAME, fwd, body, deadline);
                if (err == VYT_ENOTARGET)
                    err = VYT_EUNAVAIL;   // no daemon: no link
            }
            else
                // A plain name may wait for its receiver's wake-up (dueNs);
                // a member of an alias is due at once.
                err = connCache().send(runDir, t.name, hdr, body, deadline, isAlias ? 0 : dueNs, &t.conn);
            if (err == 0)
                return VytSuccess;
            if (!isAlias || (err != VYT_ENOTARGET && err != VYT_EUNAVAIL))
            {
                lastErr = err;
                break;
            }
            lastErr = VYT_EUNAVAIL;   // this member is gone: try the next one
        }
        // An unknown name may be an alias the directory gained since it was
        // read; a member of the other node may be reachable by now.
        if ((lastErr != VYT_ENOTARGET || isAlias) && !(linkSeenDown && pass == 0))
            return vytFail(lastErr);
    }
    return vytFail(VYT_ENOTARGET);
}

bool receiverSeenOpen(const char* name)
{
    const auto conn = connCache().find(name);
    if (!conn)
        return false;
    std::lock_guard guard(conn->lock);
    return conn->live.state() == cLiveView::OPEN;
}

int receiverBell(const char* name)
{
    const auto conn = connCache().find(name);
    if (!conn)
        return -1;
    std::lock_guard guard(conn->lock);
    return conn->live.bell();
}

int64_t receiverWakesBy(const char* name)
{
    const auto conn = connCache().find(name);
    if (!conn)
        return -1;
    std::lock_guard guard(conn->lock);
    return conn->ring.ready() ? conn->ring.sleeperWakesBy() : -1;
}

bool receiverTookAll(const char* name)
{
    const auto conn = connCache().find(name);
    if (!conn)
        return false;
    std::lock_guard guard(conn->lock);
    return conn->ring.allTaken();
}

int sendToDaemon(const sWireHdr& hdr, const void* body)
{
    return connCache().send(nodeEnv().runDir, vyt::nm::DAEMON_NAME, hdr, sBodyPieces(body, static_cast<size_t>(hdr.length)));
}
} // namespace vyt::com
