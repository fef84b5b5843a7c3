// The call's timers, their expiries through the call state table and the
// clean-up of a call.
#include "UceMultiWayCallInfo.h"
#include "TtudMessages.h"
#include "RmMsg.h"
#include "RmRequests.h"
#include "UceRelease.h"
#include "XlaContactList.h"
#include "sipConvertCause.h"
#include "sipProxyData.h"
#include "sipQsigFacade.h"
#include "sipInheritedTimers.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipDialogRetrans.h"
#include "sipStateTestFixture.h"
#include "sipTimer.h"
#include "sipTempUriData.h"
#include "sipTimerTxData.h"
#include "sipThreads.h"
#include "sipThreadQueue.h"
#include "sipUtils.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipTrace.h"
#include "sipUceMediaModInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
class cTimerTest : public cSipStateTest
{
protected:
    // The released call's BYE ends (timed out, or answered 200), then the
    // engine acknowledges the release: nothing of the call is left.
    void endReleasedCall(cSipContext* ctx, const std::string& callId, bool byeTimedOut);
};

std::string readOpLog()
{
    std::ifstream in(OpLogFilePath());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The operator log of one test in a directory of its own, removed with it.
struct sOwnOpLog
{
    sOwnOpLog() : m_dir(::testing::TempDir() + "timer-log-" + std::to_string(::getpid()))
    {
        std::filesystem::create_directories(m_dir);
        ::setenv("VYT_LOG_DIR", m_dir.c_str(), 1);
    }
    ~sOwnOpLog()
    {
        ::unsetenv("VYT_LOG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    sOwnOpLog(const sOwnOpLog&) = delete;
    sOwnOpLog& operator=(const sOwnOpLog&) = delete;
    std::string m_dir;
};

int runningTimers(const cSipContext* ctx)
{
    int n = 0;
    for (const tSipTimer& t : ctx->m_timers)
        n += t.m_type != SIP_TIMER_UNDEFINED ? 1 : 0;
    return n;
}
} // namespace

TEST_F(cTimerTest, SlotsHoldFourTimersAndCancelByIdOrAll)
{
    cSipContext* ctx = newCall("slots@t");
    ASSERT_NE(ctx, nullptr);
    for (eSipMsgId id : {SIP_TIMER_RM_RELEASE_RESPONSE, SIP_TIMER_SETUPACK, SIP_TIMER_CPU_CISC_DURATION,
                         SIP_TIMER_RELEASEACK})
        ASSERT_EQ(ctx->sipVytTmCreateTimer(id, 60000), 0) << id;
    tSipTimer before[4];
    std::memcpy(before, ctx->m_timers, sizeof before);
    // A fifth does not run and leaves the four as they were.
    EXPECT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, 60000), 1);
    EXPECT_EQ(std::memcmp(before, ctx->m_timers, sizeof before), 0);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_HUNGUP), -1);

    EXPECT_EQ(ctx->sipVytTmCancelTimer(SIP_TIMER_ANSWER), 1);  // not running
    EXPECT_EQ(runningTimers(ctx), 4);
    EXPECT_EQ(ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPACK), 0);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_SETUPACK), -1);
    EXPECT_EQ(VytTmCheckTimer(&before[1].m_id, nullptr), VytFailure);

    // Cancel-all without "all" keeps the bandwidth and pickup-duration timers.
    ctx->sipVytTmCancelTimer(false);
    EXPECT_EQ(runningTimers(ctx), 2);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_CPU_CISC_DURATION), 2);
    EXPECT_EQ(VytTmCheckTimer(&ctx->m_timers[0].m_id, nullptr), VytSuccess);
    ctx->sipVytTmCancelTimer(true);
    EXPECT_EQ(runningTimers(ctx), 0);
    EXPECT_EQ(VytTmCheckTimer(&before[0].m_id, nullptr), VytFailure);
}

// A context element taken again for a new call frees its slots and cancels
// the timers an earlier call left in them, whatever their ids.
TEST_F(cTimerTest, AContextTakenAgainCancelsTheTimersItsSlotsStillHeld)
{
    cSipContext* ctx = newCall("reinit@t");
    ASSERT_NE(ctx, nullptr);
    for (eSipMsgId id : {SIP_TIMER_SETUPACK, SIP_TIMER_RELEASEACK, SIP_TIMER_HUNGUP, SIP_TIMER_RM_RESERVE_RESPONSE})
        ASSERT_EQ(ctx->sipVytTmCreateTimer(id, 60000), 0) << id;
    tSipTimer before[4];
    std::memcpy(before, ctx->m_timers, sizeof before);
    ctx->init();
    ctx->setCallId("reinit@t");
    EXPECT_EQ(runningTimers(ctx), 0);
    for (const tSipTimer& t : before)
        EXPECT_EQ(VytTmCheckTimer(&t.m_id, nullptr), VytFailure) << t.m_type;
}

TEST_F(cTimerTest, ACallTimerThePlatformRefusesIsReportedAsACallTimerFault)
{
    cSipContext* ctx = newCall("refused@t");
    ASSERT_NE(ctx, nullptr);
    const sOwnOpLog opLog;
    const std::string before = readOpLog();
    // The platform refuses a negative duration.
    EXPECT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, -1), 1);
    EXPECT_EQ(runningTimers(ctx), 0);
    std::string added = readOpLog().substr(before.size());
    EXPECT_NE(added.find("fac=27 sev=3 evt=0x23001E Failed to create timer SIP_TIMER_HUNGUP, error: "),
              std::string::npos)
        << added;

    // The release's supervision of the engine's acknowledgement is a call
    // timer too.
    cSipContext* released = completedCall("relrefused@t");
    ASSERT_NE(released, nullptr);
    const std::size_t sofar = readOpLog().size();
    const int32_t timer = sipControl.m_releaseAckTimerMs;
    sipControl.m_releaseAckTimerMs = -1;
    released->sipReleaseCall(nullptr, 0, 0, 16, 0, "", 0);
    sipControl.m_releaseAckTimerMs = timer;
    EXPECT_EQ(released->timerSlotOf(SIP_TIMER_RELEASEACK), -1);
    added = readOpLog().substr(sofar);
    EXPECT_NE(added.find("fac=27 sev=3 evt=0x23001E Failed to create timer SIP_TIMER_RELEASEACK, error: "),
              std::string::npos)
        << added;
    drain();
}

TEST_F(cTimerTest, ExpiryCarriesTheCallAndTheTimerAndIsTakenOnlyOnce)
{
    cSipContext* ctx = newCall("once@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eTerminating, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, 1000), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(1000, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASEACK);
    int32_t index = -1;
    std::memcpy(&index, note.m_userData + 4, sizeof index);
    EXPECT_EQ(index, ctx->getIndex());

    // The RELEASEACK time-out: Terminated with the hang-up timer running.
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(ctx->getCallState(), eTerminated);
    EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
    // The same expiry again (a late copy) changes nothing.
    tSipTimer before[4];
    std::memcpy(before, ctx->m_timers, sizeof before);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(std::memcmp(before, ctx->m_timers, sizeof before), 0);
    // An expiry naming another context is not taken either.
    VytTmNotifyMsg other = note;
    const int32_t wrong = ctx->getIndex() + 1;
    std::memcpy(other.m_userData + 4, &wrong, sizeof wrong);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &other), 0);
    EXPECT_EQ(std::memcmp(before, ctx->m_timers, sizeof before), 0);

    // The hang-up timer frees the call.
    ASSERT_TRUE(expire(sipControl.m_hungupTimerMs, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_HUNGUP);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("once@t"));
    EXPECT_EQ(m_appl.m_freed, 1);
}

TEST_F(cTimerTest, ReleaseAckTimeoutAfterASendFailureFreesAtOnce)
{
    cSipContext* ctx = newCall("sendfail@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eTerminating, false);
    ctx->m_lastSipEvent = 147;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, 500), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(500, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("sendfail@t"));
}

// The number look-up before routing got no answer: the engine gets the
// release procedure's RELEASE of a 404 from the network side and the call
// ends at once.
TEST_F(cTimerTest, ANumberLookUpWithoutAnswerReleasesTheCallAsNotFound)
{
    cSipContext* ctx = newCall("dlp@t", UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eCalling, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    constexpr auto kNumberLookUp = static_cast<eSipMsgId>(138);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(kNumberLookUp, sipControl.m_uceGenericTimerMs), 0);
    const int notFound = ConvertToIsupCause(ctx, 404, nullptr);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    auto rel = std::make_unique<cUceRelease>(false);
    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
    EXPECT_EQ(rel->m_causeValue, notFound);
    EXPECT_EQ(rel->m_location, 2);
    EXPECT_FALSE(inUse("dlp@t"));
}

// Waits of an outgoing call on the engine that end without its answer: the
// engine's answer (RELEASE from 408 at the network side, CANCEL with cause
// 16, Failure), the engine's media answer to this side's re-INVITE (no
// RELEASE, CANCEL, back to Success), and the mobile client's answer time
// (RELEASE from 408 at location 10 under its supervision, Failure; a call
// the engine had released already is acknowledged and freed).
TEST_F(cTimerTest, EngineSideWaitsOfAnOutgoingCallEndAsFarAsTheCallGot)
{
    struct sCase
    {
        const char* name;
        eSipMsgId timer;
        int32_t state;     // 0: as the engine's SETUP left it (Calling)
        int32_t lastUce;   // 0: as the SETUP left it
        std::vector<int32_t> engine;
        int location;      // of the RELEASE
        bool cancel;
        int32_t finalState;
        bool releaseAckTimer;
        bool freed;
    };
    const int32_t REL = UCE_MSGTYPE_RELEASE;
    const sCase cases[] = {
        {"answer", SIP_TIMER_ANSWER, 0, 0, {REL}, 2, true, eFailure, true, false},
        {"own re-invite", SIP_TIMER_WAITFORMEDIA_CNFR, eMediaModify, UCE_MSGTYPE_MEDIAINFO, {}, 0, true, eSuccess,
         false, false},
        {"mobile client", SIP_TIMER_MOBILE_INVITE, 0, 0, {REL}, 10, false, eFailure, true, false},
        {"mobile client released", SIP_TIMER_MOBILE_INVITE, 0, REL, {UCE_MSGTYPE_RELEASEACK}, 0, false, eTerminated,
         false, true},
    };
    const int timeout = ConvertToIsupCause(nullptr, 408, nullptr);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@enginewait";
        cSipContext* ctx = callingCall(id);
        ASSERT_NE(ctx, nullptr);
        if (c.state != 0)
            ctx->setCallState(c.state, false);
        if (c.lastUce != 0)
            ctx->m_lastUceEvent = c.lastUce;
        constexpr int kMs = 1000;
        // The mobile client's wait is the application's, outside the slots.
        VytTmTimerId mobile{};
        if (c.timer == SIP_TIMER_MOBILE_INVITE)
            ASSERT_FALSE(sipVytTmCreateFastTimer(c.timer, kMs, mobile, ctx, nullptr, true));
        else
            ASSERT_EQ(ctx->sipVytTmCreateTimer(c.timer, kMs), 0);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(kMs, note));
        EXPECT_EQ(timerOf(note), c.timer);
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        const std::vector<sEngineMsg> sent = engineBodiesSoFar();
        std::vector<int32_t> types;
        for (const sEngineMsg& m : sent)
            types.push_back(m.messageId());
        EXPECT_EQ(types, c.engine);
        if (!sent.empty() && sent[0].messageId() == REL)
        {
            auto rel = std::make_unique<cUceRelease>(false);
            std::memcpy(static_cast<void*>(rel.get()), sent[0].body.data(), std::min(sent[0].body.size(), sizeof *rel));
            EXPECT_EQ(rel->m_causeValue, timeout);
            EXPECT_EQ(rel->m_location, c.location);
        }
        const auto cancel = std::find_if(m_appl.m_out.begin(), m_appl.m_out.end(),
                                         [](const sApplOut& o) { return o.method == "CANCEL"; });
        EXPECT_EQ(cancel != m_appl.m_out.end(), c.cancel);
        if (cancel != m_appl.m_out.end())
        {
            EXPECT_EQ(cancel->event, cSipEvent::eSendRequest);
            EXPECT_EQ(cancel->releaseCause, 16);
        }
        EXPECT_EQ(inUse(id), !c.freed);
        if (!c.freed)
        {
            EXPECT_EQ(ctx->getCallState(), c.finalState);
            EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RELEASEACK) >= 0, c.releaseAckTimer);
        }
        m_appl.m_out.clear();
    }
}

// The engine's SETUPCONFIRM of a busy-line leg (a monitoring leg, so
// marked by its SETUP) completes it under the busy-line supervision. When
// that ends the leg is ended and freed, with its trace; a leg whose mark
// went meanwhile is left as it is. Neither side hears of it.
TEST_F(cTimerTest, BusyLineSupervisionEndsOnlyALegStillMarked)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-busyline-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string ended = "INFO: call state  is [" + std::to_string(eCompleted) + "] and CTX Busy Line flag is set";
    for (const bool marked : {true, false})
    {
        SCOPED_TRACE(marked ? "marked" : "mark gone");
        const std::string id = marked ? "busyline@t" : "busyline-gone@t";
        cSipContext* ctx = newCall(id, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCalling, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
        ctx->m_bits.m_ctxBusyLineFlag = 1;
        cUceBaseMsg confirm{};
        confirm.m_messageId = UCE_MSGTYPE_SETUPCONFIRM;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof confirm, &confirm};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUPCONFIRM, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        ASSERT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASE_SILM), 0);
        if (!marked)
            ctx->m_bits.m_ctxBusyLineFlag = 0;
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
        EXPECT_EQ(timerOf(note), SIP_TIMER_RELEASE_SILM);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(written.find(ended) != std::string::npos, marked) << written;
        EXPECT_EQ(inUse(id), !marked);
        if (!marked)
            EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cTimerTest, SetupAckTimeoutOfAnUnansweredInvite)
{
    cSipContext* ctx = proceedingCall("setupack@t");
    ASSERT_NE(ctx, nullptr);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    // The engine gets a RELEASE and the acknowledgement, the caller a 408.
    sEngineMsg m;
    ASSERT_TRUE(receive(m, 10000));
    EXPECT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    ASSERT_TRUE(receive(m, 10000));
    EXPECT_EQ(m.messageId(), UCE_MSGTYPE_RELEASEACK);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eSend4XX);
    EXPECT_EQ(m_appl.m_out[0].statusCode, 408);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(ctx->getCallState(), eTerminated);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
}

// A call whose engine cannot be reached (here: no engine alias, as on a
// context an ended process entered but never set up) still answers its
// caller when the set-up wait ends, and ends; before, the failed RELEASE
// left the caller without a final answer and the call in set-up for good.
TEST_F(cTimerTest, SetupAckTimeoutOfACallTheEngineCannotBeToldOfStillAnswersTheCaller)
{
    cSipContext* ctx = proceedingCall("noengine@t");
    ASSERT_NE(ctx, nullptr);
    ctx->m_uceAlias[0] = '\0';
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
    run(ctx, SIP_TIMEOUT_EVENT, &note);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eSend4XX);
    EXPECT_EQ(m_appl.m_out[0].statusCode, 408);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(ctx->getCallState(), eTerminated);
}

TEST_F(cTimerTest, ExpiriesInTheStableStateOnlyTrace)
{
    cSipContext* ctx = newCall("stable@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eCompleted, false);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, 300), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(300, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_ANSWER), -1);
    EXPECT_TRUE(m_appl.m_out.empty());
}

TEST_F(cTimerTest, CleanUpWaitsForAPendingBandwidthRelease)
{
    cSipContext* ctx = newCall("rm@t");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_rmReleasePending = 1;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_RELEASE_RESPONSE, 60000), 0);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, 60000), 0);
    ctx->sipPerformCleanup(true, true, true);
    EXPECT_TRUE(inUse("rm@t"));
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_HUNGUP), -1);
    // Without the wait flag everything goes.
    const tSipTimer rmTimer = ctx->m_timers[ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE)];
    ctx->sipPerformCleanup(false, true, true);
    EXPECT_FALSE(inUse("rm@t"));
    EXPECT_EQ(VytTmCheckTimer(&rmTimer.m_id, nullptr), VytFailure);
    // A context no longer in use is left alone.
    ctx->sipPerformCleanup(true, true, true);
    EXPECT_EQ(m_appl.m_freed, 1);
}

TEST_F(cTimerTest, CleanUpOfAnUnfinishedCall)
{
    struct sCase
    {
        bool setTerminated;
        int freed;  // application clean-ups
    };
    for (const sCase& c : {sCase{true, 1}, sCase{false, 1}})
    {
        m_appl.m_freed = 0;
        const std::string id = std::string("failure@t") + (c.setTerminated ? "1" : "0");
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eFailure, false);
        ctx->sipPerformCleanup(true, c.setTerminated, true);
        EXPECT_FALSE(inUse(id));
        EXPECT_EQ(m_appl.m_freed, c.freed);
    }
}

// The clean-up frees the call's objects in a fixed order: the optional
// header information, then the kept platform message, the display data and
// the queued FACILITY; their trace lines come in that order.
TEST_F(cTimerTest, CleanUpFreesTheCallsObjectsInOrder)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-cleanup-order-").c_str(), 1);
    OpRttReopen();
    cSipContext* ctx = newCall("order@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eTerminated, false);
    ctx->setCallTrace(true, 4718);
    auto* opt = new tOptInfo;
    opt->m_mimeCorrelationId = "li-correlation";
    ctx->m_optInfoPtr = opt;
    ctx->m_VytComMsgPtr = new VytComMsg_t{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, 8, std::malloc(8)};
    ctx->m_keptSetupPooled = 0;
    ctx->m_cisDisplay = std::malloc(64);
    int32_t facility[4] = {};
    const VytComMsg_t queued{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, sizeof facility, facility};
    ctx->m_qUceFacMsg = copyVytComMsg_t(&queued);
    ASSERT_NE(ctx->m_qUceFacMsg, nullptr);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    ctx->sipPerformCleanup(true, true, true);
    EXPECT_FALSE(inUse("order@t"));
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    const char* const lines[] = {
        "Freeing mimeCorrelationId data block from heap",
        "INFO: set m_VytComMsgPtr to NULL",
        "INFO: Free and set m_cisDisplay pointer to NULL.",
        "delete m_qUceFacMsg = [",
    };
    std::size_t at = 0;
    for (const char* line : lines)
    {
        const std::size_t found = written.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << written;
        at = found;
    }
}

// A clean-up of a context that is no longer in use does nothing: only its
// entry and exit lines are traced.
TEST_F(cTimerTest, CleanUpOfAFreedContextTracesOnlyItsEntryAndExit)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-cleanup-freed-").c_str(), 1);
    OpRttReopen();
    cSipContext* ctx = newCall("freed@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eTerminated, false);
    ctx->sipPerformCleanup(true, true, true);
    ASSERT_FALSE(inUse("freed@t"));
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT | SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    ctx->sipPerformCleanup(true, true, true);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    const std::size_t enter = written.find("=>ENTER sipPerformCleanup");
    const std::size_t exit = written.find("<=EXIT sipPerformCleanup");
    ASSERT_NE(enter, std::string::npos) << written;
    ASSERT_NE(exit, std::string::npos) << written;
    EXPECT_LT(enter, exit);
    // Nothing between them.
    EXPECT_EQ(written.find('\n', enter), written.rfind('\n', exit)) << written;
}

namespace
{
// A call in transfer after a blind REFER, with one transfer timer whose
// expiry is delivered.
struct sTransferCase
{
    const char* name;
    eSipMsgId timer;
    bool blindTransfer;
    std::vector<int32_t> engine;
    std::vector<std::pair<std::string, int>> toAppl;
    int32_t state;
};
} // namespace

TEST_F(cTimerTest, TransferTimeouts)
{
    const sTransferCase cases[] = {
        // The engine never answered the transfer: the REFER gets 408.
        {"refer ack", SIP_TIMER_REFERACK, false, {}, {{"REFER", 408}}, eCompleted},
        {"refer ack, blind", SIP_TIMER_REFERACK, true, {UCE_MSGTYPE_MWC_INFO}, {{"REFER", 408}}, eCompleted},
        // The transferor never released: without a dialog to end nothing
        // is sent and the call stays.
        {"transfer complete", SIP_TIMER_TRANSFER_COMPLETE, true, {}, {}, eCallTransfer},
        {"transfer complete, not blind", SIP_TIMER_TRANSFER_COMPLETE, false, {}, {}, eCallTransfer},
    };
    for (const sTransferCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string(c.name) + "@x");
        ASSERT_NE(ctx, nullptr);
        auto refer = siptest::parsedRecord("REFER sip:2001@10.0.0.1 SIP/2.0\r\n"
                                           "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-t1\r\n"
                                           "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                           "Call-ID: " + std::string(ctx->getCallId()) + "\r\nCSeq: 4 REFER\r\n"
                                           "Refer-To: <sip:4711@10.0.0.9>\r\nContent-Length: 0\r\n\r\n");
        ASSERT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eCallTransfer);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO});
        // The timer under test runs alone, for a known time.
        ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        ctx->m_bits.m_blindTransfer = c.blindTransfer ? 1 : 0;
        ASSERT_EQ(ctx->sipVytTmCreateTimer(c.timer, 5000), 0);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(5000, note));
        ASSERT_EQ(timerOf(note), c.timer);
        m_appl.m_out.clear();
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        std::vector<int32_t> engine;
        sEngineMsg m;
        for (size_t i = 0; i < c.engine.size() && nextEngineMessage(m); ++i)
        {
            engine.push_back(m.messageId());
            auto info = std::make_unique<cUceMultiWayCallInfo>();
            std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
            EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_CT_TIME_OUT);
            char number[64] = {};
            info->m_info.m_mwciSpeData.m_blindTransferReq.m_destination.get(number, sizeof number);
            EXPECT_STREQ(number, "4711");
        }
        EXPECT_EQ(engine, c.engine);
        std::vector<std::pair<std::string, int>> got;
        for (const sApplOut& o : m_appl.m_out)
            got.emplace_back(o.method, o.statusCode);
        EXPECT_EQ(got, c.toAppl);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->m_bits.m_blindTransfer, 0u);
        EXPECT_EQ(ctx->timerSlotOf(c.timer), -1);
    }
}

// The transfer time-out handlers refuse a call without context: each
// traces an error naming itself and gives 1.
TEST_F(cTimerTest, TransferTimeoutHandlersRefuseANullContext)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-transfer-null-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    struct sNullCase
    {
        const char* text;
        int (*handler)();
    };
    const sNullCase cases[] = {
        {"ERROR: HandleTransferTimeout: NULL Pointer.", [] { return HandleTransferTimeout(nullptr, SIP_TIMER_REFERACK); }},
        {"ERROR: HandleTransferCompleteTimeout: NULL Pointer.",
         [] { return HandleTransferCompleteTimeout(nullptr, SIP_TIMER_TRANSFER_COMPLETE); }},
        {"ERROR: HandleCtxRequestTimeout: NULL Pointer.", [] { return HandleContextReqTimeout(nullptr); }},
    };
    for (const sNullCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(c.handler(), 1);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.text), std::string::npos) << written;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cTimerTest, HeldReferWithoutContextInformationGets408)
{
    cSipContext* ctx = completedCall("held@x");
    ASSERT_NE(ctx, nullptr);
    ctx->m_savedSipMsg = siptest::parsedRecord("REFER sip:2001@10.0.0.1 SIP/2.0\r\nCall-ID: held@x\r\n"
                                               "CSeq: 3 REFER\r\nContent-Length: 0\r\n\r\n")
                             .release();
    // As a REFER that asked the partner group leaves it.
    ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(124), 3000), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(3000, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "REFER");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 408);
    EXPECT_EQ(ctx->m_savedSipMsg, nullptr);
    EXPECT_FALSE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

namespace
{
// A transaction or dialog time-out of the kind (1 timer B) on the dialog.
struct sTxTimeout
{
    cSipTimer timer;
    cSipEvent event;
    sTxTimeout(int kind, cSipDialogBase* dialog)
    {
        timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(kind));
        event.m_data = &timer;
        event.m_dialogHandler = dialog;
    }
};
} // namespace

void cTimerTest::endReleasedCall(cSipContext* ctx, const std::string& callId, bool byeTimedOut)
{
    if (byeTimedOut)
    {
        sTxTimeout byeTimeout(5, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &byeTimeout.event), 0);
    }
    else
    {
        EXPECT_EQ(run(ctx, SIP_MSG_200OK, nullptr), 0);
    }
    m_appl.m_releaseAckFrees = ctx;
    if (inUse(callId))
    {
        cUceReleaseAck ack;
        ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
        EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
    }
    m_appl.m_releaseAckFrees = nullptr;
    EXPECT_FALSE(inUse(callId)) << "the call waits for an answer that cannot come";
    m_appl.m_out.clear();
}

TEST_F(cTimerTest, TimerBOfAnInviteReleasesOrAsksForAnotherRoute)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        int32_t dialogState;
        int32_t reroute;  // of the RELEASE
        int32_t state;
        eSipMsgId timer;  // supervising afterwards
        bool subReroute = false;  // the dialog's contact allows subscriber rerouting
    };
    const sCase cases[] = {
        {"basic call", SIP_APPL_BASIC_CALL, 1, SIP_REROUTE_NONE, eTerminating, SIP_TIMER_RELEASEACK},
        // No hop answered the trunk's INVITE: another route may do; the
        // engine does not acknowledge that release.
        {"trunk, unanswered", SIP_APPL_NETELEM, 1, SIP_REROUTE_ANOTHER_ROUTE, eTerminating, SIP_TIMER_HUNGUP},
        {"trunk, confirmed dialog", SIP_APPL_NETELEM, DIALOG_CONFIRMED, SIP_REROUTE_NONE, eTerminating,
         SIP_TIMER_RELEASEACK},
        // The subscriber's contact may be rerouted: the engine is asked for
        // the subscriber's other routes.
        {"reroutable subscriber contact", SIP_APPL_BASIC_CALL, 1, SIP_REROUTE_XLA_ORIG, eTerminating,
         SIP_TIMER_HUNGUP, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("b-") + c.name + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        cSipDialogBase dialog;
        dialog.setDialogState(c.dialogState);
        cSipProxyData contact;
        contact.m_subReroute = c.subReroute;
        dialog.getOrMakeHeapBlock()->m_proxyData = &contact;
        sTxTimeout timeout(1, &dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        dialog.heapBlock()->m_proxyData = nullptr;
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_GE(ctx->timerSlotOf(c.timer), 0);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
    }
}

// Timer B of a trunk call that asks for another route: a reroute request
// (release reason 7) is not acknowledged by the engine, so the call either
// cancels its INVITE (it had a 100 Trying) or waits under the HUNGUP timer.
// A PSAP call-back in emergency routing mode is refused with reason 83
// instead: that release is no reroute request, and it waits for the
// engine's RELEASEACK with the INVITE left alone.
TEST_F(cTimerTest, TimerBRerouteWaitsForTheAcknowledgementUnlessItIsARerouteRequest)
{
    sipCmnControl.setE911mode(E911_ESRP_1);
    struct sModeBack
    {
        ~sModeBack() { sipCmnControl.setE911mode(E911_ENTERPRISE); }
    } modeBack;
    struct sCase
    {
        const char* name;
        bool psapCallBack;  // the engine's SETUP came for a PSAP call-back
        bool trying;        // the INVITE had its 100 Trying
        int32_t reason;     // release reason of the RELEASE
        eSipMsgId timer;    // supervising afterwards (SIP_TIMER_UNDEFINED: none)
        bool cancel;        // the INVITE is cancelled
        int32_t lastUceEvent;
    };
    const sCase cases[] = {
        {"reroute request", false, false, 7, SIP_TIMER_HUNGUP, false, UCE_MSGTYPE_RELEASE},
        {"reroute request after 100 Trying", false, true, 7, SIP_TIMER_UNDEFINED, true, UCE_MSGTYPE_RELEASEACK},
        {"PSAP call-back", true, false, 83, SIP_TIMER_RELEASEACK, false, UCE_MSGTYPE_RELEASE},
        {"PSAP call-back after 100 Trying", true, true, 83, SIP_TIMER_RELEASEACK, false, UCE_MSGTYPE_RELEASE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("psap-") + c.name + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_NETELEM);
        // The client side of the context as the process core fills it from
        // the engine's SETUP (the test application builds no URI data, so
        // the fill reports that; the call's marks are set all the same).
        auto setup = std::make_unique<cUceSetup>();
        setup->m_callSide = c.psapCallBack ? UCE_SVC_ID_PSAP_CALLBACK : 1;
        XLA::XlaEpInfoReplyMsg reply{};
        (void)ctx->sipUpdateClientsideCallContext(setup.get(), reply);
        ASSERT_EQ(ctx->m_bits.m_psapCallBack != 0, c.psapCallBack);
        if (c.trying)
            EXPECT_EQ(run(ctx, SIP_MSG_TRYING, nullptr), 0);
        m_appl.m_out.clear();
        cSipDialogBase dialog;
        dialog.setDialogState(1);
        sTxTimeout timeout(1, &dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
        EXPECT_EQ(rel->m_internalReleaseReason, c.reason);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_EQ(ctx->m_lastUceEvent, c.lastUceEvent);
        for (const eSipMsgId timer : {SIP_TIMER_HUNGUP, SIP_TIMER_RELEASEACK})
            EXPECT_EQ(ctx->timerSlotOf(timer) >= 0, timer == c.timer) << getString(timer);
        const bool cancelled = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(),
                                           [](const sApplOut& o) { return o.method == "CANCEL"; });
        EXPECT_EQ(cancelled, c.cancel);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
    }
}

// Timer B of a QSIG call: a gateway may get another route; a call this side
// sent and that got past CALLING is also ended on the QSIG side, and a
// call-independent connection ends at once.
TEST_F(cTimerTest, TimerBOfAQsigCall)
{
    struct sCase
    {
        const char* name;
        int32_t gatewayKind;
        bool outgoing;
        int32_t qsigState;
        int32_t callType;
        uint8_t pendingCause;        // a QSIG release already pending (0: none)
        bool qsigRelease;            // the QSIG side was released (event 204 raised)
        uint8_t clearCause;          // of the QSIG release
        bool release;                // a RELEASE went to the call engine
        int32_t reroute;             // of the RELEASE
        int32_t state;               // call state afterwards (0: context freed)
        eSipMsgId timer;             // supervising afterwards
    };
    const sCase cases[] = {
        {"gateway, not sent here", cSipQsigAppl::eQsigGateway, false, cSipQsigAppl::eQsigProceeding,
         cSipQsigAppl::eQsigCallBearer, 0, false, 0, true, SIP_REROUTE_ANOTHER_ROUTE, eTerminating, SIP_TIMER_HUNGUP},
        {"plain peer, still calling", cSipQsigAppl::eQsigPeerPlain, true, cSipQsigAppl::eQsigCalling,
         cSipQsigAppl::eQsigCallBearer, 0, false, 0, true, SIP_REROUTE_NONE, eTerminating, SIP_TIMER_RELEASEACK},
        {"plain peer, proceeding", cSipQsigAppl::eQsigPeerPlain, true, cSipQsigAppl::eQsigProceeding,
         cSipQsigAppl::eQsigCallBearer, 0, true, 102, true, SIP_REROUTE_NONE, eTerminating, SIP_TIMER_RELEASEACK},
        {"release already pending", cSipQsigAppl::eQsigPeerPlain, true, cSipQsigAppl::eQsigRinging,
         cSipQsigAppl::eQsigCallBearer, 16, true, 16, true, SIP_REROUTE_NONE, eTerminating, SIP_TIMER_RELEASEACK},
        {"gateway, proceeding", cSipQsigAppl::eQsigGateway, true, cSipQsigAppl::eQsigProceeding,
         cSipQsigAppl::eQsigCallBearer, 0, true, 102, true, SIP_REROUTE_ANOTHER_ROUTE, eTerminating,
         SIP_TIMER_HUNGUP},
        {"message waiting connection", cSipQsigAppl::eQsigPeerPlain, true, cSipQsigAppl::eQsigProceeding,
         cSipQsigAppl::eQsigCallMwi, 0, true, 102, false, SIP_REROUTE_NONE, 0, SIP_TIMER_UNDEFINED},
        {"pickup connection", cSipQsigAppl::eQsigGateway, true, cSipQsigAppl::eQsigActive,
         cSipQsigAppl::eQsigCallNwCpu, 0, true, 102, false, SIP_REROUTE_NONE, 0, SIP_TIMER_UNDEFINED},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl qsig{};
        qsig.initQsigCall();
        qsig.m_gatewayKind = c.gatewayKind;
        qsig.m_outgoing = c.outgoing;
        qsig.m_qsigState = c.qsigState;
        qsig.m_callType = c.callType;
        if (c.pendingCause != 0)
        {
            cSipQsigFacade facade(qsig);
            ASSERT_TRUE(facade.sendRelease(c.pendingCause, 0, nullptr, 0));
        }
        const std::string callId = std::string("bq-") + c.name + "@t";
        cSipContext* ctx = callingCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        m_appl.m_qsig = &qsig;
        cSipDialogBase dialog;
        dialog.setDialogState(1);
        sTxTimeout timeout(1, &dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);

        const bool raised = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(),
                                        [](const sApplOut& o) { return o.event == UCE_APPL_RELEASE; });
        EXPECT_EQ(raised, c.qsigRelease);
        EXPECT_EQ(qsig.m_facadeData.m_releasePending != 0, c.qsigRelease || c.pendingCause != 0);
        if (c.qsigRelease)
        {
            EXPECT_EQ(qsig.m_facadeData.m_clearCause, c.clearCause);
        }
        if (c.release)
        {
            sEngineMsg m;
            ASSERT_TRUE(nextEngineMessage(m));
            ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
            auto rel = std::make_unique<cUceRelease>(false);
            std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
            EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        }
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{});
        if (c.state == 0)
        {
            EXPECT_FALSE(inUse(callId)) << "the connection's context is freed";
            EXPECT_EQ(qsig.m_qsigState, cSipQsigAppl::eQsigTerminated);
        }
        else
        {
            EXPECT_EQ(ctx->getCallState(), c.state);
            EXPECT_GE(ctx->timerSlotOf(c.timer), 0);
            ctx->setApplKind(SIP_APPL_BASIC_CALL);
        }
        m_appl.m_qsig = nullptr;
        m_appl.m_out.clear();
    }
}

// The duration timer of a network call pickup: its QSIG application starts
// clearing the pickup connection with the gateway (a RELEASE in an INFO) and
// the connection waits for the gateway's RELEASE COMPLETE, the engine not
// told yet; other QSIG calls are left alone; a call without a QSIG
// application only traces.
TEST_F(cTimerTest, PickupDurationExpiryEndsTheNetworkPickup)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        bool hasQsig;
        int32_t callType;
        bool ended;  // the QSIG application clears the connection
    };
    const sCase cases[] = {
        {"network pickup", SIP_APPL_QSIG, true, cSipQsigAppl::eQsigCallNwCpu, true},
        {"bearer call", SIP_APPL_QSIG, true, cSipQsigAppl::eQsigCallBearer, false},
        {"no QSIG application", SIP_APPL_BASIC_CALL, false, cSipQsigAppl::eQsigCallNwCpu, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl qsig{};
        qsig.initQsigCall();
        qsig.m_callType = c.callType;
        qsig.m_qsigState = cSipQsigAppl::eQsigActive;
        m_appl.m_qsig = c.hasQsig ? &qsig : nullptr;
        const std::string callId = std::string("cpu-") + c.name + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        ctx->setCallState(eCompleted, false);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_CPU_CISC_DURATION, 500), 0);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(500, note));
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);

        const bool raised = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(),
                                        [](const sApplOut& o) { return o.event == UCE_APPL_RELEASE; });
        // The clearing with the gateway itself is shown by the QSIG
        // application's tests; here: the engine is not told at once and the
        // context stays for the gateway's answer.
        EXPECT_FALSE(raised) << "the engine is told when the gateway's RELEASE COMPLETE comes";
        EXPECT_TRUE(inUse(callId));
        if (!c.ended)
        {
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_CPU_CISC_DURATION), -1) << "the slot is given back";
            EXPECT_EQ(qsig.m_qsigState, cSipQsigAppl::eQsigActive);
            ctx->setApplKind(SIP_APPL_BASIC_CALL);
        }
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{});
        m_appl.m_qsig = nullptr;
        m_appl.m_out.clear();
    }
}

// The ACK to the answer never came.
TEST_F(cTimerTest, DialogTimeoutOfAnAnsweredCallSendsTheBye)
{
    for (int32_t dialogState : {1, static_cast<int32_t>(DIALOG_CONFIRMED)})
    {
        SCOPED_TRACE(dialogState);
        cSipContext* ctx = answeredCall("dlg" + std::to_string(dialogState) + "@t");
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(ctx->getApplicationDialog(), &m_dialog);
        const int32_t before = m_dialog.getDialogState();
        m_dialog.setDialogState(dialogState);
        sTxTimeout timeout(1, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_DIALOG_TIMEOUT, &timeout.event), 0);
        m_dialog.setDialogState(before);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        const bool confirmed = dialogState == DIALOG_CONFIRMED;
        std::vector<std::string> sent;
        for (const sApplOut& o : m_appl.m_out)
            if (o.event == cSipEvent::eSendRequest)
                sent.push_back(o.method);
        EXPECT_EQ(sent, confirmed ? std::vector<std::string>{"BYE"} : std::vector<std::string>{});
        EXPECT_EQ(ctx->getCallState(), confirmed ? eFailure : eTerminating);
        if (confirmed)
        {
            EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
        }
        m_appl.m_out.clear();
    }
}

// The BYE of an answered call released on its dialog's time-out gets no
// answer (timer F) before the engine acknowledges the release, as when a
// loaded engine is late: the acknowledgement then ends the call, for no
// answer to the BYE is left to wait for. With the BYE answered first the
// call ends on the acknowledgement all the same.
TEST_F(cTimerTest, EngineAckAfterTheByeEndedEndsTheReleasedCall)
{
    for (bool byeTimedOut : {true, false})
    {
        SCOPED_TRACE(byeTimedOut ? "BYE timed out" : "BYE answered");
        const std::string callId = byeTimedOut ? "bye-timeout@t" : "bye-answered@t";
        cSipContext* ctx = answeredCall(callId);
        ASSERT_NE(ctx, nullptr);
        const int32_t dialogBefore = m_dialog.getDialogState();
        m_dialog.setDialogState(DIALOG_CONFIRMED);
        sTxTimeout timeout(1, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_DIALOG_TIMEOUT, &timeout.event), 0);
        m_dialog.setDialogState(dialogBefore);
        ASSERT_EQ(ctx->getCallState(), eFailure);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        endReleasedCall(ctx, callId, byeTimedOut);
    }
}

// A process that took over the store of one that was killed: a call it
// inherits while ending (its BYE's transaction, or the expiry that would
// have freed it, died with the old process) is freed within 64 x T1; an
// answered call is left as it is.
TEST_F(cTimerTest, CallsInheritedWhileEndingAreFreedWithinTheTransactionTimeout)
{
    cSipContext* ending = newCall("inherited-ending@t", UA_CLIENT);
    cSipContext* answered = newCall("inherited-answered@t");
    ASSERT_NE(ending, nullptr);
    ASSERT_NE(answered, nullptr);
    ending->setCallState(eTerminating, false);
    ending->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    answered->setCallState(eCompleted, false);
    answered->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    ASSERT_EQ(runningTimers(ending), 0);

    EXPECT_GE(sipSuperviseInheritedCalls(), 1);
    EXPECT_GE(ending->timerSlotOf(SIP_TIMER_HUNGUP), 0);
    EXPECT_EQ(runningTimers(answered), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(64 * sipCmnControl.getT1(), note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_HUNGUP);
    EXPECT_EQ(run(ending, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("inherited-ending@t"));
    EXPECT_TRUE(inUse("inherited-answered@t"));
}

// The same for a call ending whose hang-up timer the old process had
// recorded but not yet handed to the timer service (timer messages go out
// in batches): the slot names a timer nobody will fire, so a new one is
// started.
TEST_F(cTimerTest, AnInheritedHangUpTimerTheServiceNeverGotIsStartedAnew)
{
    cSipContext* ending = newCall("inherited-lost-hangup@t", UA_CLIENT);
    ASSERT_NE(ending, nullptr);
    ending->setCallState(eTerminating, false);
    ending->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    ASSERT_EQ(ending->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, 64 * sipCmnControl.getT1()), 0);
    const int slot = ending->timerSlotOf(SIP_TIMER_HUNGUP);
    ASSERT_GE(slot, 0);
    VytTmTimerId lost = ending->m_timers[slot].m_id;
    ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);  // the service never had it

    EXPECT_GE(sipSuperviseInheritedCalls(), 1);
    ASSERT_GE(ending->timerSlotOf(SIP_TIMER_HUNGUP), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(64 * sipCmnControl.getT1(), note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_HUNGUP);
    EXPECT_EQ(run(ending, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(inUse("inherited-lost-hangup@t"));
}

// A call timer the old process had recorded but the timer service no longer
// has (its creation still in the process's batch, or its expiry in the
// process's queue) is, at start, either started again for its full
// duration, or ended when what its expiry acts on died with that process.
// A timer the service still has is left as it is.
TEST_F(cTimerTest, InheritedCallTimersTheServiceLostAreStartedAgainOrEnded)
{
    struct sCase
    {
        int32_t timer;
        int32_t restartedMs;  // 0: ended
    };
    const int32_t t1 = sipCmnControl.getT1();
    const sCase cases[] = {
        {SIP_TIMER_SETUPACK, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_SETUPCONFIRM, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_ADDRCOMPL, 64 * t1},
        {SIP_TIMER_ANSWER, 64 * t1},
        {SIP_TIMER_WAITFORMEDIA_CNFR, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK, 60 * t1},
        {SIP_TIMER_REFERACK, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_TRANSFER_COMPLETE, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_RELEASE_SILM, sipControl.m_uceGenericTimerMs},
        {SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs},
        {SIP_TIMER_BYE, 64 * t1},
        {SIP_TIMER_ACK, 64 * t1},
        {SIP_TIMER_WAITFORPRACK, sipCmnControl.getT2()},
        {SIP_TIMER_WAITFOROKPRACK, sipCmnControl.getT2()},
        {SIP_TIMER_MTP_HOLD, sipControl.m_start.mtpTimeoutValue},
        {SIP_TIMER_COLLISION_SIM_MWCI, 4000},
        {SIP_TIMER_RM_RELEASE_RESPONSE, 4000},
        {SIP_TIMER_COLLISION, 0},
        {SIP_TIMER_COLLISION_SIM_MEDIA_INFO, 0},
        {124, 0},  // context request of a queued REFER
        {150, 0},  // partner context information of a pick-up
        {138, 0},  // number look-up
        {SIP_TIMER_CPU_CISC_DURATION, 0},  // no rule
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.timer);
        const std::string callId = "inherited-timer-" + std::to_string(c.timer) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCompleted, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
        const auto id = static_cast<eSipMsgId>(c.timer);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(id, 1000), 0);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_ERROR, 1000), 0);
        VytTmTimerId lost = ctx->m_timers[ctx->timerSlotOf(id)].m_id;
        const VytTmTimerId kept = ctx->m_timers[ctx->timerSlotOf(SIP_TIMER_ERROR)].m_id;
        ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);  // the service never had it
        if (c.timer == 124)
            ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;

        sipSuperviseInheritedCalls();
        const int slot = ctx->timerSlotOf(id);
        if (c.restartedMs == 0)
        {
            EXPECT_LT(slot, 0) << "ended";
        }
        else
        {
            ASSERT_GE(slot, 0) << "started again";
            EXPECT_NE(VytTmTimerNumber(ctx->m_timers[slot].m_id), VytTmTimerNumber(lost));
            VytTmTimerInfo_t* info = nullptr;
            ASSERT_EQ(VytTmCheckTimer(&ctx->m_timers[slot].m_id, &info), VytSuccess);
            EXPECT_EQ(info->m_durationMs, c.restartedMs) << "its full duration";
            std::free(info);
        }
        if (c.timer == 124)
        {
            EXPECT_EQ(ctx->m_localBits & CTXL_WAIT_PARTNER_CONTEXT, 0) << "the REFER's wait is over";
        }
        const int keptSlot = ctx->timerSlotOf(SIP_TIMER_ERROR);
        ASSERT_GE(keptSlot, 0);
        EXPECT_EQ(VytTmTimerNumber(ctx->m_timers[keptSlot].m_id), VytTmTimerNumber(kept)) << "the service has it";
        ctx->sipVytTmCancelTimer(true);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    }
}

// A lost PRACK wait started again runs out on the moved clock and unblocks
// the call as the old process's timer would have.
TEST_F(cTimerTest, ALostPrackWaitStartedAgainUnblocksTheCall)
{
    cSipContext* ctx = newCall("inherited-prack@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eProceedingPrackBlocked, false);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_WAITFORPRACK, sipCmnControl.getT2()), 0);
    VytTmTimerId lost = ctx->m_timers[ctx->timerSlotOf(SIP_TIMER_WAITFORPRACK)].m_id;
    ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);

    sipSuperviseInheritedCalls();
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipCmnControl.getT2(), note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_WAITFORPRACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_WAITFORPRACK), 0);
}

// A caller's leg taken over answered: in Success, or still in set-up with
// the engine's ANSWER taken and the 200 in its dialog (the old process ended
// between sending the 200 and moving the call on, the INVITE's answer data
// still kept). Its ACK is awaited for 64 x T1; the call never gets a
// failure response after its 200. With the ACK it is completed; without it
// the engine gets a RELEASE and the caller a BYE.
namespace
{
// Calls with dialogs of the store.
class cInheritedAnswerTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }

    // The 200 a killed process built for the INVITE (CSeq 1) of callId.
    static std::string keptOk(const std::string& callId)
    {
        return "SIP/2.0 200 OK\r\nCall-ID: " + callId +
               "\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\nContent-Length: 9\r\n\r\nv=0\r\ns=-\r\n";
    }
    // The caller's confirmed server dialog of callId as the killed process
    // left it: the 200 of keptOk kept, sent over UDP. Null when the pool
    // refused it.
    cSipDialogBase* dialogKeepingItsOk(const std::string& callId)
    {
        int rc = -1;
        const std::string key = callId + ":l1";
        cSipDialogBase* dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
        if (dialog == nullptr)
            return nullptr;
        ::new (dialog) cSipDialogBase();
        dialog->setKey(key.c_str());
        cSipShmData::insertDialogList(dialog, rc);
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        dialog->setFlag(DLG_IS_SERVER, true);
        dialog->setDialogState(DIALOG_CONFIRMED);
        const std::string ok = keptOk(callId);
        sSipKeptInviteOk kept{};
        kept.cseq = 1;
        std::snprintf(kept.branch, sizeof kept.branch, "%s", "z9hG4bK-k1");
        std::snprintf(kept.host, sizeof kept.host, "%s", "192.0.2.50");
        kept.port = 5070;
        kept.transportType = WIB_TT_UDP;
        kept.msgId = SIP_MSG_200OK;
        std::memcpy(kept.text, ok.data(), ok.size());
        kept.length = static_cast<uint16_t>(ok.size());
        EXPECT_TRUE(dialog->m_keptInviteOk.keep(kept));
        m_appl.setActiveDialog(dialog);
        return dialog;
    }
    // Whether the kept 200 of callId went out again.
    static bool okSentAgain(const std::string& callId)
    {
        const std::string ok = keptOk(callId);
        sEngineMsg m;
        while (receive(m, 5000))
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.find(ok) != std::string::npos)
                return true;
        return false;
    }
};
} // namespace

TEST_F(cInheritedAnswerTest, AnInheritedAnsweredCallWaitsForItsAckAndIsNeverRefusedAfterIts200)
{
    struct sCase
    {
        const char* name;
        bool answerInDialogOnly;
        bool ackComes;
    };
    const sCase cases[] = {
        {"in Success, ACK", false, true},
        {"in Success, no ACK", false, false},
        {"200 in the dialog, ACK", true, true},
        {"200 in the dialog, no ACK", true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("inherited-answered-") + (c.answerInDialogOnly ? "d" : "s") +
                                   (c.ackComes ? "a" : "n") + "@t";
        cSipContext* ctx = answeredCall(callId);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = nullptr;
        if (c.answerInDialogOnly)
        {
            int rc = -1;
            const std::string key = callId + ":l1";
            dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
            ASSERT_NE(dialog, nullptr);
            ::new (dialog) cSipDialogBase();
            dialog->setKey(key.c_str());
            cSipShmData::insertDialogList(dialog, rc);
            ASSERT_EQ(rc, cSipShmData::SUCCESS);
            dialog->setFlag(DLG_IS_SERVER, true);
            dialog->setDialogState(DIALOG_CONFIRMED);
            sSipTxAnswerData answer{};
            std::snprintf(answer.branch, sizeof answer.branch, "%s", "z9hG4bK-c1");
            ASSERT_TRUE(dialog->m_inviteAnswer.keep(answer));
            m_appl.setActiveDialog(dialog);
            ctx->setCallState(eProceeding, false);
            ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, 1000), 0);
        }

        EXPECT_GE(sipSuperviseInheritedCalls(), 1);
        EXPECT_EQ(ctx->getCallState(), eSuccess);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_ACK), 0);
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_ANSWER), 0);
        if (c.ackComes)
        {
            auto ack = callerAck(callId);
            EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_ACK), 0);
        }
        else
        {
            // Other timers of the set-up due by then are left out: only the
            // ACK wait's expiry is run.
            VytTmNotifyMsg note{};
            ASSERT_TRUE(expire(64 * sipCmnControl.getT1(), note));
            sEngineMsg m;
            while (timerOf(note) != SIP_TIMER_ACK && receive(m, 5000))
                if (m.type == VYT_MSG_TM_NOTIFY_TIMER && m.body.size() >= sizeof note)
                    std::memcpy(&note, m.body.data(), sizeof note);
            ASSERT_EQ(timerOf(note), SIP_TIMER_ACK);
            EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
            const std::vector<int32_t> toEngine = engineMessagesSoFar();
            EXPECT_NE(std::find(toEngine.begin(), toEngine.end(), UCE_MSGTYPE_RELEASE), toEngine.end());
            bool bye = false;
            for (const sApplOut& out : m_appl.m_out)
            {
                EXPECT_LT(out.statusCode, 300) << "a failure after the 200";
                bye = bye || out.method == "BYE";
            }
            EXPECT_TRUE(bye);
            EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
        }
        m_appl.m_out.clear();
        if (dialog != nullptr)
        {
            m_appl.setActiveDialog(nullptr);
            cSipShmData::freeDialog(dialog);
        }
    }
}

// A keyset line's reservation and a keyset call's own timers the service
// lost: the reservation is started again for what is left of it (one
// already due for 1 ms, whose expiry ends the reservation), the deflected
// calls' wait for its full duration, the prime line's wait is ended; a
// timer the service still has is left alone.
TEST_F(cInheritedAnswerTest, KeysetTimersTheServiceLostAreStartedAgainOrEnded)
{
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_PSAP);
    const int32_t deflectMs = static_cast<int32_t>(sipCmnControl.m_keysetDeflectTransactionsTimeOut);
    const int32_t reservationMs = cSipLineApp::readLineReservationTimerValue("7001") * 1000;
    ASSERT_GT(reservationMs, 20000);
    const auto durationOf = [](VytTmTimerId& id) {
        VytTmTimerInfo_t* info = nullptr;
        if (VytTmCheckTimer(&id, &info) != VytSuccess)
            return -1;
        const int32_t ms = info->m_durationMs;
        std::free(info);
        return ms;
    };
    struct sLineCase
    {
        const char* key;
        int32_t startedAgoS;
        bool lost;
        int32_t expectedMs;  // the timer's duration afterwards
    };
    const sLineCase lines[] = {
        {"7001", 10, true, reservationMs - 10000},
        {"7002", reservationMs / 1000 + 5, true, 1},
        {"7003", 10, false, 1000},  // kept: the duration it was created with
    };
    int rc = 0;
    std::vector<cSipLineApp*> made;
    for (const sLineCase& c : lines)
    {
        SCOPED_TRACE(c.key);
        // Lines are never freed: a repeat of the test takes its own again.
        cSipLineApp* line = cSipShmData::findLineAppByKey(c.key, rc);
        const bool known = line != nullptr;
        if (!known)
            line = cSipShmData::getNewLineApp(c.key, rc);
        ASSERT_NE(line, nullptr);
        ::new (line) cSipLineApp();
        line->setKey(c.key);
        if (!known)
            cSipShmData::insertLineAppList(line, rc);
        made.push_back(line);
        ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, 1000, line->m_reservationTimerId,
                                             nullptr, c.key, true));
        line->lineReservationTime = g_sip_time - c.startedAgoS;
        if (c.lost)
        {
            VytTmTimerId gone = line->m_reservationTimerId;
            ASSERT_EQ(VytTmCancelTimer(&gone), VytSuccess);
        }
    }
    cSipKeysetLineCall* prime = cSipShmData::getNewKeysetLine(rc);
    ASSERT_NE(prime, nullptr);
    ::new (prime) cSipKeysetLineCall();
    prime->setKey("keyset-prime@t");
    cSipShmData::insertKeysetLineCallList(prime, rc);
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, 4000, prime->m_primeLineTimerId, nullptr,
                                         nullptr, true));
    prime->m_primeLineTimerRunning = true;
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT, 500,
                                         prime->m_deflectTimerId, nullptr, nullptr, true));
    prime->m_deflectTimerRunning = true;  // kept
    cSipKeysetLineCall* deflect = cSipShmData::getNewKeysetLine(rc);
    ASSERT_NE(deflect, nullptr);
    ::new (deflect) cSipKeysetLineCall();
    deflect->setKey("keyset-deflect@t");
    cSipShmData::insertKeysetLineCallList(deflect, rc);
    deflect->setKeysetDeflectTransactionsTimer();
    ASSERT_TRUE(deflect->m_deflectTimerRunning);
    const VytTmTimerId lostDeflect = deflect->m_deflectTimerId;
    VytTmTimerId gone = prime->m_primeLineTimerId;
    ASSERT_EQ(VytTmCancelTimer(&gone), VytSuccess);
    gone = deflect->m_deflectTimerId;
    ASSERT_EQ(VytTmCancelTimer(&gone), VytSuccess);
    const VytTmTimerId keptDeflect = prime->m_deflectTimerId;
    // Keyset calls waiting for a mobile client's answer, with their context
    // and without one (its expiry could not reach the call).
    const int32_t mobileMs = sipControl.m_start.mobileInviteTimeout;
    cSipContext* mobileCtx = newCall("keyset-mobile-ctx@t");
    ASSERT_NE(mobileCtx, nullptr);
    struct sMobileCase
    {
        const char* key;
        cSipContext* ctx;
        bool lost;
        bool runningAfter;
    };
    const sMobileCase mobileCases[] = {
        {"keyset-mobile@t", mobileCtx, true, true},
        {"keyset-mobile-kept@t", mobileCtx, false, true},
        {"keyset-mobile-noctx@t", nullptr, true, false},
    };
    std::vector<std::pair<cSipKeysetLineCall*, VytTmTimerId>> mobiles;
    for (const sMobileCase& c : mobileCases)
    {
        cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(call, nullptr);
        ::new (call) cSipKeysetLineCall();
        call->setKey(c.key);
        cSipShmData::insertKeysetLineCallList(call, rc);
        call->setCallContext(c.ctx);
        ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_MOBILE_INVITE, 700, call->m_mobileInviteTimerId, mobileCtx,
                                             nullptr, true));
        call->m_mobileInviteTimerRunning = 1;
        const VytTmTimerId before = call->m_mobileInviteTimerId;
        if (c.lost)
        {
            VytTmTimerId lostMobile = before;
            ASSERT_EQ(VytTmCancelTimer(&lostMobile), VytSuccess);
        }
        mobiles.emplace_back(call, before);
    }

    // The start's sweep; a second look finds nothing lost any more.
    sipSuperviseInheritedCalls();
    const sSipInheritedTimerCounts again = sipRecoverLostKeysetTimers();
    EXPECT_EQ(again.m_restarted, 0);
    EXPECT_EQ(again.m_ended, 0);
    for (std::size_t i = 0; i < made.size(); ++i)
    {
        SCOPED_TRACE(lines[i].key);
        EXPECT_EQ(durationOf(made[i]->m_reservationTimerId), lines[i].expectedMs);
        EXPECT_EQ(made[i]->lineReservationTime, g_sip_time - lines[i].startedAgoS) << "its start is kept";
    }
    EXPECT_FALSE(prime->m_primeLineTimerRunning) << "the prime line's wait is ended";
    EXPECT_TRUE(prime->m_deflectTimerRunning);
    EXPECT_EQ(VytTmTimerNumber(prime->m_deflectTimerId), VytTmTimerNumber(keptDeflect));
    ASSERT_TRUE(deflect->m_deflectTimerRunning);
    EXPECT_NE(VytTmTimerNumber(deflect->m_deflectTimerId), VytTmTimerNumber(lostDeflect));
    EXPECT_EQ(durationOf(deflect->m_deflectTimerId), deflectMs);
    for (std::size_t i = 0; i < mobiles.size(); ++i)
    {
        const sMobileCase& c = mobileCases[i];
        cSipKeysetLineCall* call = mobiles[i].first;
        SCOPED_TRACE(c.key);
        EXPECT_EQ(call->m_mobileInviteTimerRunning == 1, c.runningAfter);
        if (!c.runningAfter)
            continue;
        if (c.lost)
        {
            EXPECT_NE(VytTmTimerNumber(call->m_mobileInviteTimerId), VytTmTimerNumber(mobiles[i].second));
            EXPECT_EQ(durationOf(call->m_mobileInviteTimerId), mobileMs) << "its full duration";
        }
        else
        {
            EXPECT_EQ(VytTmTimerNumber(call->m_mobileInviteTimerId), VytTmTimerNumber(mobiles[i].second))
                << "the service has it";
        }
    }

    // The reservation already due ends through its expiry.
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(1, note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_KEYSET_LINE_RESERVATION);
    sipHandleLineReservationTimer(note.m_userData, sizeof note.m_userData);
    EXPECT_EQ(made[1]->lineReservationTime, 0) << "the due reservation ended";
    EXPECT_NE(made[0]->lineReservationTime, 0);

    for (cSipLineApp* line : made)
    {
        sipVytTmCancelFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, line->m_reservationTimerId);
        line->lineReservationTime = 0;
    }
    for (cSipKeysetLineCall* call : {prime, deflect})
    {
        call->cancelKeysetDeflectTransactionsTimer();
        cSipShmData::freeKeysetLineCallByKey(call->getKey());
    }
    for (auto& [call, before] : mobiles)
    {
        call->cancelMobileInviteTimer();
        call->setCallContext(nullptr);
        cSipShmData::freeKeysetLineCallByKey(call->getKey());
    }
    mobileCtx->sipVytTmCancelTimer(true);
    cSipShmData::freeContextByIndex(mobileCtx->getIndex(), false, 0);
    sipCmnControl.setE911mode(savedMode);
}

// A caller's leg inherited answered whose 200 the dialog kept (the killed
// process had built it; it may never have gone out): the process started
// anew sends that 200 again and repeats it until the ACK, instead of waiting
// for an ACK the caller cannot send and then ending the call with a BYE. The
// ACK then completes the call.
TEST_F(cInheritedAnswerTest, AnInheritedAnsweredCallWhoseDialogKeptIts200GetsItAgainAndNoBye)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setTtudAlias(0, kEngine);  // the 200 comes to this process
    const std::string callId = "inherited-kept-200@t";
    cSipContext* ctx = answeredCall(callId);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase* dialog = dialogKeepingItsOk(callId);
    ASSERT_NE(dialog, nullptr);

    EXPECT_GE(sipSuperviseInheritedCalls(), 1);
    EXPECT_EQ(ctx->getCallState(), eSuccess);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_ACK), 0) << "no BYE after an ACK wait: the 200 is repeated instead";
    EXPECT_TRUE(okSentAgain(callId));
    EXPECT_NE(dialog->findRetransMsgBlockFromDialog(1, true), nullptr);

    auto ack = callerAck(callId);
    EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    for (const sApplOut& out : m_appl.m_out)
    {
        EXPECT_NE(out.method, "BYE");
    }
    m_appl.m_out.clear();
    m_appl.setActiveDialog(nullptr);
    dialog->terminate(nullptr);
    sipCmnControl = saved;
}

// The process that takes the calls over supervises them on its main thread,
// but a call's SIP timers belong to the call's own process thread: each
// thread keeps its timers in lists of its own, and the ACK or the call's end
// stops them on the call's thread. The block that repeats a kept 200 is
// therefore made by that thread, with its timers on that thread's lists;
// made on the main thread, its timers stayed linked in the main thread's
// lists after the call's thread had freed the block, and the next timer
// cleared there ran over freed memory.
TEST_F(cInheritedAnswerTest, AKept200IsRepeatedByTheCallsOwnThreadOnItsOwnTimerLists)
{
    const cSipCmnControl saved = sipCmnControl;
    const int savedQueues = gMaxProcessQueues;
    sipCmnControl.setTtudAlias(0, kEngine);
    sipCmnControl.setMultiThreaded(true);
    auto store = std::make_unique<cSipTimerTxData>();
    store->init();
    pSipTimerTxData = store.get();
    cSipTimerTxData& timerStore = *store;
    cQuvThrQueue queue;
    queue.initMsgQueues(16);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    const auto timersOfThisThread = [&timerStore] {
        int n = 0;
        for (int t = 0; t < cSipTimer::NUM_TYPES; ++t)
            if (cLinkedList<cSipTimer>* list = timerStore.timerList(sipListThreadIndex(), t))
                n += list->count();
        return n;
    };

    const std::string callId = "inherited-kept-200-thread@t";
    cSipContext* ctx = answeredCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(0);
    cSipDialogBase* dialog = dialogKeepingItsOk(callId);
    ASSERT_NE(dialog, nullptr);

    const int mainBefore = timersOfThisThread();
    EXPECT_GE(sipSuperviseInheritedCalls(), 1);
    EXPECT_EQ(ctx->getCallState(), eSuccess);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_ACK), 0);
    const bool mainUntouched = timersOfThisThread() == mainBefore;
    EXPECT_TRUE(mainUntouched) << "the repeat block's timers went on the supervising thread's lists";

    // The call's process thread: what was queued to it, then the ACK and
    // the end of the call, each stopping the block's timers on its lists.
    int workerWithBlock = -1;
    int workerAfterEnd = -1;
    bool blockRepeats = false;
    const auto callsThread = [&] {
        while (queue.getQueueLength() > 0)
        {
            quv_msg_block_t* b = queue.RecvMsg();
            if (b == nullptr)
                break;
            auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
            if (sipControl.dispatchQueueMessage(0, b->m_msgType, rec) == 0)
                sipFreeMsgBlockAndStruct(b);
        }
        cSipDialogMsgRetransData* block = dialog->findRetransMsgBlockFromDialog(1, true);
        blockRepeats = block != nullptr && block->timerARunning() && block->timerBRunning();
        workerWithBlock = timersOfThisThread();
        auto ack = callerAck(callId);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        m_appl.setActiveDialog(nullptr);
        dialog->terminate(nullptr);
        workerAfterEnd = timersOfThisThread();
    };
    if (mainUntouched)
    {
        std::thread worker(callsThread);
        worker.join();
        EXPECT_GE(workerWithBlock, 2) << "timers A and B on the call's thread";
        EXPECT_EQ(workerAfterEnd, 0);
    }
    else
        callsThread();  // the block's timers are stopped where they were set
    EXPECT_TRUE(blockRepeats);
    EXPECT_TRUE(okSentAgain(callId));
    EXPECT_EQ(timersOfThisThread(), mainBefore);

    m_appl.m_out.clear();
    gProcessQueue = nullptr;
    gMaxProcessQueues = savedQueues;
    store->cleanUpHashTable(true);
    pSipTimerTxData = nullptr;
    sipCmnControl = saved;
}

// Timer B of a trunk call over TLS on an appliance: the reroute request
// carries cause 77 (the connection could not be made), not the time-out.
TEST_F(cTimerTest, TimerBOfATlsTrunkOnAnApplianceAsksForAnotherRouteWithItsOwnCause)
{
    int32_t causes[2] = {};
    for (const bool appliance : {false, true})
    {
        SCOPED_TRACE(appliance);
        cSipContext* ctx = callingCall(std::string("b-tls-") + (appliance ? "1" : "0") + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_NETELEM);
        m_dialog.setDialogState(1);
        m_dialog.m_transportType = WIB_TT_TLS;
        ctx->setApplicationDialog(&m_dialog);
        sipCmnControl.setAsSipAppliance(appliance);
        sTxTimeout timeout(1, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        sipCmnControl.setAsSipAppliance(false);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
        causes[appliance ? 1 : 0] = rel->m_causeValue;
        EXPECT_EQ(rel->m_causeValue, ConvertToIsupCause(ctx, appliance ? 77 : 504, nullptr));
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        m_dialog.m_transportType = 0;
    }
    EXPECT_NE(causes[0], causes[1]);
}

// The cause 77 of a TLS trunk belongs to the reroute request alone: a
// trunk call whose dialog is already confirmed gets the plain release of a
// time-out (408).
TEST_F(cTimerTest, TimerBOfATlsTrunkThatTakesNoRerouteIsReleasedAsATimeout)
{
    cSipContext* ctx = callingCall("b-tls-plain@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setApplKind(SIP_APPL_NETELEM);
    m_dialog.setDialogState(DIALOG_CONFIRMED);
    m_dialog.m_transportType = WIB_TT_TLS;
    ctx->setApplicationDialog(&m_dialog);
    sipCmnControl.setAsSipAppliance(true);
    sTxTimeout timeout(1, &m_dialog);
    EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
    sipCmnControl.setAsSipAppliance(false);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    auto rel = std::make_unique<cUceRelease>(false);
    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
    EXPECT_NE(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
    EXPECT_EQ(rel->m_causeValue, ConvertToIsupCause(ctx, 408, nullptr));
    EXPECT_NE(rel->m_causeValue, ConvertToIsupCause(ctx, 77, nullptr));
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    m_dialog.m_transportType = 0;
}

// Timer B of a trunk over TLS on an appliance raises the alarm that the
// trunk's first contact took no TLS connection: its host is the host of the
// contact address the binding holds (not the binding's source host), and
// the object part names the object class and that host in at most 63
// characters. A binding whose contact address names no host raises none.
TEST_F(cTimerTest, TimerBOfATlsTrunkAlarmsWithTheHostOfItsFirstContact)
{
    const std::string longHost = std::string(56, 'a') + ".example.net";  // 68 characters
    struct sCase
    {
        const char* name;
        std::string contactUri;
        std::string object;  // of the event in the operator log; empty: no alarm
        std::string textHost;
    };
    const sCase cases[] = {
        {"contact by name", "sip:tls-gw.example.net:5061;transport=tls", "SIP-EP/tls-gw.example.net/trunk.dlg",
         "tls-gw.example.net"},
        {"name-address form", "<sips:10.7.7.7:5061>", "SIP-EP/10.7.7.7/trunk.dlg", "10.7.7.7"},
        {"long host", "sip:" + longHost + ":5061", "SIP-EP/" + longHost.substr(0, 57) + "/trunk.dlg", longHost},
        {"no contact address", "", "", ""},
    };
    const sOwnOpLog opLog;
    int32_t epId = 4400;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++epId;
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact xc;
        xc.m_bindingId = epId;
        std::strcpy(xc.m_host, "192.0.2.77");  // where the binding came from
        xc.m_port = 5061;
        std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "%s", c.contactUri.c_str());
        ASSERT_EQ(XLA::xlaProvisionContact(epId, xc), 0);

        cSipContext* ctx = callingCall("b-tls-alarm-" + std::to_string(epId) + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_NETELEM);
        m_dialog.setDialogState(1);
        m_dialog.m_transportType = WIB_TT_TLS;
        m_dialog.m_contactEpId = epId;
        std::strcpy(m_dialog.m_xlaContactHost, "trunk.dlg");
        ctx->setApplicationDialog(&m_dialog);
        sipCmnControl.setAsSipAppliance(true);
        const std::size_t before = readOpLog().size();
        sTxTimeout timeout(1, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        sipCmnControl.setAsSipAppliance(false);
        const std::string added = readOpLog().substr(before);
        EXPECT_NE(added.find("fac=27 sev=3 evt=0x27006F Handling a time-out on a TLS trunk to trunk.dlg"),
                  std::string::npos)
            << added;
        const std::size_t event = added.find("Event 217-39 ");
        if (c.object.empty())
        {
            EXPECT_EQ(event, std::string::npos) << added;
        }
        else
        {
            ASSERT_NE(event, std::string::npos) << added;
            const std::string line = added.substr(event, added.find('\n', event) - event);
            EXPECT_NE(line.find("object=" + c.object + " "), std::string::npos) << line;
            EXPECT_NE(line.find("text=Failed to establish a TLS connection to IP Address " + c.textHost),
                      std::string::npos)
                << line;
        }
        drain();
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        ctx->setApplicationDialog(nullptr);
        m_dialog.m_transportType = 0;
        m_dialog.m_contactEpId = 0;
        m_dialog.m_xlaContactHost[0] = '\0';
    }
}

// A plain release on timer B is that of a time-out (408) whatever status
// the caller names: the status goes only into a reroute request. The set-up
// that found no contact to send its INVITE to names 504.
TEST_F(cTimerTest, APlainTimerBReleaseIsOneOfATimeout)
{
    for (const int code : {408, 504, 16})
    {
        SCOPED_TRACE(code);
        cSipContext* ctx = callingCall("b-plain-" + std::to_string(code) + "@t");
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(HandleBTimerTimeout(ctx, code, 0), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipResponseCode, 408);
        EXPECT_EQ(rel->m_causeValue, ConvertToIsupCause(ctx, 408, nullptr));
        EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_NONE);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
        drain();
    }
}

// Timer B after the engine's release was acknowledged sends the engine
// nothing, but the release is still formed from the time-out: the reroute
// the call would have asked for is traced, and the far end that never
// answered is taken out of the resolver's FQDN maps so that the next call
// resolves its name again.
TEST_F(cTimerTest, TimerBAfterTheAcknowledgedReleaseStillFormsTheRelease)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        const char* rerouteText;  // null: none
    };
    const sCase cases[] = {
        {"basic call", SIP_APPL_BASIC_CALL, nullptr},
        {"trunk, unanswered", SIP_APPL_NETELEM, "LVL1:Trunk rerouting flag is set. Send uceRelease with Reroute Request"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall("b-relack-form-" + std::to_string(++n) + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        ctx->setCallTrace(true, 4790 + n);
        std::snprintf(ctx->m_reqUri, sizeof ctx->m_reqUri, "sip:4471@gw%d.example", n);
        ctx->setCallState(eTerminating, true);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
        cSipDialogBase dialog;
        dialog.setDialogState(1);
        drain();
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        sTxTimeout timeout(1, &dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::size_t relack = written.find("has already sent RELACK. starting HANGUP timer");
        ASSERT_NE(relack, std::string::npos) << written;
        const std::size_t dropped =
            written.find("delete key=gw" + std::to_string(n) + ".example from FQDN and Domain Maps");
        EXPECT_LT(dropped, relack) << written;
        if (c.rerouteText != nullptr)
        {
            EXPECT_LT(written.find(c.rerouteText), relack) << written;
        }
        else
        {
            EXPECT_EQ(written.find("rerouting flag is set"), std::string::npos) << written;
        }
        for (const sEngineMsg& m : engineBodiesSoFar())
            EXPECT_FALSE(m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() == UCE_MSGTYPE_RELEASE)
                << "no second RELEASE";
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        ctx->setCallTrace(false, 0);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        ctx->m_reqUri[0] = '\0';
    }
}

// The engine never acknowledged the media confirmation of an answered call:
// the call is released on both sides and the engine's RELEASEACK is waited
// for under its timer, so that a silent engine still ends the call.
TEST_F(cTimerTest, AnUnacknowledgedMediaConfirmationReleasesTheCallUnderSupervision)
{
    cSipContext* ctx = newCall("mediacnfr-ack@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eSuccess, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK, 60 * sipCmnControl.getT1()), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(60 * sipCmnControl.getT1(), note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    std::vector<std::string> methods;
    for (const auto& out : m_appl.m_out)
        methods.push_back(out.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"ACK", "BYE"}));
    EXPECT_EQ(ctx->getCallState(), eFailure);
    EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASE);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0) << "nothing would end the call if the engine stays silent";
    // The BYE's answer and the engine's acknowledgement end the call.
    EXPECT_EQ(run(ctx, SIP_MSG_200OK, nullptr), 0);
    m_appl.m_releaseAckFrees = ctx;
    if (inUse("mediacnfr-ack@t"))
    {
        cUceReleaseAck ack;
        ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
        EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
    }
    m_appl.m_releaseAckFrees = nullptr;
    if (inUse("mediacnfr-ack@t"))
    {
        // Left only to the network's last transactions, under HUNGUP.
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        ASSERT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
        VytTmNotifyMsg hungup{};
        ASSERT_TRUE(expire(sipControl.m_hungupTimerMs, hungup));
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &hungup), 0);
    }
    EXPECT_FALSE(inUse("mediacnfr-ack@t"));
    m_appl.m_out.clear();
}

// A new call the application has no resource for is refused to the engine
// by its release procedure: the RELEASE goes out and the call waits for the
// engine's RELEASEACK, which then frees it.
TEST_F(cTimerTest, AResourceErrorRefusesTheNewCallAndTheReleaseAckFreesIt)
{
    const std::string callId = "resource@t";
    cSipContext* ctx = newCall(callId, UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    cSipEvent event;
    event.m_eventId = cSipEvent::eTransportError;
    EXPECT_EQ(run(ctx, SIP_RESOURCE_ERROR, &event), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
    m_appl.m_releaseAckFrees = ctx;
    cUceReleaseAck ack;
    ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
    EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
    m_appl.m_releaseAckFrees = nullptr;
    EXPECT_FALSE(inUse(callId)) << "the refused call is left in its pool";
    m_appl.m_out.clear();
}

namespace
{
// The id a request of the method carries to the transport: the one its
// builder gives it, which the transport's error report hands back.
int32_t sentRequestId(const char* method)
{
    cSipMsg sent;
    sent.buildRequestMandatoryPart(nullptr, method, "z9hG4bKte", 1, sRSeq{}, 0, nullptr, false);
    return sent.m_msgId;
}
} // namespace

// A transport error on the INVITE ends the call as timer B does: a trunk
// whose INVITE no hop answered may take another route; a basic call is
// released.
TEST_F(cTimerTest, ATransportErrorOnTheInviteAsksATrunkForAnotherRoute)
{
    struct
    {
        const char* name;
        eSipApplKind kind;
        int32_t reroute;
        eSipMsgId timer;
    } const cases[] = {
        {"basic call", SIP_APPL_BASIC_CALL, SIP_REROUTE_NONE, SIP_TIMER_RELEASEACK},
        {"trunk, unanswered", SIP_APPL_NETELEM, SIP_REROUTE_ANOTHER_ROUTE, SIP_TIMER_HUNGUP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("te-") + c.name + "@t");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        cSipDialogBase dialog;
        dialog.setDialogState(1);
        // The transport's error record: the failed message's id first, the
        // reason 8 bytes in.
        const ttudError_t record{sentRequestId("INVITE"), 0, TTUD_ERR_SEND_FAILED, SRS_TTUD_OUT_MSG, 0};
        cSipEvent event;
        event.m_eventId = cSipEvent::eTransportError;
        event.m_data = const_cast<ttudError_t*>(&record);
        event.m_dialogHandler = &dialog;
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(run(ctx, SIP_TRANSPORT_ERROR, &event), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find("), messageId=0(INVITE)"), std::string::npos)
            << written;
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_GE(ctx->timerSlotOf(c.timer), 0);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
    }
}

// A BYE or CANCEL of a call that is ending which the transport could not
// send ends the call at once: the engine's release is acknowledged and the
// call is freed. Outside the end of the call the error changes nothing.
TEST_F(cTimerTest, ATransportErrorOnTheByeOfAnEndingCallEndsIt)
{
    struct
    {
        const char* method;
        int32_t state;
        bool ends;
    } const cases[] = {
        {"BYE", eTerminating, true},
        {"CANCEL", eTerminating, true},
        {"BYE", eCompleted, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + (c.ends ? " while terminating" : " while completed"));
        const std::string callId = std::string("te-") + c.method + std::to_string(c.state) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        engineMessagesSoFar();
        const ttudError_t record{sentRequestId(c.method), 0, TTUD_ERR_SEND_FAILED, SRS_TTUD_OUT_MSG, 0};
        cSipEvent event;
        event.m_eventId = cSipEvent::eTransportError;
        event.m_data = const_cast<ttudError_t*>(&record);
        EXPECT_EQ(run(ctx, SIP_TRANSPORT_ERROR, &event), 0);
        if (c.ends)
        {
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
            EXPECT_FALSE(inUse(callId));
        }
        else
        {
            EXPECT_TRUE(engineMessagesSoFar().empty());
            ASSERT_TRUE(inUse(callId));
            EXPECT_EQ(ctx->getCallState(), c.state);
        }
    }
    m_appl.m_out.clear();
}

// A response of an incoming call that the transport could not send (after
// the engine's SETUPACK) ends the call by its release procedure: the
// engine gets the RELEASE of a 503 from the network side, under the
// RELEASEACK supervision, and the call waits in Terminated for the
// network's last transactions; the engine's RELEASEACK frees it.
TEST_F(cTimerTest, AResponseTheTransportCannotSendReleasesTheCallByItsReleaseProcedure)
{
    for (const int32_t failed : {180, 100})
    {
        SCOPED_TRACE(failed);
        const std::string callId = "te-resp" + std::to_string(failed) + "@t";
        cSipContext* ctx = invitedCall(callId);
        ASSERT_NE(ctx, nullptr);
        const int unavailable = ConvertToIsupCause(ctx, 503, nullptr);
        cUceBaseMsg setupAck{};
        setupAck.m_messageId = UCE_MSGTYPE_SETUPACK;
        std::strcpy(setupAck.m_sourceAliasName.aliasName, kEngine);
        VytComMsg_t ackMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof setupAck,
                           &setupAck};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUPACK, &ackMsg), 0);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        int32_t record[4] = {failed, 0, 5, 0};
        cSipEvent event;
        event.m_eventId = cSipEvent::eTransportError;
        event.m_data = record;
        EXPECT_EQ(run(ctx, SIP_TRANSPORT_ERROR, &event), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_causeValue, unavailable);
        EXPECT_EQ(rel->m_location, 2);
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0) << "the engine's answer is supervised";
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
        m_appl.m_releaseAckFrees = ctx;
        cUceReleaseAck ack;
        ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
        EXPECT_EQ(run(ctx, SIP_UCE_RELEASEACK, &msg), 0);
        m_appl.m_releaseAckFrees = nullptr;
        EXPECT_FALSE(inUse(callId));
        m_appl.m_out.clear();
    }
}

// The engine released an answered call while this leg's own re-INVITE was
// out: the re-INVITE was cancelled, and neither it nor the CANCEL is
// answered (the phone lost it under load, or took it for a repeat of its
// first INVITE). The dialog is still confirmed: the time-out of either ends
// it with BYE (RFC 3261 14.1), and the engine's RELEASE is acknowledged once
// that BYE is answered or times out. Cleaned up at once, the leg would be
// gone here while the phone keeps the call.
TEST_F(cTimerTest, AReInviteUnansweredAfterTheEnginesReleaseEndsTheDialogWithBye)
{
    for (const int kind : {1, 5})  // timer B of the re-INVITE, timer F of its CANCEL
    {
        SCOPED_TRACE(kind);
        cSipContext* ctx = answeredCall("reinv" + std::to_string(kind) + "@t");
        ASSERT_NE(ctx, nullptr);
        const int32_t before = m_dialog.getDialogState();
        m_dialog.setDialogState(DIALOG_CONFIRMED);
        ctx->setCallState(eMediaModifyTerminating, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        engineMessagesSoFar();
        m_appl.m_out.clear();
        sTxTimeout timeout(kind, &m_dialog);
        EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        m_dialog.setDialogState(before);
        std::vector<std::string> sent;
        for (const sApplOut& o : m_appl.m_out)
            if (o.event == cSipEvent::eSendRequest)
                sent.push_back(o.method);
        EXPECT_EQ(sent, std::vector<std::string>{"BYE"});
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{}) << "acknowledged once the BYE ends";
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        m_appl.m_out.clear();
    }
}

// The engine asked for a media change of an answered call and this leg's
// re-INVITE got no answer at all (timer B: the phone, loaded, lost it, or
// took it for a repeat of an earlier request). The engine is told (RELEASE)
// and the dialog ends with BYE (RFC 3261 12.2.1.2), on a leg that sent its
// INVITE (no application dialog kept) as on one that took it; released
// towards the engine alone, the leg would be gone here while the phone keeps
// the call. The call then ends on the BYE's answer or time-out and the
// engine's RELEASEACK.
TEST_F(cTimerTest, AReInviteTimedOutEndsTheAnsweredCallWithBye)
{
    for (const int32_t side : {UA_CLIENT, UA_SERVER})
        for (bool byeTimedOut : {true, false})
        {
            const std::string callId = std::string(side == UA_CLIENT ? "called" : "calling") +
                                       (byeTimedOut ? "-bye-timeout@t" : "-bye-answered@t");
            SCOPED_TRACE(callId);
            cSipContext* ctx = side == UA_CLIENT ? callingCall(callId) : completedCall(callId);
            ASSERT_NE(ctx, nullptr);
            const int32_t dialogBefore = m_dialog.getDialogState();
            m_dialog.setDialogState(DIALOG_CONFIRMED);
            ctx->setCallState(eMediaModify, false);
            ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
            sTxTimeout timeout(1, &m_dialog);
            EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
            m_dialog.setDialogState(dialogBefore);
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
            std::vector<std::string> sent;
            for (const sApplOut& o : m_appl.m_out)
                if (o.event == cSipEvent::eSendRequest)
                    sent.push_back(o.method);
            EXPECT_EQ(sent, std::vector<std::string>{"BYE"});
            ASSERT_EQ(ctx->getCallState(), eFailure);
            endReleasedCall(ctx, callId, byeTimedOut);
        }
}

// Timer B after the engine's release was already acknowledged: nothing more
// goes to the engine, the call's bandwidth reservation is given back at once
// (the release answer is awaited under its timer) and the HUNGUP timer ends
// the call.
TEST_F(cTimerTest, TimerBAfterTheEnginesReleaseWasAcknowledgedGivesTheBandwidthBack)
{
    cSipContext* ctx = callingCall("b-relack@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eTerminating, true);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    ctx->m_rmReservationId.m_word[0] = 4711;
    // The bandwidth manager is played by this process's queue.
    RM::setBandwidthManagerName(kEngine);
    sTxTimeout timeout(1, &m_dialog);
    EXPECT_EQ(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
    RM::setBandwidthManagerName("bwguard");
    std::vector<int32_t> types;
    for (const sEngineMsg& m : engineBodiesSoFar())
        if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
            types.push_back(m.type);
    EXPECT_EQ(types, std::vector<int32_t>{SRS_RM_RELEASE_RESOURCE_REQUEST}) << "the manager's request alone";
    EXPECT_EQ(ctx->m_bits.m_rmResourceRelRequestSent, 1u);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_HUNGUP), 0);
    EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(ctx->getCallState(), eTerminating);
}

// A set-up or release wait that expires after the engine's awaited message
// was taken does nothing but say so.
TEST_F(cTimerTest, AWaitEndedByTheEnginesMessageOnlyTraces)
{
    struct sCase
    {
        eSipMsgId timer;
        int32_t lastEngineMessage;
        int32_t state;
        const char* line;
    };
    const sCase cases[] = {
        {SIP_TIMER_SETUPACK, UCE_MSGTYPE_SETUPCONFIRM, eCalling,
         "UAGATE:SETUPACK time out msg received after UCE SETUPACK msg, no action required ."},
        {SIP_TIMER_ADDRCOMPL, UCE_MSGTYPE_ADDRCOMPL, eCalling,
         "UAGATE:ADDRCOMPL time out msg received after UCE ADDRCOMPL msg, no action required ."},
        {SIP_TIMER_ANSWER, UCE_MSGTYPE_ANSWER, eCalling,
         "UAGATE:ANSWER time out msg received after UCE ANSWER msg, no action required ."},
        {SIP_TIMER_RELEASEACK, UCE_MSGTYPE_RELEASEACK, eTerminating,
         "UAGATE:Release Ack time out msg received after UCE Release ACK msg, no action required ."},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-timer-noaction-").c_str(), 1);
    OpRttReopen();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string callId = "noaction-" + std::to_string(c.timer) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_lastUceEvent = c.lastEngineMessage;
        ctx->setCallTrace(true, 4719);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(c.timer, 700), 0);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(700, note));
        ASSERT_EQ(timerOf(note), c.timer);
        m_appl.m_out.clear();
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(std::string(c.line) + "\n"), std::string::npos) << written;
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->m_lastUceEvent, c.lastEngineMessage);
        EXPECT_EQ(ctx->timerSlotOf(c.timer), -1);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());
        ctx->setCallTrace(false, 0);
    }
}

// A handler that fails on its own (here the held-trunk-request retry of a
// call that is no trunk call) says why; the expiry itself is handled.
TEST_F(cTimerTest, AnExpiryWhoseHandlerFailsIsStillHandled)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-timer-handled-").c_str(), 1);
    OpRttReopen();
    for (const int32_t state : {eCompleted, eCalling})
    {
        SCOPED_TRACE(state);
        cSipContext* ctx = newCall("handled-" + std::to_string(state) + "@t", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(ctx->getApplKind(), SIP_APPL_NETELEM);
        ctx->setCallState(state, false);
        ctx->setCallTrace(true, 4720);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_COLLISION_SIM_MEDIA_INFO, 400), 0);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(400, note));
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find("ERROR: HandleCollisionTimeout: Error while handling "
                               "SIP_TIMER_COLLISION_SIM_MEDIA_INFO.This is not NNI application"),
                  std::string::npos)
            << written;
        EXPECT_EQ(ctx->m_bits.m_collisionRetry, 0u);
        EXPECT_EQ(ctx->getCallState(), state);
        ctx->setCallTrace(false, 0);
    }
}
