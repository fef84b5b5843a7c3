// SOAP applications on the wire: ctigate and the node's SOAP gateway under
// the node daemon, reached by a test SOAP application over HTTP on
// loopback. The application posts its requests to the gateway and answers
// what ctigate sends it on its own HTTP listener. Each test runs on both
// engines of the node database (the SQLite file, a PostgreSQL server): the
// applications' records ctigate reads for a SOAP request and the status it
// writes are on the server when the node's settings name one.
#include "CtigateTestPorts.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "SoapTestClient.h"
#include "VytTestDirs.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* const CSTA_NS = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// ---- a small SOAP application ------------------------------------------------------------------

using soaptest::bodyElement;
using soaptest::envelope;
using soaptest::http;
using soaptest::readHttp;
using soaptest::sHttp;
using soaptest::writeAll;

// The application's requests to the gateway on loopback.
int post(uint16_t gatewayPort, const std::string& xml, const char* from, pugi::xml_document& answer)
{
    return soaptest::post("127.0.0.1", gatewayPort, xml, from, answer);
}
int postWhenUp(uint16_t gatewayPort, const std::string& xml, const char* from, pugi::xml_document& answer)
{
    return soaptest::postWhenUp("127.0.0.1", gatewayPort, xml, from, answer);
}

std::string text(const pugi::xml_document& d, const char* child)
{
    return d.document_element().child(child).text().get();
}

// What ctigate sends the application: the gateway's event type and the element.
struct sReceived
{
    int eventType = -1;
    std::string root;
    std::string systemStatus;
    std::string regId;
};

// The application's HTTP listener. SystemStatus requests are answered with
// a SystemStatusResponse while answering is on.
class cSoapListener
{
public:
    cSoapListener(const char* address, uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(m_fd, 16) == 0;
        m_thread = std::thread([this] { run(); });
    }
    ~cSoapListener()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // From now on SystemStatus requests are answered (or not); what came
    // before is dropped, so the next request taken is one that met the new
    // rule (heartbeats of 1 s queue up while a loaded test thread runs).
    void answerStatus(bool on)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = on;
        m_got.clear();
    }
    // The next thing ctigate sent, within the time.
    bool next(sReceived& out, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_signal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_got.empty(); }))
            return false;
        out = m_got.front();
        m_got.pop_front();
        return true;
    }

private:
    void run()
    {
        while (!m_stop)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            sHttp r;
            if (readHttp(c, r, 5000))
            {
                pugi::xml_document d;
                sReceived got;
                const std::size_t at = r.head.find("X-Csta-Event-Type:");
                got.eventType = at == std::string::npos ? -1 : std::atoi(r.head.c_str() + at + 18);
                if (bodyElement(r.body, d))
                {
                    got.root = d.document_element().name();
                    got.systemStatus = text(d, "systemStatus");
                    got.regId = text(d, "sysStatRegisterID");
                }
                // The rule and the queue under one lock: a request is queued
                // with the rule it was answered by.
                bool answer = true;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    answer = m_answer;
                    m_got.push_back(got);
                }
                std::string reply;
                if (got.root == "SystemStatus" && answer)
                    reply = envelope(std::string("<SystemStatusResponse xmlns=\"") + CSTA_NS + "\"/>");
                if (!(got.root == "SystemStatus" && !answer))
                    writeAll(c, http("HTTP/1.1 200 OK", reply));
                m_signal.notify_all();
            }
            ::close(c);
        }
    }

    int m_fd = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answer{true};
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::deque<sReceived> m_got;
    std::thread m_thread;
};

// ---- the node -------------------------------------------------------------------------------------

class CtigateSoapNode : public daltest::cNodeEngineTest
{
protected:
    // The node database: the fixture's file in m_dir, or its server.
    void start()
    {
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        m_gatewayPort = freeLoopbackPort();
        m_appPort = freeLoopbackPort();
        // 127.0.0.1 an ordinary SOAP application, 127.0.0.2 an enterprise
        // gateway with 1 s heartbeat times and two retries.
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.1", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppSoap("127.0.0.1", m_appPort, 3), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.2", SDAL::CSTA_APP_TYPE_EBG, "ebg-7"), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppSoap("127.0.0.2", m_appPort, 2), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppFeatures ebg;
        ebg.heartbeatWatchdogSeconds = 1;
        ebg.heartbeatSeconds = 1;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.2", ebg), SDAL::SDAL_CSTA_OK);
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 8000\n"
            << "program ttudProc1 " << TRANSPORT_PROGRAM << "\nalias ttudGroup1 backup ttudProc1\n"
            << "program ctigate11 " << CTIGATE_PROGRAM << " -i 11 -a ctigate_G1\n"
            << "alias ctigate_G1 backup ctigate11 ctigate12@2\n"
            << "program soaCF1 " << SOAPGW_PROGRAM << " -c ctigate_G1\nalias soaCF backup soaCF1\n";
        std::ofstream(m_dir + "/etc/config")
            << "Vyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\nCstaAddress/Failover = VytFalse\n"
            << "wiB/CSTA/ListenerPortNumber = " << freeLoopbackPort()
            << "\nwiB/CSTA/MTLSListenerPort = " << freeLoopbackPort() << "\nQuv/TLS_Disabled = VytTrue\n"
            << "wiB/CSTA/HTTPSoapListenerPort = " << m_gatewayPort << "\n";
        std::filesystem::copy_file(CSTA_RULES_FILE, m_dir + "/etc/cstaRules.xml");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                              "VYT_NODE_ID"})
            ::unsetenv(v);
        m_node = ::fork();
        if (m_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(m_node, 0);
    }
    void TearDown() override
    {
        if (m_node > 0)
        {
            ::kill(m_node, SIGTERM);
            ::waitpid(m_node, nullptr, 0);
        }
        cNodeEngineTest::TearDown();
    }
    std::string readLog(const char* name)
    {
        std::ifstream in(m_dir + "/log/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Waits until the log holds the text.
    bool logHas(const char* name, const std::string& what, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (readLog(name).find(what) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    static std::string csta(const std::string& root, const std::string& inner = "")
    {
        return "<" + root + " xmlns=\"" + CSTA_NS + "\">" + inner + "</" + root + ">";
    }
    // The next SystemStatus request ctigate sends the application.
    static bool nextStatus(cSoapListener& app, sReceived& got, int timeoutMs = 10000)
    {
        while (app.next(got, timeoutMs))
            if (got.root == "SystemStatus")
                return true;
        return false;
    }

    uint16_t m_gatewayPort = 0;
    uint16_t m_appPort = 0;
    pid_t m_node = -1;
};
DAL_ON_BOTH_ENGINES(CtigateSoapNode);
} // namespace

// The first request of a SOAP application opens its connection only when it
// is SystemRegister or RequestSystemStatus from a provisioned address; the
// connection then carries requests and their answers, ctigate's supervision
// request reaches the application's listener, and a second SystemRegister
// moves the application to a new connection with a new id.
TEST_P(CtigateSoapNode, RequestsAnswersAndTheLinkRequestOnTheWire)
{
    start();
    cSoapListener app("127.0.0.1", m_appPort);
    ASSERT_TRUE(app.ok());
    pugi::xml_document answer;
    ASSERT_EQ(postWhenUp(m_gatewayPort, csta("MonitorStart", "<monitorObject><deviceObject>1000</deviceObject>"
                                                             "</monitorObject>"),
                         "127.0.0.1", answer),
              200);
    EXPECT_STREQ(answer.document_element().name(), "CSTAErrorCode");
    EXPECT_EQ(text(answer, "systemResourceAvailability"), "resourceLimitExceeded");
    ASSERT_EQ(post(m_gatewayPort, csta("RequestSystemStatus"), "127.0.0.3", answer), 200);
    EXPECT_EQ(text(answer, "systemResourceAvailability"), "resourceLimitExceeded");

    ASSERT_EQ(post(m_gatewayPort, csta("RequestSystemStatus"), "127.0.0.1", answer), 200);
    EXPECT_STREQ(answer.document_element().name(), "RequestSystemStatusResponse");
    EXPECT_EQ(text(answer, "systemStatus"), "normal");
    // The link starts with SystemStatus "enabled", which the application
    // answers on its listener.
    sReceived got;
    ASSERT_TRUE(nextStatus(app, got));
    EXPECT_EQ(got.systemStatus, "enabled");
    EXPECT_EQ(got.eventType, 3);
    EXPECT_TRUE(got.regId.empty());
    EXPECT_TRUE(logHas("ctigate11.trc", "link of connection -2 confirmed"));

    ASSERT_EQ(post(m_gatewayPort, csta("SystemRegister", "<requestTypes><systemStatus>true</systemStatus></requestTypes>"),
                   "127.0.0.1", answer),
              200);
    ASSERT_STREQ(answer.document_element().name(), "SystemRegisterResponse");
    const std::string first = text(answer, "sysStatRegisterID");
    EXPECT_EQ(first.substr(first.size() - 2), "ss");
    ASSERT_EQ(post(m_gatewayPort, csta("SystemRegister", "<requestTypes><systemStatus>true</systemStatus></requestTypes>"),
                   "127.0.0.1", answer),
              200);
    ASSERT_STREQ(answer.document_element().name(), "SystemRegisterResponse");
    EXPECT_NE(text(answer, "sysStatRegisterID"), first);
    EXPECT_TRUE(logHas("ctigate11.trc", "SOAP SystemRegister (SRS_TTUD_CON_NEW_MSG)"));
    // The connection moves to a SOAP handle: -3, or -2 again when the
    // replaced handle's clean-up has already ended.
    const std::string trace = readLog("ctigate11.trc");
    EXPECT_TRUE(std::regex_search(
        trace, std::regex(R"(SOAP SystemRegister \(SRS_TTUD_CON_NEW_MSG\)[^\n]*\(conHdl = -[23]\) through)")))
        << trace;
    // Requests beyond the system services reach their service on the new
    // connection and are answered there.
    ASSERT_EQ(post(m_gatewayPort, csta("MonitorStart", "<monitorObject><deviceObject>+4930123</deviceObject>"
                                                       "</monitorObject>"),
                   "127.0.0.1", answer),
              200);
    EXPECT_STREQ(answer.document_element().name(), "CSTAErrorCode");
    EXPECT_EQ(text(answer, "operation"), "invalidMonitorObject");
    // SystemStatus "disabled" is answered and ends the connection: the next
    // request that is no system service finds none.
    ASSERT_EQ(post(m_gatewayPort, csta("SystemStatus", "<systemStatus>disabled</systemStatus>"), "127.0.0.1", answer),
              200);
    EXPECT_STREQ(answer.document_element().name(), "SystemStatusResponse");
    EXPECT_TRUE(logHas("ctigate11.trc", "systemStatus(disabled) (SRS_TTUD_CON_DISCONNECT_MSG)"));
    ASSERT_EQ(post(m_gatewayPort, csta("MonitorStart", "<monitorObject><deviceObject>1000</deviceObject>"
                                                       "</monitorObject>"),
                   "127.0.0.1", answer),
              200);
    EXPECT_EQ(text(answer, "systemResourceAvailability"), "resourceLimitExceeded");
}

// An enterprise gateway's link: supervised at once with its heartbeat time,
// a missed answer raises the failed event and is asked again, an answer to
// a retry retrieves the link, and missing every retry ends it with the
// down event.
TEST_P(CtigateSoapNode, AnEnterpriseGatewayIsRetriedThenDisconnected)
{
    start();
    cSoapListener app("127.0.0.2", m_appPort);
    ASSERT_TRUE(app.ok());
    pugi::xml_document answer;
    ASSERT_EQ(postWhenUp(m_gatewayPort, csta("RequestSystemStatus"), "127.0.0.2", answer), 200);
    ASSERT_STREQ(answer.document_element().name(), "RequestSystemStatusResponse");
    EXPECT_TRUE(logHas("operator.log", "CSTA Application Connection State is Up"));

    app.answerStatus(false);
    sReceived got;
    ASSERT_TRUE(nextStatus(app, got));
    EXPECT_EQ(got.regId, "ebg-7");
    EXPECT_EQ(got.systemStatus, "normal");
    // The retry carries the register id too; answered, the link is back.
    app.answerStatus(true);
    ASSERT_TRUE(nextStatus(app, got));
    EXPECT_EQ(got.regId, "ebg-7");
    EXPECT_TRUE(logHas("operator.log", "CSTA Application Connection State is Failed"));
    EXPECT_TRUE(logHas("operator.log", "CSTA Application Connection State is Retrieved"));
    EXPECT_TRUE(logHas("ctigate11.trc", "Heartbeat retry attempt 1 for connHdl=-2 maxRetry=2"));

    // Never answered again: the first request and two retries, then the end.
    app.answerStatus(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(nextStatus(app, got)) << i;
    EXPECT_TRUE(logHas("operator.log", "CSTA Application Connection State is Down"));
    EXPECT_TRUE(logHas("ctigate11.trc", "newConnection timeout (SRS_TTUD_CON_DISCONNECT_MSG)"));
    // The application's status is written right after the alarm: wait for it.
    SDAL::cCstaAppData data;
    data.setCstaAppIpAddr("127.0.0.2");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        ASSERT_EQ(SDAL::sdalCstaAppDataModifier::readCstaAppData(data), SDAL::SDAL_CSTA_OK);
        if ((data.getCstaAppConnStatus() == 0 && data.getCstaAppSoapHbStatus() == 0) ||
            std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(data.getCstaAppConnStatus(), 0);
    EXPECT_EQ(data.getCstaAppSoapHbStatus(), 0);
}
