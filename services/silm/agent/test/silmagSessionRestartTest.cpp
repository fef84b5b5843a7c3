// Restarts of a monitored agent call's circuit and the waits around them,
// on the road fixture: a restart on the session's own circuit (bridge and
// interception answered in either order, then the supervisor bridged
// again), a move to another service's circuit (bridge, then interception,
// then the supervisor asked for its circuit there), a tagged call
// transferred into a conference, a restart caught while the supervisor's
// circuit is awaited; a refused end of the bridge or the interception is
// asked again once in every wait; a service's termination answered, timed
// out or followed by a circuit update.
#include "silmagEvFsmHandlers.h"
#include "silmagSessionRoadFixture.h"

namespace
{
constexpr int32_t kBridgeDeleted = 3;
constexpr int32_t kBridgeReleased = 5;
constexpr int32_t kRefused = 3;

class SilmAgSessionRestartTest : public SilmAgSessionRoadTest
{
protected:
    void restartOwn(bool noMedia, int32_t reason)
    {
        raiseForLeg([&](UceDistributor* d) {
            sRestartData restart{};
            restart.m_noMedia = noMedia;
            restart.m_reason = reason;
            return RaiseSilmAgEvent(d, restart);
        });
    }
    void restartExt(bool letOnDemandGo)
    {
        raiseForLeg([&](UceDistributor* d) {
            sRestartExtData restart{};
            restart.m_reason = 3;
            restart.m_onDemand = letOnDemandGo;
            return RaiseSilmAgEvent(d, restart);
        });
    }
    // The shell's flags of the requests since the last look, by kind.
    std::vector<int32_t> shellFlags()
    {
        std::vector<int32_t> flags;
        for (const auto& r : s_half.requests)
            if (r.m_event == EvUCEConfShellReq) flags.push_back(r.m_third);
        return flags;
    }
    bool seenRaised(int id) const { return s_half.count(id) > 0; }
};

// The own circuit rebuilt: the bridge released and a new interception
// asked for at once; their answers in either order lead to the bridge
// being made again for the waiting supervisor, who is then resumed. A
// restart of suspended monitoring makes the new bridge inactive instead.
TEST_F(SilmAgSessionRestartTest, OwnCircuitRestartBridgesTheSupervisorAgainWithAnswersInEitherOrder)
{
    for (bool shellFirst : {true, false}) {
        SCOPED_TRACE(shellFirst);
        agentCallWithSupervisor();
        monitor();
        restartOwn(false, 3);
        EXPECT_EQ(sessionState(), SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp);
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE},
                                                                    {EvUCEConfShellReq, kShellStart}}));
        EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return a.IsSideMonitored(0); }));
        if (shellFirst) {
            shellAnswers(kShellStart, 0);
            EXPECT_EQ(sessionState(), SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete);
            bridgeAnswers(kBridgeReleased, 0);
        } else {
            bridgeAnswers(kBridgeReleased, 0);
            EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDone);
            shellAnswers(kShellStart, 0);
        }
        EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}));
        bridgeAnswers(1, 0, 8);
        EXPECT_EQ(sessionState(), SilmMonitoringActive);
        const std::vector<int32_t> told = ownMessages();
        EXPECT_NE(std::find(told.begin(), told.end(), UCE_MWCI_SILM_RESUME), told.end());
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), 8);
        EXPECT_EQ(legGlobal(), SilmAConnected);
        endScenario();
    }
}

TEST_F(SilmAgSessionRestartTest, OwnCircuitRestartOfSuspendedMonitoringLeavesTheNewBridgeInactive)
{
    agentCallWithSupervisor();
    monitor();
    putSession(SilmAConnected, SilmMonitoringSuspended, 0);
    restartOwn(false, 3);
    EXPECT_EQ(sessionState(), SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp);
    shellAnswers(kShellStart, 0);
    bridgeAnswers(kBridgeReleased, 0);
    ASSERT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
    requests();
    ownMessages();
    bridgeAnswers(1, 0, 8);
    EXPECT_EQ(sessionState(), SilmInMonWaitModifyBridgeInactiveResp);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
    const std::vector<int32_t> told = ownMessages();
    EXPECT_EQ(std::find(told.begin(), told.end(), UCE_MWCI_SILM_RESUME), told.end()) << "nobody resumed";
    bridgeAnswers(2, 0, 8);
    EXPECT_EQ(sessionState(), SilmMonitoringSuspended);
}

// Without a bridge only the interception is asked for, without media when
// the restart says so.
TEST_F(SilmAgSessionRestartTest, OwnCircuitRestartWithoutBridgeAsksForTheInterceptionAlone)
{
    for (bool noMedia : {false, true}) {
        SCOPED_TRACE(noMedia);
        agentCallWithSupervisor();
        monitor();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setbridgeId(-1); });
        s_half.requests.clear();
        restartOwn(noMedia, 3);
        EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDone);
        const std::vector<int32_t> flags = shellFlags();
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0] & static_cast<int32_t>(SILM_INTERCEPT_NO_MEDIA), noMedia ? 1 : 0);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));
        endScenario();
    }
}

// A restart whose bridge release cannot even be asked for (no event queue
// to take it): the session's bridges are released at once, and the failure
// is logged by its family's kind: a bridge-release failure on the untagged
// call, a failure of the generic kind on the tagged one.
TEST_F(SilmAgSessionRestartTest, OwnCircuitRestartWithAnUnsentReleaseLogsItByItsFamily)
{
    struct sCase
    {
        const char* name;
        int state;
        int (*handler)(void*, void*);
        const char* logged;
    } const cases[] = {
        {"untagged", SilmMonitoringActive, SilmAgInMonitor_EvRestartWithCircuit,
         "SilmException(5)-FAILED sending DeleteBridge."},
        {"tagged", SilmTagMonitoringActive, SilmAgTagInMonitor_EvRestartWithCircuit,
         "SilmException(0)-FAILED sending DeleteBridge."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        monitor();
        putSession(SilmAConnected, c.state, 0);
        const std::string lines = tracedWhile([&] {
            withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
                SilmAgSvcEvent event(static_cast<eUceEventID>(EvSilmAgRestartWithCircuit), CSILMA_model_id);
                sRestartData restart{};
                restart.m_reason = 3;
                std::memcpy(event.get_data(), &restart, sizeof restart);
                // Without a distributor no request of the handler can be raised.
                c.handler(&event, nullptr);
            });
        });
        EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        EXPECT_NE(lines.find("bridges of the session released at once."), std::string::npos) << lines;
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
        endScenario();
    }
}

// The call moved onto another service's circuit: the bridge goes, then the
// old interception (flags 18), then the continuous supervisor is asked for
// its circuit and bridged to the call there.
TEST_F(SilmAgSessionRestartTest, ExtCircuitRestartDropsBridgeAndInterceptionThenBridgesTheSupervisorThere)
{
    agentCallWithSupervisor();
    monitor();
    restartExt(false);
    EXPECT_EQ(sessionState(), SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE}}));

    bridgeAnswers(kBridgeReleased, 0);
    EXPECT_EQ(sessionState(), SilmNoTagRestartWithOtherCircuitWaitStopMediaDone);
    const std::vector<int32_t> flags = shellFlags();
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0] & 0xFF, 18);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));

    shellAnswers(kShellStop, 0);
    EXPECT_EQ(sessionState(), SilmNoTagWaitCircuitInfoResp);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_INFO_REQ}));
    EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.ExtCircuitExists(); }));
    EXPECT_EQ(legGlobal(), SilmAInProgress);  // until the supervisor is bridged again

    supervisorCircuit();
    EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
    bridgeAnswers(1, 0, 9);
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), 9);
}

// Asked to, the restart lets the on-demand supervisors go (their entry is
// forgotten); otherwise they are only suspended with the others.
TEST_F(SilmAgSessionRestartTest, ExtCircuitRestartLetsOnDemandSupervisorsGoOnlyWhenAsked)
{
    for (bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        agentCallWithSupervisor();
        monitor();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setonDemandConfSsalId(9); });
        restartExt(letGo);
        EXPECT_EQ(sessionState(), SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); }), letGo ? 0u : 9u);
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.clearOdSsalConfId(); });
        endScenario();
    }
}

// The monitored call added to a large conference, as the leg hears it: the
// leg asks the session for the restart on the conference's circuit, which
// lets the on-demand supervisors go when the conferee-add says so and drops
// the session's bridge first.
TEST_F(SilmAgSessionRestartTest, ACallAddedToAConferenceRestartsTheMonitoringOnItsCircuit)
{
    for (bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        agentCallWithSupervisor();
        monitor();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setonDemandConfSsalId(9); });
        requests();
        callEventForLeg(EvUCEMWCInfoA, [&](uint8_t* body) {
            sUceMWCInfo info{};
            info.m_multiWayCallInfoType = UCE_MWCI_CONFEREE_ADD;
            info.m_conferenceId = 41;
            info.m_mwciSpeData.m_confereeAdd.m_flag = letGo ? 1 : 0;
            std::memcpy(body, &info, std::min<size_t>(sizeof info, UCE_EVENT_DATA_SIZE));
        });
        EXPECT_EQ(legGlobal(), SilmALargeConfInProgress);
        EXPECT_EQ(sessionState(), SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); }), letGo ? 0u : 9u);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE}}));
        // The continuous supervisor is suspended while the circuit changes.
        const std::vector<int32_t> told = ownMessages();
        EXPECT_NE(std::find(told.begin(), told.end(), UCE_MWCI_SILM_SUSPEND), told.end());
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.clearOdSsalConfId(); });
        endScenario();
    }
}

// Nothing to drop (no bridge, no interception of the session's own): the
// restart completes at once, monitoring stays, no answer is awaited.
TEST_F(SilmAgSessionRestartTest, ExtCircuitRestartWithNothingToStopCompletesAtOnce)
{
    agentCallWithSupervisor();
    monitor();
    withLeg([](SilmAgentSvcContext& agent, UceDistributor*) {
        agent.setbridgeId(-1);
        agent.reset(SILM_AG_F1_REGISTERED_TO_CSH);
        agent.setpreviousGlobalState(SilmAConnected);  // as the leg that asks for the restart leaves it
    });
    requests();
    restartExt(false);
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return a.ExtCircuitExists(); }));
    EXPECT_EQ(legGlobal(), SilmAConnected);
}

// A tagged call transferred into a conference moves to the conference's
// circuit: its interception stopped first when it has one; then (or at
// once) the waiting continuous supervisor is asked for its circuit there.
TEST_F(SilmAgSessionRestartTest, TaggedCallTransferredIntoConferenceMovesToItsCircuit)
{
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        agentCallWithSupervisor();
        putSession(SilmAConnected, SilmTagActive, 0);
        callHasConferenceCircuit();
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.setpreviousGlobalState(SilmAConnected);
            if (registered) agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
        });
        s_half.seen.clear();
        raiseForLeg([](UceDistributor* d) {
            sSuspendData suspend;
            suspend.init();
            suspend.m_cause = 4;
            return RaiseSilmAgEvent(d, suspend);
        });
        if (registered) {
            EXPECT_EQ(sessionState(), SilmTagRestartWithOtherCircuitWaitStopMediaDone);
            EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));
            shellAnswers(kShellStop, 0);
            // The stop answered: the supervisor asked for its circuit on the new one.
            EXPECT_EQ(sessionState(), SilmTagWaitCircuitInfoResp);
            const std::vector<int32_t> told = ownMessages();
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), UCE_MWCI_SILM_INFO_REQ);
        } else {
            // Nothing to stop: the waiting supervisor is looked for by a fresh check.
            EXPECT_TRUE(seenRaised(EvSilmAgCheckMonitors));
            EXPECT_TRUE(requests().empty());
        }
        EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.ExtCircuitExists(); }));
        endScenario();
    }
}

// A restart while the supervisor's circuit is awaited: a large conference
// reverted to two parties restarts at once (no bridge yet: the interception
// alone); another reason waits until the session is settled.
TEST_F(SilmAgSessionRestartTest, RestartWhileTheCircuitIsAwaitedRunsOnlyForARevertedConference)
{
    struct sCase
    {
        bool tagged;
        int32_t reason;
        int next;
    };
    const sCase cases[] = {
        {false, 3, SilmCheckMonWaitMediaDone},
        {false, 2, SilmNoTagWaitCircuitInfoResp},
        {true, 3, SilmStartTagWaitMediaDone},
        {true, 2, SilmTagWaitCircuitInfoResp},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tagged << " " << c.reason);
        agentCallWithSupervisor();
        const int waiting = c.tagged ? SilmTagWaitCircuitInfoResp : SilmNoTagWaitCircuitInfoResp;
        putSession(SilmAConnected, waiting, c.tagged ? 0 : 1);
        requests();
        restartOwn(false, c.reason);
        EXPECT_EQ(sessionState(), c.next);
        const bool restarted = c.reason == 3;
        std::vector<std::pair<int, int32_t>> asked;
        if (restarted) asked.emplace_back(EvUCEConfShellReq, kShellStart);
        EXPECT_EQ(requests(), asked);
        EXPECT_EQ(postponed(), restarted ? std::vector<int>{} : std::vector<int>{EvSilmAgRestartWithCircuit});
        endScenario();
    }
}

// A restart while the bridge is being created (a large conference reverted
// to two parties): the new interception asked for at once, the bridge that
// comes is released, then the interception's answer bridges the supervisor
// again. Another reason waits until the session is settled.
TEST_F(SilmAgSessionRestartTest, RestartDuringBridgeCreationReleasesTheNewBridgeFirst)
{
    for (int32_t reason : {3, 2}) {
        SCOPED_TRACE(reason);
        agentCallWithSupervisor();
        startRequest();
        callHasConferenceCircuit();
        shellAnswers(kShellStart, 0);
        supervisorCircuit();
        ASSERT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        requests();
        restartOwn(false, reason);
        if (reason != 3) {
            EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
            EXPECT_EQ(postponed(), std::vector<int>{EvSilmAgRestartWithCircuit});
            EXPECT_TRUE(requests().empty());
            endScenario();
            continue;
        }
        EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDoneWaitBridgeResp);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));
        bridgeAnswers(1, 0, 7);
        EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDoneWaitBridgeResp);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE}}));
        bridgeAnswers(kBridgeReleased, 0);
        EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDone);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
        shellAnswers(kShellStart, 0);
        EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}));
        endScenario();
    }
}

// In every wait for the end of a bridge or an interception, a refused end
// is asked again once; refused again, the session's bridges are released at
// once, the supervisors told, and the session goes on as if it had ended.
TEST_F(SilmAgSessionRestartTest, RefusedEndIsAskedAgainOnceInEveryWait)
{
    struct sCase
    {
        int state;
        uint8_t fsmType;
        bool shell;  // the interception's end, else the bridge's
        int next;
    };
    const sCase cases[] = {
        {SilmTagInMonWaitConfBridgeDeleteResponse, 0, false, SilmTagActive},
        {SilmTagRestartWithOwnCircuitWaitConfBridgeDelete, 0, false, SilmTagActive},
        {SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete, 0, false,
         SilmNoTagRestartWithOtherCircuitWaitStopMediaDone},
        {SilmTagRestartWithOtherCircuitWaitConfBridgeDelete, 0, false, SilmTagRestartWithOtherCircuitWaitStopMediaDone},
        // The supervisors were told of the failure and forgotten: nobody to resume.
        {SilmNoTagRestartWithOtherCircuitWaitStopMediaDone, 0, true, SilmWaitForRequest},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.state);
        agentCallWithSupervisor();
        monitor();
        putSession(SilmAConnected, c.state, c.fsmType);
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setpreviousGlobalState(SilmAConnected); });
        const auto refuse = [&] {
            if (c.shell)
                shellAnswers(kShellStop, kRefused);
            else
                bridgeAnswers(kBridgeDeleted, kRefused);
        };
        refuse();
        EXPECT_EQ(sessionState(), c.state);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{
                                  c.shell ? std::make_pair(static_cast<int>(EvUCEConfShellReq), kShellStop)
                                          : std::make_pair(static_cast<int>(EvUCEBridgeReq),
                                                           static_cast<int32_t>(BRIDGE_REQ_RELEASE))}));
        EXPECT_TRUE(ownMessages().empty());

        refuse();
        EXPECT_EQ(sessionState(), c.next);
        const std::vector<int32_t> told = ownMessages();
        EXPECT_NE(std::find(told.begin(), told.end(), UCE_MWCI_SILM_ERROR), told.end());
        if (!c.shell) {
            EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
        }
        endScenario();
    }
}

// A bridge the bridge service no longer has (it released the call's bridges
// as the call ended) is ended already: not asked again, nobody told.
TEST_F(SilmAgSessionRestartTest, BridgeAlreadyGoneEndsTheWaitAtOnce)
{
    agentCallWithSupervisor();
    monitor();
    raiseForLeg(EvSilmAgCallEnd);
    shellAnswers(kShellStop, 0);
    ASSERT_EQ(sessionState(), SilmTerminatingWaitDeleteBridgeResp);
    ownMessages();
    requests();
    bridgeAnswers(kBridgeReleased, 1);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(ownMessages().empty());
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
}

// ---- a service's termination before a request can be served ----
class SilmAgSvcTerminateTest : public SilmAgSessionRestartTest
{
protected:
    static constexpr uceModelID_t kIntercept = 74;
    static constexpr uceModelID_t kOtherService = 61;

    // Monitoring on, then the session asks service 74 to terminate for a
    // whisper of 2004 that waits; the message timer runs.
    void waitingForTermination(bool tagged)
    {
        agentCallWithSupervisor();
        monitor();
        putSession(SilmAConnected, tagged ? SilmTagRestartWaitSvcTerminateResp : SilmNoTagRestartWaitSvcTerminateResp, 0);
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.setpreviousGlobalState(SilmAConnected);
            agent.area().m_svcTerminateReqModelId = kIntercept;
            agent.setPendingResponseDest(SilmSsalInterface::getFirstSupervisorDest("2002"));
            agent.area().m_pendingRspMonitType = SILM_MONITOR_WHISPER;
            ASSERT_TRUE(SilmAgCreateMsgTimer(1000));
        });
        ownMessages();
        requests();
    }
    void externalCircuitOf(uceModelID_t owner)
    {
        withLeg([owner](SilmAgentSvcContext& agent, UceDistributor*) {
            sSilmMediaServerInfo circuit{};
            circuit.m_hasCircuit = 1;
            std::strcpy(circuit.m_circuit.m_circuitId, "ext-1");
            agent.setExtCircuitInfo(circuit, owner);
        });
    }
    void answer(bool terminated, uceModelID_t model, bool circuitUpdateFollows)
    {
        raiseForLeg([&](UceDistributor* d) {
            sSvcTerminateRespData data{};
            data.m_terminated = terminated;
            data.m_model = static_cast<int32_t>(model);
            data.m_flag = circuitUpdateFollows;
            return RaiseSilmAgEvent(d, data);
        });
    }
    bool timerRuns()
    {
        return readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); });
    }
};

// An answer of another service is not the one awaited: the state and the
// message timer stay, and the timer's expiry still ends the wait (the call
// keeps a conference circuit: taken as a failed termination, so the
// waiting whisper is refused with 7).
TEST_F(SilmAgSvcTerminateTest, AnswerOfAnotherServiceKeepsTheTimerUntilTheAwaitedOneOrItsExpiry)
{
    waitingForTermination(false);
    cSilmStartMonitorReqEv queued;
    queued.setMonitorType(SILM_MONITOR_ON_DEMAND);
    const sUceMWCInfo info = fromSupervisor(queued);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    EXPECT_EQ(postponed(), std::vector<int>{EvSilmAgStartMonitor});

    answer(true, kOtherService, false);
    EXPECT_EQ(sessionState(), SilmNoTagRestartWaitSvcTerminateResp);
    EXPECT_TRUE(timerRuns());

    EXPECT_TRUE(s_engine->advanceClock(1000));
    for (int message = 0; message < 16 && sessionState() == SilmNoTagRestartWaitSvcTerminateResp; ++message)
        if (!s_engine->receiveOne(30000)) break;
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    // The time-out leaves the leg stable: the postponed request is raised
    // again behind the substitute answer, so the refusal's drop finds it on
    // its way and it is served once the session is back in monitoring.
    EXPECT_EQ(answerCodes(), (std::vector<int32_t>{7, 0}));
    EXPECT_TRUE(postponed().empty());
    EXPECT_FALSE(timerRuns());
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.area().m_svcTerminateReqModelId; }), 0);
}

// The awaited answer, by what it says and what circuit the call has.
TEST_F(SilmAgSvcTerminateTest, TerminationAnswerRestartsWaitsForTheCircuitOrRefuses)
{
    struct sCase
    {
        const char* what;
        bool tagged;
        bool supervisorsLeft;
        bool terminated;
        uceModelID_t extOwner;  // 0: no external circuit
        bool circuitUpdateFollows;
        int next;
        int raised;  // the restart raised, 0 none
        bool refused;
    };
    const sCase cases[] = {
        {"failed, supervisors stay", false, true, false, 0, false, SilmMonitoringActive, 0, true},
        {"failed, tagged, nobody left", true, false, false, 0, false, SilmTagActive, 0, true},
        {"own circuit", false, true, true, 0, false, SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp,
         EvSilmAgRestartWithCircuit, false},
        {"owner terminated, update ignored", false, true, true, kIntercept, true,
         SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp, EvSilmAgRestartWithCircuit, false},
        {"other circuit stays", false, true, true, kOtherService, false,
         SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete, EvSilmAgRestartWithExtCircuit, false},
        {"update follows", false, true, true, kOtherService, true, SilmWaitCircuitUpdate, 0, false},
        {"update follows, tagged", true, true, true, kOtherService, true, SilmTagWaitCircuitUpdate, 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        waitingForTermination(c.tagged);
        if (c.extOwner != 0) externalCircuitOf(c.extOwner);
        if (!c.supervisorsLeft)
            withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.updateSideMonitorStatus(0, false); });
        s_half.seen.clear();
        if (c.refused) {
            // A request postponed behind the waiting one goes with its refusal.
            cSilmStartMonitorReqEv queued;
            queued.setMonitorType(SILM_MONITOR_ON_DEMAND);
            const sUceMWCInfo info = fromSupervisor(queued);
            raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
            EXPECT_EQ(postponed(), std::vector<int>{EvSilmAgStartMonitor});
        }
        answer(c.terminated, kIntercept, c.circuitUpdateFollows);
        EXPECT_EQ(sessionState(), c.next);
        EXPECT_FALSE(timerRuns());
        if (c.raised != 0) {
            EXPECT_TRUE(seenRaised(c.raised));
        }
        EXPECT_FALSE(seenRaised(c.raised == EvSilmAgRestartWithCircuit ? EvSilmAgRestartWithExtCircuit
                                                                         : EvSilmAgRestartWithCircuit));
        EXPECT_EQ(answerCodes(), c.refused ? std::vector<int32_t>{7} : std::vector<int32_t>{});
        EXPECT_TRUE(postponed().empty());
        endScenario();
    }
}

// The circuit update after the termination: a valid connection id is kept
// and the restart runs on the circuit that remains; an invalid one refuses
// the waiting request (a tagged call nobody listens to goes back to its
// tag); the end of the call refuses it and ends the monitoring.
TEST_F(SilmAgSvcTerminateTest, CircuitUpdateRestartsOrRefusesAndCallEndRefuses)
{
    for (bool valid : {true, false}) {
        SCOPED_TRACE(valid);
        waitingForTermination(!valid);
        externalCircuitOf(kOtherService);
        if (!valid)
            withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.updateSideMonitorStatus(0, false); });
        putSession(SilmAConnected, valid ? SilmWaitCircuitUpdate : SilmTagWaitCircuitUpdate, 0);
        s_half.seen.clear();
        raiseForLeg([&](UceDistributor* d) {
            sCircuitUpdateData update{};
            if (valid) {
                std::strcpy(update.m_connectionId.m_id, "agent-port-2");
                update.m_connectionId.m_flag = 1;
            }
            return RaiseSilmAgEvent(d, update);
        });
        EXPECT_EQ(sessionState(), valid ? SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete : SilmTagActive);
        EXPECT_EQ(seenRaised(EvSilmAgRestartWithExtCircuit), valid);
        EXPECT_EQ(answerCodes(), valid ? std::vector<int32_t>{} : std::vector<int32_t>{7});
        if (valid) {
            EXPECT_STREQ(readAgent([](SilmAgentSvcContext& a) { return a.area().m_agentConnectionId; }).m_id,
                         "agent-port-2");
        }
        endScenario();
    }

    waitingForTermination(false);
    putSession(SilmAConnected, SilmWaitCircuitUpdate, 0);
    raiseForLeg(EvSilmAgCallEnd);
    EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaOrBridgeResp);
    EXPECT_EQ(answerCodes(), std::vector<int32_t>{7});
}
}  // namespace
