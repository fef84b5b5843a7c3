// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// The test's side of the fake CSTA signalling manager: starts the program
// (on the node of the test's engine) and takes the messages it received.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "UceFakeSm.h"

extern char** environ;

class cCstaFakeCtigate
{
public:
    // `alias`: the platform alias the program registers (default "ctigate_G1").
    explicit cCstaFakeCtigate(const char* program, const char* alias = nullptr)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* args[] = {const_cast<char*>(program), const_cast<char*>(alias), nullptr};
        if (posix_spawn(&m_pid, program, &actions, nullptr, args, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
        sUceReceived ready;
        m_ready = m_pid > 0 && receive(ready, 10000) && ready.platformType == 0;
    }
    ~cCstaFakeCtigate()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }

    // The next message within timeoutMs.
    bool receive(sUceReceived& out, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int32_t type = 0;
        uint32_t length = 0;
        if (!readAll(&type, sizeof type, end) || !readAll(&length, sizeof length, end))
            return false;
        out.platformType = type;
        out.body.resize(length);
        return readAll(out.body.data(), length, end);
    }

private:
    bool readAll(void* data, size_t length, std::chrono::steady_clock::time_point end)
    {
        auto* p = static_cast<uint8_t*>(data);
        while (length > 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            // Once a record has begun, its rest is waited for whatever the deadline.
            const int wait = p != data ? 5000 : static_cast<int>(std::max<int64_t>(left.count(), 0));
            if (::poll(&pfd, 1, wait) <= 0)
                return false;
            ssize_t n = ::read(m_fd, p, length);
            if (n <= 0)
                return false;
            p += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_ready = false;
};
