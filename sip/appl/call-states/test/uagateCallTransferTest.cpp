// Calls end to end with a blind transfer: 2001 calls 2002, 2002 transfers
// 2001 to 2003 with a REFER, and the node's call-transfer service (libctsvc
// in the engine's service directory) carries it out. When 2003 answers, the
// REFER is accepted, 2002 is sent away with a BYE and 2001, re-INVITEd with
// 2003's media, talks to 2003 until it hangs up; when 2003 refuses, the
// REFER is refused with 2003's cause and 2001 and 2002 go on.
// And with a consultation transfer: 2001 calls 2002, holds it, calls 2003,
// then REFERs 2002 to 2003 with a Replaces naming its dialog with 2003.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
// The media port a phone's sipp offers.
std::string mediaLine(uint16_t media) { return "m=audio " + std::to_string(media) + " RTP/AVP"; }

// Sends a phone's sipp an INFO in the dialog of the first INVITE of its
// message log: the scenario waiting for it takes its next step (the
// transferring phone REFERs, a talking party hangs up).
bool cue(const std::string& messages, uint16_t port)
{
    const auto invites = messagesStartingWith(readFile(messages), "INVITE ");
    if (invites.empty())
        return false;
    static int n = 0;
    const std::string seq = std::to_string(++n);
    return sendDatagram("INFO sip:phone@127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\n" +
                            "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-cue" + seq + "\r\n" +
                            "From: <sip:test@127.0.0.1>;tag=cue\r\nTo: <sip:phone@127.0.0.1>\r\n" +
                            "Call-ID: " + header(invites.front(), "Call-ID") + "\r\nCSeq: " + seq +
                            " INFO\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                        "127.0.0.1", port);
}

// How many messages of a sipp message log start with the text.
std::size_t countOf(const std::string& messages, const std::string& start)
{
    return messagesStartingWith(readFile(messages), start).size();
}

// Whether a party was re-INVITEd with the media port and acknowledged every
// INVITE it answered.
bool reinvitedWith(const std::string& messages, uint16_t media)
{
    const std::string log = readFile(messages);
    const auto invites = messagesStartingWith(log, "INVITE ");
    return !invites.empty() && invites.back().find(mediaLine(media)) != std::string::npos &&
           messagesStartingWith(log, "ACK ").size() == invites.size();
}

// The phones of a consultation transfer: 2002 (the transferee) and 2003
// (the consulted party) listen, 2001 (the transferring phone, two dialogs
// in one sipp) calls 2002, holds it and calls 2003.
struct sConsultation
{
    sSipp transferor, transferee, consulted;
};

class UagateCallTransfer : public UagateCall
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

    sConsultation start()
    {
        sConsultation c;
        c.transferee = startSipp("call_uas_consulted.xml", "transferee", s_phonePort[1], "-key me 2002", 40);
        c.consulted = startSipp("call_uas_consulted.xml", "consulted", s_phonePort[2], "-key me 2003", 40);
        EXPECT_TRUE(listening(s_phonePort[1]) && listening(s_phonePort[2])) << readFile(c.transferee.out);
        c.transferor = startSipp("call_uac_consult_transfer.xml", "transferor", s_phonePort[0],
                                 "-s 2002 -key me 2001 -key target 2003 -m 2", 40);
        // Both dialogs stand: the first call's answer, its hold and the
        // consultation's answer are acknowledged.
        EXPECT_TRUE(waitFor([&] { return countOf(c.transferor.messages, "ACK ") >= 3; }, 60000))
            << report(c);
        return c;
    }
    // Each phone's sipp exit status, 0 when its scenario ran to its end.
    std::vector<int> finishAll(sConsultation& c)
    {
        return {finish(c.transferor, 60000), finish(c.transferee, 60000), finish(c.consulted, 60000)};
    }
    static std::string report(const sConsultation& c)
    {
        std::string text;
        for (const auto* p : {&c.transferor, &c.transferee, &c.consulted})
            text += "--- " + p->out + "\n" + readFile(p->out) + readFile(p->messages);
        return text + logs();
    }
    // Engine calls and uagate call contexts in use beyond the mark.
    static bool holding(const sNodeMark& before, int calls, int contexts)
    {
        const tPoolCounts now = poolCounts();
        return storedCalls() == before.storedCalls + calls &&
               now[DYN_SHM_SM_CONTEXT0] + now[DYN_SHM_SM_CONTEXT1] ==
                   before.pools[DYN_SHM_SM_CONTEXT0] + before.pools[DYN_SHM_SM_CONTEXT1] + contexts;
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
    expectCallsCleared(before, {"2001->2003 17", "2001->2002 44"});
}

// 2003 answered the consultation: the REFER is accepted (202) and both of
// 2001's dialogs end with the node's BYE; 2002 is re-INVITEd in its dialog
// with 2003's media and 2003 in its dialog with 2002's; the two talk until
// 2002 hangs up, and its BYE reaches 2003. Both engine calls end.
TEST_F(UagateCallTransfer, AConsultationTransferJoinsTheHeldPartyToTheConsultedOne)
{
    const sNodeMark before = markNode();
    sConsultation c = start();
    ASSERT_TRUE(cue(c.transferor.messages, s_phonePort[0])) << report(c);
    const uint16_t transfereeMedia = mediaPortFor(s_phonePort[1]);
    const uint16_t consultedMedia = mediaPortFor(s_phonePort[2]);
    EXPECT_TRUE(waitFor([&] {
        return reinvitedWith(c.transferee.messages, consultedMedia) &&
               reinvitedWith(c.consulted.messages, transfereeMedia);
    }, 60000)) << "each is offered the other's media\n" << report(c);
    EXPECT_TRUE(cue(c.transferee.messages, s_phonePort[1]));
    const std::vector<int> status = finishAll(c);
    const std::string rep = report(c);
    for (int n : {0, 1, 2})
        EXPECT_EQ(status[n], 0) << "phone " << 2001 + n << "\n" << rep;
    const std::string a = readFile(c.transferor.messages);
    const auto referAnswers = answersTo(messagesStartingWith(a, "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << rep;
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(a, "BYE ").size(), 2u) << "both of 2001's dialogs are ended by the node\n" << a;
    // 2002 and 2003 each stay in their own dialog: the re-INVITE carries the
    // Call-ID of the first INVITE.
    for (const auto* p : {&c.transferee, &c.consulted})
    {
        const auto invites = messagesStartingWith(readFile(p->messages), "INVITE ");
        ASSERT_GE(invites.size(), 2u) << rep;
        EXPECT_EQ(header(invites.back(), "Call-ID"), header(invites.front(), "Call-ID"));
    }
    EXPECT_EQ(countOf(c.consulted.messages, "BYE "), 1u) << "2002's BYE reaches 2003";
    expectCallsCleared(before, {"2001->2002 44", "2001->2003 44"});
}

// 2003 hung up the consultation before the REFER: the call the Replaces
// names is gone, the REFER is refused (480) and nothing changes; 2001 then
// hangs up on 2002, which was never re-INVITEd for 2003.
TEST_F(UagateCallTransfer, AConsultationWhoseCallIsGoneIsRefused)
{
    const sNodeMark before = markNode();
    sConsultation c = start();
    ASSERT_TRUE(cue(c.consulted.messages, s_phonePort[2])) << report(c);
    EXPECT_TRUE(waitFor([&] { return holding(before, 1, 2); }, 60000)) << "only the first call is left\n" << report(c);
    ASSERT_TRUE(cue(c.transferor.messages, s_phonePort[0])) << report(c);
    const std::vector<int> status = finishAll(c);
    const std::string rep = report(c);
    for (int n : {0, 1, 2})
        EXPECT_EQ(status[n], 0) << "phone " << 2001 + n << "\n" << rep;
    const auto referAnswers =
        answersTo(messagesStartingWith(readFile(c.transferor.messages), "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << rep;
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 480"), 0) << referAnswers.back();
    for (const std::string& invite : messagesStartingWith(readFile(c.transferee.messages), "INVITE "))
        EXPECT_EQ(invite.find(mediaLine(mediaPortFor(s_phonePort[2]))), std::string::npos) << invite;
    expectCallsCleared(before, {"2001->2002 44", "2001->2003 44"});
}
