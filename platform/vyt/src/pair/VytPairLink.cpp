#include "VytPairLink.h"

#include "VytPairAuth.h"

#include "../com/VytComPair.h"
#include "../nm/VytNmCtl.h"
#include "VytCtx.h"
#include "VytEvt.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vyt::pair
{
namespace
{
constexpr auto HANDSHAKE_TIME = std::chrono::seconds(5);
constexpr auto BEAT_INTERVAL = std::chrono::seconds(1);
constexpr auto SILENCE_LIMIT = std::chrono::seconds(5);
// A stop of this process this long may have made the partner declare the
// link silent: it counts from the last frame it received, which this node
// sent up to a beat interval (and a turn of a busy machine) before it stopped.
constexpr auto STALL_LIMIT = SILENCE_LIMIT - 2 * BEAT_INTERVAL;
constexpr auto REPLICATE_INTERVAL = std::chrono::milliseconds(20);
// The longest a turn of the link thread queues resent records, and applies
// the partner's frames: well below the stall limit on any machine.
constexpr auto TURN_SLICE = std::chrono::milliseconds(20);
// A resend queues no more while this much waits for the socket.
constexpr size_t RESEND_BUFFERED = size_t{1} << 20;
constexpr auto MAX_BACKOFF = std::chrono::milliseconds(5000);
constexpr size_t MAX_PENDING = 8;              // connections still in their handshake
constexpr size_t HELLO_LEN = 4 + 2 + 2 + 8 + NONCE_LEN;
// Of the precedence: the uptime in 10 ms steps below (497 days, then it
// stays there), the take-over stamp above (wall-clock seconds).
constexpr uint64_t UPTIME_BITS = 32;

uint64_t nowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string_view view(const tNonce& n) { return {reinterpret_cast<const char*>(n.data()), n.size()}; }

std::string describe(const sockaddr_storage& sa)
{
    char host[NI_MAXHOST] = "?", port[NI_MAXSERV] = "?";
    ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + port;
}

bool resolveAddr(const std::string& text, bool passive, sockaddr_storage& out, socklen_t& len)
{
    std::string host;
    uint16_t port = 0;
    if (!splitHostPort(text, host, port))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host == "*" ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 ||
        res == nullptr)
        return false;
    std::memcpy(&out, res->ai_addr, res->ai_addrlen);
    len = res->ai_addrlen;
    ::freeaddrinfo(res);
    return true;
}

std::string fixedText(const char* p, size_t n) { return std::string(p, ::strnlen(p, n)); }
} // namespace

struct cPairLink::sConn
{
    enum eState
    {
        CONNECTING,   // outbound, connect in progress
        WAIT_ACK,     // outbound, HELLO sent
        WAIT_HELLO,   // inbound, nothing heard yet
        WAIT_PROOF,   // inbound, HELLO_ACK sent
        UP,
    };
    int fd = -1;
    bool outbound = false;
    eState state = WAIT_HELLO;
    std::string peer;
    cFrameReader reader = [] {
        cFrameReader r;
        r.setLimit(MAX_HANDSHAKE_PAYLOAD);
        return r;
    }();
    std::string out;
    size_t outPos = 0;
    tNonce myNonce{}, peerNonce{};
    uint64_t myUptime = 0, peerUptime = 0;
    uint64_t myTakeOvers = 0;   // this node's take-overs when its hello was made
    int peerNode = 0;
    tKey sendKey{}, recvKey{};
    uint64_t sendSeq = 0, recvSeq = 0;
    tClock::time_point deadline{};   // of the handshake
    tClock::time_point lastRecv{}, lastSend{};
    tClock::time_point lastProgress{};   // last time the socket took bytes, or had nothing waiting
    bool authority = false;
    bool dead = false;
    bool backlog = false;   // whole frames read and not yet handled (the turn's time ran out)
    // Confirmation of replicated changes: frames of records sent and
    // received on this link, and for what was sent the queue position each
    // count covers (oldest first) until the partner acknowledges it.
    uint64_t replSent = 0, replRecv = 0, replAcked = 0;
    bool ackDue = false;
    std::deque<std::pair<uint64_t, uint64_t>> unconfirmed;
    // Deletes sent on this link whose tombstones go once the partner has
    // acknowledged them: the frame count, the key, the delete's version.
    struct sTombSent
    {
        uint64_t seq;
        std::string key;
        uint64_t version;
    };
    std::deque<sTombSent> tombsSent;
    // Record frames sent on this link whose writers wait: the frame's
    // number and the queue position of one writer (oldest first), until
    // the partner acknowledges the frame or refuses it.
    std::deque<std::pair<uint64_t, uint64_t>> sentAt;
    // Records the partner refused since it last stored one, and the frame
    // of the last of them.
    uint64_t refusedCount = 0, lastRefused = 0;
};

cPairLink::cPairLink() = default;

void cPairLink::raiseEpoch()
{
    // The wall clock, so that the two nodes' stamps compare whatever either
    // daemon did before (a restarted one has taken nothing over: 0). Never
    // above the clock: a stamp run ahead would win against a partner that
    // took over later. A take-over in the same second as the last leaves
    // the stamp as it is; the count says that one happened.
    const auto now = static_cast<uint64_t>(::time(nullptr)) & 0xFFFFFFFFu;
    uint64_t was = m_epoch.load();
    while (!m_epoch.compare_exchange_weak(was, std::max(now, was)))
    {
    }
    m_takeOvers.fetch_add(1);
}

bool cPairLink::epochMoved(const sConn& c) const { return c.myTakeOvers != m_takeOvers.load(); }

uint64_t cPairLink::precedence() const
{
    const uint64_t uptime = std::min<uint64_t>((nowMs() - m_startMs) / 10, (uint64_t{1} << UPTIME_BITS) - 1);
    return (m_epoch.load() << UPTIME_BITS) | uptime;
}

bool cPairLink::holdOwnTimers()
{
    const uint64_t now = nowMs();
    const auto limit = static_cast<uint64_t>(std::chrono::milliseconds(SILENCE_LIMIT).count());
    // The link thread runs at least every 20 ms: when it has not run for the
    // stall limit, this process was stopped and the partner may have taken over.
    if (m_up.load() && now - m_aliveMs.load() > static_cast<uint64_t>(std::chrono::milliseconds(STALL_LIMIT).count()))
        return true;
    if (m_stalledAt.load() == 0)
        return false;
    // Held until the partner has said which timers it took (or, when it does
    // not come back, for twice the silence limit).
    if (now - m_stalledAt.load() > 2 * limit)
    {
        m_stalledAt.store(0);
        say("the partner did not come back after this node was stalled: its own timers run again");
        return false;
    }
    return true;
}

bool cPairLink::isUp() const
{
    const auto limit = static_cast<uint64_t>(std::chrono::milliseconds(STALL_LIMIT).count());
    return m_up.load() && nowMs() - m_aliveMs.load() <= limit;
}

void cPairLink::stallSettled() { m_stalledAt.store(0); }
cPairLink::~cPairLink() { stop(); }

void cPairLink::say(const std::string& text)
{
    if (m_cfg.log)
        m_cfg.log("pair: " + text);
}

bool cPairLink::start(const sPairConfig& config)
{
    m_cfg = config;
    m_startMs = nowMs();
    m_aliveMs.store(m_startMs);
    if (m_cfg.secret.size() < 16)
    {
        say("no shared secret of at least 16 characters: the pair link is off");
        return false;
    }
    if (!m_index.open(m_cfg.runDir + "/pair.index"))
        say("cannot keep the replica index in " + m_cfg.runDir + "/pair.index; it lives in memory only");
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    openBell();
    vyt::ctx::replicationLinkUp(false);   // what a killed daemon left says nothing now
    if (!m_cfg.listen.empty())
    {
        openListener();
        if (m_listenFd < 0)
            return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void cPairLink::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop.store(true);
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    for (auto& c : m_conns)
        if (c->fd >= 0)
            ::close(c->fd);
    m_conns.clear();
    m_active = nullptr;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    ::close(m_wakeFd);
    m_listenFd = m_wakeFd = -1;
    if (m_bellFd >= 0)
        ::close(m_bellFd);
    m_bellFd = -1;
}

void cPairLink::openBell()
{
    const std::string path = vyt::ctx::replicationBellPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    m_bellFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The node's user and group may ring (as they may write the store).
    if (m_bellFd >= 0 && (::bind(m_bellFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                          ::chmod(path.c_str(), 0660) != 0))
    {
        ::close(m_bellFd);
        m_bellFd = -1;
    }
    if (m_bellFd < 0)
        say("no bell socket " + path + ": replicated puts wait up to 20 ms longer for the partner");
}

void cPairLink::confirmSent(sConn& c, uint64_t upTo)
{
    // Changes lost in an overflow reach the partner only with the resend's
    // records: until its last frame no later position is confirmed either.
    if (m_resend.active && m_resend.heldUpTo != 0)
    {
        m_resend.heldUpTo = std::max(m_resend.heldUpTo, upTo);
        return;
    }
    if (c.replSent <= c.replAcked && c.unconfirmed.empty())
        vyt::ctx::confirmReplication(upTo);   // nothing of it is still on the way
    else
        c.unconfirmed.emplace_back(c.replSent, upTo);
}

void cPairLink::noteSent(sConn& c, const std::vector<uint64_t>& positions)
{
    for (const uint64_t position : positions)
        if (position != 0)
            c.sentAt.emplace_back(c.replSent, position);
}

void cPairLink::frameRefused(sConn& c, uint64_t frame, uint32_t error, int type, const std::string& name)
{
    // Refusals come in the order of the frames: what is older was applied.
    while (!c.sentAt.empty() && c.sentAt.front().first <= frame)
    {
        if (c.sentAt.front().first == frame && !vyt::ctx::refuseReplication(c.sentAt.front().second))
            say("the store cannot be locked: a writer of a record the partner refused may be answered as confirmed");
        c.sentAt.pop_front();
    }
    // A refused delete keeps its tombstone (the acknowledgement that
    // counts the frame does not take it): the next link-up sends it again.
    // A refused record stays this node's own (the index says so): the next
    // link-up sends it again, and so does its next put.
    std::erase_if(c.tombsSent, [frame](const sConn::sTombSent& t) { return t.seq == frame; });
    if (c.refusedCount++ == 0)
        say("the partner could not store a record of type " + std::to_string(type) + " (" +
            std::to_string(name.size()) + "-byte name, error " + std::to_string(error) +
            "): its writer is answered with an error; further refusals are counted until the partner stores "
            "again");
    c.lastRefused = frame;
}

void cPairLink::noteUnconfirmed(int64_t since)
{
    if ((since != 0) == (m_unconfirmedSince != 0))
        return;
    std::string faulty = "pair link";
    faulty += '\0';
    faulty += "node " + std::to_string(partnerNode());
    faulty += '\0';
    faulty += "replication";
    faulty += '\0';
    // The episode ends with a confirmation, or with the link (then what was
    // put meanwhile goes in the resend when the link comes back).
    const std::string text =
        since != 0 ? "the partner node has not confirmed replicated records for 6 s: puts go on unconfirmed "
                     "(the records are on this node; the partner may not hold their copies)"
        : m_up.load() ? "the partner node confirms replicated records again"
                      : "the pair link is down: records put while they were unconfirmed go to the partner when it "
                        "is back";
    say(text);
    VytEvtSendEventExt(217, 3, faulty.c_str(), "%s", text.c_str());
    m_unconfirmedSince = since;
}

void cPairLink::openListener()
{
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (!resolveAddr(m_cfg.listen, true, sa, len))
    {
        say("listen address " + m_cfg.listen + " is not host:port");
        return;
    }
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, 16) != 0)
    {
        say("cannot listen on " + m_cfg.listen + ": " + std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    sockaddr_storage bound{};
    socklen_t blen = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
    m_listenPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                      : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    m_listenFd = fd;
    // Written beside and renamed, so a reader never sees half a number.
    const std::string path = m_cfg.runDir + "/pair.port";
    const std::string tmp = path + ".tmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0)
    {
        const std::string text = std::to_string(m_listenPort) + "\n";
        (void)!::write(out, text.data(), text.size());
        ::close(out);
        ::rename(tmp.c_str(), path.c_str());
    }
    say("listening on " + describe(bound));
}

// ---- main thread side ------------------------------------------------------

bool cPairLink::enqueue(uint16_t type, std::string payload)
{
    if (!m_up.load())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_outQueue.emplace_back(type, std::move(payload));
    }
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    return true;
}

bool cPairLink::sendMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info, const std::string& destOnPartner)
{
    if (msg.length < 0 || msg.length > VYT_COM_MAX_MSG_LEN || destOnPartner.empty() || destOnPartner.size() > 63)
        return false;
    cWriter w;
    w.u32(static_cast<uint32_t>(msg.type));
    w.u32(static_cast<uint32_t>(msg.version));
    w.u32(static_cast<uint32_t>(info.sendMode));
    w.u32(info.replyExpected ? 1 : 0);
    w.u32(info.replySlot);
    w.u32(static_cast<uint32_t>(info.senderPid));
    w.u64(info.requestId);
    w.text8(fixedText(info.senderName, sizeof info.senderName));
    w.text8(destOnPartner);
    w.bytes(msg.data, static_cast<size_t>(msg.length));
    return enqueue(FRAME_MSG, std::move(w.out()));
}

bool cPairLink::sendReply(const VytComMsg_t& msg, const VytComMsgInfo_t& info)
{
    if (msg.length < 0 || msg.length > VYT_COM_MAX_MSG_LEN)
        return false;
    cWriter w;
    w.u32(static_cast<uint32_t>(info.sendMode));   // the requester's pid (VytComReply puts it there)
    w.u32(info.replySlot);
    w.u64(info.requestId);
    w.u32(static_cast<uint32_t>(msg.type));
    w.u32(static_cast<uint32_t>(msg.version));
    w.bytes(msg.data, static_cast<size_t>(msg.length));
    return enqueue(FRAME_REPLY, std::move(w.out()));
}

bool cPairLink::sendProcess(const std::string& name, int32_t state)
{
    cWriter w;
    w.u8(static_cast<uint8_t>(state));
    w.text8(name);
    return enqueue(FRAME_PROC, std::move(w.out()));
}

bool cPairLink::sendRoles(const std::string& alias, const std::string& primary, const std::string& secondary)
{
    cWriter w;
    w.text8(alias);
    w.text8(primary);
    w.text8(secondary);
    return enqueue(FRAME_ROLES, std::move(w.out()));
}

// A timer: id 8 bytes | receiver text8 | kind u32 | option u32 | duration ms u32 |
// remaining ms u64 | user data 20 bytes. A removal: id 8 bytes.
bool cPairLink::sendTimerAdd(const vyt::tm::sTmMirrorTimer& timer)
{
    const size_t len = ::strnlen(timer.m_receiver, sizeof timer.m_receiver);
    if (len == 0 || len >= sizeof timer.m_receiver || timer.m_remainingMs < 0)
        return false;
    cWriter w;
    w.bytes(timer.m_id.m_bytes, sizeof timer.m_id.m_bytes);
    w.text8(std::string_view(timer.m_receiver, len));
    w.u32(static_cast<uint32_t>(timer.m_kind));
    w.u32(static_cast<uint32_t>(timer.m_option));
    w.u32(static_cast<uint32_t>(timer.m_durationMs));
    w.u64(static_cast<uint64_t>(timer.m_remainingMs));
    w.bytes(timer.m_userData, sizeof timer.m_userData);
    return enqueue(FRAME_TMADD, std::move(w.out()));
}

bool cPairLink::sendTimerDel(const VytTmTimerId& id)
{
    cWriter w;
    w.bytes(id.m_bytes, sizeof id.m_bytes);
    return enqueue(FRAME_TMDEL, std::move(w.out()));
}

// ---- link thread -------------------------------------------------------------

void cPairLink::notifyDaemon(int32_t type, const void* body, int32_t length)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
    if (VytComSendMessage(vyt::nm::DAEMON_NAME, &msg, 2) != VytSuccess)
        say("cannot tell the daemon (errno " + std::to_string(VytErrno) + ")");
}

void cPairLink::run()
{
    m_nextConnect = tClock::now();
    while (!m_stop.load())
    {
        if (m_cfg.onTurn)
            m_cfg.onTurn();
        const auto now = tClock::now();
        noteTurn();
        noteUnconfirmed(vyt::ctx::replicationTurn());
        connectOut(now);
        // Handshakes that take too long, links that went silent, beats.
        for (auto& c : m_conns)
        {
            if (c->dead)
                continue;
            if (c->state != sConn::UP && now > c->deadline)
                closeConn(*c, "handshake not finished in time");
            // Frames read and not yet handled say the partner was not silent:
            // what it sent since waits behind them.
            else if (c->state == sConn::UP && !c->backlog && now - c->lastRecv > SILENCE_LIMIT)
                closeConn(*c, "partner silent for 5 s");
            else if (c->state == sConn::UP && c->outPos < c->out.size() && now - c->lastProgress > SILENCE_LIMIT)
                closeConn(*c, "the partner has taken nothing for 5 s (" + std::to_string(c->out.size() - c->outPos) +
                                  " bytes waiting)");
            else if (c->state == sConn::UP && now - c->lastSend >= BEAT_INTERVAL)
                queueAuthed(*c, FRAME_BEAT, "");
        }
        std::erase_if(m_conns, [](const auto& c) { return c->dead; });
        if (now >= m_nextReplicate)
        {
            replicate(m_active != nullptr);
            m_nextReplicate = now + REPLICATE_INTERVAL;
        }
        if (m_resend.active && m_active != nullptr)
            resendSlice();
        flushQueue();

        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_bellFd, POLLIN, 0});   // ignored by poll when -1
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        const size_t first = fds.size();
        for (auto& c : m_conns)
        {
            short ev = POLLIN;
            if (c->state == sConn::CONNECTING || c->outPos < c->out.size())
                ev |= POLLOUT;
            fds.push_back({c->fd, ev, 0});
        }
        int timeout = static_cast<int>(REPLICATE_INTERVAL.count());
        // Woken for the next attempt to reach the partner when it is due;
        // while one is under way its socket or its handshake's deadline
        // ends it (a due attempt that cannot be made would otherwise have
        // the thread poll without waiting until then).
        if (m_active == nullptr && !m_cfg.partner.empty() && !attemptUnderWay())
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(m_nextConnect - tClock::now()).count(), 0, timeout));
        // More to do at once: frames read and not yet handled, or a resend
        // whose next slice the socket has room for.
        const bool more =
            std::any_of(m_conns.begin(), m_conns.end(), [](const auto& c) { return !c->dead && c->backlog; }) ||
            (m_resend.active && m_active != nullptr && m_active->out.size() - m_active->outPos < RESEND_BUFFERED);
        if (more)
            timeout = 0;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        noteTurn();   // before anything that came meanwhile is looked at
        if (ready < 0 && errno != EINTR)
            continue;
        if (fds[0].revents != 0)
        {
            uint64_t v;
            while (::read(m_wakeFd, &v, sizeof v) > 0)
            {
            }
        }
        if (fds[1].revents != 0)
        {
            // A put waits for the partner: its change goes now.
            char ring[64];
            while (::recv(m_bellFd, ring, sizeof ring, MSG_DONTWAIT) > 0)
            {
            }
            noteUnconfirmed(vyt::ctx::replicationTurn());
            replicate(m_active != nullptr);
            if (m_active != nullptr && m_active->outPos < m_active->out.size())
                onWritable(*m_active);
        }
        if (m_listenFd >= 0 && fds[2].revents != 0)
            acceptAll();
        // m_conns may have grown in acceptAll: walk only those that were polled.
        const size_t polled = fds.size() - first;
        for (size_t i = 0; i < polled && i < m_conns.size(); ++i)
        {
            sConn& c = *m_conns[i];
            const short rev = fds[first + i].revents;
            if (c.dead || (rev == 0 && !c.backlog))
                continue;
            if ((rev & POLLOUT) != 0)
                onWritable(c);
            if (!c.dead && ((rev & (POLLIN | POLLHUP | POLLERR)) != 0 || c.backlog))
                onReadable(c);
            if (!c.dead && c.ackDue)
            {
                // What came is applied: the partner's waiting puts may return.
                cWriter w;
                w.u64(c.replRecv);
                queueAuthed(c, FRAME_ACK, w.out());
                c.ackDue = false;
                onWritable(c);
            }
        }
    }
    vyt::ctx::replicationLinkUp(false);
    for (auto& c : m_conns)
        if (!c->dead && c->state == sConn::UP)
            onWritable(*c);   // what is queued goes out if the socket takes it now
}

// A gap longer than the stall limit between two turns of this thread (it
// runs at least every 20 ms) means this process was stopped (SIGSTOP, a
// stalled machine): the partner may have declared this node gone, adopted its
// timers and taken its roles. The link is dropped and made afresh, and the
// daemon holds its own timers until the partner says which it took.
void cPairLink::noteTurn()
{
    const uint64_t ms = nowMs();
    const uint64_t gap = ms - m_aliveMs.load();
    if (gap > static_cast<uint64_t>(std::chrono::milliseconds(STALL_LIMIT).count()) && m_up.load())
    {
        m_stalledAt.store(ms);
        m_stallNotice = true;
        if (m_active != nullptr)
            closeConn(*m_active, "this node was stalled for " + std::to_string(gap) + " ms");
    }
    m_aliveMs.store(ms);
}

bool cPairLink::attemptUnderWay() const
{
    return std::any_of(m_conns.begin(), m_conns.end(), [](const auto& c) { return c->outbound && !c->dead; });
}

void cPairLink::connectOut(tClock::time_point now)
{
    if (m_cfg.partner.empty() || m_active != nullptr || now < m_nextConnect || attemptUnderWay())
        return;   // one attempt at a time
    m_nextConnect = now + m_backoff;
    m_backoff = std::min(m_backoff * 2, MAX_BACKOFF);
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (!resolveAddr(m_cfg.partner, false, sa, len))
    {
        say("partner address " + m_cfg.partner + " cannot be resolved");
        return;
    }
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<sConn>();
    c->fd = fd;
    c->outbound = true;
    c->peer = describe(sa);
    c->deadline = now + HANDSHAKE_TIME;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 && errno != EINPROGRESS)
    {
        ::close(fd);
        return;
    }
    c->state = sConn::CONNECTING;
    m_conns.push_back(std::move(c));
}

void cPairLink::acceptAll()
{
    for (;;)
    {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        size_t pending = 0;
        for (const auto& c : m_conns)
            pending += (!c->dead && c->state != sConn::UP) ? 1 : 0;
        if (pending >= MAX_PENDING)
        {
            say("connection from " + describe(sa) + " refused: too many handshakes at once");
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<sConn>();
        c->fd = fd;
        c->peer = describe(sa);
        c->state = sConn::WAIT_HELLO;
        c->deadline = tClock::now() + HANDSHAKE_TIME;
        say("connection from " + c->peer);
        m_conns.push_back(std::move(c));
    }
}

namespace
{
// The host of a "host:port" or "[v6]:port" text, as it stands when it has no port.
std::string hostOf(const std::string& peer)
{
    const std::size_t colon = peer.rfind(':');
    if (colon == std::string::npos || (peer.find(':') != colon && peer.front() != '['))
        return peer;
    std::string host = peer.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// The faulty object of the pair link's alarm: "pair link", the partner node, its address.
std::string linkObject(const std::string& node, const std::string& address)
{
    std::string object = "pair link";
    object += '\0';
    object += node;
    object += '\0';
    object += address;
    object += '\0';
    return object;
}
} // namespace

void cPairLink::secretRefused(const sConn& c, const std::string& why)
{
    const std::string node = c.peerNode == 1 || c.peerNode == 2 ? "node " + std::to_string(c.peerNode) : "partner";
    const std::string text = "pair link to " + node + " (" + c.peer + ") refused: " + why +
                             "; this node works alone until the two nodes' shared secrets agree";
    if (!m_secretSaid)
        std::fprintf(stderr, "vytnode: %s\n", text.c_str());
    m_secretSaid = true;
    // Loss of communication, raised again (refreshed) on every refusal while
    // it lasts: one alarm for the one partner, whichever connection (and
    // ephemeral port) the refusal came on.
    const std::string partner = m_cfg.partner.empty() ? hostOf(c.peer) : m_cfg.partner;
    VytEvtSendEventExt(217, 2, linkObject("node " + std::to_string(partnerNode()), partner).c_str(), "%s",
                       text.c_str());
    m_secretAlarm = true;
}

void cPairLink::secretAgreed()
{
    if (!m_secretAlarm)
        return;
    VytEvtSendEventExt(217, 4, linkObject("*", "*").c_str(), "%s", "pair link up: the shared secrets agree");
    m_secretAlarm = false;
}

void cPairLink::closeConn(sConn& c, std::string why)
{
    if (c.dead)
        return;
    // The partner ended the handshake after this node's proof: it found the
    // proof wrong, so the two secrets differ (its own log says so too).
    if (c.state == sConn::WAIT_PROOF && why == "connection ended")
        secretRefused(c, "the partner ended the handshake after this node's proof (are the shared secrets the same?)");
    c.dead = true;
    ::close(c.fd);
    c.fd = -1;
    if (&c == m_active)
    {
        // A stop that came after this turn's look at the clock (noteTurn)
        // ends the link here, as the partner's close or a failed send seen
        // on waking: it is still the stall, and the roles stay held.
        const uint64_t ms = nowMs();
        if (!m_stallNotice && ms - m_aliveMs.load() > static_cast<uint64_t>(std::chrono::milliseconds(STALL_LIMIT).count()))
        {
            m_stalledAt.store(ms);
            m_stallNotice = true;
            why += " after this node was stalled for " + std::to_string(ms - m_aliveMs.load()) + " ms";
        }
        m_active = nullptr;
        m_up.store(false);
        dropResend();
        vyt::ctx::replicationLinkUp(false);   // waiting puts return: the partner is gone
        {
            std::lock_guard lock(m_mutex);
            m_outQueue.clear();
        }
        say("link to node " + std::to_string(c.peerNode) + " (" + c.peer + ") down: " + why);
        const sPairLinkEvent ev{0, 0, m_stallNotice ? 1 : 0};
        m_stallNotice = false;
        notifyDaemon(PAIR_EVT_LINK, &ev, sizeof ev);
        m_nextConnect = tClock::now() + m_backoff;
    }
    else if (c.outbound && c.state == sConn::CONNECTING)
        ;   // the partner is not there (yet): tried again after the back-off, quietly
    else
        say("connection " + std::string(c.outbound ? "to " : "from ") + c.peer + " closed: " + why);
}

void cPairLink::queueRaw(sConn& c, uint16_t type, const std::string& payload)
{
    if (c.outPos == c.out.size())
        c.lastProgress = tClock::now();   // the wait for the socket starts now
    c.out += frameHeader(type, static_cast<uint32_t>(payload.size()));
    c.out += payload;
    c.lastSend = tClock::now();
}

void cPairLink::queueAuthed(sConn& c, uint16_t type, const std::string& payload)
{
    const std::string header = frameHeader(type, static_cast<uint32_t>(payload.size()));
    cWriter seq;
    seq.u64(c.sendSeq++);
    const tMac mac = hmac({reinterpret_cast<const char*>(c.sendKey.data()), c.sendKey.size()},
                          {seq.out(), header, payload});
    if (c.outPos == c.out.size())
        c.lastProgress = tClock::now();   // the wait for the socket starts now
    c.out += header;
    c.out += payload;
    c.out += view(mac);
    c.lastSend = tClock::now();
}

void cPairLink::flushQueue()
{
    std::deque<std::pair<uint16_t, std::string>> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_outQueue);
    }
    if (m_active == nullptr)
        return;
    for (auto& [type, payload] : items)
        queueAuthed(*m_active, type, payload);
    if (m_active->outPos < m_active->out.size())
        onWritable(*m_active);
}

void cPairLink::onWritable(sConn& c)
{
    if (c.state == sConn::CONNECTING)
    {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0)
        {
            closeConn(c, std::strerror(err));
            return;
        }
        // Connected: say who we are and challenge the acceptor.
        c.state = sConn::WAIT_ACK;
        c.myTakeOvers = m_takeOvers.load();
        c.myUptime = precedence();
        randomBytes(c.myNonce.data(), c.myNonce.size());
        cWriter w;
        w.u32(PAIR_MAGIC);
        w.u16(PAIR_VERSION);
        w.u16(static_cast<uint16_t>(m_cfg.nodeId));
        w.u64(c.myUptime);
        w.bytes(c.myNonce.data(), c.myNonce.size());
        queueRaw(c, FRAME_HELLO, w.out());
    }
    if (c.outPos == c.out.size())
        c.lastProgress = tClock::now();
    while (c.outPos < c.out.size())
    {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno != EAGAIN && errno != EINTR)
                closeConn(c, std::string("send failed: ") + std::strerror(errno));
            break;
        }
        c.outPos += static_cast<size_t>(n);
        c.lastProgress = tClock::now();
    }
    if (c.outPos == c.out.size())
    {
        c.out.clear();
        c.outPos = 0;
    }
    else if (c.outPos > (1u << 20))
    {
        c.out.erase(0, c.outPos);
        c.outPos = 0;
    }
}

void cPairLink::onReadable(sConn& c)
{
    // The partner's frames are handled for a turn's slice at most: a burst
    // of them (its resend) is taken over several turns, between which this
    // thread beats and marks itself alive. What was read and not handled
    // waits in the reader; the socket is read again once it is done.
    const auto until = tClock::now() + TURN_SLICE;
    if (c.backlog && !takeFrames(c, until))
        return;
    char buf[65536];
    for (int rounds = 0; rounds < 64 && !c.dead; ++rounds)
    {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0)
        {
            const size_t pending = c.reader.pending();
            closeConn(c, pending > 0 ? "truncated frame (" + std::to_string(pending) +
                                           " bytes of a frame when the connection ended; not applied)"
                                     : std::string("connection ended"));
            return;
        }
        c.reader.append(buf, static_cast<size_t>(n));
        c.lastRecv = tClock::now();
        if (!takeFrames(c, until))
            return;
    }
}

bool cPairLink::takeFrames(sConn& c, tClock::time_point until)
{
    c.backlog = false;
    while (!c.dead)
    {
        uint16_t type = 0;
        std::string header, payload;
        tMac mac{};
        const auto r = c.reader.next(type, header, payload, mac);
        if (r == cFrameReader::NEED_MORE)
            return true;
        if (r == cFrameReader::OVERSIZED)
        {
            closeConn(c, "refused: frame length above " +
                             std::to_string(c.state == sConn::UP ? MAX_PAYLOAD : MAX_HANDSHAKE_PAYLOAD) + " bytes");
            return false;
        }
        if (r == cFrameReader::BAD_HEADER)
        {
            closeConn(c, "refused: malformed frame header");
            return false;
        }
        if (!handleFrame(c, type, header, payload, mac))
            return false;
        if (tClock::now() >= until)
        {
            c.backlog = !c.dead;
            return false;
        }
    }
    return false;
}

bool cPairLink::handleFrame(sConn& c, uint16_t type, const std::string& header, const std::string& payload,
                            const tMac& mac)
{
    if (c.state != sConn::UP)
        return handshakeFrame(c, type, payload);
    cWriter seq;
    seq.u64(c.recvSeq);
    const tMac want = hmac({reinterpret_cast<const char*>(c.recvKey.data()), c.recvKey.size()},
                           {seq.out(), header, payload});
    if (!macEqual(want.data(), mac.data()))
    {
        closeConn(c, "refused: frame with a wrong mac (altered, replayed or injected)");
        return false;
    }
    ++c.recvSeq;
    if (&c != m_active)
        return true;   // a second authenticated link that lost to the first: ignored until closed
    return linkFrame(c, type, payload);
}

bool cPairLink::handshakeFrame(sConn& c, uint16_t type, const std::string& payload)
{
    const std::string secret = m_cfg.secret;
    auto readHello = [&](cReader& r) {
        const uint32_t magic = r.u32();
        const uint16_t version = r.u16();
        c.peerNode = r.u16();
        c.peerUptime = r.u64();
        r.bytes(c.peerNonce.data(), c.peerNonce.size());
        if (!r.ok() || magic != PAIR_MAGIC)
            return std::string("not a pair link hello");
        if (version != PAIR_VERSION)
            return "protocol version " + std::to_string(version) + " not spoken";
        if (c.peerNode != 3 - m_cfg.nodeId)
            return "the peer says it is node " + std::to_string(c.peerNode) + ", the partner is node " +
                   std::to_string(3 - m_cfg.nodeId);
        return std::string();
    };
    if (c.state == sConn::WAIT_HELLO && type == FRAME_HELLO && payload.size() == HELLO_LEN)
    {
        cReader r(payload.data(), payload.size());
        if (const std::string bad = readHello(r); !bad.empty())
        {
            closeConn(c, "refused: " + bad);
            return false;
        }
        c.myTakeOvers = m_takeOvers.load();
        c.myUptime = precedence();
        randomBytes(c.myNonce.data(), c.myNonce.size());
        const tMac proof = pairProofs(secret, c.peerNonce, c.myNonce, c.peerNode, m_cfg.nodeId).acceptor;
        cWriter w;
        w.u32(PAIR_MAGIC);
        w.u16(PAIR_VERSION);
        w.u16(static_cast<uint16_t>(m_cfg.nodeId));
        w.u64(c.myUptime);
        w.bytes(c.myNonce.data(), c.myNonce.size());
        w.bytes(proof.data(), proof.size());
        queueRaw(c, FRAME_HELLO_ACK, w.out());
        c.state = sConn::WAIT_PROOF;
        onWritable(c);
        return !c.dead;
    }
    if (c.state == sConn::WAIT_ACK && type == FRAME_HELLO_ACK && payload.size() == HELLO_LEN + MAC_LEN)
    {
        cReader r(payload.data(), payload.size());
        if (const std::string bad = readHello(r); !bad.empty())
        {
            closeConn(c, "refused: " + bad);
            return false;
        }
        tMac proof{};
        r.bytes(proof.data(), proof.size());
        const sPairProofs p = pairProofs(secret, c.myNonce, c.peerNonce, m_cfg.nodeId, c.peerNode);
        if (!macEqual(p.acceptor.data(), proof.data()))
        {
            secretRefused(c, "authentication failed (the peer does not know this node's shared secret)");
            closeConn(c, "refused: authentication failed (the peer does not know the shared secret)");
            return false;
        }
        // The hello said the epoch this node had then: when it took roles
        // over since (the hello waited at a stalled partner), the partner
        // would decide on an old epoch and take the roles back. The link is
        // made afresh with the epoch as it is now.
        if (epochMoved(c))
        {
            closeConn(c, "this node took roles over during the handshake: connecting again");
            m_nextConnect = tClock::now();
            return false;
        }
        queueRaw(c, FRAME_PROOF, std::string(view(p.connector)));
        std::memcpy(c.sendKey.data(), p.c2a.data(), p.c2a.size());
        std::memcpy(c.recvKey.data(), p.a2c.data(), p.a2c.size());
        onWritable(c);
        if (c.dead)
            return false;
        linkUp(c);
        return true;
    }
    if (c.state == sConn::WAIT_PROOF && type == FRAME_PROOF && payload.size() == MAC_LEN)
    {
        const sPairProofs p = pairProofs(secret, c.peerNonce, c.myNonce, c.peerNode, m_cfg.nodeId);
        if (!macEqual(p.connector.data(), reinterpret_cast<const uint8_t*>(payload.data())))
        {
            secretRefused(c, "authentication failed (the peer does not know this node's shared secret)");
            closeConn(c, "refused: authentication failed (the peer does not know the shared secret)");
            return false;
        }
        if (epochMoved(c))
        {
            closeConn(c, "this node took roles over during the handshake: the partner connects again");
            return false;
        }
        std::memcpy(c.sendKey.data(), p.a2c.data(), p.a2c.size());
        std::memcpy(c.recvKey.data(), p.c2a.data(), p.c2a.size());
        linkUp(c);
        return true;
    }
    closeConn(c, "refused: unexpected frame " + std::to_string(type) + " of " + std::to_string(payload.size()) +
                     " bytes during the handshake");
    return false;
}

void cPairLink::linkUp(sConn& c)
{
    c.state = sConn::UP;
    c.reader.setMac(true);
    c.reader.setLimit(MAX_PAYLOAD);
    c.lastRecv = c.lastSend = c.lastProgress = tClock::now();
    if (m_active != nullptr)
    {
        // Both nodes connected at once: the connection node 1 opened stays.
        const bool newFromNode1 = c.outbound == (m_cfg.nodeId == 1);
        if (!newFromNode1)
        {
            closeConn(c, "a link is already up");
            return;
        }
        sConn* old = m_active;
        m_active = nullptr;   // replaced without a down/up notice to the daemon
        old->dead = true;
        ::close(old->fd);
        old->fd = -1;
    }
    m_active = &c;
    m_backoff = std::chrono::milliseconds(100);
    // The node that took over last decides the roles of shared aliases, then
    // the one that has run longer (node 1 when both say the same); both sides
    // see the same two numbers.
    const uint64_t mine = c.myUptime, theirs = c.peerUptime;
    c.authority = mine > theirs || (mine == theirs && m_cfg.nodeId == 1);
    {
        std::lock_guard lock(m_mutex);
        m_outQueue.clear();
    }
    m_up.store(true);
    say("link to node " + std::to_string(c.peerNode) + " (" + c.peer + ") up" +
        (c.authority ? ", this node decides shared roles" : ""));
    const sPairLinkEvent ev{1, c.authority ? 1 : 0, 0};
    notifyDaemon(PAIR_EVT_LINK, &ev, sizeof ev);
    vyt::ctx::replicationLinkUp(true);   // from now on replicated puts wait for the partner
    secretAgreed();
    startResend(m_resendPending, 0);
}

bool cPairLink::linkFrame(sConn& c, uint16_t type, const std::string& payload)
{
    cReader r(payload.data(), payload.size());
    switch (type)
    {
    case FRAME_BEAT:
        return true;
    case FRAME_MSG: {
        vyt::com::sPartnerMessage m;
        m.type = static_cast<int32_t>(r.u32());
        m.version = static_cast<int32_t>(r.u32());
        m.mode = static_cast<int32_t>(r.u32());
        m.replyWanted = r.u32() != 0;
        m.replySlot = r.u32();
        m.senderPid = static_cast<int32_t>(r.u32());
        m.requestId = r.u64();
        m.sender = r.text8();
        m.dest = r.text8();
        m.senderNode = c.peerNode;
        if (!r.ok() || r.left() > static_cast<size_t>(VYT_COM_MAX_MSG_LEN) || m.sender.size() > 63)
            break;
        const std::string body = r.take(r.left());
        if (vyt::com::deliverFromPartner(m, body.data(), static_cast<int32_t>(body.size())) != VytSuccess)
        {
            // A requester waits: it learns at once why its request went nowhere.
            if (m.replyWanted)
            {
                cWriter f;
                f.u32(static_cast<uint32_t>(m.senderPid));
                f.u32(m.replySlot);
                f.u64(m.requestId);
                f.u32(static_cast<uint32_t>(VytErrno));
                queueAuthed(c, FRAME_FAIL, f.out());
            }
            say("message 0x" + [&] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(m.type));
                return std::string(hex);
            }() + " from " + m.sender + "@" + std::to_string(c.peerNode) + " to " + m.dest +
                " not delivered: errno " + std::to_string(VytErrno));
        }
        return true;
    }
    case FRAME_FAIL: {
        const auto pid = static_cast<int32_t>(r.u32());
        const uint32_t slot = r.u32();
        const uint64_t requestId = r.u64();
        const auto err = static_cast<int32_t>(r.u32());
        if (!r.done())
            break;
        vyt::com::deliverFailureFromPartner(pid, slot, requestId, err);
        return true;
    }
    case FRAME_REPLY: {
        const auto pid = static_cast<int32_t>(r.u32());
        const uint32_t slot = r.u32();
        const uint64_t requestId = r.u64();
        const auto rtype = static_cast<int32_t>(r.u32());
        const auto version = static_cast<int32_t>(r.u32());
        if (!r.ok() || r.left() > static_cast<size_t>(VYT_COM_MAX_MSG_LEN))
            break;
        const std::string body = r.take(r.left());
        vyt::com::deliverReplyFromPartner(pid, slot, requestId, rtype, version, body.data(),
                                          static_cast<int32_t>(body.size()));
        return true;
    }
    case FRAME_PUT:
    case FRAME_DEL: {
        vyt::ctx::sReplicationItem item{};
        item.m_op = type == FRAME_PUT ? vyt::ctx::sReplicationItem::Put : vyt::ctx::sReplicationItem::Delete;
        item.m_type = static_cast<int>(r.u32());
        const uint32_t nameLen = r.u32();
        if (!r.ok() || nameLen == 0 || nameLen > VYT_CTX_MAX_NAME)
            break;
        item.m_name = r.take(nameLen);
        item.m_version = r.u64();
        if (type == FRAME_PUT)
        {
            item.m_lifespan = static_cast<int32_t>(r.u32());
            item.m_timerMs = static_cast<int32_t>(r.u32());
            item.m_ownerAlias = r.text8();
            const uint32_t dataLen = r.u32();
            if (!r.ok() || item.m_ownerAlias.size() >= VYT_CTX_ALIAS_SIZE || dataLen > VYT_CTX_MAX_DATA ||
                r.left() != dataLen)
                break;
            item.m_data = r.take(dataLen);
        }
        if (!r.done())
            break;
        const std::string key = cReplicaIndex::key(item.m_type, item.m_name);
        // A copy older than this node's delete of it (the partner's resend
        // of a record it had while away) is not taken back; a newer one
        // wins over the delete.
        const uint64_t tomb = m_index.tomb(key);
        bool keptNewer = type == FRAME_PUT && tomb != 0 && tomb >= item.m_version;
        int rc = 0;
        if (!keptNewer)
        {
            if (type == FRAME_PUT && tomb != 0)
                m_index.eraseTomb(key);
            rc = vyt::ctx::applyReplica(item, &keptNewer);
        }
        ++c.replRecv;
        c.ackDue = true;
        const bool failed = rc != 0 && !(type == FRAME_DEL && rc == VYT_ENOENT);
        if (m_cfg.onRecord)
            m_cfg.onRecord();
        if (type == FRAME_PUT && rc == 0 && !keptNewer)
            m_index.set(key, cReplicaIndex::PARTNER);
        else if (type == FRAME_DEL && !keptNewer && !failed)
            m_index.erase(key);
        // The partner's copy (or its delete) is what this node holds now: a
        // resend under way does not send back the one it had taken.
        if (m_resend.active && !keptNewer && !failed)
            m_resend.changed.insert(key);
        if (failed)
        {
            // Not acknowledged as held: the partner's writer learns it, and
            // before the acknowledgement that counts this frame.
            cWriter f;
            f.u64(c.replRecv);
            f.u32(static_cast<uint32_t>(rc));
            f.u32(static_cast<uint32_t>(item.m_type));
            f.u32(static_cast<uint32_t>(item.m_name.size()));
            f.bytes(item.m_name.data(), item.m_name.size());
            queueAuthed(c, FRAME_REFUSED, f.out());
            say(std::string(type == FRAME_PUT ? "record" : "delete") + " of type " + std::to_string(item.m_type) +
                " from the partner not stored: error " + std::to_string(rc) + "; refused to the partner");
        }
        return true;
    }
    case FRAME_REFUSED: {
        const uint64_t frame = r.u64();
        const uint32_t error = r.u32();
        const auto rtype = static_cast<int>(r.u32());
        const uint32_t nameLen = r.u32();
        if (!r.ok() || nameLen == 0 || nameLen > VYT_CTX_MAX_NAME || r.left() != nameLen)
            break;
        const std::string name = r.take(nameLen);
        // Of a frame sent and not yet acknowledged, after the last refused.
        if (!r.done() || frame <= c.replAcked || frame > c.replSent || frame <= c.lastRefused)
            break;
        frameRefused(c, frame, error, rtype, name);
        return true;
    }
    case FRAME_ACK: {
        const uint64_t applied = r.u64();
        if (!r.done() || applied > c.replSent || applied < c.replAcked)
            break;
        c.replAcked = applied;
        while (!c.sentAt.empty() && c.sentAt.front().first <= applied)
            c.sentAt.pop_front();
        if (c.refusedCount > 0 && applied > c.lastRefused)
        {
            say("the partner stores records again (" + std::to_string(c.refusedCount) + " refused)");
            c.refusedCount = 0;
        }
        uint64_t upTo = 0;
        while (!c.unconfirmed.empty() && c.unconfirmed.front().first <= applied)
        {
            upTo = c.unconfirmed.front().second;
            c.unconfirmed.pop_front();
        }
        if (upTo != 0)
            vyt::ctx::confirmReplication(upTo);
        while (!c.tombsSent.empty() && c.tombsSent.front().seq <= applied)
        {
            // The partner has the delete: the tombstone goes (unless a
            // later delete of the same record replaced it).
            if (m_index.tomb(c.tombsSent.front().key) == c.tombsSent.front().version)
                m_index.eraseTomb(c.tombsSent.front().key);
            c.tombsSent.pop_front();
        }
        return true;
    }
    case FRAME_PROC: {
        sPairProcEvent ev{};
        ev.state = r.u8();
        const std::string name = r.text8();
        if (!r.done() || ev.state > PROC_ADDRESS_FREE || name.size() >= sizeof ev.name)
            break;
        std::memcpy(ev.name, name.data(), name.size());
        notifyDaemon(PAIR_EVT_PROC, &ev, sizeof ev);
        return true;
    }
    case FRAME_ROLES: {
        sPairRolesEvent ev{};
        const std::string alias = r.text8(), primary = r.text8(), secondary = r.text8();
        if (!r.done() || alias.size() >= sizeof ev.alias || primary.size() >= sizeof ev.primary ||
            secondary.size() >= sizeof ev.secondary)
            break;
        std::memcpy(ev.alias, alias.data(), alias.size());
        std::memcpy(ev.primary, primary.data(), primary.size());
        std::memcpy(ev.secondary, secondary.data(), secondary.size());
        notifyDaemon(PAIR_EVT_ROLES, &ev, sizeof ev);
        return true;
    }
    case FRAME_TMADD: {
        vyt::tm::sTmMirrorTimer t{};
        r.bytes(t.m_id.m_bytes, sizeof t.m_id.m_bytes);
        const std::string receiver = r.text8();
        t.m_kind = static_cast<int32_t>(r.u32());
        t.m_option = static_cast<int32_t>(r.u32());
        t.m_durationMs = static_cast<int32_t>(r.u32());
        const uint64_t remaining = r.u64();
        r.bytes(t.m_userData, sizeof t.m_userData);
        if (!r.done() || receiver.empty() || receiver.size() >= sizeof t.m_receiver ||
            receiver.find('\0') != std::string::npos || t.m_durationMs < 0 || remaining > INT32_MAX)
            break;
        std::memcpy(t.m_receiver, receiver.data(), receiver.size());
        t.m_remainingMs = static_cast<int64_t>(remaining);
        notifyDaemon(PAIR_EVT_TMADD, &t, sizeof t);
        return true;
    }
    case FRAME_TMDEL: {
        VytTmTimerId id{};
        r.bytes(id.m_bytes, sizeof id.m_bytes);
        if (!r.done())
            break;
        notifyDaemon(PAIR_EVT_TMDEL, &id, sizeof id);
        return true;
    }
    default:
        break;
    }
    // The peer knows the secret, so this is a fault of its software, not an
    // attack; still nothing of it is used and the link starts afresh.
    closeConn(c, "refused: malformed frame of type " + std::to_string(type) + " (" + std::to_string(payload.size()) +
                     " bytes)");
    return false;
}

// ---- context replication -----------------------------------------------------

namespace
{
std::string putPayload(const vyt::ctx::sReplicationItem& item)
{
    cWriter w;
    w.u32(static_cast<uint32_t>(item.m_type));
    w.u32(static_cast<uint32_t>(item.m_name.size()));
    w.bytes(item.m_name.data(), item.m_name.size());
    w.u64(item.m_version);
    w.u32(static_cast<uint32_t>(item.m_lifespan));
    w.u32(static_cast<uint32_t>(item.m_timerMs));
    w.text8(item.m_ownerAlias);
    w.u32(static_cast<uint32_t>(item.m_data.size()));
    w.bytes(item.m_data.data(), item.m_data.size());
    return std::move(w.out());
}

std::string delPayload(int type, const std::string& name, uint64_t version)
{
    cWriter w;
    w.u32(static_cast<uint32_t>(type));
    w.u32(static_cast<uint32_t>(name.size()));
    w.bytes(name.data(), name.size());
    w.u64(version);
    return std::move(w.out());
}
} // namespace

void cPairLink::replicate(bool linkIsUp)
{
    // Drained whether the link is up or not: the index must learn every
    // change, and the queue must not overflow while the partner is away.
    // A resend under way does not hold the changes back: each goes in a
    // frame of its own, and the resend leaves out the records they changed.
    uint64_t upTo = 0;
    const int n = vyt::ctx::drainReplication(
        [&](const vyt::ctx::sReplicationItem& item) {
            const std::string key = cReplicaIndex::key(item.m_type, item.m_name);
            const bool put = item.m_op == vyt::ctx::sReplicationItem::Put;
            noteLocalChange(key, item);
            if (linkIsUp && put)
            {
                queueAuthed(*m_active, FRAME_PUT, putPayload(item));
                ++m_active->replSent;
            }
            else if (linkIsUp)
                sendDelete(*m_active, key, item.m_type, item.m_name, item.m_version);
            if (linkIsUp)
                noteSent(*m_active, {item.m_position});
        },
        &upTo);
    // Confirmed also when the queue moved with nothing to send: a put whose
    // record a delete from the partner removed before this drain has no frame,
    // and its writer waits for the position all the same.
    if (linkIsUp && (n > 0 || (n == 0 && upTo > m_drainedTo)))
        confirmSent(*m_active, upTo);
    if (n >= 0)
        m_drainedTo = std::max(m_drainedTo, upTo);
    if (n < 0)
    {
        if (!m_overflowSeen)
            say("the replication queue overflowed: every record of this node is sent to the partner again");
        m_overflowSeen = true;
        // The store cannot say which changes were lost: every record goes
        // again, and the writers of the lost ones (up to upTo) are confirmed
        // only after it.
        if (linkIsUp)
            startResend(true, std::max<uint64_t>(upTo, 1));
        else
            m_resendPending = true;
    }
}

void cPairLink::startResend(bool overflow, uint64_t heldUpTo)
{
    if (m_active == nullptr)
        return;
    // A resend under way begins again (after an overflow, or on the link
    // that replaced its own): what it was to send and hold still is.
    if (m_resend.active)
    {
        overflow = overflow || m_resend.overflow;
        heldUpTo = std::max(heldUpTo, m_resend.heldUpTo);
    }
    m_resend = sResend{};
    m_resend.active = true;
    m_resend.overflow = overflow;
    m_resend.heldUpTo = heldUpTo;
    m_resendPending = false;
    // Every delete the partner has not acknowledged yet (made while it was
    // away, or lost with the last link) goes again, before the records.
    // A delete lost in an overflow is not known: a record the partner
    // still has of it comes back.
    m_resend.tombs.assign(m_index.tombs().begin(), m_index.tombs().end());
    // After an overflow the store cannot say which changes were lost, so
    // every record not known to come from the partner goes (a record put
    // without replication meanwhile goes too).
    vyt::ctx::forEachRecord([&](const vyt::ctx::sReplicationItem& item) {
        const uint8_t origin = m_index.origin(cReplicaIndex::key(item.m_type, item.m_name));
        if (origin == cReplicaIndex::LOCAL || (origin == 0 && overflow))
            m_resend.records.push_back(item);
    });
}

void cPairLink::resendSlice()
{
    sConn& c = *m_active;
    const auto until = tClock::now() + TURN_SLICE;
    auto sliceDone = [&] { return c.out.size() - c.outPos >= RESEND_BUFFERED || tClock::now() >= until; };
    while (m_resend.nextTomb < m_resend.tombs.size())
    {
        if (sliceDone())
            return;
        const auto& [key, version] = m_resend.tombs[m_resend.nextTomb++];
        // Written again or deleted again since: that change went by itself.
        if (m_resend.changed.count(key) != 0 || m_index.tomb(key) != version)
            continue;
        int type = 0;
        std::memcpy(&type, key.data(), sizeof type);
        sendDelete(c, key, type, key.substr(sizeof type), version);
        ++m_resend.deletesSent;
    }
    while (m_resend.nextRecord < m_resend.records.size())
    {
        if (sliceDone())
            return;
        const vyt::ctx::sReplicationItem& item = m_resend.records[m_resend.nextRecord++];
        const std::string key = cReplicaIndex::key(item.m_type, item.m_name);
        const uint8_t origin = m_index.origin(key);
        if (m_resend.changed.count(key) != 0 ||
            !(origin == cReplicaIndex::LOCAL || (origin == 0 && m_resend.overflow)))
            continue;
        m_index.set(key, cReplicaIndex::LOCAL);
        queueAuthed(c, FRAME_PUT, putPayload(item));
        ++c.replSent;
        ++m_resend.recordsSent;
        if (m_cfg.onRecord)
            m_cfg.onRecord();
    }
    // Everything held so far is confirmed with the last of these frames.
    const sResend done = std::move(m_resend);
    m_resend = sResend{};
    if (done.heldUpTo != 0)
        confirmSent(c, done.heldUpTo);
    m_overflowSeen = false;
    say("sent " + std::to_string(done.recordsSent) + " records and " + std::to_string(done.deletesSent) +
        " deletes to the partner" + (done.overflow ? " after an overflow" : ""));
}

void cPairLink::dropResend()
{
    // Records not yet known as this node's own were in it only because of
    // the overflow: the next resend must take them again.
    if (m_resend.active && m_resend.overflow)
        m_resendPending = true;
    m_resend = sResend{};
}

void cPairLink::noteLocalChange(const std::string& key, const vyt::ctx::sReplicationItem& item)
{
    if (m_resend.active)
        m_resend.changed.insert(key);
    if (item.m_op == vyt::ctx::sReplicationItem::Put)
    {
        m_index.set(key, cReplicaIndex::LOCAL);
        m_index.eraseTomb(key);   // written again: the write supersedes the delete
    }
    else
        m_index.setTomb(key, item.m_version);
}

void cPairLink::sendDelete(sConn& c, const std::string& key, int type, const std::string& name, uint64_t version)
{
    queueAuthed(c, FRAME_DEL, delPayload(type, name, version));
    ++c.replSent;
    c.tombsSent.push_back({c.replSent, key, version});
}
} // namespace vyt::pair
