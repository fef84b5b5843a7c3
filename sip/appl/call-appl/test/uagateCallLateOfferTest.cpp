// A call with a late offer: A's INVITE carries no SDP, B's 200 carries the
// offer and A's ACK the answer. The node sends B's offer to A in its 200 and
// A's answer to B in the ACK of B's 200, and the call ends clean on both
// legs.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
// The body of a message (what follows the empty line), "" without one.
std::string bodyOf(const std::string& msg)
{
    std::size_t at = msg.find("\r\n\r\n");
    std::size_t skip = 4;
    if (at == std::string::npos)
    {
        at = msg.find("\n\n");
        skip = 2;
    }
    return at == std::string::npos ? std::string() : msg.substr(at + skip);
}
} // namespace

TEST_F(UagateCall, LateOfferIsAnsweredInTheAckOfBothLegs)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_late.xml", "call_uac_late.xml", "-s 2002 -d 1000");
    expectPhonesPassed(call);

    const auto aInvite = messagesStartingWith(call.aLog, "INVITE ");
    const auto aOk = answersTo(messagesStartingWith(call.aLog, "SIP/2.0 200"), "INVITE");
    const auto aAck = messagesStartingWith(call.aLog, "ACK ");
    const auto bInvite = messagesStartingWith(call.bLog, "INVITE ");
    const auto bOk = messagesStartingWith(call.bLog, "SIP/2.0 200");
    const auto bAck = messagesStartingWith(call.bLog, "ACK ");
    ASSERT_FALSE(aInvite.empty());
    ASSERT_FALSE(aOk.empty()) << call.report;
    ASSERT_FALSE(aAck.empty()) << call.report;
    ASSERT_FALSE(bInvite.empty()) << call.report;
    ASSERT_FALSE(bOk.empty()) << call.report;
    ASSERT_EQ(bAck.size(), 1u) << call.report;

    // No offer goes to B; B's offer (both codecs, its media port) reaches A.
    EXPECT_EQ(bodyOf(bInvite.front()).find("m=audio"), std::string::npos) << bInvite.front();
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(bOk.front(), offered, std::regex("m=audio ([0-9]+) RTP/AVP 0 8")));
    EXPECT_NE(aOk.front().find("m=audio " + offered[1].str() + " RTP/AVP 0"), std::string::npos) << aOk.front();

    // A's answer (its media port, PCMU) reaches B in the ACK of B's 200, in
    // B's dialog, as an SDP body.
    std::smatch answered;
    ASSERT_TRUE(std::regex_search(aAck.front(), answered, std::regex("m=audio ([0-9]+) RTP/AVP 0")));
    const std::string& ack = bAck.front();
    EXPECT_NE(bodyOf(ack).find("m=audio " + answered[1].str() + " RTP/AVP 0"), std::string::npos) << ack;
    EXPECT_NE(header(ack, "Content-Type").find("application/sdp"), std::string::npos) << ack;
    EXPECT_EQ(header(ack, "Call-ID"), header(bInvite.front(), "Call-ID"));
    EXPECT_EQ(tagOf(header(ack, "To")), tagOf(header(bOk.front(), "To")));
    EXPECT_EQ(std::atol(header(ack, "CSeq").c_str()), std::atol(header(bInvite.front(), "CSeq").c_str()));
    // The ACK came before the caller's BYE, not when the call ended.
    const auto bBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_FALSE(bBye.empty()) << call.bLog;
    EXPECT_LT(loggedAt(call.bLog, "ACK "), loggedAt(call.bLog, "BYE ")) << call.bLog;

    expectCallCleared(before, {.answered = true, .cause = 16});
}
