// The continuous supervisor's store entry and release on a call of the
// in-process engine, over a shared store and a media server of the test's
// own: entering the agent's list (at once, delayed, refused) and routing the
// call towards the agent; the store's later answers in state 7 (a foreign
// time-out's trace level); leaving the list on the supervisor's release (the
// agent told, the port removed) or without a release (the failure
// announcement), and the warnings of timers that cannot be stopped; the port
// removal the media server refuses, asked once more, then given up and
// reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "OpRtt.h"
#include "SilmDefs.h"
#include "SilmFakeReader.h"
#include "SilmMediaInterfaces.h"
#include "SilmPcData.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SvcMsUtil.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"
#include "silmsupFakeStore.h"
#include "silmsupTestCall.h"
#include "silmsupTraceFile.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"

using namespace silmService;

namespace
{
const sCommonContextId kAgentCall = [] {
    sCommonContextId id{};
    id.contextName[0] = 0xA7;
    id.contextType = 55;
    return id;
}();

class SilmSupReleaseTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        startSupEngine({s_ms});
        s_half.startAtSetup = {58};
        s_engine->distributor().register_perma_segment(3, &s_assoc);
        SilmSetStoreAccess(&s_store);
        SilmCoRegisterReleaseRoutines();
        const uint8_t record[4] = {1};
        ASSERT_EQ(VytCtxPutContextNoReplication(kAgentCall.contextName, 16, 55, sizeof record, record), 0);
    }
    static void TearDownTestSuite()
    {
        SilmSetStoreAccess(nullptr);
        s_engine->distributor().register_perma_segment(3, nullptr);
        stopEngine();
    }
    void SetUp() override
    {
        cUceSetup setup;
        m_call = newCall(setup, 0x5E);
        s_store = cSilmFakeStore{};
        s_ms->clear();
        s_assoc.clear();
        while (s_engine->takeOwnSent(m_sent)) {
        }
    }
    // Runs a step with the continuous supervisor's context loaded, as
    // model 225 does; the context is written back after the step.
    void onSupervisor(const std::function<void(UceDistributor*)>& step) { cSilmSupCallTest::onSupervisor(m_call, step); }
    static void followAgent()
    {
        sCSilmAgentInfo& agent = m_gpSilmCoSvcContext->sup().m_agentInfo;
        agent.m_contactId = 3;
        agent.m_endpointId = 4;
        agent.m_agentContext = kAgentCall;
        std::memcpy(agent.m_agentAlias, My_alias_with_backup, ::strnlen(My_alias_with_backup, 16));
        std::strcpy(m_gpSilmCoSvcContext->co().m_msCircuitId.m_circuitId, "circ-1");
    }
    // The monitoring notifications sent to the agent's call: their types.
    std::vector<int32_t> notificationsToAgent()
    {
        std::vector<int32_t> types;
        while (s_engine->takeOwnSent(m_sent))
            if (m_sent.at<int32_t>(124) == UCE_MWCI_SILM_NOTIFICATION) types.push_back(m_sent.at<int32_t>(1128));
        return types;
    }
    static inline cSilmSupPerma s_assoc{3};
    static inline cSilmSupRecorder* s_ms = new cSilmSupRecorder(58);
    static inline cSilmFakeStore s_store;
    sCommonContextId m_call{};
    sUceReceived m_sent;
};
} // namespace

// Entering the agent's list: done at once routes the call towards the agent
// as a monitoring call; delayed, the answer is awaited in state 7; refused,
// the failure announcement.
TEST_F(SilmSupReleaseTest, EnteringTheListRoutesTheCallOrWaitsOrFails)
{
    struct sCase
    {
        const char* name;
        int store;
        int next;
        bool routed, pending;
    };
    const sCase cases[] = {
        {"done at once", SILM_SSAL_DONE, SILM_CO_WAIT_SETUP_ACK, true, false},
        {"delayed", SILM_SSAL_DELAYED, SILM_CO_WAIT_SSAL_RESP, false, true},
        {"refused", SILM_SSAL_FAILED, 4, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_store.addResult = c.store;
        int next = -1;
        bool pending = false;
        int32_t callType = 0, handle = 0;
        onSupervisor([&](UceDistributor* d) {
            next = SilmCoCreateSSALEntry(nullptr, d);
            pending = m_gpSilmCoSvcContext->co().m_successHandler != nullptr;
            handle = m_gpSilmCoSvcContext->co().m_ssalTransactionHandle;
            cUceSetup* setup = nullptr;
            if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr) callType = setup->m_setupCallType;
            SilmStopTimer(m_gpSilmCoSvcContext->co().m_contextHealthTimer);
        });
        EXPECT_EQ(s_store.adds, 1);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(pending, c.pending);
        EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), c.routed ? 1 : 0);
        EXPECT_EQ(callType == UCE_SETUP_CALL_TYPE_SILENT_MONITORING, c.routed);
        if (c.store != SILM_SSAL_FAILED) {
            EXPECT_EQ(handle, 41) << "the transaction is kept";
        }
        if (c.next == 4) {
            EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}})) << "announcement 594";
        }
    }
}

// The store's later answers in state 7: still pending keeps the pair; done
// or failed runs one routine; a time-out of no transaction changes nothing.
TEST_F(SilmSupReleaseTest, TheStoresAnswerRunsTheWaitingRoutine)
{
    struct sCase
    {
        const char* name;
        bool timeout;
        int result;
        int next;
        bool stillPending;
    };
    const sCase cases[] = {
        {"still delayed", false, SILM_SSAL_DELAYED, -1, true},
        {"done", false, SILM_SSAL_DONE, SILM_CO_WAIT_SETUP_ACK, false},
        {"failed", false, SILM_SSAL_FAILED, 4, false},
        {"timed out", true, SILM_SSAL_FAILED, 4, false},
        {"a time-out of no transaction", true, SILM_SSAL_FOREIGN_TIMEOUT, -1, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_store.addResult = SILM_SSAL_DELAYED;
        s_store.continueResult = c.result;
        int next = 99;
        bool pending = false;
        onSupervisor([&](UceDistributor* d) {
            ASSERT_EQ(SilmCoCreateSSALEntry(nullptr, d), SILM_CO_WAIT_SSAL_RESP);
            UceCallEvent answer;
            answer.set_event_id(c.timeout ? static_cast<eUceEventID>(99) : EvUCEInfoResponse);
            next = c.timeout ? SilmCoWaitSSALResp_EvTimeout(&answer, d) : SilmCoWaitSSALResp_EvSSALResp(&answer, d);
            pending = m_gpSilmCoSvcContext->co().m_successHandler != nullptr;
            SilmStopTimer(m_gpSilmCoSvcContext->co().m_contextHealthTimer);
        });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(pending, c.stillPending);
        ASSERT_EQ(s_store.continued.size(), 1u);
        EXPECT_EQ(s_store.continued[0], (std::pair<int32_t, bool>{41, !c.timeout}));
    }
}

// The supervisor releases: its release waits in the buffer; it leaves the
// list, the agent is told that monitoring ends (it was the last supervisor)
// and its port is asked off the circuit. Leaving without a release (a
// failed set-up) plays the failure announcement instead, 595 when the agent
// had its maximum of supervisors.
TEST_F(SilmSupReleaseTest, LeavingTheListTellsTheAgentAndRemovesThePort)
{
    struct sCase
    {
        const char* name;
        bool released;
        bool tooMany;
        int next;
        std::pair<int32_t, int32_t> request;  // media-server request: type, index
    };
    const sCase cases[] = {
        {"the supervisor released", true, false, SILM_CO_WAIT_MS_RESP, {32, SILM_CO_DELETE_PORT_INDEX}},
        {"a failed set-up", false, false, 4, {1, 1}},
        {"too many supervisors", false, true, 4, {1, 1}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int next = -1;
        bool buffered = false;
        onSupervisor([&](UceDistributor* d) {
            followAgent();
            if (c.tooMany) m_gpSilmCoSvcContext->co().m_flags2 |= SILM_CO_F2_MAX_SUPERVISORS_EXCEEDED;
            if (c.released) {
                UceCallEvent release;
                release.set_event_id(EvUCEReleaseA);
                next = SilmCoSupervisorRelease(&release, d);
                buffered = m_gpSilmCoSvcContext->bufferEvent;
            } else {
                next = SilmCoDeleteSSALEntry(nullptr, d);
            }
            SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
        });
        EXPECT_EQ(s_store.removes, 1);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(buffered, c.released);
        ASSERT_EQ(s_ms->requests().size(), 1u);
        if (c.tooMany) {
            EXPECT_EQ(s_ms->requests()[0].first, 1);
        } else {
            EXPECT_EQ(s_ms->requests()[0], c.request);
        }
        EXPECT_EQ(notificationsToAgent(), c.released ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }
}

// The port's removal: confirmed, the circuit is forgotten and the session
// ends; refused, it is asked once more; refused again, the session ends
// without it and the failure is reported in the operator log.
TEST_F(SilmSupReleaseTest, ARefusedPortRemovalIsAskedAgainOnceThenGivenUp)
{
    struct sCase
    {
        const char* name;
        std::vector<bool> answers;
        std::vector<int> next;
        int requests;
        bool circuitForgotten;
        int32_t firstIndex = SILM_CO_DELETE_PORT_INDEX;  // the service index of the first answer
    };
    const sCase cases[] = {
        {"confirmed", {true}, {0}, 1, true},
        {"another request's answer first", {true, true}, {-1, 0}, 1, true, 4},
        {"refused, then confirmed", {false, true}, {SILM_CO_WAIT_MS_RESP, 0}, 2, true},
        {"refused twice", {false, false}, {SILM_CO_WAIT_MS_RESP, 0}, 2, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<int> next;
        bool forgotten = false;
        onSupervisor([&](UceDistributor* d) {
            followAgent();
            ASSERT_EQ(SilmCoDeletePortFromCirquit(nullptr, d), SILM_CO_WAIT_MS_RESP);
            for (size_t i = 0; i < c.answers.size(); ++i) {
                const bool ok = c.answers[i];
                UceCallEvent answer = msAnswer(ok, i == 0 ? c.firstIndex : SILM_CO_DELETE_PORT_INDEX);
                next.push_back(SilmCoWaitMSResp_EvMSResp(&answer, d));
            }
            forgotten = m_gpSilmCoSvcContext->co().m_msCircuitId.m_circuitId[0] == '\0';
            SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
        });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(static_cast<int>(s_ms->requests().size()), c.requests);
        for (const auto& r : s_ms->requests()) EXPECT_EQ(r, (std::pair<int32_t, int32_t>{32, SILM_CO_DELETE_PORT_INDEX}));
        EXPECT_EQ(forgotten, c.circuitForgotten);
    }
    // The supervisor timer in place of an answer counts as a refusal.
    SetUp();
    int first = -1, second = -1;
    onSupervisor([&](UceDistributor* d) {
        followAgent();
        SilmCoDeletePortFromCirquit(nullptr, d);
        first = SilmCoWaitMSResp_EvTimeout(nullptr, d);
        second = SilmCoWaitMSResp_EvTimeout(nullptr, d);
        SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
    });
    EXPECT_EQ(first, SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(second, 0);
}

// The last supervisor's monitoring end goes to the agent's leg that
// answered it (the session runs there), else to the agent service.
TEST_F(SilmSupReleaseTest, TheMonitoringEndGoesToTheAgentsLeg)
{
    for (const auto& [answeredBy, addressed] :
         {std::pair{CSILMB_model_id, CSILMB_model_id}, std::pair{CSILMA_model_id, CSILMA_model_id},
          std::pair{uceModelID_t{0}, CSILMAG_model_id}}) {
        SCOPED_TRACE(answeredBy);
        const uceModelID_t answering = answeredBy;
        SetUp();
        int sent = -1;
        onSupervisor([&](UceDistributor*) {
            followAgent();
            m_gpSilmCoSvcContext->sup().m_agentInfo.m_agentModel = answering;
            sent = SilmCoNotifyAgentForCallClear();
        });
        EXPECT_EQ(sent, 1);
        ASSERT_TRUE(s_engine->takeOwnMessage(m_sent, 200));
        EXPECT_EQ(m_sent.at<int32_t>(124), UCE_MWCI_SILM_NOTIFICATION);
        EXPECT_EQ(m_sent.header().m_callSide, addressed);
    }
}

// Another supervisor of the agent stays: the agent is not told that
// monitoring ends.
TEST_F(SilmSupReleaseTest, AnotherSupervisorStayingKeepsTheAgentMonitored)
{
    cSilmSubscriberEntry other;
    sCommonContextId otherCall{};
    otherCall.contextName[0] = 0xC9;
    otherCall.contextType = 55;
    other.populate("2005", true, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, otherCall, "uce2");
    s_store.list = {other};
    int sent = -1;
    onSupervisor([&](UceDistributor*) {
        followAgent();
        m_gpSilmCoSvcContext->sup().m_supervisorHasSecurePdu = true;
        m_gpSilmCoSvcContext->sup().m_supervisorHasSecureSdp = true;
        sent = SilmCoNotifyAgentForCallClear();
    });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(notificationsToAgent(), std::vector<int32_t>{});
}

// A store time-out that belongs to no transaction is an information line of
// the plug-in's trace, not a warning: it is written with the information
// level's flag alone and not with the warning level's.
TEST_F(SilmSupReleaseTest, AForeignStoreTimeOutIsTracedAsInformation)
{
    const struct
    {
        const char* name;
        int level;
        bool written;
    } cases[] = {{"information level on", 6, true}, {"warning level on", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_store.addResult = SILM_SSAL_DELAYED;
        s_store.continueResult = SILM_SSAL_FOREIGN_TIMEOUT;
        int next = 0;
        std::string text;
        onSupervisor([&](UceDistributor* d) {
            ASSERT_EQ(SilmCoCreateSSALEntry(nullptr, d), SILM_CO_WAIT_SSAL_RESP);
            UceCallEvent timeout;
            timeout.set_event_id(static_cast<eUceEventID>(99));
            {
                cSilmSupTraceFile trace("silmsup_foreign_timeout");
                // Only the one level's lines of the plug-in are written.
                OpRttXtraMask = static_cast<int>(getRttFlag(SILM_TRC_FACILITY, c.level));
                globaldetailedTraceFlag = 0;
                next = SilmCoWaitSSALResp_EvTimeout(&timeout, d);
                text = trace.since();
            }
            SilmStopTimer(m_gpSilmCoSvcContext->co().m_contextHealthTimer);
        });
        EXPECT_EQ(next, -1);
        EXPECT_EQ(text.find("SSAL RECEIVED FAULTY TIMEOUT - DO NOT CHANGE STATE") != std::string::npos, c.written)
            << text;
    }
}

// Leaving the list stops the inactivity and health-check timers; a stop
// that stops no timer (one that is not running) is reported with the
// timer's own warning. The store's refusal stops the inactivity timer
// alone; the error exit stops both.
TEST_F(SilmSupReleaseTest, TimersThatCannotBeStoppedOnLeavingTheListAreReported)
{
    struct sCase
    {
        const char* name;
        int removal;
        bool errorExit;
        bool timersRunning;
        bool inactivityWarned, healthWarned;
    };
    const sCase cases[] = {
        {"done, both timers running", SILM_SSAL_DONE, false, true, false, false},
        {"done, no timer running", SILM_SSAL_DONE, false, false, true, true},
        {"refused, no timer running", SILM_SSAL_FAILED, false, false, true, false},
        {"error exit, both timers running", SILM_SSAL_DONE, true, true, false, false},
        {"error exit, no timer running", SILM_SSAL_DONE, true, false, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_store.removeResult = c.removal;
        std::string text;
        bool inactivityRuns = true, healthRuns = true;
        onSupervisor([&](UceDistributor* d) {
            followAgent();
            sSilmCoView& co = m_gpSilmCoSvcContext->co();
            if (c.timersRunning) {
                ASSERT_TRUE(SilmStartTimer(CSILM_CONT_model_id, 101, co.m_irmInactivityTimerId, 60000));
                ASSERT_TRUE(SilmStartTimer(CSILM_CONT_model_id, 102, co.m_contextHealthTimer, 60000));
            }
            {
                cSilmSupTraceFile trace("silmsup_leave_timers");
                if (c.errorExit)
                    SilmCoError(nullptr, d);
                else
                    SilmCoDeleteSSALEntry(nullptr, d);
                text = trace.since();
            }
            inactivityRuns = SilmIsTimerRunning(co.m_irmInactivityTimerId);
            healthRuns = SilmIsTimerRunning(co.m_contextHealthTimer);
            SilmStopTimer(co.m_contextHealthTimer);
            SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
        });
        EXPECT_FALSE(inactivityRuns);
        if (c.removal == SILM_SSAL_DONE) {
            EXPECT_FALSE(healthRuns);
        }
        EXPECT_EQ(text.find("Irm inactivity timer could not be stopped!") != std::string::npos, c.inactivityWarned)
            << text;
        EXPECT_EQ(text.find("Failed stopping the ctx health timer.") != std::string::npos, c.healthWarned) << text;
    }
}

// What the agent is told when a supervisor leaves: the last one ends the
// monitoring with its own security (secure only with both its signalling
// and its media secure); one that leaves others behind, insecure and
// affecting the call's security, hands the call back as secure; otherwise
// nothing is sent. An unreadable list counts as this supervisor alone.
TEST_F(SilmSupReleaseTest, TheAgentIsToldByTheOtherSupervisorsAndItsOwnSecurity)
{
    struct sNotified
    {
        int32_t type, monitorType, security;
        bool operator==(const sNotified&) const = default;
    };
    struct sCase
    {
        const char* name;
        bool othersListed;
        bool secure;
        bool securedConnection;  // its service data: a secure connection, so it leaves the call's security alone
        std::vector<sNotified> told;
    };
    const sCase cases[] = {
        {"the last, secure", false, true, false, {{1, 1, 1}}},
        {"the last, insecure", false, false, false, {{1, 1, 2}}},
        {"others stay, insecure, affecting security", true, false, false, {{2, 1, 1}}},
        {"others stay, insecure, not affecting security", true, false, true, {}},
    };
    cSilmFakeReader reader;
    SilmSetServiceDataReader(&reader);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.othersListed) {
            cSilmSubscriberEntry other;
            sCommonContextId otherCall{};
            otherCall.contextName[0] = 0xC9;
            otherCall.contextType = 55;
            other.populate("2005", false, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, otherCall, "uce2");
            s_store.list = {other};
        }
        int sent = -1;
        std::string text;
        onSupervisor([&](UceDistributor*) {
            followAgent();
            reader.supervisors.clear();
            if (c.securedConnection) reader.supervisors[SilmSupervisorCtxGetSupervisorDn()].m_secureConnection = true;
            m_gpSilmCoSvcContext->sup().m_supervisorHasSecurePdu = c.secure;
            m_gpSilmCoSvcContext->sup().m_supervisorHasSecureSdp = true;
            cSilmSupTraceFile trace("silmsup_notify_agent");
            sent = SilmCoNotifyAgentForCallClear();
            text = trace.since();
        });
        EXPECT_EQ(sent, 1);
        std::vector<sNotified> told;
        while (s_engine->takeOwnSent(m_sent))
            if (m_sent.at<int32_t>(124) == UCE_MWCI_SILM_NOTIFICATION)
                told.push_back({m_sent.at<int32_t>(1128), m_sent.at<int32_t>(1132), m_sent.at<int32_t>(1196)});
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(text.find("List is empty") != std::string::npos, !c.othersListed) << text;
        if (c.othersListed && !c.told.empty()) {
            EXPECT_NE(text.find("Send secure change notification to Silm agent"), std::string::npos) << text;
        }
    }
    SilmSetServiceDataReader(nullptr);
}

// The error exit with the conference circuit up asks the media server to
// take the supervisor's port off it and waits (state 8); without a
// circuit it plays the failure announcement (594). Both tell the agent.
TEST_F(SilmSupReleaseTest, TheErrorExitRemovesThePortOnlyFromAnActiveConferenceCircuit)
{
    for (const bool circuitUp : {true, false}) {
        SCOPED_TRACE(circuitUp ? "conference circuit up" : "no circuit");
        SetUp();
        int next = -1;
        bool pending = false;
        onSupervisor([&](UceDistributor* d) {
            followAgent();
            if (circuitUp) {
                cSvcMsContext* ms = nullptr;
                if (UceRWcontext->getMediaServerContext(ms) != 0 || ms == nullptr) {
                    UceRWcontext->setMediaServerContext(new cSvcMsContext());
                    UceRWcontext->getMediaServerContext(ms);
                }
                ms->m_circuitType = cSvcMsContext::kCircuitConference;
                UceRWcontext->setMediaServerActive(true);
            }
            next = SilmCoError(nullptr, d);
            pending = m_gpSilmCoSvcContext->co().m_successHandler != nullptr &&
                      m_gpSilmCoSvcContext->co().m_failureHandler != nullptr;
            SilmStopTimer(m_gpSilmCoSvcContext->sup().m_supervisorTimerId);
            if (circuitUp) UceRWcontext->setMediaServerActive(false);
        });
        EXPECT_EQ(s_store.removes, 1);
        EXPECT_EQ(next, circuitUp ? SILM_CO_WAIT_MS_RESP : 4);
        EXPECT_EQ(pending, circuitUp);
        EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{
                                        circuitUp ? std::pair<int32_t, int32_t>{32, SILM_CO_DELETE_PORT_INDEX}
                                                  : std::pair<int32_t, int32_t>{1, 1}}));
        EXPECT_EQ(notificationsToAgent(), std::vector<int32_t>{1});
    }
}

// A stale first supervisor the store would not remove: with only this
// supervisor listed (or nothing readable) it enters the list all the same;
// with others listed the set-up fails with 594.
TEST_F(SilmSupReleaseTest, ARefusedStaleRemovalEntersTheListOnlyWhenNoOtherSupervisorIsListed)
{
    for (const bool othersListed : {false, true}) {
        SCOPED_TRACE(othersListed ? "others listed" : "nothing listed");
        SetUp();
        if (othersListed) {
            cSilmSubscriberEntry other;
            sCommonContextId otherCall{};
            otherCall.contextName[0] = 0xC9;
            otherCall.contextType = 55;
            other.populate("2005", false, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, otherCall, "uce2");
            s_store.list = {other};
        }
        int next = -1;
        std::string text;
        onSupervisor([&](UceDistributor* d) {
            cSilmSupTraceFile trace("silmsup_stale_nack");
            next = SilmCoDeleteStaleSSALEntry_postHandleSSALNack(nullptr, d);
            text = trace.since();
            SilmStopTimer(m_gpSilmCoSvcContext->co().m_contextHealthTimer);
        });
        EXPECT_EQ(s_store.adds, othersListed ? 0 : 1);
        EXPECT_EQ(next, othersListed ? 4 : SILM_CO_WAIT_SETUP_ACK);
        EXPECT_EQ(text.find("No other supervisors exist in SSAL. Create SSAL entry") != std::string::npos, !othersListed)
            << text;
        if (othersListed) {
            EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}})) << "announcement 594";
        }
    }
}
