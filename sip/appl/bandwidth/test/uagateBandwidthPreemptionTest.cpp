// Pre-emption on the wire: the bandwidth node with precedence (MLPP) on,
// phones of the line class allowed up to flash, an inter-site precedence
// policy of one call, and two trunk gateways at site B (numbers 3xxx go to
// gateway 5, 4xxx to gateway 6). A subscriber's leg gives the manager no
// direction; a trunk's leg does, and with it the group in which the manager
// looks for calls to pre-empt. A routine call from site A to gateway 5
// holds the policy; a flash call from site A to gateway 6 finds no room,
// the manager offers the routine call for pre-emption, the routine call is
// released with the preemption Reason and the flash call, routed again, is
// answered and charged. A flash call between two phones has no direction:
// it pre-empts nothing and is refused. A call between two phones is charged
// against no per-direction limit. At the end of each call no reservation is
// left, the policy is back at 0 and the node's pools and stores are as
// before.
#include "uagateBandwidthFixture.h"

namespace
{
using namespace uagatebw;

class UagateBandwidthPreemption : public UagateBandwidthCall
{
protected:
    // The gateways answer on the node's own loopback address, a member of
    // site B.
    static constexpr const char* kGatewayHost = "127.0.0.1";
    static inline uint16_t s_gatewayPort[2] = {0, 0};

    static void SetUpTestSuite()
    {
        for (uint16_t& port : s_gatewayPort)
        {
            port = uagatenode::reservedPort();
            ASSERT_NE(port, 0);
        }
        s_extraSeed = [] {
            std::string seed;
            for (int n = 0; n < 2; ++n)
            {
                const std::string ep = std::to_string(5 + n), route = std::to_string(1 + n);
                seed += "endpoint " + ep + " 16 auth=2 sub=" + std::to_string(7 + n) + "\n" +
                        "subscriber " + std::to_string(7 + n) + " " + std::to_string(3999 + 1000 * n) + "\n" +
                        "alias gateway" + ep + " " + ep + "\n" +
                        "contact " + ep + "0 " + ep + " " + kGatewayHost + " " +
                        std::to_string(s_gatewayPort[n]) + "\n" +
                        "route " + route + " 1 " + ep + " 0 -\n" +
                        "code 0 " + std::to_string(3 + n) + " routelist " + route + " 4 4\n";
            }
            return seed;
        };
        s_extraCacSeed = [] { return RDAL::rdalSeedCacGroupMember(2, kGatewayHost, 32, "") == 0; };
        startBandwidthNode(true, "Quv/Main/MlppEnable = VytTrue\nQuv/Sip/PrecedenceMaxLine = 6\n"
                                 "Quv/Sip/PrecedencePreemptionNetworkDomain = uc\n"
                                 "Quv/Sip/AcceptedRPriorityValues = 0,2,4,6,8,9\n");
        s_extraSeed = nullptr;
    }

    // The calls charged on the inter-site policy per direction.
    static std::pair<int, int> directionalUsage() { return directionalCallsOf(kInterSitePolicy); }
};
} // namespace

// Phone 2001 calls gateway 5 (routine), phone 2003 calls gateway 6 (flash):
// the trunk legs say outgoing, the manager looks in site B's group and
// finds the routine call there.
TEST_F(UagateBandwidthPreemption, FlashCallToATrunkPreemptsARoutineCallToATrunkAndIsAnswered)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_TRUE(seedPolicy(interSitePolicy()));
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    // The routine call, 2001 (A) to 3001 (gateway 5), holds the policy's one
    // call.
    const sNodeMark beforeRoutine = markNode();
    sSipp routineCallee = startSipp("call_uas.xml", "routineCallee", s_gatewayPort[0], "", 60);
    ASSERT_TRUE(listening(s_gatewayPort[0])) << readFile(routineCallee.out);
    sSipp routineCaller = startSipp("call_uac_byed.xml", "routineCaller", s_phonePort[0], "-s 3001", 60);
    EXPECT_TRUE(waitFor([&] { return readFile(routineCallee.messages).find("ACK sip:") != std::string::npos; }))
        << readFile(routineCallee.out) << logs();
    EXPECT_TRUE(waitFor([] { return usage().first == 1; })) << usage().first << logs();

    // The flash call, 2003 (A) to 4001 (gateway 6).
    sSipp flashCallee = startSipp("call_uas.xml", "flashCallee", s_gatewayPort[1], "", 60);
    ASSERT_TRUE(listening(s_gatewayPort[1])) << readFile(flashCallee.out);
    const std::string flashCallId = "cac-flash@127.0.0.2";
    sSipp flashCaller = startPhone("cac_uac_precedence.xml", "flashCaller", 2,
                                   "-s 4001 -key caller 2003 -key priority uc-000000.6 -cid_str " + flashCallId);

    // The routine call is pre-empted: both its ends get a BYE, the caller's
    // with a preemption Reason.
    EXPECT_EQ(finish(routineCaller, 60000), 0) << readFile(routineCaller.out) << readFile(routineCaller.messages)
                                               << logs();
    EXPECT_EQ(finish(routineCallee, 60000), 0) << readFile(routineCallee.out) << readFile(routineCallee.messages);
    const std::vector<std::string> byes = messagesStartingWith(readFile(routineCaller.messages), "BYE ");
    ASSERT_EQ(byes.size(), 1u) << readFile(routineCaller.messages);
    EXPECT_NE(header(byes[0], "Reason").find("preemption"), std::string::npos) << byes[0];
    // Its call record comes first.
    EXPECT_TRUE(waitFor([&] { return cdrRows().size() > beforeRoutine.records; }));
    if (const std::vector<sCdrRow> rows = cdrRows(); rows.size() > beforeRoutine.records)
    {
        EXPECT_EQ(rows[beforeRoutine.records].orig, "2001");
        EXPECT_EQ(rows[beforeRoutine.records].dest, "3001");
    }

    // The flash call goes through and holds the policy now (both ends
    // acknowledged: the caller's 200 may come after the callee's ACK).
    EXPECT_TRUE(waitFor([&] {
        return readFile(flashCallee.messages).find("ACK sip:") != std::string::npos &&
               readFile(flashCaller.messages).find("ACK sip:") != std::string::npos;
    })) << readFile(flashCallee.out) << readFile(flashCaller.messages) << logs();
    EXPECT_TRUE(waitFor([] { return usage().first == 1 && reservationsLeft() == 2; }))
        << usage().first << " calls, " << reservationsLeft() << " reservations" << logs();

    ASSERT_TRUE(signalHangUp(2, flashCallId));
    EXPECT_EQ(finish(flashCaller, 60000), 0) << readFile(flashCaller.out) << readFile(flashCaller.messages) << logs();
    EXPECT_EQ(finish(flashCallee, 60000), 0) << readFile(flashCallee.out) << readFile(flashCallee.messages);
    // Both calls are gone: pools and stores are as before the first.
    expectNothingReserved();
    sNodeMark before = beforeRoutine;
    before.records += 1;
    expectCallCleared(before, sExpectedRecord{"2003", "4001", true});
}

// A routine call between two phones holds the policy; a flash call between
// two other phones finds no room and, neither of its legs naming a
// direction, is offered no call to pre-empt: it is refused for call
// admission and the routine call goes on.
TEST_F(UagateBandwidthPreemption, FlashCallBetweenPhonesPreemptsNoCallAndIsRefused)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_TRUE(seedPolicy(interSitePolicy()));
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    sNodeMark beforeRoutine = markNode();
    sSipp routineCallee = startSipp("call_uas.xml", "routineCallee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(routineCallee.out);
    const std::string routineCallId = "cac-routine@127.0.0.2";
    sSipp routineCaller =
        startPhone("cac_uac_held.xml", "routineCaller", 0, "-s 2002 -key caller 2001 -cid_str " + routineCallId);
    EXPECT_TRUE(waitFor([&] {
        return readFile(routineCallee.messages).find("ACK sip:") != std::string::npos &&
               readFile(routineCaller.messages).find("ACK sip:") != std::string::npos;
    })) << readFile(routineCallee.out) << logs();
    EXPECT_TRUE(waitFor([] { return usage().first == 1; })) << usage().first << logs();

    {
        const sNodeMark beforeFlash = markNode();
        sSipp flashCaller = startPhone("cac_uac_precedence_refused.xml", "flashCaller", 2,
                                       "-s 2004 -key caller 2003 -key priority uc-000000.6");
        EXPECT_EQ(finish(flashCaller, 60000), 0) << readFile(flashCaller.out) << readFile(flashCaller.messages)
                                                 << logs();
        const std::vector<std::string> refusals = messagesStartingWith(readFile(flashCaller.messages), "SIP/2.0 606");
        ASSERT_EQ(refusals.size(), 1u) << readFile(flashCaller.messages);
        EXPECT_NE(header(refusals[0], "Warning").find("CAC"), std::string::npos) << refusals[0];
        // The refused call's release reaches the manager a little after the
        // refusal reaches the phone.
        waitFor([] { return reservationsLeft() == 2; });
        EXPECT_EQ(reservationsLeft(), 2u) << "the refused call keeps no reservation";
        sExpectedRecord record;
        record.orig = "2003";
        record.dest = "2004";
        record.cause = 31;
        // The refusal's operator-log line may follow the call's record: the
        // routine call's mark below is taken once it is written.
        EXPECT_TRUE(waitFor([&] {
            return operatorLogSince(beforeFlash).find("Sent SIP error code <606>") != std::string::npos;
        }));
        expectCallCleared(beforeFlash, record, {"Sent SIP error code <606>"});
    }

    // The routine call was not touched: it still holds the policy, and its
    // ends got no BYE before the caller hangs up.
    EXPECT_EQ(usage().first, 1);
    EXPECT_TRUE(messagesStartingWith(readFile(routineCaller.messages), "BYE ").empty())
        << readFile(routineCaller.messages);
    EXPECT_TRUE(messagesStartingWith(readFile(routineCallee.messages), "BYE ").empty())
        << readFile(routineCallee.messages);
    // Its record comes after the refused call's.
    beforeRoutine.records = cdrRows().size();
    beforeRoutine.operatorLogSize = operatorLog().size();

    ASSERT_TRUE(signalHangUp(0, routineCallId));
    EXPECT_EQ(finish(routineCaller, 60000), 0) << readFile(routineCaller.out) << readFile(routineCaller.messages)
                                               << logs();
    EXPECT_EQ(finish(routineCallee, 60000), 0) << readFile(routineCallee.out) << readFile(routineCallee.messages);
    expectNothingReserved();
    expectCallCleared(beforeRoutine, sExpectedRecord{"2001", "2002", true});
}

// A directional precedence policy that admits no call in either direction
// but one in all: a flash call between two phones names no direction, is
// admitted and charged on no per-direction counter.
TEST_F(UagateBandwidthPreemption, CallBetweenPhonesIsChargedAgainstNoDirectionalLimit)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    RDAL::sCacPolicyRow directional = interSitePolicy();
    directional.m_directional = true;
    directional.m_maxInCalls = 0;
    directional.m_maxOutCalls = 0;
    ASSERT_TRUE(seedPolicy(directional));
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    const std::string callId = "cac-undirected@127.0.0.2";
    sSipp caller = startPhone("cac_uac_precedence.xml", "caller", 0,
                              "-s 2002 -key caller 2001 -key priority uc-000000.6 -cid_str " + callId);
    EXPECT_TRUE(waitFor([&] {
        return readFile(callee.messages).find("ACK sip:") != std::string::npos &&
               readFile(caller.messages).find("ACK sip:") != std::string::npos;
    })) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_TRUE(waitFor([] { return reservationsLeft() == 2; })) << reservationsLeft() << logs();
    EXPECT_EQ(directionalUsage(), std::make_pair(0, 0));

    ASSERT_TRUE(signalHangUp(0, callId));
    EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages);
    expectNothingReserved();
    EXPECT_EQ(directionalUsage(), std::make_pair(0, 0));
    expectCallCleared(before, sExpectedRecord{"2001", "2002", true});
    ASSERT_TRUE(seedPolicy(interSitePolicy()));
}
