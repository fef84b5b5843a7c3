// The crash stack-trace writer: a fatal signal leaves the stack in the log
// directory and still ends the process by that signal.
#include "CstaStackTrace.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(CstaStackTrace, AFatalSignalLeavesTheStackAndStillEndsTheProcess)
{
    const std::string dir = vyttest::makeTempDirForProcess("ctigate_stack");
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        const char armed = stackTraceInit() ? '1' : '0';
        if (::write(pipeFd[1], &armed, 1) != 1)
            ::_exit(3);
        if (armed == '0')
            ::_exit(0);
        ::raise(SIGSEGV);
        ::_exit(2);
    }
    ::close(pipeFd[1]);
    char armed = '0';
    ASSERT_EQ(::read(pipeFd[0], &armed, 1), 1);
    ::close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (armed == '0')
        GTEST_SKIP() << "the sanitizer writes the crash report in this build";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::ifstream in(dir + "/ctigate-" + std::to_string(child) + ".stack");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("ctigate: fatal signal 11\n"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string("ctigate: fatal signal 11\n").size() + 1);
}
