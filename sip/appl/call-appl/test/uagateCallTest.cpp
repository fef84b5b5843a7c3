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
    const sCallRun call = runCall("call_uas.xml", "call_uac.xml", "-s 2002 -d 10000", 40);
    expectPhonesPassed(call);

    const std::string& aLog = call.aLog;
    const std::string& bLog = call.bLog;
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

// B rings, then is busy: the alerted caller gets 486 and acknowledges it,
// and the call leaves nothing behind, in uagate nor in the engine's store
// (the release of the caller's side is acknowledged at once: the ACK of a
// refused INVITE stays in its transaction).
TEST_F(UagateCall, AnAlertedCallerRefusedByTheCalleeLeavesNothing)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas_ring_busy.xml", "callee", s_phonePort[1], "-m 1", 30);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_busy.xml", "caller", s_phonePort[0], "-s 2002 -m 1", 30);
    EXPECT_EQ(finish(caller, 30000), 0) << readFile(caller.out) << logs();
    EXPECT_EQ(finish(callee, 30000), 0) << readFile(callee.out);
    EXPECT_FALSE(messagesStartingWith(readFile(caller.messages), "SIP/2.0 180").empty()) << readFile(caller.messages);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 20000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

// B is busy: its 486 is acknowledged on B's leg, and A gets the response its
// cause (user busy) maps to, 486, and acknowledges it.
TEST_F(UagateCall, BusyCalleeIsAcknowledgedAndTheCallerGetsBusy)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_busy.xml", "call_uac_busy.xml", "-s 2002");
    expectPhonesPassed(call);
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
static void expectCancelledLeg(const std::string& log, const char* leg)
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
    expectPhonesPassed(call);
    expectCancelledLeg(call.aLog, "A's leg");
    expectCancelledLeg(call.bLog, "B's leg");
    // B's CANCEL says why its INVITE ends: a normal clearing by the engine
    // goes as Q.850 cause 31, once.
    const auto bCancel = messagesStartingWith(call.bLog, "CANCEL ");
    ASSERT_EQ(bCancel.size(), 1u) << call.bLog;
    const std::string& cancel = bCancel.front();
    EXPECT_EQ(header(cancel, "Reason"), "Q.850;cause=31") << cancel;
    EXPECT_EQ(cancel.find("\nReason:"), cancel.rfind("\nReason:")) << cancel;
    expectCallCleared(before, {.answered = false, .cause = 16});
}

// A number nobody has gets the intercept the translation data names for it:
// its treatment releases the call as an unallocated number (cause 1), so A's
// INVITE is answered 404 and A acknowledges it. B's phone is never called.
// The 404 the call's dialog sent is reported once to the operator log, named
// by its status code.
TEST_F(UagateCall, UnknownNumberGetsTheVacantNumberIntercept)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall(nullptr, "call_uac_unknown.xml", "-s 2999");
    expectPhonesPassed(call, false);
    ASSERT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 404").size(), 1u) << call.aLog;
    ASSERT_EQ(messagesStartingWith(call.aLog, "ACK ").size(), 1u) << call.aLog;
    waitFor([&] { return operatorLogSince(before).find("Sent SIP error code <404>") != std::string::npos; });
    const std::string log = operatorLogSince(before);
    const std::size_t reported = log.find("Sent SIP error code <404> (<404 Not Found>) to DN = <2001>");
    EXPECT_NE(reported, std::string::npos) << log;
    EXPECT_EQ(log.find("Sent SIP error code", reported + 1), std::string::npos) << log;
    expectCallCleared(before, {.dest = "2999", .answered = false, .cause = 1}, {"Sent SIP error code <404>"});
}

// B hangs up first (at once: its sipp has no -d): B's BYE is answered 200
// on B's leg, and A gets a BYE of its own dialog, which A answers 200.
TEST_F(UagateCall, CalleeHangsUpFirst)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_bye.xml", "call_uac_byed.xml", "-s 2002");
    expectPhonesPassed(call);
    const auto aOk = messagesStartingWith(call.aLog, "SIP/2.0 200");
    const auto aBye = messagesStartingWith(call.aLog, "BYE ");
    const auto bBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_EQ(aBye.size(), 1u) << call.aLog;
    ASSERT_EQ(bBye.size(), 1u) << call.bLog;
    ASSERT_FALSE(aOk.empty()) << call.aLog;
    // A's BYE belongs to A's dialog: its Call-ID, the node's tag as From,
    // A's tag as To, a CSeq of the node's own.
    const auto aInvite = messagesStartingWith(call.aLog, "INVITE ");
    ASSERT_FALSE(aInvite.empty());
    EXPECT_EQ(header(aBye.front(), "Call-ID"), header(aInvite.front(), "Call-ID"));
    EXPECT_EQ(tagOf(header(aBye.front(), "From")), tagOf(header(aOk.front(), "To")));
    EXPECT_EQ(tagOf(header(aBye.front(), "To")), tagOf(header(aInvite.front(), "From")));
    EXPECT_NE(header(aBye.front(), "CSeq").find("BYE"), std::string::npos);
    // B's BYE is answered on B's leg.
    const auto bOk = messagesStartingWith(call.bLog, "SIP/2.0 200");
    ASSERT_FALSE(bOk.empty()) << call.bLog;
    EXPECT_EQ(header(bOk.back(), "CSeq"), header(bBye.front(), "CSeq"));
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// Calls under a short answer time: the node gives up on a ringing callee
// after two seconds.
class UagateCallNoAnswer : public UagateCall
{
protected:
    static void SetUpTestSuite() { startCallNode("Quv/Sip/AlertTimer = 2000\n"); }
};

// B rings and never answers: when the answer time runs out A's INVITE is
// answered 408 (and acknowledged), and B's ringing INVITE is cancelled:
// CANCEL, 200, 487, ACK on B's leg.
TEST_F(UagateCallNoAnswer, RingingCalleeIsReleasedWhenTheAnswerTimeRunsOut)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_ring_cancel.xml", "call_uac_noanswer.xml", "-s 2002");
    expectPhonesPassed(call);
    ASSERT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 408").size(), 1u) << call.aLog;
    ASSERT_EQ(messagesStartingWith(call.aLog, "ACK ").size(), 1u) << call.aLog;
    EXPECT_TRUE(messagesStartingWith(call.aLog, "CANCEL ").empty());
    expectCancelledLeg(call.bLog, "B's leg");
    // Not before the configured time after A heard the ringing (a later
    // midnight between the two adds a day). The timer runs from uagate's
    // sending of the 180, which A logs a little later than it was sent: a
    // few milliseconds of that delay are allowed.
    const double ringing = loggedAt(call.aLog, "SIP/2.0 180");
    double released = loggedAt(call.aLog, "SIP/2.0 408");
    ASSERT_GE(ringing, 0);
    ASSERT_GE(released, 0);
    if (released < ringing)
        released += 86400;
    EXPECT_GE(released - ringing, 2.0 - 0.02) << call.aLog;
    expectCallCleared(before, {.answered = false, .cause = 102}, {"Sent SIP error code <408>"});
}

// Subscriber 2007 of the node must register before it is called and has no
// registered contact; the intercept of an absent subscriber (319) releases
// the call with that cause.
class UagateCallAbsent : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return std::string("endpoint 7 8 auth=1 attrs=4096 public=2007 sub=2007\n"
                               "alias 2007 7\n"
                               "subscriber 2007 2007\n"
                               "intercept 319 1 release 20\n");
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }
};

// A call to a subscriber of the node that is not registered: the engine
// releases it as subscriber absent (cause 20, the called number being one of
// this switch), and A's INVITE is answered 480, not the 503 of a failed node.
// Nothing of the call is left.
TEST_F(UagateCallAbsent, UnregisteredSubscriberIsTemporarilyUnavailable)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall(nullptr, "call_uac_absent.xml", "-s 2007");
    expectPhonesPassed(call, false);
    ASSERT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 480").size(), 1u) << call.aLog;
    ASSERT_EQ(messagesStartingWith(call.aLog, "ACK ").size(), 1u) << call.aLog;
    expectCallCleared(before, {.dest = "2007", .answered = false, .cause = 20}, {"Sent SIP error code <480>"});
}

// A's CANCEL crosses the node's 200: it reaches the node after the answer
// went out, before the 200's ACK or after it (the ACK overtook it). The
// CANCEL changes nothing: it is answered 200, A's INVITE gets no 487, B's
// leg gets no CANCEL and no BYE of the node's own, and the call talks until
// A's BYE ends it.
TEST_F(UagateCall, CallersCancelThatCrossesTheAnswerLeavesTheCallUp)
{
    for (const char* order : {"cancel-first", "ack-first"})
    {
        SCOPED_TRACE(order);
        const sNodeMark before = markNode();
        const sCallRun call = runCall("call_uas.xml", "call_uac_cancel_crosses_answer.xml",
                                      std::string("-s 2002 -d 2000 -set order ") + order, 40);
        expectPhonesPassed(call);
        const auto aInvite = messagesStartingWith(call.aLog, "INVITE ");
        const auto aCancel = messagesStartingWith(call.aLog, "CANCEL ");
        ASSERT_EQ(aInvite.size(), 1u) << call.aLog;
        ASSERT_EQ(aCancel.size(), 1u) << call.aLog;
        const auto aOks = messagesStartingWith(call.aLog, "SIP/2.0 200");
        const auto cancelOk = answersTo(aOks, "CANCEL");
        ASSERT_EQ(cancelOk.size(), 1u) << call.aLog;
        EXPECT_EQ(header(cancelOk.front(), "Via"), header(aCancel.front(), "Via"));
        const auto inviteOk = answersTo(aOks, "INVITE");
        ASSERT_FALSE(inviteOk.empty()) << call.aLog;
        // The CANCEL's 200 carries the dialog's tag, the INVITE's 200's.
        EXPECT_EQ(tagOf(header(cancelOk.front(), "To")), tagOf(header(inviteOk.front(), "To")));
        EXPECT_TRUE(messagesStartingWith(call.aLog, "SIP/2.0 487").empty()) << "no 487 after a 200\n" << call.aLog;
        // The only BYE on A's leg is A's own; B's leg sees none but the one
        // A's BYE caused, and no CANCEL.
        for (const std::string& bye : messagesStartingWith(call.aLog, "BYE "))
            EXPECT_EQ(tagOf(header(bye, "From")), tagOf(header(aInvite.front(), "From"))) << bye;
        EXPECT_TRUE(messagesStartingWith(call.bLog, "CANCEL ").empty()) << call.bLog;
        ASSERT_EQ(messagesStartingWith(call.bLog, "BYE ").size(), 1u) << call.bLog;
        // B's BYE follows A's (a midnight between the two adds a day).
        const double aBye = loggedAt(call.aLog, "BYE ");
        double bBye = loggedAt(call.bLog, "BYE ");
        ASSERT_GE(aBye, 0);
        ASSERT_GE(bBye, 0);
        if (bBye < aBye - 43200)
            bBye += 86400;
        EXPECT_GE(bBye, aBye - 0.02) << call.bLog;
        expectCallCleared(before, {.answered = true, .cause = 16});
        EXPECT_NEAR(cdrRows().back().durationSec, 2, 1) << "two seconds of talk";
    }
}

// A gives up while B rings, and B answers just as the node's CANCEL reaches
// it: B's 200 crossed the CANCEL. The 200 comes before the CANCEL's answer
// or after it, and B answers the CANCEL 200, or 481 when its INVITE's
// transaction ended with the 200 (each order with each answer). The node
// acknowledges B's 200 and ends the dialog it opened with BYE (B is not
// left with a call nobody holds); A's leg is cancelled as when B only rang.
TEST_F(UagateCall, CalleesAnswerThatCrossesTheCancelIsAcknowledgedAndEnded)
{
    for (const sAnswerCrossing& c : kAnswerCrossings)
    {
        SCOPED_TRACE(std::string(c.order) + " " + c.cancelAnswer);
        const sNodeMark before = markNode();
        const sCallRun call =
            runCall("call_uas_answer_crosses_cancel.xml", "call_uac_cancel.xml", "-s 2002", 40, c.options());
        expectPhonesPassed(call);
        expectCancelledLeg(call.aLog, "A's leg");
        expectCrossedAnswerEnded(call.bLog);
        if (HasFatalFailure())
            return;
        // A refused CANCEL is logged as any error answer is.
        if (c.refused())
            expectCallCleared(before, {.answered = false, .cause = 16}, {"Received SIP error code <481>"});
        else
            expectCallCleared(before, {.answered = false, .cause = 16});
    }
}
