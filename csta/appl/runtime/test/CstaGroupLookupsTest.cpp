// Business-group and pickup-group look-ups, the flash-transfer sequence and
// the context-id buffer.
#include "CpuSubscriberAuth.h"
#include "CstaCache.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalCpuRingList.h"
#include "SsalOneNumberSvc.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace csta_group_lookups_test
{
class CstaGroupLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("csta_groups");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        configure("");
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    static void subscriber(int index, const char* dn, const char* bg)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, bg);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    std::string m_dir;
};

TEST_F(CstaGroupLookups, BusinessAndPickupGroups)
{
    subscriber(1, "4100", "12");
    subscriber(2, "4200", "0");
    subscriber(3, "4300", " +7x");
    EXPECT_EQ(getBGid("4100"), 12);
    EXPECT_EQ(getBGid("4200"), -1); // a record without a group reads "0"
    EXPECT_EQ(getBGid("4300"), 7);  // blanks and a sign, digits up to the first other character
    EXPECT_EQ(getBGid("4999"), -1);
    EXPECT_EQ(getBGid(nullptr), -1);

    ASSERT_EQ(CPU::cpuSeedSubscriber("4100", 12, 3, "77"), 0);
    ASSERT_EQ(CPU::cpuSeedSubscriber("4200", 12, 0, ""), 0);
    EXPECT_EQ(getCpuId("4100"), 3);
    EXPECT_EQ(getCpuId("4200"), 0); // in no pickup group
    EXPECT_EQ(getCpuId("4999"), 0);
}

TEST_F(CstaGroupLookups, RingingListCalls)
{
    EXPECT_EQ(ringingListGetCalls(3, 12), 0);
    SSAL::sCpuRingList call;
    call.m_bgId = 12;
    call.m_cpuId = 3;
    for (unsigned char c : {1, 2})
    {
        call.m_contextName[0] = c;
        ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListAddCall(call), 0);
    }
    EXPECT_EQ(ringingListGetCalls(3, 12), 2);
    EXPECT_EQ(ringingListGetCalls(4, 12), 0);
    // A failed read also gives 0.
    DAL::dalSetDbPath(m_dir);
    EXPECT_EQ(ringingListGetCalls(3, 12), 0);
}

TEST_F(CstaGroupLookups, FlashTransferSequence)
{
    EXPECT_TRUE(GenerateDigitsForFlashTransfer("DDD"));
    EXPECT_FALSE(GenerateDigitsForFlashTransfer("DD"));
    EXPECT_FALSE(GenerateDigitsForFlashTransfer("DDDD"));
    EXPECT_FALSE(GenerateDigitsForFlashTransfer(nullptr));
    configure("wiB/CSTA/FlashTransferDigits = ABX\n");
    EXPECT_FALSE(GenerateDigitsForFlashTransfer("ABX")); // misconfigured: never a flash transfer
    configure("wiB/CSTA/FlashTransferDigits = AB\n");
    EXPECT_TRUE(GenerateDigitsForFlashTransfer("AB"));
}

TEST_F(CstaGroupLookups, WebRtcFlagOfTheMobileClientData)
{
    const struct
    {
        const char* dn;
        const char* stored;  // nullptr: no mobile-client data
        bool atc;
    } cases[] = {
        {"4100", "+4930111|0|1|5", true},
        {"4200", "+4930222|1|0|5", false},
        {"4300", "+4930333", false},  // the cellular device alone
        {"4400", nullptr, false},
        {"4500", "+4930555|1|7|5", false},  // unreadable data
    };
    for (const auto& c : cases)
    {
        if (c.stored != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, SDAL::SDAL_SVC_OND_ONS_NUMBER, c.stored), SDAL::SDAL_OK);
        }
    }
    for (const auto& c : cases)
        EXPECT_EQ(getIsATC(c.dn), c.atc) << c.dn;
    // Only the first 15 characters name the DN.
    ASSERT_EQ(SDAL::sdalSeedServiceData("123456789012345", SDAL::SDAL_SVC_OND_ONS_NUMBER, "x|0|1|0"), SDAL::SDAL_OK);
    EXPECT_TRUE(getIsATC("1234567890123456789"));
    EXPECT_FALSE(getIsATC(nullptr));
}

TEST_F(CstaGroupLookups, QueuedCallsOfAHuntGroup)
{
    subscriber(21, "5100", "12");
    subscriber(22, "5200", "12");
    ASSERT_EQ(MLHG::mlhgSetQueuedCalls(21, 2), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSetQueuedCalls(22, 0), MLHG::MLHG_OK);
    EXPECT_TRUE(mlhgHasQueuedCalls("5100"));
    EXPECT_FALSE(mlhgHasQueuedCalls("5200"));  // an empty queue
    EXPECT_FALSE(mlhgHasQueuedCalls("5999"));  // no subscriber record
    subscriber(23, "5300", "12");
    EXPECT_FALSE(mlhgHasQueuedCalls("5300"));  // no queue kept
    ASSERT_EQ(MLHG::mlhgSetQueuedCalls(21, 0), MLHG::MLHG_OK);
    EXPECT_FALSE(mlhgHasQueuedCalls("5100"));  // asked afresh every time
}

// Whether a number is a hunt group's pilot, as the main loop keeps it: a
// pilot without a subscriber entry is one too, the first answer stands
// within a message, a new group shows from the next message on; not kept,
// each question reads the table.
TEST_F(CstaGroupLookups, KeptHuntGroupAnswerFollowsTheTable)
{
    subscriber(1, "4100", "0");
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    auto& cache = CstaCacheSubscriberFlags::get_instance();
    cache.enable(true);
    EXPECT_TRUE(cache.huntGroupOf("7000"));
    EXPECT_FALSE(cache.huntGroupOf("4100"));
    EXPECT_FALSE(cache.huntGroupOf("7100"));
    EXPECT_FALSE(cache.huntGroupOf(nullptr));
    ASSERT_EQ(MLHG::mlhgSeedGroup("4100", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7100", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    EXPECT_FALSE(cache.huntGroupOf("4100")) << "within a message the first answer stands";
    EXPECT_FALSE(cache.huntGroupOf("7100"));
    cache.reset();
    EXPECT_TRUE(cache.huntGroupOf("4100")) << "the next message sees the new group";
    EXPECT_TRUE(cache.huntGroupOf("7100"));
    EXPECT_TRUE(cache.huntGroupOf("7000"));
    cache.enable(false);
    EXPECT_TRUE(cache.huntGroupOf("7100"));
    EXPECT_FALSE(cache.huntGroupOf("7200"));
}

TEST_F(CstaGroupLookups, OneNumberBindingRemoval)
{
    const auto bind = [](const char* ond, const char* ons) {
        SSAL::sOneNumberSvc rec;
        std::strcpy(rec.m_ond, ond);
        std::strcpy(rec.m_ons, ons);
        ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(rec), SSAL::SSAL_OK);
    };
    const auto bound = [](const char* ond) {
        SSAL::sOneNumberSvc rec;
        std::strcpy(rec.m_ond, ond);
        return SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(rec) == SSAL::SSAL_OK ? std::string(rec.m_ons)
                                                                                             : std::string();
    };
    bind("+15550101", "6100");
    bind("+15550102", "6200");
    // Empty or missing numbers leave the table alone.
    removeOndOnsSSALEntry("", "6100");
    removeOndOnsSSALEntry("+15550101", "");
    removeOndOnsSSALEntry(nullptr, "6100");
    removeOndOnsSSALEntry("+15550101", nullptr);
    EXPECT_EQ(bound("+15550101"), "6100");
    // A binding the OND has since made to another ONS stays.
    removeOndOnsSSALEntry("+15550102", "6100");
    EXPECT_EQ(bound("+15550102"), "6200");
    removeOndOnsSSALEntry("+15550101", "6100");
    EXPECT_EQ(bound("+15550101"), "");
    removeOndOnsSSALEntry("+15550101", "6100");  // gone already: only traced
    EXPECT_EQ(bound("+15550102"), "6200");
}

TEST(CstaContextText, OneBufferForEveryCall)
{
    unsigned char* first = stringToCtx("0102");
    EXPECT_EQ(first[0], 0x01);
    EXPECT_EQ(first[1], 0x02);
    unsigned char* second = stringToCtx("FF");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[1], 0x00);
}
} // namespace csta_group_lookups_test
