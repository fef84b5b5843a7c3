// callcored under vytnode, with the example plug-in, driven by a fake
// signalling manager ("uagate11") across real processes and the node's store:
// a call through the plug-in and its deletion, RELEASE of a vanished call,
// audits, bad messages, SIGUSR2/SIGUSR1 and the node's shutdown request;
// and a start before the node database's server answers.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "UceFacility.h"
#include "UceFakeSm.h"
#include "UceInfoRequest.h"
#include "UceRelease.h"
#include "RssSubscriber.h"
#include "VytCom.h"
#include "callcoredNodeRig.h"
#include "VytTestDirs.h"

namespace {
class CallcoredNode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("ucenode.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/callp/lib/services");
        std::filesystem::copy_file(UCE_EXAMPLE_PLUGIN, s_dir + "/callp/lib/services/libuceexample.so");
        std::ofstream(s_dir + "/etc/node.conf") << "node 1\nshutdown-timeout 5000\n"
                                                << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
                                                << "alias ucebk1 backup uce1\nalias ucerr roundrobin ucebk1\n";
        std::ofstream(s_dir + "/etc/config") << "# test node\n";
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME", "VYT_NODE_ID"})
            ::unsetenv(v);
        s_node = callcoredrig::startNode();
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(callcoredrig::waitReady("uce1")) << "callcored did not come up";
        s_sm = new cUceFakeSm("uagate11");
        ASSERT_TRUE(s_sm->registered());
    }
    static void TearDownTestSuite()
    {
        delete s_sm;
        VytComUnregister();
        callcoredrig::stopNode(s_node);
    }

    static pid_t enginePid()
    {
        VytComQueueInfo_t qi{};
        return VytComQueueInfo("uce1", &qi) == VytSuccess ? qi.ownerPid : 0;
    }
    static std::string nodeLog()
    {
        std::ifstream in(s_dir + "/log/vytnode.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Sends a SETUP that starts the example service and returns the engine's
    // context from the service's SETUPACK.
    sCommonContextId newCall(uint8_t tag)
    {
        cUceSetup setup = s_sm->makeSetup(tag, 1, 240);
        EXPECT_EQ(s_sm->send("ucerr", &setup, setup.sendLength()), 0);
        sUceReceived ack;
        EXPECT_TRUE(s_sm->waitFor(UCE_MSGTYPE_SETUPACK, ack, 10000));
        EXPECT_EQ(ack.header().m_destContext.contextName[0], tag);
        return ack.header().m_sourceContext;
    }
    void sendRelease(const sCommonContextId& ctx, uint8_t tag)
    {
        cUceRelease rel;
        s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&rel), UCE_MSGTYPE_RELEASE, ctx, 0, tag);
        ASSERT_EQ(s_sm->send("ucebk1", &rel, rel.sendLength()), 0);
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline cUceFakeSm* s_sm = nullptr;
};
}  // namespace

TEST_F(CallcoredNode, CallThroughThePluginThenItsReleaseIsAcknowledged)
{
    const sCommonContextId ctx = newCall(0x21);
    EXPECT_EQ(ctx.contextType, 55);
    // The service owns a FACILITY addressed to it: it answers and ends the call.
    cUceFacility fac;
    s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&fac), UCE_MSGTYPE_FACILITY, ctx, 240, 0x21);
    ASSERT_EQ(s_sm->send("ucebk1", &fac, fac.sendLength()), 0);
    sUceReceived answer;
    ASSERT_TRUE(s_sm->waitFor(UCE_MSGTYPE_FACILITY, answer, 10000));
    EXPECT_TRUE(answer.header().m_sourceContext.sameName(ctx));
    // The call is gone: its RELEASE is acknowledged to the sender's context.
    sendRelease(ctx, 0x21);
    sUceReceived ack;
    ASSERT_TRUE(s_sm->waitFor(UCE_MSGTYPE_RELEASEACK, ack, 10000));
    EXPECT_EQ(ack.header().m_destContext.contextName[0], 0x21);
    EXPECT_EQ(ack.at<int32_t>(112), 18);  // release reason
    EXPECT_EQ(ack.body.size(), 396u);
}

// The incoming half call of the program answers a known subscriber's SETUP
// with a SETUPACK naming the engine's call, and releases an unknown caller
// (cause 41); the caller's acknowledgement ends that call.
TEST_F(CallcoredNode, IncomingHalfCallAnswersTheCaller)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = 901;
    std::strcpy(rec.m_SubscriberID, "5554400");
    std::strcpy(rec.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    struct Case { const char* calling; uint8_t tag; int32_t answer; };
    for (const Case& c : {Case{"5554400", 0x31, UCE_MSGTYPE_SETUPACK}, Case{"5554499", 0x32, UCE_MSGTYPE_RELEASE}}) {
        cUceSetup setup = s_sm->makeSetup(c.tag);
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, c.calling);
        ASSERT_EQ(s_sm->send("ucerr", &setup, setup.sendLength()), 0);
        sUceReceived got;
        ASSERT_TRUE(s_sm->waitFor(c.answer, got, 10000)) << c.calling;
        EXPECT_EQ(got.header().m_destContext.contextName[0], c.tag);
        EXPECT_EQ(got.header().m_sourceContext.contextType, 55);
        if (c.answer == UCE_MSGTYPE_RELEASE) {
            EXPECT_EQ(got.at<int32_t>(120), 41);
            cUceReleaseAck ack;
            s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&ack), UCE_MSGTYPE_RELEASEACK, got.header().m_sourceContext,
                             0, c.tag);
            ASSERT_EQ(s_sm->send("ucebk1", &ack, cUceReleaseAck::kFixedLength), 0);
            // The call is gone: an audit of it is answered negatively.
            cUceAudit audit;
            s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&audit), UCE_MSGTYPE_AUDIT, got.header().m_sourceContext, 0,
                             c.tag);
            audit.m_auditType = AuditTypeRequest;
            ASSERT_EQ(s_sm->send("ucebk1", &audit, sizeof audit), 0);
            sUceReceived answer;
            ASSERT_TRUE(s_sm->waitFor(UCE_MSGTYPE_AUDIT, answer, 10000));
            EXPECT_EQ(answer.at<int32_t>(80), UCE_AUDIT_NACK);
        }
    }
}

TEST_F(CallcoredNode, AuditAnswersWhetherTheCallExists)
{
    const sCommonContextId ctx = newCall(0x22);
    sCommonContextId unknown = ctx;
    unknown.contextName[15] ^= 0x5A;
    struct Case { sCommonContextId id; int32_t response; };
    for (const Case& c : {Case{ctx, UCE_AUDIT_ACK}, Case{unknown, UCE_AUDIT_NACK}}) {
        cUceAudit audit;
        s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&audit), UCE_MSGTYPE_AUDIT, c.id, 0, 0x22);
        audit.m_auditType = AuditTypeRequest;
        std::memcpy(audit.m_requesterData, "echo me", 7);
        ASSERT_EQ(s_sm->send("ucebk1", &audit, sizeof audit), 0);
        sUceReceived got;
        ASSERT_TRUE(s_sm->waitFor(UCE_MSGTYPE_AUDIT, got, 10000));
        EXPECT_EQ(got.at<int32_t>(72), AuditTypeResponse);
        EXPECT_EQ(got.at<int32_t>(80), c.response);
        EXPECT_EQ(std::memcmp(got.body.data() + 84, "echo me", 7), 0);
    }
}

TEST_F(CallcoredNode, BadMessagesAreDroppedAndTheLoopGoesOn)
{
    const char garbage[] = "not a call-engine message";
    ASSERT_EQ(s_sm->send("ucebk1", garbage, sizeof garbage), 0);
    cUceBaseMsg header;
    s_sm->fillHeader(header, UCE_MSGTYPE_RELEASE, sCommonContextId{}, 0, 0x23);
    ASSERT_EQ(s_sm->send("ucebk1", &header, sizeof header), 0);  // a RELEASE far too short
    ASSERT_EQ(s_sm->send("ucebk1", garbage, sizeof garbage, 0x4242), 0);
    sCommonContextId vanished{};
    vanished.contextName[0] = 0xFF;
    vanished.contextName[9] = 0x31;
    sendRelease(vanished, 0x23);
    sUceReceived ack;
    ASSERT_TRUE(s_sm->waitFor(UCE_MSGTYPE_RELEASEACK, ack, 10000));
    EXPECT_EQ(ack.header().m_destContext.contextName[0], 0x23);
}

TEST_F(CallcoredNode, Sigusr2StopsAndSigusr1ResumesProcessing)
{
    const pid_t engine = enginePid();
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGUSR2), 0);
    // Wait until the engine has stopped: a RELEASE stays unanswered.
    sCommonContextId vanished{};
    vanished.contextName[0] = 0xFF;
    vanished.contextName[9] = 0x42;
    bool stopped = false;
    for (int i = 0; i < 50 && !stopped; ++i) {
        sendRelease(vanished, 0x24);
        sUceReceived got;
        stopped = !s_sm->waitFor(UCE_MSGTYPE_RELEASEACK, got, 200);
    }
    ASSERT_TRUE(stopped);
    ASSERT_EQ(::kill(engine, SIGUSR1), 0);
    sUceReceived ack;
    EXPECT_TRUE(s_sm->waitFor(UCE_MSGTYPE_RELEASEACK, ack, 10000));  // the queued RELEASE is served
    EXPECT_EQ(enginePid(), engine);  // the process stayed up
}

// Runs last: the node's stop sends the shutdown request; the engine leaves
// its aliases, drains its queue and ends on its own.
TEST_F(CallcoredNode, ZzShutdownRequestDrainsAndEnds)
{
    ASSERT_EQ(::kill(s_node, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(s_node, &status, 0), s_node);
    s_node = -1;
    const std::string log = nodeLog();
    EXPECT_NE(log.find("uce1 left its aliases"), std::string::npos) << log;
    EXPECT_NE(log.find("uce1 stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
}

// A node database on a server that does not answer yet (nothing listens in
// the connection string's socket directory): the engine the node started
// waits for it, saying each failed try in its output, instead of ending and
// being restarted; not registered with the node yet, it ends at the node's
// stop within the shutdown time-out.
TEST(CallcoredStart, ANodeDatabaseServerNotUpYetIsWaitedForAndTheNodesStopEndsTheWait)
{
    const std::string dir = vyttest::makeTempDirForProcess("ucelatedb.");
    std::filesystem::create_directories(dir + "/etc");
    std::filesystem::create_directories(dir + "/pg");
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 10000\n"
                                          << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
                                          << "alias ucebk1 backup uce1\n";
    std::ofstream(dir + "/etc/config") << "# test node\n";
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::setenv("QUV_HOME", dir.c_str(), 1);
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME", "VYT_NODE_ID"})
        ::unsetenv(v);
    // The node's programs inherit the setting.
    ::setenv("DAL_DB_URL", ("host=" + dir + "/pg dbname=postgres user=dal connect_timeout=2").c_str(), 1);
    pid_t node = callcoredrig::startNode();
    ::unsetenv("DAL_DB_URL");
    ASSERT_GT(node, 0);
    const std::string nodeLog = dir + "/log/vytnode.log";
    const std::string out = dir + "/log/uce1.out";
    // Two failed tries said while it runs on, or its end.
    const bool waits = vyttest::waitUntil(
        [&] {
            return vyttest::readFile(out).find("try 2)") != std::string::npos ||
                   vyttest::readFile(nodeLog).find(") ended:") != std::string::npos;
        },
        30000);
    EXPECT_TRUE(waits) << vyttest::readFile(nodeLog);
    EXPECT_EQ(vyttest::readFile(nodeLog).find(") ended:"), std::string::npos) << vyttest::readFile(nodeLog);
    EXPECT_NE(vyttest::readFile(out).find("CALLCORED: waiting for the database"), std::string::npos)
        << vyttest::readFile(out);
    callcoredrig::stopNode(node);
    const std::string log = vyttest::readFile(nodeLog);
    EXPECT_NE(log.find("uce1 stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
}

// An option outside the program's set, or one without its argument, prints
// the offending letter and the usage and ends the program with 1 before it
// touches the platform: no node is set up here, and a program that went on
// would try to register and never end on its own.
TEST(CallcoredStart, AnUnknownOptionPrintsTheUsageAndEndsWithOne)
{
    const std::string dir = vyttest::makeTempDirForProcess("uceopts.");
    struct sCase
    {
        const char* args;
        const char* letter;
    } cases[] = {{"-x", "x"}, {"-d -q", "q"}, {"-t", "t"}, {"-s -a", "a"}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.args);
        const std::string out = dir + "/out.txt";
        const std::string command = std::string("env -u UCE_MANUAL ") + CALLCORED_PROGRAM + " " + c.args + " > " + out;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(vyttest::readFile(out),
                  std::string("Illegal use of option : ") + c.letter +
                      "\nusage:  callcored [-a <myaliasname>] [-d [-l <logicalname>] ] [-s] [-t <contextType>]\n\n");
    }
}
