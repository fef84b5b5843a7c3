// Statements kept by their text: one user at a time, given back reset, the
// cache started anew when full without touching a lent statement.
#include "DalStmtCache.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
class DalStmtCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_db, "CREATE TABLE t(a INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override
    {
        m_cache.clear();
        sqlite3_close(m_db);
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        return st;
    }
    sqlite3* m_db = nullptr;
    DAL::cDalStmtCache m_cache{3};
};
} // namespace

TEST_F(DalStmtCacheTest, ALentStatementIsNotLentTwiceAndComesBackReset)
{
    const std::string sql = "SELECT count(*) FROM t WHERE a >= ?1";
    EXPECT_EQ(m_cache.lend(sql), nullptr);
    sqlite3_stmt* st = prepare(sql);
    ASSERT_TRUE(m_cache.keepLent(sql, st));
    EXPECT_EQ(m_cache.lend(sql), nullptr);  // still lent
    sqlite3_stmt* second = prepare(sql);
    EXPECT_FALSE(m_cache.keepLent(sql, second));  // the text is kept: the caller owns this one
    sqlite3_finalize(second);
    sqlite3_bind_int(st, 1, 5);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_TRUE(m_cache.giveBack(st));
    EXPECT_EQ(sqlite3_stmt_busy(st), 0);
    EXPECT_EQ(m_cache.lend(sql), st);
    EXPECT_TRUE(m_cache.giveBack(st));
    sqlite3_stmt* foreign = prepare(sql);
    EXPECT_FALSE(m_cache.giveBack(foreign));
    sqlite3_finalize(foreign);
}

TEST_F(DalStmtCacheTest, AFullCacheStartsAnewAndKeepsWhatIsLent)
{
    sqlite3_stmt* lent = prepare("SELECT 0");
    ASSERT_TRUE(m_cache.keepLent("SELECT 0", lent));
    for (int i = 1; i <= 2; ++i)
    {
        const std::string sql = "SELECT " + std::to_string(i);
        sqlite3_stmt* st = prepare(sql);
        ASSERT_TRUE(m_cache.keepLent(sql, st));
        ASSERT_TRUE(m_cache.giveBack(st));
    }
    EXPECT_EQ(m_cache.size(), 3U);
    sqlite3_stmt* fourth = prepare("SELECT 3");
    ASSERT_TRUE(m_cache.keepLent("SELECT 3", fourth));
    // The two given back went; the lent one and the new one stay.
    EXPECT_EQ(m_cache.size(), 2U);
    EXPECT_EQ(m_cache.lend("SELECT 1"), nullptr);
    ASSERT_EQ(sqlite3_step(lent), SQLITE_ROW);  // still a live statement
    EXPECT_TRUE(m_cache.giveBack(lent));
    EXPECT_TRUE(m_cache.giveBack(fourth));
}

TEST_F(DalStmtCacheTest, RunTakesKeptTransactionStatements)
{
    EXPECT_TRUE(DAL::dalRun(m_db, "BEGIN IMMEDIATE", &m_cache));
    EXPECT_EQ(sqlite3_get_autocommit(m_db), 0);
    EXPECT_TRUE(DAL::dalRun(m_db, "COMMIT", &m_cache));
    EXPECT_TRUE(DAL::dalRun(m_db, "BEGIN IMMEDIATE", &m_cache));
    EXPECT_TRUE(DAL::dalRun(m_db, "ROLLBACK", &m_cache));
    EXPECT_EQ(m_cache.size(), 3U);
    EXPECT_FALSE(DAL::dalRun(m_db, "COMMIT", &m_cache));  // no transaction
    EXPECT_TRUE(DAL::dalRun(m_db, "PRAGMA user_version", &m_cache));  // a statement with a row
    EXPECT_FALSE(DAL::dalRun(m_db, "NOT SQL", &m_cache));
}

// A text lent by its address: the statement of the text now at the
// address (a buffer written again with another text gets that text's, or
// none), never one lent already, never one finalized as the cache started
// anew.
TEST_F(DalStmtCacheTest, ATextLentByItsAddressIsTheTextNowThere)
{
    char buffer[32] = "SELECT 1";
    sqlite3_stmt* one = prepare(buffer);
    ASSERT_TRUE(m_cache.keepLent(buffer, one));
    ASSERT_TRUE(m_cache.giveBack(one));
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), one);
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), nullptr);  // lent
    ASSERT_TRUE(m_cache.giveBack(one));
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), one);  // by its address now
    ASSERT_TRUE(m_cache.giveBack(one));

    std::snprintf(buffer, sizeof buffer, "%s", "SELECT 2");
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), nullptr);  // not kept
    sqlite3_stmt* two = prepare(buffer);
    ASSERT_TRUE(m_cache.keepLent(buffer, two));
    ASSERT_TRUE(m_cache.giveBack(two));
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), two);
    ASSERT_TRUE(m_cache.giveBack(two));
    std::snprintf(buffer, sizeof buffer, "%s", "SELECT 1");
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), one);
    ASSERT_TRUE(m_cache.giveBack(one));

    // Two more texts: the second finds the cache full (three at most) and
    // starts it anew; the address's statement went with the others.
    for (const char* sql : {"SELECT 3", "SELECT 4"})
    {
        sqlite3_stmt* st = prepare(sql);
        ASSERT_TRUE(m_cache.keepLent(sql, st));
        ASSERT_TRUE(m_cache.giveBack(st));
    }
    EXPECT_EQ(m_cache.size(), 1U);
    EXPECT_EQ(m_cache.lend(static_cast<const char*>(buffer)), nullptr);
}
