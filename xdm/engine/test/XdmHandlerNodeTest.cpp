// The test handler as a provisioning process under vytnode: it answers the
// status and statistics requests of another process, refuses everything but
// activate and terminate while inactive, refuses a shutdown request that
// does not come from the node daemon, and ends its loop on the node's
// shutdown request; it keeps the SIP-process registrations other processes
// send it in the node's shared table, and on two paired nodes a
// registration crosses to the other node once; an endpoint's create, modify
// and remove sent to it by another process are seen in that process's
// look-ups. The node's provisioning server (provisiond) writes an endpoint
// it created to the node database and loads it from there at its next start,
// and applies a change of its settings that the platform announces.
#include "ShmCachedTbl.h"
#include "ShmRuntimeFiles.h"
#include "ShmSipProcessTbl.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "XdmAlias.h"
#include "XdmCommand.h"
#include "DalDb.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmPropagateEndpoint.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaZoneTbl.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"
#include "XdmHandlerBase.h"
#include "XdmStatisticsRecord.h"
#include "XdmTrunkCreate.h"
#include "UceAddress.h"
#include "XlaContactList.h"
#include "XlaStore.h"
#include "XlaTranslate.h"

#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A node of its own, its database the SQLite file or a server (the node's
// programs take the test's settings).
class XdmHandlerNode : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(m_dir + "/etc");
        m_result = m_dir + "/handler.result";
        std::ofstream(m_dir + "/etc/node.conf") << "node 1\nshutdown-timeout 5000\n"
                                                << "program Xdm1 norestart " << program() << "\n";
        std::ofstream(m_dir + "/etc/config") << "Quv/Xdm/Alias = Xdm\n" << extraConfig();
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("XDM_TEST_HANDLER_RESULT", m_result.c_str(), 1);
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        ::setenv("QUV_HOME", m_dir.c_str(), 1);
        XDMI::ShmRuntimeFileName::forgetShmDir();
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID"})
            ::unsetenv(v);
        startNode();
    }
    void TearDown() override
    {
        XDM::ShmCachedTbl::detach();
        stopNode();
        cNodeEngineTest::TearDown();
    }
    // Settings of the node beyond the provisioning alias.
    virtual std::string extraConfig() const { return ""; }
    // The provisioning process the node runs as Xdm1.
    virtual std::string program() const
    {
        return std::string(XDM_TEST_HANDLER) + " -executable xdm_test_handler -id Xdm1 -cache create";
    }
    // The node started, its Xdm1 ready, and this process registered as
    // "xdmtester".
    void startNode()
    {
        m_node = ::fork();
        if (m_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(m_node, 0);
        ASSERT_TRUE(waitReady("Xdm1")) << "the handler did not come up";
        ::setenv("VYT_LOGICAL_NAME", "xdmtester", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    }
    void stopNode()
    {
        VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        if (m_node > 0)
        {
            ::kill(m_node, SIGTERM);
            ::waitpid(m_node, nullptr, 0);
            m_node = -1;
        }
    }
    static bool waitReady(const char* name)
    {
        for (int i = 0; i < 3000; ++i)
        {
            VytComQueueInfo_t qi{};
            if (VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static int send(int32_t type, const void* body, int32_t length)
    {
        VytComMsg_t msg{type, 0, length, const_cast<void*>(body)};
        return VytComSendMessage("Xdm1", &msg, 2);
    }
    // The road's trunk (roadTrunkCreate, on its profile) created through
    // Xdm1, which answered 0.
    static void createRoadTrunk();
    // The next message of the type within the wait; its body.
    static bool receive(int32_t type, std::vector<char>& body, int waitMs)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, type) != VytSuccess)
            return false;
        body.assign(static_cast<char*>(msg.data), static_cast<char*>(msg.data) + msg.length);
        std::free(msg.data);
        return true;
    }
    std::string m_result;
    pid_t m_node = -1;
};
DAL_ON_BOTH_ENGINES(XdmHandlerNode);
} // namespace

TEST_P(XdmHandlerNode, AnswersWhileActiveAndEndsOnTheNodesShutdown)
{
    std::vector<char> body;
    ASSERT_EQ(send(XDM::XDM_MSG_STATUS_UPDATE, "", 0), 0);
    ASSERT_TRUE(receive(XDM::XDM_MSG_STATUS_UPDATE, body, 10000));
    const std::string report(body.begin(), body.end());
    EXPECT_NE(report.find("\tProcess is Active\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\tDatabase interface is connected\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Queue Length="), std::string::npos) << report;
    // Its translation server (cache create) made the node's translation
    // and registration files.
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/translation.db"));
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/registrations.db"));

    // Inactive: the statistics request is refused, no answer; active again: answered.
    const unsigned char off = 0;
    const unsigned char on = 1;
    ASSERT_EQ(send(XDM::XDM_MSG_ACTIVATE, &off, 1), 0);
    ASSERT_EQ(send(XDM::XDM_MSG_CALCULATE_STATISTICS, "", 0), 0);
    // A shutdown request from a process other than the node daemon is refused.
    const int32_t timeout = 1000;
    ASSERT_EQ(send(XDM::XDM_MSG_PLATFORM_SHUTDOWN, &timeout, sizeof(timeout)), 0);
    ASSERT_EQ(send(XDM::XDM_MSG_ACTIVATE, &on, 1), 0);
    ASSERT_EQ(send(XDM::XDM_MSG_CALCULATE_STATISTICS, "", 0), 0);
    ASSERT_TRUE(receive(XDM::XDM_MSG_STATISTICS, body, 10000));
    XdmStatistics_t record;
    ASSERT_TRUE(record.set(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size())));
    // Status, activate, statistics (refused), shutdown (refused), activate, statistics.
    EXPECT_EQ(record.m_commandCount, 6);
    EXPECT_EQ(record.m_errorCount, 2);
    EXPECT_FALSE(receive(XDM::XDM_MSG_STATISTICS, body, 200));   // the refused one never answers
    EXPECT_FALSE(std::filesystem::exists(m_result));             // the loop still runs

    // The node's shutdown request ends the loop as a terminate does.
    ::kill(m_node, SIGTERM);
    ::waitpid(m_node, nullptr, 0);
    m_node = -1;
    std::ifstream in(m_result);
    int result = -1;
    ASSERT_TRUE(in >> result) << "the handler's loop did not end";
    EXPECT_EQ(result, 2);   // two dispatches failed
}

// A SIP process's registration and withdrawal reach the node's shared table
// through the running handler, in the shared tables its translation server
// created; a refused image changes nothing.
TEST_P(XdmHandlerNode, SipProcessRegistrationsReachTheSharedTable)
{
    ASSERT_TRUE(XDM::ShmCachedTbl::attach(false));
    auto registration = [](bool registering, int16_t origin) {
        XdmSipRegister_t reg;
        reg.set(registering, "uagate11", origin, 0);
        std::vector<unsigned char> image(XdmSipRegister_t::IMAGE_SIZE);
        EXPECT_EQ(reg.image(image.data(), static_cast<int>(image.size())), XdmSipRegister_t::IMAGE_SIZE);
        return image;
    };
    // The count of the name once the handler has dispatched everything sent
    // before: a status request sent last is answered after them.
    auto settledCount = []() {
        std::vector<char> body;
        EXPECT_EQ(send(XDM::XDM_MSG_STATUS_UPDATE, "", 0), 0);
        EXPECT_TRUE(receive(XDM::XDM_MSG_STATUS_UPDATE, body, 10000));
        return XDMI::SIPPROCESSTBL->count("uagate11");
    };
    struct sCase
    {
        bool registering;
        int16_t origin;
        int32_t cut;  // bytes left off the image
        int count;
    };
    const sCase cases[] = {
        {true, 0, 1, -1}, {true, 0, 0, 1}, {true, 1, 0, 2}, {false, 0, 0, 1}, {false, 1, 2, 1}, {false, 1, 0, 0},
    };
    for (const sCase& c : cases)
    {
        const std::vector<unsigned char> image = registration(c.registering, c.origin);
        ASSERT_EQ(send(XDM::XDM_MSG_REGISTER_SIP_PROCESS, image.data(), static_cast<int32_t>(image.size()) - c.cut),
                  0);
        EXPECT_EQ(settledCount(), c.count) << c.registering << " " << c.origin << " " << c.cut;
    }
    const char* first = XDM::ShmSipProcessTblModifier::first();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "uagate11");
}

namespace
{
template <typename F>
bool waitFor(F pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two paired loopback nodes, each running one test handler (Xdm1 on node 1,
// Xdm2 on node 2, both deployed over two nodes) with its own shared tables;
// the tester registers on node 1.
class XdmHandlerPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const uint16_t port = vyttest::reservedPort();
        ASSERT_NE(port, 0);
        for (int n = 1; n <= 2; ++n)
        {
            std::string& dir = m_dir[n - 1];
            dir = vyttest::makeTempDirForProcess("xdmpair.");
            std::filesystem::create_directories(dir + "/etc");
            std::ofstream(dir + "/etc/config") << "Quv/Xdm/Alias = Xdm\n";
            std::ofstream(dir + "/etc/node.conf")
                << "node " << n << "\n"
                << (n == 1 ? "listen" : "partner") << " 127.0.0.1:" << port << "\n"
                << "secret xdm-pair-secret-4b7f9e21c3\nshutdown-timeout 5000\n"
                << "program Xdm" << n << " norestart " << XDM_TEST_HANDLER << " -executable xdm_test_handler -id Xdm"
                << n << " -breadth 2 -cache create\n"
                << "alias Xdm" << 3 - n << " roundrobin Xdm" << 3 - n << "@" << 3 - n << "\n";
        }
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "XDM_TEST_HANDLER_RESULT"})
            ::unsetenv(v);
        for (int n = 1; n <= 2; ++n)
        {
            const std::string& dir = m_dir[n - 1];
            m_node[n - 1] = ::fork();
            if (m_node[n - 1] == 0)
            {
                ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
                ::setenv("QUV_HOME", dir.c_str(), 1);
                ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
                ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ASSERT_GT(m_node[n - 1], 0);
        }
        ::setenv("VYT_NODE_DIR", m_dir[0].c_str(), 1);
        ASSERT_TRUE(waitFor(
            [this] {
                return readText(m_dir[0] + "/run/aliases").find("partner 2 up") != std::string::npos &&
                       readText(m_dir[1] + "/run/aliases").find("partner 1 up") != std::string::npos;
            },
            30000))
            << "the pair link did not come up";
        ::setenv("VYT_LOGICAL_NAME", "xdmpairtester", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        // Both handlers answer before anything is sent to them.
        for (const char* handler : {"Xdm1", "Xdm2@2"})
            ASSERT_TRUE(waitFor([handler] { return answersStatus(handler, 500); }, 30000)) << handler;
    }
    void TearDown() override
    {
        XDM::ShmCachedTbl::detach();
        VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        for (pid_t& node : m_node)
            if (node > 0)
            {
                ::kill(node, SIGTERM);
                ::waitpid(node, nullptr, 0);
                node = -1;
            }
    }
    // True when the handler answered a status request within the wait: it
    // has dispatched everything this process sent it before.
    static bool answersStatus(const char* handler, int waitMs)
    {
        VytComMsg_t request{XDM::XDM_MSG_STATUS_UPDATE, 0, 0, const_cast<char*>("")};
        if (VytComSendMessage(handler, &request, 2) != VytSuccess)
            return false;
        VytComMsg_t msg{0, 0, 0, nullptr};
        if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, XDM::XDM_MSG_STATUS_UPDATE) != VytSuccess)
            return false;
        std::free(msg.data);
        return true;
    }
    // The count of the name in node n's SIP-process table (-1 when absent).
    int countOnNode(int n, const char* name)
    {
        XDM::ShmCachedTbl::detach();
        ::setenv("QUV_HOME", m_dir[n - 1].c_str(), 1);
        XDMI::ShmRuntimeFileName::forgetShmDir();
        if (!XDM::ShmCachedTbl::attach(false))
            return -2;
        return XDMI::SIPPROCESSTBL->count(name);
    }
    std::string m_dir[2];
    pid_t m_node[2] = {-1, -1};
};
} // namespace

// A registration sent to node 1's handler is recorded there and passed on to
// node 2's handler once; node 2 records it and sends it nowhere again.
TEST_F(XdmHandlerPair, ASipRegistrationCrossesTheNodesOnce)
{
    XdmSipRegister_t reg;
    reg.set(true, "uagate11", 0, 0);
    unsigned char image[XdmSipRegister_t::IMAGE_SIZE] = {};
    ASSERT_EQ(reg.image(image, sizeof(image)), XdmSipRegister_t::IMAGE_SIZE);
    VytComMsg_t msg{XDM::XDM_MSG_REGISTER_SIP_PROCESS, 0, sizeof(image), image};
    ASSERT_EQ(VytComSendMessage("Xdm1", &msg, 2), VytSuccess) << VytErrno;

    EXPECT_TRUE(waitFor([this] { return countOnNode(2, "uagate11") == 1; }, 20000)) << countOnNode(2, "uagate11");
    // Whatever node 2's handler sent on has reached node 1's by the time both
    // answered a later request.
    ASSERT_TRUE(answersStatus("Xdm2@2", 10000));
    ASSERT_TRUE(answersStatus("Xdm1", 10000));
    EXPECT_EQ(countOnNode(1, "uagate11"), 1);
    EXPECT_EQ(countOnNode(2, "uagate11"), 1);
}

namespace
{
// A trunk profile of index 6 in the node database the settings name: its
// calls translate in plan 7, class 3, rate area 4.
void insertTrunkProfile(const char* name)
{
    XDM::XdmDatabaseServer database;
    int reconnect = 0;
    short mode = 2;
    ASSERT_TRUE(database.initialize(reconnect, mode));
    XDM::XdmPlatform platform;
    int32_t changed = 0;
    ASSERT_EQ(database.executeBound(platform, "test",
                                    "insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX,"
                                    " PROFILE_TYPE, NUMBER_PLAN_ID, COS_ID, RA_ID) values (?, 6, 2, 7, 3, 4)",
                                    "%s", {DBBindValue(std::string(name))}, XDM::XDM_CAT_INSERT_FAILED, changed),
              XDM_CAT_SUCCESS);
    database.commit(platform, XDM_CAT_SUCCESS);
}

// The create command's image of the road's trunk "roadTrunk" (10.1.2.3:5060
// and [2001:db8::7]:5062) with its aliases Road@Example.COM, 4711 and
// 2001:DB8::99.
std::vector<unsigned char> roadTrunkCreate()
{
    return xdmtest::trunkCreateImage("roadTrunk", "10.1.2.3", 5060, 6, {"Road@Example.COM", "4711", "2001:DB8::99"},
                                     "2001:db8::7", 5062);
}
} // namespace

// An endpoint created through node 1's handler reaches node 2's translation
// data through the partner's own provisioning process, not its database.
TEST_F(XdmHandlerPair, AnEndpointCreatedOnNodeOneReachesNodeTwosTranslationData)
{
    // The trunk profile, as both nodes' profile data hold it: calls of the
    // trunk translate in plan 7, class 3, rate area 4.
    for (int n = 1; n <= 2; ++n)
    {
        DAL::dalSetDbPath(m_dir[n - 1] + "/data/node.db");
        ASSERT_NO_FATAL_FAILURE(insertTrunkProfile("pairprof"));
        DAL::dalSetDbPath("");
    }
    std::vector<unsigned char> image =
        xdmtest::trunkCreateImage("pairTrunk", "10.20.30.40", 5060, 6, {"Pair@Example.NET"});
    VytComMsg_t msg{0x1000579, 0, static_cast<int32_t>(image.size()), image.data()};
    ASSERT_EQ(VytComSendMessage("Xdm1", &msg, 2), VytSuccess) << VytErrno;

    auto epIdOnNode = [this](int n) {
        XLA::xlaSetDbPath(m_dir[n - 1] + "/data/translation.db");
        XLA::XlaEpInfoReqMsg req;
        req.addAlias("pair@example.net");
        XLA::XlaEpInfoReplyMsg reply;
        const int rc = XLA::xlaGetEpInfo(req, reply);
        XLA::xlaSetDbPath("");
        return rc == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
    };
    auto rowsOnNode = [this](int n) {
        DAL::dalSetDbPath(m_dir[n - 1] + "/data/node.db");
        XDM::XdmDatabaseServer database;
        int reconnect = 0;
        short mode = 1;
        int32_t count = -1;
        if (database.initialize(reconnect, mode))
            database.retrieveCount(count, "select count(*) from ENDPOINT_T");
        DAL::dalSetDbPath("");
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return epIdOnNode(2) > 0; }, 20000))
        << "node 2 never saw the endpoint; node 1: " << epIdOnNode(1) << " id, " << rowsOnNode(1) << " rows";
    EXPECT_EQ(epIdOnNode(1), epIdOnNode(2));
    EXPECT_EQ(rowsOnNode(1), 1);
    EXPECT_EQ(rowsOnNode(2), 0);
    // The trunk's calls translate alike on both nodes: a trunk's kind (its
    // routes' digits are changed), its profile's plan, class and rate area.
    for (int n = 1; n <= 2; ++n)
    {
        const int32_t id = epIdOnNode(n);
        XLA::xlaSetDbPath(m_dir[n - 1] + "/data/translation.db");
        XLA::XlaOrigInfo orig;
        EXPECT_EQ(xlaUtility::setOrigInfo(id, orig), 0) << "node " << n;
        EXPECT_EQ(orig.m_origKind, XLA::XLA_EP_TYPE_TRUNK) << "node " << n;
        EXPECT_EQ(orig.m_npid, 7) << "node " << n;
        EXPECT_EQ(orig.m_classOfService, 3) << "node " << n;
        EXPECT_EQ(orig.m_rateArea, 4) << "node " << n;
        XLA::xlaSetDbPath("");
    }
    // The same record sent to node 2's handler as this tester's propagation
    // is refused: only node 1's provisioning process may propagate.
    XDM::XdmPropagateEndpoint_t propagation;
    XLA::Endpoint row;
    row.m_epId = 4242;
    XLA::Alias alias;
    std::strcpy(alias.m_text, "forged@example.net");
    row.m_aliases.add(alias);
    ASSERT_TRUE(propagation.set(XDM_COMMAND_CREATE, 1, row, "forged", "10.9.9.9", "", 0, 0, false));
    std::vector<unsigned char> forged(XDM::XdmPropagateEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(propagation.image(forged.data(), static_cast<int>(forged.size())), XDM::XdmPropagateEndpoint_t::IMAGE_SIZE);
    VytComMsg_t forgedMsg{0x100057E, 0, static_cast<int32_t>(forged.size()), forged.data()};
    ASSERT_EQ(VytComSendMessage("Xdm2@2", &forgedMsg, 2), VytSuccess) << VytErrno;
    ASSERT_TRUE(answersStatus("Xdm2@2", 10000));
    XLA::xlaSetDbPath(m_dir[1] + "/data/translation.db");
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("forged@example.net");
    XLA::XlaEpInfoReplyMsg reply;
    EXPECT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
    XLA::xlaSetDbPath("");
}

namespace
{
// The handler's answer to a command of the type sent last: its result code
// (-1 when none came).
int commandResult(int32_t type, int waitMs)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, type) != VytSuccess)
        return -1;
    XdmAck_t ack;
    const bool read = ack.set(static_cast<const unsigned char*>(msg.data), msg.length);
    std::free(msg.data);
    return read ? ack.m_returnCode : -1;
}

// The endpoint found in this process's view of the translation data under
// the alias (0: none).
int32_t endpointOf(const char* alias, XLA::XlaEpInfoReplyMsg& reply)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(alias);
    reply = XLA::XlaEpInfoReplyMsg{};
    return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
}

std::vector<std::string> contactHostsOf(int32_t epId)
{
    XLA::XlaContactListReqMsg req;
    req.m_epId = epId;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    std::vector<std::string> hosts;
    if (XLA::xlaGetContactList(req, *reply) == 1)
        for (int i = 0; i < reply->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
        {
            const XLA::XlaContact& c = reply->m_contacts[i];
            hosts.push_back(std::string(c.m_host) + ":" + std::to_string(c.m_port));
        }
    std::sort(hosts.begin(), hosts.end());
    return hosts;
}

// The first route of a SIP URL's translation: the endpoint id (0: another
// kind of route or none).
int32_t routedTo(const char* user, const char* host)
{
    sUceGenericAddressElement address;
    address.init();
    if (!address.setUri(user, host))
        return -1;
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    if (xlaUtility::translateAddress(XLA::XlaOrigInfo{}, address, reply, result) != 0 ||
        reply.m_returnCode != XLA::XLA_RC_SUCCESS)
        return 0;
    const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
    return route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT
               ? static_cast<const XLA::XlaEndpointRoute*>(route)->m_epId
               : 0;
}
} // namespace

namespace
{
void XdmHandlerNode::createRoadTrunk()
{
    ASSERT_NO_FATAL_FAILURE(insertTrunkProfile("roadprof"));
    const std::vector<unsigned char> image = roadTrunkCreate();
    ASSERT_EQ(send(0x1000579, image.data(), static_cast<int32_t>(image.size())), 0);
    ASSERT_EQ(commandResult(0x1000579, 20000), 0);
}
} // namespace

// An endpoint create, modify and remove sent to the provisioning process
// by another process: each answers 0, and this process's look-ups see the
// result (every spelling of each alias, the row's fields, both contacts,
// the route of a SIP URL, the origin's plan); the remove leaves nothing.
TEST_P(XdmHandlerNode, TheEndpointRoadSeenFromAnotherProcess)
{
    ASSERT_NO_FATAL_FAILURE(createRoadTrunk());

    // The handler answers before it commits: each change is awaited.
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_TRUE(waitFor([&] { return endpointOf("road@example.com", reply) > 0; }, 20000));
    const int32_t id = reply.m_epId;
    for (const char* spelling : {"ROAD@EXAMPLE.COM", "Road@example.com", "4711", "[2001:db8::99]", "[2001:DB8::99]"})
        EXPECT_EQ(endpointOf(spelling, reply), id) << spelling;
    endpointOf("4711", reply);
    EXPECT_EQ(reply.m_endpointType, 3);
    EXPECT_EQ(reply.m_accountAuth, 2);
    EXPECT_EQ(reply.m_epProfileId, 6);
    EXPECT_EQ(reply.m_attributes & 0x7u, 0x1u) << "UDP in the first attribute word";
    EXPECT_EQ(reply.m_sipUaForkingSupport, 2);
    EXPECT_EQ(reply.m_srtpMode, 1);
    EXPECT_EQ(reply.m_ice, XLA::EP_ICE_SUPPORT_ON);
    EXPECT_EQ(contactHostsOf(id), (std::vector<std::string>{"10.1.2.3:5060", "[2001:db8::7]:5062"}));
    EXPECT_EQ(routedTo("road", "example.com"), id);
    EXPECT_EQ(routedTo("ROAD", "Example.Com"), id);
    XLA::XlaOrigInfo orig;
    ASSERT_EQ(xlaUtility::setOrigInfo(id, orig), 0);
    EXPECT_EQ(orig.m_npid, 7);
    EXPECT_EQ(orig.m_classOfService, 3);
    EXPECT_EQ(orig.m_rateArea, 4);

    // A modify: the port and the SRTP mode, seen likewise.
    XdmEndpoint_t change;
    change.setUnassigned();
    change.m_id = 0;
    std::memset(change.m_name, 0, sizeof change.m_name);
    std::strcpy(change.m_name, "roadTrunk");
    change.m_port = 5070;
    change.m_srtpMode = 4;
    std::vector<unsigned char> changeImage(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(change.image(changeImage.data(), static_cast<int>(changeImage.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(send(0x100057A, changeImage.data(), static_cast<int32_t>(changeImage.size())), 0);
    ASSERT_EQ(commandResult(0x100057A, 20000), 0);
    ASSERT_TRUE(waitFor([&] { return endpointOf("road@example.com", reply) == id && reply.m_srtpMode == 4; }, 20000));
    // The static contacts are built anew from both addresses: the node
    // address's on its new port, the second address's as stored.
    EXPECT_EQ(contactHostsOf(id), (std::vector<std::string>{"10.1.2.3:5070", "[2001:db8::7]:5062"}));

    // Its aliases refer to it: the remove is refused until they are gone.
    XdmRemoveEndpoint_t remove;
    std::vector<XdmNodePair_t> pairs(10);
    remove.set(id, 4, 0, pairs.data(), 0);
    std::vector<unsigned char> removeImage(XdmRemoveEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(remove.image(removeImage.data(), static_cast<int>(removeImage.size())), XdmRemoveEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(send(0x100057C, removeImage.data(), static_cast<int32_t>(removeImage.size())), 0);
    ASSERT_EQ(commandResult(0x100057C, 20000), 1057);
    EXPECT_EQ(endpointOf("road@example.com", reply), id);
    XdmRemoveAlias_t removeAliases;
    std::vector<XdmAlias_t> none(10);
    removeAliases.set(0, id, "", 0, none.data(), 0);
    std::vector<unsigned char> aliasImage(XdmRemoveAlias_t::IMAGE_SIZE);
    ASSERT_EQ(removeAliases.image(aliasImage.data(), static_cast<int>(aliasImage.size())), XdmRemoveAlias_t::IMAGE_SIZE);
    ASSERT_EQ(send(0x1000583, aliasImage.data(), static_cast<int32_t>(aliasImage.size())), 0);
    ASSERT_EQ(commandResult(0x1000583, 20000), 0);

    // Then the remove takes every row and contact of it.
    ASSERT_EQ(send(0x100057C, removeImage.data(), static_cast<int32_t>(removeImage.size())), 0);
    ASSERT_EQ(commandResult(0x100057C, 20000), 0);
    ASSERT_TRUE(waitFor([&] { return endpointOf("road@example.com", reply) == 0; }, 20000));
    for (const char* spelling : {"road@example.com", "4711", "[2001:db8::99]"})
        EXPECT_EQ(endpointOf(spelling, reply), 0) << spelling;
    EXPECT_TRUE(contactHostsOf(id).empty());
    EXPECT_EQ(routedTo("road", "example.com"), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::string attach = "ATTACH DATABASE '" + XLA::xlaRegistrationDbPath() + "' AS reg";
    ASSERT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* table : {"xla_endpoint", "xla_endpoint_ext", "xla_endpoint_sess", "xla_endpoint_text",
                              "xla_endpoint_prov", "xla_endpoint_class", "xla_alias", "reg.xla_endpoint_reg",
                              "reg.xla_contact"})
    {
        const std::string sql = std::string("select count(*) from ") + table + " where ep_id = " + std::to_string(id);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << table;
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << table;
        EXPECT_EQ(sqlite3_column_int(st, 0), 0) << table;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// A create whose translation write fails after its database rows, on node
// 1: node 1's database and translation data stay as they were, and nothing
// reaches node 2.
TEST_F(XdmHandlerPair, ACreateFailingAfterItsRowsLeavesBothNodesAsTheyWere)
{
    DAL::dalSetDbPath(m_dir[0] + "/data/node.db");
    ASSERT_NO_FATAL_FAILURE(insertTrunkProfile("failprof"));
    DAL::dalSetDbPath("");
    // Node 1's translation data already gives the second alias to an
    // endpoint its database does not know.
    XLA::xlaSetDbPath(m_dir[0] + "/data/translation.db");
    XLA::Endpoint other;
    other.m_epId = 900;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(other), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("clash@example.net", XLA::XLA_ALIAS_KIND_NAME, 900), 0);
    XLA::xlaSetDbPath("");

    std::vector<unsigned char> image =
        xdmtest::trunkCreateImage("failTrunk", "10.20.30.41", 5060, 6, {"Fresh@Example.NET", "clash@example.net"});
    VytComMsg_t msg{0x1000579, 0, static_cast<int32_t>(image.size()), image.data()};
    ASSERT_EQ(VytComSendMessage("Xdm1", &msg, 2), VytSuccess) << VytErrno;
    EXPECT_EQ(commandResult(0x1000579, 20000), 75);
    // Whatever node 1 sent on has reached node 2 once both answered.
    ASSERT_TRUE(answersStatus("Xdm1", 10000));
    ASSERT_TRUE(answersStatus("Xdm2@2", 10000));

    auto epIdOnNode = [this](int n, const char* alias) {
        XLA::xlaSetDbPath(m_dir[n - 1] + "/data/translation.db");
        XLA::XlaEpInfoReplyMsg reply;
        const int32_t id = endpointOf(alias, reply);
        XLA::xlaSetDbPath("");
        return id;
    };
    for (int n = 1; n <= 2; ++n)
    {
        EXPECT_EQ(epIdOnNode(n, "fresh@example.net"), 0) << "node " << n;
        DAL::dalSetDbPath(m_dir[n - 1] + "/data/node.db");
        XDM::XdmDatabaseServer database;
        int reconnect = 0;
        short mode = 1;
        int32_t rows = -1;
        ASSERT_TRUE(database.initialize(reconnect, mode));
        EXPECT_EQ(database.retrieveCount(rows, "select count(*) from ENDPOINT_T"), XDM_CAT_SUCCESS);
        EXPECT_EQ(rows, 0) << "node " << n;
        rows = -1;
        EXPECT_EQ(database.retrieveCount(rows, "select count(*) from ALIAS_T"), XDM_CAT_SUCCESS);
        EXPECT_EQ(rows, 0) << "node " << n;
        DAL::dalSetDbPath("");
    }
    EXPECT_EQ(epIdOnNode(1, "clash@example.net"), 900);
    EXPECT_EQ(epIdOnNode(2, "clash@example.net"), 0);
}

namespace
{
// The node's provisioning server itself (provisiond) as Xdm1: it loads the
// translation data from the node database at its start (a single node: its
// hand-over request finds no partner, and it is ready at once). Its trace
// is on at every level: the lines of a command's path are written too.
class XdmProvisioningServerNode : public XdmHandlerNode
{
protected:
    std::string extraConfig() const override { return "Vyt/Trace/XDM = 0xffff\n"; }
    std::string program() const override
    {
        return std::string(PROVISIOND_PROGRAM) + " -executable provisiond -id Xdm1 -group Xdm -breadth 1 -cache go";
    }
};
DAL_ON_BOTH_ENGINES(XdmProvisioningServerNode);

// The rows of a count on the node database the settings name.
int32_t countOnNodeDatabase(const char* statement)
{
    XDM::XdmDatabaseServer database;
    int reconnect = 0;
    short mode = 2;
    int32_t count = -1;
    if (database.initialize(reconnect, mode))
        database.retrieveCount(count, statement);
    return count;
}
} // namespace

// An endpoint created through the provisioning server is written to the node
// database (the server's on a server), and the next start of the server,
// with no translation data left, loads it from there.
TEST_P(XdmProvisioningServerNode, AnEndpointItCreatedIsInTheNodeDatabaseAndLoadedAtItsNextStart)
{
    ASSERT_NO_FATAL_FAILURE(createRoadTrunk());
    EXPECT_EQ(countOnNodeDatabase("select count(*) from ENDPOINT_T where EP_NAME = 'roadTrunk'"), 1);
    EXPECT_EQ(countOnNodeDatabase("select count(*) from ALIAS_T a join ENDPOINT_T e on a.EP_ID = e.EP_ID"
                                  " where e.EP_NAME = 'roadTrunk'"),
              3);

    // Stopped, its translation data and shared tables gone: the new start
    // builds them from the node database alone.
    XDM::ShmCachedTbl::detach();
    stopNode();
    std::filesystem::remove_all(m_dir + "/data");
    std::filesystem::remove_all(m_dir + "/callp/etc/xdm");
    XDMI::ShmRuntimeFileName::forgetShmDir();
    ASSERT_NO_FATAL_FAILURE(startNode());
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_TRUE(waitFor([&] { return endpointOf("road@example.com", reply) > 0; }, 20000));
    const int32_t id = reply.m_epId;
    for (const char* spelling : {"4711", "[2001:db8::99]"})
        EXPECT_EQ(endpointOf(spelling, reply), id) << spelling;
    EXPECT_EQ(reply.m_epProfileId, 6);
    EXPECT_EQ(contactHostsOf(id), (std::vector<std::string>{"10.1.2.3:5060", "[2001:db8::7]:5062"}));
    EXPECT_EQ(routedTo("road", "example.com"), id);
}

// A change of a setting in the node's store, announced by the platform to
// the processes registered for it, is applied by the provisioning server:
// its status report shows the new value; a change of a key that is not its
// own is counted as a failed command and changes nothing.
TEST_P(XdmProvisioningServerNode, AStoreChangeThePlatformAnnouncesIsAppliedToItsSettings)
{
    const auto report = [] {
        std::vector<char> body;
        EXPECT_EQ(send(XDM::XDM_MSG_STATUS_UPDATE, "", 0), 0);
        EXPECT_TRUE(receive(XDM::XDM_MSG_STATUS_UPDATE, body, 10000));
        return std::string(body.begin(), body.end());
    };
    const auto errors = [](const std::string& text) {
        const std::string label = "\tErronous Commands:  ";
        const std::size_t at = text.find(label);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
    };
    const std::string before = report();
    ASSERT_NE(before.find("\tMaximum number of object to be read from DB at once is 1000\n"), std::string::npos)
        << before;
    const int failedBefore = errors(before);
    ASSERT_GE(failedBefore, 0) << before;

    std::string why;
    const std::string store = m_dir + "/etc/config";
    ASSERT_TRUE(vyt::cfgSetValue(store, "Quv/Xdm/MaxDatabaseBlock", "250", false, &why)) << why;
    std::vector<std::string> unreached;
    ASSERT_GE(vyt::cfgNotifyListeners("Quv/Xdm/MaxDatabaseBlock", &unreached), 1)
        << "the server registered for its settings' changes";
    // The notice was queued before this request: the report follows it.
    const std::string after = report();
    EXPECT_NE(after.find("\tMaximum number of object to be read from DB at once is 250\n"), std::string::npos)
        << after;
    EXPECT_EQ(errors(after), failedBefore) << after;

    // A key of the provisioning area that no setting of the server names.
    ASSERT_TRUE(vyt::cfgSetValue(store, "Quv/Xdm/NoSuchSetting", "1", false, &why)) << why;
    ASSERT_GE(vyt::cfgNotifyListeners("Quv/Xdm/NoSuchSetting", &unreached), 1);
    const std::string last = report();
    EXPECT_EQ(errors(last), failedBefore + 1) << last;
    EXPECT_NE(last.find("at once is 250\n"), std::string::npos) << last;
}
