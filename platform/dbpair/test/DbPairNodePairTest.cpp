// A node pair on one machine as two machines would be: each node in a
// network namespace of its own (a link between the two, nothing else),
// each with its own node directory, password file and PostgreSQL server
// (run by its dbpaird under its vytnode), no file shared. Node 1 is made the
// pair's first primary; node 2 copies it and streams. A subscriber written
// through node 1 is read through node 2 once node 1 is lost (every process
// of its machine killed, its link cut), and written through node 2 with the
// same connection string the node's programs use; node 1 back re-joins as
// node 2's standby and holds both.
#include "DbPgControl.h"

#include "DbPairTestSql.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using dbpairtest::sql;
const char* const kAddress[2] = {"10.79.0.1", "10.79.0.2"};

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class DbPairNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (dbpair::findServerBinDir().empty())
            GTEST_SKIP() << "no PostgreSQL server programs";
        const passwd* pw = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
        if (::geteuid() != 0 || pw == nullptr)
            GTEST_SKIP() << "network namespaces and the server's account need root and a postgres account";
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        const std::string tag = std::to_string(::getpid());
        m_ns[0] = "dbpA" + tag;
        m_ns[1] = "dbpB" + tag;
        const std::vector<std::string> commands = {
            "ip netns add " + m_ns[0], "ip netns add " + m_ns[1],
            "ip -n " + m_ns[0] + " link add eth0 type veth peer name eth0 netns " + m_ns[1],
            "ip -n " + m_ns[0] + " link set lo up", "ip -n " + m_ns[1] + " link set lo up",
            "ip -n " + m_ns[0] + " addr add " + kAddress[0] + "/24 dev eth0",
            "ip -n " + m_ns[1] + " addr add " + kAddress[1] + "/24 dev eth0",
            "ip -n " + m_ns[0] + " link set eth0 up", "ip -n " + m_ns[1] + " link set eth0 up"};
        for (const std::string& c : commands)
            if (shell(c) != 0)
                GTEST_SKIP() << "network namespaces cannot be made here (\"" << c << "\" failed)";
        m_made = true;
        m_dir = vyttest::makeTempDirForProcess("dbpairnode_");
        ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
        std::random_device random;
        const std::string password = "p" + std::to_string(random()) + std::to_string(random());
        const std::string secret = "s" + std::to_string(random()) + std::to_string(random()) + "0123456789";
        for (int id = 1; id <= 2; ++id)
        {
            const std::string node = nodeDir(id);
            for (const std::string& d : {node, node + "/etc", node + "/log", node + "/run"})
                ASSERT_EQ(::mkdir(d.c_str(), 0755), 0) << d;
            ASSERT_EQ(::mkdir((node + "/pg").c_str(), 0700), 0);
            ASSERT_EQ(::chown((node + "/pg").c_str(), m_uid, m_gid), 0);
            vyttest::writeFile(node + "/etc/pgpass", "*:*:*:dbpair:" + password + "\n");
            ASSERT_EQ(::chmod((node + "/etc/pgpass").c_str(), 0600), 0);
            ASSERT_EQ(::chown((node + "/etc/pgpass").c_str(), m_uid, m_gid), 0);
            vyttest::writeFile(node + "/etc/pair.secret", secret + "\n");
            ASSERT_EQ(::chmod((node + "/etc/pair.secret").c_str(), 0600), 0);
            const std::string self = "dbpaird";
            const std::string other = "dbpaird@" + std::to_string(3 - id);
            vyttest::writeFile(node + "/etc/node.conf",
                               "node " + std::to_string(id) + "\n" +
                                   (id == 1 ? "listen " + std::string(kAddress[0]) + ":7100\n"
                                            : "partner " + std::string(kAddress[0]) + ":7100\n") +
                                   "secret-file etc/pair.secret\nrole-hold 1000\nshutdown-timeout 20000\n"
                                   "program dbpaird " DBPAIRD_PROGRAM " " + serverArguments(id) + "\n" +
                                   "alias DbPairAlias backup " + (id == 1 ? self + " " + other : other + " " + self) +
                                   "\n");
        }
    }

    void TearDown() override
    {
        for (int id = 1; id <= 2 && m_made; ++id)
            loseNode(id);
        for (const std::string& ns : m_ns)
            if (!ns.empty())
                shell("ip netns del " + ns);
    }

    std::string nodeDir(int id) const { return m_dir + "/node" + std::to_string(id); }
    std::string serverArguments(int id) const
    {
        const std::string node = nodeDir(id);
        return "--data " + node + "/pg/data --socket-dir " + node + "/pg --log " + node + "/pg/server.log --listen " +
               kAddress[id - 1] + ":5432 --partner " + kAddress[2 - id] + ":5432 --user dbpair --passfile " + node +
               "/etc/pgpass --interval 200";
    }
    // The node's own server, by its local socket.
    std::string local(int id) const
    {
        return "host=" + nodeDir(id) + "/pg port=5432 dbname=postgres user=dbpair passfile=" + nodeDir(id) +
               "/etc/pgpass connect_timeout=2";
    }
    // What the node's programs are given: both servers, the writable one taken.
    std::string programsUrl(int id) const
    {
        return std::string("host=") + kAddress[0] + "," + kAddress[1] +
               " port=5432,5432 dbname=postgres user=dbpair passfile=" + nodeDir(id) +
               "/etc/pgpass target_session_attrs=read-write connect_timeout=2 keepalives_idle=5 keepalives_interval=1 "
               "keepalives_count=5 tcp_user_timeout=10000";
    }

    // Runs a program in the node's namespace with the node's environment:
    // its exit status, its output in `out`.
    int runIn(int id, const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& out,
              bool wait = true)
    {
        const std::string outFile = nodeDir(id) + "/log/run-" + std::to_string(++m_runs) + ".out";
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int ns = ::open(("/run/netns/" + m_ns[id - 1]).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0)
            {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::setpgid(0, 0);
            ::setenv("VYT_NODE_DIR", nodeDir(id).c_str(), 1);
            ::unsetenv("VYT_NODE_ID");
            ::unsetenv("VYT_LOGICAL_NAME");
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (!wait)
            return pid;
        int status = 0;
        ::waitpid(pid, &status, 0);
        out = vyttest::readFile(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    void startNode(int id)
    {
        std::string out;
        m_daemon[id - 1] = runIn(id, {VYTNODE_PROGRAM}, {}, out, false);
    }

    // Node 1 made the first primary and started, node 2 started as its
    // standby, node 1 committing synchronously.
    void startPair()
    {
        std::string out;
        std::istringstream words(serverArguments(1));
        std::vector<std::string> init = {DBPAIRD_PROGRAM, "init"};
        for (std::string w; words >> w;)
            init.push_back(w);
        ASSERT_EQ(runIn(1, init, {}, out), 0) << out;
        startNode(1);
        ASSERT_TRUE(vyttest::waitUntil([&] { return sql(local(1), "select pg_is_in_recovery()") == "f"; }, 60000))
            << logs();
        startNode(2);
        ASSERT_TRUE(waitSynchronous(1)) << logs();
    }
    bool waitSynchronous(int id)
    {
        const std::string other = "node" + std::to_string(3 - id);
        return vyttest::waitUntil(
            [&] {
                return sql(local(id), "select sync_state from pg_stat_replication where application_name = '" +
                                          other + "'") == "sync";
            },
            90000);
    }
    // Waits until node `id` is the primary and the other its standby (or
    // no server at all, when `otherDown`), and says whether the two were
    // ever seen primaries at once meanwhile.
    bool waitPrimary(int id, bool& both, bool otherDown = false)
    {
        return vyttest::waitUntil(
            [&] {
                const std::string mine = sql(local(id), "select pg_is_in_recovery()");
                const std::string other = sql(local(3 - id), "select pg_is_in_recovery()");
                both = both || (mine == "f" && other == "f");
                return mine == "f" && (other == "t" || (otherDown && other.rfind("ERROR", 0) == 0));
            },
            120000);
    }
    // The pid of the node's program as its daemon last started it.
    pid_t programPid(int id, const std::string& name)
    {
        const std::string log = vyttest::readFile(nodeDir(id) + "/log/vytnode.log");
        const std::size_t at = log.rfind(" " + name + " (pid ");
        return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(log.c_str() + at + name.size() + 7));
    }

    // The machine is lost: every process of its namespace ends at once.
    void loseNode(int id)
    {
        for (int round = 0; round < 50; ++round)
        {
            const std::string pids = runCommandOutput("ip netns pids " + m_ns[id - 1]);
            if (pids.empty())
                return;
            std::istringstream in(pids);
            pid_t pid = 0;
            while (in >> pid)
                ::kill(pid, SIGKILL);
            while (::waitpid(-1, nullptr, WNOHANG) > 0)
            {
            }
            vyttest::waitUntil([&] { return runCommandOutput("ip netns pids " + m_ns[id - 1]) != pids; }, 2000);
        }
    }
    static std::string runCommandOutput(const std::string& command)
    {
        std::string out;
        if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r"))
        {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    std::string logs()
    {
        std::string text;
        for (int id = 1; id <= 2; ++id)
            text += "node " + std::to_string(id) + ":\n" + vyttest::readFile(nodeDir(id) + "/log/dbpaird.out") +
                    vyttest::readFile(nodeDir(id) + "/log/vytnode.log");
        return text;
    }

    bool m_made = false;
    pid_t m_daemon[2] = {0, 0};
    std::string m_ns[2];
    std::string m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_runs = 0;
};

TEST_F(DbPairNodes, ASubscriberWrittenOnNodeOneIsServedByNodeTwoAfterTheLossOfNodeOneWhichRejoins)
{
    startPair();
    if (HasFatalFailure())
        return;
    std::string out;

    // Provisioned through node 1: the node's programs' connection string finds node 1's primary.
    vyttest::writeFile(nodeDir(1) + "/subscribers", "5001 first-secret\n");
    ASSERT_EQ(runIn(1, {SUBSIPSEED_PROGRAM, "pair.test", nodeDir(1) + "/subscribers"},
                    {"DAL_DB_URL=" + programsUrl(1)}, out),
              0)
        << out;
    EXPECT_EQ(sql(local(1), "select count(*) from rss_sub_sip where dn = '5001'"), "1");

    // Node 1's machine is lost: its processes killed, its link cut.
    loseNode(1);
    ASSERT_EQ(shell("ip -n " + m_ns[0] + " link set eth0 down"), 0);
    ASSERT_TRUE(vyttest::waitUntil([&] { return sql(local(2), "select pg_is_in_recovery()") == "f"; }, 60000))
        << logs();
    EXPECT_EQ(sql(local(2), "select count(*) from rss_sub_sip where dn = '5001'"), "1")
        << "a subscriber acknowledged on node 1 is not on node 2";
    vyttest::writeFile(nodeDir(2) + "/subscribers", "5002 second-secret\n");
    ASSERT_EQ(runIn(2, {SUBSIPSEED_PROGRAM, "pair.test", nodeDir(2) + "/subscribers"},
                    {"DAL_DB_URL=" + programsUrl(2)}, out),
              0)
        << out << logs();

    // Node 1 back: its former primary re-joins as node 2's standby.
    ASSERT_EQ(shell("ip -n " + m_ns[0] + " link set eth0 up"), 0);
    startNode(1);
    ASSERT_TRUE(vyttest::waitUntil(
        [&] { return sql(local(1), "select count(*) from rss_sub_sip where dn in ('5001', '5002')") == "2"; }, 120000))
        << logs();
    EXPECT_EQ(sql(local(1), "select pg_is_in_recovery()"), "t");
    EXPECT_TRUE(waitSynchronous(2)) << logs();
    EXPECT_NE(vyttest::readFile(nodeDir(2) + "/log/dbpaird.out").find("promote: done"), std::string::npos) << logs();
    EXPECT_NE(vyttest::readFile(nodeDir(1) + "/log/dbpaird.out").find("re-join as the partner's standby: done"),
              std::string::npos)
        << logs();
}

// The primary's controller killed alone: the daemon restarts it, the roles
// have gone to node 2 meanwhile, so node 1's server is stopped, node 2's
// promoted and node 1's re-joined, never two primaries at once and no row
// lost. Then an orderly stop of node 2 hands the database back to node 1.
TEST_F(DbPairNodes, AKilledControllerOrAnOrderlyStopMovesThePrimaryWithEveryRow)
{
    startPair();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(sql(local(1), "create table kept (v integer)"), "");
    ASSERT_EQ(sql(local(1), "insert into kept select generate_series(1, 100)"), "");
    const pid_t controller = programPid(1, "dbpaird");
    ASSERT_GT(controller, 0);
    ASSERT_EQ(::kill(controller, SIGKILL), 0);
    bool both = false;
    ASSERT_TRUE(waitPrimary(2, both)) << logs();
    EXPECT_FALSE(both) << "two primaries served at once";
    EXPECT_EQ(sql(local(2), "select count(*) from kept"), "100");
    ASSERT_TRUE(waitSynchronous(2)) << logs();
    ASSERT_EQ(sql(local(2), "insert into kept values (101)"), "");

    ASSERT_EQ(::kill(m_daemon[1], SIGTERM), 0);
    ASSERT_TRUE(waitPrimary(1, both, true)) << logs();
    EXPECT_FALSE(both) << "two primaries served at once";
    EXPECT_EQ(sql(local(1), "select count(*) from kept"), "101");
    EXPECT_NE(vyttest::readFile(nodeDir(2) + "/log/dbpaird.out").find("the node stops: server stopped"),
              std::string::npos)
        << logs();
}

// A program of node 2 holding a connection to node 1's primary when node 1's
// machine goes silent (its cable cut: no reset, no answer at all): with the
// connection string the operating notes give, its next statement fails
// within seconds, so that the program connects again, to the new primary,
// instead of waiting for the system's retransmissions.
TEST_F(DbPairNodes, AStatementToALostMachineFailsWithinSecondsOnTheProgramsConnectionString)
{
    startPair();
    if (HasFatalFailure())
        return;
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string url = programsUrl(2);
    const std::string ns = "/run/netns/" + m_ns[1];
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
            ::_exit(3);
        PGconn* c = PQconnectdb(url.c_str());
        const char up = PQstatus(c) == CONNECTION_OK && std::string(PQhost(c)) == kAddress[0] ? 'y' : 'n';
        if (::write(ready[1], &up, 1) != 1 || up != 'y')
            ::_exit(4);
        char word = 0;
        if (::read(go[0], &word, 1) != 1)
            ::_exit(5);
        PGresult* r = PQexec(c, "select count(*) from pg_class");
        const bool answered = PQresultStatus(r) == PGRES_TUPLES_OK;
        ::_exit(answered ? 1 : 0);
    }
    char up = 0;
    ASSERT_EQ(::read(ready[0], &up, 1), 1);
    ASSERT_EQ(up, 'y') << "node 2's program did not reach node 1's primary";
    ASSERT_EQ(shell("ip -n " + m_ns[0] + " link set eth0 down"), 0);
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = -1;
    const bool ended = vyttest::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 90000);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - cut).count();
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the statement to the lost machine still waits after 90 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(took, 30) << "the statement failed only after " << took << " s";
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}
} // namespace
