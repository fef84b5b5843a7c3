// Actions of the call state table for the engine's SETUPACK, SETUPCONFIRM,
// RELEASE and RELEASEACK, run through the table: what the call application
// is asked to send, what goes back to the engine (received by this process,
// which stands for the engine's alias) and the state that follows.
#include "uceActionFixture.h"
#include "sipTempUriData.h"
#include "sipQsigAppl.h"

#include "RmMsg.h"
#include "UceFacility.h"
#include "sipUceBuiltMsg.h"
#include "sipUceCompactSend.h"
#include "sipDialogBase.h"
#include "sipTestRecord.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "VytSendWait.h"
#include "sipRmData.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "sipQMessageDelete.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <thread>

TEST_F(UceActionTest, SetupAckBindsTheEngineContextAndConfirms)
{
    m_ctx.setCallState(eProceeding, false);
    auto ack = std::make_unique<cUceSetupAck>();
    std::memset(ack->m_sourceContext.contextName, 0xAB, 16);
    ack->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    ack->m_sourceAliasName.set(kOwnName);
    std::vector<uint8_t> body = bytesOf(*ack, cUceSetupAck::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_SETUPACK, body), 0);

    EXPECT_TRUE(m_ctx.m_destContext.sameName(ack->m_sourceContext));
    EXPECT_EQ(m_ctx.m_destContext.contextType, UCE_CONTEXT_TYPE_CALL);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_SETUPCONFIRM);
    EXPECT_EQ(m_ctx.getCallState(), eProceeding);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPCONFIRM});
    EXPECT_EQ(got[0].length, 124);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_SETUP_ACK);
}

// The engine's SETUPCONFIRM of the leg's own SETUPACK may come after the
// leg went on: the called device answered and at once began a media change
// (or the engine did), on a busy machine before the engine's answer came.
// In every such state it is taken as in Completed: recorded, its
// supervision stopped, the state kept (no unexpected-event alarm).
TEST_F(UceActionTest, ASetupConfirmThatCrossesTheLegsNextStepIsTaken)
{
    for (const int32_t state : {eCompleted, eMediaModify, eWaitForMediaCnfr})
    {
        SCOPED_TRACE(state);
        m_ctx.setCallState(state, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
        ASSERT_EQ(m_ctx.sipVytTmCreateTimer(SIP_TIMER_SETUPCONFIRM, 60000), 0);
        cUceSetupConfirm confirm;
        std::vector<uint8_t> body = bytesOf(confirm, sizeof confirm);
        EXPECT_EQ(run(UCE_MSGTYPE_SETUPCONFIRM, body), 0);
        EXPECT_EQ(m_ctx.getCallState(), state);
        EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_SETUPCONFIRM);
        EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);
        m_ctx.sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    }
}

TEST_F(UceActionTest, SetupAckAliasKeepsFifteenCharacters)
{
    m_ctx.setCallState(eProceeding, false);
    m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUP;
    auto ack = std::make_unique<cUceSetupAck>();
    std::memcpy(ack->m_sourceAliasName.aliasName, "0123456789abcdef", 16);  // no room for its NUL
    std::vector<uint8_t> body = bytesOf(*ack, cUceSetupAck::kFixedLength);
    // Nobody holds the cut name: the SETUPCONFIRM cannot go and the action
    // says so without raising anything.
    EXPECT_EQ(run(UCE_MSGTYPE_SETUPACK, body), 1);
    EXPECT_STREQ(m_ctx.m_uceAlias, "0123456789abcde");
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_SETUP);
    EXPECT_TRUE(m_appl.seen.empty());
}

TEST_F(UceActionTest, SetupAckAfterCancelReleasesRightAway)
{
    m_ctx.setCallState(eProceeding, false);
    m_ctx.m_handledSipEvent = SIP_MSG_CANCEL;
    auto ack = std::make_unique<cUceSetupAck>();
    std::memset(ack->m_sourceContext.contextName, 0xAB, 16);
    ack->m_sourceAliasName.set(kOwnName);
    std::vector<uint8_t> body = bytesOf(*ack, cUceSetupAck::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_SETUPACK, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), (std::vector<int32_t>{UCE_MSGTYPE_SETUPCONFIRM, UCE_MSGTYPE_RELEASE}));
    EXPECT_EQ(got[0].length, 124);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(m_ctx.getCallState(), eFailure);
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_RELEASEACK), 0);
}

TEST_F(UceActionTest, ReleaseByState)
{
    struct
    {
        const char* name;
        int32_t state;
        int32_t lastReceived;
        int32_t lastUce;
        int32_t reason;
        std::vector<int32_t> events;
        std::vector<int32_t> toEngine;
        int32_t next;
        std::vector<std::string> methods = {};  // of the requests sent, where given
        int32_t lastEvent = 0;                  // the last SIP event recorded (a 100 Trying)
    } const cases[] = {
        {"calling before 100", eCalling, SIP_MSG_INVITE, 1, 16, {UCE_APPL_RELEASE_CANCEL}, {UCE_MSGTYPE_RELEASEACK},
         eTerminating},
        {"calling after 100", eCalling, SIP_MSG_INVITE, 1, 16, {UCE_APPL_RELEASE_CANCEL}, {}, eTerminating, {},
         SIP_MSG_TRYING},
        {"calling, release taken before", eCalling, SIP_MSG_INVITE, 15, 16, {UCE_APPL_RELEASE_CANCEL},
         {UCE_MSGTYPE_RELEASEACK}, eTerminating, {}, SIP_MSG_TRYING},
        {"call proceeding", eCallProceeding, SIP_MSG_RINGING, 3, 16, {UCE_APPL_RELEASE_CANCEL}, {}, eTerminating},
        // The application's release procedure answers the open INVITE or
        // sends the BYE, and the call waits for the end in Terminating.
        {"proceeding", eProceeding, SIP_MSG_INVITE, 3, 16, {UCE_APPL_RELEASE_ERROR}, {}, eTerminating},
        {"completed", eCompleted, SIP_MSG_ACK, 6, 16, {UCE_APPL_RELEASE}, {}, eTerminating},
        {"network re-INVITE", eMediaModify, SIP_MSG_REINVITE, 11, 16,
         {cSipEvent::eSend4XX, cSipEvent::eSendRequest}, {}, eTerminating},
        {"own re-INVITE", eMediaModify, SIP_MSG_ACK, 11, 16, {cSipEvent::eSendRequest}, {}, eMediaModifyTerminating},
        // Its 200 came and the ACK waits for the engine: ACK, then BYE.
        {"own re-INVITE answered", eMediaModify, SIP_MSG_200OK, 11, 16,
         {cSipEvent::eSendRequest, cSipEvent::eSendRequest}, {}, eTerminating, {"ACK", "BYE"}},
        {"terminating, repeated release", eTerminating, SIP_MSG_BYE, 13, 2, {}, {UCE_MSGTYPE_RELEASEACK},
         eTerminating},
        {"terminating, crossing releases", eTerminating, SIP_MSG_BYE, 13, 16, {UCE_APPL_RELEASE_ACK}, {},
         eTerminated},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        m_ctx.m_handledSipEvent = c.lastReceived;
        m_ctx.m_lastUceEvent = c.lastUce;
        m_ctx.m_lastSipEvent = c.lastEvent;
        m_ctx.m_rmReservationId.m_word[0] = 77;
        m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
        std::vector<uint8_t> body = release(c.reason);
        EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0) << c.name;
        // The call's bandwidth goes back, unless this side already released:
        // no bandwidth manager runs here to take the release, so the call's
        // bandwidth data are dropped and nothing waits for an answer.
        EXPECT_EQ(m_ctx.m_rmReservationId.m_word[0], c.state == eTerminating ? 77u : 0u) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_rmResourceRelRequestSent, 0u) << c.name;
        std::vector<int32_t> events;
        for (const auto& s : m_appl.seen)
            events.push_back(s.event);
        EXPECT_EQ(events, c.events) << c.name;
        if (!c.methods.empty())
        {
            std::vector<std::string> methods;
            for (const auto& s : m_appl.seen)
                methods.push_back(s.method);
            EXPECT_EQ(methods, c.methods) << c.name;
        }
        EXPECT_EQ(types(drain(c.toEngine.empty() ? 200 : 2000)), c.toEngine) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), c.next) << c.name;
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.m_rmReservationId = uRmId{};
    m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
}

// Each release action traces its reading of the engine's header lines in
// its own words, with the message's length field: the release of an
// established call names the area and the lines read; the release of an
// unanswered INVITE and the acknowledgement of a cancelled re-INVITE's
// release say only that they read; the release while this side releases
// gives the length; the acknowledgement of this side's release keeps the
// compact form.
TEST_F(UceActionTest, ReleaseActionsTraceTheReadingOfTheHeaderLines)
{
    const std::string spacedNone = "NOT reading TransParamPDU, getMsgTrans() = 0, m_protocolDataLength = 0";
    const std::string compactNone = "NOT reading TransParamPDU, getMsgTrans()=0, pduLength=0";
    struct
    {
        const char* name;
        int32_t message;
        int32_t state;
        int32_t lastUce;
        bool lines;  // transparency on and the message carries header lines
        std::vector<std::string> traced;
    } const cases[] = {
        {"established, no lines", UCE_MSGTYPE_RELEASE, eCompleted, 6, false, {spacedNone}},
        {"established, lines", UCE_MSGTYPE_RELEASE, eCompleted, 6, true,
         {"reading TransParamPDU from ptcdat 0x", "Read \n'X-Engine: 1\r\n'\nfrom PDU"}},
        {"unanswered, no lines", UCE_MSGTYPE_RELEASE, eCalling, 1, false, {spacedNone}},
        {"unanswered, lines", UCE_MSGTYPE_RELEASE, eCalling, 1, true, {"reading TransParamPDU\n"}},
        {"releasing, no lines", UCE_MSGTYPE_RELEASE, eTerminating, 3, false, {compactNone}},
        {"releasing, lines", UCE_MSGTYPE_RELEASE, eTerminating, 3, true, {"reading TransParamPDU, pduLength=28"}},
        {"acknowledged, no lines", UCE_MSGTYPE_RELEASEACK, eTerminating, 13, false, {compactNone}},
        {"acknowledged, lines", UCE_MSGTYPE_RELEASEACK, eTerminating, 13, true, {"reading TransParamPDU\n"}},
        {"re-INVITE cancelled, no lines", UCE_MSGTYPE_RELEASEACK, eMediaModifyTerminating, 13, false, {spacedNone}},
        {"re-INVITE cancelled, lines", UCE_MSGTYPE_RELEASEACK, eMediaModifyTerminating, 13, true,
         {"reading TransParamPDU\n"}},
    };
    m_ctx.setCallTrace(true, 4711);
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        m_ctx.m_handledSipEvent = c.state == eTerminating ? SIP_MSG_BYE : SIP_MSG_INVITE;
        m_ctx.m_lastUceEvent = c.lastUce;
        m_ctx.m_lastSipEvent = c.state == eTerminating ? SIP_MSG_BYE : 0;
        sipControl.m_sipTransActive = c.lines;
        std::vector<uint8_t> body;
        auto withLines = [&](auto& msg, uint32_t fixed) {
            uint32_t length = fixed;
            if (c.lines)
            {
                EXPECT_EQ(msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue), PDU_OK);
                EXPECT_EQ(msg.m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY,
                                                msg.m_pduLength),
                          PDU_OK);
                length = msg.sendLength();
            }
            body = bytesOf(msg, length);
        };
        if (c.message == UCE_MSGTYPE_RELEASE)
        {
            auto rel = std::make_unique<cUceRelease>(false);
            rel->m_internalReleaseReason = 16;
            withLines(*rel, cUceRelease::kFixedLength);
        }
        else
        {
            auto ack = std::make_unique<cUceReleaseAck>();
            withLines(*ack, cUceReleaseAck::kFixedLength);
        }
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(c.message, body), 0) << c.name;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        for (const std::string& line : c.traced)
            EXPECT_NE(written.find(line), std::string::npos) << c.name << ": " << line << " in\n" << written;
        drain(0);
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.setCallTrace(false, 0);
}

// The engine's queue is full: the SETUP of a new call is refused at once,
// while a message of a call in progress waits until the engine has taken
// enough to make room, and then goes.
TEST_F(UceActionTest, CallMessagesWaitForRoomInAFullEngineQueue)
{
    constexpr int32_t kFiller = 0x7A5C0003;
    std::vector<char> filler(16 * 1024, 'f');
    VytComMsg_t fill{kFiller, VYT_COM_MSG_VERSION, static_cast<int32_t>(filler.size()), filler.data()};
    int queued = 0;
    while (queued < 100000 && VytComSendMessage(kOwnName, &fill, 0) == VytSuccess)
        ++queued;
    ASSERT_EQ(___VytErrno, VYT_EQFULL) << "after " << queued << " messages";

    auto setup = std::make_unique<cUceRelease>(false);
    EXPECT_TRUE(m_ctx.sipSendUceMsg(UCE_MSGTYPE_SETUP, setup.get(), cUceRelease::kFixedLength, 0, nullptr, nullptr))
        << "a new call is not held";

    // The engine takes its messages once the RELEASEACK waits for room.
    std::vector<int32_t> taken;
    const pid_t sender = vyttest::ownThreadId();
    std::thread engine([&] {
        EXPECT_TRUE(vyttest::waitUntilThreadPolls(sender)) << "the send did not wait";
        std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
        for (int n = 0; n <= queued; ++n)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 5000, 0) != VytSuccess)
                return;
            taken.push_back(msg.type == kFiller ? kFiller
                                                : reinterpret_cast<const cUceBaseMsg*>(buffer.data())->m_messageId);
        }
    });
    EXPECT_EQ(sipSendUceReleaseAck(SIP_MSG_ACK, &m_ctx), 0);
    engine.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(queued) + 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), kFiller), queued);
    EXPECT_EQ(taken.back(), UCE_MSGTYPE_RELEASEACK);
}

// A RELEASEACK is built in the thread's clear block: one that carried the
// BYE's header lines and Reason leaves nothing behind, and the plain one
// after it goes as the plain one before it did.
TEST_F(UceActionTest, ReleaseAckAfterOneWithTunnelledLinesGoesAsBefore)
{
    const auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1:5060 SIP/2.0\r\n"
                                           "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-ra1\r\n"
                                           "From: <sip:2002@10.0.0.2>;tag=b\r\n"
                                           "To: <sip:2001@10.0.0.1>;tag=a\r\n"
                                           "Call-ID: actions@h\r\n"
                                           "CSeq: 2 BYE\r\n"
                                           "Reason: Q.850;cause=16\r\n"
                                           "X-Trace-Line: kept\r\n"
                                           "Content-Length: 0\r\n\r\n");
    ASSERT_NE(bye->pSipObject, nullptr);
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    auto sendAck = [this](cSip* msg) {
        EXPECT_EQ(sipSendUceReleaseAck(SIP_MSG_ACK, &m_ctx, msg), 0);
        const std::vector<sGot> got = drain(2000);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? sGot{} : got.front();
    };
    const sGot plainBefore = sendAck(nullptr);
    sipControl.m_sipTransActive = true;
    const sGot withLines = sendAck(bye->pSipObject);
    sipControl.m_sipTransActive = false;
    const sGot plainAfter = sendAck(nullptr);
    EXPECT_EQ(plainBefore.type, UCE_MSGTYPE_RELEASEACK);
    // The one with the BYE's lines carries more than the plain one.
    EXPECT_GT(withLines.length, plainBefore.length);
    EXPECT_EQ(plainAfter.length, plainBefore.length);
    EXPECT_EQ(plainAfter.bytes, plainBefore.bytes);
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 0;
}

TEST_F(UceActionTest, BusyLineReleaseEndsWithoutSip)
{
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_bits.m_ctxBusyLineFlag = 1;
    std::vector<uint8_t> body = release();
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
    EXPECT_EQ(m_ctx.getCallState(), eTerminated);
}

// A call whose application is missing (a partner's copy that came without
// it) is released without SIP: the engine gets its RELEASEACK and the call
// ends, in every state the release reaches the application in.
TEST_F(UceActionTest, ReleaseWithoutApplicationEndsWithoutSip)
{
    for (const int32_t state : {eCompleted, eProceeding, eSuccess})
    {
        SCOPED_TRACE(state);
        m_ctx.setCallState(state, false);
        m_ctx.setUaType(UA_CLIENT);
        m_ctx.setSipAppl(nullptr);
        m_ctx.setCallTrace(true, 4711);
        std::vector<uint8_t> body = release();
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find("ERROR: Unable to get memory for sipAppl object.\n"), std::string::npos) << written;
        m_ctx.setCallTrace(false, 0);
        EXPECT_TRUE(m_appl.seen.empty());
        EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
        EXPECT_EQ(m_ctx.getCallState(), eTerminated);
        m_ctx.setSipAppl(&m_appl);
    }
}

// A crossing RELEASE while the call ends, with no application left to
// answer the held BYE: the action names the call's context and fails.
TEST_F(UceActionTest, ReleaseWhileEndingWithoutApplicationNamesTheContext)
{
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = SIP_MSG_BYE;
    m_ctx.setSipAppl(nullptr);
    m_ctx.setCallTrace(true, 4712);
    std::vector<uint8_t> body = release();
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 1);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    m_ctx.setCallTrace(false, 0);
    m_ctx.setSipAppl(&m_appl);
    char line[96];
    std::snprintf(line, sizeof line, "ERROR: Unable to get sip Appl object for ctx %p\n", static_cast<void*>(&m_ctx));
    EXPECT_NE(written.find(line), std::string::npos) << written;
    EXPECT_EQ(m_ctx.getCallState(), eTerminated);
    EXPECT_TRUE(drain(2000).empty());
}

TEST_F(UceActionTest, ReleaseCarriesMaxForwards)
{
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_maxForwards = 70;
    auto rel = std::make_unique<cUceRelease>();
    const int32_t hops = 70;
    rel->m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, rel->m_pduLength);
    std::vector<uint8_t> body = bytesOf(*rel, rel->sendLength());
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0);
    EXPECT_EQ(m_ctx.m_maxForwards, 69);
    // Without tunnelled data the value stays.
    m_ctx.setCallState(eCompleted, false);
    std::vector<uint8_t> plain = release();
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, plain), 0);
    EXPECT_EQ(m_ctx.m_maxForwards, 69);
}

// The engine's user-initiated trace id reaches the call only from a RELEASE
// that marks it as carried; the text is cut at 64 characters. An unmarked
// field, or a marked empty one, leaves the call's own id.
TEST_F(UceActionTest, ReleaseTakesTheTraceIdItCarries)
{
    const std::string longId(sizeof(cUceRelease::m_traceIdentifier), 'x');  // fills the field, no NUL
    struct
    {
        const char* name;
        bool marked;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"marked", true, "Start-engine7", "Start-engine7"},
        {"not marked", false, "Start-engine7", "Start-kept"},
        {"marked and empty", true, "", "Start-kept"},
        {"marked, the whole field", true, longId, std::string(64, 'x')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eCompleted, false);
        std::snprintf(m_ctx.m_traceIdHdr, sizeof m_ctx.m_traceIdHdr, "%s", "Start-kept");
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = 16;
        std::memcpy(rel->m_traceIdentifier, c.text.data(), std::min(c.text.size(), sizeof rel->m_traceIdentifier));
        if (c.marked)
            setParam(*rel, UCE_MSGPARAM_EXT3_TRACE_ID);
        std::vector<uint8_t> body = bytesOf(*rel, cUceRelease::kFixedLength);
        EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0);
        EXPECT_EQ(std::string(m_ctx.m_traceIdHdr), c.expected);
        // The release goes on to the application either way.
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_RELEASE);
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.m_traceIdHdr[0] = '\0';
}

TEST_F(UceActionTest, ReleaseAckAnswersTheHeldByeWithTheEngineData)
{
    sipControl.m_sipTransActive = true;
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = SIP_MSG_BYE;
    auto ack = std::make_unique<cUceReleaseAck>();
    ack->m_pduInfo.init(ack->m_pduLength, cUcePduInfo::kControlValue);
    const std::string body = "transit-body";
    ack->m_pduInfo.addData(body.data(), static_cast<uint16_t>(body.size()), cUcePduInfo::PDU_TRANSIT_BODY,
                           ack->m_pduLength);
    ack->m_pduInfo.addData("application/x-test", 19, cUcePduInfo::eTLV_SipContentType, ack->m_pduLength);
    ack->m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY, ack->m_pduLength);
    std::vector<uint8_t> bytes = bytesOf(*ack, ack->sendLength());
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, bytes), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_RELEASE_ACK);
    EXPECT_EQ(m_appl.seen[0].status, 200);
    EXPECT_EQ(m_appl.seen[0].method, "BYE");
    EXPECT_EQ(m_appl.seen[0].body, body);
    EXPECT_NE(m_appl.seen[0].headers.find("X-Engine: 1"), std::string::npos);
    EXPECT_EQ(m_ctx.getCallState(), eTerminated);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
}

// The engine's acknowledgement while an own re-INVITE is being cancelled:
// the CANCEL is answered, the BYE goes out and the bandwidth goes back.
TEST_F(UceActionTest, ReleaseAckDuringACancelledReInvite)
{
    m_ctx.setCallState(eMediaModifyTerminating, false);
    m_ctx.m_rmReservationId.m_word[0] = 77;
    m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
    auto ack = std::make_unique<cUceReleaseAck>();
    std::vector<uint8_t> bytes = bytesOf(*ack, cUceReleaseAck::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, bytes), 0);
    std::vector<int32_t> events;
    for (const auto& s : m_appl.seen)
        events.push_back(s.event);
    EXPECT_EQ(events, (std::vector<int32_t>{cSipEvent::eSend2XX, UCE_APPL_RELEASE}));
    // No bandwidth manager runs here to take the release: the call's
    // bandwidth data are dropped.
    EXPECT_EQ(m_ctx.m_rmReservationId.m_word[0], 0u);
    EXPECT_EQ(m_ctx.getCallState(), eTerminating);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    m_ctx.sipVytTmCancelTimer(true);
    m_ctx.m_rmReservationId = uRmId{};
    m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
}

TEST_F(UceActionTest, ReleaseAckByLastSipEvent)
{
    // Session timer: the BYE carries Reason 500; after a 200 the hung-up
    // timer holds the context.
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = 155;
    auto ack = std::make_unique<cUceReleaseAck>();
    std::vector<uint8_t> bytes = bytesOf(*ack, cUceReleaseAck::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, bytes), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, cSipEvent::eSendRequest);
    EXPECT_EQ(m_appl.seen[0].method, "BYE");
    EXPECT_EQ(m_appl.seen[0].reasonCause, 500);

    m_appl.seen.clear();
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = SIP_MSG_200OK;
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, bytes), 0);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_HUNGUP), 0);
    EXPECT_EQ(m_ctx.getCallState(), eTerminated);
}

TEST_F(UceActionTest, ShortOrMissingMessagesAreRefused)
{
    m_ctx.setCallState(eCompleted, false);
    std::vector<uint8_t> shortRelease(100);
    reinterpret_cast<cUceBaseMsg*>(shortRelease.data())->m_messageId = UCE_MSGTYPE_RELEASE;
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, shortRelease), 1);
    EXPECT_EQ(m_ctx.getCallState(), eCompleted);
    EXPECT_EQ(uceEventReleaseAck(&m_ctx, nullptr), 1);
    EXPECT_EQ(HandleUnexpectedEvents(nullptr, nullptr), 1);
    // An event without a row in the state: dropped, state unchanged.
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, shortRelease), 2);
    EXPECT_EQ(m_ctx.getCallState(), eCompleted);
}

TEST_F(UceActionTest, HeldBackMessagesAndTheReleaseThatIsNeverLost)
{
    m_ctx.setCallState(eProceedingPrackBlocked, false);
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < 5; ++i)
    {
        auto progress = std::make_unique<cUceProgress>();
        bodies.push_back(bytesOf(*progress, cUceProgress::kFixedLength));
        EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, bodies.back()), 0);
    }
    EXPECT_EQ(m_ctx.queuedMediaCount(), 5);
    // A sixth message of another kind is refused; a RELEASE is still taken.
    auto answer = std::make_unique<cUceAnswer>();
    std::vector<uint8_t> answerBytes = bytesOf(*answer, cUceAnswer::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, answerBytes), 1);
    std::vector<uint8_t> rel = release();
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, rel), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 6);
    EXPECT_EQ(m_ctx.getCallState(), eProceedingPrackBlocked);

    // The front entry replayed and held back again only sets the re-queue mark.
    const VytComMsg_t* front = m_ctx.frontQMediaPtr();
    ASSERT_NE(front, nullptr);
    VytComMsg_t replay = *front;
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &replay), 0);
    EXPECT_EQ(m_ctx.m_reQueueFlag, 1);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 6);
    m_ctx.deleteQMediaPtrList();
}

TEST_F(UceActionTest, RefusedMediaChangeIsRetriedNotQueued)
{
    // The network's 200 OK to this side's re-INVITE without SDP brought
    // the offer; the engine's answer is awaited.
    cSipDialogBase dialog;
    dialog.m_lastRcvdMsgId = SIP_MSG_200OK;
    m_ctx.setApplicationDialog(&dialog);
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    m_ctx.m_bits.m_delayedMediaStream = 1;
    m_ctx.m_bits.m_offerAnswerState = 2;  // offer received, answer pending
    auto nack = std::make_unique<cUceMediaInfo>();
    nack->m_action = eActionNack;
    nack->m_sipResponseCode = 491;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMediaInfo::kFixedLength), nack.get()};
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 0);
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);

    // A media request in the same state is refused with 491 at once.
    m_ctx.sipVytTmCancelTimer(true);
    auto request = std::make_unique<cUceMediaInfo>();
    request->m_action = eActionRequest;
    msg.data = request.get();
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 0);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});

    // When the offer came with the network's own re-INVITE there is no
    // exchange of this side's to collide with: both wait in the queue.
    dialog.m_lastRcvdMsgId = SIP_MSG_REINVITE;
    msg.data = nack.get();
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
    EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);
    msg.data = request.get();
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 2);
    EXPECT_TRUE(drain(0).empty());
    m_ctx.deleteQMediaPtrList();
    m_ctx.setApplicationDialog(nullptr);
}

// The far end's 200 OK to this side's re-INVITE without SDP brought an
// offer; the engine's answer comes as the refusal that the other leg's own
// MEDIAINFO builder made from the SIP status it got. Glare (491) is retried
// after a random delay whose range depends on which side sent the INVITE
// (so the two ends do not retry at once), 415 after 100 ms, 480 after 25 s;
// another status starts no retry.
TEST_F(UceActionTest, OtherLegsMediaRefusalStartsTheRetryItsStatusAsks)
{
    struct
    {
        const char* name;
        int code;
        int32_t role;
        int minMs;
        int maxMs;  // 0: no retry timer
    } const cases[] = {
        {"glare, this side sent the INVITE", 491, UA_CLIENT, 100, 2000},
        {"glare, the call came in from SIP", 491, UA_SERVER, 2100, 4000},
        {"unsupported media", 415, UA_CLIENT, 100, 100},
        {"temporarily unavailable", 480, UA_SERVER, 25000, 25000},
        {"not acceptable here", 488, UA_CLIENT, 0, 0},
    };
    cSipDialogBase dialog;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext other;
        other.setCallId("other-leg@h");
        std::strcpy(other.m_uceAlias, kOwnName);
        other.setCallState(eMediaModify, false);
        auto refusal = std::make_unique<cUceMediaInfo>();
        refusal->m_pduInfo.init(refusal->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(other.sipFormMediaInfoMsg(*refusal, eActionNack, SIP_MSG_ERROR, c.code, nullptr, 0, nullptr,
                                            nullptr, false, false),
                  0);
        const std::vector<sGot> sent = drain(2000);
        ASSERT_EQ(types(sent), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        std::vector<uint8_t> body(sent[0].bytes.begin(), sent[0].bytes.end());

        dialog.m_lastRcvdMsgId = SIP_MSG_200OK;
        m_ctx.setApplicationDialog(&dialog);
        m_ctx.setUaType(c.role);
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        m_ctx.m_bits.m_delayedMediaStream = 1;
        m_ctx.m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
        m_ctx.m_bits.m_suppressInviteWithoutSDP = 0;
        m_ctx.m_noCollisionHandling = 0;
        m_ctx.setCallTrace(true, 4160);
        m_appl.seen.clear();
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find("UAGATE-INFO: Obtained SipMsg response code: " + std::to_string(c.code)),
                  std::string::npos)
            << written;
        if (c.maxMs == 0)
        {
            EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);
            EXPECT_EQ(written.find("timerInterval(ms)="), std::string::npos) << written;
        }
        else
        {
            EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);
            const std::size_t at = written.find("timerInterval(ms)=");
            ASSERT_NE(at, std::string::npos) << written;
            const int ms = std::atoi(written.c_str() + at + std::strlen("timerInterval(ms)="));
            EXPECT_GE(ms, c.minMs);
            EXPECT_LE(ms, c.maxMs);
            EXPECT_NE(written.find("set collision timer"), std::string::npos) << written;
            // The exchange stays open for the retry: nothing goes to the
            // network or back to the engine.
            EXPECT_TRUE(m_appl.seen.empty());
            EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
            EXPECT_TRUE(drain(0).empty());
        }
        m_ctx.setCallTrace(false, 0);
        m_ctx.sipVytTmCancelTimer(true);
        other.sipVytTmCancelTimer(true);
        drain(0);
        m_ctx.deleteQMediaPtrList();
    }
    m_ctx.m_bits.m_delayedMediaStream = 0;
    m_ctx.m_bits.m_offerAnswerState = 0;
    m_ctx.setApplicationDialog(nullptr);
}

// This side's re-INVITE without SDP waits for the far end's offer (delayed
// media): an engine media request that carries the request mark is refused
// at once with a MEDIAINFO NACK of 491 and not queued; without the mark,
// without the wait for an offer, of another kind or without delayed media
// it waits in the queue.
TEST_F(UceActionTest, MarkedEngineMediaRequestWhileAnOfferIsAwaitedIsRefused)
{
    struct
    {
        const char* name;
        int32_t type;
        uint8_t mark;
        uint32_t offerExpected;
        uint32_t delayed;
        bool refused;
    } const cases[] = {
        {"marked media request, offer awaited", 6, 1, 1, 1, true},
        {"unmarked media request", 6, 0, 1, 1, false},
        {"no offer awaited", 6, 1, 0, 1, false},
        {"marked display update", 87, 1, 1, 1, false},
        {"no delayed media", 6, 1, 1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.setCallState(eMediaModify, false);
        m_ctx.m_bits.m_delayedMediaStream = c.delayed;
        m_ctx.m_bits.m_offerExpected = c.offerExpected;
        m_ctx.m_bits.m_offerAnswerState = 0;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = c.type;
        mwci->m_info.m_requestMark = c.mark;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
        EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.refused ? 0 : 1);
        const std::vector<sGot> got = drain(c.refused ? 2000 : 0);
        if (c.refused)
        {
            ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
            EXPECT_EQ(got[0].length, static_cast<int32_t>(cUceMediaInfo::kFixedLength));
            auto nack = std::make_unique<cUceMediaInfo>(false);
            std::memcpy(static_cast<void*>(nack.get()), got[0].bytes.data(),
                        std::min(got[0].bytes.size(), sizeof *nack));
            EXPECT_EQ(nack->m_action, eActionNack);
            EXPECT_EQ(nack->m_sipResponseCode, 491);
            EXPECT_EQ(nack->m_smType, 1);
        }
        else
            EXPECT_TRUE(got.empty());
        m_ctx.deleteQMediaPtrList();
    }
    m_ctx.m_bits.m_delayedMediaStream = 0;
    m_ctx.m_bits.m_offerExpected = 0;
}

// While this side's INVITE without SDP, sent for the engine's media
// request, waits for the answer to its offer, a further engine media
// message is not taken (nor queued); without any one of those conditions
// it waits in the queue.
TEST_F(UceActionTest, EngineMediaDuringTheOwnOpenOfferIsNotTaken)
{
    cSipDialogBase dialog;
    m_ctx.setApplicationDialog(&dialog);
    struct
    {
        const char* name;
        int32_t uaType;
        int32_t lastSent;
        uint8_t mwci;
        uint32_t offerAnswer;
        bool queued;
    } const cases[] = {
        {"own INVITE, offer open", UA_CLIENT, SIP_MSG_INVITE, 1, 1, false},
        {"the leg received the INVITE", UA_SERVER, SIP_MSG_INVITE, 1, 1, true},
        {"last sent a re-INVITE", UA_CLIENT, SIP_MSG_REINVITE, 1, 1, true},
        {"no engine media request open", UA_CLIENT, SIP_MSG_INVITE, 0, 1, true},
        {"offer answered", UA_CLIENT, SIP_MSG_INVITE, 1, 3, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.setCallState(eMediaModify, false);
        m_ctx.setUaType(c.uaType);
        dialog.m_lastSentMsgId = c.lastSent;
        m_ctx.m_lastSipEvent = SIP_MSG_INVITE;
        m_ctx.m_mwciInfo = c.mwci;
        m_ctx.m_bits.m_offerAnswerState = c.offerAnswer;
        auto request = std::make_unique<cUceMediaInfo>();
        request->m_action = eActionRequest;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
        EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.queued ? 1 : 0);
        EXPECT_TRUE(drain(0).empty());
        m_ctx.deleteQMediaPtrList();
    }
    m_ctx.m_mwciInfo = 0;
    m_ctx.setApplicationDialog(nullptr);
}

// The collision data as a traced call shows them: the message, the state
// by name and code, the dialog's last messages by name and the marks; an
// untraced call (trace flags off) builds nothing.
TEST_F(UceActionTest, CollisionDataOfATracedCall)
{
    cSipDialogBase dialog;
    dialog.m_lastRcvdMsgId = SIP_MSG_200OK;
    dialog.m_lastRcvdMethodId = SIP_MSG_REINVITE;
    m_ctx.setApplicationDialog(&dialog);
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    m_ctx.m_lastSipEvent = SIP_MSG_PUBLISH + 1000;  // no name
    m_ctx.m_bits.m_delayedMediaStream = 1;
    m_ctx.m_bits.m_offerAnswerState = 2;
    m_ctx.m_bits.m_offerExpected = 0;
    m_ctx.m_mwciInfo = 1;
    auto info = std::make_unique<cUceMediaInfo>();
    m_ctx.setCallTrace(true, 77);
    const std::string block = cQMediaCollisionHandler(&m_ctx, reinterpret_cast<const cUceBaseMsg*>(info.get())).display();
    const char* const lines[] = {
        "\n==============\nCOLLISION DATA\n==============\n",
        "   Uce message = UCE_MSGTYPE_MEDIAINFO\n",
        "   Current call state = Wait for MediaCnfr [2000]\n",
        "   Last received message ID = 200OK\n",
        "   Last received message method ID = ReINVITE\n",
        "   Last event = UNKNOWN\n",
        "   Delayed media stream = 1\n",
        "   MWCI info state = 1\n",
        "   simulated MWCI = 0\n",
        "   Offer received - Answer Pending = 1\n",
        "   Offer sent - Answer Pending = 0\n",
        "   Offer expected  = 0\n",
    };
    std::size_t at = 0;
    for (const char* line : lines)
    {
        const std::size_t found = block.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in " << block;
        at = found + std::strlen(line);
    }
    // A check without a call-engine message names type 0 as the id names do.
    EXPECT_NE(cQMediaCollisionHandler(&m_ctx, nullptr).display().find("   Uce message = Unknown\n"), std::string::npos);
    m_ctx.setCallTrace(false, 0);
    if (!sipTraceOn(SIP_TRC_INFO))
    {
        EXPECT_TRUE(cQMediaCollisionHandler(&m_ctx, reinterpret_cast<const cUceBaseMsg*>(info.get())).display().empty());
    }
    m_ctx.m_mwciInfo = 0;
    m_ctx.setApplicationDialog(nullptr);
}

TEST(UceCollisionRetryTest, DelaysWithinTheirRanges)
{
    for (int i = 0; i < 1000; ++i)
    {
        const double client = cQMediaCollisionHandler::getReTryTimeFor491(2);
        const double other = cQMediaCollisionHandler::getReTryTimeFor491(1);
        ASSERT_GE(client, 2.1);
        ASSERT_LE(client, 4.0);
        ASSERT_GE(other, 0.1);
        ASSERT_LE(other, 2.0);
    }
}

TEST_F(UceActionTest, ReleaseProcedureTowardsTheEngine)
{
    struct
    {
        const char* name;
        int32_t state;
        int32_t lastUce;
        int status;
        bool reroute;
        std::vector<int32_t> toEngine;
        int32_t lastSipEvent;
        int32_t rerouteInd;
    } const cases[] = {
        // A call that never had a SIP dialog is cleaned up as soon as the
        // engine acknowledges.
        {"initial", eInitial, 1, 503, false, {UCE_MSGTYPE_RELEASE}, 147, 0},
        {"setup not acknowledged", eCalling, 45, 480, false, {UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}, 68, 0},
        {"busy", eCalling, 2, 486, false, {UCE_MSGTYPE_RELEASE}, 61, 0},
        {"session limit", eCalling, 2, 503, true, {UCE_MSGTYPE_RELEASE}, 68, SIP_REROUTE_ANOTHER_ROUTE},
    };
    for (const auto& c : cases)
    {
        m_ctx.setCallState(c.state, false);
        m_ctx.m_lastUceEvent = c.lastUce;
        m_ctx.m_lastSipEvent = 0;
        ASSERT_EQ(m_ctx.SendReleaseToUce(c.status, 0, c.reroute, nullptr, 0), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        EXPECT_EQ(types(got), c.toEngine) << c.name;
        ASSERT_FALSE(got.empty());
        const auto* rel = reinterpret_cast<const cUceRelease*>(got.back().bytes.data());
        EXPECT_EQ(rel->m_sipReRouteInd, c.rerouteInd) << c.name;
        EXPECT_EQ(rel->m_sipResponseCode, c.status) << c.name;
        EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASE) << c.name;
        EXPECT_EQ(m_ctx.m_lastSipEvent, c.lastSipEvent) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), eTerminating) << c.name;
        EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_RELEASEACK), 0) << c.name;
        m_ctx.sipVytTmCancelTimer(true);
    }
}

TEST_F(UceActionTest, AnswerHandsThe200ToTheApplication)
{
    m_ctx.setCallState(eProceeding, false);
    auto answer = std::make_unique<cUceAnswer>();
    answer->m_smType = 1;
    std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_ANSWER);
    EXPECT_EQ(m_appl.seen[0].status, 200);
    EXPECT_EQ(m_appl.seen[0].method, "INVITE");
    EXPECT_EQ(m_ctx.getCallState(), eSuccess);
    EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_200OK);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_ANSWER);
}

TEST_F(UceActionTest, AnswerWithoutApplicationReleasesAndSaysSo)
{
    m_ctx.setCallState(eProceeding, false);
    m_ctx.setUaType(UA_SERVER);
    m_ctx.setSipAppl(nullptr);
    auto answer = std::make_unique<cUceAnswer>();
    std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
    // The ANSWER was taken: the release is the continuation's own answer to
    // the missing application, not a failure of the table's action.
    EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_NE(m_ctx.getCallState(), eSuccess);
}

TEST_F(UceActionTest, AnswerTakesTheUpdateCapabilitiesOfBothSides)
{
    struct sCase
    {
        bool otherSideSupports;
        int32_t farEndType;
        uint32_t otherSideAllowed;
    };
    const sCase cases[] = {{true, 1, 1}, {false, 2, 1}, {false, 1, 0}, {true, 2, 1}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "supports " << c.otherSideSupports << " far end " << c.farEndType);
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_updateSupported.updateAllowedThisSide = 0;
        m_ctx.m_updateSupported.updateAllowedOtherSide = c.otherSideAllowed != 0 ? 0 : 1;
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = c.farEndType;
        if (c.otherSideSupports)
        {
            setParam(*answer, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED);
        }
        std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
        EXPECT_EQ(m_ctx.m_updateSupported.updateAllowedThisSide, 1u);
        EXPECT_EQ(m_ctx.m_updateSupported.updateAllowedOtherSide, c.otherSideAllowed);
        EXPECT_EQ(m_appl.seen.size(), 1u);
    }
}

TEST_F(UceActionTest, MultiWayCallInformationByType)
{
    struct
    {
        const char* name;
        int32_t type;
        int32_t state;
        uint8_t farEndAllows;  // UPDATE in an Allow header of this leg's own peer
        int result;
        std::vector<int32_t> events;
        std::string method;
        std::vector<int32_t> toEngine;
        int32_t next;
        std::vector<std::string> methods = {};  // of the requests sent, where given
        int32_t lastEvent = 0;                  // the last SIP event recorded (a 100 Trying)
    } const cases[] = {
        {"transfer allowed", 3, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"transfer done", 23, eCallTransfer, 0, 0, {UCE_APPL_MWC_INFO}, "", {}, eTerminating},
        {"transfer failed elsewhere", 4, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"security request by UPDATE", 84, eCompleted, 1, 0, {UCE_APPL_MWC_INFO}, "UPDATE", {}, eCompleted},
        {"security request, no UPDATE: answered", 84, eCompleted, 0, 0, {}, "", {UCE_MSGTYPE_MWC_INFO}, eCompleted},
        {"media request unanswered", 6, eCalling, 0, 0, {}, "", {UCE_MSGTYPE_MEDIAINFO}, eCalling},
        {"media request answered", 6, eCompleted, 0, 0, {UCE_APPL_MWC_INFO}, "INVITE", {}, eMediaModify},
        {"media request during a media change", 6, eMediaModify, 0, 0, {}, "", {}, eMediaModify},
        {"media request while terminating", 6, eTerminating, 0, 0, {}, "", {}, eTerminating},
        {"redirection refused", 22, eProceeding, 0, 0, {}, "", {UCE_MSGTYPE_MEDIAINFO}, eProceeding},
        {"conference accepted, no conference", 42, eMediaModify, 0, 0, {}, "", {}, eCompleted},
        {"hook flash off a trunk", 193, eSuccess, 0, 0, {}, "", {UCE_MSGTYPE_MWC_INFO}, eCompleted},
        {"context update refused early", 72, eProceeding, 0, 1, {}, "", {UCE_MSGTYPE_MWC_INFO}, eProceeding},
        {"caller display by UPDATE", 87, eCompleted, 1, 0, {UCE_APPL_MWC_INFO}, "UPDATE", {}, eCompleted},
        {"transfer completed, far end takes UPDATE", 31, eCompleted, 1, 0, {UCE_APPL_MWC_INFO}, "UPDATE", {},
         eCompleted},
        {"transfer completed, far end takes no UPDATE", 31, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"precedence update, precedence off", 183, eCompleted, 1, 0, {}, "", {}, eCompleted},
        // Off a SIP appliance these types leave the call as it is.
        {"reroute type off appliance", 185, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"unknown type", 9999, eCompleted, 0, 1, {}, "", {}, eCompleted},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        // The other leg's UPDATE support is always the opposite: it must not
        // decide what this leg's peer is sent.
        m_ctx.m_updateSupported.allowedNameAndNumber = c.farEndAllows;
        m_ctx.m_updateSupported.updateAllowedOtherSide = c.farEndAllows != 0 ? 0 : 1;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = c.type;
        std::vector<uint8_t> body = bytesOf(*mwci, cUceMultiWayCallInfo::kFixedLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(uceEventMWCInfo(&m_ctx, &msg), c.result) << c.name;
        std::vector<int32_t> events;
        for (const auto& s : m_appl.seen)
            events.push_back(s.event);
        EXPECT_EQ(events, c.events) << c.name;
        if (!m_appl.seen.empty())
        {
            EXPECT_EQ(m_appl.seen[0].method, c.method) << c.name;
        }
        EXPECT_EQ(types(drain(c.toEngine.empty() ? 100 : 2000)), c.toEngine) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), c.next) << c.name;
        m_ctx.deleteQMediaPtrList();
    }
}

TEST_F(UceActionTest, AddressCompleteChoosesThe18xAndArmsTheAnswerTimerOnce)
{
    struct
    {
        const char* name;
        int32_t smType;
        int32_t eventType;
        bool bci;
        int32_t bciValue;
        int code;
    } const cases[] = {
        {"non-SIP, indicators 2", 0, 0, true, 2, 183},
        {"non-SIP, indicators 1", 0, 0, true, 1, 180},
        {"non-SIP, no indicators", 0, 0, false, 0, 180},
        {"SIP, forwarded", 1, 2, false, 0, 181},
        {"SIP, failure", 1, 7, false, 0, 183},
    };
    sipControl.m_alertTimerMs = 30000;
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_mediaServerConn = 1;
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_smType = c.smType;
        acm->m_eventType = c.eventType;
        acm->m_calledPartyStatus = c.bciValue;
        if (c.bci)
            setParam(*acm, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS);
        std::vector<uint8_t> body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_ADDR_COMPLETE) << c.name;
        EXPECT_EQ(m_appl.seen[0].status, c.code) << c.name;
        EXPECT_EQ(m_ctx.m_lastSipEvent, sipConvertEventToSipMsgId(c.code)) << c.name;
        // The alerted party ends the call's stay on the engine's media server.
        EXPECT_EQ(m_ctx.m_mediaServerConn, 0u) << c.name;
    }
    // The SIP far ends armed the timer once; later messages left it alone.
    int slots = 0;
    for (const tSipTimer& t : m_ctx.m_timers)
        slots += t.m_type == SIP_TIMER_ANSWER ? 1 : 0;
    EXPECT_EQ(slots, 1);
    m_ctx.sipVytTmCancelTimer(true);

    // No ANSWER timer for an emergency call.
    m_ctx.m_bits.m_emergencyCall = 1;
    auto acm = std::make_unique<cUceAddrCompl>();
    acm->m_smType = 1;
    std::vector<uint8_t> body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
    EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_ANSWER), 0);
    sipControl.m_alertTimerMs = 0;
}

// With precedence on, the precedence an ADDRCOMPL names becomes the call's
// Resource-Priority data for the 18x of a line call; a QSIG leg's ADDRCOMPL
// goes on to its QSIG continuation, which leaves that data alone. The
// ADDRCOMPL is the one the called side's context builds from its 180.
TEST_F(UceActionTest, AddressCompleteTakesThePrecedenceOfLineCallsOnly)
{
    const bool mlpp = sipCmnControl.m_mllpFeature;
    sipCmnControl.m_mllpFeature = true;
    cSipContext called;
    called.init();
    called.setUaType(UA_CLIENT);
    std::strcpy(called.m_rPriority.m_networkDomain, "uc");
    std::strcpy(called.m_rPriority.m_precedenceDomain, "000000");
    called.m_rPriority.m_priority = '2';
    auto ringing = uceResponse(180, "Ringing", "");
    auto built = std::make_unique<cUceAddrCompl>();
    cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(built.get()));
    ASSERT_EQ(called.sipFormUCEAddrComplMsg(data), 0);
    ASSERT_TRUE(hasParam(*built, UCE_MSGPARAM_PRECEDENCE));
    const std::vector<uint8_t> body = bytesOf(*built, built->sendLength());

    struct
    {
        const char* name;
        eSipApplKind kind;
        const char* domain;  // of the call's Resource-Priority data afterwards
        char priority;
    } const cases[] = {
        {"line call", SIP_APPL_BASIC_CALL, "uc", '2'},
        {"QSIG call", SIP_APPL_QSIG, "", '\0'},
    };
    // The QSIG side of an answered gateway leg takes the ADDRCOMPL at once.
    cSipQsigAppl qsig{};
    qsig.m_qsigState = cSipQsigAppl::eQsigActive;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.setApplKind(c.kind);
        m_appl.m_qsig = c.kind == SIP_APPL_QSIG ? &qsig : nullptr;
        m_appl.addrCompleteIsRequest = c.kind == SIP_APPL_QSIG;
        std::memset(&m_ctx.m_rPriority, 0, sizeof m_ctx.m_rPriority);
        std::vector<uint8_t> copy = body;
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, copy), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_ADDR_COMPLETE);
        EXPECT_STREQ(m_ctx.m_rPriority.m_networkDomain, c.domain);
        EXPECT_EQ(m_ctx.m_rPriority.m_priority, c.priority);
        m_ctx.sipVytTmCancelTimer(true);
        drain(0);
    }
    m_appl.addrCompleteIsRequest = false;
    m_appl.m_qsig = nullptr;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
    std::memset(&m_ctx.m_rPriority, 0, sizeof m_ctx.m_rPriority);
    sipCmnControl.m_mllpFeature = mlpp;
}

TEST_F(UceActionTest, ProgressByEventTypeAndState)
{
    struct
    {
        int32_t eventType;
        int code;
    } const cases[] = {{0, 180}, {1, 180}, {2, 181}, {3, 182}, {4, 183}, {5, 180}, {6, 180}, {7, 183}, {9, 180}};
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        auto progress = std::make_unique<cUceProgress>();
        progress->m_eventType = c.eventType;
        std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0) << c.eventType;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.eventType;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_PROGRESS);
        EXPECT_EQ(m_appl.seen[0].status, c.code) << c.eventType;
    }
    // In Success a PROGRESS is ignored; the far end it names is still taken.
    m_appl.seen.clear();
    m_ctx.setCallState(eSuccess, false);
    m_ctx.m_farEndSmType = 1;
    m_ctx.m_interworking = 0;
    auto progress = std::make_unique<cUceProgress>();
    progress->m_smType = 3;
    std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.m_farEndSmType, 3);
    EXPECT_EQ(m_ctx.m_interworking, 1u);
}

namespace
{
// A SETUP for an outgoing leg with an empty tunnelled area.
std::unique_ptr<cUceSetup> outgoingSetup()
{
    auto setup = std::make_unique<cUceSetup>();
    setup->m_callSide = 1;
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    return setup;
}

LI_Mime interception(int32_t direction, const char* cug)
{
    LI_Mime li{};
    std::strcpy(li.m_caseId, "case7");
    std::strcpy(li.m_seqNumber1, "11");
    std::strcpy(li.m_seqNumber2, "22");
    std::strcpy(li.m_systemId, "sys");
    li.m_direction = direction;
    std::strcpy(li.m_cugId, cug);
    return li;
}
}  // namespace

TEST_F(UceActionTest, SetupRequestAcknowledgesAndHandsTheInviteOver)
{
    struct
    {
        const char* name;
        void (*shape)(cUceSetup&);
        std::vector<int32_t> toEngine;
        bool flipSide;
    } const cases[] = {
        {"plain", [](cUceSetup&) {}, {UCE_MSGTYPE_SETUPACK}, false},
        {"call side A", [](cUceSetup& s) { s.m_callSide = UCE_CALL_SIDE_A; }, {UCE_MSGTYPE_SETUPACK}, true},
        {"DLP call",
         [](cUceSetup& s) {
             setParam(s, UCE_MSGPARAM_CONNECT_ADDRESS);
             s.m_connectAddressType = UCE_CONNECT_ADDRESS_TYPE_DLP;
         },
         {},
         false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setCallId("outgoing@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        m_appl.seen.clear();
        auto setup = outgoingSetup();
        c.shape(*setup);
        std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eInitial, UCE_MSGTYPE_SETUP, &ctx, &msg), 0) << c.name;

        const std::vector<sGot> got = drain(c.toEngine.empty() ? 200 : 2000);
        EXPECT_EQ(types(got), c.toEngine) << c.name;
        if (!got.empty())
        {
            EXPECT_EQ(got[0].length, 548) << c.name;
        }
        EXPECT_EQ(ctx.timerSlotOf(SIP_TIMER_SETUPCONFIRM) >= 0, !c.toEngine.empty()) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_SETUP) << c.name;
        EXPECT_EQ(m_appl.seen[0].method, "INVITE") << c.name;
        EXPECT_EQ(ctx.getCallState(), eCalling) << c.name;
        EXPECT_EQ(ctx.m_lastSipEvent, SIP_MSG_INVITE) << c.name;
        EXPECT_EQ(ctx.m_bits.m_offerExpected, 1u) << c.name;
        EXPECT_EQ(ctx.getUaType(), UA_CLIENT) << c.name;
        EXPECT_EQ(ctx.m_bits.m_3pccFlipSideActive != 0, c.flipSide) << c.name;
        ASSERT_NE(ctx.getOptInfo(), nullptr) << c.name;
        EXPECT_EQ(ctx.getOptInfo()->m_transportType, 1) << c.name;
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

// The engine's SETUP traces the header lines it passes on to the INVITE,
// and its ANSWER its reading of them in the spaced form; without lines (or
// with transparency off) each says so with the message's length field.
TEST_F(UceActionTest, SetupAndAnswerTraceTheReadingOfTheHeaderLines)
{
    struct
    {
        const char* name;
        int32_t message;
        bool transparency;
        bool lines;
        std::string traced;
    } const cases[] = {
        {"setup, lines", UCE_MSGTYPE_SETUP, true, true, "reading TransParamPDU, transparencyPart = X-Engine: 1"},
        {"setup, transparency off", UCE_MSGTYPE_SETUP, false, true,
         "NOT reading TransParamPDU, getMsgTrans()=0, pduLength=28"},
        {"setup, empty area", UCE_MSGTYPE_SETUP, true, false,
         "NOT reading TransParamPDU, getMsgTrans()=1, pduLength=8"},
        {"answer, lines", UCE_MSGTYPE_ANSWER, true, true, "reading TransParamPDU\n"},
        {"answer, no lines", UCE_MSGTYPE_ANSWER, false, false,
         "NOT reading TransParamPDU, getMsgTrans() = 0, m_protocolDataLength = 0"},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setCallId("traced@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        ctx.setCallTrace(true, 4712);
        m_appl.seen.clear();
        sipControl.m_sipTransActive = c.transparency;
        std::vector<uint8_t> body;
        int32_t state = eInitial;
        if (c.message == UCE_MSGTYPE_SETUP)
        {
            auto setup = outgoingSetup();
            if (c.lines)
                setup->m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY,
                                         setup->m_pduLength);
            body = bytesOf(*setup, setup->sendLength());
        }
        else
        {
            state = eProceeding;
            auto answer = std::make_unique<cUceAnswer>();
            answer->m_smType = 1;
            uint32_t length = cUceAnswer::kFixedLength;
            if (c.lines)
            {
                answer->m_pduInfo.init(answer->m_pduLength, cUcePduInfo::kControlValue);
                answer->m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY,
                                          answer->m_pduLength);
                length = answer->sendLength();
            }
            body = bytesOf(*answer, length);
        }
        ctx.setCallState(state, false);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(SipStateEngine.exe(state, c.message, &ctx, &msg), 0) << c.name;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.traced), std::string::npos) << c.name << ": " << c.traced << " in\n" << written;
        drain(0);
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

// The peer leg's context index of an ANSWER or an ADDRCOMPL: tunnelled data
// without the index is a failed read; no tunnelled data at all means no
// index is available.
TEST_F(UceActionTest, AnswerAndAddressCompleteTraceTheirPeerContextIndex)
{
    enum class eArea
    {
        eNone,
        eLinesOnly,
        eIndex
    };
    struct
    {
        const char* name;
        int32_t message;
        eArea area;
        const char* traced;
        int32_t index;
    } const cases[] = {
        {"answer, no area", UCE_MSGTYPE_ANSWER, eArea::eNone, "Context-Index is not available in PDU data.", -1},
        {"answer, lines only", UCE_MSGTYPE_ANSWER, eArea::eLinesOnly, "CONTEXT-INDEX cannot be retrieved from PDU data.",
         -1},
        {"answer, index", UCE_MSGTYPE_ANSWER, eArea::eIndex, "CONTEXT-INDEX is available in PDU data: 77", 77},
        {"addrcompl, no area", UCE_MSGTYPE_ADDRCOMPL, eArea::eNone, "Context-Index is not available in PDU data.", -1},
        {"addrcompl, lines only", UCE_MSGTYPE_ADDRCOMPL, eArea::eLinesOnly,
         "CONTEXT-INDEX cannot be retrieved from PDU data.", -1},
        {"addrcompl, index", UCE_MSGTYPE_ADDRCOMPL, eArea::eIndex, "CONTEXT-INDEX is available in PDU data: 77", 77},
    };
    const auto fill = [](cUcePduInfo& pdu, uint32_t& length, eArea area) {
        if (area == eArea::eNone)
            return;
        pdu.init(length, cUcePduInfo::kControlValue);
        pdu.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY, length);
        const int32_t peer = 77;
        if (area == eArea::eIndex)
            pdu.addData(&peer, sizeof peer, cUcePduInfo::PDU_CONTEXT_INDEX, length);
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallTrace(true, 4713);
        m_ctx.m_peerCtxIndex = -1;
        m_ctx.setCallState(eProceeding, false);
        std::vector<uint8_t> body;
        if (c.message == UCE_MSGTYPE_ANSWER)
        {
            auto answer = std::make_unique<cUceAnswer>();
            answer->m_smType = 1;
            fill(answer->m_pduInfo, answer->m_pduLength, c.area);
            body = bytesOf(*answer, c.area == eArea::eNone ? cUceAnswer::kFixedLength : answer->sendLength());
        }
        else
        {
            auto acm = std::make_unique<cUceAddrCompl>();
            acm->m_smType = 1;
            fill(acm->m_pduInfo, acm->m_pduLength, c.area);
            body = bytesOf(*acm, c.area == eArea::eNone ? cUceAddrCompl::kFixedLength : acm->sendLength());
        }
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        ASSERT_EQ(run(c.message, body), 0) << c.name;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.traced), std::string::npos) << c.name << ": " << c.traced << " in\n" << written;
        EXPECT_EQ(m_ctx.m_peerCtxIndex, c.index) << c.name;
        m_ctx.sipVytTmCancelTimer(true);
        drain(0);
    }
    m_ctx.setCallTrace(false, 0);
}

// The ANSWER takes the top Contact's GRUU (or traces why not) before its
// focus indication: the two lines come in that order.
TEST_F(UceActionTest, AnswerTakesTheContactsGruuBeforeItsFocus)
{
    struct
    {
        const char* name;
        const char* gruu;
        const char* first;
    } const cases[] = {
        {"valid GRUU", "urn:uuid:f81d4fae-7dec-11d0-a7", "populateGruuInUceMsg: GRUU [urn:uuid:f81d4fae-7dec-11d0-a7]"},
        {"GRUU that fails validation", "short", "sipFormUceAns: Populate GRUU in UceAns failed."},
    };
    sipCmnControl.setAsSipAppliance(true);
    for (const auto& c : cases)
    {
        m_ctx.setCallTrace(true, 4717);
        auto ok = uceResponse(200, "OK", std::string("Contact: <sip:conf@10.0.0.9;gr=") + c.gruu + ">;isfocus\r\n");
        auto built = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(built.get()));
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        ASSERT_EQ(m_ctx.sipFormUceAnsMsg(data), 0) << c.name;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::size_t gruu = written.find(c.first);
        const std::size_t focus = written.find("isFocus received in 200ok - set flags in UCE Answer msg, contactUser=conf");
        ASSERT_NE(gruu, std::string::npos) << c.name << "\n" << written;
        ASSERT_NE(focus, std::string::npos) << c.name << "\n" << written;
        EXPECT_LT(gruu, focus) << c.name << "\n" << written;
        EXPECT_TRUE(hasParam(*built, UCE_MSGPARAM_EXT2_FOCUS)) << c.name;
    }
    sipCmnControl.setAsSipAppliance(false);
    m_ctx.setCallTrace(false, 0);
}

// The ADDRCOMPL the called side's context builds from its 180 names that
// context; the caller's side takes the index from it.
TEST_F(UceActionTest, AddressCompleteOfTheCalledSideNamesItsContextToTheCaller)
{
    cSipContext called;
    called.init();
    called.setIndex(4321);
    called.setUaType(UA_CLIENT);
    auto ringing = uceResponse(180, "Ringing", "");
    auto built = std::make_unique<cUceAddrCompl>();
    cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(built.get()));
    ASSERT_EQ(called.sipFormUCEAddrComplMsg(data), 0);
    std::vector<uint8_t> body = bytesOf(*built, built->sendLength());

    m_appl.seen.clear();
    m_ctx.setCallTrace(true, 4716);
    m_ctx.m_peerCtxIndex = -1;
    m_ctx.setCallState(eProceeding, false);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    EXPECT_EQ(m_ctx.m_peerCtxIndex, 4321);
    EXPECT_NE(written.find("CONTEXT-INDEX is available in PDU data: 4321"), std::string::npos) << written;
    m_ctx.sipVytTmCancelTimer(true);
    drain(0);
    m_ctx.setCallTrace(false, 0);
}

// Unknown headers too long for the release's tunnelled data are left out,
// with the release builder's own failure line (no level mark).
TEST_F(UceActionTest, ReleaseTracesUnknownHeadersItCannotCarry)
{
    m_ctx.setCallTrace(true, 4714);
    auto bye = uceRequest("BYE", "X-Unknown-Big: " + std::string(cUcePduInfo::kCapacity, 'u') + "\r\n");
    auto rel = std::make_unique<cUceRelease>(false);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    m_ctx.sipFormUceRelMsg(bye.get(), *rel, 0, 2, nullptr, 0, 0, 16, nullptr);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    EXPECT_NE(written.find("] ERROR: cannot add unknown headers to PDU data, len="), std::string::npos) << written;
    EXPECT_EQ(written.find("LVL1:ERROR: cannot add unknown headers"), std::string::npos) << written;
    EXPECT_FALSE(rel->m_pduInfo.hasDataType(cUcePduInfo::PDU_HEADER_TRANSPARENCY));
    m_ctx.setCallTrace(false, 0);
}

// A final failure of the far end forgets the name resolution of the host
// the call was sent to, in the plain release and in the reroute release:
// a response has no request target of its own, so the call's called URL
// counts, as it does for a release without a SIP message. That is the
// request URI the context keeps once its INVITE is out ("sip:user@host",
// as the application stores it), before that the URI record the INVITE is
// built from. A literal address is kept, and so is everything after other
// statuses (503 only in the plain release).
TEST_F(UceActionTest, ReleaseForgetsTheNameOfAFarEndThatFailed)
{
    struct
    {
        const char* name;
        const char* target;
        bool inviteSent;  // the context keeps the request URI, the record is gone
        bool response;
        int code;
        bool dropped;         // by the plain release
        bool droppedReroute;  // by the reroute release
    } const cases[] = {
        {"404 to a call sent by name", "gw.example", true, true, 404, true, true},
        {"503 to a call sent by name", "gw.example", true, true, 503, true, false},
        {"504 to a call sent by name", "gw.example", true, true, 504, true, true},
        {"404 to a call sent to an address", "10.0.0.2", true, true, 404, false, false},
        {"486 to a call sent by name", "gw.example", true, true, 486, false, false},
        {"408 without a message, INVITE sent", "gw.example", true, false, 408, true, true},
        {"408 without a message, INVITE being built", "gw.example", false, false, 408, true, true},
    };
    m_ctx.setCallTrace(true, 4715);
    m_ctx.setUaType(UA_CLIENT);
    sTempUriData uri;
    for (const auto& c : cases)
    {
        m_ctx.m_reqUri[0] = '\0';
        m_ctx.setTempUriData(nullptr);
        if (c.inviteSent)
            std::snprintf(m_ctx.m_reqUri, sizeof m_ctx.m_reqUri, "sip:4471@%s", c.target);
        else
        {
            uri.m_reqUri.m_url.m_host = c.target;
            m_ctx.setTempUriData(&uri);
        }
        auto msg = uceResponse(c.code, "Failure", "");
        cSip* given = c.response ? msg.get() : nullptr;
        const std::string line = std::string("delete key=") + c.target + " from FQDN and Domain Maps";
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        auto rel = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormUceRelMsg(given, *rel, c.code, 2, nullptr, 0, 0, 16, nullptr);
        const std::size_t between = vyttest::readFile(OpRttTraceFilePath()).size();
        auto reroute = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormReleaseReroute(*reroute, SIP_REROUTE_ANOTHER_ROUTE, given, c.code, 0);
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        const std::string plainText = all.substr(before, between - before);
        const std::string rerouteText = all.substr(between);
        EXPECT_EQ(plainText.find(line) != std::string::npos, c.dropped) << c.name << "\n" << plainText;
        EXPECT_EQ(rerouteText.find(line) != std::string::npos, c.droppedReroute) << c.name << "\n" << rerouteText;
    }
    m_ctx.m_reqUri[0] = '\0';
    m_ctx.setTempUriData(nullptr);
    m_ctx.setCallTrace(false, 0);
}

// The redirection release traces the application it hands the message to
// as a hexadecimal number of at least eight digits, also when there is none.
TEST_F(UceActionTest, RedirectionReleaseTracesTheApplicationPointer)
{
    m_ctx.setCallTrace(true, 4716);
    char withAppl[64];
    std::snprintf(withAppl, sizeof withAppl, "] the application pionter: Ptr  = 0x%08" PRIxPTR "\n",
                  reinterpret_cast<uintptr_t>(static_cast<cSipBaseCallpAppl*>(&m_appl)));
    const struct
    {
        const char* name;
        bool appl;
        std::string expected;
    } cases[] = {
        {"with an application", true, withAppl},
        {"without one", false, "] the application pionter: Ptr  = 0x00000000\n"},
    };
    for (const auto& c : cases)
    {
        m_ctx.setSipAppl(c.appl ? &m_appl : nullptr);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        auto rel = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormReleaseReroute(*rel, "4471", "10.0.0.7", 5060, SIP_REROUTE_ANOTHER_ROUTE, nullptr);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.expected), std::string::npos) << c.name << "\n" << written;
    }
    m_ctx.setSipAppl(&m_appl);
    m_ctx.setCallTrace(false, 0);
}

TEST_F(UceActionTest, SetupRequestPassesTheTunnelledData)
{
    auto setup = outgoingSetup();
    const LI_Mime li = interception(1, "cug9");
    setup->m_pduInfo.addData(&li, sizeof li, cUcePduInfo::PDU_LI_RECORD, setup->m_pduLength);
    const int32_t peer = 77;
    setup->m_pduInfo.addData(&peer, sizeof peer, cUcePduInfo::PDU_CONTEXT_INDEX, setup->m_pduLength);
    const char json[] = "{\"incident\":1}";
    setup->m_pduInfo.addData(json, sizeof json, cUcePduInfo::eTLV_JSON_OBJECT, setup->m_pduLength);
    setParam(*setup, UCE_MSGPARAM_JSON_OBJECT);
    setup->m_jsonInPdu = 1;
    setParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE);
    setup->m_transportType = 3;
    setParam(*setup, UCE_MSGPARAM_HANDOVER_FROM_OND);
    std::memset(setup->m_ondNumber.m_text, '7', sizeof setup->m_ondNumber.m_text);  // no room for its NUL
    std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
    ASSERT_EQ(run(UCE_MSGTYPE_SETUP, body), 0);

    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].intercept, "LI,caseid=case7,seq=11;22,sysid=sys,dir=1,cugid=cug9");
    EXPECT_EQ(m_appl.seen[0].json, json);
    EXPECT_EQ(m_appl.seen[0].flags & (cSipCtxApplRequest::FLAG_INTERCEPT_BODY | cSipCtxApplRequest::FLAG_JSON_BODY),
              cSipCtxApplRequest::FLAG_INTERCEPT_BODY | cSipCtxApplRequest::FLAG_JSON_BODY);
    EXPECT_EQ(m_ctx.m_peerCtxIndex, peer);
    ASSERT_NE(m_ctx.getOptInfo(), nullptr);
    EXPECT_EQ(m_ctx.getOptInfo()->m_mimeCorrelationId, m_appl.seen[0].intercept);
    EXPECT_EQ(m_ctx.getOptInfo()->m_transportType, 3);
    EXPECT_EQ(m_ctx.m_bits.m_handoverFromOND, 1u);
    EXPECT_EQ(std::string(m_ctx.m_handoverFromOnd), std::string(31, '7'));
}

namespace
{
// An emergency INVITE over TLS as the parse entry leaves it: its PIDF-LO
// body part (when it has one) kept in the record.
std::unique_ptr<sip_msg_struct_t> locatedInvite(const std::string& headers, bool withPidfLo)
{
    const std::string pidfLo = "<presence entity=\"pres:alice@h\"><tuple id=\"t1\"/></presence>";
    const std::string body = "--bnd\r\nContent-Type: application/pidf+xml\r\nContent-ID: <loc1@alice.example>\r\n\r\n" +
                             pidfLo + "\r\n--bnd--\r\n";
    std::string text = "INVITE sip:911@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/TLS 10.0.0.1:5061;branch=z9hG4bK-loc\r\n"
                       "Max-Forwards: 70\r\nTo: <sip:911@10.0.0.2>\r\nFrom: <sip:alice@10.0.0.1>;tag=1\r\n"
                       "Call-ID: located@10.0.0.1\r\nCSeq: 1 INVITE\r\n"
                       "Contact: <sip:alice@10.0.0.1:5061;transport=tls>\r\n" + headers;
    text += withPidfLo ? "Content-Type: multipart/mixed;boundary=bnd\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body
                       : std::string("Content-Length: 0\r\n\r\n");
    auto rec = std::make_unique<sip_msg_struct_t>(text.data(), text.size(), 0, false);
    rec->m_transport = WIB_TT_TLS;
    rec->pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* unused = nullptr;
    bool sdpFound = false, spare = false, qsigFound = false;
    EXPECT_EQ(mtSipParseMsg(rec->pSipObject, &sdp, &sms, &qsig, &unused, &sdpFound, &spare, &qsigFound, rec.get()),
              0);
    rec->pSdpObject = sdp;
    rec->pSmsObject = sms;
    rec->pSipp = qsig;
    EXPECT_EQ(rec->pLocationObjBody != nullptr, withPidfLo);
    return rec;
}
}  // namespace

// The caller's location as the calling side's location step wrote it into
// the SETUP reaches the called leg: the reference and its routing flag into
// the context, a PIDF-LO body (announced by a Geolocation header) marked and
// kept for the INVITE; a body without that header, or a QSIG call, leaves it.
TEST_F(UceActionTest, SetupRequestTakesTheCallersLocationFromTheLocationStep)
{
    const std::string longRef = "<https://lis.example/" + std::string(70, 'r') + ">";
    struct
    {
        const char* name;
        std::string headers;
        bool withPidfLo;
        eSipApplKind kind;
        std::string reference;  // the context's, as the INVITE builders read it
        uint8_t routing;
        bool pidfLo;            // marked and kept
    } const cases[] = {
        {"by reference", "Supported: geolocation-http\r\nGeolocation: <https://lis.example/loc/42>\r\n"
                         "Geolocation-Routing: yes\r\n", false, SIP_APPL_BASIC_CALL, "https://lis.example/loc/42", 1,
         false},
        {"by value", "Geolocation: <cid:loc1@alice.example>\r\n", true, SIP_APPL_BASIC_CALL, "cid:loc1@alice.example",
         0, true},
        {"body without Geolocation", "", true, SIP_APPL_BASIC_CALL, "", 0, false},
        {"long reference", "Supported: geolocation-http\r\nGeolocation: " + longRef + "\r\n", false,
         SIP_APPL_BASIC_CALL, longRef.substr(1, 63), 0, false},
        {"QSIG call", "Geolocation: <cid:loc1@alice.example>\r\nGeolocation-Routing: yes\r\n", true, SIP_APPL_QSIG, "",
         0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto invite = locatedInvite(c.headers, c.withPidfLo);
        cSipContext caller;
        auto setup = outgoingSetup();
        ASSERT_EQ(caller.processGeoLocationDataFromInviteMethod(*setup, &setup->m_ng911Data, invite->pSipObject,
                                                                invite.get(), &setup->m_pduInfo),
                  1);
        setup->m_pduLength = setup->m_pduInfo.length();

        cSipContext ctx;
        ctx.setCallId("located@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setApplKind(c.kind);
        ctx.setSipAppl(&m_appl);
        m_appl.seen.clear();
        std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eInitial, UCE_MSGTYPE_SETUP, &ctx, &msg), 0);
        drain(2000);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(std::string(ctx.m_geolocRef), c.reference);
        EXPECT_EQ(ctx.m_geolocRouting, c.routing);
        EXPECT_EQ(ctx.m_pidfLoBody != 0, c.pidfLo);
        ASSERT_NE(ctx.getOptInfo(), nullptr);
        EXPECT_EQ(ctx.getOptInfo()->m_pidfLoBody,
                  c.pidfLo ? "<presence entity=\"pres:alice@h\"><tuple id=\"t1\"/></presence>" : "");
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

// The engine's redirection data reach the INVITE as its diversion block;
// the call keeps the block with its optional data, and a call without a
// diversion keeps none.
TEST_F(UceActionTest, SetupRequestHandsTheInviteTheSetupsDiversions)
{
    struct
    {
        const char* name;
        int count;
        const char* ocp;
        const char* rn;
        std::vector<std::string> users;
    } const cases[] = {
        {"original called party and redirecting number", 3, "4711", "4712", {"4712", "4711"}},
        {"original called party only", 1, "4711", nullptr, {"4711"}},
        {"no redirection", 0, nullptr, nullptr, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eInitial, false);
        auto setup = outgoingSetup();
        if (c.count > 0)
        {
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
            setup->m_redirectingInfo.redirectCounter = c.count;
            setup->m_redirectingInfo.m_origRedirectingReason = 1;
            setup->m_redirectingInfo.redirectReason = 2;
        }
        if (c.ocp != nullptr)
        {
            setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
            setup->m_origCalledParty.m_numberPresent = 1;
            setup->m_origCalledParty.m_numInfo.m_number.setDn(c.ocp);
        }
        if (c.rn != nullptr)
        {
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
            setup->m_redirectingParty.m_numberPresent = 1;
            setup->m_redirectingParty.m_numInfo.m_number.setDn(c.rn);
        }
        std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_SETUP, body), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].hasDiversions, !c.users.empty());
        EXPECT_EQ(m_appl.seen[0].diversionUsers, c.users);
        ASSERT_NE(m_ctx.getOptInfo(), nullptr);
        if (c.users.empty())
        {
            EXPECT_EQ(m_ctx.getOptInfo()->m_optHdr, nullptr);
        }
        else
        {
            ASSERT_NE(m_ctx.getOptInfo()->m_optHdr, nullptr);
            EXPECT_EQ(m_ctx.getOptInfo()->m_optHdr->numDiv, static_cast<int32_t>(c.users.size()));
        }
        m_ctx.sipVytTmCancelTimer(true);
        drain(0);
    }
}

TEST_F(UceActionTest, LawfulInterceptionText)
{
    struct
    {
        int32_t direction;
        const char* cug;
        int rc;
        const char* text;
    } const cases[] = {
        {0, "", 0, "LI,caseid=case7,seq=11;22,sysid=sys,dir=0"},
        {2, "c", 0, "LI,caseid=case7,seq=11;22,sysid=sys,dir=2,cugid=c"},
        {3, "", 1, ""},
        {-1, "", 1, ""},
    };
    for (const auto& c : cases)
    {
        std::string out = "old";
        EXPECT_EQ(sipFormLiMessage(interception(c.direction, c.cug), out), c.rc) << c.direction;
        EXPECT_EQ(out, c.text) << c.direction;
    }
    // Fields that fill their width are read within it.
    LI_Mime full = interception(1, "");
    std::memset(full.m_caseId, 'k', sizeof full.m_caseId);
    std::string out;
    ASSERT_EQ(sipFormLiMessage(full, out), 0);
    EXPECT_EQ(out, "LI,caseid=" + std::string(26, 'k') + ",seq=11;22,sysid=sys,dir=1");
}

TEST_F(UceActionTest, SetupRequestWithBadInterceptionIsReleased)
{
    // The SETUPACK has gone: the engine is told the call ends instead of
    // keeping a leg nobody serves.
    auto setup = outgoingSetup();
    const LI_Mime li = interception(3, "");
    setup->m_pduInfo.addData(&li, sizeof li, cUcePduInfo::PDU_LI_RECORD, setup->m_pduLength);
    std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
    EXPECT_EQ(run(UCE_MSGTYPE_SETUP, body), 1);
    EXPECT_EQ(types(drain(2000)), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eTerminating);
    EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_RELEASEACK), 0);
}

// The recording marks of an outgoing leg: a recording session when the
// called endpoint records its calls and its recording client was found
// capable when the context was filled; record aware when the caller's side
// says so in the tunnelled data or in the offer it sent.
TEST_F(UceActionTest, SetupRequestTakesTheRecordingMarks)
{
    struct
    {
        const char* name;
        bool recordCall;
        bool clientCapable;
        bool recordAwareItem;
        const char* offerAttribute;
        uint8_t sessionNeeded;
        uint8_t recordAware;
    } const cases[] = {
        {"records, client capable", true, true, false, nullptr, 1, 0},
        {"records, client not capable", true, false, false, nullptr, 0, 0},
        {"client capable, not recording", false, true, false, nullptr, 0, 0},
        {"record-aware item", false, false, true, nullptr, 0, 1},
        {"offer asks for recording", false, false, false, "a=record:on\r\n", 0, 1},
        {"offer declines recording", false, false, false, "a=record:off\r\n", 0, 0},
        {"plain offer", false, false, false, "", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.setCallId("recorded@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        m_appl.seen.clear();
        m_appl.m_sipRecordCall = c.recordCall;
        m_appl.m_srcCapable = c.clientCapable;
        auto setup = outgoingSetup();
        if (c.recordAwareItem)
        {
            const int32_t on = 1;
            setup->m_pduInfo.addData(&on, sizeof on, cUcePduInfo::PDU_RECORD_AWARE, setup->m_pduLength);
        }
        if (c.offerAttribute != nullptr)
        {
            // The SETUP's offer, as the context took it when it was filled.
            const std::string text = std::string("v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\n"
                                                 "t=0 0\r\nm=audio 4000 RTP/AVP 0\r\n") +
                                     c.offerAttribute;
            cSdpNegotiator offer;
            ASSERT_EQ(offer.sdpParse(text.c_str(), 0), 0);
            ctx.sipUpdateUceSideSdp(&offer);
        }
        std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eInitial, UCE_MSGTYPE_SETUP, &ctx, &msg), 0);
        EXPECT_EQ(ctx.m_recordingSessionNeeded, c.sessionNeeded);
        EXPECT_EQ(ctx.m_recordAware, c.recordAware);
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
        drain(2000);
    }
    m_appl.m_sipRecordCall = false;
    m_appl.m_srcCapable = false;
}

TEST_F(UceActionTest, SetupRequestWithoutApplicationIsReleased)
{
    m_ctx.setSipAppl(nullptr);
    auto setup = outgoingSetup();
    std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
    EXPECT_EQ(run(UCE_MSGTYPE_SETUP, body), 0);
    EXPECT_EQ(types(drain(2000)), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    EXPECT_EQ(m_ctx.getCallState(), eTerminating);
    EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_RELEASEACK), 0);
}

namespace
{
// The process-local records, and the test's legs as the store's contexts.
class cLegStore : public cSipCallStore
{
public:
    cLegStore() : m_records(sipNewLocalCallStore()) {}
    cUagateEndPointInfo* findEndPoint(const char* key) override { return m_records->findEndPoint(key); }
    cUagateEndPointInfo* createEndPoint(const char* key) override { return m_records->createEndPoint(key); }
    int deleteEndPoint(const char* key) override { return m_records->deleteEndPoint(key); }
    cUagateEndPointInfo* findHost(const char* key) override { return m_records->findHost(key); }
    cUagateEndPointInfo* createHost(const char* key) override { return m_records->createHost(key); }
    int deleteHost(const char* key) override { return m_records->deleteHost(key); }
    int lockEpInfo() override { return 0; }
    int unlockEpInfo() override { return 0; }
    int lockEpHost() override { return 0; }
    int unlockEpHost() override { return 0; }
    cSipContext* findContext(int32_t index, bool) override
    {
        const auto it = m_contexts.find(index);
        return it == m_contexts.end() ? nullptr : it->second;
    }
    bool isAbleToSend() override { return false; }
    void addToSyncQueue(char* msg, int) override { std::free(msg); }
    void updateSessionCounterOnOtherNode(const char*, eSessionCounter, eCounterOperation) override {}
    int sendContextToPartner(const cSipContext&) override { return -1; }
    bool auditRunning() override { return false; }
    int32_t now() override { return 1000; }
    int64_t threadIndex() override { return -1; }

    std::unique_ptr<cSipCallStore> m_records;
    std::map<int32_t, cSipContext*> m_contexts;
};

// Outgoing legs towards one endpoint counted by its own record: each has
// its context (index from 10 on) and runs an engine SETUP shaped by the
// case; what reaches the engine is drained per leg.
class UceAdmissionTest : public UceActionTest
{
protected:
    void SetUp() override
    {
        UceActionTest::SetUp();
        sipSetCallStore(&m_store);
    }
    void TearDown() override
    {
        for (auto& leg : m_legs)
        {
            leg->sipVytTmCancelTimer(true);
            leg->setTempUriData(nullptr);
            leg->setSipAppl(nullptr);
        }
        m_legs.clear();
        m_uris.clear();
        sipSetCallStore(nullptr);
        UceActionTest::TearDown();
    }
    // A new leg's context (index from 10 on, Call-ID from the prefix); it
    // stays for later legs to count.
    cSipContext& newLeg(const char* prefix)
    {
        m_legs.push_back(std::make_unique<cSipContext>());
        cSipContext& ctx = *m_legs.back();
        ctx.setIndex(10 + static_cast<int32_t>(m_legs.size()));
        m_store.m_contexts[ctx.getIndex()] = &ctx;
        ctx.setCallId(prefix + std::to_string(m_legs.size()) + "@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        if (m_traceLegs)
            ctx.setCallTrace(true, 4800u + static_cast<uint32_t>(ctx.getIndex()));
        return ctx;
    }
    // New legs trace their calls.
    bool m_traceLegs = false;
    // Runs an engine SETUP shaped by `shape` (none: as it comes) on the leg.
    int runSetup(cSipContext& ctx, void (*shape)(cUceSetup&))
    {
        auto setup = outgoingSetup();
        if (shape != nullptr)
            shape(*setup);
        std::vector<uint8_t> body = bytesOf(*setup, setup->sendLength());
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        return SipStateEngine.exe(eInitial, UCE_MSGTYPE_SETUP, &ctx, &msg);
    }
    // Runs the SETUP on a new leg to a subscriber.
    cSipContext& leg(void (*shape)(cUceSetup&), int limit, int& rc)
    {
        cSipContext& ctx = newLeg("leg");
        std::strcpy(ctx.m_reqUri, "sip:carol@10.0.0.9");
        ctx.m_bits.m_wibSubscriber = 1;
        ctx.setSessionLimits(limit, 0, 0);
        ctx.setSipAppl(&m_appl);
        rc = runSetup(ctx, shape);
        return ctx;
    }
    cSipContext& leg(void (*shape)(cUceSetup&), int limit = 0)
    {
        int rc = -1;
        cSipContext& ctx = leg(shape, limit, rc);
        EXPECT_EQ(rc, 0);
        return ctx;
    }
    // A new leg whose set-up is being built towards `user` at host:port (the
    // URI data the INVITE is made from, kept by the fixture), its host's
    // terminating limit `termLimit`: it runs the SETUP shaped by `shape`.
    cSipContext& uriLeg(const char* prefix, bool subscriber, cSipBaseCallpAppl& appl, void (*shape)(cUceSetup&),
                        const char* user, const char* host, uint16_t port = 0, const char* transport = "",
                        int termLimit = 0)
    {
        cSipContext& ctx = newLeg(prefix);
        ctx.m_bits.m_wibSubscriber = subscriber ? 1 : 0;
        ctx.setSessionLimits(0, 0, termLimit);
        ctx.setSipAppl(&appl);
        m_uris.push_back(std::make_unique<sTempUriData>());
        sTempUriData& uri = *m_uris.back();
        uri.m_reqUri.m_url.m_user = user;
        uri.m_to.m_url.m_user = user;
        uri.m_to.m_url.m_host = host;
        uri.m_to.m_url.m_port = port;
        uri.m_to.m_url.m_transport = transport;
        ctx.setTempUriData(&uri);
        EXPECT_EQ(runSetup(ctx, shape), 0);
        return ctx;
    }
    // Events raised on the application since the last call.
    std::vector<int32_t> events()
    {
        std::vector<int32_t> out;
        for (const auto& s : m_appl.seen)
            out.push_back(s.event);
        m_appl.seen.clear();
        return out;
    }
    static const cUceSetupAck* ackOf(const std::vector<sGot>& got)
    {
        for (const sGot& g : got)
            if (g.type == UCE_MSGTYPE_SETUPACK)
                return reinterpret_cast<const cUceSetupAck*>(g.bytes.data());
        return nullptr;
    }
    // `got` is the SETUPACK to a monitoring probe alone, listing `session`
    // alone, connected.
    void expectProbeListsOnly(const std::vector<sGot>& got, const cSipContext& session)
    {
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
        const sUceSilmSessionInfo& sessions = ackOf(got)->m_silmSessionInfo;
        ASSERT_EQ(sessions.m_numberOfSessions, 1);
        EXPECT_TRUE(sessions.m_sessionContext[0].sameName(session.m_destContext));
        EXPECT_EQ(sessions.m_connected[0], 1);
    }
    static const cUceRelease* releaseOf(const std::vector<sGot>& got)
    {
        for (const sGot& g : got)
            if (g.type == UCE_MSGTYPE_RELEASE)
                return reinterpret_cast<const cUceRelease*>(g.bytes.data());
        return nullptr;
    }

    cLegStore m_store;
    std::vector<std::unique_ptr<cSipContext>> m_legs;
    std::vector<std::unique_ptr<sTempUriData>> m_uris;
};

void exo(cUceSetup& s)
{
    setParam(s, UCE_MSGPARAM_EXT1_CALL_TYPE);
    s.m_setupCallType = UCE_SETUP_CALL_TYPE_EXO;
}
void silm(cUceSetup& s)
{
    setParam(s, UCE_MSGPARAM_EXT1_CALL_TYPE);
    s.m_setupCallType = 3;
}
void intercom(cUceSetup& s)
{
    setParam(s, UCE_MSGPARAM_EXT3_INTERCOM);
}
void emergency(cUceSetup& s)
{
    setParam(s, UCE_MSGPARAM_EXT2_BITWISEDATA);
    s.m_setupOptionBits |= UCE_SETUP_BITS_EMERGENCY_CALL;
}
}  // namespace

TEST_F(UceAdmissionTest, SessionLimitReleasesEveryEndpointKind)
{
    leg(nullptr, 1);
    drain(2000);
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});

    // At its limit the endpoint keyed by its user part is refused with 503
    // like any other, instead of being left in Initial.
    cSipContext& refused = leg(nullptr, 1);
    const std::vector<sGot> got = drain(2000);
    EXPECT_EQ(types(got), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    const cUceRelease* rel = releaseOf(got);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->m_sipResponseCode, 503);
    // The engine may try another route for the call.
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE));
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(refused.getCallState(), eTerminating);
    EXPECT_EQ(refused.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);

    // An emergency call goes through all the same.
    cSipContext& urgent = leg(emergency, 1);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});
    EXPECT_EQ(urgent.getCallState(), eCalling);
}

namespace
{
// A trunk application that runs session timers: another switch's legs are
// counted per host only then.
class cTimerTrunkAppl : public cRecordingAppl
{
public:
    bool applicationSupportSessionTimerFeature() const override { return true; }
};
}  // namespace

// Outgoing legs towards another switch are counted under the host and port
// of the set-up's To URI (the leg has no dialog yet): a leg to one gateway
// at its terminating limit is refused, a leg to another gateway is not, and
// each leg's end takes its count off the same host.
TEST_F(UceAdmissionTest, TrunkLegsAreCountedUnderTheHostOfTheirSetup)
{
    const bool timerWas = sipControl.m_sessionTimer;
    sipControl.m_sessionTimer = true;
    cTimerTrunkAppl appl;
    auto trunkLeg = [&](const char* host, uint16_t port, const char* transport) -> cSipContext& {
        return uriLeg("trunk", false, appl, nullptr, "4471", host, port, transport, 1);
    };

    cSipContext& first = trunkLeg("gw-a.example", 5070, "");
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(first.getCallState(), eCalling);
    std::string hostPort;
    first.getEndpointHostPort(hostPort);
    EXPECT_EQ(hostPort, "gw-a.example:5070");
    EXPECT_EQ(cUagateEndPointInfo::getHostTermSessionCount("gw-a.example:5070"), 1);

    // Another gateway has a count of its own; no port means its transport's.
    cSipContext& other = trunkLeg("gw-b.example", 0, "TLS");
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(other.getCallState(), eCalling);
    EXPECT_EQ(cUagateEndPointInfo::getHostTermSessionCount("gw-b.example:5061"), 1);

    // The first gateway is at its limit.
    cSipContext& refused = trunkLeg("gw-a.example", 5070, "");
    const std::vector<sGot> got = drain(2000);
    EXPECT_EQ(types(got), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    const cUceRelease* rel = releaseOf(got);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->m_sipResponseCode, 503);
    EXPECT_EQ(refused.getCallState(), eTerminating);

    // Every end lowers the counter it raised: none is left behind.
    for (cSipContext* leg : {&first, &other, &refused})
        leg->setCallState(eTerminated, true);
    EXPECT_EQ(cUagateEndPointInfo::getHostTermSessionCount("gw-a.example:5070"), -1);
    EXPECT_EQ(cUagateEndPointInfo::getHostTermSessionCount("gw-b.example:5061"), -1);
    EXPECT_EQ(m_store.findHost(":5060"), nullptr);
    EXPECT_EQ(m_store.findHost(""), nullptr);

    for (auto& leg : m_legs)
    {
        leg->sipVytTmCancelTimer(true);
        leg->setTempUriData(nullptr);
        leg->setSipAppl(nullptr);
    }
    m_legs.clear();
    drain(0);
    sipControl.m_sessionTimer = timerWas;
}

// The refusal at the session limit says which kind of endpoint reached it:
// a subscriber's, keyed by its user part alone, or another one (here a
// gateway, keyed by host and port).
TEST_F(UceAdmissionTest, SessionLimitRefusalTraceNamesTheEndpointKind)
{
    const bool timerWas = sipControl.m_sessionTimer;
    sipControl.m_sessionTimer = true;
    cTimerTrunkAppl appl;
    const std::string normal =
        "] Normal Endpoint.                SendReleaseToUce(SERVICE_UNAVAILABLE, maxSessionLimitReached)";
    const std::string byUser = "] Endpoint keyed by user part. SendReleaseToUce(SERVICE_UNAVAILABLE, maxSessionLimitReached)";
    m_traceLegs = true;
    struct
    {
        const char* name;
        std::function<cSipContext&()> run;
        const std::string& expected;
        const std::string& other;
    } const cases[] = {
        {"subscriber", [&]() -> cSipContext& { return leg(nullptr, 1); }, byUser, normal},
        {"gateway",
         [&]() -> cSipContext& { return uriLeg("trunk", false, appl, nullptr, "4471", "gw-a.example", 5070, "", 1); },
         normal, byUser},
    };
    for (const auto& c : cases)
    {
        c.run();
        drain(2000);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        cSipContext& refused = c.run();
        EXPECT_EQ(types(drain(2000)), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE})) << c.name;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(refused.getCallState(), eTerminating) << c.name;
        EXPECT_NE(written.find(c.expected), std::string::npos) << c.name << "\n" << written;
        EXPECT_EQ(written.find(c.other), std::string::npos) << c.name << "\n" << written;
    }

    for (auto& leg : m_legs)
    {
        leg->setCallState(eTerminated, true);
        leg->sipVytTmCancelTimer(true);
        leg->setTempUriData(nullptr);
        leg->setSipAppl(nullptr);
    }
    m_legs.clear();
    drain(0);
    sipControl.m_sessionTimer = timerWas;
}

namespace
{
void flash(cUceSetup& s)
{
    setParam(s, UCE_MSGPARAM_PRECEDENCE);
    std::strcpy(s.m_precedenceData.m_networkDomain, "uc");
    std::strcpy(s.m_precedenceData.m_precedenceDomain, "000000");
    s.m_precedenceData.m_precedenceLevel = 6;
}
}  // namespace

// With precedence on, a flash call to a subscriber whose only session is
// taken by a routine call of the precedence network goes back to the
// engine busy (486), naming the routine call to pre-empt; with precedence
// off the session limit rules.
TEST_F(UceAdmissionTest, PrecedenceCallAtABusySubscriberAsksForPreemption)
{
    const bool saved = sipCmnControl.m_mllpFeature;
    sipCmnControl.m_mllpFeature = true;
    cSipContext& routine = leg(nullptr, 1);
    std::strcpy(routine.m_rPriority.m_networkDomain, "uc");
    routine.m_rPriority.m_priority = '0';
    routine.m_destContext.setNull();
    std::memcpy(routine.m_destContext.contextName, "\x07\x00\x00\x00", 4);
    drain(2000);
    events();
    cSipContext& urgent = leg(flash, 1);
    const std::vector<sGot> got = drain(2000);
    EXPECT_EQ(types(got), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    const cUceRelease* rel = releaseOf(got);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->m_sipResponseCode, 486);
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_BUSY_CONTEXT));
    EXPECT_EQ(rel->m_busyContextId[0].contextPresent, 1);
    EXPECT_EQ(rel->m_busyContextId[0].resourcePriority, 0);
    EXPECT_EQ(std::memcmp(rel->m_busyContextId[0].engineContext.contextName, "\x07\x00\x00\x00", 4), 0);
    EXPECT_EQ(rel->m_busyContextId[1].contextPresent, 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(urgent.getCallState(), eTerminating);

    // Precedence off: the same call meets the session limit (503).
    sipCmnControl.m_mllpFeature = false;
    leg(flash, 1);
    const std::vector<sGot> second = drain(2000);
    const cUceRelease* limited = releaseOf(second);
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->m_sipResponseCode, 503);
    sipCmnControl.m_mllpFeature = saved;
}

TEST_F(UceAdmissionTest, ExoAndSilentMonitoringOfAnIdleEndpoint)
{
    // EXO towards an idle endpoint: line status idle, then the INVITE.
    cSipContext& exoLeg = leg(exo);
    std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(ackOf(got)->m_lineStatus, LINE_STATUS_IDLE);
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});
    EXPECT_EQ(exoLeg.getCallState(), eCalling);
    EXPECT_EQ(exoLeg.m_bits.m_ctxBusyLineFlag, 0u);
    EXPECT_EQ(exoLeg.m_bits.m_sessionOriginator, 1u);

    m_store.deleteEndPoint("carol");
    // Silent monitoring of an endpoint without sessions: 503 (the release
    // procedure acknowledges the SETUP first).
    cSipContext& silmLeg = leg(silm);
    got = drain(2000);
    ASSERT_EQ(types(got), (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
    EXPECT_EQ(releaseOf(got)->m_sipResponseCode, 503);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(silmLeg.getCallState(), eTerminating);
}

TEST_F(UceAdmissionTest, IntercomTowardsABusyEndpointStopsAtTheSetupAck)
{
    leg(nullptr);
    drain(2000);
    events();
    // One other session: an ordinary SETUPACK and the INVITE.
    leg(intercom);
    std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(ackOf(got)->m_lineStatus, LINE_STATUS_NONE);
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});
    // Two: line status busy and no INVITE; the leg waits in Calling.
    cSipContext& busy = leg(intercom);
    got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(ackOf(got)->m_lineStatus, LINE_STATUS_BUSY);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(busy.getCallState(), eCalling);
    EXPECT_GE(busy.timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);
}

// An intercom call (so marked by the engine's SETUP) that the engine
// releases while its INVITE is unanswered sends no CANCEL: the engine gets
// its RELEASEACK and the call is cleaned up at once, without changing its
// state.
TEST_F(UceAdmissionTest, IntercomReleasedWhileCallingEndsWithoutCancel)
{
    m_traceLegs = true;
    cSipContext& ic = newLeg("icom");
    std::strcpy(ic.m_reqUri, "sip:carol@10.0.0.9");
    ic.m_bits.m_wibSubscriber = 1;
    ic.setSipAppl(&m_appl);
    // The SETUP's marks reach the context as the process core takes it in.
    auto setup = outgoingSetup();
    intercom(*setup);
    auto reply = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    ic.sipUpdateClientsideCallContext(setup.get(), *reply);
    ASSERT_EQ(runSetup(ic, intercom), 0);
    drain(2000);
    events();
    ASSERT_EQ(ic.m_interComCall, 1);
    ASSERT_EQ(ic.getCallState(), eCalling);
    ASSERT_TRUE(cSipShmData::insertContext(&ic, ic.getIndex(), true));
    std::vector<uint8_t> body = release();
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                    body.data()};
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(SipStateEngine.exe(ic.getCallState(), UCE_MSGTYPE_RELEASE, &ic, &msg), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    const bool inUse = cSipShmData::isContextInUse(ic.getIndex(), true);
    cSipShmData::removeContext(&ic);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
    EXPECT_TRUE(events().empty()) << "no CANCEL is asked for";
    EXPECT_EQ(ic.m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    EXPECT_FALSE(inUse) << "cleaned up at once";
    EXPECT_EQ(ic.getCallState(), eCalling);
    const std::string line = std::string("Performing cleanup for intercom call [") + ic.getCallId() + "]";
    EXPECT_NE(written.find(line), std::string::npos) << written;
}

TEST_F(UceAdmissionTest, ExoAndSilentMonitoringOfAnAnsweredCall)
{
    cSipContext& answered = leg(nullptr);
    drain(2000);
    events();
    answered.setCallState(eCompleted, false);
    std::memset(answered.m_destContext.contextName, 0x5A, sizeof answered.m_destContext.contextName);

    // Silent monitoring: the session's engine context, connected.
    cSipContext& monitor = leg(silm);
    std::vector<sGot> got = drain(2000);
    expectProbeListsOnly(got, answered);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(monitor.getCallState(), eCalling);
    EXPECT_EQ(monitor.m_bits.m_ctxBusyLineFlag, 1u);

    // EXO: line status busy with the connected context, no INVITE; while it
    // lasts the endpoint takes no other call.
    cSipContext& breakIn = leg(exo);
    got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(ackOf(got)->m_lineStatus, LINE_STATUS_BUSY);
    EXPECT_TRUE(ackOf(got)->m_silmSessionInfo.m_connectedContext.sameName(answered.m_destContext));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(breakIn.getCallState(), eCalling);
    ASSERT_NE(m_store.findEndPoint("carol"), nullptr);
    EXPECT_TRUE(m_store.findEndPoint("carol")->m_busyLineFlag);

    cSipContext& refused = leg(nullptr);
    got = drain(2000);
    ASSERT_NE(releaseOf(got), nullptr);
    EXPECT_EQ(releaseOf(got)->m_sipResponseCode, 486);
    EXPECT_EQ(refused.getCallState(), eTerminating);
    EXPECT_EQ(refused.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);

    // A held session cannot be broken into.
    m_store.findEndPoint("carol")->m_busyLineFlag = false;
    answered.m_bits.m_callHoldState = 1;
    cSipContext& heldExo = leg(exo);
    got = drain(2000);
    ASSERT_NE(releaseOf(got), nullptr);
    EXPECT_EQ(releaseOf(got)->m_sipResponseCode, 486);
    EXPECT_EQ(heldExo.getCallState(), eTerminating);
}

// A silent-monitoring leg of an answered call, marked busy-line by its
// SETUP: the engine's SETUPCONFIRM completes it without an INVITE and
// starts the busy-line supervision, which ends it when it runs out.
TEST_F(UceAdmissionTest, SilentMonitoringLegConfirmedByTheEngineWaitsUnderTheBusyLineSupervision)
{
    cSipContext& answered = leg(nullptr);
    drain(2000);
    events();
    answered.setCallState(eCompleted, false);
    cSipContext& monitor = leg(silm);
    drain(2000);
    EXPECT_TRUE(events().empty());
    ASSERT_EQ(monitor.m_bits.m_ctxBusyLineFlag, 1u);
    cUceSetupConfirm confirm;
    std::vector<uint8_t> body = bytesOf(confirm, sizeof confirm);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                    body.data()};
    EXPECT_EQ(SipStateEngine.exe(monitor.getCallState(), UCE_MSGTYPE_SETUPCONFIRM, &monitor, &msg), 0);
    EXPECT_EQ(monitor.getCallState(), eCompleted);
    EXPECT_EQ(monitor.m_lastUceEvent, UCE_MSGTYPE_SETUPCONFIRM);
    EXPECT_GE(monitor.timerSlotOf(SIP_TIMER_RELEASE_SILM), 0);
    EXPECT_TRUE(events().empty());
    // The answered call's own leg has no such supervision.
    EXPECT_LT(answered.timerSlotOf(SIP_TIMER_RELEASE_SILM), 0);
}

// A called phone's legs as the engine's SETUP makes them: the request URI
// is not stored on this side and the set-up's URI data goes once the INVITE
// is built. The call's session is recorded under the called number at the
// SETUP, a monitoring probe to the same number lists it, and the record goes
// with the call's end, found by the key the call kept.
TEST_F(UceAdmissionTest, ACalledPhonesSessionIsRecordedListedAndGoneAfterTheCall)
{
    auto calledLeg = [&](void (*shape)(cUceSetup&)) -> cSipContext& {
        return uriLeg("called", true, m_appl, shape, "dave", "switch.example");
    };

    cSipContext& call = calledLeg(nullptr);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});
    EXPECT_STREQ(call.sessionKey(), "dave");
    ASSERT_NE(m_store.findEndPoint("dave"), nullptr);
    EXPECT_EQ(m_store.findEndPoint("dave")->getSessionCount(SIP_EP_SESSION_VOICE), 1);
    EXPECT_EQ(m_store.findEndPoint(""), nullptr);
    // The INVITE is built: its URI data is gone, the call is answered.
    call.setTempUriData(nullptr);
    call.setCallState(eCompleted, false);
    std::memset(call.m_destContext.contextName, 0x3C, sizeof call.m_destContext.contextName);

    cSipContext& probe = calledLeg(silm);
    expectProbeListsOnly(drain(2000), call);
    EXPECT_TRUE(events().empty());

    // The probe's end leaves the call's session; the call's end (twice, as
    // a release may set it) takes it off and the record goes.
    probe.setTempUriData(nullptr);
    probe.setCallState(eTerminated, true);
    ASSERT_NE(m_store.findEndPoint("dave"), nullptr);
    EXPECT_EQ(m_store.findEndPoint("dave")->getSessionCount(SIP_EP_SESSION_VOICE), 1);
    call.setCallState(eTerminated, true);
    call.setCallState(eTerminated, true);
    EXPECT_EQ(m_store.findEndPoint("dave"), nullptr);
    EXPECT_STREQ(call.sessionKey(), "");
    drain(0);
}

// A leg whose set-up names no called number counts on no record: a record
// under an empty key would gather unrelated calls and outlive them. The
// call goes on.
TEST_F(UceAdmissionTest, ALegWithoutANumberCountsOnNoRecord)
{
    cSipContext& nameless = uriLeg("nameless", true, m_appl, nullptr, "", "switch.example");
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
    EXPECT_EQ(events(), std::vector<int32_t>{UCE_APPL_SETUP});
    EXPECT_EQ(m_store.findEndPoint(""), nullptr);
    EXPECT_STREQ(nameless.sessionKey(), "");
    nameless.setCallState(eTerminated, true);
    EXPECT_EQ(m_store.findEndPoint(""), nullptr);
}

TEST_F(UceAdmissionTest, CallToBeRecordedPrefersAnActiveCall)
{
    cSipContext& held = leg(nullptr);
    cSipContext& active = leg(nullptr);
    cSipContext& ringing = leg(nullptr);
    cSipContext& recorder = leg(nullptr);
    drain(2000);
    held.setCallState(eCompleted, false);
    held.m_bits.m_callHoldState = 1;
    active.setCallState(eMediaModify, false);
    ringing.setCallState(eCalling, false);
    recorder.setCallState(eCompleted, false);
    recorder.m_bits.m_recordedCall = 1;
    // The active call in a later slot wins over the held one before it.
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), &active);
    // The far end holding makes it inactive too: the first held one is taken.
    active.m_bits.m_farEndOnHold = 1;
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), &held);
    // A session whose context is gone ends the search.
    m_store.m_contexts.erase(held.getIndex());
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), nullptr);
}

// The far end's own hold makes a call inactive for the recording search as
// the media interworking marks it: its re-INVITE with a send-only offer
// becomes the engine's media request with the far-end-hold mark; taking the
// call back (a send-receive offer) makes the call the answer again.
TEST_F(UceAdmissionTest, CallToBeRecordedFollowsTheFarEndsHold)
{
    cSipContext& first = leg(nullptr);
    cSipContext& second = leg(nullptr);
    cSipContext& recorder = leg(nullptr);
    drain(2000);
    first.setCallState(eCompleted, false);
    second.setCallState(eCompleted, false);
    recorder.setCallState(eCompleted, false);
    recorder.m_bits.m_recordedCall = 1;
    ASSERT_EQ(recorder.findTheCallToBeRecoreded(), &first);
    auto reInvite = [&](const char* direction) {
        const std::string text = std::string("v=0\r\no=- 7 ") + (direction[2] == 'n' ? "2" : "3") +
                                 " IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\na=" + direction + "\r\n";
        cSdpNegotiator offer;
        ASSERT_EQ(offer.sdpParse(text.c_str(), 0), 0);
        first.m_bits.m_sdpState = 1;
        first.sipUpdateNetworkSideSdp(&offer);
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(first.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr,
                                            false, false),
                  0);
        drain(2000);
    };
    reInvite("sendonly");
    EXPECT_EQ(first.m_bits.m_farEndOnHold, 1u);
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), &second);
    // With both held, the first held one in slot order is taken.
    second.m_bits.m_callHoldState = 1;
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), &first);
    second.m_bits.m_callHoldState = 0;
    reInvite("sendrecv");
    EXPECT_EQ(first.m_bits.m_farEndOnHold, 0u);
    EXPECT_EQ(recorder.findTheCallToBeRecoreded(), &first);
    first.freeSdpRecord();
}

// An INVITE that asks for a local recording names, in its SETUP, the call of
// the same endpoint that is to be recorded: the active one.
TEST_F(UceAdmissionTest, RecordingSetupNamesTheCallToBeRecorded)
{
    cSipContext& held = leg(nullptr);
    cSipContext& active = leg(nullptr);
    cSipContext& recorder = leg(nullptr);
    drain(2000);
    held.setCallState(eCompleted, false);
    held.m_bits.m_callHoldState = 1;
    active.setCallState(eCompleted, false);
    std::memset(&active.m_destContext, 0x5A, sizeof active.m_destContext);
    std::strcpy(active.m_uceAlias, "uce7");
    recorder.setCallState(eInitial, false);
    for (const char* callType : {"recording", "ST-secure"})
    {
        SCOPED_TRACE(callType);
        auto invite = uceParsed(std::string("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bKr1\r\n"
                                            "From: <sip:carol@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                            "Call-ID: rec1@h\r\nCSeq: 1 INVITE\r\nX-Brandel-Call-Type: ") +
                                callType +
                                "\r\nMax-Forwards: 70\r\nContact: <sip:carol@10.0.0.2>\r\nContent-Length: 0\r\n\r\n");
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, invite.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        recorder.m_bits.m_recordedCall = 0;
        ASSERT_EQ(recorder.sipFormUceSetupMsg(data), 0);
        const bool recording = std::strcmp(callType, "recording") == 0;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO), recording);
        EXPECT_EQ(setup->m_pickedCallKind, recording ? 3 : 0);
        if (recording)
        {
            EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 10);
            EXPECT_EQ(std::memcmp(&setup->m_pickedCallContext, &active.m_destContext, sizeof active.m_destContext), 0);
            EXPECT_STREQ(setup->m_pickedCallReference, "uce7");
            // The recorded leg was placed by this side: a terminating call.
            EXPECT_EQ(setup->m_pickedCallSide, 1);
        }
    }
}

TEST(UceSetupSupportTest, CiscCallTypeOfTheSetup)
{
    struct
    {
        bool item;
        uint16_t value;
        int expected;
    } const cases[] = {
        {true, 128, kCiscCallTypeMwi}, {true, 256, kCiscCallTypeCc}, {true, 512, kCiscCallTypeNwcpu},
        {true, 384, 0},               {true, 0, 0},                  {false, 0, 0},
    };
    for (const auto& c : cases)
    {
        auto setup = std::make_unique<cUceSetup>();
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        if (c.item)
            setup->m_pduInfo.addData(&c.value, sizeof c.value, cUcePduInfo::eTLV_CISCCallType, setup->m_pduLength);
        EXPECT_EQ(sipGetCISCCallType(reinterpret_cast<cUceBaseMsg*>(setup.get())), c.expected) << c.value;
    }
    EXPECT_EQ(sipGetCISCCallType(nullptr), 0);
}

namespace
{
// Writes the dummy session's address (both nodes) and codec list into the
// configuration and has the SIP settings read them again.
void configureDummySession(const std::string& address, const std::string& codecs)
{
    const char* cfg = ::getenv("VYT_CFG_FILE");
    ASSERT_NE(cfg, nullptr);
    std::string why;
    for (const char* key : {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr"})
        ASSERT_TRUE(vyt::cfgSetValue(cfg, key, address, true, &why)) << why;
    ASSERT_TRUE(vyt::cfgSetValue(cfg, "Quv/Sip/DummyCodecList", codecs, true, &why)) << why;
    sipVytCfgBeginParam();
    for (const char* key :
         {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr", "Quv/Sip/DummyCodecList"})
        sipCmnControl.sipCmnReReadConfig(key);
    sipVytCfgEndParam(1);
}
}  // namespace

// The dummy session is made from the SIP settings as configured: an
// address given as a host name goes into the SDP as the address it was
// resolved to when the settings were read.
TEST_F(UceActionTest, DummySdpNeedsItsSettings)
{
    struct
    {
        const char* name;
        const char* address;
        const char* codecs;
        int rc;
    } const cases[] = {
        {"literal address", "10.9.9.9", "PCMU", 0},
        {"host name", "localhost", "PCMU", 0},
        {"no codec list", "10.9.9.9", "", 1},
        {"no address", "", "PCMU", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        configureDummySession(c.address, c.codecs);
        m_ctx.sipDeleteUceSideSdp();
        EXPECT_EQ(updateUceSdpWithDummySdp(&m_ctx), c.rc);
        const bool made = m_ctx.getSdpMsg() != nullptr && m_ctx.getSdpMsg()->m_uceSideSdp.isSdpPresent();
        ASSERT_EQ(made, c.rc == 0);
        if (!made)
            continue;
        char text[MAX_SDP_PROTOCOL_DATA_SIZE] = {};
        m_ctx.getSdpMsg()->m_uceSideSdp.getSDP(text, sizeof text);
        // The name stands resolved in the settings, and only so in the SDP.
        const std::string held = sipCmnControl.texts().dummyConnIpAddr[0];
        const bool name = std::string(c.address) == "localhost";
        EXPECT_EQ(held != c.address, name) << held;
        EXPECT_NE(std::string(text).find("c=IN IP4 " + held + "\r\n"), std::string::npos) << text;
        if (name)
        {
            EXPECT_EQ(std::string(text).find(c.address), std::string::npos) << text;
        }
    }
    configureDummySession("", "");
}

// Without an endpoint id the called endpoint is looked up as the called
// user at this system's address: the user every set-up names (a called OND
// address, a hunt group's terminal, else the called number), the address of
// the kind the called host asks for (a number has no host: the plain
// address, also when this node writes its own addresses as names).
TEST_F(UceActionTest, CalledEndpointOfTheSetup)
{
    const std::string dir = vyttest::makeTempDirForProcess("uce-xla-");
    XLA::xlaSetDbPath(dir + "/xla.db");
    XLA::Endpoint ep;
    ep.m_epId = 7;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::Endpoint byName;
    byName.m_epId = 8;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(byName), 0);
    const sSipAddressSlots* slots = sipCmnControl.texts().addrs;
    const std::string saved[4] = {slots[0].own[0].text(), slots[0].own[1].text(), slots[1].own[0].text(),
                                  slots[1].own[1].text()};
    const std::string savedName = sipCmnControl.getOwnHostName();
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "198.51.100.1", "2001:db8::2");
    sipCmnControl.setOwnHostName("node.example.net");
    ASSERT_EQ(XLA::xlaProvisionAlias("4000@192.0.2.1", XLA::XLA_ALIAS_KIND_NAME, 8), 0);

    struct
    {
        int32_t epId;
        const char* called;
        const char* ond;   // called OND address, or none
        const char* mlhg;  // hunt group terminal, or none
        bool names;        // this node writes its own addresses as names
        int rc;
        int32_t found;
    } const cases[] = {
        {7, "9999", nullptr, nullptr, false, 0, 7},   // by id alone, whatever the called user
        {0, "4000", nullptr, nullptr, false, 0, 8},   // by called user at the virtual address
        {0, "4001", nullptr, nullptr, false, 1, 0},
        {99, "4000", nullptr, nullptr, false, 1, 0},
        {0, "9999", "4000", nullptr, false, 0, 8},    // the OND address is the called user
        {0, "9999", nullptr, "4000", false, 0, 8},    // so is a hunt group's terminal
        {0, "4000", nullptr, nullptr, true, 0, 8},    // a number: the address, not the node's name
    };
    for (const auto& c : cases)
    {
        auto setup = outgoingSetup();
        setup->m_endPointId = c.epId;
        setup->m_calledParty.setE164Address(c.called);
        if (c.ond != nullptr)
        {
            setup->m_calledOndAddress.setE164Address(c.ond);
            setParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS);
        }
        if (c.mlhg != nullptr)
        {
            std::strcpy(setup->m_mlhgTerminalDn.m_digits, c.mlhg);
            setParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
        }
        sipCmnControl.setOwnHostNameMode(c.names);
        XLA::XlaEpInfoReplyMsg reply;
        const int rc = queryXlaEndpointAttrfromSetupRequest(reply, *setup, &m_ctx);
        sipCmnControl.setOwnHostNameMode(false);
        EXPECT_EQ(rc != 0 ? 1 : 0, c.rc) << c.epId << c.called;
        if (c.rc == 0)
        {
            EXPECT_EQ(reply.m_epId, c.found) << c.epId << c.called;
        }
    }
    sipCmnControl.setOwnHostName(savedName);
    sipCmnControl.setVirtualAddresses(saved[0].c_str(), saved[1].c_str(), saved[2].c_str(), saved[3].c_str());
    XLA::xlaSetDbPath("");
}


TEST_F(UceActionTest, MediaChangeWhileCallingIsRefused)
{
    m_ctx.setCallState(eCalling, false);
    m_ctx.m_bits.m_mediaModifyReplyRequired = 1;
    auto info = engineMedia(eActionRequest, 2);
    std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    const auto* nack = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
    EXPECT_EQ(nack->m_action, eActionNack);
    EXPECT_EQ(nack->m_sipResponseCode, 406);
    EXPECT_EQ(m_ctx.m_bits.m_sessionOriginator, 1u);
    EXPECT_EQ(m_ctx.m_bits.m_mediaModifyReplyRequired, 0u);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eCalling);
}

TEST_F(UceActionTest, ServerSideMediaBeforeTheAnswer)
{
    struct
    {
        const char* name;
        int32_t action;
        int version;        // of the engine's SDP; 0 none
        int storedVersion;  // of the engine-side SDP held; 0 none
        uint32_t oaBefore;
        int rc;
        int status;         // provisional response asked for; 0 none
        bool sdpFlag;
        uint32_t oaAfter;
        bool released;
    } const cases[] = {
        {"new offer", eActionRequest, 2, 0, 0, 0, 183, true, 0, false},
        {"same SDP, UPDATE allowed", eActionRequest, 2, 2, 0, 0, 183, false, 0, false},
        {"answer outstanding", eActionRequest, 2, 2, 2, 0, 183, true, 2, false},
        {"second offer while one is open", eActionRequest, 3, 2, 1, 1, 0, false, 1, true},
        {"acknowledged", eActionAck, 2, 0, 1, 0, 0, false, 3, false},
        {"no SDP", eActionRequest, 0, 0, 0, 1, 0, false, 0, true},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setCallId("early@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        ctx.setUaType(UA_SERVER);
        ctx.setCallState(eProceeding, false);
        ctx.m_updateSupported.updateAllowedThisSide = 1;
        ctx.m_bits.m_offerAnswerState = c.oaBefore;
        if (c.storedVersion != 0)
        {
            auto stored = engineMedia(eActionRequest, c.storedVersion);
            ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        }
        m_appl.seen.clear();
        auto info = engineMedia(c.action, c.version);
        std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eProceeding, UCE_MSGTYPE_MEDIAINFO, &ctx, &msg), c.rc) << c.name;
        if (c.status != 0)
        {
            ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
            EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO) << c.name;
            EXPECT_EQ(m_appl.seen[0].status, c.status) << c.name;
            EXPECT_EQ(ctx.m_lastSipEvent, SIP_MSG_SESSIONPROGRESS) << c.name;
        }
        else if (!c.released)
        {
            EXPECT_TRUE(m_appl.seen.empty()) << c.name;
        }
        EXPECT_EQ(ctx.m_bits.m_offerAnswerState, c.oaAfter) << c.name;
        const std::vector<int32_t> toEngine = types(drain(c.released ? 2000 : 200));
        EXPECT_EQ(toEngine, c.released ? std::vector<int32_t>{UCE_MSGTYPE_RELEASE} : std::vector<int32_t>{}) << c.name;
        if (c.action == eActionAck)
        {
            EXPECT_EQ(ctx.m_lastSipEvent, SIP_MSG_200OK_2) << c.name;
        }
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

// The called side's network offers a new SDP by UPDATE before the answer:
// the MEDIAINFO that leg's own builder forms, as the engine reads it and
// passes it on, reaches the calling side's ringing leg. There the new SDP
// becomes the engine-side SDP and the caller is asked for a provisional
// answer with it (an UPDATE's event type gives 180); the engine is owed an
// acknowledgement, and the called side's "200 to an UPDATE changed the SDP"
// mark comes along when the tunnelled area travels (message transparency).
TEST_F(UceActionTest, AnEarlyMediaChangeOfTheCalledLegReachesTheCaller)
{
    struct
    {
        const char* name;
        bool transparency;
        bool calledMark;     // the called leg's UPDATE-200-SDP-changed mark
        uint32_t callerMark; // the calling leg's mark afterwards
    } const cases[] = {
        {"plain", false, false, 0},
        {"transparent, with the mark", true, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_sipTransActive = c.transparency;
        // A new offer each time: the calling leg keeps the last one.
        const int version = c.transparency ? 10 : 9;
        const std::string offerText = "v=0\r\no=- 7 " + std::to_string(version) +
                                      " IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\nm=audio " +
                                      std::to_string(4000 + 2 * version) + " RTP/AVP 0\r\n";
        cSdpNegotiator offer;
        ASSERT_EQ(offer.sdpParse(offerText.c_str(), 0), 0);
        cSipContext called;
        called.setCallId("called-early@h");
        std::strcpy(called.m_uceAlias, kOwnName);
        called.setUaType(UA_CLIENT);
        called.setCallState(eCallProceeding, false);
        called.m_bits.m_sdpState = 1;
        called.m_bits.m_updateAckSdpChanged = c.calledMark ? 1 : 0;
        called.sipUpdateNetworkSideSdp(&offer);
        auto out = std::make_unique<cUceMediaInfo>();
        out->m_pduInfo.init(out->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(called.sipFormMediaInfoMsg(*out, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr,
                                             false, false),
                  0);
        const std::vector<sGot> sent = drain(2000);
        ASSERT_EQ(types(sent), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        std::vector<uint8_t> body(sent[0].bytes.begin(), sent[0].bytes.end());

        m_ctx.setUaType(UA_SERVER);
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_updateSupported.updateAllowedThisSide = 1;
        m_ctx.m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        m_ctx.m_bits.m_updateAckSdpChanged = 0;
        m_ctx.m_bits.m_mediaModifyReplyRequired = 0;
        m_ctx.m_interworking = 1;
        m_appl.seen.clear();
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO);
        EXPECT_EQ(m_appl.seen[0].status, 180);
        EXPECT_NE(m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY, 0);
        EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_RINGING);
        ASSERT_NE(m_ctx.getSdpMsg(), nullptr);
        EXPECT_EQ(m_ctx.getSdpMsg()->m_uceSideSdp.compareSdpOLine(&offer), 0) << "the engine-side SDP is the offer";
        EXPECT_EQ(m_ctx.m_bits.m_mediaModifyReplyRequired, 1u);
        EXPECT_EQ(m_ctx.m_interworking, 0) << "the peer is a SIP leg";
        EXPECT_EQ(m_ctx.m_bits.m_updateAckSdpChanged, c.callerMark);
        EXPECT_EQ(m_ctx.getCallState(), eProceeding);
        EXPECT_TRUE(drain(200).empty());
        called.sipVytTmCancelTimer(true);
        m_ctx.sipVytTmCancelTimer(true);
    }
}

TEST_F(UceActionTest, ClientSideMediaBeforeTheAnswer)
{
    auto held = engineMedia(eActionRequest, 1);
    m_ctx.setUaType(UA_CLIENT);
    m_ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));

    // UPDATE not allowed here: nothing happens.
    m_ctx.setCallState(eCallProceeding, false);
    auto request = engineMedia(eActionRequest, 2);
    request->m_ackNeeded = 1;
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 1);
    EXPECT_TRUE(drain(200).empty());

    // An engine offer: stored, an offer is now pending.
    m_ctx.m_updateSupported.updateAllowedThisSide = 1;
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 1u);
    EXPECT_EQ(m_ctx.m_bits.m_mediaModifyReplyRequired, 1u);
    EXPECT_TRUE(drain(200).empty());

    // Glare: the network's UPDATE offer is open; the engine gets 491.
    m_ctx.m_bits.m_offerAnswerState = 2;
    m_ctx.m_handledSipEvent = SIP_MSG_UPDATE;
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    EXPECT_EQ(reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data())->m_sipResponseCode, 491);
    EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 2u);

    // The engine's answer closes the exchange.
    auto ack = engineMedia(eActionAck, 3);
    std::vector<uint8_t> ackBody = bytesOf(*ack, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, ackBody), 0);
    EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 3u);
    EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_200OK_2);
    EXPECT_TRUE(m_appl.seen.empty());
}

TEST_F(UceActionTest, EngineAnswerToANetworkReInvite)
{
    struct
    {
        const char* name;
        int32_t action;
        int version;
        uint32_t oaBefore;
        bool offerExpected;
        int32_t responseCode;
        uint8_t mediaFlags;
        int rc;
        int32_t event;
        int status;
        bool sdpFlag;
        uint32_t oaAfter;
        int32_t next;
    } const cases[] = {
        {"answer to the network's offer", eActionAck, 2, 2, false, 0, 0, 0, UCE_APPL_MEDIA_INFO_ACK, 200, true, 3,
         eSuccess},
        {"offer for a re-INVITE without SDP", eActionAck, 2, 0, true, 0, 0, 0, UCE_APPL_MEDIA_INFO_ACK, 200, true, 1,
         eSuccess},
        {"refusal by cause", eActionNack, 0, 2, false, 0, 0, 0, UCE_APPL_RELEASE_ERROR, 486, false, 3, eCompleted},
        {"refusal of a new SDP", eActionNack, 0, 2, false, 488, UCE_MEDIA_FLAG_NEW_SDP_NOT_ALLOWED, 0,
         UCE_APPL_RELEASE_ERROR, 491, false, 3, eCompleted},
        {"acknowledgement without SDP", eActionAck, 0, 2, false, 0, 0, 1, 0, 0, false, 2, eMediaModify},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setCallId("reinvite@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        ctx.setCallState(eMediaModify, false);
        ctx.m_bits.m_offerAnswerState = c.oaBefore;
        ctx.m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        // Error responses of the call carry Retry-After while the mark is
        // set: the refusal of the re-INVITE must go without it.
        ctx.m_bits.m_retryAfter = 1;
        m_appl.seen.clear();
        auto info = engineMedia(c.action, c.version);
        info->m_sipResponseCode = c.responseCode;
        info->m_causeValue = 17;
        info->m_mediaFlags = c.mediaFlags;
        std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eMediaModify, UCE_MSGTYPE_MEDIAINFO, &ctx, &msg), c.rc) << c.name;
        if (c.event != 0)
        {
            ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
            EXPECT_EQ(m_appl.seen[0].event, c.event) << c.name;
            EXPECT_EQ(m_appl.seen[0].status, c.status) << c.name;
            EXPECT_EQ(m_appl.seen[0].method, "INVITE") << c.name;
            EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0, c.sdpFlag) << c.name;
            EXPECT_EQ(ctx.getCallState(), c.next) << c.name;
            EXPECT_EQ(ctx.m_bits.m_retryAfter, c.event == UCE_APPL_RELEASE_ERROR ? 0u : 1u) << c.name;
        }
        else  // the call is released
            EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASE}) << c.name;
        EXPECT_EQ(ctx.m_bits.m_offerAnswerState, c.oaAfter) << c.name;
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

// An engine request that answers this side's media request (response to a
// media request) is answered with a 200 and marks the call's later
// MEDIAINFOs for the CSTA service model; nothing else marks it.
TEST_F(UceActionTest, EngineRequestAnsweringOurMediaRequestMarksTheCstaAcknowledgement)
{
    struct
    {
        const char* name;
        int32_t action;
        eConferenceInd conference;
        uint8_t mark;
    } const cases[] = {
        {"request answering a media request", eActionRequest, UCE_RESPONSE_TO_MEDIA_REQ, 1},
        {"plain request", eActionRequest, static_cast<eConferenceInd>(0), 0},
        {"acknowledgement", eActionAck, UCE_RESPONSE_TO_MEDIA_REQ, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.setCallId("csta-ack@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&m_appl);
        ctx.setCallState(eMediaModify, false);
        ctx.m_bits.m_offerAnswerState = 2;
        if (c.action == eActionRequest)
            ctx.m_bits.m_offerAnswerState = 0;
        m_appl.seen.clear();
        auto info = engineMedia(c.action, 2);
        info->m_conferenceInd = c.conference;
        std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(SipStateEngine.exe(eMediaModify, UCE_MSGTYPE_MEDIAINFO, &ctx, &msg), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO_ACK);
        EXPECT_EQ(m_appl.seen[0].status, 200);
        EXPECT_EQ(ctx.getCallState(), eSuccess);
        EXPECT_EQ(ctx.m_cstaMediaAck, c.mark);
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

TEST_F(UceActionTest, EngineRequestDuringANetworkReInvite)
{
    m_ctx.setCallState(eMediaModify, false);
    m_ctx.m_bits.m_offerAnswerState = 2;
    // Wanting an answer: refused with 491 under the request's purpose.
    auto request = engineMedia(eActionRequest, 2);
    request->m_purpose = ePurposeHold;
    request->m_ackNeeded = 1;
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    const auto* nack = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
    EXPECT_EQ(nack->m_action, eActionNack);
    EXPECT_EQ(nack->m_sipResponseCode, 491);
    EXPECT_EQ(nack->m_purpose, ePurposeHold);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 0);
    // Not wanting one: queued for after the exchange.
    request->m_ackNeeded = 0;
    body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 1);
    EXPECT_TRUE(drain(200).empty());
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
    EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 2u);
    EXPECT_TRUE(m_appl.seen.empty());

    // A hold acknowledged while the far end holds leaves the hold mark.
    m_ctx.m_bits.m_farEndOnHold = 1;
    auto ack = engineMedia(eActionAck, 3);
    ack->m_purpose = ePurposeHold;
    body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.m_bits.m_callHoldState, 0u);
    EXPECT_EQ(m_ctx.getCallState(), eSuccess);
    m_ctx.deleteQMediaPtrList();
}

// During a transfer the engine's media request is answered here, and the
// call's precedence still follows the engine's.
TEST_F(UceActionTest, AMediaRequestDuringATransferTakesTheEnginesPrecedence)
{
    sipCmnControl.m_mllpFeature = true;
    m_ctx.setCallState(eCallTransfer, false);
    auto request = engineMedia(eActionRequest, 2);
    request->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    std::snprintf(request->m_precedenceData.m_networkDomain, sizeof request->m_precedenceData.m_networkDomain, "%s",
                  "uc");
    request->m_precedenceData.m_precedenceLevel = 6;
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    sipCmnControl.m_mllpFeature = false;
    EXPECT_STREQ(m_ctx.m_rPriority.m_networkDomain, "uc");
    EXPECT_EQ(m_ctx.m_rPriority.m_priority, '6');
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    EXPECT_EQ(reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data())->m_action, eActionAck);
    EXPECT_EQ(m_ctx.getCallState(), eCallTransfer);
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
}

// An engine media request of a multi-way call waits for the phone's offer
// (a re-INVITE without SDP): an engine acknowledgement now is dropped, a
// further engine request is refused with 491.
TEST_F(UceActionTest, WhileThePhonesOfferIsAwaitedEngineAcksAreDroppedAndRequestsRefused)
{
    m_ctx.setCallState(eMediaModify, false);
    m_ctx.m_bits.m_offerAnswerState = 0;
    m_ctx.m_bits.m_offerExpected = 1;
    m_ctx.m_bits.m_delayedMediaStream = 1;
    m_ctx.m_mwciInfo = 1;
    auto ack = engineMedia(eActionAck, 3);
    std::vector<uint8_t> body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_TRUE(drain(200).empty());
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
    EXPECT_EQ(m_ctx.m_bits.m_offerExpected, 1u);

    auto request = engineMedia(eActionRequest, 2);
    request->m_ackNeeded = 1;
    body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    const auto* nack = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
    EXPECT_EQ(nack->m_action, eActionNack);
    EXPECT_EQ(nack->m_sipResponseCode, 491);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
    m_ctx.m_mwciInfo = 0;
    m_ctx.m_bits.m_delayedMediaStream = 0;
    m_ctx.m_bits.m_offerExpected = 0;
}

// A release the bandwidth manager caused: subscriber and endpoint rerouting
// by the reroute tables, the precedence reasons, and the plain release.
TEST_F(UceActionTest, BandwidthRejectionReleases)
{
    constexpr uint8_t kRerouting = cRmSavedData::XLA_ATTR_REROUTING;
    constexpr uint8_t kSuspended = cRmSavedData::XLA_ATTR_SUSPENDED;
    struct
    {
        const char* name;
        bool subscriber;
        bool subscriberRerouting;
        uint8_t attrs;
        int status;
        int rejected;
        int rmCode;
        bool mlpp;
        int32_t rerouteInd;
        int32_t cause;
        int32_t responseCode;
        bool refusal;
        bool plainFormed;  // the plain release's CCBS item is there
        int32_t associated;  // 0: none
        int32_t releaseReason;
    } const cases[] = {
        {"subscriber, suspended endpoint", true, true, kRerouting | kSuspended, 503, 1, 0, false, 5, 102, 504, true,
         false, 0, 7},
        {"subscriber, status in the table", true, true, kRerouting, 486, 1, 0, false, 5, 17, 486, true, true, 55, 7},
        {"subscriber, rerouting not allowed", true, true, 0, 486, 1, 0, false, 0, 17, 486, true, true, 0, 0},
        {"subscriber rerouting switched off", true, false, kRerouting | kSuspended, 486, 1, 0, false, 0, 17, 486, true,
         true, 0, 0},
        {"endpoint, status in the table", false, true, 0, 503, 1, 0, false, 3, 41, 503, true, false, 55, 7},
        {"endpoint, status not in the table", false, true, 0, 480, 1, 0, false, 0, 18, 480, true, true, 0, 0},
        {"precedence call short of resources", false, false, 0, 486, 0, 6, true, 0, 17, 486, false, true, 0, 66},
        {"pre-empted", false, false, 0, 480, 0, 7, true, SIP_REROUTE_KIND_8, 18, 480, false, true, 0, 7},
    };
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    const bool savedSubscriberRerouting = sipControl.m_start.reroutingSubscriberEnabled;
    sipControl.setRerouteTable(":486:", ":503:", "");
    sCommonContextId preempting{};
    std::memcpy(preempting.contextName, "\x11\x22\x33\x44", 4);
    preempting.contextType = 3;
    for (const auto& c : cases)
    {
        m_ctx.setCallState(eCalling, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
        m_ctx.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        sipControl.m_start.reroutingSubscriberEnabled = c.subscriberRerouting;
        sipCmnControl.m_mllpFeature = c.mlpp;
        m_ctx.m_rPriority.m_priority = c.mlpp ? '2' : '0';
        m_ctx.m_rmPreemptingId = preempting;
        m_ctx.m_rmRepresentativeEpId = c.associated != 0 ? c.associated : -1;
        m_ctx.newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
        m_ctx.getRmSavedData()->setAttr(c.attrs, true);
        ASSERT_EQ(m_ctx.SendReleaseToUce(c.status, c.rejected, false, nullptr, c.rmCode), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_RELEASE}) << c.name;
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), got[0].bytes.data(),
                    std::min(got[0].bytes.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, c.rerouteInd) << c.name;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE), c.rerouteInd != 0) << c.name;
        EXPECT_EQ(rel->m_causeValue, c.cause) << c.name;
        EXPECT_EQ(rel->m_sipResponseCode, c.responseCode) << c.name;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL), c.refusal) << c.name;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_CCBS), c.plainFormed) << c.name;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT), c.associated != 0 && c.rerouteInd != 0)
            << c.name;
        if (c.associated != 0 && c.rerouteInd != 0)
        {
            EXPECT_EQ(rel->m_associatedEpid, c.associated) << c.name;
        }
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON), c.releaseReason != 0) << c.name;
        if (c.releaseReason != 0)
        {
            EXPECT_EQ(rel->m_internalReleaseReason, c.releaseReason) << c.name;
        }
        const bool preempted = c.rerouteInd == SIP_REROUTE_KIND_8;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_IRM_PREEMPTING_ID), preempted) << c.name;
        if (preempted)
        {
            EXPECT_TRUE(rel->m_irmPreemptingId.sameName(preempting)) << c.name;
        }
        // A subscriber reroute uses the endpoint's rerouting allowance up.
        if (c.rerouteInd == 5)
        {
            EXPECT_FALSE(m_ctx.getXlaAttrRerouting() || m_ctx.getXlaAttrSuspended()) << c.name;
        }
        EXPECT_EQ(m_ctx.getCallState(), eTerminating) << c.name;
        EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_RELEASEACK), 0) << c.name;
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.deleteRmSavedData();
    m_ctx.m_bits.m_wibSubscriber = 0;
    m_ctx.m_rPriority.m_priority = '0';
    m_ctx.m_rmRepresentativeEpId = -1;
    sipCmnControl.m_mllpFeature = savedMlpp;
    sipControl.m_start.reroutingSubscriberEnabled = savedSubscriberRerouting;
    sipControl.setRerouteTable("", "", "");
}

// The endpoint is rerouted to another contact of the subscriber once; a
// second release on the same ground is a plain one.
TEST_F(UceActionTest, SubscriberReroutesOnlyOnce)
{
    const bool saved = sipControl.m_start.reroutingSubscriberEnabled;
    sipControl.m_start.reroutingSubscriberEnabled = true;
    m_ctx.m_bits.m_wibSubscriber = 1;
    m_ctx.newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
    m_ctx.getRmSavedData()->setAttr(cRmSavedData::XLA_ATTR_REROUTING | cRmSavedData::XLA_ATTR_SUSPENDED, true);
    std::vector<int32_t> indications;
    for (int round = 0; round < 2; ++round)
    {
        m_ctx.setCallState(eCalling, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
        ASSERT_EQ(m_ctx.SendReleaseToUce(503, 1, false, nullptr, 0), 0);
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        indications.push_back(reinterpret_cast<const cUceRelease*>(got[0].bytes.data())->m_sipReRouteInd);
        m_ctx.sipVytTmCancelTimer(true);
    }
    EXPECT_EQ(indications, (std::vector<int32_t>{5, 0}));
    m_ctx.deleteRmSavedData();
    m_ctx.m_bits.m_wibSubscriber = 0;
    sipControl.m_start.reroutingSubscriberEnabled = saved;
}

// An update answer of the bandwidth manager that arrives after the call went
// on: its degradation to audio only reaches the engine with the next
// MEDIAINFO, once; the call's state stays.
TEST_F(UceActionTest, UpdateAnswerDegradesTheCallToAudioOnce)
{
    m_ctx.setCallState(eCompleted, false);
    for (const int32_t flags : {0, RM_UPDATE_FLAG_DEGRADE_TO_AUDIO})
    {
        cUpdateResourceResponse answer;
        answer.m_flags = flags;
        answer.m_maxH264Profile = 12;
        std::vector<uint8_t> body(256);
        const int length = encodeRmMsg(answer, body.data(), static_cast<int>(body.size()));
        ASSERT_GT(length, 0);
        body.resize(static_cast<std::size_t>(length));
        VytComMsg_t msg{SRS_RM_UPDATE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, length, body.data()};
        EXPECT_EQ(SipStateEngine.exe(m_ctx.getCallState(), SIP_RM_UPDATE_RESPONSE, &m_ctx, &msg), 0);
        EXPECT_EQ(m_ctx.getCallState(), eCompleted);
        EXPECT_EQ(m_ctx.isCallDegradationToAudioOnly(), flags != 0);
    }
    // A body too short for an update answer changes nothing.
    std::vector<uint8_t> shortBody(8);
    VytComMsg_t bad{SRS_RM_UPDATE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, 8, shortBody.data()};
    EXPECT_EQ(SipStateEngine.exe(m_ctx.getCallState(), SIP_RM_UPDATE_RESPONSE, &m_ctx, &bad), 0);
    EXPECT_TRUE(m_ctx.isCallDegradationToAudioOnly());
    for (const bool expected : {true, false})
    {
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(m_ctx.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr,
                                            true, false),
                  0);
        EXPECT_EQ((info->m_mediaFlags & UCE_MEDIA_FLAG_AUDIO_ONLY) != 0, expected);
    }
}

// The engine's JSON body goes with the 200 OK; a QSIG call's ANSWER brings
// the QSIG data and leaves the call Completed, unless a second ANSWER waits
// in the media queue.
TEST_F(UceActionTest, AnswerCarriesJsonAndQsigData)
{
    const char json[] = "{\"answer\":2}";
    const uint8_t qsig[] = {0x08, 0x02, 0x80, 0x01, 0x07};
    struct
    {
        const char* name;
        bool qsigCall;
        bool secondQueued;
        int32_t state;
    } const cases[] = {
        {"line call", false, false, eSuccess},
        {"QSIG call", true, false, eCompleted},
        {"QSIG call, second ANSWER queued", true, true, eProceeding},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.setApplKind(c.qsigCall ? SIP_APPL_QSIG : SIP_APPL_BASIC_CALL);
        m_appl.answerIsRequest = c.qsigCall;
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        answer->m_pduInfo.init(answer->m_pduLength, cUcePduInfo::kControlValue);
        answer->m_pduInfo.addData(json, sizeof json, cUcePduInfo::eTLV_JSON_OBJECT, answer->m_pduLength);
        answer->m_pduInfo.addData(qsig, sizeof qsig, cUcePduInfo::PDU_QSIG_DATA, answer->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*answer, answer->sendLength());
        if (c.secondQueued)
        {
            std::vector<uint8_t> copy = body;
            VytComMsg_t second{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                               static_cast<int32_t>(copy.size()), copy.data()};
            ASSERT_TRUE(m_ctx.setQMediaPtr(copyVytComMsg_t(&second))) << c.name;
        }
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_ANSWER) << c.name;
        if (c.qsigCall)
        {
            EXPECT_EQ(m_appl.seen[0].signalling, std::vector<uint8_t>(qsig, qsig + sizeof qsig)) << c.name;
            EXPECT_TRUE(m_appl.seen[0].json.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ(m_appl.seen[0].json, json) << c.name;
            EXPECT_NE(m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_JSON_BODY, 0) << c.name;
        }
        EXPECT_EQ(m_ctx.getCallState(), c.state) << c.name;
        m_ctx.deleteQMediaPtrList();
    }
    m_appl.answerIsRequest = false;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
}

// With precedence on, the engine's ANSWER sets the call's precedence, and
// the ANSWER this side builds for the engine carries the call's.
TEST_F(UceActionTest, PrecedenceOfTheAnswerBothWays)
{
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    for (const bool mlpp : {false, true})
    {
        sipCmnControl.m_mllpFeature = mlpp;
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_rPriority = {};
        m_ctx.m_rPriority.m_priority = '0';
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        std::strcpy(answer->m_precedenceData.m_networkDomain, "uc");
        answer->m_precedenceData.m_precedenceLevel = 6;  // flash
        setParam(*answer, UCE_MSGPARAM_PRECEDENCE);
        std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0) << mlpp;
        EXPECT_EQ(m_ctx.m_rPriority.m_priority, mlpp ? '6' : '0') << mlpp;
        EXPECT_STREQ(m_ctx.m_rPriority.m_networkDomain, mlpp ? "uc" : "") << mlpp;

        // The other direction, from a 200 OK.
        auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
        auto built = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(built.get()));
        ASSERT_EQ(m_ctx.sipFormUceAnsMsg(data), 0) << mlpp;
        EXPECT_EQ(hasParam(*built, UCE_MSGPARAM_PRECEDENCE), mlpp) << mlpp;
        if (mlpp)
        {
            EXPECT_STREQ(built->m_precedenceData.m_networkDomain, "uc");
            EXPECT_EQ(built->m_precedenceData.m_precedenceLevel, 6);
        }
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
}

// The SETUP of an incoming INVITE carries the precedence its Resource-Priority
// gave the call, with precedence on.
TEST_F(UceActionTest, PrecedenceOfTheCallGoesWithItsSetup)
{
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    for (const bool mlpp : {false, true})
    {
        SCOPED_TRACE(mlpp);
        sipCmnControl.m_mllpFeature = mlpp;
        m_ctx.m_rPriority = {};
        std::strcpy(m_ctx.m_rPriority.m_networkDomain, "uc");
        std::strcpy(m_ctx.m_rPriority.m_precedenceDomain, "000000");
        m_ctx.m_rPriority.m_priority = '6';  // flash
        auto invite = uceParsed("INVITE sip:2001@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bKp1\r\n"
                                "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\nCall-ID: p1@h\r\n"
                                "CSeq: 1 INVITE\r\nResource-Priority: uc-000000.6\r\nMax-Forwards: 70\r\n"
                                "Contact: <sip:2002@10.0.0.2>\r\nContent-Length: 0\r\n\r\n");
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, invite.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        ASSERT_EQ(m_ctx.sipFormUceSetupMsg(data), 0);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_PRECEDENCE), mlpp);
        if (mlpp)
        {
            EXPECT_STREQ(setup->m_precedenceData.m_networkDomain, "uc");
            EXPECT_STREQ(setup->m_precedenceData.m_precedenceDomain, "000000");
            EXPECT_EQ(setup->m_precedenceData.m_precedenceLevel, 6);
        }
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
}

// The engine's media change brings the call's precedence, with precedence
// on; a MEDIAINFO of this side carries the call's.
TEST_F(UceActionTest, PrecedenceOfMediaInformationBothWays)
{
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    sipCmnControl.m_mllpFeature = true;
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
    m_appl.mediaInfoIsRequest = true;
    auto info = engineMedia(eActionRequest, 2);
    std::strcpy(info->m_precedenceData.m_networkDomain, "uc");
    info->m_precedenceData.m_precedenceLevel = 2;  // immediate
    setParam(*info, UCE_MSGPARAM_PRECEDENCE);
    std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
    run(UCE_MSGTYPE_MEDIAINFO, body);
    EXPECT_EQ(m_ctx.m_rPriority.m_priority, '2');
    EXPECT_STREQ(m_ctx.m_rPriority.m_networkDomain, "uc");

    auto out = std::make_unique<cUceMediaInfo>();
    ASSERT_EQ(m_ctx.sipFormMediaInfoMsg(*out, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr, true,
                                        false),
              0);
    EXPECT_TRUE(hasParam(*out, UCE_MSGPARAM_PRECEDENCE));
    EXPECT_STREQ(out->m_precedenceData.m_networkDomain, "uc");
    EXPECT_EQ(out->m_precedenceData.m_precedenceLevel, 2);
    // A routine call carries its routine level; a call without precedence
    // data none.
    m_ctx.m_rPriority.m_priority = '0';
    auto routine = std::make_unique<cUceMediaInfo>();
    ASSERT_EQ(m_ctx.sipFormMediaInfoMsg(*routine, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr,
                                        true, false),
              0);
    EXPECT_TRUE(hasParam(*routine, UCE_MSGPARAM_PRECEDENCE));
    EXPECT_EQ(routine->m_precedenceData.m_precedenceLevel, 0);
    m_ctx.m_rPriority = {};
    auto none = std::make_unique<cUceMediaInfo>();
    ASSERT_EQ(m_ctx.sipFormMediaInfoMsg(*none, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr, true,
                                        false),
              0);
    EXPECT_FALSE(hasParam(*none, UCE_MSGPARAM_PRECEDENCE));
    m_appl.mediaInfoIsRequest = false;
    sipCmnControl.m_mllpFeature = savedMlpp;
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
}

// The same for the address-complete message.
TEST_F(UceActionTest, PrecedenceOfAddressCompleteBothWays)
{
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    sipCmnControl.m_mllpFeature = true;
    m_ctx.setCallState(eProceeding, false);
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
    auto acm = std::make_unique<cUceAddrCompl>();
    acm->m_smType = 1;
    std::strcpy(acm->m_precedenceData.m_networkDomain, "uc");
    acm->m_precedenceData.m_precedenceLevel = 9;
    setParam(*acm, UCE_MSGPARAM_PRECEDENCE);
    std::vector<uint8_t> body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
    run(UCE_MSGTYPE_ADDRCOMPL, body);
    EXPECT_EQ(m_ctx.m_rPriority.m_priority, '9');
    EXPECT_STREQ(m_ctx.m_rPriority.m_networkDomain, "uc");

    auto ringing = uceResponse(180, "Ringing", "");
    auto built = std::make_unique<cUceAddrCompl>();
    cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(built.get()));
    ASSERT_EQ(m_ctx.sipFormUCEAddrComplMsg(data), 0);
    EXPECT_TRUE(hasParam(*built, UCE_MSGPARAM_PRECEDENCE));
    EXPECT_EQ(built->m_precedenceData.m_precedenceLevel, 9);
    EXPECT_STREQ(built->m_precedenceData.m_networkDomain, "uc");
    sipCmnControl.m_mllpFeature = savedMlpp;
    m_ctx.m_rPriority = {};
    m_ctx.m_rPriority.m_priority = '0';
    m_ctx.sipVytTmCancelTimer(true);
}

// The large messages of a call go to the engine compact: far fewer bytes on
// the wire, and what the engine reads after its intake expansion is the
// message as given, header completed by the send, with its length. A
// message without a compact form goes as it is, and so does a whole
// ADDRCOMPL of a traced call (its send traces fields of the whole message).
TEST_F(UceActionTest, LargeMessagesGoCompactAndReadAsGiven)
{
    m_ctx.setUaType(UA_CLIENT);
    ASSERT_FALSE(sipTraceOn(SIP_TRC_INFO, m_ctx.isCallTraced()));
    auto setup = std::make_unique<cUceSetup>();
    setup->m_calledParty.setE164Address("2002");
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    auto answer = std::make_unique<cUceAnswer>();
    answer->m_associatedEpid = 31;
    std::memcpy(answer->m_answerText, "answered", 8);
    auto addrCompl = std::make_unique<cUceAddrCompl>();
    addrCompl->m_allowEvent = 1;
    auto rel = std::make_unique<cUceRelease>(false);
    rel->m_causeValue = 16;
    cUceReleaseAck ack;
    ack.m_smType = 1;
    auto facility = std::make_unique<cUceFacility>();
    struct Case
    {
        const char* name;
        int32_t type;
        void* msg;
        uint32_t length;
        bool compact;
    };
    const Case cases[] = {
        {"SETUP", UCE_MSGTYPE_SETUP, setup.get(), setup->sendLength(), true},
        {"SETUP whole", UCE_MSGTYPE_SETUP, setup.get(), sizeof(cUceSetup), true},
        {"ANSWER whole", UCE_MSGTYPE_ANSWER, answer.get(), sizeof(cUceAnswer), true},
        {"ADDRCOMPL", UCE_MSGTYPE_ADDRCOMPL, addrCompl.get(), addrCompl->sendLength(), true},
        {"ADDRCOMPL whole", UCE_MSGTYPE_ADDRCOMPL, addrCompl.get(), sizeof(cUceAddrCompl), true},
        {"RELEASE", UCE_MSGTYPE_RELEASE, rel.get(), rel->sendLength(), true},
        {"RELEASEACK", UCE_MSGTYPE_RELEASEACK, &ack, cUceReleaseAck::kFixedLength, true},
        {"FACILITY", UCE_MSGTYPE_FACILITY, facility.get(), facility->sendLength(), false},
        {"ADDRCOMPL whole of a traced call", UCE_MSGTYPE_ADDRCOMPL, addrCompl.get(), sizeof(cUceAddrCompl), false},
    };
    for (const Case& c : cases)
    {
        m_ctx.m_bits.m_callTraceOn = c.compact ? 0 : 1;
        ASSERT_FALSE(sipSendUceMsgCompact(&m_ctx, c.type, c.msg, static_cast<int>(c.length))) << c.name;
        m_ctx.m_bits.m_callTraceOn = 0;
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].type, c.type) << c.name;
        ASSERT_EQ(got[0].length, static_cast<int32_t>(c.length)) << c.name;
        if (c.compact)
            EXPECT_LT(got[0].wireLength, 400) << c.name;
        else
            EXPECT_EQ(got[0].wireLength, static_cast<int32_t>(c.length)) << c.name;
        // The header as the send completed it, in the message given too.
        const auto* given = static_cast<const cUceBaseMsg*>(c.msg);
        EXPECT_EQ(given->m_callSide, c.type == UCE_MSGTYPE_SETUP ? UCE_CALL_SIDE_A : UCE_CALL_SIDE_B) << c.name;
        EXPECT_STREQ(given->m_sourceAliasName.aliasName, kOwnName) << c.name;
        EXPECT_EQ(std::memcmp(got[0].bytes.data(), c.msg, c.length), 0) << c.name;
    }
}

// A message built in the thread's block leaves the block clear however its
// handler ended: sent compact (only what the send found is cleared, and
// what lies past its sent length), sent compact before another message, not
// sent at all. A second message of the type at the same time is a cleared
// object of its own.
TEST_F(UceActionTest, BuiltMessagesLeaveTheirBlockClear)
{
    m_ctx.setUaType(UA_CLIENT);
    // Fields all over the message, the tunnelled-data area's end included.
    auto fill = [](auto& m) {
        auto* b = reinterpret_cast<uint8_t*>(&m);
        for (std::size_t at = 100; at < sizeof m; at += 997)
            b[at] = static_cast<uint8_t>(at);
        b[sizeof m - 1] = 0x5A;
    };
    enum eEnd { kSent, kSentThenAnother, kNotSent };
    struct Case
    {
        const char* name;
        eEnd end;
    };
    const Case cases[] = {{"sent", kSent}, {"sent, then another message", kSentThenAnother}, {"not sent", kNotSent}};
    for (const Case& c : cases)
    {
        const void* block = nullptr;
        {
            tSipUceBuiltMsg<cUceSetup> setup;
            block = setup.get();
            fill(*setup);
            setup->m_pduLength = 0;
            {
                tSipUceBuiltMsg<cUceSetup> second;
                EXPECT_NE(second.get(), setup.get()) << c.name;
                const cUceSetup fresh;
                EXPECT_EQ(std::memcmp(second.get(), &fresh, sizeof fresh), 0) << c.name;
                fill(*second);
            }
            if (c.end != kNotSent)
            {
                ASSERT_FALSE(sipSendUceMsgCompact(&m_ctx, UCE_MSGTYPE_SETUP, setup.get(),
                                                  static_cast<int>(setup->sendLength())))
                    << c.name;
            }
            if (c.end == kSentThenAnother)
            {
                cUceReleaseAck ack;
                ASSERT_FALSE(sipSendUceMsgCompact(&m_ctx, UCE_MSGTYPE_RELEASEACK, &ack,
                                                  static_cast<int>(cUceReleaseAck::kFixedLength)))
                    << c.name;
            }
        }
        {
            tSipUceBuiltMsg<cUceSetup> next;
            EXPECT_EQ(next.get(), block) << c.name;
            const cUceSetup fresh;
            EXPECT_EQ(std::memcmp(next.get(), &fresh, sizeof fresh), 0) << c.name;
        }
        drain(2000);
    }
    // The answer goes whole: its send sees all of it.
    {
        tSipUceBuiltMsg<cUceAnswer> answer;
        fill(*answer);
        answer->m_pduLength = 0;
        ASSERT_FALSE(sipSendUceMsgCompact(&m_ctx, UCE_MSGTYPE_ANSWER, answer.get(), sizeof(cUceAnswer)));
    }
    tSipUceBuiltMsg<cUceAnswer> next;
    const cUceAnswer fresh;
    EXPECT_EQ(std::memcmp(next.get(), &fresh, sizeof fresh), 0);
    drain(2000);
}
