// A continuous supervisor's monitoring of an untagged agent call, driven by
// the request messages and the answers of the shell, the supervisor and
// the bridge service as the session's events, on a leg of the in-process
// engine: from SilmWaitForRequest through the circuit, the supervisor's
// circuit information and the bridge to monitoring, and back at the end of
// the call; a refused end of the bridge is asked again once, then the
// session's bridges are released and the supervisors told; a failed start
// leaves neither interception nor a waiting supervisor behind.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SilmTraceFile.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "UceParameterManagement.h"
#include "silmagSessionRoadFixture.h"

namespace
{
TEST_F(SilmAgSessionRoadTest, FirstContinuousRequestUntaggedToMonitoringAndBackAtCallEnd)
{
    agentCallWithSupervisor();
    monitor();

    raiseForLeg(EvSilmAgCallEnd);
    EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaOrBridgeResp);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop},
                                                                {EvUCEBridgeReq, BRIDGE_REQ_RELEASE}}));
    shellAnswers(kShellStop, 0);
    EXPECT_EQ(sessionState(), SilmTerminatingWaitDeleteBridgeResp);
    bridgeAnswers(5, 0);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getfsmType(); }), 1);
    EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return a.IsSideMonitored(0); }));
    onCall([](UceDistributor*) { EXPECT_FALSE(UceRWcontext->checkStatusIndication2(SILM_AG_CALL_MONITORED_BIT)); });
}

// The circuit's and the supervisor's answers may come in either order.
TEST_F(SilmAgSessionRoadTest, CircuitInformationBeforeTheShellsAnswer)
{
    agentCallWithSupervisor();
    startRequest();
    ownMessages();
    requests();
    supervisorCircuit();
    EXPECT_EQ(sessionState(), SilmStartMonWaitMediaDone);
    callHasConferenceCircuit();
    shellAnswers(kShellStart, 0);
    EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}));
}

// A bridge that refuses to go is asked once more; refused again, the
// session's bridges are released at once and the supervisors told.
TEST_F(SilmAgSessionRoadTest, RefusedBridgeEndIsRetriedOnceThenReleasedAndReported)
{
    agentCallWithSupervisor();
    monitor();
    raiseForLeg(EvSilmAgCallEnd);
    shellAnswers(kShellStop, 0);
    ownMessages();
    requests();

    bridgeAnswers(5, 3);
    EXPECT_EQ(sessionState(), SilmTerminatingWaitDeleteBridgeResp);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE}}));
    EXPECT_TRUE(ownMessages().empty());

    bridgeAnswers(5, 3);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_ERROR}));
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
}

// Every refused end of the bridge is traced as a failed deletion; the
// bridge service's "no such bridge" ends the wait at once, any other
// refusal is asked again.
TEST_F(SilmAgSessionRoadTest, RefusedBridgeEndIsTracedAsAFailedDeletion)
{
    struct sCase
    {
        int32_t result;
        int expectedState;
        bool askedAgain;
    };
    const sCase cases[] = {
        {BRIDGE_ERR_NO_SUCH_BRIDGE, SilmWaitForRequest, false},
        {BRIDGE_ERR_NOT_OWNER, SilmTerminatingWaitDeleteBridgeResp, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.result);
        agentCallWithSupervisor();
        monitor();
        raiseForLeg(EvSilmAgCallEnd);
        shellAnswers(kShellStop, 0);
        ownMessages();
        requests();

        const std::string lines = tracedWhile([&] { bridgeAnswers(5, c.result); });
        EXPECT_NE(lines.find("FAILED deleting the conference bridge"), std::string::npos) << lines;
        EXPECT_EQ(sessionState(), c.expectedState);
        EXPECT_EQ(requests().size(), c.askedAgain ? 1u : 0u);
        EXPECT_TRUE(ownMessages().empty());
        endScenario();
    }
}

// The shell made the circuit but the bridge cannot be asked for (the call
// has no conference circuit to bridge): the supervisor gets an error, the
// interception is stopped again and nobody is left waiting for an answer.
TEST_F(SilmAgSessionRoadTest, FailedStartLeavesNoInterceptionNorWaitingSupervisor)
{
    agentCallWithSupervisor();
    startRequest();
    supervisorCircuit();
    ownMessages();
    requests();
    shellAnswers(kShellStart, 0);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_ERROR}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));
    EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.getPendingResponseDest().isNull(); }));
    EXPECT_EQ(legGlobal(), SilmAConnected);
}

// The bound store, but its conference creation answers what the test says.
class cOddStore : public cSilmStoreAccess
{
public:
    explicit cOddStore(cSilmStoreAccess& real) : m_real(real) {}
    int readContList(const std::string& key, std::vector<cSilmSubscriberEntry>& out) override
    {
        return m_real.readContList(key, out);
    }
    int readConference(uint32_t id, std::vector<cSilmSubscriberEntry>& out) override
    {
        return m_real.readConference(id, out);
    }
    bool conferenceExists(uint32_t id) override { return m_real.conferenceExists(id); }
    int createConference(uint32_t, const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&,
                         int32_t) override
    {
        return m_createResult;
    }
    int addParticipant(uint32_t id, const cSilmSubscriberEntry& p, int32_t ev, int32_t& h, int32_t ms) override
    {
        return m_real.addParticipant(id, p, ev, h, ms);
    }
    int deleteParticipant(uint32_t id, const cSilmSubscriberEntry& p, int32_t ev, int32_t& h, int32_t ms) override
    {
        return m_real.deleteParticipant(id, p, ev, h, ms);
    }
    int addContSupervisor(const std::string& k, const cSilmSubscriberEntry& p, int32_t ev, int32_t& h,
                          int32_t ms) override
    {
        return m_real.addContSupervisor(k, p, ev, h, ms);
    }
    int removeContSupervisor(const std::string& k, const cSilmSubscriberEntry& p, int32_t ev, int32_t& h,
                             int32_t ms) override
    {
        return m_real.removeContSupervisor(k, p, ev, h, ms);
    }
    int setContFlag(const std::string& k, const sCommonContextId& c, bool w, bool on) override
    {
        return m_real.setContFlag(k, c, w, on);
    }
    int findParticipant(cSilmSubscriberEntry& p) override { return m_real.findParticipant(p); }
    int modifyParticipant(const cSilmSubscriberEntry& p) override { return m_real.modifyParticipant(p); }
    int continueTransaction(int32_t& h, bool r, const void* d, bool c, int32_t a, int32_t b) override
    {
        m_updateTimes.emplace_back(a, b);
        if (m_continueResult >= 0) return m_continueResult;
        return m_real.continueTransaction(h, r, d, c, a, b);
    }
    int m_createResult = SILM_SSAL_DONE;
    int m_continueResult = -1;  // -1: the real store's
    std::vector<std::pair<int32_t, int32_t>> m_updateTimes;  // of each continuation: own, partner node's
    cSilmStoreAccess& real() { return m_real; }

private:
    cSilmStoreAccess& m_real;
};

// An on-demand supervisor's first request: the entry is made, the answer goes
// out without a circuit while the shell intercepts; with the shell's circuit
// the supervisor is resumed and the session monitors.
TEST_F(SilmAgSessionRoadTest, FirstOnDemandRequestUntaggedToMonitoring)
{
    agentCallWithSupervisor();
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_ON_DEMAND);
    sUceMWCInfo info = fromSupervisor(request);
    const int32_t model = CSILM_OD_model_id;
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    EXPECT_EQ(sessionState(), SilmStartMonWaitMediaDone);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));
    const uint32_t confId = readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); });
    EXPECT_NE(confId, 0u);

    shellAnswers(kShellStart, 0);
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    // The continuous supervisor of the store is told the call's security, the
    // on-demand one resumed with the circuit.
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_NOTIFICATION, UCE_MWCI_SILM_RESUME}));
    EXPECT_EQ(legGlobal(), SilmAConnected);
    EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.IsSideMonitored(0); }));
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        int32_t handle = -1;
        cSilmSubscriberEntry self;
        self.populate("2002", false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, UceCurrCtxname, My_alias_with_backup);
        self.m_confId = confId;
        SilmStoreAccess().deleteParticipant(confId, self, 112, handle, 1000);
    });
}

// The pick-up completed on a call that on-demand supervisors alone monitor
// and that has no conference circuit: the leg's check of supervisors makes
// the monitoring session ask for a new interception with the pick-up's flag
// (64), not resume the supervisors.
TEST_F(SilmAgSessionRoadTest, APickupWhileOnDemandMonitoringWithoutCircuitInterceptsAgain)
{
    agentCallWithSupervisor();
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_ON_DEMAND);
    sUceMWCInfo info = fromSupervisor(request);
    const int32_t model = CSILM_OD_model_id;
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    shellAnswers(kShellStart, 0);
    ASSERT_EQ(sessionState(), SilmMonitoringActive);
    const uint32_t confId = readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); });
    // The on-demand supervisor in the call's conference entry, as its own
    // call puts itself there; no continuous supervisor waits any more.
    cSilmSubscriberEntry supervisor;
    supervisor.populate("2004", false, false, cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, m_supervisorCall, "uce1");
    supervisor.m_confId = confId;
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        int32_t handle = -1;
        ASSERT_EQ(SilmStoreAccess().addParticipant(confId, supervisor, 112, handle, 1000), SILM_SSAL_DONE);
    });
    onCallOf(m_supervisorCall, [](UceDistributor*) {
        SilmAgentBSvcContext running(true);
        int32_t handle = 0;
        SilmSsalInterface::removeContSupervisor("2004", "2002", handle);
    });
    ownMessages();
    requests();
    putSession(SilmAWaitPickupCompl, SilmMonitoringActive, 1);

    const std::string lines = tracedWhile([&] { cstaForLeg(leg::kCstaPickupComplete, 0, 0); });
    EXPECT_EQ(legGlobal(), SilmAInProgress) << lines;
    EXPECT_EQ(sessionState(), SilmCheckMonWaitMediaDone);
    ASSERT_EQ(s_half.requests.size(), 1u);
    EXPECT_EQ(s_half.requests[0].m_event, EvUCEConfShellReq);
    EXPECT_EQ(s_half.requests[0].m_kind, kShellStart);
    EXPECT_EQ(s_half.requests[0].m_third, 64);
    EXPECT_EQ(ownMessages(), std::vector<int32_t>{}) << "no supervisor resumed";
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        int32_t handle = -1;
        SilmStoreAccess().deleteParticipant(confId, supervisor, 112, handle, 1000);
        cSilmSubscriberEntry self;
        self.populate("2002", false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, UceCurrCtxname, My_alias_with_backup);
        self.m_confId = confId;
        SilmStoreAccess().deleteParticipant(confId, self, 112, handle, 1000);
    });
}

// A store answer the agent side does not know is answered as a failure, not
// left without an answer; nothing of the request stays.
TEST_F(SilmAgSessionRoadTest, UnknownStoreResultAnsweredAsFailure)
{
    agentCallWithSupervisor();
    cOddStore odd(SilmStoreAccess());
    odd.m_createResult = 7;
    SilmSetStoreAccess(&odd);
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_ON_DEMAND);
    const sUceMWCInfo info = fromSupervisor(request);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    SilmSetStoreAccess(&odd.real());
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
    EXPECT_EQ(legGlobal(), SilmAConnected);
    EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.getPendingResponseDest().isNull(); }));
    EXPECT_TRUE(requests().empty());
}

// The translation data of the agent's number 2002 (an endpoint with one
// contact) while the test runs; none after.
class cAgentTranslation
{
public:
    cAgentTranslation()
    {
        const std::string dir = vyttest::makeTempDirForProcess("silmag_session_xla");
        XLA::xlaSetDbPath(dir + "/translation.db");
        std::ofstream(dir + "/seed.txt") << "endpoint 102 8\nalias 2002 102\ncontact 7 102 10.0.0.1 5060\n";
        std::string error;
        EXPECT_EQ(XLA::xlaSeedFile(dir + "/seed.txt", error), 0) << error;
    }
    ~cAgentTranslation() { XLA::xlaSetDbPath(""); }
    cAgentTranslation(const cAgentTranslation&) = delete;
    cAgentTranslation& operator=(const cAgentTranslation&) = delete;
};

// The session's work on a waiting call started by the leg's own handlers,
// with the payloads they build: the tagged leg's answer asks the shell for
// the tag without media (flag word 1 | 32); the end of a transfer of a
// hand-over call on the untagged leg has the session check the waiting
// supervisor, who is asked for its circuit while the shell is asked for the
// call's media with flag 1 alone. A completed call pick-up has the tag or
// the check ask for the pick-up's intercept (flag 64, not 32).
TEST_F(SilmAgSessionRoadTest, TheLegsHandlersStartTheWaitingSessionsWork)
{
    struct sCase
    {
        const char* name;
        int legState;
        uint8_t fsmType;
        uint64_t ind3;
        int event;
        int32_t mwciType;  // 0: no multi-way call information
        int session;
        int32_t flags;
        std::vector<int32_t> told;
        int32_t cstaType = 0;  // 0: no CSTA information
    };
    const sCase cases[] = {
        {"tagged answer", SilmAWaitAnswer, 0, 0, EvUCEAnswer, 0, SilmStartTagWaitMediaDone, 33, {}},
        {"hand-over transfer completed", SilmATransferInProgress, 1, leg::kInd3CstaHandover, EvUCEMWCInfoA,
         UCE_MWCI_CT_COMPLETE_PRIMARY, SilmCheckMonWaitMediaDone, 1, {UCE_MWCI_SILM_INFO_REQ}},
        {"tagged pick-up completed", SilmAWaitPickupCompl, 0, 0, EvUCECstaInfo, 0, SilmStartTagWaitMediaDone, 64, {},
         leg::kCstaPickupComplete},
        {"untagged pick-up completed", SilmAWaitPickupCompl, 1, 0, EvUCECstaInfo, 0, SilmCheckMonWaitMediaDone, 64,
         {UCE_MWCI_SILM_INFO_REQ}, leg::kCstaPickupComplete},
    };
    // The agent's number as the translation data knows it: its endpoint and
    // one registered contact (the session reads them for the check).
    const cAgentTranslation translation;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        putSession(c.legState, SilmWaitForRequest, c.fsmType);
        ownMessages();
        requests();
        onCall([&](UceDistributor* d) {
            UceRWcontext->setStatusIndication3(c.ind3);
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(static_cast<eUceEventID>(c.event));
            ev->set_owner_model_id(m_leg);
            if (c.mwciType != 0) {
                sUceMWCInfo info{};
                info.m_multiWayCallInfoType = c.mwciType;
                info.m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
                info.m_mwciSpeData.m_ctComplete.callStatus = 0;
                std::memcpy(ev->get_data(), &info, std::min<size_t>(sizeof info, UCE_EVENT_DATA_SIZE));
            }
            if (c.cstaType != 0) {
                const int32_t csta[3] = {c.cstaType, 0, 0};  // type, side, action
                std::memcpy(ev->get_data(), csta, sizeof csta);
            }
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
        EXPECT_EQ(legGlobal(), SilmAInProgress);
        EXPECT_EQ(sessionState(), c.session);
        ASSERT_EQ(s_half.requests.size(), 1u);
        EXPECT_EQ(s_half.requests[0].m_event, EvUCEConfShellReq);
        EXPECT_EQ(s_half.requests[0].m_kind, kShellStart);
        EXPECT_EQ(s_half.requests[0].m_third, c.flags);
        std::vector<int32_t> told = ownMessages();
        told.erase(std::remove(told.begin(), told.end(), UCE_MWCI_SILM_NOTIFICATION), told.end());
        EXPECT_EQ(told, c.told);
        onCall([](UceDistributor*) { UceRWcontext->setStatusIndication3(0); });
        endScenario();
    }
}

// A store setting changed while the test runs, its value put back after.
class cSettingChanged
{
public:
    cSettingChanged(const char* key, int32_t value)
    {
        EXPECT_TRUE(UceParameterManagement->isParameterStringExisting(key, m_index)) << key;
        EXPECT_TRUE(UceParameterManagement->getParameterIntegerValue(key, m_old)) << key;
        UceParameterManagement->setParameterIntegerValue(m_index, value);
    }
    ~cSettingChanged() { UceParameterManagement->setParameterIntegerValue(m_index, m_old); }
    cSettingChanged(const cSettingChanged&) = delete;
    cSettingChanged& operator=(const cSettingChanged&) = delete;

private:
    uint32_t m_index = 0;
    int32_t m_old = 0;
};

// The conference entry of a first on-demand supervisor, its creation delayed
// by the store: the store's answer and its time-out continue it with the
// update times 1000 and 1200 ms, also where the store's update-timer
// settings say otherwise; a delay again keeps the session waiting.
TEST_F(SilmAgSessionRoadTest, OnDemandEntryIsContinuedWithTheFixedUpdateTimes)
{
    const cSettingChanged own("Quv/Main/SsalUpdateTimer", 400);
    const cSettingChanged partner("Quv/Main/SsalUpdateTimerPartnerNode", 600);
    for (int event : {EvSilmAgSsalResponse, EvSilmAgSsalTimeout}) {
        SCOPED_TRACE(event);
        agentCallWithSupervisor();
        cOddStore odd(SilmStoreAccess());
        odd.m_createResult = SILM_SSAL_DELAYED;
        odd.m_continueResult = SILM_SSAL_DELAYED;
        SilmSetStoreAccess(&odd);
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_ON_DEMAND);
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        EXPECT_EQ(sessionState(), SilmNoTagWaitSsalCreateResponse);
        raiseForLeg(event);
        SilmSetStoreAccess(&odd.real());
        EXPECT_EQ(sessionState(), SilmNoTagWaitSsalCreateResponse);
        EXPECT_EQ(odd.m_updateTimes, (std::vector<std::pair<int32_t, int32_t>>{{1000, 1200}}));
        endScenario();
    }
}

// The store entry of an on-demand supervisor made while a bridge is up, and
// the supervisor's answer cannot go out: the store's answer fails as a
// start-monitoring answer (the CTI side then told that monitoring ended),
// its time-out as an answer not built.
TEST_F(SilmAgSessionRoadTest, StoreEntryMadeWithABridgeButTheAnswerNotSent)
{
    const struct
    {
        int event;
        const char* logged;
    } cases[] = {
        {EvSilmAgSsalResponse, "SilmException(18)-FAILED sending StartMonitorResp message"},
        {EvSilmAgSsalTimeout, "SilmException(0)-FAILED building the BeginConfResp!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        agentCallWithSupervisor();
        putSession(SilmAInProgress, SilmNoTagWaitSsalCreateResponse);
        // The bridge up, but the call without the conference circuit the answer names.
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setbridgeId(7); });
        cOddStore odd(SilmStoreAccess());
        odd.m_continueResult = SILM_SSAL_DONE;
        SilmSetStoreAccess(&odd);
        const std::string lines = tracedWhile([&] { raiseForLeg(c.event); });
        SilmSetStoreAccess(&odd.real());
        EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        EXPECT_NE(sessionState(), SilmMonitoringActive);
        endScenario();
    }
}

// A whisper while monitoring: bridged for whisper at once. On a call whose
// media is on a lawful-interception circuit the request waits: nothing is
// answered, the interception service is asked to terminate and has 1 s for
// it. Terminated, the monitoring restarts on the session's own circuit and
// the waiting whisper is then bridged; no answer in time (the call keeps the
// interception's circuit) refuses the whisper.
TEST_F(SilmAgSessionRoadTest, WhisperBridgedAtOnceOrOnTheOwnCircuitAfterTheInterceptionEnds)
{
    enum eCase
    {
        kPlain,
        kInterceptionEnds,
        kInterceptionSilent
    };
    for (eCase c : {kPlain, kInterceptionEnds, kInterceptionSilent}) {
        SCOPED_TRACE(c);
        m_reader.agents["2002"].m_whisperAllowed = true;
        agentCallWithSupervisor();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.set(SILM_AG_F1_AGENT_SUPPORTS_WHISPER); });
        monitor();
        const int32_t ownCircuitType = m_ms.m_circuitType;
        if (c != kPlain) m_ms.m_circuitType = cSvcMsContext::kCircuitSurveillance;
        std::vector<int32_t> terminateSides;
        s_half.onMwci = [&](UceEvent* event, UceDistributor*) {
            const auto* info = reinterpret_cast<const sUceMWCInfo*>(static_cast<UceCallEvent*>(event)->get_data());
            if (info->m_multiWayCallInfoType != UCE_MWCI_CALEA_TERMINATE_REQ) return;
            cMwcInfoCaleaTerminateRequest request(info, SILM_MWCI_DATA_SIZE);
            EXPECT_EQ(request.getSurveillanceType(), 1);
            terminateSides.push_back(static_cast<UceCallEvent*>(event)->get_event_id());
        };
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_WHISPER);
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        s_half.onMwci = nullptr;
        if (c == kPlain) {
            EXPECT_EQ(answerCodes(), std::vector<int32_t>{CSILM_SUCCESS});
            EXPECT_EQ(sessionState(), SilmNoTagInMonWaitModifyBridgeActiveResp);
            EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
            EXPECT_TRUE(terminateSides.empty());
            endScenario();
            continue;
        }
        EXPECT_TRUE(answerCodes().empty());
        EXPECT_EQ(sessionState(), SilmNoTagRestartWaitSvcTerminateResp);
        EXPECT_EQ(terminateSides, std::vector<int>{EvUCEMWCInfoA});  // to the agent's side A
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(postponed(), std::vector<int>{EvSilmAgStartMonitor});
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.area().m_svcTerminateReqModelId; }), 74);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.area().m_pendingRspMonitType; }),
                  SILM_MONITOR_WHISPER);
        EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); }));

        if (c == kInterceptionSilent) {
            EXPECT_TRUE(s_engine->advanceClock(999));
            EXPECT_EQ(sessionState(), SilmNoTagRestartWaitSvcTerminateResp);
            EXPECT_TRUE(s_engine->advanceClock(1));
            for (int message = 0; message < 16 && sessionState() == SilmNoTagRestartWaitSvcTerminateResp; ++message)
                if (!s_engine->receiveOne(30000)) break;
            EXPECT_EQ(sessionState(), SilmMonitoringActive);
            EXPECT_EQ(answerCodes(), std::vector<int32_t>{7});
            EXPECT_TRUE(postponed().empty());
            EXPECT_TRUE(requests().empty());
            endScenario();
            continue;
        }
        // The interception service ends and takes its circuit with it.
        m_ms.m_circuitType = ownCircuitType;
        raiseForLeg([](UceDistributor* d) {
            sSvcTerminateRespData answer{};
            answer.m_terminated = true;
            answer.m_model = 74;
            return RaiseSilmAgEvent(d, answer);
        });
        EXPECT_EQ(sessionState(), SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp);
        EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); }));
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE},
                                                                    {EvUCEConfShellReq, kShellStart}}));
        shellAnswers(kShellStart, 0);
        bridgeAnswers(5, 0);
        ASSERT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        EXPECT_TRUE(answerCodes().empty());
        requests();
        bridgeAnswers(1, 0, 8);
        // Monitoring again on the own circuit: the waiting whisper is taken.
        EXPECT_EQ(answerCodes(), std::vector<int32_t>{CSILM_SUCCESS});
        EXPECT_EQ(sessionState(), SilmNoTagInMonWaitModifyBridgeActiveResp);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
        EXPECT_TRUE(postponed().empty());
        endScenario();
    }
}

// The interception service's own answer to the terminate request, as that
// service raises it towards the requesting leg (the result word at 1008 of
// the information, 0 terminated), carried by the leg to the waiting session:
// terminated, the whisper goes on on the own circuit; refused, the waiting
// whisper is answered 7 and the requests queued behind it dropped.
TEST_F(SilmAgSessionRoadTest, InterceptionServicesAnswerEndsTheTerminationWait)
{
    for (int32_t result : {0, 5}) {
        SCOPED_TRACE(result);
        m_reader.agents["2002"].m_whisperAllowed = true;
        agentCallWithSupervisor();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.set(SILM_AG_F1_AGENT_SUPPORTS_WHISPER); });
        monitor();
        const int32_t ownCircuitType = m_ms.m_circuitType;
        m_ms.m_circuitType = cSvcMsContext::kCircuitSurveillance;
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_WHISPER);
        const sUceMWCInfo whisper = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, whisper); });
        ASSERT_EQ(sessionState(), SilmNoTagRestartWaitSvcTerminateResp);
        EXPECT_EQ(legGlobal(), SilmAInProgress);
        requests();
        if (result == 0) m_ms.m_circuitType = ownCircuitType;  // the circuit ends with the service

        sUceMWCInfo answer{};
        answer.m_multiWayCallInfoType = UCE_MWCI_CALEA_TERMINATE_RESP;
        std::memcpy(reinterpret_cast<uint8_t*>(&answer) + 1008, &result, sizeof result);
        raiseForLeg([&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEMWCInfoA);
            ev->set_owner_model_id(CSILMA_model_id);
            ev->write_data(0, &answer, sizeof answer);
            return ev.raise_event_on_distr(d);
        });
        EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); }));
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.area().m_svcTerminateReqModelId; }), 0);
        if (result == 0) {
            EXPECT_EQ(sessionState(), SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp);
            EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE},
                                                                        {EvUCEConfShellReq, kShellStart}}));
            EXPECT_TRUE(answerCodes().empty());
        } else {
            EXPECT_EQ(sessionState(), SilmMonitoringActive);
            EXPECT_EQ(answerCodes(), std::vector<int32_t>{7});
            EXPECT_TRUE(postponed().empty());
            EXPECT_TRUE(requests().empty());
        }
        endScenario();
    }
}

// The agent holds the call: the session suspends (the bridge inactive) and
// resumes on retrieve (the bridge active again), the supervisors told each time.
TEST_F(SilmAgSessionRoadTest, SuspendAndResumeAroundHold)
{
    agentCallWithSupervisor();
    monitor();
    raiseForLeg([](UceDistributor* d) {
        sSuspendData suspend;
        suspend.init();
        suspend.m_cause = SILM_SUSPEND_CALL;
        return RaiseSilmAgEvent(d, suspend);
    });
    EXPECT_EQ(sessionState(), SilmInMonWaitModifyBridgeInactiveResp);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
    bridgeAnswers(2, 0);
    EXPECT_EQ(sessionState(), SilmMonitoringSuspended);

    raiseForLeg([](UceDistributor* d) {
        sResumeData resume;
        resume.init();
        return RaiseSilmAgEvent(d, resume);
    });
    EXPECT_EQ(sessionState(), SilmNoTagInMonWaitModifyBridgeActiveResp);
    const std::vector<int32_t> told = ownMessages();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), UCE_MWCI_SILM_RESUME);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
    bridgeAnswers(2, 0);
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    EXPECT_EQ(legGlobal(), SilmAConnected);
}

// Monitoring suspended with a bridge up: the bridge is made inactive and
// the session waits for that in its family's state; the tagged family says
// which bridge it modifies.
TEST_F(SilmAgSessionRoadTest, SuspendedMonitoringMakesTheBridgeInactive)
{
    const struct
    {
        int monitoring;
        uint8_t fsmType;
        int waitModify;
        bool tracesTheBridge;
    } cases[] = {
        {SilmMonitoringActive, 1, SilmInMonWaitModifyBridgeInactiveResp, false},
        {SilmTagMonitoringActive, 0, SilmTagInMonWaitModifyBridgeInactiveResp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitoring);
        agentCallWithSupervisor();
        putSession(SilmAConnected, c.monitoring, c.fsmType);
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.setbridgeId(7); });
        const std::string lines = tracedWhile([&] {
            raiseForLeg([](UceDistributor* d) {
                sSuspendData suspend;
                suspend.init();
                suspend.m_cause = SILM_SUSPEND_HOLD;
                return RaiseSilmAgEvent(d, suspend);
            });
        });
        EXPECT_EQ(sessionState(), c.waitModify);
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
        EXPECT_EQ(lines.find("Modifying bridge 7 to inactive") != std::string::npos, c.tracesTheBridge) << lines;
        endScenario();
    }
}

// The continuous supervisor leaves: its bridge is deleted and, with no
// on-demand supervisor left, the interception stopped; the session waits
// for a request again.
TEST_F(SilmAgSessionRoadTest, LastSupervisorStopsMonitoring)
{
    agentCallWithSupervisor();
    monitor();
    cSilmNotificationEv stop;
    stop.setType(SILM_NOTIF_MONITORING_END);
    stop.setMonitorType(SILM_MONITOR_CONTINUOUS);
    const sUceMWCInfo info = fromSupervisor(stop);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStopMonitor, info); });
    EXPECT_EQ(sessionState(), SilmInMonWaitConfBridgeDeleteResponse);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_DELETE}}));
    bridgeAnswers(3, 0);
    EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaDone);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));
    shellAnswers(kShellStop, 0);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), -1);
    EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return a.IsSideMonitored(0); }));
}

// The call engine's pool of call events held empty while the session
// handles its next event: every request to the bridge service and the shell
// is then refused.
class cNoCallEvents
{
public:
    void take()
    {
        while (UceCallEvent* e = GlobalPool.getfreeElement()) m_held.push_back(e);
    }
    ~cNoCallEvents()
    {
        for (UceCallEvent* e : m_held) GlobalPool.reclaimElement(e);
    }

private:
    std::vector<UceCallEvent*> m_held;
};

// A failed bridge change on an untagged call without on-demand supervisors
// tears the monitoring down: the bridge released and the interception
// stopped, the session waiting for both answers; when neither request can
// be sent the session ends at once, the refused release reported and the
// bridge id kept.
TEST_F(SilmAgSessionRoadTest, FailedBridgeChangeTearsTheMonitoringDown)
{
    struct sCase
    {
        const char* name;
        bool requestsRefused;
        int after;
        bool releaseFailureTraced;
    } const cases[] = {
        {"requests sent", false, SilmTerminatingWaitStopMediaOrBridgeResp, false},
        {"requests refused", true, SilmWaitForRequest, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        monitor();
        putSession(SilmAConnected, SilmNoTagInMonWaitModifyBridgeActiveResp, 0);
        ownMessages();
        requests();
        cSilmTraceFile trace("silmag_teardown");
        {
            cNoCallEvents pool;
            s_half.beforeLocal = [&pool, &c] {
                globaldetailedTraceFlag = 1;  // the call's trace: the session's lines written
                if (c.requestsRefused) pool.take();
            };
            bridgeAnswers(2, 1);  // the modification failed
            s_half.beforeLocal = nullptr;
        }
        EXPECT_EQ(sessionState(), c.after);
        const std::string text = trace.since();
        EXPECT_NE(text.find("Tearing down the circuit."), std::string::npos);
        EXPECT_EQ(text.find("Failed sending ReleaseBridge request.") != std::string::npos, c.releaseFailureTraced);
        // The continuous supervisor is told of the bridge's failure.
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_ERROR}));
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), 7);
        if (!c.requestsRefused) {
            EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_RELEASE},
                                                                        {EvUCEConfShellReq, kShellStop}}));
        } else {
            EXPECT_TRUE(requests().empty());
        }
        endScenario();
    }
}

// The bridge service refuses to create the bridge of a first continuous
// supervisor on an untagged call: a refusal the agent's whisper settings
// caused (code 5) is asked again without whisper, the supervisor not told;
// any other ends the request with an error to the continuous supervisors
// and the interception stopped.
TEST_F(SilmAgSessionRoadTest, RefusedBridgeCreationAskedAgainWithoutWhisperOrEnded)
{
    struct sCase
    {
        const char* name;
        bool whisper;  // the agent supports whisper: the bridge is asked with it
        int32_t result;
        int after;
        bool supervisorTold;
        std::vector<std::pair<int, int32_t>> asked;
    } const cases[] = {
        {"whisper settings", true, 5, SilmNoTagWaitConfBridgeCreateResponse, false,
         {{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}},
        // Without whisper a 5 (the call has all its bridges) is not asked
        // again: the same request would be refused for ever.
        {"5 without whisper", false, 5, SilmTerminatingWaitStopMediaDone, true, {{EvUCEConfShellReq, kShellStop}}},
        {"other refusal", true, 3, SilmTerminatingWaitStopMediaDone, true, {{EvUCEConfShellReq, kShellStop}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        withLeg([&c](SilmAgentSvcContext& agent, UceDistributor*) {
            if (c.whisper)
                agent.set(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
            else
                agent.reset(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
        });
        startRequest();
        callHasConferenceCircuit();
        shellAnswers(kShellStart, 0);
        supervisorCircuit();
        ASSERT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        ownMessages();
        requests();
        bridgeAnswers(1, c.result);
        EXPECT_EQ(sessionState(), c.after);
        EXPECT_EQ(requests(), c.asked);
        const std::vector<int32_t> told = ownMessages();
        EXPECT_EQ(std::count(told.begin(), told.end(), UCE_MWCI_SILM_ERROR), c.supervisorTold ? 1 : 0);
        // Asked again without whisper: the agent's whisper support is cleared.
        if (c.result == 5 && c.whisper) {
            EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return a.isSet(SILM_AG_F1_AGENT_SUPPORTS_WHISPER); }));
        }
        endScenario();
    }
}

// A transfer the tagged connected leg cannot tell the session of (its
// suspend cannot be raised: here no agent context is current) is logged
// with the event's name; the leg stays.
TEST_F(SilmAgSessionRoadTest, TransferSuspendThatCannotBeRaisedIsLogged)
{
    startCall(CSILMA_model_id);
    int next = 0;
    s_half.onMwci = [&](UceEvent* ev, UceDistributor* d) {
        SilmAgentSvcContext* kept = m_gpSilmAgentSvcContext;
        m_gpSilmAgentSvcContext = nullptr;
        globaldetailedTraceFlag = 1;  // the call's trace: the handler's lines written
        next = SilmAActiveConnected_MWCInfo(ev, d);
        m_gpSilmAgentSvcContext = kept;
    };
    cSilmTraceFile trace("silmag_transfer_suspend");
    onCall([](UceDistributor* d) {
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_ALLOWED;
        EXPECT_EQ(SilmSendMWCIEvent(0, *info, d, false), SILM_RC_SUCCESS);
    });
    s_half.onMwci = nullptr;
    EXPECT_EQ(next, -1);
    EXPECT_NE(trace.since().find("Unable to raise EvSilmAgSuspend event"), std::string::npos);
}

// The call's services context lost (the call moved to the partner): the
// leg ends through its failover, the session's bridges are released and
// the supervisors told. The supervisors are found under the agent's number
// that the call context keeps from the start of monitoring, also when the
// side's selected number is another by then.
TEST_F(SilmAgSessionRoadTest, FailoverTellsTheSupervisors)
{
    for (const char* selectedAtFailover : {"2002", "2099"}) {
        SCOPED_TRACE(selectedAtFailover);
        agentCallWithSupervisor();
        monitor();
        const std::string lines = tracedWhile([&] { onCall([&](UceDistributor* d) {
            UceRWcontext->setSelectedDn(selectedAtFailover, 0);
            cServicesContext* kept = nullptr;
            UceRWcontext->getServicesContext(kept);
            UceRWcontext->setServicesContext(nullptr);
            UceAbstractModel* leg = nullptr;
            ASSERT_EQ(host().get_service_instance(CSILMA_model_id, leg), 0);
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEReleaseA);
            ev->set_owner_model_id(1);
            static_cast<UceSvcModel*>(leg)->process(ev.get(), d);
            UceRWcontext->setServicesContext(kept);
        }); });
        EXPECT_EQ(sessionState(), -1);
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_ERROR}));
        // The failover handler writes its own name and nothing of its own besides.
        EXPECT_NE(lines.find("SilmAgFailover_EvFailover"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("bridges of model"), std::string::npos) << lines;
        endScenario();
    }
}

// A tagged call (its own intercept circuit running): the first continuous
// supervisor is answered with the circuit at once and bridged, with its
// circuit from the request or asked for.
TEST_F(SilmAgSessionRoadTest, FirstContinuousRequestTaggedIsBridgedToTheTagCircuit)
{
    for (bool requestHasCircuit : {true, false}) {
        SCOPED_TRACE(requestHasCircuit);
        agentCallWithSupervisor();
        putSession(SilmAConnected, SilmTagActive, 0);
        callHasConferenceCircuit();
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.set(SILM_AG_F1_REGISTERED_TO_CSH); });
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_CONTINUOUS);
        if (requestHasCircuit) {
            request.setHasCircuit(true);
            sMediaSrvrCircuit circuit{};
            std::strcpy(circuit.m_circuitId, "sup-2004");
            request.setCircuitInfo(circuit);
            request.setGwIndex(2);
        }
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        if (requestHasCircuit) {
            EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
        } else {
            EXPECT_EQ(sessionState(), SilmTagWaitCircuitInfoResp);
            EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP, UCE_MWCI_SILM_INFO_REQ}));
            supervisorCircuit();
        }
        EXPECT_EQ(sessionState(), SilmTagWaitConfBridgeCreateResponse);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}));
        bridgeAnswers(1, 0);
        EXPECT_EQ(sessionState(), SilmTagMonitoringActive);
        EXPECT_EQ(ownMessages().back(), UCE_MWCI_SILM_RESUME);
        EXPECT_EQ(legGlobal(), SilmAConnected);

        raiseForLeg(EvSilmAgCallEnd);
        EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaOrBridgeResp);
        bridgeAnswers(5, 0);
        EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaDone);
        shellAnswers(kShellStop, 0);
        EXPECT_EQ(sessionState(), SilmWaitForRequest);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getfsmType(); }), 1);
        endScenario();
    }
}

// A supervisor that never gives its circuit: asked four times in all (the
// first request and three on the timer), then the request fails (the
// interception dropped, nobody left to listen).
TEST_F(SilmAgSessionRoadTest, SilentSupervisorAskedFourTimesThenTheRequestFails)
{
    agentCallWithSupervisor();
    startRequest();
    callHasConferenceCircuit();
    shellAnswers(kShellStart, 0);
    ASSERT_EQ(sessionState(), SilmNoTagWaitCircuitInfoResp);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP, UCE_MWCI_SILM_INFO_REQ}));
    requests();
    for (int resend = 1; resend <= 3; ++resend) {
        SCOPED_TRACE(resend);
        raiseForLeg(EvSilmAgMsgTimeout);
        EXPECT_EQ(sessionState(), SilmNoTagWaitCircuitInfoResp);
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_INFO_REQ}));
    }
    raiseForLeg(EvSilmAgMsgTimeout);
    EXPECT_TRUE(ownMessages().empty());
    EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaDone);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));
    shellAnswers(kShellStop, 0);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(legGlobal(), SilmAConnected);
}

// Monitoring tones of an agent whose data ask for them: the first one 300 ms
// after the first supervisor, then one at the agent's interval, each time
// re-armed; none once monitoring ends.
TEST_F(SilmAgSessionRoadTest, TonesAfterTheFirstSupervisorThenAtTheInterval)
{
    m_reader.agents["2002"].m_toneMonitoringActive = true;
    m_reader.agents["2002"].m_toneInterval = 15;
    agentCallWithSupervisor();
    monitor();
    // The agent's own party hears them: the play request to its port (36).
    const auto tonesPlayed = [&] {
        int played = 0;
        for (const auto& r : s_half.requests) {
            if (r.m_event != EvUCEMediaSrvrReq) continue;
            EXPECT_EQ(r.m_third, 36);
            ++played;
        }
        s_half.requests.clear();
        return played;
    };
    const auto timers = [&] {
        return readAgent([](SilmAgentSvcContext& a) {
            return std::make_pair(SilmAgTimerIdSet(a.area().m_initialToneTimerId),
                                  SilmAgTimerIdSet(a.area().m_periodicToneTimerId));
        });
    };
    // Moves the clock and takes the timer messages that fall due (timers
    // of earlier calls of the engine among them) until a tone is played.
    const auto after = [&](int32_t ms) {
        EXPECT_TRUE(s_engine->advanceClock(ms));
        int played = 0;
        for (int message = 0; message < 16 && played == 0; ++message) {
            if (!s_engine->receiveOne(30000)) break;
            played = tonesPlayed();
        }
        return played;
    };
    EXPECT_EQ(timers(), std::make_pair(true, true));
    EXPECT_EQ(tonesPlayed(), 0);

    EXPECT_EQ(after(300), 1);
    EXPECT_EQ(timers(), std::make_pair(false, true));

    for (int period = 1; period <= 2; ++period) {
        SCOPED_TRACE(period);
        EXPECT_EQ(after(15000), 1);
        EXPECT_EQ(timers(), std::make_pair(false, true));  // re-armed
    }
    raiseForLeg(EvSilmAgCallEnd);
    shellAnswers(kShellStop, 0);
    bridgeAnswers(5, 0);
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(timers(), std::make_pair(false, false));
}

// On a merged call the first on-demand request asks the partner context to
// take it over; a partner that never answers counts as accepting: the
// request goes on in this context (the entry made, the answer out without a
// circuit while the shell intercepts).
TEST_F(SilmAgSessionRoadTest, UnansweredHandoverGoesOnInThisContext)
{
    agentCallWithSupervisor();
    std::string ownAlias;
    sCommonContextId ownLeg{};
    onCall([&](UceDistributor*) {
        ownAlias = UceRWcontext->getLegSignalingManagerAlias(1);
        UceRWcontext->getLegContextID(1, ownLeg);
        UceRWcontext->setLegSignalingManagerAlias(1, My_alias_with_backup);  // the B leg is another engine's call
        UceRWcontext->setLegContextID(1, m_supervisorCall);
    });
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_ON_DEMAND);
    sUceMWCInfo info = fromSupervisor(request);
    const int32_t model = CSILM_OD_model_id;
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    EXPECT_EQ(sessionState(), SilmWaitHandoverResponse);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_HANDOVER_REQ}));

    raiseForLeg(EvSilmAgMsgTimeout);
    EXPECT_EQ(sessionState(), SilmStartMonWaitMediaDone);
    std::vector<std::pair<int32_t, int32_t>> sent;  // kind, code
    sUceReceived got;
    while (s_engine->takeOwnSent(got)) {
        int32_t kind = 0;
        int32_t code = -1;
        std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
        std::memcpy(&code, got.body.data() + 1128, sizeof code);
        sent.emplace_back(kind, code);
    }
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_BEGIN_CONF_RESP, CSILM_SUCCESS}}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));
    const uint32_t confId = readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); });
    EXPECT_NE(confId, 0u);
    onCall([&](UceDistributor*) {
        UceRWcontext->setLegSignalingManagerAlias(1, ownAlias.c_str());
        UceRWcontext->setLegContextID(1, ownLeg);
    });
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        int32_t handle = -1;
        cSilmSubscriberEntry self;
        self.populate("2002", false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, UceCurrCtxname, My_alias_with_backup);
        self.m_confId = confId;
        SilmStoreAccess().deleteParticipant(confId, self, 112, handle, 1000);
    });
}

// A request of a kind this session does not take is refused.
TEST_F(SilmAgSessionRoadTest, WhisperRequestRefusedAsNotAllowed)
{
    agentCallWithSupervisor();
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_WHISPER);
    const sUceMWCInfo info = fromSupervisor(request);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    EXPECT_EQ(sessionState(), SilmWaitForRequest);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(legGlobal(), SilmAConnected);
}
// The leg's own road into the session: the agent's hold, as the CSTA side
// reports it to the monitored leg, suspends the session through the leg's
// handler (the supervisors told, the bridge made inactive); the retrieve
// resumes it.
TEST_F(SilmAgSessionRoadTest, HoldThroughTheLegSuspendsAndRetrieveResumes)
{
    agentCallWithSupervisor();
    monitor();
    cstaForLeg(leg::kCstaChms, 0, leg::kChmsHold);
    EXPECT_EQ(legGlobal(), SilmAOnHold);
    EXPECT_EQ(sessionState(), SilmInMonWaitModifyBridgeInactiveResp);
    EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_SUSPEND}));
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_MODIFY}}));
    bridgeAnswers(2, 0);
    EXPECT_EQ(sessionState(), SilmMonitoringSuspended);

    cstaForLeg(leg::kCstaChms, 0, leg::kChmsRetrieve);
    EXPECT_EQ(legGlobal(), SilmAConnected);
    EXPECT_EQ(sessionState(), SilmNoTagInMonWaitModifyBridgeActiveResp);
    const std::vector<int32_t> told = ownMessages();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), UCE_MWCI_SILM_RESUME);
    bridgeAnswers(2, 0);
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
}

// Media information the leg sees while a request is set up: an
// acknowledged exchange gives the call its own security; an insecure
// supervisor keeps a secure call insecure; a request (not acknowledged)
// changes nothing.
TEST_F(SilmAgSessionRoadTest, MediaInformationGivesTheCallItsSecurity)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        bool secureMedia;
        bool insecureSupervisor;
        int32_t own;   // the call's own status after it
        int32_t call;  // the call's status after it
    } const cases[] = {
        {"acknowledged, secure", 1, true, false, CSILM_STATUS_SECURE, CSILM_STATUS_SECURE},
        {"acknowledged, insecure", 1, false, false, CSILM_STATUS_INSECURE, CSILM_STATUS_INSECURE},
        {"secure, an insecure supervisor", 1, true, true, CSILM_STATUS_SECURE, CSILM_STATUS_INSECURE},
        {"a request", 0, true, false, CSILM_STATUS_UNKNOWN, CSILM_STATUS_UNKNOWN},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        startRequest();
        ASSERT_EQ(legGlobal(), SilmAInProgress);
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.common().m_callSecurityStatus = CSILM_STATUS_UNKNOWN;
            agent.common().m_origCallSecurityStatus = CSILM_STATUS_UNKNOWN;
            agent.setinsecureSupervisorsCounter(c.insecureSupervisor ? 1 : 0);
        });
        callEventForLeg(EvUCEMediaInfoA, [&](uint8_t* body) {
            const auto at = [](size_t messageOffset) { return messageOffset - sizeof(cUceBaseMsg); };
            std::memcpy(body + at(offsetof(cUceMediaInfo, m_action)), &c.action, sizeof c.action);
            const uint64_t ext2 = c.secureMedia ? uint64_t(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) : 0;
            std::memcpy(body + at(offsetof(cUceMediaInfo, m_existingMsgParametersExt2)), &ext2, sizeof ext2);
        });
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.common().m_origCallSecurityStatus; }), c.own);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.common().m_callSecurityStatus; }), c.call);
        EXPECT_EQ(legGlobal(), SilmAInProgress);
        endScenario();
    }
}
// A continuous supervisor waiting while the call is monitored: with the
// bridge up the supervisors are resumed and monitoring goes on; with no
// bridge the waiting one is asked for its circuit (the call keeps its
// conference circuit, so no new interception).
TEST_F(SilmAgSessionRoadTest, RecheckWhileMonitoringResumesOrAsksForTheCircuit)
{
    for (bool bridged : {true, false}) {
        SCOPED_TRACE(bridged);
        agentCallWithSupervisor();
        monitor();
        // A second continuous supervisor now waits in the store.
        secondSupervisorWaits(true);
        ownMessages();
        if (!bridged) withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.area().m_bridgeId = -1; });
        raiseForLeg([](UceDistributor* d) {
            sCheckMonitors check{};
            return RaiseSilmAgEvent(d, check);
        });
        EXPECT_EQ(sessionState(), bridged ? SilmMonitoringActive : SilmNoTagWaitCircuitInfoResp);
        const std::vector<int32_t> told = ownMessages();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), bridged ? UCE_MWCI_SILM_RESUME : UCE_MWCI_SILM_INFO_REQ);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(legGlobal(), SilmAConnected);
        secondSupervisorWaits(false);
        endScenario();
    }
}
// A re-check that finds the first waiting continuous supervisor's entry
// hung (its call no longer exists) removes it and checks again; it reads
// the call's conference circuit nowhere on that way, so a call whose
// media-server context is not this process's writes no error about it.
TEST_F(SilmAgSessionRoadTest, RecheckOfAHungEntryReadsNoCircuit)
{
    agentCallWithSupervisor();
    monitor();
    onCallOf(m_supervisorCall, [](UceDistributor*) {
        SilmAgentBSvcContext running(true);
        int32_t handle = 0;
        SilmSsalInterface::removeContSupervisor("2004", "2002", handle);
    });
    onCall([](UceDistributor*) {
        sCommonContextId gone{};
        std::memcpy(gone.contextName, "no-such-call", 12);
        gone.contextType = UCE_CTX_TYPE;
        cSilmSubscriberEntry entry;
        entry.populate("2006", true, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, gone, "uce9");
        int32_t handle = 0;
        ASSERT_EQ(SilmStoreAccess().addContSupervisor("2002", entry, 99, handle, 1000), SILM_SSAL_DONE);
        UceRWcontext->setMediaServerContext(nullptr);
    });
    ownMessages();
    const std::string lines = tracedWhile([&] {
        raiseForLeg([](UceDistributor* d) {
            sCheckMonitors check{};
            return RaiseSilmAgEvent(d, check);
        });
    });
    EXPECT_EQ(sessionState(), SilmMonitoringActive);
    // The hung entry removed, the check ran again and found nobody waiting.
    EXPECT_NE(lines.find("There are no supervisors for this call...."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Unable to get the MS context"), std::string::npos) << lines;
}

// The same on a tagged call: with the bridge up the supervisors are resumed
// and the tag's monitoring goes on.
TEST_F(SilmAgSessionRoadTest, RecheckWhileTaggedMonitoringResumes)
{
    agentCallWithSupervisor();
    putSession(SilmAConnected, SilmTagActive, 0);
    callHasConferenceCircuit();
    withLeg([](SilmAgentSvcContext& agent, UceDistributor*) { agent.set(SILM_AG_F1_REGISTERED_TO_CSH); });
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_CONTINUOUS);
    request.setHasCircuit(true);
    sMediaSrvrCircuit circuit{};
    std::strcpy(circuit.m_circuitId, "sup-2004");
    request.setCircuitInfo(circuit);
    const sUceMWCInfo info = fromSupervisor(request);
    raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    bridgeAnswers(1, 0);
    ASSERT_EQ(sessionState(), SilmTagMonitoringActive);
    secondSupervisorWaits(true);
    ownMessages();
    s_half.requests.clear();
    raiseForLeg([](UceDistributor* d) {
        sCheckMonitors check{};
        return RaiseSilmAgEvent(d, check);
    });
    EXPECT_EQ(sessionState(), SilmTagMonitoringActive);
    const std::vector<int32_t> told = ownMessages();
    EXPECT_NE(std::find(told.begin(), told.end(), UCE_MWCI_SILM_RESUME), told.end());
    EXPECT_TRUE(requests().empty());
    secondSupervisorWaits(false);
}

// A barge-in on a tagged call, active or suspended, on a merged call: the
// answer carries the tag's circuit and nothing is handed over; the session
// stays tagged with its intercept, so the call's end still stops it.
TEST_F(SilmAgSessionRoadTest, BargeInOnATaggedCallIsAnsweredWithTheCircuitAndKeepsTheTag)
{
    for (int tagState : {SilmTagActive, SilmTagSuspended}) {
        SCOPED_TRACE(tagState);
        m_reader.agents["2002"].m_allowsBargeIn = true;
        agentCallWithSupervisor();
        putSession(SilmAConnected, tagState, 0);
        callHasConferenceCircuit();
        std::string ownAlias;
        sCommonContextId ownLeg{};
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.set(SILM_AG_F1_REGISTERED_TO_CSH);
            // Side B merged: its leg is a context of another engine.
            ownAlias = UceRWcontext->getLegSignalingManagerAlias(1);
            UceRWcontext->getLegContextID(1, ownLeg);
            sCommonContextId partner{};
            std::memset(partner.contextName, 0x55, sizeof partner.contextName);
            partner.contextType = 2;
            UceRWcontext->setLegSignalingManagerAlias(1, "uce2");
            UceRWcontext->setLegContextID(1, partner);
        });
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_BARGE_IN);
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        std::vector<int32_t> kinds;
        bool withCircuit = false;
        int32_t code = -1;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t kind = 0;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            kinds.push_back(kind);
            if (kind != UCE_MWCI_SILM_BEGIN_CONF_RESP) continue;
            std::memcpy(&code, got.body.data() + 1128, sizeof code);
            withCircuit = got.body[1132] == 1;
        }
        EXPECT_EQ(kinds, (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP}));
        EXPECT_EQ(code, CSILM_SUCCESS);
        EXPECT_TRUE(withCircuit);
        EXPECT_EQ(sessionState(), tagState);
        withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
            UceRWcontext->setLegSignalingManagerAlias(1, ownAlias.c_str());
            UceRWcontext->setLegContextID(1, ownLeg);
        });
        requests();

        raiseForLeg(EvSilmAgCallEnd);
        EXPECT_EQ(sessionState(), SilmTerminatingWaitStopMediaDone);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStop}}));
        shellAnswers(kShellStop, 0);
        EXPECT_EQ(sessionState(), SilmWaitForRequest);
        endScenario();
    }
}

// A barge-in while no monitoring runs: on the own call it is answered at once
// without a circuit and the session keeps waiting; on a merged call the
// partner context is asked to take it over (no answer yet, the hand-over
// timer runs and the supervisor is recorded as waiting); refused, it is
// answered with the refusal code even on a merged call, and nothing is
// handed over.
TEST_F(SilmAgSessionRoadTest, BargeInWhileWaitingIsAnsweredOrHandedOver)
{
    const struct
    {
        const char* name;
        bool merged;
        bool emergencyIntrusion;
        std::vector<int32_t> sent;
        int32_t code;
        int next;
    } cases[] = {
        {"own call", false, false, {UCE_MWCI_SILM_BEGIN_CONF_RESP}, CSILM_SUCCESS, SilmWaitForRequest},
        {"merged call", true, false, {UCE_MWCI_SILM_HANDOVER_REQ}, -1, SilmWaitHandoverResponse},
        {"merged call, refused", true, true, {UCE_MWCI_SILM_BEGIN_CONF_RESP}, CSILM_ERROR_CALL_NOT_MONITORED,
         SilmWaitForRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_reader.agents["2002"].m_allowsBargeIn = true;
        agentCallWithSupervisor();
        std::string ownAlias;
        sCommonContextId ownLeg{};
        onCall([&](UceDistributor*) {
            ownAlias = UceRWcontext->getLegSignalingManagerAlias(1);
            UceRWcontext->getLegContextID(1, ownLeg);
            if (c.merged) {
                UceRWcontext->setLegSignalingManagerAlias(1, My_alias_with_backup);  // another engine's call
                UceRWcontext->setLegContextID(1, m_supervisorCall);
            }
            if (c.emergencyIntrusion) UceRWcontext->setStatusIndication(0x20000000);
        });
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_BARGE_IN);
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        std::vector<int32_t> kinds;
        int32_t code = -1;
        bool withCircuit = true;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t kind = 0;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            kinds.push_back(kind);
            if (kind != UCE_MWCI_SILM_BEGIN_CONF_RESP) continue;
            std::memcpy(&code, got.body.data() + 1128, sizeof code);
            withCircuit = got.body[1132] == 1;
        }
        EXPECT_EQ(kinds, c.sent);
        EXPECT_EQ(code, c.code);
        if (c.code != -1) EXPECT_FALSE(withCircuit);
        EXPECT_EQ(sessionState(), c.next);
        const bool handedOver = c.next == SilmWaitHandoverResponse;
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); }),
                  handedOver);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return SilmIsDestinationValid(a.getPendingResponseDest()); }),
                  handedOver);
        EXPECT_TRUE(requests().empty());  // neither the shell nor the bridge is asked
        onCall([&](UceDistributor*) {
            UceRWcontext->setLegSignalingManagerAlias(1, ownAlias.c_str());
            UceRWcontext->setLegContextID(1, ownLeg);
            UceRWcontext->clearStatusIndication(0x20000000);
        });
        if (handedOver) raiseForLeg(EvSilmAgCallEnd);
        endScenario();
    }
}
}  // namespace

namespace
{
// The road fixture with the agent service's entry model (69) in the engine,
// so a monitoring message sent to another context is taken there as in the
// node.
class SilmAgHandoverRoadTest : public SilmAgSessionRoadTest
{
protected:
    static void SetUpTestSuite()
    {
        cSilmSessionTest::SetUpTestSuite();
        addModel(silmService::SilmAgCreateController());
    }
};

// On a merged call the first on-demand request asks the partner context to
// take it over; the partner context's own entry model answers (no agent
// leg there: by whether its call is stable) and its answer comes back
// through the agent's leg: a refusal is passed on to the supervisor with
// the partner's code, an acceptance lets the request go on here.
TEST_F(SilmAgHandoverRoadTest, PartnerContextsOwnAnswerDecidesTheRequest)
{
    struct sCase
    {
        const char* name;
        uint8_t partnerState;  // the partner call's incoming half-call state
        int next;
        int32_t answered;
    } const cases[] = {
        {"partner call not stable", 0, SilmWaitForRequest, CSILM_UNSTABLE_CALL},
        {"partner call answered", 5, SilmStartMonWaitMediaDone, CSILM_SUCCESS},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        agentCallWithSupervisor();
        std::string ownAlias;
        sCommonContextId ownLeg{};
        onCall([&](UceDistributor*) {
            ownAlias = UceRWcontext->getLegSignalingManagerAlias(1);
            UceRWcontext->getLegContextID(1, ownLeg);
            UceRWcontext->setLegSignalingManagerAlias(1, My_alias_with_backup);  // the B leg is another engine's call
            UceRWcontext->setLegContextID(1, m_supervisorCall);
        });
        onCallOf(m_supervisorCall, [&](UceDistributor*) {
            host().terminate_service(CSILMB_model_id);  // no agent leg on the partner call
            UceRWcontext->setASstate(c.partnerState);
        });
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_ON_DEMAND);
        sUceMWCInfo info = fromSupervisor(request);
        const int32_t model = CSILM_OD_model_id;
        std::memcpy(reinterpret_cast<uint8_t*>(&info) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
        ASSERT_EQ(sessionState(), SilmWaitHandoverResponse);

        ASSERT_TRUE(s_engine->receiveOneSent());  // the request, at the partner's entry model
        EXPECT_EQ(s_engine->lastOwner(), CSILMAG_model_id);
        ASSERT_TRUE(s_engine->receiveOneSent());  // its answer, at the agent's leg
        EXPECT_EQ(s_engine->lastOwner(), CSILMA_model_id);
        EXPECT_EQ(sessionState(), c.next);
        EXPECT_FALSE(readAgent([](SilmAgentSvcContext& a) { return SilmAgTimerIdSet(a.area().m_msgTimerId); }));
        std::vector<std::pair<int32_t, int32_t>> sent;  // kind, code
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t kind = 0;
            int32_t code = -1;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            std::memcpy(&code, got.body.data() + 1128, sizeof code);
            sent.emplace_back(kind, code);
        }
        EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_BEGIN_CONF_RESP, c.answered}}));
        onCall([&](UceDistributor*) {
            UceRWcontext->setLegSignalingManagerAlias(1, ownAlias.c_str());
            UceRWcontext->setLegContextID(1, ownLeg);
        });
        if (c.answered == CSILM_SUCCESS) {
            EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));
            const uint32_t confId = readAgent([](SilmAgentSvcContext& a) { return a.getonDemandConfSsalId(); });
            EXPECT_NE(confId, 0u);
            withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
                int32_t handle = -1;
                cSilmSubscriberEntry self;
                self.populate("2002", false, false, cSilmSubscriberEntry::SILM_ROLE_AGENT, UceCurrCtxname,
                              My_alias_with_backup);
                self.m_confId = confId;
                SilmStoreAccess().deleteParticipant(confId, self, 112, handle, 1000);
            });
        } else {
            EXPECT_TRUE(requests().empty());
        }
        endScenario();
    }
}
}  // namespace
