// The route register record store: ids, the device index, the application
// data kept in step, moves of a connection's registrations, restart and the
// partner's changes.
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaReplication.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kRouteConn = 7;
constexpr const char* kRouteApp = "127.0.0.5";

std::string routeingApp(const char* dn)
{
    std::string ip = "?";
    EXPECT_EQ(SDAL::sdalCstaAppDataModifier::routeingApplication(dn, ip), 0);
    return ip;
}

class CstaRouteRegisters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_route_reg");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        CstaConnectionRecord conn;
        conn.m_connHandle = kRouteConn;
        conn.m_remoteAddr.ip.setIPAddress(kRouteApp);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(conn), 0);
        attach();
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) { sent.push_back(c.methodId); });
    }
    void TearDown() override
    {
        cDataFlowManager::destroyInstance();
        SetCstaReplicationSink(nullptr);
        CstaRouteRegisterRecord::detachStore();
        CstaConnectionRecord::detachStore();
    }
    static void attach()
    {
        CstaRouteRegisterRecord::detachStore();
        CstaRouteRegisterRecord::setInstance(11);
        ASSERT_EQ(CstaRouteRegisterRecord::rebuildMappingObjects(), 0);
    }
    std::vector<int> sent;
};
} // namespace

TEST_F(CstaRouteRegisters, ASecondRegistrationOfADeviceNeverTakesTheFirstOnesPlace)
{
    CstaRouteRegisterRecord first("4711", "R000024711", kRouteConn);
    CstaRouteRegisterRecord second("4711", "R000034711", kRouteConn);
    ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(first), 0);
    ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(second), 0);
    EXPECT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(first), 4);
    EXPECT_EQ(routeingApp("4711"), kRouteApp);
    CstaRouteRegisterRecord got;
    ASSERT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice("4711", got), 0);
    EXPECT_STREQ(got.m_routeRegisterId, "R000024711");
    ASSERT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId("R000034711", got), 0);
    std::list<CstaRouteRegisterRecord> ofConn;
    int32_t count = 0;
    CstaRouteRegisterRecord::getCstaRouteRegisterRecordsFromMemory(kRouteConn, ofConn, count, false);
    EXPECT_EQ(count, 1) << "the second is not found by connection";

    // Deleting the second leaves the first as the device's registration.
    ASSERT_EQ(CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory("R000034711"), 0);
    bool routeing = false;
    CstaRouteRegisterRecord::isDNRouteing("4711", routeing);
    EXPECT_TRUE(routeing);
    ASSERT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice("4711", got), 0);
    EXPECT_STREQ(got.m_routeRegisterId, "R000024711");

    ASSERT_EQ(CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory("R000024711"), 0);
    CstaRouteRegisterRecord::isDNRouteing("4711", routeing);
    EXPECT_FALSE(routeing);
    EXPECT_EQ(routeingApp("4711"), "");
    // An unknown id deletes nothing and still reaches the partner.
    sent.clear();
    EXPECT_EQ(CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory("R000024711"), 0);
    EXPECT_EQ(sent, std::vector<int>{RR_DEL});
}

TEST_F(CstaRouteRegisters, ARegistrationTheApplicationDataCannotKeepIsNotStored)
{
    struct
    {
        CstaRouteRegisterRecord record;
        int expected;
        const char* what;
    } cases[] = {
        {CstaRouteRegisterRecord("4711", "R000024711", 99), -5, "unknown connection"},
        {CstaRouteRegisterRecord("", "R000024711", kRouteConn), 5, "no device"},
        {CstaRouteRegisterRecord("4711", "", kRouteConn), 5, "no id"},
    };
    for (auto& c : cases)
        EXPECT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(c.record), c.expected) << c.what;
    EXPECT_TRUE(sent.empty());
    CstaRouteRegisterRecord got;
    EXPECT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId("R000024711", got), 1);
    attach();
    EXPECT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId("R000024711", got), 1)
        << "the refused records' blocks were given back";
}

TEST_F(CstaRouteRegisters, IdsCountFromTwoWrapAfter99999AndAreCutTo38Characters)
{
    char id[39];
    CstaRouteRegisterRecord::createRouteRegId("4711", kRouteConn, id);
    const int first = std::atoi(id + 1);
    EXPECT_EQ(std::string(id).substr(6), "4711");
    int last = first;
    bool wrapped = false;
    for (int i = 0; i < 100000 && !wrapped; ++i)
    {
        CstaRouteRegisterRecord::createRouteRegId("4711", kRouteConn, id);
        const int n = std::atoi(std::string(id).substr(1, 5).c_str());
        if (last == 99999)
        {
            EXPECT_EQ(n, 1);
            wrapped = true;
        }
        last = n;
    }
    EXPECT_TRUE(wrapped);
    CstaRouteRegisterRecord::createRouteRegId(std::string(40, '9').c_str(), kRouteConn, id);
    EXPECT_EQ(std::strlen(id), 38u);
}

// A registration parked under a disconnect handle (its application's link is
// down, its session may come back) arrives from the partner by replication or
// refresh: it is kept, with nothing written for it in the application data,
// and taken up again when its session comes back on a new connection.
TEST_F(CstaRouteRegisters, AParkedRegistrationFromThePartnerIsKeptUntilItsSessionComesBack)
{
    CstaRouteRegisterRecord r("4712", "R000034712", -300);
    ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemoryAsync(r), 0);
    CstaRouteRegisterRecord got;
    ASSERT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId("R000034712", got), 0);
    EXPECT_EQ(got.m_connHandle, -300);
    bool routeing = false;
    CstaRouteRegisterRecord::isDNRouteing("4712", routeing);
    EXPECT_TRUE(routeing);
    EXPECT_EQ(routeingApp("4712"), "");
    EXPECT_LT(CstaConnectionRecord::getNextDisconnectHandle(), -300) << "new disconnect handles stay below it";
    CstaRouteRegisterRecord::moveRegistrations({"R000034712"}, kRouteConn, false);
    EXPECT_EQ(routeingApp("4712"), kRouteApp);
}

TEST_F(CstaRouteRegisters, MovingToADisconnectHandleWithdrawsTheRegistrationButKeepsIt)
{
    CstaRouteRegisterRecord r("4711", "R000024711", kRouteConn);
    ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(r), 0);
    ASSERT_EQ(CstaRouteRegisterRecord::setRouteRegisterConnHndl(kRouteConn, -300), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CstaRouteRegisterRecord got;
    while (CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId("R000024711", got) == 0 &&
           got.m_connHandle != -300 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(got.m_connHandle, -300);
    EXPECT_EQ(routeingApp("4711"), "");
    bool routeing = false;
    CstaRouteRegisterRecord::isDNRouteing("4711", routeing);
    EXPECT_TRUE(routeing);
    // Delivered synchronously, the move back records it again.
    CstaRouteRegisterRecord::moveRegistrations({"R000024711", "gone"}, kRouteConn, false);
    EXPECT_EQ(routeingApp("4711"), kRouteApp);
}

TEST_F(CstaRouteRegisters, ThePartnersRegistrationsApplyAndSurviveARestart)
{
    CstaRouteRegisterRecord r("4711", "R000024711", kRouteConn);
    const sRemoteMethodCall good{CSTA_REPL_OBJ_ROUTE_REGISTER, RR_PUT,
                                 {sRemoteMethodPara::Record(RMP_ROUTE_REGISTER_RECORD, &r, sizeof r)}};
    ASSERT_TRUE(CstaRouteRegisterRecord::applyReplicated(good));
    const sRemoteMethodCall bad[] = {
        {CSTA_REPL_OBJ_ROUTE_REGISTER, RR_PUT, {sRemoteMethodPara::Text("R1")}},
        {CSTA_REPL_OBJ_ROUTE_REGISTER, RR_DEL_OF_CONNECTION, {sRemoteMethodPara::Text("7")}},
        {CSTA_REPL_OBJ_ROUTE_REGISTER, 79, {}},
    };
    for (const sRemoteMethodCall& c : bad)
        EXPECT_FALSE(CstaRouteRegisterRecord::applyReplicated(c)) << c.methodId;
    EXPECT_TRUE(sent.empty());
    attach();
    CstaRouteRegisterRecord got;
    ASSERT_EQ(CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice("4711", got), 0);
    EXPECT_EQ(got.m_connHandle, kRouteConn);
}
