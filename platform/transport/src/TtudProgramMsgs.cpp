// Messages of the signalling programs that act on connections (transport-out,
// connection accept and close) and the messages the engine builds for them
// (transport-in, error reply, connection notices and results).
#include "TtudEngineImpl.h"

#include "TtudAddress.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ttud;

namespace
{
int32_t word(const uint8_t* body, std::size_t len, std::size_t offset, int32_t dflt)
{
    if (len < offset + 4)
        return dflt;
    int32_t v;
    std::memcpy(&v, body + offset, 4);
    return v;
}

std::string remoteKey(int32_t transport, const cMsgIPAddress& addr, uint16_t port)
{
    std::string k(reinterpret_cast<const char*>(&addr), sizeof addr);
    k.append(reinterpret_cast<const char*>(&port), sizeof port);
    k.push_back(static_cast<char>(transport));
    return k;
}
} // namespace

void cTtudEngine::sImpl::sendError(const std::string& to, uint32_t type, const uint8_t* body, std::size_t len,
                                   int32_t reason)
{
    const std::size_t copy = len < TTUD_ERROR_MAX_COPY ? len : TTUD_ERROR_MAX_COPY;
    ttudError_t e{};
    e.msgId = word(body, len, 4, 0);
    e.ctxIdx = word(body, len, 0, -1);
    e.reason = reason;
    e.messageType = type;
    e.messageLen = static_cast<int32_t>(len);
    m_msg.resize(TTUD_ERROR_HEAD_SIZE + copy);
    std::memcpy(m_msg.data(), &e, sizeof e);
    if (copy > 0)
        std::memcpy(m_msg.data() + TTUD_ERROR_HEAD_SIZE, body, copy);
    m_sink.ttudSend(to, SRS_TTUD_ERROR_MSG, m_msg.data(), m_msg.size());
}

void cTtudEngine::sImpl::sendIn(const std::string& to, int32_t handle, int32_t transport, const cMsgIPAddress& remote,
                                uint16_t remotePort, const cMsgIPAddress& local, uint16_t localPort, const char* text,
                                std::size_t len, const std::string& commonName)
{
    // Handed on as three pieces: the head, the text where it lies, and the
    // trailer (the text's padding, the common name's length and the name).
    const std::size_t cn = commonName.size() <= TTUD_MAX_COMMON_NAME ? commonName.size() : TTUD_MAX_COMMON_NAME;
    ttudMessageIn_t in{};
    in.conHdl = handle;
    in.transport = transport;
    in.remoteAddr = remote;
    in.remotePort = remotePort;
    in.localAddr = local;
    in.localPort = localPort;
    in.length = static_cast<int32_t>(len);
    const std::size_t pad = ttudInCommonNameOffset(len) - TTUD_IN_HEAD_SIZE - len;
    uint8_t trailer[3 + 4 + TTUD_MAX_COMMON_NAME];
    std::memset(trailer, 0, pad + 4);
    trailer[pad] = static_cast<uint8_t>(cn);
    if (cn > 0)
        std::memcpy(trailer + pad + 4, commonName.data(), cn);
    const sTtudPart parts[] = {{&in, sizeof in}, {text, len}, {trailer, pad + 4 + cn}};
    static_assert(sizeof in == TTUD_IN_HEAD_SIZE);
    m_sink.ttudSendParts(to, SRS_TTUD_IN_MSG, parts, 3);
}

void cTtudEngine::sImpl::sendConNew(const sConnection& c)
{
    ttudConNew_t n{};
    n.conHdl = c.m_handle;
    n.msgType = SRS_TTUD_CON_NEW_MSG;
    n.remoteAddr = c.m_remoteAddr;
    n.remotePort = c.m_remotePort;
    n.localAddr = c.m_localAddr;
    n.localPort = c.m_localPort;
    m_sink.ttudSend(c.m_receiver, SRS_TTUD_CON_NEW_MSG, &n, sizeof n);
}

void cTtudEngine::sImpl::sendDisconnect(const std::string& to, int32_t handle, const cMsgIPAddress* listenAddr)
{
    ttudConDisconnect_t d{};
    d.conHdl = handle;
    if (listenAddr != nullptr)
        d.addr = *listenAddr;
    m_sink.ttudSend(to, SRS_TTUD_CON_DISCONNECT_MSG, &d, sizeof d);
}

void cTtudEngine::sImpl::onConAccept(const std::string& sender, const uint8_t* body, std::size_t len)
{
    const int32_t h = word(body, len, 0, -1);
    auto it = m_conns.find(h);
    if (it == m_conns.end() || it->second->m_mode != TTUD_CON_MGMT_NOTIFY)
    {
        notice(TTUD_NOTICE_BAD_REQUEST, h, "accept of unknown connection " + std::to_string(h) + " from " + sender);
        sendError(sender, SRS_TTUD_CON_ACCEPT_MSG, body, len, TTUD_ERR_NO_CONNECTION);
        return;
    }
    sConnection& c = *it->second;
    if (c.m_accepted)
        return;
    c.m_accepted = true;
    std::vector<std::string> held;
    held.swap(c.m_held);
    c.m_heldBytes = 0;
    for (const std::string& f : held)
        sendIn(c.m_receiver, c.m_handle, c.m_transport, c.m_remoteAddr, c.m_remotePort, c.m_localAddr,
               c.m_localPort, f.data(), f.size(), c.m_commonName);
}

void cTtudEngine::sImpl::onConClose(const std::string& sender, const uint8_t* body, std::size_t len)
{
    // Both forms name the connection at offset 8. A connection that is gone
    // already needs nothing more.
    const int32_t h = word(body, len, 8, -1);
    auto it = m_conns.find(h);
    if (len < 12 || it == m_conns.end())
        return;
    sConnection& c = *it->second;
    notice(TTUD_NOTICE_PEER_CLOSED, h,
           "connection " + std::to_string(h) + " with " + text(c.m_remoteAddr, c.m_remotePort) + " closed by " + sender);
    if (c.m_state == CONN_OPEN && c.pendingWrite() > 0)
    {
        // What the program sent before the close still goes out.
        c.m_closing = true;
        c.m_held.clear();
        return;
    }
    closeConnection(h, false, 0);
}

// Opens an outgoing SIP connection for a transport-out without a usable
// connection. Returns null with `reason` set when it cannot be started.
sConnection* cTtudEngine::sImpl::connectOut(const std::string& sender, const ttudMessageOut_t& head, int32_t& reason)
{
    if (head.transport == WIB_TT_TLS && m_tls.clientCtx() == nullptr)
    {
        reason = TTUD_ERR_TLS_UNAVAILABLE;
        return nullptr;
    }
    if (m_conns.size() >= m_cfg.m_maxConnections)
    {
        reason = TTUD_ERR_CONNECT_FAILED;
        return nullptr;
    }
    sockaddr_storage ss;
    socklen_t sl;
    if (!toSockaddr(head.remoteAddr, head.remotePort, ss, sl) || head.remotePort == 0)
    {
        reason = TTUD_ERR_BAD_MESSAGE;
        return nullptr;
    }
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        reason = TTUD_ERR_CONNECT_FAILED;
        return nullptr;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Leave from the sender's own address when it is one of ours (any port).
    sockaddr_storage ls;
    socklen_t ll;
    if (ttud::family(head.localAddr) == ss.ss_family && !head.localAddr.isZero() &&
        toSockaddr(head.localAddr, 0, ls, ll))
        bind(fd, reinterpret_cast<sockaddr*>(&ls), ll); // not ours: the system picks the source
    const sListenPoint* lp = findListen(head.transport, head.localAddr, head.localPort);
    if (lp != nullptr && lp->m_tos != 0)
    {
        const int v = lp->m_tos;
        if (ss.ss_family == AF_INET6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &v, sizeof v);
        else
            setsockopt(fd, IPPROTO_IP, IP_TOS, &v, sizeof v);
    }
    const int r = connect(fd, reinterpret_cast<sockaddr*>(&ss), sl);
    if (r != 0 && errno != EINPROGRESS)
    {
        notice(TTUD_NOTICE_DROPPED, -1,
               "connect to " + text(head.remoteAddr, head.remotePort) + " failed: " + std::strerror(errno));
        close(fd);
        reason = TTUD_ERR_CONNECT_FAILED;
        return nullptr;
    }
    sConnection* c = addConnection(fd, head.transport, TTUD_CON_MGMT_NONE);
    c->m_outgoing = true;
    c->m_state = CONN_CONNECTING;
    c->m_localAddr = head.localAddr;
    c->m_localPort = head.localPort;
    c->m_remoteAddr = head.remoteAddr;
    c->m_remotePort = head.remotePort;
    // Traffic that comes back on the connection goes where the listening
    // point of the sender's own address sends its traffic.
    c->m_receiver = lp != nullptr ? lp->m_receiver : sender;
    c->m_framer = std::make_unique<cSipStreamFramer>(m_cfg.m_maxSipHeader, m_cfg.m_maxSipMessage);
    c->m_remoteKey = remoteKey(head.transport, head.remoteAddr, head.remotePort);
    m_byRemote[c->m_remoteKey] = c->m_handle;
    updateInterest(*c);
    notice(TTUD_NOTICE_CONNECTED, c->m_handle,
           "opening connection " + std::to_string(c->m_handle) + " to " + text(head.remoteAddr, head.remotePort));
    return c;
}

int32_t cTtudEngine::sImpl::udpSendFailure(int fd, int err)
{
    // A socket whose address was taken off the machine (the node gave a
    // shared address up) keeps its binding, and every send from it fails
    // with one of these. Whether the address is still here is asked by
    // binding a socket of the same family to it, on any port.
    if (err != ENETUNREACH && err != EADDRNOTAVAIL && err != EINVAL)
        return TTUD_ERR_SEND_FAILED;
    sockaddr_storage bound{};
    socklen_t bl = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bl) != 0)
        return TTUD_ERR_SEND_FAILED;
    if (bound.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&bound)->sin_port = 0;
    else if (bound.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port = 0;
    else
        return TTUD_ERR_SEND_FAILED;
    const int probe = socket(bound.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return TTUD_ERR_SEND_FAILED;
    const bool gone = bind(probe, reinterpret_cast<sockaddr*>(&bound), bl) != 0 && errno == EADDRNOTAVAIL;
    close(probe);
    return gone ? TTUD_ERR_ADDRESS_GONE : TTUD_ERR_SEND_FAILED;
}

void cTtudEngine::sImpl::flushUdpLater()
{
    if (m_ringLoop)
        queueUdp();
    else
        flushUdp();
}

void cTtudEngine::sImpl::flushUdp()
{
    if (m_ringLoop)
    {
        // Handed to the ring and submitted now: a send without waiting is
        // done (or failed) when the submission returns.
        queueUdp();
        m_ring.submit();
        return;
    }
    mmsghdr msgs[kUdpOutBatch];
    iovec iov[kUdpOutBatch];
    std::size_t i = 0;
    while (i < m_udpOutCount)
    {
        // One system call for the run of datagrams that leave by one socket.
        std::size_t k = 0;
        const int fd = m_udpOut[i].m_fd;
        for (; i + k < m_udpOutCount && m_udpOut[i + k].m_fd == fd; ++k)
        {
            sUdpOut& out = m_udpOut[i + k];
            iov[k] = {out.m_body.data() + TTUD_OUT_HEAD_SIZE, out.m_textLen};
            msgs[k] = {};
            msgs[k].msg_hdr.msg_name = &out.m_to;
            msgs[k].msg_hdr.msg_namelen = out.m_toLen;
            msgs[k].msg_hdr.msg_iov = &iov[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
        }
        const int sent = sendmmsg(fd, msgs, static_cast<unsigned>(k), MSG_DONTWAIT);
        if (sent > 0)
        {
            i += static_cast<std::size_t>(sent);
            continue;
        }
        // The first of the run failed: answered, and the rest tried again.
        const int err = errno;
        sUdpOut& out = m_udpOut[i];
        notice(TTUD_NOTICE_DROPPED, -1,
               "UDP send to " + ttud::text(out.m_remoteAddr, out.m_remotePort) + " failed: " + std::strerror(err));
        sendError(out.m_sender, SRS_TTUD_OUT_MSG, out.m_body.data(), out.m_body.size(), udpSendFailure(out.m_fd, err));
        ++i;
    }
    m_udpOutCount = 0;
}

void cTtudEngine::sImpl::onOut(const std::string& sender, const uint8_t* body, std::size_t len)
{
    // The head is TTUD_OUT_HEAD_SIZE bytes (sizeof(ttudMessageOut_t)).
    ttudMessageOut_t head;
    if (!takeHead(sender, SRS_TTUD_OUT_MSG, "transport-out", body, len, head))
        return;
    // The text length must fit the platform length; a byte after the text
    // (the RFC 5626 flag) may or may not be there.
    if (head.length < 0 || static_cast<std::size_t>(head.length) > len - TTUD_OUT_HEAD_SIZE)
    {
        notice(TTUD_NOTICE_BAD_REQUEST, -1, "transport-out from " + sender + " with inconsistent length");
        sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_BAD_MESSAGE);
        return;
    }
    const uint8_t* text = body + TTUD_OUT_HEAD_SIZE;
    const std::size_t n = static_cast<std::size_t>(head.length);

    if (head.transport == WIB_TT_UDP)
    {
        sListenPoint* lp = findUdpSource(head.localAddr, head.localPort);
        sockaddr_storage ss;
        socklen_t sl;
        if (!toSockaddr(head.remoteAddr, head.remotePort, ss, sl) || head.remotePort == 0)
        {
            sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_BAD_MESSAGE);
            return;
        }
        if (lp == nullptr || ttud::family(lp->m_addr) != ss.ss_family)
        {
            notice(TTUD_NOTICE_BAD_REQUEST, -1, "no UDP listening point to send from for " + sender);
            sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_NOT_REGISTERED);
            return;
        }
        if (n > 65507)
        {
            sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_TOO_LARGE);
            return;
        }
        // Sent with the others of this round of the loop (flushUdp).
        if (m_udpOutCount == m_udpOut.size())
            m_udpOut.emplace_back();
        sUdpOut& out = m_udpOut[m_udpOutCount++];
        out.m_fd = lp->m_fd;
        out.m_to = ss;
        out.m_toLen = sl;
        out.m_sender = sender;
        out.m_body.assign(body, body + len);
        out.m_textLen = n;
        out.m_remoteAddr = head.remoteAddr;
        out.m_remotePort = head.remotePort;
        if (m_udpOutCount == kUdpOutBatch)
            flushUdpLater();
        return;
    }
    if (head.transport != WIB_TT_TCP && head.transport != WIB_TT_TLS)
    {
        sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_BAD_MESSAGE);
        return;
    }

    sConnection* c = nullptr;
    if (auto it = m_conns.find(head.conHdl); it != m_conns.end() && !it->second->m_closing)
        c = it->second.get();
    if (c == nullptr)
    {
        // No usable connection: CSTA connections are only ever opened by the
        // application; SIP reuses a connection to the same destination
        // (RFC 3261 18.1.1) or opens one.
        const sListenPoint* lp = findListen(head.transport, head.localAddr, head.localPort);
        if (lp != nullptr && lp->m_mode == TTUD_CON_MGMT_NOTIFY)
        {
            sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_NO_CONNECTION);
            return;
        }
        auto r = m_byRemote.find(remoteKey(head.transport, head.remoteAddr, head.remotePort));
        if (r != m_byRemote.end())
            if (auto it = m_conns.find(r->second); it != m_conns.end() && !it->second->m_closing)
                c = it->second.get();
        if (c == nullptr)
        {
            int32_t reason = 0;
            c = connectOut(sender, head, reason);
            if (c == nullptr)
            {
                sendError(sender, SRS_TTUD_OUT_MSG, body, len, reason);
                return;
            }
        }
    }
    if (!queueSend(*c, text, n))
    {
        notice(TTUD_NOTICE_DROPPED, c->m_handle, "send queue of connection " + std::to_string(c->m_handle) + " full");
        sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_QUEUE_FULL);
        return;
    }
    const int32_t handle = c->m_handle;
    if (c->m_state != CONN_OPEN)
        c->m_pending.push_back({sender, SRS_TTUD_OUT_MSG, std::vector<uint8_t>(body, body + len)});
    if (handle != head.conHdl)
    {
        ttudConReqRes_t res{head.seqNum, handle};
        m_sink.ttudSend(sender, SRS_TTUD_CON_REQ_RES_MSG, &res, sizeof res);
    }
    // A connection that breaks while this text is written lost the text: tell the sender.
    if (c->m_state == CONN_OPEN && !flush(*c))
        sendError(sender, SRS_TTUD_OUT_MSG, body, len, TTUD_ERR_SEND_FAILED);
}
