// Number codes provisioned by commands sent to the provisioning process of a
// node under vytnode, and read from this process as a call reads them
// (translateAddress on the node's translation file): a number of a home DN
// reaches the endpoint it is assigned to through a DN code of its office,
// a DN code to a route list reaches a trunk with its digits rewritten, and
// unassigning the DN and removing the code give the unassigned answers. On
// two paired nodes, the codes made on node 1 reach node 2's translation
// data through node 2's own provisioning process, never its database; a
// copy from anyone else, or of the wrong size, changes nothing there.
#include "DalDb.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"
#include "XdmBase.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmDnCode.h"
#include "XdmEndpoint.h"
#include "XdmGenericDestination.h"
#include "XdmHandlerBase.h"
#include "XdmHomeDn.h"
#include "XdmOfficeCode.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmRouteDestination.h"
#include "XlaCodeTbl.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"

#include <gtest/gtest.h>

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
// Command messages: the first command message plus 7 per model category,
// plus the operation (0 create, 1 modify, 3 remove, 5 propagate).
constexpr int32_t kCommandBase = 0x1000579;
constexpr int32_t message(int32_t category, int32_t operation) { return kCommandBase + 7 * category + operation; }
constexpr int32_t kEndpoint = 0;
constexpr int32_t kOfficeCode = 5;
constexpr int32_t kHomeDn = 6;
constexpr int32_t kRouteDestination = 9;
constexpr int32_t kDnCode = 10;
constexpr int32_t kCreate = 0;
constexpr int32_t kModify = 1;
constexpr int32_t kRemove = 3;
constexpr int32_t kPropagate = 5;
constexpr int32_t kPlan = 1;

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

// True when the handler answered a status request within the wait: it has
// dispatched (and committed) everything this process sent it before.
bool answersStatus(const char* handler, int waitMs)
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

template <class TRecord>
std::vector<unsigned char> imageOf(const TRecord& record)
{
    std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
    return image;
}

// One command to the handler: its answer's result (-1 without an answer),
// once the handler has finished with it.
int command(const char* handler, int32_t type, const std::vector<unsigned char>& image, std::string* text = nullptr)
{
    VytComMsg_t msg{type, 0, static_cast<int32_t>(image.size()), const_cast<unsigned char*>(image.data())};
    if (VytComSendMessage(handler, &msg, 2) != VytSuccess)
        return -1;
    VytComMsg_t answer{0, 0, 0, nullptr};
    if (VytComReceiveMessage(&answer, nullptr, 2, 20000, type) != VytSuccess)
        return -1;
    XdmAck_t ack;
    const bool read = ack.set(static_cast<const unsigned char*>(answer.data), answer.length);
    std::free(answer.data);
    if (!read || !answersStatus(handler, 20000))
        return -1;
    if (text != nullptr)
        *text = ack.m_returnMessage;
    return ack.m_returnCode;
}

XdmCreateEndpoint_t sipEndpoint(const char* name, const char* address, const char* alias)
{
    XdmCreateEndpoint_t create;
    std::strcpy(create.m_endpoint.m_name, name);
    create.m_endpoint.m_endpointType = 4;  // SIP (management values)
    create.m_endpoint.m_accountAuth = 4;   // PREAUTH_NO_SERVICES
    std::strcpy(create.m_endpoint.m_ipAddress, address);
    create.m_endpoint.m_port = 5060;
    create.m_endpoint.m_transport = 1;
    create.m_endpoint.m_registration = static_cast<uint16_t>((1 << 2) | (1 << 4) | (1 << 7));
    create.m_endpoint.setRrqType(4);
    create.m_endpoint.m_srtpType = 1;
    create.m_endpoint.m_bestEffortSRTPwSDES = 1;
    create.m_endpoint.m_anatSupport = 1;
    create.m_endpoint.m_iceSupport = 1;
    create.m_endpoint.m_dtlsSupport = 1;
    create.m_endpoint.m_sipUaForkingSupport = 2;
    create.m_endpoint.m_srtpMode = 1;
    create.m_endpoint.m_aeiSupport = -1;
    create.m_aliasCount = 1;
    std::strcpy(create.m_aliases[0].m_aliasName, alias);
    create.m_aliases[0].m_aliasType = 40;
    return create;
}

XdmOfficeCode_t office(const char* digits)
{
    XdmOfficeCode_t o;
    std::snprintf(o.m_code, sizeof o.m_code, "%s", digits);
    o.m_countryCodeLength = 2;
    o.m_areaCodeLength = 2;
    o.m_attributes = 0;
    return o;
}

XdmCreateHomeDn_t dns(const char* officeCode, const char* start, const char* end)
{
    XdmCreateHomeDn_t r;
    std::snprintf(r.m_officeCode, sizeof r.m_officeCode, "%s", officeCode);
    std::snprintf(r.m_startCode, sizeof r.m_startCode, "%s", start);
    std::snprintf(r.m_endCode, sizeof r.m_endCode, "%s", end);
    return r;
}

// A modify of one DN: assign (2) to a SIP endpoint (management type 6), or
// unassign (3) to vacant (management type 13).
XdmModifyHomeDn_t dnChange(int16_t modifyType, const char* officeCode, const char* dn, int32_t destinationId,
                           int16_t destinationType)
{
    XdmModifyHomeDn_t m;
    m.m_modifyType = modifyType;
    std::snprintf(m.m_officeCode, sizeof m.m_officeCode, "%s", officeCode);
    std::snprintf(m.m_startCode, sizeof m.m_startCode, "%s", dn);
    std::snprintf(m.m_endCode, sizeof m.m_endCode, "%s", dn);
    m.m_destinationId = destinationId;
    m.m_destinationType = destinationType;
    return m;
}

// A DN code of nature INTERNATIONAL (management 4) in the plan.
XdmDnCode_t dnCode(const char* digits, const char* destination, int16_t destinationType)
{
    XdmDnCode_t c;
    std::snprintf(c.m_dn, sizeof c.m_dn, "%s", digits);
    c.m_natureOfAddress = 4;
    c.m_raGroup = -1;
    c.m_cosNumber = -1;
    std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "%s", destination);
    c.m_destinationType = destinationType;
    c.m_numberPlanId = kPlan;
    std::memset(c.m_npa, 0, sizeof c.m_npa);
    return c;
}
XdmRemoveDnCode_t dnRemoval(const char* digits)
{
    XdmRemoveDnCode_t r;
    std::snprintf(r.m_dn, sizeof r.m_dn, "%s", digits);
    r.m_natureOfAddress = 4;
    r.m_raGroup = -1;
    r.m_cosNumber = -1;
    r.m_numberPlanId = kPlan;
    return r;
}
constexpr int16_t kMgmtHomeDn = 14;       // destination type 12
constexpr int16_t kMgmtGenericDest = 5;   // destination type 3
constexpr int16_t kMgmtEndpointType = 6;  // destination type 4
constexpr int16_t kMgmtVacant = 13;       // destination type 11

// A route list of the plan with one route to the endpoint: two digits
// deleted, the trunk prefix put in front.
std::unique_ptr<XdmRouteDestination_t> toTrunk(int32_t endpoint)
{
    auto r = std::make_unique<XdmRouteDestination_t>();
    std::strcpy(r->m_destination.m_name, "toTrunk");
    r->m_destination.m_signaling = 1;
    r->m_destination.m_bearer = 1;
    r->m_destination.m_numberPlanId = kPlan;
    r->m_destination.m_eddMin = 1;
    r->m_destination.m_eddMax = 24;
    XdmGenericRoute_t& route = r->m_routes[0];
    route.m_id = 1;
    route.m_referenceId = endpoint;
    route.m_referenceType = 6;  // SIP endpoint (route object type 4)
    route.m_digitsToDelete = 2;
    std::strcpy(route.m_digitsToInsert, "0049");
    route.m_natureOfAddress = 0;
    route.m_outDigitPulsing = 0;
    r->m_count = 1;
    return r;
}

// The settings the node's provisioning process checks codes by.
const char* const kNodeConfig = "Quv/Xdm/Alias = Xdm\n"
                                "Quv/Xdm/DnCode/digits/minLen = 1\n"
                                "Quv/Xdm/DnCode/digits/maxLen = 15\n"
                                "Quv/Xdm/DnCode/countryCode/maxLen = 3\n"
                                "Quv/Xdm/DnCode/npa/maxLen = 6\n"
                                "Quv/Xdm/OfficeCode/digits/maxLen = 14\n"
                                "Quv/Xdm/HomeDn/digits/minLen = 1\n"
                                "Quv/Xdm/HomeDn/digits/maxLen = 12\n"
                                "Quv/Xdm/OfficeCode/countryCode/maxLen = 3\n"
                                "Quv/Xdm/OfficeCode/areaCode/maxLen = 6\n"
                                "Quv/Xdm/GenRoute/digitsToInsert/maxLen = 8\n";

// One node directory per node number, its provisioning process "Xdm<n>";
// with a partner port the nodes are paired and deployed over two nodes.
std::string nodeDirectory(int n, uint16_t pairPort)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmcodes.");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/config") << kNodeConfig;
    std::ofstream conf(dir + "/etc/node.conf");
    conf << "node " << n << "\nshutdown-timeout 5000\n";
    if (pairPort != 0)
        conf << (n == 1 ? "listen" : "partner") << " 127.0.0.1:" << pairPort << "\n"
             << "secret xdm-codes-secret-7d21a9c4e0\n"
             << "alias Xdm" << 3 - n << " roundrobin Xdm" << 3 - n << "@" << 3 - n << "\n";
    conf << "program Xdm" << n << " norestart " << XDM_TEST_HANDLER << " -executable xdm_test_handler -id Xdm" << n
         << (pairPort != 0 ? " -breadth 2" : "") << " -cache create\n";
    return dir;
}

pid_t startNode(const std::string& dir)
{
    const pid_t node = ::fork();
    if (node == 0)
    {
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("QUV_HOME", dir.c_str(), 1);
        ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
        ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return node;
}

// What a caller of the plan dialling the number gets from the node's
// translation data: "endpoint:digits" of the first route, or the code.
std::string dialOn(const std::string& dir, const char* dialled)
{
    XLA::xlaSetDbPath(dir + "/data/translation.db");
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    XLA::XlaOrigInfo orig;
    orig.m_bearerCap = -1;
    orig.m_npid = kPlan;
    std::string out;
    if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0)
        out = "error";
    else if (reply.m_returnCode != XLA::XLA_RC_SUCCESS)
        out = "rc" + std::to_string(reply.m_returnCode);
    else if (reply.m_routeList.getNumRoutes() < 1)
        out = "none";
    else
    {
        const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(reply.m_routeList.getRoute(0));
        out = std::to_string(r->m_epId) + ":" + r->m_outDigits;
    }
    XLA::xlaSetDbPath("");
    return out;
}

// The answer once it is the one expected (this process sees another
// process's commit within moments), else the last one within the wait.
std::string dialUntil(const std::string& dir, const char* dialled, const std::string& expected)
{
    std::string last;
    waitFor([&] { return (last = dialOn(dir, dialled)) == expected; }, 20000);
    return last;
}

// The endpoint id a number routes to once it routes to one ("" otherwise).
std::string routedEndpoint(const std::string& dir, const char* dialled)
{
    std::string last;
    waitFor([&] { return (last = dialOn(dir, dialled)).find(':') != std::string::npos; }, 20000);
    return last.substr(0, last.find(':'));
}

int32_t endpointNow(const std::string& dir, const char* alias)
{
    XLA::xlaSetDbPath(dir + "/data/translation.db");
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(alias);
    XLA::XlaEpInfoReplyMsg reply;
    const int rc = XLA::xlaGetEpInfo(req, reply);
    XLA::xlaSetDbPath("");
    return rc == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
}

// The endpoint of the alias once there is one (0 when none comes).
int32_t endpointOn(const std::string& dir, const char* alias)
{
    int32_t id = 0;
    waitFor([&] { return (id = endpointNow(dir, alias)) > 0; }, 20000);
    return id;
}

// A statement on the node's database from this process: a count, or -1.
int32_t countOn(const std::string& dir, const std::string& statement)
{
    DAL::dalSetDbPath(dir + "/data/node.db");
    XDM::XdmDatabaseServer database;
    int reconnect = 0;
    short mode = 1;
    int32_t count = -1;
    if (database.initialize(reconnect, mode))
        database.retrieveCount(count, statement.c_str());
    DAL::dalSetDbPath("");
    return count;
}

// The number plan the codes belong to (the plans are read only to the
// models): seeded into the node's database.
bool seedPlan(const std::string& dir)
{
    DAL::dalSetDbPath(dir + "/data/node.db");
    XDM::XdmDatabaseServer database;
    int reconnect = 0;
    short mode = 2;
    XDM::XdmPlatform platform;
    const bool done =
        database.initialize(reconnect, mode) &&
        database.executeBound(platform,
                              "insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME)"
                              " values(1, 1, 'NP1')",
                              "", {}) == 1 &&
        database.commit(platform, XDM_CAT_SUCCESS) == XDM_CAT_SUCCESS;
    DAL::dalSetDbPath("");
    return done;
}

class cNodeTester
{
protected:
    void registerTester(const char* name)
    {
        ::setenv("VYT_LOGICAL_NAME", name, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        m_registered = true;
    }
    void stop()
    {
        if (m_registered)
            VytComUnregister();
        m_registered = false;
        ::unsetenv("VYT_LOGICAL_NAME");
        for (pid_t& node : m_node)
            if (node > 0)
            {
                ::kill(node, SIGTERM);
                ::waitpid(node, nullptr, 0);
                node = -1;
            }
    }
    // On the handler's node: the endpoint with an alias, office code 4420
    // with the DNs 0100-0101, the DN code 4420 to the office's home DNs and
    // DN 0100 assigned to the endpoint. The endpoint's id.
    int32_t provisionHomeNumber(const char* handler, const std::string& dir)
    {
        std::string text;
        EXPECT_EQ(command(handler, message(kEndpoint, kCreate), imageOf(sipEndpoint("home", "10.20.30.41",
                                                                                     "Home@Example.NET")),
                          &text),
                  0)
            << text;
        const int32_t endpoint = endpointOn(dir, "home@example.net");
        EXPECT_GT(endpoint, 0);
        EXPECT_EQ(command(handler, message(kOfficeCode, kCreate), imageOf(office("4420")), &text), 0) << text;
        EXPECT_EQ(command(handler, message(kHomeDn, kCreate), imageOf(dns("4420", "0100", "0101")), &text), 0)
            << text;
        EXPECT_EQ(command(handler, message(kDnCode, kCreate), imageOf(dnCode("4420", "4420", kMgmtHomeDn)), &text), 0)
            << text;
        EXPECT_EQ(command(handler, message(kHomeDn, kModify),
                          imageOf(dnChange(2, "4420", "0100", endpoint, kMgmtEndpointType)), &text),
                  0)
            << text;
        return endpoint;
    }

    std::string m_dir[2];
    pid_t m_node[2] = {-1, -1};
    bool m_registered = false;
};

class XdmNumberCodeNode : public ::testing::Test, public cNodeTester
{
protected:
    void SetUp() override
    {
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "XDM_TEST_HANDLER_RESULT"})
            ::unsetenv(v);
        m_dir[0] = nodeDirectory(1, 0);
        m_node[0] = startNode(m_dir[0]);
        ASSERT_GT(m_node[0], 0);
        ::setenv("VYT_NODE_DIR", m_dir[0].c_str(), 1);
        registerTester("xdmcodetester");
        ASSERT_TRUE(waitFor([] { return answersStatus("Xdm1", 500); }, 30000)) << "the handler did not come up";
        ASSERT_TRUE(seedPlan(m_dir[0]));
    }
    void TearDown() override { stop(); }
};

class XdmNumberCodePair : public ::testing::Test, public cNodeTester
{
protected:
    void SetUp() override
    {
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "XDM_TEST_HANDLER_RESULT"})
            ::unsetenv(v);
        const uint16_t port = vyttest::reservedPort();
        ASSERT_NE(port, 0);
        for (int n = 1; n <= 2; ++n)
        {
            m_dir[n - 1] = nodeDirectory(n, port);
            m_node[n - 1] = startNode(m_dir[n - 1]);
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
        registerTester("xdmcodepairtester");
        for (const char* handler : {"Xdm1", "Xdm2@2"})
            ASSERT_TRUE(waitFor([handler] { return answersStatus(handler, 500); }, 30000)) << handler;
        ASSERT_TRUE(seedPlan(m_dir[0]));
    }
    void TearDown() override { stop(); }
};
} // namespace

TEST_F(XdmNumberCodeNode, AProvisionedNumberRoutesInAnotherProcessUntilUnassignedAndRemoved)
{
    const std::string unknown = dialOn(m_dir[0], "44200100");
    const int32_t endpoint = provisionHomeNumber("Xdm1", m_dir[0]);
    ASSERT_GT(endpoint, 0);
    // The full number reaches the endpoint; the office's other DN is
    // vacant, a number beyond its DNs unassigned.
    const std::string unassigned = "rc" + std::to_string(XLA::XLA_RC_INVALID_ADDRESS);
    EXPECT_EQ(routedEndpoint(m_dir[0], "44200100"), std::to_string(endpoint));
    EXPECT_EQ(dialUntil(m_dir[0], "44200101", unassigned), unassigned);
    EXPECT_EQ(dialUntil(m_dir[0], "44200199", unassigned), unassigned);

    // A DN code to a route list whose route reaches a trunk: the trunk, two
    // digits deleted and its prefix put in front.
    std::string text;
    ASSERT_EQ(command("Xdm1", message(kEndpoint, kCreate), imageOf(sipEndpoint("gw", "10.20.30.42", "gw@example.net")),
                      &text),
              0)
        << text;
    const int32_t trunk = endpointOn(m_dir[0], "gw@example.net");
    ASSERT_GT(trunk, 0);
    ASSERT_EQ(command("Xdm1", message(kRouteDestination, kCreate), imageOf(*toTrunk(trunk)), &text), 0) << text;
    ASSERT_EQ(command("Xdm1", message(kDnCode, kCreate), imageOf(dnCode("4421", "toTrunk", kMgmtGenericDest)), &text),
              0)
        << text;
    EXPECT_EQ(dialUntil(m_dir[0], "4421123", std::to_string(trunk) + ":004921123"),
              std::to_string(trunk) + ":004921123");

    // Unassigned, the DN answers as unassigned; without the DN code the
    // number is what it was before anything was provisioned.
    ASSERT_EQ(command("Xdm1", message(kHomeDn, kModify), imageOf(dnChange(3, "4420", "0100", 0, kMgmtVacant)), &text),
              0)
        << text;
    EXPECT_EQ(dialUntil(m_dir[0], "44200100", unassigned), unassigned);
    const XdmRemoveDnCode_t removal = dnRemoval("4420");
    ASSERT_EQ(command("Xdm1", message(kDnCode, kRemove), imageOf(removal), &text), 0) << text;
    EXPECT_EQ(dialUntil(m_dir[0], "44200100", unknown), unknown);
    EXPECT_EQ(countOn(m_dir[0], "select count(*) from E164_CODE_T"), 1);
}

TEST_F(XdmNumberCodePair, CodesMadeOnNodeOneReachNodeTwosTranslationDataOnly)
{
    const std::string unknown = dialOn(m_dir[1], "44200100");
    const int32_t endpoint = provisionHomeNumber("Xdm1", m_dir[0]);
    ASSERT_GT(endpoint, 0);
    ASSERT_EQ(routedEndpoint(m_dir[0], "44200100"), std::to_string(endpoint));
    const std::string routed = dialOn(m_dir[0], "44200100");
    // Node 2 answers the same from its own translation data; its database
    // holds none of the rows.
    EXPECT_TRUE(waitFor([&] { return dialOn(m_dir[1], "44200100") == routed; }, 20000))
        << dialOn(m_dir[1], "44200100");
    for (const char* table : {"E164_CODE_T", "E164_OFFICE_CODE_T", "E164_DN_T"})
    {
        EXPECT_GT(countOn(m_dir[0], std::string("select count(*) from ") + table), 0) << table;
        EXPECT_EQ(countOn(m_dir[1], std::string("select count(*) from ") + table), 0) << table;
    }

    // A copy removing the DN code, sent to node 2 by this tester whole or a
    // byte short, is refused: only node 1's provisioning process may send
    // one.
    XLA::XlaTblE164Code row;
    row.m_npid = kPlan;
    std::strcpy(row.m_digits, "4420");
    row.m_noa = 3;
    row.m_destType = 12;  // HOME_DN
    XDM::XdmPropagateDnCode_t copy;
    copy.set(XDM_COMMAND_REMOVE, 1, row, 967);
    std::vector<unsigned char> image = imageOf(copy);
    ASSERT_EQ(image.size(), 144u);
    for (const int32_t length : {144, 143})
    {
        VytComMsg_t msg{message(kDnCode, kPropagate), 0, length, image.data()};
        ASSERT_EQ(VytComSendMessage("Xdm2@2", &msg, 2), VytSuccess) << VytErrno;
    }
    ASSERT_TRUE(answersStatus("Xdm2@2", 10000));
    // A change node 1 makes afterwards is seen on node 2: by then node 2's
    // translation data is read as it stands after the refused copies.
    std::string text;
    ASSERT_EQ(command("Xdm1", message(kEndpoint, kCreate), imageOf(sipEndpoint("late", "10.20.30.43",
                                                                               "late@example.net")),
                      &text),
              0)
        << text;
    ASSERT_GT(endpointOn(m_dir[1], "late@example.net"), 0);
    EXPECT_EQ(dialOn(m_dir[1], "44200100"), routed);
    // A removal by node 1 reaches node 2.
    const XdmRemoveDnCode_t removal = dnRemoval("4420");
    ASSERT_EQ(command("Xdm1", message(kDnCode, kRemove), imageOf(removal), &text), 0) << text;
    EXPECT_TRUE(waitFor([&] { return dialOn(m_dir[1], "44200100") == unknown; }, 20000))
        << dialOn(m_dir[1], "44200100");
}

namespace
{
// Whether node dir's translation data holds the DN of office 4420.
bool homeDnOn(const std::string& dir, int32_t officeId, const char* dn)
{
    XLA::xlaSetDbPath(dir + "/data/translation.db");
    XLA::XlaTblHomeDn row;
    row.m_officeId = officeId;
    std::strcpy(row.m_first, "4420");
    std::snprintf(row.m_last, sizeof row.m_last, "%s", dn);
    const bool found = XLA::XlaOfficeCodeTblModifier::getHomeDn(row) == 0;
    XLA::xlaSetDbPath("");
    return found;
}
} // namespace

TEST_F(XdmNumberCodePair, ARangeRefusedAtItsThirdDnChangesNeitherNode)
{
    std::string text;
    ASSERT_EQ(command("Xdm1", message(kOfficeCode, kCreate), imageOf(office("4420")), &text), 0) << text;
    const int32_t officeId = countOn(m_dir[0], "select CODE_ID from E164_OFFICE_CODE_T where CODE = '4420'");
    ASSERT_GT(officeId, 0);
    // Node 1's translation data already holds the third DN: the range's
    // translation write fails there.
    XLA::xlaSetDbPath(m_dir[0] + "/data/translation.db");
    XLA::XlaTblHomeDn taken;
    taken.m_officeId = officeId;
    std::strcpy(taken.m_first, "4420");
    std::strcpy(taken.m_last, "0102");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::addHomeDn(taken), 0);
    XLA::xlaSetDbPath("");
    EXPECT_EQ(command("Xdm1", message(kHomeDn, kCreate), imageOf(dns("4420", "0100", "0105")), &text), 1052) << text;
    EXPECT_EQ(countOn(m_dir[0], "select count(*) from E164_DN_T"), 0);
    for (const char* dn : {"0100", "0101", "0103", "0105"})
        EXPECT_FALSE(homeDnOn(m_dir[0], officeId, dn)) << dn;
    EXPECT_TRUE(homeDnOn(m_dir[0], officeId, "0102"));

    // A range made after it reaches node 2; the refused one never did.
    ASSERT_EQ(command("Xdm1", message(kHomeDn, kCreate), imageOf(dns("4420", "0200", "0201")), &text), 0) << text;
    ASSERT_TRUE(waitFor([&] { return homeDnOn(m_dir[1], officeId, "0201"); }, 20000));
    for (const char* dn : {"0100", "0101", "0102", "0103", "0105"})
        EXPECT_FALSE(homeDnOn(m_dir[1], officeId, dn)) << dn;
    EXPECT_EQ(countOn(m_dir[1], "select count(*) from E164_DN_T"), 0);
}
