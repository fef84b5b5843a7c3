// The on-demand supervisor (model 222) on calls of the in-process engine: a
// CTI application's supervisor call towards agent 2002, whose call answers
// the begin-conference request; the shared store's conference of the agent's
// call; the media server's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "silmsupTraceFile.h"
#include "SvcServicesContext.h"
#include "UceMediaInfo.h"
#include "silmsupCommonStates.h"
#include "silmsupModelCall.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"
#include "silmagPlainLines.h"

namespace silmService
{
namespace
{
constexpr uint32_t kConfId = 77;

// The agent call's conference as the store keeps it: its on-demand
// supervisors.
class cSilmOdFakeStore : public cSilmFakeStore
{
public:
    int readConference(uint32_t id, std::vector<cSilmSubscriberEntry>& out) override
    {
        if (id != kConfId || participants.empty()) return SILM_SSAL_NOT_FOUND;
        out = participants;
        return 0;
    }
    bool conferenceExists(uint32_t id) override { return id == kConfId; }
    int addParticipant(uint32_t, const cSilmSubscriberEntry& who, int32_t, int32_t& handle, int32_t) override
    {
        ++adds;
        handle = 51;
        if (addResult == SILM_SSAL_DONE) participants.push_back(who);
        return addResult;
    }
    int deleteParticipant(uint32_t, const cSilmSubscriberEntry& who, int32_t, int32_t& handle, int32_t) override
    {
        ++removes;
        handle = 52;
        if (removeResult == SILM_SSAL_DONE)
            for (auto it = participants.begin(); it != participants.end(); ++it)
                if (it->m_number == who.m_number) {
                    participants.erase(it);
                    break;
                }
        return removeResult;
    }
    std::vector<cSilmSubscriberEntry> participants;
};

struct sCstaSeen
{
    int32_t silmType;
    int32_t cause;
    int32_t result;
};
}  // namespace

class SilmSupOndemandTest : public cSilmSupModelTest
{
protected:
    static void SetUpTestSuite()
    {
        cSilmSupModelTest::SetUpTestSuite();
        s_od = static_cast<cSilmOndemandModel*>(SilmSupCreateOndemandModel());
        addModel(s_od);
        SilmOdRegisterRoutines();
        SilmSetStoreAccess(&s_odStore);
        for (cSilmSupRecorder* agentModel : {s_agentLeg, s_agentSession}) {
            agentModel->host = &host();
            ASSERT_EQ(host().register_service(agentModel, false), 0);
        }
    }
    void SetUp() override
    {
        cSilmSupModelTest::SetUp();
        s_odStore = cSilmOdFakeStore{};
        s_cstaA->clear();
        s_out.clear();
        s_half.clear();
    }

    // A CTI application's call from supervisor `number` that joins the
    // agent's call; the on-demand service started on it.
    sCommonContextId odCall(const char* number, uint8_t family)
    {
        cUceSetup setup;
        setup.m_callingParty.m_address.m_addressType = 1;
        std::snprintf(setup.m_callingParty.m_address.m_e164.m_digits, 32, "%s", number);
        std::snprintf(setup.m_calledParty.m_e164.m_digits, 32, "2002");
        setup.m_calledParty.m_addressType = 1;
        setup.m_joinContext = kSilmSupAgentCall;
        setup.m_joinAlias.set(My_alias_with_backup);
        const sCommonContextId call = newCall(setup, family);
        int rc = -1;
        onCall(call, [&](UceDistributor*) { rc = host().initiate_service(CSILM_OD_model_id); });
        EXPECT_EQ(rc, 0);
        return call;
    }
    int odState(const sCommonContextId& call)
    {
        int s = -1;
        onCall(call, [&](UceDistributor* d) {
            s = svcUtility::isServiceActive(d, CSILM_OD_model_id) ? host().get_service_state(CSILM_OD_model_id) : 0;
        });
        return s;
    }
    void odAnswer(const sCommonContextId& call, bool success, int32_t index)
    {
        UceCallEvent answer = cSilmSupCallTest::msAnswer(success, index);
        sSvcMsResponse body{};
        std::memcpy(static_cast<void*>(&body), answer.get_data(), sizeof body);
        raise(call, EvUCEMediaSrvrResp, CSILM_OD_model_id, &body, sizeof body);
    }
    void odTimeout(const sCommonContextId& call) { raise(call, SILM_OD_SUPERVISOR_TIMER_EVENT, CSILM_OD_model_id); }
    // A monitoring message of the agent's call (source context
    // `agentCall`) to the supervisor's call.
    template <class T>
    void fromAgentOd(const sCommonContextId& call, T& message, const sCommonContextId& agentCall = kSilmSupAgentCall)
    {
        sentMwci();
        message.setSrcUceName(My_alias_with_backup);
        message.setRequestorModel(CSILMAG_model_id);
        message.setDestination(CSILM_OD_model_id, call, My_alias_with_backup);
        ASSERT_EQ(SilmMWCIInterface::send(message), SILM_RC_SUCCESS);
        for (sUceReceived& m : sentMwci()) {
            std::memcpy(m.body.data() + SILM_SRC_CTX_AT, &agentCall, sizeof agentCall);
            redeliver(m);
        }
    }
    void odBeginConfResponse(const sCommonContextId& call, int32_t code, bool hasCircuit = true)
    {
        cSilmStartMonitorRespEv resp;
        resp.setRespCode(code);
        resp.setEpId(4);
        resp.setContactId(3);
        resp.setHasCircuit(hasCircuit);
        resp.setssalConfId(kConfId);
        resp.setGwIndex(5);
        fromAgentOd(call, resp);
    }
    void mediaInfo(const sCommonContextId& call, int32_t purpose, int32_t action)
    {
        cUceMediaInfo media{};
        media.m_purpose = purpose;
        media.m_action = action;
        raise(call, EvUCEMediaInfoA, 2, reinterpret_cast<const uint8_t*>(&media) + sizeof(cUceBaseMsg),
              sizeof media - sizeof(cUceBaseMsg));
    }
    bool supervisorTimerRunning(const sCommonContextId& call)
    {
        bool running = false;
        onCall(call, [&](UceDistributor*) {
            SilmODSupervisorContext context(true);
            running = SilmIsTimerRunning(context.sup().m_supervisorTimerId);
        });
        return running;
    }
    sCSilmAgentInfo agentOf(const sCommonContextId& call)
    {
        sCSilmAgentInfo agent{};
        onCall(call, [&](UceDistributor*) {
            SilmODSupervisorContext context(true);
            agent = context.sup().m_agentInfo;
        });
        return agent;
    }
    // The call's media server holds the conference circuit.
    void onConferenceCircuit(const sCommonContextId& call)
    {
        onCall(call, [](UceDistributor*) {
            cSvcMsContext* ms = nullptr;
            if (UceRWcontext->getMediaServerContext(ms) != 0 || ms == nullptr) {
                UceRWcontext->setMediaServerContext(new cSvcMsContext());
                UceRWcontext->getMediaServerContext(ms);
            }
            ms->m_circuitType = cSvcMsContext::kCircuitConference;
            UceRWcontext->setMediaServerActive(true);
        });
    }
    void answeredCall(const sCommonContextId& call, bool answered)
    {
        onCall(call, [&](UceDistributor*) { UceRWcontext->setITSstate(answered ? 5 : 2); });
    }
    static std::vector<sCstaSeen> cstaSeen()
    {
        std::vector<sCstaSeen> out;
        for (const auto& d : s_cstaA->data) {
            if (d.size() < 24) continue;
            sCstaSeen seen{};
            std::memcpy(&seen.silmType, d.data() + 8, 4);
            std::memcpy(&seen.cause, d.data() + 12, 4);
            std::memcpy(&seen.result, d.data() + 16, 4);
            out.push_back(seen);
        }
        return out;
    }
    // The announcements asked for the supervisor's port, in order.
    static std::vector<uint32_t> portIntercepts()
    {
        std::vector<uint32_t> out;
        for (const auto& d : s_ms->data) {
            if (d.size() < 8 + 32) continue;
            int32_t type = 0;
            std::memcpy(&type, d.data() + 8, 4);
            if (type != 36) continue;
            uint32_t id = 0;
            std::memcpy(&id, d.data() + 8 + 24, 4);
            out.push_back(id);
        }
        return out;
    }
    // The kinds of the monitoring messages sent since the last look.
    std::vector<int32_t> sentKinds()
    {
        std::vector<int32_t> out;
        for (const sUceReceived& m : sentMwci()) out.push_back(kindOf(m));
        return out;
    }
    // Up to the running session (state 11), the supervisor's call answered
    // already: announcement 591 on the port first.
    void toMonitoring(const sCommonContextId& call)
    {
        answeredCall(call, true);
        routingResponse(call, "2002");
        ASSERT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
        ASSERT_EQ(sentKinds(), std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_REQ});
        odBeginConfResponse(call, CSILM_SUCCESS);
        ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
        EXPECT_EQ(s_odStore.participants.size(), 1u) << "entered in the conference's on-demand list";
        ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, SILM_OD_INDEX_ADD_PORT}}));
        odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
        ASSERT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
        EXPECT_EQ(portIntercepts(), std::vector<uint32_t>{SILM_OD_ANN_MONITORING_START});
        odAnswer(call, true, 2);
        ASSERT_EQ(odState(call), SILM_OD_IN_MONITOR);
    }

    // One event through the fail-over machine, as after a switch to the
    // partner node.
    bool failoverEvent(const sCommonContextId& call, int id, const void* data = nullptr, size_t size = 0)
    {
        bool consumed = false;
        onCall(call, [&](UceDistributor* d) {
            UceCallEvent event;
            event.set_event_id(static_cast<eUceEventID>(id));
            event.set_owner_model_id(CSILM_OD_model_id);
            if (data != nullptr) event.write_data(0, data, size);
            consumed = s_od->process_in_failover(&event, d);
        });
        return consumed;
    }
    void putOdState(const sCommonContextId& call, int16_t s)
    {
        onCall(call, [&](UceDistributor*) { ASSERT_EQ(host().set_service_state(CSILM_OD_model_id, s), 0); });
    }

    // ---- the escalation of a listening session to barge-in ----
    static void allowBargeIn(bool on)
    {
        s_reader.agents["2002"].m_allowsBargeIn = on;
        s_reader.supervisors["2004"].m_allowedToBargeIn = on;
    }
    // Agent and supervisor allow barge-in while it lives.
    struct sBargeInAllowed
    {
        sBargeInAllowed() { allowBargeIn(true); }
        ~sBargeInAllowed() { allowBargeIn(false); }
    };
    void ctiBargeIn(const sCommonContextId& call) { ctiRequest(call, CSILM_OD_model_id, 5); }
    void toggleKey(const sCommonContextId& call, int32_t service) { phoneToggleKey(call, service); }
    void controllerAnswer(const sCommonContextId& call, int32_t result)
    {
        controllerAnswerFor(call, CSILM_OD_model_id, result);
    }
    // The results of the change-connection answers the CTI side got.
    static std::vector<int32_t> changeConnectionAnswers()
    {
        std::vector<int32_t> out;
        for (const sCstaSeen& seen : cstaSeen())
            if (seen.silmType == 5) out.push_back(seen.result);
        return out;
    }
    // A fresh listening session (state 11) on the agent's conference circuit.
    sCommonContextId listening(uint8_t family)
    {
        s_odStore = cSilmOdFakeStore{};
        s_ms->clear();
        s_assoc.clear();
        drain();
        const sCommonContextId call = odCall("2004", family);
        toMonitoring(call);
        onConferenceCircuit(call);
        s_cstaA->clear();
        s_half.clear();
        s_ms->clear();
        sentMwci();
        return call;
    }

    static inline cSilmOndemandModel* s_od = nullptr;
    // The agent's leg and monitoring-session models a supervisor's call may
    // carry before it becomes a supervisor's.
    static inline cSilmSupRecorder* s_agentLeg = new cSilmSupRecorder(CSILMA_model_id);
    static inline cSilmSupRecorder* s_agentSession = new cSilmSupRecorder(CSILMAG_model_id);
    static inline cSilmOdFakeStore s_odStore;
};

TEST_F(SilmSupOndemandTest, RoadFromTheRoutingResponseToTheSupervisorsRelease)
{
    const sCommonContextId call = odCall("2004", 0x31);
    toMonitoring(call);
    const std::vector<sCstaSeen> seen = cstaSeen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().silmType, 4) << "the CTI side learns the checks passed";
    EXPECT_EQ(seen.front().result, 1);
    EXPECT_EQ(seen.back().silmType, 7) << "and that monitoring runs";
    EXPECT_EQ(seen.back().cause, SILMON_CAUSE_IN_MONITOR);

    onConferenceCircuit(call);
    s_ms->clear();
    raise(call, EvUCEReleaseA, 1);
    EXPECT_TRUE(s_odStore.participants.empty()) << "the supervisor leaves the list";
    // The last one ends monitoring; an insecure one leaving tells the agent
    // that what stays is secure.
    EXPECT_EQ(sentKinds(), (std::vector<int32_t>{UCE_MWCI_SILM_NOTIFICATION, UCE_MWCI_SILM_NOTIFICATION}));
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, SILM_OD_INDEX_REMOVE_PORT}}));
    EXPECT_EQ(s_half.count(EvUCEReleaseA), 0) << "the release waits while the port goes";
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    EXPECT_EQ(odState(call), 0);
    EXPECT_EQ(s_half.count(EvUCEReleaseA), 1) << "then reaches the call";
}

// The session's end frees the event list its start made, and the
// supervisor's context says so.
TEST_F(SilmSupOndemandTest, TheSessionsEndFreesItsEventListWithItsLine)
{
    const sCommonContextId call = odCall("2004", 0x32);
    EXPECT_NE(SilmQueueTable::callList(call, CSILM_OD_model_id), nullptr) << "the start makes the list";
    toMonitoring(call);
    onConferenceCircuit(call);
    cSilmSupTraceFile trace("silmsup_od_list_freed");
    raise(call, EvUCEReleaseA, 1);
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    ASSERT_EQ(odState(call), 0);
    EXPECT_EQ(SilmQueueTable::callList(call, CSILM_OD_model_id), nullptr);
    const std::string text = trace.since();
    const size_t at = text.find("Supervisor context queue deleted.");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("Supervisor context queue deleted.", at + 1), std::string::npos) << "freed once\n" << text;
}

// The agent's call turning secure, told by the agent side's notification,
// reaches the supervisor's phone as a security-status request that asks
// no answer; the same status again changes nothing, nor does a status that
// is neither secure nor insecure; turning insecure again is shown.
TEST_F(SilmSupOndemandTest, TheAgentsSecurityNotificationReachesThePhoneWithoutAnAnswerAsked)
{
    const sCommonContextId call = listening(0x33);
    cSilmSupTraceFile trace("silmsup_od_notification");
    const struct
    {
        int32_t status;
        bool secureAfter;
    } rounds[] = {{CSILM_STATUS_SECURE, true}, {CSILM_STATUS_SECURE, true}, {0, true}, {CSILM_STATUS_INSECURE, false}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(testing::Message() << "status " << round.status);
        cSilmNotificationEv note;
        note.setType(SILM_NOTIFY_SECURITY_CHANGED);
        note.setCallSecStatus(round.status);
        fromAgentOd(call, note);
        EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
        EXPECT_EQ(agentOf(call).m_callSecure, round.secureAfter);
    }
    EXPECT_EQ(s_half.spes, (std::vector<std::pair<int32_t, bool>>{{1, true}, {1, false}}));
    const std::string text = trace.since();
    EXPECT_NE(text.find("SilmOdProcessNotificationEv"), std::string::npos) << text;
    EXPECT_NE(text.find("Change connection not handled. Notification sec status = 0 , agent sec status = 1"),
              std::string::npos)
        << text;
}

// Accepted by the checks without a circuit on the agent's side, the session
// waits for the agent's resume; the resume's circuit is traced and the port
// added to it.
TEST_F(SilmSupOndemandTest, TheResumeOfAnAgentWithoutACircuitAddsThePort)
{
    const sCommonContextId call = odCall("2004", 0x34);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS, false);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_RESUME_REQ);
    s_ms->clear();
    cSilmSupTraceFile trace("silmsup_od_wait_resume");
    cSilmResumeEv resume;
    resume.setEpId(4);
    resume.setContactId(3);
    sSilmMediaServerInfo ms{};
    std::memcpy(ms.m_circuit.m_circuitId, "C77", 3);
    ms.m_gwIndex = 6;
    resume.setMediaServerInfo(ms);
    fromAgentOd(call, resume);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, SILM_OD_INDEX_ADD_PORT}}));
    const std::string text = trace.since();
    EXPECT_NE(text.find("Processing resume action circuitId(C77), gwIndex(6) "), std::string::npos) << text;
    // The on-demand acceptance names its own routine and writes none of the
    // continuous supervisor's id lines.
    EXPECT_NE(text.find("SilmOdProcessResumeReq"), std::string::npos) << text;
    EXPECT_EQ(text.find("In Request: contactId"), std::string::npos) << text;
    EXPECT_EQ(text.find("In context: contactId"), std::string::npos) << text;
}

// The supervisor's hang-up in each session state is traced by that state's
// own handler before the session ends through the store entry.
TEST_F(SilmSupOndemandTest, EachSessionStateTracesTheSupervisorsReleaseByItsOwnHandler)
{
    const struct
    {
        int16_t state;
        const char* handler;
    } cases[] = {
        {SILM_OD_WAIT_RESUME_REQ, "SilmODWaitResumeReq_EvReleaseA"}, {SILM_OD_SUSPENDED, "SilmOdSuspended_EvReleaseA"},
        {SILM_OD_IN_MONITOR, "SilmOdInMonitor_EvReleaseA"},          {SILM_OD_HOLDING, "SilmOdHolding_EvReleaseA"},
        {SILM_OD_WAIT_MEDIA_INFO, "SilmOdWaitMediaInfo_EvReleaseA"},
    };
    uint8_t family = 0x60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        const sCommonContextId call = listening(++family);
        putOdState(call, c.state);
        cSilmSupTraceFile trace("silmsup_od_release_handler");
        raise(call, EvUCEReleaseA, 1);
        EXPECT_TRUE(s_odStore.participants.empty()) << "the supervisor leaves the list";
        const std::string text = trace.since();
        EXPECT_NE(text.find(std::string(c.handler) + "\n"), std::string::npos) << text;
    }
}

// A media-information request of a purpose a session state does not take
// is traced as not handled and changes nothing.
TEST_F(SilmSupOndemandTest, AMediaRequestAStateDoesNotTakeIsTracedAsNotHandled)
{
    const struct
    {
        int16_t state;
        int32_t purpose;
        const char* traced;
    } cases[] = {
        {SILM_OD_SUSPENDED, ePurposeDefault, "Media Info not handled: purpose = 0 , action = 0"},
        {SILM_OD_HOLDING, ePurposeHold, "Media Info not handled: purpose = 1 , action = 0"},
        {SILM_OD_WAIT_MEDIA_INFO, ePurposeHold, "Media Info not handled: purpose = 1 , action = 0"},
    };
    uint8_t family = 0x70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.traced);
        const sCommonContextId call = listening(++family);
        putOdState(call, c.state);
        cSilmSupTraceFile trace("silmsup_od_media_not_handled");
        mediaInfo(call, c.purpose, eActionRequest);
        EXPECT_EQ(odState(call), c.state);
        EXPECT_TRUE(s_ms->requests().empty());
        const std::string text = trace.since();
        EXPECT_NE(text.find(c.traced), std::string::npos) << text;
    }
}

TEST_F(SilmSupOndemandTest, UnansweredSupervisorIsAnsweredIntoThePortWithoutAnnouncement)
{
    const sCommonContextId call = odCall("2004", 0x32);
    answeredCall(call, false);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
    EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
    EXPECT_TRUE(portIntercepts().empty());
    EXPECT_EQ(cstaSeen().back().cause, SILMON_CAUSE_IN_MONITOR);
}

TEST_F(SilmSupOndemandTest, AnswerOfAnotherRequestLeavesThePortWaiting)
{
    const sCommonContextId call = odCall("2004", 0x33);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
    EXPECT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
}

// The supervisor's answered call joins the port with media that carry its
// secure connection: the agent's call decides it unless the supervisor's
// settings make its own media decide.
TEST_F(SilmSupOndemandTest, ThePortsMediaCarryTheSupervisorsSecureConnection)
{
    const struct
    {
        const char* name;
        int32_t agentCall;
        bool ownMediaDecide;
        bool secure;
    } cases[] = {
        {"secure agent call", SILM_SEC_STATUS_SECURE, false, true},
        {"insecure agent call", SILM_SEC_STATUS_INSECURE, false, false},
        {"own insecure media decide", SILM_SEC_STATUS_SECURE, true, false},
    };
    uint8_t family = 0x40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_odStore = cSilmOdFakeStore{};
        s_ms->clear();
        drain();
        s_reader.supervisors["2004"].m_secureConnection = c.ownMediaDecide;
        const sCommonContextId call = odCall("2004", family++);
        answeredCall(call, true);
        routingResponse(call, "2002");
        cSilmStartMonitorRespEv resp;
        resp.setRespCode(CSILM_SUCCESS);
        resp.setEpId(4);
        resp.setContactId(3);
        resp.setHasCircuit(true);
        resp.setssalConfId(kConfId);
        resp.setGwIndex(5);
        resp.setcallSecStatus(c.agentCall);
        fromAgentOd(call, resp);
        ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
        s_half.clear();
        odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
        EXPECT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
        EXPECT_EQ(s_half.mediaSecure, std::vector<bool>{c.secure});
    }
    s_reader.supervisors["2004"].m_secureConnection = false;
}

// The begin-conference request's answers: negative ones are asked again
// after the interval while attempts are left (a call on hold once only), no
// answer likewise; the end plays 594, or releases at once when the agent
// side reports monitoring in progress.
TEST_F(SilmSupOndemandTest, BeginConferenceRetries)
{
    enum eAnswer { kNone, kHold, kInProgress };
    const struct
    {
        const char* name;
        eAnswer answer;
        int requests;
        int endState;
        std::vector<uint32_t> intercepts;
    } cases[] = {
        {"no answer", kNone, 4, SILM_SUP_STATE_FAILURE, {SILM_SUP_ANN_GENERAL_FAILURE}},
        {"call on hold", kHold, 2, SILM_SUP_STATE_FAILURE, {SILM_SUP_ANN_GENERAL_FAILURE}},
        {"in progress", kInProgress, 4, 0, {}},
    };
    uint8_t family = 0x40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_ms->clear();
        const sCommonContextId call = odCall("2004", ++family);
        routingResponse(call, "2002");
        int requests = 0;
        for (int round = 0; round < 8 && odState(call) == SILM_OD_WAIT_BEGIN_CONF_RESP; ++round) {
            for (int32_t kind : sentKinds()) requests += kind == UCE_MWCI_SILM_BEGIN_CONF_REQ ? 1 : 0;
            if (c.answer == kNone)
                odTimeout(call);
            else
                odBeginConfResponse(call, c.answer == kHold ? CSILM_ERROR_CALL_HOLD : CSILM_ERROR_SILM_IN_PROGRESS);
            if (odState(call) == SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE) odTimeout(call);
        }
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(odState(call), c.endState);
        EXPECT_EQ(intercepts(), c.intercepts);
        EXPECT_TRUE(s_odStore.participants.empty()) << "nothing entered before the agent accepted";
    }
}

// The agent's answer is traced by the name of its code; another message in
// its place by the name of its type.
TEST_F(SilmSupOndemandTest, TheBeginConferenceAnswerIsTracedByName)
{
    const sCommonContextId call = odCall("2004", 0x51);
    routingResponse(call, "2002");
    ASSERT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
    cSilmSupTraceFile trace("silmsup_od_begin_conf_answer");
    odBeginConfResponse(call, CSILM_ERROR_CALL_HOLD);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE);
    odTimeout(call);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
    cSilmResumeEv resume;
    resume.setEpId(4);
    resume.setContactId(3);
    fromAgentOd(call, resume);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
    const std::string text = trace.since();
    EXPECT_NE(text.find("Processing BEGIN_CONF_RESP, respCode(CSILM_ERROR_CALL_HOLD)"), std::string::npos) << text;
    EXPECT_NE(text.find("MWCInfo type(UCE_MWCI_SILM_RESUME) is not handled.Ignoring."), std::string::npos) << text;
    EXPECT_NE(text.find("(96) in state SilmODWaitBeginConfResp."), std::string::npos) << "the event by its type's number";
}

TEST_F(SilmSupOndemandTest, RefusedChecksPlay601AndEnterNothing)
{
    const sCommonContextId call = odCall("2004", 0x51);
    routingResponse(call, "2003");  // no agent service
    EXPECT_EQ(odState(call), SILM_SUP_STATE_FAILURE);
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{SILM_OD_ANN_REFUSED});
    EXPECT_TRUE(sentKinds().empty()) << "the agent's call is not asked";
    EXPECT_EQ(s_odStore.adds, 0);
    ASSERT_FALSE(cstaSeen().empty());
    EXPECT_EQ(cstaSeen().front().result, 2);
}

// A removal the media server refuses is asked once more; refused again,
// the call's media and the call are released: no supervisor stays on the
// agent's circuit.
TEST_F(SilmSupOndemandTest, RefusedPortRemovalIsAskedAgainThenTheCallReleased)
{
    const sCommonContextId call = odCall("2004", 0x61);
    toMonitoring(call);
    onConferenceCircuit(call);
    s_ms->clear();
    s_assoc.clear();
    raise(call, EvUCEReleaseReqS, 3);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    odAnswer(call, false, SILM_OD_INDEX_REMOVE_PORT);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP) << "asked again";
    odTimeout(call);
    EXPECT_EQ(odState(call), 0);
    const auto requests = s_ms->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].first, 32);
    EXPECT_EQ(requests[1].first, 32);
    EXPECT_EQ(requests[2].first, 22) << "the call's media released";
    EXPECT_GE(s_assoc.count(EvUCEReleaseA) + s_half.count(EvUCEReleaseA) + s_assoc.count(EvUCEReleaseReqS), 1)
        << "the supervisor's call released";
}

// The supervisor hangs up during the start announcement: the announcement
// is stopped and the model's own observation of the supervisor's media
// information ends with it; the half call keeps its own.
TEST_F(SilmSupOndemandTest, ReleaseDuringTheAnnouncementEndsTheModelsOwnObservation)
{
    const sCommonContextId call = odCall("2004", 0x71);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
    ASSERT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
    s_ms->clear();
    raise(call, EvUCEReleaseA, 1);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    ASSERT_FALSE(s_ms->requests().empty());
    EXPECT_EQ(s_ms->requests().back(), (std::pair<int32_t, int32_t>{22, SILM_OD_INDEX_RELEASE}));
    s_out.clear();
    raise(call, EvUCEMediaInfoA, 2);
    EXPECT_EQ(s_out.count(EvUCEMediaInfoA), 1) << "no longer taken and buffered by the on-demand model";
    odAnswer(call, true, SILM_OD_INDEX_RELEASE);
    EXPECT_TRUE(s_odStore.participants.empty());
    EXPECT_EQ(odState(call), 0);
}

// The supervisor holds the monitoring call and takes it back: the port goes
// inactive and active again on the media server, the CTI side told of both
// as the supervisor's action.
TEST_F(SilmSupOndemandTest, HoldAndRetrieveOfTheMonitoringCall)
{
    const sCommonContextId call = odCall("2004", 0x81);
    toMonitoring(call);
    s_ms->clear();
    s_cstaA->clear();
    cSilmSupTraceFile trace("silmsup_od_hold");
    mediaInfo(call, ePurposeHold, eActionRequest);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{30, 6}}));
    std::string text = trace.since();
    const size_t hold = text.find("Hold request received");
    ASSERT_NE(hold, std::string::npos) << text;
    EXPECT_NE(text.find("Set resumeMonitorAfterHold", hold), std::string::npos) << text;
    odAnswer(call, true, 6);
    ASSERT_EQ(odState(call), SILM_OD_HOLDING);
    ASSERT_FALSE(cstaSeen().empty());
    EXPECT_EQ(cstaSeen().back().silmType, 6);
    EXPECT_EQ(cstaSeen().back().cause, 13);
    // The agent's resume while held: the CTI side learns that monitoring
    // goes on (cause 14), then the resume's circuit is taken.
    cSilmResumeEv resume;
    resume.setEpId(4);
    resume.setContactId(3);
    sSilmMediaServerInfo ms{};
    ms.m_hasCircuit = 1;
    std::snprintf(ms.m_circuit.m_circuitId, sizeof ms.m_circuit.m_circuitId, "cnf9");
    ms.m_gwIndex = 3;
    resume.setMediaServerInfo(ms);
    fromAgentOd(call, resume);
    EXPECT_EQ(odState(call), SILM_OD_HOLDING);
    EXPECT_EQ(cstaSeen().back().silmType, 7);
    EXPECT_EQ(cstaSeen().back().cause, SILMON_CAUSE_IN_MONITOR);
    text = trace.since();
    const size_t held = text.find("MWCI_SILM_RESUME in Holding state. Set resumeMonitorAfterHold indicator");
    ASSERT_NE(held, std::string::npos) << text;
    EXPECT_NE(text.find("Setting circuit (cnf9) and gwIndex(3) in OD context", held), std::string::npos) << text;
    mediaInfo(call, ePurposeDefault, eActionRequest);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    odAnswer(call, true, 6);
    EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
    EXPECT_EQ(cstaSeen().back().silmType, 7);
    EXPECT_EQ(cstaSeen().back().cause, 13);
}

// A port change the media server never answers: the supervisor timer runs
// and its expiry takes the error exit (the entry removed, the session
// ended) instead of leaving the session waiting for good.
TEST_F(SilmSupOndemandTest, UnansweredPortChangeEndsThroughTheErrorExit)
{
    const sCommonContextId call = odCall("2004", 0x82);
    toMonitoring(call);
    mediaInfo(call, ePurposeHold, eActionRequest);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_TRUE(supervisorTimerRunning(call));
    odTimeout(call);
    EXPECT_TRUE(s_odStore.participants.empty());
    EXPECT_NE(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(portIntercepts().size(), 1u) << "no further announcement to the port";
}

// The agent's call is handed over: the supervisor follows the new call,
// leaves the circuit with the stop tone and is suspended; the agent's
// resume brings it back onto the circuit once its phone offers again.
TEST_F(SilmSupOndemandTest, HandoverSuspendsAndTheResumeReturnsToTheCircuit)
{
    const sCommonContextId call = odCall("2004", 0x83);
    toMonitoring(call);
    s_ms->clear();
    s_cstaA->clear();
    sCommonContextId handedTo = kSilmSupAgentCall;
    handedTo.contextName[1] = 0x5A;
    cSilmSuspendEv suspend;
    suspend.setSuspendCause(7);
    suspend.setEpId(4);
    suspend.setContactId(3);
    fromAgentOd(call, suspend, handedTo);
    const sCSilmAgentInfo followed = agentOf(call);
    EXPECT_EQ(std::memcmp(&followed.m_agentContext, &handedTo, sizeof handedTo), 0) << "the new call followed";
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    ASSERT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{592});
    odAnswer(call, true, 1);
    ASSERT_EQ(odState(call), SILM_OD_SUSPENDED);
    EXPECT_EQ(cstaSeen().back().cause, 12);

    s_ms->clear();
    cSilmResumeEv resume;
    resume.setEpId(4);
    resume.setContactId(3);
    fromAgentOd(call, resume, handedTo);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    s_half.clear();
    odAnswer(call, true, SILM_OD_INDEX_RELEASE);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MEDIA_INFO);
    EXPECT_GE(s_half.count(EvUCEMWCInfoA) + s_half.count(EvUCEMWCInfoB), 1) << "the phone is asked for an offer";
    // The request reaches the incoming half call as the far side's
    // information (event 26), which it hands to the supervisor's phone; as
    // event 25 it would go on to the far side.
    EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ});
    EXPECT_EQ(s_half.count(EvUCEMWCInfoB), 1) << "towards the phone";
    EXPECT_EQ(s_half.count(EvUCEMWCInfoA), 0) << "not to the far side";
    s_ms->clear();
    mediaInfo(call, ePurposeDefault, eActionRequest);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, SILM_OD_INDEX_ADD_PORT}}));
}

// An agent's error in the suspended and the held session: one of the
// followed call, or of another call with the agent's contact and endpoint
// ids (as the agent's side stamps them), ends the session through its store
// entry; one of another call and another contact changes nothing.
TEST_F(SilmSupOndemandTest, AnErrorEndsTheSuspendedOrHeldSessionOnlyWhenItIsTheAgents)
{
    sCommonContextId other = kSilmSupAgentCall;
    other.contextName[1] = 0x67;
    const struct
    {
        const char* name;
        int16_t state;
        const sCommonContextId* sender;
        sSilmContactInfo contact;
        bool ends;
    } cases[] = {
        {"suspended, the followed call", SILM_OD_SUSPENDED, &kSilmSupAgentCall, {4, 3}, true},
        {"suspended, another call of the contact", SILM_OD_SUSPENDED, &other, {4, 3}, true},
        {"suspended, another call and contact", SILM_OD_SUSPENDED, &other, {9, 8}, false},
        {"held, another call of the contact", SILM_OD_HOLDING, &other, {4, 3}, true},
        {"held, another call and contact", SILM_OD_HOLDING, &other, {9, 8}, false},
    };
    uint8_t family = 0xD0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listening(family++);
        putOdState(call, c.state);
        cSilmErrorEv error;
        error.populate(SILM_ERROR_GENERAL, c.contact, false);
        fromAgentOd(call, error, *c.sender);
        if (c.ends)
            EXPECT_NE(odState(call), c.state);
        else
            EXPECT_EQ(odState(call), c.state);
    }
}

// A resume from a call that is not the agent's is ignored; the CTI side's
// barge-in request is refused in the session.
TEST_F(SilmSupOndemandTest, ForeignResumeIgnoredAndBargeInRefused)
{
    const sCommonContextId call = odCall("2004", 0x84);
    toMonitoring(call);
    sCommonContextId other = kSilmSupAgentCall;
    other.contextName[1] = 0x66;
    cSilmResumeEv resume;
    resume.setEpId(9);
    resume.setContactId(8);
    fromAgentOd(call, resume, other);
    const sCSilmAgentInfo kept = agentOf(call);
    EXPECT_EQ(std::memcmp(&kept.m_agentContext, &kSilmSupAgentCall, sizeof other), 0);

    s_cstaA->clear();
    const cSilmCstaInfoBase barge(5);
    std::vector<uint8_t> request(barge.getrawData(), barge.getrawData() + SILM_CSTA_INFO_SIZE);
    const int32_t silentMonitoring = CSTAINFO_TYPE_SILENT_MONITOR;
    std::memcpy(request.data(), &silentMonitoring, sizeof silentMonitoring);
    raise(call, 32, CSILM_OD_model_id, request.data(), request.size());
    ASSERT_FALSE(cstaSeen().empty());
    EXPECT_EQ(cstaSeen().back().silmType, 5);
    EXPECT_EQ(cstaSeen().back().result, 2);
    EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);

}

// After a switch-over in a listening session: a new offer of the phone is
// refused and consumed; another event starts the clean-up (the entry, the
// port), and the port's answer releases the call with cause 41.
TEST_F(SilmSupOndemandTest, AfterAFailoverTheSessionIsCleanedUp)
{
    const sCommonContextId call = odCall("2004", 0x91);
    toMonitoring(call);
    s_ms->clear();
    s_assoc.clear();
    cUceMediaInfo media{};
    media.m_purpose = ePurposeDefault;
    media.m_action = eActionRequest;
    s_half.clear();
    {
        cSilmSupTraceFile trace("silmsup_od_failover_media");
        EXPECT_TRUE(failoverEvent(call, EvUCEMediaInfoA,
                                  reinterpret_cast<const uint8_t*>(&media) + sizeof(cUceBaseMsg),
                                  sizeof media - sizeof(cUceBaseMsg)));
        const std::string text = trace.since();
        EXPECT_NE(text.find("SilmOdFailover_Active_EvMediaInfoA"), std::string::npos) << text;
    }
    EXPECT_EQ(s_half.count(EvUCEMediaInfoB), 1) << "the offer refused";
    EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
    EXPECT_TRUE(failoverEvent(call, EvUCEReleaseAckA));
    EXPECT_TRUE(s_odStore.participants.empty());
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, SILM_OD_INDEX_REMOVE_PORT}}));
    sSvcMsResponse answer{};
    answer.m_resp.m_success = 1;
    answer.m_resp.m_serviceIndex = SILM_OD_INDEX_REMOVE_PORT;
    failoverEvent(call, EvUCEMediaSrvrResp, &answer, sizeof answer);
    EXPECT_EQ(odState(call), 0);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1) << "the call released";
}

// The fail-over context of a supervisor's call reads what the on-demand
// model itself wrote into the call context: the supervisor's number and 0
// from the routing response, the conference's store id once the
// begin-conference answer succeeded.
TEST_F(SilmSupOndemandTest, TheFailoverContextReadsWhatTheSessionWroteIntoTheCall)
{
    const sCommonContextId call = odCall("2004", 0x93);
    answeredCall(call, true);
    routingResponse(call, "2002");
    ASSERT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
    const auto seen = [&](uint32_t& confId, std::string& supervisor) {
        onCall(call, [&](UceDistributor*) {
            SilmODSupervisorFailoverContext context;
            confId = context.getSsalConfId();
            supervisor = context.getSupervisorDn();
            context.deleteSilmOdSvcData();
        });
    };
    uint32_t confId = 1;
    std::string supervisor;
    seen(confId, supervisor);
    EXPECT_EQ(confId, 0u) << "no conference before the agent's answer";
    EXPECT_EQ(supervisor, "2004");
    odBeginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    seen(confId, supervisor);
    EXPECT_EQ(confId, kConfId);
    EXPECT_EQ(supervisor, "2004");
}

// The port removal after a switch-over is never answered: its guard's
// expiry releases the call instead of leaving it waiting for good.
TEST_F(SilmSupOndemandTest, AfterAFailoverAnUnansweredPortRemovalReleasesTheCall)
{
    const sCommonContextId call = odCall("2004", 0x92);
    toMonitoring(call);
    putOdState(call, SILM_OD_WAIT_BEGIN_CONF_RESP);
    s_assoc.clear();
    failoverEvent(call, EvUCEMWCInfoA);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP) << "any state but 10 and 11 starts the removal";
    bool guarded = false;
    onCall(call, [&](UceDistributor*) {
        SilmODSupervisorFailoverContext context;
        guarded = context.getSilmOdFailoverSvcData() != nullptr &&
                  SilmIsTimerRunning(context.getSilmOdFailoverSvcData()->requestTimer());
    });
    EXPECT_TRUE(guarded);
    failoverEvent(call, SILM_OD_SUPERVISOR_TIMER_EVENT);
    EXPECT_EQ(odState(call), 0);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1);
}

// The agent models a call carries are stopped when the on-demand service
// starts on it, each stop traced in the on-demand model's words.
TEST_F(SilmSupOndemandTest, TheStartStopsTheAgentModelsOfTheCall)
{
    const sStartOverAgentModels started =
        startOverAgentModels(CSILM_OD_model_id, 0x53, "silmsup_od_agent_models_stopped");
    EXPECT_EQ(started.rc, 0);
    EXPECT_FALSE(started.agentModelsRunning);
    const std::string& text = started.trace;
    EXPECT_NE(text.find(")::SILMA was stopped\n"), std::string::npos) << text;
    EXPECT_NE(text.find(")::SILMAG was stopped\n"), std::string::npos) << text;
}

// Refused beside the continuous supervisor, and traced in the on-demand
// model's own words.
TEST_F(SilmSupOndemandTest, NotStartedBesideAnotherSupervisorService)
{
    const sCommonContextId call = supervisorCall("2004", 0x7E);
    cSilmSupTraceFile trace("silmsup_od_refused_start");
    int rc = -1;
    onCall(call, [&](UceDistributor*) { rc = host().initiate_service(CSILM_OD_model_id); });
    EXPECT_EQ(rc, 3);
    const std::string text = trace.since();
    EXPECT_NE(text.find("):NOT starting SILMOD because it's either running or another SILM model is active."),
              std::string::npos)
        << text;
}

// The CTI side's barge-in and the phone's: the request names the agent's
// call and asks the answer for this model; the controller's success ends
// the session through the entry's and the port's removal, the supervisor's
// call staying up in the conference; the phone that asked hears status 4
// before the entry goes. A supervisor under lawful interception brings
// the interception into the conference.
TEST_F(SilmSupOndemandTest, TheControllersSuccessEndsTheSessionIntoTheConference)
{
    const sBargeInAllowed allowed;
    uint8_t family = 0xA0;
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "toggle key, not intercepted" : "CTI side, intercepted");
        interceptionSubjects(byKey ? "2005" : "2003,2004");
        const sCommonContextId call = listening(++family);
        if (byKey)
            toggleKey(call, SILMC_BI_model_id);
        else
            ctiBargeIn(call);
        ASSERT_EQ(odState(call), SILM_OD_WAIT_BARGEIN_RESP);
        EXPECT_TRUE(supervisorTimerRunning(call));
        const std::vector<sUceReceived> sent = sentMwci();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SCC_BARGEIN_REQ);
        EXPECT_EQ(sent[0].at<int32_t>(1268), CSILM_OD_model_id) << "the answer is asked for this model";
        sCommonContextId target{};
        std::memcpy(&target, sent[0].body.data() + 1088, sizeof target);
        EXPECT_EQ(std::memcmp(&target, &kSilmSupAgentCall, sizeof target), 0);

        mediaInfo(call, ePurposeDefault, eActionRequest);
        EXPECT_EQ(odState(call), SILM_OD_WAIT_BARGEIN_RESP) << "the controller handles the supervisor's media";
        EXPECT_TRUE(s_ms->requests().empty());

        controllerAnswer(call, 0);
        EXPECT_TRUE(s_odStore.participants.empty()) << "off the conference's on-demand list";
        EXPECT_EQ(s_half.toggles, (byKey ? std::vector<std::pair<int32_t, bool>>{{4, true}}
                                         : std::vector<std::pair<int32_t, bool>>{}));
        ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
        EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, SILM_OD_INDEX_REMOVE_PORT}}));
        odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
        EXPECT_EQ(odState(call), 0);
        EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 0) << "the supervisor's call stays in the conference";
        EXPECT_TRUE(changeConnectionAnswers().empty()) << "the controller reports the barge-in itself";
        EXPECT_EQ(interceptionStarted(call), !byKey);
    }
    interceptionSubjects("");
}

// A supervisor that is an agent itself has the agent service started on its
// call once it is in the conference: the notification asks for the service
// and carries the conference's store id and connection.
TEST_F(SilmSupOndemandTest, ASupervisorThatIsAnAgentBecomesMonitorableInTheConference)
{
    const sBargeInAllowed allowed;
    s_reader.agents["2004"] = s_reader.agents["2002"];
    const sCommonContextId call = listening(0xA8);
    // The number the phone's authentication gives side A.
    onCall(call, [](UceDistributor*) { UceRWcontext->setSelectedDn("2004", 0); });
    ctiBargeIn(call);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_BARGEIN_RESP);
    sentMwci();
    controllerAnswer(call, 0);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    sentMwci();
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    EXPECT_EQ(odState(call), 0);
    const std::vector<sUceReceived> sent = sentMwci();
    s_reader.agents.erase("2004");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_NOTIFICATION);
    EXPECT_EQ(sent[0].at<int32_t>(1128), SILM_NOTIF_CONFERENCE_INFO);
    EXPECT_EQ(sent[0].at<uint32_t>(1156), 501u) << "the conference's store id";
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].body.data() + 1160), "conn-9");
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &call, sizeof call), 0) << "the supervisor's own call";
}

// Every barge-in that does not happen is answered in the requester's own
// channel and leaves the supervisor listening: refused by the checks, by
// the controller, or never answered; the CTI side gets result 2, the phone
// status 0 with a negative result (and the CTI side nothing).
TEST_F(SilmSupOndemandTest, EveryRefusalIsAnsweredToTheRequester)
{
    const sBargeInAllowed allowed;
    enum eEnd { kChecks, kRefused, kNoAnswer };
    uint8_t family = 0xB0;
    for (bool byKey : {false, true})
        for (eEnd end : {kChecks, kRefused, kNoAnswer}) {
            SCOPED_TRACE(std::string(byKey ? "toggle key, " : "CTI side, ") +
                         (end == kChecks ? "checks" : end == kRefused ? "refused" : "no answer"));
            const sCommonContextId call = listening(++family);
            allowBargeIn(end != kChecks);
            if (byKey)
                toggleKey(call, SILMC_BI_model_id);
            else
                ctiBargeIn(call);
            if (end != kChecks) {
                ASSERT_EQ(odState(call), SILM_OD_WAIT_BARGEIN_RESP);
                if (end == kRefused)
                    controllerAnswer(call, 1);
                else
                    odTimeout(call);
            }
            EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
            EXPECT_EQ(s_odStore.participants.size(), 1u) << "still listening";
            EXPECT_TRUE(s_ms->requests().empty());
            if (byKey) {
                EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
                EXPECT_TRUE(changeConnectionAnswers().empty());
            } else {
                EXPECT_EQ(changeConnectionAnswers(), std::vector<int32_t>{2});
                EXPECT_TRUE(s_half.toggles.empty());
            }
            allowBargeIn(true);
        }
}

// A toggle key of another feature is not the listening session's: it is
// neither consumed nor answered, so it reaches the half call as the phone
// sent it; in the held state the CTI side's barge-in is refused at once.
TEST_F(SilmSupOndemandTest, OtherFeaturesKeysPassOnAndOtherStatesRefuseBargeIn)
{
    const sBargeInAllowed allowed;
    const sCommonContextId call = listening(0xC1);
    s_half.clear();
    toggleKey(call, CSILM_WHISPER_model_id);
    EXPECT_EQ(odState(call), SILM_OD_IN_MONITOR);
    EXPECT_EQ(s_half.count(EvUCEMWCInfoA), 1) << "the phone's key passed on";
    EXPECT_EQ(s_half.count(EvUCEMWCInfoB), 0) << "no answer raised towards the phone";
    EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_TOGGLE_KEY});
    EXPECT_TRUE(sentMwci().empty()) << "no barge-in asked";
    putOdState(call, SILM_OD_HOLDING);
    ctiBargeIn(call);
    EXPECT_EQ(odState(call), SILM_OD_HOLDING);
    EXPECT_EQ(changeConnectionAnswers(), std::vector<int32_t>{2});
}

// The controller never answered (the escalation mark stays), then the
// agent's call ends: the supervisor's call is released, not left up as if
// it had gone into a conference, and no interception is started.
TEST_F(SilmSupOndemandTest, TheAgentsCallEndingAfterAnUnansweredBargeInReleasesTheSupervisor)
{
    const sBargeInAllowed allowed;
    interceptionSubjects("2004");
    const sCommonContextId call = listening(0xC8);
    ctiBargeIn(call);
    odTimeout(call);
    ASSERT_EQ(odState(call), SILM_OD_IN_MONITOR);
    s_assoc.clear();
    cSilmSuspendEv gone;
    gone.setSuspendCause(1);
    gone.setEpId(4);
    gone.setContactId(3);
    fromAgentOd(call, gone);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    EXPECT_EQ(odState(call), 0);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1);
    EXPECT_FALSE(interceptionStarted(call));
    interceptionSubjects("");
}


// A media-information request on the supervisor's call is a monitoring
// message like any other: while the session waits for an answer it is kept
// in the call's buffer (consumed by the pre-processing without a line of its
// own) and raised again at each stable state; in the listening state its
// type is traced as not handled and it goes on to the half call.
TEST_F(SilmSupOndemandTest, AMediaInformationRequestRunsThroughTheMachine)
{
    const sCommonContextId call = odCall("2004", 0xD1);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    s_half.clear();
    cSilmSupTraceFile trace("silmsup_od_media_request");
    auto info = std::make_unique<sUceMWCInfo>();
    *info = sUceMWCInfo{};
    info->m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    raise(call, EvUCEMWCInfoA, 1, info.get(), sizeof *info);
    EXPECT_TRUE(s_half.kinds.empty()) << "kept in the buffer";
    std::string text = trace.since();
    EXPECT_NE(text.find("Got unexpected event EvUCEMWCInfoA in state SilmODWaitMSResp"), std::string::npos) << text;
    EXPECT_EQ(text.find("Consume Event"), std::string::npos) << text;
    odAnswer(call, true, SILM_OD_INDEX_ADD_PORT);
    ASSERT_EQ(odState(call), SILM_OD_PLAY_MS_INTERCEPT);
    EXPECT_TRUE(s_half.kinds.empty()) << "the announcement state keeps it too";
    odAnswer(call, true, 2);
    ASSERT_EQ(odState(call), SILM_OD_IN_MONITOR);
    EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ});
    text = trace.since();
    EXPECT_NE(text.find("SilmOdSvcModel::MWCInfo type(6) is not handled.Ignoring..."), std::string::npos) << text;
}

// An event the waiting state does not take is kept with a line at the plain
// level (with only that level on, it is still there).
TEST_F(SilmSupOndemandTest, AnUnexpectedEventIsAPlainLine)
{
    const sCommonContextId call = odCall("2004", 0xD2);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    auto info = std::make_unique<sUceMWCInfo>();
    *info = sUceMWCInfo{};
    info->m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    std::string text;
    {
        cSilmPlainLines lines("silmsup_od_unexpected_plain");
        raise(call, EvUCEMWCInfoA, 1, info.get(), sizeof *info);
        text = lines.since();
    }
    EXPECT_NE(text.find("Got unexpected event EvUCEMWCInfoA in state SilmODWaitMSResp"), std::string::npos) << text;
}

// With the call's services context out of reach an observed event goes to
// the fail-over machine; the pre-processing itself writes no line of the
// exception.
TEST_F(SilmSupOndemandTest, PreProcessingHandsALostCallRecordToTheFailoverMachineUnlogged)
{
    const sCommonContextId call = listening(0xD2);
    cSilmSupTraceFile trace("silmsup_od_preprocess_failover");
    onCall(call, [&](UceDistributor* d) {
        cServicesContext* kept = nullptr;
        UceRWcontext->getServicesContext(kept);
        UceRWcontext->setServicesContext(nullptr);
        s_od->handle_preprocess(1, EvUCEMWCInfoA, d);
        UceRWcontext->setServicesContext(kept);
    });
    const std::string text = trace.since();
    EXPECT_NE(text.find("Created SilmOdFailoverSvcData ptr."), std::string::npos) << text;
    EXPECT_EQ(text.find("SilmException(16)"), std::string::npos) << text;
}


// An event kept in the buffer while the session waits is consumed by the
// pre-processing without a line of its own.
TEST_F(SilmSupOndemandTest, AnEventKeptWhileWaitingIsConsumedWithoutALineOfItsOwn)
{
    const sCommonContextId call = odCall("2004", 0xD3);
    answeredCall(call, true);
    routingResponse(call, "2002");
    odBeginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    s_out.clear();
    cSilmSupTraceFile trace("silmsup_od_consumed");
    mediaInfo(call, ePurposeHold, eActionRequest);
    EXPECT_EQ(s_out.count(EvUCEMediaInfoA), 0) << "kept in the buffer";
    const std::string text = trace.since();
    EXPECT_NE(text.find("Got unexpected event EvUCEMediaInfoA in state SilmODWaitMSResp"), std::string::npos) << text;
    EXPECT_EQ(text.find("Consume Event"), std::string::npos) << text;
}

}  // namespace silmService

namespace silmService
{
// The end of the service is a stable state: the release kept while the
// port went is raised again by the step that ends the session, before its
// state is set (with the line that tells all buffered events go), and the
// end finds the buffer empty.
TEST_F(SilmSupOndemandTest, TheStepThatEndsTheSessionRaisesTheKeptReleaseItself)
{
    const sCommonContextId call = listening(0xD4);
    raise(call, EvUCEReleaseA, 1);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    ASSERT_EQ(s_half.count(EvUCEReleaseA), 0) << "the release waits while the port goes";
    cSilmSupTraceFile trace("silmsup_od_end_raises");
    odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
    EXPECT_EQ(odState(call), 0);
    EXPECT_EQ(s_half.count(EvUCEReleaseA), 1) << "the release reaches the call once";
    const std::string text = trace.since();
    const size_t all = text.find("EvUCEReleaseA included in queue, raise all events");
    const size_t raised = text.find("Raised event EvUCEReleaseA");
    const size_t moved = text.find("process() -Changed state to (SilmODIdle)");
    ASSERT_NE(all, std::string::npos) << text;
    ASSERT_NE(raised, std::string::npos) << text;
    ASSERT_NE(moved, std::string::npos) << text;
    EXPECT_LT(all, raised) << text;
    EXPECT_LT(raised, moved) << text;
    EXPECT_EQ(text.find("Raising buffered elements."), std::string::npos) << text;
}
// A waiting state that finds no routine for the answer (the session kept no
// pair) logs the failure naming the missing routine and keeps waiting; on a
// media-server answer a missing success routine is a media-server failure.
TEST_F(SilmSupOndemandTest, AWaitingStateWithoutItsRoutineLogsTheFailureAndKeepsWaiting)
{
    constexpr const char* kNoSuccess = "SilmException(0)-SilmOdSvcModel:: success callback function pointer is NULL!!";
    constexpr const char* kNoFailure = "SilmException(0)-SilmOdSvcModel:: failure callback function pointer is NULL!!";
    enum eAnswer { kMsOk, kMsFailed, kSupervisorTimeout, kStoreAnswer, kStoreTimeout };
    const struct
    {
        int16_t state;
        eAnswer answer;
        const char* logged;
    } cases[] = {
        {SILM_OD_WAIT_MS_RESP, kMsOk, kNoSuccess},
        {SILM_OD_WAIT_MS_RESP, kMsFailed, kNoFailure},
        {SILM_OD_WAIT_MS_RESP, kSupervisorTimeout, kNoFailure},
        {SILM_OD_PLAY_MS_INTERCEPT, kMsOk, kNoSuccess},
        {SILM_OD_PLAY_MS_INTERCEPT, kSupervisorTimeout, kNoFailure},
        {SILM_OD_WAIT_SSAL_RESP, kStoreAnswer, kNoSuccess},
        {SILM_OD_WAIT_SSAL_RESP, kStoreTimeout, kNoSuccess},
    };
    uint8_t family = 0xE0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.answer));
        const sCommonContextId call = listening(++family);
        putOdState(call, c.state);
        cSilmSupTraceFile trace("silmsup_od_no_routine");
        switch (c.answer) {
        case kMsOk: odAnswer(call, true, 3); break;
        case kMsFailed: odAnswer(call, false, 3); break;
        case kSupervisorTimeout: odTimeout(call); break;
        case kStoreAnswer: raise(call, EvUCEInfoResponse, CSILM_OD_model_id); break;
        case kStoreTimeout: raise(call, 99, CSILM_OD_model_id); break;
        }
        EXPECT_EQ(odState(call), c.state) << "the state keeps waiting";
        const std::string text = trace.since();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_EQ(text.find("no success routine pending"), std::string::npos) << text;
        EXPECT_EQ(text.find("no failure routine pending"), std::string::npos) << text;
    }
}
// The store answers the entry's addition later: "delayed" keeps state 5
// with its pair, a time-out of another transaction changes nothing, and the
// success that follows adds the supervisor's port; every answer continues
// the transaction of the handle the addition returned.
TEST_F(SilmSupOndemandTest, TheStoresDelayedAnswersKeepTheEntryWaiting)
{
    const sCommonContextId call = odCall("2004", 0xF1);
    answeredCall(call, true);
    routingResponse(call, "2002");
    ASSERT_EQ(odState(call), SILM_OD_WAIT_BEGIN_CONF_RESP);
    s_odStore.addResult = SILM_SSAL_DELAYED;
    s_ms->clear();
    odBeginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(odState(call), SILM_OD_WAIT_SSAL_RESP);
    s_odStore.continueResult = SILM_SSAL_DELAYED;
    for (int i = 0; i < 2; ++i) {
        raise(call, EvUCEInfoResponse, CSILM_OD_model_id);
        EXPECT_EQ(odState(call), SILM_OD_WAIT_SSAL_RESP);
    }
    s_odStore.continueResult = SILM_SSAL_FOREIGN_TIMEOUT;
    raise(call, 99, CSILM_OD_model_id);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_SSAL_RESP);
    EXPECT_TRUE(s_ms->requests().empty());
    s_odStore.continueResult = SILM_SSAL_DONE;
    raise(call, EvUCEInfoResponse, CSILM_OD_model_id);
    EXPECT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, SILM_OD_INDEX_ADD_PORT}}));
    EXPECT_EQ(s_odStore.continued,
              (std::vector<std::pair<int32_t, bool>>{{51, true}, {51, true}, {51, false}, {51, true}}));
}

// An insecure on-demand supervisor leaving: while another one stays the
// agent only learns that what stays is secure; the last one also ends
// monitoring, with its own security status.
TEST_F(SilmSupOndemandTest, OnlyTheLastOnDemandSupervisorEndsMonitoring)
{
    struct sSeen
    {
        int32_t type, monitoring, security;
        bool operator==(const sSeen&) const = default;
    };
    const struct
    {
        const char* name;
        bool otherStays;
        bool secureConnection;  // the supervisor's security does not count: listed as secure
        std::vector<sSeen> told;
    } cases[] = {
        {"another stays", true, false,
         {{SILM_NOTIFY_SECURITY_CHANGED, SILM_MONITOR_ON_DEMAND, SILM_SEC_STATUS_SECURE}}},
        {"the last leaves", false, false,
         {{SILM_NOTIFY_MONITORING_END, SILM_MONITOR_ON_DEMAND, SILM_SEC_STATUS_INSECURE},
          {SILM_NOTIFY_SECURITY_CHANGED, SILM_MONITOR_ON_DEMAND, SILM_SEC_STATUS_SECURE}}},
        {"the last leaves, listed as secure", false, true,
         {{SILM_NOTIFY_MONITORING_END, SILM_MONITOR_ON_DEMAND, SILM_SEC_STATUS_SECURE}}},
    };
    uint8_t family = 0xF4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_reader.supervisors["2004"].m_secureConnection = c.secureConnection;
        const sCommonContextId call = listening(++family);
        ASSERT_EQ(s_odStore.participants.size(), 1u);
        if (c.otherStays) {
            cSilmSubscriberEntry other = s_odStore.participants.front();
            other.m_number = "2005";
            s_odStore.participants.push_back(other);
        }
        raise(call, EvUCEReleaseA, 1);
        EXPECT_EQ(s_odStore.participants.size(), c.otherStays ? 1u : 0u);
        std::vector<sSeen> told;
        for (const sUceReceived& m : sentMwci())
            if (kindOf(m) == UCE_MWCI_SILM_NOTIFICATION)
                told.push_back({m.at<int32_t>(1128), m.at<int32_t>(1132), m.at<int32_t>(1196)});
        EXPECT_EQ(told, c.told);
        ASSERT_EQ(odState(call), SILM_OD_WAIT_MS_RESP);
        odAnswer(call, true, SILM_OD_INDEX_REMOVE_PORT);
        EXPECT_EQ(odState(call), 0);
    }
    s_reader.supervisors["2004"].m_secureConnection = false;
}
}  // namespace silmService
