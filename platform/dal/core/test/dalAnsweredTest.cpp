// Queries answered from memory: a warm look-up does not step the statement
// (no file access), every change is seen by the next look-up whoever made it
// (this connection and another thread at once, another process within a
// moment, this connection's open transaction), and rows of nested look-ups
// stay whole.
#include "DalAnswered.h"
#include "DalDb.h"
#include "DalStmt.h"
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
