// Database access layer: rows into entry-format buffers, cursors, bound
// values (a value that looks like SQL stays a value), transactions, raw
// data, bulk statements, refused descriptors and injected SQL-layer faults.
#include "DalDb.h"
#include "VytTestDirs.h"
#include "WibDatabase.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{
// The process's database object on the node database, on SQLite and on a
// server.
class WibDatabaseTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_db = WIBDatabaseManager::getDatabase();
        ASSERT_NE(m_db, nullptr);
    }
    void TearDown() override
    {
        WIBDatabaseManager::freeMemory();
        cNodeEngineTest::TearDown();
    }
    bool onServer() const { return GetParam() == DAL::eDalEngine::POSTGRES; }
    int count(const char* sql, const DBBindList& binds = {})
    {
        cDBEntryFormat f{DB_COL_INT32, 4};
        DBQueryDescriptor d;
        d.initialize(&f, 1);
        int32_t v = -1;
        int rows = 0;
        m_db->setFetchSize(1);
        m_db->get(16, sql, d, &v, rows, binds);
        return rows == 1 ? v : -1;
    }
    SolidODBCDatabase* m_db = nullptr;
};

// The same on the SQLite file alone: what only a file has (its path).
class WibDatabaseFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("wibdb_");
        DAL::dalSetDbPath(m_dir + "/node.db");
        m_db = WIBDatabaseManager::getDatabase();
        ASSERT_NE(m_db, nullptr);
    }
    void TearDown() override
    {
        WIBDatabaseManager::freeMemory();
        DAL::dalSetDbPath("");
    }
    std::string m_dir;
    SolidODBCDatabase* m_db = nullptr;
};
} // namespace

DAL_ON_BOTH_ENGINES(WibDatabaseTest);

TEST_P(WibDatabaseTest, EngineTablesExistAndValuesAreBound)
{
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"AnswerTimeout", 1000}));
    m_db->commit(16);
    cDBEntryFormat f{DB_COL_NUMBER, 4};
    DBQueryDescriptor d;
    d.initialize(&f, 1);
    int32_t v = 0;
    int rows = 0;
    m_db->get(16, "SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT WHERE TIMERNAME = ?", d, &v, rows, {"AnswerTimeout"});
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(v, 1000);
    // A name that would change the statement if it were pasted in finds nothing.
    m_db->get(16, "SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT WHERE TIMERNAME = ?", d, &v, rows, {"x' OR '1'='1"});
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 0);
    // A statement whose placeholders do not match the values is refused.
    EXPECT_THROW(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"a"}), SoftwareException);
}

TEST_P(WibDatabaseTest, RowsFillTheBufferAndCursorsGoOn)
{
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES(?, ?, 5, 1)",
                                          {std::string("svc") + std::to_string(i), i}));
    m_db->commit(16);
    const cDBEntryFormat f[2] = {{DB_COL_TEXT, 4}, {DB_COL_INT32, 4}};
    DBQueryDescriptor d;
    d.initialize(f, 2);
    struct sRow
    {
        char name[4];
        int32_t id;
    } rows[2];
    static_assert(sizeof(sRow) == 8);
    int n = 0;
    m_db->setFetchSize(2);
    m_db->getFirst(16, "SELECT DEST_NAME, DEST_ID FROM E164_IP_DEST_T ORDER BY DEST_ID", d, rows, n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(rows[0].name, "svc");   // cut to the column width
    EXPECT_EQ(rows[1].id, 2);
    m_db->getNext(16, d, rows, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(rows[0].id, 3);
    m_db->getNext(16, d, rows, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(rows[0].id, 5);
    m_db->getNext(16, d, rows, n);
    EXPECT_EQ(n, 0);
}

TEST_P(WibDatabaseTest, RollbackUndoesAndCommitKeeps)
{
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES('a', 1, 5, 1)"));
    m_db->rollback(16);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 0);
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES('a', 1, 5, 1)"));
    m_db->commitLocal(16);
    m_db->rollbackLocal(16);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 1);
    // A refused statement answers false.
    EXPECT_TRUE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES('k', 1)"));
    EXPECT_FALSE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES('k', 2)"));
    m_db->rollback(16);
}

TEST_P(WibDatabaseTest, RawDataAndBulkRows)
{
    // Made as a module makes its tables (a blob is bytea on a server).
    ASSERT_NE(DAL::dalNodeConnection("CREATE TABLE IF NOT EXISTS raw_t(k TEXT, v BLOB)"), nullptr);
    const unsigned char data[5] = {0, 1, 2, 0, 4};
    ASSERT_TRUE(m_db->executeNonQueryLongRaw(16, "INSERT INTO raw_t VALUES(?, ?)", data, 5, {"k1"}));
    m_db->commit(16);
    unsigned char out[8] = {};
    int len = 0;
    ASSERT_TRUE(m_db->getLongRawDataLocal(16, "SELECT v FROM raw_t WHERE k = ?", out, 3, len, {"k1"}));
    EXPECT_EQ(len, 3);
    EXPECT_EQ(out[2], 2);
    EXPECT_FALSE(m_db->getLongRawDataLocal(16, "SELECT v FROM raw_t WHERE k = ?", out, 8, len, {"k2"}));

    DBBulkDataDescriptor bulk;
    bulk.addRow({"x", 1});
    bulk.addRow({"y", 2});
    bulk.addRow({"z", 3});
    ASSERT_TRUE(m_db->executeBulkNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES(?, ?, 5, 0)", bulk, 2));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 2);
    EXPECT_FALSE(m_db->executeBulkNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES(?, ?, 5, 0)", bulk, 4));
}

TEST_P(WibDatabaseTest, BadDescriptorsAndInjectedFaultsThrow)
{
    DBQueryDescriptor d;
    const cDBEntryFormat badWidth{DB_COL_INT32, 3};
    EXPECT_THROW(d.initialize(&badWidth, 1), SoftwareException);
    EXPECT_THROW(d.initialize(nullptr, 1), SoftwareException);
    const cDBEntryFormat unknown{42, 4};
    EXPECT_THROW(d.initialize(&unknown, 1), SoftwareException);

    m_db->injectFailures(DBSQLLAYER_CONNECTION_DOWN, 2);
    for (int i = 0; i < 2; ++i)
    {
        try
        {
            m_db->commit(16);
            ADD_FAILURE() << "no exception";
        }
        catch (const SoftwareException& e)
        {
            EXPECT_EQ(e.getErrorNumber(), DBSQLLAYER_CONNECTION_DOWN);
        }
    }
    EXPECT_NO_THROW(m_db->commit(16));
    EXPECT_THROW(m_db->executeNonQuery(16, "NOT SQL AT ALL"), SoftwareException);
}

TEST_F(WibDatabaseFileTest, NoDatabaseWhenTheFileCannotBeOpened)
{
    WIBDatabaseManager::freeMemory();
    vyttest::writeFile(m_dir + "/plain", "x");
    DAL::dalSetDbPath(m_dir + "/plain/node.db");
    EXPECT_EQ(WIBDatabaseManager::getDatabase(), nullptr);
}

// Statements are kept by their text and reset after use: a statement run
// again takes its new values, a cursor left open keeps its own statement
// while the same text runs beside it, and a table made anew under a kept
// statement is read as it is now.
TEST_P(WibDatabaseTest, KeptStatementsRunAgainBesideAnOpenCursor)
{
    const char* insert = "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)";
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(m_db->executeNonQuery(16, insert, {"t" + std::to_string(i), i * 10}));
    m_db->commit(16);
    // A refused run (the key exists) leaves the kept statement usable (its
    // transaction good only for rollback on a server).
    EXPECT_FALSE(m_db->executeNonQuery(16, insert, {"t1", 99}));
    m_db->rollback(16);
    ASSERT_TRUE(m_db->executeNonQuery(16, insert, {"t4", 40}));
    m_db->commit(16);

    const char* byValue = "SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT WHERE TIMERVALUE >= ? ORDER BY TIMERVALUE";
    cDBEntryFormat f{DB_COL_INT32, 4};
    DBQueryDescriptor d;
    d.initialize(&f, 1);
    int32_t v = 0;
    int rows = 0;
    m_db->setFetchSize(1);
    m_db->getFirst(16, byValue, d, &v, rows, {20});
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(v, 20);
    // The same text beside the open cursor, on another object of the thread.
    SolidODBCDatabase other;
    int32_t w = 0;
    int otherRows = 0;
    other.setFetchSize(1);
    other.get(16, byValue, d, &w, otherRows, {40});
    ASSERT_EQ(otherRows, 1);
    EXPECT_EQ(w, 40);
    m_db->getNext(16, d, &v, rows);
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(v, 30);
    m_db->getNext(16, d, &v, rows);
    EXPECT_EQ(v, 40);
    m_db->getNext(16, d, &v, rows);
    EXPECT_EQ(rows, 0);
    // Run again with other values.
    EXPECT_EQ(count("SELECT count(*) FROM UCE_CALLP_TIMEOUT WHERE TIMERVALUE >= ?", {30}), 2);
    EXPECT_EQ(count("SELECT count(*) FROM UCE_CALLP_TIMEOUT WHERE TIMERVALUE >= ?", {10}), 4);

    // A table made anew under a kept statement.
    ASSERT_TRUE(m_db->executeNonQuery(16, "CREATE TABLE KEPT_T(A INTEGER)"));
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO KEPT_T VALUES(?)", {1}));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM KEPT_T"), 1);
    ASSERT_TRUE(m_db->executeNonQuery(16, "DROP TABLE KEPT_T"));
    ASSERT_TRUE(m_db->executeNonQuery(16, "CREATE TABLE KEPT_T(B TEXT, A INTEGER)"));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM KEPT_T"), 0);
    // One value for the two columns now: SQLite refuses it, a server fills
    // the first column (B now, not the old A).
    const bool inserted = m_db->executeNonQuery(16, "INSERT INTO KEPT_T VALUES(?)", {1});
    EXPECT_EQ(inserted, onServer());
    if (inserted)
    {
        EXPECT_EQ(count("SELECT count(*) FROM KEPT_T WHERE B = '1' AND A IS NULL"), 1);
    }
    m_db->rollback(16);
}

// A cursor left open while the node database path changes goes back to the
// statements of the connection it was prepared on: the same text runs
// there again afterwards.
TEST_F(WibDatabaseFileTest, AnOpenCursorGoesBackToItsOwnConnectionAfterThePathChanged)
{
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)",
                                          {"p" + std::to_string(i), i}));
    m_db->commit(16);
    const char* all = "SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT ORDER BY TIMERVALUE";
    cDBEntryFormat f{DB_COL_INT32, 4};
    DBQueryDescriptor d;
    d.initialize(&f, 1);
    int32_t v = 0;
    int rows = 0;
    m_db->setFetchSize(1);
    m_db->getFirst(16, all, d, &v, rows);
    ASSERT_EQ(rows, 1);
    DAL::dalSetDbPath(m_dir + "/other.db");
    m_db->commit(16);  // closes the cursor: on the first file's connection
    DAL::dalSetDbPath(m_dir + "/node.db");
    for (int run = 0; run < 2; ++run)
    {
        m_db->getFirst(16, all, d, &v, rows);
        ASSERT_EQ(rows, 1);
        EXPECT_EQ(v, 1);
        m_db->getNext(16, d, &v, rows);
        ASSERT_EQ(rows, 1);
        EXPECT_EQ(v, 2);
        m_db->commit(16);
    }
}

// Programs of a node start together and open a fresh database file at the
// same moment: one turns it to write-ahead logging while the others run
// their schema; none may fail for it (a failed open ends the program).
TEST(WibDatabaseStart, ProcessesOpeningAFreshFileTogetherAllSucceed)
{
    const std::string dir = vyttest::makeTempDirForProcess("wibdb_start_");
    constexpr int kRounds = 25;
    constexpr int kProcesses = 6;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const std::string path = dir + "/fresh" + std::to_string(round) + ".db";
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t child[kProcesses];
        for (pid_t& c : child)
        {
            c = ::fork();
            ASSERT_GE(c, 0);
            if (c == 0)
            {
                ::close(gate[1]);
                char go = 0;
                // All children are released by the same close of the pipe.
                (void)::read(gate[0], &go, 1);
                SolidODBCDatabase db;
                const bool ok = db.openOwnConnection(path);
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t c : child)
        {
            int status = 0;
            ::waitpid(c, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ++failed;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << kRounds * kProcesses << " opens";
}

// Texts made once are found by their address on an object's own
// connection: a text run again reuses its statement, a text changed at the
// same address runs as its new self (never the statement of the old text),
// a refused run leaves the statement usable, and the same text at another
// address or through the text path gives the same rows.
TEST_P(WibDatabaseTest, KeptTextsAreFoundByAddressAndAChangedTextRunsAsItself)
{
    SolidODBCDatabase own;
    ASSERT_TRUE(own.openOwnConnection(m_dir + "/node.db"));
    char text[128];
    std::snprintf(text, sizeof(text), "%s", "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(own.executeKeptWithBindLocal(16, text, "%s%d", {"k" + std::to_string(i), i}), 1);
    own.commit(16);
    // A refused run (the key exists) throws and leaves the statement usable.
    EXPECT_THROW(own.executeKeptWithBindLocal(16, text, "%s%d", {"k1", 9}), SoftwareException);
    own.rollback(16);
    EXPECT_EQ(own.executeKeptWithBindLocal(16, text, "%s%d", {"k4", 4}), 1);
    // The same address, another text.
    std::snprintf(text, sizeof(text), "%s", "UPDATE UCE_CALLP_TIMEOUT SET TIMERVALUE = ? WHERE TIMERVALUE <= ?");
    EXPECT_EQ(own.executeKeptWithBindLocal(16, text, "%d%d", {100, 2}), 2);
    // The same text as a text built at run time, and at another address.
    EXPECT_EQ(own.executeWithBindLocal(16, text, "%d%d", {200, 3}), 1);
    const std::string copy = text;
    EXPECT_EQ(own.executeKeptWithBindLocal(16, copy.c_str(), "%d%d", {300, 4}), 1);
    // A format that does not match the values is refused before anything runs.
    EXPECT_THROW(own.executeKeptWithBindLocal(16, text, "%d", {1, 2}), SoftwareException);
    own.commit(16);
    cDBEntryFormat f{DB_COL_INT32, 4};
    DBQueryDescriptor d;
    d.initialize(&f, 1);
    int32_t sum = 0;
    int rows = 0;
    own.setFetchSize(1);
    own.get(16, "SELECT sum(TIMERVALUE) FROM UCE_CALLP_TIMEOUT", d, &sum, rows);
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(sum, 100 + 100 + 200 + 300);
    // Reopening finalizes the statements kept by address; the text runs on
    // the new connection.
    ASSERT_TRUE(own.openOwnConnection(m_dir + "/node.db"));
    EXPECT_EQ(own.executeKeptWithBindLocal(16, text, "%d%d", {1, 1000}), 4);
    own.rollback(16);
}

// A name pattern finds its names whatever their case on both engines, as
// SQLite's LIKE does; equality stays exact.
TEST_P(WibDatabaseTest, LikeMatchesWithoutRegardToCaseAndEqualityStaysExact)
{
    for (const char* name : {"Alice", "alice", "bob"})
        ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES(?, 1, 5, 1)", {name}));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T WHERE DEST_NAME LIKE ?", {"ali%"}), 2);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T WHERE DEST_NAME NOT LIKE ?", {"ALI%"}), 1);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T WHERE DEST_NAME = ?", {"alice"}), 1);
}

// A drain skips a record the database refused for its data and stops on a
// failing database: the two are told apart on both engines.
TEST_P(WibDatabaseTest, RefusedDataIsToldApartFromAFailingStatement)
{
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"k", 1}));
    m_db->commit(16);
    EXPECT_FALSE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"k", 2}));
    EXPECT_TRUE(m_db->lastFailureRefusedTheData());
    m_db->rollback(16);
    EXPECT_THROW(m_db->executeNonQuery(16, "INSERT INTO NO_SUCH_T VALUES(?)", {1}), SoftwareException);
    EXPECT_FALSE(m_db->lastFailureRefusedTheData());
    m_db->rollback(16);
}

// What a statement that failed inside a transaction leaves: SQLite goes on
// and commits the others; a server keeps nothing, and its commit fails
// (never answered as done).
TEST_P(WibDatabaseTest, AFailedStatementInATransactionAsEachEngineEndsIt)
{
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"k", 1}));
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES('a', 1, 5, 1)"));
    EXPECT_FALSE(m_db->executeNonQuery(16, "INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"k", 2}));
    if (onServer())
    {
        EXPECT_THROW(m_db->commit(16), SoftwareException);
        EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 0);
    }
    else
    {
        EXPECT_NO_THROW(m_db->commit(16));
        EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T"), 1);
    }
    // The next transaction is a new one on both.
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO E164_IP_DEST_T VALUES('b', 2, 5, 1)"));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM E164_IP_DEST_T WHERE DEST_NAME = 'b'"), 1);
}

// A node whose settings name a server that does not answer has no database
// (a program that needs one stops), and never falls back to a file of its
// own.
TEST_F(WibDatabaseFileTest, NoDatabaseWhenTheServerCannotBeReached)
{
    WIBDatabaseManager::freeMemory();
    DAL::dalSetDbPath(m_dir + "/unused.db");
    ::setenv("DAL_DB_URL", "host=127.0.0.1 port=1 dbname=none connect_timeout=5", 1);
    EXPECT_EQ(WIBDatabaseManager::getDatabase(), nullptr);
    SolidODBCDatabase own;
    EXPECT_FALSE(own.openOwnConnection(m_dir + "/unused.db"));
    EXPECT_FALSE(own.hasOwnConnection());
    ::unsetenv("DAL_DB_URL");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/unused.db"));
}

// A table made as the provisioning framework makes its tables (names
// quoted, as SQLite reads them) is found by its name and read by its
// unquoted column names on both engines; its index likewise.
TEST_P(WibDatabaseTest, TablesAndIndexesMadeAndFoundByTheirNames)
{
    EXPECT_TRUE(m_db->hasTable(16, "UCE_CALLP_TIMEOUT"));
    EXPECT_FALSE(m_db->hasTable(16, "PROV_T"));
    ASSERT_TRUE(m_db->makeSchema(16, "CREATE TABLE IF NOT EXISTS PROV_T(\"EP_ID\" INTEGER, \"P\" REAL)"));
    ASSERT_TRUE(m_db->makeSchema(16, "CREATE INDEX IF NOT EXISTS PROV_T_EP_ID_IX ON PROV_T(EP_ID)"));
    m_db->commit(16);
    EXPECT_TRUE(m_db->hasTable(16, "PROV_T"));
    EXPECT_TRUE(m_db->hasIndex(16, "PROV_T_EP_ID_IX"));
    EXPECT_FALSE(m_db->hasIndex(16, "PROV_T_P_IX"));
    // 2^40 fits the column; the number keeps its 8 bytes.
    ASSERT_TRUE(m_db->executeNonQuery(16, "INSERT INTO PROV_T(EP_ID, P) VALUES(?, ?)",
                                      {int64_t{1} << 40, DBBindValue::number(0.1)}));
    m_db->commit(16);
    EXPECT_EQ(count("SELECT count(*) FROM PROV_T WHERE EP_ID = ? AND P = ?",
                    {int64_t{1} << 40, DBBindValue::number(0.1)}),
              1);
    EXPECT_FALSE(m_db->makeSchema(16, "CREATE TABLE IF NOT EXISTS BAD_T(A INTEGER"));
    m_db->rollback(16);
}

// The names of every table come in lower case from one question, more of
// them than one fetch reads.
TEST_P(WibDatabaseTest, TableNamesListEveryTableInLowerCase)
{
    constexpr int kTables = 150;
    for (int i = 0; i < kTables; ++i)
    {
        const std::string sql = "CREATE TABLE IF NOT EXISTS Names_T_" + std::to_string(i) + "(\"A\" INTEGER)";
        ASSERT_TRUE(m_db->makeSchema(16, sql.c_str())) << sql;
    }
    m_db->commit(16);
    const std::set<std::string> names = m_db->tableNames(16);
    for (int i = 0; i < kTables; ++i)
    {
        EXPECT_EQ(names.count("names_t_" + std::to_string(i)), 1U) << i;
    }
    EXPECT_EQ(names.count("uce_callp_timeout"), 1U);
    EXPECT_EQ(names.count("prov_t"), 0U);
    EXPECT_EQ(names.count("Names_T_0"), 0U);
}
