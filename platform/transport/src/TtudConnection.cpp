// TCP and TLS connections: connect, handshake, read and frame, write queue,
// cut-off and close. Every function that may close the connection returns
// false when it did; the caller must not touch the connection afterwards.
#include "TtudEngineImpl.h"

#include "TtudAddress.h"

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ttud;

int32_t cTtudEngine::sImpl::allocHandle()
{
    // Positive ids only (-1 means "none" and 0 "no TCP connection" to the
    // programs), within the configured range, never one that is still in
    // use (the connection limit keeps the range from filling up).
    const int32_t first = std::max<int32_t>(1, m_cfg.m_firstHandle);
    const int32_t last = std::max(first, m_cfg.m_lastHandle);
    if (m_nextHandle < first || m_nextHandle > last)
        m_nextHandle = first;
    for (;;)
    {
        const int32_t h = m_nextHandle;
        m_nextHandle = m_nextHandle == last ? first : m_nextHandle + 1;
        if (m_conns.find(h) == m_conns.end())
            return h;
    }
}

void ttudHandleRangeOfNode(int node, int32_t& first, int32_t& last)
{
    constexpr int32_t SPAN = 1 << 24;
    if (node == 1 || node == 2)
    {
        first = (node - 1) * SPAN + 1;
        last = node * SPAN;
        return;
    }
    first = 1;
    last = INT32_MAX;
}

sConnection* cTtudEngine::sImpl::addConnection(int fd, int32_t transport, int32_t mode)
{
    auto c = std::make_unique<sConnection>();
    c->m_handle = allocHandle();
    c->m_fd = fd;
    c->m_transport = transport;
    c->m_mode = mode;
    c->m_stateSinceMs = nowMs();
    c->m_events = EPOLLIN;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = TAG_CONN | static_cast<uint32_t>(c->m_handle);
    epoll_ctl(m_epfd, EPOLL_CTL_ADD, fd, &ev);
    sConnection* p = c.get();
    m_conns.emplace(p->m_handle, std::move(c));
    m_connCount = m_conns.size();
    return p;
}

void cTtudEngine::sImpl::closeConnection(int32_t handle, bool notifyProgram, int32_t failReason)
{
    auto it = m_conns.find(handle);
    if (it == m_conns.end())
        return;
    std::unique_ptr<sConnection> c = std::move(it->second);
    m_conns.erase(it);
    m_connCount = m_conns.size();
    if (failReason != 0)
        for (const sPendingOut& p : c->m_pending)
            sendError(p.m_sender, p.m_type, p.m_body.data(), p.m_body.size(), failReason);
    if (notifyProgram && c->m_mode == TTUD_CON_MGMT_NOTIFY && c->m_newSent)
        sendDisconnect(c->m_receiver, handle, nullptr);
    if (!c->m_remoteKey.empty())
    {
        auto r = m_byRemote.find(c->m_remoteKey);
        if (r != m_byRemote.end() && r->second == handle)
            m_byRemote.erase(r);
    }
    epoll_ctl(m_epfd, EPOLL_CTL_DEL, c->m_fd, nullptr);
    if (c->m_ssl != nullptr)
    {
        if (c->m_state == CONN_OPEN)
            SSL_shutdown(c->m_ssl); // best effort close_notify; the socket is non-blocking
        SSL_free(c->m_ssl);
        ERR_clear_error();
    }
    close(c->m_fd);
}

void cTtudEngine::sImpl::cut(sConnection& c, const std::string& why)
{
    notice(TTUD_NOTICE_PEER_CUT, c.m_handle,
           "connection " + std::to_string(c.m_handle) + " with " + text(c.m_remoteAddr, c.m_remotePort) +
               " cut off: " + why);
    closeConnection(c.m_handle, true, 0);
}

void cTtudEngine::sImpl::updateInterest(sConnection& c)
{
    uint32_t ev = EPOLLIN;
    if (c.m_state == CONN_CONNECTING || c.m_hsWantsWrite)
        ev |= EPOLLOUT;
    else if (c.m_state == CONN_OPEN && c.pendingWrite() > 0 && !c.m_writeWantsRead)
        ev |= EPOLLOUT;
    if (ev == c.m_events)
        return;
    epoll_event e{};
    e.events = ev;
    e.data.u64 = TAG_CONN | static_cast<uint32_t>(c.m_handle);
    epoll_ctl(m_epfd, EPOLL_CTL_MOD, c.m_fd, &e);
    c.m_events = ev;
}

void cTtudEngine::sImpl::onConnEvent(int32_t handle, uint32_t events)
{
    auto it = m_conns.find(handle);
    if (it == m_conns.end())
        return;
    sConnection& c = *it->second;
    if (c.m_state == CONN_CONNECTING)
    {
        int err = 0;
        socklen_t el = sizeof err;
        getsockopt(c.m_fd, SOL_SOCKET, SO_ERROR, &err, &el);
        if (err != 0)
        {
            notice(TTUD_NOTICE_DROPPED, handle,
                   "connect to " + text(c.m_remoteAddr, c.m_remotePort) + " failed: " + std::strerror(err));
            closeConnection(handle, false, TTUD_ERR_CONNECT_FAILED);
            return;
        }
        if ((events & EPOLLOUT) == 0)
            return;
        sockaddr_storage local{};
        socklen_t ll = sizeof local;
        if (getsockname(c.m_fd, reinterpret_cast<sockaddr*>(&local), &ll) == 0)
            fromSockaddr(reinterpret_cast<sockaddr*>(&local), c.m_localAddr, c.m_localPort);
        if (c.m_transport == WIB_TT_TLS)
        {
            SSL_CTX* ctx = m_tls.clientSessionCtx();
            c.m_ssl = ctx == nullptr ? nullptr : SSL_new(ctx);
            if (c.m_ssl == nullptr)
            {
                notice(TTUD_NOTICE_TLS_FAILED, handle, "TLS session: " + cTtudTls::lastError());
                closeConnection(handle, false, TTUD_ERR_CONNECT_FAILED);
                return;
            }
            char address[IP_ADDRESS_TEXT_SIZE];
            c.m_remoteAddr.getIPAddressText(address, sizeof address);
            if (!cTtudTls::expectServer(c.m_ssl, m_cfg, address))
            {
                notice(TTUD_NOTICE_TLS_FAILED, handle, "TLS server name for " + std::string(address) + ": " +
                                                           cTtudTls::lastError());
                closeConnection(handle, false, TTUD_ERR_CONNECT_FAILED);
                return;
            }
            SSL_set_fd(c.m_ssl, c.m_fd);
            SSL_set_connect_state(c.m_ssl);
            c.m_state = CONN_HANDSHAKE;
            c.m_stateSinceMs = nowMs();
            doHandshake(c);
            return;
        }
        onOpen(c);
        return;
    }
    if (c.m_state == CONN_HANDSHAKE)
    {
        doHandshake(c);
        return;
    }
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP))
    {
        if (c.m_writeWantsRead)
        {
            c.m_writeWantsRead = false;
            if (!flush(c))
                return;
        }
        if (!doRead(c))
            return;
    }
    if (events & EPOLLOUT)
    {
        c.m_hsWantsWrite = false;
        if (!flush(c))
            return;
    }
    updateInterest(c);
}

void cTtudEngine::sImpl::doHandshake(sConnection& c)
{
    ERR_clear_error();
    const int r = SSL_do_handshake(c.m_ssl);
    if (r == 1)
    {
        c.m_hsWantsWrite = false;
        // The common name travels only for mutual TLS: a certificate this
        // side asked a client for and verified (never a server's name).
        if (SSL_is_server(c.m_ssl) != 0 && (SSL_get_verify_mode(c.m_ssl) & SSL_VERIFY_PEER) != 0)
            c.m_commonName = cTtudTls::peerCommonName(c.m_ssl);
        if (c.m_commonName.size() > TTUD_MAX_COMMON_NAME)
            c.m_commonName.resize(TTUD_MAX_COMMON_NAME);
        onOpen(c);
        return;
    }
    const int e = SSL_get_error(c.m_ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
    {
        c.m_hsWantsWrite = e == SSL_ERROR_WANT_WRITE;
        updateInterest(c);
        return;
    }
    notice(TTUD_NOTICE_TLS_FAILED, c.m_handle,
           "TLS handshake with " + text(c.m_remoteAddr, c.m_remotePort) + " failed: " + cTtudTls::lastError());
    closeConnection(c.m_handle, false, c.m_outgoing ? TTUD_ERR_CONNECT_FAILED : 0);
}

void cTtudEngine::sImpl::onOpen(sConnection& c)
{
    c.m_state = CONN_OPEN;
    c.m_stateSinceMs = nowMs();
    c.m_pending.clear();
    if (!c.m_outgoing && c.m_mode == TTUD_CON_MGMT_NOTIFY)
    {
        sendConNew(c);
        c.m_newSent = true;
    }
    if (c.pendingWrite() > 0 && !flush(c))
        return;
    // A TLS peer may have sent data together with its last handshake record.
    if (c.m_ssl != nullptr && !doRead(c))
        return;
    updateInterest(c);
}

bool cTtudEngine::sImpl::doRead(sConnection& c)
{
    const int32_t h = c.m_handle;
    std::size_t budget = 256u << 10; // per wake-up, so that one busy peer cannot starve the rest
    for (;;)
    {
        ssize_t n;
        if (c.m_ssl != nullptr)
        {
            ERR_clear_error();
            const int r = SSL_read(c.m_ssl, m_rxbuf.data(), static_cast<int>(m_rxbuf.size()));
            if (r <= 0)
            {
                const int e = SSL_get_error(c.m_ssl, r);
                if (e == SSL_ERROR_WANT_READ)
                    return true;
                if (e == SSL_ERROR_WANT_WRITE)
                {
                    c.m_hsWantsWrite = true;
                    return true;
                }
                // A peer that closes without close_notify has closed all the
                // same (a message cut short shows as one left inside).
                if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) ||
                    (e == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING))
                    n = 0;
                else
                {
                    notice(TTUD_NOTICE_TLS_FAILED, h,
                           "TLS read from " + text(c.m_remoteAddr, c.m_remotePort) + " failed: " + cTtudTls::lastError());
                    closeConnection(h, true, 0);
                    return false;
                }
            }
            else
                n = r;
        }
        else
        {
            n = recv(c.m_fd, m_rxbuf.data(), m_rxbuf.size(), 0);
            if (n < 0)
            {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                if (errno == EINTR)
                    continue;
            }
        }
        if (n <= 0)
        {
            const std::string why = n == 0 ? "closed" : std::strerror(errno);
            notice(TTUD_NOTICE_PEER_CLOSED, h,
                   "connection " + std::to_string(h) + " with " + text(c.m_remoteAddr, c.m_remotePort) + " " + why +
                       (c.m_rbuf.empty() ? "" : " inside a message"));
            closeConnection(h, true, 0);
            return false;
        }
        c.m_rbuf.append(m_rxbuf.data(), static_cast<std::size_t>(n));
        if (!frame(c))
            return false;
        const std::size_t got = static_cast<std::size_t>(n);
        budget = got >= budget ? 0 : budget - got;
        if (budget == 0 && (c.m_ssl == nullptr || SSL_pending(c.m_ssl) == 0))
            return true;
    }
}

bool cTtudEngine::sImpl::onFramingError(sConnection& c, const char* why)
{
    // RFC 3261 18.3: a stream that cannot be framed is closed. What was
    // framed whole before the error was handed on and is answered on this
    // connection (its peer listens nowhere else), so a connection that
    // carried messages is closed only after the grace; one that never
    // framed a message awaits no answer.
    if (!c.m_handedOn || m_cfg.m_framingErrorGraceMs <= 0)
    {
        cut(c, why);
        return false;
    }
    notice(TTUD_NOTICE_PEER_CUT, c.m_handle,
           "connection " + std::to_string(c.m_handle) + " with " + text(c.m_remoteAddr, c.m_remotePort) +
               " cut off: " + why + " (closed in " + std::to_string(m_cfg.m_framingErrorGraceMs) +
               " ms, after the answers to what it framed before)");
    c.m_unframedSinceMs = nowMs();
    c.m_rbuf.clear();
    c.m_partialSinceMs = 0;
    return true;
}

bool cTtudEngine::sImpl::frame(sConnection& c)
{
    // After a framing error the input is read and dropped: not read, it
    // would make the close a reset, which can lose the answers still on
    // their way to the peer.
    if (c.m_unframedSinceMs != 0)
    {
        c.m_rbuf.clear();
        return true;
    }
    std::size_t off = 0;
    for (;;)
    {
        const sFrame f = c.m_framer->next(c.m_rbuf.data() + off, c.m_rbuf.size() - off);
        const std::size_t base = off;
        off += f.m_consumed;
        for (int i = 0; i < f.m_pings; ++i)
            if (!queueSend(c, reinterpret_cast<const uint8_t*>("\r\n"), 2))
                break;
        if (f.m_result == FRAME_NEED_MORE)
            break;
        if (f.m_result == FRAME_ERROR)
        {
            if (!onFramingError(c, f.m_error))
                return false;
            if (c.pendingWrite() > 0)
                updateInterest(c);
            return true;
        }
        if (!deliverStream(c, c.m_rbuf.data() + base + f.m_start, f.m_length))
            return false;
        c.m_handedOn = true;
    }
    c.m_rbuf.erase(0, off);
    if (c.m_rbuf.empty())
        c.m_partialSinceMs = 0;
    else if (c.m_partialSinceMs == 0)
        c.m_partialSinceMs = nowMs();
    // Pongs queued above go out with the next write opportunity.
    if (c.pendingWrite() > 0)
        updateInterest(c);
    return true;
}

bool cTtudEngine::sImpl::deliverStream(sConnection& c, const char* data, std::size_t len)
{
    // The frame limit leaves room for the head only: a mutual-TLS peer's
    // common name must fit too.
    if (ttudInMsgSize(len, std::min(c.m_commonName.size(), TTUD_MAX_COMMON_NAME)) > TTUD_MAX_IN_MSG)
    {
        cut(c, "frame of " + std::to_string(len) + " bytes too large to deliver with the peer's common name");
        return false;
    }
    if (c.m_mode == TTUD_CON_MGMT_NOTIFY && !c.m_accepted)
    {
        // Held until the program accepts the connection.
        if (c.m_heldBytes + len > m_cfg.m_maxHeldBytes)
        {
            cut(c, "too much data before the connection was accepted");
            return false;
        }
        c.m_held.emplace_back(data, len);
        c.m_heldBytes += len;
        return true;
    }
    sendIn(c.m_receiver, c.m_handle, c.m_transport, c.m_remoteAddr, c.m_remotePort, c.m_localAddr, c.m_localPort,
           data, len, c.m_commonName);
    return true;
}

bool cTtudEngine::sImpl::queueSend(sConnection& c, const uint8_t* data, std::size_t len)
{
    if (c.pendingWrite() + len > m_cfg.m_maxSendQueue)
        return false;
    if (c.m_woff > 0 && c.m_woff == c.m_wbuf.size())
    {
        c.m_wbuf.clear();
        c.m_woff = 0;
    }
    c.m_wbuf.append(reinterpret_cast<const char*>(data), len);
    return true;
}

bool cTtudEngine::sImpl::flush(sConnection& c)
{
    const int32_t h = c.m_handle;
    while (c.pendingWrite() > 0)
    {
        const char* p = c.m_wbuf.data() + c.m_woff;
        const std::size_t want = c.pendingWrite();
        if (c.m_ssl != nullptr)
        {
            ERR_clear_error();
            const int r = SSL_write(c.m_ssl, p, static_cast<int>(want < 16384 ? want : 16384));
            if (r > 0)
            {
                c.m_woff += static_cast<std::size_t>(r);
                continue;
            }
            const int e = SSL_get_error(c.m_ssl, r);
            if (e == SSL_ERROR_WANT_WRITE)
                break;
            if (e == SSL_ERROR_WANT_READ)
            {
                c.m_writeWantsRead = true;
                break;
            }
            notice(TTUD_NOTICE_PEER_CLOSED, h,
                   "TLS write to " + text(c.m_remoteAddr, c.m_remotePort) + " failed: " + cTtudTls::lastError());
            closeConnection(h, true, 0);
            return false;
        }
        const ssize_t n = send(c.m_fd, p, want, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            c.m_woff += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        notice(TTUD_NOTICE_PEER_CLOSED, h,
               "write to " + text(c.m_remoteAddr, c.m_remotePort) + " failed: " + std::strerror(errno));
        closeConnection(h, true, 0);
        return false;
    }
    if (c.m_woff == c.m_wbuf.size())
    {
        c.m_wbuf.clear();
        c.m_woff = 0;
    }
    if (c.m_closing && c.pendingWrite() == 0)
    {
        // Closed at a program's request, or at the end of a framing
        // error's grace (which the program has not heard of).
        closeConnection(h, c.m_unframedSinceMs != 0, 0);
        return false;
    }
    updateInterest(c);
    return true;
}
