// The registration road's processes under vytnode: a provisioning server
// (the test handler, creating the translation data and shared tables), the
// dispatcher provdispd at "XdmSipAlias" and the registrar provregd in
// "XdmRegGroup". This test process plays the SIP process "uagate11": its
// REGISTER is forwarded by the dispatcher, registered by the registrar and
// answered; a repeated one is answered by the dispatcher alone.
#include "ShmCachedTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmRuntimeFiles.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmPlatform.h"
#include "XdmRegisterContact.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaStore.h"

#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A node of its own, its database the SQLite file or a server (the node's
// programs take the test's settings).
class XdmRegistrationProcesses : public daltest::cNodeEngineTest
{
protected:
    // The files and the environment come before the fork, because the child takes a copy of the
    // environment at that moment. A failed ASSERT here ends SetUp and skips the test body, but
    // TearDown still runs and stops a node already started.
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be tested
        // again here before a node is started.
        if (IsSkipped())
            return;
        std::filesystem::create_directories(m_dir + "/etc");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before the node reads it.
        std::ofstream(m_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 5000\n"
            << "program Xdm1 norestart " << XDM_TEST_HANDLER << " -executable xdm_test_handler -id Xdm1 -cache create\n"
            << "program XdmDispatcher1 " << PROVDISPD_PROGRAM << " -executable provdispd -id XdmDispatcher1\n"
            << "program XdmRegistrar1 " << PROVREGD_PROGRAM << " -executable provregd -id XdmRegistrar1\n"
            << "alias XdmSipAlias roundrobin XdmDispatcher1\n"
            << "alias XdmDispGroup roundrobin XdmDispatcher1\n"
            << "alias XdmRegGroup roundrobin XdmRegistrar1\n"
            << "alias XdmRegistrar backup XdmRegistrar1\n";
        std::ofstream(m_dir + "/etc/config") << "Quv/Xdm/Alias = Xdm\n";
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        ::setenv("QUV_HOME", m_dir.c_str(), 1);
        XDMI::ShmRuntimeFileName::forgetShmDir();
        // Values inherited from the caller's shell would otherwise reach both this process and the
        // node's programs.
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "XLA_DB_FILE", "XDM_TEST_HANDLER_RESULT"})
            ::unsetenv(v);
        // The child does nothing but exec. If that fails, _exit ends it without running the exit
        // handlers or flushing the stdio buffers it shares by copy with the test process.
        m_node = ::fork();
        if (m_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A failed fork leaves -1 here, which TearDown must never pass to kill, since kill(-1)
        // signals every process it may reach.
        ASSERT_GT(m_node, 0);
        ASSERT_TRUE(waitReady("Xdm1"));
        ASSERT_TRUE(waitReady("XdmDispatcher1")) << "the dispatcher did not come up";
        ASSERT_TRUE(waitReady("XdmRegistrar1")) << "the registrar did not come up";
        ::setenv("VYT_LOGICAL_NAME", "uagate11", 1);
        // Registered under the name set just above, the same one registerFrame writes into the
        // request as the SIP process alias.
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    }
    // Runs after a skipped or half-finished SetUp too. This process lets go of the translation
    // data, shared tables and its registration while the node is still up; the base teardown waits
    // until the node has exited.
    void TearDown() override
    {
        m_translation.terminate();
        XDM::ShmCachedTbl::detach();
        VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        // Still -1 when SetUp was skipped before the fork. The waitpid has no time limit and also
        // reaps the child.
        if (m_node > 0)
        {
            ::kill(m_node, SIGTERM);
            ::waitpid(m_node, nullptr, 0);
        }
        cNodeEngineTest::TearDown();
    }
    static bool waitReady(const char* name)
    {
        // 3000 polls 10 ms apart give each program about 30 seconds. A queue that exists but is
        // not yet fully available counts as not ready.
        for (int i = 0; i < 3000; ++i)
        {
            VytComQueueInfo_t qi{};
            if (VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool receive(int32_t type, std::vector<char>& body, int waitMs)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, type) != VytSuccess)
            return false;
        // The received buffer belongs to the caller, so the bytes are copied out before it is
        // freed. On a failed receive the body keeps its earlier content.
        body.assign(static_cast<char*>(msg.data), static_cast<char*>(msg.data) + msg.length);
        std::free(msg.data);
        return true;
    }
    // A DYNAMIC SIP endpoint in the node database and the translation data,
    // written as the provisioning server would.
    void provision(int32_t id, const char* name)
    {
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
        // Bound in the order of the question marks: EP_NAME, EP_ID, REG_TYPE. The type 3,
        // registration 7 and account authorization 1 must agree with the record filled below, so
        // that the database and the translation data describe the same endpoint.
        DBBindList values{name, id, 7};
        ASSERT_GE(m_database.executeBound(m_platform,
                                          "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE, KEYSET_USE, "
                                          "ACCOUNT_AUTH, TIME_TO_LIVE) values (?, ?, 3, ?, 0, 1, 0)",
                                          nullptr, values, false),
                  0);
        // Committed first, because other connections cannot see the row until then.
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_translation.setConfiguration(&m_configuration);
        // Attach, not create: Xdm1 was started with "-cache create" and makes the tables, which is
        // why SetUp waits for it.
        m_translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
        ASSERT_TRUE(m_translation.initialize());
        XdmEndpoint_t record;
        record.m_id = id;
        record.setName(name);
        record.m_endpointType = 3;
        record.m_accountAuth = 1;
        record.m_registration = 7;
        XLA::Endpoint row;
        XDM::XdmEndpoint::setXlaEndpointData(row, record);
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, row, name), XDM_CAT_SUCCESS);
        ASSERT_TRUE(m_translation.endCommand(true));
    }
    static std::vector<unsigned char> registerFrame(int32_t endpointId, const char* aor, const char* host)
    {
        XdmRegisterContactRequest_t q;
        q.setSipProcessAlias("uagate11");
        q.m_endpointId = endpointId;
        q.setAddressOfRecord(aor);
        q.m_clusterNodeId = 11;
        q.setCallId("proc-call@pc");
        q.m_count = 1;
        q.m_context = 31;
        XdmRegisterContact_t& c = q.m_contacts[0];
        c.setHost(host);
        c.m_port = 5060;
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        c.m_timeToLiveRand = 3000;
        c.m_transportType = XDM_TRANSPORT_UDP;
        c.setContactUri((std::string("sip:") + aor + "@" + host).c_str());
        c.m_connectionId = -1;
        c.m_uaType = 1;
        // Allocated at the largest size, then cut to the length encode returns, so that the
        // frame's size is the message length to send.
        std::vector<unsigned char> frame(XDM_REGISTER_BUFFER_SIZE);
        int space = static_cast<int>(frame.size());
        frame.resize(static_cast<std::size_t>(q.encode(frame.data(), space)));
        return frame;
    }
    static int replyCode(const std::vector<char>& body)
    {
        XdmRegisterContactAck_t ack;
        int remaining = static_cast<int>(body.size());
        // -2 marks a body that does not decode, so it cannot pass for the success code 0.
        if (ack.decode(reinterpret_cast<const unsigned char*>(body.data()), remaining) <= 0)
            return -2;
        return ack.m_returnCode;
    }
    static int32_t processed(const char* name)
    {
        VytComQueueInfo_t qi{};
        return VytComQueueInfo(name, &qi) == VytSuccess ? qi.numMessages : -1;
    }

    pid_t m_node = -1;
    // The translation server is given a pointer to this member. Members are destroyed in reverse
    // order, so the configuration, declared first, outlives it.
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmRegistrationProcesses);

TEST_P(XdmRegistrationProcesses, ARegisterIsRegisteredByTheRegistrarAndARepeatIsAnsweredByTheDispatcher)
{
    provision(301, "2301");
    const std::vector<unsigned char> frame = registerFrame(301, "2301", "127.0.0.1");
    // The message only points into the frame, which must stay alive and unchanged until the second
    // send below.
    VytComMsg_t msg{0x1000683, 0, static_cast<int32_t>(frame.size()), const_cast<unsigned char*>(frame.data())};
    ASSERT_EQ(VytComSendMessage("XdmSipAlias", &msg, 2), VytSuccess);
    std::vector<char> body;
    // The reply carries the same message type as the request.
    ASSERT_TRUE(receive(0x1000683, body, 20000)) << "no reply to the REGISTER";
    EXPECT_EQ(replyCode(body), 0);

    // The contact is in the node's registration data.
    XLA::XlaContactListReqMsg request;
    request.m_epId = 301;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    ASSERT_EQ(XLA::xlaGetContactList(request, reply), 1);
    ASSERT_EQ(reply.m_returnCode, 0);
    // An ASSERT, because the next check reads the first contact.
    ASSERT_EQ(reply.m_numContacts, 1);
    EXPECT_STREQ(reply.m_contacts[0].m_host, "127.0.0.1");
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/registrations.db"));
    // And queued for the contact-database process.
    EXPECT_GT(XDM::ShmDbUpdateRecordTblModifier::count(), 0);

    // The same REGISTER again: the dispatcher answers it on its own.
    ASSERT_EQ(VytComSendMessage("XdmSipAlias", &msg, 2), VytSuccess);
    ASSERT_TRUE(receive(0x1000683, body, 20000)) << "no reply to the repeated REGISTER";
    EXPECT_EQ(replyCode(body), 0);
    // The lookup fills the same reply object again, so the count checked next is a fresh one.
    ASSERT_EQ(XLA::xlaGetContactList(request, reply), 1);
    EXPECT_EQ(reply.m_numContacts, 1) << "refreshed, not added";
}
