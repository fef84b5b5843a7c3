// A server connection follows the pair's primary as the node's run
// directory names it (DalPairPrimary.h): on a throw-away server, the page
// says the primary moved away from the connection's server, and the
// connection is made anew before its next statement, a statement that waits
// is cut, a change watch that waits listens again on a new connection.
#include "DalBackend.h"
#include "DalNodeDb.h"
#include "DalPairPrimary.h"
#include "dalPgServer.h"

#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using DAL::cDalConnection;
using DAL::eDalEngine;
using DAL::eDalRow;

class DalPairPrimaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const daltest::sPgServer& server = daltest::pgServer();
        if (!server.m_up)
            GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
        m_serverHost = server.m_dir;
        m_target.m_engine = eDalEngine::POSTGRES;
        m_target.m_conninfo = server.m_conninfo;
        m_target.m_passwordFile = server.m_passwordFile;
        if (const char* run = std::getenv("VYT_RUN_DIR"))
            m_oldRunDir = run;
        ::setenv("VYT_RUN_DIR", vyttest::makeTempDirForProcess("dalprimary_").c_str(), 1);
        // The page as dbpaird leaves it while this server is the primary.
        ASSERT_TRUE(DAL::dalPairPrimaryPublish(m_serverHost, 5432));
    }
    void TearDown() override
    {
        if (m_oldRunDir.empty())
            ::unsetenv("VYT_RUN_DIR");
        else
            ::setenv("VYT_RUN_DIR", m_oldRunDir.c_str(), 1);
    }
    std::unique_ptr<cDalConnection> connect()
    {
        std::string error;
        auto db = DAL::dalConnect(m_target, &error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    // The server process of the connection; 0 when the statement failed.
    static long backend(cDalConnection& db)
    {
        auto st = db.prepare("SELECT pg_backend_pid()");
        return st && st->step() == eDalRow::ROW ? static_cast<long>(st->columnInt64(0)) : 0;
    }

    std::string m_serverHost;
    DAL::sDalDbTarget m_target;
    std::string m_oldRunDir;
};

// Idle connections: a move to another server (by host or by port) makes the
// connection anew before its next statement, which is answered; a page
// written again naming the connection's own server leaves it as it is.
TEST_F(DalPairPrimaryTest, AnIdleConnectionIsMadeAnewOnceThePrimaryMovedAwayFromItsServer)
{
    struct sCase
    {
        const char* what;
        bool ownHost;
        int port;
        bool madeAnew;
    };
    const sCase cases[] = {
        {"the primary named again on this server", true, 5432, false},
        {"the primary moved to another host", false, 5432, true},
        {"the primary moved to another port of this host", true, 5433, true},
    };
    for (const sCase& c : cases)
    {
        auto db = connect();
        ASSERT_NE(db, nullptr);
        const long before = backend(*db);
        ASSERT_NE(before, 0) << db->lastError();
        ASSERT_TRUE(DAL::dalPairPrimaryPublish(c.ownHost ? m_serverHost : "10.79.9.9", c.port)) << c.what;
        const long after = backend(*db);
        EXPECT_NE(after, 0) << c.what << ": " << db->lastError();
        EXPECT_EQ(after != before, c.madeAnew) << c.what;
        // Once per move: the next statement stays on the connection.
        EXPECT_EQ(backend(*db), after) << c.what;
        ASSERT_TRUE(DAL::dalPairPrimaryPublish(m_serverHost, 5432));
        backend(*db);
    }
}

// A connection whose first look at the page comes after the primary moved
// away from its server (the page written after it connected, or looked at
// only at its first statement: a standby program that had nothing to do
// until its node took over) follows the move: its next statement is on a
// new connection. The page is looked for again at most once a second.
TEST_F(DalPairPrimaryTest, AConnectionThatFirstSeesThePageAfterAMoveAwayFollowsIt)
{
    ::setenv("VYT_RUN_DIR", vyttest::makeTempDirForProcess("dalprimary_late_").c_str(), 1);
    auto db = connect();
    ASSERT_NE(db, nullptr);
    const long before = backend(*db);
    ASSERT_NE(before, 0) << db->lastError();
    ASSERT_TRUE(DAL::dalPairPrimaryPublish("10.79.9.9", 5432));
    long after = before;
    EXPECT_TRUE(vyttest::waitUntil(
        [&] {
            after = backend(*db);
            return after != 0 && after != before;
        },
        20000))
        << db->lastError();
    // Once: the next statement stays on the connection.
    EXPECT_EQ(backend(*db), after);
}

// A write that waits for its server (here for a row another holds; a lost
// machine answers nothing at all) fails as soon as the primary moved away
// (it may have reached the old server), and the next transaction begins on
// a new connection. A change watch that waits is made anew too and tells every
// watched table, whose notices it may have missed.
TEST_F(DalPairPrimaryTest, AWaitingStatementOrChangeWatchIsCutWhenThePrimaryMovesAway)
{
    auto holder = connect();
    auto waiter = connect();
    auto watcher = connect();
    ASSERT_TRUE(holder && waiter && watcher);
    ASSERT_TRUE(holder->execute("DROP TABLE IF EXISTS dal_moved; CREATE TABLE dal_moved(id BIGINT PRIMARY KEY, n BIGINT);"
                                "INSERT INTO dal_moved VALUES (1, 0)"))
        << holder->lastError();
    ASSERT_TRUE(watcher->watchTable("dal_moved")) << watcher->lastError();
    ASSERT_TRUE(holder->begin()) << holder->lastError();
    ASSERT_TRUE(holder->execute("UPDATE dal_moved SET n = 1 WHERE id = 1")) << holder->lastError();
    const long waiterBefore = backend(*waiter);
    ASSERT_NE(waiterBefore, 0);

    std::atomic<int> updated{-1};
    std::thread update([&] { updated = waiter->execute("UPDATE dal_moved SET n = 2 WHERE id = 1") ? 1 : 0; });
    std::atomic<bool> watched{false};
    std::vector<std::string> told;
    std::thread watch([&] {
        watched = watcher->changedTables(told, 60000);
    });
    // Both wait (the row is held, nothing is written): the primary moves away.
    ASSERT_TRUE(vyttest::waitUntil(
        [&] {
            auto st = holder->prepare("SELECT count(*) FROM pg_locks WHERE NOT granted");
            return st && st->step() == eDalRow::ROW && st->columnInt64(0) > 0;
        },
        30000));
    EXPECT_EQ(updated.load(), -1);
    ASSERT_TRUE(DAL::dalPairPrimaryPublish("10.79.9.9", 5432));
    const bool cut = vyttest::waitUntil([&] { return updated.load() != -1; }, 30000);
    const bool heard = vyttest::waitUntil([&] { return watched.load(); }, 30000);
    // The holder lets go only now: a statement that was not cut ends here.
    holder->rollback();
    update.join();
    watch.join();
    EXPECT_TRUE(cut) << "the waiting statement was not cut";
    EXPECT_EQ(updated.load(), 0) << "the update that met the move is not known to be done";
    EXPECT_TRUE(heard) << "the waiting change watch was not made anew";
    EXPECT_EQ(told, std::vector<std::string>{"dal_moved"});
    ASSERT_TRUE(waiter->begin()) << "the next transaction: " << waiter->lastError();
    EXPECT_TRUE(waiter->execute("UPDATE dal_moved SET n = 3 WHERE id = 1")) << waiter->lastError();
    EXPECT_TRUE(waiter->commit()) << waiter->lastError();
    EXPECT_NE(backend(*waiter), waiterBefore);
}
} // namespace

namespace
{
// A statement prepared (not run yet) on an idle connection whose server was
// lost, as a look-up that starts with a new statement is: prepared again on
// a new connection and answered, as a read of a kept statement is.
TEST(DalPgLostServerTest, AStatementPreparedAfterTheServerWasLostIsPreparedOnANewConnection)
{
    const daltest::sPgServer& server = daltest::pgServer();
    if (!server.m_up)
    {
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    }
    DAL::sDalDbTarget target;
    target.m_engine = eDalEngine::POSTGRES;
    target.m_conninfo = server.m_conninfo;
    target.m_passwordFile = server.m_passwordFile;
    std::string error;
    auto db = DAL::dalConnect(target, &error);
    ASSERT_NE(db, nullptr) << error;
    ASSERT_TRUE(db->execute("SELECT 1")) << db->lastError();
    ASSERT_TRUE(daltest::pgServerRestart());
    auto st = db->prepare("SELECT 41 + 1");
    ASSERT_NE(st, nullptr) << db->lastError();
    ASSERT_EQ(st->step(), eDalRow::ROW) << db->lastError();
    EXPECT_EQ(st->columnInt64(0), 42);
}

// A program started before its node database's server waits for it: the
// server's socket appears in the connection string's directory only once
// the wait has said a failed try, and the wait then ends with a
// connection; with the socket gone again it gives up at its limit.
TEST(DalPgLateServerTest, AWaitForTheServerEndsOnceItAnswersOrAtItsLimit)
{
    const daltest::sPgServer& server = daltest::pgServer();
    if (!server.m_up)
    {
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    }
    const std::string late = vyttest::makeTempDirForProcess("dallate_");
    std::string socket;
    const std::string conninfo = daltest::pgConninfoIn(late, &socket);
    ASSERT_FALSE(conninfo.empty()) << server.m_dir;
    const char* oldUrl = std::getenv("DAL_DB_URL");
    const std::string savedUrl = oldUrl != nullptr ? oldUrl : "";
    ::setenv("DAL_DB_URL", conninfo.c_str(), 1);
    ::setenv("DAL_DB_PASSWORD_FILE", server.m_passwordFile.c_str(), 1);

    std::mutex lock;
    std::vector<std::string> lines;
    auto say = [&](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    };
    auto said = [&](const char* text) {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& line : lines)
        {
            if (line.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    };
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        result = DAL::dalNodeWaitForServer(std::chrono::milliseconds(120000), say) ? 1 : 0;
        DAL::dalNodeEndConnections();
    });
    const bool waiting = vyttest::waitUntil([&] { return said("waiting for the database"); }, 30000);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(result.load(), -1);
    // The server comes up where the connection string looks.
    ASSERT_EQ(::symlink((server.m_dir + "/" + socket).c_str(), (late + "/" + socket).c_str()), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(said("the database answers")) << (lines.empty() ? "" : lines.back());

    // No server at all: the wait ends at its limit, and says so.
    ASSERT_EQ(::unlink((late + "/" + socket).c_str()), 0);
    lines.clear();
    EXPECT_FALSE(DAL::dalNodeWaitForServer(std::chrono::milliseconds(250), say));
    EXPECT_TRUE(said("waiting for the database"));
    EXPECT_TRUE(said("the database did not answer within 250 ms"));
    DAL::dalNodeEndConnections();
    if (savedUrl.empty())
    {
        ::unsetenv("DAL_DB_URL");
    }
    else
    {
        ::setenv("DAL_DB_URL", savedUrl.c_str(), 1);
    }
    ::unsetenv("DAL_DB_PASSWORD_FILE");
}
} // namespace
