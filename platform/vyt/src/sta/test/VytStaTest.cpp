// Statistics counters: counting from several processes into one node-wide
// counter, activation (2179 on an active counter), reset, handle and name
// errors, and the vytstat lister reading the same file.
#include "VytRunDirSuite.h"
#include "VytSta.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class StaTest : public vyttest::cRunDirSuite<StaTest>
{
public:
    static constexpr const char* kDirPrefix = "vytsta.";
};

TEST_F(StaTest, CountsFromSeveralProcessesAddUp)
{
    constexpr int kProcs = 4;
    constexpr int kEach = 5000;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            VytStaHandle_t h = 0;
            if (VytStaOpenCounter("QuvSMNumSipRegisterRcvd", &h) != 0)
                ::_exit(2);
            for (int i = 0; i < kEach; ++i)
                if (VytStaIncrementCounter(&h, 1) != 0)
                    ::_exit(3);
            VytStaDecrementCounter(&h, 1);
            ::_exit(VytStaCloseCounter(&h) == 0 && h == 0 ? 0 : 4);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::int64_t value = 0;
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipRegisterRcvd", value));
    EXPECT_EQ(value, kProcs * (kEach - 1));
}

TEST_F(StaTest, ActivationResetAndErrors)
{
    // Activation before open (as the SIP statistics do) creates the counter.
    ASSERT_EQ(VytStaActivateCounter("SrvCFVoiceMail", 300), 0);
    EXPECT_EQ(VytStaActivateCounter("SrvCFVoiceMail", 300), 1);
    EXPECT_EQ(VytErrno, VYT_EACTIVE);
    VytStaHandle_t h = 0;
    ASSERT_EQ(VytStaOpenCounter("SrvCFVoiceMail", &h), 0);
    VytStaHandle_t again = 0;
    ASSERT_EQ(VytStaOpenCounter("SrvCFVoiceMail", &again), 0);
    EXPECT_EQ(again, h);
    ASSERT_EQ(VytStaIncrementCounter(&h, 5), 0);
    std::int64_t value = 0;
    ASSERT_TRUE(vyt::sta::readCounter("SrvCFVoiceMail", value));
    EXPECT_EQ(value, 5);
    ASSERT_EQ(VytStaResetCounter("SrvCFVoiceMail"), 0);
    ASSERT_TRUE(vyt::sta::readCounter("SrvCFVoiceMail", value));
    EXPECT_EQ(value, 0);
    // Counting needs no activation (the call engine only opens its counters).
    VytStaHandle_t plain = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvUceNumGetCtxFailed", &plain), 0);
    EXPECT_EQ(VytStaIncrementCounter(&plain, 1), 0);
    ASSERT_EQ(VytStaDeactivateCounter("SrvCFVoiceMail"), 0);
    EXPECT_EQ(VytStaActivateCounter("SrvCFVoiceMail", 300), 0);

    // Each failing call is made right before its error number is read.
    const std::string longName(64, 'c');
    struct sCase
    {
        const char* m_what;
        std::function<int()> m_call;
        int m_errno;
    };
    const sCase cases[] = {
        {"reset unknown", [] { return VytStaResetCounter("NoSuchCounter"); }, VYT_ENOENT},
        {"deactivate unknown", [] { return VytStaDeactivateCounter("NoSuchCounter"); }, VYT_ENOENT},
        {"open long name", [&] { return VytStaOpenCounter(longName.c_str(), &h); }, VYT_EINVAL},
        {"open empty name", [&] { return VytStaOpenCounter("", &h); }, VYT_EINVAL},
        {"open null", [&] { return VytStaOpenCounter(nullptr, &h); }, VYT_EINVAL},
        {"increment closed handle",
         [] {
             VytStaHandle_t closed = 0;
             return VytStaIncrementCounter(&closed, 1);
         },
         VYT_EINVAL},
        {"increment bogus handle",
         [] {
             VytStaHandle_t bogus = 100000;
             return VytStaIncrementCounter(&bogus, 1);
         },
         VYT_EINVAL},
        {"increment null handle", [] { return VytStaIncrementCounter(nullptr, 1); }, VYT_EINVAL},
    };
    for (const auto& c : cases)
    {
        VytErrno = 0;
        EXPECT_EQ(c.m_call(), 1) << c.m_what;
        EXPECT_EQ(VytErrno, c.m_errno) << c.m_what;
    }
}

// A process that moves to another node counts and reads there: a handle
// opened on the earlier node counts into the counter of the same name on the
// node the process is on now, whose entries lie elsewhere.
TEST_F(StaTest, AProcessThatMovesToAnotherNodeCountsThere)
{
    const auto value = [](const char* name) {
        std::int64_t v = -1;
        return vyt::sta::readCounter(name, v) ? v : -1;
    };
    VytStaHandle_t bye = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvSMNumSipByeRcvd", &bye), 0);
    ASSERT_EQ(VytStaIncrementCounter(&bye, 3), 0);
    const std::int64_t onFirst = value("QuvSMNumSipByeRcvd");

    const std::string other = vyttest::makeTempDir("vytsta.other.");
    ASSERT_FALSE(other.empty());
    ::setenv("VYT_RUN_DIR", other.c_str(), 1);
    VytStaHandle_t elsewhere = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvSMNumSipAckRcvd", &elsewhere), 0);   // the other node's first entry
    EXPECT_EQ(value("QuvSMNumSipByeRcvd"), -1);
    ASSERT_EQ(VytStaIncrementCounter(&bye, 2), 0);
    EXPECT_EQ(value("QuvSMNumSipByeRcvd"), 2);
    EXPECT_EQ(value("QuvSMNumSipAckRcvd"), 0);
    VytStaHandle_t again = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvSMNumSipByeRcvd", &again), 0);
    ASSERT_EQ(VytStaIncrementCounter(&again, 1), 0);
    EXPECT_EQ(value("QuvSMNumSipByeRcvd"), 3);

    // Back on the first node, which kept its own count.
    ::setenv("VYT_RUN_DIR", s_suiteDir.c_str(), 1);
    EXPECT_EQ(value("QuvSMNumSipByeRcvd"), onFirst);
    ASSERT_EQ(VytStaIncrementCounter(&bye, 1), 0);
    ASSERT_EQ(VytStaIncrementCounter(&elsewhere, 1), 0);
    EXPECT_EQ(value("QuvSMNumSipByeRcvd"), onFirst + 1);
    EXPECT_EQ(value("QuvSMNumSipAckRcvd"), 1);
    vyttest::removeDir(other);
}

// A thread that counted on a node before another thread went to a second
// node and back counts into the file the node has now: here the first
// node's directory was made anew meanwhile, so the file the thread counted
// in before is gone, and its environment reads as it did before (the same
// value set again).
TEST_F(StaTest, AThreadCountsIntoTheNodesFileAfterAnotherThreadsRoundTrip)
{
    const std::string first = vyttest::makeTempDir("vytsta.first.");
    const std::string second = vyttest::makeTempDir("vytsta.second.");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ::setenv("VYT_RUN_DIR", first.c_str(), 1);

    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;   // 1: the thread counted; 2: the round trip is over; 3: it counted again
    int counted = -1;
    std::thread counter([&] {
        VytStaHandle_t h = 0;
        const bool ok = VytStaOpenCounter("QuvSMNumSipInviteRcvd", &h) == 0 && VytStaIncrementCounter(&h, 4) == 0;
        std::unique_lock lock(mutex);
        step = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        counted = ok && VytStaIncrementCounter(&h, 1) == 0 ? 1 : 0;
        step = 3;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step == 1; });
    }
    std::int64_t value = -1;
    ASSERT_TRUE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", value));
    EXPECT_EQ(value, 4);

    ::setenv("VYT_RUN_DIR", second.c_str(), 1);
    VytStaHandle_t there = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvSMNumSipInviteRcvd", &there), 0);
    vyttest::removeDir(first);
    ASSERT_TRUE(std::filesystem::create_directory(first));
    ::setenv("VYT_RUN_DIR", first.c_str(), 1);
    EXPECT_FALSE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", value));   // a new file: no such counter yet
    {
        std::unique_lock lock(mutex);
        step = 2;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 3; });
    }
    counter.join();
    EXPECT_EQ(counted, 1);
    value = -1;
    EXPECT_TRUE(vyt::sta::readCounter("QuvSMNumSipInviteRcvd", value));
    EXPECT_EQ(value, 1);

    ::setenv("VYT_RUN_DIR", s_suiteDir.c_str(), 1);
    vyttest::removeDir(first);
    vyttest::removeDir(second);
}

TEST_F(StaTest, ListerShowsTheNodesCounters)
{
    VytStaHandle_t h = 0;
    ASSERT_EQ(VytStaOpenCounter("QuvUceNumPutCtxFailed", &h), 0);
    ASSERT_EQ(VytStaIncrementCounter(&h, 42), 0);
    ASSERT_EQ(VytStaActivateCounter("QuvUceNumPutCtxFailed", 300) == 0 || VytErrno == VYT_EACTIVE, true);
    FILE* out = ::popen(VYT_STAT_PROGRAM " QuvUceNumPut", "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), out) != nullptr)
        text += buf;
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_NE(text.find("QuvUceNumPutCtxFailed"), std::string::npos) << text;
    EXPECT_NE(text.find(" 42 "), std::string::npos) << text;
    EXPECT_NE(text.find("active"), std::string::npos) << text;
    EXPECT_NE(text.find("1 counter"), std::string::npos) << text;
}
} // namespace
