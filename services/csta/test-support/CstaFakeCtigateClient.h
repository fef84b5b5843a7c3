// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// The test's side of the fake CSTA signalling manager: starts the program
// (on the node of the test's engine) and takes the messages it received.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "UceFakeSm.h"
#include "VytCom.h"

extern char** environ;

class cCstaFakeCtigate
{
public:
    // `alias`: the platform alias the program registers (default "ctigate_G1").
    explicit cCstaFakeCtigate(const char* program, const char* alias = nullptr)
        : m_alias(alias != nullptr ? alias : "ctigate_G1")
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

    // The next message within timeoutMs. A record that is not whole when
    // the wait ends stays in the buffer, bytes and all, and the next call
    // goes on from there: a short wait (a drain with no wait at all, the
    // last window of a "nothing more" check) never cuts a record in two
    // and so never loses the framing of the records after it.
    bool receive(sUceReceived& out, int timeoutMs)
    {
        bool markBack = false;
        return receiveUntil(out, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), false,
                            markBack);
    }

    // The next of the messages this process sent the program before this
    // call: false once there is none. The call sends the program a mark,
    // which it relays behind everything it got before (messages from one
    // process to one receiver arrive in the order sent), and reads until a
    // message or the mark comes: "nothing more came" needs no quiet wait.
    // boundMs bounds a mark that does not come (the program gone). What
    // other processes send the program is not ordered with the mark.
    bool receiveSent(sUceReceived& out, int boundMs = 10000)
    {
        m_markOut = ++m_marks;
        VytComMsg_t mark{kMarkType, VYT_COM_MSG_VERSION, sizeof m_markOut, &m_markOut};
        if (VytComSendMessage(m_alias, &mark, 2) != 0)
        {
            std::fprintf(stderr, "fake ctigate: mark %u not sent\n", m_markOut);
            m_markOut = 0;
            return false;
        }
        bool markBack = false;
        if (receiveUntil(out, std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs), true, markBack))
            return true;
        if (!markBack)
            std::fprintf(stderr, "fake ctigate: mark %u did not come back\n", m_markOut);
        m_markOut = 0;
        return false;
    }

private:
    static constexpr size_t kHeader = sizeof(int32_t) + sizeof(uint32_t);
    // The platform type of a mark (the program relays every type).
    static constexpr int32_t kMarkType = 0x7FFE0001;

    // The next record that is not a mark, read until `end`. Marks are
    // passed by; the one receiveSent waits for (markBack) ends the wait
    // when `toMark`.
    bool receiveUntil(sUceReceived& out, std::chrono::steady_clock::time_point end, bool toMark, bool& markBack)
    {
        for (;;)
        {
            while (!takeRecord(out))
            {
                if (!readSome(end))
                    return false;
            }
            if (out.platformType != kMarkType)
                return true;
            uint32_t number = 0;
            if (out.body.size() == sizeof number)
                std::memcpy(&number, out.body.data(), sizeof number);
            if (m_markOut != 0 && number == m_markOut)
            {
                m_markOut = 0;
                markBack = true;
                if (toMark)
                    return false;
            }
        }
    }

    // The first buffered record, when it is whole.
    bool takeRecord(sUceReceived& out)
    {
        if (m_broken || m_buffer.size() - m_start < kHeader)
            return false;
        const uint8_t* head = m_buffer.data() + m_start;
        int32_t type = 0;
        uint32_t length = 0;
        std::memcpy(&type, head, sizeof type);
        std::memcpy(&length, head + sizeof type, sizeof length);
        // The program relays platform messages, none longer than the
        // platform allows: a longer one means the stream is not read at a
        // record's start, and nothing after it can be trusted.
        if (length > static_cast<uint32_t>(VYT_COM_MAX_MSG_LEN))
        {
            std::fprintf(stderr, "fake ctigate: a record of %u bytes; the stream is out of step\n", length);
            m_broken = true;
            return false;
        }
        if (m_buffer.size() - m_start < kHeader + length)
            return false;
        out.platformType = type;
        out.body.assign(head + kHeader, head + kHeader + length);
        m_start += kHeader + length;
        if (m_start == m_buffer.size())
        {
            m_buffer.clear();
            m_start = 0;
        }
        return true;
    }

    // Appends what the pipe holds once it holds something, waiting until
    // `end` at most (a deadline already past still takes what is there);
    // false on timeout or once the program's end closed the pipe. A signal
    // that interrupts the wait or the read only repeats it.
    bool readSome(std::chrono::steady_clock::time_point end)
    {
        if (m_closed || m_fd < 0)
            return false;
        for (;;)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            uint8_t chunk[16384];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
            {
                m_closed = true;
                return false;
            }
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
            m_start = 0;
            m_buffer.insert(m_buffer.end(), chunk, chunk + n);
            return true;
        }
    }

    const char* m_alias;
    uint32_t m_marks = 0;    // marks sent
    uint32_t m_markOut = 0;  // the mark receiveSent waits for, 0 when none
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_ready = false;
    // Bytes read from the pipe and not yet handed out, from m_start on.
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    bool m_closed = false;  // the program's end of the pipe is closed
    bool m_broken = false;  // a record's length is beyond any message's
};
