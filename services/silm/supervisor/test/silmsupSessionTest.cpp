// The continuous supervisor once set up, the model driving: the agent
// side's resume joins the supervisor (intercept 591 to its port, then
// listening); the agent's call released makes the circuit's owner play
// 592 and the session suspend; the supervisor's hold makes its port
// inactive and its retrieve brings it back to listening; the restart of a
// lost circuit by its owner asks the supervisor's media again, creates the
// circuit anew, tells the other supervisors and asks the agent again (its
// own media-information requests go to the incoming half call, which it does
// not observe; one that reaches the supervisor's call runs through the
// machine like any monitoring message); a media-server answer of another
// request keeps the state waiting.
#include <memory>

#include "SilmEventQueue.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousSession.h"
#include "silmsupModelCall.h"
#include "silmsupTraceFile.h"

using namespace silmService;

namespace
{
class SilmSupSessionTest : public cSilmSupModelTest
{
protected:
    // The first supervisor on the circuit, its agent's call joined: 11.
    sCommonContextId onTheCircuit(uint8_t family)
    {
        const sCommonContextId call = supervisorCall("2004", family);
        firstSupervisorOnTheCircuit(call);
        s_ms->clear();
        s_cstaA->clear();
        s_half.clear();
        return call;
    }
    void resume(const sCommonContextId& call)
    {
        cSilmResumeEv resume;
        resume.setEpId(4);
        resume.setContactId(3);
        fromAgent(call, resume);
    }
    void suspend(const sCommonContextId& call, int32_t cause)
    {
        cSilmSuspendEv suspend;
        suspend.setSuspendCause(cause);
        suspend.setEpId(4);
        suspend.setContactId(3);
        fromAgent(call, suspend);
    }
    // The supervisor's phone's media information (event 11, as the
    // outgoing half call passes it).
    void mediaInfo(const sCommonContextId& call, int32_t purpose, int32_t action)
    {
        cUceMediaInfo media{};
        media.m_purpose = purpose;
        media.m_action = action;
        raise(call, EvUCEMediaInfoA, 2, reinterpret_cast<const uint8_t*>(&media) + sizeof(cUceBaseMsg),
              sizeof media - sizeof(cUceBaseMsg));
    }
    // The media-information answers raised to the supervisor's phone.
    int mediaAcks() { return s_half.count(EvUCEMediaInfoB); }
    // A listening supervisor (13) put into `s`, the recorders cleared.
    sCommonContextId listeningIn(uint8_t family, int16_t s)
    {
        SetUp();
        const sCommonContextId call = onTheCircuit(family);
        resume(call);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        putState(call, s);
        s_ms->clear();
        s_cstaA->clear();
        s_half.clear();
        return call;
    }
    // The results of the change-connection answers to the CTI side.
    std::vector<int32_t> changeConnectionAnswers()
    {
        std::vector<int32_t> out;
        for (const auto& d : s_cstaA->data) {
            int32_t kind = 0, result = 0;
            if (d.size() < 20) continue;
            std::memcpy(&kind, d.data() + 8, 4);
            std::memcpy(&result, d.data() + 16, 4);
            if (kind == 5) out.push_back(result);
        }
        return out;
    }
    // The CTI side's resume reports: their causes and reported call ids.
    struct sResume
    {
        int32_t cause;
        sCommonContextId callId;
    };
    std::vector<sResume> resumeReports()
    {
        std::vector<sResume> out;
        for (const auto& d : s_cstaA->data) {
            int32_t kind = 0;
            if (d.size() < 48) continue;
            std::memcpy(&kind, d.data() + 8, 4);
            if (kind != 7) continue;
            sResume r{};
            std::memcpy(&r.cause, d.data() + 12, 4);
            std::memcpy(&r.callId, d.data() + 28, sizeof r.callId);
            out.push_back(r);
        }
        return out;
    }
    // The CTI side's silent-monitoring reports (their kinds).
    std::vector<int32_t> cstaReports()
    {
        std::vector<int32_t> out;
        for (const auto& d : s_cstaA->data) {
            int32_t kind = 0;
            if (d.size() >= 12) std::memcpy(&kind, d.data() + 8, 4);
            out.push_back(kind);
        }
        return out;
    }
};
}  // namespace

// The resume joins the supervisor: 591 to its port (17), then listening
// (13) with the CTI side told; the agent's call released makes the owner
// play 592 and the session suspend (12).
TEST_F(SilmSupSessionTest, ResumeJoinsAndTheCallsEndSuspends)
{
    const sCommonContextId call = onTheCircuit(0x11);
    resume(call);
    ASSERT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{36, SILM_CO_INDEX_PLAY_TO_PORT}}));
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
    EXPECT_EQ(cstaReports(), std::vector<int32_t>{7}) << "resume reported";

    s_ms->clear();
    s_cstaA->clear();
    suspend(call, 1);
    ASSERT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT);
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{592}) << "the owner plays the stop intercept";
    msAnswer(call, true, SILM_CO_INDEX_PLAY_INTERCEPT);
    EXPECT_EQ(state(call), SILM_CO_SUSPENDED);
    EXPECT_EQ(cstaReports(), std::vector<int32_t>{6}) << "suspend reported";
}

// The supervisor's hold makes its port inactive and is acknowledged (14);
// its retrieve while the agent is still monitored makes the port send-only
// again and goes back to listening (13).
TEST_F(SilmSupSessionTest, HoldAndRetrieveOfTheSupervisor)
{
    const sCommonContextId call = onTheCircuit(0x12);
    resume(call);
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
    s_ms->clear();
    s_half.clear();
    mediaInfo(call, ePurposeHold, eActionRequest);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{30, SILM_CO_INDEX_MODIFY_PORT}}));
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    ASSERT_EQ(state(call), SILM_CO_HOLDING);
    EXPECT_EQ(mediaAcks(), 1);
    bool held = false;
    onCall(call, [&](UceDistributor*) { held = UceRWcontext->checkStatusIndication2(0x1000000000000000ull); });
    EXPECT_TRUE(held);

    mediaInfo(call, ePurposeDefault, eActionRequest);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    EXPECT_EQ(mediaAcks(), 2);
    onCall(call, [&](UceDistributor*) { held = UceRWcontext->checkStatusIndication2(0x1000000000000000ull); });
    EXPECT_FALSE(held);
}

// The circuit's owner rebuilds a lost circuit: it asks the supervisor's
// media, creates the circuit anew with it, sends the circuit to the other
// supervisors and asks the agent's call again; the agent's acceptance
// brings it back to listening.
TEST_F(SilmSupSessionTest, TheOwnerRebuildsALostCircuit)
{
    const sCommonContextId call = onTheCircuit(0x13);
    resume(call);
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    const sCommonContextId other = supervisorCall("2005", 0x14);
    s_store.list = {listed("2004", call), listed("2005", other)};
    s_ms->clear();
    s_half.clear();
    raise(call, 87, 1);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MEDIA_INFO);
    EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ});
    mediaInfo(call, ePurposeDefault, eActionRequest);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{26, SILM_CO_INDEX_ADD_PORT}}));
    msAnswer(call, true, SILM_CO_INDEX_ADD_PORT, "circ-8");
    ASSERT_EQ(state(call), SILM_CO_RESTART_WAIT_BEGIN_CONF_RESP);
    std::vector<int32_t> kinds;
    std::vector<uint8_t> to;
    for (const sUceReceived& m : sentMwci()) {
        kinds.push_back(kindOf(m));
        to.push_back(m.header().m_destContext.contextName[0]);
    }
    // The agent is told that monitoring ended on the lost circuit, the
    // other supervisor gets the new circuit, the agent is asked again.
    EXPECT_EQ(kinds, (std::vector<int32_t>{UCE_MWCI_SILM_NOTIFICATION, UCE_MWCI_SILM_INFO_RESP,
                                           UCE_MWCI_SILM_BEGIN_CONF_REQ}));
    EXPECT_EQ(to, (std::vector<uint8_t>{kSilmSupAgentCall.contextName[0], other.contextName[0],
                                        kSilmSupAgentCall.contextName[0]}));
    beginConfResponse(call, CSILM_SUCCESS);
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    EXPECT_STREQ(view(call).m_msCircuitId.m_circuitId, "circ-8");
}

// The circuit's owner rebuilding a lost circuit tells the agent that
// monitoring ended there in the agent's leg that runs the session (the
// model its answer came from); the agent service passes a notification on
// to a leg only between two merged calls, so addressed to it the agent's
// session would stay on the lost circuit. Without a leg it goes to the
// agent service.
TEST_F(SilmSupSessionTest, TheRebuildersMonitoringEndGoesToTheAgentsLeg)
{
    const struct
    {
        const char* name;
        uceModelID_t answeredBy;
        uceModelID_t addressed;
    } cases[] = {{"the agent's B leg", CSILMB_model_id, CSILMB_model_id},
                 {"the agent's A leg", CSILMA_model_id, CSILMA_model_id},
                 {"the agent service", CSILMAG_model_id, CSILMAG_model_id}};
    uint8_t family = 0x5A;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = supervisorCall("2004", ++family);
        firstSupervisorOnTheCircuit(call, false, c.answeredBy);
        cSilmResumeEv resumeRequest;
        resumeRequest.setEpId(4);
        resumeRequest.setContactId(3);
        fromAgent(call, resumeRequest, kSilmSupAgentCall, c.answeredBy);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
        s_store.list = {listed("2004", call)};
        sentMwci();
        raise(call, 87, 1);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MEDIA_INFO);
        const std::vector<sUceReceived> sent = sentMwci();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_NOTIFICATION);
        EXPECT_EQ(sent[0].at<int32_t>(1128), SILM_NOTIFY_MONITORING_END) << "the notification's type";
        EXPECT_EQ(sent[0].header().m_callSide, c.addressed);
        EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0);
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The session's media-information requests are for the supervisor's own
// phone: the incoming half call gets them as the far side's information
// (event 26), which it hands to its party for a new offer; as event 25 it
// would pass them on to the far side and the phone would never offer.
TEST_F(SilmSupSessionTest, MediaRequestsGoTowardsTheSupervisorsPhone)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        int event;
        uceModelID_t owner;
    };
    const sCase cases[] = {
        {"the owner rebuilds a lost circuit", SILM_CO_IN_MONITOR, 87, 1},
        {"inactivity while listening", SILM_CO_IN_MONITOR, 101, CSILM_CONT_model_id},
        {"inactivity while suspended", SILM_CO_SUSPENDED, 101, CSILM_CONT_model_id},
    };
    uint8_t family = 0x78;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listeningIn(++family, c.state);
        raise(call, c.event, c.owner);
        EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ});
        EXPECT_EQ(s_half.count(EvUCEMWCInfoB), 1) << "towards the phone";
        EXPECT_EQ(s_half.count(EvUCEMWCInfoA), 0) << "not to the far side";
        withContext(call, [](UceDistributor*) { SilmStopTimer(SilmCoCurrentContext().co().m_irmInactivityTimerId); });
    }
}

// A media-server answer of another request keeps the state waiting with
// both routines; the supervisor timer in its place runs only the failure
// routine (the circuit creation failed: the supervisor leaves the list).
TEST_F(SilmSupSessionTest, AnAnswerOfAnotherRequestKeepsWaiting)
{
    const sCommonContextId call = supervisorCall("2004", 0x15);
    routingResponse(call, "2002");
    s_store.list = {listed("2004", call)};
    setupAck(call, {});
    raise(call, EvUCEReleaseAckB, 3);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    msAnswer(call, true, SILM_CO_INDEX_ADD_PORT);
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_NE(view(call).m_successHandler, nullptr);
    EXPECT_NE(view(call).m_failureHandler, nullptr);
    EXPECT_EQ(s_store.removes, 0);
    raise(call, 100, CSILM_CONT_model_id);
    EXPECT_EQ(s_store.removes, 1) << "the failure routine ran";
    EXPECT_EQ(state(call), 4);
}

// The listening supervisor hangs up: its release waits while it leaves the
// agent's list, tells the agent (the last supervisor: monitoring ends) and
// removes its port; the media server's confirmation ends the service, and
// the release goes on to the engine.
TEST_F(SilmSupSessionTest, TheSupervisorsReleaseCleansUpFirst)
{
    const sCommonContextId call = onTheCircuit(0x16);
    resume(call);
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
    s_ms->clear();
    s_half.clear();
    s_store.list.clear();
    raise(call, EvUCEReleaseA, 1);
    EXPECT_EQ(s_half.count(EvUCEReleaseA), 0) << "held while cleaning up";
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(s_store.removes, 1);
    std::vector<int32_t> kinds;
    for (const sUceReceived& m : sentMwci()) kinds.push_back(kindOf(m));
    EXPECT_EQ(kinds, std::vector<int32_t>{UCE_MWCI_SILM_NOTIFICATION});
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, SILM_CO_DELETE_PORT_INDEX}}));
    msAnswer(call, true, SILM_CO_DELETE_PORT_INDEX);
    EXPECT_EQ(state(call), 0);
    EXPECT_EQ(s_half.count(EvUCEReleaseA), 1) << "the release raised again once the service ended";
}

// An agent whose call is on a circuit already: the supervisor hears 591 at
// once (17). Meanwhile another supervisor's circuit request is answered at
// once, other messages wait; the intercept's end makes the supervisor
// listen (13) and raises what waited.
TEST_F(SilmSupSessionTest, AnAgentOnACircuitMakesTheSupervisorHearTheStartAtOnce)
{
    const sCommonContextId call = supervisorCall("2004", 0x17);
    firstSupervisorOnTheCircuit(call, true);
    ASSERT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT);
    EXPECT_EQ(s_ms->requests().back(), (std::pair<int32_t, int32_t>{36, SILM_CO_INDEX_PLAY_TO_PORT}));

    const sCommonContextId other = supervisorCall("2005", 0x18);
    cSilmInfoReqEv request;
    request.setRequestType(0);
    fromAgent(call, request, other);
    std::vector<int32_t> kinds;
    for (const sUceReceived& m : sentMwci()) kinds.push_back(kindOf(m));
    EXPECT_EQ(kinds, std::vector<int32_t>{UCE_MWCI_SILM_INFO_RESP}) << "answered at once";
    cSilmNotificationEv note;
    note.setType(SILM_NOTIF_SECURITY_STATUS);
    fromAgent(call, note);
    int waiting = -1;
    onCall(call, [&](UceDistributor*) {
        cSilmCallEventList* list = SilmQueueTable::callList(call, CSILM_CONT_model_id);
        waiting = list != nullptr ? static_cast<int>(list->list().size()) : -1;
    });
    EXPECT_EQ(waiting, 1) << "the notification waits";
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    onCall(call, [&](UceDistributor*) {
        cSilmCallEventList* list = SilmQueueTable::callList(call, CSILM_CONT_model_id);
        waiting = list != nullptr ? static_cast<int>(list->list().size()) : -1;
    });
    EXPECT_EQ(waiting, 0) << "raised again in the stable state";
}

// The agent side's suspend by state and cause: the agent's call released
// (1) or handed over (7); the circuit's owner plays 592 where the session
// stops listening (17), a suspended session only takes the handed-over
// call, a held one reports the suspend.
TEST_F(SilmSupSessionTest, SuspendsByStateAndCause)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        int32_t cause;
        int next;
        std::vector<uint32_t> intercepts;
        bool agentKept;
    };
    const sCase cases[] = {
        {"suspended, call released", SILM_CO_SUSPENDED, 1, SILM_CO_SUSPENDED, {}, false},
        {"suspended, handed over", SILM_CO_SUSPENDED, 7, SILM_CO_SUSPENDED, {}, true},
        {"listening, call released", SILM_CO_IN_MONITOR, 1, SILM_CO_PLAY_MS_INTERCEPT, {592}, false},
        {"listening, handed over", SILM_CO_IN_MONITOR, 7, SILM_CO_PLAY_MS_INTERCEPT, {592}, true},
        {"held, call released", SILM_CO_HOLDING, 1, SILM_CO_PLAY_MS_INTERCEPT, {592}, false},
        {"held, handed over", SILM_CO_HOLDING, 7, SILM_CO_HOLDING, {592}, true},
    };
    uint8_t family = 0x40;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = onTheCircuit(++family);
        resume(call);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
        putState(call, c.state);
        s_ms->clear();
        suspend(call, c.cause);
        EXPECT_EQ(state(call), c.next);
        EXPECT_EQ(intercepts(), c.intercepts);
        sCSilmAgentInfo agent{};
        withContext(call, [&](UceDistributor*) { agent = SilmCoCurrentContext().sup().m_agentInfo; });
        EXPECT_EQ(agent.m_contactId != 0, c.agentKept);
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The service's end stops its timers: the wait for the resume, the
// inactivity and the health check do not outlive it.
TEST_F(SilmSupSessionTest, NoTimerOutlivesTheService)
{
    const sCommonContextId call = onTheCircuit(0x50);
    std::vector<VytTmTimerId> timers;
    withContext(call, [&](UceDistributor*) {
        timers = {SilmCoCurrentContext().sup().m_supervisorTimerId, SilmCoCurrentContext().co().m_irmInactivityTimerId,
                  SilmCoCurrentContext().co().m_contextHealthTimer};
    });
    for (const VytTmTimerId& t : timers) EXPECT_TRUE(SilmIsTimerRunning(t));
    onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    for (const VytTmTimerId& t : timers) EXPECT_FALSE(SilmIsTimerRunning(t));
}

// The security of the supervisor's media: a suspended session takes it from
// every media information of the phone, a listening one only from a
// re-negotiation (a hold there leaves it as it was).
TEST_F(SilmSupSessionTest, TheSupervisorsMediaSecurityByStateAndRequest)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        int32_t purpose;
        bool taken;
    };
    const sCase cases[] = {
        {"suspended, re-negotiation", SILM_CO_SUSPENDED, ePurposeDefault, true},
        {"suspended, hold", SILM_CO_SUSPENDED, ePurposeHold, true},
        {"listening, re-negotiation", SILM_CO_IN_MONITOR, ePurposeDefault, true},
        {"listening, hold", SILM_CO_IN_MONITOR, ePurposeHold, false},
    };
    uint8_t family = 0x58;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = onTheCircuit(++family);
        resume(call);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
        putState(call, c.state);
        withContext(call, [](UceDistributor*) { SilmCoCurrentContext().sup().m_supervisorHasSecurePdu = false; });
        // The phone's MEDIAINFO marked secure, as the half call hands it on.
        auto media = std::make_unique<cUceMediaInfo>();
        *media = cUceMediaInfo{};
        media->m_messageId = UCE_MSGTYPE_MEDIAINFO;
        media->m_purpose = c.purpose;
        media->m_action = eActionRequest;
        media->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
        onCall(call, [&](UceDistributor* d) {
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(media.get());
            UceCurrentMsglen = sizeof *media;
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCEMediaInfoA);
            ev->set_owner_model_id(2);
            ev->write_data(0, reinterpret_cast<const uint8_t*>(media.get()) + sizeof(cUceBaseMsg),
                           sizeof *media - sizeof(cUceBaseMsg));
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
        EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP) << "the port is changed either way";
        bool secure = false;
        withContext(call, [&](UceDistributor*) { secure = SilmCoCurrentContext().sup().m_supervisorHasSecurePdu; });
        EXPECT_EQ(secure, c.taken);
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The CTI side's barge-in while the supervisor does not listen (suspended
// or held) is refused with a negative change-connection answer and the
// session stays; an answer that cannot be raised is reported as such.
TEST_F(SilmSupSessionTest, TheCtiBargeInIsRefusedWhileSuspendedOrHeld)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        tSilmPendingHandler handler;
        const char* refusal;
    };
    const sCase cases[] = {
        {"suspended", SILM_CO_SUSPENDED, SilmCoSuspended_EvCSTAInfo,
         "SILMON_TYPE_BARGE received in suspended state. send nack response\n"},
        {"held", SILM_CO_HOLDING, SilmCoHolding_EvCSTAInfo,
         "SILMON_TYPE_BARGE received in holding state. send nack response\n"},
    };
    uint8_t family = 0x68;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listeningIn(++family, c.state);
        cSilmSupTraceFile refused("silmsup_co_barge_refused");
        ctiRequest(call, CSILM_CONT_model_id, 5);
        EXPECT_EQ(state(call), c.state);
        EXPECT_EQ(changeConnectionAnswers(), std::vector<int32_t>{2});
        const std::string text = refused.since();
        EXPECT_NE(text.find(c.refusal), std::string::npos) << text;

        // The same request handled where no answer can be queued.
        const cSilmCstaInfoBase request(5);
        std::vector<uint8_t> raw(request.getrawData(), request.getrawData() + SILM_CSTA_INFO_SIZE);
        const int32_t silentMonitoring = CSTAINFO_TYPE_SILENT_MONITOR;
        std::memcpy(raw.data(), &silentMonitoring, sizeof silentMonitoring);
        cSilmSupTraceFile lost("silmsup_co_barge_refusal_lost");
        int next = 0;
        withContext(call, [&](UceDistributor*) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(EvUCECstaInfo);
            ev->write_data(0, raw.data(), raw.size());
            next = c.handler(static_cast<UceEvent*>(ev.get()), nullptr);
        });
        EXPECT_EQ(next, -1);
        const std::string lostText = lost.since();
        EXPECT_NE(lostText.find("Unable to raise CstaInfo for ChangeConnectionInformation.\n"), std::string::npos)
            << lostText;
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The phone's toggle key by state: a suspended session answers it once,
// towards the phone, with the key switched off, and takes it; a listening
// one leaves a key of another service to the call (neither answered nor
// taken); a held one takes every key silently.
TEST_F(SilmSupSessionTest, ToggleKeysTheSessionDoesNotTake)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        int32_t service;
        bool answered;
        bool passedOn;
        const char* trace;
    };
    const sCase cases[] = {
        {"suspended, barge-in key", SILM_CO_SUSPENDED, SILMC_BI_model_id, true, false,
         "MWCI_TOGGLE_KEY received in Suspended.Rejecting...\n"},
        {"listening, another service's key", SILM_CO_IN_MONITOR, 99, false, true,
         "Unknown MWCI_TOGGLE_KEY service.Ignoring...\n"},
        {"held, barge-in key", SILM_CO_HOLDING, SILMC_BI_model_id, false, false, nullptr},
    };
    uint8_t family = 0x70;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listeningIn(++family, c.state);
        cSilmSupTraceFile keyed("silmsup_co_toggle_not_taken");
        phoneToggleKey(call, c.service);
        EXPECT_EQ(state(call), c.state);
        // Towards the phone: the half call's event 26; the key itself
        // reaches the half call as event 25 only when not taken.
        EXPECT_EQ(s_half.count(EvUCEMWCInfoB), c.answered ? 1 : 0);
        EXPECT_EQ(s_half.count(EvUCEMWCInfoA), c.passedOn ? 1 : 0);
        if (c.answered) EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
        const std::string text = keyed.since();
        if (c.trace != nullptr) {
            EXPECT_NE(text.find(c.trace), std::string::npos) << text;
            EXPECT_EQ(text.find(c.trace), text.rfind(c.trace)) << "the key is handled once";
        }
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The acknowledgement of the supervisor's re-negotiation carries the
// supervisor's secure connection: the agent's call decides while the
// supervisor's setting lets it (and an agent call is attached), else the
// supervisor's own media.
TEST_F(SilmSupSessionTest, TheMediaAnswerCarriesTheSupervisorsSecureConnection)
{
    struct sCase
    {
        const char* name;
        bool ownSecureSetting;
        bool agentSecure;
        bool secure;
    };
    const sCase cases[] = {
        {"the agent's secure call decides", false, true, true},
        {"the agent's plain call decides", false, false, false},
        {"the supervisor's own plain media decides", true, true, false},
    };
    uint8_t family = 0x78;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listeningIn(++family, SILM_CO_IN_MONITOR);
        s_reader.supervisors["2004"].m_secureConnection = c.ownSecureSetting;
        withContext(call, [&](UceDistributor*) { SilmCoCurrentContext().sup().m_agentInfo.m_callSecure = c.agentSecure; });
        mediaInfo(call, ePurposeDefault, eActionRequest);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        EXPECT_EQ(s_half.mediaSecure, std::vector<bool>{c.secure});
        s_reader.supervisors["2004"].m_secureConnection = false;
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The media server does not answer the circuit's creation, or its
// re-creation after a loss, within 4 s: the timer's own expiry runs only
// the failure routine, which goes straight to the failure handling (the
// run-out timer is not stopped again, so no stop is reported as failed).
TEST_F(SilmSupSessionTest, AMediaServerRequestThatRunsOutGoesStraightToItsFailure)
{
    const struct
    {
        const char* name;
        bool restart;
    } cases[] = {{"creation", false}, {"re-creation after a loss", true}};
    uint8_t family = 0x90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sCommonContextId call{};
        if (c.restart) {
            call = onTheCircuit(++family);
            resume(call);
            msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
            s_store.list = {listed("2004", call)};
            raise(call, 87, 1);
            ASSERT_EQ(state(call), SILM_CO_WAIT_MEDIA_INFO);
            mediaInfo(call, ePurposeDefault, eActionRequest);
        } else {
            call = supervisorCall("2004", ++family);
            routingResponse(call, "2002");
            s_store.list = {listed("2004", call)};
            setupAck(call, {});
            raise(call, EvUCEReleaseAckB, 3);
        }
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        const int removes = s_store.removes;
        sentMwci();
        cSilmSupTraceFile trace("silmsup_co_ms_ran_out");
        ASSERT_TRUE(s_engine->advanceClock(SILM_CO_MS_TIMER_MS));
        // The expiry is in the queue (with those of other calls' timers).
        for (int message = 0; message < 16 && s_store.removes == removes; ++message) s_engine->receiveOneSent();
        EXPECT_EQ(s_store.removes, removes + 1) << "the failure routine ran: off the agent's list";
        const std::string text = trace.since();
        EXPECT_EQ(text.find("Supervisor timer could not be stopped!"), std::string::npos) << text;
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The owner rebuilding a lost circuit acknowledges the supervisor's media
// information secure only when the supervisor's own media is: an agent's
// secure call does not make it so, even where the supervisor's setting lets
// that call decide its connection.
TEST_F(SilmSupSessionTest, TheRebuiltCircuitsMediaAnswerCarriesTheSupervisorsOwnSecurity)
{
    const struct
    {
        const char* name;
        int32_t purpose;
        int32_t index;
    } cases[] = {{"re-negotiation", ePurposeDefault, SILM_CO_INDEX_ADD_PORT},
                 {"hold", ePurposeHold, SILM_CO_INDEX_RESTART_ON_HOLD}};
    uint8_t family = 0x98;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = onTheCircuit(++family);
        resume(call);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
        s_store.list = {listed("2004", call)};
        s_reader.supervisors["2004"].m_secureConnection = false;
        withContext(call, [](UceDistributor*) { SilmCoCurrentContext().sup().m_agentInfo.m_callSecure = true; });
        raise(call, 87, 1);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MEDIA_INFO);
        mediaInfo(call, c.purpose, eActionRequest);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        s_half.clear();
        msAnswer(call, true, c.index, "circ-9");
        EXPECT_EQ(s_half.mediaSecure, std::vector<bool>{false}) << "the supervisor's own media is plain";
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// A media-information request reaching the supervisor's call is a
// monitoring message like any other, whether it is sent to the model or
// observed on its way to the half call: while the session waits for the
// agent's resume (an unstable state) the machine keeps it in the call's
// buffer (an observed one is consumed there), and the resume's stable state
// raises it again. The session's own requests go to the incoming half call
// as event 26, which the model does not observe.
TEST_F(SilmSupSessionTest, AMediaInformationRequestRunsThroughTheMachine)
{
    const bool observed[] = {false, true};
    uint8_t family = 0x1A;
    for (const bool onTheHalfCall : observed) {
        SCOPED_TRACE(onTheHalfCall ? "observed on the half call" : "sent to the model");
        SetUp();
        const sCommonContextId call = onTheCircuit(++family);
        ASSERT_EQ(state(call), SILM_CO_WAIT_RESUME_REQ);
        cSilmSupTraceFile trace("silmsup_co_media_request");
        if (onTheHalfCall) {
            auto info = std::make_unique<sUceMWCInfo>();
            *info = sUceMWCInfo{};
            info->m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
            raise(call, EvUCEMWCInfoA, 1, info.get(), sizeof *info);
        } else {
            cSilmMWCIMediaInfoRequest request;
            fromAgent(call, request);
        }
        EXPECT_EQ(s_half.count(EvUCEMWCInfoA), 0) << "kept in the buffer";
        std::string text = trace.since();
        EXPECT_NE(text.find("SilmCoSvcModel::MWCInfo type(6) is not handled.Buffer event"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("Consume Event EvUCEMWCInfoA ") != std::string::npos, onTheHalfCall) << text;
        EXPECT_EQ(text.find("passed on"), std::string::npos) << text;
        resume(call);
        ASSERT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
        text = trace.since();
        const size_t listening = text.find("Processing Event EvUCEMWCInfoA(6) in state SilmCOInMonitor.");
        ASSERT_NE(listening, std::string::npos) << "raised again once listening\n" << text;
        EXPECT_NE(text.find("MWCInfo type(6) is not handled.Ignoring...", listening), std::string::npos) << text;
    }
}

// The CTI side's resume reports: the start of listening (cause 14) names the
// agent's call as the agent's resume reported it, the supervisor's own
// retrieve (cause 13) names no call; a resume that cannot be raised is
// reported as such.
TEST_F(SilmSupSessionTest, OnlyTheResumeOfMonitoringNamesTheAgentsCall)
{
    const sCommonContextId call = onTheCircuit(0x6e);
    sCommonContextId cstaCall{};
    std::memcpy(cstaCall.contextName, "csta-call-17", 12);
    cSilmResumeEv joined;
    joined.setEpId(4);
    joined.setContactId(3);
    joined.setCSTA_CallID(cstaCall);
    fromAgent(call, joined);
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);
    mediaInfo(call, ePurposeHold, eActionRequest);
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    ASSERT_EQ(state(call), SILM_CO_HOLDING);
    mediaInfo(call, ePurposeDefault, eActionRequest);
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_MONITOR);

    const std::vector<sResume> resumes = resumeReports();
    ASSERT_EQ(resumes.size(), 2u);
    EXPECT_EQ(resumes[0].cause, SILM_CSTA_CAUSE_IN_MONITOR);
    EXPECT_EQ(std::memcmp(&resumes[0].callId, &cstaCall, sizeof cstaCall), 0) << "listening names the agent's call";
    EXPECT_EQ(resumes[1].cause, SILM_CSTA_CAUSE_SUPERVISOR_ACTION);
    const sCommonContextId none{};
    EXPECT_EQ(std::memcmp(&resumes[1].callId, &none, sizeof none), 0) << "the retrieve names no call";

    cSilmSupTraceFile lost("silmsup_co_resume_lost");
    withContext(call, [&](UceDistributor*) {
        EXPECT_EQ(SilmCoSuspended_postHandlePlayStartIntercept(nullptr, nullptr), SILM_CO_IN_MONITOR);
    });
    const std::string text = lost.since();
    EXPECT_NE(text.find("Unable to send CSTAInfo(Resume).\n"), std::string::npos) << text;
    onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
}

// The agent's call gone from a suspended session (released, or an error from
// the agent): the CTI side is told of the suspend before the line that names
// why.
TEST_F(SilmSupSessionTest, TheSuspendedSessionTellsTheCtiSideBeforeNamingTheAgentsCallGone)
{
    struct sCase
    {
        const char* name;
        bool error;
        const char* why;
    };
    const sCase cases[] = {
        {"released", false, "Agent call released. Clear agent info from context\n"},
        {"error", true, "Received silm error from agent ctx. Clear agent info from context\n"},
    };
    uint8_t family = 0x7a;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listeningIn(++family, SILM_CO_SUSPENDED);
        cSilmSupTraceFile trace("silmsup_co_agent_call_gone");
        if (c.error) {
            cSilmErrorEv error;
            error.setEpId(4);
            error.setContactId(3);
            fromAgent(call, error);
        } else {
            suspend(call, 1);
        }
        const std::string text = trace.since();
        const size_t told = text.find("Raised CSTAInfo type 6 , SilmMonType(");
        const size_t why = text.find(c.why);
        ASSERT_NE(told, std::string::npos) << text;
        ASSERT_NE(why, std::string::npos) << text;
        EXPECT_LT(told, why) << text;
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The start intercept of a resumed suspended session: the owner names it on
// the resume road itself, not after the supervisor's call was made to listen
// again (held while inactive: media asked, the port made send-only).
TEST_F(SilmSupSessionTest, OnlyTheResumeRoadNamesTheOwnersStartIntercept)
{
    const char* const named = "Cirquit owner, play start intercept\n";
    uint8_t family = 0x7d;
    for (const bool heldWhenInactive : {false, true}) {
        SCOPED_TRACE(heldWhenInactive ? "held while inactive" : "listening while inactive");
        const sCommonContextId call = listeningIn(++family, SILM_CO_SUSPENDED);
        s_reader.supervisors["2004"].m_holdCallWhenInactive = heldWhenInactive;
        cSilmSupTraceFile trace("silmsup_co_start_intercept");
        resume(call);
        if (heldWhenInactive) {
            ASSERT_EQ(state(call), SILM_CO_WAIT_MEDIA_INFO);
            mediaInfo(call, ePurposeDefault, eActionRequest);
            ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
            msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
        }
        EXPECT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT);
        EXPECT_EQ(intercepts(), std::vector<uint32_t>{591});
        const std::string text = trace.since();
        EXPECT_EQ(text.find(named) != std::string::npos, !heldWhenInactive) << text;
        s_reader.supervisors["2004"].m_holdCallWhenInactive = false;
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}
