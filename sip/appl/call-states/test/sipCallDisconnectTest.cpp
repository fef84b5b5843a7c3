// BYE, CANCEL and ACK of a call leg through the call state table: what the
// call engine and the far end get, and where the call ends; the release
// actions' error line when they are given no context.
#include "OpRtt.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTrace.h"

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class cDisconnectTest : public cSipStateTest
{
protected:
    // A new call in the given state, whose last engine and SIP messages are
    // lastUce and handled; nullptr when none can be made.
    cSipContext* callAt(const std::string& callId, int32_t state, int32_t lastUce, int32_t handled)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setCallState(state, false);
        ctx->m_lastUceEvent = lastUce;
        ctx->m_handledSipEvent = handled;
        return ctx;
    }
};

// A received in-dialog request of the call.
std::unique_ptr<sip_msg_struct_t> request(int32_t event, const std::string& callId)
{
    const char* method = event == SIP_MSG_BYE ? "BYE" : event == SIP_MSG_CANCEL ? "CANCEL" : "ACK";
    const std::string text = std::string(method) + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-d1\r\n"
                             "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                             "To: <sip:2001@10.0.0.1>;tag=t1\r\n"
                             "Call-ID: " + callId + "\r\n"
                             "CSeq: 2 " + method + "\r\n"
                             "Max-Forwards: 70\r\n"
                             "Content-Length: 0\r\n\r\n";
    return siptest::parsedRecord(text);
}

struct sReleaseCase
{
    const char* name;
    int32_t state;
    int32_t lastUce;
    int32_t handled;  // the SIP message the call handled last
    int32_t event;
    int result;
    std::vector<int32_t> engine;  // call-engine messages sent
    std::vector<std::pair<std::string, int>> answers;  // method and status given to the application
    int32_t finalState;
    bool releaseAckTimer;
};
} // namespace

TEST_F(cDisconnectTest, ReleaseRequestsByStateTable)
{
    const int32_t REL = UCE_MSGTYPE_RELEASE, ACK = UCE_MSGTYPE_RELEASEACK;
    const sReleaseCase cases[] = {
        // An unanswered INVITE gets 487; the BYE waits for the engine's RELEASEACK.
        {"bye-proceeding", eProceeding, UCE_MSGTYPE_SETUPACK, SIP_MSG_INVITE, SIP_MSG_BYE, 0, {REL},
         {{"INVITE", 487}}, eTerminating, true},
        {"bye-completed", eCompleted, UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK, SIP_MSG_BYE, 0, {REL}, {}, eTerminating,
         true},
        // The engine released first: its release is acknowledged, the BYE answered.
        {"bye-terminating", eTerminating, REL, SIP_MSG_ACK, SIP_MSG_BYE, 0, {ACK}, {{"BYE", 200}}, eTerminated,
         false},
        // A second BYE releases again and is not answered yet.
        {"bye-again", eTerminating, ACK, SIP_MSG_BYE, SIP_MSG_BYE, 0, {REL}, {}, eTerminating, true},
        {"bye-terminated", eTerminated, ACK, SIP_MSG_ACK, SIP_MSG_BYE, 0, {}, {{"BYE", 200}}, eTerminated, false},
        // A CANCEL before the final answer releases the call (the INVITE's
        // 487 is the application's); one that crossed the 2xx (Success,
        // the ACK awaited) is answered 200 and changes nothing.
        {"cancel-ringing", eProceeding, UCE_MSGTYPE_ADDRCOMPL, SIP_MSG_INVITE, SIP_MSG_CANCEL, 0, {REL}, {},
         eFailure, true},
        {"cancel-success", eSuccess, UCE_MSGTYPE_ANSWER, SIP_MSG_200OK, SIP_MSG_CANCEL, 0, {}, {{"CANCEL", 200}},
         eSuccess, false},
        {"cancel-mediamodify", eMediaModify, UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK, SIP_MSG_CANCEL, 0, {REL}, {},
         eMediaModifyTerminating, true},
        {"cancel-terminating", eTerminating, REL, SIP_MSG_BYE, SIP_MSG_CANCEL, 0, {ACK}, {{"CANCEL", 200}},
         eTerminated, false},
        {"cancel-terminated", eTerminated, ACK, SIP_MSG_BYE, SIP_MSG_CANCEL, 0, {}, {{"CANCEL", 200}}, eTerminated,
         false},
        // The ACK of the final response the engine's release brought.
        {"ack-terminating", eTerminating, REL, SIP_MSG_INVITE, SIP_MSG_ACK, 0, {ACK}, {}, eTerminated, false},
        // After the phone's BYE the RELEASE was this side's: an ACK neither
        // acknowledges it nor ends the call (the BYE waits for its answer).
        {"ack-after-bye", eTerminating, REL, SIP_MSG_BYE, SIP_MSG_ACK, 0, {}, {}, eTerminating, false},
        {"ack-initial", eInitial, UCE_MSGTYPE_SETUP, SIP_MSG_INVITE, SIP_MSG_ACK, 0, {}, {}, eTerminated, false},
        // No row: logged as unexpected, the call stays as it is.
        {"cancel-completed", eCompleted, UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK, SIP_MSG_CANCEL, 2, {}, {}, eCompleted,
         false},
    };
    for (const sReleaseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = callAt(std::string(c.name) + "@d", c.state, c.lastUce, c.handled);
        ASSERT_NE(ctx, nullptr);
        auto rec = request(c.event, ctx->getCallId());
        EXPECT_EQ(run(ctx, c.event, rec.get()), c.result);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        std::vector<std::pair<std::string, int>> answers;
        for (const sApplOut& o : m_appl.m_out)
            answers.emplace_back(o.method, o.statusCode);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(ctx->getCallState(), c.finalState);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RELEASEACK) >= 0, c.releaseAckTimer);
        // An acknowledged engine release is not acknowledged again.
        if (c.engine == std::vector<int32_t>{ACK})
        {
            EXPECT_EQ(ctx->m_lastUceEvent, ACK);
        }
    }
}

// A BYE or CANCEL that ends the call is recorded in the context whatever
// state it finds: its top Via branch names the transaction the answer goes
// to, its Max-Forwards and its sender's port are kept.
TEST_F(cDisconnectTest, ReleaseRequestIsRecordedInTheContext)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t lastUce;
        int32_t handled;
        int32_t event;
    };
    const sCase cases[] = {
        {"rec-bye-proceeding", eProceeding, UCE_MSGTYPE_SETUPACK, SIP_MSG_INVITE, SIP_MSG_BYE},
        {"rec-bye-completed", eCompleted, UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK, SIP_MSG_BYE},
        {"rec-bye-terminating", eTerminating, UCE_MSGTYPE_RELEASE, SIP_MSG_ACK, SIP_MSG_BYE},
        {"rec-bye-again", eTerminating, UCE_MSGTYPE_RELEASEACK, SIP_MSG_BYE, SIP_MSG_BYE},
        {"rec-bye-terminated", eTerminated, UCE_MSGTYPE_RELEASEACK, SIP_MSG_ACK, SIP_MSG_BYE},
        {"rec-cancel-proceeding", eProceeding, UCE_MSGTYPE_SETUPACK, SIP_MSG_INVITE, SIP_MSG_CANCEL},
        {"rec-cancel-setup-only", eProceeding, UCE_MSGTYPE_SETUP, SIP_MSG_INVITE, SIP_MSG_CANCEL},
        {"rec-cancel-terminating", eTerminating, UCE_MSGTYPE_RELEASE, SIP_MSG_BYE, SIP_MSG_CANCEL},
        {"rec-cancel-terminated", eTerminated, UCE_MSGTYPE_RELEASEACK, SIP_MSG_BYE, SIP_MSG_CANCEL},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = callAt(std::string(c.name) + "@d", c.state, c.lastUce, c.handled);
        ASSERT_NE(ctx, nullptr);
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-invite");
        ctx->m_maxForwards = 70;
        ctx->m_peerPort = 5060;
        const char* method = c.event == SIP_MSG_BYE ? "BYE" : "CANCEL";
        auto rec = siptest::parsedRecord(std::string(method) + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5077;branch=z9hG4bK-end7\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + std::string(ctx->getCallId()) + "\r\nCSeq: 2 " + method +
                                         "\r\nMax-Forwards: 42\r\nContent-Length: 0\r\n\r\n");
        run(ctx, c.event, rec.get());
        EXPECT_STREQ(ctx->m_topViaBranch, "z9hG4bK-end7");
        EXPECT_EQ(static_cast<int>(ctx->m_maxForwards), 42);
        EXPECT_EQ(ctx->m_peerPort, 5077);
    }
}

// With digest authentication on, a BYE of a call that has no application is
// taken into the context for the authorisation check before the action
// looks at the state: a BYE to a still unanswered INVITE then fails for the
// missing application with the BYE's transaction recorded. With
// authentication off it fails before anything is recorded.
TEST_F(cDisconnectTest, AByeWithoutApplicationIsRecordedForTheAuthorisationCheck)
{
    struct sCase
    {
        const char* name;
        bool digest;
        const char* branch;  // the context's top Via branch afterwards
        int maxForwards;
    };
    const sCase cases[] = {
        {"auth-bye-digest", true, "z9hG4bK-end9", 42},
        {"auth-bye-plain", false, "z9hG4bK-invite", 70},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        sipCmnControl.setAuthEnabled(c.digest);
        cSipContext* ctx = callAt(std::string(c.name) + "@d", eProceeding, UCE_MSGTYPE_SETUPACK, SIP_MSG_INVITE);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-invite");
        ctx->m_maxForwards = 70;
        auto rec = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5077;branch=z9hG4bK-end9\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + std::string(ctx->getCallId()) +
                                         "\r\nCSeq: 2 BYE\r\nMax-Forwards: 42\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(run(ctx, SIP_MSG_BYE, rec.get()), 1);
        EXPECT_STREQ(ctx->m_topViaBranch, c.branch);
        EXPECT_EQ(static_cast<int>(ctx->m_maxForwards), c.maxForwards);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        EXPECT_TRUE(engineMessagesSoFar().empty());
        EXPECT_TRUE(m_appl.m_out.empty());
    }
    sipCmnControl.setAuthEnabled(false);
}

// The RELEASEACK for the far end's ACK carries what that ACK brings for the
// engine (here its Reason, for an endpoint that passes it on): it goes with
// that tunnelled data. Without anything to tunnel it goes in the short form.
TEST_F(cDisconnectTest, ReleaseAckOfAnAckCarriesItsReason)
{
    std::size_t sizes[2] = {};
    for (const bool passReason : {false, true})
    {
        SCOPED_TRACE(passReason);
        cSipContext* ctx = newCall(std::string("ack-reason") + (passReason ? "1" : "0") + "@d");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eTerminating, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        ctx->m_handledSipEvent = SIP_MSG_INVITE;
        ctx->m_bits.m_xlaEpAttrPassReasonHdr = passReason ? 1 : 0;
        auto rec = siptest::parsedRecord("ACK sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-d1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + std::string(ctx->getCallId()) + "\r\nCSeq: 1 ACK\r\n"
                                         "Reason: Q.850;cause=16\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(run(ctx, SIP_MSG_ACK, rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_RELEASEACK);
        sizes[passReason ? 1 : 0] = m.body.size();
        EXPECT_EQ(ctx->getCallState(), eTerminated);
    }
    EXPECT_EQ(sizes[0], cUceReleaseAck::kFixedLength);
    EXPECT_GT(sizes[1], sizes[0] + std::strlen("Q.850;cause=16"));
}

// With message transparency the engine reads a RELEASE whole; without it the
// RELEASE goes with its fixed part and the tunnelled items it counts.
TEST_F(cDisconnectTest, ReleaseLengthFollowsMessageTransparency)
{
    for (const bool transparency : {false, true})
    {
        SCOPED_TRACE(transparency);
        sipControl.m_sipTransActive = transparency;
        cSipContext* ctx = callAt(std::string("rel-length") + (transparency ? "1" : "0") + "@d", eCompleted,
                                  UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK);
        ASSERT_NE(ctx, nullptr);
        auto rec = request(SIP_MSG_BYE, ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_BYE, rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        if (transparency)
        {
            EXPECT_EQ(m.body.size(), sizeof(cUceRelease));
        }
        else
        {
            EXPECT_GE(m.body.size(), cUceRelease::kFixedLength);
            EXPECT_LT(m.body.size(), sizeof(cUceRelease));
        }
    }
    sipControl.m_sipTransActive = false;
}

// The RELEASE of a BYE ends the dialog that delivered the BYE: the call's
// JSON data goes with it when that dialog's contact takes JSON data,
// whatever the call's own dialog takes.
TEST_F(cDisconnectTest, TheReleaseOfAByeEndsTheDialogThatDeliveredIt)
{
    struct sCase
    {
        const char* name;
        bool byeDialogTakesJson;
        bool callDialogTakesJson;
    };
    const sCase cases[] = {
        {"the BYE's dialog takes JSON data", true, false},
        {"only the call's dialog takes JSON data", false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callAt(std::string("bye-dlg-") + (c.byeDialogTakesJson ? "bye" : "call") + "@d", eCompleted,
                                  UCE_MSGTYPE_SETUPCONFIRM, SIP_MSG_ACK);
        ASSERT_NE(ctx, nullptr);
        ctx->createOptInfo();
        ctx->getOptInfo()->m_jsonBody = "{\"a\":1}";
        cSipDialogBase callDialog;
        cSipDialogBase byeDialog;
        callDialog.setFlag(DLG_MORVEL_SUPPORT, c.callDialogTakesJson);
        byeDialog.setFlag(DLG_MORVEL_SUPPORT, c.byeDialogTakesJson);
        ctx->setApplicationDialog(&callDialog);
        auto rec = request(SIP_MSG_BYE, ctx->getCallId());
        rec->m_eventHandler = &byeDialog;
        EXPECT_EQ(run(ctx, SIP_MSG_BYE, rec.get()), 0);
        ctx->setApplicationDialog(nullptr);
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_pduInfo.hasDataType(cUcePduInfo::eTLV_JSON_OBJECT), c.byeDialogTakesJson);
    }
}

TEST_F(cDisconnectTest, ByeWhoseReleaseCannotBeSentIsAnsweredAndFreed)
{
    cSipContext* ctx = newCall("byefail@d");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eCompleted, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    std::strcpy(ctx->m_uceAlias, "nobody_here");
    auto rec = request(SIP_MSG_BYE, ctx->getCallId());
    EXPECT_EQ(run(ctx, SIP_MSG_BYE, rec.get()), 1);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "BYE");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 200);
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    // The supervision frees the call without waiting for a hang-up.
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("byefail@d"));
}

// A CANCEL whose RELEASE cannot reach the call engine: no RELEASEACK will
// come, so the release supervision still runs and its expiry ends the call
// as if the engine had acknowledged.
TEST_F(cDisconnectTest, CancelWhoseReleaseCannotBeSentIsStillEnded)
{
    cSipContext* ctx = callAt("cancelfail@d", eProceeding, UCE_MSGTYPE_ADDRCOMPL, SIP_MSG_INVITE);
    ASSERT_NE(ctx, nullptr);
    std::strcpy(ctx->m_uceAlias, "nobody_here");
    auto rec = request(SIP_MSG_CANCEL, ctx->getCallId());
    EXPECT_NE(run(ctx, SIP_MSG_CANCEL, rec.get()), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->getCallState(), eFailure);
    m_appl.m_releaseAckFrees = ctx;
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("cancelfail@d"));
}

// The far end cancels its re-INVITE and the engine never acknowledges the
// release: when the supervision ends the CANCEL gets its 200, the call is
// ended with a BYE and waits for its hang-up.
TEST_F(cDisconnectTest, CancelledReInviteWithoutAcknowledgedReleaseAnswersTheCancelAndSendsBye)
{
    cSipContext* ctx = callAt("mmcancel@d", eMediaModify, UCE_MSGTYPE_MEDIAINFO, SIP_MSG_REINVITE);
    ASSERT_NE(ctx, nullptr);
    auto rec = request(SIP_MSG_CANCEL, ctx->getCallId());
    EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, rec.get()), 0);
    EXPECT_EQ(ctx->getCallState(), eMediaModifyTerminating);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    m_appl.m_out.clear();
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    ASSERT_EQ(m_appl.m_out.size(), 2u);
    EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eSend2XX);
    EXPECT_EQ(m_appl.m_out[0].method, "CANCEL");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 200);
    EXPECT_EQ(m_appl.m_out[1].event, cSipEvent::eSendRequest);
    EXPECT_EQ(m_appl.m_out[1].method, "BYE");
    EXPECT_EQ(ctx->getCallState(), eTerminated);
    EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

// A whole incoming call through the table, from its INVITE to the hang-up
// and the end of the release supervision: every SIP event it raised is gone.
TEST_F(cDisconnectTest, CallFromInviteToHangUpLeavesNoSipEventBehind)
{
    const long events = sipLiveEventCount();
    cSipContext* ctx = completedCall("whole@d");
    ASSERT_NE(ctx, nullptr);
    auto bye = request(SIP_MSG_BYE, ctx->getCallId());
    EXPECT_EQ(run(ctx, SIP_MSG_BYE, bye.get()), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    // No acknowledgement: the RELEASE goes once more, then the call ends.
    for (const bool last : {false, true})
    {
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
        EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        EXPECT_EQ(engineMessagesSoFar(), last ? std::vector<int32_t>{} : std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    }
    EXPECT_FALSE(inUse("whole@d"));
    EXPECT_EQ(sipLiveEventCount(), events);
}

// The phone's BYE whose RELEASE the engine never acknowledged (the engine
// was killed with the RELEASE in its queue), or whose RELEASE could not be
// sent (the engine was being started anew): when the supervision ends the
// RELEASE goes once more, for the engine started anew holds the call and
// its other leg. The phone has its 200 once, and the call ends on the
// engine's acknowledgement or when the second supervision ends.
TEST_F(cDisconnectTest, ByeWithoutAcknowledgedReleaseReleasesOnceMore)
{
    struct sCase
    {
        const char* name;
        bool firstSent;  // the first RELEASE went to the engine
        bool acked;      // the engine acknowledges the second one
    };
    const sCase cases[] = {
        {"lost-acked", true, true},
        {"lost-unacked", true, false},
        {"unsent-acked", false, true},
        {"unsent-unacked", false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        const std::string callId = std::string(c.name) + "@d";
        cSipContext* ctx = completedCall(callId);
        ASSERT_NE(ctx, nullptr);
        const std::string alias = ctx->m_uceAlias;
        if (!c.firstSent)
            std::strcpy(ctx->m_uceAlias, "nobody_here");
        auto bye = request(SIP_MSG_BYE, ctx->getCallId());
        run(ctx, SIP_MSG_BYE, bye.get());
        EXPECT_EQ(engineMessagesSoFar(), c.firstSent ? std::vector<int32_t>{UCE_MSGTYPE_RELEASE}
                                                     : std::vector<int32_t>{});
        ASSERT_EQ(ctx->getCallState(), eTerminating);
        // The engine is back.
        std::strcpy(ctx->m_uceAlias, alias.c_str());
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
        EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        ASSERT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
        if (c.acked)
        {
            cUceReleaseAck ack;
            ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
            VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
            EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
        }
        else
        {
            ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
            EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{});
        }
        EXPECT_FALSE(inUse(callId));
        std::vector<std::pair<std::string, int>> answers;
        for (const sApplOut& o : m_appl.m_out)
            answers.emplace_back(o.method, o.statusCode);
        EXPECT_EQ(answers, (std::vector<std::pair<std::string, int>>{{"BYE", 200}}));
    }
}

// A phone hangs up an answered call whose ACK the node has not seen yet (it
// was lost, or the node's 200 was repeated and the phone acknowledged it
// again after its BYE). The late ACK leaves the call waiting for the
// engine's RELEASEACK with its supervision; the RELEASEACK then answers the
// BYE. Taking the ACK for the end of the call acknowledged a release the
// engine never sent and left the BYE unanswered.
TEST_F(cDisconnectTest, AnAckAfterThePhonesByeLeavesTheByeToBeAnsweredOnTheReleaseAck)
{
    const std::string callId = "ack-after-bye@d";
    cSipContext* ctx = answeredCall(callId);
    ASSERT_NE(ctx, nullptr);
    auto bye = request(SIP_MSG_BYE, callId);
    EXPECT_EQ(run(ctx, SIP_MSG_BYE, bye.get()), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    ASSERT_EQ(ctx->getCallState(), eTerminating);

    auto ack = callerAck(callId);
    EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{}) << "no RELEASEACK for this side's own RELEASE";
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
    EXPECT_TRUE(m_appl.m_out.empty()) << "the BYE is answered once the engine has released";

    cUceReleaseAck releaseAck;
    releaseAck.m_messageId = UCE_MSGTYPE_RELEASEACK;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceReleaseAck::kFixedLength), &releaseAck};
    EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
    // The application answers the BYE with the engine's RELEASEACK.
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_RELEASE_ACK);
    EXPECT_EQ(ctx->getCallState(), eTerminated);
}

TEST_F(cDisconnectTest, EarlyCancelWaitsForTheSetupAckTimer)
{
    cSipContext* ctx = proceedingCall("early@d");
    ASSERT_NE(ctx, nullptr);
    auto rec = request(SIP_MSG_CANCEL, ctx->getCallId());
    EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, rec.get()), 0);
    // The CANCEL is answered; the call waits for the engine in Proceeding.
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "CANCEL");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 200);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPACK), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());

    // No SETUPACK comes: the time-out releases the call towards the engine,
    // then the release supervision ends it.
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(ctx->getCallState(), eFailure);
    m_appl.m_releaseAckFrees = ctx;
    ASSERT_TRUE(expire(sipControl.m_releaseAckTimerMs, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("early@d"));
}

namespace
{
std::unique_ptr<sip_msg_struct_t> response(int code, const std::string& method, const std::string& callId)
{
    const std::string text = "SIP/2.0 " + std::to_string(code) + " Error\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-out1\r\n"
                             "From: <sip:2001@10.0.0.1>;tag=f9\r\n"
                             "To: <sip:2002@10.0.0.2>;tag=t9\r\n"
                             "Call-ID: " + callId + "\r\n"
                             "CSeq: 1 " + method + "\r\n"
                             "Content-Length: 0\r\n\r\n";
    return siptest::parsedRecord(text);
}
} // namespace

TEST_F(cDisconnectTest, FinalErrorResponsesByStateTable)
{
    const int32_t REL = UCE_MSGTYPE_RELEASE, ACK = UCE_MSGTYPE_RELEASEACK;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        int code;
        const char* method;
        int32_t lastUce;
        int result;
        std::vector<int32_t> engine;
        int32_t finalState;
    };
    const sCase cases[] = {
        // The far end refuses this side's INVITE: the engine is released.
        {"486-calling", eCalling, UA_CLIENT, 486, "INVITE", UCE_MSGTYPE_SETUPACK, 0, {REL}, eTerminating},
        {"603-callproceeding", eCallProceeding, UA_CLIENT, 603, "INVITE", UCE_MSGTYPE_SETUPACK, 0, {REL},
         eTerminating},
        {"403-calling", eCalling, UA_CLIENT, 403, "INVITE", UCE_MSGTYPE_SETUPACK, 0, {REL}, eTerminating},
        // A refused UPDATE of the answering side ends in Failure.
        {"500-update-success", eSuccess, UA_SERVER, 500, "UPDATE", UCE_MSGTYPE_SETUPCONFIRM, 0, {REL}, eFailure},
        {"stable", eCompleted, UA_CLIENT, 486, "INVITE", UCE_MSGTYPE_ANSWER, 2, {}, eCompleted},
        // During release the engine's RELEASE is acknowledged.
        {"error-terminating", eTerminating, UA_CLIENT, 481, "BYE", REL, 0, {ACK}, eTerminated},
        {"487-callproceeding", eCallProceeding, UA_CLIENT, 487, "INVITE", UCE_MSGTYPE_SETUPACK, 0, {REL},
         eTerminating},
        {"487-terminating", eTerminating, UA_CLIENT, 487, "INVITE", REL, 0, {ACK}, eTerminated},
        {"487-released", eTerminating, UA_CLIENT, 487, "INVITE", ACK, 0, {}, eTerminating},
        {"302-terminating", eTerminating, UA_CLIENT, 302, "INVITE", ACK, 0, {}, eTerminated},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = newCall(std::string(c.name) + "@e", c.side);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_lastUceEvent = c.lastUce;
        auto rec = response(c.code, c.method, ctx->getCallId());
        const int32_t event = respCode2sipEventId(c.code, false);
        EXPECT_EQ(run(ctx, event, rec.get()), c.result);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.finalState);
    }
}

// A call taken over by an INVITE with Replaces ignores the 487 of its own
// INVITE while in Call-Proceeding; elsewhere the 487 acts as for any call,
// and the call records it (its top Via branch).
TEST_F(cDisconnectTest, RequestTerminatedOfACallTakenOverByReplaces)
{
    const int32_t REL = UCE_MSGTYPE_RELEASE, ACK = UCE_MSGTYPE_RELEASEACK;
    struct sCase
    {
        const char* name;
        int32_t state;
        bool replaces;
        int32_t lastUce;
        std::vector<int32_t> engine;
        int32_t finalState;
    };
    const sCase cases[] = {
        {"replaced-callproceeding", eCallProceeding, true, UCE_MSGTYPE_SETUPACK, {}, eCallProceeding},
        {"plain-callproceeding", eCallProceeding, false, UCE_MSGTYPE_SETUPACK, {REL}, eTerminating},
        {"replaced-terminating", eTerminating, true, REL, {ACK}, eTerminated},
        {"mediamodify-terminating", eMediaModifyTerminating, false, REL, {}, eMediaModifyTerminating},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = newCall(std::string(c.name) + "@r", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_lastUceEvent = c.lastUce;
        ctx->m_bits.m_replacesCall = c.replaces ? 1 : 0;
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-before");
        auto rec = response(487, "INVITE", ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_487, rec.get()), 0);
        EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_487);
        const bool ignored = c.replaces && c.state == eCallProceeding;
        EXPECT_STREQ(ctx->m_topViaBranch, ignored ? "z9hG4bK-before" : "z9hG4bK-out1");
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.finalState);
    }
}

TEST_F(cDisconnectTest, OkDuringReleaseEndsTheHandshake)
{
    const int32_t REL = UCE_MSGTYPE_RELEASE, ACK = UCE_MSGTYPE_RELEASEACK;
    struct sCase
    {
        const char* name;
        int32_t state;
        const char* method;
        int32_t lastUce;
        bool ownRelease;
        int result;
        std::vector<int32_t> engine;
        std::vector<std::string> requests;
        int32_t finalState;
    };
    const sCase cases[] = {
        {"cancel-ok", eTerminating, "CANCEL", REL, false, 0, {ACK}, {}, eTerminated},
        // This side's own RELEASE is acknowledged by the engine, not here.
        {"cancel-ok-own-release", eTerminating, "CANCEL", REL, true, 0, {}, {}, eTerminated},
        {"bye-ok-acked", eTerminating, "BYE", ACK, false, 0, {}, {}, eTerminated},
        // The called party answered while this side cancelled: ACK, then BYE.
        {"invite-ok", eTerminating, "INVITE", ACK, false, 0, {}, {"ACK", "BYE"}, eTerminating},
        {"info-ok", eTerminating, "INFO", ACK, false, 1, {}, {}, eTerminating},
        {"lowercase-bye", eTerminating, "bye", ACK, false, 1, {}, {}, eTerminating},
        {"proceeding-released", eProceeding, "INVITE", REL, false, 0, {}, {}, eTerminating},
        {"proceeding", eProceeding, "INVITE", UCE_MSGTYPE_SETUPACK, false, 0, {}, {}, eTerminated},
        {"mediamodify-cancel-ok", eMediaModifyTerminating, "CANCEL", REL, false, 0, {}, {"BYE"}, eTerminating},
        // The cancelled re-INVITE answered all the same: ACK, then BYE.
        {"mediamodify-invite-ok", eMediaModifyTerminating, "INVITE", REL, false, 0, {}, {"ACK", "BYE"}, eTerminating},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = newCall(std::string(c.name) + "@ok", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_lastUceEvent = c.lastUce;
        ctx->m_uceReleaseSent = c.ownRelease ? 1 : 0;
        auto rec = response(200, c.method, ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, rec.get()), c.result);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        std::vector<std::string> requests;
        for (const sApplOut& o : m_appl.m_out)
            requests.push_back(o.method);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(ctx->getCallState(), c.finalState);
    }
}

// Every 200 OK during the release is taken into the context (here its Via
// branch and a Max-Forwards it carries), also one that is then ignored.
TEST_F(cDisconnectTest, OkDuringReleaseIsRecordedInTheContext)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        const char* method;
        int result;
    };
    const sCase cases[] = {
        {"failure", eFailure, "INVITE", 0},
        {"proceeding", eProceeding, "INVITE", 0},
        {"terminating-bye", eTerminating, "BYE", 0},
        {"terminating-info", eTerminating, "INFO", 1},
        {"terminated-notify", eTerminated, "NOTIFY", 0},
        {"mediamodify-cancel", eMediaModifyTerminating, "CANCEL", 0},
        {"mediamodify-info", eMediaModifyTerminating, "INFO", 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = callAt(std::string(c.name) + "@rec-ok", c.state, UCE_MSGTYPE_RELEASEACK, SIP_MSG_CANCEL);
        ASSERT_NE(ctx, nullptr);
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-before");
        ctx->m_maxForwards = 70;
        auto rec = siptest::parsedRecord(std::string("SIP/2.0 200 OK\r\n"
                                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-ok5\r\n"
                                                     "From: <sip:2001@10.0.0.1>;tag=f9\r\nTo: <sip:2002@10.0.0.2>;tag=t9\r\n"
                                                     "Call-ID: ") +
                                         ctx->getCallId() + "\r\nCSeq: 1 " + c.method +
                                         "\r\nMax-Forwards: 33\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, rec.get()), c.result);
        EXPECT_STREQ(ctx->m_topViaBranch, "z9hG4bK-ok5");
        EXPECT_EQ(static_cast<int>(ctx->m_maxForwards), 33);
    }
}

// The 200 to this side's CANCEL of a ringing outgoing call, after the release
// began where it really begins: the engine's RELEASE (received, so this side
// acknowledges it now) or this side's own release routine (its RELEASE the
// engine acknowledges, so this side sends no RELEASEACK). Either way the
// call ends in Terminated.
TEST_F(cDisconnectTest, OkToTheCancelFinishesTheReleaseItsStartLeft)
{
    for (const bool engineReleased : {true, false})
    {
        SCOPED_TRACE(engineReleased ? "engine's RELEASE" : "own release");
        cSipContext* ctx = ringingCall(engineReleased ? "engine-rel@ok" : "own-rel@ok");
        ASSERT_NE(ctx, nullptr);
        if (engineReleased)
        {
            auto rel = std::make_unique<cUceRelease>();
            rel->m_causeValue = 16;
            VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(rel->sendLength()), rel.get()};
            ASSERT_EQ(run(ctx, UCE_MSGTYPE_RELEASE, &msg), 0);
            EXPECT_TRUE(engineMessagesSoFar().empty());
        }
        else
        {
            ASSERT_EQ(ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string()), 0);
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        }
        ASSERT_EQ(ctx->getCallState(), eTerminating);
        // The release routine counts its own RELEASE as acknowledged.
        ASSERT_EQ(ctx->m_lastUceEvent, engineReleased ? UCE_MSGTYPE_RELEASE : UCE_MSGTYPE_RELEASEACK);
        auto ok = response(200, "CANCEL", ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, ok.get()), 0);
        EXPECT_EQ(engineMessagesSoFar(),
                  engineReleased ? std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK} : std::vector<int32_t>{});
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        drain();
    }
}

// The phone hung up (its BYE waits for the engine's RELEASEACK) and a 200 to
// another request of the call comes in: it is ignored, and a late ACK then
// still neither acknowledges this side's RELEASE nor ends the call.
TEST_F(cDisconnectTest, StrayOkAfterTheByeKeepsTheByeWaiting)
{
    for (const char* method : {"INFO", "OPTIONS", "bye"})
    {
        SCOPED_TRACE(method);
        m_appl.m_out.clear();
        cSipContext* ctx = newCall(std::string("stray-") + method + "@ok");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eTerminating, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        ctx->m_handledSipEvent = SIP_MSG_BYE;
        auto ok = response(200, method, ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, ok.get()), 1);
        EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_BYE);
        auto ack = request(SIP_MSG_ACK, ctx->getCallId());
        EXPECT_EQ(run(ctx, SIP_MSG_ACK, ack.get()), 0);
        EXPECT_TRUE(engineMessagesSoFar().empty());
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_EQ(ctx->getCallState(), eTerminating);
    }
}

TEST_F(cDisconnectTest, EarlyCancelIsReleasedOnTheSetupAck)
{
    cSipContext* ctx = proceedingCall("earlyack@d");
    ASSERT_NE(ctx, nullptr);
    auto cancel = request(SIP_MSG_CANCEL, ctx->getCallId());
    EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, cancel.get()), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());

    // The engine's SETUPACK: confirmed, then released at once.
    cUceSetupAck ack;
    std::strcpy(ack.m_sourceAliasName.aliasName, kEngine);
    VytComMsg_t msg{UCE_MSGTYPE_SETUPACK, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof ack), &ack};
    EXPECT_EQ(run(ctx, SIP_UCE_SETUPACK, &msg), 0);
    EXPECT_EQ(engineMessagesSoFar(), (std::vector<int32_t>{UCE_MSGTYPE_SETUPCONFIRM, UCE_MSGTYPE_RELEASE}));
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_SETUPACK), -1);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
    EXPECT_EQ(ctx->getCallState(), eFailure);
}

// The engine that sent the SETUPACK ended before its SETUPCONFIRM could go
// (nobody serves its alias): the action reports the failure and the call
// stays supervised, the engine's next message due within 64 x T1, so that it
// is released rather than left without an answer.
TEST_F(cDisconnectTest, ASetupAckOfAnEngineThatEndedKeepsTheCallSupervised)
{
    cSipContext* ctx = proceedingCall("goneack@d");
    ASSERT_NE(ctx, nullptr);
    cUceSetupAck ack;
    std::strcpy(ack.m_sourceAliasName.aliasName, "ucegone");
    VytComMsg_t msg{UCE_MSGTYPE_SETUPACK, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof ack), &ack};
    EXPECT_EQ(run(ctx, SIP_UCE_SETUPACK, &msg), 1);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_SETUPACK), -1);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_ADDRCOMPL), 0);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
}

// The engine that sent a SETUP ended before its SETUPACK could go: the
// called side is not invited (nobody could ever end that leg) and the leg's
// context is freed.
TEST_F(cDisconnectTest, ASetupOfAnEngineThatEndedInvitesNobody)
{
    cSipContext* ctx = newCall("gonesetup@d", UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    std::strcpy(ctx->m_uceAlias, "ucegone");
    auto setup = std::make_unique<cUceSetup>();
    setup->m_callSide = 1;
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    std::strcpy(setup->m_sourceAliasName.aliasName, "ucegone");
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(setup->sendLength()), setup.get()};
    m_appl.m_out.clear();
    run(ctx, UCE_MSGTYPE_SETUP, &msg);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    for (const sApplOut& o : m_appl.m_out)
        EXPECT_NE(o.method, "INVITE");
    int rc = 0;
    EXPECT_EQ(cSipShmData::findContextByCallId("gonesetup@d", rc, false), nullptr);
}

// A 200 OK to the BYE or CANCEL of a QSIG call: a call-independent
// connection whose BYE crossed no engine RELEASE just ends its context;
// a bearer call, or one the engine released, acknowledges as any call.
TEST_F(cDisconnectTest, OkToTheByeOfAQsigConnection)
{
    const int32_t REL = UCE_MSGTYPE_RELEASE, ACK = UCE_MSGTYPE_RELEASEACK;
    struct sCase
    {
        const char* name;
        bool hasQsig;
        int32_t callType;
        int32_t lastUce;
        int result;
        std::vector<int32_t> engine;
        bool freed;  // the context was cleaned up
        int32_t finalState;
    };
    const sCase cases[] = {
        {"message waiting, no release", true, cSipQsigAppl::eQsigCallMwi, UCE_MSGTYPE_SETUPCONFIRM, 0, {}, true, 0},
        {"call-back, no release", true, cSipQsigAppl::eQsigCallCallback, UCE_MSGTYPE_SETUPACK, 0, {}, true, 0},
        {"pickup, no release", true, cSipQsigAppl::eQsigCallNwCpu, ACK, 0, {}, true, 0},
        {"message waiting, released", true, cSipQsigAppl::eQsigCallMwi, REL, 0, {ACK}, false, eTerminated},
        {"bearer", true, cSipQsigAppl::eQsigCallBearer, UCE_MSGTYPE_SETUPCONFIRM, 0, {ACK}, false, eTerminated},
        {"no QSIG record", false, cSipQsigAppl::eQsigCallMwi, REL, 1, {}, false, eTerminating},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl qsig{};
        qsig.m_callType = c.callType;
        m_appl.m_qsig = c.hasQsig ? &qsig : nullptr;
        const std::string callId = std::string(c.name) + "@qsigok";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        ctx->setCallState(eTerminating, false);
        ctx->m_lastUceEvent = c.lastUce;
        auto rec = response(200, "BYE", callId);
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, rec.get()), c.result);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        EXPECT_EQ(inUse(callId), !c.freed);
        if (!c.freed)
        {
            EXPECT_EQ(ctx->getCallState(), c.finalState);
        }
        m_appl.m_qsig = nullptr;
    }
}

// An action the state table runs without a call context does nothing and
// answers 1; the error line names the action in its own words, which is
// what an operator searches the trace file for.
TEST(ReleaseActionWithoutContext, TracesItsOwnTextAndFails)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-nullctx-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    struct sCase
    {
        int32_t state;
        int32_t event;
        const char* text;
    };
    const sCase cases[] = {
        {eProceeding, SIP_MSG_BYE, " sipMethodBye: NULL Pointer received ()"},
        {eTerminating, SIP_MSG_BYE, " sipMethodBye_Terminating: NULL Pointer received ()"},
        {eTerminated, SIP_MSG_BYE, " sipMethodBye_Terminated: NULL Pointer received ()"},
        {eProceeding, SIP_MSG_CANCEL, " sipMethodCancel: NULL Pointer received ()"},
        {eTerminating, SIP_MSG_CANCEL, " sipMethodCancel_Terminating: NULL Pointer received ()"},
        {eTerminated, SIP_MSG_CANCEL, " sipMethodCancel_Terminated: NULL Pointer received ()"},
        {eTerminating, SIP_MSG_ACK, " sipAckTerminating: NULL Pointer."},
        {eInitial, SIP_MSG_ACK, " sipMethodAck_401: NULL Pointer."},
        {eCalling, SIP_MSG_ERROR, " sipResponseError: NULL Pointer."},
        {eTerminating, SIP_MSG_ERROR, " sipResponseError_Terminating: NULL Pointer."},
        {eCalling, SIP_MSG_422, "sipResponse422: NULL Pointer."},
        {eTerminating, SIP_MSG_422, "Context Pointer is null"},
        {eFailure, SIP_MSG_487, " sipHandle_487_Terminating: NULL Pointer."},
        {eCalling, SIP_MSG_300, " sipResponse300: NULL Pointer."},
        {eCalling, SIP_MSG_301, " sipResponse301: NULL Pointer."},
        {eCalling, SIP_MSG_302, " sipResponse302: NULL Pointer."},
        {eProceeding, SIP_MSG_200OK, " sipResponse200OK_Failure: NULL Pointer."},
        {eTerminating, SIP_MSG_200OK, "ERROR: sipResponse200OK: NULL Pointer."},
        {eMediaModifyTerminating, SIP_MSG_200OK, "ERROR: sipResponse200OK: NULL Pointer."},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(SipStateEngine.exe(c.state, c.event, nullptr, nullptr), 1) << c.text;
    OpRttSetFacilityMask(sipTraceId(), 0);

    std::vector<std::string> lines;
    std::istringstream in(vyttest::readFile(OpRttTraceFilePath()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(cases[i].text);
        // "<time> [ERROR: sipCallDisconnectMethods.cpp_<line>] <text>"
        const std::string head = "[ERROR: sipCallDisconnectMethods.cpp_";
        const std::size_t at = lines[i].find(head);
        ASSERT_NE(at, std::string::npos) << lines[i];
        const std::size_t close = lines[i].find("] ", at);
        ASSERT_NE(close, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(close + 2), cases[i].text) << lines[i];
    }
}
