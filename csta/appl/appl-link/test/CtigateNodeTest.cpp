// ctigate under the node daemon with the real transport process, reached by
// the test CTI application over TCP on loopback: listeners registered once
// it is the primary of its alias, connections refused without an
// application record or beyond the limit, malformed frames and documents
// answered with a CSTA error carrying the frame's invoke id.
#include "CstaMarshalled.h"
#include "SdalCstaAppOper.h"
#include "SdalSvcData.h"
#include "UceSetup.h"
#include "UceMsgConvert.h"
#include "CtiTestClient.h"
#include "CtigateTestPorts.h"
#include "DalDb.h"
#include "MlhgCsta.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SsalConfData.h"
#include "VytClock.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// A node of the tests: its directory, ctigate's listener port, the daemon.
struct sNode
{
    std::string m_dir;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

class CtigateNode : public ::testing::Test
{
protected:
    // Starts a node of the test's own; applications lists the addresses
    // provisioned as CTI applications.
    void start(const std::string& extraConfig, std::initializer_list<const char*> applications = {"127.0.0.1"})
    {
        ASSERT_NO_FATAL_FAILURE(launch(m_own, extraConfig, applications, m_extraNodeConf));
        use(m_own);
    }
    // Joins the node the suite's tests share, started by the first of them:
    // the applications 127.0.0.1 and 127.0.0.2, the engines' alias, and room
    // for the connections of earlier tests that ctigate may not have seen
    // close yet. Its tests change nothing a later one sees; a test that does
    // (kills a process, provisions an application or a device's services,
    // keeps a call, a session or a monitor, needs other settings) starts a
    // node of its own.
    void shared()
    {
        if (s_shared.m_pid <= 0)
        {
            ASSERT_NO_FATAL_FAILURE(launch(s_shared, "wiB/CSTA/MaxCSTAConnections = 16\n", {"127.0.0.1", "127.0.0.2"},
                                           "alias ucerr roundrobin engine7\n"));
        }
        use(s_shared);
    }
    static void TearDownTestSuite() { stop(s_shared); }
    void TearDown() override { stop(m_own); }

    static void launch(sNode& node, const std::string& extraConfig, std::initializer_list<const char*> applications,
                       const std::string& extraNodeConf)
    {
        node.m_dir = vyttest::makeTempDirForProcess("ctigate_node");
        std::filesystem::create_directories(node.m_dir + "/data");
        DAL::dalSetDbPath(node.m_dir + "/data/node.db");
        for (const char* a : applications)
            ASSERT_EQ(SDAL::sdalSeedCstaApp(a, 0, ""), SDAL::SDAL_CSTA_OK);
        node.m_port = freeLoopbackPort();
        std::filesystem::create_directories(node.m_dir + "/etc");
        std::ofstream(node.m_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 8000\ntest-clock\n"
            << "program ttudProc1 " << TRANSPORT_PROGRAM << "\nalias ttudGroup1 backup ttudProc1\n"
            << "program ctigate11 " << CTIGATE_PROGRAM << " -i 11 -a ctigate_G1\n"
            << "alias ctigate_G1 backup ctigate11 ctigate12@2\n"
            << extraNodeConf;
        std::ofstream(node.m_dir + "/etc/config")
            << "Vyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\nCstaAddress/Failover = VytFalse\n"
            << "wiB/CSTA/ListenerPortNumber = " << node.m_port << "\nwiB/CSTA/MTLSListenerPort = " << freeLoopbackPort()
            << "\nQuv/TLS_Disabled = VytTrue\n"
            << extraConfig;
        std::filesystem::copy_file(CSTA_RULES_FILE, node.m_dir + "/etc/cstaRules.xml");
        ::setenv("VYT_NODE_DIR", node.m_dir.c_str(), 1);
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                              "VYT_NODE_ID"})
            ::unsetenv(v);
        node.m_pid = ::fork();
        if (node.m_pid == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(node.m_pid, 0);
    }
    // The test's messaging, data and clock are the node's.
    void use(const sNode& node)
    {
        ::setenv("VYT_NODE_DIR", node.m_dir.c_str(), 1);
        DAL::dalSetDbPath(node.m_dir + "/data/node.db");
        m_dir = node.m_dir;
        m_port = node.m_port;
    }
    static void stop(sNode& node)
    {
        if (node.m_pid > 0)
        {
            ::kill(node.m_pid, SIGTERM);
            ::waitpid(node.m_pid, nullptr, 0);
        }
        node.m_pid = -1;
    }
    // Moves the node's clock (its node file's "test-clock") and so its
    // timers: a timer the test must see run out fires when the test says.
    static bool advanceClock(int seconds)
    {
        return vyt::movedClockAdvance(vyt::movedClockDefaultPath(), static_cast<std::int64_t>(seconds) * 1000000000,
                                      nullptr);
    }
    // Connects once the listener is up; the first connection may be made
    // before ctigate registered it, so every try is a fresh connection.
    bool connect(cCtiTestClient& c) { return c.connect(m_port, 30000 * SW_TEST_TIME_FACTOR); }
    std::string trace()
    {
        std::ifstream in(m_dir + "/log/ctigate11.trc");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
    std::string m_extraNodeConf;
    uint16_t m_port = 0;
    sNode m_own;
    static inline sNode s_shared;
};

std::string framedBytes(const std::string& invokeBytes, const std::string& xml, int delta)
{
    const std::size_t total = 8 + xml.size() + static_cast<std::size_t>(delta);
    std::string f(4, '\0');
    f[2] = static_cast<char>((total >> 8) & 0xFF);
    f[3] = static_cast<char>(total & 0xFF);
    return f + invokeBytes + xml;
}
// The next answer to the application; SystemStatus requests of the server
// on the way are answered as an application does.
bool answer(cCtiTestClient& c, std::string& invokeId, std::string& xml, int timeoutMs = 10000)
{
    while (c.receive(invokeId, xml, timeoutMs))
    {
        if (cCtiTestClient::rootName(xml) != "SystemStatus")
            return true;
        c.send(invokeId, "<SystemStatusResponse xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"/>");
    }
    return false;
}
} // namespace

TEST_F(CtigateNode, MalformedRequestsGetInvalidMsgIdWithTheirInvokeId)
{
    shared();
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    const struct
    {
        std::string bytes;
        const char* invokeId;
    } cases[] = {
        {framedBytes("0021", "<MonitorStart><monitorObject>", 0), "0021"},
        {framedBytes(std::string("12\0\0", 4), "<NoSuchRequest/>", 0), "1200"},
        {framedBytes("0023", "<!DOCTYPE a [<!ENTITY x \"y\">]><MonitorStart>&x;</MonitorStart>", 0), "0023"},
        {framedBytes("0024", std::string("<MonitorStart>\0</MonitorStart>", 29), 0), "0024"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(app.sendRaw(c.bytes));
        std::string id, xml;
        ASSERT_TRUE(answer(app, id, xml)) << c.invokeId;
        EXPECT_EQ(id, c.invokeId);
        EXPECT_EQ(cCtiTestClient::rootName(xml), "CSTAErrorCode");
        EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidMsgID");
    }
    // A well-formed request passes the parser and reaches its service (which
    // refuses a device without the CSTA service as its monitor object, not
    // as an invalid message).
    ASSERT_TRUE(app.send("0030", "<MonitorStart xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
                                 "<monitorObject><deviceObject>+4930123</deviceObject></monitorObject></MonitorStart>"));
    ASSERT_TRUE(app.send("0031", "<broken"));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0030");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidMonitorObject");
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0031");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidMsgID");
}

TEST_F(CtigateNode, ConnectionsNeedAnApplicationRecord)
{
    shared();
    cCtiTestClient known, unknown;
    ASSERT_TRUE(connect(known));
    std::string id, xml;
    ASSERT_TRUE(known.receive(id, xml, 10000));
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SystemStatus");
    ASSERT_TRUE(unknown.connect(m_port, 30000, "127.0.0.3"));
    EXPECT_TRUE(unknown.closedByServer(20000));
    // While it is connected the application data say so.
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr("127.0.0.1");
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::readCstaAppData(app), SDAL::SDAL_CSTA_OK);
    EXPECT_TRUE(app.getCstaAppConnected());
}

TEST_F(CtigateNode, ASettingOpensTheListenerToAnyAddress)
{
    start("wiB/CSTA/AllowUnprovisionedApplications = VytTrue\n", {});
    cCtiTestClient app;
    ASSERT_TRUE(app.connect(m_port, 30000, "127.0.0.2"));
    std::string id, xml;
    ASSERT_TRUE(app.receive(id, xml, 10000));
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SystemStatus");
}

TEST_F(CtigateNode, ConnectionsBeyondTheLimitAreClosed)
{
    start("wiB/CSTA/MaxCSTAConnections = 1\n");
    cCtiTestClient first, second;
    ASSERT_TRUE(connect(first));
    // The first connection is accepted: it is answered.
    ASSERT_TRUE(first.send("0001", "<x/>"));
    std::string id, xml;
    ASSERT_TRUE(answer(first, id, xml));
    ASSERT_TRUE(connect(second));
    EXPECT_TRUE(second.closedByServer(20000));
    ASSERT_TRUE(first.send("0002", "<x/>"));
    ASSERT_TRUE(answer(first, id, xml));
    EXPECT_EQ(id, "0002");
}

namespace
{
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
const std::string APS = "http://www.ecma-international.org/standards/ecma-354/appl_session";

std::string startRequest(const std::string& duration, const std::string& version = ED4)
{
    std::string xml = "<StartApplicationSession xmlns=\"" + APS +
                      "\"><applicationInfo><applicationID>testapp</applicationID></applicationInfo>"
                      "<requestedProtocolVersions><protocolVersion>" +
                      version + "</protocolVersion></requestedProtocolVersions>";
    if (!duration.empty())
        xml += "<requestedSessionDuration>" + duration + "</requestedSessionDuration>";
    return xml + "</StartApplicationSession>";
}

std::string stopRequest(const std::string& id)
{
    return "<StopApplicationSession xmlns=\"" + APS + "\"><sessionID>" + id +
           "</sessionID><sessionEndReason><appEndReason>done</appEndReason></sessionEndReason>"
           "</StopApplicationSession>";
}

std::string resetRequest(const std::string& id, const std::string& duration = "")
{
    std::string xml = "<ResetApplicationSessionTimer xmlns=\"" + APS + "\"><sessionID>" + id + "</sessionID>";
    if (!duration.empty())
        xml += "<requestedSessionDuration>" + duration + "</requestedSessionDuration>";
    return xml + "</ResetApplicationSessionTimer>";
}

// Sends a request and returns the answer's root name; the XML in xml.
std::string ask(cCtiTestClient& c, const std::string& invokeId, const std::string& request, std::string& xml)
{
    std::string id;
    if (!c.send(invokeId, request) || !answer(c, id, xml) || id != invokeId)
        return "(no answer)";
    return cCtiTestClient::rootName(xml);
}

std::string definedError(const std::string& xml)
{
    return cCtiTestClient::textOf(xml, "definedError");
}
} // namespace

TEST_F(CtigateNode, SessionsStartWithBoundedDurationsAndUnpredictableIds)
{
    start("wiB/CSTA/MaxCSTAConnections = 8\n");
    const struct
    {
        const char* requested;
        const char* actual;
    } durations[] = {{"", "900"}, {"60", "120"}, {"7200", "3600"}, {"600", "600"}};
    std::vector<std::string> ids;
    std::vector<std::unique_ptr<cCtiTestClient>> apps;
    for (const auto& d : durations)
    {
        apps.push_back(std::make_unique<cCtiTestClient>());
        ASSERT_TRUE(connect(*apps.back()));
        std::string xml;
        ASSERT_EQ(ask(*apps.back(), "0001", startRequest(d.requested), xml), "StartApplicationSessionPosResponse")
            << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, "actualSessionDuration"), d.actual);
        EXPECT_EQ(cCtiTestClient::textOf(xml, "actualProtocolVersion"), ED4);
        const std::string id = cCtiTestClient::textOf(xml, "sessionID");
        EXPECT_EQ(id.size(), 9u);
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    std::string xml;
    EXPECT_EQ(ask(*apps[0], "0002", startRequest("600"), xml), "StartApplicationSessionNegResponse");
    EXPECT_EQ(definedError(xml), "maxNumberSessions");

    cCtiTestClient other;
    ASSERT_TRUE(connect(other));
    EXPECT_EQ(ask(other, "0003", startRequest("600", "urn:not-a-version"), xml), "StartApplicationSessionNegResponse");
    EXPECT_EQ(definedError(xml), "requestedProtocolVersionNotSupported");
}

TEST_F(CtigateNode, OnlyTheOwningApplicationStopsResetsAndReattachesASession)
{
    start("wiB/CSTA/MaxCSTAConnections = 8\n", {"127.0.0.1", "127.0.0.2"});
    cCtiTestClient owner, stranger;
    ASSERT_TRUE(connect(owner));
    ASSERT_TRUE(stranger.connect(m_port, 30000, "127.0.0.2"));
    std::string xml;
    ASSERT_EQ(ask(owner, "0001", startRequest("600"), xml), "StartApplicationSessionPosResponse");
    const std::string id = cCtiTestClient::textOf(xml, "sessionID");

    EXPECT_EQ(ask(stranger, "0002", stopRequest(id), xml), "StopApplicationSessionNegResponse");
    EXPECT_EQ(definedError(xml), "invalidSessionID");
    EXPECT_EQ(ask(stranger, "0003", resetRequest(id), xml), "ResetApplicationSessionTimerNegResponse");
    EXPECT_EQ(definedError(xml), "invalidSessionID");
    EXPECT_EQ(ask(owner, "0004", resetRequest(id, "1200"), xml), "ResetApplicationSessionTimerPosResponse");
    EXPECT_EQ(cCtiTestClient::textOf(xml, "actualSessionDuration"), "1200");
    EXPECT_EQ(ask(owner, "0005", resetRequest("123456789"), xml), "ResetApplicationSessionTimerNegResponse");

    // The connection is lost: the session waits; the stranger cannot take it
    // over, the owner gets it back on a new connection.
    owner.close();
    cCtiTestClient back;
    ASSERT_TRUE(connect(back));
    std::string root;
    for (int i = 0; i < 100; ++i)
    {
        stranger.close();
        ASSERT_TRUE(stranger.connect(m_port, 30000, "127.0.0.2"));
        root = ask(stranger, "0006", resetRequest(id), xml);
        EXPECT_EQ(root, "ResetApplicationSessionTimerNegResponse");
        // Until ctigate has seen the disconnect, the owner's reset from a
        // new connection is refused as coming from another connection.
        root = ask(back, "0007", resetRequest(id), xml);
        if (root == "ResetApplicationSessionTimerPosResponse")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(root, "ResetApplicationSessionTimerPosResponse");
    EXPECT_EQ(ask(stranger, "0008", stopRequest(id), xml), "StopApplicationSessionNegResponse");
    EXPECT_EQ(ask(back, "0009", stopRequest(id), xml), "StopApplicationSessionPosResponse");
    EXPECT_EQ(ask(back, "0010", stopRequest(id), xml), "StopApplicationSessionNegResponse");
    EXPECT_EQ(definedError(xml), "invalidSessionID");
}

TEST_F(CtigateNode, ConnectionsAndSessionsSurviveAKilledProcess)
{
    start("");
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;
    ASSERT_EQ(ask(app, "0001", startRequest("600"), xml), "StartApplicationSessionPosResponse");
    const std::string id = cCtiTestClient::textOf(xml, "sessionID");

    VytComQueueInfo_t qi{};
    ASSERT_EQ(VytComQueueInfo("ctigate11", &qi), VytSuccess);
    const pid_t first = qi.ownerPid;
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // The node starts ctigate again; the transport keeps the application's
    // connection, and the new process finds its connection and session.
    std::string root;
    for (int i = 0; i < 600 && root != "ResetApplicationSessionTimerPosResponse"; ++i)
    {
        std::string id2;
        if (VytComQueueInfo("ctigate11", &qi) == VytSuccess && qi.ownerPid != first &&
            qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE && app.send("0002", resetRequest(id)) &&
            answer(app, id2, xml, 2000))
            root = cCtiTestClient::rootName(xml);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(root, "ResetApplicationSessionTimerPosResponse") << xml;
    EXPECT_EQ(ask(app, "0003", stopRequest(id), xml), "StopApplicationSessionPosResponse");
}

namespace
{
// The pid of a program's queue once it is fully available, with another
// pid than `old` (bounded wait); 0 when it is not.
pid_t waitQueueOwner(const char* program, pid_t old)
{
    for (int i = 0; i < 600 * SW_TEST_TIME_FACTOR; ++i)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(program, &qi) == VytSuccess && qi.ownerPid > 0 && qi.ownerPid != old &&
            qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE)
            return qi.ownerPid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
} // namespace

// The transport process is killed: the application's link dies with it and
// the node starts the transport again, listening nowhere. ctigate registers
// its listener again, so a new link is served; it does so too when the
// transport came back while ctigate itself was down and started again.
TEST_F(CtigateNode, ATransportStartedAgainIsGivenTheListenerAgain)
{
    start("");
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;
    ASSERT_EQ(ask(app, "0001", startRequest("600"), xml), "StartApplicationSessionPosResponse");
    const pid_t ctigate = waitQueueOwner("ctigate11", 0);
    ASSERT_GT(ctigate, 0);

    // The transport alone.
    pid_t transport = waitQueueOwner("ttudProc1", 0);
    ASSERT_GT(transport, 0);
    ASSERT_EQ(::kill(transport, SIGKILL), 0);
    EXPECT_TRUE(app.closedByServer(10000 * SW_TEST_TIME_FACTOR));
    transport = waitQueueOwner("ttudProc1", transport);
    ASSERT_GT(transport, 0);
    cCtiTestClient again;
    ASSERT_TRUE(connect(again)) << trace();
    EXPECT_EQ(ask(again, "0002", startRequest("600"), xml), "StartApplicationSessionPosResponse") << xml;
    // The record of the dead link was cleaned up by the primary.
    EXPECT_NE(trace().find("ttudProc1 ended: cleaning up connection record"), std::string::npos) << trace();

    // The transport while ctigate is stopped; then ctigate too.
    ASSERT_EQ(::kill(ctigate, SIGSTOP), 0);
    ASSERT_EQ(::kill(transport, SIGKILL), 0);
    EXPECT_TRUE(again.closedByServer(10000 * SW_TEST_TIME_FACTOR));
    ASSERT_GT(waitQueueOwner("ttudProc1", transport), 0);
    ASSERT_EQ(::kill(ctigate, SIGKILL), 0);
    ASSERT_GT(waitQueueOwner("ctigate11", ctigate), 0);
    cCtiTestClient third;
    ASSERT_TRUE(connect(third)) << trace();
    EXPECT_EQ(ask(third, "0003", startRequest("600"), xml), "StartApplicationSessionPosResponse") << xml;
}

TEST_F(CtigateNode, ANewLinkIsToldTheStatusAndServedTheSystemServices)
{
    shared();
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string id, xml;
    ASSERT_TRUE(app.receive(id, xml, 10000));
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SystemStatus");
    EXPECT_EQ(cCtiTestClient::textOf(xml, "systemStatus"), "enabled");
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
    ASSERT_TRUE(app.send(id, "<SystemStatusResponse xmlns=\"" + ED4 + "\"/>"));

    EXPECT_EQ(ask(app, "0101", "<SystemRegister xmlns=\"" + ED4 + "\"><requestTypes><systemStatus>true</systemStatus>"
                              "</requestTypes></SystemRegister>", xml),
              "SystemRegisterResponse");
    EXPECT_FALSE(cCtiTestClient::textOf(xml, "sysStatRegisterID").empty());
    EXPECT_EQ(ask(app, "0102", "<SystemRegister xmlns=\"" + ED4 + "\"><requestTypes><systemStatus>true</systemStatus>"
                              "</requestTypes></SystemRegister>", xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "featureAlreadySet");
    EXPECT_EQ(ask(app, "0103", "<RequestSystemStatus xmlns=\"" + ED4 + "\"/>", xml), "RequestSystemStatusResponse");
    EXPECT_EQ(cCtiTestClient::textOf(xml, "systemStatus"), "normal");
    EXPECT_EQ(ask(app, "0104", "<SystemStatus xmlns=\"" + ED4 + "\"><systemStatus>normal</systemStatus></SystemStatus>", xml),
              "SystemStatusResponse");
}

TEST_F(CtigateNode, RouteRegistrationsBelongToTheApplicationThatMadeThem)
{
    shared();
    cCtiTestClient first, second;
    ASSERT_TRUE(connect(first));
    ASSERT_TRUE(second.connect(m_port, 30000, "127.0.0.2"));
    std::string xml;
    const std::string registration =
        "<RouteRegister xmlns=\"" + ED4 + "\"><routeingDevice>4930100</routeingDevice></RouteRegister>";
    ASSERT_EQ(ask(first, "0201", registration, xml), "RouteRegisterResponse") << xml;
    const std::string id = cCtiTestClient::textOf(xml, "routeRegisterReqID");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(ask(second, "0202", registration, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "featureAlreadySet");

    const std::string cancel = "<RouteRegisterCancel xmlns=\"" + ED4 + "\"><routeRegisterReqID>" + id +
                               "</routeRegisterReqID></RouteRegisterCancel>";
    EXPECT_EQ(ask(second, "0203", cancel, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidConnectionID");
    EXPECT_EQ(ask(first, "0204", cancel, xml), "RouteRegisterCancelResponse");
    EXPECT_EQ(ask(first, "0205", cancel, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidParameterValue");

    // A device request that names no device.
    EXPECT_EQ(ask(first, "0206", "<GetLogicalDeviceInformation xmlns=\"" + ED4 + "\"/>", xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDeviceID");
    // A device request of a category the switch does not list.
    EXPECT_EQ(ask(first, "0207", "<GetSwitchingFunctionDevices xmlns=\"" + ED4 + "\"/>", xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidParameterValue");
}

// The call engine's routeing service, played by this test process on the
// node's messaging: routeing events reach the registered application as
// RouteRequest and RouteEnd, and its RouteSelect comes back as a routeing
// request to the engine instance that asked.
TEST_F(CtigateNode, RouteingEventsAndAnswersCrossBetweenEngineAndApplication)
{
    shared();
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;
    ASSERT_EQ(ask(app, "0301", "<RouteRegister xmlns=\"" + ED4 + "\"><routeingDevice>4930100</routeingDevice></RouteRegister>",
                  xml),
              "RouteRegisterResponse");
    const std::string regId = cCtiTestClient::textOf(xml, "routeRegisterReqID");

    VytComRegInfo_t reg{};
    ::setenv("VYT_LOGICAL_NAME", "routeingsvc", 1);
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    ::unsetenv("VYT_LOGICAL_NAME");
    const auto event = [](int32_t kind, std::function<void(cCstaEventElement&)> more) {
        cCstaEventElement ev;
        ev.setEvent(kind);
        sCommonContextId call{};
        std::memset(call.contextName, 0xAB, sizeof call.contextName);
        ev.setsourceContext(call);
        sAliasName alias{};
        alias.set("routeingsvc");
        ev.setsourceAliasName(alias);
        sCommonContextId xref{};
        xref.contextName[15] = 0x42;
        ev.setCRSCrossRefId(xref);
        sCstaDeviceInfo reporting{};
        reporting.deviceID.setDn("4930100");
        ev.setReportingDevice(reporting);
        sCrsDeviceInfo crs{};
        crs.m_dn.setDn("4930100");
        ev.setCRSDevice(crs);
        if (more)
            more(ev);
        VArray flat;
        ev.Flatten(flat);
        VytComMsg_t m{};
        m.type = 0x10014C1;
        m.data = const_cast<uint8_t*>(flat.GetBaseAddr());
        m.length = static_cast<int32_t>(flat.UsedBufferSize());
        return VytComSendMessage("ctigate_G1", &m, 2) == VytSuccess;
    };
    ASSERT_TRUE(event(19, [](cCstaEventElement& ev) {
        sCstaDeviceInfo calling{};
        calling.deviceID.setDn("4930200");
        ev.setCallingDevice(calling);
    }));
    std::string id;
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "9999");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "RouteRequest") << xml;
    const std::string xref = cCtiTestClient::textOf(xml, "routeingCrossRefID");
    EXPECT_EQ(xref, "00000000000000000000000000000042#4930100");
    EXPECT_EQ(cCtiTestClient::textOf(xml, "routeRegisterReqID"), regId);

    ASSERT_TRUE(app.send("0302", "<RouteSelect xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + xref +
                                     "</routeingCrossRefID><routeRegisterReqID>" + regId +
                                     "</routeRegisterReqID><routeSelected>4930300</routeSelected></RouteSelect>"));
    VytComMsg_t in{};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 20000, 0x1000064), VytSuccess);
    cCrsRequest request;
    const uint8_t* cursor = static_cast<const uint8_t*>(in.data);
    std::size_t remaining = static_cast<std::size_t>(in.length);
    const bool read = request.Unflatten(cursor, remaining);
    std::free(in.data);
    ASSERT_TRUE(read);
    int32_t kind = -1;
    char route[32] = {};
    EXPECT_TRUE(request.getRequest(kind));
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(request.getRouteSelected(route, sizeof route));
    EXPECT_STREQ(route, "4930300");

    // The engine ends the dialogue: the application is told, with the reason.
    ASSERT_TRUE(event(21, [](cCstaEventElement& ev) { ev.setRouteEndReason(0); }));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(cCtiTestClient::rootName(xml), "RouteEnd") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "routeEndReason"), "answered");
    VytComUnregister();
}

// Another process asks for the calls of a one-number device and for a
// mobile client's configuration data: a call engine of this node (a member
// of the engines' alias) is answered.
TEST_F(CtigateNode, OutsideRequestsOfThisNodesCallEnginesAreAnswered)
{
    shared();
    cCtiTestClient app;
    ASSERT_TRUE(connect(app)); // ctigate runs and serves
    VytComRegInfo_t reg{};
    ::setenv("VYT_LOGICAL_NAME", "engine7", 1);
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    ::unsetenv("VYT_LOGICAL_NAME");
    std::vector<unsigned char> request(132, 0);
    const auto ask = [&](int32_t type) {
        std::memcpy(request.data(), &type, 4);
        std::memcpy(request.data() + 4, "4930100", 8);
        const int32_t invoke = 4711;
        std::memcpy(request.data() + 40, &invoke, 4);
        std::memcpy(request.data() + 44, "claimed-sender", 15); // replaced by the platform's name
        request[108] = 0x5A;
        const int32_t model = 225;
        std::memcpy(request.data() + 128, &model, 4);
        VytComMsg_t m{};
        m.type = 0x10014C3;
        m.data = request.data();
        m.length = static_cast<int32_t>(request.size());
        return VytComSendMessage("ctigate_G1", &m, 2) == VytSuccess;
    };
    ASSERT_TRUE(ask(1));
    VytComMsg_t in{};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 20000, 0x1000064), VytSuccess);
    std::string body(static_cast<const char*>(in.data), static_cast<std::size_t>(in.length));
    std::free(in.data);
    ASSERT_EQ(body.size(), 4348u);
    int32_t messageId = 0, side = 0, count = -1, invoke = 0;
    std::memcpy(&messageId, body.data(), 4);
    std::memcpy(&side, body.data() + 68, 4);
    std::memcpy(&invoke, body.data() + 72 + 40, 4);
    std::memcpy(&count, body.data() + 72 + 4144, 4);
    EXPECT_EQ(messageId, 31);
    EXPECT_EQ(static_cast<unsigned char>(body[24]), 0x5A); // the requesting call's context
    EXPECT_EQ(side, 225);
    EXPECT_EQ(invoke, 4711);
    EXPECT_EQ(count, 0);

    // Configuration data: none for a device without the one-number
    // service, the response's text for one that has it.
    const auto configuration = [&](int32_t& error) {
        EXPECT_TRUE(ask(0));
        VytComMsg_t reply{};
        EXPECT_EQ(VytComReceiveMessage(&reply, &info, VYT_COM_WAIT, 20000, 0x10014C4), VytSuccess);
        std::string got(static_cast<const char*>(reply.data), static_cast<std::size_t>(reply.length));
        std::free(reply.data);
        EXPECT_EQ(got.size(), 4144u);
        got.resize(4144);
        std::memcpy(&error, got.data() + 44, 4);
        return std::string(got.c_str() + 48);
    };
    int32_t error = 0;
    const std::string refused = configuration(error);
    EXPECT_EQ(error, 1);
    EXPECT_NE(refused.find("privilegeViolationSpecifiedDevice"), std::string::npos) << refused;
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4930199"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930199", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550100|1|0|0"), SDAL::SDAL_OK);
    const std::string served = configuration(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cCtiTestClient::rootName(served), "GetConfigurationDataResponse") << served;
    EXPECT_NE(served.find("<oneNumber>4930199</oneNumber>"), std::string::npos) << served;
    VytComUnregister();
}

// The mobile client asks for its configuration on the wire: the answer names
// its numbers, its profile's servers and the node's SBCs, and the client's
// report is kept in its mobile-client data.
TEST_F(CtigateNode, AMobileClientGetsItsConfigurationAndItsReportIsKept)
{
    start("Quv/MobileClient/SBCList = sbc1.example.net,sbc2.example.net\n");
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4930199"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930199", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550100|0|0|7"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("7", SDAL::SDAL_SVC_MOBILE_PROFILE,
                                        "Office|Mobile|10.1.1.1,5061;;10.1.1.2,-1|G711A,G729||1|0|1|0"),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930100", SDAL::SDAL_SVC_VOICE_MAIL, "4930999|2"), SDAL::SDAL_OK);
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    // The start traced its start-up flag and versions before it served.
    const std::string started = trace();
    EXPECT_NE(started.find("Set the startup flag true for ctigate11."), std::string::npos);
    EXPECT_NE(started.find("WiBSwVersion = 16; WiBOldSwVersion = 16"), std::string::npos);
    ASSERT_TRUE(app.send("0501", "<GetConfigurationData xmlns=\"" + ED4 +
                                     "\"><onBehalfOfDevice>4930100</onBehalfOfDevice><cellularDevice>+15550177"
                                     "</cellularDevice><cellularOS>Android webrtc 14</cellularOS>"
                                     "</GetConfigurationData>"));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0501");
    ASSERT_EQ(cCtiTestClient::rootName(xml), "GetConfigurationDataResponse") << xml;
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(xml.c_str()));
    const pugi::xml_node r = d.document_element();
    EXPECT_STREQ(r.child("oneNumber").text().get(), "4930199");
    EXPECT_STREQ(r.child("cellularDeviceNumber").text().get(), "+15550177");
    EXPECT_STREQ(r.child("profileName").text().get(), "Office");
    EXPECT_STREQ(r.child("audioCodecs").text().get(), "G711A,G729");
    EXPECT_STREQ(r.child("mediaSecurityMode").text().get(), "SrtpOnly");
    EXPECT_STREQ(r.child("voiceMailNumber").text().get(), "4930999");
    EXPECT_STREQ(r.child("messageWaitingOn").text().get(), "true");
    std::vector<std::string> servers, sbcs;
    for (pugi::xml_node e : r.children("serverEntry"))
    {
        if (e.child("profileServer"))
            servers.push_back(e.child("profileServer").text().get());
        if (e.child("sbcAddress"))
            sbcs.push_back(e.child("sbcAddress").text().get());
    }
    EXPECT_EQ(servers, (std::vector<std::string>{"10.1.1.1:5061", "10.1.1.2"}));
    EXPECT_EQ(sbcs, (std::vector<std::string>{"sbc1.example.net", "sbc2.example.net"}));
    EXPECT_FALSE(r.child("encryptedPassword")); // never to an application
    SDAL::sMobileClientSvcData kept;
    std::strcpy(kept.m_hdr.m_dn, "4930199");
    kept.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&kept, sizeof kept, 0), SDAL::SDAL_OK);
    EXPECT_STREQ(kept.m_cellDevice, "+15550177");
    EXPECT_EQ(kept.m_cellDeviceFlag, 1);
    EXPECT_EQ(kept.m_webRtc, 1);
    EXPECT_EQ(kept.m_profileId, 7);

    // A device without the one-number service is refused.
    ASSERT_TRUE(app.send("0502", "<GetConfigurationData xmlns=\"" + ED4 +
                                     "\"><onBehalfOfDevice>4930111</onBehalfOfDevice></GetConfigurationData>"));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0502");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "CSTAErrorCode") << xml;
    EXPECT_NE(xml.find("privilegeViolationSpecifiedDevice"), std::string::npos);
}

// ---- the call model through ctigate's real connection ---------------------------------------
//
// This test process plays the call engine (a member of the engines'
// round-robin alias): it takes the SETUPREQUEST and the marshalled requests
// of ctigate and answers with CSTA responses and event bundles as the CSTA
// service of the engine sends them.
namespace
{
const std::string MONITOR_START_2001 = "<MonitorStart xmlns=\"" + ED4 +
                                       "\"><monitorObject><deviceObject>2001</deviceObject></monitorObject>"
                                       "</MonitorStart>";

std::string makeCall(const std::string& from, const std::string& to)
{
    return "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>" + from + "</callingDevice><calledDirectoryNumber>" + to +
           "</calledDirectoryNumber></MakeCall>";
}

std::string onConnection(const char* request, const char* connection, const std::string& callId,
                         const std::string& device)
{
    return std::string("<") + request + " xmlns=\"" + ED4 + "\"><" + connection + "><callID>" + callId +
           "</callID><deviceID>" + device + "</deviceID></" + connection + "></" + request + ">";
}

class cScriptedEngine
{
public:
    cScriptedEngine()
    {
        VytComRegInfo_t reg{};
        ::setenv("VYT_LOGICAL_NAME", "engine7", 1);
        m_registered = VytComRegister(2, &reg) == VytSuccess;
        ::unsetenv("VYT_LOGICAL_NAME");
        std::memset(m_call.contextName, 0xF1, sizeof m_call.contextName);
        m_call.contextType = 55;
        for (int i = 0; i < 16; ++i)
            m_callId.m_callId[i] = static_cast<uint8_t>(0xA0 + i);
    }
    ~cScriptedEngine()
    {
        if (m_registered)
            VytComUnregister();
    }
    bool registered() const { return m_registered; }
    // Another call of the engine (its context and call id).
    void useCall(int n)
    {
        m_call.contextName[15] = static_cast<uint8_t>(n);
        m_callId.m_callId[15] = static_cast<uint8_t>(n);
    }

    // The next call-engine message of ctigate (its bytes), a compact form
    // expanded as the engine's intake does.
    bool receive(std::string& body, int timeoutMs = 20000)
    {
        VytComMsg_t in{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&in, &info, VYT_COM_WAIT, timeoutMs, 0x1000064) != VytSuccess)
            return false;
        std::string full(UCE_MAX_MSG_SIZE, '\0');
        VytComMsg_t converted{in.type, in.version, static_cast<int32_t>(full.size()), full.data()};
        if (MsgConvert(&in, &converted, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
            body.assign(full.data(), static_cast<std::size_t>(converted.length));
        else
            body.assign(static_cast<const char*>(in.data), static_cast<std::size_t>(in.length));
        std::free(in.data);
        return true;
    }
    // The CSTA service's answer to a request of the context.
    bool respond(const char* cstaCtx, int32_t request, int32_t result, const sCommonContextId* partner = nullptr)
    {
        cCstaResponse r;
        r.setmessageId(31);
        sCommonContextId dest{};
        std::memcpy(dest.contextName, cstaCtx, std::strlen(cstaCtx));
        dest.contextType = 90;
        r.setdestContext(dest);
        r.setsourceContext(m_call);
        sAliasName alias{};
        alias.set("engine7");
        r.setsourceAliasName(alias);
        r.setcallSide(0);
        r.setRequest(request);
        r.setResult(result);
        r.setReportedCallId(m_callId);
        if (partner != nullptr)
            r.setPartnerContext(*partner);
        VArray flat;
        r.Flatten(flat);
        return send(0x1000064, flat);
    }
    // One event of the A side of the call for the reporting device.
    bool event(int32_t kind, const char* reporting, const char* calling, const char* called, int32_t state,
               int32_t cause, int32_t side = 0)
    {
        return event(kind, reporting, calling, called, state, cause, side, [](cCstaEventElement&) {});
    }
    // A transferred event (engine kind 11) for the reporting device: D1
    // transferred D2 to D3, which now share the call whose last id byte is
    // newCall; role names the reporting device (1 D1, 2 D2, 3 D3).
    bool transferred(const char* reporting, const char* d1, const char* d2, const char* d3, int32_t role,
                     int32_t state, int32_t cause, int newCall)
    {
        return event(11, reporting, d2, d3, state, cause, 0, [&](cCstaEventElement& ev) {
            sCstaDeviceInfo a{}, b{}, c{};
            a.deviceID.setDn(d1);
            b.deviceID.setDn(d2);
            c.deviceID.setDn(d3);
            ev.setTransferingDevice(a);
            ev.setTransferedDevice(b);
            ev.setTransferedToDevice(c);
            ev.setDeviceId(role);
            sReportedCallId id = m_callId;
            id.m_callId[15] = static_cast<uint8_t>(newCall);
            ev.setReportedCallId(id);
        });
    }
    template <typename Fill>
    bool event(int32_t kind, const char* reporting, const char* calling, const char* called, int32_t state,
               int32_t cause, int32_t side, Fill fill)
    {
        cCstaEventElement ev;
        ev.setmessageId(33);
        ev.setsourceContext(m_call);
        sAliasName alias{};
        alias.set("engine7");
        ev.setsourceAliasName(alias);
        ev.setcallSide(side);
        ev.setEvent(kind);
        sCstaDeviceInfo d{};
        d.deviceID.setDn(reporting);
        ev.setReportingDevice(d);
        d.deviceID.setDn(calling);
        ev.setCallingDevice(d);
        d.deviceID.setDn(called);
        ev.setCalledDevice(d);
        ev.setState(state);
        ev.setCause(cause);
        ev.setReportedCallId(m_callId);
        fill(ev);
        VArray flat;
        CstaFlattenBundleHead(flat, kind);
        ev.Flatten(flat);
        return send(0x10014B9, flat);
    }
    // Asks ctigate for the calls of a device as another process of the node
    // does, and takes the next call-engine message: true when it is the
    // answer. ctigate handles the engine's messages one after the other on
    // its main thread and sends in order, so whatever it sent the engine for
    // a message before the question (or for an application's request it
    // had answered) came first: false then, with that message's bytes in
    // `before`.
    bool passMark(std::string& before)
    {
        std::vector<unsigned char> request(132, 0);
        const int32_t type = 1; // the device's calls
        std::memcpy(request.data(), &type, 4);
        std::memcpy(request.data() + 4, "4930100", 8);
        std::memcpy(request.data() + 40, &kMarkInvoke, 4);
        VytComMsg_t m{};
        m.type = 0x10014C3;
        m.data = request.data();
        m.length = static_cast<int32_t>(request.size());
        if (VytComSendMessage("ctigate_G1", &m, 2) != VytSuccess)
            return false;
        VytComMsg_t in{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 20000, 0x1000064) != VytSuccess)
            return false;
        before.assign(static_cast<const char*>(in.data), static_cast<std::size_t>(in.length));
        std::free(in.data);
        int32_t messageId = 0, invoke = 0;
        if (before.size() != 4348u)
            return false;
        std::memcpy(&messageId, before.data(), 4);
        std::memcpy(&invoke, before.data() + 72 + 40, 4);
        return messageId == 31 && invoke == kMarkInvoke;
    }
    // The engine context of the call in use.
    const sCommonContextId& context() const { return m_call; }
    std::string callIdText() const
    {
        char text[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(text + 2 * i, 3, "%02X", m_callId.m_callId[i]);
        return text;
    }

private:
    static bool send(int32_t type, const VArray& flat)
    {
        VytComMsg_t m{};
        m.type = type;
        m.data = const_cast<uint8_t*>(flat.GetBaseAddr());
        m.length = static_cast<int32_t>(flat.UsedBufferSize());
        return VytComSendMessage("ctigate_G1", &m, 2) == VytSuccess;
    }
    static constexpr int32_t kMarkInvoke = 4712;
    bool m_registered = false;
    sCommonContextId m_call{};
    sReportedCallId m_callId{};
};

// The CSTA context id a SETUPREQUEST names (its source context).
std::string setupContext(const std::string& body)
{
    const auto* s = reinterpret_cast<const cUceSetup*>(body.data());
    const char* name = reinterpret_cast<const char*>(s->m_sourceContext.contextName);
    return std::string(name, strnlen(name, 16));
}

// The next event of a monitor, its root and the whole text.
bool nextEvent(cCtiTestClient& c, std::string& root, std::string& xml)
{
    std::string id;
    if (!answer(c, id, xml))
        return false;
    root = cCtiTestClient::rootName(xml);
    return id == "9999";
}

// The next event after the device's other connection was told its services
// (a new connection of the device changes them): the CallInformation of
// that connection comes first.
bool eventAfterOtherConnectionUpdate(cCtiTestClient& c, const std::string& otherCallId, std::string& root,
                                     std::string& xml)
{
    if (!nextEvent(c, root, xml))
        return false;
    if (root != "CallInformationEvent")
        return true;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), otherCallId) << xml;
    return nextEvent(c, root, xml);
}

void provisionCsta(std::initializer_list<const char*> dns)
{
    for (const char* dn : dns)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 97, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1"), SDAL::SDAL_OK);
    }
}
} // namespace

TEST_F(CtigateNode, MakeCallRunsThroughTheCallEngineAndClearConnectionEndsIt)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string xml;
    ASSERT_EQ(ask(app, "0401", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    const std::string xref = cCtiTestClient::textOf(xml, "monitorCrossRefID");
    ASSERT_FALSE(xref.empty());

    // The request leaves as a set-up originated by the CSTA service.
    ASSERT_TRUE(app.send("0402", makeCall("2001", "2002")));
    std::string body;
    ASSERT_TRUE(engine.receive(body));
    ASSERT_EQ(body.size(), cUceSetup::kFixedLength);  // what a set-up without tunnelled data sends
    const auto* setup = reinterpret_cast<const cUceSetup*>(body.data());
    EXPECT_EQ(setup->m_messageId, UCE_MSGTYPE_SETUPREQUEST);
    EXPECT_EQ(setup->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 97);
    EXPECT_STREQ(setup->m_callingParty.m_address.m_e164.m_digits, "2001");
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "2002");
    EXPECT_EQ(setup->m_3pccCallType, 2);
    EXPECT_NE(setup->m_3pccIndicator & 0x800u, 0u);
    EXPECT_EQ(std::string(setup->m_sourceAliasName.aliasName), "ctigate_G1");
    const std::string ctx = setupContext(body);
    ASSERT_FALSE(ctx.empty());

    ASSERT_TRUE(engine.respond(ctx.c_str(), 1, 0));
    std::string id;
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0402");
    ASSERT_EQ(cCtiTestClient::rootName(xml), "MakeCallResponse") << xml;
    const std::string callId = cCtiTestClient::textOf(xml, "callID");
    EXPECT_EQ(callId, engine.callIdText());
    EXPECT_NE(cCtiTestClient::textOf(xml, "deviceID").find("2001"), std::string::npos) << xml;

    const struct
    {
        int32_t kind;
        int32_t state;
        const char* root;
        const char* permitted;
        const char* notPermitted;
    } setupEvents[] = {
        // A connection not yet established may only be cleared.
        {0, 1, "ServiceInitiatedEvent", "clearConnection", "holdCall"},
        {1, 3, "OriginatedEvent", "clearConnection", "holdCall"},
        {3, 3, "DeliveredEvent", "clearConnection", "holdCall"},
        // Established: hold, but no MakeCall while the device has its call.
        {4, 3, "EstablishedEvent", "holdCall", "makeCall"},
    };
    for (const auto& s : setupEvents)
    {
        // The engine's delivery names the party that rings.
        ASSERT_TRUE(engine.event(s.kind, "2001", "2001", "2002", s.state, 22, 0, [&](cCstaEventElement& ev) {
            if (s.kind != 3)
                return;
            sCstaDeviceInfo alerting{};
            alerting.deviceID.setDn("2002");
            ev.setAlertingDevice(alerting);
        }));
        std::string root;
        ASSERT_TRUE(nextEvent(app, root, xml)) << s.root;
        EXPECT_EQ(root, s.root) << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, "monitorCrossRefID"), xref) << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId) << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, s.permitted), "true") << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, s.notPermitted), "") << xml;
    }

    // The call as a snapshot: the caller's connection, connected.
    const std::string snapshot = "<SnapshotCall xmlns=\"" + ED4 + "\"><snapshotObject><callID>" + callId +
                                 "</callID><deviceID>2001</deviceID></snapshotObject></SnapshotCall>";
    EXPECT_EQ(ask(app, "0410", snapshot, xml), "SnapshotCallResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "localConnectionState"), "connected") << xml;
    EXPECT_NE(xml.find("<calledDevice><deviceIdentifier>2002"), std::string::npos) << xml;
    EXPECT_EQ(ask(app, "0411",
                  "<SnapshotCall xmlns=\"" + ED4 + "\"><snapshotObject><callID>" + std::string(32, '0') +
                      "</callID><deviceID>2001</deviceID></snapshotObject></SnapshotCall>",
                  xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "requestIncompatibleWithConnection");

    // A request the connection's state does not take is answered, not lost.
    std::string root = ask(app, "0403", onConnection("AnswerCall", "callToBeAnswered", callId, "2001"), xml);
    EXPECT_EQ(root, "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "requestIncompatibleWithConnection");

    ASSERT_TRUE(app.send("0404", onConnection("ClearConnection", "connectionToBeCleared", callId, "2001")));
    ASSERT_TRUE(engine.receive(body));
    cCstaRequest request;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
    std::size_t remaining = body.size();
    ASSERT_TRUE(request.Unflatten(cursor, remaining));
    int32_t kind = 0;
    EXPECT_TRUE(request.getRequest(kind));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(request.m_messageId, 30);
    EXPECT_EQ(request.m_callSide, 119);
    EXPECT_EQ(std::memcmp(request.m_destContext.contextName, std::string(16, '\xF1').data(), 16), 0);
    ASSERT_TRUE(engine.respond(ctx.c_str(), 2, 0));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0404");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "ClearConnectionResponse") << xml;

    ASSERT_TRUE(engine.event(6, "2001", "2001", "2002", 0, 22));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "ConnectionClearedEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId);
    // The context is gone: the parser finds no connection of the call.
    EXPECT_EQ(ask(app, "0405", onConnection("ClearConnection", "connectionToBeCleared", callId, "2001"), xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidConnectionID");
}

// Post-dial digits of a MakeCall (";" read as ",") go into the call as
// digits to generate once it is answered, not before, and only once.
TEST_F(CtigateNode, AMakeCallsPostDialDigitsGoIntoTheCallWhenItIsAnswered)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    const std::string withDigits =
        "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice><calledDirectoryNumber>2002"
        "</calledDirectoryNumber><extensions><privateData><private xmlns:x=\"" +
        std::string("http://www.softswitch.local/csta/vendor-extensions") + "\"><x:postDialDigits>12;34</x:postDialDigits></private></privateData>"
        "</extensions></MakeCall>";
    ASSERT_TRUE(app.send("0461", withDigits));
    std::string body;
    ASSERT_TRUE(engine.receive(body));
    const std::string ctx = setupContext(body);
    ASSERT_FALSE(ctx.empty());
    ASSERT_TRUE(engine.respond(ctx.c_str(), 1, 0));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml));
    ASSERT_EQ(cCtiTestClient::rootName(xml), "MakeCallResponse") << xml;
    // Ringing: nothing goes to the engine.
    ASSERT_TRUE(engine.event(3, "2001", "2001", "2002", 3, 22));
    std::string mark;
    EXPECT_TRUE(engine.passMark(mark)) << mark.size();
    ASSERT_TRUE(engine.event(4, "2001", "2001", "2002", 3, 22));
    ASSERT_TRUE(engine.receive(body));
    cCstaRequest request;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
    std::size_t remaining = body.size();
    ASSERT_TRUE(request.Unflatten(cursor, remaining));
    int32_t kind = 0;
    EXPECT_TRUE(request.getRequest(kind));
    EXPECT_EQ(kind, CSTA_REQ_GENERATEDIGITS);
    char digits[64] = {};
    EXPECT_TRUE(request.getGenDigits(digits, sizeof digits));
    EXPECT_STREQ(digits, "12,34");
    // Sent once; the application gets no answer of its own for them (one
    // would come before the answer to its next request, below).
    EXPECT_TRUE(engine.passMark(mark)) << mark.size();

    // A call cleared right after its answer sends none of its digits.
    std::string second = withDigits;
    second.replace(second.find("<callingDevice>2001"), 19, "<callingDevice>2002");
    second.replace(second.find("<calledDirectoryNumber>2002"), 27, "<calledDirectoryNumber>2001");
    ASSERT_TRUE(app.send("0462", second));
    ASSERT_TRUE(engine.receive(body));
    const std::string ctx2 = setupContext(body);
    ASSERT_FALSE(ctx2.empty());
    ASSERT_TRUE(engine.respond(ctx2.c_str(), 1, 0));
    ASSERT_TRUE(answer(app, id, xml));
    ASSERT_EQ(cCtiTestClient::rootName(xml), "MakeCallResponse") << xml;
    ASSERT_TRUE(engine.event(4, "2002", "2002", "2001", 3, 22));
    ASSERT_TRUE(engine.event(6, "2002", "2002", "2001", 0, 22));
    EXPECT_TRUE(engine.passMark(mark)) << mark.size();
}

TEST_F(CtigateNode, CallStartingRequestsAreRefusedBeforeAnythingIsSent)
{
    shared();
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    const struct
    {
        std::string request;
        const char* error;
    } cases[] = {
        {makeCall("2003", "2002"), "invalidCallingDeviceID"},     // no CSTA service
        {makeCall("2001", "20a02"), "invalidDeviceID"},           // not a device id
        {onConnection("HoldCall", "callToBeHeld", std::string(32, '0'), "2001"), "invalidCallID"},
        {"<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice><calledDirectoryNumber>2002"
         "</calledDirectoryNumber><mediaCallCharacteristics><mediaClass><image>true</image></mediaClass>"
         "</mediaCallCharacteristics></MakeCall>",
         "requestIncompatibleWithMedia"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        std::string xml;
        const std::string invoke = "05" + std::to_string(10 + n++);
        EXPECT_EQ(ask(app, invoke, c.request, xml), "CSTAErrorCode") << c.error;
        EXPECT_EQ(cCtiTestClient::errorValue(xml), c.error) << xml;
    }
    // Nothing went to the engine for them.
    std::string mark;
    EXPECT_TRUE(engine.passMark(mark)) << mark.size();
}

TEST_F(CtigateNode, AMakeCallTheEngineNeverAnswersGetsAnErrorAfterTheRequestTimer)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    ASSERT_TRUE(app.send("0601", makeCall("2001", "2002")));
    std::string body;
    ASSERT_TRUE(engine.receive(body));
    // The request's timer is armed once the mark is through.
    std::string mark;
    ASSERT_TRUE(engine.passMark(mark)) << mark.size();
    ASSERT_TRUE(advanceClock(8));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml, 30000));
    EXPECT_EQ(id, "0601");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "internalResourceBusy") << xml;
    // The context went with the request: a late answer finds nothing.
    ASSERT_TRUE(engine.respond(setupContext(body).c_str(), 1, 0));
    EXPECT_FALSE(answer(app, id, xml, 1000));
}

TEST_F(CtigateNode, MonitorsBelongToTheConnectionThatStartedThem)
{
    shared();
    provisionCsta({"2001"});
    cCtiTestClient owner, stranger;
    ASSERT_TRUE(connect(owner));
    ASSERT_TRUE(stranger.connect(m_port, 30000, "127.0.0.2"));
    std::string xml;
    ASSERT_EQ(ask(owner, "0701", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    const std::string xref = cCtiTestClient::textOf(xml, "monitorCrossRefID");
    const std::string stop = "<MonitorStop xmlns=\"" + ED4 + "\"><monitorCrossRefID>" + xref +
                             "</monitorCrossRefID></MonitorStop>";
    EXPECT_EQ(ask(stranger, "0702", stop, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidMonitorCrossRefID");
    EXPECT_EQ(ask(owner, "0703", stop, xml), "MonitorStopResponse") << xml;
    EXPECT_EQ(ask(owner, "0704", stop, xml), "CSTAErrorCode");
    // A device without the CSTA service is no monitor object.
    EXPECT_EQ(ask(owner, "0705",
                  "<MonitorStart xmlns=\"" + ED4 +
                      "\"><monitorObject><deviceObject>2009</deviceObject></monitorObject></MonitorStart>",
                  xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidMonitorObject");
}

namespace
{
// A monitored, established call of 2001 to 2002 made by the application;
// the call id in callId.
void establishedCall(cCtiTestClient& app, cScriptedEngine& engine, std::string& callId)
{
    std::string xml, body, id, root;
    ASSERT_EQ(ask(app, "0801", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    ASSERT_TRUE(app.send("0802", makeCall("2001", "2002")));
    ASSERT_TRUE(engine.receive(body));
    ASSERT_TRUE(engine.respond(setupContext(body).c_str(), 1, 0));
    ASSERT_TRUE(answer(app, id, xml));
    ASSERT_EQ(cCtiTestClient::rootName(xml), "MakeCallResponse") << xml;
    callId = cCtiTestClient::textOf(xml, "callID");
    for (int32_t kind : {0, 1, 3, 4})
    {
        ASSERT_TRUE(engine.event(kind, "2001", "2001", "2002", kind == 0 ? 1 : 3, 22));
        ASSERT_TRUE(nextEvent(app, root, xml));
    }
    ASSERT_EQ(root, "EstablishedEvent") << xml;
}
} // namespace

TEST_F(CtigateNode, HoldIsAnsweredAndReportedAndAnUnansweredRetrieveTimesOut)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));

    ASSERT_TRUE(app.send("0811", onConnection("HoldCall", "callToBeHeld", callId, "2001")));
    std::string body, id, xml, root;
    ASSERT_TRUE(engine.receive(body));
    cCstaRequest request;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
    std::size_t remaining = body.size();
    ASSERT_TRUE(request.Unflatten(cursor, remaining));
    int32_t kind = 0;
    EXPECT_TRUE(request.getRequest(kind));
    EXPECT_EQ(kind, 4);
    const std::string ctx(reinterpret_cast<const char*>(request.m_sourceContext.contextName),
                          strnlen(reinterpret_cast<const char*>(request.m_sourceContext.contextName), 16));
    // While the engine has not answered: the same invoke id again is
    // dropped, another request of the connection refused, once each.
    ASSERT_TRUE(app.send("0811", onConnection("HoldCall", "callToBeHeld", callId, "2001")));
    EXPECT_EQ(ask(app, "0815", onConnection("HoldCall", "callToBeHeld", callId, "2001"), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDeviceState");
    ASSERT_TRUE(engine.respond(ctx.c_str(), 4, 0));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0811");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "HoldCallResponse") << xml;
    ASSERT_TRUE(engine.event(9, "2001", "2001", "2002", 5, 22));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "HeldEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "retrieveCall"), "true") << xml;

    // Held, the connection takes a retrieve; the engine never answers it.
    ASSERT_TRUE(app.send("0812", onConnection("RetrieveCall", "callToBeRetrieved", callId, "2001")));
    ASSERT_TRUE(engine.receive(body));
    std::string mark;
    ASSERT_TRUE(engine.passMark(mark)) << mark.size();
    ASSERT_TRUE(advanceClock(8));
    ASSERT_TRUE(answer(app, id, xml, 30000));
    EXPECT_EQ(id, "0812");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "internalResourceBusy") << xml;
    // The call lives on: a hold of the held connection is answered, not lost.
    EXPECT_EQ(ask(app, "0813", onConnection("HoldCall", "callToBeHeld", callId, "2001"), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "requestIncompatibleWithConnection");
}

// SingleStepTransferCall of an established connection goes to the call
// engine as a single-step transfer to the named device; the engine's answer
// comes back as SingleStepTransferCallResponse naming the call. A transfer
// to the device itself without a target one-number device is refused, and
// nothing reaches the engine.
TEST_F(CtigateNode, ASingleStepTransferGoesToTheEngineAndItsAnswerComesBack)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    const auto sst = [&](const char* target) {
        return std::string("<SingleStepTransferCall xmlns=\"") + ED4 + "\"><activeCall><callID>" + callId +
               "</callID><deviceID>2001</deviceID></activeCall><transferredTo>" + target +
               "</transferredTo></SingleStepTransferCall>";
    };
    std::string body, id, xml;
    EXPECT_EQ(ask(app, "0821", sst("2001"), xml), "CSTAErrorCode") << xml;
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDestinationDeviceID") << xml;

    // The engine's request: a single-step transfer to the named device.
    const auto forwarded = [&](std::string& ctx) {
        ASSERT_TRUE(engine.receive(body));
        cCstaRequest request;
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
        std::size_t remaining = body.size();
        ASSERT_TRUE(request.Unflatten(cursor, remaining));
        int32_t kind = 0;
        EXPECT_TRUE(request.getRequest(kind));
        EXPECT_EQ(kind, 16);
        char target[129] = {};
        EXPECT_TRUE(request.getRemoteDevice(target, sizeof target));
        EXPECT_STREQ(target, "2003");
        ctx.assign(reinterpret_cast<const char*>(request.m_sourceContext.contextName),
                   strnlen(reinterpret_cast<const char*>(request.m_sourceContext.contextName), 16));
    };
    std::string ctx;
    ASSERT_TRUE(app.send("0822", sst("(200) 3")));
    ASSERT_NO_FATAL_FAILURE(forwarded(ctx));
    ASSERT_TRUE(engine.respond(ctx.c_str(), 16, 5));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0822");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDestination") << xml;

    // Accepted, the response waits for the engine's report of the transfer.
    ASSERT_TRUE(app.send("0823", sst("2003")));
    ASSERT_NO_FATAL_FAILURE(forwarded(ctx));
    ASSERT_TRUE(engine.respond(ctx.c_str(), 16, 0));
    EXPECT_FALSE(answer(app, id, xml, 500)) << xml;

    // The engine reports the transfer: 2001 leaves, 2002 and 2003 share a
    // new call. The held-back response names it, then the monitor of 2001
    // hears of the transfer.
    ASSERT_TRUE(engine.transferred("2001", "2001", "2002", "2003", 1, 0, 19, 0x30));
    std::string newCall = engine.callIdText();
    newCall.replace(30, 2, "30");
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0823");
    ASSERT_EQ(cCtiTestClient::rootName(xml), "SingleStepTransferCallResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), newCall) << xml;
    EXPECT_NE(cCtiTestClient::textOf(xml, "deviceID").find("2003"), std::string::npos) << xml;
    std::string root;
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "TransferedEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "localConnectionInfo"), "null") << xml;
    EXPECT_NE(xml.find(newCall), std::string::npos) << xml;
    // Answered once.
    EXPECT_FALSE(answer(app, id, xml, 500)) << xml;
}

// A seamless handover's acceptance names the device's new connection (the
// partner context the engine gives) in the SingleStepTransferCallResponse;
// the handed-over connection's monitor gets a CallInformation event.
TEST_F(CtigateNode, AnAcceptedSeamlessHandoverIsAnsweredWithTheNewConnection)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    ASSERT_TRUE(app.send("0831", std::string("<SingleStepTransferCall xmlns=\"") + ED4 + "\"><activeCall><callID>" +
                                     callId + "</callID><deviceID>2001</deviceID></activeCall><transferredTo>2003"
                                     "</transferredTo></SingleStepTransferCall>"));
    std::string body, id, xml, root;
    ASSERT_TRUE(engine.receive(body));
    cCstaRequest request;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
    std::size_t remaining = body.size();
    ASSERT_TRUE(request.Unflatten(cursor, remaining));
    const std::string ctx(reinterpret_cast<const char*>(request.m_sourceContext.contextName),
                          strnlen(reinterpret_cast<const char*>(request.m_sourceContext.contextName), 16));

    // The device's new connection rings on a second engine call.
    engine.useCall(2);
    const sCommonContextId partner = engine.context();
    const std::string second = engine.callIdText();
    ASSERT_TRUE(engine.event(3, "2001", "2002", "2001", 2, 22, 1));
    ASSERT_TRUE(eventAfterOtherConnectionUpdate(app, callId, root, xml));
    ASSERT_EQ(root, "DeliveredEvent") << xml;
    engine.useCall(1);
    ASSERT_TRUE(engine.respond(ctx.c_str(), 41, 0, &partner));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "0831");
    ASSERT_EQ(cCtiTestClient::rootName(xml), "SingleStepTransferCallResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), second) << xml;
    EXPECT_NE(xml.find("seamlessHandover"), std::string::npos) << xml;
    // Only 2001 is monitored: its handed-over connection is told.
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "CallInformationEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId) << xml;
}

// A device with a held call and a second, answered call may consult,
// transfer and conference on the second; when the second ends, the held
// connection is told its new services in a CallInformation event.
TEST_F(CtigateNode, ASecondCallsServicesFollowTheHeldCallAndItsEndUpdatesTheHeldOne)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002", "2003"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    std::string xml, root;
    ASSERT_TRUE(engine.event(9, "2001", "2001", "2002", 5, 22));
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "HeldEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "retrieveCall"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "reconnectCall"), "") << "one call only: " << xml;

    // 2003 calls 2001, which answers.
    engine.useCall(2);
    const std::string second = engine.callIdText();
    ASSERT_TRUE(engine.event(3, "2001", "2003", "2001", 2, 22, 1));
    ASSERT_TRUE(eventAfterOtherConnectionUpdate(app, callId, root, xml));
    ASSERT_EQ(root, "DeliveredEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), second) << xml;
    // The answer of a waiting call also refreshes the held call's services
    // (its CallInformation comes first).
    ASSERT_TRUE(engine.event(4, "2001", "2003", "2001", 3, 22, 1));
    ASSERT_TRUE(eventAfterOtherConnectionUpdate(app, callId, root, xml));
    ASSERT_EQ(root, "EstablishedEvent") << xml;
    // (ConferenceCall stays with the device's features: no large conference.)
    for (const char* service : {"transferCall", "reconnectCall", "alternateCall", "clearConnection"})
        EXPECT_EQ(cCtiTestClient::textOf(xml, service), "true") << service << ": " << xml;
    for (const char* service : {"retrieveCall", "makeCall"})
        EXPECT_EQ(cCtiTestClient::textOf(xml, service), "") << service << ": " << xml;

    // 2003 hangs up: the held call alone again may be retrieved, nothing
    // that needs a second call.
    ASSERT_TRUE(engine.event(6, "2001", "2003", "2001", 0, 16, 1));
    std::string info, cleared;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(nextEvent(app, root, xml)) << i;
        (root == "CallInformationEvent" ? info : cleared) = xml;
    }
    ASSERT_FALSE(info.empty()) << cleared;
    EXPECT_EQ(cCtiTestClient::rootName(cleared), "ConnectionClearedEvent") << cleared;
    EXPECT_EQ(cCtiTestClient::textOf(info, "callID"), callId) << info;
    EXPECT_EQ(cCtiTestClient::textOf(info, "retrieveCall"), "true") << info;
    for (const char* service : {"reconnectCall", "transferCall", "conferenceCall", "alternateCall"})
        EXPECT_EQ(cCtiTestClient::textOf(info, service), "") << service << ": " << info;
}

// A request on two calls names both: an active call the device does not
// have is refused as a bad connection, once.
TEST_F(CtigateNode, ATwoCallRequestNamingAnUnknownActiveCallIsRefused)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    std::string xml;
    for (const char* request : {"AlternateCall", "TransferCall", "ConferenceCall"})
    {
        const std::string text = std::string("<") + request + " xmlns=\"" + ED4 + "\"><heldCall><callID>" + callId +
                                 "</callID><deviceID>2001</deviceID></heldCall><activeCall><callID>" +
                                 std::string(32, '7') + "</callID><deviceID>2001</deviceID></activeCall></" + request +
                                 ">";
        EXPECT_EQ(ask(app, "0950", text, xml), "CSTAErrorCode") << request;
        EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidConnectionID") << request << ": " << xml;
    }
    // Nothing else came: the call is still there for a request of its own.
    EXPECT_EQ(ask(app, "0951", onConnection("AnswerCall", "callToBeAnswered", callId, "2001"), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "requestIncompatibleWithConnection") << xml;
}

namespace
{
// The hunt-group manager on the node: its alias, answering make-busy
// requests through the manager stand-in.
class cHuntGroupManager
{
public:
    cHuntGroupManager()
    {
        VytComRegInfo_t reg{};
        ::setenv("VYT_LOGICAL_NAME", MLHG::MLHG_ALIAS, 1);
        m_registered = VytComRegister(2, &reg) == VytSuccess;
        ::unsetenv("VYT_LOGICAL_NAME");
    }
    ~cHuntGroupManager()
    {
        if (m_registered)
            VytComUnregister();
    }
    bool registered() const { return m_registered; }
    // The next request (its 76 bytes).
    bool receive(MLHG::sMlhgCstaMessage& out, int timeoutMs = 20000)
    {
        VytComMsg_t in{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&in, &info, VYT_COM_WAIT, timeoutMs, MLHG::MLHG_CSTA_MESSAGE_TYPE) != VytSuccess)
            return false;
        const bool ok = in.length == static_cast<int32_t>(sizeof out);
        if (ok)
            std::memcpy(&out, in.data, sizeof out);
        std::free(in.data);
        return ok;
    }
    // The manager's handling of it and its answer to ctigate.
    bool answer(const MLHG::sMlhgCstaMessage& request)
    {
        uint8_t body[sizeof(MLHG::sMlhgCstaMessage)];
        if (!MLHG::MlhgHandleCstaRequest(&request, sizeof request, body))
            return false;
        VytComMsg_t m{};
        m.type = MLHG::MLHG_CSTA_MESSAGE_TYPE;
        m.data = body;
        m.length = sizeof body;
        return VytComSendMessage("ctigate_G1", &m, 2) == VytSuccess;
    }
    // Its notice of the agent's make-busy in a group.
    bool notify(const char* pilot, const char* agent)
    {
        uint8_t body[MLHG::MLHG_NOTICE_SIZE];
        VytComMsg_t m{};
        m.type = MLHG::MlhgMakeBusyNotice(pilot, agent, body);
        m.data = body;
        m.length = sizeof body;
        return VytComSendMessage("ctigate_G1", &m, 2) == VytSuccess;
    }

private:
    bool m_registered = false;
};

// The vendor-extension namespace of the node (its default setting).
const std::string VENDOR_NS = "http://www.softswitch.local/csta/vendor-extensions";

std::string agentRequest(const char* request, const char* device, const char* state = nullptr)
{
    return std::string("<") + request + " xmlns=\"" + ED4 + "\"><device>" + device + "</device>" +
           (state != nullptr ? std::string("<requestedAgentState>") + state + "</requestedAgentState>" : "") + "</" +
           request + ">";
}
} // namespace

// An agent's state is read and set through the hunt-group manager: set
// requests are checked before anything is sent, the manager is asked to
// switch make-busy and its answer completes the request.
TEST_F(CtigateNode, AgentStatesAreReadAndSetThroughTheHuntGroupManager)
{
    start("");
    provisionCsta({"2001", "2002"});
    int index = 800;
    for (const char* dn : {"2001", "2002", "7000"})
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7000", "2001", true), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7000", "2002", false), MLHG::MLHG_OK);
    // 2001's CSTA service says its agent states are reported.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", 97, "1,1,0"), SDAL::SDAL_OK);
    for (int32_t service : {117, 118})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, service, service), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", service, "1"), SDAL::SDAL_OK);
    }
    cHuntGroupManager manager;
    ASSERT_TRUE(manager.registered());
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;

    ASSERT_EQ(ask(app, "1601", agentRequest("GetAgentState", "2001"), xml), "GetAgentStateResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "loggedOnState"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "agentState"), "agentReady") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "agentID"), "2001") << xml;
    // A member that is no agent is not logged on; it cannot be set.
    ASSERT_EQ(ask(app, "1602", agentRequest("GetAgentState", "2002"), xml), "GetAgentStateResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "loggedOnState"), "false") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "agentState"), "") << xml;

    const struct
    {
        const char* device;
        const char* state;
        const char* error;
    } refused[] = {
        {"2001", "Ready", "agentStateNotSupported"},
        {"2001", "busy", "agentStateNotSupported"},
        {"2001", "ready", "featureAlreadySet"},     // make-busy is off already
        {"2002", "notReady", "privilegeViolationOnSpecifiedDevice"},
        {"2003", "notReady", "invalidDeviceID"},
    };
    for (const auto& r : refused)
    {
        EXPECT_EQ(ask(app, "1603", agentRequest("SetAgentState", r.device, r.state), xml), "CSTAErrorCode")
            << r.device << " " << r.state;
        EXPECT_EQ(cCtiTestClient::errorValue(xml), r.error) << r.device << " " << r.state << ": " << xml;
    }

    // The application follows the agent.
    ASSERT_EQ(ask(app, "1610", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    // notReady: the manager is asked to switch make-busy on in all groups.
    ASSERT_TRUE(app.send("1604", agentRequest("SetAgentState", "2001", "notReady")));
    MLHG::sMlhgCstaMessage request{};
    ASSERT_TRUE(manager.receive(request));
    EXPECT_EQ(request.kind, MLHG::MLHG_CSTA_HMB_ON);
    EXPECT_STREQ(request.agent, "2001");
    EXPECT_STREQ(request.invokeId, "1604");
    EXPECT_STREQ(request.pilot, "");
    ASSERT_TRUE(manager.answer(request));
    std::string id;
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1604");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SetAgentStateResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "pendingAgentState"), "") << "an idle agent: " << xml;
    // The manager's notice of the change: the agent is reported not ready
    // (without the make-busy list per group: this application does not take
    // extended agent states).
    ASSERT_TRUE(manager.notify("7000", "2001"));
    std::string root;
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "AgentNotReadyEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "cause"), "normal") << xml;
    EXPECT_EQ(xml.find("extendedMakeBusyList"), std::string::npos) << xml;
    ASSERT_EQ(ask(app, "1611", agentRequest("GetAgentState", "2001"), xml), "GetAgentStateResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "agentState"), "agentNotReady") << xml;
    // Made busy in every group now: a second notReady changes nothing.
    EXPECT_EQ(ask(app, "1605", agentRequest("SetAgentState", "2001", "notReady"), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "featureAlreadySet") << xml;
    // A group named by an application without extended agent states.
    const std::string perGroup = "<SetAgentState xmlns=\"" + ED4 +
                                 "\"><device>2001</device><requestedAgentState>ready</requestedAgentState>"
                                 "<extensions><privateData><private xmlns:x=\"" + VENDOR_NS +
                                 "\"><x:huntGroup>7000</x:huntGroup></private></privateData></extensions>"
                                 "</SetAgentState>";
    EXPECT_EQ(ask(app, "1606", perGroup, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "agentGroupNotSupported") << xml;
    // ready again: make-busy off.
    ASSERT_TRUE(app.send("1607", agentRequest("SetAgentState", "2001", "ready")));
    ASSERT_TRUE(manager.receive(request));
    EXPECT_EQ(request.kind, MLHG::MLHG_CSTA_HMB_OFF);
    ASSERT_TRUE(manager.answer(request));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1607");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SetAgentStateResponse") << xml;
    ASSERT_TRUE(manager.notify("7000", "2001"));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "AgentReadyEvent") << xml;
}

// Two applications monitor one device; only the one provisioned for
// consultation on hold is offered ConsultationCall on its held connection,
// and the other's copy of the same event is not touched by that.
TEST_F(CtigateNode, ConsultationOnHoldIsOfferedOnlyToTheApplicationThatAsksForIt)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("", {"127.0.0.1", "127.0.0.2"});
    provisionCsta({"2001", "2002"});
    SDAL::sCstaAppFeatures consult;
    consult.consultationOnHold = true;
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.2", consult), SDAL::SDAL_CSTA_OK);
    cCtiTestClient plain, asks;
    ASSERT_TRUE(connect(plain));
    ASSERT_TRUE(asks.connect(m_port, 30000, "127.0.0.2"));
    std::string xml, root;
    ASSERT_EQ(ask(asks, "0901", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(plain, engine, callId));
    ASSERT_TRUE(engine.event(9, "2001", "2001", "2002", 5, 22));
    ASSERT_TRUE(nextEvent(plain, root, xml));
    ASSERT_EQ(root, "HeldEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "consultationCall"), "") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "retrieveCall"), "true") << xml;
    root.clear();
    for (int i = 0; i < 10 && root != "HeldEvent"; ++i)
        ASSERT_TRUE(nextEvent(asks, root, xml)) << i;
    ASSERT_EQ(root, "HeldEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "consultationCall"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "retrieveCall"), "true") << xml;
}

// An application limited to business groups may start calls only for
// devices in them, whatever the request that starts the call.
TEST_F(CtigateNode, CallStartingRequestsNeedADeviceOfTheApplicationsBusinessGroups)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("", {"127.0.0.1", "127.0.0.2"});
    provisionCsta({"2001", "2002"});
    ASSERT_EQ(SDAL::sdalSeedCstaAppBgAccess("127.0.0.2", 7), SDAL::SDAL_CSTA_OK);
    cCtiTestClient app;
    ASSERT_TRUE(app.connect(m_port, 30000, "127.0.0.2"));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    const std::string requests[] = {
        makeCall("2001", "2002"),
        "<JoinCall xmlns=\"" + ED4 + "\"><activeCall><callID>00</callID><deviceID>2002</deviceID></activeCall>"
                                     "<joiningDevice>2001</joiningDevice></JoinCall>",
        "<CallBackNonCallRelated xmlns=\"" + ED4 + "\"><orignatingDevice>2001</orignatingDevice>"
                                                   "<targetDevice>2002</targetDevice></CallBackNonCallRelated>",
    };
    int n = 0;
    for (const std::string& r : requests)
    {
        std::string xml;
        EXPECT_EQ(ask(app, "09" + std::to_string(10 + n++), r, xml), "CSTAErrorCode") << r;
        EXPECT_EQ(cCtiTestClient::errorValue(xml), "privilegeViolationSpecifiedDevice") << xml;
    }
    // Nothing went to the engine for them.
    std::string mark;
    EXPECT_TRUE(engine.passMark(mark)) << mark.size();
}

namespace
{
std::size_t entriesOf(const std::string& xml)
{
    std::size_t n = 0;
    for (std::size_t at = xml.find("<snapshotDeviceResponseInfo>"); at != std::string::npos;
         at = xml.find("<snapshotDeviceResponseInfo>", at + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(CtigateNode, ADeviceSnapshotOfMoreThan32CallsComesInSegments)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    const std::string snapshot =
        "<SnapshotDevice xmlns=\"" + ED4 + "\"><snapshotObject>2001</snapshotObject></SnapshotDevice>";
    std::string xml;
    // Calls the engine reports without a request: each gets its context.
    int calls = 0;
    const auto callsUpTo = [&](int n) {
        for (; calls < n; ++calls)
        {
            engine.useCall(calls + 1);
            ASSERT_TRUE(engine.event(0, "2001", "2001", "", 1, 22));
        }
        // The engine's events and the application's requests come on
        // different links: ask until every call is there.
        for (int tries = 0; tries < 400; ++tries)
        {
            ASSERT_EQ(ask(app, "1000", snapshot, xml), "SnapshotDeviceResponse") << xml;
            const std::string xref = cCtiTestClient::textOf(xml, "serviceCrossRefID");
            if (n > 32 ? !xref.empty() : entriesOf(xml) == static_cast<std::size_t>(n))
                return;
            // Segments of a snapshot taken too early are read and dropped.
            std::string segId, seg;
            while (!xref.empty() && answer(app, segId, seg) && segId == "1000" &&
                   cCtiTestClient::textOf(seg, "lastSegment") != "true")
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        FAIL() << "the calls did not all arrive";
    };
    ASSERT_NO_FATAL_FAILURE(callsUpTo(32));
    // Answered whole.
    EXPECT_EQ(entriesOf(xml), 32u);
    EXPECT_TRUE(cCtiTestClient::textOf(xml, "serviceCrossRefID").empty());

    ASSERT_NO_FATAL_FAILURE(callsUpTo(33));
    const std::string xref = cCtiTestClient::textOf(xml, "serviceCrossRefID");
    ASSERT_FALSE(xref.empty()) << xml;
    const struct
    {
        const char* segment;
        const char* last;
        std::size_t entries;
    } segments[] = {{"1", "false", 32}, {"2", "true", 1}};
    // Each segment carries the invoke id of the request it answers.
    for (const auto& s : segments)
    {
        std::string id;
        ASSERT_TRUE(answer(app, id, xml));
        EXPECT_EQ(id, "1000");
        EXPECT_EQ(cCtiTestClient::rootName(xml), "SnapshotDeviceData") << xml;
        EXPECT_EQ(cCtiTestClient::textOf(xml, "serviceCrossRefID"), xref);
        EXPECT_EQ(cCtiTestClient::textOf(xml, "segmentID"), s.segment);
        EXPECT_EQ(cCtiTestClient::textOf(xml, "lastSegment"), s.last);
        EXPECT_EQ(entriesOf(xml), s.entries);
    }
    EXPECT_EQ(ask(app, "1001",
                  "<SnapshotDevice xmlns=\"" + ED4 + "\"><snapshotObject>2009</snapshotObject></SnapshotDevice>", xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "privilegeViolationSpecifiedDevice");
}

TEST_F(CtigateNode, MonitorFiltersWithholdTheirEventsAndTheMonitorLimitHolds)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("wiB/CSTA/MaxMonitoredEndpoints = 2\n");
    provisionCsta({"2001"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string xml;
    ASSERT_EQ(ask(app, "1101", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
    const std::string all = cCtiTestClient::textOf(xml, "monitorCrossRefID");
    EXPECT_EQ(cCtiTestClient::textOf(xml, "actualMonitorFilter"), "");
    ASSERT_EQ(ask(app, "1102",
                  "<MonitorStart xmlns=\"" + ED4 +
                      "\"><monitorObject><deviceObject>2001</deviceObject></monitorObject><requestedMonitorFilter>"
                      "<callcontrol><delivered>true</delivered><established>TRUE</established></callcontrol>"
                      "</requestedMonitorFilter></MonitorStart>",
                  xml),
              "MonitorStartResponse")
        << xml;
    const std::string filtered = cCtiTestClient::textOf(xml, "monitorCrossRefID");
    // The echo shows what is blocked: "TRUE" blocks nothing.
    EXPECT_EQ(cCtiTestClient::textOf(xml, "delivered"), "true") << xml;
    EXPECT_EQ(xml.find("<established>"), std::string::npos) << xml;
    EXPECT_EQ(ask(app, "1103", MONITOR_START_2001, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "objectMonitorLimitExceeded");

    // A call the engine reports: the filtered monitor does not get Delivered.
    for (int32_t kind : {0, 1, 3, 4})
        ASSERT_TRUE(engine.event(kind, "2001", "2001", kind == 0 ? "" : "2002", kind == 0 ? 1 : 3, 22));
    std::vector<std::pair<std::string, std::string>> seen; // (event, monitor)
    std::string root;
    while (seen.size() < 7 && nextEvent(app, root, xml))
        seen.emplace_back(root, cCtiTestClient::textOf(xml, "monitorCrossRefID"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ServiceInitiatedEvent", all}, {"ServiceInitiatedEvent", filtered}, {"OriginatedEvent", all},
        {"OriginatedEvent", filtered},  {"DeliveredEvent", all},             {"EstablishedEvent", all},
        {"EstablishedEvent", filtered},
    };
    auto sorted = [](std::vector<std::pair<std::string, std::string>> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(seen), sorted(expected));

    // The filter changes; the answer echoes it.
    EXPECT_EQ(ask(app, "1104",
                  "<ChangeMonitorFilter xmlns=\"" + ED4 + "\"><monitorCrossRefID>" + filtered +
                      "</monitorCrossRefID><requestedFilterList><callcontrol><connectionCleared>true"
                      "</connectionCleared></callcontrol></requestedFilterList></ChangeMonitorFilter>",
                  xml),
              "ChangeMonitorFilterResponse")
        << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "connectionCleared"), "true");
    EXPECT_EQ(xml.find("<delivered>"), std::string::npos) << xml;
}

TEST_F(CtigateNode, SwitchingFunctionCapabilitiesComeFromTheNodesFile)
{
    start("wiB/CSTA/sendingServicesPermittedEnabled = NO\n");
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    const std::string request = "<GetSwitchingFunctionCaps xmlns=\"" + ED4 + "\"/>";
    std::string xml;
    // No file, or one that is no XML: a generic error.
    EXPECT_EQ(ask(app, "1201", request, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "generic");
    const std::string file = m_dir + "/etc/switchingCaps.CSTA";
    std::ofstream(file) << "<GetSwitchingFunctionCapsResponse xmlns=\"" << ED4 << "\"><broken>\n";
    EXPECT_EQ(ask(app, "1202", request, xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "generic");
    // Read afresh for every request; without services permitted in events
    // no dynamic feature is offered.
    std::ofstream(file) << "<GetSwitchingFunctionCapsResponse xmlns=\"" << ED4 << "\">\n"
                        << "<switchingFunctionCaps><dynamicFeatureSupported>all</dynamicFeatureSupported>\n"
                        << "</switchingFunctionCaps></GetSwitchingFunctionCapsResponse>\n";
    EXPECT_EQ(ask(app, "1203", request, xml), "GetSwitchingFunctionCapsResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "dynamicFeatureSupported"), "none") << xml;
    // A file without the sub-domain's name gets no version text.
    EXPECT_EQ(xml.find("switchingSubDomainName"), std::string::npos) << xml;

    // The file the node is installed with: its sub-domain name gives way to
    // the product and version; the slash representation stays off for an
    // application without shared bridged appearances.
    {
        std::ifstream in(SWITCHING_CAPS_FILE);
        ASSERT_TRUE(in.good());
        std::ofstream(file) << in.rdbuf();
    }
    EXPECT_EQ(ask(app, "1204", request, xml), "GetSwitchingFunctionCapsResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "switchingSubDomainName").rfind("Korvanix; Tessaline Voice; Version=", 0),
              0u)
        << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "dynamicFeatureSupported"), "none") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "sFReprSlash"), "false") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "basicTelephonyProfile"), "true") << xml;
}

// A MakeCall of a device that has a call waits while the engine is asked
// whether that call still exists; another MakeCall meanwhile is refused.
TEST_F(CtigateNode, AMakeCallBesideAnExistingCallWaitsForTheAuditOfThatCall)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002", "2003"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));

    ASSERT_TRUE(app.send("1301", makeCall("2001", "2003")));
    std::string body, id, xml;
    ASSERT_TRUE(engine.receive(body));
    ASSERT_EQ(body.size(), 136u); // the audit of the existing call
    int32_t messageId = 0;
    std::memcpy(&messageId, body.data(), 4);
    EXPECT_EQ(messageId, 24);
    const std::string existing(body.data() + 4, strnlen(body.data() + 4, 16));

    EXPECT_EQ(ask(app, "1302", makeCall("2001", "2002"), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDeviceState");

    // The call exists: the waiting request goes on as a set-up.
    ASSERT_TRUE(engine.respond(existing.c_str(), 23, 0));
    ASSERT_TRUE(engine.receive(body));
    ASSERT_EQ(body.size(), cUceSetup::kFixedLength);  // what a set-up without tunnelled data sends
    EXPECT_STREQ(reinterpret_cast<const cUceSetup*>(body.data())->m_calledParty.m_e164.m_digits, "2003");
    engine.useCall(2);
    ASSERT_TRUE(engine.respond(setupContext(body).c_str(), 1, 0));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1301");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "MakeCallResponse") << xml;
}

// A ClearConnection the engine never answers still ends the connection for
// the application, and the engine is asked whether the call lives on.
TEST_F(CtigateNode, AnUnansweredClearConnectionEndsTheConnectionAndAuditsTheCall)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    ASSERT_TRUE(app.send("1401", onConnection("ClearConnection", "connectionToBeCleared", callId, "2001")));
    std::string body, id, xml, root;
    ASSERT_TRUE(engine.receive(body));
    std::string mark;
    ASSERT_TRUE(engine.passMark(mark)) << mark.size();
    ASSERT_TRUE(advanceClock(8));
    ASSERT_TRUE(answer(app, id, xml, 30000));
    EXPECT_EQ(id, "1401");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "ClearConnectionResponse") << xml;
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "ConnectionClearedEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId);
    ASSERT_TRUE(engine.receive(body));
    ASSERT_EQ(body.size(), 136u);
    int32_t messageId = 0;
    std::memcpy(&messageId, body.data(), 4);
    EXPECT_EQ(messageId, 24);
    EXPECT_EQ(ask(app, "1402", onConnection("ClearConnection", "connectionToBeCleared", callId, "2001"), xml),
              "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidConnectionID");
}

// The monitors of a connection that goes without an application session go
// with it: a later connection (which may get the same handle) neither gets
// their events nor finds them counted.
TEST_F(CtigateNode, MonitorsOfALostConnectionWithoutSessionAreCleared)
{
    start("wiB/CSTA/MaxMonitoredEndpoints = 1\n");
    provisionCsta({"2001"});
    std::string xml;
    {
        cCtiTestClient first;
        ASSERT_TRUE(connect(first));
        ASSERT_EQ(ask(first, "1501", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
        EXPECT_EQ(ask(first, "1502", MONITOR_START_2001, xml), "CSTAErrorCode");
        EXPECT_EQ(cCtiTestClient::errorValue(xml), "objectMonitorLimitExceeded");
    }
    cCtiTestClient second;
    ASSERT_TRUE(connect(second));
    std::string root;
    for (int i = 0; i < 200 && root != "MonitorStartResponse"; ++i)
    {
        root = ask(second, "1503", MONITOR_START_2001, xml);
        if (root != "MonitorStartResponse")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(root, "MonitorStartResponse") << xml;
}

// A session keeps its monitors while its connection is lost; back on a new
// connection the application gets their events there.
TEST_F(CtigateNode, ASessionsMonitorsFollowItToItsNewConnection)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001"});
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string xml, session, xref;
    {
        cCtiTestClient first;
        ASSERT_TRUE(connect(first));
        ASSERT_EQ(ask(first, "1601", startRequest("600"), xml), "StartApplicationSessionPosResponse");
        session = cCtiTestClient::textOf(xml, "sessionID");
        ASSERT_EQ(ask(first, "1602", MONITOR_START_2001, xml), "MonitorStartResponse") << xml;
        xref = cCtiTestClient::textOf(xml, "monitorCrossRefID");
    }
    cCtiTestClient back;
    ASSERT_TRUE(connect(back));
    std::string root;
    for (int i = 0; i < 100 && root != "ResetApplicationSessionTimerPosResponse"; ++i)
    {
        root = ask(back, "1603", resetRequest(session), xml);
        if (root != "ResetApplicationSessionTimerPosResponse")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(root, "ResetApplicationSessionTimerPosResponse");
    // The move runs on the work thread: events are sent until one arrives.
    // Everything that came in since the last event is read before the next
    // (repeated reset answers among it), within a bound in time.
    bool got = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int call = 1; !got && std::chrono::steady_clock::now() < until; ++call)
    {
        engine.useCall(call);
        ASSERT_TRUE(engine.event(0, "2001", "2001", "", 1, 22));
        std::string id, in;
        while (!got && back.receive(id, in, 200))
            if (cCtiTestClient::rootName(in) == "ServiceInitiatedEvent")
            {
                got = true;
                xml = in;
            }
    }
    EXPECT_TRUE(got);
    EXPECT_EQ(cCtiTestClient::textOf(xml, "monitorCrossRefID"), xref) << xml;
}

// A call offered to a monitored device is reported with what may be done
// with it, and a DeflectCall sends it on through the engine's called side.
TEST_F(CtigateNode, AnOfferedCallIsReportedAndDeflected)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string xml, root, id, body;
    ASSERT_EQ(ask(app, "1701",
                  "<MonitorStart xmlns=\"" + ED4 +
                      "\"><monitorObject><deviceObject>2002</deviceObject></monitorObject></MonitorStart>",
                  xml),
              "MonitorStartResponse");
    ASSERT_TRUE(engine.event(2, "2002", "2001", "2002", 2, 22, 1));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "OfferedEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deflectCall"), "true") << xml;
    const std::string callId = cCtiTestClient::textOf(xml, "callID");
    ASSERT_TRUE(app.send("1702", "<DeflectCall xmlns=\"" + ED4 + "\"><callToBeDiverted><callID>" + callId +
                                     "</callID><deviceID>2002</deviceID></callToBeDiverted><newDestination>20-03"
                                     "</newDestination></DeflectCall>"));
    ASSERT_TRUE(engine.receive(body));
    cCstaRequest request;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
    std::size_t remaining = body.size();
    ASSERT_TRUE(request.Unflatten(cursor, remaining));
    int32_t kind = 0;
    EXPECT_TRUE(request.getRequest(kind));
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(request.m_callSide, 120);
    char remote[CSTA_REQ_DEVICE_TEXT_LEN] = {};
    EXPECT_TRUE(request.getRemoteDevice(remote, sizeof remote));
    EXPECT_STREQ(remote, "2003");
    const std::string ctx(reinterpret_cast<const char*>(request.m_sourceContext.contextName),
                          strnlen(reinterpret_cast<const char*>(request.m_sourceContext.contextName), 16));
    ASSERT_TRUE(engine.respond(ctx.c_str(), 8, 0));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1702");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "DeflectCallResponse") << xml;
    // The engine reports the diversion: the connection at 2002 ends.
    ASSERT_TRUE(engine.event(8, "2002", "2001", "2002", 0, 22, 1));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "DivertedEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId) << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "localConnectionInfo"), "null") << xml;
}

// An offered call the application accepts: the AcceptCall goes to the
// engine for the B side; its answer comes back as AcceptCallResponse,
// followed by the call's information offering only deflect and clear while
// it rings on.
TEST_F(CtigateNode, AnOfferedCallIsAccepted)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string xml, root, id, body;
    ASSERT_EQ(ask(app, "1711",
                  "<MonitorStart xmlns=\"" + ED4 +
                      "\"><monitorObject><deviceObject>2002</deviceObject></monitorObject></MonitorStart>",
                  xml),
              "MonitorStartResponse");
    ASSERT_TRUE(engine.event(2, "2002", "2001", "2002", 7, 22, 1));
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "OfferedEvent") << xml;
    const std::string callId = cCtiTestClient::textOf(xml, "callID");
    const auto accept = [&](const char* device) {
        return "<AcceptCall xmlns=\"" + ED4 + "\"><callToBeAccepted><callID>" + callId + "</callID><deviceID>" +
               device + "</deviceID></callToBeAccepted></AcceptCall>";
    };
    // The engine's request, for the B side.
    const auto forwarded = [&](std::string& ctx) {
        ASSERT_TRUE(engine.receive(body));
        cCstaRequest request;
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(body.data());
        std::size_t remaining = body.size();
        ASSERT_TRUE(request.Unflatten(cursor, remaining));
        int32_t kind = 0;
        EXPECT_TRUE(request.getRequest(kind));
        EXPECT_EQ(kind, 20);
        EXPECT_EQ(request.m_callSide, 120);
        ctx.assign(reinterpret_cast<const char*>(request.m_sourceContext.contextName),
                   strnlen(reinterpret_cast<const char*>(request.m_sourceContext.contextName), 16));
    };
    // A refusal of the engine is the application's error; the call still
    // rings and may be accepted again.
    std::string ctx;
    ASSERT_TRUE(app.send("1712", accept("2002")));
    ASSERT_NO_FATAL_FAILURE(forwarded(ctx));
    ASSERT_TRUE(engine.respond(ctx.c_str(), 20, 5));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1712");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "CSTAErrorCode") << xml;

    ASSERT_TRUE(app.send("1713", accept("2002")));
    ASSERT_NO_FATAL_FAILURE(forwarded(ctx));
    ASSERT_TRUE(engine.respond(ctx.c_str(), 20, 0));
    ASSERT_TRUE(answer(app, id, xml));
    EXPECT_EQ(id, "1713");
    EXPECT_EQ(cCtiTestClient::rootName(xml), "AcceptCallResponse") << xml;
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "CallInformationEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId) << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deflectCall"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "clearConnection"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "answerCall"), "") << xml;
}

// The far end holds an established call: the device's connection becomes
// held-connected (the HeldEvent shows it connected) and still takes the
// call's new data, reported as a CallInformationEvent on the same call.
TEST_F(CtigateNode, TheFarEndsHoldAndTheCallsNewDataReachTheApplication)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));
    std::string xml, root;
    ASSERT_TRUE(engine.event(9, "2001", "2001", "2002", 3, 22));
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "HeldEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "localConnectionInfo"), "connected") << xml;
    ASSERT_TRUE(engine.event(15, "2001", "2009", "2001", 3, 22));
    ASSERT_TRUE(nextEvent(app, root, xml));
    ASSERT_EQ(root, "CallInformationEvent") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "callID"), callId) << xml;
    // The far end hangs up: the connection ends as usual.
    ASSERT_TRUE(engine.event(6, "2001", "2001", "2002", 0, 16));
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "ConnectionClearedEvent") << xml;
}

namespace
{
std::string startWithHeartBeat(const std::string& heartBeat)
{
    std::string xml = startRequest("600");
    xml.insert(xml.rfind("</StartApplicationSession>"),
               "<extensions><requestedHeartBeat>" + heartBeat + "</requestedHeartBeat></extensions>");
    return xml;
}
} // namespace

TEST_F(CtigateNode, ASessionsHeartBeatIsGrantedAndTakenUpAgain)
{
    shared();
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;
    ASSERT_EQ(ask(app, "0001", startWithHeartBeat("30"), xml), "StartApplicationSessionPosResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "actualHeartBeat"), "30");
    const std::string id = cCtiTestClient::textOf(xml, "sessionID");
    // A reset without a heartbeat keeps the granted one.
    ASSERT_EQ(ask(app, "0002", resetRequest(id), xml), "ResetApplicationSessionTimerPosResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "actualHeartBeat"), "30");
    // A heartbeat longer than the session gets the substitute.
    std::string reset = resetRequest(id, "600");
    reset.insert(reset.rfind("</ResetApplicationSessionTimer>"),
                 "<extensions><requestedHeartBeat>900</requestedHeartBeat></extensions>");
    ASSERT_EQ(ask(app, "0003", reset, xml), "ResetApplicationSessionTimerPosResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "actualHeartBeat"), "120");
    // The shared node keeps no session of this test.
    EXPECT_EQ(ask(app, "0004", stopRequest(id), xml), "StopApplicationSessionPosResponse") << xml;
}

// The node manager's shutdown request to a lone active instance: its
// applications are told their sessions end and the system is disabled,
// then their connections close.
TEST_F(CtigateNode, AnOrderlyShutdownOfALoneInstanceEndsSessionsAndDisconnects)
{
    start("");
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    std::string xml;
    ASSERT_EQ(ask(app, "0001", startRequest("600"), xml), "StartApplicationSessionPosResponse") << xml;
    const std::string id = cCtiTestClient::textOf(xml, "sessionID");

    VytComRegInfo_t reg{};
    ::setenv("VYT_LOGICAL_NAME", "nodeadmin", 1);
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    ::unsetenv("VYT_LOGICAL_NAME");
    const VytNmShutdownMsg_t body{8000};
    VytComMsg_t msg{VYT_MSG_NM_SHUTDOWNREQUEST, VYT_COM_MSG_VERSION, sizeof body, const_cast<VytNmShutdownMsg_t*>(&body)};
    ASSERT_EQ(VytComSendMessage("ctigate11", &msg, 2), VytSuccess);
    VytComUnregister();

    bool terminated = false, disabled = false;
    std::string invokeId;
    while (app.receive(invokeId, xml, 15000))
    {
        const std::string root = cCtiTestClient::rootName(xml);
        if (root == "ApplicationSessionTerminated")
        {
            terminated = true;
            EXPECT_EQ(cCtiTestClient::textOf(xml, "sessionID"), id);
        }
        else if (root == "SystemStatus" && cCtiTestClient::textOf(xml, "systemStatus") == "disabled")
            disabled = true;
        if (terminated && disabled)
            break;
    }
    EXPECT_TRUE(terminated) << trace();
    EXPECT_TRUE(disabled) << trace();
    EXPECT_TRUE(app.closedByServer(15000)) << trace();
}

// GetLogicalDeviceInformation through a real ctigate: a station, a network
// interface by its device number, and a device the switch does not know.
TEST_F(CtigateNode, LogicalDeviceInformationIsAnsweredFromTheDevicesData)
{
    shared();
    RSS::SubscriberSvc station;
    std::snprintf(station.m_SubscriberID, sizeof station.m_SubscriberID, "2001");
    station.m_SubscriberIndex = 1;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(station), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("2001", "1", "1"), RSS::RSS_OK);
    provisionCsta({"2001"});
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(31, 501, 1), SDAL::SDAL_CSTA_OK);
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    const auto request = [](const char* device, const char* typeOfNumber) {
        return "<GetLogicalDeviceInformation xmlns=\"" + ED4 + "\"><device" +
               (typeOfNumber != nullptr ? std::string(" typeOfNumber=\"") + typeOfNumber + "\"" : std::string()) +
               ">" + device + "</device></GetLogicalDeviceInformation>";
    };
    std::string xml;
    ASSERT_EQ(ask(app, "1301", request("2001", nullptr), xml), "GetLogicalDeviceInformationResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deviceCategory"), "station") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deviceControllable"), "true") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "devType"), "MGCP") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "homeSwitch"), "LOCAL") << xml;

    ASSERT_EQ(ask(app, "1302", request("501", "deviceNumber"), xml), "GetLogicalDeviceInformationResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deviceCategory"), "networkInterface") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "endpointName"), "31") << xml;

    EXPECT_EQ(ask(app, "1303", request("2999", nullptr), xml), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "invalidDeviceID");
}

// A Conferenced event of a large conference (one the conference data keep)
// reaches the monitoring application with every participant as a
// conference connection on the conference's call id.
TEST_F(CtigateNode, ALargeConferenceReachesTheApplicationWithEveryParticipant)
{
    m_extraNodeConf = "alias ucerr roundrobin engine7\n";
    start("");
    provisionCsta({"2001", "2002"});
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    cScriptedEngine engine;
    ASSERT_TRUE(engine.registered());
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(establishedCall(app, engine, callId));

    sReportedCallId conference{};
    for (int i = 0; i < 16; ++i)
        conference.m_callId[i] = static_cast<uint8_t>(0xC0 + i);
    SSAL::sConfData conf;
    conf.m_confId = 5;
    std::memcpy(conf.m_confContext.m_name, conference.m_callId, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    for (const char* member : {"2001", "2002", "2003", "2004"})
    {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", member);
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(5, p), SSAL::SSAL_OK);
    }
    ASSERT_TRUE(engine.event(12, "2001", "2001", "2002", 3, 22, 0, [&](cCstaEventElement& ev) {
        sCstaDeviceInfo a{}, b{}, c{};
        a.deviceID.setDn("2001");
        b.deviceID.setDn("2002");
        c.deviceID.setDn("2003");
        ev.setConferencingDevice(a);
        ev.setConferencedDevice(b);
        ev.setAddedPartyDevice(c);
        ev.setReportedCallId(conference);
    }));
    std::string root, xml;
    ASSERT_TRUE(nextEvent(app, root, xml));
    EXPECT_EQ(root, "ConferencedEvent") << xml;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::vector<std::string> members;
    for (pugi::xml_node item : doc.document_element().child("conferenceConnections").children("connectionListItem"))
    {
        EXPECT_STREQ(item.child("newConnection").child_value("callID"), "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF");
        members.push_back(item.child("newConnection").child_value("deviceID"));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"2001", "2002", "2003", "2004"})) << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "localConnectionInfo"), "connected") << xml;
}

// A SnapshotDevice that gives digits to translate is answered with the
// translation of the node's feature-status service instead of a call list;
// digits the service cannot translate get the private-data error.
TEST_F(CtigateNode, DigitsToTranslateAreAnsweredWithTheFeatureStatusServicesTranslation)
{
    m_extraNodeConf = std::string("program fsnlocal ") + FSNLOCAL_PROGRAM + "\n";
    start("");
    provisionCsta({"2001"});
    RSS::SubscriberSvc named;
    std::snprintf(named.m_SubscriberID, sizeof named.m_SubscriberID, "4711");
    std::snprintf(named.m_SubscriberDN, sizeof named.m_SubscriberDN, "+4930123");
    named.m_SubscriberIndex = 7;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(named), RSS::RSS_OK);
    cCtiTestClient app;
    ASSERT_TRUE(connect(app));
    const auto request = [](const char* digits) {
        return "<SnapshotDevice xmlns=\"" + ED4 + "\"><snapshotObject>2001</snapshotObject>" +
               "<extensions><privateData><private xmlns:x=\"" + VENDOR_NS + "\"><x:digitsToTranslate>" + digits +
               "</x:digitsToTranslate></private></privateData></extensions></SnapshotDevice>";
    };
    std::string xml;
    // The service may register after ctigate: until it does, the request
    // cannot be sent and is refused.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string root;
    while ((root = ask(app, "1401", request("4711"), xml)) != "SnapshotDeviceResponse" &&
           std::chrono::steady_clock::now() < deadline)
        ASSERT_EQ(cCtiTestClient::errorValue(xml), "cSTAPrivateDataInfoError") << xml;
    ASSERT_EQ(root, "SnapshotDeviceResponse") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "deviceIdentifier"), "+4930123") << xml;
    EXPECT_EQ(cCtiTestClient::textOf(xml, "snapshotData"), "") << xml;

    EXPECT_EQ(ask(app, "1402", request("9999"), xml), "CSTAErrorCode") << xml;
    EXPECT_EQ(cCtiTestClient::errorValue(xml), "cSTAPrivateDataInfoError") << xml;
    EXPECT_NE(trace().find("YOC-7971:translation failed"), std::string::npos);
}
