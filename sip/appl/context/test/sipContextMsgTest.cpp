// Call-engine messages of a call context, received back by the test process.
#include "UceBaseMsg.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "OpOvl.h"
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "UceSetup.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipQMessageDelete.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "cSdpNegotiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <vector>

namespace vyt::test
{
// The result defaults to failure with an empty body, so a timed-out wait cannot pass for a
// message. Type and body are filled only after a successful receive, and callers check rc or the
// body size before they read the bytes.
struct sReceived
{
    int rc = VytFailure;
    int32_t type = 0;
    std::string body;
};

// The next message for this process, waiting at most timeoutMs.
sReceived receiveFor(int timeoutMs)
{
    sReceived r;
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    // The length field works both ways: it goes in as the capacity of the buffer and holds the
    // length of the received message afterwards, which is why the body below is cut to msg.length
    // and not to the buffer's size.
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    r.rc = VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0);
    if (r.rc == VytSuccess)
    {
        r.type = msg.type;
        // The bytes are copied out because the buffer ends with this function. The body may
        // contain zero bytes, so its length comes from the platform and not from a terminator.
        r.body.assign(buffer.data(), static_cast<size_t>(msg.length));
    }
    return r;
}
}  // namespace vyt::test

namespace
{
// The process registers itself under the logical name that the contexts here use as their engine
// alias, so whatever a context sends to the call engine lands in this process's own queue. That
// queue is shared by the tests of the suite: a message that a test causes must also be received by
// it, or a later test would read it as its own.
class cContextMsgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The environment has to be complete before VytComRegister runs. The logical name "tester"
        // must stay equal to the m_uceAlias set in SetUp, otherwise sent messages would not come
        // back.
        const std::string dir = vyttest::makeTempDirForProcess("sipctx-msg-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "tester", 1);
        VytComRegInfo_t reg{};
        // A failed registration ends the suite's setup at once and prints the platform's error
        // number, since none of the round trips could work without it.
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        // The own alias lives in a process-wide object and one of the tests replaces it, so it is
        // set again before each test. The context itself is a fixture member and new for each
        // test.
        sipCmnControl.setOwnAliasName("uagate_11");
        m_ctx.setCallId("c1@h");
        std::strcpy(m_ctx.m_uceAlias, "tester");
        m_ctx.m_sourceContext.setNull();
        // Source and destination get clearly different bytes, so a header with the two swapped
        // would be noticed. The source name is also a valid C string of one character, 0x05
        // followed by zero bytes, which the overload test uses as its key.
        std::memcpy(m_ctx.m_sourceContext.contextName, "\x05\x00\x00\x00", 4);
        std::memset(m_ctx.m_destContext.contextName, 0xDD, 16);
    }

    // Sends a header-only message of the type and returns the received header.
    cUceBaseMsg sendAndReceive(int32_t type, int32_t presetSide = 77, const sCommonContextId* dest = nullptr,
                               int32_t* platformType = nullptr)
    {
        // The buffer is zero-filled and has the size of a media information message whatever type
        // is sent. Only the header at its front matters to the callers.
        std::vector<char> buf(sizeof(cUceMediaInfo));
        // The preset side shows whether the send wrote the field: the default 77 comes back
        // unchanged if the context left the call side alone.
        reinterpret_cast<cUceBaseMsg*>(buf.data())->m_callSide = presetSide;
        // sipSendUceMsg returns true on failure, so the expected result of a good send is false.
        // The destination is passed on as given; null selects the context's own destination.
        EXPECT_FALSE(m_ctx.sipSendUceMsg(type, buf.data(), static_cast<int>(buf.size()), 0, dest, nullptr));
        const vyt::test::sReceived r = vyt::test::receiveFor(10000);
        EXPECT_EQ(r.rc, VytSuccess);
        cUceBaseMsg hdr;
        // A body shorter than the header is not copied. The header then keeps its constructed
        // values, and the failed receive has already been recorded above.
        if (r.body.size() >= sizeof hdr)
            std::memcpy(static_cast<void*>(&hdr), r.body.data(), sizeof hdr);
        if (platformType != nullptr)
            *platformType = r.type;
        return hdr;
    }

    cSipContext m_ctx;
};

// Reports call type 4 without needing a QSIG record. The facade test further down shows the base
// class giving the same number for a record marked eQsigCallNwCpu.
struct cNwcpuAppl : cSipBaseCallpAppl
{
    int getQsigCallType() const override { return 4; }
};
}  // namespace

TEST_F(cContextMsgTest, HeaderIsCompletedFromTheContext)
{
    // The buffer handed over carries nothing but the preset call side, so the message id, both
    // context names and the source alias checked here were filled in by the send.
    const cUceBaseMsg hdr = sendAndReceive(UCE_MSGTYPE_PROGRESS);
    EXPECT_EQ(hdr.m_messageId, UCE_MSGTYPE_PROGRESS);
    EXPECT_TRUE(hdr.m_sourceContext.sameName(m_ctx.m_sourceContext));
    EXPECT_TRUE(hdr.m_destContext.sameName(m_ctx.m_destContext));
    EXPECT_STREQ(hdr.m_sourceAliasName.aliasName, "uagate_11");
    EXPECT_EQ(hdr.m_traceFlag, 0);

    // a destination given by the caller holds for this message only
    sCommonContextId other{};
    std::memset(other.contextName, 0x11, 16);
    const cUceBaseMsg hdr2 = sendAndReceive(UCE_MSGTYPE_PROGRESS, 0, &other);
    EXPECT_TRUE(hdr2.m_destContext.sameName(other));
    // The first byte still being 0xDD proves that the caller's destination went into the message
    // without replacing the one stored in the context.
    EXPECT_EQ(m_ctx.m_destContext.contextName[0], 0xDD);
}

// The call side depends on the user agent type, the message type and the flip bit. For a client,
// SETUP gives 0 and PROGRESS gives 1, and the flip turns that 1 back into 0. With type 3, which is
// treated as neither server nor client, PROGRESS keeps the preset 77 while SETUP is still set to
// 0.
TEST_F(cContextMsgTest, CallSideBySideTypeAndFlip)
{
    struct sCase
    {
        int32_t uaType;
        int32_t type;
        bool flip;
        int32_t side;
    };
    const sCase cases[] = {
        {UA_SERVER, UCE_MSGTYPE_PROGRESS, false, 0}, {UA_CLIENT, UCE_MSGTYPE_SETUP, false, 0},
        {UA_CLIENT, UCE_MSGTYPE_PROGRESS, false, 1}, {UA_CLIENT, UCE_MSGTYPE_PROGRESS, true, 0},
        {3, UCE_MSGTYPE_PROGRESS, false, 77},        {3, UCE_MSGTYPE_SETUP, false, 0},
    };
    for (const sCase& c : cases)
    {
        m_ctx.m_uaType = c.uaType;
        m_ctx.m_bits.m_3pccFlipSideActive = c.flip ? 1 : 0;
        // The context is reused for all cases, so type and flip bit are written on each pass. The
        // case's values are printed on a mismatch because the table has no names.
        EXPECT_EQ(sendAndReceive(c.type).m_callSide, c.side) << c.uaType << " " << c.type << " " << c.flip;
    }
}

TEST_F(cContextMsgTest, InfoRequestGoesOutsideTheCallUnlessNetworkPickup)
{
    int32_t platformType = 0;
    // Without an application the request leaves with platform type 0x1000065, the same type the
    // session count notification uses, and not with the 0x1000064 of the call's other messages.
    sendAndReceive(UCE_MSGTYPE_INFO_REQUEST, 0, nullptr, &platformType);
    EXPECT_EQ(platformType, 0x1000065);
    cNwcpuAppl appl;
    m_ctx.setSipAppl(&appl);
    // The application type is set together with the application object, so that the context is a
    // QSIG call whose call type reads 4. Only then does the same request travel with the type that
    // PROGRESS has, which the last send confirms for comparison.
    m_ctx.m_applType = SIP_APPL_QSIG;
    sendAndReceive(UCE_MSGTYPE_INFO_REQUEST, 0, nullptr, &platformType);
    EXPECT_EQ(platformType, 0x1000064);
    sendAndReceive(UCE_MSGTYPE_PROGRESS, 0, nullptr, &platformType);
    EXPECT_EQ(platformType, 0x1000064);
}

TEST_F(cContextMsgTest, OwnAliasMustFitItsField)
{
    // 15 characters go whole; 16 (which would be cut) and more are refused
    sipCmnControl.setOwnAliasName("a23456789012345");
    // Fifteen characters plus the terminating zero are the longest alias accepted, and it must
    // come back without loss.
    EXPECT_STREQ(sendAndReceive(UCE_MSGTYPE_PROGRESS).m_sourceAliasName.aliasName, "a23456789012345");
    for (const char* alias : {"a234567890123456", "a2345678901234567"})
    {
        sipCmnControl.setOwnAliasName(alias);
        std::vector<char> buf(sizeof(cUceBaseMsg));
        EXPECT_TRUE(m_ctx.sipSendUceMsg(UCE_MSGTYPE_ADDRCOMPL, buf.data(), static_cast<int>(buf.size()), 0, nullptr,
                                        nullptr));
        // The flag reads as set although the send was refused, so it cannot be taken as proof that
        // the engine received an ADDRCOMPL.
        EXPECT_TRUE(m_ctx.m_bits.m_addrComplSent);
        // A short wait is enough to show that nothing was delivered. The refused message must not
        // reach the queue with a shortened alias.
        EXPECT_EQ(vyt::test::receiveFor(50).rc, VytFailure);
    }
}

TEST_F(cContextMsgTest, MediaInfoRequestIsKeptForOneResend)
{
    // The resend function returns 1 for a refusal and 0 for a message sent. Nothing has been saved
    // yet, so the first attempt is refused.
    EXPECT_EQ(m_ctx.sipReSendUceMsg(UCE_MSGTYPE_MEDIAINFO), 1);
    std::vector<char> buf(sizeof(cUceMediaInfo));
    // The action is what makes this message a request, and after sending it the context is
    // expected to hold a saved copy for the resend.
    reinterpret_cast<cUceMediaInfo*>(buf.data())->m_action = eActionRequest;
    ASSERT_FALSE(m_ctx.sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, buf.data(), static_cast<int>(buf.size()), 0, nullptr,
                                     nullptr));
    // The first copy is taken from the queue before the resend; otherwise the receive below could
    // return the original and prove nothing.
    ASSERT_EQ(vyt::test::receiveFor(10000).rc, VytSuccess);
    ASSERT_NE(m_ctx.m_savedUceMsg, nullptr);
    EXPECT_EQ(m_ctx.sipReSendUceMsg(UCE_MSGTYPE_MEDIAINFO), 0);
    const vyt::test::sReceived again = vyt::test::receiveFor(10000);
    ASSERT_EQ(again.rc, VytSuccess);
    EXPECT_EQ(again.body.size(), buf.size());
    // The resend uses up the saved message and clears the resend mark, so a second attempt would
    // again find nothing to send.
    EXPECT_EQ(m_ctx.m_savedUceMsg, nullptr);
    EXPECT_EQ(m_ctx.m_resendUceMsg, 0);
    EXPECT_EQ(m_ctx.sipReSendUceMsg(UCE_MSGTYPE_PROGRESS), 1);
}

namespace
{
// The trace observer is a plain function pointer without a user argument, so the lines it collects
// have to live at file level. Each test that uses them clears them first.
std::vector<std::pair<int, std::string>> gResendLines;
void keepResendLine(int facility, const char* text)
{
    // The text is copied into a string, as the pointer is only known to be valid during the
    // callback.
    gResendLines.emplace_back(facility, text);
}
} // namespace

// A resend with no saved media information is refused with an error line
// filed under the result facility, as the audit's results are.
TEST_F(cContextMsgTest, AResendWithoutSavedMediaInfoIsReportedUnderTheResultFacility)
{
    gResendLines.clear();
    OpRttSetCallTraceObserver(keepResendLine);
    // Observer and error mask must both be in place before the call, and both are undone right
    // after it, because they are process-wide and would otherwise affect the tests that follow.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    EXPECT_EQ(m_ctx.sipReSendUceMsg(UCE_MSGTYPE_MEDIAINFO), 1);
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
    // Only part of the line is compared, beginning at the closing bracket, so whatever the trace
    // puts in front of it does not matter.
    const auto line = std::find_if(gResendLines.begin(), gResendLines.end(), [](const auto& l) {
        return l.second.find("] mediaInfo==NULL OR savedMediaInfo==NULL") != std::string::npos;
    });
    ASSERT_NE(line, gResendLines.end());
    EXPECT_EQ(line->first, SIP_TRACE_FACILITY_RESULT);
}

// The response-time overload times only the messages the engine answers at
// once. A called side's ANSWER is followed by the engine's RELEASE only when
// the far end hangs up, a talk time later; a ringing side's ADDRCOMPL by the
// release of a CANCEL. Such a wait is no response time: it must neither
// raise the average nor put the process into overload (where it refuses
// three new calls of four). A SETUP or a RELEASE answered late still does.
namespace
{
// A clock moved by hand, in nanoseconds, so waits of up to 30 seconds cost no real time. It is
// global because the overload code takes a bare function pointer.
std::int64_t g_ovlNowNs = 0;
std::int64_t ovlClock() { return g_ovlNowNs; }
}  // namespace

TEST_F(cContextMsgTest, OnlyMessagesTheEngineAnswersAreTimedForOverload)
{
    struct sCase
    {
        const char* what;
        int32_t sent;
        int32_t back;
        std::int64_t afterMs;
        // Expected response time in microseconds; 0 means that the pair of messages must not be
        // timed at all.
        std::int64_t responseUs;
    };
    const sCase cases[] = {
        {"a SETUP answered late by its SETUPACK", UCE_MSGTYPE_SETUP, UCE_MSGTYPE_SETUPACK, 3000, 3'000'000},
        {"a SETUP refused late by a RELEASE", UCE_MSGTYPE_SETUP, UCE_MSGTYPE_RELEASE, 2500, 2'500'000},
        {"a RELEASE answered late by its RELEASEACK", UCE_MSGTYPE_RELEASE, UCE_MSGTYPE_RELEASEACK, 4000, 4'000'000},
        {"an ANSWER, then the release of a 30 s call", UCE_MSGTYPE_ANSWER, UCE_MSGTYPE_RELEASE, 30000, 0},
        {"an ANSWER, then the release of a 5 s call", UCE_MSGTYPE_ANSWER, UCE_MSGTYPE_RELEASE, 5000, 0},
        {"a ringing, then the release of a CANCEL", UCE_MSGTYPE_ADDRCOMPL, UCE_MSGTYPE_RELEASE, 20000, 0},
        {"a SETUPACK, then the release of the call", UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE, 10000, 0},
        {"a progress, then the far end's answer", UCE_MSGTYPE_PROGRESS, UCE_MSGTYPE_ANSWER, 15000, 0},
        {"a media answer, then the release", UCE_MSGTYPE_MEDIAINFO, UCE_MSGTYPE_RELEASE, 12000, 0},
    };
    g_ovlNowNs = 1'000'000'000;
    OpOvl_set_clock(ovlClock);
    // The end event finds its start by name, so this must be the name the send noted: the
    // context's source name, read as a C string.
    const char* name = reinterpret_cast<const char*>(m_ctx.m_sourceContext.contextName);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting afresh for each case keeps the response time and overload state of one case out
        // of the next.
        OpOvl_initialize("uagate11", 4);
        sendAndReceive(c.sent);
        // Milliseconds become nanoseconds here. For the first case 3000 ms advance the clock by
        // 3,000,000,000 ns, which the overload code reports as 3,000,000 us.
        g_ovlNowNs += c.afterMs * 1'000'000;
        // What the intake of the engine's message does (under the name the
        // engine addresses the context by).
        OpOvl_note_end_event(c.back, name);
        EXPECT_EQ(OpOvl_get_response_time_us(), c.responseUs);
        // The cases place the limit at two seconds: the SETUP refused after 2,500,000 us must
        // bring overload, while an untimed wait reports 0 and must not, even after 30 seconds.
        EXPECT_EQ(OpOvl_get_ovl_state() > 0, c.responseUs > 2'000'000);
    }
    // The clock and the overload state belong to the process. The test clock is taken out first
    // and the state is then initialised again, so no overload remains for later tests.
    OpOvl_set_clock(nullptr);
    OpOvl_initialize("uagate11", 4);
}

TEST_F(cContextMsgTest, SendFailureIsReported)
{
    // No process is registered under this name, so the platform cannot deliver the message and the
    // send has to return true.
    std::strcpy(m_ctx.m_uceAlias, "nobody");
    std::vector<char> buf(sizeof(cUceBaseMsg));
    EXPECT_TRUE(
        m_ctx.sipSendUceMsg(UCE_MSGTYPE_PROGRESS, buf.data(), static_cast<int>(buf.size()), 0, nullptr, nullptr));
}

TEST_F(cContextMsgTest, SessionCountNotification)
{
    EXPECT_EQ(sipSendAcarNotifyMsg(0, "tester", 4711), 0);
    const vyt::test::sReceived r = vyt::test::receiveFor(10000);
    ASSERT_EQ(r.rc, VytSuccess);
    EXPECT_EQ(r.type, 0x1000065);
    ASSERT_EQ(r.body.size(), 9096u);
    int32_t words[5];
    // The body is a plain byte string, so the five words at offset 72 are copied out instead of
    // being read through a cast pointer. The last of them is the 4711 given in the call.
    std::memcpy(words, r.body.data() + 72, sizeof words);
    EXPECT_EQ(words[0], 126);
    EXPECT_EQ(words[1], 25);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 3);
    EXPECT_EQ(words[4], 4711);
    // An unreachable receiver gives 1, where the delivered notification above gave 0.
    EXPECT_EQ(sipSendAcarNotifyMsg(2, "nobody", 1), 1);
}

// The queue holds five media messages. An accepted message belongs to the context, which frees it
// in deleteQMediaPtrList; a refused one stays with the caller, who must free it.
TEST(SipContextQueue, SixthMediaMessageIsRefused)
{
    cSipContext c;
    std::vector<VytComMsg_t*> kept;
    for (int i = 0; i < 6; ++i)
    {
        // The structure comes from new and its data from malloc, and whoever ends up owning the
        // message has to release each part in the matching way, as done below for the refused one.
        auto* m = new VytComMsg_t{11, 16, 4, std::malloc(4)};
        if (c.setQMediaPtr(m))
            continue;
        kept.push_back(m);  // refused: still the caller's
    }
    EXPECT_EQ(c.queuedMediaCount(), 5);
    ASSERT_EQ(kept.size(), 1u);
    std::free(kept[0]->data);
    delete kept[0];
    // A null pointer is refused as well and does not count as a queued message.
    EXPECT_FALSE(c.setQMediaPtr(nullptr));
    c.deleteQMediaPtrList();
    EXPECT_EQ(c.queuedMediaCount(), 0);
    c.deleteQMediaPtrList();  // traced, nothing else
}

namespace
{
// Records the events its context raises on it.
struct cRecordingAppl : cSipBaseCallpAppl
{
    // The event id decides how the untyped data is read. The three ids in the condition carry a
    // request with a method and a reason; anything else is read as a response with a method and a
    // status. A new event that carries a request must be added to the condition, or its data would
    // be cast to the wrong type.
    int process_event(cSipEvent& event) override
    {
        m_event = event.m_eventId;
        if (event.m_eventId == cSipEvent::eSendRequest || event.m_eventId == UCE_APPL_RELEASE ||
            event.m_eventId == UCE_APPL_RELEASE_CANCEL)
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
            m_method = req->m_method;
            m_reason = req->m_reasonCause;
        }
        else
        {
            const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
            m_method = resp->m_method;
            m_status = resp->m_statusCode;
        }
        // Zero reports the event as handled. Nothing is sent, so the tests see exactly what the
        // context asked of its application.
        return 0;
    }
    // Stays 0 if no event is raised, which is the value the tables use for that. A later event
    // overwrites an earlier one.
    int32_t m_event = 0;
    std::string m_method;
    int m_status = 0;
    int m_reason = 0;
};
}  // namespace

// A release always informs the engine, but what happens on the SIP side depends on state, side,
// application type and causes: nothing before the INVITE, a CANCEL while the client is still
// calling, an error response from an unanswered server, a BYE once the call is answered. Release
// cause 45 on the completed client call raises nothing, while cause 84 in the same state still
// raises a BYE.
TEST_F(cContextMsgTest, ReleaseEndsTheSipSideByStateAndSide)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        int32_t applType;
        // The response code reaches the SIP side only for an unanswered server call. There 487 is
        // sent as it is, while 488 goes out as 500.
        int respcode;
        int relcause;
        // Whether this becomes the reason of the BYE depends on the state too: 400 with release
        // cause 16 is dropped in eSuccess but kept in eCompleted, and 500 with cause 45 is kept in
        // eSuccess.
        int reasonCause;
        int32_t event;       // 0: nothing raised
        const char* method;
        int status;
        int reason;
        int32_t endState;
        int32_t lastSipEvent;  // -1: not checked
    };
    const int32_t REQ = cSipEvent::eSendRequest;
    const sCase cases[] = {
        {"client before INVITE", eInitial, UA_CLIENT, SIP_APPL_BASIC_CALL, 16, 16, 0, 0, "", 0, 0, eTerminating, 147},
        {"client calling", eCalling, UA_CLIENT, SIP_APPL_BASIC_CALL, 16, 16, 0, REQ, "CANCEL", 0, 0, eTerminating, -1},
        // A keyset line call's devices still ringing are cancelled by the
        // line call itself.
        {"client keyset", eProceeding, UA_CLIENT, SIP_APPL_KEYSET_LINE, 16, 16, 0, UCE_APPL_RELEASE_CANCEL, "CANCEL", 0,
         0, eTerminating, -1},
        {"client keyset cancelling", eProceeding, UA_CLIENT, SIP_APPL_KEYSET_LINE, 16, 16, 0, 0, "", 0, 0, eTerminating,
         -1},
        {"server 487", eProceeding, UA_SERVER, SIP_APPL_BASIC_CALL, 487, 16, 0, cSipEvent::eSend5XX, "INVITE", 487, 0,
         eTerminating, -1},
        {"server 488", eCallProceeding, UA_SERVER, SIP_APPL_BASIC_CALL, 488, 16, 0, cSipEvent::eSend5XX, "INVITE", 500,
         0, eTerminating, -1},
        {"success BYE no reason", eSuccess, UA_SERVER, SIP_APPL_BASIC_CALL, 16, 16, 400, REQ, "BYE", 0, 0, eTerminating,
         -1},
        {"success BYE 500", eSuccess, UA_SERVER, SIP_APPL_BASIC_CALL, 16, 45, 500, REQ, "BYE", 0, 500, eTerminating, -1},
        {"completed BYE 400", eCompleted, UA_SERVER, SIP_APPL_BASIC_CALL, 16, 16, 400, REQ, "BYE", 0, 400, eTerminating,
         68},
        {"session timer", eCompleted, UA_CLIENT, SIP_APPL_BASIC_CALL, 16, 45, 500, 0, "", 0, 0, eTerminating, 155},
        {"emergency timer", eCompleted, UA_CLIENT, SIP_APPL_BASIC_CALL, 16, 84, 500, REQ, "BYE", 0, 500, eTerminating,
         68},
        {"already terminated", eTerminated, UA_CLIENT, SIP_APPL_BASIC_CALL, 16, 45, 0, 0, "", 0, 0, eTerminated, 155},
    };
    for (const sCase& c : cases)
    {
        cSipContext ctx;
        ctx.setCallId("rel@h");
        std::strcpy(ctx.m_uceAlias, "tester");
        cRecordingAppl appl;
        // The row is recognised by its name, because the table has no column for the application's
        // call state. Renaming that row means changing this comparison too, or the case would run
        // like the plain keyset one and expect the wrong result.
        if (std::strcmp(c.name, "client keyset cancelling") == 0)
            appl.setCallState(APPL_CALL_CANCELING);
        ctx.setSipAppl(&appl);
        ctx.m_state = c.state;
        ctx.m_uaType = c.side;
        ctx.m_applType = c.applType;
        EXPECT_EQ(ctx.sipReleaseCall(nullptr, c.respcode, 0, c.relcause, c.reasonCause, "why"), 0) << c.name;
        const vyt::test::sReceived r = vyt::test::receiveFor(10000);
        // A fatal check, since the body is read as a header right below and would be empty after a
        // failed receive.
        ASSERT_EQ(r.rc, VytSuccess) << c.name;
        EXPECT_EQ(reinterpret_cast<const cUceBaseMsg*>(r.body.data())->m_messageId, UCE_MSGTYPE_RELEASE) << c.name;
        EXPECT_EQ(appl.m_event, c.event) << c.name;
        EXPECT_EQ(appl.m_method, c.method) << c.name;
        EXPECT_EQ(appl.m_status, c.status) << c.name;
        EXPECT_EQ(appl.m_reason, c.reason) << c.name;
        EXPECT_EQ(ctx.m_state, c.endState) << c.name;
        if (c.lastSipEvent >= 0)
        {
            EXPECT_EQ(ctx.m_lastSipEvent, c.lastSipEvent) << c.name;
        }
        // The application was created after the context and is therefore destroyed before it.
        // Detaching it here keeps the context from holding a pointer to a dead object while it is
        // destroyed itself.
        ctx.setSipAppl(nullptr);
    }
}

namespace
{
// A QSIG call's application with its QSIG record.
struct cQsigRecordingAppl : cRecordingAppl
{
    cSipQsigAppl* getQsigAppl() const override { return m_qsig; }
    cSipQsigAppl* m_qsig = nullptr;
};
}  // namespace

// With a QSIG record, the release runs through the QSIG application for an own connection past
// CALLING, an unanswered incoming call and an established call. It then raises INFO and leaves the
// context's state alone. In the remaining cases no event is raised and the context goes to
// eTerminating.
TEST_F(cContextMsgTest, QsigCallIsReleasedThroughItsQsigApplication)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        bool hasQsig;
        bool ownInvite;
        int32_t qsigState;
        int pendingCause;  // a release already marked with this cause; 0 none
        int relcause;
        bool qsigRelease;  // the QSIG release ran (INFO raised, state kept)
        int cause;         // the marked release's cause afterwards; 0 none
    };
    const int32_t ACTIVE = cSipQsigAppl::eQsigActive;
    const int32_t CALLING = cSipQsigAppl::eQsigCalling;
    const sCase cases[] = {
        {"own connection past CALLING", eProceeding, UA_CLIENT, true, true, ACTIVE, 0, 16, true, 16},
        {"own connection still CALLING", eProceeding, UA_CLIENT, true, true, CALLING, 0, 16, false, 0},
        {"connection for a SETUP", eProceeding, UA_CLIENT, true, false, ACTIVE, 0, 16, false, 0},
        {"client without QSIG record", eProceeding, UA_CLIENT, false, true, ACTIVE, 0, 16, false, 0},
        {"unanswered incoming call", eCallProceeding, UA_SERVER, true, false, CALLING, 0, 31, true, 31},
        {"unanswered incoming without QSIG record", eCallProceeding, UA_SERVER, false, false, 0, 0, 31, false, 0},
        {"established, session timer", eCompleted, UA_CLIENT, true, false, ACTIVE, 0, 45, true, 45},
        {"release already pending keeps its cause", eCompleted, UA_SERVER, true, false, ACTIVE, 102, 16, true, 102},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl qsig;
        qsig.initQsigCall();
        qsig.m_ownInvite = c.ownInvite;
        qsig.m_qsigState = c.qsigState;
        // The release is marked through the facade before the context is asked to release. In the
        // last case cause 102 is marked here, the context then releases with cause 16, and 102
        // must still be read at the end.
        if (c.pendingCause != 0)
        {
            ASSERT_TRUE(cSipQsigFacade(qsig).sendRelease(static_cast<uint8_t>(c.pendingCause), 0, nullptr, 0));
        }
        cQsigRecordingAppl appl;
        appl.m_qsig = c.hasQsig ? &qsig : nullptr;
        cSipContext ctx;
        ctx.setCallId("rel-qsig@h");
        std::strcpy(ctx.m_uceAlias, "tester");
        ctx.setSipAppl(&appl);
        ctx.m_state = c.state;
        ctx.m_uaType = c.side;
        ctx.m_applType = SIP_APPL_QSIG;
        EXPECT_EQ(ctx.sipReleaseCall(nullptr, 16, 0, c.relcause, 0, ""), 0);
        const vyt::test::sReceived r = vyt::test::receiveFor(10000);
        ASSERT_EQ(r.rc, VytSuccess);
        EXPECT_EQ(reinterpret_cast<const cUceBaseMsg*>(r.body.data())->m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(appl.m_event, c.qsigRelease ? UCE_APPL_RELEASE : 0);
        EXPECT_EQ(appl.m_method, c.qsigRelease ? "INFO" : "");
        // The state tells the two paths apart: a QSIG release still has its exchange ahead and
        // keeps the state, while the direct path moves on to eTerminating.
        EXPECT_EQ(ctx.m_state, c.qsigRelease ? c.state : eTerminating);
        uint8_t cause = 0;
        // Starts at a value other than the expected 0, so the check below notices a getRelease
        // that leaves the qualifier unwritten.
        uint8_t qualifier = 0xff;
        EXPECT_EQ(cSipQsigFacade(qsig).getRelease(cause, qualifier), c.cause != 0);
        if (c.cause != 0)
        {
            EXPECT_EQ(cause, c.cause);
            EXPECT_EQ(qualifier, 0);
        }
        // The context is local to this pass, so its timer is cancelled before the context goes out
        // of scope.
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
}

TEST(SipQsigFacade, ReleaseIsMarkedOnceWithBoundedData)
{
    cSipQsigAppl qsig;
    qsig.initQsigCall();
    EXPECT_EQ(qsig.m_callType, cSipQsigAppl::eQsigCallBearer);
    cSipQsigFacade facade(qsig);
    EXPECT_FALSE(facade.hasRelease());
    // One byte more than the record can hold. Such data is refused as a whole rather than cut, and
    // the same goes for a length without data and for a negative length.
    const std::vector<uint8_t> tooLong(sQsigFacadeData::RELEASE_DATA_MAX + 1, 0x5a);
    EXPECT_FALSE(facade.sendRelease(16, 0, tooLong.data(), static_cast<int>(tooLong.size())));
    EXPECT_FALSE(facade.sendRelease(16, 0, nullptr, 3));
    EXPECT_FALSE(facade.sendRelease(16, 0, nullptr, -1));
    // None of the refusals may leave the release half marked, so a valid one must still be
    // possible afterwards.
    EXPECT_FALSE(facade.hasRelease());
    const std::vector<uint8_t> full(sQsigFacadeData::RELEASE_DATA_MAX, 0x33);
    EXPECT_TRUE(facade.sendRelease(41, 2, full.data(), static_cast<int>(full.size())));
    EXPECT_TRUE(facade.hasRelease());
    EXPECT_EQ(qsig.m_facadeData.m_releaseDataLength, sQsigFacadeData::RELEASE_DATA_MAX);
    // The last byte of the full-length data is checked to show that the limit itself is still
    // usable.
    EXPECT_EQ(qsig.m_facadeData.m_releaseData[sQsigFacadeData::RELEASE_DATA_MAX - 1], 0x33);
    // a second release leaves the first as it is
    EXPECT_TRUE(facade.sendRelease(16, 0, nullptr, 0));
    uint8_t cause = 0;
    uint8_t qualifier = 0;
    ASSERT_TRUE(facade.getRelease(cause, qualifier));
    EXPECT_EQ(cause, 41);
    EXPECT_EQ(qualifier, 2);

    // the call type of the call's application is read from its QSIG record
    struct cQsigOnly : cSipBaseCallpAppl
    {
        cSipQsigAppl* getQsigAppl() const override { return m_qsig; }
        cSipQsigAppl* m_qsig = nullptr;
    } appl;
    // Without a record the call type is -1, so callers can tell a missing record from a real type.
    EXPECT_EQ(appl.getQsigCallType(), -1);
    appl.m_qsig = &qsig;
    qsig.m_callType = cSipQsigAppl::eQsigCallNwCpu;
    EXPECT_EQ(appl.getQsigCallType(), 4);
}

// The SIP side must end even if the engine cannot be told, otherwise the far end would stay
// connected. The reverse holds as well: without an application the release reports 1, but the
// engine still gets its message.
TEST_F(cContextMsgTest, ReleaseThatCannotBeSentStillEndsTheSipSide)
{
    cSipContext ctx;
    std::strcpy(ctx.m_uceAlias, "nobody");
    cRecordingAppl appl;
    ctx.setSipAppl(&appl);
    ctx.m_state = eCompleted;
    ctx.m_uaType = UA_CLIENT;
    ctx.m_applType = SIP_APPL_BASIC_CALL;
    EXPECT_EQ(ctx.sipReleaseCall(nullptr, 16, 0, 16, 0, ""), 0);
    EXPECT_EQ(appl.m_method, "BYE");
    EXPECT_EQ(ctx.m_state, eTerminating);
    ctx.setSipAppl(nullptr);

    // without an application where one is needed
    cSipContext orphan;
    std::strcpy(orphan.m_uceAlias, "tester");
    orphan.m_state = eCompleted;
    orphan.m_applType = SIP_APPL_BASIC_CALL;
    EXPECT_EQ(orphan.sipReleaseCall(nullptr, 16, 0, 16, 0, ""), 1);
    // Receiving this RELEASE proves it was sent and also removes it from the queue, where the next
    // test would otherwise find it.
    EXPECT_EQ(vyt::test::receiveFor(10000).rc, VytSuccess);
}

// The precedence reason is given only with the feature on, an ASAC policy set and a fitting
// response code. Response 7 yields reason 7 with reroute indication 8 and the reservation id,
// responses 6 and 1 yield reason 66, and response 3 yields none. In these cases the reservation is
// given back exactly where isRmRejected is 0.
TEST_F(cContextMsgTest, ReleaseCarriesThePrecedenceReasonAndGivesTheReservationBack)
{
    struct sCase
    {
        const char* name;
        bool mlpp;
        uint8_t asac;
        int rmResponse;
        int isRmRejected;
        int32_t reason;       // the RELEASE's release reason
        int32_t rerouteInd;
        bool preemptingId;    // the reservation id travels
        bool releaseAsked;    // a release request went to the bandwidth manager
    };
    const int32_t NONE = UCE_RELEASE_REASON_NONE;
    const sCase cases[] = {
        {"network preemption", true, 1, 7, 4, 7, 8, true, false},
        {"pre-empted", true, 1, 6, 2, 66, 0, false, false},
        {"rejected", true, 1, 1, 1, 66, 0, false, false},
        {"precedence off", false, 1, 7, 4, NONE, 0, false, false},
        {"no ASAC policy", true, 0, 7, 4, NONE, 0, false, false},
        {"other response code", true, 1, 3, 0, NONE, 0, false, true},
        {"plain release gives the reservation back", false, 0, 0, 0, NONE, 0, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The feature switch is process-wide. It is set on each pass and turned off after the
        // loop, so later tests run without precedence.
        sipCmnControl.m_mllpFeature = c.mlpp;
        cSipContext ctx;
        ctx.setCallId("rel-rm@h");
        std::strcpy(ctx.m_uceAlias, "tester");
        cRecordingAppl appl;
        ctx.setSipAppl(&appl);
        ctx.m_state = eCompleted;
        ctx.m_uaType = UA_SERVER;
        ctx.m_applType = SIP_APPL_BASIC_CALL;
        ctx.m_rPriority.m_asacPolicy = c.asac;
        ctx.m_rmReservationId.m_word[0] = 0x1234;
        // The same number is stored as the reservation and, in encoded form, as the id of the
        // pre-empting reservation. This lets the test follow both: one must be cleared or kept,
        // the other must travel or not.
        cSipRPriority::encodePreemptingId(0x1234, ctx.m_rmPreemptingId);
        EXPECT_EQ(ctx.sipReleaseCall(nullptr, 16, c.isRmRejected, 16, 0, "", c.rmResponse), 0);
        const vyt::test::sReceived r = vyt::test::receiveFor(10000);
        ASSERT_EQ(r.rc, VytSuccess);
        cUceRelease rel(false);
        // The length is checked before the fixed part is copied, because a shorter body would be
        // read past its end.
        ASSERT_GE(r.body.size(), static_cast<std::size_t>(cUceRelease::kFixedLength));
        uceCopyIn(rel, r.body.data(), cUceRelease::kFixedLength);
        EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(rel.m_internalReleaseReason, c.reason);
        EXPECT_EQ(rel.m_sipReRouteInd, c.rerouteInd);
        // The reservation that pre-empted, as the pre-emption stored it.
        EXPECT_EQ(cSipRPriority::decodePreemptingId(rel.m_irmPreemptingId), c.preemptingId ? 0x1234 : 0);
        // Optional fields are announced by bits in two parameter masks. Bit and field have to
        // agree, since a receiver looks at the bit to learn whether the field counts.
        EXPECT_EQ((rel.m_existingMsgParameters & UCE_MSGPARAM_IRM_PREEMPTING_ID) != 0, c.preemptingId);
        EXPECT_EQ((rel.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_SIP_REROUTE) != 0, c.rerouteInd != 0);
        // No bandwidth manager runs here to take the release: a release
        // asked for drops the call's bandwidth data, nothing waits for it.
        EXPECT_EQ(ctx.m_rmReservationId.m_word[0], c.releaseAsked ? 0u : 0x1234u);
        EXPECT_FALSE(ctx.isRmResourceRelRequestSent());
        EXPECT_EQ(appl.m_method, "BYE");
        ctx.sipVytTmCancelTimer(true);
        ctx.setSipAppl(nullptr);
    }
    sipCmnControl.m_mllpFeature = false;
}

// An error response normally ends the context, but a 486 to a REFER only refuses that request and
// leaves the call alone, while a 503 to a REFER ends it. The status class selects the event, so
// 481 is raised as eSend4XX and 503 as eSend5XX.
TEST_F(cContextMsgTest, ErrorResponseThroughTheApplication)
{
    struct sCase
    {
        int status;
        const char* method;
        int32_t event;
        bool ends;
    };
    const sCase cases[] = {{481, "INVITE", cSipEvent::eSend4XX, true},
                           {486, "REFER", cSipEvent::eSend4XX, false},
                           {503, "REFER", cSipEvent::eSend5XX, true},
                           {180, "INVITE", cSipEvent::eSend1XX, true}};
    for (const sCase& c : cases)
    {
        cSipContext ctx;
        cRecordingAppl appl;
        ctx.setSipAppl(&appl);
        // The start state differs from eTerminated, so the state check below really shows what the
        // call did.
        ctx.m_state = eCompleted;
        EXPECT_EQ(ctx.sipbuildAndSendErrMsg(c.status, c.method, nullptr, 399), 0);
        EXPECT_EQ(appl.m_event, c.event) << c.status;
        EXPECT_EQ(appl.m_status, c.status);
        EXPECT_EQ(ctx.m_state == eTerminated, c.ends) << c.status << c.method;
        ctx.setSipAppl(nullptr);
    }
    // With no application to carry the response the call returns 1 and must not touch the state.
    cSipContext none;
    EXPECT_EQ(none.sipbuildAndSendErrMsg(486, "INVITE", nullptr, 399), 1);
    EXPECT_EQ(none.m_state, eInitial);
}

TEST_F(cContextMsgTest, StatelessAnswerGoesWholeOrNotAtAll)
{
    // Stateless answers go out through the transport process of this index. Giving it the test's
    // own name brings the answer back here.
    sipCmnControl.setTtudAlias(0, "tester");
    const std::string head = "OPTIONS sip:2000@10.0.0.9 SIP/2.0\r\nFrom: <sip:1@h>;tag=1\r\nTo: <sip:2@h>\r\n"
                             "Call-ID: s1\r\nCSeq: 1 OPTIONS\r\n";
    struct sCase
    {
        std::size_t viaLen;
        bool sent;
    };
    for (const sCase c : {sCase{100, true}, sCase{33000, false}})
    {
        // A SIP response repeats the Via of its request, so the length of this header decides how
        // long the answer becomes. With 100 characters it fits; with 33000 it does not and nothing
        // may be sent.
        const std::string text = head + "Via: SIP/2.0/UDP " + std::string(c.viaLen, 'v') + "\r\n\r\n";
        sip_msg_struct_t rec(text.c_str(), text.size(), 0, false);
        rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
        rec.m_remoteAddr.m_port = 5060;
        // Zero means that the answer was sent. The result is compared with the expectation so that
        // one line covers both cases.
        EXPECT_EQ(sipSendBadRequestResp("SIP/2.0 404 Not Found", &rec, nullptr, "gone") == 0, c.sent) << c.viaLen;
        const vyt::test::sReceived r = vyt::test::receiveFor(c.sent ? 10000 : 50);
        EXPECT_EQ(r.rc == VytSuccess, c.sent) << c.viaLen;
        if (c.sent)
        {
            EXPECT_NE(r.body.find("SIP/2.0 404 Not Found\r\n"), std::string::npos);
        }
    }
}

namespace
{
// A body comparison starts at the session name, an origin comparison looks
// at the version: a changed description differs in both.
cSdpNegotiator parsedSdp(const char* version, const char* port)
{
    cSdpNegotiator s;
    s.clear();
    const std::string text = std::string("v=0\r\no=- 1 ") + version +
                             " IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio " + port +
                             " RTP/AVP 0\r\n";
    EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
    return s;
}

template <class tMsg>
void putSdp(tMsg& msg, const cSdpNegotiator& sdp)
{
    // The description is copied as raw bytes, so the message's field must be exactly as large as
    // the negotiator. A change to either type stops the build here instead of overwriting
    // neighbouring fields.
    static_assert(sizeof(msg.m_sdpNegotiator) == sizeof(cSdpNegotiator));
    std::memcpy(static_cast<void*>(&msg.m_sdpNegotiator), &sdp, sizeof sdp);
}
}  // namespace

// Decides for a message of the engine whether its description calls for a SIP UPDATE, whether the
// message is used up by the decision, and which MEDIAINFO reply the engine gets at once. The table
// runs through message type, side, call state, permission for UPDATE and the offer/answer state.
TEST_F(cContextMsgTest, UpdateDecisionForEngineDescriptions)
{
    enum eMsgSdp
    {
        NONE,
        SAME,
        CHANGED
    };
    enum eReply
    {
        NO_REPLY,
        ACK_200,
        ACK_UPDATE,
        NACK
    };
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t side;
        int32_t state;
        bool updateAllowed;
        uint32_t oaState;
        eMsgSdp sdp;
        // Whether the message is flagged as carrying a new description. The flag is independent of
        // the content, so an unmarked message with a changed description is tested as well.
        bool newSdp;
        int32_t primType;
        bool result;
        // Expected value of the output argument: true if the decision has dealt with the message
        // itself.
        bool consume;
        eReply reply;
    };
    const int32_t AC = UCE_MSGTYPE_ADDRCOMPL, AN = UCE_MSGTYPE_ANSWER, PR = UCE_MSGTYPE_PROGRESS,
                  MI = UCE_MSGTYPE_MEDIAINFO;
    // An ANSWER with a new description asks for an UPDATE at offer/answer state 0 but not at 1,
    // while an ADDRCOMPL needs state 3. Once the call is in eSuccess neither PROGRESS nor
    // MEDIAINFO asks for one. An unchanged MEDIAINFO is acknowledged and used up on the client
    // side only; on the server side it is passed on.
    const sCase cases[] = {
        {"answer new sdp", AN, UA_SERVER, eProceeding, true, 0, CHANGED, true, 0, true, false, NO_REPLY},
        {"answer while own offer open", AN, UA_SERVER, eProceeding, true, 1, CHANGED, true, 0, false, false, NO_REPLY},
        {"answer same sdp unmarked", AN, UA_SERVER, eProceeding, true, 3, SAME, false, 0, false, false, NO_REPLY},
        {"answer changed sdp unmarked", AN, UA_SERVER, eProceeding, true, 3, CHANGED, false, 0, true, false,
         NO_REPLY},
        {"progress after answer", PR, UA_SERVER, eSuccess, true, 3, CHANGED, true, 0, false, false, NO_REPLY},
        {"addrcompl before exchange", AC, UA_SERVER, eProceeding, true, 0, CHANGED, true, 0, false, false, NO_REPLY},
        {"addrcompl after exchange", AC, UA_SERVER, eProceeding, true, 3, CHANGED, true, 0, true, false, NO_REPLY},
        {"mediainfo asks update", MI, UA_CLIENT, eProceeding, true, 1, CHANGED, false, PRIMTYPE_UPDATEREQUEST, true,
         true, NO_REPLY},
        {"mediainfo same sdp client", MI, UA_CLIENT, eProceeding, true, 3, SAME, false, 0, false, true, ACK_200},
        {"mediainfo same sdp server", MI, UA_SERVER, eProceeding, true, 3, SAME, false, 0, false, false, NO_REPLY},
        {"mediainfo without sdp", MI, UA_CLIENT, eProceeding, true, 0, NONE, false, 0, false, true, NACK},
        {"mediainfo after answer", MI, UA_CLIENT, eSuccess, true, 3, CHANGED, true, 0, false, false, NO_REPLY},
        {"update not allowed new sdp", MI, UA_CLIENT, eProceeding, false, 3, CHANGED, true, 0, false, true, NACK},
        {"update not allowed same sdp", MI, UA_CLIENT, eProceeding, false, 3, SAME, false, 0, false, true, ACK_200},
        {"update not allowed changed", MI, UA_CLIENT, eProceeding, false, 3, CHANGED, false, 0, false, true, NACK},
        {"update not allowed server", MI, UA_SERVER, eProceeding, false, 3, CHANGED, true, 0, false, false, NO_REPLY},
        {"other type", UCE_MSGTYPE_RELEASE, UA_SERVER, eProceeding, true, 0, CHANGED, true, 0, false, false,
         NO_REPLY},
    };
    const cSdpNegotiator stored = parsedSdp("5", "4000");
    const cSdpNegotiator changed = parsedSdp("6", "4002");
    const int32_t savedCompare = sipControl.m_compareSdpBody;
    // Each case runs with both ways of comparing descriptions and must give the same result, as
    // the changed description differs in body and origin.
    for (const int32_t compareBody : {1, 0})
    for (const sCase& c : cases)
    {
        sipControl.m_compareSdpBody = compareBody;
        m_ctx.m_uaType = c.side;
        m_ctx.m_state = c.state;
        m_ctx.m_updateSupported.updateAllowedThisSide = c.updateAllowed ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = c.oaState;
        // Both sides are set back to the stored description on each pass, so nothing kept by an
        // earlier case can influence the comparison.
        m_ctx.sipUpdateUceSideSdp(&stored);
        m_ctx.sipUpdateNetworkSideSdp(&stored);
        // One buffer large enough for whichever message type the case builds at its start.
        std::vector<char> buf(sizeof(cUceMediaInfo) + sizeof(cUceAnswer) + sizeof(cUceProgress) +
                              sizeof(cUceAddrCompl));
        const cSdpNegotiator* sdp = c.sdp == NONE ? nullptr : (c.sdp == SAME ? &stored : &changed);
        cUceBaseMsg* msg = reinterpret_cast<cUceBaseMsg*>(buf.data());
        // Generic because the message types are separate classes that merely share the field and
        // parameter names used here.
        auto fill = [&](auto* m) {
            if (sdp != nullptr)
                putSdp(*m, *sdp);
            if (c.newSdp)
                setParam(*m, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        };
        cUceMediaInfo* info = nullptr;
        if (c.type == MI)
        {
            info = ::new (buf.data()) cUceMediaInfo();
            info->prim_type = c.primType;
            fill(info);
        }
        else if (c.type == AN)
            fill(::new (buf.data()) cUceAnswer());
        else if (c.type == PR)
            fill(::new (buf.data()) cUceProgress());
        else
            fill(::new (buf.data()) cUceAddrCompl());
        // Starts as the opposite of the expected value, so a decision that never writes the
        // argument fails the check.
        bool consume = !c.consume;
        EXPECT_EQ(m_ctx.checkIsUpdateRequired(msg, c.type, consume), c.result) << c.name << " body " << compareBody;
        EXPECT_EQ(consume, c.consume) << c.name;
        if (c.reply == NO_REPLY)
        {
            // The send is synchronous: a reply would already be queued.
            EXPECT_NE(vyt::test::receiveFor(0).rc, VytSuccess) << c.name;
            continue;
        }
        const vyt::test::sReceived r = vyt::test::receiveFor(10000);
        ASSERT_EQ(r.rc, VytSuccess) << c.name;
        // The body may be shorter than the whole structure, so it must at least reach the end of
        // the response code, the last field checked here. The copy below is limited to what
        // arrived.
        ASSERT_GE(r.body.size(), offsetof(cUceMediaInfo, m_sipResponseCode) + 4) << c.name;
        cUceMediaInfo sent(false);
        std::memcpy(static_cast<void*>(&sent), r.body.data(), std::min(r.body.size(), sizeof sent));
        EXPECT_EQ(sent.m_messageId, UCE_MSGTYPE_MEDIAINFO) << c.name;
        EXPECT_EQ(sent.m_action, c.reply == NACK ? eActionNack : eActionAck) << c.name;
        // A refusal tells the engine 488, an acknowledgement carries no response code.
        EXPECT_EQ(sent.m_sipResponseCode, c.reply == NACK ? 488 : 0) << c.name;
        if (c.type == MI && c.newSdp && !c.updateAllowed)
        {
            // The decision also marks the message it was given, not only its reply, so the flag is
            // looked for in the original buffer. The pointer is set because the condition requires
            // a MEDIAINFO.
            EXPECT_NE(info->m_mediaFlags & UCE_MEDIA_FLAG_NEW_SDP_NOT_ALLOWED, 0) << c.name;
        }
    }
    // The compare mode is a process-wide setting and goes back to what it was before the loop.
    sipControl.m_compareSdpBody = savedCompare;
    // Without any description in the context nothing is decided or sent.
    cSipContext bare;
    cUceMediaInfo info;
    // Starts as true to show that the decision clears it even when it has nothing to compare.
    bool consume = true;
    EXPECT_FALSE(bare.checkIsUpdateRequired(reinterpret_cast<cUceBaseMsg*>(&info), UCE_MSGTYPE_MEDIAINFO, consume));
    EXPECT_FALSE(consume);
    EXPECT_NE(vyt::test::receiveFor(0).rc, VytSuccess);
}

// The MEDIAINFO reply the update decision sends itself names no purpose: the
// purpose an earlier engine request left pending is dropped, not passed on.
TEST_F(cContextMsgTest, AReplyOfTheUpdateDecisionDropsThePendingPurpose)
{
    cUceMediaInfo earlier;
    earlier.m_action = eActionAck;
    earlier.m_purpose = ePurposeHold;
    // The message only points at the local structure, which must stay alive during the call below.
    VytComMsg_t engine{0, 0, static_cast<int32_t>(sizeof earlier), &earlier};
    ASSERT_EQ(uceEventMediaModify_req(&m_ctx, &engine), 0);
    // Makes sure that a purpose is really pending; without this the final check for the default
    // would prove nothing.
    ASSERT_EQ(m_ctx.m_mediaModifySaved, ePurposeHold);

    // These settings repeat the unchanged-description case of a client, which is acknowledged by
    // the decision itself. That reply is the one whose purpose is examined.
    m_ctx.m_uaType = UA_CLIENT;
    m_ctx.m_state = eProceeding;
    m_ctx.m_updateSupported.updateAllowedThisSide = 1;
    m_ctx.m_bits.m_offerAnswerState = 3;
    const cSdpNegotiator stored = parsedSdp("5", "4000");
    m_ctx.sipUpdateUceSideSdp(&stored);
    m_ctx.sipUpdateNetworkSideSdp(&stored);
    auto info = std::make_unique<cUceMediaInfo>();
    putSdp(*info, stored);
    bool consume = false;
    EXPECT_FALSE(m_ctx.checkIsUpdateRequired(reinterpret_cast<cUceBaseMsg*>(info.get()), UCE_MSGTYPE_MEDIAINFO,
                                             consume));
    EXPECT_TRUE(consume);
    const vyt::test::sReceived r = vyt::test::receiveFor(10000);
    ASSERT_EQ(r.rc, VytSuccess);
    ASSERT_GE(r.body.size(), offsetof(cUceMediaInfo, m_purpose) + 4);
    cUceMediaInfo sent(false);
    std::memcpy(static_cast<void*>(&sent), r.body.data(), std::min(r.body.size(), sizeof sent));
    EXPECT_EQ(sent.m_action, eActionAck);
    EXPECT_EQ(sent.m_purpose, ePurposeDefault);
    // The saved purpose is reset in the context as well, so a later reply cannot pick it up.
    EXPECT_EQ(m_ctx.m_mediaModifySaved, ePurposeDefault);
}

namespace
{
std::vector<std::string> gDecisionLines;
// The facility is ignored, as only the text and the order of the lines are compared.
void keepDecisionLine(int, const char* text)
{
    gDecisionLines.emplace_back(text);
}
} // namespace

// The decision's lines in their order, and the SIP message an acknowledged
// media change names: the 200 OK of an UPDATE for a media change asked as
// an UPDATE, the INVITE's 200 OK otherwise. A message of a type the
// decision does not check is refused with the refusal line of a gate not
// met.
TEST_F(cContextMsgTest, UpdateDecisionLinesAndTheAcknowledgedMessage)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        bool updateAllowed;
        uint32_t oaState;
        bool sameSdp;
        bool newSdp;
        int32_t primType;
        // Parts of lines that must appear in this order. Other lines may stand between them.
        std::vector<std::string> inOrder;
        bool reply;
    };
    const char* const refused = "checkIsUpdateRequired:  !((isUpdateReq == false) && (sdpRcvd.isSdpPresent())).";
    // The last two rows differ in what was asked for: PRIMTYPE_UPDATEREQUEST is acknowledged with
    // msgId=70 and PRIMTYPE_REINVITEREQUEST with msgId=68. Both also get a reply, which the others
    // do not.
    const sCase cases[] = {
        {"type not checked", UCE_MSGTYPE_RELEASE, true, 0, false, true, 0,
         {"checkIsUpdateRequired: Update Allowed This Side.",
          "checkIsUpdateRequired: The Uce Msg type passed will not be checked for UPDATE support.", refused},
         false},
        {"answer with new sdp", UCE_MSGTYPE_ANSWER, true, 0, false, true, 0,
         {"checkIsUpdateRequired: Answer, Offer/Answer model met, UPDATE supported, new SDP included."}, false},
        {"progress with new sdp", UCE_MSGTYPE_PROGRESS, true, 3, false, true, 0,
         {"checkIsUpdateRequired: Progress, Offer/Answer model met, UPDATE supported, new SDP included."}, false},
        {"media change asked as UPDATE, UPDATE not allowed", UCE_MSGTYPE_MEDIAINFO, false, 3, true, false,
         PRIMTYPE_UPDATEREQUEST,
         {"checkIsUpdateRequired: Update not Allowed This Side.", "checkIsUpdateRequired: isNewSDP equals false.",
          "Send ACK.", "sipFormMediaInfoMsg action=1, msgId=70,"},
         true},
        {"media change asked as re-INVITE, same sdp", UCE_MSGTYPE_MEDIAINFO, true, 3, true, false,
         PRIMTYPE_REINVITEREQUEST,
         {"checkIsUpdateRequired: For MediaInfo, Offer/Answer model met.",
          "checkIsUpdateRequired: SDP not changed and isNewSDP flag in message set to false",
          "sipFormMediaInfoMsg action=1, msgId=68,"},
         true},
    };
    const cSdpNegotiator stored = parsedSdp("5", "4000");
    const cSdpNegotiator changed = parsedSdp("6", "4002");
    OpRttSetCallTraceObserver(keepDecisionLine);
    // Information lines are needed besides errors, because most of the decision's steps are traced
    // as information.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.m_uaType = UA_CLIENT;
        m_ctx.m_state = eProceeding;
        m_ctx.m_updateSupported.updateAllowedThisSide = c.updateAllowed ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = c.oaState;
        m_ctx.sipUpdateUceSideSdp(&stored);
        m_ctx.sipUpdateNetworkSideSdp(&stored);
        std::vector<char> buf(sizeof(cUceMediaInfo) + sizeof(cUceAnswer) + sizeof(cUceProgress));
        const cSdpNegotiator& sdp = c.sameSdp ? stored : changed;
        auto fill = [&](auto* m) {
            putSdp(*m, sdp);
            if (c.newSdp)
                setParam(*m, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        };
        if (c.type == UCE_MSGTYPE_MEDIAINFO)
        {
            auto* info = ::new (buf.data()) cUceMediaInfo();
            info->prim_type = c.primType;
            fill(info);
        }
        else if (c.type == UCE_MSGTYPE_PROGRESS)
            fill(::new (buf.data()) cUceProgress());
        else
            fill(::new (buf.data()) cUceAnswer());
        // Cleared directly before the decision, so lines traced while the context was prepared
        // cannot be taken for its own.
        gDecisionLines.clear();
        bool consume = false;
        m_ctx.checkIsUpdateRequired(reinterpret_cast<cUceBaseMsg*>(buf.data()), c.type, consume);
        std::size_t at = 0;
        for (const std::string& text : c.inOrder)
        {
            // The search begins behind the previous match. If one text is found at index 2, the
            // next is looked for from index 3, so the same line cannot serve twice and a wrong
            // order is noticed.
            const auto line = std::find_if(gDecisionLines.begin() + static_cast<std::ptrdiff_t>(at),
                                           gDecisionLines.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
            if (line == gDecisionLines.end())
            {
                ADD_FAILURE() << "'" << text << "' after the earlier lines";
                // The texts after a missing one are not searched, as their position would have no
                // meaning.
                break;
            }
            at = static_cast<std::size_t>(line - gDecisionLines.begin()) + 1;
        }
        // Besides checking for the reply, this takes it off the queue, so the next case starts
        // with an empty one.
        EXPECT_EQ(vyt::test::receiveFor(c.reply ? 10000 : 0).rc == VytSuccess, c.reply);
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
}

TEST(SipContextEpData, RegisteredAddressOfRecordOfTheSetupsEndpoint)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipctx-aor-") + "/x.db");
    XLA::Endpoint ep;
    ep.m_epId = 31;
    // A recognisable attribute value that must come back through the attrs argument once the
    // endpoint is found.
    ep.m_data.m_attributes = 0x400000;
    ep.m_data.m_accountAuth = 2;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    struct
    {
        const char* name;
        int32_t epId;
        // Tells whether the endpoint itself is found, not whether the call succeeds.
        bool found;
    } const cases[] = {
        {"no endpoint id", 0, false},
        {"endpoint unknown", 32, false},
        {"endpoint without a registered address of record", 31, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = c.epId;
        // The preset values show how far the lookup came. They stay untouched while no endpoint is
        // found; with endpoint 31 the address is emptied, the attributes become 0x400000 and the
        // reply holds the id.
        std::string aor = "old";
        uint32_t attrs = 7;
        XLA::XlaEpInfoReplyMsg reply;
        // Every case fails: the stand-in registers no address of record.
        EXPECT_TRUE(ctx.sipGetRegisteredAoR(setup.get(), aor, attrs, reply));
        EXPECT_EQ(aor, c.found ? "" : "old");
        EXPECT_EQ(attrs, c.found ? 0x400000u : 7u);
        EXPECT_EQ(reply.m_epId, c.found ? 31 : 0);
    }
    cSipContext ctx;
    std::string aor;
    uint32_t attrs = 0;
    XLA::XlaEpInfoReplyMsg reply;
    // A missing SETUP is reported as a failure like a missing endpoint.
    EXPECT_TRUE(ctx.sipGetRegisteredAoR(nullptr, aor, attrs, reply));
    XLA::xlaSetDbPath("");
}

// The end of a call tells the call-completion scan service the session count
// of the endpoint that the translation data knows by the leg's number: a
// client leg's request URI user; a server leg without dialog has none.
TEST(SipContextEpData, TheSessionCountGoesToTheEndpointOfTheLegsNumber)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipctx-acar-") + "/x.db");
    XLA::Endpoint ep;
    ep.m_epId = 41;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("3000", XLA::XLA_ALIAS_KIND_NAME, 41), 0);
    struct
    {
        const char* name;
        int uaType;
        const char* reqUri;
        int32_t ownEpId;
        bool found;
        int32_t epId;
    } const cases[] = {
        {"client leg of a known number", UA_CLIENT, "sip:3000@10.0.0.1", 7, true, 41},
        {"client leg of an unknown number", UA_CLIENT, "sip:3999@10.0.0.1", 7, false, 0},
        {"server leg without dialog", UA_SERVER, "sip:3000@10.0.0.1", 7, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.m_uaType = c.uaType;
        std::snprintf(ctx.m_reqUri, sizeof ctx.m_reqUri, "%s", c.reqUri);
        // The context's own endpoint id is 7 in each case. A result of 41 therefore comes from the
        // number, and a number that is not found must not fall back to 7.
        ctx.setEpId(c.ownEpId);
        // Stays 0 when no endpoint is found, so the expected id of those cases is 0.
        int32_t epId = 0;
        EXPECT_EQ(ctx.sipSessionCountEndpoint(epId), c.found);
        EXPECT_EQ(epId, c.epId);
    }
    XLA::xlaSetDbPath("");
}
