// Calls end to end with a blind transfer: 2001 calls 2002, 2002 transfers
// 2001 to 2003 with a REFER, and the node's call-transfer service (libctsvc
// in the engine's service directory) carries it out. When 2003 answers, the
// REFER is accepted, 2002 is sent away with a BYE and 2001, re-INVITEd with
// 2003's media, talks to 2003 until it hangs up; when 2003 refuses, the
// REFER is refused with 2003's cause and 2001 and 2002 go on.
// And with a consultation transfer: 2001 calls 2002, holds it, calls 2003,
// then REFERs 2002 to 2003 with a Replaces naming its dialog with 2003,
// answered or still ringing.
#include "uagateConsultationCall.h"

using namespace uagatecall;

namespace
{
class UagateCallTransfer : public UagateConsultationCall
{
protected:
    static void SetUpTestSuite()
    {
        s_beforeStart = [] { std::filesystem::copy_file(CTSVC_PLUGIN, s_dir + "/callp/lib/services/libctsvc.so"); };
        startCallNode("");
        s_beforeStart = nullptr;
    }

    // The three phones of a transfer, each run to its end: 2003 (the
    // target) and 2002 (the transferring party) listen first, then 2001
    // calls 2002.
    static sPhonesRun runTransfer(const char* caller, const char* callee, const char* target)
    {
        return runPhones({{"caller", caller, s_phonePort[0], "-s 2002 -d 1500"},
                          {"callee", callee, s_phonePort[1], "-key me 2002 -key target 2003"},
                          {"target", target, s_phonePort[2], "-key me 2003"}});
    }
};

}  // namespace

// The target answers: 2002's REFER gets 202 and 2002 a BYE; 2001's dialog
// is re-INVITEd with 2003's media and 2003 was offered 2001's; 2001 hangs up
// and the BYE reaches 2003. Both engine calls end, uagate's pools are back.
TEST_F(UagateCallTransfer, ABlindTransferToAnAnsweringTargetJoinsTheCallerToIt)
{
    const sNodeMark before = markNode();
    const sPhonesRun run =
        runTransfer("call_uac_transferred.xml", "call_uas_refer.xml", "call_uas_transfer_target.xml");
    for (int n : {0, 1, 2})
        EXPECT_EQ(run.status[n], 0) << "phone " << 2001 + n << "\n" << run.report;
    const std::string& a = run.log[0];
    const std::string& b = run.log[1];
    const std::string& c = run.log[2];

    const auto referAnswers = answersTo(messagesStartingWith(b, "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << b;
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(b, "BYE ").size(), 1u) << "2002 is sent away\n" << b;

    // 2003 is offered 2001's media, 2001 gets 2003's in a re-INVITE of its
    // own dialog; 2001's answer to it reaches 2003 in a re-INVITE of 2003's.
    const auto aInvites = messagesStartingWith(a, "INVITE ");
    const auto cInvites = messagesStartingWith(c, "INVITE ");
    ASSERT_EQ(aInvites.size(), 2u) << a;
    ASSERT_EQ(cInvites.size(), 2u) << c;
    for (const std::string& offer : cInvites)
        EXPECT_NE(offer.find(mediaLine(mediaPortFor(s_phonePort[0]))), std::string::npos) << offer;
    EXPECT_EQ(header(cInvites[1], "Call-ID"), header(cInvites[0], "Call-ID"));
    EXPECT_NE(aInvites[1].find(mediaLine(mediaPortFor(s_phonePort[2]))), std::string::npos) << aInvites[1];
    EXPECT_EQ(header(aInvites[1], "Call-ID"), header(aInvites[0], "Call-ID"));
    EXPECT_EQ(tagOf(header(aInvites[1], "To")), tagOf(header(aInvites[0], "From"))) << "2001's own tag";
    // 2001's BYE ends the call with 2003.
    EXPECT_EQ(messagesStartingWith(c, "BYE ").size(), 1u) << c;

    // The call before the transfer and the call after it, both answered.
    expectCallsCleared(before, {"2001->2002 44", "2001->2003 44"});
}

// The target is busy: the REFER is refused with 2003's cause, 2001 is not
// re-INVITEd and the call between 2001 and 2002 goes on until 2002 hangs up.
TEST_F(UagateCallTransfer, ARefusedTargetLeavesTheCallAsItWas)
{
    const sNodeMark before = markNode();
    const sPhonesRun run = runTransfer("call_uac_byed.xml", "call_uas_refer_refused.xml", "call_uas_busy.xml");
    for (int n : {0, 1, 2})
        EXPECT_EQ(run.status[n], 0) << "phone " << 2001 + n << "\n" << run.report;
    const auto referAnswers = answersTo(messagesStartingWith(run.log[1], "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << run.log[1];
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 403"), 0) << referAnswers.back();
    EXPECT_EQ(header(referAnswers.back(), "Reason"), "Q.850;cause=17") << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(run.log[0], "INVITE ").size(), 1u) << "no re-INVITE\n" << run.log[0];
    // 2003's refused attempt (busy) and the call that went on.
    expectCallsCleared(before, {"2001->2003 17", "2001->2002 44"}, {"Sent SIP error code <403>"});
}

// 2003 answered the consultation: 2002 and 2003 are joined, 2001's two
// dialogs end (see UagateConsultationCall), whichever dialog the REFER
// comes in.
TEST_F(UagateCallTransfer, AConsultationTransferJoinsTheHeldPartyToTheConsultedOne)
{
    for (const eReferDialog in : {REFER_IN_HELD_CALL, REFER_IN_CONSULTATION})
    {
        SCOPED_TRACE(in == REFER_IN_HELD_CALL ? "REFER to 2002" : "REFER to 2003");
        expectConsultationJoins({"2001", s_phonePort[0]}, {"2002", s_phonePort[1]}, {"2003", s_phonePort[2]}, in,
                                {"2001->2002 44", "2001->2003 44"});
    }
}

// 2003 hung up the consultation before the REFER: the REFER gets 480 and
// 2001 hangs up on 2002.
TEST_F(UagateCallTransfer, AConsultationWhoseCallIsGoneIsRefused)
{
    expectGoneConsultationRefused({"2001", s_phonePort[0]}, {"2002", s_phonePort[1]}, {"2003", s_phonePort[2]}, 2,
                                  {"2001->2002 44", "2001->2003 44"});
}

// 2003 still rings when 2001 REFERs 2002 to it (the Replaces names the
// ringing call): the REFER gets 202, 2001's held call ends with the node's
// BYE and its ringing call with the node's final answer; 2002 takes 2001's
// place in the ringing call, and when 2003 answers the two are joined: each
// is offered the other's media, 2002's BYE reaches 2003.
TEST_F(UagateCallTransfer, AConsultationTransferToARingingPartyJoinsItWhenItAnswers)
{
    const sNodeMark before = markNode();
    const sConsultationParty transferor{"2001", s_phonePort[0]}, transferee{"2002", s_phonePort[1]},
        consulted{"2003", s_phonePort[2]};
    sConsultation c{transferor, transferee, consulted, {}, {}, {}};
    c.transfereeRun = startSipp("call_uas_consulted.xml", "transferee", transferee.port, "-key me 2002", kSippSeconds);
    c.consultedRun = startSipp("call_uas_consulted_ringing.xml", "consulted", consulted.port, "-key me 2003",
                               kSippSeconds);
    ASSERT_TRUE(listening(transferee.port) && listening(consulted.port)) << report(c);
    c.transferorRun = startSipp("call_uac_consult_transfer_ringing.xml", "transferor", transferor.port,
                                "-s 2002 -key me 2001 -key target 2003 -m 2", kSippSeconds);
    // The held call stands (its answer and its hold acknowledged) and 2003
    // rings (its 180 reached 2001 in the second dialog).
    const auto ringing = [&] {
        const std::vector<std::string> dialogs = dialogsOf(c.transferorRun.messages);
        if (dialogs.size() < 2 || countOf(c.transferorRun.messages, "ACK ") < 2)
            return false;
        for (const std::string& m : messagesStartingWith(readFile(c.transferorRun.messages), "SIP/2.0 180"))
            if (header(m, "Call-ID") == dialogs[1])
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(ringing, kBoundMs)) << report(c);
    ASSERT_TRUE(cue(c.transferorRun.messages, transferor.port, REFER_IN_HELD_CALL)) << report(c);
    // The REFER is accepted while 2003 still rings.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto answers =
                answersTo(messagesStartingWith(readFile(c.transferorRun.messages), "SIP/2.0 "), "REFER");
            return !answers.empty() && answers.back().compare(0, 11, "SIP/2.0 202") == 0;
        },
        kBoundMs))
        << report(c);
    EXPECT_EQ(countOf(c.consultedRun.messages, "ACK "), 0u) << "2003 has not answered yet\n" << report(c);
    // 2003 answers: 2002 is re-INVITEd with 2003's media, 2003 is offered
    // 2002's; 2003's answer to that comes to 2002 in one more re-INVITE,
    // which 2002 takes before it is cued to hang up.
    ASSERT_TRUE(cue(c.consultedRun.messages, consulted.port)) << report(c);
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string consultedLog = readFile(c.consultedRun.messages);
            const std::string transfereeLog = readFile(c.transfereeRun.messages);
            return reinvitedWith(consultedLog, mediaPortFor(transferee.port)) &&
                   reinvitedWith(transfereeLog, mediaPortFor(consulted.port)) &&
                   lastOfferHas(transfereeLog, lastOwnDescription(consultedLog, consulted.number));
        },
        kBoundMs))
        << "each is offered the other's media, the transferee the consulted party's last\n" << report(c);
    expectJoinedActive(c);
    EXPECT_TRUE(cue(c.transfereeRun.messages, transferee.port));
    expectPassed(c);
    const std::string a = readFile(c.transferorRun.messages);
    const auto refers = messagesStartingWith(a, "REFER ");
    ASSERT_EQ(refers.size(), 1u) << a;
    EXPECT_EQ(header(refers.front(), "Call-ID"), dialogsOf(c.transferorRun.messages)[REFER_IN_HELD_CALL]);
    EXPECT_EQ(messagesStartingWith(a, "BYE ").size(), 1u) << "the held call is ended by the node\n" << a;
    EXPECT_EQ(countOf(c.consultedRun.messages, "BYE "), 1u) << "the transferee's BYE reaches the consulted party";
    expectCallsCleared(before, {"2001->2002 44", "2001->2003 44"});
}
