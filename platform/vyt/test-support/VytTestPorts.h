// Ports for test programs that bind them again for every run: taken below
// the kernel's ephemeral range, so that no socket of another test process is
// ever given one of them as its source port between the pick and the bind,
// and locked for the picking test process while it runs.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace vyttest
{
// One port of the range below the kernel's ephemeral range, locked for this
// test process by a lock file held until the process ends (so no other
// test process picks it) and free at the moment it was locked; -1 when it
// is locked elsewhere or taken (UDP or TCP), the lock's descriptor otherwise.
inline int lockFreePort(int port)
{
    const std::string lock = "/tmp/sw-test-port." + std::to_string(port) + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool free = ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                      ::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(udp);
    ::close(tcp);
    if (free)
        return fd;
    ::close(fd);
    return -1;
}

// The first of `count` consecutive ports this test process keeps for itself
// while it runs, for a program that binds them again for every run (a
// phone's SIP port; sipp's media ports, the audio port and the video port
// two above it): taken below the kernel's ephemeral range (so no socket of
// another process is ever given one of them between two runs) and each
// locked as lockFreePort does, the locks held until the process ends. 0 when
// no such block is free.
inline uint16_t reservedPorts(int count)
{
    constexpr int FIRST = 20000, COUNT = 12000;
    const int start = static_cast<int>(::getpid() % (COUNT - count + 1));
    for (int i = 0; i <= COUNT - count; ++i)
    {
        const int base = FIRST + (start + i) % (COUNT - count + 1);
        int locks[8];
        int held = 0;
        while (held < count && held < 8 && (locks[held] = lockFreePort(base + held)) >= 0)
            ++held;
        if (held == count)
            return static_cast<uint16_t>(base);   // the locks stay held (fds kept open) until exit
        while (held > 0)
            ::close(locks[--held]);
    }
    return 0;
}

inline uint16_t reservedPort() { return reservedPorts(1); }

// Whether a socket of one of the kernel's socket tables ("/proc/net/udp",
// "/proc/net/tcp6", ...) has a local address ending in the text (":<hex
// port>", or "<hex address>:<hex port>" for one address); with
// listeningOnly, only a listening TCP socket (state 0A) counts.
inline bool socketInTables(std::initializer_list<const char*> tables, const std::string& localEnd,
                           bool listeningOnly = false)
{
    for (const char* table : tables)
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line))
        {
            // "  sl  local_address rem_address   st ...": the local address
            // is the second field, "<hex address>:<hex port>".
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if ((!listeningOnly || state == "0A") && local.size() >= localEnd.size() &&
                local.compare(local.size() - localEnd.size(), localEnd.size(), localEnd) == 0)
                return true;
        }
    }
    return false;
}

} // namespace vyttest
