// Pre-emption on the wire: the bandwidth node with precedence (MLPP) on,
// phones of the line class allowed up to flash, and an inter-site
// precedence policy of one call. A routine call between the sites holds
// the policy; a flash call between them finds no room, the manager offers
// the routine call for pre-emption, the routine call is released with the
// preemption Reason and the flash call, routed again, is answered and
// charged. At the end no reservation is left, the policy is back at 0 and
// the node's pools and stores are as before.
#include "uagateBandwidthFixture.h"

namespace
{
using namespace uagatebw;

class UagateBandwidthPreemption : public UagateBandwidthCall
{
protected:
    static void SetUpTestSuite()
    {
        startBandwidthNode(true, "Quv/Main/MlppEnable = VytTrue\nQuv/Sip/PrecedenceMaxLine = 6\n"
                                 "Quv/Sip/PrecedencePreemptionNetworkDomain = uc\n"
                                 "Quv/Sip/AcceptedRPriorityValues = 0,2,4,6,8,9\n");
    }
};
} // namespace

TEST_F(UagateBandwidthPreemption, FlashCallPreemptsARoutineCallAndIsAnswered)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    // The routine call, 2001 (A) to 2002 (B), holds the policy's one call.
    const sNodeMark beforeRoutine = markNode();
    sSipp routineCallee = startSipp("call_uas.xml", "routineCallee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(routineCallee.out);
    sSipp routineCaller = startSipp("call_uac_byed.xml", "routineCaller", s_phonePort[0], "-s 2002", 60);
    EXPECT_TRUE(waitFor([&] { return readFile(routineCallee.messages).find("ACK sip:") != std::string::npos; }))
        << readFile(routineCallee.out) << logs();
    EXPECT_TRUE(waitFor([] { return usage().first == 1; })) << usage().first << logs();

    // The flash call, 2003 (A) to 2004 (B).
    sSipp flashCallee = startSipp("call_uas.xml", "flashCallee", s_phonePort[3], "", 60);
    ASSERT_TRUE(listening(s_phonePort[3])) << readFile(flashCallee.out);
    const std::string flashCallId = "cac-flash@127.0.0.2";
    sSipp flashCaller = startPhone("cac_uac_precedence.xml", "flashCaller", 2,
                                   "-s 2004 -key caller 2003 -key priority uc-000000.6 -cid_str " + flashCallId);

    // The routine call is pre-empted: both its phones get a BYE, the
    // caller's with the preemption Reason of reserved resources.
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
        EXPECT_EQ(rows[beforeRoutine.records].dest, "2002");
    }

    // The flash call goes through and holds the policy now (both phones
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
    expectCallCleared(before, sExpectedRecord{"2003", "2004", true});
}
