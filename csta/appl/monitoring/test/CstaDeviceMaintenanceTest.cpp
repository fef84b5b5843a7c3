// Registration changes of devices reported to the monitoring applications,
// through the platform messaging of a temporary node.
#include "CstaMonitor.h"
#include "CtigateServiceFixture.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class CstaDeviceMaintenance : public cCtigateServiceFixture
{
protected:
    CstaDeviceMaintenance() : cCtigateServiceFixture("ctimainttest") {}

    static std::string context(const char* dn, const char* contact, uint16_t port, int n)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "A1A1A1A1A1A1A1A1A1A1A1A1A1A1%04d", n);
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "00112233445566778899AABBCCDD%04d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        c.m_flags = CCFLAG_ESTABLISHED;
        c.m_connectionState = CSTA_CONNECTED;
        std::snprintf(c.m_contactIPAddress, sizeof c.m_contactIPAddress, "%s", contact);
        c.m_contactPort = port;
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }
};
} // namespace

// A plain device without one-number service: its registration changes are
// reported as they are; a de-registration with no contact left clears no
// call here.
TEST_F(CstaDeviceMaintenance, APlainDeviceIsReportedBackInAndOutOfService)
{
    const std::string call = context("2001", "10.0.0.1", 5060, 1);
    CstaMonitor::SendDeviceMaintenanceEvent(tag("BackInServiceEvent"), "2001", true, "");
    std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<BackInServiceEvent")) << got[0];
    EXPECT_TRUE(has(got[0], "<monitorCrossRefID>11M</monitorCrossRefID>")) << got[0];
    EXPECT_TRUE(has(got[0], "2001")) << got[0];

    CstaMonitor::SendDeviceMaintenanceEvent(tag("OutOfServiceEvent"), "2001", true, "");
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<OutOfServiceEvent")) << got[0];
    cCstaCallContext left;
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(call.c_str(), left), 0);

    CstaMonitor::SendDeviceMaintenanceEvent(tag("HeldEvent"), "2001", true, "");
    EXPECT_TRUE(drain().empty()) << "another tag sends nothing";
}

// A mobile client registering while its one-number endpoint is not
// registered is reported for the one-number DN.
TEST_F(CstaDeviceMaintenance, AMobileClientIsReportedForItsOneNumber)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2101", SDAL::SDAL_SVC_OND_ONS_NUMBER, "2001"), SDAL::SDAL_OK);
    CstaMonitor::SendDeviceMaintenanceEvent(tag("BackInServiceEvent"), "2101", true, "");
    const std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u) << "the monitor of the one-number DN gets it";
    EXPECT_TRUE(has(got[0], "<BackInServiceEvent")) << got[0];
}

// A desk device whose one-number mobile client is in service stays in
// service through it: no maintenance event reaches the application (only
// CSTA-over-SIP monitors get the capabilities change).
TEST_F(CstaDeviceMaintenance, ADeskDeviceWhoseMobileClientServesGetsNoMaintenanceEvent)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 162, SDAL::SDAL_SVC_ONS_DESK_DEVICE), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2201"), SDAL::SDAL_OK);
    EXPECT_FALSE(CstaMonitor::send_BIS_OOS_event(tag("BackInServiceEvent"), "2001", false));
    EXPECT_FALSE(CstaMonitor::send_BIS_OOS_event(tag("OutOfServiceEvent"), "2001", false));
    CstaMonitor::SendDeviceMaintenanceEvent(tag("BackInServiceEvent"), "2001", true, "");
    CstaMonitor::SendDeviceMaintenanceEvent(tag("OutOfServiceEvent"), "2001", true, "");
    EXPECT_TRUE(drain().empty());
}

// A call ended because its device went out of service: the context goes
// first, then the application hears ConnectionCleared "maintenance".
TEST_F(CstaDeviceMaintenance, ACallOfADepartedDeviceEndsWithMaintenance)
{
    const std::string call = context("2001", "10.0.0.1", 5060, 7);
    cCstaCallContext c;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(call.c_str(), c), 0);
    CstaMonitor::SendClearConnectionEventForOOS("2001", c);
    const std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<ConnectionClearedEvent")) << got[0];
    EXPECT_TRUE(has(got[0], "<callID>00112233445566778899AABBCCDD0007</callID>")) << got[0];
    EXPECT_TRUE(has(got[0], "<localConnectionInfo>null</localConnectionInfo>")) << got[0];
    EXPECT_TRUE(has(got[0], "<cause>maintenance</cause>")) << got[0];
    EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(call.c_str(), c), 0);
}
