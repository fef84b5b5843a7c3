// Calls through a trunk, end to end: numbers 3xxx lead to gateway endpoint
// 5, whose one contact is a sipp process on loopback. Subscriber 2001 calls
// 3001; the node offers the call to the gateway on a trunk leg of its own.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagateTrunkCall : public UagateCall
{
protected:
    // The gateway answers at the port of the third phone (2003 is not
    // called by these tests).
    static uint16_t gatewayPort() { return s_phonePort[2]; }

    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return "endpoint 5 16 auth=2\n"
                   "alias gateway5 5\n"
                   "contact 50 5 127.0.0.1 " +
                   std::to_string(gatewayPort()) +
                   "\n"
                   "route 1 1 5 0 -\n"
                   "code 0 3 routelist 1 4 4\n";
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }

    // 2001 calls the number; the gateway runs its scenario.
    static sCallRun runTrunkCall(const char* gatewayScenario, const char* callerScenario,
                                 const std::string& callerExtra, int seconds = 30)
    {
        sCallRun run;
        sSipp gateway = startSipp(gatewayScenario, "gateway", gatewayPort(), "", seconds);
        if (!listening(gatewayPort()))
            ADD_FAILURE() << "the gateway's sipp does not listen\n" << readFile(gateway.out);
        sSipp caller = startSipp(callerScenario, "caller", s_phonePort[0], callerExtra, seconds);
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(caller, boundMs);
        run.aLog = readFile(caller.messages);
        run.calleeStatus = finish(gateway, boundMs);
        run.bLog = readFile(gateway.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog + "--- gateway\n" + readFile(gateway.out) +
                     run.bLog + logs();
        return run;
    }
};
} // namespace

// The call to 3001 reaches the gateway as an INVITE of the trunk leg with
// A's offer; the gateway's answer reaches A; A's BYE ends both legs.
TEST_F(UagateTrunkCall, CallToTheGatewayIsAnsweredAndReleasedByTheCaller)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("call_uas.xml", "call_uac.xml", "-s 3001 -d 2000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    EXPECT_NE(gwInvite.front().find("INVITE sip:3001@"), std::string::npos) << gwInvite.front();
    EXPECT_NE(gwInvite.front().find("m=audio "), std::string::npos) << gwInvite.front();
    const auto aInvite = messagesStartingWith(call.aLog, "INVITE ");
    ASSERT_FALSE(aInvite.empty());
    EXPECT_NE(header(gwInvite.front(), "Call-ID"), header(aInvite.front(), "Call-ID"));
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 200").empty()) << call.report;
    const auto gwBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_EQ(gwBye.size(), 1U) << call.report;
    EXPECT_EQ(header(gwBye.front(), "Call-ID"), header(gwInvite.front(), "Call-ID"));
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}
