// The connection record store: keys, look-ups, handles, ids, restart.
#include "CstaCache.h"
#include "CstaConnectionRecord.h"
#include "CstaMsgTypes.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
CstaConnectionRecord record(int32_t handle, const char* remote, uint16_t port, eCstaConnectionType type = CONN_TYPE_TTUD)
{
    CstaConnectionRecord r;
    r.m_connHandle = handle;
    r.m_connType = type;
    r.m_remoteAddr.ip.setIPAddress(remote);
    r.m_remoteAddr.port = port;
    r.m_localAddr.ip.setIPAddress("127.0.0.1");
    r.m_localAddr.port = 1040;
    return r;
}

class CstaConnections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_conn");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) { sent.push_back(c.objectId * 1000 + c.methodId); });
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        CstaConnectionRecord::detachStore();
    }
    std::vector<int> sent;
};
} // namespace

TEST_F(CstaConnections, PutGetDeleteAndReplicateOnlyWhatChanged)
{
    CstaConnectionRecord r = record(7, "127.0.0.5", 40000);
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    EXPECT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 4);
    int count = 0;
    CstaConnectionRecord::countCstaConnectionRecordsInMemory(count);
    EXPECT_EQ(count, 1);

    CstaConnectionRecord got;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(7, got), 0);
    EXPECT_STREQ(got.m_remoteAddrText, "127.0.0.5");
    EXPECT_STREQ(got.m_localAddrText, "127.0.0.1");
    EXPECT_STREQ(got.m_ttudProc, "ttudProc1");

    ASSERT_EQ(CstaConnectionRecord::setTTUDProc(7, "ttudProcWithAVeryLongName"), 0);
    char alias[16];
    ASSERT_EQ(CstaConnectionRecord::getTTUDProc(7, alias), 0);
    EXPECT_STREQ(alias, "ttudProcWithAVe");
    EXPECT_EQ(CstaConnectionRecord::setTTUDProc(8, "x"), 1);

    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemory(7), 0);
    EXPECT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemory(7), 1);
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(7, got), 1);
    EXPECT_EQ(sent, (std::vector<int>{2010, 2084, 2011}));
}

TEST_F(CstaConnections, SipHandleYieldsTheBuiltInRecord)
{
    CstaConnectionRecord got;
    got.m_retryCount = 42;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(CstaConnectionRecord::SIP_HANDLE, got), 0);
    EXPECT_EQ(got.m_connType, CONN_TYPE_SIP);
    EXPECT_STREQ(got.m_sysStatRegId, "SIPss");
    EXPECT_STREQ(got.m_ttudProc, "uagate");
    EXPECT_TRUE(got.m_remoteAddr.ip.isZero());
    EXPECT_EQ(got.m_retryCount, 42);
    const char *remote = nullptr, *local = nullptr;
    unsigned short rp = 0, lp = 0;
    ASSERT_EQ(CstaConnectionRecord::getStrAddresses(-1, remote, rp, local, lp), 0);
    EXPECT_STREQ(remote, "0.0.0.0");
    EXPECT_EQ(rp, 5060);
    EXPECT_EQ(lp, 5060);
}

TEST_F(CstaConnections, AddressLookUpsFindSoapClientsUntilCleared)
{
    CstaConnectionRecord soap = record(-2, "127.0.0.9", 5000, CONN_TYPE_SOAP);
    CstaConnectionRecord tcp = record(3, "127.0.0.9", 6000);
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(soap), 0);
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(tcp), 0);
    sockAddr_t probe = record(0, "127.0.0.9", 1).m_remoteAddr;
    CstaConnectionRecord got;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(got, &probe, CONN_TYPE_SOAP, false), 0);
    EXPECT_EQ(got.m_connHandle, -2);
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(got, &probe, CONN_TYPE_SOAP, true), 1);
    probe.port = 6000;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(got, &probe, CONN_TYPE_TTUD, true), 0);
    EXPECT_EQ(got.m_connHandle, 3);
    ASSERT_EQ(CstaConnectionRecord::clearIPConnections(-2), 0);
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(got, &probe, CONN_TYPE_SOAP, false), 1);

    ASSERT_EQ(CstaConnectionRecord::SetConnectionFlag(3, CSTA_CONN_FLAG_DISPPROC_MONITORS), 0);
    int32_t h = 0;
    ASSERT_TRUE(CstaConnectionRecord::FindConnectionWithFlag(CSTA_CONN_FLAG_DISPPROC_MONITORS, h));
    EXPECT_EQ(h, 3);
    // A record is found when its flags share any of the bits asked for.
    ASSERT_EQ(CstaConnectionRecord::SetConnectionFlag(-2, CSTA_CONN_FLAG_CLEANUP), 0);
    ASSERT_TRUE(CstaConnectionRecord::FindConnectionWithFlag(CSTA_CONN_FLAG_CLEANUP | CSTA_CONN_FLAG_DISPPROC_MONITORS, h));
    EXPECT_EQ(h, -2);
}

TEST_F(CstaConnections, SoapAndDisconnectHandlesAndRegistrationIds)
{
    for (int32_t h = -2; h >= -257; --h)
    {
        CstaConnectionRecord r = record(h, "127.0.0.2", 1, CONN_TYPE_SOAP);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    int32_t h = 0;
    EXPECT_FALSE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    EXPECT_EQ(h, -258);
    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(-5), 0);
    ASSERT_TRUE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    EXPECT_EQ(h, -5);
    // A handle whose clean-up is pending is not handed out, its record gone
    // or not, until the last clean-up of it ends.
    CstaConnectionRecord::holdHandleForCleanup(-5);
    CstaConnectionRecord::holdHandleForCleanup(-5);
    EXPECT_FALSE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    CstaConnectionRecord::releaseHandleAfterCleanup(-5);
    EXPECT_FALSE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    CstaConnectionRecord::releaseHandleAfterCleanup(-5);
    ASSERT_TRUE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    EXPECT_EQ(h, -5);
    CstaConnectionRecord::releaseHandleAfterCleanup(-5);   // not held: no effect
    ASSERT_TRUE(CstaConnectionRecord::getNextSOAPConnectionHandle(h));
    EXPECT_EQ(h, -5);

    EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), -258);
    EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), -259);
    CstaConnectionRecord::updateDisconnectHandle(5);
    EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), -260);
    CstaConnectionRecord::updateDisconnectHandle(-300);
    EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), -301);
    CstaConnectionRecord::updateDisconnectHandle(CstaConnectionRecord::LAST_DISCONNECT_HANDLE);
    EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), -258);
    // Handles below the range (from a damaged store file or the partner) leave
    // the sequence where it was.
    int32_t next = -259;
    for (int32_t outside : {INT32_MIN, CstaConnectionRecord::LAST_DISCONNECT_HANDLE - 1})
    {
        CstaConnectionRecord::updateDisconnectHandle(outside);
        EXPECT_EQ(CstaConnectionRecord::getNextDisconnectHandle(), next--) << outside;
    }

    char id[33];
    CstaConnectionRecord::generateSysRegID(id);
    EXPECT_STREQ(id, "1ss");
    ASSERT_EQ(CstaConnectionRecord::setSysStatRegIdAsync(-2, "2ss"), 0);
    CstaConnectionRecord::generateSysRegID(id);
    EXPECT_STREQ(id, "3ss");
    CstaConnectionRecord got;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("2ss", got), 0);
    EXPECT_EQ(got.m_connHandle, -2);
    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(-2), 0);
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("2ss", got), 1);
}

TEST_F(CstaConnections, RecordsComeBackAfterARestartWithTheirIds)
{
    CstaConnectionRecord r = record(7, "127.0.0.5", 40000);
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    ASSERT_EQ(CstaConnectionRecord::setSysStatRegId(7, "1ss"), 0);
    const VytTmTimerId timer{{1, 1, 0, 0, 9, 0, 0, 0}};
    ASSERT_EQ(CstaConnectionRecord::putTimerData(7, &timer, "00421"), 0);
    CstaConnectionRecord::detachStore();
    ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
    CstaConnectionRecord got;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("1ss", got), 0);
    EXPECT_EQ(got.m_connHandle, 7);
    VytTmTimerId* t = nullptr;
    char* invoke = nullptr;
    ASSERT_EQ(CstaConnectionRecord::getTimerData(7, &t, &invoke), 0);
    EXPECT_STREQ(invoke, "0042");
    EXPECT_EQ(t->m_bytes[4], 9);
}

// A connection that changes its registration id (a gateway's second status
// exchange) leaves nothing under the old id: not while it lives, not after
// it is gone, and the old ids do not use up the ring of 256.
TEST_F(CstaConnections, AChangedRegistrationIdNoLongerNamesTheConnection)
{
    CstaConnectionRecord r = record(7, "127.0.0.5", 40000, CONN_TYPE_SOAP);
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    ASSERT_EQ(CstaConnectionRecord::setSysStatRegIdAsync(7, "1ss"), 0);
    ASSERT_EQ(CstaConnectionRecord::setSysStatRegIdAsync(7, "gateway-7"), 0);
    CstaConnectionRecord got;
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("1ss", got), 1);
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("gateway-7", got), 0);
    EXPECT_EQ(got.m_connHandle, 7);
    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(7), 0);
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("gateway-7", got), 1);

    // 300 connections that each re-registered once, then went.
    for (int32_t h = 100; h < 400; ++h)
    {
        CstaConnectionRecord c = record(h, "127.0.0.6", 1, CONN_TYPE_SOAP);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(c), 0);
        char id[33];
        CstaConnectionRecord::generateSysRegID(id);
        ASSERT_EQ(CstaConnectionRecord::setSysStatRegIdAsync(h, id), 0);
        ASSERT_EQ(CstaConnectionRecord::setSysStatRegIdAsync(h, ("gw-" + std::to_string(h)).c_str()), 0);
        ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(h), 0);
    }
    char id[33];
    CstaConnectionRecord::generateSysRegID(id);
    EXPECT_STRNE(id, "0ss");
}

// With the gateway switch on, the id of a connection is its application's
// gateway id only when the application is an enterprise gateway; any other
// application, or a connection without application data, gets the common
// gateway id.
TEST_F(CstaConnections, AGatewayIdIsTakenOnlyFromAnEnterpriseGatewayApplication)
{
    struct sCase
    {
        int32_t handle;
        const char* remote;
        int32_t appType; // -1: no application data
        const char* ebgId;
        const char* id;
    };
    const sCase cases[] = {
        {-2, "127.0.0.21", SDAL::CSTA_APP_TYPE_EBG, "ebg-7", "ebg-7"},
        {-3, "127.0.0.22", 1, "ebg-8", "yoc-ebg"},
        {-4, "127.0.0.23", -1, "", "yoc-ebg"},
    };
    for (const sCase& c : cases)
    {
        if (c.appType >= 0)
        {
            ASSERT_EQ(SDAL::sdalSeedCstaApp(c.remote, c.appType, c.ebgId), SDAL::SDAL_CSTA_OK);
        }
        CstaConnectionRecord r = record(c.handle, c.remote, 5000, CONN_TYPE_SOAP);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        char id[33];
        CstaConnectionRecord::generateSysRegID(true, c.handle, id);
        EXPECT_STREQ(id, c.id) << c.remote;
        // The application data read for the handle lasts one message.
        CstaCacheCstaAppData::get_instance().reset();
    }
}

// The dispatcher process has no application data: a status written through
// its connection changes nothing there, while an application's is written.
TEST_F(CstaConnections, AStatusWrittenThroughTheDispatchersConnectionChangesNoApplicationData)
{
    struct sCase
    {
        int32_t handle;
        const char* remote;
        eCstaConnectionType type;
        int32_t stored; // the connection status found afterwards
    };
    const sCase cases[] = {
        {CSTA_INTERNAL_CONN_HANDLE, "127.0.0.31", CONN_TYPE_VYT, 0},
        {-2, "127.0.0.32", CONN_TYPE_SOAP, 5},
    };
    for (const sCase& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedCstaApp(c.remote, 1, ""), SDAL::SDAL_CSTA_OK);
        CstaConnectionRecord r = record(c.handle, c.remote, 5000, c.type);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        EXPECT_EQ(CstaConnectionRecord::SetSDALCstaAppStatus(c.handle, SDAL::UPD_APP_CONN_STATUS, 5, 0), 0);
        SDAL::cCstaAppData app;
        app.setCstaAppIpAddr(c.remote);
        ASSERT_EQ(SDAL::sdalCstaAppDataModifier::readCstaAppData(app), SDAL::SDAL_CSTA_OK);
        EXPECT_EQ(app.getCstaAppConnStatus(), c.stored) << c.remote;
    }
}
