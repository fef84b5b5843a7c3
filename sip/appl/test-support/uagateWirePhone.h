// A phone's raw sockets towards a node on loopback, for tests that send SIP
// text byte for byte (torture messages, junk after a message): a UDP socket,
// and TCP connections read one framed message at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace uagatewire
{
inline sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

class cWireSocket
{
public:
    cWireSocket() = default;
    explicit cWireSocket(int fd) : m_fd(fd) {}
    ~cWireSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    cWireSocket(const cWireSocket&) = delete;
    cWireSocket& operator=(const cWireSocket&) = delete;
    cWireSocket(cWireSocket&& o) noexcept : m_fd(o.m_fd), m_in(std::move(o.m_in)) { o.m_fd = -1; }

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    uint16_t localPort() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    // A UDP socket on an ephemeral loopback port.
    static cWireSocket udp()
    {
        cWireSocket s(::socket(AF_INET, SOCK_DGRAM, 0));
        const sockaddr_in a = loopback(0);
        ::bind(s.m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        return s;
    }

    // A TCP connection to the port, tried again until the node listens
    // there (at most timeoutMs); an invalid socket when it never did.
    static cWireSocket tcp(uint16_t port, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            cWireSocket s(::socket(AF_INET, SOCK_STREAM, 0));
            const sockaddr_in a = loopback(port);
            if (::connect(s.m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                return s;
            if (std::chrono::steady_clock::now() >= end)
                return cWireSocket();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool sendTo(const std::string& text, uint16_t port) const
    {
        const sockaddr_in to = loopback(port);
        return ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }

    bool sendAll(const std::string& bytes) const
    {
        std::size_t off = 0;
        while (off < bytes.size())
        {
            const ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            off += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next datagram, "" when none came in time.
    std::string datagram(int timeoutMs = 10000) const
    {
        if (!readable(timeoutMs))
            return {};
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    // The next whole message on a stream (header part and Content-Length
    // bytes of body), "" when none came in time or the stream ended first.
    std::string message(int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const std::size_t head = m_in.find("\r\n\r\n");
            if (head != std::string::npos)
            {
                const std::size_t total = head + 4 + contentLength(m_in.substr(0, head + 2));
                if (m_in.size() >= total)
                {
                    std::string msg = m_in.substr(0, total);
                    m_in.erase(0, total);
                    return msg;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !readable(static_cast<int>(left)))
                return {};
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return {};
            m_in.append(buf, static_cast<std::size_t>(n));
        }
    }

    // True when the node ends the stream in order (FIN) within the time,
    // after whatever bytes it still sends; false for a reset or no end.
    bool endsInOrder(int timeoutMs = 10000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !readable(static_cast<int>(left)))
                return false;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return n == 0;
        }
    }

private:
    bool readable(int timeoutMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }

    // The value of Content-Length (or "l") in a header part, 0 without one.
    static std::size_t contentLength(const std::string& head)
    {
        for (const char* name : {"\r\nContent-Length:", "\r\nl:"})
        {
            const std::size_t at = head.find(name);
            if (at != std::string::npos)
                return static_cast<std::size_t>(std::strtoul(head.c_str() + at + std::char_traits<char>::length(name),
                                                             nullptr, 10));
        }
        return 0;
    }

    int m_fd = -1;
    std::string m_in;   // stream bytes received, not yet taken as a message
};

// The status code of a response's first line, 0 for anything else.
inline int statusCode(const std::string& msg)
{
    return msg.compare(0, 8, "SIP/2.0 ") == 0 ? std::atoi(msg.c_str() + 8) : 0;
}
} // namespace uagatewire
