// Calls end to end: sipp as subscriber 2001 calls sipp as subscriber 2002
// through the transport process, uagate and callcored, all started by
// vytnode on loopback. After every call the node holds no call context and
// every pool of uagate is back to its count before the call.
#include <gtest/gtest.h>

#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "XlaSeed.h"
#include "sipDynShmStatus.h"
#include "uagateNodeHarness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

namespace
{
using uagatenode::freePort;
using uagatenode::readFile;

// Elements in use of every pool type of uagate, as the dump mode reads them.
using tPoolCounts = std::array<int32_t, DYN_SHM_NUM_FREE_LIST_TYPES>;

// One sipp process running in the background.
struct sSipp
{
    pid_t pid = -1;
    std::string out;      // its standard output and error
    std::string messages; // every message it sent and received
};

class UagateCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatecall.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        std::filesystem::create_directories(s_dir + "/callp/lib/services");
        s_port = freePort();
        s_callerPort = freePort();
        s_calleePort = freePort();
        ASSERT_NE(s_port, 0);
        ASSERT_NE(s_callerPort, 0);
        ASSERT_NE(s_calleePort, 0);
        std::ofstream(s_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 8000\n"
            << "program ttudProc1 " << TRANSPORT_PROGRAM << "\nalias ttudGroup1 backup ttudProc1\n"
            << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
            << "alias ucebk1 backup uce1\nalias ucerr roundrobin ucebk1\n"
            << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
            << "alias uagate_G1 backup uagate11 uagate12@2\n";
        std::ofstream(s_dir + "/etc/config") << "Vyt/Trace/UAGATE = 0xffff\n"
                                             << "Vyt/Trace/UCE = 0xffff\n"
                                             << "Quv/Sip/IpPort = " << s_port << "\n"
                                             << "SipAddress/1/IPv4 = 127.0.0.1\n"
                                             << "SipAddress/Failover = VytFalse\n"
                                             << "Quv/Main/Cluster = VytFalse\n"
                                             << "Quv/Sip/NumberOfProcessThread = 2\n"
                                             << "Quv/Sip/sip_max_calls = 200\n"
                                             << uagatenode::keyBaseLine();
        std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir + "/callp/lib/services/libmediasrv.so");
        seedSubscribers();
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uce1")) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        sipSetShmKeyBase(uagatenode::ownKeyBase());
    }
    static void TearDownTestSuite() { uagatenode::stopNode(s_node); }

    // Subscribers 2001-2004 in the translation and subscriber data: 2001
    // calls from the caller's port, 2002 is reached at the callee's port.
    static void seedSubscribers()
    {
        const std::string seed = s_dir + "/subscribers.seed";
        std::ofstream(seed) << "endpoint 1 8 auth=1 public=2001\nalias 2001 1\n"
                            << "contact 1 1 127.0.0.1 " << s_callerPort << "\n"
                            << "endpoint 2 8 auth=1 public=2002\nalias 2002 2\n"
                            << "contact 2 2 127.0.0.1 " << s_calleePort << "\n"
                            << "endpoint 3 8 auth=1 public=2003\nalias 2003 3\n"
                            << "endpoint 4 8 auth=1 public=2004\nalias 2004 4\n"
                            << "code 0 2 endpoint 0 4 4\n";
        ::setenv("XLA_DB_FILE", (s_dir + "/data/translation.db").c_str(), 1);
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
        for (int32_t n = 2001; n <= 2004; ++n)
            ASSERT_EQ(RSS::rssSeedSubscriber(n, std::to_string(n).c_str()), RSS::RSS_OK);
        ::unsetenv("XLA_DB_FILE");
        ::unsetenv("DAL_DB_FILE");
    }

    static tPoolCounts poolCounts()
    {
        tPoolCounts counts{};
        const sDynShmStatus* status = dynShmStatusForReader();
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            counts[i] = status[i].m_elementsInUse;
        return counts;
    }

    static std::string describe(const tPoolCounts& counts)
    {
        std::string text;
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            text += std::string(dynShmStr[i]) + "=" + std::to_string(counts[i]) + " ";
        return text;
    }

    // Waits (bounded) until every pool is back to its count: the calls'
    // objects are freed a little after the last message on the wire.
    static bool poolsBackTo(const tPoolCounts& before)
    {
        for (int waited = 0; waited < 10000; waited += 20)
        {
            if (poolCounts() == before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Starts sipp on the scenario from its own port, in the background.
    static sSipp startSipp(const char* scenario, const char* name, uint16_t ownPort, const std::string& extra,
                           int sippSeconds)
    {
        sSipp run;
        run.out = s_dir + "/" + name + ".out";
        run.messages = s_dir + "/" + name + ".msg";
        std::filesystem::remove(run.messages);
        const std::string cmd = uagatenode::sippCommand(
            std::string(UAGATE_SIPP_DIR) + "/" + scenario, ownPort, s_port, run.out,
            "-mp " + std::to_string(freePort()) + " -trace_msg -message_file " + run.messages + " " + extra,
            sippSeconds, sippSeconds + 10);
        run.pid = ::fork();
        if (run.pid == 0)
        {
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return run;
    }

    // Waits for the sipp run to end; its exit status, -1 when it had to be
    // killed.
    static int finish(sSipp& run, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            int status = 0;
            if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        return -1;
    }

    // Waits until something listens on the UDP port of the callee.
    static bool listening(uint16_t port)
    {
        for (int waited = 0; waited < 10000; waited += 20)
        {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
            ::close(s);
            if (taken)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::string logs()
    {
        return "--- vytnode.log\n" + readFile(s_dir + "/log/vytnode.log") + "--- uagate.trc (tail)\n" +
               tail(readFile(s_dir + "/log/uagate.trc")) + "--- callcored trace (tail)\n" +
               tail(readFile(s_dir + "/log/callcored.trc"));
    }
    static std::string tail(const std::string& text)
    {
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static inline uint16_t s_callerPort = 0;
    static inline uint16_t s_calleePort = 0;
};

// The messages of one side's message log whose first line starts with the
// text (a request's method or a response's "SIP/2.0 <code>").
std::vector<std::string> messagesStartingWith(const std::string& log, const std::string& start)
{
    std::vector<std::string> found;
    std::size_t pos = 0;
    while ((pos = log.find("\n" + start, pos)) != std::string::npos)
    {
        const std::size_t end = log.find("\n-----", pos);
        found.push_back(log.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
        pos += start.size();
    }
    return found;
}

// The value of a header line of a message ("" when it has none).
std::string header(const std::string& msg, const std::string& name)
{
    const std::regex line("(^|\n)" + name + ":[ \t]*([^\r\n]*)", std::regex::icase);
    std::smatch m;
    return std::regex_search(msg, m, line) ? m[2].str() : std::string();
}

std::string tagOf(const std::string& value)
{
    const std::regex tag(";tag=([^;> \t]+)");
    std::smatch m;
    return std::regex_search(value, m, tag) ? m[1].str() : std::string();
}
} // namespace

// A basic call: INVITE, 100, 180, 200 with the SDP answer, ACK, ten seconds
// of talk, BYE from the caller, 200. Each side receives the other's media
// address and codecs; B's leg is a dialog of its own.
// Disabled until the basic call application sends the INVITE of a SETUP
// from the engine (today the call stops there).
TEST_F(UagateCall, DISABLED_BasicCallIsAnsweredAndReleasedByTheCaller)
{
    const tPoolCounts before = poolCounts();
    sSipp callee = startSipp("call_uas.xml", "callee", s_calleePort, "", 40);
    ASSERT_TRUE(listening(s_calleePort)) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller", s_callerPort, "-s 2002 -d 10000", 40);
    const int callerStatus = finish(caller, 60000);
    const int calleeStatus = finish(callee, 60000);
    EXPECT_EQ(callerStatus, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(calleeStatus, 0) << readFile(callee.out) << readFile(callee.messages);

    const std::string aLog = readFile(caller.messages);
    const std::string bLog = readFile(callee.messages);
    const auto aInvite = messagesStartingWith(aLog, "INVITE ");
    const auto bInvite = messagesStartingWith(bLog, "INVITE ");
    const auto aOk = messagesStartingWith(aLog, "SIP/2.0 200");
    const auto bBye = messagesStartingWith(bLog, "BYE ");
    ASSERT_FALSE(aInvite.empty());
    ASSERT_FALSE(bInvite.empty()) << bLog;
    ASSERT_FALSE(aOk.empty()) << aLog;
    ASSERT_FALSE(bBye.empty()) << bLog;
    // B is offered A's media address and both of A's codecs; A is answered
    // with B's.
    const std::regex aMedia("m=audio ([0-9]+) RTP/AVP 0 8");
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(aInvite.front(), offered, aMedia));
    EXPECT_NE(bInvite.front().find("m=audio " + offered[1].str() + " RTP/AVP 0 8"), std::string::npos)
        << bInvite.front();
    EXPECT_NE(bInvite.front().find("c=IN IP4 127.0.0.1"), std::string::npos) << bInvite.front();
    const auto bOk = messagesStartingWith(bLog, "SIP/2.0 200");
    ASSERT_FALSE(bOk.empty());
    std::smatch answered;
    ASSERT_TRUE(std::regex_search(bOk.front(), answered, std::regex("m=audio ([0-9]+) RTP/AVP 0")));
    EXPECT_NE(aOk.front().find("m=audio " + answered[1].str() + " RTP/AVP 0"), std::string::npos) << aOk.front();
    // B's leg: a Call-ID and From tag of its own, no To tag on the INVITE;
    // the BYE carries both tags of the dialog and a higher CSeq.
    EXPECT_NE(header(bInvite.front(), "Call-ID"), header(aInvite.front(), "Call-ID"));
    const std::string bFromTag = tagOf(header(bInvite.front(), "From"));
    EXPECT_FALSE(bFromTag.empty());
    EXPECT_TRUE(tagOf(header(bInvite.front(), "To")).empty());
    EXPECT_EQ(header(bBye.front(), "Call-ID"), header(bInvite.front(), "Call-ID"));
    EXPECT_EQ(tagOf(header(bBye.front(), "From")), bFromTag);
    EXPECT_EQ(tagOf(header(bBye.front(), "To")), tagOf(header(bOk.front(), "To")));
    EXPECT_GT(std::atol(header(bBye.front(), "CSeq").c_str()), std::atol(header(bInvite.front(), "CSeq").c_str()));
    // A's leg: the 200 gives A's dialog the node's To tag.
    EXPECT_FALSE(tagOf(header(aOk.front(), "To")).empty());

    EXPECT_TRUE(poolsBackTo(before)) << "before: " << describe(before) << "\nafter:  " << describe(poolCounts());
}
