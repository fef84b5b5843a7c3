// A call to a line with two registered contacts, end to end: subscriber
// 2009 has a contact at the port of 2003's phone and one at the port of
// 2004's phone. 2001 calls 2009: both phones get an INVITE of a dialog of
// their own; the one that answers keeps the call, the other one's INVITE
// is cancelled; A's BYE then ends the answered dialog with a BYE.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagateForkCall : public UagateCall
{
protected:
    static uint16_t answeringPort() { return s_phonePort[2]; }
    static uint16_t ringingPort() { return s_phonePort[3]; }

    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return "endpoint 9 8 auth=1 public=2009 sub=2009\n"
                   "alias 2009 9\n"
                   "contact 90 9 127.0.0.1 " +
                   std::to_string(answeringPort()) +
                   "\n"
                   "contact 91 9 127.0.0.1 " +
                   std::to_string(ringingPort()) +
                   "\n"
                   "subscriber 2009 2009\n";
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }
};
} // namespace

TEST_F(UagateForkCall, OneContactAnswersAndTheOtherIsCancelled)
{
    const sNodeMark before = markNode();
    const int seconds = 30;
    sSipp answering = startSipp("call_uas.xml", "answering", answeringPort(), "", seconds);
    sSipp ringing = startSipp("call_uas_ring_cancel.xml", "ringing", ringingPort(), "", seconds);
    ASSERT_TRUE(listening(answeringPort())) << readFile(answering.out);
    ASSERT_TRUE(listening(ringingPort())) << readFile(ringing.out);
    sSipp caller = startSipp("call_uac_forked.xml", "caller", s_phonePort[0], "-s 2009 -d 2000", seconds);
    const int boundMs = (seconds + 20) * 1000;
    const int callerStatus = finish(caller, boundMs);
    const int answeringStatus = finish(answering, boundMs);
    const int ringingStatus = finish(ringing, boundMs);
    const std::string aLog = readFile(caller.messages);
    const std::string bLog = readFile(answering.messages);
    const std::string cLog = readFile(ringing.messages);
    const std::string report = "--- caller\n" + readFile(caller.out) + aLog + "--- answering\n" +
                               readFile(answering.out) + bLog + "--- ringing\n" + readFile(ringing.out) + cLog +
                               logs();
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(answeringStatus, 0) << report;
    EXPECT_EQ(ringingStatus, 0) << report;

    const auto bInvite = messagesStartingWith(bLog, "INVITE ");
    const auto cInvite = messagesStartingWith(cLog, "INVITE ");
    ASSERT_EQ(bInvite.size(), 1U) << report;
    ASSERT_EQ(cInvite.size(), 1U) << report;
    // One call leg, two dialogs: the same Call-ID, each INVITE a branch of
    // its own.
    EXPECT_EQ(header(bInvite.front(), "Call-ID"), header(cInvite.front(), "Call-ID"));
    EXPECT_NE(header(bInvite.front(), "Via"), header(cInvite.front(), "Via"));
    // The CANCEL repeats its INVITE's request URI, branch and CSeq number.
    const auto cancel = messagesStartingWith(cLog, "CANCEL ");
    ASSERT_EQ(cancel.size(), 1U) << report;
    const auto requestUri = [](const std::string& m) { return m.substr(m.find(' ') + 1, m.find(" SIP/2.0") - m.find(' ') - 1); };
    EXPECT_EQ(requestUri(cancel.front()), requestUri(cInvite.front()));
    EXPECT_EQ(header(cancel.front(), "Via"), header(cInvite.front(), "Via"));
    EXPECT_EQ(std::atol(header(cancel.front(), "CSeq").c_str()), std::atol(header(cInvite.front(), "CSeq").c_str()));
    // The other contact learns that the call was taken elsewhere.
    EXPECT_EQ(header(cancel.front(), "Reason"), "SIP;cause=200;text=\"Call completed elsewhere\"") << report;
    // A is answered; its BYE reaches only the answered dialog.
    EXPECT_FALSE(messagesStartingWith(aLog, "SIP/2.0 200").empty()) << report;
    EXPECT_EQ(messagesStartingWith(bLog, "BYE ").size(), 1U) << report;
    EXPECT_TRUE(messagesStartingWith(cLog, "BYE ").empty()) << report;
    expectCallCleared(before, {.orig = "2001", .dest = "2009", .answered = true, .cause = 16});
}
