// The continuous supervisor's road, the model itself driving: a
// supervisor's routing response is checked, the supervisor enters the
// agent's list and its call is routed towards the agent; the agent's
// sessions come with the probe's SETUPACK, the probe is released, the
// agent's session takes the begin-conference request and the first
// supervisor creates the monitoring circuit; a second supervisor of the
// same agent asks the first for its circuit, waits for it, and adds its
// port to that circuit; each listens once the agent's session resumes.
#include <algorithm>
#include <cstdlib>

#include "VytTm.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCommon.h"
#include "silmsupModelCall.h"

using namespace silmService;

using SilmSupRoadTest = cSilmSupModelTest;

TEST_F(SilmSupRoadTest, TheFirstSupervisorCreatesTheCircuitTheSecondJoinsIt)
{
    const sCommonContextId first = supervisorCall("2004", 0x71);
    firstSupervisorOnTheCircuit(first);
    // The agent's session asks for the circuit, bridges to it and resumes:
    // the supervisor hears 591 on its port and listens.
    cSilmInfoReqEv circuitRequest;
    circuitRequest.setRequestType(0);
    circuitRequest.setEpId(4);
    circuitRequest.setContactId(3);
    fromAgent(first, circuitRequest);
    std::vector<sUceReceived> answers = sentMwci();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(kindOf(answers[0]), UCE_MWCI_SILM_INFO_RESP);
    EXPECT_EQ(cSilmInfoRespEv(reinterpret_cast<const sUceMWCInfo*>(answers[0].body.data() + SILM_MWCI_DATA_AT),
                              SILM_MWCI_DATA_SIZE)
                  .getSuccess(),
              true);
    cSilmResumeEv resume;
    resume.setEpId(4);
    resume.setContactId(3);
    fromAgent(first, resume);
    ASSERT_EQ(state(first), SILM_CO_PLAY_MS_INTERCEPT);
    msAnswer(first, true, 2);
    ASSERT_EQ(state(first), SILM_CO_IN_MONITOR) << "the first supervisor listens";

    // The second supervisor finds the first in the agent's list and asks it
    // for the circuit.
    const sCommonContextId second = supervisorCall("2005", 0x72);
    s_store.list = {listed("2004", first), listed("2005", second)};
    s_ms->clear();
    routingResponse(second, "2002");
    EXPECT_EQ(state(second), SILM_CO_WAIT_CIRCUIT_INFO_RESP) << "the second waits for circuit information";
    std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_REQ);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &first, sizeof first), 0);

    // The first answers with its circuit; the second enters the list and is
    // routed, and after the probe adds its port to that circuit.
    redeliver(sent[0]);
    sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_RESP);
    redeliver(sent[0]);
    EXPECT_EQ(state(second), SILM_CO_WAIT_SETUP_ACK);
    EXPECT_STREQ(view(second).m_msCircuitId.m_circuitId, "circ-7");
    setupAck(second, {});
    raise(second, EvUCEReleaseAckB, 3);
    ASSERT_EQ(state(second), SILM_CO_WAIT_BEGIN_CONF_RESP) << "the session named by the first supervisor is asked";
    sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0);
    beginConfResponse(second, CSILM_SUCCESS);
    EXPECT_EQ(state(second), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, 4}})) << "a port is added";
    msAnswer(second, true, 4);
    EXPECT_EQ(state(second), SILM_CO_WAIT_RESUME_REQ);
    resume.setDestination(CSILM_CONT_model_id, second, My_alias_with_backup);
    fromAgent(second, resume);
    msAnswer(second, true, 2);
    EXPECT_EQ(state(second), SILM_CO_IN_MONITOR) << "the second supervisor listens";
}

// The inactivity timer of a listening supervisor runs for the period its
// threshold maps to (30 minutes up to 59 minutes, half the threshold up to
// 1,140 minutes, 12 hours above); its expiry refreshes the supervisor's
// media with a media-information request and starts it again.
TEST_F(SilmSupRoadTest, TheInactivityTimerRunsForTheMappedPeriod)
{
    uint32_t index = 0;
    if (!UceParameterManagement->isParameterStringExisting(SILM_INACTIVITY_PARAMETER, index)) {
        cRegisterParameter parameter;
        parameter.m_parameterString = SILM_INACTIVITY_PARAMETER;
        parameter.m_type = UCE_PARM_INTEGER;
        parameter.m_defaultIntegerValue = 360;
        index = UceParameterManagement->registerParameterString(parameter);
    }
    auto durationOf = [](const VytTmTimerId& id) {
        VytTmTimerInfo_t* info = nullptr;
        int32_t ms = -1;
        if (VytTmCheckTimer(&id, &info) == 0 && info != nullptr) ms = info->m_durationMs;
        std::free(info);
        return ms;
    };
    const struct
    {
        int32_t minutes;
        int32_t periodMs;
    } cases[] = {{59, 30 * 60000}, {60, 30 * 60000}, {1140, 570 * 60000}, {1141, 12 * 3600000}};
    uint8_t family = 0x80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        UceParameterManagement->setParameterIntegerValue(index, c.minutes);
        const sCommonContextId call = supervisorCall("2004", ++family);
        putState(call, SILM_CO_IN_MONITOR);
        VytTmTimerId timer{};
        withContext(call, [&](UceDistributor*) {
            SilmCoStartInactivityTimer();
            timer = SilmCoCurrentContext().co().m_irmInactivityTimerId;
        });
        EXPECT_EQ(durationOf(timer), c.periodMs);
        s_half.clear();
        ASSERT_TRUE(s_engine->advanceClock(c.periodMs));
        // Timers of other calls expire too: messages are taken until this
        // call's timer was started again.
        auto current = [&] {
            VytTmTimerId id{};
            withContext(call, [&](UceDistributor*) { id = SilmCoCurrentContext().co().m_irmInactivityTimerId; });
            return id;
        };
        for (int message = 0; message < 64; ++message) {
            const VytTmTimerId now = current();
            if (std::memcmp(&timer, &now, sizeof timer) != 0 || !s_engine->receiveOne(30000)) break;
        }
        const VytTmTimerId restarted = current();
        ASSERT_NE(std::memcmp(&timer, &restarted, sizeof timer), 0) << "started again";
        EXPECT_EQ(durationOf(restarted), c.periodMs);
        EXPECT_NE(std::find(s_half.kinds.begin(), s_half.kinds.end(), UCE_MWCI_MEDIA_INFO_REQ), s_half.kinds.end())
            << "the media refreshed";
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        withContext(call, [](UceDistributor*) { SilmStopTimer(SilmCoCurrentContext().co().m_irmInactivityTimerId); });
    }
    UceParameterManagement->setParameterIntegerValue(index, 360);
}
