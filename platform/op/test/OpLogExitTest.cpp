// The operator log of a process that ends: the lines it queued are in the
// file after a return from main, after an abort caught by the crash handler,
// and a forked child's lines are written while the parent's queued ones are
// written once, by the parent.
#include "OpTestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs the probe; its wait status.
int runProbe(const char* mode, int lines)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const std::string count = std::to_string(lines);
        ::execl(OP_LOG_PROBE, OP_LOG_PROBE, mode, count.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

// How often each "<who> <i>" line is in the log.
std::map<std::string, int> countLines(const std::string& path)
{
    std::map<std::string, int> seen;
    for (const std::string& line : optest::readLines(path))
    {
        const std::size_t at = line.find(" evt=0x1 ");
        if (at != std::string::npos)
            ++seen[line.substr(at + 9)];
    }
    return seen;
}

void expectEach(const std::map<std::string, int>& seen, const char* who, int lines)
{
    for (int i = 0; i < lines; ++i)
    {
        const std::string key = std::string(who) + " " + std::to_string(i);
        const auto it = seen.find(key);
        ASSERT_TRUE(it != seen.end()) << key << " missing";
        ASSERT_EQ(it->second, 1) << key;
    }
}

constexpr int kLines = 500;

TEST(OpLogExit, QueuedLinesAreWrittenWhenTheProcessEnds)
{
    struct sCase
    {
        const char* mode;
        int signal;  // 0: a normal end with status 0
    };
    for (const sCase& c : {sCase{"exit", 0}, sCase{"abort", SIGABRT}})
    {
        SCOPED_TRACE(c.mode);
        const std::string dir = optest::freshNodeDir();
        const int status = runProbe(c.mode, kLines);
        if (c.signal == 0)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        else
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        const auto seen = countLines(dir + "/log/operator.log");
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kLines));
        expectEach(seen, "probe", kLines);
    }
}

// The child ends with _exit: its lines are in the file all the same,
// whether the parent had reported lines before the fork or not.
TEST(OpLogExit, ForkedChildWritesItsOwnLinesAndNotTheParents)
{
    for (const char* mode : {"fork", "forkfirst"})
    {
        SCOPED_TRACE(mode);
        const std::string dir = optest::freshNodeDir();
        const int status = runProbe(mode, kLines);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const auto seen = countLines(dir + "/log/operator.log");
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kLines));
        expectEach(seen, "probe", kLines);
        expectEach(seen, "child", kLines);
    }
}
} // namespace
