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
#include "DbPairNodeNet.h"
#include "XlaSeed.h"
#include "uagatePairCallFixture.h"

#include <libpq-fe.h>

#include <atomic>
#include <thread>

using namespace uagatecall;

TEST_F(UagatePairCall, CallOutlivesItsNodeOnThePartnerAndEndsThere)
{
    const tPoolCounts before = poolCounts();
    const std::string callId = "pair-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string keys = "-key atag pairA -cid_str " + callId + " ";
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "", 120}, caller,
                                      {"call_uac_answered.xml", keys + "-s 2002", 30}));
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
    ASSERT_TRUE(partnerIsPrimary()) << pairLogs();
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
            const std::string trace = uagateTraces(s_dir2);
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

// The pair shares its addresses (the fail-over flag at its default, on):
// node 2's standby instance uagate12, which serves group 1, registers group
// 1's address at node 1's transport, named with its node (node 2's node
// file names no transport of node 1's), starts once and stays up, and the
// pair carries a call.
class UagatePairSharedAddresses : public UagatePairCall
{
protected:
    static void SetUpTestSuite()
    {
        // The listening points registered are the common library's lines,
        // under the process's facility SIP (its flags on in every test).
        s_extraConfig = "SipAddress/Failover = VytTrue\n";
        UagatePairCall::SetUpTestSuite();
        s_extraConfig.clear();
    }
};

TEST_F(UagatePairSharedAddresses, TheStandbyOnNodeTwoRegistersAtNodeOnesTransportAndStaysUp)
{
    const std::string trace = uagateTraces(s_dir2);
    EXPECT_NE(trace.find("ip=" + s_place.sip[0] + ", port=" + std::to_string(s_port) +
                         ", udp/tcp/tls=0, ssl:none/normal/auth=0 on ttudGroup1@1"),
              std::string::npos)
        << tail(trace);
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(
        startCall(callee, {"call_uas.xml", "", 60}, caller, {"call_uac.xml", "-s 2002", 30}));
    EXPECT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    EXPECT_EQ(finish(callee, 45000), 0) << readFile(callee.out) << readFile(callee.messages);
    const std::string node2 = readFile(s_dir2 + "/log/vytnode.log");
    std::size_t starts = 0;
    for (std::size_t at = node2.find("started uagate12 "); at != std::string::npos;
         at = node2.find("started uagate12 ", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << node2;
    EXPECT_EQ(readFile(s_dir2 + "/log/operator.log").find("Failed to register with TTUD Dispatcher"), std::string::npos)
        << readFile(s_dir2 + "/log/operator.log");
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
    // 15 calls a second: every call is answered two seconds into the burst
    // and held until the test wakes its caller, once the partner has taken
    // over.
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m " + std::to_string(kCalls), 120}, caller,
                                      {"call_uac_until_message.xml",
                                       "-s 2002 -r 15 -m " + std::to_string(kCalls), 90}));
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
    ASSERT_TRUE(partnerIsPrimary()) << pairLogs();

    // Every caller hangs up now: its BYE is answered, every callee gets its
    // BYE.
    for (const std::string& ok : aOk)
        EXPECT_TRUE(wakeHeldCall(ok, s_phonePort[0]));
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
    // 25 calls a second: all answered two seconds into the burst, each held
    // until the test wakes its caller.
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m " + std::to_string(kCalls), 180}, caller,
                                      {"call_uac_until_message.xml",
                                       "-s 2002 -r 25 -m " + std::to_string(kCalls), 150}));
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

    // The callers hang up now: a MESSAGE of each call wakes its scenario.
    for (const std::string& ok : aOk)
        EXPECT_TRUE(wakeHeldCall(ok, s_phonePort[0]));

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

// Node 2's daemon is stopped and started again, three times, while answered
// calls are up, and the calls are then released. Each start finds node 2's
// segment still holding its copies of the calls, and the partner sends
// every call again. Whichever of uagate12 and uagate21 reaches the segment
// first (node 2's file starts uagate21, the segment's owner, first: mostly
// uagate12 then attaches beside its running sibling), each call stays one
// call there, its context linked to its application, so that once the
// calls have ended neither node's pools hold an object of theirs, neither
// node's store holds their contexts and the engine holds no call of theirs.
// (A standby that kept the copies of every restart would run out of room
// for the calls it must take over.)
class UagatePairCallStandbyRestarts : public UagatePairCall
{
protected:
    static void SetUpTestSuite()
    {
        s_ownerFirstOnNodeTwo = true;
        UagatePairCall::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        UagatePairCall::TearDownTestSuite();
        s_ownerFirstOnNodeTwo = false;
    }
};

TEST_F(UagatePairCallStandbyRestarts, TheStandbyHoldsNothingOfTheCallsOnceTheyEnd)
{
    constexpr int kCalls = 3;
    constexpr int kRestarts = 3;
    const tPoolCounts beforeOne = nodePools(1);
    const tPoolCounts beforeTwo = nodePools(2);
    const int engineBefore = storedCallsOnNode(1);
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kCalls), 300);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);

    // Each call is set up and left answered; its BYE comes once node 2 has
    // been restarted.
    struct sHeld
    {
        std::string callId, keys, bTag, target;
    };
    std::vector<sHeld> held;
    std::vector<std::string> callIds;
    for (int i = 0; i < kCalls; ++i)
    {
        sHeld call;
        call.callId = "restarts-" + std::to_string(::getpid()) + "-" + std::to_string(i) + "@127.0.0.1";
        call.keys = "-key atag restartsA" + std::to_string(i) + " -cid_str " + call.callId + " ";
        sSipp caller = startSipp("call_uac_answered.xml", "caller", s_phonePort[0], call.keys + "-s 2002", 30);
        ASSERT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
        const auto ok = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
        ASSERT_FALSE(ok.empty()) << readFile(caller.messages);
        call.bTag = tagOf(header(ok.front(), "To"));
        call.target = pairContactUri(header(ok.front(), "Contact"));
        ASSERT_FALSE(call.bTag.empty());
        callIds.push_back(call.callId);
        held.push_back(call);
    }
    std::vector<std::string> bInvites;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = readFile(callee.messages);
            bInvites = messagesStartingWith(log, "INVITE ");
            return messagesStartingWith(log, "ACK ").size() >= static_cast<std::size_t>(kCalls);
        },
        20000))
        << readFile(callee.messages) << pairLogs();
    for (const std::string& invite : bInvites)
        callIds.push_back(header(invite, "Call-ID"));
    std::string missing;
    ASSERT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 30000))
        << "not on node 2:\n" << missing << pairLogs();
    const tPoolCounts withCalls = nodePools(2);

    for (int restart = 1; restart <= kRestarts; ++restart)
    {
        ASSERT_TRUE(restartNodeTwo()) << "restart " << restart << "\n" << s_restartLines << pairLogs() << storeSetUpLines();
        EXPECT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 30000))
            << "restart " << restart << ", not on node 2 again:\n" << missing << pairLogs();
        // The calls' copies are the ones node 2 held before: no second copy,
        // each context linked to its application again.
        EXPECT_EQ(callPoolsChanged(withCalls, nodePools(2)), "") << "restart " << restart;
        EXPECT_EQ(unlinkedOnNodeTwo(callIds), "") << "restart " << restart << ": contexts without application";
    }

    // Each caller ends its call; each callee leg gets its BYE.
    for (const sHeld& call : held)
    {
        sSipp bye = startSipp("bye_in_dialog.xml", "bye", s_phonePort[0],
                              call.keys + "-key btag '" + call.bTag + "' -key target '" + call.target + "' -s 2002",
                              20);
        EXPECT_EQ(finish(bye, 30000), 0) << call.callId << "\n" << readFile(bye.out) << readFile(bye.messages)
                                         << pairLogs();
    }
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);

    // Nothing of the calls is left on either node.
    for (int n : {1, 2})
    {
        const tPoolCounts& before = n == 1 ? beforeOne : beforeTwo;
        EXPECT_TRUE(waitFor([&] { return callPoolsGrown(before, nodePools(n)).empty(); }, 60000))
            << "node " << n << ": " << callPoolsGrown(before, nodePools(n)) << pairLogs();
        const std::string contexts = nodeDump(n, "-c");
        for (const std::string& id : callIds)
            EXPECT_EQ(contexts.find(id), std::string::npos) << id << " still in node " << n << "'s store";
    }
    EXPECT_TRUE(waitFor([&] { return storedCallsOnNode(1) == engineBefore; }, 30000))
        << "engine calls on node 1: " << storedCallsOnNode(1) << ", before " << engineBefore;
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
    // The load runs' settings: room for 4,000 calls, a short T1, and the
    // nodes' trace flags from UAGATEPAIR_TRACE (the engine's from
    // UAGATEPAIR_ENGINE_TRACE when set).
    static void useLoadSettings()
    {
        s_maxCalls = 4000;
        s_extraConfig = "Quv/Sip/Timer_T1 = 250\n";
        if (const char* mask = std::getenv("UAGATEPAIR_TRACE"); mask != nullptr && *mask != '\0')
            s_traceMask = mask;
        if (const char* mask = std::getenv("UAGATEPAIR_ENGINE_TRACE"); mask != nullptr && *mask != '\0')
            s_engineTraceMask = mask;
        const char* cableFirst = std::getenv("UAGATEPAIR_CABLE_FIRST");
        s_cableFirst = cableFirst != nullptr && *cableFirst != '\0' && *cableFirst != '0';
    }
    // The loss of node 1 (on a link of its own) cuts its cable before it
    // kills its processes.
    static inline bool s_cableFirst = false;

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
        // A machine that stops answering (power off, cable cut) ends nothing
        // on the wire: its partner sees only silence. With s_cableFirst (the
        // load runs: UAGATEPAIR_CABLE_FIRST) node 1's side goes down before
        // its processes are killed, as then.
        if (s_cableFirst && !s_place.ns[0].empty())
            pairRunCommand("ip -n " + s_place.ns[0] + " link set eth0 down");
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
        // On a link of their own every process of node 1's machine ends
        // (a node database server too, which its program started), and its
        // side stops answering, as a lost machine does.
        if (!s_place.ns[0].empty())
        {
            std::istringstream pids(pairRunCommand("ip netns pids " + s_place.ns[0]));
            for (pid_t pid = 0; pids >> pid;)
                ::kill(pid, SIGKILL);
            pairRunCommand("ip -n " + s_place.ns[0] + " link set eth0 down");
        }
    }

    // Node 2's uagate12 became primary of group 1 (within 30 s).
    static bool nodeTwoTookGroupOne()
    {
        return waitFor(
            [] {
                return readFile(s_dir2 + "/log/vytnode.log").find("alias uagate_G1: primary \"uagate12\"") !=
                       std::string::npos;
            },
            30000);
    }

    // The engine's stored calls in node 2's context store.
    static int storedCallsOnNodeTwo() { return storedCallsOnNode(2); }

    static void answeredCallsEndOnTheSurvivingNode();

    // The measurement of the loss of node 1 under load (below).
    static void callsAtARateThroughTheLoss();
    // Started as the load starts, and the figures it gives once the calls
    // are over (a load whose node database is on servers: its writes).
    static inline std::function<void()> s_writerStart;
    static inline std::function<std::string()> s_writerFigures;

    static int setting(const char* name, int byDefault)
    {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0' ? std::atoi(v) : byDefault;
    }

    // One entry of a sipp message log.
    struct sLogged
    {
        double at = 0;  // seconds of the day
        bool sent = false;
        std::string first;   // first line
        std::string callId;
        std::string cseq;
    };

    static std::string field(const std::string& block, std::size_t from, const char* name)
    {
        const std::string key = std::string("\n") + name + ":";
        std::size_t at = block.find(key, from);
        if (at == std::string::npos)
            return "";
        at += key.size();
        while (at < block.size() && (block[at] == ' ' || block[at] == '\t'))
            ++at;
        const std::size_t end = block.find_first_of("\r\n", at);
        return block.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    static std::vector<sLogged> readLog(const std::string& path)
    {
        const std::string text = "\n" + readFile(path);
        std::vector<sLogged> out;
        const std::string mark = "\n----------------------------------------------- ";
        for (std::size_t pos = text.find(mark); pos != std::string::npos;)
        {
            const std::size_t next = text.find(mark, pos + 1);
            const std::string block = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            pos = next;
            sLogged e;
            const std::size_t stamp = mark.size() + 11;  // behind the date
            int h = 0, m = 0;
            double sec = 0;
            if (std::sscanf(block.c_str() + stamp, "%d:%d:%lf", &h, &m, &sec) != 3)
                continue;
            e.at = h * 3600 + m * 60 + sec;
            const std::size_t kindEnd = block.find('\n', mark.size());
            const std::size_t kindStop = block.find('\n', kindEnd + 1);
            if (kindStop == std::string::npos)
                continue;
            e.sent = block.compare(kindEnd + 1, 12, "UDP message ") == 0 &&
                     block.find("sent", kindEnd + 1) < kindStop;
            const std::size_t body = block.find_first_not_of("\r\n", kindStop);
            if (body == std::string::npos)
                continue;
            e.first = block.substr(body, block.find_first_of("\r\n", body) - body);
            e.callId = field(block, body, "Call-ID");
            e.cseq = field(block, body, "CSeq");
            out.push_back(std::move(e));
        }
        return out;
    }

    static double secondsOfDay(std::chrono::system_clock::time_point t)
    {
        const std::time_t whole = std::chrono::system_clock::to_time_t(t);
        std::tm parts{};
        ::localtime_r(&whole, &parts);
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(t - std::chrono::system_clock::from_time_t(whole));
        return parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec + micros.count() / 1e6;
    }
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
    // 10 calls a second: every call is answered a second or two into the
    // burst and held until the test wakes its caller, once node 2 serves.
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m " + std::to_string(kCalls), 120}, caller,
                                      {"call_uac_until_message.xml",
                                       "-s 2002 -r 10 -m " + std::to_string(kCalls), 100}));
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
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();
    // On a link of its own node 2 has taken the pair's address over too.
    if (!s_place.sharedLine.empty())
    {
        EXPECT_TRUE(waitFor(
            [] { return readFile(s_dir2 + "/log/vytnode.log").find(" taken (pair link down)") != std::string::npos; },
            30000))
            << pairLogs();
    }

    // Every caller hangs up now.
    for (const std::string& ok : aOk)
        EXPECT_TRUE(wakeHeldCall(ok, s_phonePort[0], s_phoneHost[0]));
    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);

    // New calls are set up and ended on the surviving node.
    constexpr int kNewCalls = 5;
    sSipp newCallee, newCaller;
    ASSERT_NO_FATAL_FAILURE(startCall(newCallee, {"call_uas.xml", "-m " + std::to_string(kNewCalls), 90}, newCaller,
                                      {"call_uac.xml", "-s 2002 -d 500 -r 5 -m " + std::to_string(kNewCalls), 60}));
    EXPECT_EQ(finish(newCaller, 90000), 0) << readFile(newCaller.out) << readFile(newCaller.messages) << pairLogs();
    EXPECT_EQ(finish(newCallee, 30000), 0) << readFile(newCallee.out) << pairLogs();
    for (const std::string& ok : messagesStartingWith(readFile(newCaller.messages), "SIP/2.0 200"))
        callIds.push_back(header(ok, "Call-ID"));
    // A request of a call node 2 does not hold (one whose copy never
    // reached it) is answered from the address that moved there.
    sSipp stray = startSipp("stray_bye.xml", "stray", s_phonePort[0], "-m 1", 20);
    EXPECT_EQ(finish(stray, 30000), 0) << readFile(stray.out) << readFile(stray.messages) << pairLogs();

    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    const std::string held = nodeTwoContexts();
    for (const std::string& id : callIds)
        EXPECT_EQ(held.find(id), std::string::npos) << id << " still on node 2";
}

// The node-loss suites whose nodes run on moved clocks.
class UagatePairNodeLossOnMovedClocks : public UagatePairNodeLoss
{
protected:
    static void SetUpTestSuite()
    {
        s_testClock = true;
        UagatePairNodeLoss::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        UagatePairNodeLoss::TearDownTestSuite();
        s_testClock = false;
    }
};

// A call caught by the loss of node 1 after its callee answered but before
// the caller got the answer: node 1's engine is held (stopped) while the
// callee's 200 reaches node 1, so the answer goes no further; node 2 holds
// the copy of the callee's answered leg. Node 1 is then lost. Node 2 ends
// the half-answered call: its copy of the callee's leg is a completed call
// and the caller's leg was never copied; the engine of node 2, taking the
// engine's alias over, supervises the copy of the call still in set-up and
// releases it on both sides when no answer comes: the callee gets a BYE in
// its dialog, and node 2 keeps nothing of the call. (A suite of its own:
// it needs the pair whole, and the other suite's test loses node 1.) The
// nodes run on moved clocks: once node 2 serves, its clock passes the
// supervision of the call's copy (its context's audit, 32 s).
class UagatePairNodeLossHalfAnswered : public UagatePairNodeLossOnMovedClocks
{
};

TEST_F(UagatePairNodeLossHalfAnswered, AHalfAnsweredCallIsEndedOnTheSurvivingNode)
{
    const tPoolCounts before = poolCounts();
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas_answer_slow.xml", "-m 1 -d 3000", 120}, caller,
                                      {"call_uac.xml", "-s 2002 -d 1000 -m 1", 100}));
    std::vector<std::string> bInvites;
    ASSERT_TRUE(waitFor(
        [&] { return !(bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ")).empty(); }, 30000))
        << readFile(caller.out) << pairLogs();
    // Node 1's engine, held before the callee answers (3 s after its 180),
    // once it has taken the callee's leg in: the caller hears the ringing
    // only after the engine handled the leg's set-up answers, so the call it
    // stored (and node 2 takes over) names the callee's leg. Held earlier,
    // on a loaded machine, the stored call knew the caller's leg alone and
    // node 2's engine had no leg to send the callee's release to.
    ASSERT_TRUE(waitFor(
        [&] { return !messagesStartingWith(readFile(caller.messages), "SIP/2.0 180").empty(); }, 30000))
        << readFile(caller.out) << readFile(callee.messages) << pairLogs();
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("started uce1 \\(pid ([0-9]+)\\)"))) << log;
    const pid_t engine = static_cast<pid_t>(std::atol(m[1].str().c_str()));
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    ASSERT_TRUE(waitFor(
        [&] { return !messagesStartingWith(readFile(callee.messages), "SIP/2.0 200").empty(); }, 30000))
        << readFile(callee.messages);
    const std::string bCallId = header(bInvites.front(), "Call-ID");
    // The loss is the one of a half-answered call only once node 2 holds the
    // callee's answered leg: uagate11 sends its context, endpoint record,
    // application and dialog as one message as the leg is answered, and
    // node 2 applies it whole.
    std::string state, dialog;
    ASSERT_TRUE(waitFor(
        [&] {
            return (state = nodeTwoCallState(bCallId)) == "Completed" &&
                   (dialog = nodeTwoDialogState(bCallId)) == "CONFIRMED";
        },
        20000))
        << "node 2's copy of the callee's leg: \"" << state << "\", its dialog \"" << dialog << "\"\n"
        << nodeTwoContexts() << nodeTwoDump("-d") << pairLogs();
    EXPECT_TRUE(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").empty())
        << "the caller was answered: the call is not half-answered";

    killNodeOne();
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();
    // Node 2's engine takes the call over in set-up, to be released unless
    // answered within 32 s: its clock passes that.
    ASSERT_TRUE(waitFor(
        [] { return readFile(s_dir2 + "/log/uce2.trc").find("taken over in set-up: released") != std::string::npos; },
        30000))
        << pairLogs();
    ASSERT_TRUE(advanceNodeTwoClock(33)) << readFile(s_dir2 + "/vytclock.out");

    EXPECT_EQ(finish(callee, 90000), 0) << readFile(callee.out) << readFile(callee.messages) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);
    // The caller's leg died with node 1 (no copy of it reached node 2): its
    // phone hears nothing more and is stopped.
    stop(caller, s_phonePort[0]);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_EQ(nodeTwoContexts().find(bCallId), std::string::npos) << bCallId << " still on node 2";
}

// A call caught by the loss of node 1 while its callee rings: uagate11
// copies a call's legs to node 2 as they are answered, so node 2 holds
// nothing of the callee's ringing leg, and of the caller's leg at most what
// its 180 left; node 1's engine stored the call in set-up, and node 2's
// engine, taking the engine's alias over, supervises it and releases it
// when no answer comes within the set-up's supervision. Node 1's uagate had
// counted the call on the callee's endpoint record, and that record was
// copied to node 2 with the call's session on it: uagate12, taking its
// group over, drops the sessions of calls it does not hold. Node 2 then
// keeps nothing of the call: no context, no endpoint record, no engine
// call. (It holds nothing to end the callee's leg with: the callee's later
// answer, or its ringing, is its own to end, as a phone whose 200 is never
// acknowledged ends the dialog itself.) Each case a suite of its own: each
// needs the pair whole. The nodes run on moved clocks: node 2's passes the
// supervision once its engine has taken the call over (and, for a callee
// that answers after the loss, once that answer has reached node 2).
class UagatePairNodeLossRinging : public UagatePairNodeLossOnMovedClocks
{
protected:
    void nodeTwoKeepsNothingOfARingingCall(const char* calleeScenario, const std::string& calleeOptions,
                                           bool answersAfterTheLoss);
};

void UagatePairNodeLossRinging::nodeTwoKeepsNothingOfARingingCall(const char* calleeScenario,
                                                                  const std::string& calleeOptions,
                                                                  bool answersAfterTheLoss)
{
    const tPoolCounts before = poolCounts();
    const int engineBefore = storedCallsOnNodeTwo();
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {calleeScenario, "-m 1 " + calleeOptions, 150}, caller,
                                      {"call_uac_or_refused.xml", "-s 2002 -d 1000 -m 1", 140}));
    std::vector<std::string> bInvites;
    ASSERT_TRUE(waitFor(
        [&] { return !(bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ")).empty(); }, 30000))
        << readFile(caller.out) << pairLogs();
    const std::string bCallId = header(bInvites.front(), "Call-ID");
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(caller.messages), "SIP/2.0 180").empty(); },
                        30000))
        << readFile(caller.messages) << pairLogs();
    // The loss comes while the callee rings: it has not answered yet.
    ASSERT_TRUE(messagesStartingWith(readFile(callee.messages), "SIP/2.0 200").empty())
        << "the callee answered before the loss\n" << readFile(callee.messages);
    EXPECT_EQ(nodeTwoCallState(bCallId), "") << nodeTwoContexts();

    killNodeOne();
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();

    // The engine's supervision of the call in set-up runs out (64 x T1) and
    // node 2's pools, contexts and engine calls are back where they were.
    ASSERT_TRUE(waitFor(
        [] { return readFile(s_dir2 + "/log/uce2.trc").find("taken over in set-up: released") != std::string::npos; },
        30000))
        << pairLogs();
    if (answersAfterTheLoss)
    {
        // The callee's answer first, to node 2 (which acknowledges it and
        // ends its dialog).
        EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "SIP/2.0 200").empty(); },
                            30000))
            << readFile(callee.messages);
        EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "BYE ").empty(); }, 30000))
            << readFile(callee.messages) << pairLogs();
    }
    ASSERT_TRUE(advanceNodeTwoClock(33)) << readFile(s_dir2 + "/vytclock.out");
    EXPECT_TRUE(waitFor([&] { return storedCallsOnNodeTwo() == engineBefore; }, 90000))
        << "engine calls on node 2: " << storedCallsOnNodeTwo() << ", before " << engineBefore << pairLogs();
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_EQ(nodeTwoContexts().find(bCallId), std::string::npos) << bCallId << " still on node 2";
    stop(caller, s_phonePort[0]);
    stop(callee, s_phonePort[1]);
}

// The callee answers after the loss: its answer reaches node 2 at the
// pair's address, which holds no dialog for it (the answer is not taken
// there). Node 2 acknowledges it and ends its dialog at once: the callee
// gets an ACK and a BYE in that dialog, and does not repeat its answer
// until it gives up.
class UagatePairNodeLossAnsweredAfter : public UagatePairNodeLossRinging
{
};

TEST_F(UagatePairNodeLossAnsweredAfter, NodeTwoKeepsNothingOfACallAnsweredAfterTheLoss)
{
    nodeTwoKeepsNothingOfARingingCall("call_uas_answer_slow.xml", "-d 8000", true);
    const std::string calleeLog = readFile(s_dir + "/callee.msg");
    EXPECT_FALSE(messagesStartingWith(calleeLog, "SIP/2.0 200").empty()) << calleeLog;
    const std::vector<std::string> invites = messagesStartingWith(calleeLog, "INVITE ");
    ASSERT_FALSE(invites.empty()) << calleeLog;
    const std::string callId = header(invites.front(), "Call-ID");
    for (const char* method : {"ACK ", "BYE "})
    {
        bool inTheDialog = false;
        for (const std::string& m : messagesStartingWith(calleeLog, method))
            inTheDialog = inTheDialog || header(m, "Call-ID") == callId;
        EXPECT_TRUE(inTheDialog) << "the callee got no " << method << "for its answer\n" << calleeLog;
    }
}

// The callee rings and never answers.
class UagatePairNodeLossNeverAnswered : public UagatePairNodeLossRinging
{
};

TEST_F(UagatePairNodeLossNeverAnswered, NodeTwoKeepsNothingOfACallThatRingsThroughTheLoss)
{
    nodeTwoKeepsNothingOfARingingCall("call_uas_ring_cancel.xml", "", false);
}

// A call lost with node 1 right after its 200 reached the caller, before
// node 1 had the caller's ACK (the caller sends it 3 s late): node 1 copied
// the caller's leg to node 2 as it answered it, so node 2, once it serves
// the pair's address, takes the caller's ACK and BYE in that call's dialog:
// the BYE is answered 200, the callee gets its BYE, and node 2 keeps nothing
// of the call. (A suite of its own: it needs the pair whole.)
class UagatePairNodeLossBeforeTheAck : public UagatePairNodeLoss
{
};

TEST_F(UagatePairNodeLossBeforeTheAck, ACallAnsweredJustBeforeTheLossEndsOnTheSurvivingNode)
{
    const tPoolCounts before = poolCounts();
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m 1", 120}, caller,
                                      {"call_uac_ack_late.xml", "-s 2002 -d 1000 -m 1", 100}));
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor(
        [&] { return !(aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200")).empty(); }, 30000))
        << readFile(caller.out) << pairLogs();
    const std::string aCallId = header(aOk.front(), "Call-ID");
    killNodeOne();
    const bool ackBeforeTheLoss = !messagesStartingWith(readFile(caller.messages), "ACK ").empty();
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();

    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    const std::string callerLog = readFile(caller.messages);
    EXPECT_EQ(answersTo(messagesStartingWith(callerLog, "SIP/2.0 200"), "BYE").size(), 1u) << callerLog;
    EXPECT_TRUE(messagesStartingWith(callerLog, "SIP/2.0 481").empty()) << callerLog;
    expectEveryCalleeReleased(callee, messagesStartingWith(readFile(callee.messages), "INVITE "));
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_EQ(nodeTwoContexts().find(aCallId), std::string::npos) << aCallId << " still on node 2";
    // Said last: a machine slow enough to let the ACK reach node 1 first
    // (3 s) did not test the loss before the ACK.
    if (ackBeforeTheLoss)
        std::printf("note: the caller's ACK went before node 1 was lost\n");
}

// A caller that never acknowledges its 200, lost with node 1 after the
// answer: node 2, taking the group over, holds the caller's leg answered
// with no 200 of its own to repeat, waits 64 x T1 for the ACK (its moved
// clock passes that) and then releases the call on both sides: the caller
// and the callee get their BYE, and node 2 keeps nothing of the call.
class UagatePairNodeLossNeverAcknowledged : public UagatePairNodeLossOnMovedClocks
{
};

TEST_F(UagatePairNodeLossNeverAcknowledged, AnAnswerNeverAcknowledgedIsEndedOnTheSurvivingNode)
{
    const tPoolCounts before = poolCounts();
    const int engineBefore = storedCallsOnNodeTwo();
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m 1", 150}, caller,
                                      {"call_uac_no_ack.xml", "-s 2002 -m 1", 140}));
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor(
        [&] { return !(aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200")).empty(); }, 30000))
        << readFile(caller.out) << pairLogs();
    const std::string aCallId = header(aOk.front(), "Call-ID");
    killNodeOne();
    ASSERT_TRUE(waitFor(
        [] { return uagateTraces(s_dir2).find("ACK due within") != std::string::npos; }, 30000))
        << pairLogs();
    ASSERT_TRUE(advanceNodeTwoClock(33)) << readFile(s_dir2 + "/vytclock.out");
    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, messagesStartingWith(readFile(callee.messages), "INVITE "));
    EXPECT_TRUE(waitFor([&] { return storedCallsOnNodeTwo() == engineBefore; }, 90000))
        << "engine calls on node 2: " << storedCallsOnNodeTwo() << ", before " << engineBefore << pairLogs();
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_EQ(nodeTwoContexts().find(aCallId), std::string::npos) << aCallId << " still on node 2";
}

// The caller's 200 waits for node 2's word that it holds the call's copy:
// with node 2's uagate12 (the copies' reader) stopped, node 1 holds the 200
// of an answered call (the callee has answered it); it goes out once
// uagate12 runs again and has read the copy. A second call, uagate12 stopped
// again, gets its 200 once node 1's moved clock passes the wait (a tenth of
// a second): a partner that does not answer does not keep the caller waiting
// longer. Node 1 is not lost here.
class UagatePairAnswerAfterTheCopy : public UagatePairNodeLossOnMovedClocks
{
protected:
    static pid_t nodeTwoStandby()
    {
        const std::string log = readFile(s_dir2 + "/log/vytnode.log");
        pid_t pid = -1;
        const std::regex started("started uagate12 \\(pid ([0-9]+)\\)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
            pid = static_cast<pid_t>(std::atol((*it)[1].str().c_str()));
        return pid;
    }

    // A caller's call (its scenario and options) placed with uagate12
    // stopped; `held` once node 1 holds its 200 (within 30 s).
    static sSipp callWhileThePartnerStops(pid_t standby, const char* scenario, const std::string& name,
                                          const std::string& options, bool& held)
    {
        const char* const holding = "held until the partner node holds its copy";
        const std::size_t heldBefore = nodeOneLines(holding);
        EXPECT_EQ(::kill(standby, SIGSTOP), 0);
        sSipp caller = startSipp(scenario, name.c_str(), s_phonePort[0], options, 100);
        held = waitFor([&] { return nodeOneLines(holding) > heldBefore; }, 30000);
        return caller;
    }

    // The two ways a held 200 goes out, and the trace line that says which.
    struct sRelease
    {
        const char* name;
        bool partnerRunsAgain;  // else node 1's clock passes the wait
        const char* sentBecause;
    };
    static constexpr sRelease kReleases[] = {
        {"the partner reads the copy", true, "sent: the partner node holds its copy"},
        {"the partner stays silent", false, "sent: no answer of the partner node in time"},
    };

    // Node 1's trace lines about the 200 of a call of the caller's.
    static std::size_t nodeOneLines(const std::string& text)
    {
        const std::string trace = uagateTraces(s_dir);
        std::size_t n = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(UagatePairAnswerAfterTheCopy, TheCallersAnswerWaitsForThePartnersCopyOrABoundedTime)
{
    const pid_t standby = nodeTwoStandby();
    ASSERT_GT(standby, 0) << readFile(s_dir2 + "/log/vytnode.log");
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m 2", 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    std::size_t call = 0;
    for (const sRelease& c : kReleases)
    {
        SCOPED_TRACE(c.name);
        ++call;
        const std::size_t sentBefore = nodeOneLines(c.sentBecause);
        bool held = false;
        sSipp caller = callWhileThePartnerStops(standby, "call_uac.xml", "caller" + std::to_string(call),
                                                "-s 2002 -d 200 -m 1", held);
        // Node 1 holds the 200: the caller has none while node 2 reads nothing
        // and node 1's clock stands.
        const bool answeredEarly = !messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").empty();
        if (c.partnerRunsAgain)
            ::kill(standby, SIGCONT);
        else
            EXPECT_TRUE(advanceNodeOneClock(1)) << readFile(s_dir + "/vytclock.out");
        EXPECT_TRUE(held) << readFile(caller.messages) << pairLogs();
        EXPECT_FALSE(answeredEarly) << readFile(caller.messages);
        EXPECT_TRUE(waitFor(
            [&] { return !messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").empty(); }, 30000))
            << readFile(caller.messages) << pairLogs();
        EXPECT_EQ(nodeOneLines(c.sentBecause), sentBefore + 1);
        ::kill(standby, SIGCONT);
        EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    }
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
}

// The caller gives up (CANCEL) while node 1 holds its call's 200 for node
// 2's copy: the call was answered (the callee's 200 taken, the caller's leg
// in Success), so the CANCEL changes nothing. It gets its own 200 at once;
// the INVITE's 200 still goes out when node 2 answers or node 1's moved
// clock passes the wait, never a 487; the caller ACKs it and, having given
// up, sends BYE, which ends the call on both sides; neither node keeps
// anything of the call. uagate12 is stopped while the 200 is held.
class UagatePairCancelWhileTheAnswerWaits : public UagatePairAnswerAfterTheCopy
{
};

TEST_F(UagatePairCancelWhileTheAnswerWaits, TheCancelIsAnswered200AndTheHeldAnswerStillGoesOut)
{
    const pid_t standby = nodeTwoStandby();
    ASSERT_GT(standby, 0) << readFile(s_dir2 + "/log/vytnode.log");
    const tPoolCounts before[2] = {nodePools(1), nodePools(2)};
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m 2", 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    std::size_t call = 0;
    for (const sRelease& c : kReleases)
    {
        SCOPED_TRACE(c.name);
        ++call;
        const std::size_t sentBefore = nodeOneLines(c.sentBecause);
        bool held = false;
        sSipp caller = callWhileThePartnerStops(standby, "call_uac_cancel_when_told_answered.xml",
                                                "giver" + std::to_string(call), "-s 2002 -m 1", held);
        EXPECT_TRUE(held) << readFile(caller.messages) << pairLogs();
        // The caller gives up inside the hold; the CANCEL is answered while
        // node 2 still reads nothing and node 1's clock stands.
        EXPECT_TRUE(tell(caller.messages, phoneHostOf(s_phonePort[0]), s_phonePort[0])) << readFile(caller.messages);
        const auto cancelAnswered = [&] {
            const std::string log = readFile(caller.messages);
            return !answersTo(messagesStartingWith(log, "SIP/2.0 200"), "CANCEL").empty() ||
                   !messagesStartingWith(log, "SIP/2.0 487").empty();
        };
        EXPECT_TRUE(waitFor(cancelAnswered, 30000)) << readFile(caller.messages) << pairLogs();
        const std::string atTheCancel = readFile(caller.messages);
        EXPECT_EQ(answersTo(messagesStartingWith(atTheCancel, "SIP/2.0 200"), "CANCEL").size(), 1u) << atTheCancel;
        EXPECT_TRUE(answersTo(messagesStartingWith(atTheCancel, "SIP/2.0 200"), "INVITE").empty())
            << "the INVITE was answered before node 2 held the copy\n" << atTheCancel;
        if (c.partnerRunsAgain)
            ::kill(standby, SIGCONT);
        else
            EXPECT_TRUE(advanceNodeOneClock(1)) << readFile(s_dir + "/vytclock.out");
        EXPECT_TRUE(waitFor(
            [&] { return !answersTo(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"), "INVITE").empty(); },
            30000))
            << readFile(caller.messages) << pairLogs();
        EXPECT_EQ(nodeOneLines(c.sentBecause), sentBefore + 1);
        ::kill(standby, SIGCONT);
        EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
        const std::string callerLog = readFile(caller.messages);
        EXPECT_TRUE(messagesStartingWith(callerLog, "SIP/2.0 487").empty()) << callerLog;
        EXPECT_EQ(answersTo(messagesStartingWith(callerLog, "SIP/2.0 200"), "BYE").size(), 1u) << callerLog;
    }
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << readFile(callee.messages) << pairLogs();
    expectEveryCalleeReleased(callee, messagesStartingWith(readFile(callee.messages), "INVITE "));
    for (int n = 1; n <= 2; ++n)
    {
        std::string left;
        EXPECT_TRUE(waitFor([&] { return (left = callPoolsChanged(before[n - 1], nodePools(n))).empty(); }, 60000))
            << "node " << n << " keeps: " << left << pairLogs();
    }
}

// A call ended by the caller's BYE just before the loss of node 1: node 1
// copied the call's end to node 2 and answered the BYE, and the caller sends
// that BYE again (as a phone does whose 200 was lost with node 1) once node 2
// serves the pair's address. Node 2, which holds no call for it any more,
// answers the repeat 200 (the answer node 1's transaction owed), not 481.
class UagatePairNodeLossAtTheBye : public UagatePairNodeLoss
{
};

TEST_F(UagatePairNodeLossAtTheBye, ARepeatOfABYEAnsweredBeforeTheLossIsAnswered200)
{
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m 1", 120}, caller,
                                      {"call_uac_bye_again.xml", "-s 2002 -d 500 -m 1", 100}));
    std::vector<std::string> byeOk;
    ASSERT_TRUE(waitFor(
        [&] {
            return !(byeOk = answersTo(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"), "BYE")).empty();
        },
        30000))
        << readFile(caller.out) << pairLogs();
    const std::string aCallId = header(byeOk.front(), "Call-ID");
    // The copy of the call's end reached node 2 before the loss.
    ASSERT_TRUE(waitFor([&] { return nodeTwoContexts().find(aCallId) == std::string::npos; }, 30000))
        << aCallId << " still on node 2" << pairLogs();
    killNodeOne();
    const bool repeatBeforeTheLoss = messagesStartingWith(readFile(caller.messages), "BYE ").size() > 1;
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();

    EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    const std::string callerLog = readFile(caller.messages);
    EXPECT_EQ(answersTo(messagesStartingWith(callerLog, "SIP/2.0 200"), "BYE").size(), 2u) << callerLog;
    EXPECT_TRUE(messagesStartingWith(callerLog, "SIP/2.0 481").empty()) << callerLog;
    // Said last: a machine slow enough to send the repeat (4 s after the
    // 200) before node 1 was lost did not test the loss.
    if (repeatBeforeTheLoss)
        std::printf("note: the BYE's repeat went before node 1 was lost\n");
}

// A caller's BYE that meets the loss of node 1: uagate11 sent the call's
// RELEASE to node 1's engine and was lost before it had the engine's
// RELEASEACK and the RELEASE of the callee's leg (it is held, stopped, as
// the engine handles the RELEASE, and node 1 is then lost); node 2 holds
// both legs answered, and its engine the call's record waiting for the
// callee side's RELEASEACK. The caller sends its BYE again to node 2: its
// RELEASE is acknowledged by the engine and the BYE answered 200 (not after
// uagate12's wait for a RELEASEACK that never comes). Once node 2's clock
// passes the engine's wait for the callee side, the callee side's RELEASE
// goes again, to node 2's leg: the callee gets its BYE, and neither the
// pools, the store nor the engine keep anything of the call.
class UagatePairNodeLossWhileTheByeIsReleased : public UagatePairNodeLossOnMovedClocks
{
};

TEST_F(UagatePairNodeLossWhileTheByeIsReleased, TheCalleesLegEndsOnTheSurvivingNode)
{
    const tPoolCounts before = poolCounts();
    const int storedBefore = storedCallsOnNodeTwo();
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m 1", 120}, caller,
                                      {"call_uac_until_message.xml", "-s 2002 -m 1", 100}));
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor([&] { return !(aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200")).empty(); },
                        30000))
        << readFile(caller.out) << pairLogs();
    const std::vector<std::string> bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ");
    ASSERT_EQ(bInvites.size(), 1u) << readFile(callee.messages);
    const std::string aCallId = header(aOk.front(), "Call-ID");
    const std::string bCallId = header(bInvites.front(), "Call-ID");
    // Both legs whole on node 2.
    ASSERT_TRUE(waitFor(
        [&] {
            return nodeTwoDialogState(aCallId) == "CONFIRMED" && nodeTwoDialogState(bCallId) == "CONFIRMED" &&
                   unlinkedOnNodeTwo({aCallId, bCallId}).empty();
        },
        20000))
        << nodeTwoContexts() << nodeTwoDump("-d") << pairLogs();

    const std::string log = readFile(s_dir + "/log/vytnode.log");
    auto pidOf = [&log](const char* program) {
        std::smatch m;
        const std::regex started(std::string("started ") + program + " \\(pid ([0-9]+)\\)");
        return std::regex_search(log, m, started) ? static_cast<pid_t>(std::atol(m[1].str().c_str())) : pid_t(-1);
    };
    const pid_t engine = pidOf("uce1");
    const pid_t uagate = pidOf("uagate11");
    ASSERT_GT(engine, 0) << log;
    ASSERT_GT(uagate, 0) << log;
    // Node 1's engine held while uagate11 takes the BYE and sends the RELEASE.
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    const std::size_t traced = uagateTraces(s_dir).size();
    ASSERT_TRUE(wakeHeldCall(aOk.front(), s_phonePort[0], s_phoneHost[0]));
    std::string engineCall;
    ASSERT_TRUE(waitFor(
        [&] {
            std::istringstream lines(uagateTraces(s_dir).substr(traced));
            for (std::string l; std::getline(lines, l);)
            {
                const std::size_t ctx = l.find("UceDestCtx=");
                if (l.find("sent 13(UCE_MSGTYPE_RELEASE) to UCE") == std::string::npos || ctx == std::string::npos ||
                    l.find("call-id=" + aCallId) == std::string::npos)
                    continue;
                engineCall = l.substr(ctx + 11, 32);
                return true;
            }
            return false;
        },
        30000))
        << tail(uagateTraces(s_dir));
    // uagate11 held before the engine's answers reach it; the engine then
    // handles the RELEASE: A released, the callee side's RELEASE sent (to
    // uagate11), its RELEASEACK awaited.
    ASSERT_EQ(::kill(uagate, SIGSTOP), 0);
    const std::string engineTrace = s_dir + "/log/uce1.trc";
    const std::size_t engineTraced = readFile(engineTrace).size();
    ASSERT_EQ(::kill(engine, SIGCONT), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string text = readFile(engineTrace);
            const std::size_t at =
                text.find("UceStates=After, ITS_state=0, AS_state=8, OTS_state=9, UceCxt=" + engineCall,
                          std::min(engineTraced, text.size()));
            return at != std::string::npos && text.find("Waiting for VYT msg", at) != std::string::npos;
        },
        30000))
        << tail(readFile(engineTrace));
    // The record as it waits for the callee side, on node 2 too.
    std::string record;
    ASSERT_TRUE(waitFor(
        [&] {
            record = engineRecordOnNode(1, engineCall);
            return !record.empty() && engineRecordOnNode(2, engineCall) == record;
        },
        20000))
        << "node 2's copy of engine call " << engineCall << " differs from node 1's";

    killNodeOne();
    ASSERT_TRUE(nodeTwoTookGroupOne()) << pairLogs();
    // The caller's BYE again, now to node 2: answered without node 2's clock
    // moving.
    std::vector<std::string> byeOk;
    EXPECT_TRUE(waitFor(
        [&] { return !(byeOk = answersTo(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"), "BYE")).empty(); },
        25000))
        << "the caller's BYE is not answered\n" << readFile(caller.messages) << pairLogs();
    // Answered on the engine's RELEASEACK, not once node 2's uagate gave up
    // waiting for one.
    EXPECT_NE(uagateTraces(s_dir2)
                  .find("UCE_MSGTYPE_RELEASEACK(15) received with UCE srcCtx=" + engineCall),
              std::string::npos)
        << "the caller's RELEASE was never acknowledged\n" << pairLogs();
    // Node 2's engine took the call over; its clock passes the wait for the
    // callee side's RELEASEACK.
    ASSERT_TRUE(waitFor([] { return readFile(s_dir2 + "/log/uce2.trc").find("taken over") != std::string::npos; },
                        30000))
        << pairLogs();
    ASSERT_TRUE(advanceNodeTwoClock(21)) << readFile(s_dir2 + "/vytclock.out");
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);
    EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << pairLogs();
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    const std::string held = nodeTwoContexts();
    for (const std::string& id : {aCallId, bCallId})
        EXPECT_EQ(held.find(id), std::string::npos) << id << " still on node 2";
    EXPECT_TRUE(waitFor([&] { return storedCallsOnNodeTwo() == storedBefore; }, 30000))
        << storedCallsOnNodeTwo() << " engine calls on node 2, " << storedBefore << " before";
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

// Node 1 comes back after node 2 took the pair's address over, on the link:
// with calls up through node 1, node 1 is lost (kill -9 of its daemon, whose
// programs end with it and whose watcher takes the address off) or stalled
// past the link's silence limit (every process of it stopped until node 2
// has taken over, then let go on, and it gives the address up). Node 2's
// uagate12 keeps the address and the group; node 1's transport runs again
// beside it and cannot send from the address (a fresh one cannot bind it, a
// stalled one's socket is bound to an address no longer its machine's), so
// node 2's messages from the address leave through node 2's transport: the
// pair answers OPTIONS at the address, the calls up at the loss end normally
// (every caller's BYE answered, every callee gets its BYE) and new calls
// complete. Each order a suite of its own: each needs the pair whole.
// UAGATEPAIR_REJOIN_UP sets the calls up at the loss (10),
// UAGATEPAIR_REJOIN_CALLS the new calls (20) and UAGATEPAIR_REJOIN_OPTIONS
// the OPTIONS (20); the figures are printed.
class UagatePairRejoinOnALink : public UagatePairNodeLossOnALink
{
protected:
    // The test waits for uagate12 to see node 1's transport again: the SIP
    // common library's information lines, under the process's facility SIP.

    // Node 1's processes, each by its pid in its namespace.
    static std::vector<pid_t> nodeOnePids()
    {
        std::vector<pid_t> pids;
        std::istringstream listed(pairRunCommand("ip netns pids " + s_place.ns[0]));
        for (pid_t pid = 0; listed >> pid;)
            pids.push_back(pid);
        return pids;
    }

    // The nodes' daemon log since `from` holds the text (within 60 s).
    static bool logSays(const std::string& dir, std::size_t from, const char* text)
    {
        return waitFor(
            [&] {
                const std::string log = readFile(dir + "/log/vytnode.log");
                return log.size() > from && log.find(text, from) != std::string::npos;
            },
            60000);
    }

    // Node 2 took the address and group 1 over (after `from` in its log).
    static void nodeTwoTookOver(std::size_t from)
    {
        EXPECT_TRUE(logSays(s_dir2, from, "shared address 10.78.0.10/24 on eth0 taken (pair link down)")) << pairLogs();
        EXPECT_TRUE(logSays(s_dir2, from, "alias uagate_G1: primary \"uagate12\"")) << pairLogs();
    }

    // Node 2's uagate12 sees node 1's transport run again: it registers its
    // listening points there again.
    static void nodeTwoSeesNodeOnesTransport(std::size_t traced)
    {
        EXPECT_TRUE(waitFor(
            [&] {
                const std::string trace = uagateTraces(s_dir2);
                return trace.size() > traced &&
                       trace.find("ttudProc1 is running again", traced) != std::string::npos;
            },
            60000))
            << pairLogs();
    }

    // kill -9 of node 1's daemon; node 2 takes over; node 1 started again.
    static void killNodeOnesDaemonAndStartItAgain()
    {
        const std::size_t logged = readFile(s_dir2 + "/log/vytnode.log").size();
        const std::size_t traced = uagateTraces(s_dir2).size();
        ASSERT_GT(s_node, 0);
        ::kill(s_node, SIGKILL);
        ::waitpid(s_node, nullptr, 0);
        s_node = -1;
        nodeTwoTookOver(logged);
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = startPairNode(s_dir, 0);
        ASSERT_GT(s_node, 0);
        EXPECT_TRUE(uagatenode::waitReady("uagate11", 60000)) << readFile(s_dir + "/log/vytnode.log");
        ::setenv("VYT_NODE_DIR", s_dir2.c_str(), 1);
        nodeTwoSeesNodeOnesTransport(traced);
    }

    // Every process of node 1 stopped until node 2 took over, then let go
    // on: node 1 finds itself stalled and gives the address up.
    static void stallNodeOnePastTheTakeOver()
    {
        const std::size_t logged = readFile(s_dir2 + "/log/vytnode.log").size();
        const std::size_t logged1 = readFile(s_dir + "/log/vytnode.log").size();
        const std::size_t traced = uagateTraces(s_dir2).size();
        const std::vector<pid_t> pids = nodeOnePids();
        ASSERT_FALSE(pids.empty());
        for (pid_t pid : pids)
            ::kill(pid, SIGSTOP);
        nodeTwoTookOver(logged);
        for (pid_t pid : pids)
            ::kill(pid, SIGCONT);
        EXPECT_TRUE(logSays(s_dir, logged1, "given up (this node was stalled")) << readFile(s_dir + "/log/vytnode.log");
        EXPECT_TRUE(logSays(s_dir, logged1, "node 2 holds the shared address")) << readFile(s_dir + "/log/vytnode.log");
        nodeTwoSeesNodeOnesTransport(traced);
    }

    static void callsGoOnOnceNodeOneIsBack(void (*loseNodeOne)());
};

void UagatePairRejoinOnALink::callsGoOnOnceNodeOneIsBack(void (*loseNodeOne)())
{
    const int upCalls = setting("UAGATEPAIR_REJOIN_UP", 10);
    const int newCalls = setting("UAGATEPAIR_REJOIN_CALLS", 20);
    const int options = setting("UAGATEPAIR_REJOIN_OPTIONS", 20);
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m " + std::to_string(upCalls), 240 + upCalls / 10},
                                      caller,
                                      {"call_uac_until_message.xml",
                                       "-s 2002 -r 10 -l " + std::to_string(upCalls) + " -m " +
                                           std::to_string(upCalls),
                                       220 + upCalls / 10}));
    std::vector<std::string> aOk;
    ASSERT_TRUE(waitFor(
        [&] {
            aOk = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
            return aOk.size() >= static_cast<std::size_t>(upCalls);
        },
        30000 + 100 * upCalls))
        << aOk.size() << " answered\n" << readFile(caller.out) << pairLogs();
    const auto bInvites = messagesStartingWith(readFile(callee.messages), "INVITE ");
    ASSERT_EQ(bInvites.size(), static_cast<std::size_t>(upCalls)) << readFile(callee.messages);
    std::vector<std::string> callIds;
    for (const std::string& ok : aOk)
        callIds.push_back(header(ok, "Call-ID"));
    for (const std::string& invite : bInvites)
        callIds.push_back(header(invite, "Call-ID"));
    std::string missing;
    ASSERT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 20000))
        << "not on node 2:\n" << missing << pairLogs();

    ASSERT_NO_FATAL_FAILURE(loseNodeOne());

    // The calls up at the loss end normally.
    for (const std::string& ok : aOk)
        EXPECT_TRUE(wakeHeldCall(ok, s_phonePort[0], s_phoneHost[0]));
    EXPECT_EQ(finish(caller, 90000), 0) << readFile(caller.out) << pairLogs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << pairLogs();
    expectEveryCalleeReleased(callee, bInvites);
    std::size_t byesAnswered = 0;
    for (const std::string& ok : messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"))
        byesAnswered += header(ok, "CSeq").find("BYE") != std::string::npos ? 1 : 0;
    EXPECT_EQ(byesAnswered, static_cast<std::size_t>(upCalls));

    // The pair answers at its address: OPTIONS of the caller's phone, once
    // its calls are over.
    sSipp probe = startSipp("call_probe.xml", "options", s_phonePort[0],
                            "-r 10 -m " + std::to_string(options) + " -recv_timeout 4000", 60);
    const int probed = finish(probe, 90000);
    const std::size_t answered = messagesStartingWith(readFile(probe.messages), "SIP/2.0 200").size();
    EXPECT_EQ(probed, 0) << readFile(probe.out) << pairLogs();
    EXPECT_EQ(answered, static_cast<std::size_t>(options));

    // New calls complete.
    sSipp newCallee, newCaller;
    ASSERT_NO_FATAL_FAILURE(startCall(newCallee, {"call_uas.xml", "-m " + std::to_string(newCalls), 180},
                                      newCaller,
                                      {"call_uac.xml", "-s 2002 -d 500 -r 10 -recv_timeout 8000 -m " +
                                                           std::to_string(newCalls),
                                       150}));
    EXPECT_EQ(finish(newCaller, 200000), 0) << readFile(newCaller.out) << readFile(newCaller.messages) << pairLogs();
    EXPECT_EQ(finish(newCallee, 30000), 0) << readFile(newCallee.out) << pairLogs();
    std::size_t completed = 0;
    for (const std::string& ok : messagesStartingWith(readFile(newCaller.messages), "SIP/2.0 200"))
        completed += header(ok, "CSeq").find("BYE") != std::string::npos ? 1 : 0;
    EXPECT_EQ(completed, static_cast<std::size_t>(newCalls));
    std::printf("node 1 back: %zu of %d OPTIONS answered; %zu of %d calls up at the loss ended normally; %zu of %d "
                "new calls completed\n",
                answered, options, byesAnswered, upCalls, completed, newCalls);
}

class UagatePairRejoinAfterKill : public UagatePairRejoinOnALink
{
};

TEST_F(UagatePairRejoinAfterKill, NodeTwoServesTheAddressOnceNodeOneIsStartedAgain)
{
    callsGoOnOnceNodeOneIsBack(&killNodeOnesDaemonAndStartItAgain);
}

// Node 1, started again after its loss, serves the pair's address once
// node 2 is stopped in turn: node 2 gives the address up as it stops, node 1
// takes it and its uagate11 becomes the primary of the group again; node 1's
// transport, which could not bind the address while node 2 held it, listens
// on it now, and new calls complete at the address.
class UagatePairRejoinThenPartnerStops : public UagatePairRejoinOnALink
{
};

TEST_F(UagatePairRejoinThenPartnerStops, NodeOneServesTheAddressOnceNodeTwoStops)
{
    ASSERT_NO_FATAL_FAILURE(killNodeOnesDaemonAndStartItAgain());
    const std::size_t logged = readFile(s_dir + "/log/vytnode.log").size();
    ::kill(s_node2, SIGTERM);
    ::waitpid(s_node2, nullptr, 0);
    s_node2 = -1;
    EXPECT_TRUE(logSays(s_dir, logged, "shared address 10.78.0.10/24 on eth0 taken")) << readFile(s_dir + "/log/vytnode.log");
    EXPECT_TRUE(logSays(s_dir, logged, "alias uagate_G1: primary \"uagate11\"")) << readFile(s_dir + "/log/vytnode.log");
    const int newCalls = setting("UAGATEPAIR_REJOIN_CALLS", 20);
    sSipp newCallee, newCaller;
    ASSERT_NO_FATAL_FAILURE(startCall(newCallee, {"call_uas.xml", "-m " + std::to_string(newCalls), 180},
                                      newCaller,
                                      {"call_uac.xml", "-s 2002 -d 500 -r 10 -recv_timeout 8000 -m " +
                                                           std::to_string(newCalls),
                                       150}));
    EXPECT_EQ(finish(newCaller, 200000), 0) << readFile(newCaller.out) << readFile(newCaller.messages) << logs();
    EXPECT_EQ(finish(newCallee, 30000), 0) << readFile(newCallee.out) << logs();
    std::size_t completed = 0;
    for (const std::string& ok : messagesStartingWith(readFile(newCaller.messages), "SIP/2.0 200"))
        completed += header(ok, "CSeq").find("BYE") != std::string::npos ? 1 : 0;
    EXPECT_EQ(completed, static_cast<std::size_t>(newCalls));
    std::printf("node 2 stopped after node 1 came back: %zu of %d new calls completed\n", completed, newCalls);
}

class UagatePairRejoinAfterStall : public UagatePairRejoinOnALink
{
};

TEST_F(UagatePairRejoinAfterStall, NodeTwoServesTheAddressOnceStalledNodeOneGaveItUp)
{
    callsGoOnOnceNodeOneIsBack(&stallNodeOnePastTheTakeOver);
}

// The loss of node 1 under load, measured (run by hand: disabled). sipp calls
// UAGATEPAIR_CALLS calls (3,000) of 1 s at UAGATEPAIR_RATE calls a second
// (100) through the pair; node 1 is lost whole once UAGATEPAIR_KILL_AT calls
// (1,000) reached the callee. Printed: the calls that failed (an error
// answer, or no answer at all), the callers left waiting for their answer
// and the answered callee legs never released (hung), the time from the
// loss to the 200 of the first call set up after it, and what node 2 still
// holds once the calls are over (pools above their counts before the load,
// contexts of the load's calls, the engine's stored calls). Callers left
// waiting are split by what they last got (a call in set-up at the loss has
// no copy on node 2); callee legs by whether their answer was ever
// acknowledged (an unacknowledged answer ends at the callee once its
// repeats run out; an acknowledged one without a BYE is a call the callee
// still holds). UAGATEPAIR_TRACE sets the nodes' trace flags (0xffff).
class UagatePairNodeLossUnderLoad : public UagatePairNodeLoss
{
protected:
    static void SetUpTestSuite()
    {
        useLoadSettings();
        UagatePairNodeLoss::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        UagatePairNodeLoss::TearDownTestSuite();
        s_maxCalls = 200;
        s_extraConfig.clear();
        s_traceMask = "0xffff";
        s_engineTraceMask.clear();
        s_cableFirst = false;
    }
};

TEST_F(UagatePairNodeLossUnderLoad, DISABLED_CallsAtARateThroughTheLossOfNodeOne)
{
    callsAtARateThroughTheLoss();
}

void UagatePairNodeLoss::callsAtARateThroughTheLoss()
{
    const int calls = setting("UAGATEPAIR_CALLS", 3000);
    const int rate = setting("UAGATEPAIR_RATE", 100);
    const int killAt = setting("UAGATEPAIR_KILL_AT", 1000);
    const tPoolCounts before = poolCounts();
    const int engineBefore = storedCallsOnNodeTwo();
    const int sippSeconds = calls / rate + 240;
    sSipp callee, caller;
    ASSERT_NO_FATAL_FAILURE(startCall(callee, {"call_uas.xml", "-m " + std::to_string(calls), sippSeconds}, caller,
                                      {"call_uac.xml",
                                       "-s 2002 -d 1000 -l " + std::to_string(2 * calls) + " -r " +
                                           std::to_string(rate) + " -m " + std::to_string(calls),
                                       sippSeconds}));
    auto invitesReached = [&] {
        const std::string text = readFile(callee.messages);
        std::size_t n = 0;
        for (std::size_t at = text.find("\nINVITE sip:"); at != std::string::npos; at = text.find("\nINVITE sip:", at + 1))
            ++n;
        return n;
    };
    if (s_writerStart)
        s_writerStart();
    ASSERT_TRUE(waitFor([&] { return invitesReached() >= static_cast<std::size_t>(killAt); }, 600000))
        << readFile(caller.out);
    const auto killedAt = std::chrono::system_clock::now();
    killNodeOne();
    // The calls end, or are left: the caller's sipp ends when every call
    // ended, else once nothing changed for the set-up supervision and more.
    std::size_t lastSize = 0;
    auto quietSince = std::chrono::steady_clock::now();
    waitFor(
        [&] {
            int status = 0;
            if (::waitpid(caller.pid, &status, WNOHANG) == caller.pid)
            {
                caller.pid = -1;
                return true;
            }
            const std::size_t size = readFile(caller.messages).size() + readFile(callee.messages).size();
            if (size != lastSize)
            {
                lastSize = size;
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(60);
        },
        1200000);
    if (caller.pid > 0)
        stop(caller, s_phonePort[0]);
    stop(callee, s_phonePort[1]);

    // The caller's side, call by call.
    struct sCall
    {
        double invite = -1;
        bool provisional = false;
        bool ringing = false;
        int inviteFinal = 0;
        double answeredAt = -1;
        bool byeSent = false;
        int byeFinal = 0;
    };
    std::map<std::string, sCall> aCalls;
    for (const sLogged& e : readLog(caller.messages))
    {
        sCall& c = aCalls[e.callId];
        const bool invite = e.cseq.find("INVITE") != std::string::npos;
        if (e.sent && e.first.compare(0, 7, "INVITE ") == 0 && c.invite < 0)
            c.invite = e.at;
        else if (e.sent && e.first.compare(0, 4, "BYE ") == 0)
            c.byeSent = true;
        else if (!e.sent && e.first.compare(0, 8, "SIP/2.0 ") == 0)
        {
            const int code = std::atoi(e.first.c_str() + 8);
            if (invite && code < 200)
                c.provisional = true, c.ringing = c.ringing || code == 180;
            else if (invite && c.inviteFinal == 0)
            {
                c.inviteFinal = code;
                if (code == 200)
                    c.answeredAt = e.at;
            }
            else if (!invite && e.cseq.find("BYE") != std::string::npos && c.byeFinal == 0)
                c.byeFinal = code;
        }
    }
    const double kill = secondsOfDay(killedAt);
    int completed = 0, failed = 0, hungCallers = 0, hungRinging = 0, answeredThrough = 0, failedAnswered = 0;
    double servedAgain = -1;
    // Each call that did not end normally, with what its caller saw, in a
    // file beside the sipp logs (to read with the nodes' traces).
    const char* keep = std::getenv("UAGATECALL_KEEP_NODE");
    std::ofstream notes((keep != nullptr && *keep != '\0' ? std::string(keep) : s_dir) + "/load-calls.txt");
    for (const auto& [id, c] : aCalls)
    {
        if (c.invite < 0)
            continue;
        const char* kind = nullptr;
        if (c.inviteFinal == 200 && c.byeFinal == 200)
            ++completed;
        else if (c.inviteFinal == 0 && c.provisional)
            ++hungCallers, hungRinging += c.ringing ? 1 : 0, kind = "caller-hung";
        else
            ++failed, kind = "failed";
        if (c.answeredAt >= 0 && c.answeredAt < kill)
        {
            ++answeredThrough;
            if (c.byeFinal != 200)
                ++failedAnswered, kind = "answered-lost";
        }
        if (kind != nullptr)
            notes << kind << " " << id << " invite " << c.invite - kill << " final " << c.inviteFinal << " answered "
                  << (c.answeredAt < 0 ? 0 : c.answeredAt - kill) << " bye " << c.byeSent << " " << c.byeFinal << "\n";
        if (c.invite > kill && c.answeredAt >= 0 && (servedAgain < 0 || c.answeredAt - kill < servedAgain))
            servedAgain = c.answeredAt - kill;
    }
    // The callee's side: answered legs that never got their BYE.
    struct sLeg
    {
        bool answered = false;
        bool acknowledged = false;
        bool released = false;
    };
    std::map<std::string, sLeg> bLegs;
    for (const sLogged& e : readLog(callee.messages))
    {
        sLeg& leg = bLegs[e.callId];
        if (e.sent && e.first.compare(0, 11, "SIP/2.0 200") == 0 && e.cseq.find("INVITE") != std::string::npos)
            leg.answered = true;
        else if (!e.sent && e.first.compare(0, 4, "ACK ") == 0)
            leg.acknowledged = true;
        else if (!e.sent && (e.first.compare(0, 4, "BYE ") == 0 || e.first.compare(0, 7, "CANCEL ") == 0))
            leg.released = true;
    }
    int hungCallees = 0, unacknowledged = 0;
    for (const auto& [id, leg] : bLegs)
        if (leg.answered && !leg.released)
        {
            const bool held = leg.acknowledged;
            ++(held ? hungCallees : unacknowledged);
            notes << (held ? "callee-hung " : "callee-unacknowledged ") << id << "\n";
        }

    // What node 2 still holds once its pools settle (bounded).
    waitFor([&] { return poolCounts() == before; }, 90000);
    const tPoolCounts after = poolCounts();
    std::string left;
    for (int i = 0; i <= DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        if (after[i] != before[i])
            left += (i < DYN_SHM_NUM_FREE_LIST_TYPES ? std::string(dynShmStr[i]) : std::string("UPDATE handlers")) +
                    " +" + std::to_string(after[i] - before[i]) + " ";
    const std::string held = nodeTwoContexts();
    int contexts = 0;
    // Each leg node 2 still holds, with its call's and its dialog's state.
    const auto noteHeld = [&](const std::string& id, const char* side) {
        if (id.empty() || held.find(id) == std::string::npos)
            return;
        ++contexts;
        notes << "left-on-node-2 " << side << " " << id << " call " << nodeTwoCallState(id) << " dialog "
              << nodeTwoDialogState(id) << "\n";
    };
    for (const auto& [id, c] : aCalls)
        noteHeld(id, "caller");
    for (const auto& [id, leg] : bLegs)
        noteHeld(id, "callee");
    // What node 2's store holds when its pools did not come back.
    if (!left.empty())
        notes << "node 2's contexts:\n" << held << "node 2's dialogs:\n" << nodeTwoDump("-d");
    notes.flush();
    const int engineLeft = storedCallsOnNodeTwo() - engineBefore;
    if (s_writerFigures)
        std::printf("%s\n", s_writerFigures().c_str());
    std::printf("node loss at %d/s: %d calls, %d completed, %d failed, hung: %d callers (%d of them rung), %d "
                "callee legs (and %d answers never acknowledged); %d answered before the loss, %d of them not ended "
                "normally; serving again after %.3f s; left on node 2: %s| contexts of the calls %d | engine calls "
                "%d\n",
                rate, static_cast<int>(aCalls.size()), completed, failed, hungCallers, hungRinging, hungCallees,
                unacknowledged, answeredThrough, failedAnswered, servedAgain,
                left.empty() ? "pools at their counts " : left.c_str(), contexts, engineLeft);
    RecordProperty("failed", failed);
    RecordProperty("hungCallers", hungCallers);
    RecordProperty("hungCallees", hungCallees);
}

// The same loss under load on a network of its own with the node database
// on a PostgreSQL server of each node (run by hand: disabled): each node's
// dbpaird runs its server, node 1's the first primary and node 2's its
// streaming standby; every program of both nodes reads and writes the node
// database there (DAL_DB_URL, the programs' connection string), the
// subscribers' records written to node 1's server before node 2 starts.
// The loss of node 1 kills its server with its programs. Beside the calls a
// writer of the test commits rows one by one through the programs'
// connection string, connecting again after each failure: printed, the
// rows it was told committed that node 2's server does not hold once the
// calls are over, its failed commits and its longest time without a
// commit. The settings of UagatePairNodeLossUnderLoad apply.
class UagatePairNodeLossOnServersUnderLoad : public UagatePairNodeLossOnALink
{
protected:
    static void SetUpTestSuite()
    {
        useLoadSettings();
        // UAGATEPAIR_NO_SERVERS: the same pair and network with each node's
        // own SQLite file (node 2's a copy of node 1's), for comparison.
        const char* none = std::getenv("UAGATEPAIR_NO_SERVERS");
        if (none != nullptr && *none != '\0')
        {
            UagatePairNodeLossOnALink::SetUpTestSuite();
            return;
        }
        s_nodeLines = [](int n) {
            if (n == 1)
            {
                const std::string dirs[2] = {s_dir, s_dir2};
                const std::string ns[2] = {s_place.ns[0], s_place.ns[1]};
                const std::string addresses[2] = {s_place.cluster[0], s_place.cluster[1]};
                s_noServers = s_db.adopt(dirs, ns, addresses);
            }
            return s_noServers.empty() ? "role-hold 1000\n" + s_db.serverLines(n) : std::string();
        };
        s_beforeNodeStart = [](int n) {
            ASSERT_EQ(s_noServers, "");
            if (n == 0)
            {
                ASSERT_EQ(s_db.initFirstPrimary(), "");
                // Up before the node's programs, which read it from their start.
                ASSERT_EQ(s_db.startServer(1), "");
                s_nodeEnv[0] = {"DAL_DB_URL=" + s_db.programsUrl(1)};
                return;
            }
            ASSERT_TRUE(vyttest::waitUntil([] { return s_db.isPrimary(1); }, 60000)) << s_db.logs();
            // The subscribers' records of the seed, on node 1's server.
            std::ifstream seed(s_dir + "/subscribers.seed");
            std::ofstream records(s_dir + "/records.seed");
            for (std::string line; std::getline(seed, line);)
                if (line.rfind("subscriber ", 0) == 0)
                    records << line << "\n";
            records.close();
            ::setenv("DAL_DB_URL", s_db.local(1).c_str(), 1);
            ::setenv("XLA_DB_FILE", (s_dir + "/records-translation.db").c_str(), 1);
            std::string error;
            const int seeded = XLA::xlaSeedFile(s_dir + "/records.seed", error);
            ::unsetenv("XLA_DB_FILE");
            ::unsetenv("DAL_DB_URL");
            ASSERT_EQ(seeded, 0) << error;
            s_nodeEnv[1] = {"DAL_DB_URL=" + s_db.programsUrl(2)};
        };
        s_writerStart = [] {
            // Node 2's standby caught up, as its dbpaird saw: it may take over alone.
            ASSERT_TRUE(s_db.waitSynchronous(1)) << s_db.logs();
            ASSERT_EQ(dbpairtest::sql(s_db.local(1), "create table load_writes (id bigint primary key)"), "");
            s_writer = std::thread(writeRows, s_db.programsUrl(2));
        };
        s_writerFigures = [] {
            s_stopWriter = true;
            if (s_writer.joinable())
                s_writer.join();
            PGconn* c = PQconnectdb(s_db.local(2).c_str());
            std::set<long long> held;
            PGresult* r = PQexec(c, "select id from load_writes");
            for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
                held.insert(std::atoll(PQgetvalue(r, i, 0)));
            PQclear(r);
            PQfinish(c);
            std::size_t lost = 0;
            for (long long id : s_acknowledged)
                lost += held.count(id) == 0 ? 1 : 0;
            return "writes: " + std::to_string(s_acknowledged.size()) + " acknowledged, " + std::to_string(lost) +
                   " of them not on node 2's server; " + std::to_string(s_writeFailures) +
                   " failed; longest time without a commit " + std::to_string(s_longestGapMs) + " ms";
        };
        UagatePairNodeLossOnALink::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        s_stopWriter = true;
        if (s_writer.joinable())
            s_writer.join();
        // The servers end with the nodes' other processes.
        for (const std::string& ns : s_place.ns)
            if (!ns.empty())
            {
                std::istringstream pids(pairRunCommand("ip netns pids " + ns));
                for (pid_t pid = 0; pids >> pid;)
                    if (pid != s_node && pid != s_node2)
                        ::kill(pid, SIGKILL);
            }
        UagatePairNodeLossOnALink::TearDownTestSuite();
        s_maxCalls = 200;
        s_extraConfig.clear();
        s_traceMask = "0xffff";
        s_engineTraceMask.clear();
        s_cableFirst = false;
        s_nodeLines = nullptr;
        s_beforeNodeStart = nullptr;
        s_nodeEnv[0].clear();
        s_nodeEnv[1].clear();
        s_writerStart = nullptr;
        s_writerFigures = nullptr;
    }

    // Commits rows one by one until told to stop, UAGATEPAIR_WRITES a
    // second (100), each acknowledged id kept.
    static void writeRows(const std::string url)
    {
        PGconn* c = PQconnectdb(url.c_str());
        const auto start = std::chrono::steady_clock::now();
        const auto every = std::chrono::microseconds(1000000 / std::max(1, setting("UAGATEPAIR_WRITES", 100)));
        auto last = start;
        for (long long id = 1; !s_stopWriter; ++id)
        {
            std::this_thread::sleep_until(start + id * every);
            const std::string insert = "insert into load_writes values (" + std::to_string(id) + ")";
            PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, insert.c_str()) : nullptr;
            const bool done = r != nullptr && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            const auto now = std::chrono::steady_clock::now();
            if (done)
            {
                s_acknowledged.push_back(id);
                s_longestGapMs = std::max(
                    s_longestGapMs,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
                last = now;
                continue;
            }
            ++s_writeFailures;
            PQfinish(c);
            c = PQconnectdb(url.c_str());
        }
        PQfinish(c);
    }

    static inline dbpairtest::cDbPairNet s_db;
    static inline std::string s_noServers;
    static inline std::thread s_writer;
    static inline std::atomic<bool> s_stopWriter{false};
    static inline std::vector<long long> s_acknowledged;
    static inline long long s_writeFailures = 0;
    static inline long long s_longestGapMs = 0;
};

TEST_F(UagatePairNodeLossOnServersUnderLoad, DISABLED_CallsAtARateThroughTheLossOfNodeOneAndItsServer)
{
    callsAtARateThroughTheLoss();
}
