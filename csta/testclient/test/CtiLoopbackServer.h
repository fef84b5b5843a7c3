// A loopback listener for the tests of the CTI test client: it accepts one
// connection, sends the frames it is told and reads what the client sent.
#pragma once

#include "CtiApplication.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class cLoopbackServer
{
public:
    cLoopbackServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listen, 1) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~cLoopbackServer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    bool accept()
    {
        m_peer = ::accept(m_listen, nullptr, nullptr);
        return m_peer >= 0;
    }
    // One frame: two zero bytes, the total length, the invoke id, the text.
    bool sendFrame(const std::string& invokeId, const std::string& xml)
    {
        const std::size_t total = 8 + xml.size();
        std::string frame{'\0', '\0', static_cast<char>(total >> 8), static_cast<char>(total & 0xFF)};
        frame += invokeId + xml;
        return ::send(m_peer, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }

    // The invoke id of the next frame the client sent ("" when none came in the time).
    std::string receiveInvokeId(int timeoutMs)
    {
        while (m_in.size() < 8 || m_in.size() < frameLength())
        {
            pollfd p{m_peer, POLLIN, 0};
            char buf[4096];
            if (::poll(&p, 1, timeoutMs) <= 0)
                return "";
            const ssize_t n = ::recv(m_peer, buf, sizeof buf, 0);
            if (n <= 0)
                return "";
            m_in.append(buf, static_cast<std::size_t>(n));
        }
        const std::string id = m_in.substr(4, 4);
        m_in.erase(0, frameLength());
        return id;
    }

private:
    std::size_t frameLength() const
    {
        return m_in.size() < 4 ? 8 : (static_cast<unsigned char>(m_in[2]) << 8 | static_cast<unsigned char>(m_in[3]));
    }

    std::string m_in;
    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

// Connects the application to the server and has the server take the
// connection: false when any step fails.
inline bool connectToServer(cLoopbackServer& server, cCtiApplication& app)
{
    return server.port() != 0 && app.connect(server.port(), 5000) && server.accept();
}
