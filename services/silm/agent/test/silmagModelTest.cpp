// The agent service (69) on a call of the in-process engine: the monitoring
// messages it takes when no leg model takes them, routed to the running leg
// model, answered, or refused; it never stays on the call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SilmException.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSettings.h"
#include "SilmSvcContext.h"
#include "SvcServiceActivity.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"
#include "silmagFsm.h"
#include "silmagModel.h"
#include "silmagPlainLines.h"
#include "silmagTestEngine.h"

using namespace silmService;

namespace
{
constexpr uint8_t kSupervisorCall = 0x5E;
constexpr uint8_t kOriginatorCall = 0x5F;

// A leg model of the test's own: records the monitoring kinds raised to it.
class cLeg : public UceSvcModel
{
public:
    explicit cLeg(uceModelID_t id) : UceSvcModel(id, 350) {}
    // Running: a state other than 0.
    int initiate(UceDistributor*) override { return host->set_service_state(get_model_id(), 1); }
    void process(UceEvent* event, UceDistributor*) override
    {
        size_t size = 0;
        if (const sUceMWCInfo* data = SilmGetMWCInfoData(event, size)) kinds.push_back(data->m_multiWayCallInfoType);
    }
    const char* get_service_name() override { return "LEG"; }
    std::vector<int32_t> kinds;
    UceFSModel* host = nullptr;
};

// The incoming half call of the test: runs the step the test gives for the
// facility and hands the raised monitoring message to the agent service.
class cScripted : public UceAbstractModel
{
public:
    cScripted() : UceAbstractModel(1, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCEFacilityA && onFacility) onFacility(d);
        if (event->get_event_id() == EvUCEMWCInfoA && onMessage) onMessage(event, d);
    }
    std::function<void(UceDistributor*)> onFacility;
    std::function<void(UceEvent*, UceDistributor*)> onMessage;
};

// A monitoring message from a supervisor's call of this engine: its data
// area as the supervisor's send writes it, and the start request it carries.
struct sSupervisorMessage
{
    sUceMWCInfo data;
    sSvcInitRequest init;
};

template <class T>
sSupervisorMessage fromSupervisor(T& message)
{
    sSupervisorMessage out{};
    sUceMWCInfo& data = out.data;
    message.mapTo(&data);
    data.m_multiWayCallInfoType = message.getMwciType();
    auto* raw = reinterpret_cast<uint8_t*>(&data);
    std::memset(raw + (SILM_SRC_ALIAS_AT - SILM_MWCI_DATA_AT), 0, 16);
    std::memcpy(raw + (SILM_SRC_ALIAS_AT - SILM_MWCI_DATA_AT), "uce1", 4);
    sCommonContextId supervisor{};
    supervisor.contextName[0] = kSupervisorCall;
    supervisor.contextType = 55;
    std::memcpy(raw + (SILM_SRC_CTX_AT - SILM_MWCI_DATA_AT), &supervisor, sizeof supervisor);
    const int32_t model = CSILM_OD_model_id;
    std::memcpy(raw + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
    out.init = message.getSvcInitRequest();
    return out;
}

sSupervisorMessage startRequest(const char* target)
{
    cSilmStartMonitorReqEv req;
    sSilmSubDnInfo dn{};
    dn.m_subDn[0].setDn(target);
    req.populate(false, sMediaSrvrCircuit{}, -1, 2, dn, SilmNullContextId);
    return fromSupervisor(req);
}

sSupervisorMessage handoverRequest()
{
    cSilmHandoverReqEv req;
    sCommonContextId origin{};
    origin.contextName[0] = kOriginatorCall;
    origin.contextType = 55;
    req.populate(2, CSILM_OD_model_id, origin, "uce1");
    return fromSupervisor(req);
}

// A notification that the call is in a monitoring conference: it starts the
// agent's A leg where the A party is a monitored agent.
sSupervisorMessage startAgentNotification()
{
    cSilmNotificationEv note;
    note.populate(7, sConnectionId{});
    return fromSupervisor(note);
}

// 2001 is a monitored agent (service 69, active); nobody else is.
class cAgents : public cSilmServiceDataReader
{
public:
    bool readAgent(const char* dn, sSilmAgentSvcSettings& out) override
    {
        out = sSilmAgentSvcSettings{};
        out.m_status = 1;
        return std::string(dn) == "2001";
    }
    bool readSupervisor(const char*, sSilmSupervisorSvcSettings&) override { return false; }
    // The store of 2009 fails with something that is no standard exception.
    bool isServiceAssigned(const char* dn, int32_t service) override
    {
        if (std::string(dn) == "2009") throw 2009;
        return service == SILM_AGENT_SERVICE && std::string(dn) == "2001";
    }
    bool readBgMaxSupervisors(int32_t, int32_t&) override { return false; }
};

// How the call names its A party: by its selected number, or only by its
// internal display (a call without a selected number of its own).
enum class eANumber { selected, displayOnly };

sUceDisplayInfo displayOf(const char* number)
{
    sUceDisplayInfo d;
    d.init();
    d.m_number.m_numInfo.m_number.setDn(number);
    return d;
}

struct sModelOutcome
{
    std::vector<int32_t> raisedA, raisedB;
    std::vector<std::pair<int32_t, int32_t>> answers;  // kind, code
    bool agentLeft = false;
};

class SilmAgModelTest : public cSilmAgEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        SilmSetServiceDataReader(&s_agents);
        startEngine(&s_half);
        addModel(s_agent);
        ASSERT_EQ(host().register_service(s_legA, false), 0);
        ASSERT_EQ(host().register_service(s_legB, false), 0);
        s_legA->host = s_legB->host = &host();
        // The supervisors' calls, so that an answer reaches them.
        for (uint8_t call : {kSupervisorCall, kOriginatorCall}) {
            const uint8_t name[16] = {call};
            const uint8_t record[4] = {1};
            ASSERT_EQ(VytCtxPutContextNoReplication(name, 16, 55, sizeof record, record), 0);
        }
    }
    static void TearDownTestSuite()
    {
        stopEngine();
        SilmSetServiceDataReader(nullptr);
    }

    // A call 2001 -> 2002 with the legs given running; the message comes to
    // it from the supervisor's call as the engine receives it: the engine
    // starts the agent service by the message's start request and hands
    // the message to it. With the call's services context out of reach, or
    // with s_unstarted, the message is raised on the call instead and given
    // to the agent service without starting it.
    sModelOutcome run(const sSupervisorMessage& message, bool legA, bool legB, bool stable, bool failover = false,
                 const char* aNumber = "2001", eANumber aNamed = eANumber::selected)
    {
        s_legA->kinds.clear();
        s_legB->kinds.clear();
        sModelOutcome out;
        cUceSetup setup{};
        s_half.onFacility = nullptr;
        s_half.onMessage = nullptr;
        const sCommonContextId call = newCall(setup, 0x5D);
        const bool local = failover || s_unstarted;
        s_half.onFacility = [&](UceDistributor* d) {
            if (aNamed == eANumber::selected)
                UceRWcontext->setSelectedDn(aNumber, 0);
            else
                UceRWcontext->setInternalDisplay(displayOf(aNumber), 0);
            UceRWcontext->setSelectedDn("2002", 1);
            UceRWcontext->setASstate(stable ? 5 : 3);
            auto* host = &cSilmAgEngineTest::host();
            if (legA) {
                EXPECT_EQ(host->initiate_service(CSILMA_model_id), 0);
            }
            if (legB) {
                EXPECT_EQ(host->initiate_service(CSILMB_model_id), 0);
            }
            if (local) EXPECT_EQ(SilmSendMWCIEvent(0, message.data, d, true), SILM_RC_SUCCESS);
        };
        s_half.onMessage = [&](UceEvent* ev, UceDistributor* d) {
            cServicesContext* kept = nullptr;
            if (failover) {
                UceRWcontext->getServicesContext(kept);
                UceRWcontext->setServicesContext(nullptr);
            }
            s_agent->process(ev, d);
            if (failover) UceRWcontext->setServicesContext(kept);
        };
        facility(call);
        if (!local) deliverFromSupervisor(call, message);
        s_half.onMessage = nullptr;
        s_half.onFacility = [&](UceDistributor* d) {
            auto* host = &cSilmAgEngineTest::host();
            out.agentLeft = !svcUtility::isServiceActive(d, CSILMAG_model_id);
            if (legA || svcUtility::isServiceActive(d, CSILMA_model_id)) host->terminate_service(CSILMA_model_id);
            if (legB) host->terminate_service(CSILMB_model_id);
        };
        facility(call);
        s_half.onFacility = nullptr;
        out.raisedA = s_legA->kinds;
        out.raisedB = s_legB->kinds;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t kind = 0, code = 0;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            std::memcpy(&code, got.body.data() + SILM_BLOCK_AT, sizeof code);
            out.answers.emplace_back(kind, code);
        }
        return out;
    }

    // The message as the supervisor's engine sends it to model 69 of the call.
    static void deliverFromSupervisor(const sCommonContextId& call, const sSupervisorMessage& message)
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        msg->m_sourceContext.contextName[0] = kSupervisorCall;
        msg->m_sourceContext.contextType = 55;
        msg->m_destContext = call;
        msg->m_sourceAliasName.set("uce1");
        msg->m_callSide = CSILMAG_model_id;
        msg->m_svcInitRequest = message.init;
        msg->m_info = message.data;
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, msg.get(), cUceMultiWayCallInfo::kFixedLength, "uce1"));
    }

    static inline cAgents s_agents;
    static inline cScripted s_half;
    static inline bool s_unstarted = false;  // the message reaches the agent service without starting it
    static inline cSilmAgentController* s_agent = new cSilmAgentController();
    static inline cLeg* s_legA = new cLeg(CSILMA_model_id);
    static inline cLeg* s_legB = new cLeg(CSILMB_model_id);
};

using tAnswers = std::vector<std::pair<int32_t, int32_t>>;
using tKinds = std::vector<int32_t>;
} // namespace

// A start-monitoring request goes to the leg model of the target's side
// when it runs; otherwise the supervisor is told the agent may not be
// monitored here.
TEST_F(SilmAgModelTest, StartRequestRoutedToTheTargetsLegOrRefused)
{
    struct sCase
    {
        const char* target;
        bool legA, legB;
        tKinds toA, toB;
        tAnswers answers;
    };
    const tKinds req{UCE_MWCI_SILM_BEGIN_CONF_REQ};
    const tAnswers refused{{UCE_MWCI_SILM_BEGIN_CONF_RESP, CSILM_MONITOR_NOT_ALLOWED}};
    const sCase cases[] = {
        {"2002", false, true, {}, req, {}},
        {"2001", true, true, req, {}, {}},
        {"2002", true, false, {}, {}, refused},   // B's leg does not run
        {"7777", true, true, {}, {}, refused},    // no side has the number
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.legA ? " A" : "") + (c.legB ? " B" : ""));
        const sModelOutcome out = run(startRequest(c.target), c.legA, c.legB, true);
        EXPECT_EQ(out.raisedA, c.toA);
        EXPECT_EQ(out.raisedB, c.toB);
        EXPECT_EQ(out.answers, c.answers);
        EXPECT_TRUE(out.agentLeft);
    }
}

// A hand-over request with no leg model running is answered at once by the
// call's stability; with a leg model running it goes to that leg.
TEST_F(SilmAgModelTest, HandoverAnsweredByStabilityOrRoutedToTheLeg)
{
    const tAnswers ok{{UCE_MWCI_SILM_HANDOVER_RESP, CSILM_SUCCESS}};
    const tAnswers unstable{{UCE_MWCI_SILM_HANDOVER_RESP, CSILM_UNSTABLE_CALL}};
    EXPECT_EQ(run(handoverRequest(), false, false, true).answers, ok);
    EXPECT_EQ(run(handoverRequest(), false, false, false).answers, unstable);
    const sModelOutcome routed = run(handoverRequest(), false, true, true);
    EXPECT_EQ(routed.raisedB, tKinds{UCE_MWCI_SILM_HANDOVER_REQ});
    EXPECT_TRUE(routed.answers.empty());
}

// With the call's services context out of reach a start-monitoring and a
// hand-over request are refused as an unstable call.
TEST_F(SilmAgModelTest, FailoverRefusesRequestsAsUnstable)
{
    const sModelOutcome start = run(startRequest("2002"), false, true, true, true);
    EXPECT_TRUE(start.raisedB.empty());
    EXPECT_EQ(start.answers, (tAnswers{{UCE_MWCI_SILM_BEGIN_CONF_RESP, CSILM_UNSTABLE_CALL}}));
    const sModelOutcome handover = run(handoverRequest(), false, true, true, true);
    EXPECT_EQ(handover.answers, (tAnswers{{UCE_MWCI_SILM_HANDOVER_RESP, CSILM_UNSTABLE_CALL}}));
}

// A notification that the call is in a monitoring conference starts the A
// leg and hands the notification to it when the A party is a monitored
// agent, whether the call names it by its selected number or only by its
// internal display; any other A party starts nothing.
TEST_F(SilmAgModelTest, StartAgentNotificationStartsTheALegOfAnAgent)
{
    struct sCase
    {
        const char* aNumber;
        eANumber named;
        tKinds toA;
    };
    const tKinds note{UCE_MWCI_SILM_NOTIFICATION};
    const sCase cases[] = {
        {"2001", eANumber::selected, note},
        {"2001", eANumber::displayOnly, note},
        {"2003", eANumber::selected, {}},
        {"2003", eANumber::displayOnly, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.aNumber) + (c.named == eANumber::selected ? " selected" : " display"));
        const sModelOutcome out = run(startAgentNotification(), false, false, true, false, c.aNumber, c.named);
        EXPECT_EQ(out.raisedA, c.toA);
        EXPECT_TRUE(out.raisedB.empty());
        EXPECT_TRUE(out.answers.empty());
        EXPECT_TRUE(out.agentLeft);
    }
}

// A call between two other engines' calls (both legs merged) passes a
// conference notification from one leg's call on to the agent service of
// the other leg's call, asking the engine there to start that service as
// the first sender did.
TEST_F(SilmAgModelTest, AnIntermediateCallPassesAConferenceNotificationOnWithTheAgentStart)
{
    sCommonContextId fromLeg{};
    fromLeg.contextName[0] = kSupervisorCall;
    fromLeg.contextType = 55;
    sCommonContextId toLeg{};
    toLeg.contextName[0] = kOriginatorCall;
    toLeg.contextType = 55;
    cUceSetup setup{};
    s_half.onMessage = nullptr;
    s_half.onFacility = [&](UceDistributor*) {
        UceRWcontext->setLegSignalingManagerAlias(0, "uce1");
        UceRWcontext->setLegContextID(0, fromLeg);
        UceRWcontext->setLegSignalingManagerAlias(1, My_alias_with_backup);
        UceRWcontext->setLegContextID(1, toLeg);
    };
    const sCommonContextId call = newCall(setup, 0x5C);
    facility(call);
    s_half.onFacility = nullptr;
    s_half.onMessage = [&](UceEvent* ev, UceDistributor* d) { s_agent->process(ev, d); };
    const sSupervisorMessage note = startAgentNotification();
    ASSERT_EQ(note.init.m_startServiceId, CSILMAG_model_id);
    deliverFromSupervisor(call, note);
    s_half.onMessage = nullptr;
    std::vector<sUceReceived> forwarded;
    sUceReceived got;
    while (s_engine->takeOwnSent(got)) forwarded.push_back(got);
    ASSERT_EQ(forwarded.size(), 1u);
    const std::vector<uint8_t>& body = forwarded[0].body;
    int32_t kind = 0, type = 0, callSide = 0, start = 0, service = 0;
    std::memcpy(&kind, body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
    std::memcpy(&type, body.data() + SILM_BLOCK_AT, sizeof type);
    std::memcpy(&callSide, body.data() + 68, sizeof callSide);
    std::memcpy(&start, body.data() + 72, sizeof start);
    std::memcpy(&service, body.data() + 76, sizeof service);
    EXPECT_EQ(kind, UCE_MWCI_SILM_NOTIFICATION);
    EXPECT_EQ(type, SILM_NOTIF_CONFERENCE_INFO);
    EXPECT_EQ(std::memcmp(body.data() + 24, &toLeg, sizeof toLeg), 0) << "to the other leg's call";
    EXPECT_EQ(callSide, CSILMAG_model_id);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(service, CSILMAG_model_id);
}

// The idle machine keeps its one state for every event.
TEST(SilmAgIdleFsm, EveryHandlerKeepsTheState)
{
    EXPECT_EQ(silmAgentFsm.exe(SILM_AG_IDLE, EvUCEFacilityA, nullptr, nullptr), -1);
    EXPECT_EQ(silmAgentFsm.exe(SILM_AG_IDLE, EvUCEMWCInfoA, nullptr, nullptr), -1);  // no data: traced
    EXPECT_EQ(silmAgentFsm.exe(7, EvUCEMWCInfoB, nullptr, nullptr), -1);
}

// A handler result that ends the service is refused without a distributor
// by the validator's guard.
TEST(SilmAgControllerSetState, EndingWithoutADistributorIsRefusedByTheGuard)
{
    cSilmAgentController controller;
    for (int state : {0, -1}) {
        SCOPED_TRACE(state);
        try {
            controller.SetState(state, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const SilmException& e) {
            EXPECT_EQ(e.message(), "SilmSvcValidator::Distributor pointer is invalid");
            EXPECT_FALSE(e.isFailOverException());
        }
    }
}

// The model's own lines that tell of a refusal or a failure are plain traces:
// an unknown target number, an end of the service the host refused, a
// failure that is no standard exception, a missing distributor.
TEST_F(SilmAgModelTest, RefusalAndFailureLinesArePlainTraces)
{
    struct sCase
    {
        const char* what;
        std::function<void()> run;
        const char* line;
    };
    const sCase cases[] = {
        {"unknown target", [this] { run(startRequest("7777"), true, true, true); },
         "Cannot retrieve party's 7777 call side.Rejecting request..."},
        {"service not running",
         [this] {
             s_unstarted = true;
             run(startRequest("2002"), false, true, true);
             s_unstarted = false;
         },
         "Terminate SILMAG model, rc ="},
        {"store failure", [this] { run(startAgentNotification(), false, false, true, false, "2009"); },
         "SilmAgentSvcModel::An unhandled exception occured."},
        {"terminate without distributor", [] { EXPECT_EQ(s_agent->terminate(nullptr), 3); },
         "SilmAgentSvcModel::terminate() - NIL Distributor ptr"},
        {"initiate without distributor", [] { EXPECT_EQ(s_agent->initiate(nullptr), 3); },
         "SilmAgentSvcModel::Exception caught"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        {
            cSilmPlainLines lines("silmag_model_plain");
            c.run();
            text = lines.since();
        }
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

// The agent service takes the request path only for a monitoring message the
// call receives (the engine starts it by the message's start request); the
// same kind raised on the call while another message is handled is no
// request, and the service is then started as at call set-up (this call's
// SETUP has no calling number: refused).
TEST_F(SilmAgModelTest, OnlyAReceivedMonitoringMessageStartsTheServiceAsARequest)
{
    std::string text;
    {
        cSilmPlainLines lines("silmag_model_request");
        const sModelOutcome out = run(startRequest("2002"), false, true, true);
        EXPECT_EQ(out.raisedB, tKinds{UCE_MWCI_SILM_BEGIN_CONF_REQ});
        text = lines.since();
    }
    EXPECT_NE(text.find("SilmAgentSvcModel::Initiated by a Silm type Request"), std::string::npos) << text;

    cUceSetup setup{};
    const sCommonContextId call = newCall(setup, 0x5D);
    const sSupervisorMessage request = startRequest("2002");
    int rc = -1;
    s_half.onFacility = [&](UceDistributor* d) { EXPECT_EQ(SilmSendMWCIEvent(0, request.data, d, true), SILM_RC_SUCCESS); };
    s_half.onMessage = [&](UceEvent*, UceDistributor*) {
        rc = host().initiate_service(CSILMAG_model_id);
        if (rc == 0) host().terminate_service(CSILMAG_model_id);
    };
    {
        cSilmPlainLines lines("silmag_model_request");
        facility(call);
        text = lines.since();
    }
    s_half.onFacility = nullptr;
    s_half.onMessage = nullptr;
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(text.find("SilmAgentSvcModel::Initiated by a Silm type Request"), std::string::npos) << text;
}
