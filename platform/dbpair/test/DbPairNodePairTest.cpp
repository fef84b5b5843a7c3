// A node pair on one machine as two machines would be: each node in a
// network namespace of its own (a link between the two, nothing else),
// each with its own node directory, password file and PostgreSQL server
// (run by its dbpaird under its vytnode), no file shared. Node 1 is made the
// pair's first primary; node 2 copies it and streams. A subscriber written
// through node 1 is read through node 2 once node 1 is lost (every process
// of its machine killed, its link cut), and written through node 2 with the
// same connection string the node's programs use; node 1 back re-joins as
// node 2's standby and holds both.
#include "DbPairNodeNet.h"

#include "DalBackend.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using dbpairtest::kNodeAddress;
using dbpairtest::sql;

class DbPairNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = m_net.make(vyttest::makeTempDirForProcess("dbpairnode_"));
        if (!why.empty())
            GTEST_SKIP() << why;
        for (int id = 1; id <= 2; ++id)
            vyttest::writeFile(nodeDir(id) + "/etc/node.conf", m_net.nodeFileHead(id));
    }

    void TearDown() override { m_net.destroy(); }

    std::string nodeDir(int id) const { return m_net.nodeDir(id); }
    std::string local(int id) const { return m_net.local(id); }
    std::string programsUrl(int id) const { return m_net.programsUrl(id); }
    int runIn(int id, const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& out,
              bool wait = true)
    {
        return m_net.runIn(id, args, env, out, wait);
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
        ASSERT_EQ(m_net.initFirstPrimary(), "");
        startNode(1);
        ASSERT_TRUE(vyttest::waitUntil([&] { return m_net.isPrimary(1); }, 60000)) << logs();
        startNode(2);
        ASSERT_TRUE(waitSynchronous(1)) << logs();
    }
    bool waitSynchronous(int id) { return m_net.waitSynchronous(id); }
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

    void loseNode(int id) { m_net.loseNode(id); }
    std::string logs() const { return m_net.logs(); }

    dbpairtest::cDbPairNet m_net;
    pid_t m_daemon[2] = {0, 0};

    // A subscriber provisioned through node 1 is read through node 2 after
    // node 1's machine is lost, another is written through node 2, and node
    // 1 back re-joins as node 2's standby with both. cableLate: node 1 is
    // started while its link is still cut, so that it decides the roles
    // alone (its own member primary) before the link comes up and node 2,
    // primary alone meanwhile, is told secondary.
    void servedThroughTheLossAndTheRejoin(bool cableLate);
};

void DbPairNodes::servedThroughTheLossAndTheRejoin(bool cableLate)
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
    ASSERT_TRUE(m_net.setCable(1, false));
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
    if (!cableLate)
    {
        ASSERT_TRUE(m_net.setCable(1, true));
    }
    const std::size_t logBefore = vyttest::readFile(nodeDir(1) + "/log/vytnode.log").size();
    startNode(1);
    if (cableLate)
    {
        ASSERT_TRUE(vyttest::waitUntil(
            [&] {
                const std::string log = vyttest::readFile(nodeDir(1) + "/log/vytnode.log");
                return log.size() > logBefore && log.find("this node decides alone", logBefore) != std::string::npos;
            },
            60000))
            << logs();
        ASSERT_TRUE(m_net.setCable(1, true));
    }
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

TEST_F(DbPairNodes, ASubscriberWrittenOnNodeOneIsServedByNodeTwoAfterTheLossOfNodeOneWhichRejoins)
{
    servedThroughTheLossAndTheRejoin(false);
}

TEST_F(DbPairNodes, NodeOneBackDecidingTheRolesAloneBeforeTheLinkIsUpHandsThemToNodeTwoWhichServesAgain)
{
    servedThroughTheLossAndTheRejoin(true);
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
    const std::string ns = "/run/netns/" + m_net.ns(2);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
            ::_exit(3);
        PGconn* c = PQconnectdb(url.c_str());
        const char up = PQstatus(c) == CONNECTION_OK && std::string(PQhost(c)) == kNodeAddress[0] ? 'y' : 'n';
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
    ASSERT_TRUE(m_net.setCable(1, false));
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

// The stall after the loss: a program of node 2 whose connection leads to
// node 1's primary sends a read just as node 1's machine is lost (its
// processes killed, its cable cut: no answer, no reset). Node 2's dbpaird
// promotes its standby and tells the node's programs (the run directory's
// page), so the read is cut and answered by node 2's server as soon as it
// is promoted, not after the connection's time-out for unacknowledged data
// (set here to ten minutes, so that only the notice can end the wait).
// Beside it a program that connected to node 1's primary as well but sends
// its first statement only once the page names node 2's server (a standby
// program with nothing to do until its node takes over): its connection
// first looks at the page after the move, and follows it too.
TEST_F(DbPairNodes, AProgramWhoseConnectionLedToTheLostPrimaryIsAnsweredByThePromotedServerAtOnce)
{
    startPair();
    if (HasFatalFailure())
        return;
    std::string url = programsUrl(2);
    url.replace(url.find("tcp_user_timeout=10000"), std::string("tcp_user_timeout=10000").size(),
                "tcp_user_timeout=600000");
    url.replace(url.find("keepalives_idle=5"), std::string("keepalives_idle=5").size(), "keepalives_idle=600");
    const std::string ns = "/run/netns/" + m_net.ns(2);
    const std::string node2 = nodeDir(2);
    struct sProgram
    {
        bool readsBefore;   // a read before the loss (the connection looked at the page then)
        int ready[2], go[2], answer[2];
        pid_t pid = -1;
    };
    sProgram programs[2] = {{true, {}, {}, {}}, {false, {}, {}, {}}};
    for (sProgram& p : programs)
    {
        ASSERT_EQ(::pipe(p.ready), 0);
        ASSERT_EQ(::pipe(p.go), 0);
        ASSERT_EQ(::pipe(p.answer), 0);
        p.pid = ::fork();
        if (p.pid == 0)
        {
            const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                ::_exit(3);
            ::setenv("VYT_NODE_DIR", node2.c_str(), 1);
            ::unsetenv("VYT_RUN_DIR");
            DAL::sDalDbTarget target;
            target.m_engine = DAL::eDalEngine::POSTGRES;
            target.m_conninfo = url;
            std::string error;
            auto db = DAL::dalConnect(target, &error);
            auto server = [&] {
                auto st = db ? db->prepare("SELECT host(inet_server_addr())") : nullptr;
                return st && st->step() == DAL::eDalRow::ROW ? std::string(st->columnText(0)) : std::string("failed");
            };
            // Only the primary takes the connection (read-write), node 1's now.
            const std::string first = (p.readsBefore ? server() : std::string(db ? "connected" : "failed")) + "\n";
            if (::write(p.ready[1], first.data(), first.size()) <= 0)
                ::_exit(4);
            char word = 0;
            if (::read(p.go[0], &word, 1) != 1)
                ::_exit(5);
            const std::string then = server() + "\n";
            ::_exit(::write(p.answer[1], then.data(), then.size()) > 0 ? 0 : 6);
        }
        // The child's ends closed here: a program that ends without an
        // answer leaves its reader an end of file, not a wait.
        for (int fd : {p.ready[1], p.go[0], p.answer[1]})
            ::close(fd);
        char first[64] = {};
        ASSERT_GT(::read(p.ready[0], first, sizeof first - 1), 0);
        ASSERT_EQ(std::string(first), (p.readsBefore ? std::string(kNodeAddress[0]) : std::string("connected")) + "\n")
            << "node 2's program did not reach node 1's primary";
    }
    // The cable first: the machine's end sends nothing more, not even the
    // resets of its killed server.
    ASSERT_TRUE(m_net.setCable(1, false));
    loseNode(1);
    ASSERT_EQ(::write(programs[0].go[1], "g", 1), 1);
    const std::string told = "the node's programs told: the primary is this node's server";
    EXPECT_TRUE(vyttest::waitUntil(
        [&] { return vyttest::readFile(nodeDir(2) + "/log/dbpaird.out").find(told) != std::string::npos; }, 120000))
        << logs();
    ASSERT_EQ(::write(programs[1].go[1], "g", 1), 1);
    for (sProgram& p : programs)
    {
        SCOPED_TRACE(p.readsBefore ? "a read sent at the loss" : "a first read sent after the move");
        int status = -1;
        const bool ended = vyttest::waitUntil([&] { return ::waitpid(p.pid, &status, WNOHANG) == p.pid; }, 120000);
        if (!ended)
        {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, nullptr, 0);
        }
        EXPECT_TRUE(ended) << "the read still waits for the lost machine after 120 s\n" << logs();
        char then[64] = {};
        EXPECT_GT(::read(p.answer[0], then, sizeof then - 1), 0);
        EXPECT_EQ(std::string(then), std::string(kNodeAddress[1]) + "\n") << "status " << status << "\n" << logs();
        for (int fd : {p.ready[0], p.go[1], p.answer[0]})
            ::close(fd);
    }
}
} // namespace
