// The session's routines on a leg of the in-process engine, with the store
// and the media stand-ins bound: circuit information asked of a silent
// supervisor at most four times; tone timers by start cause; which of two
// monitored agents plays the tones; the large-conference owner asked to
// play them; the leg parked in InProgress and set
// back by request completion and call end; supervisors forgotten when
// their conference is empty, kept when one of them could not be told;
// whisper supervisors only with a bridge; the first on-demand supervisor
// resumed with the circuit.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "SilmAgentFsmState.h"
#include "SilmException.h"
#include "SilmFakeReader.h"
#include "SilmMwciBase.h"
#include "SilmMwciInterface.h"
#include "SilmSettings.h"
#include "UceEnumNames.h"
#include "SilmSsalData.h"
#include "SsalSilmData.h"
#include "cUceRWCallContext.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagLegMachines.h"
#include "silmagSessionTestCall.h"
#include "silmagToneMonitoringRoutines.h"

using namespace silmService;

namespace
{
class SilmAgFsmRoutinesTest : public cSilmSessionTest
{
protected:
    void SetUp() override
    {
        SilmSetServiceDataReader(&m_reader);
    }
    void TearDown() override
    {
        drainOwnMessages();
        SilmSetServiceDataReader(nullptr);
        cSilmSessionTest::TearDown();
    }
    // The agent 2002 on the leg's side, 2001 on the other, with tones as given.
    void agentWithTones(bool active, int32_t interval, const char* partner = "2001", bool partnerTones = false,
                        int32_t partnerInterval = 0)
    {
        sSilmAgentSvcSettings agent{};
        agent.m_status = 1;
        agent.m_toneMonitoringActive = active;
        agent.m_toneInterval = interval;
        m_reader.agents["2002"] = agent;
        if (partnerTones) {
            sSilmAgentSvcSettings other = agent;
            other.m_toneMonitoringActive = true;
            other.m_toneInterval = partnerInterval;
            m_reader.agents[partner] = other;
        }
        const int own = m_leg == CSILMA_model_id ? 0 : 1;
        const std::string partnerNumber = partner;
        onCall([&](UceDistributor*) {
            UceRWcontext->setSelectedDn("2002", own);
            UceRWcontext->setSelectedDn(partnerNumber.c_str(), 1 - own);
        });
    }
    // The messages the engine sent to itself since the last call: their kinds.
    std::vector<int32_t> ownMessages() { return ownMessageKinds(); }
    void drainOwnMessages() { ownMessages(); }
    // Runs a step with the leg's context and combined state current, as a handler runs.
    void asHandler(std::function<void(SilmAgentSvcContext&, SilmAgentFsmState&, UceDistributor*)> step)
    {
        withLeg([&](SilmAgentSvcContext& context, UceDistributor* d) {
            std::unique_ptr<SilmAgentFsmState> state;
            if (m_leg == CSILMA_model_id)
                state = std::make_unique<SilmAgentAFsmState>(&host());
            else
                state = std::make_unique<SilmAgentBFsmState>(&host());
            context.fsmState = state.get();
            step(context, *state, d);
            context.fsmState = nullptr;
        });
    }
    int legGlobal()
    {
        int state = -1;
        onCall([&](UceDistributor*) { state = host().get_service_state(m_leg) >> 8; });
        return state;
    }

    cSilmFakeReader m_reader;
};

TEST_F(SilmAgFsmRoutinesTest, SilentSupervisorIsAskedForItsCircuitFourTimesAtMost)
{
    startCall(CSILMA_model_id);
    const sCommonContextId supervisorCall = otherCall();
    bool added = false;
    onCallOf(supervisorCall, [&](UceDistributor*) {
        SilmAgentBSvcContext running(true);
        int32_t handle = 0;
        ASSERT_EQ(SilmSsalInterface::addContSupervisor("2004", "2002", true, handle), SILM_SSAL_DONE);
        added = true;
    });
    ASSERT_TRUE(added);
    drainOwnMessages();
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        std::memcpy(agent.area().m_contMapKey, "2002", 5);
        const sSilmSendRecvInfo dest = SilmSsalInterface::getFirstSupervisorDest("2002");
        ASSERT_EQ(dest.m_model, CSILM_CONT_model_id);
        ASSERT_EQ(SilmAgRequestCircuitInfo(dest), SILM_RC_SUCCESS);
        EXPECT_TRUE(SilmAgTimerIdSet(agent.area().m_msgTimerId));
        for (int resend = 1; resend <= 3; ++resend) {
            SCOPED_TRACE(resend);
            EXPECT_TRUE(SilmAgCheckMaxAttemptsAndResendCircuitInfo());
            EXPECT_EQ(agent.area().m_msgRetryCounter, resend);
        }
        EXPECT_FALSE(SilmAgCheckMaxAttemptsAndResendCircuitInfo());
        EXPECT_EQ(agent.area().m_msgRetryCounter, 0);
        EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_msgTimerId));
    });
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>(4, UCE_MWCI_SILM_INFO_REQ)));
    onCallOf(supervisorCall, [](UceDistributor*) {
        SilmAgentBSvcContext running(true);
        int32_t handle = 0;
        SilmSsalInterface::removeContSupervisor("2004", "2002", handle);
    });
    endOtherCall(supervisorCall);
}

TEST_F(SilmAgFsmRoutinesTest, ToneTimersByStartCause)
{
    struct sCase
    {
        const char* name;
        bool active;
        int32_t interval;
        int32_t cause;
        bool started;
        bool initial;
        bool periodic;
    } const cases[] = {
        {"first supervisor", true, 10, SILM_TONE_CAUSE_FIRST_SUPERVISOR, true, true, true},
        {"circuit created, no interval", true, 0, SILM_TONE_CAUSE_CIRCUIT, true, true, false},
        {"next supervisor: no initial tone", true, 10, SILM_TONE_CAUSE_NEXT_SUPERVISOR, true, false, true},
        {"periodic replay: no initial tone", true, 5, SILM_TONE_CAUSE_PERIODIC, true, false, true},
        {"tones off", false, 10, SILM_TONE_CAUSE_FIRST_SUPERVISOR, false, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id);
        agentWithTones(c.active, c.interval);
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor* d) {
            EXPECT_EQ(toneMonitoring::SilmAgStartTonesIfApplicable(d, c.cause), c.started);
            EXPECT_EQ(SilmAgTimerIdSet(agent.area().m_initialToneTimerId), c.initial);
            EXPECT_EQ(SilmAgTimerIdSet(agent.area().m_periodicToneTimerId), c.periodic);
            toneMonitoring::SilmAgStopTonesIfApplicable(d, SILM_SUSPEND_CALL);
            EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_initialToneTimerId));
            EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_periodicToneTimerId));
        });
    }
}

// A tone request raised to the owner of the call's circuit.
struct sToneRequest
{
    int event;
    int32_t type;
    bool notifyPartner;
    int32_t interval;
    bool operator==(const sToneRequest&) const = default;
    friend void PrintTo(const sToneRequest& r, std::ostream* os)
    {
        *os << "{event " << r.event << ", type " << r.type << ", partner " << r.notifyPartner << ", interval "
            << r.interval << "}";
    }
};
// On the circuit of the large-conference service (model 186) that service
// plays the tones itself: the first start (circuit made, first supervisor)
// asks it to, with the agent's partner flag and interval, and this leg arms
// no timer; a later start asks nothing. A stop for the call's suspension
// asks it to stop; another suspension does not. Requests are raised to the
// agent's side of the call.
TEST_F(SilmAgFsmRoutinesTest, LargeConferenceOwnerIsAskedToPlayTheTones)
{
    using sRequest = sToneRequest;
    std::vector<sRequest> raised;
    s_half.onMwci = [&](UceEvent* event, UceDistributor*) {
        const auto* info = reinterpret_cast<const sUceMWCInfo*>(static_cast<UceCallEvent*>(event)->get_data());
        if (info->m_multiWayCallInfoType != UCE_MWCI_TONE_MONITORING_REQ) return;
        const cMwcInfoTonesRequest request(info, SILM_MWCI_DATA_SIZE);
        raised.push_back({event->get_event_id(), request.getType(), request.getNotifyPartner(),
                          request.getToneInterval()});
    };
    const auto onConferenceCircuit = [&] {
        startCall(CSILMA_model_id);
        agentWithTones(true, 20);
        m_reader.agents["2002"].m_tonesToPartner = true;
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) {
            sSilmMediaServerInfo circuit{};
            circuit.m_hasCircuit = 1;
            std::strcpy(circuit.m_circuit.m_circuitId, "lcs-1");
            agent.setExtCircuitInfo(circuit, SCC_model_id);
        });
        raised.clear();
    };
    struct sStart
    {
        const char* name;
        int32_t cause;
        bool asked;
    } const starts[] = {
        {"circuit made", SILM_TONE_CAUSE_CIRCUIT, true},
        {"first supervisor", SILM_TONE_CAUSE_FIRST_SUPERVISOR, true},
        {"periodic replay", SILM_TONE_CAUSE_PERIODIC, false},
        {"next supervisor", SILM_TONE_CAUSE_NEXT_SUPERVISOR, false},
    };
    for (const sStart& c : starts) {
        SCOPED_TRACE(c.name);
        onConferenceCircuit();
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor* d) {
            EXPECT_EQ(toneMonitoring::SilmAgStartTonesIfApplicable(d, c.cause), c.asked);
            EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_initialToneTimerId));
            EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_periodicToneTimerId));
        });
        const std::vector<sRequest> asked{{EvUCEMWCInfoA, SILM_TONES_START, true, 20}};
        EXPECT_EQ(raised, c.asked ? asked : std::vector<sRequest>{});
    }
    struct sStop
    {
        const char* name;
        int32_t cause;
        bool asked;
    } const stops[] = {
        {"call suspended", SILM_SUSPEND_CALL, true},
        {"restart", SILM_SUSPEND_RESTART_4, false},
    };
    for (const sStop& c : stops) {
        SCOPED_TRACE(c.name);
        onConferenceCircuit();
        withLeg([&](SilmAgentSvcContext&, UceDistributor* d) {
            toneMonitoring::SilmAgStopTonesIfApplicable(d, c.cause);
        });
        const std::vector<sRequest> asked{{EvUCEMWCInfoA, SILM_TONES_STOP, false, 0}};
        EXPECT_EQ(raised, c.asked ? asked : std::vector<sRequest>{});
    }
    s_half.onMwci = nullptr;
}

// A call on hold gets no tones.
TEST_F(SilmAgFsmRoutinesTest, NoTonesForACallToBeSuspended)
{
    startCall(CSILMA_model_id);
    agentWithTones(true, 10);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor* d) {
        agent.set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
        EXPECT_FALSE(toneMonitoring::SilmAgStartTonesIfApplicable(d, SILM_TONE_CAUSE_FIRST_SUPERVISOR));
        EXPECT_FALSE(SilmAgTimerIdSet(agent.area().m_initialToneTimerId));
    });
}

// Two monitored agents with tones: one plays, the shorter positive interval,
// on a tie the higher number.
TEST_F(SilmAgFsmRoutinesTest, OneOfTwoMonitoredAgentsPlaysTheTones)
{
    struct sCase
    {
        const char* name;
        int32_t own;
        int32_t partner;
        const char* partnerNumber;
        bool thisLegPlays;
    } const cases[] = {
        {"own shorter", 10, 20, "2001", true},
        {"partner shorter", 20, 10, "2001", false},
        {"partner has no interval", 10, 0, "2001", true},
        {"own has no interval", 0, 10, "2001", false},
        {"tie, own number higher", 15, 15, "2001", true},
        {"tie, own number lower", 15, 15, "2003", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        agentWithTones(true, c.own, c.partnerNumber, true, c.partner);
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.updateSideMonitorStatus(1, true);  // the partner is monitored too
            int32_t interval = 0;
            bool toPartner = false;
            EXPECT_EQ(toneMonitoring::SilmAgCheckForTones(interval, toPartner, true), c.thisLegPlays);
            if (c.thisLegPlays) {
                EXPECT_TRUE(toPartner);
            }
        });
    }
}

TEST_F(SilmAgFsmRoutinesTest, RequestCompletionSetsTheLegBackAndChoosesItsTable)
{
    struct sCase
    {
        const char* name;
        cSilmFsmData::eSilmFsmResponseCode code;
        bool bargeIn;
        uint8_t fsmAfter;
        bool monitoredAfter;
    } const cases[] = {
        {"request completed", SILM_FSM_DONE, false, 0, true},
        {"done without a new supervisor", SILM_FSM_DONE_NO_CHANGE, false, 1, false},
        {"failed", SILM_FSM_FAILURE, false, 1, false},
        {"barge-in completed", SILM_FSM_DONE, true, 1, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putSession(SilmAConnected, 26, 1);
        asHandler([&](SilmAgentSvcContext& agent, SilmAgentFsmState& state, UceDistributor* d) {
            SilmAgEnsureSilmInProgress();
            EXPECT_EQ(state.getGlobalState(), SilmAInProgress);
            EXPECT_EQ(agent.getpreviousGlobalState(), SilmAConnected);
            SilmAgEnsureSilmInProgress();  // already parked: the previous state stays
            EXPECT_EQ(agent.getpreviousGlobalState(), SilmAConnected);
            cSilmFsmData outcome;
            outcome.populate(d, c.code, c.bargeIn);
            MonitorRequestComplete(outcome);
            EXPECT_EQ(state.getGlobalState(), SilmAConnected);
            EXPECT_EQ(agent.getfsmType(), c.fsmAfter);
            EXPECT_EQ(agent.IsSideMonitored(0), c.monitoredAfter);
            EXPECT_EQ(UceRWcontext->checkStatusIndication2(SILM_AG_CALL_MONITORED_BIT), c.monitoredAfter);
        });
        EXPECT_EQ(legGlobal(), SilmAConnected);
    }
}

TEST_F(SilmAgFsmRoutinesTest, CallEndLeavesTheLegUntaggedOrOver)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        int global;
        int after;
        bool partnerMonitored;
    } const cases[] = {
        {"A terminating", CSILMA_model_id, SilmATerminating, SilmAIdle, false},
        {"A transferring", CSILMA_model_id, SilmATransferring, SilmAIdle, false},
        {"A parked", CSILMA_model_id, SilmAInProgress, SilmAOnHold, true},
        {"B terminating", CSILMB_model_id, SilmBTerminating, SilmBIdle, false},
        {"B connected", CSILMB_model_id, SilmBConnected, SilmBConnected, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg);
        putSession(c.global, 26, 0);
        asHandler([&](SilmAgentSvcContext& agent, SilmAgentFsmState& state, UceDistributor* d) {
            agent.setpreviousGlobalState(SilmAOnHold);
            agent.updateSideMonitorStatus(agent.side(), true);
            agent.updateSideMonitorStatus(1 - agent.side(), c.partnerMonitored);
            UceRWcontext->setStatusIndication2(SILM_AG_CALL_MONITORED_BIT | SILM_AG_MONITORING_CIRCUIT_BIT);
            cSilmFsmData outcome;
            outcome.populate(d, SILM_FSM_DONE, false);
            EndResponse(outcome);
            EXPECT_EQ(state.getGlobalState(), c.after);
            EXPECT_EQ(agent.getfsmType(), c.after == 0 ? 0 : 1);
            EXPECT_FALSE(agent.IsSideMonitored(agent.side()));
            EXPECT_FALSE(UceRWcontext->checkStatusIndication2(SILM_AG_MONITORING_CIRCUIT_BIT));
            // The call stays marked monitored while the other side is.
            EXPECT_EQ(UceRWcontext->checkStatusIndication2(SILM_AG_CALL_MONITORED_BIT), c.partnerMonitored);
            state.resetModified();
        });
    }
}

TEST_F(SilmAgFsmRoutinesTest, OnDemandConferenceWithoutSupervisorsIsForgotten)
{
    startCall(CSILMA_model_id);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        int32_t handle = 0;
        uint32_t confId = 0;
        ASSERT_EQ(SilmSsalInterface::addAgent("2002", false, handle, confId), SILM_SSAL_DONE);
        agent.setonDemandConfSsalId(confId);
        EXPECT_TRUE(SilmAgHasOnDemandSupervisors(false));  // not asked: the id is enough
        EXPECT_EQ(agent.getonDemandConfSsalId(), confId);
        EXPECT_FALSE(SilmAgHasOnDemandSupervisors(true));  // the agent alone
        EXPECT_EQ(agent.getonDemandConfSsalId(), 0u);
        EXPECT_FALSE(SilmAgHasWhisperSupervisors());       // no bridge
    });
}

TEST_F(SilmAgFsmRoutinesTest, InsecureSupervisorCountersAreMarksNotCounts)
{
    startCall(CSILMA_model_id);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        SilmAgIncrementInsecureSupervisorsForModelCounter(CSILMA_model_id);
        SilmAgIncrementInsecureSupervisorsForModelCounter(CSILMA_model_id);
        EXPECT_EQ(agent.common().m_insecureSupervisorsCounterA, 1);
        EXPECT_EQ(SilmAgGetSupervisorSecurityStatus(false), CSILM_STATUS_INSECURE);
        SilmAgDecrementInsecureSupervisorsForModelCounter(CSILMA_model_id);
        EXPECT_EQ(agent.common().m_insecureSupervisorsCounterA, 0);
        SilmAgIncrementInsecureSupervisorsForModelCounter(CSILM_CONT_model_id);  // no counter of its own
        EXPECT_EQ(SilmAgGetSupervisorSecurityStatus(false), CSILM_STATUS_SECURE);
    });
}

// A merged context's hand-over request by the leg's state; when both
// contexts ask each other while waiting for the answer, exactly one wins.
TEST_F(SilmAgFsmRoutinesTest, HandoverAnsweredByTheLegsStateAndOneOfTwoCrossingRequestsWins)
{
    struct sCase
    {
        const char* name;
        int global;
        int session;
        int originatorOrder;  // the originator's context name against the own: +1 higher, -1 lower
        int32_t answer;
    } const cases[] = {
        {"connected", SilmAConnected, SilmMonitoringActive, -1, CSILM_SUCCESS},
        {"in progress", SilmAInProgress, SilmStartMonWaitMediaDone, -1, CSILM_ERROR_SILM_IN_PROGRESS},
        {"crossing, the other sorts higher", SilmAInProgress, SilmWaitHandoverResponse, +1, CSILM_SUCCESS},
        {"crossing, the other sorts lower", SilmAInProgress, SilmWaitHandoverResponse, -1, CSILM_UNSTABLE_CALL},
        {"on hold", SilmAOnHold, SilmMonitoringSuspended, -1, CSILM_UNSTABLE_CALL},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id);
        putSession(c.global, c.session, 1);
        asHandler([&](SilmAgentSvcContext&, SilmAgentFsmState&, UceDistributor*) {
            sCommonContextId originator = UceCurrCtxname;
            std::memset(originator.contextName, c.originatorOrder > 0 ? 0xFF : 0x00, sizeof originator.contextName);
            ASSERT_EQ(std::string(ctxToStr(originator)) > std::string(ctxToStr(UceCurrCtxname)), c.originatorOrder > 0);
            EXPECT_EQ(SilmAgHandoverAnswer(originator), c.answer);
        });
    }
}

// A security exchange reaching the agent's A side: one that changes the
// call's status is forwarded to the B side and answered on the A side; one
// that confirms it is answered only; the call's status follows.
TEST_F(SilmAgFsmRoutinesTest, SecurityExchangeForwardedWhenItChangesTheStatus)
{
    startCall(CSILMA_model_id);
    struct sSpeSeen
    {
        uceModelID_t owner;
        int32_t type;
        bool secure;
    };
    std::vector<sSpeSeen> answers;
    bool incoming = true;
    bool consumed = false;
    s_half.onMwci = [&](UceEvent* ev, UceDistributor* d) {
        cMwcinfoSpe spe;
        spe.mapFrom(reinterpret_cast<const sUceMWCInfo*>(static_cast<UceCallEvent*>(ev)->get_data()));
        if (!incoming) {
            answers.push_back({ev->get_owner_model_id(), spe.getspeType(), spe.getsecureCall()});
            return;
        }
        incoming = false;
        auto agent = legContext();
        SilmAgProcessSpeEvent(d, ev);
        consumed = agent->consumeMessage;
        agent->flush();
    };
    onCall([&](UceDistributor* d) {
        ASSERT_EQ(d->register_for_preprocessing(2, EvUCEMWCInfoA, &s_half, false), 0);
        ASSERT_EQ(d->register_for_preprocessing(2, EvUCEMWCInfoB, &s_half, false), 0);
    });
    const auto exchange = [&](int32_t type, bool secure) {
        answers.clear();
        incoming = true;
        onCall([&](UceDistributor* d) {
            SilmAgentASvcContext running(true);
            cMwcinfoSpe spe;
            spe.populate(secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE, type);
            EXPECT_EQ(SilmSendMWCIEvent(0, spe.getrawData(), d, true), SILM_RC_SUCCESS);
        });
    };
    exchange(UCE_MWCI_SPE_REQUEST, true);  // the call's status was not known yet: a change
    EXPECT_TRUE(consumed);
    ASSERT_EQ(answers.size(), 1u);  // the A side's answer; the B side's forward goes to its half call
    EXPECT_EQ(answers[0].type, UCE_MWCI_SPE_RESPONSE);
    EXPECT_TRUE(answers[0].secure);
    withLeg([](SilmAgentSvcContext& agent, UceDistributor*) {
        EXPECT_EQ(agent.common().m_callSecurityStatus, CSILM_STATUS_SECURE);
    });

    exchange(UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED, true);  // confirms: passes on
    EXPECT_FALSE(consumed);
    EXPECT_TRUE(answers.empty());
    s_half.onMwci = nullptr;
}

// The start-monitoring answer that needs a circuit the call does not have
// is not sent.
TEST_F(SilmAgFsmRoutinesTest, StartMonitorAnswerWithoutItsCircuitIsNotSent)
{
    startCall(CSILMA_model_id);
    const sCommonContextId supervisorCall = otherCall();
    drainOwnMessages();
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        sSilmSendRecvInfo dest{};
        dest.m_model = CSILM_OD_model_id;
        dest.m_context = supervisorCall;
        dest.setAlias(My_alias_with_backup);
        EXPECT_EQ(SilmAgSendStartMonitorResp(CSILM_SUCCESS, dest, SILM_MONITOR_ON_DEMAND, true), 9);
        EXPECT_EQ(SilmAgSendStartMonitorResp(CSILM_SUCCESS, dest, SILM_MONITOR_ON_DEMAND, false), SILM_RC_SUCCESS);
    });
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
    endOtherCall(supervisorCall);
}

// The agent's supervisors as its notifications reach them: an error that
// one supervisor could not be sent leaves the agent knowing them all; once
// every one was told, the conference id, the continuous key and the device
// information mark are cleared. A resume finds nobody in an entry without
// supervisors and sends nothing.
TEST_F(SilmAgFsmRoutinesTest, ErrorNotificationForgetsTheSupervisorsOnlyWhenAllWereTold)
{
    startCall(CSILMA_model_id);
    const sCommonContextId supervisorCall = otherCall();
    drainOwnMessages();
    struct
    {
        bool unreachable;
        int answer;
        bool forgotten;
    } cases[] = {{true, SILM_RC_FAILURE, false}, {false, SILM_RC_SUCCESS, true}};
    for (const auto& c : cases) {
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            int32_t handle = 0;
            uint32_t confId = 0;
            ASSERT_EQ(SilmSsalInterface::addAgent("2002", false, handle, confId), SILM_SSAL_DONE);
            agent.setonDemandConfSsalId(confId);
            std::memcpy(agent.area().m_contMapKey, "2002", 5);
            agent.set(SILM_AG_F1_AGENT_DEVICE_INFO_SET);
            EXPECT_EQ(SilmAgResumeMonitors(nullptr, false, SILM_NOTIFY_ALL), SILM_RC_FAILURE) << "nobody to resume";
            cSilmSubscriberEntry reachable;
            reachable.populate("2004", true, false, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, supervisorCall,
                               My_alias_with_backup);
            reachable.m_confId = confId;
            ASSERT_EQ(SilmStoreAccess().addParticipant(confId, reachable, 99, handle, 1000), SILM_SSAL_DONE);
            if (c.unreachable) {
                cSilmSubscriberEntry gone = reachable;
                gone.populate("2005", true, false, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, supervisorCall,
                              "nowhere");
                gone.m_confId = confId;
                ASSERT_EQ(SilmStoreAccess().addParticipant(confId, gone, 99, handle, 1000), SILM_SSAL_DONE);
            }
            EXPECT_EQ(SilmAgGetTotalSupervisorsCount(), c.unreachable ? 2 : 1);
            EXPECT_EQ(SilmAgErrorMonitors(SILM_ERROR_GENERAL, false, SILM_NOTIFY_ALL), c.answer);
            EXPECT_EQ(agent.getonDemandConfSsalId() == 0, c.forgotten);
            EXPECT_EQ(SilmAgContMapKey().empty(), c.forgotten);
            EXPECT_EQ(agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET), !c.forgotten);
        });
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_ERROR})) << "the reachable supervisor is told";
    }
    endOtherCall(supervisorCall);
}

// Whisper supervisors count only on a call with a bridge; a call on hold
// suspends on completion without the mark.
TEST_F(SilmAgFsmRoutinesTest, WhisperNeedsABridgeAndHoldSuspendsOnCompletion)
{
    startCall(CSILMA_model_id);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        std::memcpy(agent.area().m_contMapKey, "2002", 5);
        cSilmSubscriberEntry whisper;
        whisper.populate("2004", true, true, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, UceCurrCtxname,
                         My_alias_with_backup);
        int32_t handle = 0;
        ASSERT_EQ(SilmStoreAccess().addContSupervisor("2002", whisper, 99, handle, 1000), SILM_SSAL_DONE);
        agent.setbridgeId(-1);
        EXPECT_FALSE(SilmAgHasWhisperSupervisors());
        agent.setbridgeId(4);
        EXPECT_TRUE(SilmAgHasWhisperSupervisors());
        EXPECT_TRUE(SilmAgHasContinuousSupervisors());

        agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
        EXPECT_FALSE(SilmAgSuspendOnComplete());
        UceRWcontext->setStatusIndication3(0x100000);
        EXPECT_TRUE(SilmAgSuspendOnComplete());
        UceRWcontext->clearStatusIndication3(0x100000);
    });
}

// The first on-demand supervisor is resumed with the call's circuit at the
// destination kept as the pending answer; without a circuit nothing is sent
// and the routine throws for the caller's handler.
TEST_F(SilmAgFsmRoutinesTest, FirstOnDemandSupervisorIsResumedWithTheCircuit)
{
    startCall(CSILMA_model_id);
    const sCommonContextId supervisorCall = otherCall();
    drainOwnMessages();
    asHandler([&](SilmAgentSvcContext& agent, SilmAgentFsmState&, UceDistributor* d) {
        sSilmSendRecvInfo dest{};
        dest.m_model = CSILM_OD_model_id;
        dest.m_context = supervisorCall;
        dest.setAlias(My_alias_with_backup);
        agent.setPendingResponseDest(dest);
        std::string thrown;
        try {
            SilmAgResumeFirstOnDemandMonitor(false, d);
        } catch (const SilmException& e) {
            thrown = e.message();
        }
        EXPECT_EQ(thrown, "Unable to get the MediaServer info.");
        agent.SetExtCircuit();
        SilmAgResumeFirstOnDemandMonitor(false, d);
    });
    const std::vector<int32_t> sent = ownMessages();
    EXPECT_EQ(sent, (std::vector<int32_t>{UCE_MWCI_SILM_RESUME}));
    endOtherCall(supervisorCall);
}
}  // namespace
