// Runs a shell command line for a test of a program: its exit status and
// what it wrote on standard output. Starts a program that runs on, its output
// in a file, and ends it.
#pragma once

#include "VytTestDirs.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyttest
{
struct sCommandRun
{
    int m_status = -1;     // exit status; -1 not run or ended by a signal
    std::string m_output;  // standard output
};

inline sCommandRun runCommand(const std::string& command)
{
    sCommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.m_output += buffer;
    const int status = ::pclose(pipe);
    run.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// In a forked child: replaces it by args[0] run with args; ends the child
// with status 127 when that fails.
[[noreturn]] inline void execArgs(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Starts args[0] with args, in the caller's environment, its standard output
// and error in the file out (made anew): the child's pid, or -1.
inline pid_t startWithOutput(const std::string& out, const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        execArgs(args);
    }
    return pid;
}

// Waits until the file out holds text while the child pid runs: true when it
// does. *ended tells whether the child ended first (its wait status then in
// *status, the child reaped); neither holds when timeoutMs passed first.
inline bool waitForOutputWhileRunning(pid_t pid, const std::string& out, const std::string& text, int timeoutMs,
                                      bool* ended, int* status)
{
    *ended = false;
    const bool said = waitUntil(
        [&] {
            *ended = *ended || ::waitpid(pid, status, WNOHANG) == pid;
            return *ended || readFile(out).find(text) != std::string::npos;
        },
        timeoutMs);
    return said && !*ended;
}

// Sends the running child pid SIGTERM: true when it ended by that signal
// within timeoutMs. A child that did not end is killed; either way it is
// reaped.
inline bool endsAtSigterm(pid_t pid, int timeoutMs)
{
    int status = 0;
    ::kill(pid, SIGTERM);
    if (waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs))
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}
} // namespace vyttest
