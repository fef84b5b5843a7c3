// Helpers of the transport tests.
#include "TtudTestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ttudtest
{
// Gives the transport tests their tools: a recording sink, builders and a parser for message
// bodies, blocking sockets with time-outs, and sample SIP and CSTA data. The engine's calls into
// cFakeSink append to lists under one mutex and wake waiters; a test then takes entries by type,
// each at most once. The makeXxx functions return raw bytes ready to post, and parseIn goes the
// other way for incoming messages. The cSock functions report failure through an empty socket or
// false, so tests check results instead of catching errors.
void cFakeSink::ttudSend(const std::string& receiver, uint32_t type, const void* body, std::size_t len)
{
    std::lock_guard<std::mutex> lk(m_mx);
    const auto* b = static_cast<const uint8_t*>(body);
    m_sent.push_back({receiver, type, std::vector<uint8_t>(b, b + len)});
    // m_taken runs parallel to m_sent, index for index, so both grow under the same lock.
    m_taken.push_back(false);
    m_cv.notify_all();
}

void cFakeSink::ttudNotice(eTtudNotice kind, int32_t handle, const std::string& text)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_notices.push_back({kind, handle, text});
    m_noticeTaken.push_back(false);
    m_cv.notify_all();
}

// Hands out the oldest untaken message of this type and leaves other types for later calls. The
// predicate runs before the first wait, so a message that has already arrived is returned at once.
bool cFakeSink::take(uint32_t type, sSent& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mx);
    bool found = false;
    m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        for (std::size_t i = 0; i < m_sent.size(); ++i)
            if (!m_taken[i] && m_sent[i].m_type == type)
            {
                // The entry is marked, not erased, so count still sees it.
                m_taken[i] = true;
                out = m_sent[i];
                found = true;
                return true;
            }
        return false;
    });
    return found;
}

// A message that is taken but does not parse is used up all the same. On a time-out, receiver is
// still overwritten, with the value from an unfilled sSent.
bool cFakeSink::takeIn(sIn& out, std::string* receiver, int timeoutMs)
{
    sSent s;
    const bool taken = take(SRS_TTUD_IN_MSG, s, timeoutMs);
    if (receiver != nullptr)
        *receiver = s.m_receiver;
    return taken && parseIn(s.m_body, out);
}

// Works like take, but on the notices, which have their own list and marks.
bool cFakeSink::waitNotice(eTtudNotice kind, sNotice& out, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mx);
    bool found = false;
    m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        for (std::size_t i = 0; i < m_notices.size(); ++i)
            if (!m_noticeTaken[i] && m_notices[i].m_kind == kind)
            {
                m_noticeTaken[i] = true;
                out = m_notices[i];
                found = true;
                return true;
            }
        return false;
    });
    return found;
}

// Counts all messages of the type since the sink was made, taken or not.
std::size_t cFakeSink::count(uint32_t type)
{
    std::lock_guard<std::mutex> lk(m_mx);
    std::size_t n = 0;
    for (const sSent& s : m_sent)
        n += s.m_type == type;
    return n;
}

// Layout: head, text of m_head.length bytes, then at ttudInCommonNameOffset a length byte, with
// the common name starting four bytes after it. On false, out may be partly filled.
bool parseIn(const std::vector<uint8_t>& body, sIn& out)
{
    if (body.size() < TTUD_IN_HEAD_SIZE)
        return false;
    std::memcpy(&out.m_head, body.data(), sizeof out.m_head);
    const std::size_t n = static_cast<std::size_t>(out.m_head.length);
    const std::size_t cnOff = ttudInCommonNameOffset(n);
    if (out.m_head.length < 0 || body.size() < cnOff + 4)
        return false;
    out.m_text.assign(reinterpret_cast<const char*>(body.data()) + TTUD_IN_HEAD_SIZE, n);
    const int8_t cn = static_cast<int8_t>(body[cnOff]);
    // The length byte is signed; zero or below means no common name.
    if (cn > 0)
    {
        if (body.size() < cnOff + 4 + static_cast<std::size_t>(cn))
            return false;
        out.m_commonName.assign(reinterpret_cast<const char*>(body.data()) + cnOff + 4, static_cast<std::size_t>(cn));
    }
    else
        out.m_commonName.clear();
    // The size must match exactly, so a body with extra bytes at the end is refused too.
    return body.size() == ttudInMsgSize(n, out.m_commonName.size());
}

std::vector<uint8_t> makeRegister(int32_t transport, const char* addr, uint16_t port, int32_t mode,
                                  const char* receiver, int32_t sslType, uint8_t tos)
{
    ttudRegisterMsg_t r{};
    r.m_conHdl = -1;
    r.m_msgType = SRS_TTUD_REGISTER_MSG;
    r.m_transport = transport;
    r.m_addr.setIPAddress(addr);
    r.m_port = port;
    r.m_tos = tos;
    r.m_conMgmtMode = mode;
    // The mode decides what m_params holds: the receiver's name as plain text for
    // TTUD_CON_MGMT_NOTIFY, otherwise a ttudSipPluginParams_t with the receiver as alias.
    if (mode == TTUD_CON_MGMT_NOTIFY)
    {
        // The struct starts zeroed and one byte is held back, so a cut name still ends in a null.
        std::strncpy(r.m_pluginName, TTUD_CSTA_PLUGIN, sizeof r.m_pluginName - 1);
        std::strncpy(r.m_params, receiver, sizeof r.m_params - 1);
        // Measured after the copy, so the length matches the text even when it was cut.
        r.m_paramLen = static_cast<int32_t>(std::strlen(r.m_params));
    }
    else
    {
        std::strncpy(r.m_pluginName, TTUD_SIP_PLUGIN, sizeof r.m_pluginName - 1);
        ttudSipPluginParams_t p{};
        p.m_kind = 2;
        p.m_instanceKey = 11;
        std::strncpy(p.m_alias, receiver, sizeof p.m_alias - 1);
        std::memcpy(r.m_params, &p, sizeof p);
        r.m_paramLen = sizeof p;
    }
    r.m_sslType = sslType;
    return bytesOf(r);
}

std::vector<uint8_t> makeUnregister(int32_t transport, const char* addr, uint16_t port)
{
    ttudUnregisterMsg_t u{};
    u.m_conHdl = -1;
    u.m_msgType = SRS_TTUD_UNREGISTER_MSG;
    u.m_transport = transport;
    u.m_addr.setIPAddress(addr);
    u.m_port = port;
    return bytesOf(u);
}

// The flag byte is a zero after the text and is not counted in length: "hello" with it gives
// TTUD_OUT_HEAD_SIZE + 6 bytes and length 5.
std::vector<uint8_t> makeOut(int32_t seqNum, int32_t msgId, int32_t conHdl, int32_t transport, const char* local,
                             uint16_t localPort, const char* remote, uint16_t remotePort, const std::string& text,
                             bool withFlagByte)
{
    ttudMessageOut_t o{};
    o.seqNum = seqNum;
    o.messageId = msgId;
    o.conHdl = conHdl;
    o.transport = transport;
    o.localAddr.setIPAddress(local);
    o.localPort = localPort;
    o.remoteAddr.setIPAddress(remote);
    o.remotePort = remotePort;
    o.length = static_cast<int32_t>(text.size());
    std::vector<uint8_t> b(TTUD_OUT_HEAD_SIZE + text.size() + (withFlagByte ? 1 : 0), 0);
    std::memcpy(b.data(), &o, sizeof o);
    std::memcpy(b.data() + TTUD_OUT_HEAD_SIZE, text.data(), text.size());
    return b;
}

std::string addrText(const cMsgIPAddress& a)
{
    char buf[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buf, sizeof buf);
}

namespace
{
// Accepts numeric IPv4 or IPv6 text only, no host names. The port is given in host order; sl gets
// the size for the family found, as bind and connect need.
bool fill(const char* addr, uint16_t port, sockaddr_storage& ss, socklen_t& sl)
{
    std::memset(&ss, 0, sizeof ss);
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, addr, &s4->sin_addr) == 1)
    {
        s4->sin_family = AF_INET;
        s4->sin_port = htons(port);
        sl = sizeof *s4;
        return true;
    }
    if (inet_pton(AF_INET6, addr, &s6->sin6_addr) == 1)
    {
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(port);
        sl = sizeof *s6;
        return true;
    }
    return false;
}

// A hang-up or socket error also counts as ready, so the following recv can report it. Time-out
// and poll failure both give false.
bool waitFd(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs) == 1;
}
} // namespace

cSock::~cSock()
{
    close();
}

cSock& cSock::operator=(cSock&& o) noexcept
{
    // Without this test, assigning a socket to itself would close its own descriptor.
    if (this != &o)
    {
        close();
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

void cSock::close()
{
    // The global close must be named explicitly, since the member of the same name hides it.
    // Resetting m_fd makes a second call, or the destructor after it, harmless.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Tells a test which port the kernel chose after a bind to port 0. If getsockname fails, the
// zeroed storage yields 0.
uint16_t cSock::localPort() const
{
    sockaddr_storage ss{};
    socklen_t sl = sizeof ss;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&ss), &sl);
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

cSock cSock::udp(const char* addr)
{
    sockaddr_storage ss;
    socklen_t sl;
    if (!fill(addr, 0, ss, sl))
        return cSock();
    const int fd = socket(ss.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ss), sl) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        return cSock();
    }
    return cSock(fd);
}

cSock cSock::tcpConnect(const char* addr, uint16_t port)
{
    sockaddr_storage ss;
    socklen_t sl;
    if (!fill(addr, port, ss, sl))
        return cSock();
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&ss), sl) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        return cSock();
    }
    const int one = 1;
    // Small writes leave at once instead of waiting to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return cSock(fd);
}

cSock cSock::tcpListen(const char* addr)
{
    sockaddr_storage ss;
    socklen_t sl;
    if (!fill(addr, 0, ss, sl))
        return cSock();
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ss), sl) != 0 || listen(fd, 16) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        return cSock();
    }
    return cSock(fd);
}

// The time-out covers the wait for a connection; if none arrives the result is an empty cSock.
cSock cSock::accept(int timeoutMs) const
{
    if (!waitFd(m_fd, POLLIN, timeoutMs))
        return cSock();
    return cSock(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

bool cSock::sendAll(const std::string& data) const
{
    std::size_t off = 0;
    while (off < data.size())
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into false instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(m_fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

bool cSock::sendTo(const std::string& data, const char* addr, uint16_t port) const
{
    sockaddr_storage ss;
    socklen_t sl;
    if (!fill(addr, port, ss, sl))
        return false;
    return ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&ss), sl) ==
           static_cast<ssize_t>(data.size());
}

// Does a single read: one datagram on UDP, whatever has arrived on TCP. End of stream, an error
// and an empty datagram all give false and leave out unchanged.
bool cSock::recvSome(std::string& out, int timeoutMs) const
{
    if (!waitFd(m_fd, POLLIN, timeoutMs))
        return false;
    char buf[65536];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    out.assign(buf, static_cast<std::size_t>(n));
    return true;
}

bool cSock::recvExactly(std::size_t n, std::string& out, int timeoutMs) const
{
    out.clear();
    // One deadline covers all the reads, so data trickling in cannot stretch the time-out. On
    // false, out keeps what came so far.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFd(m_fd, POLLIN, static_cast<int>(left.count())))
            return false;
        char buf[65536];
        // Never reads past n, so following bytes stay in the socket for the next call. For n =
        // 100000 the first read is capped at 65536 and, if that fills, the next at 34464.
        const ssize_t r = ::recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0)
            return false;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return true;
}

// Data still arriving is read and dropped until the peer closes; false means the connection was
// still open at the deadline.
bool cSock::waitClosed(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFd(m_fd, POLLIN, static_cast<int>(left.count())))
            return false;
        char buf[4096];
        const ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
        if (r <= 0)
            return true; // end of stream or reset
    }
}

// The branch is built from callId, so requests with different Call-IDs also differ in their
// transaction. Content-Length is taken from body, which lets a stream receiver find the end of the
// message.
std::string sipRequest(const std::string& method, const std::string& body, const std::string& callId)
{
    std::string s = method + " sip:bob@example.com SIP/2.0\r\n"
                             "Via: SIP/2.0/TCP 127.0.0.1:5070;branch=z9hG4bK-" + callId + "\r\n"
                             "From: <sip:alice@example.com>;tag=1\r\n"
                             "To: <sip:bob@example.com>\r\n"
                             "Call-ID: " + callId + "\r\n"
                             "CSeq: 1 " + method + "\r\n"
                             "Max-Forwards: 70\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

std::string cstaFrame(const std::string& invokeId, const std::string& xml)
{
    // The length counts the 8 header bytes too and is stored high byte first: 300 bytes of XML
    // give 308, stored as 0x01 0x34. The first two bytes stay zero.
    const std::size_t total = 8 + xml.size();
    std::string f(8, '\0');
    f[2] = static_cast<char>((total >> 8) & 0xFF);
    f[3] = static_cast<char>(total & 0xFF);
    std::string id = invokeId;
    // The id always fills four characters: "7" becomes "0007" and "12345" is cut to "1234".
    while (id.size() < 4)
        id.insert(id.begin(), '0');
    f.replace(4, 4, id.substr(0, 4));
    return f + xml;
}
} // namespace ttudtest
