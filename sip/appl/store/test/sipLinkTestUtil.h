// Test helpers of the partner-link tests: a free loopback port, a bounded
// wait on a condition, and one side's link configuration on loopback.
#pragma once

#include "sipInterNodeComm.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

inline const char* const kLinkTestSecret = "a pair secret of some length";

inline uint16_t linkTestFreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// True once cond holds; false when ms passed first.
inline bool linkTestWaitFor(const std::function<bool()>& cond, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Node `node` listening on `own`, its partner on `partner`, polls every 40 ms.
inline cInterNodeComm::sLinkConfig linkTestSide(int node, uint16_t own, uint16_t partner,
                                            const char* secret = kLinkTestSecret)
{
    cInterNodeComm::sLinkConfig c;
    c.serverAddr = "127.0.0.1";
    c.clientAddr = "127.0.0.1";
    c.serverPort = own;
    c.clientPort = partner;
    c.ownNode = node;
    c.partnerNode = 3 - node;
    c.secret = secret;
    c.pollPeriodMs = 40;
    c.handshakeTimeoutMs = 2000;
    return c;
}
