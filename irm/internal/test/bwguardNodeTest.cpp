// bwguard under vytnode, driven by a test requester registered as this
// node's signalling manager "uagate11" across real processes and the node
// database: a call reserved, admitted and released, a refused second call,
// the policy usages after a restart of the manager, a failed start.
#include "RdalCac.h"
#include "NdmCac.h"
#include "NdmClient.h"
#include "RmRequests.h"
#include "RmReservation.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "cSdpNegotiator.h"

#include "DalDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Waits until the named queue says its owner is ready, an owner other than
// formerOwner (0: any): the state and the owner read at one look.
bool waitReady(const char* name, pid_t formerOwner = 0, int timeoutMs = 15000)
{
    // Only the sleeps are counted, so 15000 means 1500 looks 10 ms apart and the real time runs
    // slightly longer. A timeout of 0 returns false without looking.
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE &&
            qi.ownerPid != 0 && qi.ownerPid != formerOwner)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t ownerOf(const char* name)
{
    VytComQueueInfo_t qi{};
    // A failed lookup gives 0, the same value as a queue without owner; callers must check for it
    // before using the result as a process id.
    return VytComQueueInfo(name, &qi) == VytSuccess ? qi.ownerPid : 0;
}

cSdpNegotiator offer(const std::string& session)
{
    // The session goes into the o= line, so both legs of one call carry the same SDP and another
    // call differs. Payload types 0 and 8 are the two G.711 variants.
    const std::string text = "v=0\r\no=phone " + session +
                             " 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0 8\r\n";
    cSdpNegotiator s;
    s.clear();
    s.sdpParse(text.c_str(), 0);
    return s;
}

// One node process, its database and one registration serve all tests of this fixture. A test
// therefore has to release what it reserves, or the next one starts with usage already charged.
class BwguardNode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("bwnode.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the node is forked.
        std::ofstream(s_dir + "/etc/node.conf") << "node 1\nshutdown-timeout 5000\n"
                                                << "program bwguard " << BWGUARD_PROGRAM
                                                << " -executable bwguard -id bwguard\n";
        // Every trace level of the manager on.
        std::ofstream(s_dir + "/etc/config") << "Quv/Irm/AuditFlag = 0\nVyt/Trace/IRM = 0x1f\n";
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        // Cleared before the fork, so that settings from the caller's shell reach neither this
        // process nor the node, which inherits this environment.
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                              "VYT_NODE_ID", "DAL_DB_FILE"})
            ::unsetenv(v);
        // Two sites and a budget of one G.711 call between them.
        ASSERT_EQ(RDAL::rdalSeedCacGroup({1, "siteA", 0, -1}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroup({2, "siteB", 0, -1}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(1, "127.0.0.2", 32, ""), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(2, "127.0.0.3", 32, ""), 0);
        RDAL::sCacPolicyRow p;
        p.m_id = 10;
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_limitType = 1;
        // The limit equals one call exactly: the first brings the usage to 83200, a second would
        // need 166400.
        p.m_bwLimit = 83200;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
        s_node = ::fork();
        // The child does nothing but exec. If that fails, _exit leaves without running the test
        // program's exit handlers or flushing its copied output buffers.
        if (s_node == 0)
        {
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(waitReady("bwguard")) << "bwguard did not come up";
        // Zeroed first and copied with one byte less than the field, so the name stays terminated.
        VytComRegInfo_t reg{};
        std::strncpy(reg.logicalName, "uagate11", sizeof reg.logicalName - 1);
        ASSERT_EQ(VytComRegister(0, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        // The registration is given up while the node still runs; waitpid then blocks until the
        // node has ended, so no zombie is left.
        VytComUnregister();
        if (s_node > 0)
        {
            ::kill(s_node, SIGTERM);
            ::waitpid(s_node, nullptr, 0);
        }
    }

    template <class tRequest>
    static void send(int32_t type, const tRequest& q)
    {
        std::vector<unsigned char> bytes = encodeRmRequest(q);
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        const VytResult_t rc = VytComSendMessage("bwguard", &msg, 2);
        // Saved at once, because ownerOf() and nodeLogs() in the failure message make further
        // calls that may change it.
        const int err = VytErrno;
        ASSERT_EQ(rc, VytSuccess) << "errno " << err << ", queue owner " << ownerOf("bwguard") << "\n" << nodeLogs();
    }

    // The next answer of that type within 10 s (others are skipped).
    static std::unique_ptr<cRmResponseBase> answer(int32_t type)
    {
        std::vector<unsigned char> buffer(VYT_COM_MAX_MSG_LEN);
        for (int i = 0; i < 20; ++i)
        {
            // Rebuilt on each turn: the length goes in as the buffer's capacity and comes back as
            // the size of the message received, which the decoder needs.
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            // The wait applies to each receive, and at most 20 messages are looked at. A failed or
            // timed-out receive ends the search with null.
            if (VytComReceiveMessage(&msg, &info, 1, 10000, 0) != VytSuccess)
                return nullptr;
            EXPECT_STREQ(info.senderName, "bwguard");
            if (msg.type == type)
                return decodeRmMsg(type, buffer.data(), msg.length);
        }
        return nullptr;
    }

    static uint64_t reserve(eRmRequestLeg leg, const std::string& session, const std::string& call, int32_t& code)
    {
        cReserveResourceRequest q;
        q.m_leg = leg;
        q.m_callIdentity = call;
        // The leg picks the site: incoming is the siteA phone, outgoing the siteB one. Only both
        // legs together make a call between the two groups of policy 10.
        q.addEp(leg == eRmIncoming ? "127.0.0.2" : "127.0.0.3", nullptr);
        const cSdpNegotiator s = offer(session);
        q.setSdp(&s);
        send(SRS_RM_RESERVE_RESOURCE_REQUEST, q);
        auto a = answer(SRS_RM_RESERVE_RESOURCE_RESPONSE);
        // Set before the early returns, since the tests reuse one variable: without it a missing
        // answer would leave the eRmOk of the previous leg standing.
        code = -1;
        if (a == nullptr)
            return 0;
        // The cast relies on answer() handing back only a message of the type asked for.
        auto& r = static_cast<cReserveResourceResponse&>(*a);
        if (r.getReservationCount() != 1)
            return 0;
        code = r.getReservation(0).m_responseCode;
        return r.getReservation(0).m_reservationId.m_word[0];
    }

    static void release(const std::vector<uint64_t>& ids, const std::string& call)
    {
        cReleaseResourceRequest q;
        q.m_callIdentity = call;
        for (uint64_t id : ids)
            q.addReservationId(rmIdOf(id));
        // All ids travel in one request, and the answer must count as many entries: two for {b1,
        // a1}.
        send(SRS_RM_RELEASE_RESOURCE_REQUEST, q);
        auto a = answer(SRS_RM_RELEASE_RESOURCE_RESPONSE);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(static_cast<cReleaseResourceResponse&>(*a).getCount(), static_cast<int>(ids.size()));
    }

    static std::pair<int, int> usage()
    {
        NdmClient c;
        NdmCommonCacPolicyIf p;
        EXPECT_EQ(c.queryCommonCacPolicy(10, p), NDM_SUCCESS);
        return {p.m_callsUsage, p.m_bwUsage};
    }

    static inline std::string s_dir;

    // The node's logs, for a failure's message.
    static std::string nodeLogs()
    {
        std::string text;
        std::error_code ec;
        // With the error code overload a missing log directory gives an empty loop instead of an
        // exception, so building a failure message cannot throw here.
        for (const auto& e : std::filesystem::directory_iterator(s_dir + "/log", ec))
        {
            std::ifstream in(e.path());
            text += "--- " + e.path().filename().string() + "\n" +
                    std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }
    // Stays -1 if setup stops before the fork or the fork fails. Teardown tests for a positive
    // value because kill(-1) would signal every process this user may signal.
    static inline pid_t s_node = -1;
};
} // namespace

TEST_F(BwguardNode, CallIsChargedRefusedAndReleasedAcrossProcesses)
{
    int32_t code = -1;
    const uint64_t a1 = reserve(eRmIncoming, "501", "call-1", code);
    ASSERT_EQ(code, eRmOk);
    const uint64_t b1 = reserve(eRmOutgoing, "501", "call-1", code);
    ASSERT_EQ(code, eRmOk);
    EXPECT_EQ(usage(), std::make_pair(1, 83200));
    const uint64_t a2 = reserve(eRmIncoming, "502", "call-2", code);
    ASSERT_EQ(code, eRmOk);
    // The first leg of call-2 passed with the budget already spent; the second, at the other site,
    // is where the call is refused, with id 0 and no charge.
    EXPECT_EQ(reserve(eRmOutgoing, "502", "call-2", code), 0u);
    EXPECT_EQ(code, eRmInsufficientResources);

    // The manager ends and the node starts it again: the usage stays.
    const pid_t before = ownerOf("bwguard");
    // Guards the kill below: ownerOf() gives 0 on failure, and kill(0) would hit the test's own
    // process group.
    ASSERT_GT(before, 0);
    ::kill(before, SIGKILL);
    // The killed owner is passed so that queue information still naming it as ready is not
    // mistaken for the restarted process.
    ASSERT_TRUE(waitReady("bwguard", before)) << "bwguard did not come back\n" << nodeLogs();
    EXPECT_EQ(usage(), std::make_pair(1, 83200));

    release({b1, a1}, "call-1");
    // The refused call still holds its first leg, which must be released on its own. Usage would
    // not reveal it, so the list of reservation ids is checked too.
    release({a2}, "call-2");
    EXPECT_EQ(usage(), std::make_pair(0, 0));
    std::vector<int64_t> left;
    RDAL::RdalPolicyDataModifier::listReservationIds(left);
    EXPECT_TRUE(left.empty());
}

// The start of the process as its trace file shows it: the handler thread
// started, the start reported also as a trace line, the message catalogue
// found in the build tree with all its texts.
TEST_F(BwguardNode, StartIsTraced)
{
    const std::string lines[] = {
        "IrmPlatform::initialize(): here are 317 messages in the catalog",
        "IrmHandler::initialize> IRM Process has been initialized succesfully",
        "handleThreading: Starting main thread > Execution is starting",
    };
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto all = [&] {
        for (const std::string& l : lines)
            if (text.find(l) == std::string::npos)
                return false;
        return true;
    };
    for (;;)
    {
        // The file is read afresh from its start each time; while it does not exist the text is
        // just empty. The last text read stays for the checks after the loop.
        std::ifstream in(s_dir + "/log/bwguard.trc");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (all() || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Checked again line by line, so a timeout names the missing text.
    for (const std::string& l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << nodeLogs();
}

TEST(BwguardStart, FailedStartExitsNonZero)
{
    // Without "-executable" the command line is refused.
    const std::string command = std::string(BWGUARD_PROGRAM) + " -id bwtest > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // system() returns a wait status, not an exit code; WEXITSTATUS has meaning only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}
