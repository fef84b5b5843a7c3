// The end of an agent's leg with its call, through the leg tables on calls
// of the in-process engine: a release of either side and its
// acknowledgement (or the service leg's release) end the leg model, whose
// service and postponed events are then gone; a tagged leg withholds the
// release until the leg is over and then hands it on; an event a state does
// not list changes nothing; without the call's services context the leg
// ends through the failover path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <functional>
#include <vector>

#include "SilmAgentFsmState.h"
#include "SvcBridgeUtility.h"
#include "SvcCshUtility.h"
#include "SilmEventQueue.h"
#include "SilmPcData.h"
#include "SilmSvcContext.h"
#include "SilmTraceFile.h"
#include "OpRtt.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "SvcServiceActivity.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagLegMachines.h"
#include "silmagLegModel.h"
#include "silmagTestEngine.h"

using namespace silmService;

namespace
{
// A model of the call that records the events that reach it.
class cRecorder : public UceAbstractModel
{
public:
    explicit cRecorder(uceModelID_t id) : UceAbstractModel(id, 63) {}
    // Sees the session events of the leg models before they do.
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        auto* local = dynamic_cast<SilmAgSvcEvent*>(d->get_current_event());
        if (local != nullptr) sessionEvents.push_back({event, std::vector<uint8_t>(local->get_data(), local->get_data() + 64)});
        return 0;
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        events.push_back(event->get_event_id());
        if (event->get_event_id() == EvUCESetupCommon && startLeg != 0) started = host->initiate_service(startLeg);
        if (event->get_event_id() == EvUCEFacilityA && step) step(d);
    }
    std::vector<int> events;
    UceFSModel* host = nullptr;
    uceModelID_t startLeg = 0;
    int started = -1;
    std::function<void(UceDistributor*)> step;
    std::vector<std::pair<int, std::vector<uint8_t>>> sessionEvents;
};

class SilmAgLegEndTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        startEngine(&s_half);
        s_engine->distributor().register_perma_segment(2, &s_out);
        s_engine->distributor().register_perma_segment(3, &s_assoc);
        s_half.host = &host();
        addModel(SilmAgCreateLegA());
        addModel(SilmAgCreateLegB());
    }
    static void TearDownTestSuite()
    {
        s_engine->distributor().register_perma_segment(3, nullptr);
        s_engine->distributor().register_perma_segment(2, nullptr);
        stopEngine();
    }
    void TearDown() override { EXPECT_EQ(SilmQueueTable::size(), 0); }

    // A call on which the leg of `leg` starts at set-up.
    void startCall(uceModelID_t leg)
    {
        m_leg = leg;
        s_half.startLeg = leg;
        cUceSetup setup{};
        m_call = newCall(setup, 0x6E);
        s_half.startLeg = 0;
        ASSERT_EQ(s_half.started, 0);
        s_half.events.clear();
        s_out.events.clear();
        s_assoc.events.clear();
    }
    // Runs a step on the call (as the half call's facility).
    void onCall(std::function<void(UceDistributor*)> step)
    {
        s_half.step = std::move(step);
        cSilmAgEngineTest::facility(m_call);
        s_half.step = nullptr;
    }
    // Puts the leg in a global state, with the table given by fsmType and
    // the monitoring session in `session` (waiting for a request unless said).
    void putLeg(int global, uint8_t fsmType, int session = 1)
    {
        onCall([&](UceDistributor*) {
            ASSERT_EQ(host().set_service_state(m_leg, static_cast<int16_t>((global << 8) | session)), 0);
            std::unique_ptr<SilmAgentSvcContext> context;
            if (m_leg == CSILMA_model_id)
                context = std::make_unique<SilmAgentASvcContext>(true);
            else
                context = std::make_unique<SilmAgentBSvcContext>(true);
            context->setfsmType(fsmType);
            context->flush();
        });
    }
    // Raises a call event of an owner on the call.
    void raise(eUceEventID id, uceModelID_t owner)
    {
        onCall([&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(id);
            ev->set_owner_model_id(owner);
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
    }
    // The leg's global state on the call (-1 when its service is over).
    int legGlobal()
    {
        int state = -1;
        onCall([&](UceDistributor* d) {
            if (svcUtility::isServiceStarted(m_leg) || svcUtility::isServiceActive(d, m_leg))
                state = host().get_service_state(m_leg) >> 8;
        });
        return state;
    }
    // Hands a call event of an owner to the leg model itself, as the engine
    // does to a subscriber.
    static void giveLeg(UceDistributor* d, uceModelID_t model, eUceEventID id, uceModelID_t owner)
    {
        UceAbstractModel* leg = nullptr;
        ASSERT_EQ(host().get_service_instance(model, leg), 0);
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(id);
        ev->set_owner_model_id(owner);
        static_cast<UceSvcModel*>(leg)->process(ev.get(), d);
    }
    // Whether the leg holds postponed engine events (the session's own
    // events, 98 and above, wait in the same list).
    bool withheld()
    {
        bool any = false;
        onCall([&](UceDistributor*) {
            std::unique_ptr<SilmAgentSvcContext> context;
            if (m_leg == CSILMA_model_id)
                context = std::make_unique<SilmAgentASvcContext>(true);
            else
                context = std::make_unique<SilmAgentBSvcContext>(true);
            for (const sSilmQueuedEvent& e : SilmAgentSvcEventQueue::get().callList().events())
                if (e.m_id < 98) any = true;
        });
        return any;
    }
    static int count(const std::vector<int>& events, int id) { return static_cast<int>(std::count(events.begin(), events.end(), id)); }

    uceModelID_t m_leg = 0;
    sCommonContextId m_call{};
    static inline cRecorder s_half{1};
    static inline cRecorder s_out{2};
    static inline cRecorder s_assoc{3};
};

// The monitoring session's state in which its call end waits (the store's
// answer to the creation of its entry is awaited).
constexpr int kSessionWaitsForTheStore = 28;

struct sEndCase
{
    const char* name;
    uceModelID_t leg;
    int state;        // the leg's state before the release
    uint8_t fsmType;  // 0 tagged (Active table), 1 untagged
    eUceEventID release;
    uceModelID_t releaseOwner;
    int terminating;  // the state the release leads to
    eUceEventID end;
    uceModelID_t endOwner;
};

// An untagged leg: the release goes on at once, its acknowledgement (or the
// service leg's release) ends the leg.
TEST_F(SilmAgLegEndTest, UntaggedLegEndsWithTheReleaseAndItsAcknowledgement)
{
    const sEndCase cases[] = {
        {"A connected, A releases", CSILMA_model_id, SilmAConnected, 1, EvUCEReleaseA, 1, SilmATerminating,
         EvUCEReleaseAckA, 3},
        {"A connected, B releases", CSILMA_model_id, SilmAConnected, 1, EvUCEReleaseB, 1, SilmATerminating,
         EvUCEReleaseAckA, 3},
        {"A on hold", CSILMA_model_id, SilmAOnHold, 1, EvUCEReleaseA, 1, SilmATerminating, EvUCEReleaseAckA, 3},
        {"B connected, ack", CSILMB_model_id, SilmBConnected, 1, EvUCEReleaseB, 2, SilmBTerminating,
         EvUCEReleaseAckB, 3},
        {"B connected, service leg", CSILMB_model_id, SilmBConnected, 1, EvUCEReleaseA, 2, SilmBTerminating,
         EvUCEReleaseS, 2},
        {"B transfer in progress", CSILMB_model_id, SilmBTransferInProgress, 1, EvUCEReleaseB, 2, SilmBTerminating,
         EvUCEReleaseAckB, 3},
    };
    for (const sEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg);
        putLeg(c.state, c.fsmType);
        raise(c.release, c.releaseOwner);
        EXPECT_EQ(legGlobal(), c.terminating);
        const auto& owner = c.releaseOwner == 1 ? s_half.events : s_out.events;
        EXPECT_EQ(count(owner, c.release), 1);  // not withheld
        raise(c.end, c.endOwner);
        EXPECT_EQ(legGlobal(), -1);
        EXPECT_EQ(SilmQueueTable::size(), 0);
    }
}

// A leg still waiting for set-up ends with the acknowledged release; the
// release itself is no event of that state and changes nothing.
TEST_F(SilmAgLegEndTest, LegWaitingForSetupEndsWithTheAcknowledgement)
{
    startCall(CSILMA_model_id);
    raise(EvUCEReleaseA, 1);
    EXPECT_EQ(legGlobal(), SilmAWaitSetup);
    EXPECT_EQ(count(s_half.events, EvUCEReleaseA), 1);
    raise(EvUCEReleaseAckA, 3);
    EXPECT_EQ(legGlobal(), -1);
}

// A tagged leg: the release waits while the session ends (here the session
// still waits for the store, so its call end waits too) and reaches its
// owner once the leg is over; the acknowledgement ends the leg. On the B
// side the same with the B release, whose owner is the outgoing half call.
TEST_F(SilmAgLegEndTest, TaggedLegWithholdsTheReleaseUntilItsEnd)
{
    const sEndCase cases[] = {
        {"A", CSILMA_model_id, SilmAConnected, 0, EvUCEReleaseA, 1, SilmATerminating, EvUCEReleaseAckA, 3},
        {"B", CSILMB_model_id, SilmBConnected, 0, EvUCEReleaseB, 2, SilmBTerminating, EvUCEReleaseAckB, 3},
    };
    for (const sEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg);
        putLeg(c.state, c.fsmType, kSessionWaitsForTheStore);
        raise(c.release, c.releaseOwner);
        EXPECT_EQ(legGlobal(), c.terminating);
        const std::vector<int>& owner = c.releaseOwner == 1 ? s_half.events : s_out.events;
        EXPECT_EQ(count(owner, c.release), 0);
        EXPECT_TRUE(withheld());
        raise(c.end, c.endOwner);
        EXPECT_EQ(legGlobal(), -1);
        EXPECT_EQ(count(owner, c.release), 1);
        EXPECT_EQ(SilmQueueTable::size(), 0);
    }
}

// With a continuous supervisor barged into the call, a B release of an A
// leg stays with the leg (the supervisor takes the call at the leg's end),
// tagged or not; only the tagged leg's release traces the restart to come.
TEST_F(SilmAgLegEndTest, ReleaseBKeptForTheContinuousSupervisor)
{
    const struct
    {
        const char* name;
        uint8_t fsmType;
        const char* handler;
        bool restartTraced;
    } cases[] = {
        {"tagged", 0, "SilmA_Release", true},
        {"untagged", 1, "SilmAInactive_Release", false},
    };
    const int mask = OpRttXtraMask;
    OpRttXtraMask = ~0;  // every line of the plug-in written
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putLeg(SilmAConnected, c.fsmType, kSessionWaitsForTheStore);
        onCall([](UceDistributor*) { UceRWcontext->setStatusIndication2(0x400000000000ULL); });
        std::string text;
        {
            cSilmTraceFile trace("silmag_leg_release_kept");
            raise(EvUCEReleaseB, 1);
            text = trace.since();
        }
        EXPECT_EQ(legGlobal(), SilmATerminating);
        EXPECT_EQ(count(s_half.events, EvUCEReleaseB), 0);
        EXPECT_FALSE(withheld());  // consumed, not postponed
        bool handOver = false;
        onCall([&](UceDistributor*) {
            SilmAgentASvcContext context(true);
            handOver = context.isSet(SILM_AG_F1_START_CSILM_ON_TERMINATE);
        });
        EXPECT_TRUE(handOver);
        EXPECT_NE(text.find(c.handler), std::string::npos) << text;
        EXPECT_EQ(text.find("CSILM must be restarted once we are done.") != std::string::npos, c.restartTraced)
            << text;
        onCall([](UceDistributor*) { UceRWcontext->clearStatusIndication2(0x400000000000ULL); });
        raise(EvUCEReleaseAckA, 3);
        EXPECT_EQ(legGlobal(), -1);
    }
    OpRttXtraMask = mask;
}

// An event the state does not list keeps the state and is not withheld;
// the service leg's release outside Terminating is such an event.
TEST_F(SilmAgLegEndTest, UnlistedEventChangesNothing)
{
    startCall(CSILMB_model_id);
    putLeg(SilmBConnected, 1);
    raise(EvUCEReleaseS, 2);
    EXPECT_EQ(legGlobal(), SilmBConnected);
    EXPECT_EQ(count(s_out.events, EvUCEReleaseS), 1);
    EXPECT_FALSE(withheld());
    raise(EvUCEReleaseB, 2);
    raise(EvUCEReleaseAckB, 3);
    EXPECT_EQ(legGlobal(), -1);
}

// Without the call's services context a release ends the leg through the
// failover path and nothing of the leg is left.
TEST_F(SilmAgLegEndTest, FailoverEndsTheLeg)
{
    startCall(CSILMA_model_id);
    putLeg(SilmAConnected, 0);
    onCall([&](UceDistributor* d) {
        cServicesContext* kept = nullptr;
        UceRWcontext->getServicesContext(kept);
        UceRWcontext->setServicesContext(nullptr);
        giveLeg(d, CSILMA_model_id, EvUCEReleaseA, 1);
        UceRWcontext->setServicesContext(kept);
    });
    EXPECT_EQ(legGlobal(), -1);
    EXPECT_EQ(SilmQueueTable::size(), 0);
}
// A response of the conference shell or the bridge, or a conference-shell
// error, reaches the session of a leg whose state lists it as the session's
// event with the response's record; the leg stays. Where the state does not
// list it, no session event is raised.
TEST_F(SilmAgLegEndTest, ResponsesHandedToTheSession)
{
    struct sCase
    {
        const char* name;
        int state;
        uint8_t fsmType;
        eUceEventID response;
        int sessionEvent;  // -1: none
    } const cases[] = {
        {"shell response, connected, tagged", SilmAConnected, 0, EvUCEConfShellResp, 110},
        {"bridge response, in progress", SilmAInProgress, 1, EvUCEBridgeResp, 113},
        {"shell error, on hold, untagged", SilmAOnHold, 1, EvUCEConfShellError, 116},
        {"shell response, connected, untagged", SilmAConnected, 1, EvUCEConfShellResp, -1},
    };
    constexpr int kSessionEvents[] = {110, 113, 116};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putLeg(c.state, c.fsmType);
        for (int id : kSessionEvents)
            ASSERT_EQ(s_engine->distributor().register_for_preprocessing(CSILMA_model_id, id, &s_half, false), 0);
        s_half.sessionEvents.clear();
        // The response for the leg model that asked (its owner).
        onCall([&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(c.response);
            ev->set_owner_model_id(CSILMA_model_id);
            sUceCshResp resp;
            resp.m_respType = 1;
            resp.m_gwIndex = 7;
            std::memcpy(ev->get_data(), &resp, sizeof resp);
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
        for (int id : kSessionEvents)
            s_engine->distributor().deregister_for_preprocessing(CSILMA_model_id, id, &s_half, false);
        EXPECT_EQ(legGlobal(), c.state);
        if (c.sessionEvent < 0) {
            EXPECT_TRUE(s_half.sessionEvents.empty());
        } else {
            ASSERT_EQ(s_half.sessionEvents.size(), 1u);
            EXPECT_EQ(s_half.sessionEvents[0].first, c.sessionEvent);
            sUceCshResp seen;
            std::memcpy(&seen, s_half.sessionEvents[0].second.data(), sizeof seen);
            EXPECT_EQ(seen.m_respType, 1);  // the record's first word, whatever the kind
        }
        onCall([&](UceDistributor*) { EXPECT_EQ(host().terminate_service(CSILMA_model_id), 0); });
        EXPECT_EQ(legGlobal(), -1);
    }
}
// The bridge service's answer, in its own record, reaches the session
// whole: the session reads the request type, the bridge and the result
// where the bridge service wrote them.
TEST_F(SilmAgLegEndTest, BridgeAnswerReachesTheSessionAsTheBridgeWroteIt)
{
    startCall(CSILMA_model_id);
    putLeg(SilmAInProgress, 1);
    ASSERT_EQ(s_engine->distributor().register_for_preprocessing(CSILMA_model_id, 113, &s_half, false), 0);
    s_half.sessionEvents.clear();
    onCall([&](UceDistributor* d) {
        sUceBridgeResp answer;
        answer.m_respType = 2;
        answer.m_bridgeId = 41;
        answer.m_result = 5;
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEBridgeResp);
        ev->set_owner_model_id(CSILMA_model_id);
        ev->set_data(answer);
        ASSERT_EQ(ev.raise_event_on_distr(d), 0);
    });
    s_engine->distributor().deregister_for_preprocessing(CSILMA_model_id, 113, &s_half, false);
    EXPECT_EQ(legGlobal(), SilmAInProgress);
    ASSERT_EQ(s_half.sessionEvents.size(), 1u);
    sUceBridgeResp seen;
    std::memcpy(&seen, s_half.sessionEvents[0].second.data(), sizeof seen);
    EXPECT_EQ(seen.m_respType, 2);
    EXPECT_EQ(seen.m_bridgeId, 41);
    EXPECT_EQ(seen.m_result, 5);
    onCall([&](UceDistributor*) { EXPECT_EQ(host().terminate_service(CSILMA_model_id), 0); });
    EXPECT_EQ(legGlobal(), -1);
}
// The called agent's party releases before answer: the leg ends at once
// when the call goes elsewhere, keeps its state for a release the resource
// manager caused or a redirection, and otherwise terminates and ends with
// the acknowledgement.
TEST_F(SilmAgLegEndTest, CalledAgentReleasedBeforeAnswer)
{
    struct sCase
    {
        const char* name;
        int32_t reason;
        int32_t cause;
        uint64_t indications;
        int after;  // the leg's state after the release; -1 ended
    } const cases[] = {
        {"plain release", 18, 16, 0, SilmBTerminating},
        {"forwarded", 9, 16, 0, -1},
        {"hunt-group reroute", 41, 16, 0, -1},
        {"resource-manager failure", 18, 16, 0x20000000ULL, SilmBWaitAnswer},
        {"redirected", 7, 23, 0, SilmBWaitAnswer},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id);
        putLeg(SilmBWaitAnswer, 1);
        onCall([&](UceDistributor* d) {
            cUceRelease release{};
            release.m_messageId = UCE_MSGTYPE_RELEASE;
            release.m_internalReleaseReason = c.reason;
            release.m_causeValue = c.cause;
            release.m_existingMsgParametersExt2 = c.indications;
            cUceBaseMsg* kept = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&release);
            giveLeg(d, CSILMB_model_id, EvUCEReleaseB, 2);
            UceCurrentMsg = kept;
        });
        EXPECT_EQ(legGlobal(), c.after);
        if (c.after == SilmBTerminating) raise(EvUCEReleaseAckB, 3);
        if (c.after == SilmBWaitAnswer) onCall([&](UceDistributor*) { host().terminate_service(CSILMB_model_id); });
        EXPECT_EQ(legGlobal(), -1);
    }
}

// Before answer the acknowledgement ends the leg, unless the context asks to
// ignore it.
TEST_F(SilmAgLegEndTest, AcknowledgementBeforeAnswerIgnoredWhenAsked)
{
    startCall(CSILMB_model_id);
    putLeg(SilmBWaitAnswer, 1);
    onCall([](UceDistributor*) {
        SilmAgentBSvcContext context(true);
        context.set2(SILM_AG_F2_IGNORE_RELEASE_ACK_B);
        context.flush();
    });
    raise(EvUCEReleaseAckB, 3);
    EXPECT_EQ(legGlobal(), SilmBWaitAnswer);
    onCall([](UceDistributor*) {
        SilmAgentBSvcContext context(true);
        context.reset2(SILM_AG_F2_IGNORE_RELEASE_ACK_B);
        context.flush();
    });
    raise(EvUCEReleaseAckB, 3);
    EXPECT_EQ(legGlobal(), -1);
}
// A merge of the call into another ends an untagged leg whose own side was
// merged away and leaves the other side's leg where it is.
TEST_F(SilmAgLegEndTest, MergeEndsTheUntaggedLegOfTheMergedSide)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        int state;
        uint64_t merged;  // status indications set 3
        int after;
    } const cases[] = {
        {"A merged, A leg", CSILMA_model_id, SilmAConnected, 0x4000000ULL, -1},
        {"B merged, A leg", CSILMA_model_id, SilmAConnected, 0x8000000ULL, SilmAConnected},
        {"B merged, B leg", CSILMB_model_id, SilmBConnected, 0x8000000ULL, -1},
        {"A merged, B leg", CSILMB_model_id, SilmBOnHold, 0x4000000ULL, SilmBOnHold},
        {"A merged, A leg waiting for set-up", CSILMA_model_id, SilmAWaitSetup, 0x4000000ULL, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg);
        putLeg(c.state, 1);
        onCall([&](UceDistributor* d) {
            UceRWcontext->setStatusIndication3(c.merged);
            giveLeg(d, c.leg, EvUCECallMergeReq, 95);
            UceRWcontext->clearStatusIndication3(c.merged);
        });
        EXPECT_EQ(legGlobal(), c.after);
        if (c.after >= 0) onCall([&](UceDistributor*) { host().terminate_service(c.leg); });
        EXPECT_EQ(legGlobal(), -1);
    }
}

// While a large conference is set up a monitoring request waits for the
// state the set-up reaches; a transfer information goes on.
TEST_F(SilmAgLegEndTest, LargeConferenceSetUpKeepsMonitoringRequests)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        bool withheld;
    } const cases[] = {
        {"start monitoring", UCE_MWCI_SILM_BEGIN_CONF_REQ, true},
        {"notification", UCE_MWCI_SILM_NOTIFICATION, true},
        {"transfer information", 3, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putLeg(SilmALargeConfInProgress, 0);
        onCall([&](UceDistributor* d) {
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_multiWayCallInfoType = c.type;
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEMWCInfoA);
            ev->set_owner_model_id(1);
            std::memcpy(ev->get_data(), info.get(), std::min<size_t>(sizeof *info, UCE_EVENT_DATA_SIZE));
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
        EXPECT_EQ(legGlobal(), SilmALargeConfInProgress);
        EXPECT_EQ(withheld(), c.withheld);
        EXPECT_EQ(count(s_half.events, EvUCEMWCInfoA), c.withheld ? 0 : 1);
        onCall([&](UceDistributor*) { host().terminate_service(CSILMA_model_id); });
        EXPECT_EQ(legGlobal(), -1);
    }
}
// The call's outgoing set-up: a SETUP the side may monitor moves the leg on
// to wait for the answer, untagged; an intercom call ends the leg.
TEST_F(SilmAgLegEndTest, SetupMovesOnOrEndsTheLeg)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        bool buffered;
        bool intercom;
        int after;
    } const cases[] = {
        {"A, plain call", CSILMA_model_id, true, false, SilmAWaitAnswer},
        {"B, plain call", CSILMB_model_id, true, false, SilmBWaitAnswer},
        {"A, intercom call", CSILMA_model_id, true, true, -1},
        {"B, intercom call", CSILMB_model_id, true, true, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg);
        int fsmType = -1;
        onCall([&](UceDistributor* d) {
            cUceSetup setup{};
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            if (c.intercom) setup.m_existingMsgParametersExt3 |= 1ull << 43;
            if (c.buffered) {
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            }
            giveLeg(d, c.leg, EvUCESetupCommon, 2);
        });
        EXPECT_EQ(legGlobal(), c.after);
        if (c.after >= 0) {
            onCall([&](UceDistributor*) {
                SilmAgentSvcContext* context = c.leg == CSILMA_model_id
                                                   ? static_cast<SilmAgentSvcContext*>(new SilmAgentASvcContext(true))
                                                   : new SilmAgentBSvcContext(true);
                fsmType = context->getfsmType();
                delete context;
                host().terminate_service(c.leg);
            });
            EXPECT_EQ(fsmType, 1);
        }
        EXPECT_EQ(legGlobal(), -1);
    }
}
} // namespace
