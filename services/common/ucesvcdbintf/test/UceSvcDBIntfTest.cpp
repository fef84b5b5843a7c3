// Service database interface: reads, counts and numbers with bound values,
// statements and transactions, the one retry on a connection-down error,
// other errors returned at once, no database object, descriptor failures.
#include "DalDb.h"
#include "UceSvcDBIntf.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include "OpRtt.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
// Gives each test its own connected interface on a database file in a fresh temporary directory,
// so rows written by one test cannot change the counts another one expects.
class UceSvcDBIntfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("usdbi_");
        // The path is set before the interface is built and connected, so that the connection goes
        // to this test's node.db.
        DAL::dalSetDbPath(m_dir + "/node.db");
        m_intf = std::make_unique<cUceSvcDBIntf>(SWM_UCE);
        ASSERT_EQ(m_intf->connect(), 0);
    }
    void TearDown() override
    {
        // The interface is destroyed before the path changes, so none of this fixture's is alive
        // across the switch. A test may already have reset the pointer; a second reset does
        // nothing.
        m_intf.reset();
        DAL::dalSetDbPath("");
    }
    std::string m_dir;
    std::unique_ptr<cUceSvcDBIntf> m_intf;
};
} // namespace

TEST_F(UceSvcDBIntfTest, WritesCountsAndNumbers)
{
    ASSERT_EQ(m_intf->doInsert("INSERT INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {"AnswerTimeout", 1000}), 0);
    ASSERT_EQ(m_intf->commit(), 0);
    // Starts at a value no count can have, so a call that returns 0 without writing n fails the
    // check for 1.
    int n = -1;
    ASSERT_EQ(m_intf->getCount("SELECT count(*) FROM UCE_CALLP_TIMEOUT WHERE TIMERNAME = ?", n, 0, {"AnswerTimeout"}),
              0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(m_intf->getCountLocal("SELECT count(*) FROM UCE_CALLP_TIMEOUT", n), 0);
    EXPECT_EQ(n, 1);
    int v = 0;
    // The value bound to the placeholder picks the row; the number read comes back through v,
    // while the return value carries only the error number.
    ASSERT_EQ(m_intf->getNumber("SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT WHERE TIMERNAME = ?", DB_COL_NUMBER, v, 0,
                                {"AnswerTimeout"}),
              0);
    EXPECT_EQ(v, 1000);
    // No row: an error number, the value unchanged.
    v = 5;
    EXPECT_NE(m_intf->getNumber("SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT WHERE TIMERNAME = ?", DB_COL_NUMBER, v, 0,
                                {"Missing"}),
              0);
    EXPECT_EQ(v, 5);

    // Values bind in placeholder order, and integers and strings can be mixed: 7 goes to
    // TIMERVALUE, the name to the WHERE clause.
    ASSERT_EQ(m_intf->doUpdate("UPDATE UCE_CALLP_TIMEOUT SET TIMERVALUE = ? WHERE TIMERNAME = ?", {7, "AnswerTimeout"}),
              0);
    ASSERT_EQ(m_intf->rollback(), 0);
    // v still holds 5 from the failed read, so 1000 shows both that the call wrote it and that the
    // rollback undid the 7.
    ASSERT_EQ(m_intf->getNumber("SELECT TIMERVALUE FROM UCE_CALLP_TIMEOUT", DB_COL_NUMBER, v, 0), 0);
    EXPECT_EQ(v, 1000);
    ASSERT_EQ(m_intf->doRemove("DELETE FROM UCE_CALLP_TIMEOUT"), 0);
    ASSERT_EQ(m_intf->commitLocal(), 0);
    ASSERT_EQ(m_intf->getCount("SELECT count(*) FROM UCE_CALLP_TIMEOUT", n, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m_intf->disconnect(), 0);
    // Releasing after a disconnect is still a success, not an error.
    EXPECT_EQ(m_intf->releaseConnection(), 0);
}

TEST_F(UceSvcDBIntfTest, RowsThroughACursorAndRawData)
{
    DBBulkDataDescriptor bulk;
    for (int i = 1; i <= 3; ++i)
        bulk.addRow({std::string("svc") + std::to_string(i), i});
    // One statement runs for the three rows in the descriptor; the 5 and 1 are literals shared by
    // all of them.
    ASSERT_EQ(m_intf->doBulkNonQuery("INSERT INTO E164_IP_DEST_T VALUES(?, ?, 5, 1)", bulk, 3), 0);
    ASSERT_EQ(m_intf->commit(), 0);
    const cDBEntryFormat f{DB_COL_INT32, 4};
    // Room for two rows, matching the row limit of 2 passed to the reads below; a higher limit
    // would need a larger array.
    int32_t ids[2] = {};
    int rows = 0;
    ASSERT_EQ(m_intf->getFirst("SELECT DEST_ID FROM E164_IP_DEST_T ORDER BY DEST_ID", &f, 1, 2, ids, rows), 0);
    EXPECT_EQ(rows, 2);
    // Continues the cursor opened by getFirst, so no statement is passed. With three rows and a
    // limit of two, the first fetch gives ids 1 and 2 and this one gives only 3, written again
    // from ids[0].
    ASSERT_EQ(m_intf->getNext(nullptr, &f, 1, 2, ids, rows), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(ids[0], 3);
    ASSERT_EQ(m_intf->get("SELECT DEST_ID FROM E164_IP_DEST_T WHERE DEST_NAME = ?", &f, 1, 2, ids, rows, 0, {"svc2"}),
              0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(ids[0], 2);

    ASSERT_EQ(m_intf->doInsert("CREATE TABLE raw_t(k TEXT, v BLOB)"), 0);
    // The key binds to the first placeholder and the raw bytes to the last one, as the lookup by k
    // below confirms. The length 3 leaves out the terminating zero.
    ASSERT_EQ(m_intf->doInsertUpdateLongRawData("INSERT INTO raw_t VALUES(?, ?)", "abc", 3, {"k"}), 0);
    ASSERT_EQ(m_intf->commit(), 0);
    char buf[8] = {};
    int len = 0, found = 0;
    ASSERT_EQ(m_intf->getLongRawDataLocal("SELECT v FROM raw_t WHERE k = ?", buf, sizeof(buf), len, found, {"k"}), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(len, 3);

    // A descriptor the layer refuses gives its error number.
    const cDBEntryFormat bad{DB_COL_INT32, 3};
    EXPECT_EQ(m_intf->get("SELECT 1", &bad, 1, 1, ids, rows, 0), DBSQLLAYER_BAD_DESCRIPTOR);
}

TEST_F(UceSvcDBIntfTest, ConnectionDownIsRetriedOnceOtherErrorsAreReturned)
{
    SolidODBCDatabase* db = m_intf->getWibDatabase();
    ASSERT_NE(db, nullptr);
    int n = 0;
    // Error 4 twice (and one more waiting): two attempts, then 3; the third
    // fault is still there for the next call.
    db->injectFailures(DBSQLLAYER_CONNECTION_DOWN, 3);
    // A count whose retry also fails reports 3, not the connection error itself.
    EXPECT_EQ(m_intf->getCount("SELECT count(*) FROM E164_IP_DEST_T", n, 0), 3);
    // Commit is not retried: the one remaining fault comes back under its own number. A retry
    // would have used it up and returned 0.
    EXPECT_EQ(m_intf->commit(), DBSQLLAYER_CONNECTION_DOWN);
    EXPECT_EQ(m_intf->commit(), 0);
    // Error 5 once: the retry succeeds.
    db->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
    EXPECT_EQ(m_intf->doInsert("INSERT INTO E164_IP_DEST_T VALUES('a', 1, 5, 1)"), 0);
    // Error 7: returned after one attempt; the second fault is left.
    db->injectFailures(DBSQLLAYER_EXECUTION, 2);
    EXPECT_EQ(m_intf->getCount("SELECT count(*) FROM E164_IP_DEST_T", n, 0), DBSQLLAYER_EXECUTION);
    // Takes the second planted fault, so the insert of 'a' is only undone by the next rollback.
    EXPECT_EQ(m_intf->rollback(), DBSQLLAYER_EXECUTION);
    EXPECT_EQ(m_intf->rollback(), 0);
    // A refused statement is 3.
    EXPECT_EQ(m_intf->doInsert("INSERT INTO UCE_CALLP_TIMEOUT VALUES('x', 1)"), 0);
    // Repeats the timer name 'x' with another value, which the table refuses; the rollback then
    // removes the first row too.
    EXPECT_EQ(m_intf->doInsert("INSERT INTO UCE_CALLP_TIMEOUT VALUES('x', 2)"), 3);
    EXPECT_EQ(m_intf->rollback(), 0);
}

TEST_F(UceSvcDBIntfTest, WithoutADatabaseEveryOperationGivesThree)
{
    m_intf.reset();
    vyttest::writeFile(m_dir + "/plain", "x");
    // The parent of this path is a regular file, so no database can be opened or created there.
    DAL::dalSetDbPath(m_dir + "/plain/node.db");
    cUceSvcDBIntf intf(SWM_UCE);
    EXPECT_EQ(intf.getWibDatabase(), nullptr);
    EXPECT_EQ(intf.connect(), 3);
    EXPECT_EQ(intf.accessConnection(), 3);
    int n = 0;
    EXPECT_EQ(intf.getCount("SELECT 1", n, 0), 3);
    EXPECT_EQ(intf.doInsert("SELECT 1"), 3);
    EXPECT_EQ(intf.commit(), 3);
    EXPECT_EQ(intf.rollbackLocal(), 3);
    intf.setReadWriteTimeout(SWM_UCE, 5);   // nothing held: nothing happens
    // With nothing connected, disconnect still succeeds, unlike the operations above.
    EXPECT_EQ(intf.disconnect(), 0);
}

TEST_F(UceSvcDBIntfTest, TimeoutsGoToTheHeldDatabase)
{
    // One call sets both the read/write and the query timeout, here to 9.
    m_intf->setReadWriteTimeout(SWM_UCE, 9);
    EXPECT_EQ(m_intf->getWibDatabase()->readWriteTimeout(), 9);
    EXPECT_EQ(m_intf->getWibDatabase()->queryTimeout(), 9);
}

TEST_F(UceSvcDBIntfTest, TheProcessInstanceIsBuiltOnceAndPublished)
{
    cUceSvcDBIntf& first = uceInitDbIntf();
    EXPECT_EQ(uceDBIntf, &first);
    EXPECT_EQ(&uceInitDbIntf(), &first);
    EXPECT_EQ(first.connect(), 0);
    // The published pointer is global to the process, so it is cleared rather than left set for
    // later tests.
    uceDBIntf = nullptr;
}

// The process instance registers the interface's trace facility, so its
// failure lines reach the trace file; each names the operation's trace name
// with its own separator.
TEST_F(UceSvcDBIntfTest, TheProcessInstanceTracesFailuresInItsFacility)
{
    ::setenv("VYT_LOG_DIR", m_dir.c_str(), 1);
    ASSERT_EQ(OpRttInit(-1, "usdbitrace"), 0);
    OpRttReopen();
    cUceSvcDBIntf& intf = uceInitDbIntf();
    ASSERT_GE(cUSDBI_Rtt::rttTraceId, 0);
    OpRttSetFacilityMask(cUSDBI_Rtt::rttTraceId, cUSDBI_Rtt::USDBI_ERROR);
    // Reads the whole trace file afresh on each call, so lines written since the last call are
    // included.
    const auto traced = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // One operation to fail: a label for the test output, the call itself, and the start of the
    // trace line it must leave.
    struct sCase
    {
        const char* what;
        std::function<int()> run;
        const char* line;
    };
    // The lambdas below capture these by reference, so they must outlive the table of cases.
    int n = 0;
    cDBEntryFormat format{DB_COL_INT32, 4};
    int32_t value = 0;
    const sCase cases[] = {
        {"count", [&] { return intf.getCount("SELECT count(*) FROM UCE_CALLP_TIMEOUT", n, 0); },
         "UCESVCDBINT:: DB Exception: error(getCount) 7: "},
        {"local count", [&] { return intf.getCountLocal("SELECT count(*) FROM UCE_CALLP_TIMEOUT", n); },
         "UCESVCDBINT:: DB Exception: error(getCount) 7: "},
        {"rows", [&] { return intf.get("SELECT 1", &format, 1, 1, &value, n, 0); },
         "UCESVCDBINT:: DB Exception: error(get) 7, "},
    };
    for (const sCase& c : cases)
    {
        // The search starts at the old end of the file. The first two cases expect identical text,
        // so without this offset the second would pass on the line left by the first.
        const std::size_t before = traced().size();
        // The database object of this test's store, as each operation fetches it.
        ASSERT_EQ(intf.connect(), 0);
        ASSERT_NE(intf.getWibDatabase(), nullptr);
        // Planted after connect(), so that the operation under test meets the fault. Error 7 is
        // not retried, so one fault is enough and none is left for the next case.
        intf.getWibDatabase()->injectFailures(DBSQLLAYER_EXECUTION, 1);
        EXPECT_EQ(c.run(), DBSQLLAYER_EXECUTION) << c.what;
        EXPECT_NE(traced().find(c.line, before), std::string::npos) << c.what;
    }
    // The mask belongs to the process-wide facility, so it is put back to zero for the tests that
    // follow.
    OpRttSetFacilityMask(cUSDBI_Rtt::rttTraceId, 0);
    uceDBIntf = nullptr;
}
