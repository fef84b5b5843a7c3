// The continuous supervisor (model 225) on calls of the in-process engine:
// its start (first state, refusals), the events its machine meets in
// unstable states buffered and consumed and raised again in stable ones (one
// at a time, all at once in state 17), the states whose default row ignores,
// its end through a state's result, and the buffer filters of its end and of
// an agent's hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SilmEventQueue.h"
#include "SilmMwciBase.h"
#include "silmsupTraceFile.h"
#include "SilmSupervisorContext.h"
#include "SvcServiceActivity.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "SilmServiceHelpers.h"
#include "UceSvcModel.h"
#include "cUceRWCallContext.h"
#include "silmsupTestCall.h"
#include "silmsupAgentTracking.h"
#include "silmsupContinuousModel.h"

using namespace silmService;

namespace
{
class SilmSupContinuousTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        startSupEngine({s_onDemand});
        s_model = static_cast<cSilmContinuousModel*>(SilmSupCreateContinuousModel());
        addModel(s_model);
    }
    static void TearDownTestSuite() { stopEngine(); }

    void SetUp() override
    {
        cUceSetup setup;
        m_call = newCall(setup, 0x5C);
    }
    void TearDown() override
    {
        // The service ends with the test: its buffer goes with it.
        onCall([](UceDistributor* d) {
            if (svcUtility::isServiceStarted(CSILM_CONT_model_id)) d->stop_service(CSILM_CONT_model_id);
        });
    }
    void onCall(const std::function<void(UceDistributor*)>& step) { cSilmSupCallTest::onCall(m_call, step); }
    int start()
    {
        int rc = -1;
        onCall([&](UceDistributor*) { rc = host().initiate_service(CSILM_CONT_model_id); });
        return rc;
    }
    int state()
    {
        int s = -1;
        onCall([&](UceDistributor* d) {
            s = svcUtility::isServiceActive(d, CSILM_CONT_model_id) ? host().get_service_state(CSILM_CONT_model_id)
                                                                    : 0;
        });
        return s;
    }
    void putState(int16_t s)
    {
        onCall([&](UceDistributor*) { ASSERT_EQ(host().set_service_state(CSILM_CONT_model_id, s), 0); });
    }
    // Events for model 225 as their owner, raised in one step (the model
    // takes them after the step, in the same message).
    void deliver(std::vector<eUceEventID> ids)
    {
        onCall([&](UceDistributor* d) {
            for (eUceEventID id : ids) {
                UceEventHandle<UceCallEvent> ev;
                ev->set_event_id(id);
                ev->set_owner_model_id(CSILM_CONT_model_id);
                ASSERT_EQ(ev.raise_event_on_distr(d), 0);
            }
        });
    }
    int buffered()
    {
        int n = -1;
        onCall([&](UceDistributor*) {
            cSilmCallEventList* list = SilmQueueTable::callList(m_call, CSILM_CONT_model_id);
            n = list != nullptr ? list->list().size() : -1;
        });
        return n;
    }

    static inline cSilmContinuousModel* s_model = nullptr;
    static inline cSilmSupRecorder* s_onDemand = new cSilmSupRecorder(CSILM_OD_model_id);
    sCommonContextId m_call{};
};
} // namespace

// A start waits for the routing response with an empty buffer and marks the
// call; a second start, or one beside a running on-demand supervisor, is
// refused and changes nothing.
TEST_F(SilmSupContinuousTest, StartsOnceAndNotBesideAnotherSupervisor)
{
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(state(), SILM_CO_WAIT_ROUTING_RESP);
    EXPECT_EQ(buffered(), 0);
    bool marked = false;
    onCall([&](UceDistributor*) { marked = UceRWcontext->checkStatusIndication2(0x2000000000000ull); });
    EXPECT_TRUE(marked);
    putState(SILM_CO_IN_MONITOR);
    EXPECT_NE(start(), 0);
    EXPECT_EQ(state(), SILM_CO_IN_MONITOR);

    SetUp();
    onCall([&](UceDistributor*) { ASSERT_EQ(host().initiate_service(CSILM_OD_model_id), 0); });
    cSilmSupTraceFile trace("silmsup_co_refused_start");
    EXPECT_NE(start(), 0);
    EXPECT_EQ(state(), 0);
    const std::string text = trace.since();
    EXPECT_NE(text.find("): NOT starting SILMCO because it's either running or another SILM model is active."),
              std::string::npos)
        << text;
    onCall([](UceDistributor* d) { d->stop_service(CSILM_OD_model_id); });
}

// An answer or time-out that finds no routine waiting for it leaves the
// state as it is and is traced in the waiting state's own words.
TEST_F(SilmSupContinuousTest, AnAnswerWithoutAWaitingRoutineIsTracedAndChangesNothing)
{
    const struct
    {
        int16_t state;
        eUceEventID event;
        const char* traced;
    } cases[] = {
        {SILM_CO_WAIT_MS_RESP, EvUCEMediaSrvrResp, "SilmCoSvcModel:: failure callback function pointer is NULL!!"},
        {SILM_CO_WAIT_MS_RESP, static_cast<eUceEventID>(100),
         "SilmCoSvcModel:: failure callback function pointer is NULL!!"},
        {SILM_CO_PLAY_MS_INTERCEPT, static_cast<eUceEventID>(100),
         "SilmCoSvcModel:: failure callback funtion pointer is NULL!!"},
        {SILM_CO_WAIT_SSAL_RESP, static_cast<eUceEventID>(23),
         "SilmCoSvcModel:: failure callback funtion pointer is NULL!!"},
        {SILM_CO_WAIT_SSAL_RESP, static_cast<eUceEventID>(99), "Failure callback funtion pointer is NULL!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.traced);
        SetUp();
        ASSERT_EQ(start(), 0);
        putState(c.state);
        cSilmSupTraceFile trace("silmsup_co_no_pair");
        deliver({c.event});
        EXPECT_EQ(state(), c.state);
        const std::string text = trace.since();
        EXPECT_NE(text.find(c.traced), std::string::npos) << text;
    }
}

// Events an unstable state cannot take wait in the buffer, in every unstable
// state; the first event taken in a stable state raises the oldest of them
// again, and each raised one, taken there too, the next: the buffer empties
// (in state 17 all are raised at once).
TEST_F(SilmSupContinuousTest, EventsOfUnstableStatesWaitAndComeBackInStableOnes)
{
    for (const int16_t stable : {SILM_CO_IN_MONITOR, SILM_CO_PLAY_MS_INTERCEPT}) {
        SCOPED_TRACE(stable);
        SetUp();
        ASSERT_EQ(start(), 0);
        putState(SILM_CO_WAIT_BEGIN_CONF_RESP);
        deliver({EvUCEFacilityA, EvUCEInformationA, EvUCEProgressA});
        EXPECT_EQ(buffered(), 3);
        putState(SILM_CO_WAIT_CIRCUIT_INFO_RESP);
        deliver({EvUCEFacilityA});
        EXPECT_EQ(buffered(), 4) << "nothing comes back while the state is unstable";
        EXPECT_EQ(state(), SILM_CO_WAIT_CIRCUIT_INFO_RESP);
        putState(stable);
        deliver({EvUCEFacilityA});
        EXPECT_EQ(buffered(), 0);
        EXPECT_EQ(state(), stable) << "a stable state drops what it does not list";
        TearDown();
    }
}

// An event that an unstable state cannot take and that the full buffer
// cannot hold either releases the call (a service's release: cause 31,
// reason 18) instead of being lost.
TEST_F(SilmSupContinuousTest, AnEventBeyondTheFullBufferReleasesTheCall)
{
    const auto releaseAsked = [&]() {
        std::pair<int32_t, int32_t> seen{-1, -1};
        onCall([&](UceDistributor*) {
            cUceRelease* release = nullptr;
            if (UceRWcontext->getBufferedReleaseMsg(release) == 0 && release != nullptr)
                seen = {release->m_causeValue, release->m_internalReleaseReason};
        });
        return seen;
    };
    ASSERT_EQ(start(), 0);
    putState(SILM_CO_WAIT_BEGIN_CONF_RESP);
    for (int i = 0; i < SILM_MAX_QUEUED_CALL_EVENTS; ++i) deliver({EvUCEFacilityA});
    EXPECT_EQ(buffered(), SILM_MAX_QUEUED_CALL_EVENTS);
    EXPECT_EQ(releaseAsked(), std::make_pair(-1, -1)) << "a buffer with room takes the event";
    deliver({EvUCEFacilityA});
    EXPECT_EQ(releaseAsked(), std::make_pair(SILM_SERVICE_RELEASE_CAUSE, SILM_SERVICE_RELEASE_REASON));
}

// An event the model observes (the outgoing side's release, pre-processed)
// that an unstable state cannot take is buffered and consumed: the engine
// does not pass it on, and the consumption is traced in the model's words.
TEST_F(SilmSupContinuousTest, AnObservedEventAnUnstableStateCannotTakeIsConsumed)
{
    ASSERT_EQ(start(), 0);
    putState(SILM_CO_WAIT_BEGIN_CONF_RESP);
    cSilmSupTraceFile trace("silmsup_co_consumed");
    onCall([&](UceDistributor* d) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEReleaseB);
        ev->set_owner_model_id(2);
        ASSERT_EQ(ev.raise_event_on_distr(d), 0);
    });
    EXPECT_EQ(buffered(), 1);
    EXPECT_EQ(state(), SILM_CO_WAIT_BEGIN_CONF_RESP);
    const std::string text = trace.since();
    const std::string line = std::string("Consume Event ") + eventIdToStr(EvUCEReleaseB) + " ";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("SilmCoSvcModel: Consume Event"), std::string::npos) << text;
}

// The in-whisper state ignores what it does not list, without buffering; a
// handler's -1 in the idle state ends the service.
TEST_F(SilmSupContinuousTest, InWhisperIgnoresAndIdleEnds)
{
    ASSERT_EQ(start(), 0);
    putState(SILM_CO_IN_WHISPER);
    deliver({EvUCEFacilityA});
    EXPECT_EQ(buffered(), 0);
    EXPECT_EQ(state(), SILM_CO_IN_WHISPER);
    putState(SILM_CO_IDLE);
    deliver({EvUCEFacilityA});
    EXPECT_EQ(state(), 0);
}

namespace
{
// A buffered monitoring message of the kind.
void bufferMwci(int32_t kind)
{
    UceCallEvent ev;
    ev.set_event_id(EvUCEMWCInfoA);
    ev.write_data(SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT, &kind, sizeof kind);
    cSilmCallEventOnlyQueuePolicy::queue(&ev);
}
std::vector<int32_t> bufferedKinds(const sCommonContextId& call)
{
    std::vector<int32_t> kinds;
    cSilmCallEventList* list = SilmQueueTable::callList(call, CSILM_CONT_model_id);
    if (list == nullptr) return kinds;
    for (const sSilmQueuedEvent& e : list->list().events()) {
        int32_t kind = 0;
        std::memcpy(&kind, e.m_data.data() + (SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT), sizeof kind);
        kinds.push_back(kind);
    }
    return kinds;
}
int gInfoRequestsAnswered = 0;
void answerInfoRequest(const uint8_t*, UceDistributor*)
{
    ++gInfoRequestsAnswered;
}
} // namespace

// The end's filter drops suspend, resume, notification, error and
// begin-conference responses; the hand-over's keeps the responses. Both
// answer a buffered circuit-information request before erasing it.
TEST_F(SilmSupContinuousTest, BufferFiltersOfTheEndAndOfAHandOver)
{
    struct sCase
    {
        const char* name;
        int (*filter)(UceDistributor*, tSilmCoInfoRequestAnswer);
        std::vector<int32_t> left;  // newest first
    };
    const sCase cases[] = {
        {"end", SilmEvQCoTerminatetFilter, {UCE_MWCI_SILM_BEGIN_CONF_REQ}},
        {"hand-over", SilmEvQCoAgentHandoverFilter, {UCE_MWCI_SILM_BEGIN_CONF_REQ, UCE_MWCI_SILM_BEGIN_CONF_RESP}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(start(), 0);
        gInfoRequestsAnswered = 0;
        std::vector<int32_t> left;
        onCall([&](UceDistributor* d) {
            SilmCOSupervisorContext context(true);
            for (int32_t kind : {UCE_MWCI_SILM_BEGIN_CONF_RESP, UCE_MWCI_SILM_SUSPEND, UCE_MWCI_SILM_INFO_REQ,
                                 UCE_MWCI_SILM_RESUME, UCE_MWCI_SILM_NOTIFICATION, UCE_MWCI_SILM_ERROR,
                                 UCE_MWCI_SILM_BEGIN_CONF_REQ})
                bufferMwci(kind);
            c.filter(d, answerInfoRequest);
            left = bufferedKinds(m_call);
            cSilmCallEventOnlyQueuePolicy::removeEventWithIdIfExists(EvUCEMWCInfoA, true);
        });
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(gInfoRequestsAnswered, 1);
    }
}

// The answer to a buffered circuit-information request fails (its source
// names no engine, so the failure answer cannot be sent): the failure is
// logged and ends the walk, so that request and everything behind it stay
// buffered for the buffer's end; only what came before it is filtered.
TEST_F(SilmSupContinuousTest, AFailedAnswerToABufferedInfoRequestEndsTheFilter)
{
    ASSERT_EQ(start(), 0);
    cSilmSupTraceFile trace("silmsup_co_filter_failed_answer");
    std::vector<int32_t> left;
    onCall([&](UceDistributor* d) {
        SilmCOSupervisorContext context(true);
        for (int32_t kind : {UCE_MWCI_SILM_BEGIN_CONF_RESP, UCE_MWCI_SILM_SUSPEND, UCE_MWCI_SILM_INFO_REQ,
                             UCE_MWCI_SILM_RESUME, UCE_MWCI_SILM_ERROR})
            bufferMwci(kind);
        SilmEvQCoTerminatetFilter(d, SilmCoAnswerBufferedInfoRequest);
        left = bufferedKinds(m_call);
        cSilmCallEventOnlyQueuePolicy::removeEventWithIdIfExists(EvUCEMWCInfoA, true);
    });
    EXPECT_EQ(left, (std::vector<int32_t>{UCE_MWCI_SILM_INFO_REQ, UCE_MWCI_SILM_SUSPEND, UCE_MWCI_SILM_BEGIN_CONF_RESP}));
    const std::string text = trace.since();
    EXPECT_NE(text.find("Unable to send Cirquit info resp"), std::string::npos) << text;
    EXPECT_NE(text.find("SilmEvQCoTerminatetFilter:Container size after filtering (3)"), std::string::npos) << text;
}

// A supervisor talking in a basic call (state 20): the partner's release
// takes it back towards continuous monitoring, waiting for the release's
// acknowledgement (19), where a further release of that side changes
// nothing; its own release ends the service.
TEST_F(SilmSupContinuousTest, TheBasicCallsEndLeadsBackToMonitoringOrEndsTheService)
{
    ASSERT_EQ(start(), 0);
    putState(SILM_CO_WAIT_RELEASE);
    onCall([](UceDistributor*) {
        SilmCOSupervisorContext context(true);
        context.sup().m_agentInfo.m_contactId = 3;
    });
    deliver({EvUCEReleaseB});
    EXPECT_EQ(state(), SILM_CO_WAIT_RELEASE_ACK);
    uint8_t flags1 = 0, flags2 = 0;
    int32_t contact = -1, ots = -1;
    onCall([&](UceDistributor*) {
        SilmCOSupervisorContext context(true);
        flags1 = context.co().m_flags1;
        flags2 = context.co().m_flags2;
        contact = context.sup().m_agentInfo.m_contactId;
        ots = UceRWcontext->getOTSstate();
    });
    EXPECT_NE(flags1 & SILM_CO_F1_BACK_TO_CONT_MODE, 0);
    EXPECT_NE(flags2 & SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK, 0);
    EXPECT_EQ(contact, 0) << "the agent's call is forgotten";
    EXPECT_EQ(ots, 7);
    deliver({EvUCEReleaseB});
    EXPECT_EQ(state(), SILM_CO_WAIT_RELEASE_ACK);

    SetUp();
    ASSERT_EQ(start(), 0);
    putState(SILM_CO_WAIT_RELEASE);
    deliver({EvUCEReleaseA});
    EXPECT_EQ(state(), 0);
}
