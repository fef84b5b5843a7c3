// Calls end to end: sipp as subscriber 2001 calls sipp as subscriber 2002
// through the transport process, uagate and callcored, all started by
// vytnode on loopback. After every call the node has let go of it (the
// fixture's expectCallCleared).
#include "uagateCallFixture.h"

using namespace uagatecall;

// A basic call: INVITE, 100, 180, 200 with the SDP answer, ACK, ten seconds
// of talk, BYE from the caller, 200. Each side receives the other's media
// address and codecs; B's leg is a dialog of its own.
TEST_F(UagateCall, BasicCallIsAnsweredAndReleasedByTheCaller)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 40);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0], "-s 2002 -d 10000", 40);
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

    expectCallCleared(before, {.answered = true, .cause = 16});
    EXPECT_NEAR(cdrRows().back().durationSec, 10, 1) << "ten seconds of talk";
}

// B is busy: its 486 is acknowledged on B's leg, and A gets the response its
// cause (user busy) maps to, 486, and acknowledges it.
TEST_F(UagateCall, BusyCalleeIsAcknowledgedAndTheCallerGetsBusy)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_busy.xml", "call_uac_busy.xml", "-s 2002");
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    const auto aBusy = messagesStartingWith(call.aLog, "SIP/2.0 486");
    const auto aAck = messagesStartingWith(call.aLog, "ACK ");
    ASSERT_EQ(aBusy.size(), 1u) << call.aLog;
    ASSERT_EQ(aAck.size(), 1u) << call.aLog;
    // The ACK of a refused INVITE stays in the INVITE's transaction.
    const auto bInvite = messagesStartingWith(call.bLog, "INVITE ");
    const auto bAck = messagesStartingWith(call.bLog, "ACK ");
    ASSERT_EQ(bInvite.size(), 1u) << call.bLog;
    ASSERT_EQ(bAck.size(), 1u) << call.bLog;
    EXPECT_EQ(header(bAck.front(), "Via"), header(bInvite.front(), "Via"));
    EXPECT_EQ(header(bAck.front(), "Call-ID"), header(bInvite.front(), "Call-ID"));
    EXPECT_EQ(std::atol(header(bAck.front(), "CSeq").c_str()), std::atol(header(bInvite.front(), "CSeq").c_str()));
    EXPECT_FALSE(tagOf(header(bAck.front(), "To")).empty());
    expectCallCleared(before, {.answered = false, .cause = 17});
}

// The phones' legs of a call that ends while B rings: on each leg the
// CANCEL is answered 200, the INVITE 487, and the 487 is acknowledged within
// the INVITE's transaction.
void expectCancelledLeg(const std::string& log, const char* leg)
{
    SCOPED_TRACE(leg);
    const auto invite = messagesStartingWith(log, "INVITE ");
    const auto cancel = messagesStartingWith(log, "CANCEL ");
    const auto terminated = messagesStartingWith(log, "SIP/2.0 487");
    const auto ack = messagesStartingWith(log, "ACK ");
    ASSERT_EQ(invite.size(), 1u) << log;
    ASSERT_EQ(cancel.size(), 1u) << log;
    ASSERT_EQ(terminated.size(), 1u) << log;
    ASSERT_EQ(ack.size(), 1u) << log;
    const auto ok = messagesStartingWith(log, "SIP/2.0 200");
    ASSERT_EQ(ok.size(), 1u) << "the CANCEL is answered once, the INVITE never\n" << log;
    EXPECT_EQ(header(ok.front(), "CSeq"), header(cancel.front(), "CSeq"));
    EXPECT_EQ(header(ok.front(), "Via"), header(cancel.front(), "Via"));
    for (const std::string& m : {cancel.front(), ack.front()})
    {
        EXPECT_EQ(header(m, "Via"), header(invite.front(), "Via")) << m;
        EXPECT_EQ(header(m, "Call-ID"), header(invite.front(), "Call-ID")) << m;
        EXPECT_EQ(std::atol(header(m, "CSeq").c_str()), std::atol(header(invite.front(), "CSeq").c_str())) << m;
    }
    EXPECT_TRUE(tagOf(header(cancel.front(), "To")).empty()) << "the CANCEL's To is the INVITE's";
    EXPECT_EQ(tagOf(header(ack.front(), "To")), tagOf(header(terminated.front(), "To")));
}

// A gives up while B rings: CANCEL, 200, 487, ACK on A's leg and on B's.
TEST_F(UagateCall, CallerCancelsWhileTheCalleeRings)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_ring_cancel.xml", "call_uac_cancel.xml", "-s 2002");
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    expectCancelledLeg(call.aLog, "A's leg");
    expectCancelledLeg(call.bLog, "B's leg");
    expectCallCleared(before, {.answered = false, .cause = 16});
}
