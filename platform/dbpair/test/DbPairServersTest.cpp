// The pair database controller on two real servers, each with a directory
// of its own (nothing shared: each its own password file too) and its own
// port on the loopback address: the first primary made, the second copied
// from it as a streaming standby, commits synchronous while it streams and
// alone once its node is gone, the standby promoted when the primary's node
// is lost with every acknowledged row, the lost primary re-joined as the new
// primary's standby.
#include "DbPgControl.h"

#include "DbPairTestSql.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dbpair
{
namespace
{
using dbpairtest::sql;
struct sNode
{
    std::unique_ptr<cPgServerControl> control;
    std::unique_ptr<cDbPairController> controller;
    std::string log;   // what the controller said
};

// Ends every process of the server at once, as the loss of its machine does.
void killServer(const sNode& node)
{
    std::ifstream pidFile(node.control->config().dataDir + "/postmaster.pid");
    pid_t pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    ::kill(-pid, SIGKILL);   // the postmaster leads a session of its own
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(vyttest::waitUntil([&] { return ::kill(pid, 0) != 0; }, 30000));
    // Its last process may end a moment after the postmaster.
    vyttest::waitUntil(
        [&] {
            shmid_ds ds{};
            const int id = dbpairtest::serverHeaderSegment(node.control->config().dataDir);
            return id < 0 || ::shmctl(id, IPC_STAT, &ds) != 0 || ds.shm_nattch == 0;
        },
        10000);
    dbpairtest::removeKilledServerSegment(node.control->config().dataDir);
}

class DbPairServers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (findServerBinDir().empty())
            GTEST_SKIP() << "no PostgreSQL server programs";
        uid_t uid = 0;
        gid_t gid = 0;
        if (::geteuid() == 0)
        {
            const passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr)
                pw = ::getpwnam("nobody");
            ASSERT_NE(pw, nullptr);
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
        m_dir = vyttest::makeTempDirForProcess("dbpair_");
        ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
        const uint16_t ports = vyttest::reservedPorts(2);
        ASSERT_NE(ports, 0);
        std::random_device random;
        const std::string password = "p" + std::to_string(random()) + std::to_string(random());
        for (int id = 1; id <= 2; ++id)
        {
            const std::string home = m_dir + "/node" + std::to_string(id);
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
            sPgPairConfig cfg;
            cfg.dataDir = home + "/db";
            cfg.socketDir = home;
            cfg.listenHost = "127.0.0.1";
            cfg.port = ports + id - 1;
            cfg.partnerHost = "127.0.0.1";
            cfg.partnerPort = ports + 2 - id;
            cfg.user = "dbpair";
            cfg.passFile = home + "/pgpass";
            cfg.nodeId = id;
            cfg.uid = uid;
            cfg.gid = gid;
            cfg.logFile = home + "/server.log";
            cfg.keepWalMb = m_keepWalMb;
            vyttest::writeFile(cfg.passFile, "*:*:*:dbpair:" + password + "\n");
            ASSERT_EQ(::chmod(cfg.passFile.c_str(), 0600), 0);
            ASSERT_EQ(::chown(cfg.passFile.c_str(), uid, gid), 0);
            sNode& n = m_nodes[id - 1];
            n.control = std::make_unique<cPgServerControl>(cfg);
            n.controller = std::make_unique<cDbPairController>(
                *n.control, [&n](const std::string& line) { n.log += line + "\n"; }, std::chrono::seconds(10));
        }
    }

    void TearDown() override
    {
        for (sNode& n : m_nodes)
            if (n.control)
            {
                bool files = false;
                std::string why;
                const eDbServer s = n.control->localState(files);
                if (s == eDbServer::Primary || s == eDbServer::Standby || s == eDbServer::Starting)
                    n.control->stop(why);
            }
    }

    // The pair's first database made on the node, with the settings of a
    // test's server (DbPairTestSql.h).
    static bool initFirst(sNode& n, std::string& why)
    {
        if (!n.control->init(why))
            return false;
        if (dbpairtest::keepSharedMemoryInDataDir(n.control->config().dataDir))
            return true;
        why = "cannot complete the test server's settings";
        return false;
    }

    // Steps the node's controller until the condition holds (60 s at most).
    bool stepUntil(sNode& n, const std::function<bool()>& condition)
    {
        return vyttest::waitUntil(
            [&] {
                n.controller->step();
                return condition();
            },
            60000);
    }
    // Node 1 made the first primary, node 2 copied from it and streaming,
    // commits synchronous, and node 2's controller has looked since (as its
    // dbpaird does every interval).
    void startPair()
    {
        sNode& one = m_nodes[0];
        sNode& two = m_nodes[1];
        std::string why;
        ASSERT_TRUE(initFirst(one, why)) << why;
        one.controller->told(eDbRole::Primary, true);
        two.controller->told(eDbRole::Secondary, true);
        ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
        ASSERT_TRUE(stepUntil(two, [&] { return state(2) == eDbServer::Standby; })) << logs();
        ASSERT_TRUE(stepUntil(one, [&] { return on(1, "select sync_state from pg_stat_replication") == "sync"; }))
            << logs();
        two.controller->step();
    }
    std::string on(int id, const std::string& statement) { return sql(m_nodes[id - 1].control->localConninfo(), statement); }
    eDbServer state(int id)
    {
        bool files = false;
        return m_nodes[id - 1].control->localState(files);
    }
    std::string logs() { return "node 1:\n" + m_nodes[0].log + "node 2:\n" + m_nodes[1].log; }

    std::string m_dir;
    sNode m_nodes[2];
    int m_keepWalMb = 1024;
};

// A primary that keeps no records for a standby that is away.
class DbPairServersKeepingNothing : public DbPairServers
{
protected:
    void SetUp() override
    {
        m_keepWalMb = 0;
        DbPairServers::SetUp();
    }
};

TEST_F(DbPairServers, TheStandbyTakesOverWithEveryAcknowledgedRowAndTheLostPrimaryRejoins)
{
    sNode& one = m_nodes[0];
    sNode& two = m_nodes[1];
    std::string why;
    ASSERT_TRUE(initFirst(one, why)) << why << vyttest::readFile(one.control->config().logFile);
    std::string again;
    EXPECT_FALSE(one.control->init(again)) << "a second init over the database";

    // Node 1 primary, node 2 copied from it and streaming, commits synchronous.
    one.controller->told(eDbRole::Primary, true);
    two.controller->told(eDbRole::Secondary, true);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
    ASSERT_TRUE(stepUntil(two, [&] { return state(2) == eDbServer::Standby; })) << logs();
    ASSERT_TRUE(stepUntil(one, [&] { return on(1, "select sync_state from pg_stat_replication") == "sync"; }))
        << logs();
    ASSERT_EQ(on(1, "create table acked (v integer primary key)"), "");
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(on(1, "insert into acked values (" + std::to_string(i) + ")"), "");
    EXPECT_NE(on(2, "insert into acked values (0)").find("read-only"), std::string::npos) << "the standby took a write";
    // Node 2's controller looks, as its dbpaird does every interval: node
    // 1's primary streams to its standby.
    two.controller->step();

    // Node 1 is lost with its server; node 2, which streamed until then, is
    // told primary alone: promoted, with every row node 1 acknowledged.
    killServer(one);
    two.controller->told(eDbRole::Primary, false);
    ASSERT_TRUE(stepUntil(two, [&] { return state(2) == eDbServer::Primary; })) << logs();
    EXPECT_EQ(on(2, "select count(*) from acked"), "50");
    // Alone: its commits wait for no standby.
    EXPECT_EQ(on(2, "show synchronous_standby_names"), "");
    ASSERT_EQ(on(2, "insert into acked values (51)"), "");

    // Node 1 comes back told secondary: its former primary is rewound to node
    // 2's history and follows it; node 2 commits synchronously again.
    one.controller->told(eDbRole::Secondary, true);
    two.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Standby; })) << logs();
    ASSERT_TRUE(stepUntil(two, [&] { return on(2, "select sync_state from pg_stat_replication") == "sync"; }))
        << logs();
    ASSERT_EQ(on(2, "insert into acked values (52)"), "");
    EXPECT_TRUE(vyttest::waitUntil([&] { return on(1, "select count(*) from acked") == "52"; }, 30000))
        << on(1, "select count(*) from acked") << "\n" << logs();
    EXPECT_NE(one.log.find("re-join as the partner's standby: done"), std::string::npos) << logs();
}

TEST_F(DbPairServers, APrimaryWhosePartnerIsLostCommitsAloneAndTheStandbyFollowsAgainWhenBack)
{
    sNode& one = m_nodes[0];
    sNode& two = m_nodes[1];
    std::string why;
    ASSERT_TRUE(initFirst(one, why)) << why;
    one.controller->told(eDbRole::Primary, true);
    two.controller->told(eDbRole::Secondary, true);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
    ASSERT_TRUE(stepUntil(two, [&] { return state(2) == eDbServer::Standby; })) << logs();
    ASSERT_TRUE(stepUntil(one, [&] { return on(1, "show synchronous_standby_names") == "\"node2\""; })) << logs();
    ASSERT_EQ(on(1, "create table t (v integer)"), "");

    // The standby's node is lost: told so, the primary commits alone (a
    // commit that waited for the lost standby would end at the statement
    // time-out with an error instead).
    killServer(two);
    one.controller->told(eDbRole::Primary, false);
    ASSERT_TRUE(stepUntil(one, [&] { return on(1, "show synchronous_standby_names").empty(); })) << logs();
    ASSERT_EQ(on(1, "insert into t values (1)"), "");

    // Back, the standby starts from its files, catches up and streams.
    two.controller->told(eDbRole::Secondary, true);
    one.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(two, [&] { return state(2) == eDbServer::Standby; })) << logs();
    EXPECT_TRUE(vyttest::waitUntil([&] { return on(2, "select count(*) from t") == "1"; }, 30000)) << logs();
    ASSERT_TRUE(stepUntil(one, [&] { return on(1, "select sync_state from pg_stat_replication") == "sync"; }))
        << logs();
}

// dbpaird's watch of the partner's server keeps the connection of its look:
// the primary's server killed ends it, which is an answer of no primary at
// once (the watch's next look is an hour away; the end is followed by a
// look at once, refused), with the standby streaming until then; the
// standby told primary is promoted on that answer.
TEST_F(DbPairServers, TheWatchsKeptConnectionEndedByTheLostPrimaryIsStepped)
{
    startPair();
    sNode& two = m_nodes[1];
    cPgPartnerLook look(*two.control);
    cPartnerWatch watch(look);
    ASSERT_TRUE(watch.start(std::chrono::hours(1), [] {}));
    two.controller->usePartnerWatch(watch);
    watch.want(true);
    ASSERT_TRUE(vyttest::waitUntil([&] { return watch.newest().primary; }, 30000));
    EXPECT_TRUE(watch.newest().streamsToUs);
    EXPECT_EQ(two.controller->step(), eDbAction::None) << logs();
    const std::uint64_t seen = watch.newest().seq;
    ASSERT_EQ(on(1, "create table acked (v integer primary key)"), "");
    ASSERT_EQ(on(1, "insert into acked values (1)"), "");

    killServer(m_nodes[0]);
    ASSERT_TRUE(vyttest::waitUntil([&] { return !watch.newest().primary; }, 30000));
    const sPartnerAnswer lost = watch.newest();
    EXPECT_EQ(lost.lastPrimarySeq, seen);
    EXPECT_TRUE(lost.streamedUntilLost);
    two.controller->told(eDbRole::Primary, false);
    EXPECT_EQ(two.controller->step(), eDbAction::Promote) << logs();
    ASSERT_TRUE(vyttest::waitUntil([&] { return state(2) == eDbServer::Primary; }, 30000)) << logs();
    EXPECT_EQ(on(2, "select count(*) from acked"), "1");
}

// The look's kept connection, ended by a restart of the partner's server
// while nobody watched it, is not taken for a server gone: the look asks a
// new connection, which finds the primary up again.
TEST_F(DbPairServers, AKeptConnectionEndedUnseenIsAskedAgainOnANewOne)
{
    startPair();
    sNode& one = m_nodes[0];
    cPgPartnerLook look(*m_nodes[1].control);
    bool streams = false;
    ASSERT_TRUE(look.look(streams));
    const int kept = look.heldSocket();
    ASSERT_GE(kept, 0);
    std::string why;
    ASSERT_TRUE(one.control->stop(why)) << why;
    ASSERT_TRUE(one.control->start(why)) << why;
    ASSERT_TRUE(vyttest::waitUntil([&] { return state(1) == eDbServer::Primary; }, 30000));
    EXPECT_TRUE(look.look(streams)) << "the ended connection was taken for the answer";
    EXPECT_GE(look.heldSocket(), 0);
}

// A double loss: the standby's machine is lost first (its controller with
// it), the primary commits alone and is lost too, and the former standby
// comes back first. It was not streaming when the primary was lost, so it
// waits for the partner, serving nothing writable: when node 1 comes back
// it hands node 1 the roles and follows it, the lone commit kept; or, on
// the operator's word instead, it is promoted without it.
class DbPairServersDoubleLoss : public DbPairServers
{
protected:
    // Up to node 2 back first and waiting.
    void loseBothTheStandbyFirstAndBringNodeTwoBack()
    {
        sNode& one = m_nodes[0];
        sNode& two = m_nodes[1];
        startPair();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(on(1, "create table kept (v integer)"), "");

        // Node 2's machine lost; node 1 commits alone, then is lost too.
        killServer(two);
        two.controller.reset();
        one.controller->told(eDbRole::Primary, false);
        ASSERT_TRUE(stepUntil(one, [&] { return on(1, "show synchronous_standby_names").empty(); })) << logs();
        ASSERT_EQ(on(1, "insert into kept values (1)"), "");
        killServer(one);
        one.controller.reset();

        // Node 2 back first, told primary with no partner: it waits.
        two.controller = std::make_unique<cDbPairController>(
            *two.control, [&two](const std::string& line) { two.log += line + "\n"; }, std::chrono::seconds(10));
        two.controller->setMembership([&](bool join) {
            m_membership.push_back(join);
            // The node gives the partner's member the role, or this one the secondary's.
            two.controller->told(join ? eDbRole::Secondary : eDbRole::Unknown, true);
            return true;
        });
        two.controller->told(eDbRole::Primary, false);
        ASSERT_TRUE(stepUntil(two, [&] { return two.log.find("waits for the partner") != std::string::npos; }))
            << logs();
        for (int i = 0; i < 3; ++i)
            two.controller->step();
        EXPECT_EQ(state(2), eDbServer::Standby) << logs();
        EXPECT_NE(on(2, "insert into kept values (2)").find("read-only"), std::string::npos);
    }

    std::vector<bool> m_membership;   // node 2 left (false) or joined (true) the alias
};

TEST_F(DbPairServersDoubleLoss, TheFormerStandbyWaitsAndFollowsThePartnerBackWithItsLoneCommit)
{
    loseBothTheStandbyFirstAndBringNodeTwoBack();
    if (HasFatalFailure())
        return;
    sNode& one = m_nodes[0];
    sNode& two = m_nodes[1];
    // Node 1 back: its member runs; node 2 hands it the roles.
    one.controller = std::make_unique<cDbPairController>(
        *one.control, [&one](const std::string& line) { one.log += line + "\n"; }, std::chrono::seconds(10));
    one.controller->told(eDbRole::Secondary, true);
    two.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(two, [&] { return !m_membership.empty(); })) << logs();
    EXPECT_EQ(m_membership, (std::vector<bool>{false}));
    one.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
    ASSERT_TRUE(stepUntil(two, [&] { return m_membership.size() == 2; })) << logs();
    EXPECT_EQ(m_membership, (std::vector<bool>{false, true}));
    EXPECT_TRUE(vyttest::waitUntil([&] { return on(2, "select count(*) from kept") == "1"; }, 30000)) << logs();
    EXPECT_EQ(on(1, "select count(*) from kept"), "1");
    EXPECT_EQ(state(2), eDbServer::Standby);
}

TEST_F(DbPairServersDoubleLoss, TheFormerStandbyServesWithoutTheLoneCommitOnTheOperatorsWord)
{
    loseBothTheStandbyFirstAndBringNodeTwoBack();
    if (HasFatalFailure())
        return;
    std::string why;
    ASSERT_TRUE(m_nodes[1].control->setHolds(eDbHolds::Operator, why)) << why;
    ASSERT_TRUE(stepUntil(m_nodes[1], [&] { return state(2) == eDbServer::Primary; })) << logs();
    EXPECT_EQ(on(2, "select count(*) from kept"), "0") << "the lone commit is node 1's alone";
    EXPECT_TRUE(m_membership.empty());
}

// The shared-memory segments a running server's postmaster maps, from
// /proc: the files of its dynamic shared memory, in /dev/shm or in the data
// directory.
std::set<std::string> serverSegments(const sNode& node)
{
    std::ifstream pidFile(node.control->config().dataDir + "/postmaster.pid");
    pid_t pid = 0;
    pidFile >> pid;
    std::set<std::string> segments;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
    {
        const std::size_t path = line.find('/');
        if (path == std::string::npos)
            continue;
        const std::string file = line.substr(path);
        if (file.rfind("/dev/shm/", 0) == 0 || file.find("/pg_dynshmem/") != std::string::npos)
            segments.insert(file);
    }
    return segments;
}

// A test's server that is killed (its machine lost) and whose directory is
// removed leaves no shared-memory segment behind, neither its dynamic shared
// memory nor its System V header: a CI machine's /dev/shm (and its segment
// table) would otherwise fill with those of every run.
TEST_F(DbPairServers, AKilledServerLeavesNoSharedMemoryOnceItsDirectoryIsGone)
{
    sNode& one = m_nodes[0];
    std::string why;
    ASSERT_TRUE(initFirst(one, why)) << why;
    one.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
    const std::set<std::string> segments = serverSegments(one);
    ASSERT_FALSE(segments.empty()) << "the server maps its dynamic shared memory's control segment";
    const int header = dbpairtest::serverHeaderSegment(one.control->config().dataDir);
    ASSERT_GE(header, 0);
    killServer(one);
    vyttest::removeDir(m_dir + "/node1");
    for (const std::string& segment : segments)
        EXPECT_FALSE(std::filesystem::exists(segment)) << segment;
    shmid_ds ds{};
    EXPECT_NE(::shmctl(header, IPC_STAT, &ds), 0) << "the server's System V header segment is left";
}

// The machine lost and up again: the server's lock file names a process
// number that another program has now. The server is not running, and it
// starts.
TEST_F(DbPairServers, ALockFileWhoseProcessIsAnotherProgramDoesNotKeepTheServerDown)
{
    sNode& one = m_nodes[0];
    std::string why;
    ASSERT_TRUE(initFirst(one, why)) << why;
    const std::string lock = one.control->config().dataDir + "/postmaster.pid";
    vyttest::writeFile(lock, std::to_string(::getpid()) + "\n" + one.control->config().dataDir + "\n");
    EXPECT_EQ(state(1), eDbServer::Stopped);
    one.controller->told(eDbRole::Primary, false);
    ASSERT_TRUE(stepUntil(one, [&] { return state(1) == eDbServer::Primary; })) << logs();
}

// The standby away while the primary wrote more than it keeps: back, it
// cannot catch up (the records it lacks are gone), so it is copied anew and
// then follows with every row.
TEST_F(DbPairServersKeepingNothing, AStandbyThatCannotCatchUpIsCopiedAnew)
{
    sNode& one = m_nodes[0];
    sNode& two = m_nodes[1];
    startPair();
    if (HasFatalFailure())
        return;
    std::string why;
    ASSERT_EQ(on(1, "create table rows (v integer)"), "");

    ASSERT_TRUE(two.control->stop(why)) << why;
    one.controller->told(eDbRole::Primary, false);
    ASSERT_TRUE(stepUntil(one, [&] { return on(1, "show synchronous_standby_names").empty(); })) << logs();
    for (int round = 0; round < 6; ++round)
    {
        ASSERT_EQ(on(1, "insert into rows select generate_series(1, 1000)"), "");
        on(1, "select pg_switch_wal()");
    }
    ASSERT_EQ(on(1, "checkpoint"), "");
    ASSERT_EQ(on(1, "checkpoint"), "");

    one.controller->told(eDbRole::Primary, true);
    ASSERT_TRUE(stepUntil(two, [&] {
        one.controller->step();
        return state(2) == eDbServer::Standby && on(2, "select count(*) from rows") == "6000";
    })) << logs();
    EXPECT_NE(two.log.find("copy the partner anew (the standby cannot catch up): done"), std::string::npos) << logs();
}
} // namespace
} // namespace dbpair
