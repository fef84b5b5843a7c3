// The supervisor service and the states the supervisor machines share, on
// calls of the in-process engine: model 68 starts the continuous supervisor;
// the agent's number is collected through the media server (prompt 912, two
// digit maps, a timer, three attempts) and, once it translates, written into
// the call's SETUP for the associator; the failure routine reports to the CTI
// side and plays its announcement, whose end releases the call (cause 31,
// reason 18); the pending-response pair runs one of its two routines once.
// The media server, the CSTA side, the associator and the continuous
// supervisor are models of the test's own that record what reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SilmMediaInterfaces.h"
#include "SilmSupervisorContext.h"
#include "SvcMsUtil.h"
#include "SvcServiceActivity.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "SilmServiceHelpers.h"
#include "SvcUtility.h"
#include "cUceRWCallContext.h"
#include "silmsupTestCall.h"
#include "silmsupBargeInModel.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupOndemandModel.h"
#include "silmsupModel.h"
#include "silmsupPending.h"

using namespace silmService;

namespace
{
constexpr uceModelID_t kMediaServer = 58;
constexpr uceModelID_t kCstaA = 119;

class SilmSupCommonTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        startSupEngine({s_ms, s_csta, s_cont});
        s_engine->distributor().register_perma_segment(3, &s_assoc);
        addModel(SilmSupCreateModel());
        // 2004 (endpoint 104) is the number the supervisor dials into.
        const std::string dir = vyttest::makeTempDirForProcess("silmsup_xla");
        XLA::xlaSetDbPath(dir + "/translation.db");
        std::ofstream(dir + "/seed.txt") << "endpoint 104 8\nalias 2004 104\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(dir + "/seed.txt", error), 0) << error;
    }
    static void TearDownTestSuite()
    {
        XLA::xlaSetDbPath("");
        s_engine->distributor().register_perma_segment(3, nullptr);
        stopEngine();
    }

    // A supervisor's call with the media server and the CSTA side running.
    void SetUp() override
    {
        s_half.startAtSetup = {kMediaServer, kCstaA};
        cUceSetup setup;
        m_call = newCall(setup, 0x5A);
        s_half.startAtSetup.clear();
        clearRecords();
    }
    static void clearRecords()
    {
        for (cSilmSupRecorder* r : {s_ms, s_csta, s_cont}) r->clear();
        s_assoc.clear();
        s_half.clear();
    }
    void onSupervisor(const std::function<void(UceDistributor*)>& step) { cSilmSupCallTest::onSupervisor(m_call, step); }
    static sSilmSupervisorCommon supervisorView()
    {
        return m_gpSilmSupervisorContext->sup();
    }
    // The media-server request items the media server received, in order:
    // each item's request type.
    static std::vector<int32_t> msRequestTypes()
    {
        std::vector<int32_t> types;
        for (const auto& [type, index] : s_ms->requests()) types.push_back(type);
        return types;
    }
    static std::vector<uint8_t> firstItem() { return std::vector<uint8_t>(s_ms->data.at(0).begin() + 8, s_ms->data.at(0).end()); }
    template <class V>
    static V at(const std::vector<uint8_t>& bytes, size_t offset)
    {
        V v{};
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
    static inline cSilmSupPerma s_assoc{3};
    static inline cSilmSupRecorder* s_ms = new cSilmSupRecorder(kMediaServer);
    static inline cSilmSupRecorder* s_csta = new cSilmSupRecorder(kCstaA);
    static inline cSilmSupRecorder* s_cont = new cSilmSupRecorder(CSILM_CONT_model_id);
    sCommonContextId m_call{};
};

// The release request raised in the step: its cause and reason as the
// buffered RELEASE of the call holds them.
std::pair<int32_t, int32_t> bufferedRelease()
{
    cUceRelease* release = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedReleaseMsg(release) != 0 || release == nullptr)
        return {-1, -1};
    return {release->m_causeValue, release->m_internalReleaseReason};
}
} // namespace

// Model 68 only starts the continuous supervisor; without it it does not
// start either.
TEST_F(SilmSupCommonTest, TheSupervisorServiceStartsTheContinuousSupervisor)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "225 refuses" : "225 starts");
        SetUp();
        s_cont->refuseStart = refused;
        int started = -1;
        bool continuousRuns = false;
        s_half.step = [&](UceDistributor*) {
            started = host().initiate_service(CSILM_model_id);
            continuousRuns = svcUtility::isServiceStarted(CSILM_CONT_model_id);
        };
        facility(m_call);
        s_half.step = nullptr;
        s_cont->refuseStart = false;
        EXPECT_EQ(started == 0, !refused);
        EXPECT_EQ(continuousRuns, !refused);
    }
    cSilmSupervisorModel model;
    EXPECT_EQ(model.initiate(nullptr), 3);
}

// A collection: prompt 912 for the current model with the two digit maps and
// service index 1, the timer running, the attempt counted.
TEST_F(SilmSupCommonTest, ACollectionPromptsForTheAgentsNumberAndCountsTheAttempt)
{
    sSilmSupervisorCommon after{};
    int next = -1;
    onSupervisor([&](UceDistributor* d) {
        next = SilmSupCmnCollectAgentDN_DnEmptyOrError(nullptr, d);
        after = supervisorView();
    });
    EXPECT_EQ(next, SILM_SUP_STATE_COLLECT_AGENT_DN);
    EXPECT_EQ(after.m_collectDigitsCounter, 1);
    EXPECT_TRUE(after.m_collectDigitsApplied);
    EXPECT_TRUE(SilmIsTimerRunning(after.m_collectDigitsTimerId));
    ASSERT_EQ(s_ms->events, std::vector<int>{EvUCEMediaSrvrReq});
    const std::vector<uint8_t> item = firstItem();
    EXPECT_EQ(at<int32_t>(item, 0), 5);     // collect digits
    EXPECT_EQ(at<int32_t>(item, 16), 1);    // service index
    EXPECT_EQ(at<uint32_t>(item, 28), 912u);
    EXPECT_STREQ(reinterpret_cast<const char*>(item.data() + 33), "x.T");
    EXPECT_STREQ(reinterpret_cast<const char*>(item.data() + 49), "x.#");
    onSupervisor([&](UceDistributor*) { SilmStopTimer(supervisorView().m_collectDigitsTimerId); });
}

// The collection's answer: translating digits (the first "#" dropped) go
// into the SETUP and to the associator; anything else is tried again up to
// the third attempt, after which the call is released.
TEST_F(SilmSupCommonTest, TheCollectionsAnswerIsTakenRetriedOrEndsTheCall)
{
    struct sCase
    {
        const char* name;
        bool success;
        const char* digits;
        int attemptsBefore;
        int next;
        int attemptsAfter;
        bool translated, released;
    };
    const sCase cases[] = {
        {"digits ended by #", true, "2004#", 1, SILM_SUP_STATE_ROUTING_RESPONSE, 1, true, false},
        {"digits by the timer", true, "2004", 1, SILM_SUP_STATE_ROUTING_RESPONSE, 1, true, false},
        {"only the first # goes", true, "20#04#", 1, SILM_SUP_STATE_COLLECT_AGENT_DN, 2, false, false},
        {"no digits", true, "", 1, SILM_SUP_STATE_COLLECT_AGENT_DN, 2, false, false},
        {"not only digits", true, "20a4", 2, SILM_SUP_STATE_COLLECT_AGENT_DN, 3, false, false},
        {"a number nobody has", true, "2999", 2, SILM_SUP_STATE_COLLECT_AGENT_DN, 3, false, false},
        {"the media server failed", false, "2004", 1, SILM_SUP_STATE_COLLECT_AGENT_DN, 2, false, false},
        {"the third attempt failed", false, "", 3, 0, 3, false, true},
        {"the third attempt untranslatable", true, "2999", 3, 0, 3, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int next = -1;
        sSilmSupervisorCommon after{};
        std::string called;
        std::pair<int32_t, int32_t> release{-1, -1};
        bool indicationSet = false;
        onSupervisor([&](UceDistributor* d) {
            m_gpSilmSupervisorContext->sup().m_collectDigitsCounter = c.attemptsBefore;
            UceCallEvent answer = msAnswer(c.success, 1, c.digits);
            next = SilmSupCmnCollectAgentDN_EvMSResp(&answer, d);
            after = supervisorView();
            cUceSetup* setup = nullptr;
            char digits[64] = {};
            if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
                svcUtility::get10DigitCalledPartyNumber(setup, digits, sizeof digits))
                called = digits;
            release = bufferedRelease();
            indicationSet = UceRWcontext->checkStatusIndication3(0x2000000);
            SilmStopTimer(after.m_collectDigitsTimerId);
        });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(after.m_collectDigitsCounter, c.attemptsAfter);
        const bool translated = std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUceTranslateDigits) == 1;
        EXPECT_EQ(translated, c.translated);
        EXPECT_EQ(indicationSet, c.translated);
        if (c.translated) {
            EXPECT_EQ(called, "2004");
            // Clear signals and both releases of the collection's intercept, none answered.
            EXPECT_EQ(msRequestTypes(), (std::vector<int32_t>{4, 18, 22}));
        }
        const bool released = std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS) == 1;
        EXPECT_EQ(released, c.released);
        if (c.released) {
            EXPECT_EQ(release, (std::pair<int32_t, int32_t>{31, 18}));
        }
        if (!c.translated && !c.released) {
            EXPECT_EQ(msRequestTypes(), std::vector<int32_t>{5}) << "the next collection";
        }
    }
}

// The timer releases the call whatever the count; the supervisor's own
// release ends the model without a release request; other events stay.
TEST_F(SilmSupCommonTest, TheCollectionTimerReleasesTheSupervisorsHangUpDoesNot)
{
    int onTimer = -1, onRelease = -1, onOther = -1;
    std::pair<int32_t, int32_t> release{-1, -1};
    onSupervisor([&](UceDistributor* d) {
        onTimer = SilmSupCmnCollectAgentDN_EvTimeout(nullptr, d);
        release = bufferedRelease();
    });
    EXPECT_EQ(onTimer, 0);
    EXPECT_EQ(release, (std::pair<int32_t, int32_t>{31, 18}));
    EXPECT_EQ(std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS), 1);
    SetUp();
    onSupervisor([&](UceDistributor* d) {
        onRelease = SilmSupCmnCollectAgentDN_EvReleaseA(nullptr, d);
        UceCallEvent other;
        other.set_event_id(EvUCEFacilityA);
        onOther = SilmSupCmnHandleUnexpected(&other, d);
    });
    EXPECT_EQ(onRelease, 0);
    EXPECT_EQ(onOther, -1);
    EXPECT_EQ(std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS), 0);
}

// The failure routine: the CTI side is told, the announcement is played to
// the supervisor's leg or its conference port; without one the call is
// released at once. An open media-information exchange is closed first.
TEST_F(SilmSupCommonTest, TheFailureRoutineReportsPlaysAndReleases)
{
    struct sCase
    {
        const char* name;
        int32_t intercept;
        bool toPort;
        bool exchangeOpen;
        int next;
        int32_t requestType;  // of the announcement; 0 none
        int32_t index;
    };
    const sCase cases[] = {
        {"to the supervisor's leg", 594, false, false, SILM_SUP_STATE_FAILURE, 1, 1},
        {"to the conference port", 601, true, false, SILM_SUP_STATE_FAILURE, 36, 2},
        {"no announcement", 0, false, false, 0, 0, 0},
        {"an open exchange closed first", 595, false, true, SILM_SUP_STATE_FAILURE, 1, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int next = -1;
        bool closedMark = false;
        onSupervisor([&](UceDistributor* d) {
            if (c.exchangeOpen) UceRWcontext->setStatusIndication2(0x1000000000ull);
            next = SilmSupCmnFailure_Failure(nullptr, d, c.intercept, c.toPort);
            closedMark = UceRWcontext->checkStatusIndication3(0x8000);
        });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(s_csta->events, std::vector<int>{EvUCECstaInfo}) << "the CTI side is told";
        EXPECT_EQ(closedMark, c.exchangeOpen);
        EXPECT_EQ(std::count(s_half.events.begin(), s_half.events.end(), EvUCEMediaInfoB), c.exchangeOpen ? 1 : 0);
        if (c.requestType == 0) {
            EXPECT_TRUE(s_ms->events.empty());
            EXPECT_EQ(std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS), 1);
            continue;
        }
        ASSERT_EQ(s_ms->events.size(), 1u);
        const std::vector<uint8_t> item = firstItem();
        EXPECT_EQ(at<int32_t>(item, 0), c.requestType);
        EXPECT_EQ(at<int32_t>(item, 16), c.index);
        EXPECT_EQ(std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS), 0);
    }
}

// In the failure state only the end of the announcement on the supervisor's
// leg (service index 1) releases the call.
TEST_F(SilmSupCommonTest, TheFailureStateReleasesAtTheEndOfTheLegsAnnouncement)
{
    for (const auto& [index, success, next] : {std::tuple{1, true, 0}, std::tuple{1, false, 0}, std::tuple{2, true, -1}}) {
        SCOPED_TRACE(index);
        SetUp();
        int result = 99;
        const int32_t answered = index;
        const bool ok = success;
        onSupervisor([&](UceDistributor* d) {
            UceCallEvent answer = msAnswer(ok, answered, "");
            result = SilmSupCmnFailure_EvMSResp(&answer, d);
        });
        EXPECT_EQ(result, next);
        EXPECT_EQ(std::count(s_assoc.events.begin(), s_assoc.events.end(), EvUCEReleaseReqS), next == 0 ? 1 : 0);
    }
}

namespace
{
int gSucceeded = 0, gFailed = 0;
int pendingSuccess(void*, void*)
{
    ++gSucceeded;
    return 7;
}
int pendingFailure(void*, void*)
{
    ++gFailed;
    return 4;
}
int notRegistered(void*, void*)
{
    return 99;
}
} // namespace

// The pair is kept in the call's record across events; the answer runs one
// routine and clears both; a second answer finds nothing; routines this
// process did not register are never kept or called.
TEST_F(SilmSupCommonTest, APendingPairRunsOneRoutineOnce)
{
    SilmSupRegisterPendingRoutine(pendingSuccess);
    SilmSupRegisterPendingRoutine(pendingFailure);
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "answered" : "failed or timed out");
        gSucceeded = gFailed = 0;
        bool kept = false, secondRefused = false;
        onSupervisor([&](UceDistributor*) {
            tSilmPendingHandler *ok = nullptr, *failed = nullptr;
            ASSERT_TRUE(SilmSupCurrentPendingPair(ok, failed));
            kept = cSilmPendingPair(*ok, *failed).set(pendingSuccess, pendingFailure);
            secondRefused = !cSilmPendingPair(*ok, *failed).set(pendingSuccess, pendingFailure);
        });
        EXPECT_TRUE(kept);
        EXPECT_TRUE(secondRefused) << "one request pending at a time";
        int first = 0, second = 0;
        onSupervisor([&](UceDistributor* d) {
            first = success ? SilmSupRunPending(true, nullptr, d) : SilmSupPendingTimeout(nullptr, d);
        });
        onSupervisor([&](UceDistributor* d) { second = SilmSupRunPending(true, nullptr, d); });
        EXPECT_EQ(first, success ? 7 : 4);
        EXPECT_EQ(second, -1);
        EXPECT_EQ(gSucceeded, success ? 1 : 0);
        EXPECT_EQ(gFailed, success ? 0 : 1);
    }
    bool keptForeign = true;
    int ranForeign = 0;
    onSupervisor([&](UceDistributor* d) {
        tSilmPendingHandler *ok = nullptr, *failed = nullptr;
        ASSERT_TRUE(SilmSupCurrentPendingPair(ok, failed));
        keptForeign = cSilmPendingPair(*ok, *failed).set(notRegistered, pendingFailure);
        // A record written by another process: addresses this one never registered.
        *ok = notRegistered;
        *failed = notRegistered;
        ranForeign = SilmSupRunPending(true, nullptr, d);
        EXPECT_EQ(*ok, nullptr);
        EXPECT_EQ(*failed, nullptr);
    });
    EXPECT_FALSE(keptForeign);
    EXPECT_EQ(ranForeign, -1);
}

// The module's entry registers, for every supervisor model this side binds,
// the bound model, not the default one that starts and leaves every event
// to the engine (a barge-in supervisor of the default kind never saw the
// routing response of its call, which went on as an ordinary call).
TEST(SilmSupBindingTest, TheEntryRegistersTheBoundSupervisorModels)
{
    cUceTestEngine engine("uce1", "", true);
    SilmInitService(&engine.serviceHost());
    const struct
    {
        uceModelID_t id;
        const char* name;
        bool (*bound)(UceAbstractModel*);
    } rows[] = {
        {CSILM_model_id, "supervisor", [](UceAbstractModel* m) { return dynamic_cast<cSilmSupervisorModel*>(m) != nullptr; }},
        {CSILM_CONT_model_id, "continuous", [](UceAbstractModel* m) { return dynamic_cast<cSilmContinuousModel*>(m) != nullptr; }},
        {CSILM_OD_model_id, "on-demand", [](UceAbstractModel* m) { return dynamic_cast<cSilmOndemandModel*>(m) != nullptr; }},
        {SILMC_BI_model_id, "barge-in", [](UceAbstractModel* m) { return dynamic_cast<cSilmBargeInModel*>(m) != nullptr; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UceAbstractModel* model = nullptr;
        ASSERT_EQ(engine.serviceHost().get_service_instance(row.id, model), 0);
        EXPECT_TRUE(row.bound(model));
    }
}

// A continuous supervisor's suspend reaches the CSTA side as a hold record
// that carries its cause and nothing else.
TEST_F(SilmSupCommonTest, ContinuousSuspendCarriesOnlyItsCause)
{
    onSupervisor([&](UceDistributor* d) { SilmCoSendCstaSuspend(d, SILM_CSTA_CAUSE_SILM_SUSPEND); });
    ASSERT_EQ(s_csta->events, std::vector<int>{EvUCECstaInfo});
    const std::vector<uint8_t>& record = s_csta->data.at(0);
    ASSERT_GE(record.size(), 632u);
    EXPECT_EQ(at<int32_t>(record, 0), 6);
    EXPECT_EQ(at<int32_t>(record, 8), 6);  // hold
    EXPECT_EQ(at<int32_t>(record, 12), SILM_CSTA_CAUSE_SILM_SUSPEND);
    for (size_t i = 16; i < 632; ++i) EXPECT_EQ(record[i], 0) << "byte " << i;
}
