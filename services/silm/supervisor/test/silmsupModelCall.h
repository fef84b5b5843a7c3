// The continuous supervisor's model on calls of the in-process engine, the
// model itself driving: supervisors 2004 and 2005 and agent 2002 of one
// business group, a shared store, a media server, a CTI side, an
// associator, an outgoing half call and an agent's call of the test's
// own; steps that deliver what the agent side, the media server and the
// signalling manager answer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DalDb.h"
#include "LiSubjects.h"
#include "SilmCstaInfo.h"
#include "RssBusinessGroup.h"
#include "RssSubscriber.h"
#include "SilmFakeReader.h"
#include "SilmMessages.h"
#include "SilmMwciBase.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SvcServiceActivity.h"
#include "silmsupTraceFile.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "VytCtx.h"
#include "UceParameterManagement.h"
#include "UceMultiWayCallInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupFakeStore.h"
#include "silmsupTestCall.h"

namespace silmService
{
inline const sCommonContextId kSilmSupAgentCall = [] {
    sCommonContextId id{};
    id.contextName[0] = 0xA9;
    id.contextType = 55;
    return id;
}();

class cSilmSupModelTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        // The service host deletes the models registered with it when its
        // engine stops: each suite's engine gets recorders of its own.
        s_interception = new cSilmSupRecorder(LI_INTERCEPTION_SERVICE);
        s_ms = new cSilmSupRecorder(58);
        s_cstaA = new cSilmSupRecorder(119);
        startSupEngine({s_ms, s_cstaA, s_interception});
        liRegisterSubjectsSetting();
        s_engine->distributor().register_perma_segment(3, &s_assoc);
        s_engine->distributor().register_perma_segment(2, &s_out);
        s_model = static_cast<cSilmContinuousModel*>(SilmSupCreateContinuousModel());
        addModel(s_model);
        SilmSetStoreAccess(&s_store);
        SilmSetServiceDataReader(&s_reader);
        SilmCoRegisterContinuousRoutines();
        ASSERT_EQ(RSS::rssSeedBusinessGroup(7, "sales"), RSS::RSS_OK);
        int index = 0;
        for (const char* number : {"2002", "2004", "2005"}) {
            RSS::SubscriberSvc rec;
            rec.m_SubscriberIndex = ++index;
            std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "%s", number);
            std::snprintf(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN, "%s", number);
            std::snprintf(rec.m_BusinessGroupId, sizeof rec.m_BusinessGroupId, "7");
            ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        }
        sSilmAgentSvcSettings agent;
        agent.m_status = 1;
        agent.m_allowsMonitor = true;
        s_reader.agents["2002"] = agent;
        sSilmSupervisorSvcSettings supervisor;
        supervisor.m_status = 1;
        supervisor.m_allowedToMonitor = true;
        s_reader.supervisors["2004"] = supervisor;
        s_reader.supervisors["2005"] = supervisor;
        const uint8_t record[4] = {1};
        ASSERT_EQ(VytCtxPutContextNoReplication(kSilmSupAgentCall.contextName, 16, 55, sizeof record, record), 0);
    }
    static void TearDownTestSuite()
    {
        SilmSetServiceDataReader(nullptr);
        SilmSetStoreAccess(nullptr);
        s_engine->distributor().register_perma_segment(2, nullptr);
        s_engine->distributor().register_perma_segment(3, nullptr);
        stopEngine();
        s_model = nullptr;
        s_interception = s_ms = s_cstaA = nullptr;
    }
    void SetUp() override
    {
        s_store = cSilmFakeStore{};
        s_ms->clear();
        s_assoc.clear();
        drain();
    }
    void drain()
    {
        sUceReceived m;
        while (s_engine->takeOwnSent(m)) {
        }
    }

    // What starting `model` on a new call that carries both agent models
    // leaves: the start's result, whether an agent model still runs, and the
    // start's trace lines.
    struct sStartOverAgentModels
    {
        int rc = -1;
        bool agentModelsRunning = true;
        std::string trace;
    };
    sStartOverAgentModels startOverAgentModels(uceModelID_t model, uint8_t family, const char* traceName)
    {
        cUceSetup setup;
        const sCommonContextId call = newCall(setup, family);
        onCall(call, [&](UceDistributor*) {
            ASSERT_EQ(host().initiate_service(CSILMA_model_id), 0);
            ASSERT_EQ(host().initiate_service(CSILMAG_model_id), 0);
        });
        cSilmSupTraceFile trace(traceName);
        sStartOverAgentModels out;
        onCall(call, [&](UceDistributor* d) {
            out.rc = host().initiate_service(model);
            out.agentModelsRunning =
                svcUtility::isServiceActive(d, CSILMA_model_id) || svcUtility::isServiceActive(d, CSILMAG_model_id);
        });
        out.trace = trace.since();
        return out;
    }
    // A supervisor's call from `number`, the continuous service started.
    sCommonContextId supervisorCall(const char* number, uint8_t family)
    {
        cUceSetup setup;
        setup.m_callingParty.m_address.m_addressType = 1;
        std::snprintf(setup.m_callingParty.m_address.m_e164.m_digits, 32, "%s", number);
        std::snprintf(setup.m_calledParty.m_e164.m_digits, 32, "*55");
        setup.m_calledParty.m_addressType = 1;
        const sCommonContextId call = newCall(setup, family);
        int rc = -1;
        onCall(call, [&](UceDistributor*) { rc = host().initiate_service(CSILM_CONT_model_id); });
        EXPECT_EQ(rc, 0);
        return call;
    }
    int state(const sCommonContextId& call)
    {
        int s = -1;
        onCall(call, [&](UceDistributor* d) {
            s = svcUtility::isServiceActive(d, CSILM_CONT_model_id) ? host().get_service_state(CSILM_CONT_model_id) : 0;
        });
        return s;
    }
    void putState(const sCommonContextId& call, int16_t s)
    {
        onCall(call, [&](UceDistributor*) { ASSERT_EQ(host().set_service_state(CSILM_CONT_model_id, s), 0); });
    }
    // Runs a step with the call's continuous context loaded (written back
    // after the step).
    void withContext(const sCommonContextId& call, const std::function<void(UceDistributor*)>& step)
    {
        onCall(call, [&](UceDistributor* d) {
            SilmCOSupervisorContext context(true);
            step(d);
        });
    }
    // Raises an event for `owner` on the call, with data.
    void raise(const sCommonContextId& call, int id, uceModelID_t owner, const void* data = nullptr, size_t size = 0)
    {
        onCall(call, [&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(static_cast<eUceEventID>(id));
            ev->set_owner_model_id(owner);
            if (data != nullptr) ev->write_data(0, data, size);
            ASSERT_EQ(ev.raise_event_on_distr(d), 0);
        });
    }
    void routingResponse(const sCommonContextId& call, const char* agent)
    {
        auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
        std::snprintf(reply->m_callInfo.m_destDn, sizeof reply->m_callInfo.m_destDn, "%s", agent);
        raise(call, EvUCERoutingResponse, 3, reply.get(), sizeof *reply);
    }
    // The agent's signalling manager answers the probe with the sessions.
    void setupAck(const sCommonContextId& call, std::vector<sCommonContextId> sessions)
    {
        cUceSetupAck ack;
        ack.m_messageId = UCE_MSGTYPE_SETUPACK;
        ack.m_destContext = call;
        ack.m_callSide = 1;
        ack.m_sourceAliasName.set("uagate12");
        ack.m_silmSessionInfo.m_numberOfSessions = static_cast<int32_t>(sessions.size());
        for (size_t i = 0; i < sessions.size(); ++i) {
            ack.m_silmSessionInfo.m_sessionContext[i] = sessions[i];
            ack.m_silmSessionInfo.m_connected[i] = 1;
        }
        // Sent as a signalling manager sends it: the fixed part and the PDUs it holds.
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &ack, ack.sendLength(), "uagate12"));
    }
    // The media server's answer to the supervisor's request.
    void msAnswer(const sCommonContextId& call, bool success, int32_t index, const char* circuit = "")
    {
        UceCallEvent answer = cSilmSupCallTest::msAnswer(success, index);
        sSvcMsResponse body{};
        std::memcpy(static_cast<void*>(&body), answer.get_data(), sizeof body);
        std::snprintf(body.m_resp.m_gwCircuitId, sizeof body.m_resp.m_gwCircuitId, "%s", circuit);
        body.m_resp.m_gwIndex = 3;
        raise(call, EvUCEMediaSrvrResp, CSILM_CONT_model_id, &body, sizeof body);
    }
    // The monitoring messages the engine sent, with their kinds.
    std::vector<sUceReceived> sentMwci()
    {
        std::vector<sUceReceived> out;
        sUceReceived m;
        while (s_engine->takeOwnSent(m))
            if (m.messageId() == UCE_MSGTYPE_MWC_INFO) out.push_back(m);
        return out;
    }
    static int32_t kindOf(const sUceReceived& m) { return m.at<int32_t>(SILM_MWCI_TYPE_AT); }
    // A monitoring message of the agent's call to the supervisor's call.
    template <class T>
    // `sender`: the agent's model that sends it (its leg or the agent
    // service), written into the source block as that call stamps it; 0
    // leaves the block as this test's send stamps it.
    void fromAgent(const sCommonContextId& call, T& message, const sCommonContextId& agentCall = kSilmSupAgentCall,
                   uceModelID_t sender = 0)
    {
        message.setSrcUceName(My_alias_with_backup);
        message.setRequestorModel(CSILMAG_model_id);
        message.setDestination(CSILM_CONT_model_id, call, My_alias_with_backup);
        ASSERT_EQ(SilmMWCIInterface::send(message), SILM_RC_SUCCESS);
        // As the agent's call sends it: its context is the source.
        for (sUceReceived& m : sentMwci()) {
            std::memcpy(m.body.data() + SILM_SRC_CTX_AT, &agentCall, sizeof agentCall);
            if (sender != 0) std::memcpy(m.body.data() + SILM_SRC_MODEL_AT, &sender, sizeof sender);
            redeliver(m);
        }
    }
    // The agent's answer to the begin-conference request (endpoint 4,
    // contact 3).
    void beginConfResponse(const sCommonContextId& call, int32_t code, bool hasCircuit = false,
                           uceModelID_t sender = 0)
    {
        cSilmStartMonitorRespEv resp;
        resp.setRespCode(code);
        resp.setEpId(4);
        resp.setContactId(3);
        resp.setHasCircuit(hasCircuit);
        fromAgent(call, resp, kSilmSupAgentCall, sender);
    }
    void redeliver(const sUceReceived& m)
    {
        EXPECT_TRUE(s_engine->deliver(m.platformType, m.body.data(), m.body.size(), m.sender.c_str()));
    }
    void redeliverAll()
    {
        for (const sUceReceived& m : sentMwci()) redeliver(m);
    }
    sSilmCoView view(const sCommonContextId& call)
    {
        sSilmCoView v{};
        onCall(call, [&](UceDistributor*) {
            SilmCOSupervisorContext context(true);
            v = context.co();
        });
        return v;
    }
    // The announcements asked of the media server, in order.
    static std::vector<uint32_t> intercepts()
    {
        std::vector<uint32_t> out;
        for (const auto& d : s_ms->data) {
            if (d.size() < 8 + 32) continue;
            int32_t type = 0;
            std::memcpy(&type, d.data() + 8, 4);
            if (type != 1) continue;
            uint32_t id = 0;
            std::memcpy(&id, d.data() + 8 + 24, 4);
            out.push_back(id);
        }
        return out;
    }
    static cSilmSubscriberEntry listed(const char* number, const sCommonContextId& call)
    {
        cSilmSubscriberEntry e;
        e.populate(number, false, false, cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, call, My_alias_with_backup);
        return e;
    }

    // The first supervisor up to the created circuit, waiting for the
    // agent side's resume (or, when the agent's call is on a circuit
    // already, hearing the start intercept).
    // `agentLeg`: the agent's model that answers (its leg, or the service;
    // 0 as fromAgent takes it).
    void firstSupervisorOnTheCircuit(const sCommonContextId& call, bool agentHasCircuit = false,
                                     uceModelID_t agentLeg = 0)
    {
        routingResponse(call, "2002");
        ASSERT_EQ(state(call), SILM_CO_WAIT_SETUP_ACK) << "entered in the list and routed";
        EXPECT_EQ(s_store.adds, 1);
        EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), 1);
        s_store.list = {listed("2004", call)};
        setupAck(call, {kSilmSupAgentCall});
        ASSERT_EQ(state(call), SILM_CO_WAIT_RELEASE_ACK) << "the probe is released";
        raise(call, EvUCEReleaseAckB, 3);
        ASSERT_EQ(state(call), SILM_CO_WAIT_BEGIN_CONF_RESP);
        const std::vector<sUceReceived> sent = sentMwci();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_BEGIN_CONF_REQ);
        EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0);
        beginConfResponse(call, CSILM_SUCCESS, agentHasCircuit, agentLeg);
        ASSERT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
        ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{26, 3}})) << "the circuit is created";
        msAnswer(call, true, 3, "circ-7");
        EXPECT_EQ(state(call), agentHasCircuit ? SILM_CO_PLAY_MS_INTERCEPT : SILM_CO_WAIT_RESUME_REQ);
        EXPECT_STREQ(view(call).m_msCircuitId.m_circuitId, "circ-7");
    }

    // The first supervisor (2004) listening to the agent's call: 13.
    sCommonContextId firstSupervisorListening(uint8_t family)
    {
        const sCommonContextId call = supervisorCall("2004", family);
        firstSupervisorOnTheCircuit(call);
        cSilmResumeEv resume;
        resume.setEpId(4);
        resume.setContactId(3);
        fromAgent(call, resume);
        msAnswer(call, true, SILM_CO_INDEX_PLAY_TO_PORT);
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        s_ms->clear();
        s_cstaA->clear();
        s_half.clear();
        return call;
    }
    // A silent-monitoring request of the CTI side (its kind `silmType`) to
    // `model` of the call.
    void ctiRequest(const sCommonContextId& call, uceModelID_t model, int32_t silmType)
    {
        const cSilmCstaInfoBase request(silmType);
        std::vector<uint8_t> raw(request.getrawData(), request.getrawData() + SILM_CSTA_INFO_SIZE);
        const int32_t silentMonitoring = CSTAINFO_TYPE_SILENT_MONITOR;
        std::memcpy(raw.data(), &silentMonitoring, sizeof silentMonitoring);
        raise(call, EvUCECstaInfo, model, raw.data(), raw.size());
    }
    // The phone's toggle key for `service`, as its half call raises it.
    void phoneToggleKey(const sCommonContextId& call, int32_t service)
    {
        sMwciToggleKey key{};
        key.m_serviceId = service;
        key.m_toggleKeyId = 7;
        auto info = std::make_unique<sUceMWCInfo>();
        *info = sUceMWCInfo{};
        info->m_multiWayCallInfoType = UCE_MWCI_TOGGLE_KEY;
        std::memcpy(&info->m_mwciSpeData, &key, sizeof key);
        raise(call, EvUCEMWCInfoA, 1, info.get(), sizeof *info);
    }
    // The conference controller's answer for `model`, as it raises it in
    // the call (conference 501, connection "conn-9").
    void controllerAnswerFor(const sCommonContextId& call, uceModelID_t model, int32_t result)
    {
        auto info = std::make_unique<sUceMWCInfo>();
        *info = sUceMWCInfo{};
        info->m_multiWayCallInfoType = UCE_MWCI_SCC_BARGEIN_RESP;
        info->m_conferenceId = 501;
        info->m_mwciSpeData.m_sccBargeInResp.m_result = result;
        std::snprintf(info->m_mwciSpeData.m_sccBargeInResp.m_connectionId, 33, "conn-9");
        raise(call, EvUCEMWCInfoA, model, info.get(), sizeof *info);
    }
    // The numbers under lawful interception (the stand-in's setting).
    static void interceptionSubjects(const char* numbers)
    {
        uint32_t index = 0;
        ASSERT_TRUE(UceParameterManagement->isParameterStringExisting(LI_SUBJECTS_KEY, index));
        UceParameterManagement->setParameterStringValue(index, numbers);
    }
    bool interceptionStarted(const sCommonContextId& call)
    {
        bool on = false;
        onCall(call, [&](UceDistributor* d) { on = svcUtility::isServiceActive(d, LI_INTERCEPTION_SERVICE); });
        return on;
    }

    static inline cSilmContinuousModel* s_model = nullptr;
    static inline cSilmSupRecorder* s_interception = nullptr;
    static inline cSilmSupPerma s_assoc{3};
    static inline cSilmSupPerma s_out{2};
    static inline cSilmSupRecorder* s_ms = nullptr;
    static inline cSilmSupRecorder* s_cstaA = nullptr;
    static inline cSilmFakeStore s_store;
    static inline cSilmFakeReader s_reader;
};
}  // namespace silmService
