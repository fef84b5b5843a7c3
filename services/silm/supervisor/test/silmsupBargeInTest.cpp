// The continuous supervisor's barge-in, the model driving: a listening
// supervisor's request (the CTI side's, or the phone's toggle key) goes to
// the conference controller; its answer takes the supervisor off the
// agent's list and circuit into the barge-in state, or back to listening
// with the requester told; a circuit request in the conference is refused.
#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "silmsupContinuousBargeIn.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSetup.h"
#include "silmsupInterception.h"
#include "silmsupModelCall.h"
#include "silmsupTraceFile.h"

using namespace silmService;

namespace
{
class SilmSupBargeInTest : public cSilmSupModelTest
{
protected:
    // The interception service runs on the call, and the call is marked.
    std::pair<bool, bool> intercepted(const sCommonContextId& call)
    {
        bool marked = false;
        onCall(call, [&](UceDistributor*) { marked = UceRWcontext->checkStatusIndication2(SILM_SUP_IND2_SIDE_A_INTERCEPTED); });
        return {interceptionStarted(call), marked};
    }
    void SetUp() override
    {
        cSilmSupModelTest::SetUp();
        allowBargeIn(true);
        s_cstaA->clear();
    }
    void TearDown() override { allowBargeIn(false); }
    static void allowBargeIn(bool on)
    {
        s_reader.agents["2002"].m_allowsBargeIn = on;
        s_reader.supervisors["2004"].m_allowedToBargeIn = on;
    }
    sCommonContextId listening(uint8_t family) { return firstSupervisorListening(family); }
    void fresh()
    {
        s_store = cSilmFakeStore{};
        s_ms->clear();
        s_assoc.clear();
        s_cstaA->clear();
        drain();
    }
    void ctiBargeIn(const sCommonContextId& call) { ctiRequest(call, CSILM_CONT_model_id, 5); }
    void controllerAnswer(const sCommonContextId& call, int32_t result)
    {
        controllerAnswerFor(call, CSILM_CONT_model_id, result);
    }
    // The change-connection answers to the CTI side (their results).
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
};
}  // namespace

// The CTI side's barge-in: the request names the agent's call and this
// model; the controller's success takes the supervisor off the list and
// the circuit into the barge-in state, the agent told that its monitoring
// ends; a fall-back of the conference to a basic call (the revert bit of
// the message's indicator word) goes on to state 20.
// The supervisor is under lawful interception: the conference is too.
TEST_F(SilmSupBargeInTest, TheControllersSuccessLeavesListAndCircuit)
{
    interceptionSubjects("2004");
    const sCommonContextId call = listening(0x21);
    s_store.list = {listed("2004", call)};
    s_store.eraseOnRemove = true;
    cSilmSupTraceFile asked("silmsup_co_cti_barge_in");
    ctiBargeIn(call);
    ASSERT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
    const std::string askedText = asked.since();
    EXPECT_NE(askedText.find("SILMON_TYPE_BARGE received. process request\n"), std::string::npos) << askedText;
    const std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SCC_BARGEIN_REQ);
    EXPECT_EQ(sent[0].at<int32_t>(1268), CSILM_CONT_model_id) << "the answer is asked for this model";
    sCommonContextId target{};
    std::memcpy(&target, sent[0].body.data() + 1088, sizeof target);
    EXPECT_EQ(std::memcmp(&target, &kSilmSupAgentCall, sizeof target), 0);

    controllerAnswer(call, 0);
    EXPECT_EQ(s_store.removes, 1) << "off the agent's list";
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    msAnswer(call, true, SILM_CO_DELETE_PORT_INDEX);
    ASSERT_EQ(state(call), SILM_CO_BARGE_IN);
    EXPECT_TRUE(changeConnectionAnswers().empty()) << "the controller reports the barge-in itself";
    EXPECT_EQ(intercepted(call), std::make_pair(true, true));
    interceptionSubjects("");

    auto end = std::make_unique<sUceMWCInfo>();
    *end = sUceMWCInfo{};
    end->m_multiWayCallInfoType = UCE_MWCI_SILM_RESUME;
    cSilmSupTraceFile ignored("silmsup_co_barge_in_ignores");
    raise(call, EvUCEMWCInfoA, CSILM_CONT_model_id, end.get(), sizeof *end);
    EXPECT_EQ(state(call), SILM_CO_BARGE_IN);
    const std::string ignoredText = ignored.since();
    EXPECT_NE(ignoredText.find("Ignoring MWCI of type\n"), std::string::npos) << ignoredText;
    end->m_multiWayCallInfoType = UCE_MWCI_CONF_END;
    raise(call, EvUCEMWCInfoA, CSILM_CONT_model_id, end.get(), sizeof *end);
    EXPECT_EQ(state(call), SILM_CO_BARGE_IN) << "a plain end keeps the conference state";
    const uint32_t sameBitInTheTypeData = 0x2000;
    std::memcpy(&end->m_mwciSpeData, &sameBitInTheTypeData, sizeof sameBitInTheTypeData);
    raise(call, EvUCEMWCInfoA, CSILM_CONT_model_id, end.get(), sizeof *end);
    EXPECT_EQ(state(call), SILM_CO_BARGE_IN) << "the revert mark is the indicator word's, not the type data's";
    end->m_existingMsgParametersExt3 |= MWCI_FLAG_REVERT_TO_BASIC_CALL;
    raise(call, EvUCEMWCInfoA, CSILM_CONT_model_id, end.get(), sizeof *end);
    EXPECT_EQ(state(call), SILM_CO_WAIT_RELEASE);
}

// A supervisor that is an agent itself ends the continuous session in the
// conference with the agent service of its call asked to start, carrying
// the conference's store id and connection.
TEST_F(SilmSupBargeInTest, ASupervisorThatIsAnAgentEndsWithItsAgentServiceStarted)
{
    s_reader.agents["2004"] = s_reader.agents["2002"];
    const sCommonContextId call = listening(0x28);
    s_store.list = {listed("2004", call)};
    s_store.eraseOnRemove = true;
    ctiBargeIn(call);
    ASSERT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
    sentMwci();
    controllerAnswer(call, 0);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    sentMwci();
    msAnswer(call, true, SILM_CO_DELETE_PORT_INDEX);
    EXPECT_EQ(state(call), 0);
    std::vector<sUceReceived> starts;
    for (const sUceReceived& m : sentMwci())
        if (kindOf(m) == UCE_MWCI_SILM_NOTIFICATION) starts.push_back(m);
    s_reader.agents.erase("2004");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].at<int32_t>(1128), SILM_NOTIF_CONFERENCE_INFO);
    EXPECT_EQ(starts[0].at<uint32_t>(1156), 501u) << "the conference's store id";
    EXPECT_STREQ(reinterpret_cast<const char*>(starts[0].body.data() + 1160), "conn-9");
    EXPECT_EQ(std::memcmp(&starts[0].header().m_destContext, &call, sizeof call), 0) << "the supervisor's own call";
}

// A refused or unanswered barge-in takes the supervisor back to listening
// and answers the CTI side with result 2; a supervisor not allowed to barge
// in is answered at once and stays.
TEST_F(SilmSupBargeInTest, RefusalsAnswerTheCtiSide)
{
    const struct
    {
        const char* name;
        bool allowed;
        int answer;  // -1 time-out, else the controller's result
    } cases[] = {{"refused", true, 1}, {"no answer", true, -1}, {"not allowed", false, 0}};
    uint8_t family = 0x30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const sCommonContextId call = listening(++family);
        allowBargeIn(c.allowed);
        ctiBargeIn(call);
        if (c.allowed) {
            ASSERT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
            if (c.answer < 0)
                raise(call, SILM_CO_SUPERVISOR_TIMER_EVENT, CSILM_CONT_model_id);
            else
                controllerAnswer(call, c.answer);
        }
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        EXPECT_EQ(changeConnectionAnswers(), std::vector<int32_t>{2});
        EXPECT_EQ(s_store.removes, 0);
        allowBargeIn(true);
        s_cstaA->clear();
    }
}

// The phone's toggle key asks: the controller's success answers the phone
// (status 4), a refusal answers it with status 0; the CTI side hears
// nothing of either.
TEST_F(SilmSupBargeInTest, TheToggleKeyIsAnsweredOnThePhone)
{
    for (int32_t result : {0, 1}) {
        SCOPED_TRACE(result);
        fresh();
        const sCommonContextId call = listening(static_cast<uint8_t>(0x41 + result));
        phoneToggleKey(call, SILMC_BI_model_id);
        ASSERT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
        s_half.clear();
        controllerAnswer(call, result);
        ASSERT_FALSE(s_half.kinds.empty());
        EXPECT_EQ(s_half.kinds.front(), UCE_MWCI_TOGGLE_KEY) << "the phone is answered";
        EXPECT_TRUE(changeConnectionAnswers().empty());
    }
}

// A barge-in asked by the toggle key that the checks refuse answers the
// phone with the key switched off and a negative result, never the CTI
// side, and the supervisor keeps listening.
TEST_F(SilmSupBargeInTest, AToggleKeyBargeInRefusedByTheChecksAnswersThePhone)
{
    fresh();
    const sCommonContextId call = listening(0x45);
    allowBargeIn(false);
    s_half.clear();
    cSilmSupTraceFile trace("silmsup_co_barge_key_refused");
    phoneToggleKey(call, SILMC_BI_model_id);
    const std::string text = trace.since();
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    EXPECT_EQ(s_half.toggles, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
    EXPECT_TRUE(changeConnectionAnswers().empty());
    for (const char* line : {"SilmCoProcessBargeInRequest\n", "Validation for barge in failed!\n",
                             "Sending togglekey(status:0, result:0) response for Feature Invocation via toggle key\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("Failed sending BargeIn response(false)"), std::string::npos) << text;
    allowBargeIn(true);
}

// In the conference the supervisor has no circuit of its own to tell about:
// another call's circuit request is answered at once with a failure and no
// circuit, and the supervisor stays in the conference.
TEST_F(SilmSupBargeInTest, ACircuitRequestInTheConferenceIsAnsweredNegatively)
{
    fresh();
    const sCommonContextId call = listening(0x51);
    s_store.list = {listed("2004", call)};
    s_store.eraseOnRemove = true;
    ctiBargeIn(call);
    ASSERT_EQ(state(call), SILM_CO_WAIT_BARGEIN_RESP);
    controllerAnswer(call, 0);
    ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    msAnswer(call, true, SILM_CO_DELETE_PORT_INDEX);
    ASSERT_EQ(state(call), SILM_CO_BARGE_IN);
    sentMwci();

    cSilmInfoReqEv request;
    request.setRequestType(SILM_INFO_CIRCUIT);
    cSilmSupTraceFile trace("silmsup_co_barge_in_circuit_request");
    fromAgent(call, request);
    EXPECT_EQ(state(call), SILM_CO_BARGE_IN);
    const std::string text = trace.since();
    EXPECT_NE(text.find("Processing silm info request\n"), std::string::npos) << text;
    const std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_RESP);
    const cSilmInfoRespEv answer(reinterpret_cast<const sUceMWCInfo*>(sent[0].body.data() + SILM_MWCI_DATA_AT),
                                 SILM_MWCI_DATA_SIZE);
    EXPECT_FALSE(answer.getSuccess());
    EXPECT_FALSE(answer.getHasCircuit());
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0)
        << "back to the asking call";
}
