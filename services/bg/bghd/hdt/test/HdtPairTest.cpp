// hotseatclock on a pair of nodes, each started by vytnode on loopback with a
// moved clock (the two moved alike), both on one node database: node 1's
// instance is the master and logs a business group's hot-desking users off
// at the group's time; once it is gone, node 2's instance takes mastership
// and carries the next log-off, of another group a few minutes later. (The
// clocks move by less than an hour at a time: the master's hourly refresh
// sets the log-off timer again from the time it runs at, so a jump of a day
// would pass over the log-off it was armed for.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "BgApi.h"
#include "BgHotDesk.h"
#include "DalDb.h"
#include "HdUtils.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "UceBaseMsg.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"

namespace
{
using vyttest::readFile;
using vyttest::waitUntil;

// Group 5 (home 2003 logged on at 2001) is due first, group 6 (home 2004
// logged on at 2002) three minutes later.
constexpr int kFirstGroup = 5;
constexpr int kSecondGroup = 6;
constexpr int kLogoffInMinutes = 3;

class HdtPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A port this test keeps for itself: no other socket is given it
        // before the node listens there.
        const uint16_t port = vyttest::reservedPort();
        ASSERT_NE(port, 0);
        for (int n = 1; n <= 2; ++n)
        {
            m_dir[n] = vyttest::makeTempDirForProcess("hdtpair.");
            std::filesystem::create_directories(m_dir[n] + "/etc");
            std::filesystem::create_directories(m_dir[n] + "/data");
            std::ofstream(m_dir[n] + "/etc/config") << "Vyt/Trace/HDTMR = 0x7\n";
        }
        m_database = m_dir[1] + "/data/node.db";
        // The cluster alias lists the two instances; each node reaches the
        // other's instance by an alias of its own. Node 1's instance is not
        // restarted, so that its loss is for good; node 2's starts once the
        // test says so (the alias keeps the instance that came first as its
        // primary).
        std::ofstream(m_dir[1] + "/etc/node.conf")
            << "node 1\nlisten 127.0.0.1:" << port << "\nsecret hdt-pair-secret-7e21\nshutdown-timeout 8000\n"
            << "test-clock\nprogram HDT11 norestart " << HOTSEATCLOCK_PROGRAM << "\n"
            << "alias HDT21 roundrobin HDT21@2\nalias HDT backup HDT11 HDT21@2\n";
        std::ofstream(m_dir[2] + "/etc/node.conf")
            << "node 2\npartner 127.0.0.1:" << port << "\nsecret hdt-pair-secret-7e21\nshutdown-timeout 8000\n"
            << "test-clock\nprogram HDT21 /bin/sh -c \"while [ ! -f " << m_dir[2] << "/go ]; do sleep 0.05; done; exec "
            << HOTSEATCLOCK_PROGRAM << "\"\n"
            << "alias HDT11 roundrobin HDT11@1\nalias HDT backup HDT11@1 HDT21\n";
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "VYT_TEST_CLOCK"})
            ::unsetenv(v);
        ::setenv("DAL_DB_FILE", m_database.c_str(), 1);
        DAL::dalSetDbPath(m_database);
        seedGroupAndSession();
        for (int n = 1; n <= 2; ++n)
        {
            m_node[n] = ::fork();
            if (m_node[n] == 0)
            {
                ::setenv("VYT_NODE_DIR", m_dir[n].c_str(), 1);
                ::setenv("QUV_HOME", m_dir[n].c_str(), 1);
                ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ASSERT_GT(m_node[n], 0);
        }
    }
    void TearDown() override
    {
        for (int n = 1; n <= 2; ++n)
            if (m_node[n] > 0)
            {
                ::kill(m_node[n], SIGTERM);
                ::waitpid(m_node[n], nullptr, 0);
            }
        DAL::dalSetDbPath("");
        ::unsetenv("DAL_DB_FILE");
    }

    void seedGroupAndSession()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int minute = local.tm_hour * 60 + local.tm_min;
        const struct
        {
            int group;
            int32_t homeIndex, remoteIndex;
            const char* home;
            const char* remote;
            int inMinutes;
        } groups[] = {{kFirstGroup, 3, 1, "2003", "2001", kLogoffInMinutes},
                      {kSecondGroup, 4, 2, "2004", "2002", 2 * kLogoffInMinutes}};
        for (const auto& g : groups)
        {
            for (const auto& [index, dn] : {std::pair{g.homeIndex, g.home}, std::pair{g.remoteIndex, g.remote}})
            {
                RSS::SubscriberSvc rec;
                rec.m_SubscriberIndex = index;
                std::strcpy(rec.m_SubscriberID, dn);
                std::strcpy(rec.m_SubscriberDN, dn);
                std::strcpy(rec.m_BusinessGroupId, std::to_string(g.group).c_str());
                ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
            }
            ASSERT_EQ(SDAL::sdalSeedHotDesk(g.home, SDAL::SDAL_SVC_HDH, "", ""), 0);
            ASSERT_EQ(SDAL::sdalSeedHotDesk(g.remote, SDAL::SDAL_SVC_HDR, "", ""), 0);
            BGAPI::BusinessGroupEntry bg;
            bg.m_bgId = g.group;
            bg.m_hdMaxAttempts = 3;
            bg.m_hdTimeoutSeconds = 15;
            bg.m_hdMaxTimeouts = 3;
            ASSERT_EQ(BGAPI::bgSeedHotDesk(bg), 0);
            const int at = (minute + g.inMinutes) % 1440;
            char text[8];
            std::snprintf(text, sizeof text, "%02d:%02d", at / 60, at % 60);
            ASSERT_EQ(BGAPI::bgSeedServiceEntry(g.group, 154, text), 0);
            ASSERT_EQ(HdUtils::hdLogon(g.home, g.remote, sCommonContextId{}, "test"), HdUtils::HD_DONE);
        }
    }
    static bool sessionActive(const char* home)
    {
        SDAL::sHdhSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, home);
        return SDAL::sdalReadHdhData(rec) == SDAL::SDAL_OK && rec.m_active != 0;
    }
    std::string log(int n) const { return readFile(m_dir[n] + "/log/vytnode.log"); }
    std::string trace(int n) const { return readFile(m_dir[n] + "/log/HDT" + std::to_string(n) + "1.trc"); }
    std::string out(int n) const { return readFile(m_dir[n] + "/log/HDT" + std::to_string(n) + "1.out"); }
    std::string logs() const
    {
        std::string all;
        for (int n = 1; n <= 2; ++n)
        {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(m_dir[n] + "/log", ec))
                all += "--- node " + std::to_string(n) + " " + e.path().filename().string() + "\n" +
                       readFile(e.path().string());
        }
        return all;
    }
    // Moves node n's clock on by the seconds.
    bool advanceClock(int n, int seconds) const
    {
        const std::string cmd = "VYT_TEST_CLOCK=" + m_dir[n] + "/run/test-clock " + VYT_CLOCK_PROGRAM +
                                " advance " + std::to_string(seconds) + " > /dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // The last primary of the cluster alias in node n's log.
    std::string clusterPrimary(int n) const
    {
        const std::string text = log(n);
        static const std::regex line("alias HDT: primary \"([^\"]*)\"");
        std::string last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            last = (*it)[1];
        return last;
    }
    static int loggedOffLines(const std::string& text, int group)
    {
        const std::string wanted = "group " + std::to_string(group) + ": 1 session(s) logged off";
        int count = 0;
        for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1))
            ++count;
        return count;
    }

    static std::size_t countOf(const std::string& text, const std::string& wanted)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1))
            ++count;
        return count;
    }

    std::string m_dir[3];
    std::string m_database;
    pid_t m_node[3] = {-1, -1, -1};
};
} // namespace

TEST_F(HdtPair, NodeTwoTakesOverTheLogoffWhenNodeOnesInstanceIsGone)
{
    ASSERT_TRUE(waitUntil([&] { return log(1).find("HDT11 ready") != std::string::npos; }, 60000)) << logs();
    // Node 2 decides the shared roles and keeps the instance it knew of
    // first: its own starts only once it names node 1's the primary.
    ASSERT_TRUE(waitUntil([&] { return clusterPrimary(2) == "HDT11@1"; }, 60000)) << logs();
    std::ofstream(m_dir[2] + "/go") << "";
    ASSERT_TRUE(waitUntil([&] { return log(2).find("HDT21 ready") != std::string::npos; }, 60000)) << logs();
    // Node 1's instance keeps the timers: both nodes name it the primary.
    ASSERT_TRUE(waitUntil([&] { return clusterPrimary(1) == "HDT11" && clusterPrimary(2) == "HDT11@1"; }, 30000))
        << logs();
    ASSERT_TRUE(waitUntil([&] { return out(1).find("to be logged off at") != std::string::npos; }, 30000)) << logs();

    // The first group's time passes on both clocks: node 1's instance logs
    // 2003 off, node 2's does nothing, 2004 stays logged on.
    ASSERT_TRUE(sessionActive("2003"));
    ASSERT_TRUE(advanceClock(1, kLogoffInMinutes * 60 + 30));
    ASSERT_TRUE(advanceClock(2, kLogoffInMinutes * 60 + 30));
    EXPECT_TRUE(waitUntil([&] { return !sessionActive("2003"); }, 30000)) << logs();
    EXPECT_TRUE(waitUntil([&] { return loggedOffLines(out(1), kFirstGroup) == 1; }, 30000)) << logs();
    EXPECT_EQ(loggedOffLines(out(2), kFirstGroup), 0) << logs();
    EXPECT_TRUE(sessionActive("2004"));

    // Node 1's instance is killed and not restarted: node 2's is the
    // primary and keeps the timers.
    std::smatch pid;
    const std::string node1 = log(1);
    ASSERT_TRUE(std::regex_search(node1, pid, std::regex("HDT11 \\(pid ([0-9]+)\\) registered"))) << node1;
    const std::size_t armedBefore = countOf(out(2), "to be logged off at");
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(pid[1])), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return clusterPrimary(2) == "HDT21"; }, 30000)) << logs();
    ASSERT_TRUE(waitUntil([&] { return countOf(out(2), "to be logged off at") > armedBefore; }, 30000))
        << "node 2's instance took the timers\n"
        << logs();
    // Taking the timers over is traced with the hourly timer it created.
    EXPECT_TRUE(waitUntil(
        [&] { return trace(2).find("HDT: Hourly Timer created by HDT21, Timer Id (") != std::string::npos; }, 30000))
        << trace(2);

    // The second group's time passes: node 2's instance logs 2004 off.
    ASSERT_TRUE(advanceClock(1, kLogoffInMinutes * 60));
    ASSERT_TRUE(advanceClock(2, kLogoffInMinutes * 60));
    EXPECT_TRUE(waitUntil([&] { return !sessionActive("2004"); }, 30000)) << logs();
    EXPECT_TRUE(waitUntil([&] { return loggedOffLines(out(2), kSecondGroup) == 1; }, 30000)) << logs();
    EXPECT_EQ(loggedOffLines(out(1), kSecondGroup), 0) << logs();
}

// The master's hourly refresh cancels the log-off timer it finds armed (and
// arms the next one): here the one for tomorrow, once both groups' times
// have passed within the hour.
TEST_F(HdtPair, TheHourlyRefreshCancelsTheArmedLogoffTimer)
{
    ASSERT_TRUE(waitUntil([&] { return log(1).find("HDT11 ready") != std::string::npos; }, 60000)) << logs();
    ASSERT_TRUE(waitUntil([&] { return out(1).find("to be logged off at") != std::string::npos; }, 30000)) << logs();
    EXPECT_EQ(trace(1).find("created by HDT11 is canceled"), std::string::npos);
    // Both groups' times pass, one after the other; the next log-off is
    // tomorrow's, armed.
    ASSERT_TRUE(advanceClock(1, kLogoffInMinutes * 60 + 30));
    ASSERT_TRUE(waitUntil([&] { return countOf(out(1), "to be logged off at") >= 2; }, 30000)) << logs();
    ASSERT_TRUE(advanceClock(1, kLogoffInMinutes * 60));
    ASSERT_TRUE(waitUntil([&] { return loggedOffLines(out(1), kSecondGroup) == 1; }, 30000)) << logs();
    ASSERT_TRUE(waitUntil([&] { return countOf(out(1), "to be logged off at") >= 3; }, 30000)) << logs();
    // The hour passes: the refresh finds that timer and cancels it. The
    // hourly timer counts from when the instance took the timers, which its
    // mastership (settled by the node's status messages) can put after the
    // clock's first step: the clock then moves on a minute at a time until
    // the refresh has run (tomorrow's log-off stays far off).
    const auto refreshed = [&] {
        const std::string t = trace(1);
        return t.find("HDT::hdtHourlyTimerUpdate: Update Timer BG list") != std::string::npos &&
               std::regex_search(t, std::regex("HDT: BG Logoff Timer id \\(-?[0-9]+\\) created by HDT11 is canceled"));
    };
    ASSERT_TRUE(advanceClock(1, 60 * 60 - 2 * kLogoffInMinutes * 60));
    for (int minute = 0; minute < 10 && !waitUntil(refreshed, 3000); ++minute)
        ASSERT_TRUE(advanceClock(1, 60));
    EXPECT_TRUE(waitUntil(refreshed, 30000)) << trace(1);
}

namespace
{
// A node of its own under dir running the timer process as its node file's
// lines after "node 1" give it, with the trace flags of its facility on and
// the node database at database; the node manager's process id.
pid_t startOneNode(const std::string& dir, const std::string& nodeLines, const std::string& database)
{
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/config") << "Vyt/Trace/HDTMR = 0x7\n";
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 8000\n" << nodeLines;
    const pid_t node = ::fork();
    if (node == 0)
    {
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "VYT_TEST_CLOCK"})
            ::unsetenv(v);
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("DAL_DB_FILE", database.c_str(), 1);
        ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return node;
}
} // namespace

// A node whose database cannot be opened: the timer process says so in its
// trace and runs on (it registers, is ready and elects itself).
TEST(HdtStart, AnUnreadableDatabaseIsTracedAndTheProcessRunsOn)
{
    const std::string dir = vyttest::makeTempDirForProcess("hdtstart.");
    // A file cannot be a directory: the database under it never opens.
    const pid_t node = startOneNode(dir, std::string("program HDT11 ") + HOTSEATCLOCK_PROGRAM + "\n", "/dev/null/node.db");
    ASSERT_GT(node, 0);
    const std::string trace = dir + "/log/HDT11.trc";
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/log/HDT11.out").find("HDT11 is master") != std::string::npos; },
                          60000))
        << readFile(dir + "/log/vytnode.log");
    EXPECT_NE(readFile(trace).find("HDT: Failed in attaching to SDAL::CachedTbl"), std::string::npos) << readFile(trace);
    EXPECT_NE(readFile(trace).find("HDT: Failed in attaching to RSS::CachedTbl cache"), std::string::npos);
    ::kill(node, SIGTERM);
    ::waitpid(node, nullptr, 0);
}

// A node whose node alias "HDT1" has the instance as its primary: the
// instance skips asking itself at start, and the backup status of the node
// alias tells it that its active state is concerned, and which it is now.
TEST(HdtStart, TheNodeAliasStatusSetsTheActiveState)
{
    const std::string dir = vyttest::makeTempDirForProcess("hdtstart.");
    const pid_t node = startOneNode(dir, std::string("program HDT11 ") + HOTSEATCLOCK_PROGRAM + "\nalias HDT1 backup HDT11\n",
                                    dir + "/node.db");
    ASSERT_GT(node, 0);
    const std::string trace = dir + "/log/HDT11.trc";
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string t = readFile(trace);
            return t.find("HDT::processBackupStatus: Message affects the active/standby status") != std::string::npos &&
                   t.find("HDT::processBackupStatus: Status of HDT11 is now ACTIVE") != std::string::npos;
        },
        60000))
        << readFile(trace) << readFile(dir + "/log/vytnode.log");
    EXPECT_NE(readFile(trace).find("HDT::hdtDetermineMasterSlaveStatus: Skip sending hdtStarted message to own node HDT11"),
              std::string::npos);
    EXPECT_NE(readFile(trace).find("alias HDT1, primary HDT11"), std::string::npos);
    ::kill(node, SIGTERM);
    ::waitpid(node, nullptr, 0);
}

namespace
{
// The process id of the program running under the node directory, 0 when
// none runs there.
pid_t programUnder(const std::string& dir, const std::string& program)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
        if (ec || exe.filename() != std::filesystem::path(program).filename())
            continue;
        const std::string environ = readFile(entry.path().string() + "/environ");
        if (environ.find(std::string("VYT_NODE_DIR=") + dir + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}
} // namespace

// The timer process takes the platform's signal handling: a crash is written
// to its trace before it ends.
TEST(HdtStart, ACrashIsWrittenToTheTrace)
{
    const std::string dir = vyttest::makeTempDirForProcess("hdtstart.");
    const pid_t node = startOneNode(dir, std::string("program HDT11 norestart ") + HOTSEATCLOCK_PROGRAM + "\n",
                                    dir + "/node.db");
    ASSERT_GT(node, 0);
    const std::string trace = dir + "/log/HDT11.trc";
    ASSERT_TRUE(waitUntil([&] { return readFile(dir + "/log/HDT11.out").find("HDT11 is master") != std::string::npos; },
                          60000))
        << readFile(dir + "/log/vytnode.log");
    pid_t pid = 0;
    ASSERT_TRUE(waitUntil([&] { return (pid = programUnder(dir, HOTSEATCLOCK_PROGRAM)) != 0; }, 10000));
    ::kill(pid, SIGSEGV);
    EXPECT_TRUE(waitUntil([&] { return readFile(trace).find("process terminated by signal 11") != std::string::npos; },
                          30000))
        << readFile(trace);
    ::kill(node, SIGTERM);
    ::waitpid(node, nullptr, 0);
}
