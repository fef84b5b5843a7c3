// For tests of senders that wait for room in a full queue: whether a thread
// of this process is asleep in that wait, so that a test makes room only once
// the sender has found the queue full and waits, never before.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace vyttest
{
// The calling thread's id, to hand to the thread that watches it.
inline pid_t ownThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// True once thread `tid` of this process sleeps in poll (the wait of a send
// for room); false when it does not within `timeoutMs`.
inline bool waitUntilThreadPolls(pid_t tid, int timeoutMs = 20000)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        std::ifstream in(path);
        std::string first;
        in >> first;
        char* end = nullptr;
        const long number = std::strtol(first.c_str(), &end, 10);
        if (end != first.c_str() && *end == '\0')
        {
#ifdef SYS_poll
            if (number == SYS_poll)
                return true;
#endif
            if (number == SYS_ppoll)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace vyttest
