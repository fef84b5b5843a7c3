// Test helper: gives the test process a node directory of its own (semaphore
// key files, operator log) and an IPC key range of its own, so that test
// processes running in parallel never share a segment or a semaphore; removes
// every segment, semaphore and lock page of that range when the process
// ends.
#pragma once

#include "sipShmTestRange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

class cSipShmTestEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char dir[] = "/tmp/sipcmn_shm_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("VYT_NODE_DIR", dir, 1);
        ::setenv("VYT_LOG_DIR", dir, 1);
        ::setenv("VYT_RUN_DIR", dir, 1);
        ASSERT_TRUE(sipShmTestPickRange()) << "no free IPC key range";
        m_base = sipGetShmKeyBase();
        m_owner = ::getpid();
    }

    // The range picked here goes, and the one in use when a test moved the
    // key base to a range it claimed; a range this process no longer holds
    // (another test process may have claimed it since) is left alone.
    void TearDown() override
    {
        if (::getpid() != m_owner)
            return;
        if (sipGetShmKeyBase() != m_base && sipShmTestRangeClaimedHere(sipGetShmKeyBase()))
            sipShmTestRemoveRange();
        sipSetShmKeyBase(m_base);
        sipShmTestRemoveRange();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
    uint32_t m_base = 0;
    pid_t m_owner = 0;
};

// Fixture of the tests that build a store: what an earlier test of the same
// process left in the key range (segments of other sizes, objects, locks) is
// removed first, so each test starts on an empty range whatever ran before.
class cSipShmFreshRangeTest : public ::testing::Test
{
protected:
    void SetUp() override { sipShmTestClearRange(); }
};

// One environment per test program, however many of its files include this.
[[maybe_unused]] inline ::testing::Environment* const gSipShmTestEnv =
    ::testing::AddGlobalTestEnvironment(new cSipShmTestEnv);

// Exit status of a forked child; -1 when it did not end normally.
inline int waitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs fn in a forked child; its exit status (0 when fn returned true).
template <typename F>
int inChild(F fn)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn() ? 0 : 1);
    return waitChild(pid);
}
