// Listening points: registration and unregistration by the signalling
// programs, UDP reception and TCP/TLS accept.
#include "TtudEngineImpl.h"

#include "TtudAddress.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ttud;

namespace
{
// Text of a fixed-size field up to its first NUL; false when no NUL occurs.
bool fieldText(const char* field, std::size_t size, std::string& out)
{
    const void* nul = std::memchr(field, '\0', size);
    if (nul == nullptr)
        return false;
    out.assign(field, static_cast<const char*>(nul));
    return true;
}

void setTos(int fd, int family, uint8_t tos)
{
    if (tos == 0)
        return;
    const int v = tos;
    if (family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &v, sizeof v);
    else
        setsockopt(fd, IPPROTO_IP, IP_TOS, &v, sizeof v);
}

// Opens and binds the socket of a listening point. Returns the fd or -1
// (with the reason and the system's error number).
int openListenSocket(sListenPoint& lp, std::string& error, int& err)
{
    err = 0;
    sockaddr_storage ss;
    socklen_t sl;
    if (!toSockaddr(lp.m_addr, lp.m_port, ss, sl))
    {
        error = "no IPv4 or IPv6 address";
        return -1;
    }
    const int fam = ss.ss_family;
    const int type = lp.m_transport == WIB_TT_UDP ? SOCK_DGRAM : SOCK_STREAM;
    const int fd = socket(fam, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        err = errno;
        error = std::strerror(err);
        return -1;
    }
    const int one = 1;
    if (fam == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (type == SOCK_STREAM)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    else
    {
        // Room for bursts of datagrams while the loop is busy.
        const int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    setTos(fd, fam, lp.m_tos);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), sl) != 0 || (type == SOCK_STREAM && listen(fd, 1024) != 0))
    {
        err = errno;
        error = std::strerror(err);
        close(fd);
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t bl = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bl) == 0)
    {
        cMsgIPAddress a;
        fromSockaddr(reinterpret_cast<sockaddr*>(&bound), a, lp.m_port);
    }
    return fd;
}

const char* transportName(int32_t t)
{
    return t == WIB_TT_UDP ? "UDP" : t == WIB_TT_TCP ? "TCP" : t == WIB_TT_TLS ? "TLS" : "?";
}
} // namespace

sListenPoint* cTtudEngine::sImpl::findListen(int32_t transport, const cMsgIPAddress& addr, uint16_t port)
{
    for (auto& [id, lp] : m_listen)
        if (lp->m_transport == transport && lp->m_port == port && lp->m_addr == addr)
            return lp.get();
    return nullptr;
}

// The UDP socket a datagram leaves from: the listening point of the given
// local address and port, else the first UDP listening point of the same
// address family.
sListenPoint* cTtudEngine::sImpl::findUdpSource(const cMsgIPAddress& addr, uint16_t port)
{
    if (sListenPoint* lp = findListen(WIB_TT_UDP, addr, port))
        return lp;
    for (auto& [id, lp] : m_listen)
        if (lp->m_transport == WIB_TT_UDP && lp->m_addr.getIPAddressVersion() == addr.getIPAddressVersion())
            return lp.get();
    return nullptr;
}

void cTtudEngine::sImpl::onRegister(const std::string& sender, const uint8_t* body, std::size_t len)
{
    ttudRegisterMsg_t reg;
    if (!takeHead(sender, SRS_TTUD_REGISTER_MSG, "register", body, len, reg))
        return;
    auto refuse = [&](int32_t reason, const std::string& why) {
        if (m_retryingListen)
            return;   // refused once already
        notice(TTUD_NOTICE_BAD_REQUEST, -1,
               "register " + text(reg.m_addr, reg.m_port) + " from " + sender + " refused: " + why);
        sendError(sender, SRS_TTUD_REGISTER_MSG, body, len, reason);
    };

    std::string plugin;
    if (reg.m_transport < WIB_TT_UDP || reg.m_transport > WIB_TT_TLS)
        return refuse(TTUD_ERR_BAD_MESSAGE, "unknown transport");
    if (reg.m_conMgmtMode != TTUD_CON_MGMT_NONE && reg.m_conMgmtMode != TTUD_CON_MGMT_NOTIFY)
        return refuse(TTUD_ERR_BAD_MESSAGE, "unknown connection management mode");
    if (!fieldText(reg.m_pluginName, sizeof reg.m_pluginName, plugin))
        return refuse(TTUD_ERR_BAD_MESSAGE, "plug-in name not terminated");
    eFraming framing;
    if (plugin == TTUD_SIP_PLUGIN)
        framing = FRAMING_SIP;
    else if (plugin == TTUD_CSTA_PLUGIN)
        framing = FRAMING_CSTA;
    else
        return refuse(TTUD_ERR_BAD_MESSAGE, "unknown plug-in \"" + plugin + "\"");
    if (reg.m_transport == WIB_TT_UDP && (framing != FRAMING_SIP || reg.m_conMgmtMode != TTUD_CON_MGMT_NONE))
        return refuse(TTUD_ERR_BAD_MESSAGE, "UDP carries SIP without connection notices only");
    if (ttud::family(reg.m_addr) == AF_UNSPEC)
        return refuse(TTUD_ERR_BAD_MESSAGE, "no IPv4 or IPv6 address");
    if (reg.m_paramLen < 0 || reg.m_paramLen > static_cast<int32_t>(sizeof reg.m_params))
        return refuse(TTUD_ERR_BAD_MESSAGE, "bad parameter length");

    // Receiver of the traffic: the alias named in the parameters, else the sender.
    std::string receiver;
    if (framing == FRAMING_SIP)
    {
        ttudSipPluginParams_t params;
        std::memcpy(&params, reg.m_params, sizeof params);
        if (reg.m_paramLen >= static_cast<int32_t>(offsetof(ttudSipPluginParams_t, m_alias)) + 1 &&
            params.m_kind == 2 && !fieldText(params.m_alias, sizeof params.m_alias, receiver))
            return refuse(TTUD_ERR_BAD_MESSAGE, "alias parameter not terminated");
    }
    else if (!fieldText(reg.m_params, sizeof reg.m_params, receiver))
        return refuse(TTUD_ERR_BAD_MESSAGE, "alias parameter not terminated");
    if (receiver.empty())
        receiver = sender;

    bool mutual = false;
    if (reg.m_transport == WIB_TT_TLS)
    {
        switch (reg.m_sslType)
        {
        case SSL_TYPE_NONE:
        case SSL_TYPE_NORMAL: mutual = false; break;
        case SSL_TYPE_MUTUAL:
        case SSL_TYPE_CSTA_TLS: mutual = true; break;
        default: return refuse(TTUD_ERR_BAD_MESSAGE, "unknown TLS type");
        }
        if (!m_tls.serverAvailable())
            return refuse(TTUD_ERR_TLS_UNAVAILABLE, "no TLS certificate and key configured");
    }

    // A known listening point takes the new settings and keeps its socket
    // (re-registration after a priority change).
    if (sListenPoint* lp = findListen(reg.m_transport, reg.m_addr, reg.m_port))
    {
        if (lp->m_tos != reg.m_tos)
            setTos(lp->m_fd, ttud::family(lp->m_addr), reg.m_tos);
        lp->m_tos = reg.m_tos;
        lp->m_mode = reg.m_conMgmtMode;
        lp->m_framing = framing;
        lp->m_mutualTls = mutual;
        lp->m_receiver = receiver;
        updateListenSnapshot();
        return;
    }

    auto lp = std::make_unique<sListenPoint>();
    lp->m_id = m_nextListenId++;
    lp->m_transport = reg.m_transport;
    lp->m_addr = reg.m_addr;
    lp->m_port = reg.m_port;
    lp->m_tos = reg.m_tos;
    lp->m_mode = reg.m_conMgmtMode;
    lp->m_framing = framing;
    lp->m_mutualTls = mutual;
    lp->m_receiver = receiver;
    std::string error;
    int err = 0;
    lp->m_fd = openListenSocket(*lp, error, err);
    if (lp->m_fd < 0)
    {
        if (err == EADDRNOTAVAIL && !m_retryingListen)
        {
            // Kept, the newest registration of the point, until its address
            // comes or it is unregistered.
            std::erase_if(m_pendingListen, [&](const sPendingListen& p) {
                ttudRegisterMsg_t other;
                std::memcpy(&other, p.m_body.data(), sizeof other);
                return other.m_transport == reg.m_transport && other.m_port == reg.m_port && other.m_addr == reg.m_addr;
            });
            if (m_pendingListen.size() >= kMaxPendingListen)
                m_pendingListen.erase(m_pendingListen.begin());
            m_pendingListen.push_back({sender, std::vector<uint8_t>(body, body + len)});
            error += " (listening once the address is this machine's)";
        }
        return refuse(TTUD_ERR_BIND_FAILED, error);
    }
    if (m_ringLoop && lp->m_transport == WIB_TT_UDP)
    {
        // Received by the ring: the receive is armed before the loop waits.
        lp->m_ringRecv = true;
        m_armPending = true;
    }
    else
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = TAG_LISTEN | lp->m_id;
        epoll_ctl(m_epfd, EPOLL_CTL_ADD, lp->m_fd, &ev);
    }
    notice(TTUD_NOTICE_LISTENING, -1,
           std::string("listening on ") + transportName(lp->m_transport) + " " + text(lp->m_addr, lp->m_port) +
               (lp->m_mutualTls ? " (mutual TLS)" : "") + " for " + receiver);
    m_listen.emplace(lp->m_id, std::move(lp));
    updateListenSnapshot();
}

void cTtudEngine::sImpl::retryPendingListen()
{
    if (m_pendingListen.empty())
        return;
    std::vector<sPendingListen> pending;
    pending.swap(m_pendingListen);
    m_retryingListen = true;
    for (sPendingListen& p : pending)
    {
        ttudRegisterMsg_t reg;
        std::memcpy(&reg, p.m_body.data(), sizeof reg);
        onRegister(p.m_sender, p.m_body.data(), p.m_body.size());
        if (findListen(reg.m_transport, reg.m_addr, reg.m_port) == nullptr)
            m_pendingListen.push_back(std::move(p));
    }
    m_retryingListen = false;
}

void cTtudEngine::sImpl::onUnregister(const std::string& sender, const uint8_t* body, std::size_t len)
{
    ttudUnregisterMsg_t unreg;
    if (!takeHead(sender, SRS_TTUD_UNREGISTER_MSG, "unregister", body, len, unreg))
        return;
    // A registration still waiting for its address ends here.
    const std::size_t waiting = m_pendingListen.size();
    std::erase_if(m_pendingListen, [&](const sPendingListen& p) {
        ttudRegisterMsg_t reg;
        std::memcpy(&reg, p.m_body.data(), sizeof reg);
        return reg.m_transport == unreg.m_transport && reg.m_port == unreg.m_port && reg.m_addr == unreg.m_addr;
    });
    sListenPoint* lp = findListen(unreg.m_transport, unreg.m_addr, unreg.m_port);
    if (lp == nullptr && waiting != m_pendingListen.size())
        return;
    if (lp == nullptr)
    {
        notice(TTUD_NOTICE_BAD_REQUEST, -1,
               "unregister of unknown listening point " + text(unreg.m_addr, unreg.m_port) + " from " + sender);
        sendError(sender, SRS_TTUD_UNREGISTER_MSG, body, len, TTUD_ERR_NOT_REGISTERED);
        return;
    }
    closeListen(lp->m_id);
    updateListenSnapshot();
}

// Closes a listening point and the connections accepted through it. Programs
// with connection notices learn of each connection by a disconnect.
void cTtudEngine::sImpl::closeListen(uint32_t id)
{
    auto it = m_listen.find(id);
    if (it == m_listen.end())
        return;
    std::vector<int32_t> handles;
    for (auto& [h, c] : m_conns)
        if (c->m_listenId == id)
            handles.push_back(h);
    for (int32_t h : handles)
        closeConnection(h, true, 0);
    sListenPoint& lp = *it->second;
    notice(TTUD_NOTICE_LISTENING, -1,
           std::string("stopped listening on ") + transportName(lp.m_transport) + " " + text(lp.m_addr, lp.m_port));
    if (lp.m_fd >= 0)
    {
        // A receive in the ring holds the socket: it is cancelled and ended
        // first, so that the port is free once the close is done.
        if (lp.m_ringRecv)
            m_ring.cancel(TAG_LISTEN | lp.m_id);
        else
            epoll_ctl(m_epfd, EPOLL_CTL_DEL, lp.m_fd, nullptr);
        close(lp.m_fd);
    }
    m_listen.erase(it);
}

void cTtudEngine::sImpl::onListenerReadable(sListenPoint& lp)
{
    if (lp.m_transport == WIB_TT_UDP)
        onUdpReadable(lp);
    else
        onAcceptable(lp);
}

void cTtudEngine::sImpl::onUdpReadable(sListenPoint& lp)
{
    // Datagrams are taken as many as are queued, up to kUdpBatch, in one
    // system call, and a bounded number of batches per wake-up keeps the
    // other sockets served.
    constexpr unsigned kUdpBatch = 32;
    constexpr std::size_t kSlot = 65536;
    if (m_udpBuf.size() < kUdpBatch * kSlot)
        m_udpBuf.resize(kUdpBatch * kSlot);
    for (int round = 0; round < 8; ++round)
    {
        mmsghdr msgs[kUdpBatch];
        iovec iov[kUdpBatch];
        sockaddr_storage from[kUdpBatch];
        for (unsigned i = 0; i < kUdpBatch; ++i)
        {
            iov[i] = {m_udpBuf.data() + i * kSlot, kSlot};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        const int n = recvmmsg(lp.m_fd, msgs, kUdpBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0)
            return; // EAGAIN, or an ICMP error of an earlier send: nothing to read
        for (int i = 0; i < n; ++i)
            onDatagram(lp, reinterpret_cast<const sockaddr*>(&from[i]),
                       m_udpBuf.data() + static_cast<std::size_t>(i) * kSlot, msgs[i].msg_len,
                       (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0);
        if (static_cast<unsigned>(n) < kUdpBatch)
            return;
    }
}

void cTtudEngine::sImpl::onDatagram(sListenPoint& lp, const sockaddr* from, const char* data, std::size_t len,
                                    bool truncated)
{
    cMsgIPAddress remote;
    uint16_t remotePort;
    fromSockaddr(from, remote, remotePort);
    if (len > m_cfg.m_maxSipMessage || truncated)
    {
        notice(TTUD_NOTICE_DROPPED, -1,
               "datagram of " + std::to_string(len) + " bytes from " + text(remote, remotePort) +
                   " dropped (too large)");
        return;
    }
    // Empty datagrams and CRLF keep-alives carry no SIP message.
    std::size_t k = 0;
    while (k < len && (data[k] == '\r' || data[k] == '\n' || data[k] == ' '))
        ++k;
    if (k == len)
        return;
    sendIn(lp.m_receiver, -1, WIB_TT_UDP, remote, remotePort, lp.m_addr, lp.m_port, data, len, {});
}

void cTtudEngine::sImpl::onAcceptable(sListenPoint& lp)
{
    for (int i = 0; i < 64; ++i)
    {
        sockaddr_storage from{};
        socklen_t fl = sizeof from;
        const int fd = accept4(lp.m_fd, reinterpret_cast<sockaddr*>(&from), &fl, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno != EMFILE && errno != ENFILE)
                return;
            // No descriptor left: give the spare up for a moment to take the
            // waiting connection and close it, else the listening socket
            // stays readable and the loop spins.
            notice(TTUD_NOTICE_DROPPED, -1, std::string("accept failed: ") + std::strerror(errno));
            if (m_spareFd < 0)
                return;
            close(m_spareFd);
            const int refused = accept4(lp.m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (refused >= 0)
                close(refused);
            m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (refused < 0)
                return;
            continue;
        }
        cMsgIPAddress remote;
        uint16_t remotePort;
        fromSockaddr(reinterpret_cast<sockaddr*>(&from), remote, remotePort);
        if (m_conns.size() >= m_cfg.m_maxConnections)
        {
            notice(TTUD_NOTICE_DROPPED, -1, "connection from " + text(remote, remotePort) + " refused: too many connections");
            close(fd);
            continue;
        }
        std::size_t fromThere = 0;
        for (const auto& [h, other] : m_conns)
            fromThere += !other->m_outgoing && other->m_remoteAddr == remote ? 1 : 0;
        if (fromThere >= m_cfg.m_maxConnectionsPerAddress)
        {
            notice(TTUD_NOTICE_DROPPED, -1,
                   "connection from " + text(remote, remotePort) + " refused: too many connections from that address");
            close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setTos(fd, ttud::family(lp.m_addr), lp.m_tos);
        sConnection* c = addConnection(fd, lp.m_transport, lp.m_mode);
        c->m_listenId = lp.m_id;
        c->m_localAddr = lp.m_addr;
        c->m_localPort = lp.m_port;
        c->m_remoteAddr = remote;
        c->m_remotePort = remotePort;
        c->m_receiver = lp.m_receiver;
        c->m_framer = lp.m_framing == FRAMING_SIP
                          ? std::unique_ptr<iStreamFramer>(new cSipStreamFramer(m_cfg.m_maxSipHeader, m_cfg.m_maxSipMessage))
                          : std::unique_ptr<iStreamFramer>(new cCstaStreamFramer(m_cfg.m_maxCstaFrame));
        notice(TTUD_NOTICE_CONNECTED, c->m_handle,
               std::string("accepted ") + transportName(lp.m_transport) + " connection " +
                   std::to_string(c->m_handle) + " from " + text(remote, remotePort));
        if (lp.m_transport == WIB_TT_TLS)
        {
            c->m_ssl = SSL_new(m_tls.serverCtx(lp.m_mutualTls));
            if (c->m_ssl == nullptr)
            {
                notice(TTUD_NOTICE_TLS_FAILED, c->m_handle, "TLS session: " + cTtudTls::lastError());
                closeConnection(c->m_handle, false, 0);
                continue;
            }
            SSL_set_fd(c->m_ssl, fd);
            SSL_set_accept_state(c->m_ssl);
            c->m_state = CONN_HANDSHAKE;
            c->m_stateSinceMs = nowMs();
            doHandshake(*c); // may close the connection
        }
        else
        {
            onOpen(*c);
        }
    }
}
