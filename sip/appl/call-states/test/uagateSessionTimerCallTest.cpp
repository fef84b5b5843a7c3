// Calls with session timers on, end to end: the gateway of the trunk suite
// (endpoint 5, its session-timer attribute set) calls subscriber 2002 with
// a session interval it refreshes itself. Both legs run a session timer;
// when the call ends, the node gives both back (the pool checks after the
// call count session timers with every other pool). One call refreshes its
// session on the way. A call between two line subscribers with a short
// interval sees the node's own refreshes and the renegotiation that a changed
// answer to one of them starts.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagateSessionTimerCall : public UagateCall
{
protected:
    static uint16_t gatewayPort() { return s_phonePort[2]; }

    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            // attrs2 bit 24: the trunk endpoint runs session timers.
            return "endpoint 5 16 auth=2 sub=7 attrs2=0x21000000\n"
                   "subscriber 7 3999\n"
                   "alias gateway5 5\n"
                   "alias 127.0.0.1 5\n"
                   "contact 50 5 127.0.0.1 " +
                   std::to_string(gatewayPort()) + "\n";
        };
        // A 90 s interval: no refresh falls due within the call.
        startCallNode("Quv/Sip/Session_Timer = VytTrue\nQuv/Sip/Min_Session_Timer_Value = 90000\n");
        s_extraSeed = nullptr;
    }

    // The gateway's call to 2002 by `scenario` (sipp arguments `args`)
    // against the callee scenario, run to the end of both.
    static sCallRun gatewayCall(const char* scenario, const char* args)
    {
        const int seconds = 30;
        sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", seconds);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        sSipp gateway = startSipp(scenario, "gateway", gatewayPort(), args, seconds);
        const int boundMs = (seconds + 20) * 1000;
        sCallRun call;
        call.callerStatus = finish(gateway, boundMs);
        call.aLog = readFile(gateway.messages);
        call.calleeStatus = finish(callee, boundMs);
        call.bLog = readFile(callee.messages);
        call.report = "--- gateway\n" + readFile(gateway.out) + call.aLog + "--- callee\n" + readFile(callee.out) +
                      call.bLog + logs();
        return call;
    }
};
} // namespace

// The gateway's INVITE asks for a 90 s session it refreshes; the trunk leg
// answers with that session, the line leg offers one to 2002; the gateway's
// BYE ends both legs and both session timers.
TEST_F(UagateSessionTimerCall, SessionTimersOfBothLegsEndWithTheCall)
{
    const sNodeMark before = markNode();
    const sCallRun call = gatewayCall("trunk_gw_uac_timer.xml", "-s 2002 -d 2000");
    expectPhonesPassed(call);
    const auto answer = messagesStartingWith(call.aLog, "SIP/2.0 200");
    ASSERT_FALSE(answer.empty()) << call.report;
    EXPECT_EQ(header(answer.front(), "Session-Expires").rfind("90", 0), 0U) << answer.front();
    const auto bInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(bInvite.size(), 1U) << call.report;
    EXPECT_FALSE(header(bInvite.front(), "Session-Expires").empty()) << bInvite.front();
    expectCallCleared(before, {.orig = "3999", .dest = "2002", .answered = true, .cause = 16});
}

// The gateway refreshes its session with an UPDATE a second into the call:
// the node answers it with a 200, the call goes on and its BYE ends both
// legs, both session timers and what the refresh used.
TEST_F(UagateSessionTimerCall, RefreshedSessionEndsWithTheCall)
{
    const sNodeMark before = markNode();
    const sCallRun call = gatewayCall("trunk_gw_uac_timer_refresh.xml", "-s 2002 -d 1000");
    expectPhonesPassed(call);
    const auto answers = messagesStartingWith(call.aLog, "SIP/2.0 200");
    std::vector<std::string> refreshAnswers;
    for (const std::string& m : answers)
        if (header(m, "CSeq").find("UPDATE") != std::string::npos)
            refreshAnswers.push_back(m);
    EXPECT_EQ(refreshAnswers.size(), 1U) << call.report;
    expectCallCleared(before, {.orig = "3999", .dest = "2002", .answered = true, .cause = 16});
}

namespace
{
// Calls between two line subscribers whose sessions the node refreshes
// every 2 s (a 4 s interval).
class UagateRefreshedCall : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        startCallNode("Quv/Sip/Session_Timer = VytTrue\nQuv/Sip/Min_Session_Timer_Value = 4000\n");
    }
};
} // namespace

// The caller answers the node's first refresh with an SDP of a new version:
// the node acknowledges that 200 and asks for an offer by a re-INVITE
// without SDP; the caller's 200 brings the offer, which the node answers in
// the ACK (a 200 left without ACK makes the phone end the call). The call
// then ends by the caller's BYE as placed.
TEST_F(UagateRefreshedCall, ChangedAnswerToARefreshIsRenegotiatedAndEveryAnswerAcknowledged)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_refreshed.xml", "call_uac_refreshed.xml", "-s 2002", 40);
    expectPhonesPassed(call);
    const auto invites = messagesStartingWith(call.aLog, "INVITE ");
    // The caller's own INVITE, the refresh with an offer, the re-INVITE
    // without one.
    ASSERT_EQ(invites.size(), 3U) << call.report;
    EXPECT_EQ(header(invites[1], "Content-Type"), "application/sdp") << invites[1];
    EXPECT_EQ(header(invites[2], "Content-Length"), "0") << invites[2];
    const auto acks = messagesStartingWith(call.aLog, "ACK ");
    ASSERT_EQ(acks.size(), 3U) << call.report;
    EXPECT_EQ(header(acks[1], "Content-Length"), "0") << acks[1];
    EXPECT_EQ(header(acks[2], "Content-Type"), "application/sdp") << acks[2];
    expectCallCleared(before, {.orig = "2001", .dest = "2002", .answered = true, .cause = 16});
}
