// Starting and stopping a test node's vytnode (which starts callcored from
// the node file the test wrote), shared by the tests that drive callcored
// across real processes.
#pragma once

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "VytCom.h"

namespace callcoredrig
{
// Forks and runs vytnode in the node directory the environment names; the
// child's pid, or -1.
inline pid_t startNode()
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Asks the node to stop and waits for it; pid is -1 afterwards.
inline void stopNode(pid_t& pid)
{
    if (pid > 0)
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Waits (at most 15 s) until the named queue is fully available.
inline bool waitReady(const char* name)
{
    for (int i = 0; i < 1500; ++i)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
}  // namespace callcoredrig
