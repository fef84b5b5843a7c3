// An API monitoring conference on two calls of the in-process engine: the
// application's operations on the supervisor's call 2004 -> 2002, the API leg
// on the monitored call 2001 - 2002, the monitoring messages between them
// handed on by the test as the engine sends them, the conference shell, the
// bridge service and the media server answered by the test. Set-up and
// bridge, the reports to the CTI side, the end of the conference with its
// resources released, and what each call keeps afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "silmagPlainLines.h"
#include "silmapiRoad.h"

using namespace silmService;

// The whole road: the conference is built, the call monitored, the
// conference ended, and nothing of it is left on either call.
TEST_F(SilmApiRoadTest, AConferenceIsBuiltAndEndedLeavingNothing)
{
    establish();

    operate(m_supervisor, operation(SILM_OP_END_CONF_REQ, m_monitored, true));
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_WAIT_REM_PARTIES_RESP);
    sUceReceived removal;
    expectAndHandOn(131, &removal);
    EXPECT_EQ(removal.at<uint8_t>(1128), 0) << "end conference with impact call parties: revert";
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}})) << "the bridge deleted";
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{2, 8}})) << "the circuit handed back";
    EXPECT_EQ(reports(), (std::vector<sReport>{{231, 1, SILMON_CAUSE_OUT_OF_SILM_CONF, 0}})) << "the call out of conference";

    bridgeAnswers(m_monitored, 3, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_STOP_RESP);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{34, 1}})) << "the circuit deleted";
    s_ms->clear();
    s_half.clear();
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 1);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    EXPECT_EQ(s_half.kinds, (std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ})) << "side A renegotiates";

    expectAndHandOn(132);
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(reports(), (std::vector<sReport>{{231, 1, SILMON_CAUSE_OUT_OF_SILM_CONF, 0}}));
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, SILM_API_C_DELETE_CIRCUIT_INDEX);
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_END_CONF_RESP, 0}}));
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IDLE);
    expectNothingLeft();
}

// Events the leg cannot take while it sets the conference up wait, and come
// back once it is in conference: a transfer asked in state 2 is refused only
// after the bridge exists.
TEST_F(SilmApiRoadTest, EventsOfTheSetUpStatesWaitForTheConference)
{
    beginToLeg();
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_CREATE_RESP);
    sUceMWCInfo transfer{};
    transfer.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    raiseOn(m_monitored, EvUCEMWCInfoB, SILMAB_API_BI_model_id, &transfer, sizeof transfer);
    EXPECT_EQ(s_ots.kinds, (std::vector<int32_t>{})) << "buffered, not refused yet";
    shellAnswers(m_monitored, 5);  // another service's circuit counts as success at the start
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(s_ots.kinds, (std::vector<int32_t>{}));
    bridgeAnswers(m_monitored, 1, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    EXPECT_EQ(std::count(s_ots.kinds.begin(), s_ots.kinds.end(), UCE_MWCI_CALL_TRANSFER_DENIED), 1)
        << "raised again in conference";
}

// The shell's answers in the set-up states: error 5 is a success only for
// the start; any failure answers the conference with code 4 and reports the
// call out of conference.
TEST_F(SilmApiRoadTest, AShellFailureDuringTheSetUpAnswersTheConference)
{
    struct sCase
    {
        const char* name;
        int32_t first, second;
        bool stopAndDelete;
    };
    const sCase cases[] = {
        {"start refused", 1, -1, false},
        {"hand-over answered with 5", 0, 5, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        newCalls();
        beginToLeg();
        shellAnswers(m_monitored, c.first);
        if (c.second >= 0) shellAnswers(m_monitored, c.second);
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
        sUceReceived answer;
        ASSERT_TRUE(nextMail(answer));
        EXPECT_EQ(kindOf(answer), UCE_MWCI_SILM_ADD_PARTY_RESP);
        EXPECT_EQ(answer.at<int32_t>(1664), CSILM_MONITOR_NOT_ALLOWED);
        handOn(answer);
        EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_BEGIN_CONF_RESP, 1}}));
        EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IN_CONFERENCE) << "the circuit stays";
        endCalls();
    }
}

// A bridge the bridge service refuses: the conference learns code 7 and
// the circuit is given up; an answer of another kind is ignored.
TEST_F(SilmApiRoadTest, ARefusedBridgeGivesTheCircuitUp)
{
    beginToLeg();
    shellAnswers(m_monitored, 0);
    shellAnswers(m_monitored, 0);
    bridgeAnswers(m_monitored, 3, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_BRIDGE_CREATE_RESP);
    shellRequests();
    bridgeAnswers(m_monitored, 1, 2);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_STOP_RESP)
        << "the shell still holds the circuit";
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{2, 8}})) << "and is asked for it";
    sUceReceived answer;
    ASSERT_TRUE(nextMail(answer));
    EXPECT_EQ(answer.at<int32_t>(1664), 7);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
}

// Each model runs once per call; the conference on a call stops a leg there
// (a supervisor's call is never a monitored one at the same time).
TEST_F(SilmApiRoadTest, EachModelStartsOncePerCall)
{
    cSilmApiLegModel leg;
    EXPECT_EQ(leg.initiate(nullptr), 3);
    onCall(m_monitored, [](UceDistributor*) {
        EXPECT_EQ(host().initiate_service(SILMAB_API_BI_model_id), 0);
        EXPECT_NE(host().initiate_service(SILMAB_API_BI_model_id), 0);
    });
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_ADD_PARTY_REQ);
    onCall(m_monitored, [](UceDistributor*) { EXPECT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    EXPECT_EQ(stateOf(m_monitored, SILMC_API_BI_model_id), SILM_API_C_WAIT_FOR_API_REQ);
    EXPECT_EQ(silmService::SilmQueueTable::callList(m_monitored, SILMAB_API_BI_model_id), nullptr)
        << "the stopped leg's buffer is gone";
}

// A second start of the leg on a call where it runs is refused with a plain
// line naming the call (written while only the plain level is on).
TEST_F(SilmApiRoadTest, TheLegsRefusedSecondStartIsAPlainLine)
{
    std::string expected;
    std::string text;
    {
        cSilmPlainLines lines("silmapi_leg_plain");
        onCall(m_monitored, [&](UceDistributor* d) {
            ASSERT_EQ(host().initiate_service(SILMAB_API_BI_model_id), 0);
            expected = std::string("SILMAPIAB(") + ctxToStr(UceCurrCtxname) +
                       "): Service is already running in this context.";
            auto* leg = dynamic_cast<cSilmApiLegModel*>(SilmApiLegInstance(d));
            ASSERT_NE(leg, nullptr);
            EXPECT_EQ(leg->initiate(d), 3);
        });
        text = lines.since();
    }
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_ADD_PARTY_REQ);
}

// On entering the conference each side whose conference port is not in the
// mode the application asked for (conference mode, 4, here) is asked for
// its media again, once: a send-receive port counts as fitting, and a side
// with a renegotiation already pending is left to it.
TEST_F(SilmApiRoadTest, EnteringTheConferenceRenegotiatesASideWhosePortDiffers)
{
    struct sCase
    {
        const char* name;
        int32_t portA, portB;
        bool pendingA;
        int requestsA, requestsB;
    };
    const sCase cases[] = {
        {"both ports send-receive", 1, 1, false, 0, 0},
        {"both ports in conference mode", 4, 4, false, 0, 0},
        {"side B send-only", 1, 2, false, 0, 1},
        {"side A receive-only", 3, 4, false, 1, 0},
        {"side A receive-only, a renegotiation pending there", 3, 4, true, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        newCalls();
        beginToLeg();
        shellAnswers(m_monitored, 0);
        shellAnswers(m_monitored, 0);
        m_msM.setLegPortMode(0, c.portA);
        m_msM.setLegPortMode(1, c.portB);
        if (c.pendingA)
            onCall(m_monitored, [](UceDistributor*) { UceRWcontext->setStatusIndication2(SILM_API_IND2_RENEGOTIATION_A); });
        s_half.clear();
        s_ots.clear();
        std::string lines;
        {
            const int mask = OpRttXtraMask;
            OpRttXtraMask = ~0;  // every line of the plug-in written
            cSilmTraceFile all("silmapi_entry_renegotiation");
            bridgeAnswers(m_monitored, 1, 0, 7);
            lines = all.since();
            OpRttXtraMask = mask;
        }
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
        EXPECT_EQ(std::count(s_half.kinds.begin(), s_half.kinds.end(), UCE_MWCI_MEDIA_INFO_REQ), c.requestsA);
        EXPECT_EQ(std::count(s_ots.kinds.begin(), s_ots.kinds.end(), UCE_MWCI_MEDIA_INFO_REQ), c.requestsB);
        EXPECT_EQ(lines.find("Connection update required.0-side connection mode = 3, requested mode = 4") !=
                      std::string::npos,
                  c.portA == 3)
            << lines;
        EXPECT_EQ(lines.find("Media negotiation for side 0 already pending.") != std::string::npos, c.pendingA) << lines;
        if (c.pendingA)
            onCall(m_monitored, [](UceDistributor*) { UceRWcontext->clearStatusIndication2(SILM_API_IND2_RENEGOTIATION_A); });
        drainMail();
        endCalls();
    }
}

// The bridge service's answers are read from the event being handled with
// the plug-in's shared reader, which says so: the created bridge in the
// set-up and the deleted one at the end alike.
TEST_F(SilmApiRoadTest, TheBridgeAnswersAreReadByTheSharedReader)
{
    const auto readLines = [](const std::function<void()>& step) {
        cSilmPlainLines plain("silmapi_bridge_answer_read");
        step();
        const std::string lines = plain.since();
        int n = 0;
        for (size_t at = lines.find("SilmGetBridgeRespData: Data retrieved."); at != std::string::npos;
             at = lines.find("SilmGetBridgeRespData: Data retrieved.", at + 1))
            ++n;
        return n;
    };
    beginToLeg();
    shellAnswers(m_monitored, 0);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(readLines([&] { bridgeAnswers(m_monitored, 1, 0, 7); }), 1);
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    withLeg(m_monitored, [](SilmApiABSvcContext& leg) { EXPECT_EQ(leg.ab().m_bridgeId, 7); });
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP);
    ASSERT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IN_CONFERENCE);
    answers();

    operate(m_supervisor, operation(SILM_OP_END_CONF_REQ, m_monitored, true));
    expectAndHandOn(131);
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(readLines([&] { bridgeAnswers(m_monitored, 3, 0); }), 1);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_STOP_RESP);
    withLeg(m_monitored, [](SilmApiABSvcContext& leg) { EXPECT_EQ(leg.ab().m_bridgeId, -1); });
    drainMail();
}
