// The provisioning programs as processes: the exit statuses of their common
// entry, provisiond's create-only run under vytnode, provdbsyncd under
// vytnode draining what a registrar (this test, "XdmRegistrar1") queued into
// EPT_CONTACT_DEVICE_T on its notice and at the node's shutdown, and its
// split-mode synchronisation against a test switch-over controller
// ("AswoMgrAlias") and SMU service ("smucom1").
#include "AswoMsg.h"
#include "InterNodeMsg.h"
#include "ShmCachedTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmRuntimeFiles.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"
#include "VytTestRun.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointContactDb.h"
#include "XdmMain.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaStore.h"
#include "XlaZoneTbl.h"
#include "dalPgServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vyttest::readFile;
using vyttest::waitUntil;

// A program run to its end with extra environment: its exit status (-1 when
// it did not end normally).
int runToEnd(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        vyttest::execArgs(args);
    }
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class XdmProvisioningProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("xdmproc.");
        std::filesystem::create_directories(m_dir + "/etc");
        std::filesystem::create_directories(m_dir + "/data");
        std::filesystem::create_directories(m_dir + "/log");
        std::ofstream(m_dir + "/etc/config") << "Quv/Xdm/Alias = Xdm\nQuv/Main/Cluster = VytFalse\n"
                                             << "Quv/Xdm/maxDbUpdateQueueTblSize = 65536\n"
                                             << "Quv/Xdm/maxContactTblSize = 65536\n"
                                             << "Quv/Xdm/maxAssocEpTblSize = 65536\n"
                                             << "Quv/Xdm/maxEpEncryptTblSize = 65536\n"
                                             << "Quv/Xdm/maxAccessTokenTblSize = 65536\n"
                                             << "Quv/Xdm/maxSipProcessTblSize = 16384\n";
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("DAL_DB_FILE", (m_dir + "/data/node.db").c_str(), 1);
        ::setenv("QUV_HOME", m_dir.c_str(), 1);
        ::unsetenv("XLA_DB_FILE");
        ::unsetenv("XLA_REG_DB_FILE");
        XDMI::ShmRuntimeFileName::forgetShmDir();
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID"})
            ::unsetenv(v);
    }
    void TearDown() override
    {
        VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        stopNode();
        XDM::ShmCachedTbl::detach();
    }
    void startNode(const std::string& programs)
    {
        std::ofstream(m_dir + "/etc/node.conf") << "node 1\nshutdown-timeout 10000\n" << programs;
        m_node = ::fork();
        if (m_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(m_node, 0);
    }
    void stopNode()
    {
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
    bool waitLog(const std::string& text)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (readFile(m_dir + "/log/vytnode.log").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string m_dir;
    pid_t m_node = -1;
};
} // namespace

TEST_F(XdmProvisioningProcess, TheEntryEndsWithOneStatusPerFailure)
{
    const std::string program = PROVISIOND_PROGRAM;
    const std::string logs = m_dir + "/log";
    const std::vector<std::pair<std::string, std::string>> env = {{"VYT_LOG_DIR", logs}};
    // The catalogue cannot be read: one operator-log report, status 2.
    EXPECT_EQ(runToEnd({program, "-executable", "provisiond", "-id", "Xdm1"},
                       {{"VYT_HOME", m_dir + "/nowhere"}, {"VYT_LOG_DIR", logs}}),
              XDM::XDM_EXIT_NO_CATALOG);
    const std::string log = readFile(logs + "/operator.log");
    EXPECT_NE(log.find("Cannot start the process because XDM catalog"), std::string::npos) << log;
    EXPECT_EQ(log.find("0x350015"), log.rfind("0x350015")) << "exactly one report";
    // A bad command line: an unknown option, no id.
    EXPECT_EQ(runToEnd({program, "-executable", "provisiond", "-id", "Xdm1", "-bogus", "1"}, env),
              XDM::XDM_EXIT_BAD_COMMAND_LINE);
    EXPECT_EQ(runToEnd({program, "-executable", "provisiond"}, env), XDM::XDM_EXIT_BAD_COMMAND_LINE);
    // A node database that cannot be opened: the initialisation fails.
    EXPECT_EQ(runToEnd({program, "-executable", "provisiond", "-id", "Xdm1"},
                       {{"VYT_LOG_DIR", logs}, {"DAL_DB_FILE", "/proc/nowhere/node.db"}}),
              XDM::XDM_EXIT_NOT_INITIALIZED);
}

TEST_F(XdmProvisioningProcess, ACreateOnlyRunLoadsAndExitsWithoutServing)
{
    startNode(std::string("program Xdm1 norestart ") + PROVISIOND_PROGRAM +
              " -executable provisiond -id Xdm1 -cache create\n");
    ASSERT_TRUE(waitLog("Xdm1 (pid")) << readFile(m_dir + "/log/vytnode.log");
    ASSERT_TRUE(waitLog("ended: exit status 0")) << readFile(m_dir + "/log/vytnode.log");
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/translation.db"));
}

// A node database on a server that answers only after the node has started
// the provisioning server (a machine booting, the server restarting): the
// program waits for it, saying each failed try in its trace, and answers
// the node's stop meanwhile; started again, it loads once the server
// answers and ends as a create-only run does, not with the failed
// initialisation's status and alarm. The server comes up where the
// connection string looks when its socket appears there.
TEST_F(XdmProvisioningProcess, AProgramStartedBeforeItsNodeDatabaseServerWaitsForIt)
{
    const daltest::sPgServer& server = daltest::pgServer();
    if (!server.m_up)
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    const std::string late = m_dir + "/pg";
    std::filesystem::create_directories(late);
    std::string socket;
    const std::string conninfo = daltest::pgConninfoIn(late, &socket);
    ASSERT_FALSE(conninfo.empty()) << server.m_dir;
    // The node's programs inherit the settings.
    ::setenv("DAL_DB_URL", conninfo.c_str(), 1);
    ::setenv("DAL_DB_PASSWORD_FILE", server.m_passwordFile.c_str(), 1);
    ::unsetenv("DAL_DB_FILE");
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Vyt/Trace/XDM = 0x3f\n";
    const std::string nodeLog = m_dir + "/log/vytnode.log";
    const std::string trace = m_dir + "/log/Xdm1.trc";
    const std::string program = std::string("program Xdm1 norestart ") + PROVISIOND_PROGRAM +
                                " -executable provisiond -id Xdm1 -cache create\n";
    auto since = [](const std::string& path, std::size_t from) {
        const std::string text = readFile(path);
        return from < text.size() ? text.substr(from) : std::string();
    };
    auto waitingOrEnded = [&](std::size_t traceFrom, std::size_t logFrom) {
        return waitUntil(
            [&] {
                return since(trace, traceFrom).find("waiting for the database") != std::string::npos ||
                       since(nodeLog, logFrom).find(") ended:") != std::string::npos;
            },
            30000);
    };

    // Stopped while it waits: it ends at the node's stop, not at the
    // node's shutdown time-out.
    startNode(program);
    ASSERT_TRUE(waitingOrEnded(0, 0)) << readFile(nodeLog);
    ASSERT_NE(readFile(trace).find("waiting for the database"), std::string::npos) << readFile(nodeLog);
    stopNode();
    EXPECT_NE(readFile(nodeLog).find("Xdm1 stopped"), std::string::npos) << readFile(nodeLog);
    EXPECT_EQ(readFile(nodeLog).find("did not stop in time"), std::string::npos) << readFile(nodeLog);

    // Started again, it loads once the server answers.
    const std::size_t traceFrom = readFile(trace).size();
    const std::size_t logFrom = readFile(nodeLog).size();
    startNode(program);
    ASSERT_TRUE(waitingOrEnded(traceFrom, logFrom)) << since(nodeLog, logFrom);
    ASSERT_EQ(::symlink((server.m_dir + "/" + socket).c_str(), (late + "/" + socket).c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return since(nodeLog, logFrom).find(") ended:") != std::string::npos; }, 60000))
        << since(nodeLog, logFrom);
    EXPECT_NE(since(nodeLog, logFrom).find("ended: exit status 0"), std::string::npos) << since(nodeLog, logFrom);
    EXPECT_NE(since(trace, traceFrom).find("the database answers"), std::string::npos) << since(trace, traceFrom);
    EXPECT_EQ(readFile(m_dir + "/log/operator.log").find("initialization failure"), std::string::npos)
        << readFile(m_dir + "/log/operator.log");
    stopNode();
    ::unsetenv("DAL_DB_URL");
    ::unsetenv("DAL_DB_PASSWORD_FILE");
}

TEST_F(XdmProvisioningProcess, AProvisioningProcessUnderTheNodeWritesItsTraceFile)
{
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Vyt/Trace/XDM = 0x3f\n";
    startNode(std::string("program Xdm1 norestart ") + PROVISIOND_PROGRAM +
              " -executable provisiond -id Xdm1 -cache create\n");
    ASSERT_TRUE(waitLog("ended: exit status 0")) << readFile(m_dir + "/log/vytnode.log");
    // Named after the process's id, from its start-up until its tracing ends.
    const std::string trace = readFile(m_dir + "/log/Xdm1.trc");
    for (const char* line : {"Tracing functions correctly initialized", "Logical name of process: Xdm1",
                             "XLA shared memory is created"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(readFile(m_dir + "/log/operator.log").find("runs without tracing"), std::string::npos);
}

TEST_F(XdmProvisioningProcess, TheContactDatabaseProcessDrainsWhatTheRegistrarQueued)
{
    // The node's translation data and shared tables, as provisiond makes
    // them, and one endpoint in both stores.
    XDM::XdmConfiguration configuration;
    ASSERT_TRUE(configuration.read());
    XDM::XdmTranslationServer translation;
    translation.setConfiguration(&configuration);
    translation.setCacheAction(XDM::XDM_CACHE_CREATE);
    ASSERT_TRUE(translation.initialize());
    XDM::XdmDatabaseServer database;
    int reconnect = 5;
    short mode = 2;
    ASSERT_TRUE(database.initialize(reconnect, mode));
    XDM::XdmPlatform platform;
    ASSERT_GE(database.executeBound(platform,
                                    "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 3, 7)",
                                    "%s%d", {DBBindValue(std::string("alice")), DBBindValue(21)}, false),
              0);
    database.commit(platform, XDM_CAT_SUCCESS);
    XLA::Endpoint endpoint;
    endpoint.m_epId = 21;
    endpoint.m_data.m_accountAuth = 1;
    translation.beginCommand();
    ASSERT_EQ(translation.create(platform, endpoint, "alice"), XDM_CAT_SUCCESS);
    translation.endCommand(true);
    auto queue = [](int32_t id, int32_t port) {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        XdmEndpointContact_t& c = tx.addContactList[0];
        c.m_id = id;
        c.m_endpointId = 21;
        std::strcpy(c.m_host, "10.1.1.1");
        c.m_port = port;
        c.m_transportType = 1;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:alice@10.1.1.1:%d", port);
        std::strcpy(c.m_contactUuid, "u1");
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        return XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false);
    };
    ASSERT_TRUE(queue(101, 5060));
    auto rows = [&] {
        int32_t n = -1;
        database.retrieveCount(n, "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21");
        return n;
    };
    ASSERT_EQ(rows(), 0);

    startNode(std::string("program XdmDbRegistrar1 norestart ") + PROVDBSYNCD_PROGRAM +
              " -executable provdbsyncd -id XdmDbRegistrar1\n");
    ASSERT_TRUE(waitReady("XdmDbRegistrar1")) << readFile(m_dir + "/log/vytnode.log");
    ::setenv("VYT_LOGICAL_NAME", "XdmRegistrar1", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;

    // The registrar's notice: the transaction is written.
    XDM::XdmRegistrationAvailable_t notice;
    notice.m_count = 1;
    unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
    notice.image(image);
    VytComMsg_t msg{XDM::XDM_MSG_REGISTRATION_AVAILABLE, 0, sizeof image, image};
    ASSERT_EQ(VytComSendMessage("XdmDbRegistrar1", &msg, 2), 0);
    for (int i = 0; i < 2000 && rows() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 0);

    // Queued without a notice: the node's shutdown drains it before the process ends.
    ASSERT_TRUE(queue(103, 5062));
    stopNode();
    EXPECT_NE(readFile(m_dir + "/log/vytnode.log").find("XdmDbRegistrar1 (pid"), std::string::npos);
    EXPECT_EQ(rows(), 2) << readFile(m_dir + "/log/vytnode.log");
    translation.terminate();
}

namespace
{
// The node's translation data and shared tables, as provisiond makes them,
// and one endpoint in both stores.
struct sNodeData
{
    bool make()
    {
        if (!configuration.read())
            return false;
        translation.setConfiguration(&configuration);
        translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        int reconnect = 5;
        short mode = 2;
        if (!translation.initialize() || !database.initialize(reconnect, mode))
            return false;
        if (database.executeBound(platform,
                                  "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 3, 7)",
                                  "%s%d", {DBBindValue(std::string("alice")), DBBindValue(21)}, false) < 0)
            return false;
        database.commit(platform, XDM_CAT_SUCCESS);
        return true;
    }
    int32_t count(const char* statement)
    {
        int32_t n = -1;
        database.retrieveCount(n, statement);
        return n;
    }
    // Endpoint 21 in the translation data too.
    bool translateEndpoint()
    {
        XLA::Endpoint endpoint;
        endpoint.m_epId = 21;
        endpoint.m_data.m_accountAuth = 1;
        translation.beginCommand();
        const bool made = translation.create(platform, endpoint, "alice") == XDM_CAT_SUCCESS;
        translation.endCommand(made);
        return made;
    }
    // count registrations of endpoint 21 queued as the registrar queues
    // them: contact ids from firstId (odd), hosts "<net>.1", "<net>.2", ...
    static bool queueRegistrations(int count, int32_t firstId, const char* net)
    {
        for (int i = 0; i < count; ++i)
        {
            XDM::ShmDbUpdateRecordTransaction tx;
            tx.addContactCount = 1;
            tx.addContactList = new XdmEndpointContact_t[1];
            XdmEndpointContact_t& c = tx.addContactList[0];
            c.m_id = firstId + 2 * i;
            c.m_endpointId = 21;
            std::snprintf(c.m_host, sizeof c.m_host, "%s.%d", net, i + 1);
            c.m_port = 5060;
            std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:alice@%s:5060", c.m_host);
            if (!XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false))
                return false;
        }
        return true;
    }
    XDM::XdmConfiguration configuration;
    XDM::XdmTranslationServer translation;
    XDM::XdmDatabaseServer database;
    XDM::XdmPlatform platform;
};

// The next message of the type within the wait; its body.
bool receive(int32_t type, std::vector<char>& body, int waitMs)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, type) != VytSuccess)
        return false;
    body.assign(static_cast<char*>(msg.data), static_cast<char*>(msg.data) + msg.length);
    std::free(msg.data);
    return true;
}

int32_t askDataSync(int32_t transaction, std::vector<char>& ack)
{
    AswoCmdMsg command;
    command.setMsgId(12);
    command.setTransId(transaction);
    unsigned char body[AswoCmdMsg::BODY_SIZE];
    const int n = command.encode(body, sizeof body);
    VytComMsg_t msg{0x10017D8, 0, n, body};
    if (VytComSendMessage("XdmDbRegistrar1", &msg, 2) != 0)
        return -1;
    if (!receive(0x10017D9, ack, 20000))
        return -2;
    AswoAckMsg answer(0, 0, 0);
    if (!answer.decode(ack.data(), static_cast<int>(ack.size())) || answer.getTransId() != transaction)
        return -3;
    return answer.getAck();
}
} // namespace

TEST_F(XdmProvisioningProcess, SplitModeSynchronisationAcknowledgesTheController)
{
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Quv/Main/UpgradeDataSync = VytTrue\n";
    sNodeData data;
    ASSERT_TRUE(data.make());
    startNode(std::string("program XdmDbRegistrar1 norestart ") + PROVDBSYNCD_PROGRAM +
              " -executable provdbsyncd -id XdmDbRegistrar1\n");
    ASSERT_TRUE(waitReady("XdmDbRegistrar1")) << readFile(m_dir + "/log/vytnode.log");

    // The SMU service: answers the first inter-node message with a failure.
    // It stays registered until the test has the controller's answer: a
    // message's sender is checked when the message is read, and a sender
    // gone by then is named by no one.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t smu = ::fork();
    if (smu == 0)
    {
        ::close(ready[0]);
        ::close(done[1]);
        ::setenv("VYT_LOGICAL_NAME", "smucom1", 1);
        VytComRegInfo_t r{};
        if (VytComRegister(0x202, &r) != VytSuccess)
            ::_exit(2);
        const char go = 1;
        if (::write(ready[1], &go, 1) != 1)
            ::_exit(3);
        std::vector<char> body;
        if (!receive(0x10017DA, body, 30000))
            ::_exit(4);
        InterNodeMsg request;
        // One contact: its message is the last and asks for the acknowledgement.
        if (body.size() != 6152 || !request.decode(body.data(), static_cast<int>(body.size())) || request.getAck() != 1)
            ::_exit(5);
        SmuComRspMsg response(4);
        unsigned char out[32];
        const int n = response.encode(out, sizeof out);
        VytComMsg_t msg{0x10017DB, 0, n, out};
        const int sent = VytComSendMessage("XdmDbRegistrar1", &msg, 2) == 0 ? 0 : 6;
        char end = 0;
        (void)!::read(done[0], &end, 1);   // the test's word, or its end
        ::_exit(sent);
    }
    ASSERT_GT(smu, 0);
    ::close(ready[1]);
    ::close(done[0]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1) << "the SMU service did not register";
    ::close(ready[0]);

    ::setenv("VYT_LOGICAL_NAME", "AswoMgrAlias", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    // Nothing to send: acknowledged at once with success.
    std::vector<char> ack;
    EXPECT_EQ(askDataSync(77, ack), 1);

    // One contact to send; the SMU service answers the last one with a failure.
    XdmEndpointContact_t contact;
    contact.m_id = 301;
    contact.m_endpointId = 21;
    std::strcpy(contact.m_host, "10.3.0.1");
    contact.m_port = 5060;
    std::strcpy(contact.m_contactUri, "sip:alice@10.3.0.1:5060");
    contact.m_synchronize = 1;
    ASSERT_EQ(data.database.createContact(contact, false), XDM_CAT_SUCCESS);
    data.database.commit(data.platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(askDataSync(78, ack), 4);
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(smu, &status, 0), smu);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(data.count("select count(*) from EPT_CONTACT_DEVICE_T where SYNCH_REG = 1"), 1)
        << "a failed run sends the contact again next time";
    data.translation.terminate();
}

TEST_F(XdmProvisioningProcess, AStartingServerAsksThePartnerAndIsReadyAfterItsWaitWhenNoAnswerCounts)
{
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Quv/Xdm/MaxXdmWaitForDbRegAck = 1\n";
    // This test plays the partner's contact-database process by name, on this
    // node: its acknowledgement is not the partner node's and is refused.
    ::setenv("VYT_LOGICAL_NAME", "XdmDbRegistrar2", 1);
    startNode(std::string("program Xdm1 norestart ") + PROVISIOND_PROGRAM +
              " -executable provisiond -id Xdm1 -group Xdm -breadth 2 -cache go\n");
    for (int i = 0; i < 3000; ++i)
    {
        VytComRegInfo_t reg{};
        if (VytComRegister(0x202, &reg) == VytSuccess)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<char> body;
    ASSERT_TRUE(receive(0x100065F, body, 20000)) << readFile(m_dir + "/log/vytnode.log");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(body.empty());
    VytComMsg_t ack{0x1000660, 0, 0, nullptr};
    EXPECT_EQ(VytComSendMessage("Xdm1", &ack, 2), 0);
    ASSERT_TRUE(waitLog("Xdm1 ready")) << readFile(m_dir + "/log/vytnode.log");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(900))
        << "ready only when the wait ran out, not on the refused acknowledgement";
    stopNode();
    EXPECT_TRUE(waitLog("Xdm1 (pid"));
}

TEST_F(XdmProvisioningProcess, TheSafeguardTimerDrainsWhatNoNoticeAnnounced)
{
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Quv/Xdm/DbRegistrarT1 = 1\n";
    sNodeData data;
    ASSERT_TRUE(data.make());
    ASSERT_TRUE(data.translateEndpoint());
    startNode(std::string("program XdmDbRegistrar1 norestart ") + PROVDBSYNCD_PROGRAM +
              " -executable provdbsyncd -id XdmDbRegistrar1\n");
    ASSERT_TRUE(waitReady("XdmDbRegistrar1")) << readFile(m_dir + "/log/vytnode.log");
    ASSERT_TRUE(sNodeData::queueRegistrations(3, 401, "10.4.0"));
    const char* rows = "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21";
    // The rows are written before the drained records leave the shared
    // table: both are awaited.
    for (int i = 0; i < 2000 && (data.count(rows) != 3 || XDM::ShmDbUpdateRecordTblModifier::count() != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(data.count(rows), 3);
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 0);
    stopNode();
    data.translation.terminate();
}

// Registrations queued (answered 200) while the contact-database process
// cannot drain them, and then the process killed: the node restarts it and
// its bound tick writes every one, with no notice and no safeguard drain
// (its timer set to an hour).
TEST_F(XdmProvisioningProcess, WhatAKilledContactDatabaseProcessLeftQueuedIsWrittenAfterItsRestart)
{
    std::ofstream(m_dir + "/etc/config", std::ios::app) << "Quv/Xdm/DbRegistrarT1 = 3600\n";
    sNodeData data;
    ASSERT_TRUE(data.make());
    ASSERT_TRUE(data.translateEndpoint());
    startNode(std::string("program XdmDbRegistrar1 ") + PROVDBSYNCD_PROGRAM +
              " -executable provdbsyncd -id XdmDbRegistrar1\n");
    ASSERT_TRUE(waitReady("XdmDbRegistrar1")) << readFile(m_dir + "/log/vytnode.log");
    VytComQueueInfo_t before{};
    ASSERT_EQ(VytComQueueInfo("XdmDbRegistrar1", &before), VytSuccess);
    ASSERT_GT(before.ownerPid, 0);
    // Stopped, it drains nothing: the registrations stay queued until the kill.
    ASSERT_EQ(::kill(before.ownerPid, SIGSTOP), 0);
    constexpr int kQueued = 3;
    ASSERT_TRUE(sNodeData::queueRegistrations(kQueued, 451, "10.4.1"));
    const char* rows = "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21";
    EXPECT_EQ(data.count(rows), 0);
    ASSERT_EQ(::kill(before.ownerPid, SIGKILL), 0);
    // The restarted process: another pid on the same queue.
    VytComQueueInfo_t after{};
    for (int i = 0; i < 3000; ++i)
    {
        if (VytComQueueInfo("XdmDbRegistrar1", &after) == VytSuccess && after.ownerPid > 0 &&
            after.ownerPid != before.ownerPid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(after.ownerPid, before.ownerPid) << readFile(m_dir + "/log/vytnode.log");
    // The rows are committed before the drained records leave the queue:
    // wait for both.
    for (int i = 0; i < 2000 && (data.count(rows) != kQueued || XDM::ShmDbUpdateRecordTblModifier::count() != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(data.count(rows), kQueued) << readFile(m_dir + "/log/vytnode.log");
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 0);
    stopNode();
    data.translation.terminate();
}

// Two paired loopback nodes sharing one node database: node 1 runs its
// provisioning server and contact-database process; node 2's provisioning
// server starts once the tester has queued a registration on node 1, asks
// node 1's contact-database process to hand over and is ready on its
// acknowledgement, well before its wait would end.
// Node 1 leaves its queue to the hand-over only while it does not drain it:
// it does not hold the database master (node 2 does) and node 2's
// contact-database process runs (a stand-in that only registers). Otherwise
// its bound tick writes the registration within 25 ms, before node 2's
// server asks, and the hand-over finds the queue empty.
TEST(XdmProvisioningPair, AStartingPartnerIsHandedTheQueueAndReadyOnTheAcknowledgement)
{
    // A port this test keeps for itself: no other socket is given it before
    // the node listens there.
    const uint16_t port = vyttest::reservedPort();
    ASSERT_NE(port, 0);
    std::string dir[2];
    for (int n = 1; n <= 2; ++n)
    {
        dir[n - 1] = vyttest::makeTempDirForProcess("xdmprovpair.");
        std::filesystem::create_directories(dir[n - 1] + "/etc");
        std::filesystem::create_directories(dir[n - 1] + "/data");
        std::ofstream(dir[n - 1] + "/etc/config")
            << "Quv/Xdm/Alias = Xdm\nQuv/Xdm/MaxXdmWaitForDbRegAck = 60\nQuv/Xdm/DbRegistrarT1 = 3600\n"
            << "Quv/Xdm/PrimaryDbNode = 2\nVyt/Trace/XDM = 0x3f\n"
            << "Quv/Xdm/maxDbUpdateQueueTblSize = 65536\nQuv/Xdm/maxContactTblSize = 65536\n"
            << "Quv/Xdm/maxAssocEpTblSize = 65536\nQuv/Xdm/maxEpEncryptTblSize = 65536\n"
            << "Quv/Xdm/maxAccessTokenTblSize = 65536\nQuv/Xdm/maxSipProcessTblSize = 16384\n";
    }
    const std::string database = dir[0] + "/data/node.db";
    const std::string go = dir[1] + "/go";
    std::ofstream(dir[0] + "/etc/node.conf")
        << "node 1\nlisten 127.0.0.1:" << port << "\nsecret xdm-pair-secret-5c1d\nshutdown-timeout 10000\n"
        << "program Xdm1 norestart " << PROVISIOND_PROGRAM
        << " -executable provisiond -id Xdm1 -group Xdm -breadth 2 -cache go\n"
        << "program XdmDbRegistrar1 norestart " << PROVDBSYNCD_PROGRAM
        << " -executable provdbsyncd -id XdmDbRegistrar1\n"
        << "alias Xdm2 roundrobin Xdm2@2\nalias XdmDbRegistrar2 roundrobin XdmDbRegistrar2@2\n";
    // Node 2's server waits for the tester's go.
    const std::string standIn = (std::filesystem::path(VYTNODE_PROGRAM).parent_path() / "vytecho").string();
    std::ofstream(dir[1] + "/etc/node.conf")
        << "node 2\npartner 127.0.0.1:" << port << "\nsecret xdm-pair-secret-5c1d\nshutdown-timeout 10000\n"
        << "program XdmDbRegistrar2 norestart " << standIn << "\n"
        << "program Xdm2 norestart /bin/sh -c \"while [ ! -f " << go << " ]; do sleep 0.05; done; exec "
        << PROVISIOND_PROGRAM << " -executable provisiond -id Xdm2 -group Xdm -breadth 2 -cache go\"\n"
        << "alias Xdm1 roundrobin Xdm1@1\nalias XdmDbRegistrar1 roundrobin XdmDbRegistrar1@1\n";
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                          "VYT_LOGICAL_NAME", "XLA_DB_FILE", "XLA_REG_DB_FILE"})
        ::unsetenv(v);
    ::setenv("DAL_DB_FILE", database.c_str(), 1);
    pid_t node[2] = {-1, -1};
    for (int n = 1; n <= 2; ++n)
    {
        node[n - 1] = ::fork();
        if (node[n - 1] == 0)
        {
            ::setenv("VYT_NODE_DIR", dir[n - 1].c_str(), 1);
            ::setenv("QUV_HOME", dir[n - 1].c_str(), 1);
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(node[n - 1], 0);
    }
    auto stop = [&](int n) {
        if (node[n - 1] > 0)
        {
            ::kill(node[n - 1], SIGTERM);
            ::waitpid(node[n - 1], nullptr, 0);
            node[n - 1] = -1;
        }
    };
    // A failed assertion returns early: the nodes (and node 2's waiting
    // shell) must not outlive the test, or they hold its output open.
    struct sStopBoth
    {
        decltype(stop)& m_stop;
        ~sStopBoth()
        {
            m_stop(1);
            m_stop(2);
        }
    } stopBoth{stop};
    auto log = [&](int n) { return readFile(dir[n - 1] + "/log/vytnode.log"); };
    // What a failed start leaves: the tail of every log of the node, so that
    // a failure on a loaded machine says why the program ended.
    auto logs = [&](int n) {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir[n - 1] + "/log", ec))
        {
            const std::string text = readFile(e.path().string());
            all += "==> " + e.path().filename().string() + "\n" +
                   (text.size() > 6000 ? text.substr(text.size() - 6000) : text) + "\n";
        }
        return all;
    };
    ::setenv("VYT_NODE_DIR", dir[0].c_str(), 1);
    ::setenv("QUV_HOME", dir[0].c_str(), 1);
    XDMI::ShmRuntimeFileName::forgetShmDir();
    EXPECT_TRUE(waitUntil([&] { return log(1).find("XdmDbRegistrar1 ready") != std::string::npos; }, 30000))
        << logs(1);
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(dir[0] + "/run/aliases").find("partner 2 up") != std::string::npos &&
                   readFile(dir[1] + "/run/aliases").find("partner 1 up") != std::string::npos;
        },
        30000))
        << "the pair link did not come up";
    // Node 1's contact-database process has heard that its partner's runs
    // (the last status it traced is 4, running): from here its ticks leave
    // the queue alone.
    const std::string trace1 = dir[0] + "/log/XdmDbRegistrar1.trc";
    auto lastPartnerStatus = [&] {
        const std::string text = readFile(trace1);
        const std::string mark = "> process XdmDbRegistrar2[";
        const std::size_t at = text.rfind(mark);
        return at == std::string::npos ? std::string() : text.substr(at + mark.size(), 2);
    };
    EXPECT_TRUE(waitUntil([&] { return lastPartnerStatus() == "4]"; }, 30000))
        << "node 1 did not see node 2's contact-database process running:\n"
        << logs(1);

    // The registrar's part on node 1: an endpoint, a queued registration.
    {
        XDM::XdmConfiguration configuration;
        ASSERT_TRUE(configuration.read());
        XDM::XdmTranslationServer translation;
        translation.setConfiguration(&configuration);
        translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
        ASSERT_TRUE(translation.initialize());
        XDM::XdmDatabaseServer db;
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(db.initialize(reconnect, mode));
        XDM::XdmPlatform platform;
        ASSERT_GE(db.executeBound(platform,
                                  "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 3, 7)",
                                  "%s%d", {DBBindValue(std::string("alice")), DBBindValue(21)}, false),
                  0);
        db.commit(platform, XDM_CAT_SUCCESS);
        XLA::Endpoint endpoint;
        endpoint.m_epId = 21;
        endpoint.m_data.m_accountAuth = 1;
        translation.beginCommand();
        ASSERT_EQ(translation.create(platform, endpoint, "alice"), XDM_CAT_SUCCESS);
        translation.endCommand(true);
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        XdmEndpointContact_t& c = tx.addContactList[0];
        c.m_id = 501;
        c.m_endpointId = 21;
        std::strcpy(c.m_host, "10.5.0.1");
        c.m_port = 5060;
        std::strcpy(c.m_contactUri, "sip:alice@10.5.0.1:5060");
        ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
        EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 2);

        std::ofstream(go) << "";
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitUntil([&] { return log(2).find("Xdm2 ready") != std::string::npos; }, 40000)) << log(2);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40))
            << "ready on the acknowledgement, not at the end of its 60 s wait";
        // Node 1 took both queued records into its handed-over list, and
        // wrote none of them meanwhile.
        EXPECT_TRUE(waitUntil([] { return XDM::ShmDbUpdateRecordTblModifier::count() == 0; }, 10000));
        EXPECT_NE(readFile(trace1).find("Records looped through in the queue: 2"), std::string::npos)
            << logs(1);
        int32_t rows = -1;
        db.retrieveCount(rows, "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21");
        EXPECT_EQ(rows, 0);
        // Node 2 goes, and its contact-database process with it: node 1
        // drains now and writes what it handed over at its next bound tick,
        // without a notice; its shutdown writes nothing twice.
        stop(2);
        EXPECT_TRUE(waitUntil(
            [&] {
                db.retrieveCount(rows, "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21");
                return rows == 1;
            },
            10000))
            << log(1);
        stop(1);
        db.retrieveCount(rows, "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 21");
        EXPECT_EQ(rows, 1) << log(1);
        translation.terminate();
    }
    stop(2);
    XDM::ShmCachedTbl::detach();
}
