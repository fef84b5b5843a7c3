// The continuous supervisor's road, the model itself driving: a
// supervisor's routing response is checked, the supervisor enters the
// agent's list and its call is routed towards the agent; the agent's
// sessions come with the probe's SETUPACK, the probe is released, the
// agent's session takes the begin-conference request and the first
// supervisor creates the monitoring circuit; a second supervisor of the
// same agent asks the first for its circuit, waits for it, and adds its
// port to that circuit.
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
        // Timers of the earlier calls expire too: messages are taken until
        // the refresh is seen.
        for (int message = 0; message < 32 && s_half.kinds.empty(); ++message)
            if (!s_engine->receiveOne(30000)) break;
        EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ}) << "the media refreshed";
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        withContext(call, [&](UceDistributor*) { timer = SilmCoCurrentContext().co().m_irmInactivityTimerId; });
        EXPECT_EQ(durationOf(timer), c.periodMs) << "started again";
        withContext(call, [](UceDistributor*) { SilmStopTimer(SilmCoCurrentContext().co().m_irmInactivityTimerId); });
    }
    UceParameterManagement->setParameterIntegerValue(index, 360);
}
