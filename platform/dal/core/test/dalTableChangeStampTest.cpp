// The stamp of the tables read under captures: it stays while only tables
// its reads never read change (a busy table beside them), and moves when
// one of its own changes, whoever writes it: this thread, another process
// through the data layer, a writer outside the data layer; a read of a
// table that is not watched makes it follow the whole file.
#include "DalDb.h"
#include "DalNodeDb.h"
#include "DalStmt.h"
#include "DalTableChange.h"
#include "DalTableChangeStamp.h"
#include "VytTestDirs.h"
#include "dalNodeEngine.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{
// Two watched tables the answers read, a busy one they never read (as the
// monitors' table of the node database) and an unwatched one they may read.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS stamp_a(k TEXT PRIMARY KEY, v INTEGER);"
                            "CREATE TABLE IF NOT EXISTS stamp_b(k TEXT PRIMARY KEY, v INTEGER);"
                            "CREATE TABLE IF NOT EXISTS stamp_busy(k TEXT PRIMARY KEY, v INTEGER);"
                            "CREATE TABLE IF NOT EXISTS stamp_plain(k TEXT PRIMARY KEY, v INTEGER)";
const bool kWatched = DAL::dalWatchTable("stamp_a") && DAL::dalWatchTable("stamp_b");
const char* const kReadA = "SELECT v FROM stamp_a WHERE k = ?1";
const char* const kReadB = "SELECT v FROM stamp_b WHERE k = ?1";
const char* const kReadPlain = "SELECT v FROM stamp_plain WHERE k = ?1";

class DalTableStampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kWatched);
        m_dir = vyttest::makeTempDir("daltablestamp_");
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/node.db";
        ASSERT_NE(db(), nullptr);
        ASSERT_TRUE(exec("INSERT INTO stamp_a VALUES('x', 1); INSERT INTO stamp_b VALUES('x', 2);"
                         "INSERT INTO stamp_busy VALUES('x', 3); INSERT INTO stamp_plain VALUES('x', 4)"));
        m_stamp.setPath(m_path);
    }
    void TearDown() override { vyttest::removeDir(m_dir); }

    sqlite3* db() const { return DAL::dalThreadConnection(m_path, kSchema); }
    bool exec(const char* sql) const { return sqlite3_exec(db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The value of x in the query's table (-1 none), read as a kept answer
    // is: under a capture of the stamp, in the kept form or the answered.
    int readKept(const char* sql, bool answered = false)
    {
        const DAL::cDalReadCapture capture(m_stamp);
        return answered ? readAnswered(sql) : read(sql);
    }
    int read(const char* sql) const
    {
        DAL::cDalStmt st(db(), sql, DAL::cDalStmt::KEPT);
        if (!st.bind("x") || st.step() != DAL::cDalStmt::STEP_ROW)
            return -1;
        return st.columnInt(0);
    }
    int readAnswered(const char* sql) const
    {
        DAL::cDalStmt st(db(), sql, DAL::cDalStmt::ANSWERED);
        if (!st.bind("x") || st.step() != DAL::cDalStmt::STEP_ROW)
            return -1;
        return st.columnInt(0);
    }

    // Whether the stamp moves from before within a few seconds (a writer
    // outside the data layer is seen within a millisecond).
    bool movesSoon(uint64_t before)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_stamp.now() == before)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Runs the SQL in a child process on a connection of the data layer (a
    // thread of its own: the parent's connections are not the child's).
    bool writeThroughDataLayer(const char* sql) const
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            bool ok = false;
            std::thread t([&] {
                sqlite3* c = DAL::dalThreadConnection(m_path, kSchema);
                ok = c != nullptr && sqlite3_exec(c, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            });
            t.join();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string m_dir;
    std::string m_path;
    DAL::cDalTableStamp m_stamp;
};
} // namespace

// Kept while only the busy table (or a table the reads never read)
// changes; moved by a write of a table read, in this process, whatever
// form of statement read it.
TEST_F(DalTableStampTest, OnlyAWriteOfATableReadMovesIt)
{
    const struct
    {
        const char* write;
        bool moves;
    } cases[] = {
        {"UPDATE stamp_busy SET v = v + 1", false},
        {"INSERT INTO stamp_busy VALUES('y', 9)", false},
        {"DELETE FROM stamp_busy WHERE k = 'y'", false},
        {"UPDATE stamp_plain SET v = v + 1", false},
        {"PRAGMA wal_checkpoint(PASSIVE)", false},
        {"UPDATE stamp_a SET v = v + 1", true},
        {"UPDATE stamp_b SET v = v + 1", true},
        {"DELETE FROM stamp_b", true},
        {"INSERT INTO stamp_b VALUES('x', 2)", true},
    };
    ASSERT_EQ(readKept(kReadA), 1);
    ASSERT_EQ(readKept(kReadB, true), 2);
    EXPECT_EQ(m_stamp.tables(), 2u);
    EXPECT_FALSE(m_stamp.followsFile());
    for (const auto& c : cases)
    {
        const uint64_t before = m_stamp.now();
        ASSERT_NE(before, 0u);
        EXPECT_EQ(m_stamp.now(), before) << "unchanged while nothing was written";
        ASSERT_TRUE(exec(c.write)) << c.write;
        EXPECT_EQ(m_stamp.now() != before, c.moves) << c.write;
    }
}

// Another process's writes: through the data layer, only its tables move
// it (at once); from outside the data layer any change does (within a
// moment), since it tells no table.
TEST_F(DalTableStampTest, AnotherProcessIsSeen)
{
    ASSERT_EQ(readKept(kReadA), 1);
    uint64_t before = m_stamp.now();
    ASSERT_TRUE(daltest::writeFromOtherProcess(m_path, "UPDATE stamp_busy SET v = v + 1"));
    EXPECT_TRUE(movesSoon(before)) << "a writer outside the data layer may have changed any table";

    before = m_stamp.now();
    ASSERT_TRUE(writeThroughDataLayer("UPDATE stamp_busy SET v = v + 1"));
    EXPECT_EQ(m_stamp.now(), before) << "the other process wrote the busy table only";
    ASSERT_TRUE(writeThroughDataLayer("UPDATE stamp_a SET v = 7"));
    EXPECT_NE(m_stamp.now(), before) << "moved as soon as the commit returned";
    EXPECT_EQ(read(kReadA), 7);
}

// A read of a table that is not watched cannot be told apart: from then on
// every commit to the file moves the stamp, and the read is named.
TEST_F(DalTableStampTest, AReadOfAnUnwatchedTableFollowsTheFile)
{
    ASSERT_EQ(readKept(kReadA), 1);
    uint64_t before = m_stamp.now();
    ASSERT_TRUE(exec("UPDATE stamp_busy SET v = v + 1"));
    ASSERT_EQ(m_stamp.now(), before);
    ASSERT_EQ(readKept(kReadPlain), 4);
    EXPECT_TRUE(m_stamp.followsFile());
    EXPECT_EQ(m_stamp.fileRead(), kReadPlain);
    before = m_stamp.now();
    ASSERT_TRUE(exec("UPDATE stamp_busy SET v = v + 1"));
    EXPECT_NE(m_stamp.now(), before);
}

// Reads without a capture open, and reads of another file, teach the stamp
// nothing; a table learnt is watched from before its read ran.
TEST_F(DalTableStampTest, OnlyReadsOfItsFileUnderACaptureAreNoted)
{
    ASSERT_EQ(read(kReadA), 1);
    ASSERT_EQ(read(kReadPlain), 4);
    EXPECT_EQ(m_stamp.tables(), 0u);
    EXPECT_FALSE(m_stamp.followsFile());

    const std::string other = m_dir + "/other.db";
    sqlite3* otherDb = DAL::dalThreadConnection(other, kSchema);
    ASSERT_NE(otherDb, nullptr);
    {
        const DAL::cDalReadCapture capture(m_stamp);
        DAL::cDalStmt st(otherDb, kReadPlain, DAL::cDalStmt::KEPT);
        ASSERT_TRUE(st.bind("x"));
        EXPECT_EQ(st.step(), DAL::cDalStmt::STEP_DONE);
    }
    EXPECT_FALSE(m_stamp.followsFile()) << "another file's tables are not the stamp's";

    const uint64_t before = m_stamp.now();
    {
        const DAL::cDalReadCapture outer(m_stamp);
        DAL::cDalTableStamp inner(m_path);
        const DAL::cDalReadCapture nested(inner);
        ASSERT_EQ(read(kReadB), 2);
        EXPECT_EQ(inner.tables(), 1u) << "every open capture is told";
        ASSERT_TRUE(exec("UPDATE stamp_b SET v = 5"));
    }
    EXPECT_EQ(m_stamp.tables(), 1u);
    EXPECT_NE(m_stamp.now(), before) << "a write after the read, before the stamp was asked again";

    m_stamp.setPath(other);
    EXPECT_EQ(m_stamp.tables(), 0u) << "another file: nothing learnt stays";
}

// A read through the thread's node connection of the engine contract
// (DalNodeDb.h) is noted as any statement of the data layer: the stamp
// learns its watched table, and a read of an unwatched one follows the file.
TEST_F(DalTableStampTest, AReadOnTheNodeConnectionIsNoted)
{
    DAL::dalSetDbPath(m_path);
    DAL::cDalConnection* node = DAL::dalNodeConnection(kSchema);
    ASSERT_NE(node, nullptr);
    const auto readOnNode = [&](const char* sql) {
        const DAL::cDalReadCapture capture(m_stamp);
        DAL::cDalNodeStmt st(node, sql);
        return st.bind("x") && st.step() == DAL::eDalRow::ROW ? st.columnInt64(0) : -1;
    };
    EXPECT_EQ(readOnNode(kReadA), 1);
    EXPECT_EQ(m_stamp.tables(), 1u);
    const uint64_t before = m_stamp.now();
    ASSERT_TRUE(exec("UPDATE stamp_a SET v = 6"));
    EXPECT_NE(m_stamp.now(), before);
    EXPECT_EQ(readOnNode(kReadPlain), 4);
    EXPECT_TRUE(m_stamp.followsFile());
    DAL::dalSetDbPath("");
}

namespace
{
// The caches in front of the node database keep their rows under its
// counters (the commit count, a watched table's counter): a committed write
// moves them on the file; on a server, which the file's counters never
// follow, they say 0, so that nothing is kept.
class DalNodeCountersTest : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(DalNodeCountersTest);
} // namespace

TEST_P(DalNodeCountersTest, ACommittedWriteMovesThemOrNothingIsKept)
{
    ASSERT_TRUE(kWatched);
    DAL::cDalConnection* node = DAL::dalNodeConnection(kSchema);
    ASSERT_NE(node, nullptr);
    const std::string path = DAL::dalDbPath();
    const int slot = DAL::dalTableSlot("stamp_a");
    ASSERT_GT(slot, 0);
    struct sLook
    {
        const char* m_name;
        std::function<uint64_t()> m_read;
    };
    const sLook looks[] = {
        {"commits", [&] { return DAL::dalTableCommits(path); }},
        {"table", [&] { return DAL::dalTableGeneration(path, "stamp_a"); }},
        {"slot", [&] { return DAL::dalTableSlotGeneration(path, slot); }},
    };
    uint64_t before[std::size(looks)];
    for (std::size_t i = 0; i < std::size(looks); ++i)
        before[i] = looks[i].m_read();
    ASSERT_TRUE(DAL::dalNodeWrite(node, [&] {
        DAL::cDalNodeStmt st(node, "INSERT INTO stamp_a(k, v) VALUES(?1, ?2)");
        return st.bind("k", 1) && st.run();
    }));
    for (std::size_t i = 0; i < std::size(looks); ++i)
    {
        const uint64_t after = looks[i].m_read();
        if (GetParam() == DAL::eDalEngine::SQLITE)
        {
            EXPECT_NE(before[i], 0u) << looks[i].m_name;
            EXPECT_NE(after, before[i]) << looks[i].m_name;
        }
        else
        {
            EXPECT_EQ(before[i], 0u) << looks[i].m_name;
            EXPECT_EQ(after, 0u) << looks[i].m_name;
        }
    }
}
