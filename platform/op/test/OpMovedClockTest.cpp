// The node's moved clock as the programs of a node see it: two programs
// started by vytnode read the same offset through wibTime and wibGettimeofday
// once vytclock moves it, and a node without "test-clock" moves nothing.
#include "VytClock.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct sProbe
{
    bool ok = false;
    long long wib = 0, gtod = 0, real = 0;
};

sProbe readProbe(const std::string& path)
{
    sProbe p;
    std::ifstream in(path);
    p.ok = static_cast<bool>(in >> p.wib >> p.gtod >> p.real);
    return p;
}

class OpMovedClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("opclock-");
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::create_directories(m_dir + "/etc");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* var : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_LOGICAL_NAME"})
            ::unsetenv(var);
    }
    void TearDown() override
    {
        if (m_node > 0)
        {
            ::kill(m_node, SIGTERM);
            ::waitpid(m_node, nullptr, 0);
        }
        ::unsetenv(vyt::TEST_CLOCK_ENV);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    void startNode(bool testClock)
    {
        std::ofstream(m_dir + "/etc/node.conf")
            << "node 1\n"
            << (testClock ? "test-clock\n" : "") << "shutdown-timeout 1000\n"
            << "program probea " << OP_TIME_PROBE << " " << m_dir << "/a.txt\n"
            << "program probeb " << OP_TIME_PROBE << " " << m_dir << "/b.txt\n";
        m_node = ::fork();
        if (m_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(m_node, 0);
    }

    // Waits until both programs report a wall clock offset - 1 .. offset + 1
    // seconds ahead of the real one, through both calls.
    bool bothAhead(long long offset)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until)
        {
            bool all = true;
            for (const char* f : {"/a.txt", "/b.txt"})
            {
                const sProbe p = readProbe(m_dir + f);
                all = all && p.ok && p.wib - p.real >= offset - 1 && p.wib - p.real <= offset + 1 &&
                      p.gtod - p.real >= offset - 1 && p.gtod - p.real <= offset + 1;
            }
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int runVytClock(const std::string& args)
    {
        const int rc = std::system((std::string(VYT_CLOCK_PROGRAM) + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string m_dir;
    pid_t m_node = -1;
};

TEST_F(OpMovedClock, EveryProgramOfTheNodeReadsTheOffsetVytclockSets)
{
    startNode(true);
    ASSERT_TRUE(bothAhead(0));
    ASSERT_EQ(runVytClock("advance 7200"), 0);
    EXPECT_TRUE(bothAhead(7200));
    ASSERT_EQ(runVytClock("advance 86400"), 0);
    EXPECT_TRUE(bothAhead(7200 + 86400));
}

TEST_F(OpMovedClock, ANodeWithoutATestClockKeepsTheRealTime)
{
    // A clock named in the environment vytnode starts from is not handed on.
    const std::string stray = m_dir + "/stray-clock";
    ASSERT_TRUE(vyt::movedClockCreate(stray));
    ASSERT_TRUE(vyt::movedClockAdvance(stray, 7200LL * 1000000000, nullptr));
    ::setenv(vyt::TEST_CLOCK_ENV, stray.c_str(), 1);
    startNode(false);
    ::unsetenv(vyt::TEST_CLOCK_ENV);
    EXPECT_TRUE(bothAhead(0));
    EXPECT_EQ(runVytClock("advance 10"), 1);
}
} // namespace
