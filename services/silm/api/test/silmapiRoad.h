// The road fixture of the API tests: a supervisor's call and a monitored
// call for each test, the conference built step by step as the application,
// the shell, the bridge service and the media server answer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "silmapiLegRoutines.h"
#include "silmapiTestCall.h"

class SilmApiRoadTest : public cSilmApiCallTest
{
protected:
    static void SetUpTestSuite() { startApiEngine(); }
    static void TearDownTestSuite() { stopApiEngine(); }
    void SetUp() override { newCalls(); }
    void TearDown() override { endCalls(); }

    void newCalls()
    {
        m_supervisor = newAnsweredCall("2004", "2002");
        m_monitored = newAnsweredCall("2001", "2002");
        clearRecords();
    }
    // Nothing of the conference stays on the calls' media-server contexts of
    // the test once it ends.
    void endCalls()
    {
        dropConferenceCircuit(m_supervisor);
        dropConferenceCircuit(m_monitored);
        m_msS = cSvcMsContext();
        m_msM = cSvcMsContext();
    }

    // The conference asked for with the monitored call's parties: the
    // circuit made, the add-parties request at the leg, which asked the shell
    // for the call's media.
    void beginToLeg(bool impact = true)
    {
        onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(silmService::SILMC_API_BI_model_id), 0); });
        ASSERT_EQ(stateOf(m_supervisor, silmService::SILMC_API_BI_model_id), silmService::SILM_API_C_WAIT_FOR_API_REQ);
        operate(m_supervisor, operation(silmService::SILM_OP_BEGIN_CONF_REQ, m_monitored, impact));
        ASSERT_EQ(stateOf(m_supervisor, silmService::SILMC_API_BI_model_id), silmService::SILM_API_C_WAIT_MS_RESP);
        ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{26, 3}})) << "the circuit asked";
        s_ms->clear();
        callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
        mediaServerAnswers(m_supervisor, silmService::SILMC_API_BI_model_id, true, 3);
        if (!impact) return;
        ASSERT_EQ(stateOf(m_supervisor, silmService::SILMC_API_BI_model_id),
                  silmService::SILM_API_C_WAIT_ADD_PARTY_RESP);
        callHasConferenceCircuit(m_monitored, m_msM, "mon-conf");
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
        ASSERT_EQ(stateOf(m_monitored, silmService::SILMAB_API_BI_model_id),
                  silmService::SILM_API_AB_WAIT_CSH_CREATE_RESP);
        ASSERT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{1, 0x200}}))
            << "start; 2002 is the monitored party, on side B";
        ASSERT_EQ(reports(), (std::vector<sReport>{{231, 10, 0, 0}})) << "monitoring in progress";
    }
    // The conference up: the monitored call bridged to the supervisor's
    // circuit and both calls reported in conference.
    void establish()
    {
        beginToLeg();
        shellAnswers(m_monitored, 0);
        ASSERT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{2, 4}})) << "hand-over";
        ASSERT_EQ(stateOf(m_monitored, silmService::SILMAB_API_BI_model_id),
                  silmService::SILM_API_AB_WAIT_CONF_HANDOVER_RESP);
        shellAnswers(m_monitored, 0);
        ASSERT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
        bridgeAnswers(m_monitored, 1, 0, 7);
        ASSERT_EQ(stateOf(m_monitored, silmService::SILMAB_API_BI_model_id), silmService::SILM_API_AB_IN_CONFERENCE);
        ASSERT_EQ(reports(), (std::vector<sReport>{{119, 1, silmService::SILMON_CAUSE_IN_MONITOR, 2},
                                                   {120, 1, silmService::SILMON_CAUSE_IN_MONITOR, 1}}))
            << "the other party (A) and the monitored party (B) in conference";
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP);
        ASSERT_EQ(stateOf(m_supervisor, silmService::SILMC_API_BI_model_id), silmService::SILM_API_C_IN_CONFERENCE);
        ASSERT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{silmService::SILM_OP_BEGIN_CONF_RESP, 0}}));
        ASSERT_EQ(reports(), (std::vector<sReport>{{119, 1, silmService::SILMON_CAUSE_IN_MONITOR, 0}}))
            << "the supervisor in conference";
        s_half.clear();
        s_ots.clear();
        s_ms->clear();
    }
    // The conference set up on the monitored call up to the bridge; the
    // add-parties answer not yet taken.
    void establishUpToBridge()
    {
        beginToLeg();
        shellAnswers(m_monitored, 0);
        shellAnswers(m_monitored, 0);
        bridgeAnswers(m_monitored, 1, 0, 7);
        reports();
        shellRequests();
        bridgeRequests();
    }
    // The shell's requests since the last look: {kind, flags}.
    static std::vector<std::pair<int32_t, uint32_t>> shellRequests()
    {
        std::vector<std::pair<int32_t, uint32_t>> out;
        for (const auto& d : s_shell->data) {
            sUceCshReq req;
            std::memcpy(&req, d.data(), sizeof req);
            out.emplace_back(req.m_requestKind, req.m_flags);
        }
        s_shell->clear();
        return out;
    }
    // The bridge service's requests since the last look: {kind, bridge}.
    static std::vector<std::pair<int32_t, int32_t>> bridgeRequests()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        if (s_bridge == nullptr) return out;
        for (const auto& d : s_bridge->data) {
            sUceBridgeReq req;
            std::memcpy(static_cast<void*>(&req), d.data(), sizeof req);
            out.emplace_back(req.m_kind, req.m_bridgeId);
        }
        s_bridge->clear();
        return out;
    }
    void expectNothingLeft()
    {
        EXPECT_EQ(stateOf(m_supervisor, silmService::SILMC_API_BI_model_id), 0);
        EXPECT_EQ(stateOf(m_monitored, silmService::SILMAB_API_BI_model_id), 0);
        EXPECT_EQ(silmService::SilmQueueTable::callList(m_supervisor, silmService::SILMC_API_BI_model_id), nullptr)
            << "no event buffer left";
        EXPECT_EQ(silmService::SilmQueueTable::callList(m_monitored, silmService::SILMAB_API_BI_model_id), nullptr);
        for (const sCommonContextId& call : {m_supervisor, m_monitored})
            onCall(call, [](UceDistributor*) {
                EXPECT_FALSE(UceRWcontext->checkStatusIndication2(silmService::SILM_API_IND2_IN_MONITORING_CONF));
            });
        EXPECT_EQ(mailKinds(), (std::vector<int32_t>{})) << "no message left unanswered";
    }

    sCommonContextId m_supervisor{};
    sCommonContextId m_monitored{};
    cSvcMsContext m_msS;
    cSvcMsContext m_msM;
};

// A step run on a call while the message being handled carries the call
// merge's answer: result at byte 120, merged side at byte 128.
inline void onCallWithMergeAnswer(const sCommonContextId& call, int32_t result, int32_t mergedSide,
                                  const std::function<void(UceDistributor*)>& step)
{
    cSilmApiCallTest::runWithFacilityBytes(call, {{120, result}, {128, mergedSide}}, step);
}
