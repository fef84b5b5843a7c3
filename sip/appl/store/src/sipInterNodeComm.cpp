// The partner-node link: server, client and send threads.
#include "sipInterNodeComm.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "VytPaths.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipInit.h"
#include "sipShmAudit.h"
#include "sipSyncFrame.h"
#include "sipThreadQueue.h"
#include "sipThreads.h"
#include "sipTrace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

cInterNodeComm* cInterNodeComm::mcInterNodeComm = nullptr;

namespace
{
bool toAddr(const std::string& host, uint16_t port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

// A frame goes out as soon as it is written. The side that receives the
// copies never sends on that connection (its answers take its own), so
// every acknowledgement the sender gets is a delayed one: with Nagle's
// rule a small frame would wait behind the one before it until that delay
// ran out (tens of milliseconds), with every call answered meanwhile.
void sendAtOnce(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The partner's connection as this side receives on it: room for at least
// 64 KiB of frames, and a close that ends it at once instead of lingering
// over unsent data. An option that cannot be set is traced and the
// connection kept.
void tuneAcceptedConnection(int fd)
{
    constexpr int kReceiveRoom = 65536;
    int room = 0;
    socklen_t length = sizeof room;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, &length) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "partner link: SO_RCVBUF of the connection cannot be read: %s", std::strerror(errno));
    else if (room < kReceiveRoom && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveRoom, sizeof kReceiveRoom) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "partner link: SO_RCVBUF of the connection not raised to %d: %s", kReceiveRoom,
                  std::strerror(errno));
    const linger noLinger{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "partner link: SO_LINGER of the connection not set: %s", std::strerror(errno));
}
} // namespace

void cInterNodeComm::addressesOf(int instanceKey, const std::string& ip1, const std::string& ip2, uint16_t basePort,
                                 sLinkConfig& c)
{
    struct sRow
    {
        int key;
        bool listenOnIp1;
        int listenOffset;
        int connectOffset;
    };
    static const sRow rows[] = {{11, true, 0, 1}, {12, false, 1, 0}, {21, false, 3, 2}, {22, true, 2, 3}};
    c.serverAddr.clear();
    c.clientAddr.clear();
    c.serverPort = 0;
    c.clientPort = 0;
    for (const sRow& r : rows)
        if (r.key == instanceKey)
        {
            c.serverAddr = r.listenOnIp1 ? ip1 : ip2;
            c.clientAddr = r.listenOnIp1 ? ip2 : ip1;
            c.serverPort = static_cast<uint16_t>(basePort + r.listenOffset);
            c.clientPort = static_cast<uint16_t>(basePort + r.connectOffset);
        }
}

bool cInterNodeComm::configFromSettings(sLinkConfig& c)
{
    const sSipCmnTexts& texts = sipCmnControl.texts();
    addressesOf(gUagateKey, texts.privateClusterIp[0], texts.privateClusterIp[1],
                static_cast<uint16_t>(sipCmnControl.m_privateClusterBasePort), c);
    c.ownNode = vyt::nodeId();
    c.partnerNode = 3 - c.ownNode;
    c.cluster = !isClusterConfSimplex();
    std::string why;
    if (!vyt::pair::nodePairSecret(c.secret, why))
    {
        SIP_TRACE(SIP_TRC_ERROR, "partner link: %s: the link stays off", why.c_str());
        return false;
    }
    return true;
}

cInterNodeComm::cInterNodeComm(const sLinkConfig& config) : m_cfg(config)
{
    mcInterNodeComm = this;
}

cInterNodeComm::~cInterNodeComm()
{
    StopCommunicate();
    if (mcInterNodeComm == this)
        mcInterNodeComm = nullptr;
}

cInterNodeComm* cInterNodeComm::startForProcess(const sLinkConfig& config, bool configured)
{
    // The two ends the instance key gives are named whether or not a link
    // can run on them (an instance without a partner has empty ends).
    SIP_TRACE(SIP_TRC_INFO, "Starting Internode comm - Server: %s:%d, Client: %s:%d", config.serverAddr.c_str(),
              static_cast<int>(config.serverPort), config.clientAddr.c_str(), static_cast<int>(config.clientPort));
    if (!configured || config.serverAddr.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "partner link: no partner for uagate%d: sync state no-sync", gUagateKey);
        sipEncodeDecode::noPartner();
        return nullptr;
    }
    auto* link = new cInterNodeComm(config);
    if (!link->StartCommunicate())
    {
        SIP_TRACE(SIP_TRC_ERROR, "partner link: cannot be started: sync state no-sync");
        delete link;
        sipEncodeDecode::noPartner();
        return nullptr;
    }
    // A simplex node receives from a partner but has none to pull from.
    if (!config.cluster)
        sipEncodeDecode::noPartner();
    return link;
}

bool cInterNodeComm::StartCommunicate()
{
    if (m_cfg.secret.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "partner link: no pair secret on this node: the link stays off");
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!openListener() && m_cfg.bindRetries <= 0)
        return false;
    m_stop.store(false);
    m_clientLossDue.store(false);
    m_server = std::thread([this] { serverThread(); });
    if (m_cfg.cluster)
        m_client = std::thread([this] { clientThread(); });
    else
        SIP_TRACE(SIP_TRC_INFO, "Not creating client socket thread, since this node is simplex");
    m_sender = std::thread([this] { sendThread(); });
    return true;
}

void cInterNodeComm::StopCommunicate()
{
    {
        // Under the queue's lock: the send thread tests the flag and then
        // waits under it, so the notice below cannot fall between the two.
        std::lock_guard<std::mutex> q(m_queueMutex);
        m_stop.store(true);
    }
    if (m_wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    m_queueCv.notify_all();
    for (std::thread* t : {&m_server, &m_client, &m_sender})
        if (t->joinable())
            t->join();
    closeClient();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_listenFd = -1;
    m_wakeFd = -1;
    std::lock_guard<std::mutex> g(m_queueMutex);
    for (const sQueued& q : m_queue)
        std::free(q.bytes);
    m_queue.clear();
}

bool cInterNodeComm::openListener()
{
    sockaddr_in addr{};
    if (!toAddr(m_cfg.serverAddr, m_cfg.serverPort, addr))
    {
        SIP_TRACE(SIP_TRC_ERROR, "cInterNodeComm::ProcessServerThread : Failed to create Server Socket (address %s)",
                  m_cfg.serverAddr.c_str());
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (m_listenFd >= 0)
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cInterNodeComm::ProcessServerThread : Failed to bind to socket %s(%d): %s",
                  m_cfg.serverAddr.c_str(), m_cfg.serverPort, std::strerror(errno));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    if (sysListen(m_listenFd, 4) != 0)
    {
        // A bound address that cannot listen is not tried again: the server
        // side stays down.
        SIP_TRACE(SIP_TRC_ERROR, "cInterNodeComm::ProcessServerThread: Cannot listen to socket %s(%d): %s",
                  m_cfg.serverAddr.c_str(), m_cfg.serverPort, std::strerror(errno));
        ::close(m_listenFd);
        m_listenFd = -1;
        m_listenFailed = true;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_boundPort.store(ntohs(addr.sin_port));
    return true;
}

int cInterNodeComm::sysListen(int fd, int backlog)
{
    return m_cfg.listenCall ? m_cfg.listenCall(fd, backlog) : ::listen(fd, backlog);
}

int cInterNodeComm::sysAccept(int fd, sockaddr* from, socklen_t* length, int flags)
{
    return m_cfg.acceptCall ? m_cfg.acceptCall(fd, from, length, flags) : ::accept4(fd, from, length, flags);
}

int cInterNodeComm::sysPoll(pollfd* fds, nfds_t count, int timeoutMs)
{
    return m_cfg.pollCall ? m_cfg.pollCall(fds, count, timeoutMs) : ::poll(fds, count, timeoutMs);
}

int cInterNodeComm::acceptPartner()
{
    sockaddr_in partner{};
    const bool partnerKnown = toAddr(m_cfg.clientAddr, 0, partner);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int fd = sysAccept(m_listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (fd < 0)
    {
        // A connection that went before it was taken, or a signal: the
        // accept is left; anything else is a failure of its own.
        const int error = errno;
        if (error == EINTR || error == EAGAIN || error == EPROTO || error == ECONNABORTED)
            SIP_TRACE(SIP_TRC_ERROR, "cInterNodeComm::ProcessServerThread: Exited  cServerSocket->AcceptSocket()");
        else
            SIP_TRACE(SIP_TRC_ERROR, "ProcessServerThread: Accept Failed w/errorno %d: %s", error,
                      std::strerror(error));
        // The connection waiting stays ready: without a pause a failure that
        // lasts (no descriptor left) would be tried again at once, without end.
        pollfd w{m_wakeFd, POLLIN, 0};
        ::poll(&w, 1, m_cfg.acceptRetryMs);
        return -1;
    }
    if (!partnerKnown || from.sin_addr.s_addr != partner.sin_addr.s_addr)
    {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        SIP_TRACE(SIP_TRC_ERROR, "partner link: connection from %s refused: not the partner's address", text);
        ::close(fd);
        return -1;
    }
    sendAtOnce(fd);
    tuneAcceptedConnection(fd);
    return fd;
}

bool cInterNodeComm::listenWithRetries()
{
    for (int tryCount = 1; m_listenFd < 0; ++tryCount)
    {
        if (tryCount > m_cfg.bindRetries || m_listenFailed)
            return false;
        pollfd p{m_wakeFd, POLLIN, 0};
        ::poll(&p, 1, m_cfg.bindRetryMs);
        if (m_stop.load())
        {
            SIP_TRACE(SIP_TRC_INFO, "About to EXIT ProcessServerThread");
            return false;
        }
        SIP_TRACE(SIP_TRC_INFO, "BindSocket tryCount %d", tryCount);
        openListener();
    }
    return true;
}

void cInterNodeComm::serverThread()
{
    if (m_listenFd < 0 && !listenWithRetries())
    {
        if (!m_stop.load())
        {
            SIP_TRACE(SIP_TRC_ERROR, "cInterNodeComm::ProcessServerThread : set state NoSyncing and exit thread");
            sipEncodeDecode::noPartner();
        }
        return;
    }
    for (int counter = 1; !m_stop.load(); ++counter)
    {
        SIP_TRACE(SIP_TRC_INFO, "ProcessServerThread: Waiting for incoming connection from client. Counter: %d",
                  counter);
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN) != 0)
            continue;
        // A connection is served until the partner connects anew, which
        // hands over the next one.
        for (int fd = acceptPartner(); fd >= 0;)
            fd = serveConnection(fd);
    }
}

int cInterNodeComm::serveConnection(int fd)
{
    vyt::pair::sPairSession session;
    std::string why;
    if (!vyt::pair::pairHandshake(fd, false, m_cfg.secret, m_cfg.ownNode, m_cfg.partnerNode, session, why,
                                  m_cfg.handshakeTimeoutMs))
    {
        ++m_handshakeFailures;
        SIP_TRACE(SIP_TRC_ERROR, "partner link: incoming connection %s", why.c_str());
        ::close(fd);
        return -1;
    }
    cSipSyncFrameReader reader(session.recvKey);
    ++m_serverSessions;
    m_serverUp.store(true);
    // Before anything of the new connection is handled: what it asks for
    // is answered over a client connection to this partner.
    partnerConnectedAnew();
    int next = -1;
    auto lastData = std::chrono::steady_clock::now();
    while (!m_stop.load())
    {
        pollfd p[3] = {{fd, POLLIN | POLLERR | POLLHUP, 0}, {m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int n = sysPoll(p, 3, 200);
        if (n < 0 && errno != EINTR)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Poll encounters an error and has to close the connected socket(%d) %s", fd,
                      std::strerror(errno));
            SIP_TRACE(SIP_TRC_ERROR, "Polling returns error, break the polling loop and close the socket!");
            break;
        }
        if (n > 0 && (p[2].revents & POLLIN) != 0)
            break;
        if (n <= 0 || p[0].revents == 0)
        {
            if (reader.pending() > 0 &&
                std::chrono::steady_clock::now() - lastData > std::chrono::milliseconds(m_cfg.receiveTimeoutMs))
            {
                SIP_TRACE(SIP_TRC_ERROR, "partner link: a frame stayed incomplete: closing");
                break;
            }
            if (n <= 0 || p[1].revents == 0)
                continue;
            // Only the listening socket is ready.
            if ((p[1].revents & POLLIN) == 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "polling on listen socket not POLLIN. Continue on polling");
                continue;
            }
            // Only the partner connecting anew makes this connection stale;
            // anyone else is refused and this connection goes on.
            next = acceptPartner();
            if (next >= 0)
            {
                SIP_TRACE(SIP_TRC_INFO,
                          "polling: There is incoming data on listen socket. Close the current accepted socket");
                break;
            }
            continue;
        }
        // The connection's events as a whole: only data alone is read; an
        // error or hang-up, alone or with anything else, ends it.
        if (p[0].revents != POLLIN)
        {
            if (p[0].revents == POLLERR || p[0].revents == POLLHUP || p[0].revents == POLLNVAL)
            {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                SIP_TRACE(SIP_TRC_ERROR, "Error in polling: errno( %d), %s", error, std::strerror(error));
            }
            else
                SIP_TRACE(SIP_TRC_ERROR, "Unexpected value from poll!");
            SIP_TRACE(SIP_TRC_ERROR, "Polling returns error, break the polling loop and close the socket!");
            break;
        }
        char buf[16384];
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "Socket Read returned %zd, errno=%d: %s", got, errno, std::strerror(errno));
            // The connection ended within a frame's body.
            if (reader.inBody())
                SIP_TRACE(SIP_TRC_ERROR, "readXbytes returns error");
            break;
        }
        lastData = std::chrono::steady_clock::now();
        reader.append(buf, static_cast<std::size_t>(got));
        std::string msg;
        cSipSyncFrameReader::eResult r;
        while ((r = reader.next(msg)) == cSipSyncFrameReader::MESSAGE || r == cSipSyncFrameReader::DROPPED)
            if (r == cSipSyncFrameReader::MESSAGE)
            {
                ++m_framesReceived;
                sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
            }
        if (r == cSipSyncFrameReader::CLOSE)
            break;
    }
    m_serverUp.store(false);
    ::close(fd);
    return next;
}

bool cInterNodeComm::connectOrStop(int fd, const sockaddr_in& remote)
{
    // Without an answer (the partner's side of the link down, its SYNs
    // lost) a blocking connect would wait minutes, and the stop with it:
    // the attempt waits at most the handshake's time, and the stop ends it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
    {
        if (errno != EINPROGRESS)
            return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, m_wakeFd >= 0 ? 2 : 1, m_cfg.handshakeTimeoutMs);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready <= 0 || (p[1].revents & POLLIN) != 0 || (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        {
            errno = ready == 0 ? ETIMEDOUT : error != 0 ? error : ECANCELED;
            return false;
        }
    }
    // The handshake and the traffic use the blocking socket.
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

int cInterNodeComm::connectToPartner(bool initial)
{
    m_connectErrno = 0;
    sockaddr_in local{};
    sockaddr_in remote{};
    if (!toAddr(m_cfg.serverAddr, 0, local) || !toAddr(m_cfg.clientAddr, m_cfg.clientPort, remote))
    {
        m_connectErrno = EINVAL;
        return -1;
    }
    // Attempts follow each other without a pause: a partner that refuses is
    // tried three times, one that fails otherwise twice; a time-out (or a
    // stop) ends the call at once, the client's next pass tries again.
    int fd = -1;
    int failures = 0;
    for (int loop = 1;; ++loop)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "ConnectToRemote: Loop count %d", loop);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            m_connectErrno = errno;
            SIP_TRACE(SIP_TRC_ERROR, "ConnectToRemote: Failed to create socket %s(%d): %s", m_cfg.clientAddr.c_str(),
                      m_cfg.clientPort, std::strerror(errno));
            return -1;
        }
        sendAtOnce(fd);
        // The connection leaves from this side's own cluster interface.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        {
            m_connectErrno = errno;
            SIP_TRACE(SIP_TRC_ERROR, "ConnectToRemote: Failed to bind socket %s(%d): %s", m_cfg.serverAddr.c_str(), 0,
                      std::strerror(errno));
            ::close(fd);
            return -1;
        }
        if (connectOrStop(fd, remote))
            break;
        const int failure = errno;
        m_connectErrno = failure;
        ::close(fd);
        if (failure == ETIMEDOUT)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "ConnectToRemote: Socket connect timed out, retryTimeouts = %d", 0);
            return -1;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "ConnectToRemote: Socket connect failed w/errno %d: %s", failure,
                  std::strerror(failure));
        // A refusal and another error count alike.
        const bool again = failure == ECONNREFUSED ? ++failures < 3 : failure != ECANCELED && failures++ == 0;
        if (!again || m_stop.load())
            return -1;
    }
    SIP_TRACE(SIP_TRC_INFO, "ConnectToRemote: Socket connect success %d", fd);
    vyt::pair::sPairSession session;
    std::string why;
    if (!vyt::pair::pairHandshake(fd, true, m_cfg.secret, m_cfg.ownNode, m_cfg.partnerNode, session, why,
                                  m_cfg.handshakeTimeoutMs))
    {
        m_connectErrno = EACCES;
        ++m_handshakeFailures;
        SIP_TRACE(SIP_TRC_ERROR, "partner link: connection to the partner %s", why.c_str());
        ::close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> g(m_clientMutex);
    m_clientFd = fd;
    m_clientSession = session;
    m_sendSeq = 0;
    m_sentPolls.store(0);
    m_clientUp.store(true);
    m_clientLossDue.store(true);
    if (initial)
        SIP_TRACE(SIP_TRC_INFO, "====Client Socket Open (init)====");
    else
        SIP_TRACE(SIP_TRC_INFO, "====Client Socket Open====");
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        m_queueCv.notify_all();
    }
    return fd;
}

void cInterNodeComm::closeClient()
{
    std::lock_guard<std::mutex> g(m_clientMutex);
    closeClientLocked();
}

void cInterNodeComm::closeClientLocked()
{
    if (m_clientFd >= 0)
    {
        ::close(m_clientFd);
        // What the partner had not read yet is gone with the connection.
        messageLost();
    }
    m_clientFd = -1;
    m_clientUp.store(false);
}

void cInterNodeComm::messageLost()
{
    std::lock_guard<std::mutex> q(m_queueMutex);
    messageLostLocked();
}

void cInterNodeComm::messageLostLocked()
{
    sipEncodeDecode::noteSyncMessageLost();
    for (auto it = m_queue.begin(); it != m_queue.end();)
    {
        cSyncHeader h{};
        if (it->len >= static_cast<int>(sizeof h))
            std::memcpy(&h, it->bytes, sizeof h);
        if (it->len >= static_cast<int>(sizeof h) && h.meDataType == eDataSyncComplete)
        {
            SIP_TRACE(SIP_TRC_ERROR, "partner link: completion of sync operation %d dropped: messages were lost",
                      h.meOperation);
            std::free(it->bytes);
            it = m_queue.erase(it);
        }
        else
            ++it;
    }
}

bool cInterNodeComm::enqueueCompletion(char* bytes, int len, const std::function<bool()>& whole)
{
    if (bytes == nullptr)
        return false;
    // Asked and queued under one hold of the lock: a loss noted before is
    // seen here, one noted after finds the completion queued and drops it.
    std::lock_guard<std::mutex> g(m_queueMutex);
    if (m_stop.load() || !m_cfg.cluster || m_queue.size() >= m_cfg.queueLimit || len <= 0 || !whole())
    {
        std::free(bytes);
        return false;
    }
    m_queue.push_back({bytes, len});
    m_queueCv.notify_all();
    return true;
}

void cInterNodeComm::partnerConnectedAnew()
{
    if (!m_cfg.cluster)
        return;
    bool down = false;
    {
        std::lock_guard<std::mutex> g(m_clientMutex);
        if (m_clientFd >= 0)
        {
            // The partner never sends on this connection after its
            // handshake: an end of it at the partner's side is the old
            // instance's, gone. A connection that is alive stays.
            pollfd p{m_clientFd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "partner link: the partner connected anew and had closed the client connection: reconnecting");
                closeClientLocked();
            }
        }
        down = m_clientFd < 0;
    }
    if (!down)
        return;
    reportClientLoss();
    std::lock_guard<std::mutex> q(m_queueMutex);
    m_connectNow = true;
    m_queueCv.notify_all();
}

void cInterNodeComm::reportClientLoss()
{
    std::lock_guard<std::mutex> g(m_lossMutex);
    if (!m_clientLossDue.exchange(false))
        return;
    SIP_TRACE(SIP_TRC_ERROR, "Client socket connection lost");
    ++m_linkLosses;
    sipEncodeDecode::linkDown();
    if (m_cfg.onLinkDown)
        m_cfg.onLinkDown();
}

bool cInterNodeComm::reconnectClient(bool& everUp, bool initial)
{
    reportClientLoss();
    if (connectToPartner(initial) < 0)
    {
        if (initial)
            SIP_TRACE(SIP_TRC_INFO, "clientSocketThread: connect error code = %d", m_connectErrno);
        sipEncodeDecode::connectFailed();
        return false;
    }
    if (initial)
        SIP_TRACE(SIP_TRC_INFO, "clientSocketThread: Out of initial 15 sec loop - got client connection");
    everUp = true;
    sipEncodeDecode::requestBulkSync();
    if (m_cfg.onConnected)
        m_cfg.onConnected();
    return true;
}

void cInterNodeComm::clientThread()
{
    bool everUp = false;
    // Within the first passes, no connection made yet.
    bool firstPasses = true;
    int passes = 0;
    // No connection within the first passes: start-up goes on without the
    // partner (a later connection still asks for a bulk sync).
    auto endFirstPasses = [&firstPasses] {
        firstPasses = false;
        SIP_TRACE(SIP_TRC_INFO, "clientSocketThread: Out of initial 15 sec loop - still no client connection");
        sipEncodeDecode::noPartner();
    };
    // An attempt of the first passes that timed out ends them at once: a
    // partner whose side does not answer is not waited for.
    auto attempt = [&] {
        if (!reconnectClient(everUp, firstPasses) && firstPasses && m_connectErrno == ETIMEDOUT)
            endFirstPasses();
        if (everUp)
            firstPasses = false;
    };
    SIP_TRACE(SIP_TRC_INFO, "clientSocketThread: Trying to connect to %s:%d", m_cfg.clientAddr.c_str(),
              m_cfg.clientPort);
    while (!m_stop.load())
    {
        if (firstPasses && ++passes == m_cfg.initialPasses)
            endFirstPasses();
        if (m_clientUp.load() && m_sentPolls.load() > m_cfg.maxUnansweredPolls)
        {
            SIP_TRACE(SIP_TRC_ERROR, "If Client Socket IS open close it");
            closeClient();
            m_sentPolls.store(0);
        }
        if (m_clientUp.load())
        {
            sipEncodeDecode::pollOtherNode();
            ++m_sentPolls;
        }
        else
            attempt();
        // The rest of the period; a client the server side found down
        // (partnerConnectedAnew) connects at once, and the period goes on.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_cfg.pollPeriodMs);
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_queueMutex);
                if (!m_queueCv.wait_until(lock, due, [this] { return m_stop.load() || m_connectNow; }) ||
                    m_stop.load())
                    break;
                m_connectNow = false;
            }
            if (!m_clientUp.load())
                attempt();
        }
        sipEncodeDecode::verifySyncState();
    }
    // Stopped within the first passes, or in the steady loop after them.
    if (firstPasses)
        SIP_TRACE(SIP_TRC_INFO, "About to EXIT clientSocketThread");
    else
        SIP_TRACE(SIP_TRC_INFO, "About to EXIT client thread");
}

bool cInterNodeComm::enqueue(char* bytes, int len, bool highPriority)
{
    if (bytes == nullptr)
        return false;
    std::lock_guard<std::mutex> g(m_queueMutex);
    // A simplex node, or a link that stops, has no partner to send to: the
    // message is dropped without a word, as a send without a connection
    // drops it.
    if (m_stop.load() || !m_cfg.cluster || len <= 0)
    {
        std::free(bytes);
        return false;
    }
    if (m_queue.size() >= m_cfg.queueLimit)
    {
        std::free(bytes);
        // The queue has no room for the message's block.
        const SIPQ_STATUS status = SIPQ_MSGBLK_ALLOC_ERR;
        SIP_TRACE(SIP_TRC_ERROR, "gContextSendQueue SendMsg failed, status=%d", static_cast<int>(status));
        // A full queue loses what the partner needs after a failover: the
        // operator is told, at most once in 9 seconds.
        if (m_lastFullReport < 0 || g_sip_time - m_lastFullReport > 9)
        {
            m_lastFullReport = g_sip_time;
            static const char* const text = "Failed to send shared memory sync message to partner node with error "
                                            "'%s'. Calls will still work, but features invoked after a node/process "
                                            "failover may fail.";
            const char* statusText = sipqStatusStr(status);
            SIP_TRACE(SIP_TRC_ERROR, text, statusText);
            OpLogReport("uagate", __LINE__, 40, 2, 2294060, text, statusText);
        }
        return false;
    }
    if (highPriority)
        m_queue.push_front({bytes, len});
    else
        m_queue.push_back({bytes, len});
    m_queueCv.notify_all();
    return true;
}

bool cInterNodeComm::clientSendsAtOnce()
{
    std::lock_guard<std::mutex> g(m_clientMutex);
    int on = 0;
    socklen_t length = sizeof on;
    return m_clientFd >= 0 && ::getsockopt(m_clientFd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

bool cInterNodeComm::sendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void cInterNodeComm::sendThread()
{
    for (;;)
    {
        sQueued q{};
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // Messages wait for the connection (up to the queue's limit).
            m_queueCv.wait(lock, [this] { return m_stop.load() || (!m_queue.empty() && m_clientUp.load()); });
            if (m_stop.load())
                return;
            q = m_queue.front();
            m_queue.pop_front();
        }
        {
            std::lock_guard<std::mutex> g(m_clientMutex);
            std::string frame;
            // A connection lost meanwhile drops the message.
            if (m_clientFd < 0)
                messageLost();
            else if (sipSyncEncodeFrame(m_clientSession.sendKey, m_sendSeq, q.bytes, static_cast<std::size_t>(q.len),
                                        frame))
            {
                ++m_sendSeq;
                if (!sendAll(m_clientFd, frame))
                {
                    SIP_TRACE(SIP_TRC_ERROR, "sendDataToOtherNode: ERROR: Socket Send returned -1, errno=%d", errno);
                    ::close(m_clientFd);
                    m_clientFd = -1;
                    m_clientUp.store(false);
                    messageLost();
                }
            }
            else
                messageLost();
        }
        std::free(q.bytes);
    }
}

bool sipStartPartnerLink()
{
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return gpOwnStatus != nullptr && (gpOwnStatus->state == 2 || gpOwnStatus->state == 3); };
    hooks.ownStatusNormal = [] { sipMarkOwnStatusSynchronised(); };
    hooks.clearTransientCalls = [] { sipQueueTransientCallsClearing(); };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    cInterNodeComm::sLinkConfig config;
    const bool configured = cInterNodeComm::configFromSettings(config);
    config.cluster = config.cluster && sipControl.m_cluster;
    return cInterNodeComm::startForProcess(config, configured) != nullptr;
}

void sipStopPartnerLink()
{
    delete cInterNodeComm::mcInterNodeComm;
}
