// The barge-in supervisor (model 226) on calls of the in-process engine:
// supervisor 2004 barges into a call of agent 2002, by the barge-in code
// with the agent's number, by the code alone (the number collected) or at a
// CTI application's request; the agent's calls answer the begin-conference
// request and the test answers as the conference controller and the media
// server.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "SvcMsUtil.h"
#include "UceMultiWayCallInfo.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "silmsupBargeInModel.h"
#include "silmsupBargeInStates.h"
#include "silmsupCommonStates.h"
#include "silmsupModelCall.h"
#include "silmsupTraceFile.h"
#include "silmagPlainLines.h"

namespace silmService
{
namespace
{
// A call of the agent, its record in the store (a request goes only to a
// call that exists).
sCommonContextId agentCall(uint8_t n)
{
    sCommonContextId id = kSilmSupAgentCall;
    id.contextName[1] = n;
    const uint8_t record[4] = {1};
    EXPECT_EQ(VytCtxPutContextNoReplication(id.contextName, 16, 55, sizeof record, record), 0);
    return id;
}

// The service data of the test's own, with services assigned by number.
class cSilmBiReader : public cSilmFakeReader
{
public:
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
        if (assigned.count({dn, service}) != 0) return true;
        if (service == SILM_BI_ONE_NUMBER_SERVICE) return false;
        return cSilmFakeReader::isServiceAssigned(dn, service);
    }
    std::set<std::pair<std::string, int32_t>> assigned;
};

// A store that binds a one-number device to the agent's number.
class cSilmBiStore : public cSilmFakeStore
{
public:
    int readOnd(const std::string& ons, std::string& ond) override
    {
        if (ons != onsNumber) return SILM_SSAL_FAILED;
        ond = "2002-desk";
        return 0;
    }
    std::string onsNumber;
};

struct sBargeInCstaSeen
{
    int32_t silmType;
    int32_t result;
    int32_t monitorType;
};
}  // namespace

class SilmSupBargeInSupervisorTest : public cSilmSupModelTest
{
protected:
    static void SetUpTestSuite()
    {
        cSilmSupModelTest::SetUpTestSuite();
        s_bi = static_cast<cSilmBargeInModel*>(SilmSupCreateBargeInModel());
        addModel(s_bi);
        for (cSilmSupRecorder* agentModel : {s_agentLeg, s_agentSession}) {
            agentModel->host = &host();
            ASSERT_EQ(host().register_service(agentModel, false), 0);
        }
        s_biReader.agents = s_reader.agents;
        s_biReader.supervisors = s_reader.supervisors;
        SilmSetServiceDataReader(&s_biReader);
        SilmSetStoreAccess(&s_biStore);
        // The agent's number as collected digits translate.
        const std::string dir = vyttest::makeTempDirForProcess("silmsup_bi_xla");
        XLA::xlaSetDbPath(dir + "/translation.db");
        std::ofstream(dir + "/seed.txt") << "endpoint 102 8\nalias 2002 102\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(dir + "/seed.txt", error), 0) << error;
    }
    static void TearDownTestSuite()
    {
        XLA::xlaSetDbPath("");
        cSilmSupModelTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        cSilmSupModelTest::SetUp();
        s_biStore = cSilmBiStore{};
        s_biReader.assigned.clear();
        s_biReader.unassigned.clear();
        s_biReader.agents.erase("2004");
        s_biReader.agents["2002"].m_allowsBargeIn = true;
        s_biReader.supervisors["2004"].m_allowedToBargeIn = true;
        s_cstaA->clear();
        s_out.clear();
        s_half.clear();
    }

    // The supervisor's call from 2004; with `joined` a CTI application's call
    // that names the agent's call to join.
    sCommonContextId biCall(uint8_t family, bool joined = false)
    {
        cUceSetup setup;
        setup.m_callingParty.m_address.m_addressType = 1;
        std::snprintf(setup.m_callingParty.m_address.m_e164.m_digits, 32, "2004");
        std::snprintf(setup.m_calledParty.m_e164.m_digits, 32, "*44");
        setup.m_calledParty.m_addressType = 1;
        if (joined) {
            setup.m_joinContext = agentCall(9);
            setup.m_joinAlias.set(My_alias_with_backup);
        }
        const sCommonContextId call = newCall(setup, family);
        int rc = -1;
        onCall(call, [&](UceDistributor*) { rc = host().initiate_service(SILMC_BI_model_id); });
        EXPECT_EQ(rc, 0);
        drain();
        return call;
    }
    int biState(const sCommonContextId& call)
    {
        int s = -1;
        onCall(call, [&](UceDistributor* d) {
            s = svcUtility::isServiceActive(d, SILMC_BI_model_id) ? host().get_service_state(SILMC_BI_model_id) : 0;
        });
        return s;
    }
    void putBiState(const sCommonContextId& call, int16_t s)
    {
        onCall(call, [&](UceDistributor*) { ASSERT_EQ(host().set_service_state(SILMC_BI_model_id, s), 0); });
    }
    void biTimer(const sCommonContextId& call) { raise(call, SILM_BI_SUPERVISOR_TIMER_EVENT, SILMC_BI_model_id); }
    void biMsAnswer(const sCommonContextId& call, bool success, int32_t index, const char* digits = "")
    {
        UceCallEvent answer = cSilmSupCallTest::msAnswer(success, index, digits);
        raise(call, EvUCEMediaSrvrResp, SILMC_BI_model_id, answer.get_data(), sizeof(sSvcMsResponse));
    }
    // The agent's signalling manager lists the agent's calls: (call, connected).
    void listCalls(const sCommonContextId& call, const std::vector<std::pair<sCommonContextId, bool>>& calls)
    {
        cUceSetupAck ack;
        ack.m_messageId = UCE_MSGTYPE_SETUPACK;
        ack.m_destContext = call;
        ack.m_callSide = 1;
        ack.m_sourceAliasName.set("uagate12");
        ack.m_silmSessionInfo.m_numberOfSessions = static_cast<int32_t>(calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            ack.m_silmSessionInfo.m_sessionContext[i] = calls[i].first;
            ack.m_silmSessionInfo.m_connected[i] = calls[i].second ? 1 : 0;
        }
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &ack, ack.sendLength(), "uagate12"));
    }
    // The answer of the agent's call `from` to the begin-conference request.
    void agentAnswers(const sCommonContextId& call, int32_t code, const sCommonContextId& from)
    {
        cSilmStartMonitorRespEv resp;
        resp.setRespCode(code);
        resp.setEpId(4);
        resp.setContactId(3);
        resp.setDestination(SILMC_BI_model_id, call, My_alias_with_backup);
        ASSERT_EQ(SilmMWCIInterface::send(resp), SILM_RC_SUCCESS);
        // As the agent's leg (model 197) of that call sends it.
        const int32_t answering = CSILMA_model_id;
        for (sUceReceived& m : sentMwci()) {
            std::memcpy(m.body.data() + SILM_SRC_CTX_AT, &from, sizeof from);
            std::memcpy(m.body.data() + SILM_SRC_MODEL_AT, &answering, sizeof answering);
            redeliver(m);
        }
    }
    // The conference controller's answer, as it reaches the requesting model.
    void controllerAnswers(const sCommonContextId& call, int32_t result)
    {
        auto info = std::make_unique<sUceMWCInfo>();
        *info = sUceMWCInfo{};
        info->m_multiWayCallInfoType = UCE_MWCI_SCC_BARGEIN_RESP;
        info->m_conferenceId = 610;
        info->m_mwciSpeData.m_sccBargeInResp.m_result = result;
        std::snprintf(info->m_mwciSpeData.m_sccBargeInResp.m_connectionId, 33, "scc-610");
        raise(call, EvUCEMWCInfoA, SILMC_BI_model_id, info.get(), sizeof *info);
    }
    // The one message sent since the last look; its kind checked.
    sUceReceived onlySent(int32_t kind)
    {
        const std::vector<sUceReceived> sent = sentMwci();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty()) return {};
        EXPECT_EQ(kindOf(sent[0]), kind);
        return sent[0];
    }
    static bool sentTo(const sUceReceived& m, const sCommonContextId& call)
    {
        return std::memcmp(&m.header().m_destContext, &call, sizeof call) == 0;
    }
    static std::vector<sBargeInCstaSeen> cstaSeen()
    {
        std::vector<sBargeInCstaSeen> out;
        for (const auto& d : s_cstaA->data) {
            if (d.size() < 28) continue;
            sBargeInCstaSeen seen{};
            std::memcpy(&seen.silmType, d.data() + 8, 4);
            std::memcpy(&seen.result, d.data() + 16, 4);
            std::memcpy(&seen.monitorType, d.data() + 24, 4);
            out.push_back(seen);
        }
        return out;
    }
    static bool cstaSawType(int32_t type)
    {
        for (const sBargeInCstaSeen& s : cstaSeen())
            if (s.silmType == type) return true;
        return false;
    }
    bool timerRunning(const sCommonContextId& call)
    {
        bool running = false;
        onCall(call, [&](UceDistributor*) {
            SilmBISupervisorContext context(true);
            running = SilmIsTimerRunning(context.sup().m_supervisorTimerId);
        });
        return running;
    }
    // The supervisor's call ended by the model: its release asked for.
    int releasesAsked() const { return s_assoc.count(EvUCEReleaseReqS); }

    // Code and agent number up to the begin-conference request to the
    // agent's connected call `session`.
    void toBeginConference(const sCommonContextId& call, const sCommonContextId& session)
    {
        routingResponse(call, "2002");
        ASSERT_EQ(biState(call), SILM_BI_WAIT_SETUP_ACK);
        listCalls(call, {{session, true}});
        ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
        EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), session));
    }
    // A failure's end: the announcement, then its end releases the call.
    void expectAnnouncementThenRelease(const sCommonContextId& call, uint32_t announcement)
    {
        EXPECT_EQ(biState(call), SILM_BI_FAILURE);
        EXPECT_EQ(intercepts(), std::vector<uint32_t>{announcement});
        EXPECT_TRUE(cstaSawType(12)) << "the CTI side hears of the failure";
        EXPECT_EQ(releasesAsked(), 0);
        biMsAnswer(call, true, 1);
        EXPECT_EQ(biState(call), 0);
        EXPECT_EQ(releasesAsked(), 1);
        EXPECT_FALSE(timerRunning(call));
    }
    // The agent models a supervisor's call may carry before the service starts.
    static inline cSilmSupRecorder* s_agentLeg = new cSilmSupRecorder(CSILMA_model_id);
    static inline cSilmSupRecorder* s_agentSession = new cSilmSupRecorder(CSILMAG_model_id);

    static inline cSilmBargeInModel* s_bi = nullptr;
    static inline cSilmBiReader s_biReader;
    static inline cSilmBiStore s_biStore;
};

// The barge-in code with the agent's number: the probing set-up's answer
// lists the agent's call, which begins the conference; the controller is
// asked for this model, and its success ends the service with the
// supervisor left in the conference: no release, no announcement.
TEST_F(SilmSupBargeInSupervisorTest, TheControllersSuccessEndsTheServiceWithoutRelease)
{
    const sCommonContextId call = biCall(0x11);
    const sCommonContextId session = agentCall(1);
    routingResponse(call, "2002");
    ASSERT_EQ(biState(call), SILM_BI_WAIT_SETUP_ACK);
    // The code's route is the service's own: the associator translates the
    // agent's number again to route the call towards the agent.
    EXPECT_EQ(s_assoc.count(EvUCERoutingResponse), 0) << "the code's routing response is consumed";
    EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), 1) << "the call is routed towards the agent";
    ASSERT_FALSE(cstaSeen().empty());
    EXPECT_EQ(cstaSeen()[0].silmType, 3) << "the CTI side hears of the join";
    EXPECT_EQ(cstaSeen()[0].monitorType, SILM_BI_CSTA_MONITORING_BARGE_IN);

    listCalls(call, {{session, true}});
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_EQ(s_out.count(EvUCEReleaseA), 1) << "the probing leg is released";
    const sUceReceived request = onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_TRUE(sentTo(request, session));
    EXPECT_EQ(request.at<int32_t>(SILM_SRC_MODEL_AT), SILMC_BI_model_id) << "answered to this model";
    EXPECT_TRUE(timerRunning(call));

    s_cstaA->clear();
    agentAnswers(call, CSILM_SUCCESS, session);
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BARGEIN_RESP);
    ASSERT_FALSE(cstaSeen().empty());
    EXPECT_EQ(cstaSeen()[0].silmType, 4);
    EXPECT_EQ(cstaSeen()[0].result, 1) << "the checks passed";
    const sUceReceived barge = onlySent(UCE_MWCI_SCC_BARGEIN_REQ);
    sCommonContextId into{};
    std::memcpy(&into, barge.body.data() + 1088, sizeof into);
    EXPECT_EQ(std::memcmp(&into, &session, sizeof into), 0) << "into the call that began the conference";
    EXPECT_EQ(barge.at<int32_t>(1124), BARGEIN_PAC_WITH_DN);
    EXPECT_EQ(barge.at<int32_t>(1128), CSILMA_model_id) << "the answering side";
    EXPECT_EQ(barge.at<int32_t>(1268), SILMC_BI_model_id) << "the answer is asked for this model";
    EXPECT_TRUE(sentTo(barge, call)) << "through the supervisor's own call";

    controllerAnswers(call, 0);
    EXPECT_EQ(biState(call), 0);
    EXPECT_EQ(releasesAsked(), 0);
    EXPECT_TRUE(intercepts().empty());
    EXPECT_FALSE(timerRunning(call));
}

// The agent's calls are asked in turn, connected ones first; a call that
// cannot take the conference (unstable, or not monitored) passes the
// request on to the next; after the last, announcement 594.
TEST_F(SilmSupBargeInSupervisorTest, ConnectedCallsAreTriedFirstThenTheOthers)
{
    const sCommonContextId call = biCall(0x21);
    const sCommonContextId ringing = agentCall(2), first = agentCall(3), second = agentCall(4);
    routingResponse(call, "2002");
    listCalls(call, {{ringing, false}, {first, true}, {second, true}});
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), first));
    agentAnswers(call, CSILM_UNSTABLE_CALL, first);
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), second));
    agentAnswers(call, CSILM_ERROR_CALL_NOT_MONITORED, second);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), ringing));
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{});
    int refusals = 0;
    for (const sBargeInCstaSeen& s : cstaSeen()) refusals += s.silmType == 4 && s.result == 2;
    EXPECT_EQ(refusals, 2) << "each refusal told to the CTI side";
    agentAnswers(call, CSILM_UNSTABLE_CALL, ringing);
    expectAnnouncementThenRelease(call, SILM_BI_ANN_GENERAL_FAILURE);
}

// The routing response's checks: a request that is not permitted hears
// 601, any other refusal 594; the routing response goes no further and
// nothing is sent to the agent.
TEST_F(SilmSupBargeInSupervisorTest, RefusedChecksPlay601OrElse594)
{
    const struct
    {
        const char* name;
        const char* agent;
        uint32_t announcement;
    } cases[] = {
        {"supervisor may not barge in", "2002", SILM_BI_ANN_NOT_PERMITTED},
        {"agent may not be barged", "2002", SILM_BI_ANN_NOT_PERMITTED},
        {"agent service not assigned", "2002", SILM_BI_ANN_NOT_PERMITTED},
        {"supervisor service not assigned", "2002", SILM_BI_ANN_NOT_PERMITTED},
        {"the supervisor's own number", "2004", SILM_BI_ANN_GENERAL_FAILURE},
    };
    uint8_t family = 0x30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string name = c.name;
        if (name == "supervisor may not barge in") s_biReader.supervisors["2004"].m_allowedToBargeIn = false;
        if (name == "agent may not be barged") s_biReader.agents["2002"].m_allowsBargeIn = false;
        if (name == "agent service not assigned") s_biReader.unassigned["2002"] = true;
        if (name == "supervisor service not assigned") s_biReader.supervisors["2004"].m_status = 0;
        if (name == "the supervisor's own number") s_biReader.agents["2004"] = s_biReader.agents["2002"];
        const sCommonContextId call = biCall(++family);
        routingResponse(call, c.agent);
        EXPECT_EQ(s_assoc.count(EvUCERoutingResponse), 0) << "consumed";
        EXPECT_TRUE(sentMwci().empty());
        expectAnnouncementThenRelease(call, c.announcement);
        s_biReader.supervisors["2004"].m_status = 1;
    }
}

// Failures after the checks, each ending in 594 and the release once the
// announcement is over: no call of the agent, a refusal of the agent's
// call, the controller's refusal or an answer it does not know, and every
// answer that never comes.
TEST_F(SilmSupBargeInSupervisorTest, FailuresOnTheRoadPlay594)
{
    enum eStep { NO_CALLS, NO_SUCH_CALL, AGENT_REFUSES, BEGIN_CONF_UNANSWERED, CONTROLLER_REFUSES, CONTROLLER_UNKNOWN, CONTROLLER_UNANSWERED };
    const struct
    {
        const char* name;
        eStep step;
    } cases[] = {{"no call of the agent", NO_CALLS},          {"a listed call that does not exist", NO_SUCH_CALL},
                 {"the agent's call refuses", AGENT_REFUSES},
                 {"no begin-conference answer", BEGIN_CONF_UNANSWERED}, {"the controller refuses", CONTROLLER_REFUSES},
                 {"an unknown controller result", CONTROLLER_UNKNOWN}, {"no controller answer", CONTROLLER_UNANSWERED}};
    uint8_t family = 0x40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = biCall(++family);
        const sCommonContextId session = agentCall(5);
        if (c.step == NO_CALLS || c.step == NO_SUCH_CALL) {
            sCommonContextId gone = kSilmSupAgentCall;
            gone.contextName[1] = 0xEE;
            routingResponse(call, "2002");
            if (c.step == NO_CALLS)
                listCalls(call, {});
            else
                listCalls(call, {{gone, true}});
            EXPECT_TRUE(sentMwci().empty());
        } else {
            toBeginConference(call, session);
            if (c.step == AGENT_REFUSES) {
                agentAnswers(call, CSILM_ERROR_AUTHORIZATION, session);
                EXPECT_TRUE(sentMwci().empty()) << "no other call is asked";
            } else if (c.step == BEGIN_CONF_UNANSWERED) {
                biTimer(call);
            } else {
                agentAnswers(call, CSILM_SUCCESS, session);
                ASSERT_EQ(biState(call), SILM_BI_WAIT_BARGEIN_RESP);
                onlySent(UCE_MWCI_SCC_BARGEIN_REQ);
                if (c.step == CONTROLLER_UNANSWERED)
                    biTimer(call);
                else
                    controllerAnswers(call, c.step == CONTROLLER_REFUSES ? 1 : 7);
            }
        }
        expectAnnouncementThenRelease(call, SILM_BI_ANN_GENERAL_FAILURE);
    }
}

// The supervisor hanging up ends the service in every state, without an
// announcement and without a release of its own; a release request, which
// no state takes, changes nothing before it.
TEST_F(SilmSupBargeInSupervisorTest, TheSupervisorsReleaseEndsTheServiceInEveryState)
{
    const int16_t states[] = {SILM_BI_WAIT_ROUTING_RESP, SILM_BI_WAIT_COLLECT_AGENT_DN, SILM_BI_FAILURE,
                              SILM_BI_WAIT_SETUP_ACK,    SILM_BI_WAIT_CTIGATE_RESP,     SILM_BI_WAIT_BEGIN_CONF_RESP,
                              SILM_BI_WAIT_BARGEIN_RESP};
    uint8_t family = 0x50;
    for (int16_t s : states) {
        SCOPED_TRACE(s);
        SetUp();
        const sCommonContextId call = biCall(++family);
        putBiState(call, s);
        raise(call, EvUCEReleaseReqS, 3);
        EXPECT_EQ(biState(call), s);
        const int before = releasesAsked();
        raise(call, EvUCEReleaseA, 1);
        EXPECT_EQ(biState(call), 0);
        EXPECT_TRUE(intercepts().empty());
        EXPECT_EQ(releasesAsked(), before);
    }
}

// A CTI application's barge-in: the begin-conference request goes straight
// to the call the SETUP joins, no set-up leaves towards the agent's number,
// and the controller hears the CTI origin.
TEST_F(SilmSupBargeInSupervisorTest, ACtiRequestGoesStraightToTheJoinedCall)
{
    const sCommonContextId call = biCall(0x61, true);
    const cSilmCstaInfoBase barge(5);
    std::vector<uint8_t> info(barge.getrawData(), barge.getrawData() + SILM_CSTA_INFO_SIZE);
    const int32_t silentMonitoring = CSTAINFO_TYPE_SILENT_MONITOR;
    std::memcpy(info.data(), &silentMonitoring, sizeof silentMonitoring);
    raise(call, EvUCECstaInfo, SILMC_BI_model_id, info.data(), info.size());
    EXPECT_EQ(biState(call), SILM_BI_WAIT_ROUTING_RESP);

    routingResponse(call, "2002");
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), agentCall(9)));
    EXPECT_FALSE(cstaSawType(3)) << "no join information";
    raise(call, EvUCESetupCommon, 2);
    EXPECT_EQ(s_out.count(EvUCESetupCommon), 0) << "the set-up towards the agent is consumed";

    agentAnswers(call, CSILM_SUCCESS, agentCall(9));
    EXPECT_EQ(onlySent(UCE_MWCI_SCC_BARGEIN_REQ).at<int32_t>(1124), BARGEIN_FROM_CSTA);
    controllerAnswers(call, 0);
    EXPECT_EQ(biState(call), 0);
}

// The code alone: the supervisor alone is checked and the agent's number
// collected; the controller then hears that the number was collected. A
// supervisor who may not barge in hears 601 without being asked.
TEST_F(SilmSupBargeInSupervisorTest, TheCodeAloneCollectsTheAgentsNumber)
{
    const sCommonContextId call = biCall(0x71);
    routingResponse(call, "");
    ASSERT_EQ(biState(call), SILM_BI_WAIT_COLLECT_AGENT_DN);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{5, SILM_SUP_COLLECT_SVC_INDEX}}));
    biMsAnswer(call, true, SILM_SUP_COLLECT_SVC_INDEX, "2002#");
    ASSERT_EQ(biState(call), SILM_BI_WAIT_ROUTING_RESP);
    EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), 1);
    toBeginConference(call, agentCall(6));
    agentAnswers(call, CSILM_SUCCESS, agentCall(6));
    EXPECT_EQ(onlySent(UCE_MWCI_SCC_BARGEIN_REQ).at<int32_t>(1124), BARGEIN_PAC_NO_DN);

    SetUp();
    s_biReader.supervisors["2004"].m_allowedToBargeIn = false;
    const sCommonContextId refused = biCall(0x72);
    routingResponse(refused, "");
    EXPECT_TRUE(s_ms->requests().size() == 1 && s_ms->requests()[0].first == 1) << "only the announcement";
    expectAnnouncementThenRelease(refused, SILM_BI_ANN_NOT_PERMITTED);
}

// A one-number agent's calls come from the CTI server: its list is tried
// as the signalling manager's would be; no answer in time plays 594. When
// the request to the CTI server cannot go out, the set-up's list is used.
TEST_F(SilmSupBargeInSupervisorTest, TheCtiServersListOfAOneNumberAgent)
{
    const sCommonContextId call = biCall(0x81);
    routingResponse(call, "2002");
    putBiState(call, SILM_BI_WAIT_CTIGATE_RESP);
    cUceBaseMsg head;
    head.m_messageId = UCE_MSGTYPE_CSTA_RESPONSE;
    head.m_destContext = call;
    head.m_callSide = SILMC_BI_model_id;
    head.m_sourceAliasName.set("ctigate_G1");
    std::vector<uint8_t> answer(sizeof head + 4144 + 132, 0);
    std::memcpy(answer.data(), &head, sizeof head);
    uint8_t* list = answer.data() + sizeof head + 4144;
    const int32_t count = 2;
    const sCommonContextId held = agentCall(7), talking = agentCall(8);
    std::memcpy(list, &count, sizeof count);
    std::memcpy(list + 4, &held, sizeof held);
    std::memcpy(list + 24, &talking, sizeof talking);
    list[4 + 6 * 20 + 1] = 1;
    EXPECT_TRUE(
        s_engine->deliver(UCE_VYT_MSGTYPE_CALL, answer.data(), static_cast<uint32_t>(answer.size()), "ctigate_G1"));
    ASSERT_EQ(biState(call), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), talking)) << "the connected call first";

    SetUp();
    const sCommonContextId late = biCall(0x82);
    routingResponse(late, "2002");
    putBiState(late, SILM_BI_WAIT_CTIGATE_RESP);
    biTimer(late);
    expectAnnouncementThenRelease(late, SILM_BI_ANN_GENERAL_FAILURE);

    SetUp();
    s_biReader.assigned.insert({"2002", SILM_BI_ONE_NUMBER_SERVICE});
    s_biStore.onsNumber = "2002";
    const sCommonContextId unsent = biCall(0x83);
    routingResponse(unsent, "2002");
    listCalls(unsent, {{agentCall(10), true}});
    EXPECT_EQ(biState(unsent), SILM_BI_WAIT_BEGIN_CONF_RESP);
    EXPECT_TRUE(sentTo(onlySent(UCE_MWCI_SILM_BEGIN_CONF_REQ), agentCall(10)));
}

// After the controller's success, a supervisor that is an agent itself has
// the agent service started on its call with the conference's store id and
// connection; one under lawful interception is marked for it.
TEST_F(SilmSupBargeInSupervisorTest, ASupervisorThatIsAnAgentBecomesMonitorableInTheConference)
{
    s_biReader.agents["2004"] = s_biReader.agents["2002"];
    interceptionSubjects("2004");
    const sCommonContextId call = biCall(0x91);
    // The number the phone's authentication gives side A.
    onCall(call, [](UceDistributor*) { UceRWcontext->setSelectedDn("2004", 0); });
    routingResponse(call, "2002");
    listCalls(call, {{agentCall(11), true}});
    sentMwci();
    agentAnswers(call, CSILM_SUCCESS, agentCall(11));
    onlySent(UCE_MWCI_SCC_BARGEIN_REQ);
    controllerAnswers(call, 0);
    EXPECT_EQ(biState(call), 0);
    const sUceReceived start = onlySent(UCE_MWCI_SILM_NOTIFICATION);
    EXPECT_TRUE(sentTo(start, call));
    EXPECT_EQ(start.at<int32_t>(1128), SILM_NOTIF_CONFERENCE_INFO);
    EXPECT_EQ(start.at<uint32_t>(1156), 610u) << "the conference's store id";
    EXPECT_STREQ(reinterpret_cast<const char*>(start.body.data() + 1160), "scc-610");
    bool marked = false;
    onCall(call, [&](UceDistributor*) { marked = UceRWcontext->checkStatusIndication2(0x4000000000000ull); });
    EXPECT_TRUE(marked);
    EXPECT_TRUE(interceptionStarted(call));
    interceptionSubjects("");
}

// Whether the supervisor's call is an agent's call is asked of side A's
// selected number alone: a call without one, whose calling number is an
// agent's, does not start the agent service, nor does a selected number
// without the service.
TEST_F(SilmSupBargeInSupervisorTest, TheAgentServiceIsAskedOfSideAsSelectedNumber)
{
    const struct
    {
        const char* name;
        const char* selected;  // side A's selected number, "" for none
        const char* agent;     // the number with the agent service
        bool started;
    } cases[] = {
        {"the selected number is an agent's", "2004", "2004", true},
        {"no selected number, the calling number an agent's", "", "2004", false},
        {"the selected number is not an agent's", "2007", "2004", false},
    };
    uint8_t family = 0xA0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_biReader.agents[c.agent] = s_biReader.agents["2002"];
        const sCommonContextId call = biCall(++family);
        routingResponse(call, "2002");
        listCalls(call, {{agentCall(12), true}});
        sentMwci();
        agentAnswers(call, CSILM_SUCCESS, agentCall(12));
        onlySent(UCE_MWCI_SCC_BARGEIN_REQ);
        const std::string selected = c.selected;
        if (!selected.empty()) onCall(call, [&](UceDistributor*) { UceRWcontext->setSelectedDn(selected.c_str(), 0); });
        controllerAnswers(call, 0);
        EXPECT_EQ(biState(call), 0);
        int starts = 0;
        for (const sUceReceived& m : sentMwci())
            if (kindOf(m) == UCE_MWCI_SILM_NOTIFICATION && m.at<int32_t>(1128) == SILM_NOTIF_CONFERENCE_INFO) ++starts;
        s_biReader.agents.erase(c.agent);
        EXPECT_EQ(starts, c.started ? 1 : 0);
    }
}

// The service does not start beside another supervisor service of the call,
// nor twice, and says so in the barge-in model's own words.
TEST_F(SilmSupBargeInSupervisorTest, NotStartedBesideAnotherSupervisorService)
{
    const sCommonContextId call = biCall(0xA1);
    cSilmSupTraceFile trace("silmsup_bi_refused_start");
    int again = -1;
    onCall(call, [&](UceDistributor* d) { again = s_bi->initiate(d); });
    EXPECT_EQ(again, 3);
    EXPECT_EQ(biState(call), SILM_BI_WAIT_ROUTING_RESP);

    const sCommonContextId continuous = supervisorCall("2004", 0xA2);
    int beside = -1;
    onCall(continuous, [&](UceDistributor* d) { beside = s_bi->initiate(d); });
    EXPECT_EQ(beside, 3);
    EXPECT_EQ(state(continuous), SILM_CO_WAIT_ROUTING_RESP);
    const std::string text = trace.since();
    const std::string refused = "): NOT starting SILMBI because it's either running or another SILM model is active.";
    size_t refusals = 0;
    for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1)) ++refusals;
    EXPECT_EQ(refusals, 2u) << text;
}

// The barge-in model's refused start is an ordinary outcome: its line is
// written at the plain level (with only that level on, it is still there).
TEST_F(SilmSupBargeInSupervisorTest, TheRefusedStartIsAPlainLine)
{
    const sCommonContextId call = biCall(0xA4);
    std::string text;
    {
        cSilmPlainLines lines("silmsup_bi_refused_plain");
        onCall(call, [&](UceDistributor* d) { EXPECT_EQ(s_bi->initiate(d), 3); });
        text = lines.since();
    }
    EXPECT_NE(text.find("): NOT starting SILMBI because it's either running or another SILM model is active."),
              std::string::npos)
        << text;
}

// A start whose first state the service host does not keep (here: the
// model started on a call where the host holds no slot for it) still
// counts, and its refused state is an ordinary line at the plain level.
TEST_F(SilmSupBargeInSupervisorTest, ARefusedFirstStateIsAPlainLineAndTheStartCounts)
{
    cUceSetup setup;
    setup.m_callingParty.m_address.m_addressType = 1;
    std::snprintf(setup.m_callingParty.m_address.m_e164.m_digits, 32, "2004");
    const sCommonContextId call = newCall(setup, 0xA5);
    std::string text;
    {
        cSilmPlainLines lines("silmsup_bi_first_state_plain");
        onCall(call, [&](UceDistributor* d) {
            // The call's services context, as the host makes it for a start.
            if (UceRWcontext->isSvcsContextPtrNull())
                UceRWcontext->setServicesContext(host().getSvcsContextHandler().createServicesContext());
            EXPECT_EQ(s_bi->initiate(d), 0);
            EXPECT_EQ(s_bi->terminate(d), 0);
        });
        text = lines.since();
    }
    EXPECT_NE(text.find("Cannot set the service state."), std::string::npos) << text;
}

// The start stops the agent models of the call, each traced.
TEST_F(SilmSupBargeInSupervisorTest, TheStartStopsTheAgentModelsOfTheCall)
{
    const sStartOverAgentModels started =
        startOverAgentModels(SILMC_BI_model_id, 0xA3, "silmsup_bi_agent_models_stopped");
    EXPECT_EQ(started.rc, 0);
    EXPECT_FALSE(started.agentModelsRunning);
    const std::string& text = started.trace;
    EXPECT_NE(text.find(")::SILMA was stopped\n"), std::string::npos) << text;
    EXPECT_NE(text.find(")::SILMAG was stopped\n"), std::string::npos) << text;
}

namespace
{
// What the throwing handler and end throw: nothing, a standard exception or
// one of no standard type.
enum class eThrown
{
    none,
    standard,
    other,
};
eThrown gThrown = eThrown::none;

void throwAsAsked()
{
    if (gThrown == eThrown::standard) throw std::runtime_error("handler failed");
    if (gThrown == eThrown::other) throw 7;
}

int throwingHandler(void*, void*)
{
    throwAsAsked();
    return SILM_BI_WAIT_SETUP_ACK;
}

// Every event of state 1 runs the throwing handler (the pre- and
// post-processing run the event the call is handling).
constexpr sStateEvent kThrowingRows[] = {
    {SILM_BI_SUPERVISOR_TIMER_EVENT, throwingHandler},
    {SILM_SUP_DEFAULT_EVENT, throwingHandler},
};
const sStateEvent kThrowingTable[] = {
    {SILM_BI_WAIT_ROUTING_RESP, kThrowingRows},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
const cStateEventMachine kThrowingFsm(kThrowingTable, "throwing", SILM_SUP_DEFAULT_EVENT, SilmBiHandleUnexpected);

// The barge-in model's shape over a machine whose timer handler, and whose
// end, throw what the test asks.
struct sThrowingBiModel : sSilmSupModelHooks
{
    using tContext = SilmBISupervisorContext;
    static constexpr sSilmSupModelShape kShape{
        .m_model = SILMC_BI_model_id, .m_name = "SILM-BI", .m_startSide = 0, .m_type = 2, .m_tag = "SilmBiSvcModel",
        .m_ended = "ended", .m_endFailed = "not ended", .m_rivals = {CSILM_OD_model_id, CSILM_CONT_model_id},
        .m_firstState = SILM_BI_WAIT_ROUTING_RESP, .m_firstStateRequired = false, .m_buffers = false,
        .m_hasFailover = false};
    static constexpr sSilmObservation kObservations[] = {{3, EvUCERoutingResponse, false}};
    static tContext*& current() { return m_gpSilmBiSvcContext; }
    static const cStateEventMachine& fsm() { return kThrowingFsm; }
    static const char* stateName(int16_t state) { return SilmBIStateIdToString(state); }
    static const char* eventName(int id) { return eventIdToStr(static_cast<eUceEventID>(id)); }
    static void ending(tContext&, UceDistributor*) { throwAsAsked(); }
};
}  // namespace

// No exception of a handler or of the end leaves the model, whichever entry
// ran it and whatever its type: the event ends in the state it was in, the
// line names the model.
TEST_F(SilmSupBargeInSupervisorTest, NoExceptionLeavesTheModel)
{
    enum class eEntry
    {
        process,
        preprocess,
        postprocess,
        terminate,
    };
    struct sCase
    {
        eEntry entry;
        eThrown thrown;
    } const cases[] = {
        {eEntry::process, eThrown::standard},     {eEntry::process, eThrown::other},
        {eEntry::preprocess, eThrown::standard},  {eEntry::preprocess, eThrown::other},
        {eEntry::postprocess, eThrown::standard}, {eEntry::postprocess, eThrown::other},
        {eEntry::terminate, eThrown::standard},   {eEntry::terminate, eThrown::other},
    };
    cSilmSupModelDriver<sThrowingBiModel> model;
    uint8_t family = 0xB0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << static_cast<int>(c.entry) << " thrown "
                                        << static_cast<int>(c.thrown));
        const sCommonContextId call = biCall(family++);
        cSilmSupTraceFile trace("silmsup_bi_no_exception_leaves");
        bool left = false;
        int answer = -1;
        onCall(call, [&](UceDistributor* d) {
            gThrown = c.thrown;
            UceCallEvent timer;
            timer.set_event_id(static_cast<eUceEventID>(SILM_BI_SUPERVISOR_TIMER_EVENT));
            timer.set_owner_model_id(SILMC_BI_model_id);
            try {
                switch (c.entry) {
                case eEntry::process: model.process(&timer, d); break;
                case eEntry::preprocess: answer = model.handle_preprocess(SILMC_BI_model_id, EvUCENull, d); break;
                case eEntry::postprocess: model.handle_postprocess(SILMC_BI_model_id, EvUCENull, d); break;
                case eEntry::terminate: answer = model.terminate(d); break;
                }
            } catch (...) {
                left = true;
            }
            gThrown = eThrown::none;
        });
        EXPECT_FALSE(left);
        if (c.entry == eEntry::preprocess || c.entry == eEntry::terminate) EXPECT_EQ(answer, 0);
        EXPECT_EQ(biState(call), SILM_BI_WAIT_ROUTING_RESP);
        const std::string text = trace.since();
        EXPECT_NE(text.find("SilmBiSvcModel: A probably nasty exception occured."), std::string::npos) << text;
    }
}
// Every answer of the machine other than -1 is the state to store, also the
// state the model is in: a collection of the agent's number that is tried
// again stays in its state and says so. An event the state has no row for
// is an ordinary outcome written at the plain level, and keeps the state.
TEST_F(SilmSupBargeInSupervisorTest, EveryAnswerIsStoredAndAnEventWithoutARowIsAPlainLine)
{
    const sCommonContextId collecting = biCall(0xC1);
    routingResponse(collecting, "");
    ASSERT_EQ(biState(collecting), SILM_BI_WAIT_COLLECT_AGENT_DN);
    std::string text;
    {
        cSilmSupTraceFile trace("silmsup_bi_same_state_stored");
        biMsAnswer(collecting, true, SILM_SUP_COLLECT_SVC_INDEX, "");
        text = trace.since();
    }
    EXPECT_EQ(biState(collecting), SILM_BI_WAIT_COLLECT_AGENT_DN);
    EXPECT_NE(text.find("process() -Changed state to (SilmBIWaitCollectAgentDn)"), std::string::npos) << text;

    const sCommonContextId waiting = biCall(0xC2);
    {
        cSilmPlainLines lines("silmsup_bi_unexpected_plain");
        biTimer(waiting);
        text = lines.since();
    }
    EXPECT_EQ(biState(waiting), SILM_BI_WAIT_ROUTING_RESP);
    const size_t at = text.find("Got unexpected event ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(" in state SilmBIWaitRoutingResp ", at), std::string::npos) << text;
    EXPECT_EQ(text.find("process() -Changed state to"), std::string::npos) << text;
}

namespace
{
bool gHandlerThrows = false;

// Consumes the event it handles and, when asked, fails afterwards.
int consumingHandler(void*, void*)
{
    m_gpSilmBiSvcContext->consumeMessage = true;
    if (gHandlerThrows) throw SilmException("handler failed after consuming");
    return SILM_BI_WAIT_SETUP_ACK;
}
constexpr sStateEvent kConsumingRows[] = {
    {SILM_SUP_DEFAULT_EVENT, consumingHandler},
};
const sStateEvent kConsumingTable[] = {
    {SILM_BI_WAIT_ROUTING_RESP, kConsumingRows},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
const cStateEventMachine kConsumingFsm(kConsumingTable, "consuming", SILM_SUP_DEFAULT_EVENT, SilmBiHandleUnexpected);

// The barge-in model itself over a machine whose every event of state 1 is
// consumed by its handler.
struct sConsumingBiModel : sSilmBiModel
{
    static const cStateEventMachine& fsm() { return kConsumingFsm; }
};
}  // namespace

// A pre-processed event the handler consumed is consumed; when the handler
// then fails with a monitoring exception the event ends in the state it was
// in and goes on to the other models unconsumed.
TEST_F(SilmSupBargeInSupervisorTest, AnEventWhoseHandlerFailedIsNotConsumed)
{
    const struct
    {
        const char* name;
        bool throws;
        int answer;
        int16_t stateAfter;
    } cases[] = {
        {"consumed", false, 1, SILM_BI_WAIT_SETUP_ACK},
        {"consumed, then failed", true, 0, SILM_BI_WAIT_ROUTING_RESP},
    };
    cSilmSupModelDriver<sConsumingBiModel> model;
    uint8_t family = 0xC8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = biCall(family++);
        int answer = -1;
        onCall(call, [&](UceDistributor* d) {
            gHandlerThrows = c.throws;
            answer = model.handle_preprocess(SILMC_BI_model_id, EvUCENull, d);
            gHandlerThrows = false;
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(biState(call), c.stateAfter);
        onCall(call, [&](UceDistributor*) { EXPECT_EQ(host().terminate_service(SILMC_BI_model_id), 0); });
    }
}
}  // namespace silmService
