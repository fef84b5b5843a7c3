// A start of ctigate on its own (no node daemon) whose shared tables cannot
// be attached ends with its own exit code and keeps the record stores it
// mapped; one whose node database server does not answer yet waits for it.
#include "VytArm.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTestRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class CtigateStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("ctigate_start");
        std::filesystem::create_directories(m_dir + "/etc");
        std::filesystem::create_directories(m_dir + "/data");
        std::filesystem::create_directories(m_dir + "/run");
        std::filesystem::create_directories(m_dir + "/log");
        std::ofstream(m_dir + "/etc/config") << "Quv/TLS_Disabled = VytTrue\n";
        std::filesystem::copy_file(CSTA_RULES_FILE, m_dir + "/etc/cstaRules.xml");
    }

    // Runs ctigate as instance 11 of alias ctigate_G1 with the database at
    // dbFile; the exit status as the parent sees it (-1 when it did not exit
    // by itself). `extra` options follow the instance and alias.
    int run(const std::string& dbFile, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{CTIGATE_PROGRAM, "-i", "11", "-a", "ctigate_G1"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
            ::setenv("DAL_DB_FILE", dbFile.c_str(), 1);
            for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID"})
                ::unsetenv(v);
            ::setenv("VYT_LOGICAL_NAME", "ctigate11", 1);
            ::execv(CTIGATE_PROGRAM, argv.data());
            ::_exit(127);
        }
        if (pid < 0)
            return -1;
        // A start that goes on (the fault) is ended after 30 s.
        int status = 0;
        for (int i = 0; i < 3000; ++i)
        {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::usleep(10000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    int storeFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir + "/run"))
            n += e.is_regular_file() && e.path().filename().string().rfind("ctigate", 0) == 0 ? 1 : 0;
        return n;
    }
    std::string m_dir;
};
} // namespace

TEST_F(CtigateStart, AnUnattachableTableEndsTheStartAndKeepsTheStores)
{
    // The database cannot be opened: its directory is a file.
    EXPECT_EQ(run(m_dir + "/etc/config/node.db"), 170);
    EXPECT_GT(storeFiles(), 0);
}

// Refused options are reported and the start goes on with what was
// accepted: it gets as far as the table attach (which fails here) and ends
// with that step's code, not at the command line.
TEST_F(CtigateStart, RefusedOptionsAreReportedAndTheStartGoesOn)
{
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"-d"}, {"-n", "3"}, {"-f", "7"}, {"-i", "123"}})
    {
        SCOPED_TRACE(extra[0]);
        EXPECT_EQ(run(m_dir + "/etc/config/node.db", extra), 170);
    }
}

// Another living process holds the instance's name: the messaging
// registration fails, the process alarm is raised and ctigate ends with -96,
// keeping the record stores it mapped.
TEST_F(CtigateStart, ANameHeldByAnotherProcessEndsTheStartWithItsOwnCode)
{
    ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID"})
        ::unsetenv(v);
    VytComRegInfo_t reg{};
    std::snprintf(reg.logicalName, sizeof reg.logicalName, "ctigate11");
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    const int status = run(m_dir + "/data/node.db");
    VytComUnregister();
    EXPECT_EQ(status, 160);
    EXPECT_GT(storeFiles(), 0);
    VytArmCursor_t cur{};
    VytEvtAttr a{};
    bool raised = false;
    for (VytResult_t rc = VytArmGetAlarm(217, 8, &cur, &a); rc == VytSuccess; rc = VytArmGetNextAlarm(&cur, &a))
        raised = raised || std::strstr(a.text, "Failed to register with VYT Comm. Manager") != nullptr;
    EXPECT_TRUE(raised);
}

// A node database on a server that does not answer yet (nothing listens in
// the connection string's socket directory): ctigate waits for it before
// its first look-up, saying each failed try, instead of ending with the
// unattachable tables' code; not registered with the node yet, it ends at
// SIGTERM (the node's stop) while it waits.
TEST_F(CtigateStart, ANodeDatabaseServerNotUpYetIsWaitedForAndSigtermEndsTheWait)
{
    std::filesystem::create_directories(m_dir + "/pg");
    const std::string out = m_dir + "/ctigate.out";
    ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
    ::setenv("DAL_DB_URL", ("host=" + m_dir + "/pg dbname=postgres user=dal connect_timeout=2").c_str(), 1);
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID", "DAL_DB_FILE"})
        ::unsetenv(v);
    ::setenv("VYT_LOGICAL_NAME", "ctigate11", 1);
    const pid_t pid = vyttest::startWithOutput(out, {CTIGATE_PROGRAM, "-i", "11", "-a", "ctigate_G1"});
    ::unsetenv("DAL_DB_URL");
    ::unsetenv("VYT_LOGICAL_NAME");
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    // Two failed tries said while it runs on.
    const bool waits = vyttest::waitForOutputWhileRunning(pid, out, "try 2)", 30000, &ended, &status);
    EXPECT_TRUE(waits) << "ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ": "
                       << vyttest::readFile(out);
    EXPECT_NE(vyttest::readFile(out).find("CTIGATE: waiting for the database"), std::string::npos)
        << vyttest::readFile(out);
    if (!ended)
    {
        EXPECT_TRUE(vyttest::endsAtSigterm(pid, 10000)) << vyttest::readFile(out);
    }
}
