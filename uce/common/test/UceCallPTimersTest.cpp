// Call-processing timer values: the table's rows replace the built-in
// durations by the replacement rule; missing rows and a missing database keep
// the defaults; names are bound, never pasted into the statement.
#include "DalDb.h"
#include "UceCallPTimers.h"
#include "UceCtxTimerData.h"
#include "UceSvcDBIntf.h"
#include "UceTestNodeDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Checks how UceCallPTimers loads call-processing timers from the database into process-wide
// variables. The fixture opens a database interface inside a temporary node directory and
// publishes it through uceDBIntf, where the reader finds it. Tests store rows with row(), let
// readAll() apply them, then compare the global timers. Because those globals outlive a test, they
// are copied before it and written back after it.
class UceCallPTimersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < UCE_CALLP_TIMER_COUNT; ++i)
            m_saved[i] = *uceCallPTimerByIndex(i);
        m_intf = std::make_unique<cUceSvcDBIntf>(SWM_UCE);
        uceDBIntf = m_intf.get();
    }
    void TearDown() override
    {
        for (int i = 0; i < UCE_CALLP_TIMER_COUNT; ++i)
            *uceCallPTimerByIndex(i) = m_saved[i];
        // The global pointer is cleared before its object is destroyed, so it never points at a
        // dead interface.
        uceDBIntf = nullptr;
        m_intf.reset();
    }
    void row(const char* name, int value)
    {
        ASSERT_EQ(m_intf->doInsert("INSERT OR REPLACE INTO UCE_CALLP_TIMEOUT VALUES(?, ?)", {name, value}), 0);
        ASSERT_EQ(m_intf->commit(), 0);
    }

    int32_t m_saved[UCE_CALLP_TIMER_COUNT] = {};
    cUceTestNodeDir m_node{"ucecallp_"};
    std::unique_ptr<cUceSvcDBIntf> m_intf;
};
} // namespace

TEST_F(UceCallPTimersTest, TableOrderNamesAndDefaults)
{
    EXPECT_STREQ(uceCallPTimerName(0), "AuthRequestTimeout");
    EXPECT_STREQ(uceCallPTimerName(8), "IntermediateCdrTimeout");
    EXPECT_STREQ(uceCallPTimerName(11), "CallCleanupTimeout");
    EXPECT_EQ(uceCallPTimerName(12), nullptr);
    EXPECT_EQ(uceCallPTimerByIndex(-1), nullptr);
    // Addresses are compared, which proves that the index reaches the live variable and not a
    // copy.
    EXPECT_EQ(uceCallPTimerByIndex(10), &UceAnswerTMO);
    EXPECT_EQ(UceAnswerTMO, 300000);
    EXPECT_EQ(UceCallCleanupTMO, 120000);
    UceCallPTimers reader;
    EXPECT_STREQ(reader.getTableName(), "Uce_CallP_Timeout");
}

TEST_F(UceCallPTimersTest, RowsReplaceDefaultsByTheRule)
{
    row("AnswerTimeout", 0);
    row("ReleaseTimeout", -5);
    row("SetupAckTimeout", 7000);
    row("IntermediateCdrTimeout", 0);
    UceCallPTimers reader;
    ASSERT_TRUE(reader.openConnection());
    EXPECT_EQ(reader.getTimerValue("SetupAckTimeout"), 7000);
    EXPECT_EQ(reader.getTimerValue("CallCleanupTimeout"), 0);   // no row
    EXPECT_EQ(reader.getTimerValue(nullptr), 0);
    reader.readAll();
    EXPECT_TRUE(reader.closeConnection());
    EXPECT_EQ(UceAnswerTMO, 300000);        // 0 refused
    EXPECT_EQ(UceRelTMO, 20000);            // negative refused
    EXPECT_EQ(UceSetupAckTMO, 7000);
    EXPECT_EQ(UceStableCallCDRTMO, 0);      // 0 accepted for this one
    EXPECT_EQ(UceCallCleanupTMO, 120000);   // no row
}

TEST_F(UceCallPTimersTest, MissingRowLeavesTheIntermediateCdrTimeout)
{
    UceCallPTimers reader;
    reader.readAll();
    // getTimerValue() answers 0 for a missing row, yet a stored 0 is valid for this timer. Loading
    // therefore has to tell the two apart: no row keeps 1800000, a row with 0 gives 0.
    EXPECT_EQ(UceStableCallCDRTMO, 1800000);
}

TEST_F(UceCallPTimersTest, NamesAreValuesNotStatementText)
{
    row("AnswerTimeout", 1234);
    UceCallPTimers reader;
    // Pasted between quotes, this text would turn into a condition matching the AnswerTimeout row
    // and yield 1234. Getting 0 shows that it was compared as one whole name.
    EXPECT_EQ(reader.getTimerValue("x' OR TIMERNAME='AnswerTimeout"), 0);
    EXPECT_EQ(reader.getTimerValue("AnswerTimeout"), 1234);
}

TEST_F(UceCallPTimersTest, WithoutADatabaseDefaultsStay)
{
    uceDBIntf = nullptr;
    UceCallPTimers reader;
    EXPECT_EQ(reader.getTimerValue("AnswerTimeout"), 0);
    reader.readAll();
    EXPECT_FALSE(reader.closeConnection());
    EXPECT_EQ(UceAnswerTMO, 300000);
}
