// Two nodes on loopback, their daemons paired: ctigate11 on node 1 is the
// primary of its alias, ctigate12 on node 2 starts later beside it. Node 2
// takes node 1's records by the refresh at its start, and later changes on
// node 1 reach it by replication.
#include "CstaAppSessionRecord.h"
#include "CstaConnectionRecord.h"
#include "CstaStoreFiles.h"
#include "CtiTestClient.h"
#include "CtigateTestStores.h"
#include "CtigateTestPorts.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool eventually(const std::function<bool()>& cond, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * SW_TEST_TIME_FACTOR);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class CtigatePair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir[0] = vyttest::makeTempDirForProcess("ctigatepair1.");
        m_dir[1] = vyttest::makeTempDirForProcess("ctigatepair2.");
        const uint16_t daemonPort = freeLoopbackPort();
        m_port = freeLoopbackPort();
        for (int n = 1; n <= 2; ++n)
            writeNode(n, m_dir[n - 1], daemonPort);
    }
    void TearDown() override
    {
        for (pid_t& node : m_node)
            if (node > 0)
            {
                ::kill(node, SIGTERM);
                ::waitpid(node, nullptr, 0);
                node = -1;
            }
        CstaConnectionRecord::detachStore();
        CstaAppSessionRecord::detachStore();
    }

    void writeNode(int n, const std::string& dir, uint16_t daemonPort)
    {
        for (const char* sub : {"/etc", "/data"})
            std::filesystem::create_directories(dir + sub);
        DAL::dalSetDbPath(dir + "/data/node.db");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.1", 0, ""), SDAL::SDAL_CSTA_OK);
        std::ofstream(dir + "/etc/pair.secret") << "ctigate-pair-secret-5d1e\n";
        ::chmod((dir + "/etc/pair.secret").c_str(), 0600);
        std::ofstream(dir + "/etc/node.conf")
            << "node " << n << "\n"
            << (n == 1 ? "listen" : "partner") << " 127.0.0.1:" << daemonPort << "\n"
            << "secret-file etc/pair.secret\nshutdown-timeout 8000\n"
            << "program ttudProc" << n << " " << TRANSPORT_PROGRAM << "\nalias ttudGroup" << n << " backup ttudProc"
            << n << "\n"
            << "program ctigate1" << n << " " << CTIGATE_PROGRAM << " -i 1" << n << " -a ctigate_G1\n"
            << (n == 1 ? "alias ctigate_G1 backup ctigate11 ctigate12@2\n"
                       : "alias ctigate_G1 backup ctigate11@1 ctigate12\n");
        std::ofstream(dir + "/etc/config")
            << "Vyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\nCstaAddress/Failover = VytFalse\n"
            << "wiB/CSTA/ListenerPortNumber = " << m_port << "\nwiB/CSTA/MTLSListenerPort = " << freeLoopbackPort()
            << "\nQuv/TLS_Disabled = VytTrue\n";
        std::filesystem::copy_file(CSTA_RULES_FILE, dir + "/etc/cstaRules.xml");
    }

    void startNode(int n)
    {
        const std::string dir = m_dir[n - 1];
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
            for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                                  "VYT_NODE_ID"})
                ::unsetenv(v);
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        m_node[n - 1] = pid;
    }

    // The records node 2's ctigate keeps in its store files, read as a
    // restart of it would read them.
    int node2Records(std::list<CstaConnectionRecord>& connections, std::list<CstaAppSessionRecord>& sessions)
    {
        SetCstaStoreDir(m_dir[1] + "/run/ctigate");
        attachStores<CstaConnectionRecord, CstaAppSessionRecord>(12);
        int c = 0;
        int s = 0;
        connections.clear();
        sessions.clear();
        CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(connections, c);
        CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(sessions, s);
        return c + s;
    }

    std::string logs()
    {
        return "--- node 1 ctigate11.trc\n" + readFile(m_dir[0] + "/log/ctigate11.trc") +
               "\n--- node 2 ctigate12.trc\n" + readFile(m_dir[1] + "/log/ctigate12.trc");
    }

    std::string m_dir[2];
    pid_t m_node[2] = {-1, -1};
    uint16_t m_port = 0;
};

const std::string APS = "http://www.ecma-international.org/standards/ecma-354/appl_session";
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// The next answer that is not a SystemStatus of the server (answered on the way).
bool answer(cCtiTestClient& c, std::string& invokeId, std::string& xml)
{
    while (c.receive(invokeId, xml, 10000 * SW_TEST_TIME_FACTOR))
    {
        if (cCtiTestClient::rootName(xml) != "SystemStatus")
            return true;
        c.send(invokeId, "<SystemStatusResponse xmlns=\"" + ED4 + "\"/>");
    }
    return false;
}
} // namespace

TEST_F(CtigatePair, ThePartnerTakesTheRecordsAtItsStartAndFollowsLaterChanges)
{
    startNode(1);
    cCtiTestClient app;
    ASSERT_TRUE(app.connect(m_port, 30000 * SW_TEST_TIME_FACTOR)) << logs();
    ASSERT_TRUE(app.send("0001", "<StartApplicationSession xmlns=\"" + APS +
                                     "\"><applicationInfo><applicationID>pairapp</applicationID></applicationInfo>"
                                     "<requestedProtocolVersions><protocolVersion>" +
                                     ED4 + "</protocolVersion></requestedProtocolVersions></StartApplicationSession>"));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml)) << logs();
    ASSERT_EQ(cCtiTestClient::rootName(xml), "StartApplicationSessionPosResponse") << xml;
    const std::string session = cCtiTestClient::textOf(xml, "sessionID");

    // Node 2 starts beside a running partner: it takes the records.
    startNode(2);
    std::list<CstaConnectionRecord> connections;
    std::list<CstaAppSessionRecord> sessions;
    ASSERT_TRUE(eventually([&] { return node2Records(connections, sessions) == 2; }, 30))
        << connections.size() << " connections and " << sessions.size() << " sessions on node 2\n"
        << logs();
    EXPECT_STREQ(connections.front().m_remoteAddrText, "127.0.0.1");
    EXPECT_EQ(sessions.front().m_appSessionID, session);
    // The records are in before the refresh's last step traces its end.
    EXPECT_TRUE(eventually([&] {
        return readFile(m_dir[1] + "/log/ctigate12.trc").find("refresh complete") != std::string::npos;
    }, 30)) << logs();

    // A change on node 1 now reaches node 2: the session ends there too.
    ASSERT_TRUE(app.send("0002", "<StopApplicationSession xmlns=\"" + APS + "\"><sessionID>" + session +
                                     "</sessionID><sessionEndReason><appEndReason>done</appEndReason>"
                                     "</sessionEndReason></StopApplicationSession>"));
    ASSERT_TRUE(answer(app, id, xml)) << logs();
    ASSERT_TRUE(eventually([&] { return node2Records(connections, sessions) == 1 && sessions.empty(); }, 30))
        << logs();
}

// Node 1 stops while node 2 runs beside it: node 1 hands over instead of
// ending its applications' sessions, node 2 becomes the primary, starts the
// timers of the sessions it holds and opens the listener to the
// applications.
TEST_F(CtigatePair, ThePartnerTakesOverTheSessionsWhenThePrimaryStops)
{
    // Node 2 listens on an address of its own.
    for (const std::string& dir : m_dir)
        std::ofstream(dir + "/etc/config", std::ios::app) << "CstaAddress/2/IPv4 = 127.0.0.2\n";
    startNode(1);
    cCtiTestClient app;
    ASSERT_TRUE(app.connect(m_port, 30000 * SW_TEST_TIME_FACTOR)) << logs();
    ASSERT_TRUE(app.send("0001", "<StartApplicationSession xmlns=\"" + APS +
                                     "\"><applicationInfo><applicationID>pairapp</applicationID></applicationInfo>"
                                     "<requestedProtocolVersions><protocolVersion>" +
                                     ED4 + "</protocolVersion></requestedProtocolVersions>"
                                     "<requestedSessionDuration>600</requestedSessionDuration>"
                                     "</StartApplicationSession>"));
    std::string id, xml;
    ASSERT_TRUE(answer(app, id, xml)) << logs();
    ASSERT_EQ(cCtiTestClient::rootName(xml), "StartApplicationSessionPosResponse") << xml;
    const std::string session = cCtiTestClient::textOf(xml, "sessionID");
    startNode(2);
    ASSERT_TRUE(eventually([&] {
        return readFile(m_dir[1] + "/log/ctigate12.trc").find("refresh complete") != std::string::npos;
    }, 30)) << logs();
    EXPECT_EQ(readFile(m_dir[1] + "/log/ctigate12.trc").find("taking over session"), std::string::npos)
        << "a standby runs no session timers";
    // The nodes have addresses of their own: node 1 never listened on
    // node 2's (its transport's connection handles are its own).
    EXPECT_NE(readFile(m_dir[0] + "/log/ctigate11.trc")
                  .find("Not registering 127.0.0.2 for partnerNode because of geo-separated system"),
              std::string::npos);
    // The standby listens on its own address from its start: its transport
    // hands the connection to the primary on node 1, which already holds the
    // first application's connection from its own transport.
    cCtiTestClient viaStandby;
    ASSERT_TRUE(viaStandby.connect(m_port, 30000 * SW_TEST_TIME_FACTOR, "127.0.0.1", "127.0.0.2")) << logs();
    ASSERT_TRUE(viaStandby.receive(id, xml, 10000 * SW_TEST_TIME_FACTOR)) << logs();
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SystemStatus");
    viaStandby.send(id, "<SystemStatusResponse xmlns=\"" + ED4 + "\"/>");
    // The first application's link still works beside it.
    ASSERT_TRUE(app.send("0002", "<ResetApplicationSessionTimer xmlns=\"" + APS + "\"><sessionID>" + session +
                                     "</sessionID></ResetApplicationSessionTimer>"));
    ASSERT_TRUE(answer(app, id, xml)) << logs();
    EXPECT_EQ(cCtiTestClient::rootName(xml), "ResetApplicationSessionTimerPosResponse") << xml << logs();
    EXPECT_EQ(readFile(m_dir[0] + "/log/ctigate11.trc").find("Failed to put CstaConnectionRecords"), std::string::npos)
        << logs();

    ::kill(m_node[0], SIGTERM);
    ::waitpid(m_node[0], nullptr, 0);
    m_node[0] = -1;
    // Node 1 did not end the session: its application heard nothing of it.
    bool terminated = false;
    while (app.receive(id, xml, 2000))
        terminated = terminated || cCtiTestClient::rootName(xml) == "ApplicationSessionTerminated";
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(eventually([&] {
        return readFile(m_dir[1] + "/log/ctigate12.trc").find("taking over session " + session) != std::string::npos;
    }, 30)) << logs();
    // The node daemon's status naming node 2 primary dropped the connection
    // node 1's transport held on node 1's address.
    EXPECT_NE(readFile(m_dir[1] + "/log/ctigate12.trc")
                  .find("LVL1: GeoSeparated: cleaning up connections for partner IP 127.0.0.1\n"),
              std::string::npos)
        << logs();
    // The listener of node 2's address is open now.
    cCtiTestClient again;
    ASSERT_TRUE(again.connect(m_port, 30000 * SW_TEST_TIME_FACTOR, "127.0.0.1", "127.0.0.2")) << logs();
    ASSERT_TRUE(again.receive(id, xml, 10000 * SW_TEST_TIME_FACTOR)) << logs();
    EXPECT_EQ(cCtiTestClient::rootName(xml), "SystemStatus");
    again.send(id, "<SystemStatusResponse xmlns=\"" + ED4 + "\"/>");
    // The application takes its session up again on node 2.
    ASSERT_TRUE(again.send("0003", "<ResetApplicationSessionTimer xmlns=\"" + APS + "\"><sessionID>" + session +
                                       "</sessionID></ResetApplicationSessionTimer>"));
    ASSERT_TRUE(answer(again, id, xml)) << logs();
    EXPECT_EQ(cCtiTestClient::rootName(xml), "ResetApplicationSessionTimerPosResponse") << xml << logs();
}
