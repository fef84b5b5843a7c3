// A leg model on a call of the in-process engine, driven by a machine of
// the test's own: its start, the events a handler postpones while the leg
// is unstable (withheld from the half call, replayed in order once the leg
// is stable), its end when the state becomes idle, and the failover path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SilmEventQueue.h"
#include "SilmPcData.h"
#include "SilmSvcContext.h"
#include "SvcServiceActivity.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "SilmServiceHelpers.h"
#include "cUceRWCallContext.h"
#include "silmagLegMachines.h"
#include "silmagLegModel.h"
#include "silmagPlainLines.h"
#include "silmagTestEngine.h"

using namespace silmService;

namespace
{
// Tags of the test's events: S stable, U unstable, E end, L and M raise the
// session event tagged l or m, V makes the session unstable and R stable
// again, others plain.
constexpr int kLocalEvent = 110;
class cScriptMachine : public cSilmAgentStateEventMachine
{
public:
    cScriptMachine() : cSilmAgentStateEventMachine(nullptr, nullptr) {}
    void exec(SilmAgentFsmState& state, int id, UceEvent* event, UceDistributor* d, bool failure) override
    {
        if (failure) {
            failovers.push_back(id);
            return;
        }
        if (id == kLocalEvent) {
            // A session event: its tag travels in the agent event class's
            // data; it waits while either machine is unstable.
            const auto* local = dynamic_cast<const SilmAgSvcEvent*>(event);
            seen += local != nullptr ? static_cast<char>(local->get_data()[0]) : '?';
            if (!state.isGlobalStateStable() || !state.isLocalStateStable())
                m_gpSilmAgentSvcContext->eventQueued = true;
            return;
        }
        if (id != EvUCEMediaInfoB) return;
        const char tag = static_cast<char>(static_cast<UceCallEvent*>(event)->get_data()[0]);
        seen += tag;
        if (tag == 'L' || tag == 'M') {
            // Raises the session event tagged in lower case, as the leg's
            // handlers raise theirs.
            const char local = static_cast<char>(tag - 'A' + 'a');
            RaiseSilmAgEvent(d, kLocalEvent, &local, 1);
        }
        else if (tag == 'V') state.setLocalState(5);
        else if (tag == 'R') state.setLocalState(1);
        else if (tag == 'S') state.setGlobalState(4);
        else if (tag == 'U') state.setGlobalState(2);
        else if (tag == 'E') state.setGlobalState(0);
        else if (tag == 'T') {
            m_gpSilmAgentSvcContext->set(SILM_AG_F1_START_CSILM_ON_TERMINATE);
            state.setGlobalState(0);
        }
        else if (!state.isGlobalStateStable()) m_gpSilmAgentSvcContext->eventQueued = true;
    }
    std::string seen;
    std::vector<int> failovers;
};

cScriptMachine gMachine;
constexpr sSilmLegSubscription kSubscriptions[] = {{false, 1, EvUCEMediaInfoB, false}};
const sSilmLegSide kTestSide{0, kSubscriptions, 1, &gMachine, "SilmASvcModel", "SILMA: UCE Failover."};

// The incoming half call: starts the leg at set-up; each facility raises
// the tagged event the test names, or runs the test's step.
class cHalf : public UceAbstractModel
{
public:
    cHalf() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        const int id = event->get_event_id();
        if (id == EvUCESetupCommon) started = host->initiate_service(CSILMA_model_id);
        if (id == EvUCEFacilityA && step) step(d);
        if (id == EvUCEFacilityA && tag != 0) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEMediaInfoB);
            ev->set_owner_model_id(1);
            ev->write_data(0, &tag, 1);
            ev.raise_event_on_distr(d);
        }
        if (id == EvUCEMediaInfoB) seen += static_cast<char>(static_cast<UceCallEvent*>(event)->get_data()[0]);
    }
    UceFSModel* host = nullptr;
    int started = -1;
    char tag = 0;
    std::function<void(UceDistributor*)> step;
    std::string seen;
};

// The outgoing half call and the continuous supervisor: what reaches them.
class cOutgoing : public UceAbstractModel
{
public:
    cOutgoing() : UceAbstractModel(2, 63) {}
    void process(UceEvent* event, UceDistributor*) override { events.push_back(event->get_event_id()); }
    std::vector<int> events;
};
class cContinuous : public UceSvcModel
{
public:
    cContinuous() : UceSvcModel(CSILM_CONT_model_id, 350) {}
    int initiate(UceDistributor*) override
    {
        ++starts;
        return 0;
    }
    const char* get_service_name() override { return "CONT"; }
    int starts = 0;
};

class SilmAgLegModelTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        startEngine(&s_half);
        s_engine->distributor().register_perma_segment(2, &s_out);
        s_half.host = &host();
        addModel(s_leg);
        ASSERT_EQ(host().register_service(s_cont, false), 0);
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(2, nullptr);
        stopEngine();
    }
    // The previous leg state the call's data holds.
    int previousGlobal()
    {
        int previous = -1;
        s_half.step = [&](UceDistributor*) {
            SilmAgentASvcContext context(true);
            previous = context.getpreviousGlobalState();
        };
        cSilmAgEngineTest::facility(m_call);
        s_half.step = nullptr;
        return previous;
    }
    void SetUp() override
    {
        gMachine.seen.clear();
        gMachine.failovers.clear();
        s_half.seen.clear();
        cUceSetup setup{};
        m_call = newCall(setup, 0x6D);
        ASSERT_EQ(s_half.started, 0);
    }
    void TearDown() override { EXPECT_EQ(SilmQueueTable::size(), 0); }

    // One facility on the call: raises the tagged event, or runs the step.
    void facility(char tag, std::function<void(UceDistributor*)> step = nullptr)
    {
        s_half.tag = tag;
        s_half.step = std::move(step);
        cSilmAgEngineTest::facility(m_call);
        s_half.tag = 0;
        s_half.step = nullptr;
    }
    // The leg's service state on the call (-1 when not running).
    int legState()
    {
        int state = -1;
        facility(0, [&](UceDistributor* d) {
            if (svcUtility::isServiceStarted(CSILMA_model_id) || svcUtility::isServiceActive(d, CSILMA_model_id))
                state = host().get_service_state(CSILMA_model_id);
        });
        return state;
    }

    sCommonContextId m_call{};
    static inline cHalf s_half;
    static inline cOutgoing s_out;
    static inline cContinuous* s_cont = new cContinuous();
    static inline cSilmAgentLegModel* s_leg = new cSilmAgentLegModel(kTestSide);
};
} // namespace

// Started: waiting for set-up on both machines; a second start on the same
// call is refused and changes nothing.
TEST_F(SilmAgLegModelTest, StartsOnceWaitingForSetup)
{
    EXPECT_EQ(legState(), 0x0101);
    int again = -1;
    facility(0, [&](UceDistributor* d) { again = s_leg->initiate(d); });
    EXPECT_EQ(again, 3);
    EXPECT_EQ(legState(), 0x0101);
    facility('E');
    EXPECT_EQ(legState(), -1);
}

// A start whose state the host does not take (the leg's service is not
// running on the call) is refused, its failure logged once.
TEST_F(SilmAgLegModelTest, AStartWhoseStateTheHostRefusesIsRefused)
{
    facility('E');
    ASSERT_EQ(legState(), -1);
    int rc = -1;
    std::string text;
    {
        cSilmTraceFile trace("silmag_leg_start_refused_state");
        facility(0, [&](UceDistributor* d) {
            globaldetailedTraceFlag = 1;  // the call's trace: every line of the start written
            rc = s_leg->initiate(d);
        });
        text = trace.since();
    }
    EXPECT_EQ(rc, 3);
    const std::string failure = "SilmException(0)-SilmAgentFsmState::Error setting the service state in FS";
    const size_t at = text.find(failure);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(failure, at + 1), std::string::npos) << "logged once: " << text;
    // The side's queue the refused start made goes with it.
    facility(0, [](UceDistributor*) { SilmAgentASvcContext(true).destroyEventList(); });
}

// The refused second start is an ordinary outcome: its line, naming the
// model and the call, is written at the plain level (with only that level
// on, it is still there).
TEST_F(SilmAgLegModelTest, TheRefusedSecondStartIsAPlainLine)
{
    std::string text;
    {
        cSilmPlainLines lines("silmag_leg_refused_plain");
        facility(0, [&](UceDistributor* d) { EXPECT_EQ(s_leg->initiate(d), 3); });
        text = lines.since();
    }
    EXPECT_NE(text.find("SilmASvcModel("), std::string::npos) << text;
    EXPECT_NE(text.find("): Service is already running in this context."), std::string::npos) << text;
    facility('E');
}

// Events postponed while the leg is unstable are withheld from the half
// call and replayed oldest first, one after another, once it is stable; an
// idle state ends the service and its queue.
TEST_F(SilmAgLegModelTest, PostponedEventsReplayedInOrderOnceStable)
{
    for (char tag : std::string("SUab")) facility(tag);
    EXPECT_EQ(s_half.seen, "SU");  // a and b withheld
    facility('c');                 // still unstable: behind a and b
    EXPECT_EQ(s_half.seen, "SU");
    facility('S');
    EXPECT_EQ(gMachine.seen, "SUabcSabc");
    EXPECT_EQ(s_half.seen, "SUSabc");
    EXPECT_EQ(legState(), 0x0401);
    facility('E');
    EXPECT_EQ(legState(), -1);
    EXPECT_EQ(s_half.seen, "SUSabcE");
}

// Every postponed event, the leg's own session events too, waits in one
// list: they come back in the order they came, each after an event that
// leaves the leg stable whatever the session's state, and one the session
// still cannot take is postponed again.
TEST_F(SilmAgLegModelTest, PostponedSessionEventsWaitBesideTheCallEvents)
{
    for (char tag : std::string("UaL")) facility(tag);
    EXPECT_EQ(gMachine.seen, "UaLl") << "a and l postponed";
    facility('S');
    EXPECT_EQ(gMachine.seen, "UaLlSal") << "arrival order, the session event with its data";
    facility('V');
    facility('M');
    EXPECT_EQ(gMachine.seen, "UaLlSalVMm");
    facility('x');
    EXPECT_EQ(gMachine.seen, "UaLlSalVMmxm") << "replayed after x, and postponed again";
    facility('R');
    EXPECT_EQ(gMachine.seen, "UaLlSalVMmxmRm");
    EXPECT_EQ(legState(), 0x0401);
    facility('E');
    EXPECT_EQ(legState(), -1);
}

// A postponed event that the full queue cannot take releases the call (a
// service's release: cause 31, reason 18) instead of being lost.
TEST_F(SilmAgLegModelTest, APostponedEventBeyondTheQueueReleasesTheCall)
{
    const auto releaseAsked = [&]() {
        std::pair<int32_t, int32_t> seen{-1, -1};
        facility(0, [&](UceDistributor*) {
            cUceRelease* release = nullptr;
            if (UceRWcontext->getBufferedReleaseMsg(release) == 0 && release != nullptr)
                seen = {release->m_causeValue, release->m_internalReleaseReason};
        });
        return seen;
    };
    facility('U');
    for (int i = 0; i < SILM_MAX_QUEUED_CALL_EVENTS; ++i) facility('x');
    EXPECT_EQ(releaseAsked(), std::make_pair(-1, -1)) << "a queue with room takes the event";
    facility('x');
    EXPECT_EQ(releaseAsked(), std::make_pair(SILM_SERVICE_RELEASE_CAUSE, SILM_SERVICE_RELEASE_REASON));
    facility('E');
}

// The leg's end while events wait raises them for the half call.
TEST_F(SilmAgLegModelTest, EndRaisesWhatStillWaits)
{
    for (char tag : std::string("Uxy")) facility(tag);
    EXPECT_EQ(s_half.seen, "U");
    facility(0, [&](UceDistributor*) { EXPECT_EQ(host().terminate_service(CSILMA_model_id), 0); });
    EXPECT_EQ(s_half.seen, "Uxy");
    EXPECT_EQ(legState(), -1);
}

// With the call's services context out of reach an event runs the failover
// event and ends the service; the tone timers are ignored.
TEST_F(SilmAgLegModelTest, FailoverEndsTheServiceButForToneTimers)
{
    auto withoutServicesContext = [&](int eventId) {
        facility(0, [&](UceDistributor* d) {
            cServicesContext* kept = nullptr;
            UceRWcontext->getServicesContext(kept);
            UceRWcontext->setServicesContext(nullptr);
            SilmAgSvcEvent ev(static_cast<eUceEventID>(eventId), CSILMA_model_id);
            s_leg->process(&ev, d);
            UceRWcontext->setServicesContext(kept);
        });
    };
    withoutServicesContext(118);
    EXPECT_EQ(gMachine.failovers, std::vector<int>{118});
    EXPECT_EQ(legState(), 0x0101);
    withoutServicesContext(EvUCEMediaInfoB);
    EXPECT_EQ(gMachine.failovers, (std::vector<int>{118, 121}));
    EXPECT_EQ(legState(), -1);
}

// The previous leg state follows the changes of the leg state only.
TEST_F(SilmAgLegModelTest, PreviousLegStateFollowsItsChanges)
{
    facility('S');
    EXPECT_EQ(previousGlobal(), 1);
    facility('U');
    EXPECT_EQ(previousGlobal(), 4);
    facility('x');  // postponed: no change of the leg state
    EXPECT_EQ(previousGlobal(), 4);
    facility('S');  // replays x
    EXPECT_EQ(previousGlobal(), 2);
    facility('E');
}

// An A leg ended for the continuous supervisor starts it and raises the
// release for the outgoing half call again; an ordinary end does neither.
TEST_F(SilmAgLegModelTest, EndForTheContinuousSupervisorHandsTheCallOver)
{
    s_out.events.clear();
    s_cont->starts = 0;
    facility('T');
    EXPECT_EQ(legState(), -1);
    EXPECT_EQ(s_cont->starts, 1);
    EXPECT_EQ(std::count(s_out.events.begin(), s_out.events.end(), EvUCEReleaseB), 1);
}

TEST_F(SilmAgLegModelTest, OrdinaryEndHandsNothingOver)
{
    s_out.events.clear();
    s_cont->starts = 0;
    facility('E');
    EXPECT_EQ(s_cont->starts, 0);
    EXPECT_EQ(std::count(s_out.events.begin(), s_out.events.end(), EvUCEReleaseB), 0);
}
