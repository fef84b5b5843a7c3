// The framework's table configuration and database server: slots and row
// layout, schema, statement writers refusing what does not fit, look-ups,
// changes (no "like" in a change), paged queries, commit and rollback on the
// server's own connection, sequences and the database role.
#include "AucDatabaseServer.h"
#include "DalDb.h"
#include "VytTestDirs.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const AucTableColumn kColumns[] = {
    {AUC_COLUMN_INTEGER, 4, "ID"}, {AUC_COLUMN_TEXT, 16, "NAME"}, {AUC_COLUMN_INTEGER, 16, "WIDE"},
    {AUC_COLUMN_FLOAT, 4, "P"},    {AUC_COLUMN_INTEGER, 4, "ID"}};

std::unique_ptr<AucDatabaseConfiguration> configuration()
{
    auto c = std::make_unique<AucDatabaseConfiguration>();
    EXPECT_TRUE(c->initialize(3));
    AucTableConfiguration* t = c->getTable(1);
    EXPECT_TRUE(t->prepare(5));
    EXPECT_TRUE(t->setTableName("T"));
    EXPECT_TRUE(t->setSequenceName("T_SEQ"));
    EXPECT_TRUE(t->setSymbolName("NAME"));
    EXPECT_TRUE(t->setIdName("ID"));
    EXPECT_TRUE(t->setTable(kColumns, 5));
    return c;
}

// The database server on the node database, on SQLite and on a server.
class AucDatabaseServerTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_server.setConfiguration(configuration());
        ASSERT_TRUE(m_server.initialize());
    }
    void TearDown() override
    {
        m_server.terminate();
        cNodeEngineTest::TearDown();
    }
    int32_t countRows(const char* condition)
    {
        int32_t n = -1;
        EXPECT_TRUE(m_server.retrieveCount(n, 1, nullptr, condition, nullptr));
        return n;
    }
    AucDatabaseServer m_server;
};
} // namespace

DAL_ON_BOTH_ENGINES(AucDatabaseServerTest);

TEST(AucDatabaseConfiguration, SlotsLayoutAndSchema)
{
    auto c = configuration();
    EXPECT_EQ(c->getTotalBytes(1), 4 + 16 + 16 + 4 + 4);
    EXPECT_EQ(c->getTotalBytes(0), 0);
    EXPECT_EQ(c->getQueryDescriptor(0), nullptr);
    EXPECT_EQ(c->getQueryDescriptor(3), nullptr);
    EXPECT_STREQ(c->getTableName(7), "");
    EXPECT_STREQ(c->getSequenceName(1), "T_SEQ");
    char names[64];
    ASSERT_TRUE(c->getColumnNames(1, names, sizeof(names)));
    EXPECT_STREQ(names, "ID, NAME, WIDE, P, ID");
    // A list that does not fit is refused, never cut.
    EXPECT_FALSE(c->getColumnNames(1, names, 10));
    EXPECT_STREQ(names, "");
    // A column named twice is created once.
    ASSERT_EQ(c->schema().size(), 1u);
    EXPECT_EQ(c->schema()[0].m_table, "T");
    EXPECT_EQ(c->schema()[0].m_create,
              "CREATE TABLE IF NOT EXISTS T(\"ID\" INTEGER, \"NAME\" TEXT, \"WIDE\" INTEGER, \"P\" REAL)");
    // Refused layouts keep nothing.
    AucTableConfiguration* t = c->getTable(2);
    EXPECT_FALSE(t->prepare(0));
    EXPECT_FALSE(t->prepare(65));
    ASSERT_TRUE(t->prepare(2));
    const AucTableColumn bad[][2] = {{{AUC_COLUMN_INTEGER, 2, "A"}, {AUC_COLUMN_TEXT, 4, "B"}},
                                     {{AUC_COLUMN_FLOAT, 8, "A"}, {AUC_COLUMN_TEXT, 4, "B"}},
                                     {{3, 4, "A"}, {AUC_COLUMN_TEXT, 4, "B"}},
                                     {{AUC_COLUMN_INTEGER, 4, nullptr}, {AUC_COLUMN_TEXT, 4, "B"}}};
    for (const auto& columns : bad)
    {
        EXPECT_FALSE(t->setTable(columns, 2));
        EXPECT_EQ(t->getQueryDescriptor(), nullptr);
    }
    EXPECT_FALSE(t->setTable(kColumns, 5));   // not the prepared count
    EXPECT_FALSE(t->setTableName(""));
    EXPECT_FALSE(t->setTableName(std::string(65, 'x').c_str()));
}

TEST_P(AucDatabaseServerTest, WritersRefuseWhatDoesNotFit)
{
    char b[128];
    AucPaging page{20, 10};
    ASSERT_TRUE(m_server.writeSelect(b, sizeof(b), "T", nullptr, "A = 1", "B", "C", &page));
    EXPECT_STREQ(b, "SELECT * FROM T WHERE A = 1 GROUP BY C ORDER BY B LIMIT 10 OFFSET 20");
    ASSERT_TRUE(m_server.writeDelete(b, sizeof(b), "T", "A = 1 AND B = 2"));
    EXPECT_STREQ(b, "DELETE FROM T WHERE A = 1 AND B = 2");
    // A delete whose condition would be cut (widening it) is refused whole.
    EXPECT_FALSE(m_server.writeDelete(b, 30, "T", "A = 1 AND B = 2"));
    EXPECT_STREQ(b, "");
    EXPECT_FALSE(m_server.writeUpdate(b, 20, "T", "A = 1", "B = 2"));
    EXPECT_FALSE(m_server.writeInsert(b, sizeof(b), "T", "A", nullptr));
    EXPECT_FALSE(m_server.writeCount(b, sizeof(b), "", nullptr));
    EXPECT_FALSE(m_server.writeSelect(nullptr, 128, "T", nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_P(AucDatabaseServerTest, ChangesLookUpsAndTransactions)
{
    int32_t id = 0;
    ASSERT_TRUE(m_server.availableId(1));
    ASSERT_TRUE(m_server.create(id, "alpha", 1, "T_SEQ.NEXTVAL, 'alpha', 5, 0.5", "ID, NAME, WIDE, P", false));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(m_server.create(1, "T_SEQ.NEXTVAL, 'O''Hara', 6, 1.5", "ID, NAME, WIDE, P"));
    char name[16];
    ASSERT_TRUE(m_server.retrieveName(name, 2, 1, sizeof(name)));
    EXPECT_STREQ(name, "O'Hara");
    ASSERT_TRUE(m_server.retrieveIdentifier(id, "O'Hara", 1));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(m_server.retrieveIdentifier(id, "x' OR '1'='1", 1));
    int32_t wide = 0;
    ASSERT_TRUE(m_server.retrieveValue(wide, 1, "WIDE", "ID = 2", nullptr));
    EXPECT_EQ(wide, 6);
    long long big = 0;
    ASSERT_TRUE(m_server.retrieveValue(big, 1, "WIDE", nullptr, "ID DESC"));
    EXPECT_EQ(big, 6);
    EXPECT_FALSE(m_server.retrieveValue(name, sizeof(name), 1, "NAME", "ID = 9", nullptr));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(countRows(nullptr), 2);
    // Changes refuse a "like" pattern (it could widen them) and report no row changed.
    EXPECT_FALSE(m_server.remove(1, "NAME like '%'"));
    EXPECT_FALSE(m_server.modify(1, "WIDE = 0", "NAME LIKE 'a%'"));
    EXPECT_FALSE(m_server.remove("DELETE FROM T WHERE NAME like '%'", false));
    EXPECT_EQ(countRows(nullptr), 2);
    EXPECT_FALSE(m_server.remove(1, "ID = 99"));
    EXPECT_TRUE(m_server.modify(1, "WIDE = 7", "NAME <> 'like'"));   // "like" inside quotes is a value
    EXPECT_FALSE(m_server.validate(0));
    EXPECT_FALSE(m_server.create(0, "1", nullptr));
    // Rolled back: the rows and the sequence values are gone.
    ASSERT_TRUE(m_server.commit(false));
    EXPECT_EQ(countRows(nullptr), 0);
    ASSERT_TRUE(m_server.create(id, "beta", 1, "T_SEQ.NEXTVAL, 'beta', 1, 0", "ID, NAME, WIDE, P", false));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(m_server.commit(true));
    // Another connection sees the committed row only.
    AucDatabaseServer other;
    other.setConfiguration(configuration());
    ASSERT_TRUE(other.initialize());
    int32_t n = 0;
    ASSERT_TRUE(other.retrieveCount(n, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(n, 1);
    // A row seeded with the next value makes the sequence unavailable.
    ASSERT_TRUE(m_server.create(1, "2, 'seeded', 0, 0", "ID, NAME, WIDE, P"));
    EXPECT_FALSE(m_server.availableId(1));
    m_server.rollback();
}

TEST_P(AucDatabaseServerTest, PagedQueriesAndCompletion)
{
    for (int i = 1; i <= 300; ++i)
    {
        const std::string values = std::to_string(i) + ", 'n" + std::to_string(i) + "', " + std::to_string(i) + ", 0";
        ASSERT_TRUE(m_server.create(1, values.c_str(), "ID, NAME, WIDE, P"));
    }
    int32_t rows = 0;
    int32_t bytes = 0;
    bool complete = false;
    std::unique_ptr<char[]> all(
        m_server.query(rows, bytes, complete, 1, nullptr, nullptr, nullptr, "ID", nullptr, nullptr, 0));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(bytes, 300 * 44);
    EXPECT_TRUE(complete);
    int32_t last = 0;
    std::memcpy(&last, all.get() + 299 * 44, 4);
    EXPECT_EQ(last, 300);
    std::memcpy(&last, all.get() + 299 * 44 + 40, 4);   // the id again at the row's end
    EXPECT_EQ(last, 300);
    AucPaging page{10, 5};
    std::unique_ptr<char[]> paged(
        m_server.query(rows, bytes, complete, 1, "T", nullptr, "ID > 0", "ID", nullptr, &page, 0));
    ASSERT_NE(paged, nullptr);
    EXPECT_EQ(rows, 5);
    std::memcpy(&last, paged.get(), 4);
    EXPECT_EQ(last, 11);
    std::unique_ptr<char[]> limited(
        m_server.query(rows, bytes, complete, 1, nullptr, nullptr, nullptr, "ID", nullptr, nullptr, 1));
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(complete);
    std::unique_ptr<char[]> none(
        m_server.query(rows, bytes, complete, 1, nullptr, nullptr, "ID < 0", nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(complete);
    std::unique_ptr<char[]> bad(
        m_server.query(rows, bytes, complete, 1, nullptr, nullptr, "NOPE = 1", nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(bad, nullptr);
    EXPECT_FALSE(complete);
    EXPECT_NE(m_server.getLastErrorNumber(), 0);
    m_server.rollback();
}

TEST_P(AucDatabaseServerTest, RoleFollowsThePrimaryNode)
{
    const std::string cfg = m_dir + "/config";
    setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    struct sCase
    {
        const char* node;
        const char* primary;
        int role;
    };
    const sCase cases[] = {{"1", nullptr, 0}, {"2", nullptr, 1}, {"2", "2", 0}, {"1", "2", 1}, {"1", "7", 0}};
    for (const sCase& c : cases)
    {
        FILE* f = std::fopen(cfg.c_str(), "w");
        ASSERT_NE(f, nullptr);
        if (c.primary != nullptr)
            std::fprintf(f, "Quv/Xdm/PrimaryDbNode = %s\n", c.primary);
        std::fclose(f);
        setenv("VYT_NODE_ID", c.node, 1);
        EXPECT_EQ(m_server.getDbRoleType(true), c.role) << c.node << " " << (c.primary ? c.primary : "-");
    }
    unsetenv("VYT_NODE_ID");
    unsetenv("VYT_CFG_FILE");
}
