// The data layer's engine contract (DalBackend.h), one set of cases run on
// both engines: an SQLite file of the test's own and a throw-away PostgreSQL
// server (dalPgServer.h; the cases skip when its programs are not
// installed).
#include "DalBackend.h"
#include "dalPgServer.h"

#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using DAL::cDalConnection;
using DAL::cDalStatement;
using DAL::eDalEngine;
using DAL::eDalRow;

const char* const kSchema = "DROP TABLE IF EXISTS dal_t; DROP TABLE IF EXISTS dal_u;"
                            "CREATE TABLE dal_t(id BIGINT PRIMARY KEY, name TEXT, n BIGINT);"
                            "CREATE TABLE dal_u(id BIGINT PRIMARY KEY)";

class DalEngineTest : public ::testing::TestWithParam<eDalEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == eDalEngine::POSTGRES)
        {
            const daltest::sPgServer& server = daltest::pgServer();
            if (!server.m_up)
                GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
            m_target.m_engine = eDalEngine::POSTGRES;
            m_target.m_conninfo = server.m_conninfo;
            m_target.m_passwordFile = server.m_passwordFile;
        }
        else
        {
            m_dir = vyttest::makeTempDirForProcess("dalengine_");
            m_target.m_file = m_dir + "/node.db";
        }
        m_db = connect();
        ASSERT_NE(m_db, nullptr);
        ASSERT_TRUE(m_db->execute(kSchema)) << m_db->lastError();
    }
    std::unique_ptr<cDalConnection> connect()
    {
        std::string error;
        auto db = DAL::dalConnect(m_target, &error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    // The rows of a one-column query, as text ("NULL" for a null).
    std::vector<std::string> column(cDalConnection& db, const char* sql)
    {
        std::vector<std::string> rows;
        auto st = db.prepare(sql);
        EXPECT_NE(st, nullptr) << db.lastError();
        if (st == nullptr)
        {
            return rows;
        }
        eDalRow rc;
        while ((rc = st->step()) == eDalRow::ROW)
            rows.push_back(st->columnIsNull(0) ? "NULL" : std::string(st->columnText(0)));
        EXPECT_EQ(rc, eDalRow::DONE) << db.lastError();
        return rows;
    }
    int64_t count(cDalConnection& db, const char* table)
    {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        const auto rows = column(db, sql.c_str());
        return rows.size() == 1 ? std::strtoll(rows[0].c_str(), nullptr, 10) : -1;
    }

    DAL::sDalDbTarget m_target;
    std::string m_dir;
    std::unique_ptr<cDalConnection> m_db;
};

// What a bind puts in comes back as it was, whatever it holds: SQL's own
// marks in a text are data, never SQL.
struct sValueCase
{
    const char* m_what;
    std::optional<std::string> m_name;  // nullopt: bound as NULL
    int64_t m_n;
};
const sValueCase kValues[] = {
    {"a plain text and a small number", "alice", 7},
    {"the largest 64-bit number", "big", INT64_MAX},
    {"the smallest 64-bit number", "small", INT64_MIN},
    {"quotes and a statement in a text", "x'); DROP TABLE dal_t; --", -1},
    {"a placeholder and a cast in a text", "?1 $1 ::text :name", 0},
    {"an empty text (not NULL)", "", 3},
    {"UTF-8 text", "Zo\xc3\xab \xe2\x82\xac", 4},
    {"NULL", std::nullopt, 5},
};

TEST_P(DalEngineTest, BoundValuesComeBackAsTheyWentIn)
{
    auto insert = m_db->prepare("INSERT INTO dal_t(id, name, n) VALUES(?1, ?2, ?3)");
    ASSERT_NE(insert, nullptr) << m_db->lastError();
    int64_t id = 0;
    for (const sValueCase& c : kValues)
    {
        ++id;
        ASSERT_TRUE(insert->bindInt64(1, id));
        ASSERT_TRUE(c.m_name ? insert->bindText(2, *c.m_name) : insert->bindNull(2)) << c.m_what;
        ASSERT_TRUE(insert->bindInt64(3, c.m_n));
        ASSERT_EQ(insert->step(), eDalRow::DONE) << c.m_what << ": " << m_db->lastError();
        EXPECT_EQ(insert->changes(), 1);
        insert->reset();
    }
    auto read = m_db->prepare("SELECT name, n FROM dal_t WHERE id = ?");
    ASSERT_NE(read, nullptr) << m_db->lastError();
    id = 0;
    for (const sValueCase& c : kValues)
    {
        ++id;
        ASSERT_TRUE(read->bindAll(id));
        ASSERT_EQ(read->step(), eDalRow::ROW) << c.m_what << ": " << m_db->lastError();
        EXPECT_EQ(read->columnCount(), 2);
        EXPECT_EQ(read->columnIsNull(0), !c.m_name) << c.m_what;
        EXPECT_EQ(std::string(read->columnText(0)), c.m_name.value_or("")) << c.m_what;
        EXPECT_EQ(read->columnInt64(1), c.m_n) << c.m_what;
        EXPECT_EQ(read->step(), eDalRow::DONE);
        read->reset();
    }
    EXPECT_EQ(count(*m_db, "dal_t"), static_cast<int64_t>(std::size(kValues)));
    // A text in the place of a value matches only itself.
    auto match = m_db->prepare("SELECT count(*) FROM dal_t WHERE name = ?1");
    ASSERT_NE(match, nullptr);
    ASSERT_TRUE(match->bindAll("x' OR '1'='1"));
    ASSERT_EQ(match->step(), eDalRow::ROW);
    EXPECT_EQ(match->columnInt64(0), 0);
}

// Bytes of every value come back as they went in, as blobs of a table the
// schema makes; rows come back in their order of insertion by rowid, a row
// deleted and inserted again last, a row updated in its place.
TEST_P(DalEngineTest, BlobsAndTheRowOrderComeBackAsTheyWentIn)
{
    ASSERT_TRUE(m_db->execute("DROP TABLE IF EXISTS dal_b")) << m_db->lastError();
    ASSERT_TRUE(m_db->applySchema("CREATE TABLE IF NOT EXISTS dal_b(k TEXT PRIMARY KEY, data BLOB,"
                                  " n INTEGER NOT NULL DEFAULT 4294967296)"))
        << m_db->lastError();
    const std::string bytes("\x00\xff\\x'\x01 a", 7);
    auto insert = m_db->prepare("INSERT INTO dal_b(k, data) VALUES(?1, ?2)");
    ASSERT_NE(insert, nullptr) << m_db->lastError();
    for (const char* k : {"a", "b", "c"})
    {
        ASSERT_TRUE(insert->bindAll(k));
        if (k[0] == 'a')
        {
            ASSERT_TRUE(insert->bindBlob(2, bytes.data(), bytes.size()));
        }
        else if (k[0] == 'b')
        {
            ASSERT_TRUE(insert->bindBlob(2, nullptr, 0));  // no bytes: not NULL
        }
        ASSERT_TRUE(insert->run()) << k << ": " << m_db->lastError();
        insert->reset();
    }
    const auto rows = [&] {
        std::vector<std::string> out;
        auto st = m_db->prepare("SELECT k, data FROM dal_b ORDER BY rowid");
        EXPECT_NE(st, nullptr) << m_db->lastError();
        while (st != nullptr && st->step() == eDalRow::ROW)
            out.push_back(std::string(st->columnText(0)) + "=" +
                          (st->columnIsNull(1) ? std::string("NULL") : std::string(st->columnBlob(1))));
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"a=" + bytes, "b=", "c=NULL"}));
    // A schema's INTEGER holds 64 bits on both.
    EXPECT_EQ(column(*m_db, "SELECT n FROM dal_b WHERE k = 'a'"), std::vector<std::string>{"4294967296"});

    auto match = m_db->prepare("SELECT k FROM dal_b WHERE data = ?1");
    ASSERT_NE(match, nullptr) << m_db->lastError();
    ASSERT_TRUE(match->bindBlob(1, bytes.data(), bytes.size()));
    ASSERT_EQ(match->step(), eDalRow::ROW) << m_db->lastError();
    EXPECT_EQ(match->columnText(0), "a");
    EXPECT_EQ(match->step(), eDalRow::DONE);

    ASSERT_TRUE(m_db->execute("DELETE FROM dal_b WHERE k = 'a'; INSERT INTO dal_b(k, data) VALUES('a', NULL)"));
    ASSERT_TRUE(m_db->execute("INSERT INTO dal_b(k) VALUES('b') ON CONFLICT(k) DO UPDATE SET data = NULL"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"b=NULL", "c=NULL", "a=NULL"}));
}

TEST_P(DalEngineTest, AStatementRunsAgainAfterResetWithItsBindsCleared)
{
    auto insert = m_db->prepare("INSERT INTO dal_t(id, name) VALUES(?1, ?2)");
    ASSERT_NE(insert, nullptr);
    ASSERT_TRUE(insert->bindAll(int64_t{1}, "one"));
    ASSERT_TRUE(insert->run()) << m_db->lastError();
    insert->reset();
    ASSERT_TRUE(insert->bindInt64(1, 2));  // ?2 left unbound after the reset: NULL
    ASSERT_TRUE(insert->run()) << m_db->lastError();
    EXPECT_EQ(column(*m_db, "SELECT name FROM dal_t ORDER BY id"), (std::vector<std::string>{"one", "NULL"}));

    auto update = m_db->prepare("UPDATE dal_t SET n = ?1");
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(update->bindAll(9));
    ASSERT_TRUE(update->run());
    EXPECT_EQ(update->changes(), 2);
    // A query's rows can be read again from the start.
    auto read = m_db->prepare("SELECT id FROM dal_t ORDER BY id");
    ASSERT_NE(read, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(read->step(), eDalRow::ROW);
        EXPECT_EQ(read->columnInt64(0), 1);
        ASSERT_EQ(read->step(), eDalRow::ROW);
        EXPECT_EQ(read->columnInt64(0), 2);
        EXPECT_EQ(read->step(), eDalRow::DONE);
        EXPECT_EQ(read->columnCount(), 0);  // no row
        read->reset();
    }
}

// A kept statement whose table changed its columns runs on with the
// table as it is now: at once outside a transaction; inside one it may fail
// that once (a server refuses the old plan and ends the transaction), and
// runs at its next run.
TEST_P(DalEngineTest, AKeptStatementRunsOnAfterItsTableChangedItsColumns)
{
    ASSERT_TRUE(m_db->execute("INSERT INTO dal_t(id, name) VALUES(1, 'one')")) << m_db->lastError();
    auto read = m_db->prepare("SELECT * FROM dal_t WHERE id = ?1");
    ASSERT_NE(read, nullptr);
    const auto columns = [&]() {
        read->reset();
        const bool bound = read->bindInt64(1, 1);
        const eDalRow rc = bound ? read->step() : eDalRow::FAILED;
        return rc == eDalRow::ROW ? read->columnCount() : -1;
    };
    const int before = columns();
    ASSERT_GT(before, 0) << m_db->lastError();
    ASSERT_TRUE(m_db->execute("ALTER TABLE dal_t ADD COLUMN extra TEXT")) << m_db->lastError();
    EXPECT_EQ(columns(), before + 1) << m_db->lastError();
    ASSERT_TRUE(m_db->execute("ALTER TABLE dal_t ADD COLUMN more TEXT")) << m_db->lastError();
    ASSERT_TRUE(m_db->begin());
    if (columns() < 0)
    {
        // Refused once (a server): the transaction is good only for rollback.
        EXPECT_EQ(GetParam(), eDalEngine::POSTGRES);
        EXPECT_FALSE(m_db->commit());
        ASSERT_TRUE(m_db->begin());
    }
    EXPECT_EQ(columns(), before + 2) << m_db->lastError();
    EXPECT_TRUE(m_db->commit());
}

TEST_P(DalEngineTest, ATransactionCommitsOrRollsBackWhole)
{
    auto insert = m_db->prepare("INSERT INTO dal_t(id) VALUES(?1)");
    ASSERT_NE(insert, nullptr);
    ASSERT_TRUE(m_db->begin()) << m_db->lastError();
    EXPECT_TRUE(m_db->inTransaction());
    for (int64_t id : {1, 2})
    {
        ASSERT_TRUE(insert->bindAll(id) && insert->run()) << m_db->lastError();
        insert->reset();
    }
    ASSERT_TRUE(m_db->rollback());
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(count(*m_db, "dal_t"), 0);

    ASSERT_TRUE(m_db->begin());
    ASSERT_TRUE(insert->bindAll(int64_t{1}) && insert->run());
    insert->reset();
    // Another connection sees nothing before the commit.
    auto other = connect();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(count(*other, "dal_t"), 0);
    ASSERT_TRUE(m_db->commit()) << m_db->lastError();
    EXPECT_EQ(count(*other, "dal_t"), 1);

    // A statement that fails in a transaction: the transaction rolls back,
    // and the connection goes on.
    ASSERT_TRUE(m_db->begin());
    ASSERT_TRUE(insert->bindAll(int64_t{2}) && insert->run());
    insert->reset();
    ASSERT_TRUE(insert->bindAll(int64_t{1}));
    EXPECT_EQ(insert->step(), eDalRow::FAILED);  // the key is taken
    EXPECT_FALSE(m_db->lastError().empty());
    insert->reset();
    ASSERT_TRUE(m_db->rollback());
    EXPECT_EQ(column(*m_db, "SELECT id FROM dal_t"), std::vector<std::string>{"1"});

    // Committed after a failed statement: the commit tells whether the
    // transaction's other writes were kept (a server keeps none of them and
    // says so; SQLite keeps them), and none stays open either way.
    ASSERT_TRUE(m_db->begin());
    ASSERT_TRUE(insert->bindAll(int64_t{3}) && insert->run());
    insert->reset();
    ASSERT_TRUE(insert->bindAll(int64_t{1}));
    EXPECT_EQ(insert->step(), eDalRow::FAILED);
    insert->reset();
    const bool committed = m_db->commit();
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(committed, GetParam() == eDalEngine::SQLITE);
    const std::vector<std::string> kept = committed ? std::vector<std::string>{"1", "3"} : std::vector<std::string>{"1"};
    EXPECT_EQ(column(*m_db, "SELECT id FROM dal_t ORDER BY id"), kept);
    if (!committed)
    {
        EXPECT_FALSE(m_db->lastError().empty());
    }
}

// Writers take turns from their begin: a read and the write made from it
// in one transaction are never interleaved with another writer's (no count
// lost), and no writer fails for meeting another.
TEST_P(DalEngineTest, WritersTakeTurnsFromTheirBegin)
{
    ASSERT_TRUE(m_db->execute("INSERT INTO dal_t(id, n) VALUES(1, 0)"));
    constexpr int kRounds = 60;
    std::atomic<int> failed{0};
    const auto writer = [&] {
        auto db = connect();
        if (db == nullptr)
        {
            failed += kRounds;
            return;
        }
        auto read = db->prepare("SELECT n FROM dal_t WHERE id = 1");
        auto write = db->prepare("UPDATE dal_t SET n = ?1 WHERE id = 1");
        for (int i = 0; i < kRounds; ++i)
        {
            bool ok = read != nullptr && write != nullptr && db->begin() && read->step() == eDalRow::ROW;
            const int64_t n = ok ? read->columnInt64(0) : 0;
            if (read != nullptr)
            {
                read->reset();
            }
            ok = ok && write->bindAll(n + 1) && write->run();
            if (write != nullptr)
            {
                write->reset();
            }
            if (!(ok && db->commit()))
            {
                ++failed;
                db->rollback();
            }
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(column(*m_db, "SELECT n FROM dal_t WHERE id = 1"), std::vector<std::string>{std::to_string(2 * kRounds)});
}

TEST_P(DalEngineTest, WhatCannotRunIsRefusedAndTold)
{
    struct sBad
    {
        const char* m_sql;
    };
    for (const sBad& c : {sBad{"SELECT nothing FROM no_such_table"}, sBad{"NOT SQL AT ALL"},
                          sBad{"SELECT 1; SELECT 2"}, sBad{"SELECT :name"}})
    {
        EXPECT_EQ(m_db->prepare(c.m_sql), nullptr) << c.m_sql;
        EXPECT_FALSE(m_db->lastError().empty()) << c.m_sql;
    }
    auto st = m_db->prepare("SELECT id FROM dal_t WHERE id = ?1");
    ASSERT_NE(st, nullptr);
    EXPECT_FALSE(st->bindInt64(2, 1));
    EXPECT_FALSE(st->bindInt64(0, 1));
    for (const char* name : {"dal_t; DROP TABLE dal_u", "dal t", "", "1dal", "dal\"t"})
    {
        EXPECT_FALSE(m_db->watchTable(name)) << name;
    }
    EXPECT_EQ(count(*m_db, "dal_u"), 0);  // still there
}

TEST_P(DalEngineTest, AWatcherLearnsOfEachCommittedWriteOfItsTables)
{
    auto writer = connect();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(m_db->watchTable("dal_t")) << m_db->lastError();
    ASSERT_TRUE(writer->watchTable("dal_t")) << writer->lastError();
    std::vector<std::string> changed;
    ASSERT_TRUE(m_db->changedTables(changed, 0));
    EXPECT_TRUE(changed.empty());

    // A write of a table it does not watch is not told.
    ASSERT_TRUE(writer->execute("INSERT INTO dal_u(id) VALUES(1)"));
    ASSERT_TRUE(m_db->changedTables(changed, 0));
    EXPECT_TRUE(changed.empty());

    // Nor one not committed yet; at its commit it is, once for the
    // transaction's writes together.
    ASSERT_TRUE(writer->begin());
    ASSERT_TRUE(writer->execute("INSERT INTO dal_t(id) VALUES(1)"));
    ASSERT_TRUE(writer->execute("UPDATE dal_t SET n = 2"));
    ASSERT_TRUE(m_db->changedTables(changed, 0));
    EXPECT_TRUE(changed.empty());
    ASSERT_TRUE(writer->commit());
    ASSERT_TRUE(m_db->changedTables(changed, 5000));
    EXPECT_EQ(changed, std::vector<std::string>{"dal_t"});
    ASSERT_TRUE(m_db->changedTables(changed, 0));
    EXPECT_TRUE(changed.empty());

    // Its own writes, a delete too, a statement's as well as a transaction's.
    auto remove = m_db->prepare("DELETE FROM dal_t WHERE id = ?1");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->bindAll(int64_t{1}) && remove->run());
    EXPECT_EQ(remove->changes(), 1);
    ASSERT_TRUE(m_db->changedTables(changed, 5000));
    EXPECT_EQ(changed, std::vector<std::string>{"dal_t"});
    // The writer watches it too, and heard both.
    ASSERT_TRUE(writer->changedTables(changed, 5000));
    EXPECT_EQ(changed, std::vector<std::string>{"dal_t"});
}

INSTANTIATE_TEST_SUITE_P(Engines, DalEngineTest, ::testing::Values(eDalEngine::SQLITE, eDalEngine::POSTGRES),
                         [](const ::testing::TestParamInfo<eDalEngine>& info) {
                             return info.param == eDalEngine::SQLITE ? std::string("Sqlite") : std::string("Postgres");
                         });

// The password comes from its file; a wrong one is refused, and neither
// shows in what the refusal says.
TEST(DalPgConnectTest, ThePasswordComesFromItsFileAndIsNeverTold)
{
    const daltest::sPgServer& server = daltest::pgServer();
    if (!server.m_up)
    {
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    }
    const std::string password = vyttest::readFile(server.m_passwordFile);
    ASSERT_FALSE(password.empty());
    DAL::sDalDbTarget target;
    target.m_engine = eDalEngine::POSTGRES;
    target.m_conninfo = server.m_conninfo;
    std::string error;
    EXPECT_EQ(DAL::dalConnect(target, &error), nullptr);  // no password
    EXPECT_FALSE(error.empty());

    const std::string dir = vyttest::makeTempDirForProcess("dalpgpw_");
    const std::string wrong = dir + "/wrong";
    vyttest::writeFile(wrong, "not-" + password);
    target.m_passwordFile = wrong;
    error.clear();
    EXPECT_EQ(DAL::dalConnect(target, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find(password.substr(0, password.size() - 1)), std::string::npos) << error;

    target.m_passwordFile = dir + "/missing";
    EXPECT_EQ(DAL::dalConnect(target, &error), nullptr);
    EXPECT_NE(error.find("password file"), std::string::npos) << error;

    target.m_passwordFile = server.m_passwordFile;
    auto db = DAL::dalConnect(target, &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(db->engine(), eDalEngine::POSTGRES);
}

// The node's settings choose the engine: PostgreSQL when a connection
// string is set, the node's SQLite file otherwise.
TEST(DalDbTargetTest, AConnectionStringChoosesTheServer)
{
    const char* url = std::getenv("DAL_DB_URL");
    const std::string kept = url != nullptr ? url : "";
    ::unsetenv("DAL_DB_URL");
    DAL::sDalDbTarget target = DAL::dalDbTarget();
    EXPECT_EQ(target.m_engine, eDalEngine::SQLITE);
    EXPECT_FALSE(target.m_file.empty());

    ::setenv("DAL_DB_URL", "host=/nowhere dbname=node", 1);
    ::setenv("DAL_DB_PASSWORD_FILE", "/etc/node/db.password", 1);
    target = DAL::dalDbTarget();
    EXPECT_EQ(target.m_engine, eDalEngine::POSTGRES);
    EXPECT_EQ(target.m_conninfo, "host=/nowhere dbname=node");
    EXPECT_EQ(target.m_passwordFile, "/etc/node/db.password");
    ::unsetenv("DAL_DB_PASSWORD_FILE");
    if (kept.empty())
    {
        ::unsetenv("DAL_DB_URL");
    }
    else
    {
        ::setenv("DAL_DB_URL", kept.c_str(), 1);
    }
}

// The placeholders of the contract as PostgreSQL writes them.
TEST(DalPgPlaceholdersTest, QuestionMarksOutsideQuotesAndCommentsBecomeNumbered)
{
    struct sCase
    {
        const char* m_sql;
        const char* m_want;  // null: refused
    };
    const sCase kCases[] = {
        {"SELECT a FROM t WHERE a = ?1 AND b = ?2", "SELECT a FROM t WHERE a = $1 AND b = $2"},
        {"VALUES(?, ?, ?)", "VALUES($1, $2, $3)"},
        {"VALUES(?2, ?, ?1, ?)", "VALUES($2, $3, $1, $4)"},
        {"SELECT '?1', \"a?\" FROM t WHERE x = ?", "SELECT '?1', \"a?\" FROM t WHERE x = $1"},
        {"SELECT 'it''s ?' || ?1", "SELECT 'it''s ?' || $1"},
        {"SELECT ?1 -- why ?\n, ?2 /* ? */", "SELECT $1 -- why ?\n, $2 /* ? */"},
        {"SELECT ?1::text", "SELECT $1::text"},
        {"SELECT :name", nullptr},
        {"SELECT @name", nullptr},
        {"SELECT $1", nullptr},
        {"SELECT 'open", nullptr},
        {"SELECT 1 /* open", nullptr},
        {"SELECT ?0", nullptr},
        {"SELECT ?32767", nullptr},
    };
    for (const sCase& c : kCases)
    {
        std::string out;
        const bool ok = DAL::dalPgPlaceholders(c.m_sql, out);
        EXPECT_EQ(ok, c.m_want != nullptr) << c.m_sql;
        if (ok && c.m_want != nullptr)
        {
            EXPECT_EQ(out, c.m_want) << c.m_sql;
        }
    }
    std::string out;
    EXPECT_FALSE(DAL::dalPgPlaceholders(nullptr, out));
}
// The schema text the server takes: 64-bit integers, 8-byte numbers,
// bytea for SQLite's blobs, identities for its numbered keys, quoted names
// in lower case (never a quoted text), a rowid for each table but one made
// without it.
TEST(DalPgSchemaTest, SqlitesTypesBecomeTheServersAndEachTableGetsItsRowid)
{
    struct sCase
    {
        const char* m_sql;
        const char* m_want;  // null: refused
    };
    const char* const kRowid = ", rowid BIGINT GENERATED BY DEFAULT AS IDENTITY";
    const std::string two = std::string("CREATE TABLE IF NOT EXISTS a(k TEXT, PRIMARY KEY(k)") + kRowid +
                            ");CREATE TABLE b(x BYTEA NOT NULL, d TEXT DEFAULT '(BLOB'" + kRowid +
                            ");CREATE INDEX IF NOT EXISTS b_x ON b(x)";
    const std::string plain = std::string("CREATE TABLE t(blob_n BIGINT, n BYTEA") + kRowid + ")";
    const std::string keyed =
        std::string("CREATE TABLE IF NOT EXISTS s(seq BIGINT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY,"
                    " n BIGINT NOT NULL DEFAULT 0, integers TEXT") +
        kRowid + ")";
    const sCase kCases[] = {
        {"CREATE TABLE IF NOT EXISTS a(k TEXT, PRIMARY KEY(k));CREATE TABLE b(x BLOB NOT NULL, d TEXT DEFAULT "
         "'(BLOB');CREATE INDEX IF NOT EXISTS b_x ON b(x)",
         two.c_str()},
        {"CREATE TABLE t(blob_n INTEGER, n BLOB)", plain.c_str()},
        {"CREATE TABLE IF NOT EXISTS s(seq INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER NOT NULL DEFAULT 0,"
         " integers TEXT)",
         keyed.c_str()},
        {"CREATE TABLE IF NOT EXISTS w(k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID; SELECT 1",
         "CREATE TABLE IF NOT EXISTS w(k TEXT PRIMARY KEY, v BIGINT); SELECT 1"},
        {"CREATE TABLE IF NOT EXISTS q(\"EP_NAME\" TEXT, \"Wide\" INTEGER, p REAL, d TEXT DEFAULT 'REAL \"X\"')",
         "CREATE TABLE IF NOT EXISTS q(\"ep_name\" TEXT, \"wide\" BIGINT, p DOUBLE PRECISION, d TEXT DEFAULT "
         "'REAL \"X\"', rowid BIGINT GENERATED BY DEFAULT AS IDENTITY)"},
        {"CREATE TABLE t(k TEXT", nullptr},
        {"CREATE TABLE t(k TEXT DEFAULT 'x)", nullptr},
        {"CREATE TABLE t(k TEXT))", nullptr},
    };
    for (const sCase& c : kCases)
    {
        std::string out;
        const bool ok = DAL::dalPgSchema(c.m_sql, out);
        EXPECT_EQ(ok, c.m_want != nullptr) << c.m_sql;
        if (ok && c.m_want != nullptr)
        {
            EXPECT_EQ(out, c.m_want) << c.m_sql;
        }
    }
}
} // namespace
