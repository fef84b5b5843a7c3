// Dialect rewrites (hints, rownum, NEXTVAL), bound reads and writes with a
// bind format, packed rows at declared widths and an object's own
// connection. Leaves out the call engine's uses (WibDatabaseTest).
#include "DalDb.h"
#include "DbSqlDialect.h"
#include "RssSip.h"
#include "VytTestDirs.h"
#include "WibDatabase.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

TEST(DbSqlDialect, RewritesHintsAndRownum)
{
    struct sCase
    {
        const char* in;
        const char* out;
    };
    const sCase cases[] = {
        {"select a from T", "select a from T"},
        // A one-line hint would hide the rest of the statement from SQLite.
        {"select --(* vendor(SOLID), product(Engine), option(hint) -- INDEX T T_IX *)-- a from T where b = 1",
         "select   a from T where b = 1"},
        {"select a from T where rownum <= 5", "select a from T LIMIT 5"},
        {"select a from T where rownum < 5 and b = 1", "select a from T where   b = 1 LIMIT 4"},
        {"select a from T where b = 1 and rownum = 1 order by a", "select a from T where b = 1   order by a LIMIT 1"},
        {"select a from T where b = 'rownum <= 3'", "select a from T where b = 'rownum <= 3'"},
        {"select a from T where b = '--(* x *)--'", "select a from T where b = '--(* x *)--'"},
        {"select rownum_x from T", "select rownum_x from T"},
        // A derived table gets a name when it has none, once each.
        {"select count(*) from (select 1 from T where a = ? limit 1)",
         "select count(*) from (select 1 from T where a = ? limit 1) dal_derived_1"},
        {"select a from (select a from (select a from T) where a > 0) order by a",
         "select a from (select a from (select a from T) dal_derived_2 where a > 0) dal_derived_1 order by a"},
        {"select n from (select 1 as n) q, (select 2) AS r", "select n from (select 1 as n) q, (select 2) AS r"},
        {"select a from T where b in (select b from U) and c = 'from (x)'",
         "select a from T where b in (select b from U) and c = 'from (x)'"},
        // Upper case, no blank before the parenthesis, a line break: rewritten all the same.
        {"SELECT COUNT(*) FROM(SELECT 1 FROM T)", "SELECT COUNT(*) FROM(SELECT 1 FROM T) dal_derived_1"},
        {"SELECT A FROM T WHERE ROWNUM <= 2", "SELECT A FROM T LIMIT 2"},
        {"select a from\n  (select a from T)", "select a from\n  (select a from T) dal_derived_1"},
        {"select a from T where b = 'it''s' and c = \"x'y\"", "select a from T where b = 'it''s' and c = \"x'y\""},
    };
    for (const sCase& c : cases)
    {
        std::string out;
        ASSERT_TRUE(dbRewriteDialect(c.in, out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    for (const char* refused : {"select a from T where b = 'open", "select a from T where b = 'it''s",
                                "create table T(\"A INTEGER)", "select --(* hint without end a from T",
                                "select a from T where rownum <= ?", "select a from T where rownum > 2",
                                "select count(*) from (select 1 from T"})
    {
        std::string out = "x";
        EXPECT_FALSE(dbRewriteDialect(refused, out)) << refused;
        EXPECT_TRUE(out.empty());
    }
    std::string out;
    EXPECT_FALSE(dbRewriteDialect(nullptr, out));
}

// A server's LIKE is written ILIKE (SQLite's compares without regard to
// case); a quoted text or a longer word stays.
TEST(DbSqlDialect, ServerLikeComparesWithoutRegardToCase)
{
    struct sCase
    {
        const char* in;
        const char* out;  // null: refused
    };
    const sCase cases[] = {
        {"select a from T where n like ? escape '\\'", "select a from T where n ilike ? escape '\\'"},
        {"select a from T where n NOT LIKE 'like%' and m Like ?", "select a from T where n NOT ilike 'like%' and m ilike ?"},
        {"select likes, unlike from T where alike = 1", "select likes, unlike from T where alike = 1"},
        {"select a from T where n like 'open", nullptr},
        {"select a from T where n = 'open", nullptr},
        {"select a from T where n = 'it''s'", "select a from T where n = 'it''s'"},
    };
    for (const sCase& c : cases)
    {
        std::string sql = c.in;
        ASSERT_EQ(dbRewriteForServer(sql), c.out != nullptr) << c.in;
        if (c.out != nullptr)
        {
            EXPECT_EQ(sql, c.out) << c.in;
        }
    }
}

namespace
{
// An object's own connection to the node database, on SQLite and on a server.
class DbOwnConnectionTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_db.openOwnConnection(m_dir + "/node.db"));
        ASSERT_TRUE(m_db.executeNonQuery(1, "CREATE TABLE IF NOT EXISTS T(ID INTEGER, NAME TEXT, W INTEGER, P REAL)"));
        m_db.commit(1);
    }
    int countOnThreadConnection(const char* sql)
    {
        SolidODBCDatabase shared;   // the thread's connection, not m_db's
        cDBEntryFormat f{DB_COL_INT32, 4};
        DBQueryDescriptor d;
        d.initialize(&f, 1);
        int32_t v = -1;
        int rows = 0;
        shared.get(1, sql, d, &v, rows);
        return rows == 1 ? v : -1;
    }
    SolidODBCDatabase m_db;
};
} // namespace

DAL_ON_BOTH_ENGINES(DbOwnConnectionTest);

TEST_P(DbOwnConnectionTest, NextvalMovesInsideTheTransaction)
{
    ASSERT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T(ID, NAME) VALUES(T_SEQ.NEXTVAL, ?)", "%s", {"a"}), 1);
    ASSERT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T(ID, NAME) VALUES(T_SEQ.NEXTVAL, 'X.NEXTVAL')", "", {}), 1);
    // The open transaction is this object's: the thread's connection does not see it.
    EXPECT_EQ(countOnThreadConnection("SELECT count(*) FROM T"), 0);
    m_db.commit(1);
    EXPECT_EQ(countOnThreadConnection("SELECT count(*) FROM T"), 2);
    EXPECT_EQ(countOnThreadConnection("SELECT max(ID) FROM T"), 2);
    EXPECT_EQ(countOnThreadConnection("SELECT count(*) FROM T WHERE NAME = 'X.NEXTVAL'"), 1);
    // A rolled-back insert gives its value back.
    ASSERT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T(ID) VALUES(T_SEQ.NEXTVAL)", "", {}), 1);
    m_db.rollback(1);
    m_db.setFetchSize(1);
    EXPECT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T(ID) VALUES(T_SEQ.NEXTVAL)", "", {}), 1);
    m_db.commit(1);
    EXPECT_EQ(countOnThreadConnection("SELECT max(ID) FROM T"), 3);
}

// A watched table written on the own connection: the reads that keep its
// rows see the commit at once, and not the transaction before it.
TEST_P(DbOwnConnectionTest, AWatchedTableWrittenThereIsSeenByTheKeptReads)
{
    ASSERT_EQ(RSS::rssSeedSubSip("1000", "example.net", "alice", "first"), RSS::RSS_OK);
    const auto password = [] {
        RSS::SubSip rec{};
        std::snprintf(rec.m_key, sizeof rec.m_key, "1000");
        return RSS::SubSipTblModifier::readSubSipEntry(rec) == RSS::RSS_OK ? std::string(rec.m_password) : "-";
    };
    ASSERT_EQ(password(), "first");
    ASSERT_TRUE(m_db.executeNonQuery(1, "UPDATE rss_sub_sip SET password = 'second' WHERE dn = '1000'"));
    EXPECT_EQ(password(), "first");
    m_db.commit(1);
    EXPECT_EQ(password(), "second");
    ASSERT_TRUE(m_db.executeNonQuery(1, "DELETE FROM rss_sub_sip WHERE dn = '1000'"));
    m_db.commit(1);
    EXPECT_EQ(password(), "-");
}

TEST_P(DbOwnConnectionTest, BindFormatsAndPackedRows)
{
    ASSERT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T VALUES(?, ?, ?, ?)", "%g%s%d%g",
                                        {7, "O'Brien", 9, DBBindValue::number(0.5)}),
              1);
    ASSERT_EQ(m_db.executeWithBindLocal(1, "INSERT INTO T VALUES(?, ?, ?, ?)", "%g%s%d%g",
                                        {-5, "b", 10, DBBindValue::number(1.5)}),
              1);
    m_db.commit(1);
    // A 16-byte integer field, a float and a text at its declared width.
    const cDBEntryFormat f[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 8}, {DB_COL_INT32, 16}, {DB_COL_FLOAT, 4}};
    DBQueryDescriptor d;
    d.initialize(f, 4);
    ASSERT_EQ(d.rowWidth(), 32);
    unsigned char rows[64];
    std::memset(rows, 0xEE, sizeof(rows));
    m_db.setFetchSize(1);   // the row limit
    EXPECT_EQ(m_db.getWithBindLocal(1, "SELECT ID, NAME, W, P FROM T ORDER BY ID", d, rows, "", {}), 1);
    m_db.setFetchSize(2);
    ASSERT_EQ(m_db.getWithBindLocal(1, "SELECT ID, NAME, W, P FROM T WHERE ID < ? ORDER BY ID DESC", d, rows,
                                    "%g", {100}),
              2);
    int32_t id = 0;
    std::memcpy(&id, rows, 4);
    EXPECT_EQ(id, 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(rows + 4), "O'Brien");
    int32_t w = 0;
    std::memcpy(&w, rows + 12, 4);
    EXPECT_EQ(w, 9);
    for (int i = 16; i < 28; ++i)
        EXPECT_EQ(rows[i], 0) << i;
    float p = 0;
    std::memcpy(&p, rows + 28, 4);
    EXPECT_FLOAT_EQ(p, 0.5f);
    std::memcpy(&id, rows + 32, 4);
    EXPECT_EQ(id, -5);
    // Formats that do not match their values are refused before anything runs.
    struct sBad
    {
        const char* format;
        DBBindList values;
    };
    const sBad bad[] = {{"%g", {"text"}}, {"%d", {DBBindValue::number(1)}}, {"%s", {3}}, {"%g%g", {1}},
                        {"%g", {1, 2}},   {"%x", {1}},                     {"g", {1}}};
    for (const sBad& b : bad)
        EXPECT_THROW(m_db.executeWithBindLocal(1, "DELETE FROM T WHERE ID = ?", b.format, b.values), SoftwareException)
            << b.format;
    EXPECT_THROW(m_db.executeWithBindLocal(1, "DELETE FROM T WHERE ID = ?", nullptr, {1}), SoftwareException);
    EXPECT_EQ(m_db.executeWithBindLocal(1, "DELETE FROM T WHERE ID = ?", "%g", {7}), 1);
    EXPECT_EQ(m_db.executeWithBindLocal(1, "DELETE FROM T WHERE ID = ?", "%g", {7}), 0);
    m_db.rollback(1);
}

TEST(DbOwnConnection, RefusesAnEmptyPathAndMakesAMissingDirectory)
{
    SolidODBCDatabase db;
    EXPECT_FALSE(db.openOwnConnection(""));
    EXPECT_FALSE(db.hasOwnConnection());
    const std::string dir = vyttest::makeTempDirForProcess("dbown_");
    ASSERT_TRUE(db.openOwnConnection(dir + "/fresh/data/node.db"));
    EXPECT_TRUE(db.hasOwnConnection());
}
