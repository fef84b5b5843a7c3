// Runs calldoctor with its answers through a pipe, closed after them (the
// end of input), and collects what it prints.
#pragma once

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace cdtest
{
struct sRun
{
    int status = -1;
    std::string out;
};

// Does not return: the forked child either becomes the tool or ends with status 127, so it never
// runs on into the parent's test code.
inline void execTool(const std::vector<std::string>& args)
{
    // The entries point into args, which must stay unchanged until execv; the null entry ends the
    // list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CALLDOCTOR_PROGRAM));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(CALLDOCTOR_PROGRAM, argv.data());
    ::_exit(127);
}

// Gives the exit code, such as 127 when execv failed, or -1 when a signal ended the child.
inline int waitStatus(pid_t pid)
{
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The answers go through a pipe that is closed after them: the end of input.
inline sRun runPiped(const std::vector<std::string>& args, const std::string& input)
{
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        execTool(args);
    }
    ::close(in[0]);
    ::close(out[1]);
    sRun r;
    std::size_t written = 0;
    bool inOpen = true;
    for (;;)
    {
        // Once the input is closed its descriptor is -1, which poll skips, so the loop then waits
        // for output alone.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        ::poll(fds, 2, -1);
        if (inOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)))
        {
            // Empty input leaves n at 0, so the pipe is closed on the first pass and the tool
            // reads end of input.
            ssize_t n = written < input.size() ? ::write(in[1], input.data() + written, input.size() - written) : 0;
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == input.size())
            {
                ::close(in[1]);
                inOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP))
        {
            char buf[4096];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            // Zero means every write end is closed, which is why the parent gave up its own out[1]
            // before the loop.
            if (n <= 0) break;
            r.out.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Still open when the output ended before all the input was taken.
    if (inOpen) ::close(in[1]);
    ::close(out[0]);
    r.status = waitStatus(pid);
    return r;
}

} // namespace cdtest
