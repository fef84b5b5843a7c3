// Calls end to end: the caller puts the answered call on hold with a
// re-INVITE. The hold reaches the callee as a re-INVITE of B's dialog that
// carries the hold offer, B's answer comes back to A in the 200, both
// re-INVITEs are ACKed, and the call is released as usual.
#include "uagateCallFixture.h"

using namespace uagatecall;

TEST_F(UagateCall, HoldReInviteFromTheCallerReachesTheCalleeAndIsAnswered)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_hold.xml", "call_uac_hold.xml", "-s 2002 -d 1000");
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    const std::string& aLog = call.aLog;
    const std::string& bLog = call.bLog;

    const auto aInvites = messagesStartingWith(aLog, "INVITE ");
    const auto bInvites = messagesStartingWith(bLog, "INVITE ");
    const auto aOks = messagesStartingWith(aLog, "SIP/2.0 200");
    const auto bOks = messagesStartingWith(bLog, "SIP/2.0 200");
    ASSERT_EQ(aInvites.size(), 2u) << aLog;
    ASSERT_EQ(bInvites.size(), 2u) << bLog;
    ASSERT_GE(aOks.size(), 2u) << aLog;
    ASSERT_GE(bOks.size(), 2u) << bLog;
    const std::string& bHold = bInvites[1];
    const std::string& aHeld = aOks[1];

    // B is offered the hold: A's media port, and (the node holding with a
    // zero address unless configured otherwise) the connection address
    // 0.0.0.0 with every medium inactive.
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(aInvites[1], offered, std::regex("m=audio ([0-9]+) RTP/AVP")));
    EXPECT_NE(bHold.find("m=audio " + offered[1].str() + " RTP/AVP"), std::string::npos) << bHold;
    EXPECT_NE(bHold.find("c=IN IP4 0.0.0.0"), std::string::npos) << bHold;
    EXPECT_NE(bHold.find("a=inactive"), std::string::npos) << bHold;
    EXPECT_EQ(bHold.find("a=sendonly"), std::string::npos) << bHold;
    // The re-INVITE belongs to B's dialog: its Call-ID, both tags, a higher
    // CSeq than the first INVITE.
    EXPECT_EQ(header(bHold, "Call-ID"), header(bInvites[0], "Call-ID"));
    EXPECT_EQ(tagOf(header(bHold, "From")), tagOf(header(bInvites[0], "From")));
    EXPECT_EQ(tagOf(header(bHold, "To")), tagOf(header(bOks[0], "To")));
    EXPECT_GT(std::atol(header(bHold, "CSeq").c_str()), std::atol(header(bInvites[0], "CSeq").c_str()));
    // A's 200 carries B's answer to the hold.
    EXPECT_EQ(header(aHeld, "CSeq"), header(aInvites[1], "CSeq")) << aHeld;
    std::smatch answered;
    ASSERT_TRUE(std::regex_search(bOks[1], answered, std::regex("m=audio ([0-9]+) RTP/AVP 0")));
    EXPECT_NE(aHeld.find("m=audio " + answered[1].str() + " RTP/AVP 0"), std::string::npos) << aHeld;
    EXPECT_NE(aHeld.find("a=recvonly"), std::string::npos) << aHeld;
    // B's 200 to the hold is ACKed within B's dialog; the BYE follows.
    const auto bAcks = messagesStartingWith(bLog, "ACK ");
    ASSERT_EQ(bAcks.size(), 2u) << bLog;
    EXPECT_EQ(std::atol(header(bAcks[1], "CSeq").c_str()), std::atol(header(bHold, "CSeq").c_str()));
    EXPECT_FALSE(messagesStartingWith(bLog, "BYE ").empty()) << bLog;

    expectCallCleared(before, {.answered = true, .cause = 16});
}

namespace
{
// A node that passes holds as the holding phone offered them
// ("Quv/Sip/ZeroIpOnHold" 0).
class UagateCallHoldAsOffered : public UagateCall
{
protected:
    static void SetUpTestSuite() { startCallNode("Quv/Sip/ZeroIpOnHold = 0\n"); }
};
}  // namespace

// The callee is offered the caller's hold as it came: the caller's address
// and its send-only direction.
TEST_F(UagateCallHoldAsOffered, TheHoldReachesTheCalleeAsTheCallerOfferedIt)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_hold.xml", "call_uac_hold.xml", "-s 2002 -d 1000");
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    const auto aInvites = messagesStartingWith(call.aLog, "INVITE ");
    const auto bInvites = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(aInvites.size(), 2u) << call.aLog;
    ASSERT_EQ(bInvites.size(), 2u) << call.bLog;
    const std::string& bHold = bInvites[1];
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(aInvites[1], offered, std::regex("c=IN IP4 ([0-9.]+)")));
    EXPECT_NE(bHold.find("c=IN IP4 " + offered[1].str()), std::string::npos) << bHold;
    EXPECT_EQ(bHold.find("c=IN IP4 0.0.0.0"), std::string::npos) << bHold;
    EXPECT_NE(bHold.find("a=sendonly"), std::string::npos) << bHold;
    EXPECT_EQ(bHold.find("a=inactive"), std::string::npos) << bHold;
    expectCallCleared(before, {.answered = true, .cause = 16});
}
