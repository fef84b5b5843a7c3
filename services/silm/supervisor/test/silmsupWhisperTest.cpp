// The continuous supervisor's whisper, the model driving: a listening
// supervisor's request (the CTI side's, or the phone's toggle key) goes to
// the agent's call; its answer marks the supervisor whispering in the
// agent's list and makes its port active; back to listening the port is
// send-only again and the agent told when nobody whispers any more; every
// refusal is answered in the requester's own channel.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SilmCstaInfo.h"
#include "UceMediaInfo.h"
#include "SilmEventQueue.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousSetup.h"
#include "silmsupContinuousWhisper.h"
#include "silmsupModelCall.h"
#include "silmsupTraceFile.h"

using namespace silmService;

namespace
{
struct sReport
{
    int32_t kind, cause, result, monitorType;
    bool operator==(const sReport&) const = default;
};

class SilmSupWhisperTest : public cSilmSupModelTest
{
protected:
    void SetUp() override
    {
        cSilmSupModelTest::SetUp();
        allowWhisper(true);
    }
    void TearDown() override { allowWhisper(false); }
    static void allowWhisper(bool on)
    {
        s_reader.agents["2002"].m_whisperAllowed = on;
        s_reader.supervisors["2004"].m_allowedToWhisper = on;
    }
    // The first supervisor listening to the agent's call: 13.
    sCommonContextId listening(uint8_t family)
    {
        s_store = cSilmFakeStore{};
        s_ms->clear();
        s_assoc.clear();
        drain();
        const sCommonContextId call = firstSupervisorListening(family);
        sentMwci();
        return call;
    }
    void cti(const sCommonContextId& call, int32_t silmType) { ctiRequest(call, CSILM_CONT_model_id, silmType); }
    void toggleKey(const sCommonContextId& call, int32_t service) { phoneToggleKey(call, service); }
    // Asks the whisper by the CTI side or by the toggle key.
    void askWhisper(const sCommonContextId& call, bool byKey)
    {
        if (byKey)
            toggleKey(call, CSILM_WHISPER_model_id);
        else
            cti(call, 13);
    }
    void askListening(const sCommonContextId& call, bool byKey)
    {
        if (byKey)
            toggleKey(call, CSILM_WHISPER_model_id);
        else
            cti(call, 14);
    }
    void mediaInfo(const sCommonContextId& call, int32_t purpose)
    {
        cUceMediaInfo media{};
        media.m_purpose = purpose;
        media.m_action = eActionRequest;
        raise(call, EvUCEMediaInfoA, 2, reinterpret_cast<const uint8_t*>(&media) + sizeof(cUceBaseMsg),
              sizeof media - sizeof(cUceBaseMsg));
    }
    // The connection modes of the port modifications asked, in order.
    static std::vector<int32_t> portModes()
    {
        std::vector<int32_t> out;
        for (const auto& d : s_ms->data) {
            if (d.size() < 8 + 32) continue;
            int32_t type = 0, mode = 0;
            std::memcpy(&type, d.data() + 8, 4);
            std::memcpy(&mode, d.data() + 8 + 24, 4);
            if (type == 30) out.push_back(mode);
        }
        return out;
    }
    // The CTI side's reports: kind, cause, result, monitoring type.
    static std::vector<sReport> reports()
    {
        std::vector<sReport> out;
        for (const auto& d : s_cstaA->data) {
            if (d.size() < 28) continue;
            sReport r{};
            std::memcpy(&r.kind, d.data() + 8, 4);
            std::memcpy(&r.cause, d.data() + 12, 4);
            std::memcpy(&r.result, d.data() + 16, 4);
            std::memcpy(&r.monitorType, d.data() + 24, 4);
            out.push_back(r);
        }
        return out;
    }
    // The kinds (and monitor types at 1132) of the messages sent to the agent.
    std::vector<std::pair<int32_t, int32_t>> toAgent()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const sUceReceived& m : sentMwci()) {
            const int32_t kind = kindOf(m);
            out.push_back({kind, m.at<int32_t>(kind == UCE_MWCI_SILM_NOTIFICATION ? 1132 : 1128)});
        }
        return out;
    }
    bool whispering(const sCommonContextId& call)
    {
        for (const cSilmSubscriberEntry& e : s_store.list)
            if (std::memcmp(&e.m_context, &call, sizeof call) == 0) return e.m_whisper;
        return false;
    }
    // Up to whispering (22) by the given requester.
    void toWhisper(const sCommonContextId& call, bool byKey)
    {
        askWhisper(call, byKey);
        ASSERT_EQ(state(call), SILM_CO_WAIT_WHISPER_RESP);
        EXPECT_EQ(toAgent(), (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_BEGIN_CONF_REQ, 4}}))
            << "a begin-conference request of the whisper kind";
        cSilmSupTraceFile trace("silmsup_co_whisper_answer");
        beginConfResponse(call, CSILM_SUCCESS);
        const std::string text = trace.since();
        EXPECT_NE(text.find("Processing BEGIN_CONF_RESP  respCode(CSILM_SUCCESS)\n"), std::string::npos) << text;
        EXPECT_TRUE(whispering(call)) << "marked in the agent's list";
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_ACTIVE});
        msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
        ASSERT_EQ(state(call), SILM_CO_IN_WHISPER);
    }
    static inline const sReport kWhisperResumed{7, SILM_CSTA_CAUSE_IN_MONITOR, 0, SILM_CSTA_MONITORING_WHISPER};
    static inline const sReport kListeningResumed{7, SILM_CSTA_CAUSE_IN_MONITOR, 0, SILM_CSTA_MONITORING_CONTINUOUS};
    static inline const sReport kRefused{5, 0, 2, 0};
};
}  // namespace

// Into the whisper and back to listening, asked by the CTI side or by the
// phone's toggle key: the port active, then send-only again; the CTI side
// told of both; the phone answered status 4 when the whisper is taken, 0
// when it ends. The last whispering supervisor tells the agent that the
// whisper ends; with another one whispering the agent is not told.
TEST_F(SilmSupWhisperTest, IntoTheWhisperAndBackToListening)
{
    const struct
    {
        const char* name;
        bool byKey;
        bool otherWhispers;
    } cases[] = {{"CTI side, alone", false, false}, {"toggle key, another whispers", true, true}};
    uint8_t family = 0x50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listening(++family);
        sCommonContextId otherCall = call;
        otherCall.contextName[1] = 0x77;
        if (c.otherWhispers) {
            s_store.list.push_back(listed("2005", otherCall));
            s_store.list.back().m_whisper = true;
        }
        toWhisper(call, c.byKey);
        EXPECT_EQ(reports(), std::vector<sReport>{kWhisperResumed});
        EXPECT_EQ(s_half.toggles, (c.byKey ? std::vector<std::pair<int32_t, bool>>{{4, true}}
                                           : std::vector<std::pair<int32_t, bool>>{}));
        s_cstaA->clear();
        s_half.clear();
        s_ms->clear();

        askListening(call, c.byKey);
        EXPECT_FALSE(whispering(call));
        EXPECT_EQ(toAgent(), (c.otherWhispers ? std::vector<std::pair<int32_t, int32_t>>{}
                                              : std::vector<std::pair<int32_t, int32_t>>{
                                                    {UCE_MWCI_SILM_NOTIFICATION, SILM_MONITOR_WHISPER}}));
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_SEND_ONLY});
        msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        EXPECT_EQ(reports(), std::vector<sReport>{kListeningResumed});
        EXPECT_EQ(s_half.toggles, (c.byKey ? std::vector<std::pair<int32_t, bool>>{{0, true}}
                                           : std::vector<std::pair<int32_t, bool>>{}));
    }
}

// The lines of the whisper's routines: the request and its refusal by the
// checks, the toggle-key answer, and the return to listening while another
// supervisor still whispers.
TEST_F(SilmSupWhisperTest, WhisperRequestAndReturnLines)
{
    const sCommonContextId call = listening(0x48);
    allowWhisper(false);
    {
        cSilmSupTraceFile trace("silmsup_co_whisper_refused_lines");
        askWhisper(call, true);
        const std::string text = trace.since();
        for (const char* line : {"SilmCoProcessWhisperToggleRequest\n", "Validation for Whisper failed!\n",
                                 "Sending togglekey(status:0, result:0) response for Feature Invocation via toggle key\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    allowWhisper(true);
    s_half.clear();
    sCommonContextId otherCall = call;
    otherCall.contextName[1] = 0x77;
    s_store.list.push_back(listed("2005", otherCall));
    s_store.list.back().m_whisper = true;
    toWhisper(call, true);
    cSilmSupTraceFile trace("silmsup_co_whisper_return_lines");
    askListening(call, true);
    const std::string text = trace.since();
    for (const char* line : {"Skipped notifying the agent.Other whisper supervisors exist.\n",
                             "Sending togglekey(status:0, result:1) response for Feature Invocation via toggle key\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("Could not send MONITORING_END"), std::string::npos) << text;
}

// A whisper that does not come about leaves the supervisor listening and
// is answered in the requester's own channel (the CTI side result 2, the
// phone status 0 with a negative result): refused by the checks, by the
// agent, not answered in 2 s, or ended by the agent's call going; a
// suspend for the whisper's own invocation changes nothing.
TEST_F(SilmSupWhisperTest, RefusalsAnswerTheRequester)
{
    enum eEnd { kChecks, kAgentRefuses, kNoAnswer, kAgentCallGone };
    const struct
    {
        const char* name;
        bool byKey;
        eEnd end;
        int endState;
    } cases[] = {
        {"checks, CTI side", false, kChecks, SILM_CO_IN_MONITOR},
        {"checks, toggle key", true, kChecks, SILM_CO_IN_MONITOR},
        {"agent refuses, toggle key", true, kAgentRefuses, SILM_CO_IN_MONITOR},
        {"no answer, CTI side", false, kNoAnswer, SILM_CO_IN_MONITOR},
        {"agent's call gone, toggle key", true, kAgentCallGone, SILM_CO_PLAY_MS_INTERCEPT},
    };
    uint8_t family = 0x60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listening(++family);
        allowWhisper(c.end != kChecks);
        askWhisper(call, c.byKey);
        if (c.end != kChecks) {
            ASSERT_EQ(state(call), SILM_CO_WAIT_WHISPER_RESP);
            sentMwci();
            cSilmSuspendEv own;
            own.setSuspendCause(6);
            own.setEpId(4);
            own.setContactId(3);
            fromAgent(call, own);
            EXPECT_EQ(state(call), SILM_CO_WAIT_WHISPER_RESP) << "the whisper's own suspend";
            if (c.end == kAgentRefuses) beginConfResponse(call, 3);
            if (c.end == kNoAnswer) raise(call, SILM_CO_SUPERVISOR_TIMER_EVENT, CSILM_CONT_model_id);
            if (c.end == kAgentCallGone) {
                cSilmSuspendEv gone;
                gone.setSuspendCause(SILM_SUSPEND_CALL);
                gone.setEpId(4);
                gone.setContactId(3);
                fromAgent(call, gone);
            }
        }
        EXPECT_EQ(state(call), c.endState);
        EXPECT_FALSE(whispering(call));
        EXPECT_TRUE(portModes().empty()) << "the port keeps listening";
        if (c.byKey) {
            EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
            EXPECT_TRUE(reports().empty());
        } else {
            EXPECT_EQ(reports(), std::vector<sReport>{kRefused});
            EXPECT_TRUE(s_half.toggles.empty());
        }
        allowWhisper(true);
    }
}

// While whispering: a media-server answer of another request leaves the
// port change waiting; a new offer of the phone keeps the port active and
// is acknowledged; a hold ends the whisper (the agent told) and holds the
// port; an event without a row is ignored, not buffered.
TEST_F(SilmSupWhisperTest, MediaOfTheWhisperingSupervisor)
{
    const sCommonContextId call = listening(0x71);
    askWhisper(call, false);
    sentMwci();
    beginConfResponse(call, CSILM_SUCCESS);
    msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP) << "another request's answer";
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    ASSERT_EQ(state(call), SILM_CO_IN_WHISPER);
    s_ms->clear();
    s_half.clear();
    sentMwci();

    raise(call, EvUCESetupAck, CSILM_CONT_model_id);
    EXPECT_EQ(state(call), SILM_CO_IN_WHISPER);
    EXPECT_FALSE(cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(EvUCESetupAck));

    mediaInfo(call, ePurposeDefault);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_ACTIVE});
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    EXPECT_EQ(state(call), SILM_CO_IN_WHISPER);
    EXPECT_EQ(s_half.count(EvUCEMediaInfoB), 1) << "the offer acknowledged";
    EXPECT_TRUE(whispering(call));
    s_ms->clear();

    mediaInfo(call, ePurposeHold);
    EXPECT_FALSE(whispering(call));
    EXPECT_EQ(toAgent(), (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_NOTIFICATION, SILM_MONITOR_WHISPER}}));
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_INACTIVE});
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    EXPECT_EQ(state(call), SILM_CO_HOLDING);
}

// The media server refuses the active port, or never answers: the CTI side
// is told and the session ends through the error exit (off the list);
// the agent's call suspending a whispering supervisor takes it back to
// listening on a send-only port.
TEST_F(SilmSupWhisperTest, FailuresWhileEnteringAndAWhisperSuspended)
{
    uint8_t family = 0x80;
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "no answer");
        const sCommonContextId call = listening(++family);
        askWhisper(call, false);
        sentMwci();
        beginConfResponse(call, CSILM_SUCCESS);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        if (answered)
            msAnswer(call, false, SILM_CO_INDEX_MODIFY_PORT);
        else
            raise(call, SILM_CO_SUPERVISOR_TIMER_EVENT, CSILM_CONT_model_id);
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports().front(), kRefused) << "then the failure of the session";
        EXPECT_EQ(s_store.removes, 1) << "the error exit takes the supervisor off the list";
        EXPECT_NE(state(call), SILM_CO_IN_WHISPER);
    }

    const sCommonContextId call = listening(0x88);
    toWhisper(call, true);
    s_half.clear();
    s_ms->clear();
    sentMwci();
    cSilmSuspendEv handover;
    handover.setSuspendCause(SILM_SUSPEND_HANDOVER);
    handover.setEpId(4);
    handover.setContactId(3);
    fromAgent(call, handover);
    EXPECT_FALSE(whispering(call));
    EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, true}}))
        << "the phone's key, lit when the whisper was taken, goes idle";
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_SEND_ONLY});
    msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
    EXPECT_EQ(state(call), SILM_CO_PLAY_MS_INTERCEPT) << "the circuit's owner plays the stop intercept";
}

// The whisper ends in a barge-in asked with the toggle key (the mark
// cleared, the conference controller asked) or in the supervisor's hang-up
// (the mark cleared, the agent told, the supervisor leaves the list).
TEST_F(SilmSupWhisperTest, AWhisperEndsInABargeInOrAHangUp)
{
    s_reader.agents["2002"].m_allowsBargeIn = true;
    s_reader.supervisors["2004"].m_allowedToBargeIn = true;
    uint8_t family = 0x90;
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "barge-in");
        const sCommonContextId call = listening(++family);
        toWhisper(call, false);
        sentMwci();
        if (hangUp)
            raise(call, EvUCEReleaseA, 1);
        else
            toggleKey(call, SILMC_BI_model_id);
        EXPECT_FALSE(whispering(call));
        const std::vector<std::pair<int32_t, int32_t>> sent = toAgent();
        if (hangUp) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front(), (std::pair<int32_t, int32_t>{UCE_MWCI_SILM_NOTIFICATION, SILM_MONITOR_WHISPER}));
            EXPECT_EQ(s_store.removes, 1) << "off the agent's list";
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent.front().first, UCE_MWCI_SCC_BARGEIN_REQ);
            EXPECT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
        }
    }
    s_reader.agents["2002"].m_allowsBargeIn = false;
    s_reader.supervisors["2004"].m_allowedToBargeIn = false;
}

// A whisper the phone's toggle key began, ended by the CTI side (back to
// listening, or a barge-in): the phone's key goes idle as the whisper ends,
// and the request of the CTI side is answered there.
TEST_F(SilmSupWhisperTest, TheCtiSideEndsAWhisperTheToggleKeyBegan)
{
    s_reader.agents["2002"].m_allowsBargeIn = true;
    s_reader.supervisors["2004"].m_allowedToBargeIn = true;
    const struct
    {
        const char* name;
        int32_t silmType;
        int endState;
    } cases[] = {{"back to listening", 14, SILM_CO_WAIT_MS_RESP}, {"barge-in", 5, SILM_CO_WAIT_BARGEIN_RESP}};
    uint8_t family = 0xA0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listening(++family);
        toWhisper(call, true);
        s_half.clear();
        s_cstaA->clear();
        s_ms->clear();
        sentMwci();
        cti(call, c.silmType);
        EXPECT_FALSE(whispering(call));
        EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, true}})) << "the phone's key idle";
        ASSERT_EQ(state(call), c.endState);
        if (c.silmType == 14) {
            msAnswer(call, true, SILM_CO_INDEX_MODIFY_PORT);
            EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
            EXPECT_EQ(reports(), std::vector<sReport>{kListeningResumed});
        } else {
            raise(call, SILM_CO_SUPERVISOR_TIMER_EVENT, CSILM_CONT_model_id);
            EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
            EXPECT_EQ(reports(), std::vector<sReport>{kRefused}) << "the CTI side's barge-in answered there";
        }
        EXPECT_EQ(s_half.toggles.size(), 1u) << "nothing more to the phone";
    }
    s_reader.agents["2002"].m_allowsBargeIn = false;
    s_reader.supervisors["2004"].m_allowedToBargeIn = false;
}

// A toggle key of another service while whispering is neither answered nor
// consumed: the phone's half call passes it on, the whisper goes on.
TEST_F(SilmSupWhisperTest, AnotherServicesToggleKeyWhileWhisperingIsLeftAlone)
{
    const sCommonContextId call = listening(0xA8);
    toWhisper(call, true);
    s_half.clear();
    cSilmSupTraceFile trace("silmsup_co_whisper_other_key");
    toggleKey(call, 99);
    EXPECT_EQ(state(call), SILM_CO_IN_WHISPER);
    EXPECT_TRUE(whispering(call));
    EXPECT_EQ(s_half.count(EvUCEMWCInfoB), 0) << "not answered";
    EXPECT_EQ(s_half.count(EvUCEMWCInfoA), 1) << "passed on";
    const std::string text = trace.since();
    EXPECT_NE(text.find("Unknown MWCI_TOGGLE_KEY service.Ignoring...\n"), std::string::npos) << text;
}

// The error exit of a session whose supervisor has a port on the circuit
// (the media server refused the whispering port): the port's removal that
// the media server never answers ends in the call's release when the timer
// runs out, the run-out timer reported as not stopped.
TEST_F(SilmSupWhisperTest, AnUnansweredPortRemovalOnTheErrorExitReleasesTheCall)
{
    const sCommonContextId call = listening(0xAC);
    // The media server holds the call's conference circuit (as its answers
    // leave it).
    onCall(call, [](UceDistributor*) {
        cSvcMsContext* ms = nullptr;
        if (UceRWcontext->getMediaServerContext(ms) != 0 || ms == nullptr) {
            UceRWcontext->setMediaServerContext(new cSvcMsContext());
            UceRWcontext->getMediaServerContext(ms);
        }
        ms->m_circuitType = cSvcMsContext::kCircuitConference;
        UceRWcontext->setMediaServerActive(true);
    });
    askWhisper(call, false);
    sentMwci();
    beginConfResponse(call, CSILM_SUCCESS);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    s_assoc.clear();
    msAnswer(call, false, SILM_CO_INDEX_MODIFY_PORT);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP) << "the port's removal asked";
    sentMwci();
    cSilmSupTraceFile trace("silmsup_co_error_removal_ran_out");
    ASSERT_TRUE(s_engine->advanceClock(SILM_CO_MS_TIMER_MS));
    for (int message = 0; message < 16 && s_assoc.count(EvUCEReleaseReqS) == 0; ++message)
        s_engine->receiveOneSent();
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1) << "the call's release asked";
    const std::string text = trace.since();
    EXPECT_NE(text.find("Supervisor timer could not be stopped!"), std::string::npos) << text;
}

// An error of the agent's call while whispering: the call is known by its
// context's name, whatever type the sender's context carries; the whisper
// ends and the port listens again. An error of another call is ignored.
TEST_F(SilmSupWhisperTest, AnErrorOfTheAgentsCallWhileWhisperingIsKnownByItsContextName)
{
    const struct
    {
        const char* name;
        sCommonContextId sender;
        bool taken;
    } cases[] = {
        {"the agent's call, another context type",
         [] {
             sCommonContextId id = kSilmSupAgentCall;
             id.contextType = 56;
             return id;
         }(),
         true},
        {"another call",
         [] {
             sCommonContextId id = kSilmSupAgentCall;
             id.contextName[1] = 0x33;
             return id;
         }(),
         false},
    };
    uint8_t family = 0xC0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = listening(++family);
        toWhisper(call, false);
        s_ms->clear();
        sentMwci();
        cSilmSupTraceFile trace("silmsup_co_whisper_error");
        cSilmErrorEv error;
        error.setEpId(4);
        error.setContactId(3);
        fromAgent(call, error, c.sender);
        const std::string text = trace.since();
        if (c.taken) {
            EXPECT_NE(text.find("Processing silm error event"), std::string::npos) << text;
            EXPECT_FALSE(whispering(call));
            ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
            EXPECT_EQ(portModes(), std::vector<int32_t>{SILM_PORT_SEND_ONLY});
        } else {
            EXPECT_NE(text.find("Ignoring Error msg."), std::string::npos) << text;
            EXPECT_TRUE(whispering(call));
            EXPECT_EQ(state(call), SILM_CO_IN_WHISPER);
            EXPECT_TRUE(portModes().empty());
        }
    }
}
