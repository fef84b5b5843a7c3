// The process core of uagate inside one test process, which plays the
// transport process (its answers are captured here): the command line,
// transport input with its length checks and queue-overload levels, the 503
// with its Retry-After, the parse thread's choice of a process queue, the
// thread monitor's interval and lateness rule, the shut-down drain and the
// per-call trace.
#include "E911Dal.h"
#include "OpLog.h"
#include "OpOvl.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "OpTime.h"
#include "QuvVytCom.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytNm.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "uagateTestMsg.h"
#include "VytTestDirs.h"
#include "headerFields.h"
#include "sipAuthInfo.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipInit.h"
#include "sipIntakeRoute.h"
#include "sipNwCpu.h"
#include "sipOvlHandler.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipSentResponse.h"
#include "sipStatistics.h"
#include "sipApplStoreFixture.h"
#include "sipContextInfo.h"
#include "sipThreads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
const char* const TRANSPORT = "uagatecoretest";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string request(const std::string& method, const std::string& user, const std::string& toTag,
                    const std::string& callId)
{
    std::string branch = callId;
    for (char& ch : branch)
        if (ch == '@')
            ch = '-';
    return method + " sip:" + user + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK" + branch + "\r\n"
           "From: <sip:alice@10.0.0.1>;tag=ft\r\n"
           "To: <sip:" + user + "@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: 1 " + method + "\r\n"
           "Max-Forwards: 70\r\n"
           "Contact: <sip:alice@10.0.0.1:5060>\r\n"
           "Content-Length: 0\r\n\r\n";
}

using uagatetest::transportIn;

class UagateCoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("uagatecore-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", TRANSPORT, 1);
        OpRttInit(-1, TRANSPORT);
        // The senders of the test's requests: subscriber alice from
        // 10.0.0.1:5060, and a trunk behind 10.0.0.1 and host "h".
        XLA::xlaSetDbPath(dir + "/translation.db");
        XLA::Endpoint alice;
        alice.m_epId = 1;
        alice.m_data.m_accountAuth = 1;
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        XLA::XlaContact binding;
        binding.m_bindingId = 1;
        std::snprintf(binding.m_host, sizeof binding.m_host, "10.0.0.1");
        binding.m_port = 5060;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(alice), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("alice", XLA::XLA_ALIAS_KIND_NAME, 1), 0);
        ASSERT_EQ(XLA::xlaProvisionContact(1, binding), 0);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
        for (const char* host : {"10.0.0.1", "h"})
            ASSERT_EQ(XLA::xlaProvisionAlias(host, XLA::XLA_ALIAS_KIND_NAME, 10), 0);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
        wibSpiInit();
        gParseQueue.initMsgQueues(200);
        static cQuvThrQueue queues[4];
        for (cQuvThrQueue& q : queues)
            q.initMsgQueues(200);
        gProcessQueue = queues;
        gMaxProcessQueues = 4;
    }
    static void TearDownTestSuite()
    {
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
        VytComUnregister();
    }

    void SetUp() override
    {
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "", "", "");
        c.setSipPorts(5060, 5061, 5161);
        c.setTtudAlias(0, TRANSPORT);
        c.setParseQThresh(10, 50, 100);
        g_ovl_handler = cSipOvlHandler{};
        gRefusedInvites.clear();
        sipControl.m_ovlRetryTimer = 10;
        emptyQueues();
        drainAnswers();
    }
    void TearDown() override { emptyQueues(); }

    static void emptyQueues()
    {
        auto empty = [](cQuvThrQueue& q) {
            while (q.getQueueLength() > 0)
            {
                int rc = 0;
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                sipFreeMsgBlockAndStruct(q.RecvMsg(now, rc));
            }
        };
        empty(gParseQueue);
        for (int i = 0; i < gMaxProcessQueues; ++i)
            empty(gProcessQueue[i]);
    }

    // The next SIP text the code under test sent to the transport ("" none).
    static std::string answer(int timeoutMs = 2000)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return {};
        if (msg.length < static_cast<int>(TTUD_OUT_HEAD_SIZE))
            return {};
        return std::string(reinterpret_cast<const char*>(buffer.data()) + TTUD_OUT_HEAD_SIZE,
                           msg.length - TTUD_OUT_HEAD_SIZE);
    }
    static void drainAnswers()
    {
        while (!answer(0).empty())
        {
        }
    }

    static int intake(std::vector<unsigned char>& body)
    {
        VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        return sipControl.processSrsTtudInMsg(msg, info);
    }

    // Hands the text to the intake and checks that it was queued (taken) or
    // answered 503 (refused); the answer sent, if any.
    static std::string expectIntake(const std::string& text, bool taken)
    {
        const int before = gParseQueue.getQueueLength();
        std::vector<unsigned char> body = transportIn(text);
        EXPECT_EQ(intake(body), taken ? 0 : 1);
        EXPECT_EQ(gParseQueue.getQueueLength(), before + (taken ? 1 : 0));
        const std::string sent = answer(taken ? 50 : 2000);
        EXPECT_EQ(sent.rfind("SIP/2.0 503 Service Unavailable\r\n", 0) == 0, !taken) << sent;
        return sent;
    }

    // Parses the text as the parse thread does: the process queue that got
    // it, or -1 when it was not forwarded.
    // The record as the process thread got it: `seen` (when given) is
    // called with it before it is freed.
    static int parseAndForward(const std::string& text, const std::function<void(sip_msg_struct_t&)>& prepare = {},
                               const std::function<void(const sip_msg_struct_t&)>& seen = {})
    {
        std::vector<unsigned char> body = transportIn(text);
        VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        auto* rec = new sip_msg_struct_t(reinterpret_cast<ttudMessageIn_t*>(body.data()), msg, info);
        if (prepare)
            prepare(*rec);
        quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
        block->m_data = rec;
        block->m_msgType = SIPQ_INGRESS_MSG;
        sipParseOneMessage(block);
        return takeProcessed(seen);
    }
    // Takes the message waiting on the first process queue that holds one:
    // that queue, or -1; `seen` (when given) is called with its record
    // before it is freed.
    static int takeProcessed(const std::function<void(const sip_msg_struct_t&)>& seen = {})
    {
        for (int q = 0; q < gMaxProcessQueues; ++q)
            if (gProcessQueue[q].getQueueLength() > 0)
            {
                int rc = 0;
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                quv_msg_block_t* got = gProcessQueue[q].RecvMsg(now, rc);
                if (seen && got != nullptr && got->m_data != nullptr)
                    seen(*static_cast<const sip_msg_struct_t*>(got->m_data));
                sipFreeMsgBlockAndStruct(got);
                return q;
            }
        return -1;
    }
};
} // namespace

namespace
{
struct sParsed
{
    int rc = 0;
    sSipArgs args;
    std::string messages;
};

sParsed parseLine(const std::vector<const char*>& line)
{
    std::vector<char*> argv{const_cast<char*>("uagate")};
    for (const char* a : line)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    sParsed out;
    out.rc = cSipInit::parseProcArguments(static_cast<int>(argv.size()) - 1, argv.data(), out.args, out.messages);
    return out;
}
} // namespace

// The transaction ids taken after the start-up step lie above the call
// range, however many transactions follow, so that an id the transport
// process answers with is taken for a transaction, not for a call.
TEST(UagateStart, TransactionIdsBeginAboveTheCallRange)
{
    const cSipAtomicCounter before = sipCmnControl.m_transactionIdCounter;
    const int32_t maxCalls = sipCmnControl.m_maxCalls;
    sipCmnControl.m_maxCalls = 80000;
    cSipInit::sipStartTransactionIds();
    EXPECT_EQ(sipCmnControl.m_transactionIdCounter.fetchAdd(), 80001);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GT(sipCmnControl.m_transactionIdCounter.fetchAdd(), sipCmnControl.m_maxCalls);
    }
    sipCmnControl.m_maxCalls = maxCalls;
    sipCmnControl.m_transactionIdCounter = before;
}

TEST(UagateArguments, CommandLineTable)
{
    struct Case
    {
        std::vector<const char*> args;
        int rc;
        int32_t key;
        const char* message;
    };
    const Case cases[] = {
        {{"-i", "11"}, 0, 11, ""},
        {{"-i", "11", "-a", "uagate_G1"}, 0, 11, ""},
        {{"-i", "22", "-a", "uagate_G2", "-r", "ucerr", "-n", "1"}, 0, 22, "uagate: aliasName equals ucerr\n"},
        {{"-d", "-i", "12", "-a", "uagate_G1", "-r", "ucerr", "-l", "uagate12"}, 0, 12, ""},
        // A key of no instance is the start-up's to judge.
        {{"-i", "31"}, 0, 31, ""},
        {{"-i", "12345"}, 1, 0, "uagate: instanceId is too long 12345\n"},
        {{"-a", "uagate_G1"}, 1, 0, "uagate: Missing manadatory argument(s)\nusage: uagate [-p]"},
        // Names up to 16 characters.
        {{"-i", "11", "-a", "abcdefghijklmnop"}, 0, 11, ""},
        {{"-i", "11", "-a", "abcdefghijklmnopq"}, 1, 11, "uagate: aliasName is too long abcdefghijklmnopq\n"},
        {{"-i", "11", "-r", "abcdefghijklmnopq"}, 1, 11, "uagate: UCE round-robin aliasName is too long "},
        {{"-i", "11", "-f", "abcdefghijklmnopq"}, 1, 11, "uagate: traceId is too long "},
        {{"-d", "-i", "11", "-a", "x", "-r", "y", "-l", "abcdefghijklmnopq"}, 1, 11,
         "uagate: myLogicalName is too long "},
        // The context type: 79 only, in at most 4 characters.
        {{"-i", "11", "-t", "0079"}, 0, 11, ""},
        {{"-i", "11", "-t", "80"}, 1, 11, "uagate: Invalid contextType80\n"},
        {{"-i", "11", "-t", "00079"}, 1, 11, "uagate: context Type is too large 00079\n"},
        // -l needs -d before it.
        {{"-l", "me", "-d", "-i", "11", "-a", "x", "-r", "y"}, 1, 11,
         "uagate: Either -d doesn't appear before l\nuagate: or l shouldn't be used at all\n"},
        // A hand start needs -i, -a and -r.
        {{"-d", "-i", "11", "-a", "x"}, 1, 11, "uagate: Missing manadatory argument(s) - debug mode\nusage: "},
        {{"-i", "11", "-n", "3"}, 1, 11, "ERROR:Node number should be either 1 or 2  3\n"},
        {{"-i", "11", "-p"}, 1, 11, "uagate: Illegal option ( when present, -p must be the first )\n"},
        {{"-i", "11", "-q"}, 1, 11, "uagate: Illegal optionq\nusage: uagate [-p]"},
        {{"-i", "11", "-a"}, 1, 11, "uagate: Illegal optiona\n"},
        {{"-i", "11", "extra"}, 1, 11, "usage: uagate [-p]"},
        // -p first: the dump mode, nothing else read.
        {{"-p", "-i", "99", "-q"}, 0, 33, "uagate running as uagatedump\n"},
    };
    for (const Case& c : cases)
    {
        const sParsed p = parseLine(c.args);
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        EXPECT_EQ(p.rc, c.rc) << line << "\n" << p.messages;
        EXPECT_EQ(p.args.instanceKey, c.key) << line;
        EXPECT_NE(p.messages.find(c.message), std::string::npos) << line << "\n" << p.messages;
        EXPECT_EQ(p.messages.find("uagate: Failed to parse the argument list") != std::string::npos, c.rc != 0)
            << line;
    }
}

// What a valid line leaves: the trace file id with the key appended (after a
// failed parse too), the alias as the logical name of a hand start, the
// defaults of what was not given, the dump mode's own values.
TEST(UagateArguments, ValuesTakenFromTheCommandLine)
{
    sParsed p = parseLine({"-f", "abc", "-i", "21"});
    EXPECT_EQ(p.args.traceFileId, "abc21");
    EXPECT_EQ(p.args.alias, "uagate");
    EXPECT_EQ(p.args.uceRoundRobin, "ucerr");
    EXPECT_EQ(p.args.contextType, 0);
    p = parseLine({"-i", "11", "-n", "5"});
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.args.traceFileId, "uagate11");
    p = parseLine({"-d", "-i", "12", "-a", "uagate_G1", "-r", "rr1", "-s", "-n", "2", "-t", "79"});
    ASSERT_EQ(p.rc, 0) << p.messages;
    EXPECT_TRUE(p.args.handStarted);
    EXPECT_TRUE(p.args.standbyOption);
    EXPECT_EQ(p.args.logicalName, "uagate_G1");
    EXPECT_EQ(p.args.uceRoundRobin, "rr1");
    EXPECT_EQ(p.args.nodeId, 2);
    EXPECT_EQ(p.args.contextType, 79);
    p = parseLine({"-p", "-a", "other"});
    EXPECT_TRUE(p.args.dumpMode);
    EXPECT_TRUE(p.args.handStarted);
    EXPECT_EQ(p.args.alias, "uagate");
    EXPECT_EQ(p.args.contextType, 79);
    // Every fault of one line is reported.
    p = parseLine({"-i", "12345", "-a", "abcdefghijklmnopq", "-z"});
    EXPECT_EQ(p.rc, 1);
    for (const char* m : {"instanceId is too long", "aliasName is too long", "Illegal optionz",
                          "Missing manadatory argument(s)"})
        EXPECT_NE(p.messages.find(m), std::string::npos) << m << "\n" << p.messages;
}

// What the start-up takes from a parsed command line: a process the node
// manager did not start (-d, and the dump mode) runs with the debug switch
// on, one the node manager started with it off; the key decides the role.
TEST(UagateArguments, TheStartTakesTheDebugSwitchAndTheRoleFromTheCommandLine)
{
    struct Case
    {
        std::vector<const char*> args;
        bool debug;
        bool active;
    };
    const Case cases[] = {
        {{"-i", "11"}, false, true},
        {{"-i", "22", "-a", "uagate_G2"}, false, false},
        {{"-d", "-i", "21", "-a", "uagate_G2", "-r", "ucerr"}, true, true},
        {{"-d", "-i", "12", "-a", "uagate_G1", "-r", "rr1", "-l", "uagate12"}, true, false},
        {{"-p"}, true, false},
    };
    const bool debugBefore = sipControl.m_debug;
    const bool activeBefore = activeProcess;
    const int keyBefore = gUagateKey;
    const std::string aliasBefore = sipControl.m_myAlias;
    const std::string roundRobinBefore = sipControl.m_uceRoundRobin;
    for (const Case& c : cases)
    {
        const sParsed p = parseLine(c.args);
        ASSERT_EQ(p.rc, 0) << p.messages;
        sipControl.m_debug = !c.debug;
        activeProcess = !c.active;
        cSipInit::sipTakeProcArguments(p.args);
        EXPECT_EQ(sipControl.m_debug, c.debug) << c.args[0] << " " << p.args.instanceKey;
        EXPECT_EQ(activeProcess, c.active) << p.args.instanceKey;
        EXPECT_EQ(gUagateKey, p.args.instanceKey);
        EXPECT_EQ(sipControl.m_myAlias, p.args.alias);
        EXPECT_EQ(sipControl.m_uceRoundRobin, p.args.uceRoundRobin);
    }
    sipControl.m_debug = debugBefore;
    activeProcess = activeBefore;
    gUagateKey = keyBefore;
    sipControl.m_myAlias = aliasBefore;
    sipControl.m_uceRoundRobin = roundRobinBefore;
}

// A key outside the pairs' (one between them, one above the dump mode's)
// leaves the role as the process started with it: active in a new process.
TEST(UagateArguments, AKeyOutsideThePairsLeavesTheRoleAsItIs)
{
    const bool activeBefore = activeProcess;
    const int keyBefore = gUagateKey;
    for (const char* key : {"13", "31", "34"})
    {
        const sParsed p = parseLine({"-i", key});
        ASSERT_EQ(p.rc, 0) << p.messages;
        for (const bool role : {true, false})
        {
            activeProcess = role;
            cSipInit::sipTakeProcArguments(p.args);
            EXPECT_EQ(activeProcess, role) << key;
            EXPECT_EQ(gUagateKey, p.args.instanceKey);
        }
    }
    activeProcess = activeBefore;
    gUagateKey = keyBefore;
}

// The platform type the start sets from the machine's memory is 0 for a
// machine of any size, whatever was there before.
TEST(UagateStartup, ThePlatformTypeIsTheSameForEveryMemorySize)
{
    const uint32_t before = sipControl.m_platformType;
    for (const long long memory : {0LL, 512LL << 20, 64LL << 30, -1LL})
    {
        sipControl.m_platformType = 7;
        sipControl.setPlatformType(memory);
        EXPECT_EQ(sipControl.m_platformType, 0u) << memory;
    }
    sipControl.m_platformType = before;
}

// A start whose trace cannot be taken (no trace file id) says so, leaves the
// data libraries it attached before and ends with its step's exit value.
TEST(UagateStartupTrace, ATraceThatCannotBeTakenLeavesTheDataLibrariesAndEnds)
{
    // The statement runs in a fork of this process (the default style): it
    // writes its standard output where this process reads it after.
    const std::string out = vyttest::makeTempDirForProcess("uagatetrace.") + "/stdout";
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr)
                std::_Exit(3);
            cSipInit::sipTakeTraceOrExit("");
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(SIP_EXIT_TRACE & 0xff), "");
    const std::string said = fileText(out);
    const std::size_t failed = said.find("uagate: Failed to register with trace Manager!!\n");
    const std::size_t detached = said.find("uagate: sipMain: Detaching from shared memory components and EXITING!\n");
    ASSERT_NE(failed, std::string::npos) << said;
    ASSERT_NE(detached, std::string::npos) << said;
    EXPECT_LT(failed, detached);
}

TEST_F(UagateCoreTest, TextLengthsAtTheLimitsOfTransportInput)
{
    struct Case
    {
        std::size_t textSize;
        int32_t claimed;
        int result;
        int queued;
    };
    const std::string base = request("INVITE", "bob", "", "len@h");
    for (const Case& c : {Case{32767, -1, 0, 1}, Case{32768, -1, 1, 0}, Case{base.size(), 0, 1, 0},
                          Case{base.size(), 5000, 1, 0}, Case{base.size(), -1, 0, 1}})
    {
        std::string text = base;
        text.resize(c.textSize, 'x');
        std::vector<unsigned char> body = transportIn(text, c.claimed);
        EXPECT_EQ(intake(body), c.result) << c.textSize << "/" << c.claimed;
        EXPECT_EQ(gParseQueue.getQueueLength(), c.queued) << c.textSize << "/" << c.claimed;
        emptyQueues();
    }
}

TEST_F(UagateCoreTest, OptionsOvertakesQueuedInvites)
{
    for (const char* id : {"i1@h", "i2@h"})
    {
        std::vector<unsigned char> invite = transportIn(request("INVITE", "bob", "", id));
        ASSERT_EQ(intake(invite), 0);
    }
    std::vector<unsigned char> options = transportIn(request("OPTIONS", "bob", "", "o1@h"));
    ASSERT_EQ(intake(options), 0);
    // Lower-case "options" is not an OPTIONS request: it queues at the tail.
    std::vector<unsigned char> lower = transportIn(request("options", "bob", "", "o2@h"));
    ASSERT_EQ(intake(lower), 0);
    // "Options" (a capital O, the rest in any case) is one: it goes to the
    // head of the queue, ahead of everything queued before it.
    std::vector<unsigned char> mixed = transportIn(request("Options", "bob", "", "o3@h"));
    ASSERT_EQ(intake(mixed), 0);
    std::vector<std::string> order;
    while (gParseQueue.getQueueLength() > 0)
    {
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        quv_msg_block_t* block = gParseQueue.RecvMsg(now, rc);
        const auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
        order.emplace_back(rec->pMsg, 7);
        sipFreeMsgBlockAndStruct(block);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Options", "OPTIONS", "INVITE ", "INVITE ", "options"}));
}

// The end of a bulk synchronisation on the standby reaches every process
// thread ahead of what its queue already holds.
TEST_F(UagateCoreTest, TransientCallsClearingGoesToTheHeadOfEveryProcessQueue)
{
    for (int q = 0; q < gMaxProcessQueues; ++q)
        ASSERT_EQ(gProcessQueue[q].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    EXPECT_EQ(sipQueueTransientCallsClearing(), gMaxProcessQueues);
    for (int q = 0; q < gMaxProcessQueues; ++q)
    {
        ASSERT_EQ(gProcessQueue[q].getQueueLength(), 2) << q;
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        quv_msg_block_t* first = gProcessQueue[q].RecvMsg(now, rc);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->m_msgType, static_cast<uint32_t>(SIPQ_TRANSIENT_CALLS_AFTER_SYNC)) << q;
        sipFreeMsgBlockAndStruct(first);
    }
}

TEST_F(UagateCoreTest, OverloadLevelsFollowTheThresholds)
{
    const cSipCmnControl& c = sipCmnControl;
    struct Case
    {
        uint32_t length;
        int level;
    };
    for (const Case& k : {Case{0, 0}, Case{c.m_setParseThresh_l1 - 1, 0}, Case{c.m_setParseThresh_l1, 1},
                          Case{c.m_setParseThresh_l2 - 1, 1}, Case{c.m_setParseThresh_l2, 2},
                          Case{c.m_setParseThresh_l3, 3}, Case{c.m_setParseThresh_l4, 4},
                          Case{c.m_setParseThresh_l5, 5}, Case{c.m_setParseThresh_l6 - 1, 5},
                          Case{c.m_setParseThresh_l6, 6}, Case{0xFFFFFFFFu, 6}})
        EXPECT_EQ(cSipOvlHandler::levelOfLength(k.length), k.level) << k.length;
}

// Level 1 refuses 2, 4, 6, 8 and then 10 of every 10 new calls as the queue
// grows towards level 2: by the settings' sub-thresholds where they lie in
// level 1, by steps of 20 percent of it where a drop threshold below the
// level-1 threshold wrapped them out of reach (the load node's settings).
TEST_F(UagateCoreTest, LevelOneRefusesAShareOfNewCallsThatGrowsWithTheQueue)
{
    cSipCmnControl& c = sipCmnControl;
    struct sCase
    {
        uint32_t first, drop, maximum;
        uint32_t length;
        int refusedOfTen;
    };
    const sCase cases[] = {
        // Sub-thresholds 18, 26, 34 and 42 below level 2 at 60: as set.
        {10, 50, 100, 10, 2}, {10, 50, 100, 18, 2}, {10, 50, 100, 19, 4}, {10, 50, 100, 27, 6},
        {10, 50, 100, 35, 8}, {10, 50, 100, 43, 10}, {10, 50, 100, 59, 10},
        // Drop 900 below the first 2000: the settings' sub-thresholds wrap;
        // level 1 runs from 2000 to 9120, its steps at 3424, 4848, 6272, 7696.
        {2000, 900, 42000, 2000, 2}, {2000, 900, 42000, 3424, 2}, {2000, 900, 42000, 3425, 4},
        {2000, 900, 42000, 4849, 6}, {2000, 900, 42000, 6273, 8}, {2000, 900, 42000, 7697, 10},
        {2000, 900, 42000, 9119, 10},
    };
    int call = 0;
    for (const sCase& k : cases)
    {
        c.setParseQThresh(k.first, k.drop, k.maximum);
        ASSERT_EQ(cSipOvlHandler::levelOfLength(k.length), 1) << k.length;
        g_ovl_handler = cSipOvlHandler{};
        g_ovl_handler.m_level = 1;
        int refused = 0;
        for (int i = 0; i < 10; ++i)
        {
            std::vector<unsigned char> body =
                transportIn(request("INVITE", "bob", "", "lvl1-" + std::to_string(++call) + "@h"));
            if (g_ovl_handler.rejectMessage(reinterpret_cast<ttudMessageIn_t*>(body.data()),
                                            static_cast<int>(k.length)))
                ++refused;
        }
        EXPECT_EQ(refused, k.refusedOfTen) << "queue " << k.length << " of ladder " << k.first << "/" << k.drop
                                           << "/" << k.maximum;
        drainAnswers();
    }
    EXPECT_GT(c.m_setParseThresh_l1_1, c.m_setParseThresh_l2);  // as stored: wrapped
    EXPECT_EQ(cSipOvlHandler::levelOneStep(1), 3424u);
    EXPECT_EQ(cSipOvlHandler::levelOneStep(4), 7696u);
    c.setParseQThresh(10, 50, 100);
}

TEST_F(UagateCoreTest, OverloadRefusesByLevelAndAnswers503)
{
    const cSipCmnControl& c = sipCmnControl;
    struct Case
    {
        uint32_t length;
        const char* method;
        const char* toTag;
        bool dropped;
        bool answered;
        bool probe = false;  // a health-check request ("User-Agent: TCG")
        const char* log = nullptr;  // the operator-log entry of a refusal
    };
    const Case cases[] = {
        {c.m_setParseThresh_l2, "INVITE", "", true, true, false, "(level 2/0). New call request from"},  // a new call
        {c.m_setParseThresh_l2, "INVITE", "tt", false, false},   // level 2: a re-INVITE passes
        {c.m_setParseThresh_l3, "INVITE", "tt", true, true, false, "(level 3). Request from"},  // every INVITE
        {c.m_setParseThresh_l3, "REGISTER", "", false, false},
        {c.m_setParseThresh_l4, "REGISTER", "", true, true, false, "(level 4). Request from"},  // other requests
        {c.m_setParseThresh_l4, "BYE", "tt", false, false},
        {c.m_setParseThresh_l5, "SUBSCRIBE", "", true, false, false, "(level 5). Message from"},  // discarded
        {c.m_setParseThresh_l5, "ACK", "tt", false, false},
        {c.m_setParseThresh_l5, "INVITE", "", true, false},      // a new call is discarded unanswered
        {c.m_setParseThresh_l5, "INVITE", "", true, true, true}, // but a health check's gets its 503
        {c.m_setParseThresh_l6, "BYE", "tt", true, false},       // level 6: everything
        {c.m_setParseThresh_l6, "INVITE", "", true, false},
        {c.m_setParseThresh_l6, "INVITE", "", true, true, true}, // a health check's new call first gets its 503
        {c.m_setParseThresh_l6, "INVITE", "tt", true, false, true},
    };
    // The configured Reason of an overload refusal.
    tSipReasonTable table;
    cSipReason& r = table[402];
    r.reasonType = 2;
    r.primCauseId = 503;
    r.primCause = "Overload";
    sipSetReasonTable(std::move(table));
    const int32_t oldId = sipControl.m_start.sipExceptionServiceOverload;
    sipControl.m_start.sipExceptionServiceOverload = 402;
    // Every 503 sent is counted among the 5xx responses sent.
    const bool statisticsWereStopped = sipStatistics.isStopped();
    sipStatistics.init();
    for (const Case& k : cases)
    {
        g_ovl_handler = cSipOvlHandler{};
        const int32_t sent5xx = sipStatistics.getCount(cSipStatistics::numOther5xxSent);
        std::string text = request(k.method, "bob", k.toTag, "ovl@h");
        if (k.probe)
            text.insert(text.find("Content-Length:"), "User-Agent: probe TCG/1\r\n");
        std::vector<unsigned char> body = transportIn(text);
        const std::size_t logFrom = fileText(OpLogFilePath()).size();
        EXPECT_EQ(g_ovl_handler.rejectMessage(reinterpret_cast<ttudMessageIn_t*>(body.data()),
                                              static_cast<int>(k.length)),
                  k.dropped)
            << k.method << " at " << k.length;
        if (k.log != nullptr)
        {
            const std::string log = fileText(OpLogFilePath()).substr(logFrom);
            EXPECT_NE(log.find(k.log), std::string::npos) << k.method << " at " << k.length << ": " << log;
        }
        const std::string sent = answer(k.answered ? 2000 : 50);
        EXPECT_EQ(sent.rfind("SIP/2.0 503 Service Unavailable\r\n", 0) == 0, k.answered) << k.method << sent;
        EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numOther5xxSent) - sent5xx, k.answered ? 1 : 0)
            << k.method << " at " << k.length;
        if (k.answered)
        {
            EXPECT_NE(sent.find("Retry-After: 30\r\n"), std::string::npos) << sent;
            EXPECT_NE(sent.find("Warning: 399"), std::string::npos) << sent;
            // The request's To tag, or a new one when it had none.
            const std::size_t to = sent.find("\r\nTo: <sip:bob@192.0.2.10>;tag=");
            ASSERT_NE(to, std::string::npos) << sent;
            const std::string tag = sent.substr(to + 31, sent.find("\r\n", to + 2) - to - 31);
            EXPECT_EQ(tag.size(), k.toTag[0] == '\0' ? 16u : std::strlen(k.toTag)) << sent;
            EXPECT_NE(sent.find("\r\nReason: SIP;cause=503"), std::string::npos) << sent;
        }
    }
    sipControl.m_start.sipExceptionServiceOverload = oldId;
    sipSetReasonTable({});
    if (statisticsWereStopped)
        sipStatistics.stop();
}

// A message discarded before it is parsed is counted by what its first line
// shows: a response by its status code, a request by its method; a message
// refused for its length is not counted at all.
TEST_F(UagateCoreTest, MessagesDiscardedBeforeParsingAreCountedByTheirKind)
{
    const std::string response = "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bK-d\r\nCall-ID: disc@h\r\nCSeq: 1 INVITE\r\n"
                                 "Content-Length: 0\r\n\r\n";
    const cSipStatistics::CounterType counters[] = {cSipStatistics::numOther4xxRcvd, cSipStatistics::num487Rcvd,
                                                    cSipStatistics::numByeRcvd};
    struct Case
    {
        const char* what;
        std::string text;
        int32_t claimed;
        int counted;  // index into counters, -1 none
    };
    const Case cases[] = {
        {"486 response", "SIP/2.0 486 Busy Here\r\n" + response, -1, 0},
        {"487 response", "SIP/2.0 487 Request Terminated\r\n" + response, -1, 1},
        {"BYE request", request("BYE", "bob", "tt", "disc-bye@h"), -1, 2},
        {"no text", request("BYE", "bob", "tt", "disc-len@h"), 0, -1},
    };
    const bool statisticsWereStopped = sipStatistics.isStopped();
    sipStatistics.init();
    // Level 6: every message is discarded.
    while (static_cast<uint32_t>(gProcessQueue[2].getQueueLength()) < sipCmnControl.m_setParseThresh_l6)
        ASSERT_EQ(gProcessQueue[2].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        g_ovl_handler = cSipOvlHandler{};
        int32_t before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = sipStatistics.getCount(counters[i]);
        std::vector<unsigned char> body = transportIn(k.text, k.claimed);
        EXPECT_EQ(intake(body), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sipStatistics.getCount(counters[i]) - before[i], i == k.counted ? 1 : 0) << i;
    }
    EXPECT_EQ(gParseQueue.getQueueLength(), 0);
    emptyQueues();
    g_ovl_handler = cSipOvlHandler{};
    if (statisticsWereStopped)
        sipStatistics.stop();
}

// A request the queue overload refuses or discards takes its sender's
// authentication entry with it (its next attempt is challenged afresh); a
// request that passes keeps it.
TEST_F(UagateCoreTest, ARequestRefusedForQueueOverloadDropsItsSendersAuthenticationEntry)
{
    const cSipCmnControl& c = sipCmnControl;
    struct Case
    {
        const char* what;
        std::string text;
        const char* key;
        bool taken;
    };
    const Case cases[] = {
        {"new call refused", request("INVITE", "bob", "", "ovl-auth-1@h"), "alice@10.0.0.1:INVITE", false},
        {"BYE passes", request("BYE", "bob", "tt", "ovl-auth-2@h"), "alice@10.0.0.1", true},
    };
    AuthInfoTableInit();
    for (uint32_t n = 0; n < c.m_setParseThresh_l2; ++n)
        ASSERT_EQ(gProcessQueue[2].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        g_ovl_handler = cSipOvlHandler{};
        auto* entry = new cSipAuthInfo();
        entry->setKey(k.key);
        {
            std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
            ASSERT_EQ(addAuthInfo(entry), 0);
        }
        std::vector<unsigned char> body = transportIn(k.text);
        EXPECT_EQ(intake(body), k.taken ? 0 : 1);
        answer(k.taken ? 50 : 2000);
        EXPECT_EQ(findAuthInfoByKey(k.key) != nullptr, k.taken);
    }
    emptyQueues();
    g_ovl_handler = cSipOvlHandler{};
    std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
    removeAuthInfoByKey("alice@10.0.0.1", false, 0);
}

namespace
{
std::int64_t g_feOvlNowNs = 1'000'000'000'000;
std::int64_t feOvlClock()
{
    return g_feOvlNowNs;
}
} // namespace

// The response-time overload state is reported as this element's overloaded
// state when a new call arrives and the state changed since the last report:
// once on entering overload, once on leaving it, never for a request that is
// not a new call.
TEST_F(UagateCoreTest, ResponseTimeOverloadIsReportedAsTheElementsStateOnceAChange)
{
    using E911DAL::e911dalFunctionalElmtModifier;
    OpOvl_set_clock(feOvlClock);
    OpOvl_initialize("uagate11", 4);
    sipControl.m_lastFeOvlState = 0;
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    auto stored = [] {
        E911DAL::eFEstate state = E911DAL::FE_STATE_UNKNOWN;
        return e911dalFunctionalElmtModifier::getFEState(state) == 0 ? state : E911DAL::FE_STATE_UNKNOWN;
    };
    auto take = [&](const std::string& text) {
        std::vector<unsigned char> body = transportIn(text);
        intake(body);
        answer(50);
        emptyQueues();
    };
    // Slow answers: the process goes into overload.
    char name[OP_OVL_CONTEXT_NAME_SIZE] = "fe-ovl";
    for (int i = 0; i < 16; ++i)
    {
        OpOvl_note_begin_event(6, name, 0);
        g_feOvlNowNs += 5'000'000'000;
        OpOvl_note_end_event(1, name);
    }
    ASSERT_GT(OpOvl_get_ovl_state(), 0);
    take(request("BYE", "bob", "tt", "fe-ovl-0@h"));
    EXPECT_EQ(stored(), E911DAL::FE_STATE_NORMAL) << "not a new call";
    take(request("INVITE", "bob", "", "fe-ovl-1@h"));
    EXPECT_EQ(stored(), E911DAL::FE_STATE_OVERLOADED);
    // The same state is not reported again.
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_SCHEDULED_MAINTENANCE), 0);
    take(request("INVITE", "bob", "", "fe-ovl-2@h"));
    EXPECT_EQ(stored(), E911DAL::FE_STATE_SCHEDULED_MAINTENANCE);
    // Quiet: overload ends, and the next new call reports it.
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_OVERLOADED), 0);
    g_feOvlNowNs += 60'000'000'000;
    ASSERT_EQ(OpOvl_get_ovl_state(), 0);
    take(request("INVITE", "bob", "", "fe-ovl-3@h"));
    EXPECT_EQ(stored(), E911DAL::FE_STATE_NORMAL);
    EXPECT_EQ(sipControl.m_lastFeOvlState, 0);
    OpOvl_set_clock(nullptr);
    OpOvl_initialize("uagate11", 4);
}

// An overloaded state that an earlier run left stored is ended by the first
// new call of a process that is not overloaded, whether the stored state was
// read at start or could not be read.
TEST_F(UagateCoreTest, StaleOverloadedElementStateIsEndedByTheFirstNewCall)
{
    using E911DAL::e911dalFunctionalElmtModifier;
    OpOvl_initialize("uagate11", 4);
    ASSERT_EQ(OpOvl_get_ovl_state(), 0);
    auto stored = [] {
        E911DAL::eFEstate state = E911DAL::FE_STATE_UNKNOWN;
        return e911dalFunctionalElmtModifier::getFEState(state) == 0 ? state : E911DAL::FE_STATE_UNKNOWN;
    };
    for (const bool readAtStart : {true, false})
    {
        SCOPED_TRACE(readAtStart ? "read at start" : "not read");
        ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_OVERLOADED), 0);
        // As a process starts: the state last reported is not known.
        sipControl.m_lastFeOvlState = cSipControl{}.m_lastFeOvlState;
        if (readAtStart)
        {
            sipControl.noteFeOverloadState();
            EXPECT_EQ(sipControl.m_lastFeOvlState, 1);
        }
        std::vector<unsigned char> body =
            transportIn(request("INVITE", "bob", "", readAtStart ? "fe-stale-1@h" : "fe-stale-2@h"));
        intake(body);
        answer(50);
        emptyQueues();
        EXPECT_EQ(stored(), E911DAL::FE_STATE_NORMAL);
        EXPECT_EQ(sipControl.m_lastFeOvlState, 0);
    }
}

// The process threads fall behind while the parse queue stays short: new
// calls are refused by the length of the longest process queue, so that the
// queues keep room for the messages of calls in progress, which still pass.
TEST_F(UagateCoreTest, NewCallsAreRefusedWhileAProcessQueueIsBehind)
{
    const cSipCmnControl& c = sipCmnControl;
    struct Case
    {
        const char* what;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"new call", request("INVITE", "bob", "", "backlog-1@h"), false},
        {"BYE of a call", request("BYE", "bob", "tt", "backlog-2@h"), true},
        {"response", "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKb3\r\n"
                     "From: <sip:bob@192.0.2.10>;tag=ft\r\nTo: <sip:alice@10.0.0.1>;tag=tt\r\n"
                     "Call-ID: backlog-3@h\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n",
         true},
    };
    for (uint32_t n = 0; n < c.m_setParseThresh_l2; ++n)
        ASSERT_EQ(gProcessQueue[2].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    EXPECT_EQ(sipBacklogLength(), static_cast<int>(c.m_setParseThresh_l2));
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const std::string sent = expectIntake(k.text, k.taken);
        if (!k.taken)
        {
            EXPECT_NE(sent.find("Retry-After: "), std::string::npos) << sent;
            EXPECT_NE(sent.find("\r\nTo: <sip:bob@192.0.2.10>;tag="), std::string::npos) << sent;
        }
    }
    // Once the process threads caught up, a new call is taken again.
    emptyQueues();
    g_ovl_handler = cSipOvlHandler{};
    std::vector<unsigned char> invite = transportIn(request("INVITE", "bob", "", "backlog-4@h"));
    EXPECT_EQ(intake(invite), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 1);
}

// A new call is measured by the backlog of the thread that will serve it
// (read from the INVITE's Request-URI before it is parsed): while one
// process thread is behind, the new calls of the others are taken; a new
// call whose thread the first line does not show is measured by the
// longest queue, as every other message.
TEST_F(UagateCoreTest, NewCallsAreMeasuredByTheBacklogOfTheirOwnThread)
{
    const cSipCmnControl& c = sipCmnControl;
    const int bobs = sipHashThread("bob", gMaxProcessQueues);
    ASSERT_NE(sipHashThread("alice", gMaxProcessQueues), bobs);
    for (uint32_t n = 0; n < c.m_setParseThresh_l2; ++n)
        ASSERT_EQ(gProcessQueue[bobs].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    struct Case
    {
        const char* what;
        std::string text;
        bool taken;
    };
    std::string noUser = request("INVITE", "alice", "", "own-3@h");
    noUser.replace(0, noUser.find(" SIP/2.0"), "INVITE sip:192.0.2.10");
    const Case cases[] = {
        {"a new call of the thread behind", request("INVITE", "bob", "", "own-1@h"), false},
        {"a new call of another thread", request("INVITE", "alice", "", "own-2@h"), true},
        {"a new call without a user in its Request-URI", noUser, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        expectIntake(k.text, k.taken);
    }
}

// The thread of a new call read from the first line of its text is the one
// the parse thread sends the parsed INVITE to; a line that shows no user of
// a sip or sips URI gives none.
TEST_F(UagateCoreTest, TheFirstLineOfANewCallNamesItsThread)
{
    for (const char* user : {"alice", "bob", "dave", "2001", "+4930123;phone-context=example"})
    {
        SCOPED_TRACE(user);
        const std::string text = request("INVITE", user, "", std::string("line-") + user + "@h");
        EXPECT_EQ(sipNewCallThreadOfText(text.data(), static_cast<uint32_t>(text.size()), gMaxProcessQueues),
                  parseAndForward(text));
    }
    struct Case
    {
        const char* line;
        const char* user;  // whose hash thread it gives; null: none
    };
    const Case cases[] = {
        {"INVITE sips:bob@h SIP/2.0\r\n", "bob"},
        {"INVITE SIP:bob@h SIP/2.0\r\n", "bob"},
        {"INVITE sip:bob;user=x@h SIP/2.0\r\n", "bob"},
        {"INVITE sip:h SIP/2.0\r\n", nullptr},
        {"INVITE sip:@h SIP/2.0\r\n", nullptr},
        {"INVITE sip:bob:secret@h SIP/2.0\r\n", nullptr},
        {"INVITE tel:+4930123 SIP/2.0\r\n", nullptr},
        {"INVITE sip:h SIP/2.0\r\nTo: <sip:bob@h>\r\n", nullptr},
        {"INVITE", nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.line);
        const std::string line = k.line;
        EXPECT_EQ(sipNewCallThreadOfText(line.data(), static_cast<uint32_t>(line.size()), gMaxProcessQueues),
                  k.user != nullptr ? sipHashThread(k.user, gMaxProcessQueues) : -1);
    }
}

// A REGISTER's Request-URI names the registrar's domain, no user: the
// REGISTERs of different subscribers go to the threads their addresses of
// record (To URI users) hash to, not all to the thread of the empty user;
// one subscriber's, under new Call-IDs, stay on one thread.
TEST_F(UagateCoreTest, ARegisterGoesToTheThreadOfItsAddressOfRecord)
{
    const auto registerOf = [](const std::string& user, const std::string& callId) {
        std::string text = request("REGISTER", user, "", callId);
        text.replace(0, text.find(" SIP/2.0"), "REGISTER sip:192.0.2.10");
        return text;
    };
    std::set<int> threads;
    for (const char* user : {"2001", "2002", "2003", "2004", "2005", "2006", "2007", "2008"})
    {
        SCOPED_TRACE(user);
        const int first = parseAndForward(registerOf(user, std::string("reg-a-") + user + "@h"));
        ASSERT_GE(first, 0) << answer(100);
        EXPECT_EQ(first, sipHashThread(user, gMaxProcessQueues));
        EXPECT_EQ(parseAndForward(registerOf(user, std::string("reg-b-") + user + "@h")), first);
        threads.insert(first);
    }
    EXPECT_GT(threads.size(), 1u) << "every REGISTER on one thread";
}

namespace
{
// A REGISTER to the registrar's domain whose To header line is `to` (with
// its name; several lines for a folded or repeated one).
std::string registerWithTo(const std::string& to, const std::string& callId)
{
    return "REGISTER sip:192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK" + callId + "\r\n"
           "From: <sip:alice@10.0.0.1>;tag=ft\r\n" + to + "\r\n"
           "Call-ID: " + callId + "@h\r\n"
           "CSeq: 1 REGISTER\r\n"
           "Max-Forwards: 70\r\n"
           "Contact: <sip:alice@10.0.0.1:5060>\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// The thread a REGISTER's text shows before it is parsed is the one its
// parse gives, for every form of To header the scan reads; a form it does
// not read (or a text that is no REGISTER) shows none and is left to the
// parse.
TEST_F(UagateCoreTest, ARegistersThreadReadFromItsTextIsTheOneItsParseGives)
{
    const char* const read[] = {
        "To: <sip:2001@192.0.2.10>",
        "To: 2002 <sip:2002@192.0.2.10>",
        "t: <sips:bob@h>",
        "TO:sip:carol@h",
        "To :  <sip:dave.x-y+1@h>;foo=bar",
        "to: <SIP:erin@h;transport=udp>",
    };
    int n = 0;
    for (const char* to : read)
    {
        SCOPED_TRACE(to);
        const std::string text = registerWithTo(to, "scan-" + std::to_string(++n));
        const int thread = sipRegisterThreadOfText(text.data(), static_cast<uint32_t>(text.size()), gMaxProcessQueues);
        ASSERT_GE(thread, 0);
        EXPECT_EQ(thread, parseAndForward(text)) << answer(100);
    }
    struct sCase
    {
        std::string text;
        const char* user;  // whose hash thread it shows; null: none
    };
    const std::string invite = request("INVITE", "bob", "", "scan-invite@h");
    const sCase cases[] = {
        {registerWithTo("To: <sip:frank@h>", "c1"), "frank"},
        {registerWithTo("To: <sip:fr%61nk@h>", "c2"), nullptr},
        {registerWithTo("To: <sip:frank;x=1@h>", "c3"), nullptr},
        {registerWithTo("To: <sip:frank:secret@h>", "c4"), nullptr},
        {registerWithTo("To: <tel:+4930123>", "c5"), nullptr},
        {registerWithTo("To: <sip:h>", "c6"), nullptr},
        {registerWithTo("To: \"Frank <x>\" <sip:frank@h>", "c7"), nullptr},
        {registerWithTo("To: <sip:frank@h>\r\n ;tag=1", "c8"), nullptr},
        {registerWithTo("To: <sip:frank@h>\r\nTo: <sip:gina@h>", "c9"), nullptr},
        {registerWithTo("Tokens: <sip:frank@h>", "c10"), nullptr},
        {registerWithTo("X: 1", "c11") + "To: <sip:frank@h>\r\n", nullptr},
        {invite, nullptr},
        {"REGISTER", nullptr},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(sipRegisterThreadOfText(k.text.data(), static_cast<uint32_t>(k.text.size()), gMaxProcessQueues),
                  k.user != nullptr ? sipHashThread(k.user, gMaxProcessQueues) : -1);
    }
}

// With the parse thread beside the main loop, a REGISTER whose thread its
// text shows crosses to that process thread unparsed (whether the main loop
// parses or hands its parsing to the parse thread, the REGISTER takes this
// road first): the process thread parses it. Taken off the wrong queue, it
// is forwarded parsed to its own; taken off its own, it is handled there
// and answered.
TEST_F(UagateCoreTest, ARegisterCrossesToItsProcessThreadUnparsed)
{
    struct sRouteOn
    {
        sRouteOn() { gIntakeRoute.enable(true); }
        ~sRouteOn() { gIntakeRoute.enable(false); }
        sRouteOn(const sRouteOn&) = delete;
        sRouteOn& operator=(const sRouteOn&) = delete;
    } on;
    while (gIntakeRoute.pending() > 0)
        gIntakeRoute.parsed();
    const int own = sipHashThread("2001", gMaxProcessQueues);
    const int other = (own + 1) % gMaxProcessQueues;
    // The block waiting on the queue (null: none).
    auto take = [](int q) -> quv_msg_block_t* {
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return gProcessQueue[q].getQueueLength() > 0 ? gProcessQueue[q].RecvMsg(now, rc) : nullptr;
    };

    std::vector<unsigned char> first = transportIn(registerWithTo("To: <sip:2001@192.0.2.10>", "unparsed-1"));
    ASSERT_EQ(intake(first), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 0);
    EXPECT_EQ(gIntakeRoute.pending(), 0);
    quv_msg_block_t* block = take(own);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_INGRESS_UNPARSED));
    EXPECT_EQ(static_cast<sip_msg_struct_t*>(block->m_data)->pSipObject, nullptr);
    // Off the wrong queue: parsed there, forwarded to its own.
    sipProcessQueueBlock(other, block);
    block = take(own);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_INGRESS_MSG));
    const auto* rec = static_cast<const sip_msg_struct_t*>(block->m_data);
    ASSERT_NE(rec->pSipObject, nullptr);
    EXPECT_EQ(rec->pSipObject->getCallId(), "unparsed-1@h");
    sipFreeMsgBlockAndStruct(block);

    // Off its own queue: handled on that thread (no registrar here: the
    // send to it fails and the REGISTER is answered), nothing forwarded.
    std::vector<unsigned char> second = transportIn(registerWithTo("To: <sip:2001@192.0.2.10>", "unparsed-2"));
    ASSERT_EQ(intake(second), 0);
    block = take(own);
    ASSERT_NE(block, nullptr);
    sipProcessQueueBlock(own, block);
    for (int q = 0; q < gMaxProcessQueues; ++q)
        EXPECT_EQ(gProcessQueue[q].getQueueLength(), 0) << q;
    const std::string sent = answer();
    EXPECT_EQ(sent.rfind("SIP/2.0 ", 0), 0u) << sent;
    EXPECT_NE(sent.find("unparsed-2@h"), std::string::npos) << sent;

    // A REGISTER whose thread its text does not show is parsed before it
    // reaches a process queue (here by the main loop, which has time).
    std::vector<unsigned char> third = transportIn(registerWithTo("To: <tel:+4930123>", "unparsed-3"));
    ASSERT_EQ(intake(third), 0);
    bool parsed = false;
    EXPECT_GE(takeProcessed([&parsed](const sip_msg_struct_t& r) { parsed = r.pSipObject != nullptr; }), 0);
    EXPECT_TRUE(parsed);
}

// A caller that ignores Retry-After sends its refused INVITE again: every
// copy gets the first answer, byte for byte, and is no new refusal (no
// overload count, no operator-log line) and no new call (it never reaches
// the parse queue), also once the overload is over. Level 1 refuses only a
// share of new calls: a copy taken for a new call there would have been let
// through as a call after its 503. A new transaction of the call (the next
// CSeq, a new branch) goes the usual way.
TEST_F(UagateCoreTest, TheRepeatOfARefusedInviteGetsTheSameAnswerAndIsNoNewCall)
{
    const cSipCmnControl& c = sipCmnControl;
    struct sCase
    {
        const char* what;
        uint32_t length;
    };
    const sCase cases[] = {
        {"level 2: every new call refused", c.m_setParseThresh_l2},
        {"level 1: a share of new calls refused", c.m_setParseThresh_l1},
    };
    int call = 0;
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        emptyQueues();
        g_ovl_handler = cSipOvlHandler{};
        for (uint32_t n = 0; n < k.length; ++n)
            ASSERT_EQ(gProcessQueue[2].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
        // The first new call refused, with its count and operator-log line.
        std::string text;
        std::string first;
        for (int i = 0; i < 10 && first.empty(); ++i)
        {
            text = request("INVITE", "bob", "", "repeat-" + std::to_string(++call) + "@h");
            std::vector<unsigned char> body = transportIn(text);
            const uint64_t refused = OpOvl_get_count(1);
            const std::size_t logFrom = fileText(OpLogFilePath()).size();
            if (intake(body) == 0)
                continue;
            first = answer();
            EXPECT_EQ(OpOvl_get_count(1), refused + 1);
            EXPECT_NE(fileText(OpLogFilePath()).substr(logFrom).find("New call request from 10.0.0.1:5060 rejected"),
                      std::string::npos);
        }
        ASSERT_EQ(first.rfind("SIP/2.0 503 Service Unavailable\r\n", 0), 0u) << first;
        const uint64_t refused = OpOvl_get_count(1);
        const int queued = gParseQueue.getQueueLength();
        const uint64_t repeats = sipRefusedRepeatsAnswered();
        const std::size_t logSize = fileText(OpLogFilePath()).size();
        for (int i = 0; i < 10; ++i)
        {
            std::vector<unsigned char> body = transportIn(text);
            EXPECT_EQ(intake(body), 1) << "copy " << i;
            EXPECT_EQ(answer(), first) << "copy " << i;
        }
        EXPECT_EQ(OpOvl_get_count(1), refused);
        EXPECT_EQ(fileText(OpLogFilePath()).size(), logSize);
        EXPECT_EQ(gParseQueue.getQueueLength(), queued);
        EXPECT_EQ(sipRefusedRepeatsAnswered(), repeats + 10);

        emptyQueues();
        g_ovl_handler = cSipOvlHandler{};
        std::vector<unsigned char> late = transportIn(text);
        EXPECT_EQ(intake(late), 1);
        EXPECT_EQ(answer(), first);
        std::string next = text;
        next.replace(next.find("CSeq: 1 "), 8, "CSeq: 2 ");
        next.replace(next.find("branch=z9hG4bK"), 14, "branch=z9hG4bKnext-");
        std::vector<unsigned char> body = transportIn(next);
        EXPECT_EQ(intake(body), 0);
        EXPECT_EQ(gParseQueue.getQueueLength(), 1);
    }
    emptyQueues();
    g_ovl_handler = cSipOvlHandler{};
}

// Messages wait in the queues longer than T1 while the queues are short of
// every length threshold: a REGISTER (new or repeated) is refused with 503
// and Retry-After at once instead of joining the wait; other requests still
// pass. A short wait, a note older than two seconds or empty queues let a
// REGISTER through.
TEST_F(UagateCoreTest, RegistersAreRefusedWhileMessagesWaitLongerThanT1)
{
    const int64_t ms = 1000000LL;
    const int64_t t1 = sipCmnControl.getT1() * ms;
    struct Case
    {
        const char* what;
        const char* method;
        int64_t waited;
        int64_t noteAge;
        bool queued;
        bool refused;
    };
    const Case cases[] = {
        {"REGISTER behind", "REGISTER", t1 + 100 * ms, 0, true, true},
        {"REGISTER at T1", "REGISTER", t1, 10 * ms, true, true},
        {"REGISTER, short wait", "REGISTER", t1 - 100 * ms, 0, true, false},
        {"REGISTER, old note", "REGISTER", t1 + 100 * ms, 2500 * ms, true, false},
        {"REGISTER, empty queues", "REGISTER", t1 + 100 * ms, 0, false, false},
        {"INVITE behind", "INVITE", t1 + 100 * ms, 0, true, false},
        {"SUBSCRIBE behind", "SUBSCRIBE", t1 + 100 * ms, 0, true, false},
    };
    int n = 0;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        emptyQueues();
        g_ovl_handler = cSipOvlHandler{};
        if (k.queued)
        {
            ASSERT_EQ(gProcessQueue[1].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
        }
        const int64_t now = static_cast<int64_t>(gethrtime());
        cSipOvlHandler::noteQueueWait(k.waited, now - k.noteAge);
        std::vector<unsigned char> body =
            transportIn(request(k.method, "5001", "", "behind-" + std::to_string(++n) + "@h"));
        const int before = gParseQueue.getQueueLength();
        EXPECT_EQ(intake(body), k.refused ? 1 : 0);
        EXPECT_EQ(gParseQueue.getQueueLength(), before + (k.refused ? 0 : 1));
        const std::string sent = answer(k.refused ? 2000 : 50);
        EXPECT_EQ(sent.rfind("SIP/2.0 503 Service Unavailable\r\n", 0) == 0, k.refused) << sent;
        if (k.refused)
        {
            EXPECT_NE(sent.find("Retry-After: 30\r\n"), std::string::npos) << sent;
            EXPECT_NE(sent.find("CSeq: 1 REGISTER"), std::string::npos) << sent;
        }
    }
    cSipOvlHandler::noteQueueWait(0, 0);
    emptyQueues();
}

TEST(UagateOverload, RetryAfterIsBounded)
{
    struct Case
    {
        int length;
        int32_t divisor;
        int seconds;
    };
    for (const Case& c : {Case{0, 10, 30}, Case{300, 10, 30}, Case{310, 10, 31}, Case{9000, 10, 900},
                          Case{9010, 10, 900}, Case{500, 0, 500}, Case{500, -3, 500}, Case{100000, 1, 900}})
        EXPECT_EQ(cSipOvlHandler::retryAfterSeconds(c.length, c.divisor), c.seconds) << c.length << "/" << c.divisor;
}

TEST_F(UagateCoreTest, NewCallsAreInitialInvites)
{
    // The scan the intake reads once for its checks gives the same answer,
    // and the Call-ID of an INVITE with a To header and no tag.
    struct Case
    {
        std::string text;
        bool newCall;
        const char* callId;
    };
    const Case cases[] = {
        {request("INVITE", "bob", "", "n1@h"), true, "n1@h"},
        {request("INVITE", "bob", "tt", "n2@h"), false, ""},
        {"INVITE sip:bob@h SIP/2.0\r\nt: <sip:bob@h> ;tAG = x\r\n\r\n", false, ""},
        {"INVITE sip:bob@h SIP/2.0\r\nTo: <sip:bob@h>;TAG=x\r\ni: c4@h\r\n\r\n", true, "c4@h"},
        {"INVITE sip:bob@h SIP/2.0\r\nTo: <sip:bob@h>\r\n ;tag=folded\r\n\r\n", false, ""},
        {"INVITE sip:bob@h SIP/2.0\r\nFrom: <sip:a@h>;tag=1\r\n\r\n", true, ""},
        {"invite sip:bob@h SIP/2.0\r\nTo: <sip:bob@h>\r\n\r\n", false, ""},
        // A capital "I" and the rest of the method in any case.
        {"INvite sip:bob@h SIP/2.0\r\nTo: <sip:bob@h>\r\ni: c5@h\r\n\r\n", true, "c5@h"},
        {request("BYE", "bob", "", "n3@h"), false, ""},
        // A NUL ends a line; a line that begins with one ends the scan.
        {std::string("INVITE sip:bob@h SIP/2.0\r\nVia: x\0y\r\nTo: <sip:bob@h>;tag=1\r\n\r\n", 61), false, ""},
        {std::string("INVITE sip:bob@h SIP/2.0\r\nVia: x\r\n\0To: <sip:bob@h>;tag=1\r\n\r\n", 60), true, ""},
        {std::string("INVITE sip:bob@h SIP/2.0\r\nTo: <sip:bob@h>\0;tag=1\r\ni: c9@h\r\n\r\n", 61), true, "c9@h"},
        // Folded lines of other headers are skipped whole.
        {"INVITE sip:bob@h SIP/2.0\r\nSubject: a\r\n To: <sip:x@h>;tag=2\r\nTo: <sip:bob@h>\r\ni: c8@h\r\n\r\n", true,
         "c8@h"},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> body = transportIn(c.text);
        const auto* in = reinterpret_cast<ttudMessageIn_t*>(body.data());
        EXPECT_EQ(g_ovl_handler.isNewCall(in), c.newCall) << c.text;
        const cSipOvlHandler::sInviteScan scan = cSipOvlHandler::scanInvite(in);
        EXPECT_EQ(g_ovl_handler.isNewCall(scan, in), c.newCall) << c.text;
        EXPECT_EQ(scan.callId, std::string_view(c.callId)) << c.text;
    }
}

// An INVITE whose headers end at the empty line without a To header is a
// new call at once; one whose text ends before the empty line
// without a To header is a new call only when no call of its Call-ID exists.
TEST_F(UagateCoreTest, AnInviteWithoutToIsCheckedForItsCallUnlessItsHeadersEnded)
{
    withApplStore([&] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("known-nt@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        struct sCase
        {
            const char* name;
            std::string text;
            bool newCall;
        };
        const sCase cases[] = {
            {"text ends, the call exists", "INVITE sip:bob@h SIP/2.0\r\ni: known-nt@h\r\nMax-Forwards: 70\r\n", false},
            {"text ends, no such call", "INVITE sip:bob@h SIP/2.0\r\ni: other-nt@h\r\nMax-Forwards: 70\r\n", true},
            {"headers ended, the call exists",
             "INVITE sip:bob@h SIP/2.0\r\ni: known-nt@h\r\nMax-Forwards: 70\r\n\r\n", true},
        };
        for (const sCase& c : cases)
        {
            std::vector<unsigned char> body = transportIn(c.text);
            EXPECT_EQ(g_ovl_handler.isNewCall(reinterpret_cast<ttudMessageIn_t*>(body.data())), c.newCall) << c.name;
        }
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    });
}

// A retransmitted INVITE whose first copy is still queued for parsing (no
// context yet) is not a new call, so overload never refuses it while the
// first copy is set up; only the last kQueuedCallsKept Call-IDs are kept.
TEST_F(UagateCoreTest, RetransmissionOfAQueuedInviteIsNoNewCall)
{
    g_ovl_handler = cSipOvlHandler{};
    auto isNew = [](const std::string& text) {
        std::vector<unsigned char> body = transportIn(text);
        return g_ovl_handler.isNewCall(reinterpret_cast<ttudMessageIn_t*>(body.data()));
    };
    auto queued = [](const std::string& text) {
        std::vector<unsigned char> body = transportIn(text);
        g_ovl_handler.rememberQueuedCall(reinterpret_cast<ttudMessageIn_t*>(body.data()));
    };
    const std::string first = request("INVITE", "bob", "", "q1@h");
    ASSERT_TRUE(isNew(first));
    queued(first);
    EXPECT_FALSE(isNew(first)) << "the retransmission";
    EXPECT_TRUE(isNew(request("INVITE", "bob", "", "q2@h")));
    // Only initial INVITEs are remembered.
    queued(request("BYE", "bob", "", "q3@h"));
    queued(request("INVITE", "bob", "tt", "q4@h"));
    EXPECT_TRUE(isNew(request("INVITE", "bob", "", "q3@h")));
    EXPECT_TRUE(isNew(request("INVITE", "bob", "", "q4@h")));
    for (std::size_t n = 0; n < cSipOvlHandler::kQueuedCallsKept; ++n)
        queued(request("INVITE", "bob", "", "r" + std::to_string(n) + "@h"));
    EXPECT_TRUE(isNew(first)) << "the oldest Call-ID is forgotten";
    EXPECT_FALSE(isNew(request("INVITE", "bob", "", "r0@h")));
    g_ovl_handler = cSipOvlHandler{};
}

TEST_F(UagateCoreTest, ParseThreadBindsMessagesToProcessQueues)
{
    const int alice = parseAndForward(request("INVITE", "alice", "", "p1@h"));
    ASSERT_GE(alice, 0) << answer(100);
    EXPECT_EQ(alice, sipHashThread("alice", gMaxProcessQueues));
    // Another call to the same user lands on the same thread.
    EXPECT_EQ(parseAndForward(request("INVITE", "alice", "", "p2@h")), alice);
    EXPECT_EQ(parseAndForward(request("OPTIONS", "carol", "", "p3@h")), sipHashThread("carol", gMaxProcessQueues));
    // A CANCEL of an unknown INVITE goes by the hash, like the INVITE.
    EXPECT_EQ(parseAndForward(request("CANCEL", "alice", "", "p4@h")), alice);
    // Out-of-dialog BYE and INFO are answered 481 and not forwarded.
    for (const char* method : {"BYE", "INFO"})
    {
        EXPECT_EQ(parseAndForward(request(method, "alice", "tt", "p5@h")), -1) << method;
        const std::string sent = answer();
        EXPECT_EQ(sent.rfind("SIP/2.0 481 Call/Transaction Does Not Exist\r\n", 0), 0u) << sent;
        EXPECT_NE(sent.find("Call does not exist."), std::string::npos) << sent;
    }
    // A response nobody waits for is dropped silently.
    EXPECT_EQ(parseAndForward("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKx\r\n"
                              "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: r1@h\r\nCSeq: 1 INVITE\r\n"
                              "Content-Length: 0\r\n\r\n"),
              -1);
    EXPECT_EQ(answer(50), "");
}

// A response of a call's endpoint takes its server-to-server mark from the
// endpoint's provisioned attributes before it is queued: the process
// thread finds the mark (and the endpoint's second attribute word) on the
// record it takes, and does not read the endpoint again.
TEST_F(UagateCoreTest, AResponseIsMarkedServerToServerBeforeItIsQueued)
{
    struct sCase
    {
        const char* name;
        int32_t epId;
        bool provisioned;
        uint32_t attrs2;
        uint32_t attrs3;
        bool marked;
        uint32_t wantAttrs2;
    };
    const sCase cases[] = {
        {"second word", 21, true, 0x20000, 0, true, 0x20000},
        {"third word", 22, true, 0, 0x2000000, true, 0},
        {"no server-to-server attribute", 23, true, 0x4, 0, false, 0x4},
        {"endpoint not provisioned", 24, false, 0, 0, false, 0},
    };
    for (const sCase& c : cases)
        if (c.provisioned)
        {
            XLA::Endpoint ep;
            ep.m_epId = c.epId;
            ep.m_data.m_attributes2 = c.attrs2;
            ep.m_data.m_attributes3 = c.attrs3;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        }
    withApplStore([&] {
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "s2s-" + std::to_string(c.epId) + "@h";
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(c.epId);
        ctx->setThreadId(0);
        bool marked = !c.marked;
        uint32_t attrs2 = 0;
        const int queue = parseAndForward(
            "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKs2s\r\n"
            "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
            "Content-Length: 0\r\n\r\n",
            {},
            [&](const sip_msg_struct_t& rec) {
                marked = rec.m_connHdl.m_server2server;
                attrs2 = rec.epAttrs2;
            });
        EXPECT_EQ(queue, 0);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(attrs2, c.wantAttrs2);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    }
    });
}

TEST(UagateThreads, CheckIntervalFromTheConfiguredValue)
{
    struct Case
    {
        int32_t configured;
        int32_t interval;
        bool exitOnError;
        time_t sleepS;
        long sleepNs;
    };
    for (const Case& c : {Case{0, 30000, false, 15, 0}, Case{-5, 30000, false, 15, 0}, Case{1000, 6000, true, 3, 0},
                          Case{5999, 6000, true, 3, 0}, Case{6000, 6000, true, 3, 0},
                          Case{45000, 45000, true, 22, 500000000}})
    {
        const cThreadMon::sInterval d = cThreadMon::deriveInterval(c.configured);
        EXPECT_EQ(d.intervalMs, c.interval) << c.configured;
        EXPECT_EQ(d.exitOnError, c.exitOnError) << c.configured;
        EXPECT_EQ(d.sleep.tv_sec, c.sleepS) << c.configured;
        EXPECT_EQ(d.sleep.tv_nsec, c.sleepNs) << c.configured;
    }
}

TEST(UagateThreads, LateThreadsAreReportedByName)
{
    cThreadMon::clear();
    cThreadInfo* a = cThreadMon::enter(pthread_t{}, 3, nullptr, nullptr, nullptr, "ProcessThread_0");
    a->m_lastAlive = 1000;
    std::string report;
    EXPECT_TRUE(cThreadMon::checkThreads(30000, 31000, report));  // exactly the limit behind: not late
    EXPECT_EQ(report, "");
    EXPECT_FALSE(cThreadMon::checkThreads(30000, 31001, report));
    EXPECT_EQ(report, " ProcessThread_0(1,31001,1000)");
    a->m_lastAlive = 0;  // never stamped: never late
    EXPECT_TRUE(cThreadMon::checkThreads(30000, 99999, report));
    // A thread that entered itself first keeps its record (one per thread).
    cThreadInfo* self = cThreadMon::registerSelf("early");
    EXPECT_EQ(cThreadMon::enter(pthread_self(), 3, nullptr, nullptr, nullptr, "parseThr01"), self);
    EXPECT_EQ(self->m_name, "early");
    EXPECT_EQ(self->m_kind, 3);
    EXPECT_EQ(cThreadMon::registry().size(), 2u);
    cThreadMon::clear();
}

// A thread's record as the thread start enters it: active, kind 3, its
// creation attributes (system scope, all else default: joinable), the
// further word 0, the tick rate and a creation stamp. A record the thread
// made itself first keeps its name and stamp and takes the attributes and
// the word.
TEST(UagateThreads, ARecordKeepsTheThreadsCreationData)
{
    cThreadMon::clear();
    pthread_attr_t attr;
    sipPrepareThreadAttributes(attr);
    cThreadInfo* r = cThreadMon::enter(pthread_t{}, 3, nullptr, nullptr, nullptr, "ProcessThread_0", &attr);
    pthread_attr_destroy(&attr);
    int scope = -1;
    int detach = -1;
    ASSERT_EQ(pthread_attr_getscope(&r->m_attr, &scope), 0);
    ASSERT_EQ(pthread_attr_getdetachstate(&r->m_attr, &detach), 0);
    EXPECT_EQ(scope, PTHREAD_SCOPE_SYSTEM);
    EXPECT_EQ(detach, PTHREAD_CREATE_JOINABLE);
    EXPECT_EQ(r->m_active, 1);
    EXPECT_EQ(r->m_kind, 3);
    EXPECT_EQ(r->m_word, 0);
    const long perSecond = sysconf(_SC_CLK_TCK);
    ASSERT_GT(perSecond, 0);
    EXPECT_EQ(r->m_ticksPerSec, perSecond);
    EXPECT_EQ(r->m_msPerTick, 1000 / perSecond);
    EXPECT_GT(r->m_lastAlive.load(), 0);

    cThreadInfo* self = cThreadMon::registerSelf("early");
    self->m_lastAlive = 4242;
    self->m_word = 7;
    pthread_attr_t other;
    sipPrepareThreadAttributes(other);
    pthread_attr_setstacksize(&other, 1 << 20);
    EXPECT_EQ(cThreadMon::enter(pthread_self(), 3, nullptr, nullptr, nullptr, "parseThr01", &other), self);
    pthread_attr_destroy(&other);
    std::size_t stack = 0;
    ASSERT_EQ(pthread_attr_getstacksize(&self->m_attr, &stack), 0);
    EXPECT_EQ(stack, std::size_t{1} << 20);
    EXPECT_EQ(self->m_word, 0);
    EXPECT_EQ(self->m_name, "early");
    EXPECT_EQ(self->m_lastAlive.load(), 4242);
    cThreadMon::clear();
}

// The workers' sleep time is 5 s until the registry is made, which sets it
// to one second (in a process of its own: this one made its registry).
TEST(UagateThreads, TheRegistryStartsTheSleepTimeAtOneSecond)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const timespec atLoad = cThreadMon::sleepTime();
            {
                std::lock_guard<std::mutex> lock(cThreadMon::smInstanceMutex);
                cThreadMon::registry();
            }
            const timespec made = cThreadMon::sleepTime();
            std::_Exit(atLoad.tv_sec == 5 && atLoad.tv_nsec == 0 && made.tv_sec == 1 && made.tv_nsec == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST(UagateShutdown, DrainPassesWhatEndsCalls)
{
    struct Case
    {
        const char* text;
        int32_t transport;
        bool passes;
    };
    const Case cases[] = {
        {"BYE sip:a@h SIP/2.0\r\n", WIB_TT_UDP, false},
        {"BYE sip:a@h SIP/2.0\r\n", WIB_TT_TCP, true},
        {"BYE sip:a@h SIP/2.0\r\n", WIB_TT_TLS, true},
        {"SIP/2.0 200 OK\r\nCSeq: 2 BYE\r\n\r\n", WIB_TT_UDP, true},
        {"SIP/2.0 200 OK\r\nCSeq: 1 INVITE\r\n\r\n", WIB_TT_UDP, false},
        {"SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n", WIB_TT_UDP, false},
        {"ACK sip:a@h SIP/2.0\r\n", WIB_TT_UDP, true},
        {"INVITE sip:a@h SIP/2.0\r\n", WIB_TT_TCP, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sipShutdownDrainPasses(c.text, static_cast<int32_t>(std::strlen(c.text)), c.transport), c.passes)
            << c.text << " over " << c.transport;
}

// The node manager's shut-down drains the waiting messages; one it cannot
// receive (larger than the receive buffer) ends the drain and is reported to
// the operator log with the platform's error.
// A waiting message too large for the loop's receive buffer is taken out
// of the queue and dropped, named by its leading text in the trace; the
// loop goes on with the next message (here the restart request that ends
// it with result 1).
TEST_F(UagateCoreTest, TheMessageLoopDropsAMessageLargerThanItsBufferNamingItsText)
{
    std::string big(62000, 'x');
    big.replace(0, 17, "OVERSIZED-PAYLOAD");
    VytComMsg_t out{0x4712, VYT_COM_MSG_VERSION, static_cast<int32_t>(big.size()), big.data()};
    ASSERT_EQ(VytComSendMessage(TRANSPORT, &out, 2), VytSuccess) << ___VytErrno;
    VytNmRestartMsg_t restart{0, 0};
    VytComMsg_t stop{VYT_MSG_UPD_RESTART, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof restart), &restart};
    ASSERT_EQ(VytComSendMessage(TRANSPORT, &stop, 2), VytSuccess) << ___VytErrno;
    const std::size_t from = fileText(OpRttTraceFilePath()).size();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const int result = sipControl.sipHandleVytMsg();
    OpRttSetFacilityMask(sipTraceId(), 0);
    // The loop measured its busy share on the real clock.
    gIntakeRoute.restartMeasure();
    sipControl.m_stopMainLoop = false;
    gShuttingDown = false;
    bThreadShutDown = false;
    EXPECT_EQ(result, 1);
    const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
    EXPECT_NE(trace.find("] more than 10K message received and disgard it: OVERSIZED-PAYLOADxxx"), std::string::npos)
        << trace;
}

// The failed receive that finds a message too large for the buffer is
// reported once; the receive that takes the message out of the queue is
// then tried up to ten times in a row. When all ten fail the loop stops
// (result 0) and the message stays queued.
TEST_F(UagateCoreTest, AnOversizedMessageIsTakenOutInTenTriesAfterOneReportedFailure)
{
    struct sCase
    {
        int failures;
        bool stops;
    };
    for (const sCase c : {sCase{9, false}, sCase{10, true}})
    {
        SCOPED_TRACE(c.failures);
        std::string big(62000, 'y');
        big.replace(0, 13, "OVERSIZED-TRY");
        VytComMsg_t out{0x4713, VYT_COM_MSG_VERSION, static_cast<int32_t>(big.size()), big.data()};
        ASSERT_EQ(VytComSendMessage(TRANSPORT, &out, 2), VytSuccess) << ___VytErrno;
        VytNmRestartMsg_t restart{0, 0};
        VytComMsg_t stop{VYT_MSG_UPD_RESTART, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof restart), &restart};
        if (!c.stops)
            ASSERT_EQ(VytComSendMessage(TRANSPORT, &stop, 2), VytSuccess) << ___VytErrno;
        const std::size_t logFrom = fileText(OpLogFilePath()).size();
        const std::size_t traceFrom = fileText(OpRttTraceFilePath()).size();
        VytComFailNextUnbufferedReceives(c.failures);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const int result = sipControl.sipHandleVytMsg();
        OpRttSetFacilityMask(sipTraceId(), 0);
        VytComFailNextUnbufferedReceives(0);
        gIntakeRoute.restartMeasure();
        sipControl.m_stopMainLoop = false;
        gShuttingDown = false;
        bThreadShutDown = false;

        EXPECT_EQ(result, c.stops ? 0 : 1);
        const std::string log = fileText(OpLogFilePath()).substr(logFrom);
        const std::string text = "Failed to read a message from the VYT queue, error: 75";
        int reports = 0;
        for (std::size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
            ++reports;
        EXPECT_EQ(reports, 1) << log;
        const std::string trace = fileText(OpRttTraceFilePath()).substr(traceFrom);
        const bool dropped =
            trace.find("] more than 10K message received and disgard it: OVERSIZED-TRYyyy") != std::string::npos;
        const bool gaveUp =
            trace.find("] UAGATE Shutting Down:  Unable to get more than 10K message from VYT\n") != std::string::npos;
        EXPECT_EQ(dropped, !c.stops) << trace;
        EXPECT_EQ(gaveUp, c.stops) << trace;
        if (c.stops)
        {
            // Still queued: a receive with room for it takes it.
            std::vector<char> room(VYT_COM_MAX_MSG_LEN);
            VytComMsg_t back{0, 0, static_cast<int32_t>(room.size()), room.data()};
            EXPECT_EQ(VytComReceiveMessage(&back, nullptr, VYT_COM_NOWAIT, 0, 0x4713), VytSuccess) << ___VytErrno;
            EXPECT_EQ(back.length, static_cast<int32_t>(big.size()));
        }
    }
}

TEST_F(UagateCoreTest, ShutDownDrainReportsAMessageItCannotReceive)
{
    std::vector<uint8_t> big(62000, 'x');
    VytComMsg_t out{0x4711, VYT_COM_MSG_VERSION, static_cast<int32_t>(big.size()), big.data()};
    ASSERT_EQ(VytComSendMessage(TRANSPORT, &out, 2), VytSuccess) << ___VytErrno;
    const std::string savedName = sipControl.m_myLogicalName;
    const int32_t savedPause = sipControl.m_shutdownPauseMs;
    const bool savedActive = activeProcess;
    sipControl.m_myLogicalName = TRANSPORT;
    sipControl.m_shutdownPauseMs = 0;
    activeProcess = false;
    const auto mark = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    }();
    VytNmShutdownMsg_t request{};
    VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof request), &request};
    VytComMsgInfo_t info{};
    sipControl.processVytMsgNmShutDownRequest(msg, info);
    sipControl.m_myLogicalName = savedName;
    sipControl.m_shutdownPauseMs = savedPause;
    sipControl.m_stopMainLoop = false;
    activeProcess = savedActive;
    bThreadShutDown = false;
    gShuttingDown = false;

    std::ifstream in(OpLogFilePath());
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = "Failed to read a message from the VYT queue, error: 75";
    bool logged = false;
    for (std::size_t pos = all.find(text, mark); pos != std::string::npos; pos = all.find(text, pos + 1))
    {
        const std::size_t start = all.rfind('\n', pos);
        const std::string line = all.substr(start == std::string::npos ? 0 : start + 1, pos - start);
        logged = logged || line.find(" fac=27 sev=3 evt=0x230032 ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    // The message stays queued: a receive with room for it takes it.
    std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t back{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    EXPECT_EQ(VytComReceiveMessage(&back, nullptr, VYT_COM_NOWAIT, 0, 0x4711), VytSuccess);
    EXPECT_EQ(back.length, static_cast<int32_t>(big.size()));
}

// The node manager's shut-down empties the init file, so that the next
// start of the active instance initialises the call tables; while the
// sibling instance of the segment still shows life the file keeps its text
// (a restart would initialise the tables under it). A missing file stays
// missing.
TEST_F(UagateCoreTest, ShutDownEmptiesTheInitFileUnlessTheSiblingStillRuns)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagateinit-");
    const char* savedNodeDir = std::getenv("VYT_NODE_DIR");
    const std::string savedNode = savedNodeDir != nullptr ? savedNodeDir : "";
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    const std::string initFile = sipShmInitFilePath();
    std::filesystem::create_directories(std::filesystem::path(initFile).parent_path());
    const auto now = static_cast<int32_t>(std::time(nullptr));
    const auto self = static_cast<int32_t>(::getpid());
    struct sCase
    {
        const char* name;
        bool record;             // the sibling's status record is mapped
        sSipProcStatus sibling;  // its contents
        bool fileThere;
        const char* after;       // the file's text after the request; null: no file
    };
    const sCase cases[] = {
        {"sibling runs", true, {3, 2, now, 0, 0, 0, self, 1}, true, "shm initialized"},
        {"sibling initialising", true, {1, 0, 0, 0, 0, 0, self, 1}, true, "shm initialized"},
        {"no sibling process", true, {3, 2, now, 0, 0, 0, 0, 1}, true, ""},
        {"sibling silent for long", true, {3, 2, now - 1000, 0, 0, 0, self, 1}, true, ""},
        {"no segment", false, {}, true, ""},
        {"no file", false, {}, false, nullptr},
    };
    sSipProcStatus* const savedOther = gpOtherStatus;
    const std::string savedName = sipControl.m_myLogicalName;
    const int32_t savedPause = sipControl.m_shutdownPauseMs;
    const bool savedActive = activeProcess;
    sipControl.m_myLogicalName = TRANSPORT;
    sipControl.m_shutdownPauseMs = 0;
    activeProcess = false;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(initFile);
        if (c.fileThere)
            std::ofstream(initFile, std::ios::binary) << std::string("shm initialized", 16);
        sSipProcStatus sibling = c.sibling;
        gpOtherStatus = c.record ? &sibling : nullptr;
        VytNmShutdownMsg_t body{};
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), &body};
        VytComMsgInfo_t info{};
        sipControl.processVytMsgNmShutDownRequest(msg, info);
        sipControl.m_stopMainLoop = false;
        bThreadShutDown = false;
        gShuttingDown = false;
        gpOtherStatus = savedOther;
        if (c.after == nullptr)
        {
            EXPECT_FALSE(std::filesystem::exists(initFile));
        }
        else
        {
            std::ifstream in(initFile, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text.c_str(), std::string(c.after));
        }
    }
    sipControl.m_myLogicalName = savedName;
    sipControl.m_shutdownPauseMs = savedPause;
    activeProcess = savedActive;
    if (savedNodeDir != nullptr)
        ::setenv("VYT_NODE_DIR", savedNode.c_str(), 1);
    else
        ::unsetenv("VYT_NODE_DIR");
    std::filesystem::remove_all(dir);
}

// Call-engine messages the intake cannot take are refused and counted: too
// short for a header, longer than the receive buffer, of an unknown type
// (bad messages), and messages of a call this process does not know.
TEST_F(UagateCoreTest, EngineMessagesOfABadLengthOrAnUnknownCallAreRefusedAndCounted)
{
    // Room for the longest length of the table: every length given is
    // backed by bytes.
    std::vector<unsigned char> body((1 << 20) + sizeof(cUceBaseMsg), 0);
    auto* h = reinterpret_cast<cUceBaseMsg*>(body.data());
    h->m_sourceAliasName.set("ucetest");
    const int32_t unknownIndex = 4711;
    std::memcpy(h->m_destContext.contextName, &unknownIndex, sizeof unknownIndex);
    struct sCase
    {
        const char* what;
        int32_t type;
        int32_t length;
        uint64_t bad;
        uint64_t unknownCall;
        // 1: refused (the main loop answers a refused SETUP).
        int result;
        // Traced as a message that has no call context here.
        bool noContextTrace;
        // Traced as a context index that the look-up did not find.
        bool indexTrace;
        // The information kind of an information request (offset 76).
        int32_t infoType = 0;
    };
    const sCase cases[] = {
        {"shorter than a header", UCE_MSGTYPE_PROGRESS, 12, 1, 0, 1, false, false},
        {"longer than the receive buffer", UCE_MSGTYPE_PROGRESS, 1 << 20, 1, 0, 1, false, false},
        // Refused by its type: no index is looked up.
        {"an unknown type", 99, static_cast<int32_t>(sizeof(cUceBaseMsg)), 1, 0, 0, true, false},
        {"a call that does not exist", UCE_MSGTYPE_PROGRESS, static_cast<int32_t>(sizeof(cUceBaseMsg)), 0, 1, 0,
         true, true},
        {"a release of a call that does not exist", UCE_MSGTYPE_RELEASE, static_cast<int32_t>(sizeof(cUceBaseMsg)),
         0, 1, 0, true, true},
        {"an information answer for a call that does not exist", UCE_MSGTYPE_INFO_RESPONSE,
         static_cast<int32_t>(sizeof(cUceBaseMsg)), 0, 1, 1, false, true},
        // Dropped with its trace, never refused.
        {"a network pickup request that names no exchange", UCE_MSGTYPE_INFO_REQUEST, 80, 0, 0, 0, false, false,
         SIP_NWCPU_REQUEST_INFO},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        h->m_messageId = c.type;
        std::memcpy(body.data() + 76, &c.infoType, sizeof c.infoType);
        const uint64_t bad = sipControl.m_uceRefused.badMessage;
        const uint64_t unknownCall = sipControl.m_uceRefused.unknownCall;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, c.length, body.data()};
        const std::size_t from = fileText(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), c.result);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
        EXPECT_EQ(trace.find("] Unable to get related Context. IGNORING UCE RELEASE") != std::string::npos,
                  c.noContextTrace)
            << trace;
        EXPECT_EQ(trace.find("] Failed to get the ctx index=4711") != std::string::npos, c.indexTrace) << trace;
        EXPECT_EQ(sipControl.m_uceRefused.badMessage - bad, c.bad);
        EXPECT_EQ(sipControl.m_uceRefused.unknownCall - unknownCall, c.unknownCall);
        for (int q = 0; q < gMaxProcessQueues; ++q)
            EXPECT_EQ(gProcessQueue[q].getQueueLength(), 0) << "the message was queued to thread " << q;
    }
}

// A call message whose index names a free context of the own range: the
// store's look-up writes its not-in-use line at the detail flag (the main
// thread does not ask quietly), the main thread its own line at the error
// flag.
TEST_F(UagateCoreTest, AnEngineMessageForAFreeContextIsLookedUpAsTheCallsOwn)
{
    withApplStore([] {
        const int32_t index = cSipShmData::contextsPerRange() - 1;
        ASSERT_GT(index, 0);
        ASSERT_FALSE(cSipShmData::isContextInUse(index, true));
        std::vector<unsigned char> body(sizeof(cUceBaseMsg), 0);
        auto* h = reinterpret_cast<cUceBaseMsg*>(body.data());
        h->m_sourceAliasName.set("ucetest");
        h->m_messageId = UCE_MSGTYPE_PROGRESS;
        std::memcpy(h->m_destContext.contextName, &index, sizeof index);
        const std::string lookUp =
            "(findContextByIndex) Context IsInUse flag is false for idx " + std::to_string(index);
        const std::string mainLine = "] Failed to get the ctx index=" + std::to_string(index);
        struct sCase
        {
            unsigned flags;
            bool lookUpLine;
            bool mainThreadLine;
        };
        for (const sCase& c : {sCase{SIP_TRC_DETAIL, true, false}, sCase{SIP_TRC_ERROR, false, true}})
        {
            SCOPED_TRACE(c.flags);
            VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(body.size()), body.data()};
            const std::size_t from = fileText(OpRttTraceFilePath()).size();
            OpRttSetFacilityMask(sipTraceId(), c.flags);
            EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
            EXPECT_EQ(trace.find(lookUp) != std::string::npos, c.lookUpLine) << trace;
            EXPECT_EQ(trace.find("Context IsInUse flag is false") != std::string::npos, c.lookUpLine) << trace;
            EXPECT_EQ(trace.find(mainLine) != std::string::npos, c.mainThreadLine) << trace;
            for (int q = 0; q < gMaxProcessQueues; ++q)
                EXPECT_EQ(gProcessQueue[q].getQueueLength(), 0) << q;
        }
    });
}

TEST_F(UagateCoreTest, MutualTlsRequestsProveTheirIdentity)
{
    // The provisioned data: subscriber alice (endpoint 1) at 10.0.0.1, and
    // a gateway (endpoint 11) known as "gw.example" and by its address.
    XLA::Endpoint gateway;
    gateway.m_epId = 11;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(gateway), 0);
    for (const char* alias : {"gw.example", "10.0.0.7"})
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, 11), 0);
    struct Case
    {
        const char* name;
        const char* commonName;
        const char* viaHost;
        int32_t epType;  // the originating endpoint found for the request
        int32_t epId;
        bool viaProxy;   // a second Via: the sender is not directly connected
        bool accepted;
    };
    const Case cases[] = {
        {"cn-is-the-via-host", "10.0.0.7", "10.0.0.7", 4, 11, false, true},
        {"cn-names-the-via-endpoint", "gw.example", "10.0.0.7", 4, 11, false, true},
        {"cn-of-another-endpoint", "gw.example", "10.0.0.1", 4, 10, false, false},
        {"cn-is-the-direct-subscriber", "alice", "10.0.0.1", 1, 1, false, true},
        {"subscriber-behind-a-proxy", "alice", "10.0.0.1", 1, 1, true, false},
        {"cn-of-another-subscriber", "alice", "10.0.0.1", 1, 2, false, false},
        {"cn-unknown", "nobody", "10.0.0.1", 1, 1, false, false},
    };
    sipCmnControl.m_identityVerification = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = request("INVITE", "bob", "", std::string("tls-") + c.name + "@h");
        text.replace(text.find("10.0.0.1:5060;branch"), 8, c.viaHost);
        if (c.viaProxy)
            text.insert(text.find("From:"), "Via: SIP/2.0/TLS 10.0.0.9:5061;branch=z9hG4bKp\r\n");
        std::vector<unsigned char> body = transportIn(text);
        VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        sip_msg_struct_t rec(reinterpret_cast<ttudMessageIn_t*>(body.data()), msg, info);
        rec.pSipObject = new cSip();
        rec.pSipObject->parse(rec.pMsg, rec.m_msgLength);
        rec.m_transport = WIB_TT_TLS;
        rec.m_connHdl.m_server2server = true;
        rec.m_commonName = c.commonName;
        rec.m_commonNameLength = static_cast<int32_t>(std::strlen(c.commonName));
        rec.epType = c.epType;
        rec.epId = c.epId;
        ASSERT_TRUE(sipMtlsCheckApplies(&rec));
        EXPECT_EQ(sipVerifyMtlsIdentity(&rec), c.accepted);
        const std::string sent = answer(c.accepted ? 50 : 2000);
        if (c.accepted)
            EXPECT_EQ(sent, "");
        else
            EXPECT_EQ(sent.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << sent;
    }

    // Requests that are never checked.
    std::vector<unsigned char> body = transportIn(request("INVITE", "bob", "", "tls-plain@h"));
    VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16, static_cast<int32_t>(body.size()), body.data()};
    VytComMsgInfo_t info{};
    sip_msg_struct_t rec(reinterpret_cast<ttudMessageIn_t*>(body.data()), msg, info);
    rec.m_commonName = "h";
    rec.m_commonNameLength = 1;
    rec.m_connHdl.m_server2server = true;
    rec.m_transport = WIB_TT_TCP;
    EXPECT_FALSE(sipMtlsCheckApplies(&rec)) << "plain TCP";
    rec.m_transport = WIB_TT_TLS;
    rec.m_commonNameLength = 0;
    EXPECT_FALSE(sipMtlsCheckApplies(&rec)) << "no common name";
    rec.m_commonNameLength = 1;
    rec.m_connHdl.m_server2server = false;
    EXPECT_FALSE(sipMtlsCheckApplies(&rec)) << "not server to server";
    rec.m_connHdl.m_server2server = true;
    sipCmnControl.m_identityVerification = false;
    EXPECT_FALSE(sipMtlsCheckApplies(&rec)) << "verification off";
    rec.m_commonName = nullptr;
}

// A request that came over TLS from ip (connection conHdl) with the peer
// certificate's common name, taken by the parse thread: the process queue's
// block, or null when the parse thread dropped it. body holds the transport's
// message (the record reads it) and must outlive the block.
quv_msg_block_t* parseTlsRequestFrom(std::vector<unsigned char>& body, const std::string& text,
                                     const std::string& name, int conHdl, const char* ip)
{
    body.assign(ttudInMsgSize(text.size(), name.size()), 0);
    ttudMessageIn_t head{};
    head.conHdl = conHdl;
    head.transport = WIB_TT_TLS;
    head.remoteAddr.init();
    head.remoteAddr.setIPAddress(ip);
    head.remotePort = 5061;
    head.localAddr.init();
    head.localAddr.setIPAddress("192.0.2.10");
    head.localPort = 5061;
    head.length = static_cast<int32_t>(text.size());
    std::memcpy(body.data(), &head, sizeof head);
    std::memcpy(body.data() + TTUD_IN_HEAD_SIZE, text.data(), text.size());
    const std::size_t nameAt = ttudInCommonNameOffset(text.size());
    body[nameAt] = static_cast<unsigned char>(name.size());
    std::memcpy(body.data() + nameAt + 4, name.data(), name.size());
    VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), TTUD_MSG_VERSION, static_cast<int32_t>(body.size()),
                    body.data()};
    VytComMsgInfo_t info{};
    quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
    block->m_data = new sip_msg_struct_t(reinterpret_cast<ttudMessageIn_t*>(body.data()), msg, info);
    block->m_msgType = SIPQ_INGRESS_MSG;
    sipParseOneMessage(block);

    quv_msg_block_t* got = nullptr;
    for (int q = 0; q < gMaxProcessQueues && got == nullptr; ++q)
        if (gProcessQueue[q].getQueueLength() > 0)
        {
            int rc = 0;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            got = gProcessQueue[q].RecvMsg(now, rc);
        }
    return got;
}

// A request of a mutual-TLS peer as the transport delivers it: the record
// made from the transport message gives the common name and, for an
// address of the server-to-server interfaces, the server-to-server mark;
// the parse thread finds the originating endpoint. The process thread then
// accepts the peer whose certificate names the endpoint of its top Via, and
// refuses any other with the 403 and the alarm of a failed verification.
TEST_F(UagateCoreTest, AMutualTlsPeersIdentityIsCheckedOnWhatTheTransportAndTheParseGave)
{
    // The peer (endpoint 12) at 10.0.0.8, known as "peer.example"; another
    // endpoint (13) known as "other.example".
    for (const int32_t id : {12, 13})
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    for (const char* alias : {"peer.example", "10.0.0.8"})
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, 12), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("other.example", XLA::XLA_ALIAS_KIND_NAME, 13), 0);
    const cSmNetworkInterfaces savedS2s = sipCmnControl.server2serverInterfaces();
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces&, cSmNetworkInterfaces& s2s) {
        s2s.setIpAddr(cSmNetworkInterfaces::NODE_2_PRIM, "10.0.0.8");
    });
    sipCmnControl.m_identityVerification = true;
    const auto logText = [] { return fileText(OpLogFilePath()); };

    struct sCase
    {
        const char* name;
        const char* commonName;
        bool accepted;
    };
    const sCase cases[] = {
        {"the top Via host itself", "10.0.0.8", true},
        {"a name of the top Via's endpoint", "peer.example", true},
        {"a name of another endpoint", "other.example", false},
        {"a name of no endpoint", "nobody.example", false},
    };
    withApplStore([&] {
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string text = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                                     "Via: SIP/2.0/TLS 10.0.0.8:5061;branch=z9hG4bKmtls" +
                                     std::string(c.commonName) +
                                     "\r\n"
                                     "From: <sip:peer@10.0.0.8>;tag=ft\r\n"
                                     "To: <sip:bob@192.0.2.10>\r\n"
                                     "Call-ID: mtls-" + std::string(c.commonName) + "@h\r\n"
                                     "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                     "Contact: <sip:peer@10.0.0.8:5061;transport=tls>\r\n"
                                     "Content-Length: 0\r\n\r\n";
            std::vector<unsigned char> body;
            quv_msg_block_t* got = parseTlsRequestFrom(body, text, c.commonName, 9, "10.0.0.8");
            ASSERT_NE(got, nullptr) << "the parse thread dropped the request";
            auto* rec = static_cast<sip_msg_struct_t*>(got->m_data);
            EXPECT_EQ(rec->epId, 12);
            EXPECT_EQ(rec->epType, 4);
            ASSERT_TRUE(sipMtlsCheckApplies(rec)) << "the record lacks what the check needs";
            sSipSentResponse response;
            cSipSentResponseCopy copy(response);
            if (c.accepted)
            {
                EXPECT_TRUE(sipVerifyMtlsIdentity(rec));
                EXPECT_FALSE(response.m_taken) << response.m_message;
            }
            else
            {
                const std::size_t logged = logText().size();
                cSipContext* ctx = nullptr;
                bool kept = false;
                EXPECT_EQ(sipHandleNetworkMessage(rec, ctx, true, kept), 1);
                EXPECT_FALSE(kept);
                ASSERT_TRUE(response.m_taken);
                ASSERT_GT(response.m_message.size(), TTUD_OUT_HEAD_SIZE);
                const std::string sent = response.m_message.substr(TTUD_OUT_HEAD_SIZE);
                EXPECT_EQ(sent.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << sent;
                EXPECT_NE(sent.find("Failure in Identity Verification between Common Name and Top-Via header"),
                          std::string::npos)
                    << sent;
                const std::string log = logText().substr(logged);
                EXPECT_NE(log.find("Event=217-9 Certificate Subject Field does not match top VIA header host for msg "
                                   "INVITE"),
                          std::string::npos)
                    << log;
            }
            sipFreeMsgBlockAndStruct(got);
        }
    });
    sipCmnControl.m_identityVerification = false;
    sipCmnControl.updateInterfaces(
        [&savedS2s](cSmNetworkInterfaces&, cSmNetworkInterfaces& s2s) { s2s = savedS2s; });
}

// A subscriber connected over mutual TLS without a proxy between: the
// parse thread finds it by its From user and Contact binding, and its
// certificate naming that same subscriber lets the request through even
// though its address names no endpoint. Behind a second Via, or with the
// certificate of another subscriber, it is refused.
TEST_F(UagateCoreTest, ADirectlyConnectedMutualTlsSubscriberIsKnownByTheEndpointTheParseFound)
{
    // Subscriber erin (endpoint 14) bound at 10.0.0.6:5061; subscriber fred
    // (endpoint 15) elsewhere. No alias names the address 10.0.0.6.
    const auto subscriber = [](int32_t id, const char* alias, const char* host) {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_accountAuth = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, id), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = id;
        std::snprintf(binding.m_host, sizeof binding.m_host, "%s", host);
        binding.m_port = 5061;
        ASSERT_EQ(XLA::xlaProvisionContact(id, binding), 0);
    };
    subscriber(14, "erin", "10.0.0.6");
    subscriber(15, "fred", "10.0.0.5");
    const cSmNetworkInterfaces savedS2s = sipCmnControl.server2serverInterfaces();
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces&, cSmNetworkInterfaces& s2s) {
        s2s.setIpAddr(cSmNetworkInterfaces::NODE_2_PRIM, "10.0.0.6");
    });
    sipCmnControl.m_identityVerification = true;

    struct sCase
    {
        const char* name;
        const char* commonName;
        bool behindProxy;
        bool accepted;
    };
    const sCase cases[] = {
        {"its own certificate", "erin", false, true},
        {"its own certificate behind a second Via", "erin", true, false},
        {"another subscriber's certificate", "fred", false, false},
    };
    withApplStore([&] {
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string text = std::string("INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                                                 "Via: SIP/2.0/TLS 10.0.0.6:5061;branch=z9hG4bKsub") +
                                     (c.behindProxy ? "p\r\nVia: SIP/2.0/TLS 10.0.0.4:5061;branch=z9hG4bKfar" : "") +
                                     "\r\n"
                                     "From: <sip:erin@192.0.2.10>;tag=ft\r\n"
                                     "To: <sip:bob@192.0.2.10>\r\n"
                                     "Call-ID: mtls-sub-" +
                                     std::string(c.commonName) + (c.behindProxy ? "-p" : "") +
                                     "@h\r\n"
                                     "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                     "Contact: <sip:erin@10.0.0.6:5061;transport=tls>\r\n"
                                     "Content-Length: 0\r\n\r\n";
            std::vector<unsigned char> body;
            quv_msg_block_t* got = parseTlsRequestFrom(body, text, c.commonName, 10, "10.0.0.6");
            ASSERT_NE(got, nullptr) << "the parse thread dropped the request";
            auto* rec = static_cast<sip_msg_struct_t*>(got->m_data);
            EXPECT_EQ(rec->epId, 14);
            EXPECT_EQ(rec->epType, 1) << "the parse thread did not find the subscriber";
            ASSERT_TRUE(sipMtlsCheckApplies(rec)) << "the record lacks what the check needs";
            sSipSentResponse response;
            cSipSentResponseCopy copy(response);
            EXPECT_EQ(sipVerifyMtlsIdentity(rec), c.accepted);
            EXPECT_EQ(response.m_taken, !c.accepted) << response.m_message;
            if (response.m_taken && response.m_message.size() > TTUD_OUT_HEAD_SIZE)
                EXPECT_EQ(response.m_message.substr(TTUD_OUT_HEAD_SIZE).rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u);
            sipFreeMsgBlockAndStruct(got);
        }
    });
    sipCmnControl.m_identityVerification = false;
    sipCmnControl.updateInterfaces(
        [&savedS2s](cSmNetworkInterfaces&, cSmNetworkInterfaces& s2s) { s2s = savedS2s; });
}

TEST_F(UagateCoreTest, CallsAreTracedByTheirUsersAndTheStopCodeEndsEveryTrace)
{
    auto parse = [](const std::string& text) {
        auto sip = std::make_unique<std::pair<std::string, cSip>>();
        sip->first = text;
        sip->second.parse(sip->first.data(), static_cast<int>(sip->first.size()));
        return sip;
    };
    // From alice to the user; a P-Asserted-Identity when pai is given.
    auto invite = [&](const char* to, const char* pai, const char* from = "alice") {
        std::string text = request("INVITE", to, "", std::string("trace-") + to + "@h");
        text.replace(text.find("<sip:alice@"), 11, std::string("<sip:") + from + "@");
        if (pai != nullptr)
            text.insert(text.find("Max-Forwards"), std::string("P-Asserted-Identity: <sip:") + pai + "@10.0.0.1>\r\n");
        return parse(text);
    };
    uint32_t id = 0;
    bool detailed = false;
    auto idOf = [&](cSip& sip) { return isCallBeingTraced(&sip, id, detailed) ? static_cast<int>(id) : 0; };

    EXPECT_EQ(idOf(invite("bob", nullptr)->second), 0) << "no call trace active";
    ASSERT_EQ(OpRttSetCallTraceUser("alice", 21, true), 0);
    ASSERT_EQ(OpRttSetCallTraceUser("4711", 33, false), 0);
    ASSERT_EQ(OpRttSetCallTraceUser("carol", 44, false), 0);
    struct sCase
    {
        const char* name;
        const char* from;
        const char* pai;
        const char* to;
        int traceId;
    };
    const sCase cases[] = {
        {"calling user", "alice", nullptr, "bob", 21},
        {"asserted number before the called user", "mallory", "4711", "carol", 33},
        {"called user last", "mallory", nullptr, "carol", 44},
        {"nobody traced", "mallory", "999", "bob", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto msg = invite(c.to, c.pai, c.from);
        EXPECT_EQ(idOf(msg->second), c.traceId);
    }
    EXPECT_EQ(idOf(invite("bob", nullptr)->second), 21);
    EXPECT_TRUE(detailed);

    // The stop code, dialled as an INVITE, ends every trace.
    ASSERT_EQ(OpRttRegCriteria("SIP_FC_STOP_TRACE", "stop", &OpRttStopActionId), 0);
    ASSERT_EQ(OpRttSetCriteriaValue(OpRttStopActionId, "*99"), 0);
    EXPECT_FALSE(isStopTraceRequest(&invite("bob", nullptr)->second, 0, false));
    auto stop = invite("*99", nullptr);
    ASSERT_TRUE(isStopTraceRequest(&stop->second, 0, false));
    stopActiveRttTrace(0, false);
    EXPECT_EQ(idOf(invite("bob", nullptr)->second), 0);
    bool active = true;
    ASSERT_EQ(OpRttCallTraceReadActiveState(&active), 0);
    EXPECT_FALSE(active);
}

// A clear of the trace flags that fails leaves the traces on: the operator
// log says so, and the trace line follows the error flag alone (not the
// per-call trace of the INVITE that asked for it).
TEST_F(UagateCoreTest, AFailedStopOfTheTracesIsLoggedAndTracedUnderTheErrorFlagOnly)
{
    const std::string text = "Failed to clear all trace flags - error " + std::string(OpRttStatus(OP_RTT_ERR_UNKNOWN)) +
                             ". Traces will remain active.";
    for (const bool errorFlag : {false, true})
    {
        SCOPED_TRACE(errorFlag);
        const std::size_t traceFrom = fileText(OpRttTraceFilePath()).size();
        const std::size_t logFrom = fileText(OpLogFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), errorFlag ? SIP_TRC_ERROR : 0);
        OpRttFailNextClearAllTraceFlags(OP_RTT_ERR_UNKNOWN);
        stopActiveRttTrace(61, true);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = fileText(OpRttTraceFilePath()).substr(traceFrom);
        EXPECT_EQ(trace.find(text) != std::string::npos, errorFlag) << trace;
        EXPECT_NE(fileText(OpLogFilePath()).substr(logFrom).find(text), std::string::npos);
    }
}

// The parse thread gives a traced call's message its trace id; the lines of
// the call are written whatever the trace flags say only when the trace
// asks for detail.
TEST_F(UagateCoreTest, ATracedCallsMessageCarriesItsTraceIdAndItsDetailAsTheTraceSays)
{
    struct sCase
    {
        const char* callId;
        int traceId;
        bool detailed;
    };
    const sCase cases[] = {{"traced-detailed@h", 61, true}, {"traced-plain@h", 62, false}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.callId);
        ASSERT_EQ(OpRttSetCallTraceUser("alice", c.traceId, c.detailed), 0);
        uint32_t seenId = 0;
        bool seenDetail = !c.detailed;
        const std::size_t from = fileText(OpRttTraceFilePath()).size();
        const int queue = parseAndForward(request("INVITE", "bob", "", c.callId), {}, [&](const sip_msg_struct_t& rec) {
            seenId = rec.m_traceCallId;
            seenDetail = (rec.m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
        });
        OpRttRemoveCallTraceUser("alice");
        ASSERT_GE(queue, 0) << answer(100);
        EXPECT_EQ(seenId, static_cast<uint32_t>(c.traceId));
        EXPECT_EQ(seenDetail, c.detailed);
        // A detailed trace writes the start line whatever the flags say, two
        // blanks after the closing bracket of the line's prefix.
        if (c.detailed)
        {
            const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
            const std::string line = "]  Start Call Trace Starts - callTraceId " + std::to_string(c.traceId) + "\n";
            EXPECT_NE(trace.find(line), std::string::npos) << trace;
        }
    }
}

// The start names the process's trace facilities where the libraries read
// them: the common library's lines are under "SIP" (its flags the
// process's), the platform's message lines under "OP_RTT_MSG".
TEST_F(UagateCoreTest, TheStartsTraceFacilitiesAreTheOnesItsLibrariesTraceUnder)
{
    sipInitOpRtt();
    ASSERT_GT(sipTraceId(), 0);
    EXPECT_EQ(OpRttInternalTraceTrid, sipTraceId());
    int msgTrid = -1;
    ASSERT_EQ(OpRttRegFacility(&msgTrid, "OP_RTT_MSG"), 0);
    EXPECT_EQ(OpRttMsgTrid, msgTrid);
    EXPECT_EQ(gSipMsgTraceId, msgTrid);

    const std::size_t from = fileText(OpRttTraceFilePath()).size();
    OpRttSetFacilityMask(sipTraceId(), SIPCMN_TRC_INFO);
    sipCmnTrace(SIPCMN_TRC_INFO, "common line under the process facility %d", 7301);
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(msgTrid, OP_RTT_MSG_FLAG_RECEIVE);
    VytComMsg_t msg{0x7302, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComMsgInfo_t info{};
    std::snprintf(info.senderName, sizeof info.senderName, "peer7302");
    QuvVytComTraceRcvMsg(&msg, &info, 0);
    OpRttSetFacilityMask(msgTrid, 0);
    const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
    EXPECT_NE(trace.find("common line under the process facility 7301"), std::string::npos) << trace;
    EXPECT_NE(trace.find("MSG RECV from=peer7302"), std::string::npos) << trace;
}

// A P-Asserted-Identity that gives no number is still said among the
// calling identities, with an empty user; a call whose context carries no
// trace id is not traced, even for a user under trace, and the context is
// taken as the call's handling takes it.
TEST_F(UagateCoreTest, TheCallingIdentitiesAreSaidAndAKnownCallKeepsItsTrace)
{
    auto parse = [](const std::string& text) {
        auto sip = std::make_unique<std::pair<std::string, cSip>>();
        sip->first = text;
        sip->second.parse(sip->first.data(), static_cast<int>(sip->first.size()));
        return sip;
    };
    ASSERT_EQ(OpRttSetCallTraceUser("alice", 71, false), 0);
    uint32_t id = 0;
    bool detailed = false;
    const std::size_t from = fileText(OpRttTraceFilePath()).size();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    {
        std::string text = request("INVITE", "bob", "", "pai-empty@h");
        text.replace(text.find("<sip:alice@"), 11, "<sip:mallory@");
        text.insert(text.find("Max-Forwards"),
                    "P-Asserted-Identity: <sip:" + std::string(64, '7') + "@10.0.0.1>\r\n");
        auto msg = parse(text);
        ASSERT_TRUE(msg->second.pAssertIdExists());
        EXPECT_FALSE(isCallBeingTraced(&msg->second, id, detailed));
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
    const std::string said[] = {
        "INFO: Determine CallTrace criteria - callingUser:mallory, callTraceId:0",
        "INFO: Determine CallTrace criteria - PAI callingUser:, callTraceId:0",
        "INFO: Determine CallTrace criteria - CalledUser:bob, callTraceId:0",
    };
    std::size_t at = 0;
    for (const std::string& line : said)
    {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }

    withApplStore([&] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("known-untraced@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallTrace(false, 0);
        cSipContext* traced = cSipShmData::getNewContext("known-traced@h", rc, false, 0);
        ASSERT_NE(traced, nullptr);
        traced->setCallTrace(true, 72);
        const std::size_t before = fileText(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        auto untracedCall = parse(request("BYE", "bob", "tt", "known-untraced@h"));
        EXPECT_FALSE(isCallBeingTraced(&untracedCall->second, id, detailed)) << "alice is under trace";
        EXPECT_EQ(id, 0u);
        auto tracedCall = parse(request("BYE", "bob", "tt", "known-traced@h"));
        EXPECT_TRUE(isCallBeingTraced(&tracedCall->second, id, detailed));
        EXPECT_EQ(id, 72u);
        EXPECT_TRUE(detailed);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = fileText(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(lines.find("contextSipGet: (existing)"), std::string::npos) << lines;
        EXPECT_NE(lines.find("callid known-traced@h"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("Determine CallTrace criteria"), std::string::npos) << lines;
    });
    OpRttRemoveCallTraceUser("alice");
}

TEST_F(UagateCoreTest, EndpointsProvisionedForMutualTlsMustUseIt)
{
    // A gateway provisioned for mutual TLS, known by its address with and
    // without the TLS port.
    constexpr int32_t kMtls = 0x2000000;
    XLA::Endpoint gateway;
    gateway.m_epId = 12;
    gateway.m_data.m_attributes3 = kMtls;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(gateway), 0);
    for (const char* alias : {"10.0.0.7:5061", "10.0.0.7"})
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, 12), 0);
    // Subscriber dora (endpoint 13) at 10.0.0.1, provisioned for it too.
    XLA::Endpoint dora;
    dora.m_epId = 13;
    dora.m_data.m_accountAuth = 1;
    dora.m_data.m_attributes3 = kMtls;
    XLA::XlaContact binding;
    binding.m_bindingId = 13;
    std::snprintf(binding.m_host, sizeof binding.m_host, "10.0.0.1");
    binding.m_port = 5060;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(dora), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("dora", XLA::XLA_ALIAS_KIND_NAME, 13), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(13, binding), 0);
    const std::string direct = "Subscriber or Endpoint %s must establish MTLS connection when provisioned for MTLS "
                               "Support.";
    const std::string proxy = "Proxy Subscriber or Endpoint %s must have x-tramo-transport=mtls tag in its Via "
                              "header and transport type must be TLS, when provisioned for MTLS Support.";
    struct Case
    {
        const char* name;
        const char* method;
        const char* topVia;     // replaces the request's only Via
        const char* bottomVia;  // a second Via below it ("" none)
        bool mtlsConnection;
        bool fromDora;          // sent by the subscriber provisioned for mutual TLS
        const char* refusal;    // "" accepted; else the format and its host:port
        const char* where;
    };
    const Case cases[] = {
        {"proxied-over-plain-tls", "INVITE", "TLS 10.0.0.7:5061", "UDP 10.0.0.1:5060", false, false, "d",
         "10.0.0.7:5061"},
        {"proxied-over-mutual-tls", "INVITE", "TLS 10.0.0.7:5061", "UDP 10.0.0.1:5060", true, false, "", ""},
        {"proxied-over-udp", "INVITE", "UDP 10.0.0.7:5061", "UDP 10.0.0.1:5060", false, false, "", ""},
        {"direct-not-yet-known", "INVITE", "TLS 10.0.0.7", "", false, false, "", ""},
        {"direct-known-without-port", "INVITE", "TLS 10.0.0.7", "", false, true, "d", "10.0.0.7:0"},
        {"direct-known-on-mutual-tls", "INVITE", "TLS 10.0.0.7", "", true, true, "", ""},
        {"proxy-without-the-mark", "INVITE", "UDP 10.0.0.9:5060", "UDP 10.0.0.1:5060", false, true, "p",
         "10.0.0.1:5060"},
        {"proxy-with-the-mark", "INVITE", "UDP 10.0.0.9:5060", "UDP 10.0.0.1:5060;x-tramo-transport=MTLS", false, true,
         "", ""},
        {"ack-is-not-checked", "ACK", "TLS 10.0.0.7:5061", "UDP 10.0.0.1:5060", false, true, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = request(c.method, "bob", "", std::string("mtls-") + c.name + "@h");
        const std::size_t via = text.find("UDP 10.0.0.1:5060;branch");
        text.replace(via, std::strlen("UDP 10.0.0.1:5060"), c.topVia);
        if (c.bottomVia[0] != '\0')
            text.insert(text.find("From:"), std::string("Via: SIP/2.0/") + c.bottomVia + ";branch=z9hG4bKb\r\n");
        if (c.fromDora)
            text.replace(text.find("<sip:alice@10.0.0.1>"), 10, "<sip:dora");
        const int queue = parseAndForward(text, [&](sip_msg_struct_t& rec) {
            if (c.mtlsConnection)
                rec.m_flags2 |= sip_msg_struct_t::FLAG2_MTLS;
        });
        const std::string sent = answer(c.refusal[0] != '\0' ? 2000 : 50);
        if (c.refusal[0] == '\0')
        {
            EXPECT_EQ(sent.find("403"), std::string::npos) << sent;
            if (std::strcmp(c.method, "INVITE") == 0)
            {
                EXPECT_GE(queue, 0);
            }
            continue;
        }
        EXPECT_EQ(queue, -1);
        EXPECT_EQ(sent.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << sent;
        std::string expected = c.refusal[0] == 'd' ? direct : proxy;
        expected.replace(expected.find("%s"), 2, c.where);
        EXPECT_NE(sent.find(expected), std::string::npos) << sent;
    }
}

TEST_F(UagateCoreTest, AnAccessTokenIsMarkedForTheTransactionWhenSingleSignOnIsOn)
{
    struct Case
    {
        bool sso;
        bool header;
        bool marked;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    const bool before = sipCmnControl.auth().m_enableSSOAuthentication;
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        sipCmnControl.auth().m_enableSSOAuthentication = c.sso;
        std::string text = request("INVITE", "alice", "", "sso-" + std::to_string(n++) + "@h");
        if (c.header)
            text.insert(text.find("Max-Forwards"), "X-VAMEX-Access-Token: tok\r\n");
        bool marked = !c.marked;
        ASSERT_GE(parseAndForward(text, {}, [&](const sip_msg_struct_t& rec) {
            marked = (rec.m_flags2 & sip_msg_struct_t::FLAG2_ACCESS_TOKEN) != 0;
        }),
                  0)
            << answer(100);
        EXPECT_EQ(marked, c.marked);
    }
    sipCmnControl.auth().m_enableSSOAuthentication = before;
}

// A request whose body is a single-sign-on document (an S/MIME attachment
// "smime.p7m" of MIME version 1.0 in base64) reaches its process thread with
// the document and the decrypt-data storage in its record when single
// sign-on is on; with it off, or without the attachment, the record holds
// neither.
TEST_F(UagateCoreTest, ASingleSignOnDocumentGoesWithTheRecordWhenSingleSignOnIsOn)
{
    const std::string document = "MIIBvQYJKoZIhvcNAQcDoIIBrjCCAaoCAQAxggFlMIIBYQIBADBJMDExCzAJBgNV";
    struct Case
    {
        const char* name;
        bool sso;
        const char* disposition;
        bool taken;
    };
    const Case cases[] = {
        {"document, single sign-on on", true, "attachment; filename=\"smime.p7m\"", true},
        {"document, single sign-on off", false, "attachment; filename=\"smime.p7m\"", false},
        {"another attachment", true, "attachment; filename=\"notes.txt\"", false},
    };
    const bool before = sipCmnControl.auth().m_enableSSOAuthentication;
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.auth().m_enableSSOAuthentication = c.sso;
        std::string text = request("REGISTER", "alice", "", "ssodoc-" + std::to_string(n++) + "@h");
        const std::size_t length = text.find("Content-Length: 0\r\n\r\n");
        ASSERT_NE(length, std::string::npos) << text;
        text.replace(length, std::string::npos,
                     std::string("MIME-Version: 1.0\r\nContent-Disposition: ") + c.disposition +
                         "\r\nContent-Type: application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"\r\n"
                         "Content-Transfer-Encoding: base64\r\nContent-Length: " +
                         std::to_string(document.size()) + "\r\n\r\n" + document);
        std::string body = "none";
        bool storage = !c.taken;
        ASSERT_GE(parseAndForward(text, {}, [&](const sip_msg_struct_t& rec) {
            body = rec.ssoDocBody != nullptr ? rec.ssoDocBody : "none";
            storage = rec.m_ssoDecryptData != nullptr;
        }),
                  0)
            << answer(100);
        EXPECT_EQ(body, c.taken ? document : std::string("none"));
        EXPECT_EQ(storage, c.taken);
    }
    sipCmnControl.auth().m_enableSSOAuthentication = before;
}

TEST_F(UagateCoreTest, TheStopCodeIsAnswered487AndThePartnersStopRequestStopsTraces)
{
    ASSERT_EQ(OpRttRegCriteria("SIP_FC_STOP_TRACE", "stop", &OpRttStopActionId), 0);
    ASSERT_EQ(OpRttSetCriteriaValue(OpRttStopActionId, "*98"), 0);
    bool active = false;
    auto traceActive = [&] {
        EXPECT_EQ(OpRttCallTraceReadActiveState(&active), 0);
        return active;
    };
    ASSERT_EQ(OpRttSetCallTraceUser("alice", 51, false), 0);
    ASSERT_TRUE(traceActive());
    EXPECT_EQ(parseAndForward(request("INVITE", "*98", "", "stop98@h")), -1);
    const std::string sent = answer();
    EXPECT_EQ(sent.rfind("SIP/2.0 487 Request Terminated\r\n", 0), 0u) << sent;
    EXPECT_FALSE(traceActive());

    // The other instance of the pair asks this one to stop its traces.
    ASSERT_EQ(OpRttSetCallTraceUser("alice", 52, false), 0);
    ASSERT_TRUE(traceActive());
    VytComMsg_t msg{static_cast<int32_t>(SIP_STOP_RTT_TRACE), 16, 0, nullptr};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    EXPECT_FALSE(traceActive());

    // The partner of each instance of the pair.
    const std::pair<int, const char*> partners[] = {
        {11, "uagate_G2"}, {12, "uagate_G2"}, {21, "uagate_G1"}, {22, "uagate_G1"}, {31, ""}, {0, ""}};
    for (const auto& [key, alias] : partners)
        EXPECT_STREQ(sipPartnerUagateAlias(key), alias) << key;
}

// The main loop hands a timer that names no call (an application's key
// after its type) to process thread 0 as a fast timer without looking a
// context up; a call timer whose index names no context reaches no thread.
TEST_F(UagateCoreTest, TimersThatNameNoCallReachTheFirstProcessThread)
{
    struct sCase
    {
        int32_t event;
        bool fast;
    };
    const sCase cases[] = {
        {SIP_TIMER_SUBSCRIBENOTIFY_SERVER, true},
        {SIP_TIMER_SUBSCRIBENOTIFY_ELEMENTSTATE_CLIENT, true},
        {SIP_TIMER_SUBSCRIBENOTIFY_SERVICESTATE_CLIENT, true},
        {SIP_TIMER_SUBSCRIBENOTIFY_QUEUESTATE_CLIENT, true},
        {SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH, true},
        {SIP_TIMER_KEYSET_LINE_RESERVATION, true},
        {SIP_TIMER_SETUPACK, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.event);
        VytTmNotifyMsg note{};
        const int32_t word = static_cast<int32_t>(static_cast<uint32_t>(c.event) << 16);
        std::memcpy(note.m_userData, &word, sizeof word);
        std::memcpy(note.m_userData + 4, "sn-key", 6);
        VytComMsg_t msg{static_cast<int32_t>(VYT_MSG_TM_NOTIFY_TIMER), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(sizeof note), &note};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        uint32_t queued = 0;
        std::string key;
        for (int q = 0; q < gMaxProcessQueues; ++q)
            while (gProcessQueue[q].getQueueLength() > 0)
            {
                int rc = 0;
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                quv_msg_block_t* got = gProcessQueue[q].RecvMsg(now, rc);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(q, 0);
                queued = got->m_msgType;
                if (const auto* rec = static_cast<const sip_msg_struct_t*>(got->m_data);
                    rec != nullptr && rec->m_msgLength >= 10)
                    key.assign(rec->pMsg + 4, 6);
                sipFreeMsgBlockAndStruct(got);
            }
        if (c.fast)
        {
            EXPECT_EQ(queued, static_cast<uint32_t>(SIPQ_VYT_FAST_TIMER_MSG));
            EXPECT_EQ(key, "sn-key");
        }
        else
            EXPECT_EQ(queued, 0u) << "a call timer of no context reached a thread";
    }
}

// Process thread 0 traces every fast timer the main loop hands it by its
// type and name before it goes to its owner, the subscribe-notify timers
// included.
TEST_F(UagateCoreTest, TheFirstProcessThreadTracesEveryFastTimerByItsType)
{
    struct sCase
    {
        int32_t event;
        const char* line;
    };
    const sCase cases[] = {
        {SIP_TIMER_SUBSCRIBENOTIFY_SERVER, "received VYT Fast timer = 171:SIP_TIMER_SUBSCRIBENOTIFY_SERVER"},
        {SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH,
         "received VYT Fast timer = 175:SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH"},
        {SIP_TIMER_KEYSET_LINE_RESERVATION, "received VYT Fast timer = 163:SIP_TIMER_KEYSET_LINE_RESERVATION"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.event);
        // A timer of an application this node does not hold: traced, then
        // dropped by its owner's look-up.
        VytTmNotifyMsg note{};
        const int32_t word = static_cast<int32_t>(static_cast<uint32_t>(c.event) << 16);
        std::memcpy(note.m_userData, &word, sizeof word);
        std::memcpy(note.m_userData + 4, "no-such-key", 11);
        VytComMsg_t msg{static_cast<int32_t>(VYT_MSG_TM_NOTIFY_TIMER), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(sizeof note), &note};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        ASSERT_EQ(gProcessQueue[0].getQueueLength(), 1);
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        quv_msg_block_t* block = gProcessQueue[0].RecvMsg(now, rc);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_VYT_FAST_TIMER_MSG));
        const std::size_t from = fileText(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        sipProcessOneMessage(0, block);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = fileText(OpRttTraceFilePath()).substr(from);
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
    }
}

// The monitor wakes the audit thread with the parse thread twice per check
// interval, but sends nothing while the audit queue holds more than 24
// messages.
TEST_F(UagateCoreTest, MonitorHeartbeatsReachTheAuditQueueUnlessItIsBehind)
{
    cThreadMon::clear();
    gAudit.initMsgQueues(200);
    const int32_t savedCheck = sipControl.m_threadCheckTimer;
    sipControl.m_threadCheckTimer = 6000;  // heartbeats to parse and audit every 3 s
    auto take = [](cQuvThrQueue& q, int waitMs) -> uint32_t {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += waitMs / 1000;
        int rc = 0;
        quv_msg_block_t* block = q.RecvMsg(until, rc);
        if (block == nullptr)
            return 0;
        const uint32_t type = block->m_msgType;
        cQuvThrQueue::quvThrQueueFreeMsgBlock(block);
        return type;
    };
    auto heartbeatOn = [&](cQuvThrQueue& q) {
        for (int k = 0; k < 40; ++k)
        {
            if (take(q, 1000) == SIPQ_HEARTBEAT)
                return true;
        }
        return false;
    };
    std::thread monitor([] { uagateThreadMonitor(nullptr); });

    EXPECT_TRUE(heartbeatOn(gAudit));

    // Behind: 25 queued messages; two later parse heartbeats prove the
    // monitor's cycles went by.
    while (gAudit.getQueueLength() > 0)
        take(gAudit, 0);
    for (int k = 0; k < 25; ++k)
        ASSERT_EQ(gAudit.SendMsg(SIPQ_TX_TABLE_CLEANUP, nullptr, 0), 0);
    while (gParseQueue.getQueueLength() > 0)
        take(gParseQueue, 0);
    EXPECT_TRUE(heartbeatOn(gParseQueue));
    EXPECT_TRUE(heartbeatOn(gParseQueue));
    EXPECT_EQ(gAudit.getQueueLength(), 25);

    bThreadShutDown = true;
    monitor.join();
    bThreadShutDown = false;
    while (gAudit.getQueueLength() > 0)
        take(gAudit, 0);
    sipControl.m_threadCheckTimer = savedCheck;
    cThreadMon::clear();
}

// Under load (process queue 0 fuller than the OPTIONS threshold) only an
// OPTIONS whose proxy-state header says "survivable" is left unanswered; the
// word in another header line, in another header's value or in the body
// does not make the sender a survivable proxy.
TEST_F(UagateCoreTest, OnlyASurvivableProxyStateLeavesAnOptionsUnansweredUnderLoad)
{
    const std::string head = "OPTIONS sip:192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK-o\r\n";
    struct Case
    {
        const char* what;
        std::string text;
        bool ignored;
    };
    const Case cases[] = {
        {"survivable proxy", head + "X-Brandel-Proxy-State: survivable\r\n\r\n", true},
        {"name in any case, blanks and parameters", head + "x-brandel-proxy-state :  survivable ;since=3\r\n\r\n",
         true},
        {"active proxy, the word elsewhere", head + "X-Brandel-Proxy-State: active\r\nUser-Agent: survivable\r\n\r\n",
         false},
        {"another value holding the word", head + "X-Brandel-Proxy-State: not-survivable\r\n\r\n", false},
        {"the header only in the body", head + "Content-Length: 33\r\n\r\nX-Brandel-Proxy-State: survivable", false},
        {"no proxy state", head + "Subject: survivable\r\n\r\n", false},
    };
    const int32_t savedThresh = sipControl.m_optionsRequestThresh;
    sipControl.m_optionsRequestThresh = 0;
    while (gProcessQueue[0].getPcntQueueFull() <= 0)
        ASSERT_EQ(gProcessQueue[0].SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    for (const Case& k : cases)
        EXPECT_EQ(g_ovl_handler.isXBrandelIgnoreOptionsRequest(k.text.data(), static_cast<uint32_t>(k.text.size())),
                  k.ignored)
            << k.what;
    // Below the threshold a survivable proxy is answered too.
    sipControl.m_optionsRequestThresh = 100;
    const std::string& survivable = cases[0].text;
    EXPECT_FALSE(g_ovl_handler.isXBrandelIgnoreOptionsRequest(survivable.data(),
                                                              static_cast<uint32_t>(survivable.size())));
    sipControl.m_optionsRequestThresh = savedThresh;
    emptyQueues();
}

// With a parse thread beside it, the main loop parses a received message
// itself and forwards it to its process thread, unless a message waits for
// (or is with) the parse thread, which the next ones then queue behind, or
// the main loop is too busy to parse.
TEST_F(UagateCoreTest, TheMainLoopParsesWhileTheParseStageIsIdle)
{
    struct sRouteOn
    {
        sRouteOn() { gIntakeRoute.enable(true); }
        ~sRouteOn()
        {
            gIntakeRoute.enable(false);
            while (gIntakeRoute.pending() > 0)
                gIntakeRoute.parsed();
        }
        sRouteOn(const sRouteOn&) = delete;
        sRouteOn& operator=(const sRouteOn&) = delete;
    } on;
    while (gIntakeRoute.pending() > 0)
        gIntakeRoute.parsed();
    // The Call-ID of the message waiting on a process queue ("" none).
    auto processed = [] {
        std::string id;
        takeProcessed([&id](const sip_msg_struct_t& rec) {
            id = rec.pSipObject != nullptr ? rec.pSipObject->getCallId() : "(not parsed)";
        });
        return id;
    };

    std::vector<unsigned char> first = transportIn(request("INVITE", "bob", "", "here-1@h"));
    ASSERT_EQ(intake(first), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 0);
    EXPECT_EQ(processed(), "here-1@h");

    // The parse thread holds a message: the next ones go behind it.
    gIntakeRoute.handedOver();
    std::vector<unsigned char> second = transportIn(request("INVITE", "bob", "", "behind-2@h"));
    ASSERT_EQ(intake(second), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 1);
    EXPECT_EQ(processed(), "");
    EXPECT_EQ(gIntakeRoute.pending(), 2);
    emptyQueues();
    gIntakeRoute.parsed();
    gIntakeRoute.parsed();

    // A window in which the main loop was busy 80 % of its time hands the
    // parsing to the parse thread; a quiet one takes it back.
    const int64_t t0 = static_cast<int64_t>(gethrtime());
    const int64_t w = cSipIntakeRoute::kWindowNs;
    gIntakeRoute.waitEnds(t0);
    gIntakeRoute.waitBegins(t0 + w * 8 / 10);
    gIntakeRoute.waitEnds(t0 + w);
    gIntakeRoute.waitBegins(t0 + w + 1);
    ASSERT_TRUE(gIntakeRoute.handingOff());
    std::vector<unsigned char> third = transportIn(request("INVITE", "bob", "", "busy-3@h"));
    ASSERT_EQ(intake(third), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 1);
    emptyQueues();
    gIntakeRoute.parsed();
    gIntakeRoute.waitEnds(t0 + 3 * w);
    gIntakeRoute.waitBegins(t0 + 3 * w + 1);
    ASSERT_FALSE(gIntakeRoute.handingOff());
    std::vector<unsigned char> fourth = transportIn(request("INVITE", "bob", "", "quiet-4@h"));
    ASSERT_EQ(intake(fourth), 0);
    EXPECT_EQ(gParseQueue.getQueueLength(), 0);
    EXPECT_EQ(processed(), "quiet-4@h");
}

// A new INVITE from a provisioned endpoint (not a subscriber) is of the
// QSIG gateway type when the parse found a QSIG body in it, else of the
// plain endpoint type: the parse thread's body flag reaches the endpoint
// step through the record.
TEST_F(UagateCoreTest, AnEndpointsInviteWithAQsigBodyComesFromAQsigGateway)
{
    struct sCase
    {
        const char* name;
        std::string body;
        int32_t epType;
    };
    const std::string qsig = std::string("\x08\x02\x00\x01\x05\x04\x03\x80\x90\xa3", 10);
    const sCase cases[] = {
        {"QSIG body", "Content-Type: application/QSIG;version=iso\r\nContent-Length: " + std::to_string(qsig.size()) +
                          "\r\n\r\n" + qsig,
         3},
        {"no body", "Content-Length: 0\r\n\r\n", 4},
    };
    withApplStore([&] {
        int n = 0;
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string callId = "qsig-gw-" + std::to_string(++n) + "@h";
            const std::string text = "INVITE sip:4711@192.0.2.10 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK" + std::to_string(n) + "qg\r\n"
                                     "From: <sip:3000@10.0.0.1>;tag=ft\r\n"
                                     "To: <sip:4711@192.0.2.10>\r\n"
                                     "Call-ID: " + callId + "\r\n"
                                     "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                     "Contact: <sip:3000@10.0.0.1:5060>\r\n" + c.body;
            int32_t epId = -1;
            int32_t epType = -1;
            const int thread = parseAndForward(text, {}, [&](const sip_msg_struct_t& rec) {
                epId = rec.epId;
                epType = rec.epType;
            });
            ASSERT_GE(thread, 0) << answer(100);
            EXPECT_EQ(epId, 10);
            EXPECT_EQ(epType, c.epType);
        }
    });
}
