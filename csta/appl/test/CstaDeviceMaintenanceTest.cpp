// Registration changes of devices reported to the monitoring applications,
// through the platform messaging of a temporary node: this test process
// plays the transport process of the monitoring application's connection.
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTtud.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "SdalSvcData.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr const char* SELF = "ctimainttest";
constexpr int32_t APP = 5;

class CstaDeviceMaintenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("ctigate_maint");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", SELF, 1);
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/config") << "";
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir + "/stores");
        ::mkdir((m_dir + "/stores").c_str(), 0700);
        DAL::dalSetDbPath(m_dir + "/node.db");
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(11);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        CstaMonitorRecord::detachStore();
        CstaMonitorRecord::setInstance(11);
        ASSERT_EQ(CstaMonitorRecord::rebuildMappingObjects(), 0);
        CstaConnectionRecord r;
        r.m_connHandle = APP;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.7");
        r.m_remoteAddr.port = 40000;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        CstaMonitorRecord m("11M");
        std::strcpy(m.m_deviceDN, "2001");
        m.m_connHandle = APP;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
        drain();
    }
    void TearDown() override
    {
        CstaMonitorRecord::detachStore();
        cCstaCallContext::detachStore();
        CstaConnectionRecord::detachStore();
        SetCstaReplicationSink(nullptr);
        CleanupCstaRules();
        VytComUnregister();
    }
    // The texts that reached the application's transport.
    static std::vector<std::string> drain()
    {
        std::vector<std::string> got;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return got;
            const std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            std::free(m.data);
            if (m.type != SRS_TTUD_OUT_MSG)
                continue;
            ttudMessageOut_t head;
            std::memcpy(&head, body.data(), sizeof head);
            got.push_back(body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length)));
        }
    }
    static int tag(const char* name) { return GetCSTATags().GetIdFromString(name); }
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
    std::string m_dir;
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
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
