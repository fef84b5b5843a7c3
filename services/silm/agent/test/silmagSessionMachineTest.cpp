// The monitoring session's machine on a leg of the in-process engine: a
// session event the state does not take waits while the session waits for
// an answer and is dropped in a settled state; what waits is replayed, with
// its payload, once the session is settled again; the event belongs to the
// leg model of the raising side; the failover machine ignores the tone
// timers.
#include <gtest/gtest.h>

#include <cstring>

#include "SilmNames.h"
#include "silmagEvFsm.h"
#include "silmagLegMachines.h"
#include "silmagSessionTestCall.h"

using namespace silmService;

namespace
{
class SilmAgSessionMachineTest : public cSilmSessionTest
{
};

TEST_F(SilmAgSessionMachineTest, EventsAStateDoesNotTakeWaitOnlyWhileTheSessionWaits)
{
    struct sCase
    {
        const char* name;
        int state;
        int event;
        bool postponed;
    } const cases[] = {
        {"start monitor while the tag waits for media", SilmStartTagWaitMediaDone, EvSilmAgStartMonitor, true},
        {"notification while circuit information is awaited", SilmNoTagWaitCircuitInfoResp, EvSilmAgNotification,
         true},
        {"initial tone while a bridge delete is awaited", SilmInMonWaitConfBridgeDeleteResponse,
         EvSilmAgInitialToneTimeout, true},
        {"notification while monitoring", SilmMonitoringActive, EvSilmAgNotification, false},
        {"periodic tone while waiting for a request", SilmWaitForRequest, EvSilmAgPeriodicToneTimeout, false},
        {"suspend while waiting for a request is ignored", SilmWaitForRequest, EvSilmAgSuspend, false},
        {"resume while waiting for a request is ignored", SilmWaitForRequest, EvSilmAgResume, false},
        {"notification while tagged and suspended", SilmTagSuspended, EvSilmAgNotification, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putSession(SilmAConnected, c.state);
        raiseForLeg(c.event);
        EXPECT_EQ(s_half.count(c.event), 1);
        EXPECT_EQ(sessionState(), c.state);
        EXPECT_EQ(postponed(), c.postponed ? std::vector<int>{c.event} : std::vector<int>{});
    }
}

// In SilmIdle every event is dropped, and the leg is over after it.
TEST_F(SilmAgSessionMachineTest, IdleSessionDropsTheEventAndEndsTheLeg)
{
    startCall(CSILMB_model_id);
    putSession(SilmBConnected, SilmIdle);
    raiseForLeg(EvSilmAgStartMonitor);
    EXPECT_EQ(s_half.count(EvSilmAgStartMonitor), 1);
    EXPECT_EQ(sessionState(), -1);
}

// What waited is raised again, once, payload and all, when the session is
// settled; it then takes the settled state's row.
TEST_F(SilmAgSessionMachineTest, PostponedEventReplayedWithItsPayloadOnceSettled)
{
    startCall(CSILMA_model_id);
    putSession(SilmAConnected, SilmTagWaitConfBridgeCreateResponse);
    sRestartExtData restart{};
    restart.m_reason = 3;
    restart.m_onDemand = true;
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, restart); });
    raiseForLeg([](UceDistributor* d) {
        sResumeData resume{};
        resume.m_toneMode2 = true;
        return RaiseSilmAgEvent(d, resume);
    });
    EXPECT_EQ(postponed(), (std::vector<int>{EvSilmAgRestartWithExtCircuit, EvSilmAgResume}));

    // Settled: the next event lets the oldest out, which lets the next out.
    // (The restart, taken in SilmTagActive, completes back to the leg's previous state.)
    putSession(SilmAConnected, SilmTagActive);
    withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setpreviousGlobalState(SilmAConnected); });
    s_half.seen.clear();
    raiseForLeg(EvSilmAgNotification);
    ASSERT_EQ(s_half.seen.size(), 3u);
    EXPECT_EQ(s_half.seen[1].m_id, EvSilmAgRestartWithExtCircuit);
    EXPECT_EQ(s_half.seen[2].m_id, EvSilmAgResume);
    sRestartExtData replayed{};
    std::memcpy(&replayed, s_half.seen[1].m_data.data(), sizeof replayed);
    EXPECT_EQ(replayed.m_reason, 3);
    EXPECT_TRUE(replayed.m_onDemand);
    EXPECT_EQ(s_half.seen[2].m_data[1], 1);
    EXPECT_TRUE(postponed().empty());
    EXPECT_EQ(sessionState(), SilmTagActive);
}

TEST_F(SilmAgSessionMachineTest, RaisedEventBelongsToTheRaisingSidesLeg)
{
    for (uceModelID_t leg : {CSILMA_model_id, CSILMB_model_id}) {
        SCOPED_TRACE(leg);
        startCall(leg);
        putSession(SilmAConnected, SilmWaitForRequest);
        raiseForLeg(EvSilmAgSuspend);
        ASSERT_EQ(s_half.seen.size(), 1u);
        EXPECT_EQ(s_half.seen[0].m_owner, leg);
    }
}

// Without a current agent context there is no leg to raise for.
TEST_F(SilmAgSessionMachineTest, RaiseWithoutAgentContextRefused)
{
    startCall(CSILMA_model_id);
    onCall([](UceDistributor* d) {
        ASSERT_EQ(m_gpSilmAgentSvcContext, nullptr);
        EXPECT_EQ(RaiseSilmAgEvent(d, EvSilmAgCallEnd), 3);
        sSuspendData suspend{};
        suspend.init();
        EXPECT_EQ(RaiseSilmAgEvent(d, suspend), 3);
    });
    EXPECT_TRUE(s_half.seen.empty());
}

TEST(SilmAgSessionTables, EveryStateHasItsNameAndTheStableOnesAreSettled)
{
    const int stable[] = {SilmIdle, SilmWaitForRequest, SilmTagActive, SilmTagSuspended, SilmTagMonitoringActive,
                          SilmTagMonitoringSuspended, SilmMonitoringActive, SilmMonitoringSuspended};
    for (int s = 0; s < SILM_SESSION_STATES; ++s) {
        SCOPED_TRACE(s);
        EXPECT_STRNE(SilmAgEventFsmStateToString(s), "Unknown state.");
        EXPECT_EQ(SilmAgentFsmState::isStableLocal(s), std::find(std::begin(stable), std::end(stable), s) != std::end(stable));
    }
    EXPECT_STREQ(SilmAgEventFsmStateToString(SilmWaitCircuitUpdate), "SilmWaitCircuitUpdate");
    EXPECT_STREQ(SilmAgEventIdToString(EvSilmAgSvcTerminateResp), "EvSilmAgSvcTerminateResp");
    EXPECT_STREQ(SilmAgEventIdToString(123), "Unknown Agent Event");
}

// The failover machine's only state ignores the tone timers.
TEST(SilmAgSessionTables, FailoverMachineIgnoresToneTimers)
{
    for (int event : {EvSilmAgInitialToneTimeout, EvSilmAgPeriodicToneTimeout})
        EXPECT_EQ(silmAgentFailoverFsm.exe(1, SilmAgLocalEvent(event), nullptr, nullptr), -1);
    EXPECT_STREQ(silmAgentFailoverFsm.name(), "SilmA Failover FSM");
    EXPECT_STREQ(silmAgentLocalEventFsm.name(), "SilmEvent FSM");
    EXPECT_EQ(silmAgentLocalEventFsm.defaultEvent(), 24);
}
}  // namespace
