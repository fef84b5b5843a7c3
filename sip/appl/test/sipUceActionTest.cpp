// Actions of the call state table for the engine's SETUPACK, SETUPCONFIRM,
// RELEASE and RELEASEACK, run through the table: what the call application
// is asked to send, what goes back to the engine (received by this process,
// which stands for the engine's alias) and the state that follows.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipStateTable.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The process registers under this name and the context uses it as its engine alias, so whatever
// the actions send to the engine comes back here and can be read with drain().
constexpr const char* kOwnName = "uceactions";

// A call application that records the events raised on it.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    // The strings are copies, so a test can look at them after the action has returned and its
    // record is gone. Fields that the kind of record does not have keep their defaults: a response
    // leaves reasonCause at 0, a request leaves status at 0.
    struct sSeen
    {
        int32_t event = 0;
        std::string method;
        int status = 0;
        std::string headers;
        std::string body;
        int reasonCause = 0;
    };
    int process_event(cSipEvent& e) override
    {
        sSeen s;
        s.event = e.m_eventId;
        // The data pointer carries no type; the event id alone tells which record is behind it.
        // Another event that comes with a request record must be added to this condition, or it
        // would be read as a response.
        if (e.m_eventId == cSipEvent::eSendRequest || e.m_eventId == UCE_APPL_RELEASE ||
            e.m_eventId == UCE_APPL_RELEASE_CANCEL || e.m_eventId == UCE_APPL_MWC_INFO)
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            s.method = req->m_method;
            s.headers = req->m_headerText;
            s.body = req->m_transitBody;
            s.reasonCause = req->m_reasonCause;
        }
        else
        {
            const auto* resp = static_cast<const cSipCtxApplResponse*>(e.m_data);
            s.method = resp->m_method;
            s.status = resp->m_statusCode;
            s.headers = resp->m_extraHeaders;
            s.body = resp->m_transitBody;
        }
        seen.push_back(s);
        return 0;
    }
    std::vector<sSeen> seen;
};

// The bytes are a copy because drain() receives each message into the same buffer.
struct sGot
{
    int32_t type = 0;
    int32_t length = 0;
    std::vector<char> bytes;
};

// The call-engine messages that reached this process within timeoutMs each.
std::vector<sGot> drain(int timeoutMs)
{
    std::vector<sGot> out;
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    // The loop ends at the first receive that fails, normally a time-out. The wait therefore
    // starts again after each message, and a call always lasts at least timeoutMs beyond the last
    // one, even when all that was expected has come.
    for (;;)
    {
        // Built anew on each pass: the length goes in as the room in the buffer and comes out as
        // the size of the message received.
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != VytSuccess)
            return out;
        // Anything shorter than the base message is dropped, since its message id could not be
        // read from received bytes.
        if (msg.length >= static_cast<int32_t>(sizeof(cUceBaseMsg)))
            out.push_back({reinterpret_cast<cUceBaseMsg*>(buffer.data())->m_messageId, msg.length,
                           std::vector<char>(buffer.data(), buffer.data() + msg.length)});
    }
}

// Googletest makes a new fixture object for each test, so context and application start fresh. The
// registration and sipControl are shared by the whole suite, which is why TearDown empties the
// queue and resets the global flag.
class UceActionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The environment is set before VytComRegister is called, as the name is not among its
        // arguments; it is given through VYT_LOGICAL_NAME.
        const std::string dir = vyttest::makeTempDirForProcess("uce-actions-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", kOwnName, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
        sipCmnControl.setOwnAliasName(kOwnName);
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_ctx.setCallId("actions@h");
        m_ctx.m_sourceContext.setNull();
        // Written over the nulled name, so the context has a source name of its own in its first
        // four bytes while the rest stays as setNull left it.
        std::memcpy(m_ctx.m_sourceContext.contextName, "\x03\x00\x00\x00", 4);
        std::strcpy(m_ctx.m_uceAlias, kOwnName);
        m_ctx.setSipAppl(&m_appl);
        // The link goes both ways: the context raises events on the application, and the
        // application knows the call it belongs to.
        m_appl.setCallContext(&m_ctx);
    }
    void TearDown() override
    {
        // Timers go first, while the context still exists, so that none is left running for a
        // destroyed object.
        m_ctx.sipVytTmCancelTimer(true);
        // Members are destroyed in reverse order, m_appl before m_ctx. Without this the context
        // would hold a pointer to a dead application while its own destructor runs.
        m_ctx.setSipAppl(nullptr);
        sipControl.m_sipTransActive = false;
        // Takes messages the test did not read, which would otherwise be the first ones the next
        // test receives.
        drain(0);
    }

    // Runs the table for an engine message in the context's state.
    int run(int32_t event, std::vector<uint8_t>& body)
    {
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        // The row is chosen by the state the context has at this moment, so a test must set the
        // state before it calls run(). The result is that of the action, or 2 when the state has
        // no row for the event.
        return SipStateEngine.exe(m_ctx.getCallState(), event, &m_ctx, &msg);
    }
    template <class tMsg>
    static std::vector<uint8_t> bytesOf(const tMsg& m, uint32_t length)
    {
        // Only the first length bytes are taken, as on the wire: a fixed length leaves out the
        // tunnelled data, sendLength() includes what was added to it.
        const auto* p = reinterpret_cast<const uint8_t*>(&m);
        return std::vector<uint8_t>(p, p + length);
    }
    static std::vector<uint8_t> release(int32_t reason = 16)
    {
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = reason;
        return bytesOf(*rel, cUceRelease::kFixedLength);
    }
    // Comparing the list of types checks number and order of the messages in one step, and a
    // failure prints both lists.
    static std::vector<int32_t> types(const std::vector<sGot>& got)
    {
        std::vector<int32_t> out;
        for (const sGot& g : got)
            out.push_back(g.type);
        return out;
    }

    cSipContext m_ctx;
    cRecordingAppl m_appl;
};
}  // namespace

// The engine's SETUPACK brings its context name and alias. The action must store the name as the
// destination of later messages, send SETUPCONFIRM to the alias and then tell the application,
// while the state stays Proceeding.
TEST_F(UceActionTest, SetupAckBindsTheEngineContextAndConfirms)
{
    m_ctx.setCallState(eProceeding, false);
    auto ack = std::make_unique<cUceSetupAck>();
    // All sixteen bytes are set and none is zero, so the name has no terminator and has to be
    // handled as plain bytes, not as a string.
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

// Sixteen characters fill the alias field completely. The context keeps "0123456789abcde", fifteen
// characters and the terminator, so reading the name cannot run past its end.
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
    // The last engine event still says SETUP: it moves on when the SETUPCONFIRM has gone, not when
    // it is tried.
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_SETUP);
    EXPECT_TRUE(m_appl.seen.empty());
}

// A CANCEL was handled before the engine answered the SETUP. The SETUPCONFIRM must still go first,
// and the RELEASE follows in the same action; the RELEASEACK timer then guards the wait for the
// engine's reply.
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

// One RELEASE has different results depending on state, last SIP message and last engine event. In
// Calling with INVITE handled and event 1 it is acknowledged at once; with TRYING it is not; with
// TRYING and event 15 it is again. In Terminating the reason decides: 2 repeats the RELEASEACK, 16
// raises the event and ends in Terminated.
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
    } const cases[] = {
        {"calling before 100", eCalling, SIP_MSG_INVITE, 1, 16, {UCE_APPL_RELEASE_CANCEL}, {UCE_MSGTYPE_RELEASEACK},
         eTerminating},
        {"calling after 100", eCalling, SIP_MSG_TRYING, 1, 16, {UCE_APPL_RELEASE_CANCEL}, {}, eTerminating},
        {"calling, release taken before", eCalling, SIP_MSG_TRYING, 15, 16, {UCE_APPL_RELEASE_CANCEL},
         {UCE_MSGTYPE_RELEASEACK}, eTerminating},
        {"call proceeding", eCallProceeding, SIP_MSG_RINGING, 3, 16, {UCE_APPL_RELEASE_CANCEL}, {}, eTerminating},
        {"proceeding", eProceeding, SIP_MSG_INVITE, 3, 16, {UCE_APPL_RELEASE}, {}, eProceeding},
        {"completed", eCompleted, SIP_MSG_ACK, 6, 16, {UCE_APPL_RELEASE}, {}, eCompleted},
        {"network re-INVITE", eMediaModify, SIP_MSG_REINVITE, 11, 16,
         {cSipEvent::eSend4XX, cSipEvent::eSendRequest}, {}, eTerminating},
        {"own re-INVITE", eMediaModify, SIP_MSG_ACK, 11, 16, {cSipEvent::eSendRequest}, {}, eMediaModifyTerminating},
        {"terminating, repeated release", eTerminating, SIP_MSG_BYE, 13, 2, {}, {UCE_MSGTYPE_RELEASEACK},
         eTerminating},
        {"terminating, crossing releases", eTerminating, SIP_MSG_BYE, 13, 16, {UCE_APPL_RELEASE_ACK}, {},
         eTerminated},
    };
    for (const auto& c : cases)
    {
        // All rows use the same context and application, so each pass sets every value the action
        // chooses by and forgets the events of the row before.
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        m_ctx.m_handledSipEvent = c.lastReceived;
        m_ctx.m_lastUceEvent = c.lastUce;
        m_ctx.m_lastSipEvent = 0;
        std::vector<uint8_t> body = release(c.reason);
        EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0) << c.name;
        std::vector<int32_t> events;
        for (const auto& s : m_appl.seen)
            events.push_back(s.event);
        EXPECT_EQ(events, c.events) << c.name;
        // When nothing is expected the wait always runs to its end, so it is kept at 200 ms; rows
        // that expect a message allow it two seconds to arrive.
        EXPECT_EQ(types(drain(c.toEngine.empty() ? 200 : 2000)), c.toEngine) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), c.next) << c.name;
        // A context has four timer slots. Timers left from earlier rows would fill them and keep a
        // later row from starting its own.
        m_ctx.sipVytTmCancelTimer(true);
    }
}

// Without the flag, a RELEASE in Completed raises UCE_APPL_RELEASE and leaves the state alone, as
// the table above has it. With the flag the engine gets its acknowledgement directly and the call
// is Terminated.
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

TEST_F(UceActionTest, ReleaseCarriesMaxForwards)
{
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_maxForwards = 70;
    auto rel = std::make_unique<cUceRelease>();
    const int32_t hops = 70;
    rel->m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, rel->m_pduLength);
    // sendLength() is needed here: the fixed length used by release() would cut off the
    // Max-Forwards element just added.
    std::vector<uint8_t> body = bytesOf(*rel, rel->sendLength());
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), 0);
    // One hop is used up on the way through the call: 70 arrives and 69 is kept for the BYE.
    EXPECT_EQ(m_ctx.m_maxForwards, 69);
    // Without tunnelled data the value stays.
    m_ctx.setCallState(eCompleted, false);
    std::vector<uint8_t> plain = release();
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, plain), 0);
    EXPECT_EQ(m_ctx.m_maxForwards, 69);
}

// The last SIP event says that a BYE was received and is still unanswered. The engine's RELEASEACK
// releases the 200 for it, and the body and headers tunnelled by the engine must reach that
// response.
TEST_F(UceActionTest, ReleaseAckAnswersTheHeldByeWithTheEngineData)
{
    sipControl.m_sipTransActive = true;
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = SIP_MSG_BYE;
    auto ack = std::make_unique<cUceReleaseAck>();
    // The tunnel area is initialised before anything is added, and each addData() gets the same
    // m_pduLength, from which sendLength() later knows how much to send.
    ack->m_pduInfo.init(ack->m_pduLength, cUcePduInfo::kControlValue);
    const std::string body = "transit-body";
    ack->m_pduInfo.addData(body.data(), static_cast<uint16_t>(body.size()), cUcePduInfo::PDU_TRANSIT_BODY,
                           ack->m_pduLength);
    // This length counts the terminating NUL, 18 characters and one, as does the 14 of the header
    // line below. The body above is added without one.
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

// The same RELEASEACK in the same state is handled by the last SIP event alone: 155 makes the call
// send a BYE of its own, while 200OK sends nothing and starts the hang-up timer.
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

    // Cleared so that the empty list below proves that the second acknowledgement raised nothing.
    m_appl.seen.clear();
    m_ctx.setCallState(eTerminating, false);
    m_ctx.m_lastSipEvent = SIP_MSG_200OK;
    EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, bytes), 0);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_HUNGUP), 0);
    EXPECT_EQ(m_ctx.getCallState(), eTerminated);
}

// A refusal must leave the call as it was. The 100 bytes are fewer than a RELEASE needs, though
// the message id is right, so the length is what the action refuses.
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
    // Keeps every body alive for the whole test. When the outer vector grows, the inner ones are
    // moved with their buffers, so the addresses given to run() stay valid.
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < 5; ++i)
    {
        auto progress = std::make_unique<cUceProgress>();
        bodies.push_back(bytesOf(*progress, cUceProgress::kFixedLength));
        EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, bodies.back()), 0);
    }
    // Five is the limit for ordinary messages. The ANSWER that follows is refused with 1, while
    // the RELEASE becomes the sixth entry, because losing it would leave the call without its end.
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
    // The descriptor is copied but its data pointer is still that of the front entry, just as when
    // the queue is replayed. The action must see that the message is queued already and not add a
    // seventh entry.
    VytComMsg_t replay = *front;
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &replay), 0);
    EXPECT_EQ(m_ctx.m_reQueueFlag, 1);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 6);
    // The queue is emptied here, before the bodies above go out of scope.
    m_ctx.deleteQMediaPtrList();
}

// Two media messages that must not wait in the queue: a Nack with 491 starts the collision timer
// for a later retry, and a new request is answered straight away with a MEDIAINFO. The action is
// called directly, so the table's choice of row plays no part.
TEST_F(UceActionTest, RefusedMediaChangeIsRetriedNotQueued)
{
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
    // Only the data pointer changes; the length stays right because both messages are of the same
    // type.
    msg.data = request.get();
    EXPECT_EQ(uceEventQMediaMsg(&m_ctx, &msg), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 0);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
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

// The state matters as well as the status: 503 leaves 147 as the last SIP event in Initial but 68
// in Calling. With last engine event 45 a SETUPACK must go before the RELEASE. The reroute
// indication is set in the one row that asks for it.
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
        // Needed before back() below, which has no defined result on an empty list; the comparison
        // above would let the test go on.
        ASSERT_FALSE(got.empty());
        // The RELEASE is the last message in every row, also where a SETUPACK goes before it.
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

// In Proceeding an ANSWER becomes a 200 for the INVITE. The state moves to Success, and both last
// events are updated, since later messages are handled according to them.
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

// With no application to send the 200, the caller would wait for ever for an answer. The action
// returns 1 and sends the engine a RELEASE, and the call must not reach Success.
TEST_F(UceActionTest, AnswerWithoutApplicationReleasesAndSaysSo)
{
    m_ctx.setCallState(eProceeding, false);
    m_ctx.setUaType(UA_SERVER);
    m_ctx.setSipAppl(nullptr);
    auto answer = std::make_unique<cUceAnswer>();
    std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, body), 1);
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_NE(m_ctx.getCallState(), eSuccess);
}

// The type selects the work. Type 84 also depends on whether the other side allows UPDATE: with 1
// the application is asked to send one, with 0 nothing happens and the result is still 0. Only the
// unknown type gives 1, and it too leaves the state unchanged.
TEST_F(UceActionTest, MultiWayCallInformationByType)
{
    struct
    {
        const char* name;
        int32_t type;
        int32_t state;
        uint8_t updateOtherSide;
        int result;
        std::vector<int32_t> events;
        std::string method;
        std::vector<int32_t> toEngine;
        int32_t next;
    } const cases[] = {
        {"transfer allowed", 3, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"transfer done", 23, eCallTransfer, 0, 0, {UCE_APPL_MWC_INFO}, "", {}, eTerminating},
        {"transfer failed elsewhere", 4, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"display update by UPDATE", 84, eCompleted, 1, 0, {UCE_APPL_MWC_INFO}, "UPDATE", {}, eCompleted},
        {"display update, no UPDATE", 84, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"media request unanswered", 6, eCalling, 0, 0, {}, "", {UCE_MSGTYPE_MEDIAINFO}, eCalling},
        // Off a SIP appliance these types leave the call as it is.
        {"reroute type off appliance", 185, eCompleted, 0, 0, {}, "", {}, eCompleted},
        {"unknown type", 9999, eCompleted, 0, 1, {}, "", {}, eCompleted},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        m_ctx.m_updateSupported.updateAllowedOtherSide = c.updateOtherSide;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = c.type;
        std::vector<uint8_t> body = bytesOf(*mwci, cUceMultiWayCallInfo::kFixedLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        // Called directly instead of through run(), so the result is the action's own and does not
        // depend on the table having a row for the state.
        EXPECT_EQ(uceEventMWCInfo(&m_ctx, &msg), c.result) << c.name;
        std::vector<int32_t> events;
        for (const auto& s : m_appl.seen)
            events.push_back(s.event);
        EXPECT_EQ(events, c.events) << c.name;
        // Rows that expect no event have no method to compare, and seen[0] would not exist.
        if (!m_appl.seen.empty())
            EXPECT_EQ(m_appl.seen[0].method, c.method) << c.name;
        EXPECT_EQ(types(drain(c.toEngine.empty() ? 100 : 2000)), c.toEngine) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), c.next) << c.name;
    }
}

// For a far end that is not SIP the backward call indicators decide, and count only when marked as
// present: 2 gives 183, 1 gives 180, absent gives 180. For a SIP far end the event type decides: 2
// gives 181, 7 gives 183.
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
        // Set again for each row, so that every message meets the table in Proceeding. The timers
        // are deliberately not cancelled between rows, as the count after the loop depends on
        // them.
        m_ctx.setCallState(eProceeding, false);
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
    }
    // The SIP far ends armed the timer once; later messages left it alone.
    int slots = 0;
    // All slots are counted because timerSlotOf() gives a single index and would not show a second
    // ANSWER timer.
    for (const tSipTimer& t : m_ctx.m_timers)
        slots += t.m_type == SIP_TIMER_ANSWER ? 1 : 0;
    EXPECT_EQ(slots, 1);
    m_ctx.sipVytTmCancelTimer(true);

    // No ANSWER timer for an emergency call.
    m_ctx.m_bits.m_emergencyCall = 1;
    auto acm = std::make_unique<cUceAddrCompl>();
    // The SIP kind is used because it armed the timer above; with it, the emergency mark is what
    // keeps the timer from starting.
    acm->m_smType = 1;
    std::vector<uint8_t> body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
    EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_ANSWER), 0);
    // This is a global that TearDown does not reset, so it is put back here for the tests that
    // follow.
    sipControl.m_alertTimerMs = 0;
}

// Event types 2, 3 and 4 give 181, 182 and 183, and 7 gives 183 as well. The others tried,
// including 0 and 9, fall back to 180, so an unusual type still sends a ringing response.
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
    // In Success a PROGRESS is ignored.
    m_appl.seen.clear();
    m_ctx.setCallState(eSuccess, false);
    auto progress = std::make_unique<cUceProgress>();
    std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
    // Ignoring still counts as handled: the result is 0, not the 1 of a refusal, and the
    // application hears nothing.
    EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0);
    EXPECT_TRUE(m_appl.seen.empty());
}
