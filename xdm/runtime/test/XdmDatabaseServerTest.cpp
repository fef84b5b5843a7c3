// The provisioning database's table configuration and the database server's
// policy: commit and roll back per command, time-outs, the bound-statement
// reads, counts and deletes (values bound, conditions refused rather than
// cut; the rows-read trace). The SQL operations are in XdmDatabaseSqlTest.
#include "XdmCatalog.h"
#include "XdmDatabaseConfiguration.h"
#include "XdmDbTestFixture.h"
#include "XdmTracing.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

using XDM::XdmDatabaseConfiguration;

TEST(XdmDatabaseConfiguration, TablesAsConfigured)
{
    XdmDatabaseConfiguration c;
    ASSERT_TRUE(c.initialize(XDM::XDM_DATABASE_CATEGORIES));
    // Categories without a table, and the 55 with one.
    const std::set<int> none = {2, 4, 14, 15, 16, 17, 18, 19, 20, 23, 28, 39, 40, 44, 55, 65};
    int configured = 0;
    for (int category = 0; category < 71; ++category)
    {
        const bool has = c.getQueryDescriptor(category) != nullptr;
        EXPECT_EQ(has, none.count(category) == 0) << category;
        configured += has ? 1 : 0;
    }
    EXPECT_EQ(configured, 55);
    EXPECT_EQ(c.getTable(71), nullptr);
    struct sTable
    {
        int category;
        const char* table;
        const char* sequence;
        const char* symbol;
        const char* id;
        int bytes;
    };
    const sTable tables[] = {
        {0, "ENDPOINT_T", "ENDPOINT_T_EP_ID_SEQ", "EP_NAME", "EP_ID", 1317},
        {8, "E164_IP_DEST_T", "E164_IP_DEST_T_DEST_ID_SEQ", "DEST_NAME", "DEST_ID", 80},
        {34, "EPT_CONTACT_DEVICE_T", "SEQ_EPT_CONTACT_DEVICE_ID", "CONTACT_URI", "EPT_CONTACT_DEVICE_ID", 694},
        {35, "EPT_CONTACT_DEVICE_T", "SEQ_EPT_CONTACT_DEVICE_ID", "CONTACT_URI", "EPT_CONTACT_DEVICE_ID", 694},
        {38, "SIP_REASON_T", "SEQ_REASON_ID", "", "REASON_ID", 156},
        {51, "DESTINATION", "", "DEST_NAME", "UNIQUE_INDEX", 80},
        {53, "TRUNK", "", "TGRP_NAME", "UNIQUE_INDEX", 4 + 16 + 16 + 68 + 4 + 4 + 68 + 260 + 4 + 4 + 4 + 4},
        {64, "IN_FAULT_HANDLING_T", "", "INTERCEPT_NAME", "INTERCEPT_ID", 68},
        {66, "CODE_PROCESSING_OPERATIONS_T", "SEQ_CODE_PROCESSING_OPERATION_INDEX", "CODE_PROCESSING_OPERATION_INDEX",
         "CODE_PROCESSING_OPERATION_INDEX", 84},
        {69, "OPC_T", "", "", "OPC_ID", 12},
        {50, "LOCAL_TOLL_AREA_EXCHANGE_CODES_T", "", "", "LT_AREA_EXCHANGE_CODES_ID", 297},
    };
    for (const sTable& t : tables)
    {
        EXPECT_STREQ(c.getTableName(t.category), t.table);
        EXPECT_STREQ(c.getSequenceName(t.category), t.sequence) << t.table;
        EXPECT_STREQ(c.getSymbolName(t.category), t.symbol) << t.table;
        EXPECT_STREQ(c.getIdName(t.category), t.id) << t.table;
        EXPECT_EQ(c.getTotalBytes(t.category), t.bytes) << t.table;
    }
    // Rows of these tables hold the unique index at the start and at the end.
    char names[1024];
    ASSERT_TRUE(c.getColumnNames(51, names, sizeof(names)));
    EXPECT_STREQ(names, "UNIQUE_INDEX, DEST_NAME, DESTID, UNIQUE_INDEX");
    // The address columns of the interception table keep their trailing blank.
    ASSERT_TRUE(c.getColumnNames(46, names, sizeof(names)));
    EXPECT_NE(std::strstr(names, "\"caleaCDCAddress \""), names);
    EXPECT_NE(std::strstr(names, "caleaCDCAddress , caleaCCCAddress "), nullptr);
    // The two status columns of a trunk are 16-byte integers.
    const DBQueryDescriptor* trunk = c.getQueryDescriptor(53);
    ASSERT_NE(trunk, nullptr);
    EXPECT_EQ(trunk->column(1).m_width, 16);
    EXPECT_EQ(trunk->column(2).m_width, 16);
    EXPECT_EQ(trunk->column(1).m_columnType, DB_COL_INT32);
    // The contact row's priority is a float.
    EXPECT_EQ(c.getQueryDescriptor(34)->column(6).m_columnType, DB_COL_FLOAT);
    XdmDatabaseConfiguration refused;
    EXPECT_FALSE(refused.initialize(0));
    EXPECT_EQ(refused.getQueryDescriptor(0), nullptr);
}

DAL_ON_BOTH_ENGINES(XdmDbTest);

TEST_P(XdmDbTest, CommitPolicyPerCommand)
{
    ASSERT_EQ(m_server.create(m_platform, 38, "SEQ_REASON_ID.NEXTVAL, 1, 2, 'a', 3, 'b', 0",
                              "REASON_ID, REASON_TYPE, PRIMARY_CAUSE, PRIMARY_TEXT, SECONDARY_CAUSE, SECONDARY_TEXT, "
                              "IS_DEFAULT"),
              XDM_CAT_SUCCESS);
    // A failed command rolls back and answers its own result.
    EXPECT_EQ(m_server.commit(m_platform, XDM_CAT_NOT_FOUND), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM SIP_REASON_T"), 0);
    ASSERT_EQ(m_server.create(m_platform, 38, "SEQ_REASON_ID.NEXTVAL, 1, 2, 'a', 3, 'b', 0",
                              "REASON_ID, REASON_TYPE, PRIMARY_CAUSE, PRIMARY_TEXT, SECONDARY_CAUSE, SECONDARY_TEXT, "
                              "IS_DEFAULT"),
              XDM_CAT_SUCCESS);
    // Until the commit no other connection sees the command's row.
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM SIP_REASON_T"), 0);
    // Automatic commit off: 0 even for a failed command, the transaction stays open.
    m_server.setCommitAutomatic(false);
    EXPECT_EQ(m_server.commit(m_platform, XDM_CAT_NOT_FOUND), XDM_CAT_SUCCESS);
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM SIP_REASON_T"), 0);
    m_server.setCommitAutomatic(true);
    EXPECT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM SIP_REASON_T"), 1);
    int32_t id = 0;
    ASSERT_EQ(m_server.retrieveValue(id, "REASON_ID", "PRIMARY_CAUSE = 2", m_platform, 38), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 1);   // the rolled-back command gave its sequence value back
    // A commit the database refuses answers 52 and leaves nothing open.
    ASSERT_EQ(m_server.modify(m_platform, 38, "PRIMARY_TEXT = 'c'", "REASON_ID = 1"), XDM_CAT_SUCCESS);
    m_server.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
    EXPECT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM::XDM_CAT_COMMIT_FAILED);
    AucString text(68);
    ASSERT_EQ(m_server.retrieveValue(text, "PRIMARY_TEXT", "REASON_ID = 1", m_platform, 38), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-text, "a");
}

TEST_P(XdmDbTest, TimeoutsAndRole)
{
    EXPECT_TRUE(m_server.setTimeouts(10, 3));
    EXPECT_EQ(m_server.getConnection()->readWriteTimeout(), 3);
    EXPECT_TRUE(m_server.setTimeouts(3, 10));
    EXPECT_EQ(m_server.getConnection()->readWriteTimeout(), 10);
    XDM::XdmDatabaseServer detached;
    EXPECT_TRUE(detached.setTimeouts(1, 2));
    EXPECT_FALSE(detached.isAttached());
    EXPECT_TRUE(m_server.isCurrentNodeDBMasterNode());   // node 1, no setting
    EXPECT_EQ(m_server.getSoftwareModule(), 6);
}

namespace
{
// Three contacts of endpoint 7 and one of endpoint 8.
void seedContacts(XDM::XdmDatabaseServer& server, XDM::XdmPlatform& platform)
{
    const char* rows[] = {"1, 'h1', 5060, 7, 'sip:a@h1'", "2, 'h2', 5061, 7, 'sip:b@h2'",
                          "3, 'h3', 5062, 7, 'sip:c@h3'", "4, 'h4', 5063, 8, 'sip:d@h4'"};
    for (const char* r : rows)
        ASSERT_EQ(server.create(platform, 34, r, "EPT_CONTACT_DEVICE_ID, DEVICE_ADDR, DEVICE_PORT, EP_ID, CONTACT_URI"),
                  XDM_CAT_SUCCESS);
}
} // namespace

TEST_P(XdmDbTest, BoundReadsCountsAndDeletes)
{
    seedContacts(m_server, m_platform);
    const int64_t accesses = m_platform.getDatabaseAccessCount();
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_FAILURE;
    int32_t maximum = 5;
    AucString condition(256);
    AucString order(64);
    condition = "EP_ID = %s";
    order = "EPT_CONTACT_DEVICE_ID";
    std::unique_ptr<char[]> found(
        m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, false));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(code, XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, 3);
    const int width = m_server.getTotalBytes(34);
    int32_t id = 0;
    std::memcpy(&id, found.get() + 2 * width, 4);
    EXPECT_EQ(id, 3);
    EXPECT_STREQ(found.get() + 2 * width + 4, "h3");
    EXPECT_EQ(m_platform.getDatabaseAccessCount(), accesses + 1);
    // No row: the value-only form answers 1026, the others 0, both with no buffer.
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 9, condition, order, false), nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    AucString two(256);
    two = "DEVICE_ADDR = %s and EP_ID = %s";
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, "h9", 7, two, order, false), nullptr);
    EXPECT_EQ(code, XDM_CAT_SUCCESS);
    // A text that would change the statement if pasted stays a value.
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, "x' or '1'='1", 7, two, order, false), nullptr);
    std::unique_ptr<char[]> one(m_server.retrieveEx(m_platform, rows, code, 34, maximum, "h2", 7, two, order, false));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(rows, 1);
    // An empty text drops its marker: the condition then has one.
    AucString single(256);
    single = "EP_ID = %s";
    std::unique_ptr<char[]> all7(m_server.retrieveEx(m_platform, rows, code, 34, maximum, "", 7, single, order, false));
    EXPECT_EQ(rows, 3);
    AucString four(256);
    four = "EP_ID = %s and DEVICE_ADDR = %s and DEVICE_PORT = %s and CONTACT_URI = %s";
    std::unique_ptr<char[]> byFour(
        m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, "h2", 5061, "sip:b@h2", four, order, false));
    EXPECT_EQ(rows, 1);
    AucString three(256);
    three = "EP_ID = %s and DEVICE_ADDR = %s and CONTACT_URI = %s";
    std::unique_ptr<char[]> byThree(
        m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, "h3", "sip:c@h3", three, order, false));
    EXPECT_EQ(rows, 1);
    // Refused before anything runs: a condition that does not fit its buffer,
    // one whose markers do not match the values, an unknown category.
    AucString longCondition(512);
    longCondition.print("EP_ID = %%s and CONTACT_URI <> '%s'", std::string(120, 'x').c_str());
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, "", 7, longCondition, order, false), nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, two, order, false), nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 2, maximum, 7, condition, order, false), nullptr);
    EXPECT_EQ(code, XDM::XDM_CAT_INVALID_CATEGORY);

    AucString table(64);
    table = "EPT_CONTACT_DEVICE_T";
    int32_t count = 0;
    int32_t value = 7;
    EXPECT_EQ(m_server.retrieveCountEx(m_platform, count, table, value, condition, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 3);
    // removeEx: 1051 when nothing goes; a pattern never widens a delete.
    EXPECT_EQ(m_server.removeEx(m_platform, table, 9, condition, false), XDM::XDM_CAT_DELETE_FAILED);
    AucString pattern(256);
    pattern = "EP_ID = %s or CONTACT_URI like 'sip:%%'";
    EXPECT_EQ(m_server.removeEx(m_platform, table, 8, pattern, false), XDM::XDM_CAT_DELETE_FAILED);
    AucString cut(256);
    cut.print("EP_ID = %%s and DEVICE_ADDR = %%s and EP_ID = %%s and CONTACT_URI = %%s and DEVICE_ADDR <> '%s'",
              std::string(60, 'y').c_str());
    EXPECT_EQ(m_server.removeEx(m_platform, table, 7, "h1", 7, "sip:a@h1", cut, false), XDM::XDM_CAT_DELETE_FAILED);
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM EPT_CONTACT_DEVICE_T"), 0);   // nothing committed yet
    AucString pair(256);
    pair = "EP_ID = %s and DEVICE_ADDR = %s and DEVICE_PORT = %s and CONTACT_URI = %s";
    EXPECT_EQ(m_server.removeEx(m_platform, table, 7, "h1", 5060, "sip:a@h1", pair, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.removeEx(m_platform, table, 8, condition, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(countElsewhere("SELECT count(0) FROM EPT_CONTACT_DEVICE_T"), 2);
    EXPECT_FALSE(m_server.getLocalDb());
    // Nothing to do without a table.
    AucString noTable(8);
    EXPECT_EQ(m_server.removeEx(m_platform, noTable, 7, condition, false), XDM_CAT_SUCCESS);
}

TEST_P(XdmDbTest, ALostConnectionIsRetriedOnlyWhenPermitted)
{
    seedContacts(m_server, m_platform);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    int32_t maximum = 5;
    AucString condition(64);
    AucString order(64);
    condition = "EP_ID = %s";
    m_server.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, false), nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    EXPECT_EQ(m_server.getLastErrorNumber(), DBSQLLAYER_CONNECTION_LOST);
    // Permitted: the server connects again and the second attempt reads.
    m_server.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
    std::unique_ptr<char[]> found(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, true));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(rows, 3);
    // Another kind of failure is not retried.
    m_server.getConnection()->injectFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, true), nullptr);
}

// The rows-read line of a bound read gives the rows read: 3 for a read that
// finds three, 0 for one the database refuses (nothing was read). The
// catalogue is loaded with an entry that shows the number.
TEST_P(XdmDbTest, TheRowsReadLineOfAFailedReadGivesNoRow)
{
    seedContacts(m_server, m_platform);
    const std::string directory = testing::TempDir();
    const std::string file = "rows-read-" + std::to_string(::getpid()) + ".cat";
    const std::string path = directory + "/" + file;
    std::ofstream(path) << "1060\t%d rows read from %s\n";
    ASSERT_TRUE(XDM::XdmCatalogList.read(directory.c_str(), file.c_str(), XDM::XdmCatalogEntries));
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    int32_t maximum = 5;
    AucString condition(64);
    AucString order(64);
    condition = "EP_ID = %s";
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    std::unique_ptr<char[]> found(m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, false));
    const std::string read = testing::internal::GetCapturedStdout();
    m_server.getConnection()->injectFailures(DBSQLLAYER_EXECUTION, 1);
    testing::internal::CaptureStdout();
    std::unique_ptr<char[]> refused(
        m_server.retrieveEx(m_platform, rows, code, 34, maximum, 7, condition, order, false));
    const std::string failed = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    // Back to a catalogue without texts, as the other tests of this program run.
    std::ofstream(path, std::ios::trunc).flush();
    EXPECT_TRUE(XDM::XdmCatalogList.read(directory.c_str(), file.c_str(), XDM::XdmCatalogEntries));
    std::remove(path.c_str());
    EXPECT_NE(found, nullptr);
    EXPECT_NE(read.find("> 3 rows read from EPT_CONTACT_DEVICE_T\n"), std::string::npos) << read;
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    EXPECT_NE(failed.find("> 0 rows read from EPT_CONTACT_DEVICE_T\n"), std::string::npos) << failed;
}
