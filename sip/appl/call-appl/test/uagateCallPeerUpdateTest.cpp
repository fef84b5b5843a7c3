// Calls end to end with UPDATE support on: 2001 calls 2002 and, once the
// call is up, sends an UPDATE without SDP: with a call type (the engine
// passes a security change on to the other leg) or with an asserted
// identity (a display change). The node carries either to 2002 by UPDATE
// when 2002 listed UPDATE in its Allow header, and sends it nothing when it
// did not: what the other leg's peer takes does not decide what this peer
// is sent.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagateCallPeerUpdate : public UagateCall
{
protected:
    static void SetUpTestSuite() { startCallNode("Quv/Sip/SipUpdateSupported = YES\n"); }
};

}  // namespace

TEST_F(UagateCallPeerUpdate, ACallerUpdateReachesTheCalleeByUpdateOnlyWhenItListedUpdate)
{
    struct sCase
    {
        const char* name;
        const char* line;          // the caller's UPDATE carries it
        const char* calleeAllows;  // methods of the callee's Allow header
        bool updated;              // an UPDATE reaches the callee
        const char* carried;       // a header line it carries, nullptr: none checked
    };
    const sCase cases[] = {
        {"call type, callee takes UPDATE", "X-Brandel-Call-Type: st-insecure", "INVITE,ACK,BYE,CANCEL,UPDATE", true,
         "X-Brandel-Call-Type"},
        {"identity, callee takes UPDATE", "P-Asserted-Identity: <sip:2001@127.0.0.1>",
         "INVITE,ACK,BYE,CANCEL,UPDATE", true, nullptr},
        {"call type, callee takes no UPDATE", "X-Brandel-Call-Type: st-insecure", "INVITE,ACK,BYE,CANCEL", false,
         nullptr},
        {"identity, callee takes no UPDATE", "P-Asserted-Identity: <sip:2001@127.0.0.1>", "INVITE,ACK,BYE,CANCEL",
         false, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sNodeMark before = markNode();
        const sCallRun call = runCall("call_uas_update_taken.xml", "call_uac_update_no_sdp.xml",
                                      std::string("-s 2002 -key line '") + c.line + "'", 30,
                                      std::string("-key allow ") + c.calleeAllows);
        const std::string& aLog = call.aLog;
        const std::string& bLog = call.bLog;
        const std::string& report = call.report;
        ASSERT_EQ(call.callerStatus, 0) << report;
        ASSERT_EQ(call.calleeStatus, 0) << report;

        // The caller's UPDATE is answered 200 by the node.
        const auto updateAnswers = answersTo(messagesStartingWith(aLog, "SIP/2.0 "), "UPDATE");
        ASSERT_EQ(updateAnswers.size(), 1u) << aLog;
        EXPECT_EQ(updateAnswers[0].compare(0, 11, "SIP/2.0 200"), 0) << updateAnswers[0];

        const auto updates = messagesStartingWith(bLog, "UPDATE ");
        const auto bInvites = messagesStartingWith(bLog, "INVITE ");
        ASSERT_FALSE(bInvites.empty()) << bLog;
        if (!c.updated)
            EXPECT_TRUE(updates.empty()) << bLog;
        else
        {
            ASSERT_EQ(updates.size(), 1u) << report;
            if (c.carried != nullptr)
            {
                EXPECT_NE(header(updates[0], c.carried), "") << updates[0];
            }
            // Within the callee's dialog: its Call-ID and its own tag.
            EXPECT_EQ(header(updates[0], "Call-ID"), header(bInvites[0], "Call-ID"));
            EXPECT_EQ(tagOf(header(updates[0], "From")), tagOf(header(bInvites[0], "From"))) << updates[0];
        }
        sExpectedRecord answered;
        answered.answered = true;
        expectCallCleared(before, answered);
    }
}
