// The call's timers, their expiries through the call state table and the
// clean-up of a call.
#include "sipStateTestFixture.h"

namespace
{
using cTimerTest = cSipStateTest;

// A slot counts as taken when its type is set. The timer service is not asked, so the tests check
// a cancelled timer's id with VytTmCheckTimer as well.
int runningTimers(const cSipContext* ctx)
{
    int n = 0;
    for (const tSipTimer& t : ctx->m_timers)
        n += t.m_type != SIP_TIMER_UNDEFINED ? 1 : 0;
    return n;
}
} // namespace

// The checks on fixed indexes rely on a new call whose slots fill in order of creation: 0
// RM_RELEASE_RESPONSE, 1 SETUPACK, 2 CPU_CISC_DURATION, 3 RELEASEACK.
TEST_F(cTimerTest, SlotsHoldFourTimersAndCancelByIdOrAll)
{
    cSipContext* ctx = newCall("slots@t");
    ASSERT_NE(ctx, nullptr);
    // A minute is long enough that none of these expires while the test runs; the slots change
    // through the calls below alone.
    for (eSipMsgId id : {SIP_TIMER_RM_RELEASE_RESPONSE, SIP_TIMER_SETUPACK, SIP_TIMER_CPU_CISC_DURATION,
                         SIP_TIMER_RELEASEACK})
        ASSERT_EQ(ctx->sipVytTmCreateTimer(id, 60000), 0) << id;
    // The copy also keeps the timer ids, so that the service can be asked about a timer after its
    // slot has been cleared.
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
    // Asking the service with the saved id shows that the timer itself was stopped, not merely
    // forgotten by the slot.
    EXPECT_EQ(VytTmCheckTimer(&before[1].m_id, nullptr), VytFailure);

    // Cancel-all without "all" keeps the bandwidth and pickup-duration timers.
    ctx->sipVytTmCancelTimer(false);
    EXPECT_EQ(runningTimers(ctx), 2);
    // The timers that remain are not moved up: slots 1 and 3 are empty now, yet these two keep
    // indexes 0 and 2.
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_CPU_CISC_DURATION), 2);
    EXPECT_EQ(VytTmCheckTimer(&ctx->m_timers[0].m_id, nullptr), VytSuccess);
    ctx->sipVytTmCancelTimer(true);
    EXPECT_EQ(runningTimers(ctx), 0);
    EXPECT_EQ(VytTmCheckTimer(&before[0].m_id, nullptr), VytFailure);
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
    // The context's index lies in the user data from byte 4 on. It is copied out with memcpy
    // because a byte buffer gives no promise of alignment for an int32_t.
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
    // The hang-up timer is part of this copy, so an expiry handled twice would show up as a timer
    // restarted, added or cancelled.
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

// The state and the timer are those of the test before, but the last SIP event of 147 makes the
// expiry free the context instead of leaving it Terminated with a hang-up timer.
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

// What the expiry does depends on the values set here: an INVITE was the last SIP message handled
// and SETUP the last message of the engine dialogue.
TEST_F(cTimerTest, SetupAckTimeoutOfAnUnansweredInvite)
{
    cSipContext* ctx = newCall("setupack@t");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eProceeding, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUP;
    ctx->m_handledSipEvent = SIP_MSG_INVITE;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPACK, sipControl.m_uceGenericTimerMs), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    // The engine gets a RELEASE and the acknowledgement, the caller a 408.
    sEngineMsg m;
    // The order matters: the RELEASE has to arrive before the acknowledgement.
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

// The expiry still empties its slot, which is then free for another timer, but the state stays
// Completed and nothing goes to the application.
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

// The first argument is the wait flag. With it set and a release pending, clean-up cancels the
// hang-up timer, keeps the bandwidth timer and leaves the context in use until a later call
// finishes the work.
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
    // Copied by value before the second clean-up, because the slot no longer holds the id once the
    // context is freed.
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_HUNGUP), -1);
    // Without the wait flag everything goes.
    const tSipTimer rmTimer = ctx->m_timers[ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE)];
    ctx->sipPerformCleanup(false, true, true);
    EXPECT_FALSE(inUse("rm@t"));
    EXPECT_EQ(VytTmCheckTimer(&rmTimer.m_id, nullptr), VytFailure);
    // A context no longer in use is left alone.
    ctx->sipPerformCleanup(true, true, true);
    // The count covers all three clean-ups: the waiting one and the one on the freed context add
    // nothing to it.
    EXPECT_EQ(m_appl.m_freed, 1);
}

TEST_F(cTimerTest, CleanUpOfAnUnfinishedCall)
{
    struct sCase
    {
        bool setTerminated;
        int freed;  // application clean-ups
    };
    // Both rows expect one application clean-up, so the flag must not change whether an unfinished
    // call is freed.
    for (const sCase& c : {sCase{true, 1}, sCase{false, 1}})
    {
        // The fixture's application serves both passes, so its counter has to start again for each
        // row.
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
