// The road fixture of the monitoring session's tests: the agent 2002 on
// side A of a call of the in-process engine, a continuous supervisor 2004
// on a call of its own and in the store, and the messages of the
// supervisor, the answers of the shell and of the bridge service as the
// session receives them; what the session asked and told read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SilmFakeReader.h"
#include "SilmMwciBase.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmTraceFile.h"
#include "SvcServicesContext.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"
#include "silmagEvFsm.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"
#include "silmagSessionTestCall.h"

using namespace silmService;

constexpr int32_t kShellStart = 1;
constexpr int32_t kShellStop = 2;

class SilmAgSessionRoadTest : public cSilmSessionTest
{
protected:
    void SetUp() override
    {
        sSilmAgentSvcSettings agent{};
        agent.m_status = 1;
        agent.m_allowsMonitor = true;
        m_reader.agents["2002"] = agent;
        SilmSetServiceDataReader(&m_reader);
    }
    void TearDown() override
    {
        endScenario();
        SilmSetServiceDataReader(nullptr);
        cSilmSessionTest::TearDown();
    }
    // The supervisor's call and store entry gone, the agent's leg ended.
    void endScenario()
    {
        if (m_supervisorCall.contextType != 0) {
            onCallOf(m_supervisorCall, [](UceDistributor*) {
                SilmAgentBSvcContext running(true);
                int32_t handle = 0;
                SilmSsalInterface::removeContSupervisor("2004", "2002", handle);
            });
            endOtherCall(m_supervisorCall);
            m_supervisorCall = {};
        }
        if (m_leg != 0) onCall([](UceDistributor*) { UceRWcontext->setMediaServerContext(nullptr); });
        m_ms = cSvcMsContext();
        ownMessages();
        endLeg();
    }

    // The agent 2002 on side A, untagged and connected, waiting for a request;
    // the continuous supervisor 2004 on a call of its own, in the store.
    void agentCallWithSupervisor()
    {
        startCall(CSILMA_model_id);
        onCall([](UceDistributor*) {
            UceRWcontext->setSelectedDn("2002", 0);
            UceRWcontext->setSelectedDn("2001", 1);
            UceRWcontext->setASstate(5);  // answered
            // The call keeps a pointer to its buffered SETUP: it outlives the call.
            static cUceSetup setup{};
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        });
        putSession(SilmAConnected, SilmWaitForRequest, 1);
        // The agent's device as its leg read it before.
        withLeg([](SilmAgentSvcContext& agent, UceDistributor*) {
            std::memcpy(agent.area().m_contMapKey, "2002", 5);
            cMsgSubDn number;
            number.setDn("2002");
            agent.setagentDn(number);
            agent.storeDeviceContactInfo({12, 34});
            agent.set(SILM_AG_F1_AGENT_DEVICE_INFO_SET);
        });
        m_supervisorCall = otherCall();
        onCallOf(m_supervisorCall, [](UceDistributor*) {
            SilmAgentBSvcContext running(true);
            int32_t handle = 0;
            ASSERT_EQ(SilmSsalInterface::addContSupervisor("2004", "2002", true, handle), SILM_SSAL_DONE);
        });
        ownMessages();
        s_half.requests.clear();
    }
    // A message of the supervisor's call as the agent's session receives it.
    template <class Message>
    sUceMWCInfo fromSupervisor(Message& message)
    {
        sUceMWCInfo info{};
        onCallOf(m_supervisorCall, [&](UceDistributor*) {
            SilmAgentBSvcContext running(true);
            ASSERT_EQ(message.mapTo(&info), 4);
        });
        info.m_multiWayCallInfoType = message.getMwciType();
        const int32_t model = CSILM_CONT_model_id;
        std::memcpy(reinterpret_cast<uint8_t*>(&info) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
        return info;
    }
    void startRequest()
    {
        cSilmStartMonitorReqEv request;
        request.setMonitorType(SILM_MONITOR_CONTINUOUS);
        const sUceMWCInfo info = fromSupervisor(request);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgStartMonitor, info); });
    }
    void shellAnswers(int32_t kind, int32_t error)
    {
        raiseForLeg([&](UceDistributor* d) {
            sUceCshResp response{};
            response.m_respType = kind;
            response.m_errorCode = error;
            std::strcpy(response.m_connectionId.m_id, "agent-port-1");
            response.m_connectionId.m_flag = 1;
            return RaiseSilmAgEvent(d, response);
        });
    }
    void supervisorCircuit()
    {
        cSilmInfoRespEv info;
        info.setResponseType(SILM_INFO_CIRCUIT);
        info.setSuccess(true);
        info.setHasCircuit(true);
        sMediaSrvrCircuit circuit{};
        std::strcpy(circuit.m_circuitId, "sup-2004");
        info.setCircuitInfo(circuit);
        info.setGwIndex(2);
        const sUceMWCInfo area = fromSupervisor(info);
        raiseForLeg([&](UceDistributor* d) { return RaiseSilmAgEvent(d, EvSilmAgInfoResp, area); });
    }
    void bridgeAnswers(int32_t kind, int32_t result, int32_t bridgeId = 7)
    {
        raiseForLeg([&](UceDistributor* d) {
            ::sUceBridgeResp response;
            response.m_respType = kind;
            response.m_bridgeId = bridgeId;
            response.m_result = result;
            return RaiseSilmAgEvent(d, response);
        });
    }
    // The conference circuit the shell made on the call.
    void callHasConferenceCircuit()
    {
        m_ms.setInConference(true);
        m_ms.setGwCircuit(4, "conf-2002");
        onCall([&](UceDistributor*) { UceRWcontext->setMediaServerContext(&m_ms); });
    }
    std::vector<int32_t> ownMessages() { return ownMessageKinds(); }
    // The plug-in's trace lines written while `work` runs on the call (a call
    // without call trace: the plug-in's facility switched on meanwhile).
    static std::string tracedWhile(const std::function<void()>& work)
    {
        cSilmTraceFile trace("silmag_session_road");
        const int facility = getRttTrid(SILM_TRC_FACILITY);
        const unsigned int mask = OpRttFlagsOf(facility).mask();
        OpRttSetFacilityMask(facility, 0xFFFFFFFFu);
        work();
        OpRttSetFacilityMask(facility, mask);
        return trace.since();
    }
    // The codes of the start-monitoring answers the supervisors got since the last look.
    std::vector<int32_t> answerCodes()
    {
        std::vector<int32_t> codes;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t kind = 0;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            if (kind != UCE_MWCI_SILM_BEGIN_CONF_RESP) continue;
            int32_t code = -1;
            std::memcpy(&code, got.body.data() + 1128, sizeof code);
            codes.push_back(code);
        }
        return codes;
    }
    // The shell's and the bridge service's requests since the last look.
    std::vector<std::pair<int, int32_t>> requests()
    {
        std::vector<std::pair<int, int32_t>> seen;
        for (const auto& r : s_half.requests) seen.emplace_back(r.m_event, r.m_kind);
        s_half.requests.clear();
        return seen;
    }
    int legGlobal()
    {
        int state = -1;
        onCall([&](UceDistributor*) { state = host().get_service_state(m_leg) >> 8; });
        return state;
    }
    template <class Read>
    auto readAgent(Read read)
    {
        decltype(read(std::declval<SilmAgentSvcContext&>())) value{};
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) { value = read(agent); });
        return value;
    }
    // From the request to monitoring.
    void monitor()
    {
        startRequest();
        EXPECT_EQ(sessionState(), SilmStartMonWaitMediaDone);
        EXPECT_EQ(legGlobal(), SilmAInProgress);
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_BEGIN_CONF_RESP, UCE_MWCI_SILM_INFO_REQ}));
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEConfShellReq, kShellStart}}));

        callHasConferenceCircuit();
        shellAnswers(kShellStart, 0);
        EXPECT_EQ(sessionState(), SilmNoTagWaitCircuitInfoResp);
        supervisorCircuit();
        EXPECT_EQ(sessionState(), SilmNoTagWaitConfBridgeCreateResponse);
        EXPECT_EQ(requests(), (std::vector<std::pair<int, int32_t>>{{EvUCEBridgeReq, BRIDGE_REQ_CREATE}}));

        bridgeAnswers(1, 0);
        EXPECT_EQ(sessionState(), SilmMonitoringActive);
        // The call's security status told first, then the resume with the circuit.
        EXPECT_EQ(ownMessages(), (std::vector<int32_t>{UCE_MWCI_SILM_NOTIFICATION, UCE_MWCI_SILM_RESUME}));
        EXPECT_EQ(legGlobal(), SilmAConnected);
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getfsmType(); }), 0);  // the leg's Active table
        EXPECT_EQ(readAgent([](SilmAgentSvcContext& a) { return a.getbridgeId(); }), 7);
        EXPECT_TRUE(readAgent([](SilmAgentSvcContext& a) { return a.IsSideMonitored(0); }));
    }

    // A call event handed to the agent's leg model as the engine hands it.
    void callEventForLeg(eUceEventID id, const std::function<void(uint8_t*)>& fill)
    {
        raiseForLeg([&](UceDistributor* d) {
            UceEventHandle<UceCallEvent> ev;
            ev->set_event_id(id);
            ev->set_owner_model_id(m_leg);
            fill(ev->get_data());
            return ev.raise_event_on_distr(d);
        });
    }
    void cstaForLeg(int32_t type, int32_t side, int32_t action)
    {
        callEventForLeg(EvUCECstaInfo, [&](uint8_t* data) {
            std::memcpy(data, &type, 4);
            std::memcpy(data + 4, &side, 4);
            std::memcpy(data + 8, &action, 4);
        });
    }

    // A second continuous supervisor, 2005, put in (or taken out of) the store.
    void secondSupervisorWaits(bool waits)
    {
        onCallOf(m_supervisorCall, [waits](UceDistributor*) {
            SilmAgentBSvcContext running(true);
            int32_t handle = 0;
            if (waits) {
                ASSERT_EQ(SilmSsalInterface::addContSupervisor("2005", "2002", true, handle), SILM_SSAL_DONE);
            } else {
                SilmSsalInterface::removeContSupervisor("2005", "2002", handle);
            }
        });
    }

    cSilmFakeReader m_reader;
    cSvcMsContext m_ms;
    sCommonContextId m_supervisorCall{};
};
