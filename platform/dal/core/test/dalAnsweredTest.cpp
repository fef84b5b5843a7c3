// Queries answered from memory: a warm look-up does not step the statement
// (no file access), every change is seen by the next look-up whoever made it
// (this connection and another thread at once, another process within a
// moment, this connection's open transaction), and rows of nested look-ups
// stay whole.
#include "DalAnswered.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "DalTableChange.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v INTEGER, s TEXT)";
const char* const kRead = "SELECT v, s FROM t WHERE k = ?1";
const char* const kAll = "SELECT k, v FROM t ORDER BY k";

class DalAnsweredTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("dalanswered_");
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/data.db";
        ASSERT_NE(db(), nullptr);
        ASSERT_TRUE(exec("INSERT INTO t VALUES('a', 1, 'one'), ('b', 2, 'two')"));
    }
    void TearDown() override { vyttest::removeDir(m_dir); }

    sqlite3* db() const { return DAL::dalThreadConnection(m_path, kSchema); }
    bool exec(const char* sql) const { return sqlite3_exec(db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The value of the key (-1 none, -2 failure) and its text.
    int read(const char* key, std::string* text = nullptr) const
    {
        DAL::cDalStmt st(db(), kRead, DAL::cDalStmt::ANSWERED);
        if (!st.bind(key))
            return -2;
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc != DAL::cDalStmt::STEP_ROW)
            return rc == DAL::cDalStmt::STEP_DONE ? -1 : -2;
        if (text != nullptr)
        {
            char buf[16];
            st.columnText(1, buf);
            *text = buf;
        }
        return st.columnInt(0);
    }
    // How often the statement of the query ran on this thread's connection.
    int runs() const
    {
        return sqlite3_stmt_status(DAL::dalThreadStatement(db(), kRead), SQLITE_STMTSTATUS_RUN, 0);
    }

    // Whether the key reads as the value within a few seconds (a change of
    // another process reaches the look-ups within a millisecond).
    bool seenSoon(const char* key, int value) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (read(key) != value)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    static bool writeFromOtherProcess(const std::string& path, const char* sql)
    {
        return daltest::writeFromOtherProcess(path, sql);
    }

    std::string m_dir;
    std::string m_path;
};
} // namespace

TEST_F(DalAnsweredTest, AWarmLookUpDoesNotRunTheStatement)
{
    std::string text;
    ASSERT_EQ(read("a", &text), 1);
    EXPECT_EQ(text, "one");
    const int warm = runs();
    const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(read("a", &text), 1);
        EXPECT_EQ(text, "one");
        EXPECT_EQ(read("zz"), -1) << "a key without a row is answered too";
    }
    EXPECT_EQ(read("b", &text), 2);
    EXPECT_EQ(text, "two");
    const DAL::sDalAnsweredCounts after = DAL::dalAnsweredCounts();
    EXPECT_EQ(runs(), warm + 2) << "only the first look-ups of 'zz' and 'b' ran";
    EXPECT_EQ(after.m_fromMemory - before.m_fromMemory, 9u);
    EXPECT_EQ(after.m_fromFile - before.m_fromFile, 2u);
}

TEST_F(DalAnsweredTest, EveryChangeIsSeenByTheNextLookUp)
{
    struct Case
    {
        const char* what;
        int value;
    };
    int expected = 1;
    for (const Case& c : {Case{"this connection", 10}, Case{"another thread", 11}, Case{"another process", 12},
                          Case{"this connection again", 13}})
    {
        ASSERT_EQ(read("a"), expected) << c.what;
        ASSERT_EQ(read("a"), expected) << c.what << " (warm)";
        const std::string sql = "UPDATE t SET v = " + std::to_string(c.value) + " WHERE k = 'a'";
        const std::string what = c.what;
        if (what == "another thread")
        {
            bool ok = false;
            std::thread writer([&] {
                ok = sqlite3_exec(DAL::dalThreadConnection(m_path, kSchema), sql.c_str(), nullptr, nullptr,
                                  nullptr) == SQLITE_OK;
            });
            writer.join();
            ASSERT_TRUE(ok);
        }
        else if (what == "another process")
            ASSERT_TRUE(writeFromOtherProcess(m_path, sql.c_str()));
        else
            ASSERT_TRUE(exec(sql.c_str()));
        expected = c.value;
        if (what == "another process")
            EXPECT_TRUE(seenSoon("a", expected)) << "after a change by " << c.what;
        else
            EXPECT_EQ(read("a"), expected) << "after a change by " << c.what << " (at once)";
    }
    // A row that comes and one that goes.
    ASSERT_EQ(read("c"), -1);
    ASSERT_TRUE(writeFromOtherProcess(m_path, "INSERT INTO t VALUES('c', 3, 'three'); DELETE FROM t WHERE k = 'b'"));
    EXPECT_TRUE(seenSoon("c", 3));
    EXPECT_EQ(read("b"), -1);
}

TEST_F(DalAnsweredTest, AnOpenTransactionSeesItsOwnWritesAndKeepsNothing)
{
    ASSERT_EQ(read("a"), 1);
    ASSERT_TRUE(exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(exec("UPDATE t SET v = 20 WHERE k = 'a'"));
    EXPECT_EQ(read("a"), 20) << "the transaction's own write";
    ASSERT_TRUE(exec("ROLLBACK"));
    EXPECT_EQ(read("a"), 1) << "rolled back: the committed row, not the one read inside";
}

TEST_F(DalAnsweredTest, NestedLookUpsKeepTheirRows)
{
    // Reads every row, and for each a single row while the outer rows are
    // still being walked; twice, the second time from memory.
    for (int pass = 0; pass < 2; ++pass)
    {
        DAL::cDalStmt all(db(), kAll, DAL::cDalStmt::ANSWERED);
        ASSERT_TRUE(all.bind());
        std::string seen;
        while (all.step() == DAL::cDalStmt::STEP_ROW)
        {
            char key[8];
            all.columnText(0, key);
            ASSERT_TRUE(exec("INSERT OR REPLACE INTO t VALUES('z', 26, 'moves the generation')"));
            EXPECT_EQ(read(key), all.columnInt(1)) << key;
            seen += key;
        }
        EXPECT_EQ(seen.substr(0, 2), "ab") << "pass " << pass;
    }
}

TEST_F(DalAnsweredTest, AResetStatementTakesNewValues)
{
    DAL::cDalStmt st(db(), kRead, DAL::cDalStmt::ANSWERED);
    const struct
    {
        const char* key;
        int value;
    } cases[] = {{"a", 1}, {"b", 2}, {"a", 1}, {"q", -1}};
    for (const auto& c : cases)
    {
        st.reset();
        ASSERT_TRUE(st.bind(c.key));
        const DAL::cDalStmt::eStep rc = st.step();
        EXPECT_EQ(rc == DAL::cDalStmt::STEP_ROW ? st.columnInt(0) : -1, c.value) << c.key;
    }
}

// The answered form binds its values only when the rows are read from the
// file: every kind of value finds its rows cold and warm, and a warm
// look-up leaves the statement unbound and unstepped.
TEST_F(DalAnsweredTest, ValuesOfEveryKindFindTheirRowsColdAndWarm)
{
    const std::string longText(300, 'x');
    ASSERT_TRUE(exec("CREATE TABLE IF NOT EXISTS m(n INTEGER, s TEXT, v INTEGER)"));
    const std::string rows = "INSERT INTO m VALUES(7, 'a', 1), (1099511627776, 'a', 2), (7, '" + longText +
                             "', 3), (NULL, 'a', 4), (-5, '', 5)";
    ASSERT_TRUE(exec(rows.c_str()));
    static const char* const kByKinds = "SELECT v FROM m WHERE n IS ?1 AND s = ?2";
    const auto lookUp = [this](const auto& n, const std::string& s) {
        DAL::cDalStmt st(db(), kByKinds, DAL::cDalStmt::ANSWERED);
        if (!st.bind(n, s))
            return -2;
        return st.step() == DAL::cDalStmt::STEP_ROW ? st.columnInt(0) : -1;
    };
    const auto nullLookUp = [this](const std::string& s) {
        DAL::cDalStmt st(db(), kByKinds, DAL::cDalStmt::ANSWERED);
        if (!st.bind(static_cast<const char*>(nullptr), s))
            return -2;
        return st.step() == DAL::cDalStmt::STEP_ROW ? st.columnInt(0) : -1;
    };
    for (const char* pass : {"cold", "warm"})
    {
        EXPECT_EQ(lookUp(7, "a"), 1) << pass;
        EXPECT_EQ(lookUp(int64_t{1} << 40, "a"), 2) << pass << ": a 64-bit integer";
        EXPECT_EQ(lookUp(7, longText), 3) << pass << ": a text of more than 255 bytes";
        EXPECT_EQ(nullLookUp("a"), 4) << pass << ": null";
        EXPECT_EQ(lookUp(-5, ""), 5) << pass << ": a negative integer and an empty text";
        EXPECT_EQ(lookUp(8, "a"), -1) << pass << ": no row";
        EXPECT_EQ(lookUp(int64_t{7}, "a"), 1) << pass << ": the same integer bound as 64 bits";
    }
    sqlite3_stmt* kept = DAL::dalThreadStatement(db(), kByKinds);
    EXPECT_EQ(sqlite3_stmt_busy(kept), 0) << "left reset";
    const int runs = sqlite3_stmt_status(kept, SQLITE_STMTSTATUS_RUN, 0);
    EXPECT_EQ(lookUp(7, "a"), 1);
    EXPECT_EQ(sqlite3_stmt_status(kept, SQLITE_STMTSTATUS_RUN, 0), runs);
}

namespace
{
// Two watched tables (DalTableChange.h) beside the unwatched t.
const char* const kWatchedSchema = "CREATE TABLE IF NOT EXISTS ans_w1(k TEXT PRIMARY KEY, v INTEGER);"
                                   "CREATE TABLE IF NOT EXISTS ans_w2(k TEXT PRIMARY KEY, v INTEGER)";
const bool kTablesWatched = DAL::dalWatchTable("ans_w1") && DAL::dalWatchTable("ans_w2");
const char* const kOne = "SELECT v FROM ans_w1 WHERE k = ?1";
const char* const kBoth = "SELECT ans_w1.v + ans_w2.v FROM ans_w1 JOIN ans_w2 USING(k) WHERE k = ?1";
// Names its table without a schema (no column of it is read): kept as a
// query of an unwatched table.
const char* const kCount = "SELECT count(*) FROM ans_w1";

class DalAnsweredTablesTest : public DalAnsweredTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kTablesWatched);
        DalAnsweredTest::SetUp();
        ASSERT_NE(DAL::dalThreadConnection(m_path, kWatchedSchema), nullptr);
        ASSERT_TRUE(exec("INSERT INTO ans_w1 VALUES('a', 10), ('b', 20); INSERT INTO ans_w2 VALUES('a', 100)"));
    }
    // The first column of the query's row (-1 none, -2 failure); key
    // bound to ?1 unless empty.
    int lookUp(const char* sql, const char* key) const
    {
        DAL::cDalStmt st(db(), sql, DAL::cDalStmt::ANSWERED);
        if (*key != '\0' && !st.bind(key))
            return -2;
        const DAL::cDalStmt::eStep rc = st.step();
        return rc == DAL::cDalStmt::STEP_ROW ? st.columnInt(0) : rc == DAL::cDalStmt::STEP_DONE ? -1 : -2;
    }
    int runsOf(const char* sql) const
    {
        return sqlite3_stmt_status(DAL::dalThreadStatement(db(), sql), SQLITE_STMTSTATUS_RUN, 0);
    }
};
} // namespace

// A query that reads watched tables only keeps its rows across writes to
// other tables of the file and reads them again after a write to one of
// its own; a query of an unwatched table, or one whose table SQLite names
// without its schema, reads again after any write.
TEST_F(DalAnsweredTablesTest, AWriteRetiresTheRowsOfTheQueriesThatReadItsTable)
{
    const struct
    {
        const char* write;
        bool oneRuns, bothRuns;
        int one, both, rows;
    } cases[] = {
        {"UPDATE t SET v = 5 WHERE k = 'b'", false, false, 10, 110, 2},
        {"UPDATE ans_w2 SET v = 200 WHERE k = 'a'", false, true, 10, 210, 2},
        {"UPDATE ans_w1 SET v = 11 WHERE k = 'a'", true, true, 11, 211, 2},
        {"INSERT INTO t VALUES('c', 3, 'three')", false, false, 11, 211, 2},
        {"DELETE FROM ans_w1", true, true, -1, -1, 0},
    };
    for (const auto& c : cases)
    {
        // Warm: all kept.
        lookUp(kOne, "a");
        lookUp(kBoth, "a");
        lookUp(kCount, "");
        read("a");
        const int one = runsOf(kOne), both = runsOf(kBoth), count = runsOf(kCount), unwatched = runs();
        ASSERT_TRUE(exec(c.write)) << c.write;
        EXPECT_EQ(lookUp(kOne, "a"), c.one) << c.write;
        EXPECT_EQ(lookUp(kBoth, "a"), c.both) << c.write;
        EXPECT_EQ(lookUp(kCount, ""), c.rows) << c.write;
        read("a");
        EXPECT_EQ(runsOf(kOne) != one, c.oneRuns) << c.write;
        EXPECT_EQ(runsOf(kBoth) != both, c.bothRuns) << c.write;
        EXPECT_NE(runsOf(kCount), count) << c.write;
        EXPECT_NE(runs(), unwatched) << c.write;
    }
}

// A writer outside the data layer moves no table counter: the look-ups see
// its change all the same (within a moment), also of a watched table whose
// query kept its rows across the writes of the data layer before.
TEST_F(DalAnsweredTablesTest, AWriteOutsideTheDataLayerIsSeenToo)
{
    ASSERT_EQ(lookUp(kOne, "b"), 20);
    ASSERT_TRUE(exec("UPDATE t SET v = 5 WHERE k = 'b'"));
    const int kept = runsOf(kOne);
    ASSERT_EQ(lookUp(kOne, "b"), 20);
    ASSERT_EQ(runsOf(kOne), kept) << "kept across the data layer's write to another table";
    ASSERT_TRUE(writeFromOtherProcess(m_path, "UPDATE ans_w1 SET v = 21 WHERE k = 'b'"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lookUp(kOne, "b") != 21 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(lookUp(kOne, "b"), 21);
}

// Kept rows stay across what changes the file but not their data (a
// checkpoint of this or another process, which writes the file; a commit of
// another table, here or by another process of the data layer; a commit to
// another file), also once the file's change events were seen; and are
// dropped when their data change, here, by another process of the data
// layer or by a writer outside it (which drops every kept row).
TEST_F(DalAnsweredTablesTest, KeptRowsStayAcrossCheckpointsAndGoWithTheirData)
{
    const std::string other = m_dir + "/other.db";
    enum eWho
    {
        HERE,
        DATA_LAYER_PROCESS,
        OUTSIDE_PROCESS,
        OTHER_FILE,
    };
    const struct
    {
        const char* what;
        eWho who;
        const char* sql;
        bool checkpoint;     // writes the file: its events move
        int one, unwatched;  // what kOne('a') and read('a') give after it, read again; -3: kept
    } cases[] = {
        {"a commit of an unwatched table here", HERE, "UPDATE t SET v = 2 WHERE k = 'a'", false, -3, 2},
        {"a checkpoint here", HERE, "PRAGMA wal_checkpoint(PASSIVE)", true, -3, -3},
        {"a commit of an unwatched table by another process of the data layer", DATA_LAYER_PROCESS,
         "UPDATE t SET v = 3 WHERE k = 'a'", false, -3, 3},
        {"a checkpoint of another process", OUTSIDE_PROCESS, "PRAGMA wal_checkpoint(PASSIVE)", true, -3, -3},
        {"a commit of another watched table", HERE, "UPDATE ans_w2 SET v = 101 WHERE k = 'a'", false, -3, 3},
        {"a commit to another file", OTHER_FILE, "INSERT INTO ans_w1 VALUES('a', 99)", false, -3, -3},
        {"a write of the table here", HERE, "UPDATE ans_w1 SET v = 12 WHERE k = 'a'", false, 12, 3},
        {"a write of the table by another process of the data layer", DATA_LAYER_PROCESS,
         "UPDATE ans_w1 SET v = 13 WHERE k = 'a'", false, 13, 3},
        {"a write of the table outside the data layer", OUTSIDE_PROCESS, "UPDATE ans_w1 SET v = 14 WHERE k = 'a'",
         false, 14, 3},
        {"a write of an unwatched table outside the data layer", OUTSIDE_PROCESS, "UPDATE t SET v = 4 WHERE k = 'b'",
         false, 14, 3},
    };
    ASSERT_NE(DAL::dalThreadConnection(other, kWatchedSchema), nullptr);
    ASSERT_TRUE(daltest::writeThroughDataLayer(m_path, kWatchedSchema, "SELECT 1")) << "the schema made there";
    for (const auto& c : cases)
    {
        const int one = lookUp(kOne, "a"), unwatched = read("a");
        ASSERT_GT(one, 0) << c.what;
        ASSERT_EQ(lookUp(kOne, "a"), one) << c.what;
        ASSERT_EQ(read("a"), unwatched) << c.what;
        const int oneRuns = runsOf(kOne), unwatchedRuns = runs();
        const uint64_t events = DAL::dalDataGeneration(m_path);
        switch (c.who)
        {
        case HERE:
            ASSERT_TRUE(exec(c.sql)) << c.what;
            break;
        case DATA_LAYER_PROCESS:
            ASSERT_TRUE(daltest::writeThroughDataLayer(m_path, kWatchedSchema, c.sql)) << c.what;
            break;
        case OUTSIDE_PROCESS:
            ASSERT_TRUE(writeFromOtherProcess(m_path, c.sql)) << c.what;
            break;
        case OTHER_FILE:
            ASSERT_EQ(sqlite3_exec(DAL::dalThreadConnection(other, kWatchedSchema), c.sql, nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << c.what;
            break;
        }
        if (c.checkpoint)
        {
            // The file's events are read (and would tell the look-ups of
            // the write) before they ask.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (DAL::dalDataGeneration(m_path) == events && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            ASSERT_NE(DAL::dalDataGeneration(m_path), events) << c.what << ": the file was written";
        }
        // A change is seen by the next look-up (the log index's header
        // moved before the commit returned).
        EXPECT_EQ(lookUp(kOne, "a"), c.one == -3 ? one : c.one) << c.what;
        EXPECT_EQ(read("a"), c.unwatched == -3 ? unwatched : c.unwatched) << c.what;
        EXPECT_EQ(runsOf(kOne) != oneRuns, c.one != -3) << c.what;
        EXPECT_EQ(runs() != unwatchedRuns, c.unwatched != -3) << c.what;
    }
}

// Within a task the file is looked at again only after a commit of the data
// layer: those of this process and of another are seen at once, a writer
// outside the data layer by the next task (also after a commit of the data
// layer in the task before it).
TEST_F(DalAnsweredTablesTest, InATaskTheFileIsLookedAtOnce)
{
    DAL::dalTaskBegin();
    ASSERT_EQ(read("a"), 1);
    ASSERT_EQ(lookUp(kOne, "a"), 10);
    ASSERT_TRUE(exec("UPDATE t SET v = 2 WHERE k = 'a'"));
    EXPECT_EQ(read("a"), 2) << "a commit here";
    ASSERT_TRUE(daltest::writeThroughDataLayer(m_path, kWatchedSchema, "UPDATE ans_w1 SET v = 11 WHERE k = 'a'"));
    EXPECT_EQ(lookUp(kOne, "a"), 11) << "a watched table written by another process of the data layer";
    ASSERT_TRUE(writeFromOtherProcess(m_path, "UPDATE ans_w1 SET v = 12 WHERE k = 'a'; UPDATE t SET v = 3"));
    const int one = lookUp(kOne, "a"), plain = read("a");
    EXPECT_TRUE(one == 11 || one == 12) << one;
    EXPECT_TRUE(plain == 2 || plain == 3) << plain;
    DAL::dalTaskBegin();
    EXPECT_EQ(lookUp(kOne, "a"), 12) << "the outside writer, seen by the next task";
    EXPECT_EQ(read("a"), 3);
    DAL::dalTaskEnd();
}
