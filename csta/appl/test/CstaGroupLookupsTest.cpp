// Business-group and pickup-group look-ups, the flash-transfer sequence and
// the context-id buffer.
#include "CpuSubscriberAuth.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SsalCpuRingList.h"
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
