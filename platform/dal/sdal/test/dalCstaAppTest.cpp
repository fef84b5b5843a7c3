// CSTA application data: provisioned addresses, status updates, bound values.
#include "DalDb.h"
#include "DalAnswered.h"
#include "SdalCstaApp.h"
#include "SdalCstaAppOper.h"
#include "VytTestDirs.h"

#include <vector>

#include <gtest/gtest.h>


namespace
{
class DalCstaApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("dal_csta_app") + "/node.db");
    }
};
} // namespace

TEST_F(DalCstaApp, OnlySeededAddressesAreApplicationsAndTheirStatusIsKept)
{
    using namespace SDAL;
    ASSERT_EQ(sdalSeedCstaApp("127.0.0.1", 0, ""), SDAL_CSTA_OK);
    ASSERT_EQ(sdalSeedCstaApp("127.0.0.3", CSTA_APP_TYPE_EBG, "gw-7"), SDAL_CSTA_OK);
    cCstaAppData a;
    a.setCstaAppIpAddr("127.0.0.2");
    EXPECT_EQ(sdalCstaAppDataModifier::readCstaAppData(a), SDAL_CSTA_NO_SUCH_APP);
    a.setCstaAppIpAddr("127.0.0.1' OR '1'='1");
    EXPECT_EQ(sdalCstaAppDataModifier::readCstaAppData(a), SDAL_CSTA_NO_SUCH_APP);

    a.setCstaAppIpAddr("127.0.0.3");
    ASSERT_EQ(sdalCstaAppDataModifier::readCstaAppData(a), SDAL_CSTA_OK);
    EXPECT_EQ(a.getCstaAppType(), CSTA_APP_TYPE_EBG);
    EXPECT_EQ(a.getCstaAppEbgId(), "gw-7");
    EXPECT_FALSE(a.getCstaAppConnected());

    a.setCstaAppConnected(true);
    a.setCstaAppSecureConnection(true);
    a.setCstaAppConnStatus(2);
    ASSERT_EQ(sdalCstaAppDataModifier::updateCstaAppStatusData(a, UPD_CONNECTED | UPD_SECURE_CONNECTION, true),
              SDAL_CSTA_OK);
    cCstaAppData b;
    b.setCstaAppIpAddr("127.0.0.3");
    ASSERT_EQ(sdalCstaAppDataModifier::readCstaAppData(b), SDAL_CSTA_OK);
    EXPECT_TRUE(b.getCstaAppConnected());
    EXPECT_TRUE(b.getCstaAppSecureConnection());
    EXPECT_EQ(b.getCstaAppConnStatus(), 0);   // not selected by the bits

    cCstaAppData unknown;
    unknown.setCstaAppIpAddr("127.0.0.9");
    EXPECT_EQ(sdalCstaAppDataModifier::updateCstaAppStatusData(unknown, UPD_CONNECTED, true), SDAL_CSTA_NO_SUCH_APP);
    EXPECT_EQ(sdalSeedCstaApp("", 0, ""), SDAL_CSTA_BAD_ARGUMENT);
}

// The business groups an application may reach are asked at every MakeCall:
// a repeated look-up is answered from memory, a change is seen at once.
TEST_F(DalCstaApp, TheBusinessGroupListIsAnsweredFromMemoryUntilItChanges)
{
    using namespace SDAL;
    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.5", 7), SDAL_CSTA_OK);
    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.5", 3), SDAL_CSTA_OK);
    std::vector<int32_t> groups;
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.5", groups), SDAL_CSTA_OK);
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 7}));
    const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.5", groups), SDAL_CSTA_OK);
        EXPECT_EQ(groups, (std::vector<int32_t>{3, 7}));
    }
    EXPECT_EQ(DAL::dalAnsweredCounts().m_fromMemory - before.m_fromMemory, 3u);
    EXPECT_EQ(DAL::dalAnsweredCounts().m_fromFile, before.m_fromFile);

    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.5", 5), SDAL_CSTA_OK);
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.5", groups), SDAL_CSTA_OK);
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 5, 7}));
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.6", groups), SDAL_CSTA_OK);
    EXPECT_TRUE(groups.empty());
}
