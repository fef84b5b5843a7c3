// Hot-desking records: read on every call, so answered from memory while
// the file is unchanged; a session change is seen by the next read.
#include "DalAnswered.h"
#include "DalDb.h"
#include "SdalHotDesk.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace
{
class DalHotDesk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = vyttest::makeTempDirForProcess("dal_hotdesk") + "/node.db";
        DAL::dalSetDbPath(m_path);
        ASSERT_EQ(SDAL::sdalSeedHotDesk("2001", SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk("2101", SDAL::SDAL_SVC_HDR, "7", "12"), SDAL::SDAL_OK);
    }

    // The home record of dn: its read's result, the active flag and partner.
    static int home(const char* dn, bool& active, std::string& partner)
    {
        SDAL::sHdhSvcData rec;
        std::strncpy(rec.m_hdr.m_dn, dn, sizeof rec.m_hdr.m_dn - 1);
        const int rc = SDAL::sdalReadHdhData(rec);
        active = rec.m_active != 0;
        partner = rec.m_partner;
        return rc;
    }

    std::string m_path;
};
} // namespace

TEST_F(DalHotDesk, RepeatedReadsComeFromMemoryAndASessionChangeIsSeenAtOnce)
{
    bool active = true;
    std::string partner;
    ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
    EXPECT_FALSE(active);
    ASSERT_EQ(home("2999", active, partner), SDAL::SDAL_NOT_FOUND);

    const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
        EXPECT_FALSE(active);
        EXPECT_EQ(home("2999", active, partner), SDAL::SDAL_NOT_FOUND) << "a number without a record is answered too";
    }
    const DAL::sDalAnsweredCounts after = DAL::dalAnsweredCounts();
    EXPECT_EQ(after.m_fromMemory - before.m_fromMemory, 6u);
    EXPECT_EQ(after.m_fromFile, before.m_fromFile);

    // Log-on and log-off by this process: the next read has them.
    ASSERT_EQ(SDAL::sdalSetHdSession("2001", SDAL::SDAL_SVC_HDH, true, "2101"), SDAL::SDAL_OK);
    ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
    EXPECT_TRUE(active);
    EXPECT_EQ(partner, "2101");
    SDAL::sHdrSvcData remote;
    std::strcpy(remote.m_hdr.m_dn, "2101");
    ASSERT_EQ(SDAL::sdalSetHdSession("2101", SDAL::SDAL_SVC_HDR, true, "2001"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalReadHdrData(remote), SDAL::SDAL_OK);
    EXPECT_EQ(remote.m_active, 1);
    EXPECT_STREQ(remote.m_partner, "2001");
    EXPECT_STREQ(remote.m_rateArea, "7");
    EXPECT_STREQ(remote.m_classOfService, "12");
    ASSERT_EQ(SDAL::sdalSetHdSession("2001", SDAL::SDAL_SVC_HDH, false, ""), SDAL::SDAL_OK);
    ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
    EXPECT_FALSE(active);
    EXPECT_EQ(partner, "");
}

TEST_F(DalHotDesk, ALogOnWrittenByAnotherProcessIsSeenSoon)
{
    bool active = true;
    std::string partner;
    ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
    ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
    ASSERT_FALSE(active);
    ASSERT_TRUE(daltest::writeFromOtherProcess(
        m_path, "UPDATE sdal_hotdesk SET active = 1, partner = '2101' WHERE dn = '2001' AND service_number = 155"));
    // Seen within a millisecond; the bound is generous for a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until)
    {
        ASSERT_EQ(home("2001", active, partner), SDAL::SDAL_OK);
        if (active)
            break;
        std::this_thread::yield();
    }
    EXPECT_TRUE(active);
    EXPECT_EQ(partner, "2101");
}
