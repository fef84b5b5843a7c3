// A call survives the loss of its uagate on the partner node: two nodes on
// loopback, their daemons paired with a shared secret, Cluster on. Node 1
// runs the transport process, the engine and uagate11 (not started again
// when it ends); node 2 the transport process, uagate12, the partner of
// uagate11, and uagate21, which sets up node 2's segment. Both legs of a
// call set up through uagate11 are copied to uagate12 as they are answered;
// uagate11 is then killed. uagate12 keeps both legs and becomes the primary
// of the pair's alias; the caller's BYE, which reaches node 1's transport
// process, is handled there: the caller gets its 200, the call is released
// with the engine, the engine releases the other leg, the callee gets its
// BYE in its own dialog, and node 2's pools go back to their counts before
// the call.
#include "uagateCallFixture.h"

#include "sipShmTestEnv.h"

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>

using namespace uagatecall;

namespace
{
std::string pairContactUri(const std::string& contact)
{
    const std::size_t open = contact.find('<');
    const std::size_t close = contact.find('>', open);
    return open == std::string::npos || close == std::string::npos ? contact
                                                                    : contact.substr(open + 1, close - open - 1);
}

// The standard output of a command.
std::string pairRunCommand(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}
// Where the two nodes run: their daemons' link, their SIP addresses, the
// addresses of the partner link of uagate, the network namespace of each
// (none: this process's) and a line both node files get.
struct sPairPlace
{
    std::string daemonHost = "127.0.0.1";
    std::string sip[2] = {"127.0.0.1", "127.0.0.2"};
    std::string cluster[2] = {"127.0.0.1", "127.0.0.1"};
    std::string ns[2];
    std::string sharedLine;
};
} // namespace

class UagatePairCall : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            startPair();
        }
        s_startFailures.clear();
        for (int i = 0; i < failures.size(); ++i)
        {
            const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
            s_startFailures += std::string(r.file_name() != nullptr ? r.file_name() : "") + ":" +
                               std::to_string(r.line_number()) + ": " + r.message() + "\n";
        }
    }

    static void TearDownTestSuite()
    {
        for (pid_t* node : {&s_node2, &s_node})
            if (*node > 0)
            {
                ::kill(*node, SIGTERM);
                ::waitpid(*node, nullptr, 0);
                *node = -1;
            }
        keepNodeDir(s_dir);
        keepNodeDir(s_dir2);
        sipSetShmKeyBase(s_base2);
        sipShmTestRemoveRange();
        sipShmTestRemoveShm(1);
        uagatenode::removeOwnKeyRange();
    }

    static void writeNode(int n, const std::string& dir, uint16_t daemonPort, uint16_t linkPort, uint16_t sipPort,
                          uint32_t keyBase)
    {
        std::filesystem::create_directories(dir + "/etc");
        std::filesystem::create_directories(dir + "/data");
        std::filesystem::create_directories(dir + "/callp/lib/services");
        std::ofstream(dir + "/etc/pair.secret") << "pair-call-secret-7c21\n";
        ::chmod((dir + "/etc/pair.secret").c_str(), 0600);
        std::ofstream conf(dir + "/etc/node.conf");
        conf << "node " << n << "\n"
             << (n == 1 ? "listen" : "partner") << " " << s_place.daemonHost << ":" << daemonPort << "\n"
             << "secret-file etc/pair.secret\nshutdown-timeout 8000\n"
             << "program ttudProc" << n << " " << TRANSPORT_PROGRAM << "\nalias ttudGroup" << n << " backup ttudProc"
             << n << "\n";
        if (n == 1)
            conf << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
                 << "alias ucebk1 backup uce1 uce2@2\nalias ucerr roundrobin ucebk1\n"
                 << "program uagate11 norestart " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
                 << "alias uagate_G1 backup uagate11 uagate12@2\nalias uagate_G2 backup uagate21@2 uagate22\n";
        else
        {
            if (s_engineOnNodeTwo)
                conf << "program uce2 " << CALLCORED_PROGRAM << " -a ucebk1\n";
            // uagate21 shares node 2's segment with uagate12 and sets it up.
            conf << "program uagate12 " << UAGATE_PROGRAM << " -i 12 -a uagate_G1\n"
                 << "program uagate21 " << UAGATE_PROGRAM << " -i 21 -a uagate_G2\n"
                 << "alias uagate_G1 backup uagate11@1 uagate12\nalias uagate_G2 backup uagate21 uagate22@1\n"
                 // The engine of node 1 serves node 2's calls too.
                 << "alias ucebk1 backup uce1@1 uce2\nalias ucerr roundrobin ucebk1\n";
        }
        if (!s_place.sharedLine.empty())
            conf << s_place.sharedLine << "\n";
        char keyLine[64];
        std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", keyBase);
        std::ofstream(dir + "/etc/config") << "Vyt/Trace/UAGATE = 0xffff\n"
                                           << "Vyt/Trace/UCE = 0xffff\n"
                                           << "Quv/Sip/IpPort = " << sipPort << "\n"
                                           // Group 1's address (both nodes send
                                           // from it), group 2's beside it.
                                           << "SipAddress/1/IPv4 = " << s_place.sip[0]
                                           << "\nSipAddress/2/IPv4 = " << s_place.sip[1] << "\n"
                                           << "SipAddress/Failover = VytFalse\n"
                                           << "Quv/Main/Cluster = VytTrue\n"
                                           << "Quv/Sip/NumberOfProcessThread = 2\n"
                                           << "Quv/Sip/sip_max_calls = 200\n"
                                           << "Quv/Sip/PrivateClusterInterfaceIP1 = " << s_place.cluster[0] << "\n"
                                           << "Quv/Sip/PrivateClusterInterfaceIP2 = " << s_place.cluster[1] << "\n"
                                           << "Quv/Sip/PrivateClusterBasePort = " << linkPort << "\n"
                                           << keyLine;
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "/callp/lib/services/libmediasrv.so");
    }

    // Node n (0 or 1) started in its network namespace, when it has one.
    static pid_t startPairNode(const std::string& dir, int n)
    {
        if (s_place.ns[n].empty())
            return uagatenode::startNode(dir);
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        uagatenode::clearPlatformEnvironment();
        if (!uagatenode::createProvisioningTables(dir))
            return -1;
        const std::string path = "/run/netns/" + s_place.ns[n];
        const pid_t node = ::fork();
        if (node == 0)
        {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                ::_exit(126);
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return node;
    }

    static void startPair()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatepair1.");
        s_dir2 = vyttest::makeTempDirForProcess("uagatepair2.");
        const uint32_t base1 = uagatenode::ownKeyBase();
        ASSERT_TRUE(sipShmTestPickRange());
        s_base2 = sipGetShmKeyBase();
        ASSERT_NE(s_base2, base1);
        const uint16_t daemonPort = freePort();
        const uint16_t linkPort = vyttest::reservedPorts(4);  // the partner links take four from it
        s_port = freePort();
        ASSERT_NE(daemonPort, 0);
        ASSERT_NE(linkPort, 0);
        ASSERT_NE(s_port, 0);
        for (uint16_t& port : s_phonePort)
        {
            port = uagatenode::reservedPort();
            ASSERT_NE(port, 0);
        }
        writeNode(1, s_dir, daemonPort, linkPort, s_port, base1);
        writeNode(2, s_dir2, daemonPort, linkPort, s_port, s_base2);
        seedSubscribers();
        // Node 2 gets node 1's translation data, its phones' contacts and
        // its subscriber data.
        for (const char* db : {"/data/translation.db", "/data/registrations.db", "/data/node.db"})
            ASSERT_EQ(copyDatabase(s_dir + db, s_dir2 + db), "");

        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = startPairNode(s_dir, 0);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uce1", 60000)) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("uagate11", 60000)) << readFile(s_dir + "/log/vytnode.log");
        // The standby asks for the bulk sync once the active serves it.
        ASSERT_TRUE(waitFor(
            [] {
                return readFile(s_dir + "/log/uagate.trc").find("the partner's bulk sync requests are served") !=
                       std::string::npos;
            },
            60000))
            << readFile(s_dir + "/log/uagate.trc");
        ::setenv("QUV_HOME", s_dir2.c_str(), 1);
        s_node2 = startPairNode(s_dir2, 1);
        ASSERT_GT(s_node2, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate12", 60000))
            << readFile(s_dir2 + "/log/vytnode.log") << tail(readFile(s_dir2 + "/log/uagate.trc"));
        ASSERT_TRUE(waitFor(
            [] {
                return readFile(s_dir2 + "/log/uagate.trc").find("SIP shared memory bulk sync complete for uagate12") !=
                       std::string::npos;
            },
            60000))
            << readFile(s_dir2 + "/log/uagate.trc");
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        // The pool counts this test reads are node 2's.
        sipSetShmKeyBase(s_base2);
        int probed = -1;
        std::string probeOut;
        for (int attempt = 0; attempt < 4 && probed != 0; ++attempt)
        {
            sSipp probe = startSipp("call_probe.xml", "probe", s_phonePort[0], "", 5);
            probed = finish(probe, 20000);
            probeOut += readFile(probe.out);
        }
        ASSERT_EQ(probed, 0) << probeOut << logs();
    }

    // The active instance is killed; its node does not start it again.
    static void killActive()
    {
        const std::regex started("started uagate11 \\(pid ([0-9]+)\\)");
        const std::string log = readFile(s_dir + "/log/vytnode.log");
        std::smatch m;
        if (std::regex_search(log, m, started))
            ::kill(static_cast<pid_t>(std::atol(m[1].str().c_str())), SIGKILL);
        else
            ADD_FAILURE() << "no pid of uagate11\n" << log;
    }

    // Node 2's dump mode: the contexts in use of its store.
    static std::string nodeTwoContexts()
    {
        return pairRunCommand("VYT_NODE_DIR=" + s_dir2 + " QUV_HOME=" + s_dir2 + " " + UAGATE_PROGRAM + " -p -c");
    }

    // The Call-IDs of the list that node 2's store does not hold, a line each.
    static std::string missingOnNodeTwo(const std::vector<std::string>& callIds)
    {
        const std::string held = nodeTwoContexts();
        std::string missing;
        for (const std::string& id : callIds)
            if (held.find(id) == std::string::npos)
                missing += id + "\n";
        return missing;
    }

    // Every callee leg of the INVITEs got its BYE, in its own dialog.
    static void expectEveryCalleeReleased(const sSipp& callee, const std::vector<std::string>& bInvites)
    {
        std::set<std::string> released;
        for (const std::string& bye : messagesStartingWith(readFile(callee.messages), "BYE "))
            released.insert(header(bye, "Call-ID"));
        for (const std::string& invite : bInvites)
            EXPECT_EQ(released.count(header(invite, "Call-ID")), 1u) << header(invite, "Call-ID") << " got no BYE";
    }

    // The nodes' logs for a failure: of node 2's trace the lines about
    // requests and errors, of its other logs the tails.
    static std::string pairLogs()
    {
        std::string text = logs() + "--- node 2 vytnode.log\n" + readFile(s_dir2 + "/log/vytnode.log");
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(s_dir2 + "/log", ec))
        {
            const std::string name = e.path().filename().string();
            if (name == "vytnode.log")
                continue;
            const std::string body = readFile(e.path().string());
            if (name != "uagate.trc")
            {
                text += "--- node 2 " + name + " (tail)\n" + tail(body);
                continue;
            }
            std::istringstream lines(body);
            std::string kept;
            for (std::string l; std::getline(lines, l);)
                if (l.find("BYE") != std::string::npos || l.find("pair-") != std::string::npos ||
                    l.find("ERROR") != std::string::npos || l.find("MsgId") != std::string::npos)
                    kept += l + "\n";
            text += "--- node 2 uagate.trc (requests and errors)\n" + tail(kept);
        }
        return text;
    }

    // How node 2's instances set their store up, for a failure.
    static std::string storeSetUpLines()
    {
        std::istringstream lines(readFile(s_dir2 + "/log/uagate.trc"));
        std::string kept = "--- node 2 store set-up\n";
        for (std::string l; std::getline(lines, l);)
            if (l.find("STANDBY") != std::string::npos || l.find("ACTIVE") != std::string::npos ||
                l.find("made this process") != std::string::npos || l.find("Volatile ptrs") != std::string::npos ||
                l.find("This is Process") != std::string::npos || l.find("Segmentation") != std::string::npos)
                kept += l + "\n";
        return kept;
    }

    static inline sPairPlace s_place;
    static inline std::string s_dir2;
    static inline pid_t s_node2 = -1;
    // Node 2 runs the engine's partner (uce2) too.
    static inline bool s_engineOnNodeTwo = false;
    static inline uint32_t s_base2 = 0;
};

TEST_F(UagatePairCall, CallOutlivesItsNodeOnThePartnerAndEndsThere)
{
    const tPoolCounts before = poolCounts();
    const std::string callId = "pair-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string keys = "-key atag pairA -cid_str " + callId + " ";
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_answered.xml", "caller", s_phonePort[0], keys + "-s 2002", 30);
    ASSERT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    ASSERT_TRUE(waitFor([&] { return readFile(callee.messages).find("\nACK ") != std::string::npos; }, 20000))
        << readFile(callee.messages) << pairLogs();

    const std::string aLog = readFile(caller.messages);
    const auto aOk = messagesStartingWith(aLog, "SIP/2.0 200");
    ASSERT_FALSE(aOk.empty()) << aLog;
    const std::string bTag = tagOf(header(aOk.front(), "To"));
    const std::string target = pairContactUri(header(aOk.front(), "Contact"));
    ASSERT_FALSE(bTag.empty());

    // The answered call reached the partner: both legs.
    const auto bInvite = messagesStartingWith(readFile(callee.messages), "INVITE ");
    ASSERT_FALSE(bInvite.empty());
    const std::string bCallId = header(bInvite.front(), "Call-ID");
    ASSERT_FALSE(bCallId.empty());
    std::string held;
    EXPECT_TRUE(waitFor(
        [&] {
            held = nodeTwoContexts();
            return held.find(callId) != std::string::npos && held.find(bCallId) != std::string::npos;
        },
        20000))
        << held << pairLogs();

    killActive();
    // The partner keeps the call and takes the pair's alias over.
    ASSERT_TRUE(waitFor(
        [] {
            return readFile(s_dir + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12@2\"") !=
                   std::string::npos;
        },
        30000))
        << pairLogs();
    held = nodeTwoContexts();
    EXPECT_NE(held.find(callId), std::string::npos) << held << pairLogs();
    EXPECT_NE(held.find(bCallId), std::string::npos) << held << pairLogs();

    // The caller's BYE reaches the partner through node 1's transport; the
    // partner releases the call with the engine, which releases the other
    // leg, and node 2 lets go of both.
    sSipp bye = startSipp("bye_in_dialog.xml", "bye", s_phonePort[0],
                          keys + "-key btag '" + bTag + "' -key target '" + target + "' -s 2002", 20);
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string trace = readFile(s_dir2 + "/log/uagate.trc");
            return trace.find("Receive SIP BYE") != std::string::npos &&
                   trace.find("UCE_MSGTYPE_RELEASEACK") != std::string::npos;
        },
        20000))
        << pairLogs();
    // The partner answers the caller and ends the callee's leg through node
    // 1's transport process.
    EXPECT_EQ(finish(bye, 30000), 0) << readFile(bye.out) << readFile(bye.messages) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << readFile(callee.messages) << pairLogs();
    const std::string bLog = readFile(callee.messages);
    const auto bBye = messagesStartingWith(bLog, "BYE ");
    ASSERT_FALSE(bBye.empty()) << bLog;
    EXPECT_EQ(header(bBye.front(), "Call-ID"), bCallId);
    EXPECT_EQ(tagOf(header(bBye.front(), "From")), tagOf(header(bInvite.front(), "From")));

    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    held = nodeTwoContexts();
    EXPECT_EQ(held.find(callId), std::string::npos) << held;
    EXPECT_EQ(held.find(bCallId), std::string::npos) << held;
}

// Answered calls under load survive the loss of their uagate on the partner
// node: a burst of calls set up through uagate11, each copied to uagate12
// as it is answered; once every call is answered and held by node 2,
// uagate11 is killed. Each caller's BYE then reaches uagate12 through node
// 1's transport process: every caller gets its 200, every callee its BYE in
// its own dialog, and node 2's pools go back to their counts. (Calls still
// being set up at the kill are not copied to the partner, so they are not
// part of this burst.)
class UagatePairCallLoad : public UagatePairCall
{
};

TEST_F(UagatePairCallLoad, AnsweredCallsOutliveTheirNodeAndEndThere)
{
    constexpr int kCalls = 30;
    const tPoolCounts before = poolCounts();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kCalls), 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    // Calls of 12 s, 15 a second: every call is answered two seconds into
    // the burst, and the first BYE comes some ten seconds after the kill.
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0],
                             "-s 2002 -d 12000 -r 15 -m " + std::to_string(kCalls), 90);
    std::vector<std::string> aOk, bInvites;
    ASSERT_TRUE(waitFor(
        [&] {
            aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
            return aOk.size() >= static_cast<std::size_t>(kCalls);
        },
        30000))
        << aOk.size() << " answered\n" << readFile(caller.out) << pairLogs();
    bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ");
    ASSERT_EQ(bInvites.size(), static_cast<std::size_t>(kCalls)) << readFile(callee.messages);
    std::vector<std::string> callIds;
    for (const std::string& ok : aOk)
        callIds.push_back(header(ok, "Call-ID"));
    for (const std::string& invite : bInvites)
        callIds.push_back(header(invite, "Call-ID"));

    // Both legs of every call reached the partner.
    std::string missing;
    EXPECT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 20000))
        << "not on node 2:\n" << missing << pairLogs();

    killActive();
    ASSERT_TRUE(waitFor(
        [] {
            return readFile(s_dir + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12@2\"") !=
                   std::string::npos;
        },
        30000))
        << pairLogs();

    // Every caller's BYE is answered, every callee gets its BYE.
    EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);
    EXPECT_EQ(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").size(),
              static_cast<std::size_t>(2 * kCalls));

    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    const std::string held = nodeTwoContexts();
    for (const std::string& id : callIds)
        EXPECT_EQ(held.find(id), std::string::npos) << id << " still on node 2";
}

// Node 2's daemon is stopped and started again while answered calls are up:
// its programs start again beside node 2's segment, which still holds the
// copies the ended processes made (uagate21, the segment's owner, makes
// every object in use its own at its start), and the partner sends every
// call again. Whichever of the two instances attaches first, each keeps
// the objects of the other as that one's process made them. The standby
// reads what it finds without a fault: it stays up (started once), holds
// the calls again, and the calls end normally.
class UagatePairCallPartnerRestart : public UagatePairCall
{
};

TEST_F(UagatePairCallPartnerRestart, TheStandbyStaysUpWhenItsNodeRestartsWithCallsUp)
{
    constexpr int kCalls = 50;
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kCalls), 180);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    // Calls of 40 s, 25 a second: all answered two seconds into the burst.
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0],
                             "-s 2002 -d 40000 -r 25 -m " + std::to_string(kCalls), 150);
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor(
        [&] {
            aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
            return aOk.size() >= static_cast<std::size_t>(kCalls);
        },
        30000))
        << aOk.size() << " answered\n" << readFile(caller.out) << pairLogs();
    std::vector<std::string> callIds;
    for (const std::string& ok : aOk)
        callIds.push_back(header(ok, "Call-ID"));
    std::string missing;
    ASSERT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 30000))
        << "not on node 2:\n" << missing << pairLogs();

    // Node 2's daemon stops its programs and is started again.
    ::kill(s_node2, SIGTERM);
    ::waitpid(s_node2, nullptr, 0);
    const std::size_t logBefore = readFile(s_dir2 + "/log/vytnode.log").size();
    ::setenv("QUV_HOME", s_dir2.c_str(), 1);
    s_node2 = startPairNode(s_dir2, 1);
    ::setenv("QUV_HOME", s_dir.c_str(), 1);
    ASSERT_GT(s_node2, 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate12", 60000)) << pairLogs();
    EXPECT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 60000))
        << "not on node 2 again:\n" << missing << pairLogs();

    // The calls end normally; the standby was started once and never again.
    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    const std::string log = readFile(s_dir2 + "/log/vytnode.log").substr(logBefore);
    std::size_t starts = 0;
    for (std::size_t at = log.find("started uagate12 "); at != std::string::npos;
         at = log.find("started uagate12 ", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << log;
    EXPECT_EQ(log.find("signal"), std::string::npos) << log << storeSetUpLines();
}

// Node 1 is lost whole (its daemon and every program it started killed at
// once) while answered calls are up. Node 2 runs the partner of every
// program of node 1: the engine's (uce2) too. Its members take every role,
// the transport of node 2 serves the pair's shared SIP address, and the
// copies of the answered calls carry them to their end: every caller's BYE
// is answered, every callee gets its BYE in its own dialog. New calls are
// then set up and ended on node 2 (its instance of the group speaks from
// the address that moved to it, so the answers reach it), and node 2's
// pools go back to their counts.
class UagatePairNodeLoss : public UagatePairCall
{
protected:
    static void SetUpTestSuite()
    {
        s_engineOnNodeTwo = true;
        UagatePairCall::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        UagatePairCall::TearDownTestSuite();
        s_engineOnNodeTwo = false;
    }

    // Whether the process has ended and let go of its sockets: gone, or a
    // zombie whose threads have all ended. (The first thread of a killed
    // process can be a zombie while the others still end and hold the
    // files they share, its listening sockets among them.)
    static bool ended(pid_t pid)
    {
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string stat = readFile(proc + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return true;
        if (stat.compare(close + 1, 3, " Z ") != 0)
            return false;
        std::error_code ec;
        int threads = 0;
        for (auto it = std::filesystem::directory_iterator(proc + "/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++threads;
        return threads <= 1;
    }

    // Whether a UDP socket, or a listening TCP one, holds the SIP port on the
    // address (as the kernel's tables write it: 127.0.0.1 is "0100007F").
    static bool sipPortHeldOn(const char* hexAddress)
    {
        char wanted[24];
        std::snprintf(wanted, sizeof wanted, "%s:%04X", hexAddress, s_port);
        return uagatenode::socketInTables({"/proc/net/udp"}, wanted) ||
               uagatenode::socketInTables({"/proc/net/tcp"}, wanted, true);
    }

    // Node 1's programs and its daemon, all killed. Both nodes share the
    // loopback addresses here: the daemon goes last, once its programs have
    // let go of their sockets, so that the partner's link sees the node end
    // after the ports it served are free (two machines share no ports).
    static void killNodeOne()
    {
        const std::string log = readFile(s_dir + "/log/vytnode.log");
        const std::regex started("started [A-Za-z0-9_]+ \\(pid ([0-9]+)\\)");
        std::vector<pid_t> pids;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
            pids.push_back(static_cast<pid_t>(std::atol((*it)[1].str().c_str())));
        ASSERT_GT(s_node, 0);
        ::kill(s_node, SIGSTOP);  // no restarts while its programs go
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(waitFor([&] { return std::all_of(pids.begin(), pids.end(), ended); }, 30000));
        if (s_place.ns[0].empty())
        {
            EXPECT_TRUE(waitFor([] { return !sipPortHeldOn("0100007F"); }, 30000)) << "node 1's SIP port is still held";
        }
        ::kill(s_node, SIGKILL);
        ::waitpid(s_node, nullptr, 0);
        s_node = -1;
        // On a link of their own its side stops answering, as a lost
        // machine does.
        if (!s_place.ns[0].empty())
            pairRunCommand("ip -n " + s_place.ns[0] + " link set eth0 down");
    }

    static void answeredCallsEndOnTheSurvivingNode();
};

// On loopback both nodes share the host's ports: node 1's daemon is killed
// once its programs have let go of node 1's SIP port (see killNodeOne).
TEST_F(UagatePairNodeLoss, AnsweredCallsEndOnTheSurvivingNode)
{
    answeredCallsEndOnTheSurvivingNode();
}

void UagatePairNodeLoss::answeredCallsEndOnTheSurvivingNode()
{
    constexpr int kCalls = 10;
    const tPoolCounts before = poolCounts();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kCalls), 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    // Calls of 20 s, 10 a second: every call is answered a second or two
    // into the burst, the first BYE comes well after the kill.
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0],
                             "-s 2002 -d 20000 -r 10 -m " + std::to_string(kCalls), 100);
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor(
        [&] {
            aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
            return aOk.size() >= static_cast<std::size_t>(kCalls);
        },
        30000))
        << aOk.size() << " answered\n" << readFile(caller.out) << pairLogs();
    const auto bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ");
    ASSERT_EQ(bInvites.size(), static_cast<std::size_t>(kCalls)) << readFile(callee.messages);
    std::vector<std::string> callIds;
    for (const std::string& ok : aOk)
        callIds.push_back(header(ok, "Call-ID"));
    for (const std::string& invite : bInvites)
        callIds.push_back(header(invite, "Call-ID"));
    std::string missing;
    ASSERT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 20000))
        << "not on node 2:\n" << missing << pairLogs();

    killNodeOne();
    ASSERT_TRUE(waitFor(
        [] {
            return readFile(s_dir2 + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12\"") !=
                   std::string::npos;
        },
        30000))
        << pairLogs();

    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);

    // New calls are set up and ended on the surviving node.
    constexpr int kNewCalls = 5;
    sSipp newCallee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kNewCalls), 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(newCallee.out);
    sSipp newCaller = startSipp("call_uac.xml", "caller", s_phonePort[0],
                                "-s 2002 -d 500 -r 5 -m " + std::to_string(kNewCalls), 60);
    EXPECT_EQ(finish(newCaller, 90000), 0) << readFile(newCaller.out) << readFile(newCaller.messages) << pairLogs();
    EXPECT_EQ(finish(newCallee, 30000), 0) << readFile(newCallee.out) << pairLogs();
    for (const std::string& ok : messagesStartingWith(readFile(newCaller.messages), "SIP/2.0 200"))
        callIds.push_back(header(ok, "Call-ID"));

    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    const std::string held = nodeTwoContexts();
    for (const std::string& id : callIds)
        EXPECT_EQ(held.find(id), std::string::npos) << id << " still on node 2";
}

// A call caught by the loss of node 1 after its callee answered but before
// the caller got the answer: node 1's engine is held (stopped) while the
// callee's 200 reaches node 1, so the answer goes no further; node 2 holds
// the copy of the callee's answered leg. Node 1 is then lost. Node 2 ends
// the half-answered call: the callee gets a BYE in its dialog, and node 2
// keeps nothing of the call.
// Disabled until node 2 ends such calls: its copy of the callee's leg is a
// completed (stable) call and the caller's leg was never copied, so only the
// long-call audit (a day by default) would release it; the engine's copy
// still waits for the answer.
TEST_F(UagatePairNodeLoss, DISABLED_AHalfAnsweredCallIsEndedOnTheSurvivingNode)
{
    const tPoolCounts before = poolCounts();
    sSipp callee = startSipp("call_uas_answer_slow.xml", "callee", s_phonePort[1], "-m 1", 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0], "-s 2002 -d 1000 -m 1", 100);
    std::vector<std::string> bInvites;
    ASSERT_TRUE(waitFor(
        [&] { return !(bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ")).empty(); }, 30000))
        << readFile(caller.out) << pairLogs();
    // Node 1's engine, held before the callee answers (3 s after its 180).
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("started uce1 \\(pid ([0-9]+)\\)"))) << log;
    const pid_t engine = static_cast<pid_t>(std::atol(m[1].str().c_str()));
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    ASSERT_TRUE(waitFor(
        [&] { return !messagesStartingWith(readFile(callee.messages), "SIP/2.0 200").empty(); }, 30000))
        << readFile(callee.messages);
    const std::string bCallId = header(bInvites.front(), "Call-ID");
    std::string missing;
    ASSERT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo({bCallId})).empty(); }, 20000))
        << "not on node 2:\n" << missing << pairLogs();
    EXPECT_TRUE(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").empty())
        << "the caller was answered: the call is not half-answered";

    killNodeOne();
    ASSERT_TRUE(waitFor(
        [] {
            return readFile(s_dir2 + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12\"") !=
                   std::string::npos;
        },
        30000))
        << pairLogs();

    EXPECT_EQ(finish(callee, 90000), 0) << readFile(callee.out) << readFile(callee.messages) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);
    finish(caller, 30000);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_EQ(nodeTwoContexts().find(bCallId), std::string::npos) << bCallId << " still on node 2";
}

// The same on a network of its own: each node in a network namespace of its
// own, the phones in a third one that holds the bridge between them. The
// pair's SIP address (10.78.0.10) is node 1's at the start; node 2's daemon
// takes it over on the loss of node 1 (whose side of the link goes down)
// and announces it, and the phones' BYEs reach node 2 there. Where network
// namespaces cannot be made, the test says so and skips.
class UagatePairNodeLossOnALink : public UagatePairNodeLoss
{
protected:
    static void SetUpTestSuite()
    {
        const std::string tag = std::to_string(::getpid());
        s_names = {"swpA" + tag, "swpB" + tag, "swpP" + tag};
        s_noNamespaces = makeNetwork();
        if (!s_noNamespaces.empty())
            return;
        s_place.daemonHost = "10.78.0.1";
        s_place.sip[0] = "10.78.0.10";
        s_place.sip[1] = "10.78.0.20";
        s_place.cluster[0] = "10.78.0.1";
        s_place.cluster[1] = "10.78.0.2";
        s_place.ns[0] = s_names[0];
        s_place.ns[1] = s_names[1];
        s_place.sharedLine = "shared-address 10.78.0.10/24 eth0";
        for (std::string& host : s_phoneHost)
            host = "10.78.0.100";
        s_nodeHost = "10.78.0.10";
        UagatePairNodeLoss::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        if (s_noNamespaces.empty())
            UagatePairNodeLoss::TearDownTestSuite();
        if (s_ownNamespace >= 0)
        {
            ::setns(s_ownNamespace, CLONE_NEWNET);
            ::close(s_ownNamespace);
            s_ownNamespace = -1;
        }
        for (const std::string& name : s_names)
            pairRunCommand("ip netns del " + name);
        s_place = sPairPlace{};
        for (std::string& host : s_phoneHost)
            host = "127.0.0.1";
        s_nodeHost = "127.0.0.1";
    }

    void SetUp() override
    {
        if (!s_noNamespaces.empty())
            GTEST_SKIP() << s_noNamespaces;
        UagatePairNodeLoss::SetUp();
    }

    // The three namespaces, the bridge and the links; this thread (and what
    // it starts) then runs in the phones' namespace. Why it cannot be had,
    // or empty.
    static std::string makeNetwork()
    {
        const std::string& a = s_names[0];
        const std::string& b = s_names[1];
        const std::string& p = s_names[2];
        const std::vector<std::string> commands = {
            "ip netns add " + a, "ip netns add " + b, "ip netns add " + p,
            "ip -n " + p + " link set lo up", "ip -n " + p + " link add br0 type bridge",
            "ip -n " + p + " link set br0 up", "ip -n " + p + " addr add 10.78.0.100/24 dev br0",
            "ip -n " + p + " link add pA type veth peer name eth0 netns " + a,
            "ip -n " + p + " link add pB type veth peer name eth0 netns " + b,
            "ip -n " + p + " link set pA master br0 up", "ip -n " + p + " link set pB master br0 up",
            "ip -n " + a + " link set lo up", "ip -n " + a + " link set eth0 up",
            "ip -n " + a + " addr add 10.78.0.1/24 dev eth0", "ip -n " + b + " link set lo up",
            "ip -n " + b + " link set eth0 up", "ip -n " + b + " addr add 10.78.0.2/24 dev eth0",
            "ip -n " + b + " addr add 10.78.0.20/24 dev eth0"};
        for (const std::string& c : commands)
            if (std::system((c + " >/dev/null 2>&1").c_str()) != 0)
                return "network namespaces cannot be made here (\"" + c + "\" failed; root or CAP_NET_ADMIN is "
                       "needed): the loss of a node on a link of its own is not tried";
        s_ownNamespace = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int phones = ::open(("/run/netns/" + p).c_str(), O_RDONLY | O_CLOEXEC);
        const bool entered = s_ownNamespace >= 0 && phones >= 0 && ::setns(phones, CLONE_NEWNET) == 0;
        if (phones >= 0)
            ::close(phones);
        return entered ? "" : std::string("the phones' namespace cannot be entered: ") + std::strerror(errno);
    }

    static inline std::vector<std::string> s_names;
    static inline std::string s_noNamespaces;
    static inline int s_ownNamespace = -1;
};

TEST_F(UagatePairNodeLossOnALink, AnsweredCallsEndOnTheNodeThatTookTheAddressOver)
{
    answeredCallsEndOnTheSurvivingNode();
    EXPECT_NE(readFile(s_dir2 + "/log/vytnode.log").find("shared address 10.78.0.10/24 on eth0 taken (pair link down)"),
              std::string::npos)
        << readFile(s_dir2 + "/log/vytnode.log");
}
