// Shared by the wire tests of calls that outlive their uagate on the
// partner node: two nodes on loopback, their daemons paired with a shared
// secret, Cluster on. Node 1 runs the transport process, the engine and
// uagate11 (not started again when it ends); node 2 the transport process,
// uagate12, the partner of uagate11, and uagate21, which sets up node 2's
// segment. The pool counts the tests read are node 2's.
#pragma once

#include "uagateCallFixture.h"

#include "sipShmTestEnv.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>

namespace uagatecall
{
inline std::string pairContactUri(const std::string& contact)
{
    const std::size_t open = contact.find('<');
    const std::size_t close = contact.find('>', open);
    return open == std::string::npos || close == std::string::npos ? contact
                                                                    : contact.substr(open + 1, close - open - 1);
}

// The standard output of a command.
inline std::string pairRunCommand(const std::string& command)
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
        // Node 2's range, whatever index made its objects, the claim last:
        // once the claim is gone the range may be another test process's.
        sipSetShmKeyBase(s_base2);
        sipShmTestRemoveRange();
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
             << "secret-file etc/pair.secret\nshutdown-timeout 8000\n" << (s_testClock ? "test-clock\n" : "")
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
            const std::string standby = std::string("program uagate12 ") + UAGATE_PROGRAM + " -i 12 -a uagate_G1\n";
            const std::string owner = std::string("program uagate21 ") + UAGATE_PROGRAM + " -i 21 -a uagate_G2\n";
            conf << (s_ownerFirstOnNodeTwo ? owner + standby : standby + owner)
                 << "alias uagate_G1 backup uagate11@1 uagate12\nalias uagate_G2 backup uagate21 uagate22@1\n"
                 // The engine of node 1 serves node 2's calls too.
                 << "alias ucebk1 backup uce1@1 uce2\nalias ucerr roundrobin ucebk1\n";
        }
        if (!s_place.sharedLine.empty())
            conf << s_place.sharedLine << "\n";
        if (s_nodeLines)
            conf << s_nodeLines(n);
        char keyLine[64];
        std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", keyBase);
        std::ofstream(dir + "/etc/config") << "Vyt/Trace/SIP = " << s_traceMask << "\n"
                                           << "Vyt/Trace/UCE = "
                                           << (s_engineTraceMask.empty() ? s_traceMask : s_engineTraceMask) << "\n"
                                           << "Quv/Sip/IpPort = " << sipPort << "\n"
                                           // Group 1's address (both nodes send
                                           // from it), group 2's beside it.
                                           << "SipAddress/1/IPv4 = " << s_place.sip[0]
                                           << "\nSipAddress/2/IPv4 = " << s_place.sip[1] << "\n"
                                           << "SipAddress/Failover = VytFalse\n"
                                           << "Quv/Main/Cluster = VytTrue\n"
                                           << "Quv/Sip/NumberOfProcessThread = 2\n"
                                           << "Quv/Sip/sip_max_calls = " << s_maxCalls << "\n" << uagatenode::storeSizes()
                                           << "Quv/Sip/PrivateClusterInterfaceIP1 = " << s_place.cluster[0] << "\n"
                                           << "Quv/Sip/PrivateClusterInterfaceIP2 = " << s_place.cluster[1] << "\n"
                                           << "Quv/Sip/PrivateClusterBasePort = " << linkPort << "\n"
                                           << keyLine << s_extraConfig;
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
        const pid_t self = ::getpid();
        std::vector<std::string> env = s_nodeEnv[n];
        const pid_t node = ::fork();
        if (node == 0)
        {
            if (!uagatenode::stopNodeWithTestProcess(self))
                ::_exit(126);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                ::_exit(126);
            for (std::string& e : env)
                ::putenv(e.data());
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

        if (s_beforeNodeStart)
        {
            s_beforeNodeStart(0);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = startPairNode(s_dir, 0);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uce1", 60000)) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("uagate11", 60000)) << readFile(s_dir + "/log/vytnode.log");
        // The standby asks for the bulk sync once the active serves it.
        ASSERT_TRUE(waitFor(
            [] {
                return uagateTraces(s_dir).find("the partner's bulk sync requests are served") !=
                       std::string::npos;
            },
            60000))
            << uagateTraces(s_dir);
        if (s_beforeNodeStart)
        {
            s_beforeNodeStart(1);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        ::setenv("QUV_HOME", s_dir2.c_str(), 1);
        s_node2 = startPairNode(s_dir2, 1);
        ASSERT_GT(s_node2, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate12", 60000))
            << readFile(s_dir2 + "/log/vytnode.log") << tail(uagateTraces(s_dir2));
        ASSERT_TRUE(waitFor(
            [] {
                return uagateTraces(s_dir2).find("SIP shared memory bulk sync complete for uagate12") !=
                       std::string::npos;
            },
            60000))
            << uagateTraces(s_dir2);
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

    // Waits (bounded) until node 1's daemon made uagate12 the primary of
    // the pair's alias (after the active instance was killed).
    static bool partnerIsPrimary()
    {
        return waitFor(
            [] {
                return readFile(s_dir + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12@2\"") !=
                       std::string::npos;
            },
            30000);
    }

    // Node 2's dump mode with the option: "-c" the contexts in use of its
    // store, "-d" the dialogs.
    static std::string nodeTwoDump(const char* option)
    {
        return pairRunCommand("VYT_NODE_DIR=" + s_dir2 + " QUV_HOME=" + s_dir2 + " " + UAGATE_PROGRAM + " -p " +
                              option);
    }

    static std::string nodeTwoContexts() { return nodeTwoDump("-c"); }

    // The dump mode of node n (1 or 2) with the option.
    static std::string nodeDump(int n, const char* option)
    {
        const std::string& dir = n == 1 ? s_dir : s_dir2;
        return pairRunCommand("VYT_NODE_DIR=" + dir + " QUV_HOME=" + dir + " " + UAGATE_PROGRAM + " -p " + option);
    }

    // The pool counts of node n (1 or 2); the reader goes back to node 2's
    // segment after.
    static tPoolCounts nodePools(int n)
    {
        if (n == 2)
            return poolCounts();
        sipSetShmKeyBase(uagatenode::ownKeyBase());
        const tPoolCounts counts = poolCounts();
        sipSetShmKeyBase(s_base2);
        return counts;
    }

    // The pools of a call (kCallPools and the UPDATE handlers) whose count
    // differs between the two, as "name=now (before n)" each; "" when none.
    // The call pools (and UPDATE handlers) whose count differs from before,
    // or with `grownOnly` those that hold more than before: what a scenario
    // left behind. An element in use at the first count (a probe's
    // transaction or dialog still ending) may be gone by the second; that is
    // no leak.
    static std::string callPoolsDiffering(const tPoolCounts& before, const tPoolCounts& now, bool grownOnly)
    {
        const auto differs = [grownOnly](int was, int is) { return grownOnly ? is > was : is != was; };
        std::string text;
        for (const t_dynShmEnum type : kCallPools)
            if (differs(before[type], now[type]))
                text += std::string(dynShmStr[type]) + "=" + std::to_string(now[type]) + " (before " +
                        std::to_string(before[type]) + ") ";
        constexpr int handlers = DYN_SHM_NUM_FREE_LIST_TYPES;
        if (differs(before[handlers], now[handlers]))
            text += "UPDATE handlers=" + std::to_string(now[handlers]) + " (before " +
                    std::to_string(before[handlers]) + ") ";
        return text;
    }
    static std::string callPoolsChanged(const tPoolCounts& before, const tPoolCounts& now)
    {
        return callPoolsDiffering(before, now, false);
    }
    static std::string callPoolsGrown(const tPoolCounts& before, const tPoolCounts& now)
    {
        return callPoolsDiffering(before, now, true);
    }

    // The engine's stored calls in node n's context store, read by a child
    // process (the store a process opens first stays its store).
    static int storedCallsOnNode(int n)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::setenv("VYT_NODE_DIR", (n == 1 ? s_dir : s_dir2).c_str(), 1);
            ::unsetenv("VYT_RUN_DIR");
            ::setenv("VYT_NODE_ID", n == 1 ? "1" : "2", 1);
            const int stored = storedCalls();
            const ssize_t w = ::write(fds[1], &stored, sizeof stored);
            ::_exit(w == sizeof stored ? 0 : 1);
        }
        ::close(fds[1]);
        int stored = -1;
        if (child < 0 || ::read(fds[0], &stored, sizeof stored) != sizeof stored)
            stored = -1;
        ::close(fds[0]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return stored;
    }

    // The engine's record of the call named by its context (32 hex digits,
    // as the traces write it) in node n's context store, read by a child
    // process; empty when the store holds none.
    static std::string engineRecordOnNode(int n, const std::string& hexName)
    {
        unsigned char name[16] = {};
        for (std::size_t i = 0; i < sizeof name && 2 * i + 1 < hexName.size(); ++i)
            name[i] = static_cast<unsigned char>(std::stoi(hexName.substr(2 * i, 2), nullptr, 16));
        int fds[2];
        if (::pipe(fds) != 0)
            return "";
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(fds[0]);
            ::setenv("VYT_NODE_DIR", (n == 1 ? s_dir : s_dir2).c_str(), 1);
            ::unsetenv("VYT_RUN_DIR");
            ::setenv("VYT_NODE_ID", n == 1 ? "1" : "2", 1);
            void* data = nullptr;
            int length = 0;
            std::string record;
            if (VytCtxGetContext(name, sizeof name, UCE_CONTEXT_TYPE_CALL, &length, &data) == 0 && data != nullptr)
                record.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
            std::free(data);
            const bool written =
                ::write(fds[1], record.data(), record.size()) == static_cast<ssize_t>(record.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        std::string record;
        char buf[4096];
        for (ssize_t got; child > 0 && (got = ::read(fds[0], buf, sizeof buf)) > 0;)
            record.append(buf, static_cast<std::size_t>(got));
        ::close(fds[0]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return record;
    }

    // Node 2's daemon stops its programs (SIGTERM) and is started again;
    // true once uagate12 has started and finished its bulk sync from its
    // partner again. A start whose bulk sync fell back to no sync (the
    // partner's side of the link not back in time on a loaded machine: the
    // instance then starts without the partner's calls, as it must) is
    // restarted once more, at most twice; s_restartLines keeps node 2's link
    // and sync lines of each start for a failure's message.
    static bool restartNodeTwo()
    {
        s_restartLines.clear();
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            const std::size_t traced = uagateTraces(s_dir2).size();
            ::kill(s_node2, SIGTERM);
            ::waitpid(s_node2, nullptr, 0);
            ::setenv("QUV_HOME", s_dir2.c_str(), 1);
            s_node2 = startPairNode(s_dir2, 1);
            ::setenv("QUV_HOME", s_dir.c_str(), 1);
            const bool ready = s_node2 > 0 && uagatenode::waitReady("uagate12", 60000);
            bool fellBack = false;
            const bool synced = ready && waitFor(
                                             [&] {
                                                 const std::string text = uagateTraces(s_dir2);
                                                 fellBack = text.find("changing sync state to noSync", traced) !=
                                                                std::string::npos ||
                                                            text.find("still no client connection", traced) !=
                                                                std::string::npos;
                                                 return fellBack ||
                                                        text.find("SIP shared memory bulk sync complete for uagate12",
                                                                  traced) != std::string::npos;
                                             },
                                             60000) &&
                                !fellBack;
            const std::string text = uagateTraces(s_dir2);
            s_restartLines += "--- node 2 start " + std::to_string(attempt) + ": link and sync lines\n" +
                              syncLines(text.substr(std::min(traced, text.size())));
            if (synced)
                return true;
            if (!fellBack)
                return false;
        }
        return false;
    }

    // The partner link's and bulk sync's lines of a trace.
    static std::string syncLines(const std::string& text)
    {
        std::istringstream lines(text);
        std::string kept;
        for (std::string l; std::getline(lines, l);)
            if (l.find("sipInterNodeComm.cpp") != std::string::npos || l.find("sipBulkSync.cpp") != std::string::npos ||
                l.find("This is Process") != std::string::npos)
                kept += l + "\n";
        return tail(kept);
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

    // The Call-IDs of the list whose context in node 2's store has no
    // application linked (or that node 2 does not hold), a line each.
    static std::string unlinkedOnNodeTwo(const std::vector<std::string>& callIds)
    {
        const std::string held = nodeTwoContexts();
        std::string unlinked;
        for (const std::string& id : callIds)
        {
            const std::size_t at = held.find("Call ID  = " + id + "\n");
            const std::size_t next = at == std::string::npos ? at : held.find("Call ID  = ", at + 1);
            // The dump names a linked application by its pool element, or
            // by its reference when it does not find it in a pool.
            const std::size_t pointer = at == std::string::npos ? at : held.find("Application pointer is", at);
            const std::size_t reference = at == std::string::npos ? at : held.find("Application reference is", at);
            const std::size_t appl = std::min(pointer, reference);
            if (appl == std::string::npos || appl > next)
                unlinked += id + "\n";
        }
        return unlinked;
    }

    // The text in parentheses of the line `mark` of the dump's entry for the
    // Call-ID (its line `idLine` + the Call-ID), the mark before the Call-ID's
    // line or behind it; empty when the dump holds no such entry.
    static std::string dumpedState(const std::string& dump, const std::string& idLine, const std::string& callId,
                                   const std::string& mark, bool markFirst)
    {
        const std::size_t at = dump.find(idLine + callId + "\n");
        if (at == std::string::npos)
            return "";
        const std::size_t state = markFirst ? dump.rfind(mark, at) : dump.find(mark, at);
        if (state == std::string::npos)
            return "";
        const std::size_t open = dump.find('(', state);
        const std::size_t close = dump.find(")\n", open);
        if (open == std::string::npos || close == std::string::npos || (markFirst && close > at))
            return "";
        std::string text = dump.substr(open + 1, close - open - 1);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The call state of the context node 2's store holds for the Call-ID,
    // as the dump mode writes it ("Completed", "Call-Proceeding", ...); empty
    // when node 2 holds none.
    static std::string nodeTwoCallState(const std::string& callId)
    {
        return dumpedState(nodeTwoContexts(), "Call ID  = ", callId, "Current Call State = ", true);
    }

    // The state of the dialog node 2's store holds for the Call-ID
    // ("CONFIRMED", ...); empty when node 2 holds none.
    static std::string nodeTwoDialogState(const std::string& callId)
    {
        return dumpedState(nodeTwoDump("-d"), "Call ID = ", callId, "Dialog State = ", false);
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

    // One phone's sipp run of a call: its scenario, its options and how long
    // sipp may run (seconds).
    struct sPhoneRun
    {
        const char* scenario;
        std::string options;
        int seconds;
    };
    // The opening of a call: the callee (2002's port) started and
    // listening, then the caller (2001's port, its sipp named callerName).
    // A callee that does not listen is a fatal failure, and no caller is
    // started (check with ASSERT_NO_FATAL_FAILURE).
    static void startCall(sSipp& callee, const sPhoneRun& calleeRun, sSipp& caller, const sPhoneRun& callerRun,
                          const char* callerName = "caller")
    {
        callee = startSipp(calleeRun.scenario, "callee", s_phonePort[1], calleeRun.options, calleeRun.seconds);
        ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        caller = startSipp(callerRun.scenario, callerName, s_phonePort[0], callerRun.options, callerRun.seconds);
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
            if (name.compare(0, 6, "uagate") != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".trc") != 0)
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
            text += "--- node 2 " + name + " (requests and errors)\n" + tail(kept);
        }
        return text;
    }

    // How node 2's instances set their store up, for a failure.
    static std::string storeSetUpLines()
    {
        std::istringstream lines(uagateTraces(s_dir2));
        std::string kept = "--- node 2 store set-up\n";
        for (std::string l; std::getline(lines, l);)
            if (l.find("STANDBY") != std::string::npos || l.find("ACTIVE") != std::string::npos ||
                l.find("made this process") != std::string::npos || l.find("Volatile ptrs") != std::string::npos ||
                l.find("This is Process") != std::string::npos || l.find("Segmentation") != std::string::npos)
                kept += l + "\n";
        return kept;
    }

    static inline sPairPlace s_place;
    // Further lines of node n's file (1 or 2), the environment of node n's
    // daemon in its namespace (0 or 1: node 1 or 2), and a step before node
    // n (0 or 1) starts.
    static inline std::function<std::string(int)> s_nodeLines;
    static inline std::vector<std::string> s_nodeEnv[2];
    static inline std::function<void(int)> s_beforeNodeStart;
    static inline std::string s_dir2;
    static inline pid_t s_node2 = -1;
    static inline std::string s_restartLines;
    // Node 2 runs the engine's partner (uce2) too.
    static inline bool s_engineOnNodeTwo = false;
    // Node 2's daemon starts uagate21, the owner of its segment, before
    // uagate12: at a start of the node, uagate12 then attaches beside its
    // running sibling.
    static inline bool s_ownerFirstOnNodeTwo = false;
    // The calls a node is sized for, and lines both nodes' settings get.
    static inline int s_maxCalls = 200;
    static inline std::string s_extraConfig;
    // The trace flags of uagate and the engine (the start waits on lines
    // of the information level).
    static inline std::string s_traceMask = "0xffff";
    // The engine's trace flags, when other than s_traceMask.
    static inline std::string s_engineTraceMask;
    static inline uint32_t s_base2 = 0;
    // Both nodes run on a moved clock of their own ("test-clock").
    static inline bool s_testClock = false;

#ifdef VYT_CLOCK_PROGRAM
    // Moves node 1's clock (a pair started with s_testClock).
    static bool advanceNodeOneClock(int seconds)
    {
        const std::string cmd = "VYT_NODE_DIR=" + s_dir + " " + VYT_CLOCK_PROGRAM + " advance " +
                                std::to_string(seconds) + " > " + s_dir + "/vytclock.out 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // Moves node 2's clock (a pair started with s_testClock).
    static bool advanceNodeTwoClock(int seconds)
    {
        const std::string cmd = "VYT_NODE_DIR=" + s_dir2 + " " + VYT_CLOCK_PROGRAM + " advance " +
                                std::to_string(seconds) + " > " + s_dir2 + "/vytclock.out 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
#endif
};
} // namespace uagatecall
