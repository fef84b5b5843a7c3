// CSTA application data, on both engines: provisioned addresses, status
// updates, bound values, operational data and business-group access.
#include "DalAnswered.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "SdalCstaAppOper.h"
#include "dalNodeEngine.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>


namespace
{
class DalCstaApp : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(DalCstaApp);
} // namespace

TEST_P(DalCstaApp, OnlySeededAddressesAreApplicationsAndTheirStatusIsKept)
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

    // Seeded again, an application starts over: its status is the default.
    ASSERT_EQ(sdalSeedCstaApp("127.0.0.3", 0, "gw-8"), SDAL_CSTA_OK);
    cCstaAppData again;
    again.setCstaAppIpAddr("127.0.0.3");
    ASSERT_EQ(sdalCstaAppDataModifier::readCstaAppData(again), SDAL_CSTA_OK);
    EXPECT_EQ(again.getCstaAppEbgId(), "gw-8");
    EXPECT_FALSE(again.getCstaAppConnected());
    EXPECT_FALSE(again.getCstaAppSecureConnection());
}

// An application's operational data is read back as written, written again
// over itself; a business group granted twice is one grant.
TEST_P(DalCstaApp, OperationalDataAndGroupGrantsAreReplacedAndReadBack)
{
    using namespace SDAL;
    sCstaAppOperData data;
    EXPECT_EQ(sdalReadCstaAppOperData("127.0.0.7", data), SDAL_CSTA_NO_SUCH_APP);
    data.m_eid = "eid-1";
    data.m_npId = 3;
    data.m_bgIndex = 4;
    data.m_outsideAccessCode = "0";
    ASSERT_EQ(sdalSeedCstaAppOperData("127.0.0.7", data), SDAL_CSTA_OK);
    data.m_eid = "eid-2";
    data.m_outsideAccessCode = "9'; --";
    ASSERT_EQ(sdalSeedCstaAppOperData("127.0.0.7", data), SDAL_CSTA_OK);
    sCstaAppOperData read;
    ASSERT_EQ(sdalReadCstaAppOperData("127.0.0.7", read), SDAL_CSTA_OK);
    EXPECT_EQ(read.m_eid, "eid-2");
    EXPECT_EQ(read.m_npId, 3);
    EXPECT_EQ(read.m_bgIndex, 4);
    EXPECT_EQ(read.m_outsideAccessCode, "9'; --");

    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.7", 2), SDAL_CSTA_OK);
    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.7", 2), SDAL_CSTA_OK);
    std::vector<int32_t> groups;
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.7", groups), SDAL_CSTA_OK);
    EXPECT_EQ(groups, std::vector<int32_t>{2});
}

// Monitors of a device count: the device stays monitored until the last
// monitor stops; a routeing registration names the application that made it.
TEST_P(DalCstaApp, MonitorsCountAndRouteingNamesItsApplication)
{
    using namespace SDAL;
    cCstaAppData app;
    app.setCstaAppIpAddr("127.0.0.8");
    cActiveDevice device;
    device.setCstaDeviceId("2001");
    bool monitoring = true;
    ASSERT_EQ(sdalCstaAppDataModifier::isMonitoring("127.0.0.8", "2001", monitoring), SDAL_CSTA_OK);
    EXPECT_FALSE(monitoring);
    ASSERT_EQ(sdalCstaAppDataModifier::startMonitoring(app, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::startMonitoring(app, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::stopMonitoring(app, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::isMonitoring("127.0.0.8", "2001", monitoring), SDAL_CSTA_OK);
    EXPECT_TRUE(monitoring);
    ASSERT_EQ(sdalCstaAppDataModifier::stopMonitoring(app, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::isMonitoring("127.0.0.8", "2001", monitoring), SDAL_CSTA_OK);
    EXPECT_FALSE(monitoring);

    ASSERT_EQ(sdalCstaAppDataModifier::startRouteRegistration(app, device, false, false), SDAL_CSTA_OK);
    cCstaAppData other;
    other.setCstaAppIpAddr("127.0.0.9");
    ASSERT_EQ(sdalCstaAppDataModifier::startRouteRegistration(other, device, false, false), SDAL_CSTA_OK);
    std::string ip;
    ASSERT_EQ(sdalCstaAppDataModifier::routeingApplication("2001", ip), SDAL_CSTA_OK);
    EXPECT_EQ(ip, "127.0.0.9");
    // Only the application that routes the device withdraws it.
    ASSERT_EQ(sdalCstaAppDataModifier::stopRouteRegistration(app, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::routeingApplication("2001", ip), SDAL_CSTA_OK);
    EXPECT_EQ(ip, "127.0.0.9");
    ASSERT_EQ(sdalCstaAppDataModifier::stopRouteRegistration(other, device, false, false), SDAL_CSTA_OK);
    ASSERT_EQ(sdalCstaAppDataModifier::routeingApplication("2001", ip), SDAL_CSTA_OK);
    EXPECT_EQ(ip, "");
}

// The business groups an application may reach are asked at every MakeCall:
// a repeated look-up is answered from memory, a change is seen at once.
TEST_P(DalCstaApp, TheBusinessGroupListIsAnsweredFromMemoryUntilItChanges)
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
    // A server is asked each time (nothing of it is kept yet).
    if (GetParam() == DAL::eDalEngine::SQLITE)
    {
        EXPECT_EQ(DAL::dalAnsweredCounts().m_fromMemory - before.m_fromMemory, 3u);
        EXPECT_EQ(DAL::dalAnsweredCounts().m_fromFile, before.m_fromFile);
    }

    ASSERT_EQ(sdalSeedCstaAppBgAccess("127.0.0.5", 5), SDAL_CSTA_OK);
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.5", groups), SDAL_CSTA_OK);
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 5, 7}));
    ASSERT_EQ(sdalReadCstaAppBgAccess("127.0.0.6", groups), SDAL_CSTA_OK);
    EXPECT_TRUE(groups.empty());
}

namespace
{
// cstaappseed run as the installer runs it, on the test's database.
int runSeedTool(const std::vector<const char*>& args)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (!DAL::dalDbPath().empty())
            ::setenv("DAL_DB_FILE", DAL::dalDbPath().c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(CSTAAPPSEED_PROGRAM)};
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        ::execv(CSTAAPPSEED_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool sipUriOf(const char* ip)
{
    SDAL::cCstaAppData a;
    a.setCstaAppIpAddr(ip);
    EXPECT_EQ(SDAL::sdalCstaAppDataModifier::readCstaAppData(a), SDAL::SDAL_CSTA_OK) << ip;
    return a.getCstaEnableSipUri();
}
} // namespace

// Whether an application expects SIP URIs is part of its provisioned
// record: off unless provisioned, written by the seeding tool when it is
// told, kept when the tool is run again without it.
TEST_P(DalCstaApp, TheSipUriSettingIsProvisionedWithTheApplication)
{
    using namespace SDAL;
    ASSERT_EQ(sdalSeedCstaApp("127.0.0.4", 0, ""), SDAL_CSTA_OK);
    EXPECT_FALSE(sipUriOf("127.0.0.4"));
    ASSERT_EQ(sdalSeedCstaAppSipUri("127.0.0.4", true), SDAL_CSTA_OK);
    EXPECT_TRUE(sipUriOf("127.0.0.4"));
    ASSERT_EQ(sdalSeedCstaAppSipUri("127.0.0.4", false), SDAL_CSTA_OK);
    EXPECT_FALSE(sipUriOf("127.0.0.4"));
    EXPECT_EQ(sdalSeedCstaAppSipUri("", true), SDAL_CSTA_BAD_ARGUMENT);

    ASSERT_EQ(runSeedTool({"--sip-uri", "on", "127.0.0.5"}), 0);
    EXPECT_TRUE(sipUriOf("127.0.0.5"));
    ASSERT_EQ(runSeedTool({"127.0.0.5", "0"}), 0);
    EXPECT_TRUE(sipUriOf("127.0.0.5")) << "kept when not given";
    ASSERT_EQ(runSeedTool({"--sip-uri", "off", "127.0.0.5"}), 0);
    EXPECT_FALSE(sipUriOf("127.0.0.5"));
    EXPECT_EQ(runSeedTool({"--sip-uri", "maybe", "127.0.0.5"}), 2);
    EXPECT_EQ(runSeedTool({"--sip-uri", "on"}), 2);
    EXPECT_EQ(runSeedTool({"--sip-uri", "on", "not-an-address"}), 2);
}
