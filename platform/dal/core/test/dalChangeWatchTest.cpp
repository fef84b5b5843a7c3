// Change generations of database files: which writes in the file's
// directory move them, a change by another process is seen at once, a
// directory that goes and comes back, and the rows kept for one generation.
#include "DalChangeWatch.h"
#include "DalKeptRows.h"
#include "DalWalStamp.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace
{
class DalChangeWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("dalwatch_");
        ASSERT_FALSE(m_dir.empty());
        m_db = m_dir + "/data.db";
    }
    void TearDown() override { vyttest::removeDir(m_dir); }

    void append(const std::string& name, const char* text = "x")
    {
        std::ofstream(m_dir + "/" + name, std::ios::app) << text;
    }

    // Runs the SQL on a connection of a child process of its own, as a
    // provisioning tool beside the reader would: true when it succeeded.
    static bool writeFromOtherProcess(const std::string& db, const char* sql)
    {
        return daltest::writeFromOtherProcess(db, sql);
    }

    std::string m_dir;
    std::string m_db;
};
} // namespace

TEST_F(DalChangeWatchTest, WritesToTheFileItsLogOrJournalMoveTheGeneration)
{
    struct Case
    {
        const char* what;
        const char* name;
        bool moves;
    };
    for (const Case& c : {Case{"the file", "data.db", true}, Case{"its write-ahead log", "data.db-wal", true},
                          Case{"its rollback journal", "data.db-journal", true},
                          Case{"its shared-memory index", "data.db-shm", false},
                          Case{"another database", "other.db", false},
                          Case{"a name that only begins alike", "data.dbx", false},
                          Case{"a name that ends alike", "olddata.db", false}})
    {
        const uint64_t before = DAL::dalDataGeneration(m_db);
        ASSERT_NE(before, 0u);
        append(c.name);
        const uint64_t after = DAL::dalDataGeneration(m_db);
        EXPECT_EQ(after != before, c.moves) << c.what;
        // Asked again without a change: the same.
        EXPECT_EQ(DAL::dalDataGeneration(m_db), after) << c.what;
    }
}

TEST_F(DalChangeWatchTest, RemovalAndRenamingMoveTheGeneration)
{
    append("data.db-wal");
    append("spare.db");
    uint64_t g = DAL::dalDataGeneration(m_db);
    ASSERT_EQ(std::remove((m_dir + "/data.db-wal").c_str()), 0);
    uint64_t next = DAL::dalDataGeneration(m_db);
    EXPECT_NE(next, g) << "log removed";
    g = next;
    ASSERT_EQ(std::rename((m_dir + "/spare.db").c_str(), m_db.c_str()), 0);
    next = DAL::dalDataGeneration(m_db);
    EXPECT_NE(next, g) << "another file renamed to the file";
    g = next;
    ASSERT_EQ(std::rename(m_db.c_str(), (m_dir + "/moved.db").c_str()), 0);
    EXPECT_NE(DAL::dalDataGeneration(m_db), g) << "the file renamed away";
}

TEST_F(DalChangeWatchTest, ACommitOfAnotherProcessIsSeenByTheNextLookUp)
{
    ASSERT_TRUE(writeFromOtherProcess(m_db, "PRAGMA journal_mode=WAL; CREATE TABLE t(v INTEGER); INSERT INTO t VALUES(1);"));
    for (int round = 0; round < 20; ++round)
    {
        const uint64_t before = DAL::dalDataGeneration(m_db);
        ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
        // No waiting: the event is queued before the writer's commit returns.
        EXPECT_NE(DAL::dalDataGeneration(m_db), before) << "round " << round;
    }
}

TEST_F(DalChangeWatchTest, TheRecentGenerationMovesAtACommitOfThisProcessAtOnceAndSoonForOthers)
{
    const uint64_t first = DAL::dalRecentDataGeneration(m_db);
    ASSERT_NE(first, 0u);
    // A write this process tells of: the next recent look-up sees it.
    append("data.db-wal");
    DAL::dalNoteCommit();
    const uint64_t second = DAL::dalRecentDataGeneration(m_db);
    EXPECT_NE(second, first);
    // A write nobody tells of (another process's): seen within a moment.
    append("data.db-wal");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (DAL::dalRecentDataGeneration(m_db) == second && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_NE(DAL::dalRecentDataGeneration(m_db), second);
    EXPECT_EQ(DAL::dalRecentDataGeneration(m_db), DAL::dalDataGeneration(m_db)) << "both tell the same generation";
}

// Each task begun has a number of its own, on every thread; none outside one.
TEST(DalTask, EveryTaskHasANumberOfItsOwn)
{
    DAL::dalTaskEnd();
    EXPECT_EQ(DAL::dalCurrentTask(), 0u);
    DAL::dalTaskBegin();
    const uint64_t first = DAL::dalCurrentTask();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(DAL::dalCurrentTask(), first) << "the same task until the next begins";
    uint64_t other = 0;
    uint64_t otherBefore = 1;
    std::thread t([&] {
        otherBefore = DAL::dalCurrentTask();
        DAL::dalTaskBegin();
        other = DAL::dalCurrentTask();
    });
    t.join();
    EXPECT_EQ(otherBefore, 0u) << "a thread begins in no task";
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, first);
    EXPECT_EQ(DAL::dalCurrentTask(), first) << "another thread's task is its own";
    DAL::dalTaskBegin();
    EXPECT_NE(DAL::dalCurrentTask(), first);
    EXPECT_NE(DAL::dalCurrentTask(), other);
    DAL::dalTaskEnd();
    EXPECT_EQ(DAL::dalCurrentTask(), 0u);
}

TEST_F(DalChangeWatchTest, WithinATaskTheEventsAreReadOnceAndAgainAfterAnOwnCommit)
{
    DAL::dalTaskBegin();
    const uint64_t first = DAL::dalDataGeneration(m_db);
    ASSERT_NE(first, 0u);
    append("data.db-wal");
    EXPECT_EQ(DAL::dalDataGeneration(m_db), first) << "another process's write: not within the task";
    DAL::dalNoteCommit();
    const uint64_t afterCommit = DAL::dalDataGeneration(m_db);
    EXPECT_NE(afterCommit, first) << "a commit of this process is seen within the task";
    append("data.db-wal");
    EXPECT_EQ(DAL::dalDataGeneration(m_db), afterCommit);
    DAL::dalTaskBegin();
    const uint64_t next = DAL::dalDataGeneration(m_db);
    EXPECT_NE(next, afterCommit) << "the next task sees it";
    DAL::dalTaskEnd();
    append("data.db-wal");
    EXPECT_NE(DAL::dalDataGeneration(m_db), next) << "without a task: every look-up";
}

TEST_F(DalChangeWatchTest, ADirectoryThatGoesIsWatchedAgainWhenItComesBack)
{
    const std::string sub = m_dir + "/sub";
    const std::string db = sub + "/data.db";
    EXPECT_EQ(DAL::dalDataGeneration(db), 0u) << "no directory: nothing can be kept";
    EXPECT_EQ(DAL::dalDataGeneration(""), 0u);
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    const uint64_t first = DAL::dalDataGeneration(db);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(::rmdir(sub.c_str()), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    const uint64_t second = DAL::dalDataGeneration(db);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    std::ofstream(db) << "x";
    EXPECT_NE(DAL::dalDataGeneration(db), second) << "the new directory is watched";
}

TEST_F(DalChangeWatchTest, AForkedChildWatchesOnItsOwn)
{
    const uint64_t parentBefore = DAL::dalDataGeneration(m_db);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child sees its own changes; the parent's queue is not read.
        const uint64_t g = DAL::dalDataGeneration(m_db);
        std::ofstream(m_db, std::ios::app) << "c";
        ::_exit(g != 0 && DAL::dalDataGeneration(m_db) != g ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's write is the parent's change too.
    EXPECT_NE(DAL::dalDataGeneration(m_db), parentBefore);
}

namespace
{
// A connection of this process to the test's file in write-ahead-log mode,
// with a table written by another process, read once (its log index mapped).
class DalStampedGenerationTest : public DalChangeWatchTest
{
protected:
    void SetUp() override
    {
        DalChangeWatchTest::SetUp();
        ASSERT_TRUE(writeFromOtherProcess(m_db, "PRAGMA journal_mode=WAL; CREATE TABLE t(v INTEGER);"
                                                "INSERT INTO t VALUES(1);"));
        ASSERT_EQ(sqlite3_open_v2(m_db.c_str(), &m_conn, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_conn, "SELECT v FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close_v2(m_conn);
        DalChangeWatchTest::TearDown();
    }
    uint64_t stamped() { return DAL::dalDataGeneration(m_db, m_conn, "main"); }

    sqlite3* m_conn = nullptr;
};
} // namespace

namespace
{
// The watches this process holds on the directory: its inotify instances'
// entries for the directory's inode (/proc/self/fdinfo). Each is an event
// queued for this process in every write of any process to the directory's
// files.
int watchesOn(const std::string& dir)
{
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0)
        return -1;
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
        {
            const std::size_t at = line.find(" ino:");
            if (line.rfind("inotify ", 0) == 0 && at != std::string::npos &&
                std::stoull(line.substr(at + 5), nullptr, 16) == st.st_ino)
                ++n;
        }
    }
    return n;
}
} // namespace

// A file told by its log index is not watched (its directory's writers queue
// no event for this process), and every commit is still seen; the plain form
// watches from its first look on, sees the file replaced at its path, and the
// stamped form answers the generation it moved to.
TEST_F(DalStampedGenerationTest, AFileToldByItsLogIndexIsNotWatched)
{
    const uint64_t first = stamped();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(watchesOn(m_dir), 0) << "a look through the log index";
    DAL::dalTaskBegin();
    EXPECT_EQ(DAL::dalTaskDataGeneration(m_db, m_conn, "main"), first);
    DAL::dalTaskEnd();
    EXPECT_EQ(watchesOn(m_dir), 0) << "a look of a task";
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    const uint64_t committed = stamped();
    EXPECT_NE(committed, first) << "another process's commit, seen without an event";
    EXPECT_EQ(stamped(), committed);
    // The connection's stamp not to be read (here: a schema it lacks): a new
    // generation, and still no watch; the stamp read again moves it again.
    const uint64_t unreadable = DAL::dalDataGeneration(m_db, m_conn, "nosuch");
    EXPECT_NE(unreadable, 0u);
    EXPECT_NE(unreadable, committed);
    EXPECT_EQ(watchesOn(m_dir), 0) << "a stamp not read just now";
    const uint64_t again = stamped();
    EXPECT_NE(again, unreadable);
    EXPECT_NE(again, committed);
    EXPECT_EQ(stamped(), again);

    const uint64_t plain = DAL::dalDataGeneration(m_db);
    ASSERT_NE(plain, 0u);
    EXPECT_NE(plain, again) << "what changed while unwatched is not known";
    EXPECT_EQ(watchesOn(m_dir), 1) << "the plain form watches";
    EXPECT_EQ(stamped(), plain) << "one generation for both forms";
    const std::string spare = m_dir + "/spare.db";
    ASSERT_TRUE(writeFromOtherProcess(spare, "CREATE TABLE t(v INTEGER);"));
    ASSERT_EQ(std::rename(spare.c_str(), m_db.c_str()), 0);
    EXPECT_NE(DAL::dalDataGeneration(m_db), plain) << "the file replaced at its path";
}

TEST_F(DalStampedGenerationTest, OnlyACommitMovesTheGenerationAndEveryCommitDoes)
{
    struct Case
    {
        const char* what;
        std::function<bool()> change;
        bool moves;
    };
    sqlite3* own = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_db.c_str(), &own, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const Case cases[] = {
        {"a commit of another process", [&] { return writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"); },
         true},
        {"a commit of another connection of this process",
         [&] { return sqlite3_exec(own, "UPDATE t SET v = v + 1", nullptr, nullptr, nullptr) == SQLITE_OK; }, true},
        {"a commit of the connection itself",
         [&] { return sqlite3_exec(m_conn, "UPDATE t SET v = v + 1", nullptr, nullptr, nullptr) == SQLITE_OK; },
         true},
        {"a checkpoint of another process (the file written, no data changed)",
         [&] { return writeFromOtherProcess(m_db, "PRAGMA wal_checkpoint(PASSIVE);"); }, false},
        {"a commit into a log begun anew",
         [&] { return writeFromOtherProcess(m_db, "PRAGMA wal_checkpoint(TRUNCATE); UPDATE t SET v = v + 1;"); },
         true},
        {"a write of the log that commits nothing",
         [&] {
             append("data.db-wal", "");
             return true;
         },
         false},
        {"a transaction rolled back", [&] {
             return sqlite3_exec(own, "BEGIN IMMEDIATE; UPDATE t SET v = 0; ROLLBACK", nullptr, nullptr, nullptr) ==
                    SQLITE_OK;
         },
         false},
    };
    for (const Case& c : cases)
    {
        const uint64_t before = stamped();
        ASSERT_NE(before, 0u) << c.what;
        EXPECT_EQ(stamped(), before) << c.what << ": asked again without a change";
        ASSERT_TRUE(c.change()) << c.what;
        // No waiting: the index header is written before the commit returns.
        EXPECT_EQ(stamped() != before, c.moves) << c.what;
    }
    sqlite3_close_v2(own);
}

TEST_F(DalStampedGenerationTest, WithinATaskACommitIsSeenAtOnceAndNoEventIsNeeded)
{
    DAL::dalTaskBegin();
    const uint64_t first = stamped();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    const uint64_t second = stamped();
    EXPECT_NE(second, first) << "another process's commit, within the task";
    EXPECT_EQ(stamped(), second);
    DAL::dalTaskEnd();
    // Events without a commit (the file touched by hand): the log index
    // alone tells, so nothing moves.
    append("data.db");
    EXPECT_EQ(stamped(), second);
    EXPECT_NE(DAL::dalDataGeneration(m_db), second) << "the events still tell the plain form";
}

TEST_F(DalStampedGenerationTest, EveryThreadAnswersTheGenerationAMoveByTheEventsMade)
{
    // A thread asks often with the same stamp; a generation the events moved
    // in between (read by the plain form) is the one it answers next, as
    // every other thread does.
    const uint64_t first = stamped();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(stamped(), first);
    append("data.db");
    const uint64_t moved = DAL::dalDataGeneration(m_db);
    ASSERT_NE(moved, first);
    uint64_t other = 0;
    std::thread([&] { other = stamped(); }).join();
    EXPECT_EQ(other, moved);
    EXPECT_EQ(stamped(), moved) << "the thread's earlier answer for the same stamp is not kept past the move";
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    const uint64_t committed = stamped();
    EXPECT_NE(committed, moved);
    std::thread([&] { other = stamped(); }).join();
    EXPECT_EQ(other, committed);
}

// Read once a task: another process's commit is seen by the next task, a
// commit of this process at once; a thread in no task sees every commit.
TEST_F(DalStampedGenerationTest, InATaskTheIndexIsReadOnce)
{
    const auto inTask = [&] { return DAL::dalTaskDataGeneration(m_db, m_conn, "main"); };
    DAL::dalTaskBegin();
    const uint64_t first = inTask();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    EXPECT_EQ(inTask(), first) << "the task sees the file as at its first look";
    DAL::dalNoteCommit();
    const uint64_t afterOwn = inTask();
    EXPECT_NE(afterOwn, first) << "a commit of this process is seen within the task";
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    EXPECT_EQ(inTask(), afterOwn);
    DAL::dalTaskBegin();
    const uint64_t next = inTask();
    EXPECT_NE(next, afterOwn) << "the next task sees the other process's commit";
    EXPECT_EQ(next, stamped());
    DAL::dalTaskEnd();
    ASSERT_TRUE(writeFromOtherProcess(m_db, "UPDATE t SET v = v + 1;"));
    EXPECT_NE(inTask(), next) << "in no task every look reads the index";
}

TEST_F(DalStampedGenerationTest, WithoutAStampTheEventsTell)
{
    // A file in rollback-journal mode has no log index: no stamp, and none is
    // made for it; its changes are seen through the events.
    const std::string plain = m_dir + "/plain.db";
    ASSERT_TRUE(writeFromOtherProcess(plain, "CREATE TABLE t(v INTEGER);"));
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    DAL::sDalWalStamp stamp;
    EXPECT_FALSE(DAL::dalWalStamp(conn, "main", stamp));
    struct stat st{};
    EXPECT_NE(::stat((plain + "-shm").c_str(), &st), 0) << "no index made";
    EXPECT_FALSE(DAL::dalWalStamp(m_conn, "nosuch", stamp)) << "no such schema";
    EXPECT_FALSE(DAL::dalWalStamp(nullptr, "main", stamp));
    const uint64_t before = DAL::dalDataGeneration(plain, conn, "main");
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(writeFromOtherProcess(plain, "INSERT INTO t VALUES(1);"));
    EXPECT_NE(DAL::dalDataGeneration(plain, conn, "main"), before);
    sqlite3_close_v2(conn);
    EXPECT_TRUE(DAL::dalWalStamp(m_conn, "main", stamp)) << "the file in log mode has one";
}

// With a hash and comparison of views, a row kept under a text key is found
// by a view of the same bytes (not of a longer or shorter text), and only in
// its generation.
namespace
{
struct sViewHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
} // namespace

TEST(DalKeptRowsTest, RowsOfTextKeysAreFoundByViews)
{
    DAL::cDalKeptRows<std::string, int, sViewHash, std::equal_to<>> rows(8);
    const char bytes[] = {'a', '\0', 'b', 'c'};
    rows.keep(3, std::string(bytes, sizeof bytes), 1);
    rows.keep(3, "ab", 2);
    int row = 0;
    ASSERT_TRUE(rows.find(3, std::string_view(bytes, sizeof bytes), row)) << "a key with a NUL inside";
    EXPECT_EQ(row, 1);
    ASSERT_TRUE(rows.find(3, std::string_view("ab"), row));
    EXPECT_EQ(row, 2);
    ASSERT_TRUE(rows.find(3, std::string("ab"), row)) << "and by the key itself";
    EXPECT_FALSE(rows.find(3, std::string_view(bytes, 3), row));
    EXPECT_FALSE(rows.find(3, std::string_view("a"), row));
    EXPECT_FALSE(rows.find(4, std::string_view("ab"), row)) << "another generation";
}

TEST(DalKeptRowsTest, RowsServeOnlyTheirGeneration)
{
    DAL::cDalKeptRows<int, std::string> rows(3);
    std::string row;
    rows.keep(0, 1, "never");
    EXPECT_FALSE(rows.find(0, 1, row)) << "generation 0 keeps nothing";

    rows.keep(5, 1, "one");
    rows.keep(5, 2, "two");
    ASSERT_TRUE(rows.find(5, 1, row));
    EXPECT_EQ(row, "one");
    EXPECT_FALSE(rows.find(6, 1, row)) << "a newer generation finds nothing";
    EXPECT_FALSE(rows.find(4, 1, row));

    rows.keep(4, 3, "stale");
    EXPECT_FALSE(rows.find(4, 3, row)) << "a row of an older generation is not kept";
    EXPECT_TRUE(rows.find(5, 2, row)) << "and does not drop the newer rows";

    rows.keep(6, 3, "three");
    EXPECT_FALSE(rows.find(6, 1, row)) << "the newer generation dropped the older rows";
    EXPECT_TRUE(rows.use(6, 3, [](const std::string& r) { EXPECT_EQ(r, "three"); }));

    // Full: the rows are dropped and refilled.
    rows.keep(6, 4, "four");
    rows.keep(6, 5, "five");
    rows.keep(6, 6, "six");
    EXPECT_FALSE(rows.find(6, 3, row));
    ASSERT_TRUE(rows.find(6, 6, row));
    EXPECT_EQ(row, "six");
}

// The table is sized for its limit at the first row: filling it to the
// limit, the drop when full and the drop of a newer generation never grow
// it (a growth copies every bucket under the lock all look-ups wait on).
TEST(DalKeptRowsTest, KeepingRowsNeverGrowsTheTable)
{
    constexpr int kLimit = 20000;  // beyond the rows cleared in place
    DAL::cDalKeptRows<int, std::string> rows(kLimit);
    rows.keep(1, 0, "first");
    const std::size_t sized = rows.buckets();
    ASSERT_GE(sized, static_cast<std::size_t>(kLimit));
    for (int key = 1; key < kLimit; ++key)
        rows.keep(1, key, "row");
    EXPECT_EQ(rows.buckets(), sized) << "filled to the limit";
    std::string row;
    EXPECT_TRUE(rows.find(1, kLimit - 1, row));

    rows.keep(1, kLimit, "past the limit");
    EXPECT_EQ(rows.buckets(), sized) << "dropped when full";
    EXPECT_FALSE(rows.find(1, 5, row));
    ASSERT_TRUE(rows.find(1, kLimit, row));
    EXPECT_EQ(row, "past the limit");

    for (int key = 0; key < kLimit / 2; ++key)
        rows.keep(1, key, "again");
    rows.keep(2, 7, "newer");
    EXPECT_EQ(rows.buckets(), sized) << "dropped for a newer generation";
    EXPECT_FALSE(rows.find(2, 5, row));
    rows.dropAll(3);
    EXPECT_FALSE(rows.find(3, 7, row));
    rows.keep(3, 8, "after all dropped");
    EXPECT_EQ(rows.buckets(), sized);
}
