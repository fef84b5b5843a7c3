// The service model with its machine: requests of the shell's owners as the
// engine hands them to model 17, the events the shell watches, and the
// state it keeps for the call in the service host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CshFsm.h"
#include "OpRtt.h"
#include "UceTrace.h"
#include "CshMediaView.h"
#include "CshMsRequests.h"
#include "CshRenegotiation.h"
#include "UceCsta.h"
#include "CshInterception.h"
#include "CshPreprocess.h"
#include "CshSvcModel.h"
#include "CshTestCall.h"
#include "MediaSrvCircuit.h"
#include "SvcCshUtility.h"
#include "QuvMainParms.h"
#include "UceMultiWayCallInfo.h"

extern "C" void InitUCEService(UceFSModel* host);

namespace
{
constexpr int32_t kOwner1 = 130;
constexpr int32_t kOwner2 = 131;
constexpr int32_t kOwner3 = 132;
constexpr int32_t kOwner4 = 133;

class CshModelTest : public CshCallTest
{
protected:
    void SetUp() override
    {
        CshCallTest::SetUp();
        // Each test suite has an engine of its own.
        UceAbstractModel* model = nullptr;
        if (host().get_service_instance(CSH_SVC_ID, model) != 0) InitUCEService(&s_engine->serviceHost());
        ASSERT_EQ(host().get_service_instance(CSH_SVC_ID, model), 0);
        m_shell = dynamic_cast<CshSvcModel*>(model);
        ASSERT_NE(m_shell, nullptr);
        // The engine's registrations need a call open on the distributor;
        // the shell itself works on the fixture's call context.
        int err = 0;
        ASSERT_TRUE(d()->get_cntx_handler()->get_ctx_from_callid(nullptr, err)) << err;
        UceRWcontext = &m_own;
        d()->reset_from_context(&m_own);
        // The fixture's record is replaced by the one the shell's start makes.
        CshPCData.destroyQueues();
        CshPCData.setPCData();
        ASSERT_EQ(host().initiate_service(CSH_SVC_ID), 0);
        raised();
    }
    void TearDown() override
    {
        if (state() != CshIdle) {
            EXPECT_EQ(host().terminate_service(CSH_SVC_ID), 0);
        }
        CshPCData.getPCData();
        d()->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, CSH_SVC_ID);
        d()->get_cntx_handler()->close_context();
        UceRWcontext = &m_own;
        CshCallTest::TearDown();
    }
    UceFSModel& host() { return s_engine->serviceHost(); }
    int16_t state() { return host().get_service_state(CSH_SVC_ID); }
    void answeredCall()
    {
        m_own.setITSstate(CSH_ITS_STABLE);
        m_own.setOTSstate(CSH_OTS_STABLE);
        m_own.setStatusIndication3(CSH_IND3_CALL_ANSWERED);
    }
    // A request of `requester` handed to the shell as the engine does.
    void request(int32_t kind, int32_t requester, uint32_t flags = 0)
    {
        const sUceCshReq req = cshUtility::makeRequest(kind, requester, flags);
        deliver(EvUCEConfShellReq, &req, sizeof req);
    }
    void deliver(int id, const void* data = nullptr, uint32_t size = 0)
    {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(static_cast<eUceEventID>(id));
        ev->set_owner_model_id(CSH_SVC_ID);
        if (data != nullptr) ev->write_data(0, data, size);
        m_shell->process(ev.get(), d());
    }
    // The shell's circuit in place with both parties connected to it and
    // the given owners.
    void connectedWith(std::initializer_list<int32_t> owners)
    {
        CshPCData.getPCData();
        for (int32_t o : owners) ASSERT_TRUE(CshPCData.AddNewOwner(o, 0));
        CshPCData.setOwnCnf(true);
        CshPCData.setAllPortsState(CshPortActive);
        CshPCData.setPCData();
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshConnected), 0);
    }
    void setPartyPorts(ePortState a, ePortState b)
    {
        CshPCData.getPCData();
        CshPCData.setPartyPortStatus(CSH_SIDE_A, a);
        CshPCData.setPartyPortStatus(CSH_SIDE_B, b);
        CshPCData.setPCData();
    }
    int owners()
    {
        CshPCData.getPCData();
        const int n = CshPCData.getOwnersNumber();
        CshPCData.setPCData();
        return n;
    }
    uint32_t shellFlags()
    {
        CshPCData.getPCData();
        const uint32_t f = CshPCData->m_shellFlags;
        CshPCData.setPCData();
        return f;
    }
    static std::string names(const std::vector<sRaised>& got)
    {
        std::string out;
        for (const sRaised& ev : got) out += std::to_string(ev.id) + "@" + std::to_string(ev.owner) + " ";
        return out;
    }
    // Media-information requests to the A side's half call.
    static size_t towardsA(const std::vector<sRaised>& got)
    {
        size_t n = 0;
        for (const sRaised& ev : got) n += (ev.id == EvUCEMWCInfoA || ev.id == EvUCEMWCInfoB) && ev.owner == CSH_ITS;
        return n;
    }
    static std::vector<sRaised> of(const std::vector<sRaised>& got, int id)
    {
        std::vector<sRaised> out;
        for (const sRaised& ev : got)
            if (ev.id == id) out.push_back(ev);
        return out;
    }
    CshSvcModel* m_shell = nullptr;
};

TEST_F(CshModelTest, SecondInitiateIsRefused)
{
    EXPECT_EQ(state(), CshInit);
    EXPECT_EQ(m_shell->initiate(d()), 3);
    EXPECT_EQ(state(), CshInit);
    EXPECT_EQ(m_shell->initiate(nullptr), 3);
}

TEST_F(CshModelTest, StartOnAnsweredCallRenegotiatesASideAndCreatesPortB)
{
    answeredCall();
    request(CSH_REQ_START, kOwner1);
    const auto got = raised();
    EXPECT_EQ(state(), CshWaitMSRespABSideStart) << names(got);
    ASSERT_EQ(of(got, EvUCEMediaSrvrReq).size(), 1u);
    EXPECT_EQ(of(got, EvUCEMediaSrvrReq)[0].owner, CSH_MSS);
    EXPECT_EQ(of(got, EvUCEConfShellResp).size(), 0u) << "the start is answered once the circuit stands";
    EXPECT_EQ(towardsA(got), 1u);
    EXPECT_NE(shellFlags() & CSH_FLAG_MEDIA_REQ_A, 0u);
}

// Only one service may intercept a video call.
TEST_F(CshModelTest, StartOnVideoCall)
{
    struct sCase
    {
        int32_t requester;
        int16_t state;
        size_t msRequests;
        int32_t error;  // -1 no answer yet
    };
    const sCase cases[] = {
        {kOwner1, CshInit, 0, CshErrVideo},
        {CSH_PNP, CshWaitMSRespABSideStart, 1, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.requester);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshInit), 0);
        answeredCall();
        ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(44000, false), 0), 1);
        ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(45000, true), 1), 1);
        request(CSH_REQ_START, c.requester);
        const auto got = raised();
        EXPECT_EQ(state(), c.state) << names(got);
        EXPECT_EQ(of(got, EvUCEMediaSrvrReq).size(), c.msRequests);
        const auto resp = of(got, EvUCEConfShellResp);
        ASSERT_EQ(resp.size(), c.error < 0 ? 0u : 1u);
        if (c.error >= 0) {
            EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, c.error);
        }
        CshPCData.getPCData();
        DeRegisterForMediaPreprocessing(d());
        CshPCData.ClearPCData();
        CshPCData.setPCData();
    }
}

TEST_F(CshModelTest, StartBeforeAnswerWaitsForTheConnection)
{
    request(CSH_REQ_START, kOwner1);
    EXPECT_EQ(state(), CshWaitConnection);
    EXPECT_TRUE(of(raised(), EvUCEMediaSrvrReq).empty());
    // The connection is seen before the engine's models get it.
    answeredCall();
    UceEventHandle<UceCallEvent> conn;
    conn->set_event_id(EvUCEConnEstablished);
    conn->set_owner_model_id(CSH_AS);
    EXPECT_EQ(m_shell->handle_preprocess(CSH_AS, EvUCEConnEstablished, d()), 0);
    const auto stable = of(raised(), EvCshStable);
    ASSERT_EQ(stable.size(), 1u);
    deliver(EvCshStable);
    const auto got = raised();
    EXPECT_EQ(state(), CshWaitMSRespABSideStart) << names(got);
    EXPECT_EQ(of(got, EvUCEMediaSrvrReq).size(), 1u);
    EXPECT_TRUE(of(got, EvUCEMWCInfoA).empty() && of(got, EvUCEMWCInfoB).empty()) << "no renegotiation here";
    EXPECT_EQ(of(got, EvUCEConfShellResp).size(), 0u);
}

TEST_F(CshModelTest, StartFromTwoOwnersAndStopFromOne)
{
    connectedWith({kOwner1});
    request(CSH_REQ_START, kOwner2);
    auto resp = of(raised(), EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u);
    EXPECT_EQ(resp[0].owner, kOwner2);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_respType, CshRespStart);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
    EXPECT_EQ(owners(), 2);

    request(CSH_REQ_STOP, kOwner1);
    const auto got = raised();
    resp = of(got, EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u) << "only the stopping owner is answered";
    EXPECT_EQ(resp[0].owner, kOwner1);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_respType, CshRespStop);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
    EXPECT_TRUE(of(got, EvUCEMediaSrvrReq).empty()) << "the circuit stays";
    EXPECT_TRUE(of(got, EvUCEConfShellError).empty());
    EXPECT_EQ(state(), CshConnected);
    EXPECT_EQ(owners(), 1);
}

namespace
{
constexpr int32_t kSupervisor = 222;
// The circuit another call holds, as a supervisor's request names it.
constexpr char kOtherCircuit[] = "ms77";

// The media server joins this call to the other call's circuit for a
// supervisor (its port towards A; the supervisor's add-port item as the
// media server's silent-monitoring road hands it on): the call's
// media-server state then names that circuit and its gateway, and leg A's
// connection is the port's.
void joinOtherCircuit(UceDistributor* d)
{
    uint8_t item[648] = {};
    const int32_t words[][2] = {{0, 28}, {8, kSupervisor}, {16, 4}, {220, 0}};
    for (const auto& [at, v] : words) std::memcpy(item + at, &v, sizeof v);
    item[12] = 1;
    std::memcpy(item + 608, kOtherCircuit, sizeof kOtherCircuit);
    MediaSrv::takeCircuitRequest(item, d);
}
} // namespace

// A start on a call whose circuit another service holds takes that circuit
// as the media server recorded it: the answers name the circuit and its
// gateway (not a port's connection), whichever road takes it over.
TEST_F(CshModelTest, ACircuitOfAnotherServiceIsNamedByItsGatewayAndCircuitId)
{
    struct sStep
    {
        int32_t kind;
        int32_t requester;
        uint32_t flags;
        int16_t state;
        int32_t type;
        int32_t error;
    };
    const struct
    {
        const char* name;
        std::vector<sStep> steps;  // the last one's answer is checked
    } cases[] = {
        {"a start while the circuit is active", {{CSH_REQ_START, kOwner1, 0, CshControlSurrendered, CshRespStart,
                                                  CshErrOtherCircuit}}},
        {"a surrendered start that resumes",
         {{CSH_REQ_START, kOwner1, 0, CshControlSurrendered, CshRespStart, CshErrOtherCircuit},
          {CSH_REQ_START, kOwner2, CSH_REQ_RESUME, CshConnected, CshRespStart, CshErrSuccess}}},
        {"a surrendered owner's stop that resumes",
         {{CSH_REQ_START, kOwner1, 0, CshControlSurrendered, CshRespStart, CshErrOtherCircuit},
          {CSH_REQ_START, kOwner2, 0, CshControlSurrendered, CshRespStart, CshErrSuccess},
          {CSH_REQ_STOP, kOwner1, CSH_REQ_RESUME, CshConnected, CshRespStop, CshErrSuccess}}},
    };
    answeredCall();
    joinOtherCircuit(d());
    raised();
    cSvcMsContext* ms = nullptr;
    ASSERT_EQ(m_own.getMediaServerContext(ms), 1);
    ASSERT_STREQ(ms->getGwCircuitId(), kOtherCircuit);
    ASSERT_STRNE(ms->legConnectionId(0), kOtherCircuit) << "the port's connection is not the circuit";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshInit), 0);
        CshPCData.getPCData();
        DeRegisterForMediaPreprocessing(d());
        CshPCData.ClearPCData();
        CshPCData.setPCData();
        sRaised last;
        for (const sStep& s : c.steps) {
            // Each step's own taking of the circuit is what its answer shows.
            CshPCData.getPCData();
            CshPCData->m_gwIndex = 0;
            std::memset(CshPCData->m_gwCircuitId, 0, sizeof CshPCData->m_gwCircuitId);
            CshPCData.setPCData();
            request(s.kind, s.requester, s.flags);
            const auto resp = of(raised(), EvUCEConfShellResp);
            ASSERT_EQ(resp.size(), 1u);
            EXPECT_EQ(state(), s.state);
            EXPECT_EQ(resp[0].owner, s.requester);
            EXPECT_EQ(resp[0].as<sUceCshResp>().m_respType, s.type);
            EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, s.error);
            last = resp[0];
        }
        const auto answer = last.as<sUceCshResp>();
        EXPECT_STREQ(answer.m_gwCircuitId, kOtherCircuit);
        EXPECT_EQ(answer.m_gwIndex, ms->getGwIndex());
    }
    CshPCData.getPCData();
    DeRegisterForMediaPreprocessing(d());
    CshPCData.ClearPCData();
    CshPCData.setPCData();
    MediaSrv::dropCallCircuit();
    EXPECT_EQ(MediaSrv::openCircuitPorts(), 0);
}

// The shell's trace lines while one lives (the facility's lines switched
// on meanwhile).
namespace
{
std::vector<std::string>* gShellLines = nullptr;
void keepShellLine(int facility, const char* text)
{
    if (gShellLines != nullptr && facility == CSH_TRC_FACILITY) gShellLines->emplace_back(text);
}
class cShellTraces
{
public:
    cShellTraces()
    {
        gShellLines = &m_lines;
        OpRttSetCallTraceObserver(keepShellLine);
        OpRttSetFacilityMask(uceRttTrid(CSH_TRC_FACILITY), 0xFFFFFFFFu);
    }
    ~cShellTraces()
    {
        OpRttSetFacilityMask(uceRttTrid(CSH_TRC_FACILITY), 0);
        OpRttSetCallTraceObserver(nullptr);
        gShellLines = nullptr;
    }
    bool saw(const std::string& text) const
    {
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string& line : m_lines) out += line + "\n";
        return out;
    }

private:
    std::vector<std::string> m_lines;
};
} // namespace

// The lines that name the service asking for a start or a stop name it by
// its service name, not its model number.
TEST_F(CshModelTest, TracesNameTheRequestingService)
{
    const cShellTraces traces;
    request(CSH_REQ_START, kOwner1);
    raised();
    connectedWith({kOwner1});
    CshPCData.getPCData();
    CshPCData.setRevertPending();
    CshPCData.setPCData();
    request(CSH_REQ_START, kOwner2);
    request(CSH_REQ_STOP, kOwner4);
    raised();
    for (const char* line : {
             "CshHandleStart. Start intercepting media requested from MCIDR",
             "CshHandleStartConnected. Start intercepting media requested from SVC_131 while connected. Number of "
             "owners 1 [debug]",
             "Revert pending is cleared. New owner SVC_131.",
             "CshHandleStop. Stop intercepting media requested from SVC_133",
             "Requesting service SVC_133 does not own the circuit.",
         })
        EXPECT_TRUE(traces.saw(line)) << line << "\n" << traces.all();
}

// The traces of a request name the requester, and the one whose response
// is still owed, by their service names.
TEST_F(CshModelTest, RequestTracesNameTheServices)
{
    connectedWith({kOwner1});
    CshPCData.getPCData();
    CshPCData->m_responsePending = 1;
    CshPCData->m_requestor = 170;
    CshPCData.setPCData();
    cCshTraceLines trace;
    request(CSH_REQ_START, 257);
    request(CSH_REQ_STOP, 257);
    raised();
    for (const char* line : {"Start Intercepting media request from  PNP", "Pending response for model INTRUSION_A. Problem!!",
                             "Stop Intercepting media request from  PNP"})
        EXPECT_TRUE(trace.has(line)) << line;
    EXPECT_EQ(state(), CshConnected);
    EXPECT_EQ(owners(), 1);
}

// What the last owner's stop does with the shell's own circuit.
TEST_F(CshModelTest, LastOwnersStop)
{
    struct sCase
    {
        const char* what;
        ePortState partyA, partyB;
        uint32_t flags;
        int16_t state;
        bool revertPending;
        size_t msRequests;
        size_t renegotiations;
    };
    const sCase cases[] = {
        {"music on hold towards B", CshPortInactive, CshPortActive, 0, CshConnected, true, 0, 0},
        {"music on hold towards A", CshPortActive, CshPortInactive, 0, CshConnected, true, 0, 0},
        {"release at once", CshPortActive, CshPortActive, CSH_REQ_RELEASE_NOW, CshWaitMSRespConnected, false, 1, 0},
        {"revert asks A for media", CshPortActive, CshPortActive, 0, CshConnected, true, 0, 1},
        {"both held: revert at retrieval", CshPortInactive, CshPortInactive, 0, CshConnected, true, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshInit), 0);
        CshPCData.getPCData();
        CshPCData.ClearPCData();
        CshPCData.setPCData();
        connectedWith({kOwner1});
        setPartyPorts(c.partyA, c.partyB);
        raised();
        request(CSH_REQ_STOP, kOwner1, c.flags);
        const auto got = raised();
        const auto resp = of(got, EvUCEConfShellResp);
        if (c.state == CshConnected) {
            ASSERT_EQ(resp.size(), 1u);
            EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
        }
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ((shellFlags() & CSH_FLAG_REVERT_PENDING) != 0, c.revertPending);
        EXPECT_EQ(of(got, EvUCEMediaSrvrReq).size(), c.msRequests);
        EXPECT_EQ(towardsA(got), c.renegotiations);
        EXPECT_EQ(owners(), 0);
    }
}

TEST_F(CshModelTest, RefusedRequestsLeaveTheStateAlone)
{
    connectedWith({kOwner1, kOwner2, kOwner3});
    request(CSH_REQ_STOP, kOwner4);
    auto resp = of(raised(), EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u);
    EXPECT_EQ(resp[0].owner, kOwner4);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrNotOwner);
    EXPECT_EQ(owners(), 3);

    request(CSH_REQ_START, kOwner4);
    resp = of(raised(), EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u);
    EXPECT_EQ(resp[0].owner, kOwner4);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrNotOwner) << "a fourth owner";
    EXPECT_EQ(owners(), 3);
    EXPECT_EQ(state(), CshConnected);
}

TEST_F(CshModelTest, ImmediateReleaseFromOneOfTwoOwnersLeavesTheMachine)
{
    connectedWith({kOwner1, kOwner2});
    request(CSH_REQ_STOP, kOwner1, CSH_REQ_IMMEDIATE_RELEASE);
    const auto got = raised();
    ASSERT_EQ(of(got, EvUCEConfShellResp).size(), 1u);
    EXPECT_TRUE(of(got, EvUCEMediaSrvrReq).empty());
    EXPECT_EQ(state(), CshConnected);
    EXPECT_EQ(owners(), 1);
}

TEST_F(CshModelTest, ReleaseEndsTheShellAndTellsEveryOwner)
{
    connectedWith({kOwner1, kOwner2});
    m_own.setASstate(7);
    EXPECT_EQ(m_shell->handle_preprocess(CSH_AS, EvUCEReleaseAckA, d()), 0);
    ASSERT_EQ(of(raised(), EvCshRelease).size(), 1u);
    deliver(EvCshRelease);
    const auto errors = of(raised(), EvUCEConfShellError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].as<sUceCshError>().m_errorCode, CshErrReleasing);
    EXPECT_EQ(state(), CshIdle);
}

TEST_F(CshModelTest, ReleaseAckEndsTheShellOnlyWhenTheAssociatorWaitsForIt)
{
    m_own.setASstate(9);
    EXPECT_EQ(m_shell->handle_preprocess(CSH_AS, EvUCEReleaseAckA, d()), 0);
    EXPECT_TRUE(of(raised(), EvCshRelease).empty());
}

// Multi-way call informations towards a party, seen before its half call.
TEST_F(CshModelTest, MultiWayCallInformations)
{
    struct sCase
    {
        const char* what;
        int16_t state;
        eUceEventID event;
        int32_t type;
        uint8_t typeByte;
        uint32_t flagsBefore;
        int consumed;
        int raised;  // local event raised, 0 none
        uint32_t flagsAfter;
    };
    const sCase cases[] = {
        {"bandwidth answer while building", CshWaitIrmRespABSideStart, EvUCEMWCInfoA, UCE_MWCI_IRM_RESPONSE, 0, 0, 1,
         EvCshIRMRespA, 0},
        {"bandwidth answer before the revert", CshWaitIRMRevert, EvUCEMWCInfoB, UCE_MWCI_IRM_RESPONSE, 0, 0, 1,
         EvCshIRMRespB, 0},
        {"bandwidth answer while connected", CshConnected, EvUCEMWCInfoA, UCE_MWCI_IRM_RESPONSE, 0, 0, 0, 0, 0},
        {"transfer allowed", CshConnected, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER_ALLOWED, 0, 0, 0, 0,
         CSH_FLAG_RESTART_PENDING},
        {"transfer allowed, revert pending", CshConnected, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER_ALLOWED, 0,
         CSH_FLAG_REVERT_PENDING, 0, EvCshRelease, 0},
        {"media request towards A, restart pending", CshConnected, EvUCEMWCInfoA, UCE_MWCI_MEDIA_INFO_REQ, 0,
         CSH_FLAG_RESTART_PENDING, 0, EvCshRestartFromB, 0},
        {"media request towards B, restart pending", CshConnected, EvUCEMWCInfoB, UCE_MWCI_MEDIA_INFO_REQ, 0,
         CSH_FLAG_RESTART_PENDING, 0, EvCshRestartFromA, 0},
        {"media request of kind 1 keeps the restart", CshConnected, EvUCEMWCInfoB, UCE_MWCI_MEDIA_INFO_REQ, 1,
         CSH_FLAG_RESTART_PENDING, 0, 0, CSH_FLAG_RESTART_PENDING},
        {"media request, restart and revert pending", CshConnected, EvUCEMWCInfoA, UCE_MWCI_MEDIA_INFO_REQ, 0,
         CSH_FLAG_RESTART_PENDING | CSH_FLAG_REVERT_PENDING, 0, EvCshRelease, 0},
        {"conferee added, revert pending", CshConnected, EvUCEMWCInfoA, UCE_MWCI_CONFEREE_ADD, 0,
         CSH_FLAG_REVERT_PENDING, 0, EvCshRelease, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        CshPCData.getPCData();
        CshPCData->m_shellFlags = c.flagsBefore;
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(c.event);
        ev->set_owner_model_id(c.event == EvUCEMWCInfoA ? CSH_ITS : CSH_OTS);
        const int32_t type = c.type;
        ev->write_data(offsetof(sUceMWCInfo, m_multiWayCallInfoType), &type, sizeof type);
        ev->write_data(1008, &c.typeByte, 1);
        EXPECT_EQ(CshPreprocessMwci(d(), *ev.get(), c.event, c.state), c.consumed);
        EXPECT_EQ(CshPCData->m_shellFlags & (CSH_FLAG_RESTART_PENDING | CSH_FLAG_REVERT_PENDING), c.flagsAfter);
        CshPCData.setPCData();
        const auto got = raised();
        ASSERT_EQ(got.size(), c.raised != 0 ? 1u : 0u) << names(got);
        if (c.raised != 0) {
            EXPECT_EQ(got[0].id, c.raised);
            EXPECT_EQ(got[0].owner, CSH_SVC_ID);
        }
    }
}

// Requests that reach the shell while its circuit changes wait in the call's
// held events, unanswered, and the state stays.
TEST_F(CshModelTest, RequestsWaitWhileTheCircuitChanges)
{
    struct sCase
    {
        const char* what;
        int16_t state;
        int32_t kind;
        ePortState partyA;
    };
    const sCase cases[] = {
        {"start while building", CshWaitMSRespABSideStart, CSH_REQ_START, CshPortActive},
        {"stop while a media-server request runs", CshWaitMSRespConnected, CSH_REQ_STOP, CshPortActive},
        {"stop while a party's offer is pending", CshConnected, CSH_REQ_STOP, CshPortDefInProgress},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshInit), 0);
        CshPCData.getPCData();
        CshPCData.ClearPCData();
        CshPCData.setPCData();
        connectedWith({kOwner1});
        setPartyPorts(c.partyA, CshPortActive);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, c.state), 0);
        request(c.kind, kOwner1);
        EXPECT_TRUE(raised().empty());
        EXPECT_EQ(state(), c.state);
        CshPCData.getPCData();
        EXPECT_EQ(HeldEventCount(), 1);
        CshPCData.setPCData();
    }
}

TEST_F(CshModelTest, UnexpectedEventsKeepTheState)
{
    connectedWith({kOwner1});
    for (int ev : {static_cast<int>(EvCshRenegTimerA), static_cast<int>(EvCshTransferFinish)}) {
        deliver(ev);
        EXPECT_EQ(state(), CshConnected);
    }
    EXPECT_TRUE(raised().empty());
}

// The shell's circuit driven by events only: the media server's answers
// (played by the test) and the parties' media information.
class CshCircuitTest : public CshModelTest
{
protected:
    void SetUp() override
    {
        CshModelTest::SetUp();
        answeredCall();
        ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(44000, false), 0), 1);
        ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(45000, false), 1), 1);
    }
    // The test plays the media server: its circuit, made on the first
    // creation, offers conference port A on 41000 and port B on 41002.
    void answer(int kind, bool ok = true)
    {
        cSvcMsContext* ms = nullptr;
        if (kind == MS_CSH_CREATE_CONF_A || kind == MS_CSH_CREATE_CONF_B) {
            if (m_own.getMediaServerContext(ms) != 1) {
                ms = new cSvcMsContext();
                m_own.setMediaServerContext(ms);
            }
            ms->setInConference(true);
            ms->setLegSdp(0, sdpOf(41000, false));
            ms->setLegSdp(1, sdpOf(41002, false));
            m_own.setMediaServerActive(true);
        }
        sMediaSrvrResp resp;
        resp.m_respKind = 1;
        resp.m_success = ok ? 1 : 0;
        resp.m_serviceIndex = kind;
        std::memcpy(resp.m_gwCircuitId, "circuit-7", 10);
        resp.m_gwIndex = 7;
        deliver(EvUCEMediaSrvrResp, &resp, sizeof resp);
    }
    void media(int local, int32_t purpose, int32_t action, int32_t sip = 0)
    {
        std::vector<uint8_t> body(cUceMediaInfo::kBodySize);
        CshMedia::setWord(body.data(), CshMedia::kPurpose, purpose);
        CshMedia::setWord(body.data(), CshMedia::kAction, action);
        CshMedia::setWord(body.data(), CshMedia::kSipResponse, sip);
        deliver(local, body.data(), static_cast<uint32_t>(body.size()));
    }
    // The kinds of the media-server requests raised.
    static std::vector<int> kinds(const std::vector<sRaised>& got)
    {
        std::vector<int> out;
        for (const sRaised& ev : of(got, EvUCEMediaSrvrReq)) out.push_back(ev.word(CSH_MS_ITEMS_AT + CshMsItem::kIndex));
        return out;
    }
    std::string sdpText(int side)
    {
        char text[512] = {};
        const cSdpNegotiator* sdp = m_own.getSdpNegotiatorPtr(side);
        if (sdp != nullptr) sdp->getRawSDP(text, sizeof text);
        return text;
    }
    std::vector<int> ports()
    {
        CshPCData.getPCData();
        std::vector<int> out(CshPCData->m_ports, CshPCData->m_ports + 4);
        CshPCData.setPCData();
        return out;
    }
    // From the start request to CshConnected; the steps are checked.
    void buildCircuit()
    {
        request(CSH_REQ_START, kOwner1);
        auto got = raised();
        ASSERT_EQ(kinds(got), std::vector<int>{MS_CSH_CREATE_CONF_B}) << names(got);
        answer(MS_CSH_CREATE_CONF_B);
        got = raised();
        EXPECT_EQ(state(), CshWaitMediaInfoABStart) << names(got);
        EXPECT_TRUE(kinds(got).empty());
        // A's new offer (asked for by the start): port A is added with it.
        media(EvCshMediaInfoA, ePurposeDefault, eActionRequest);
        got = raised();
        ASSERT_EQ(kinds(got), std::vector<int>{MS_CSH_ADD_CONF_A_SDP}) << names(got);
        EXPECT_EQ(state(), CshWaitMSRespABSideStart);
        answer(MS_CSH_ADD_CONF_A_SDP);
        got = raised();
        EXPECT_EQ(state(), CshWaitMediaInfoABStart);
        // The offer goes on to B with conference port B's SDP.
        ASSERT_EQ(of(got, EvUCEMediaInfoA).size(), 1u) << names(got);
        EXPECT_EQ(of(got, EvUCEMediaInfoA)[0].owner, CSH_OTS);
        EXPECT_NE(sdpText(CSH_SIDE_A).find("41002"), std::string::npos) << sdpText(CSH_SIDE_A);
        // B answers: both ports are made active, then the start is answered.
        media(EvCshMediaInfoB, ePurposeDefault, eActionAck);
        EXPECT_EQ(kinds(raised()), std::vector<int>{MS_CSH_MODIFY_CONF_B_SDP});
        answer(MS_CSH_MODIFY_CONF_B_SDP);
        EXPECT_EQ(kinds(raised()), std::vector<int>{MS_CSH_MODIFY_CONF_A});
        EXPECT_EQ(of(raised(), EvUCEConfShellResp).size(), 0u);
        answer(MS_CSH_MODIFY_CONF_A);
        got = raised();
        EXPECT_EQ(state(), CshConnected) << names(got);
        const auto resp = of(got, EvUCEConfShellResp);
        ASSERT_EQ(resp.size(), 1u);
        EXPECT_EQ(resp[0].owner, kOwner1);
        EXPECT_EQ(resp[0].as<sUceCshResp>().m_respType, CshRespStart);
        EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
        ASSERT_EQ(of(got, EvUCEMediaInfoB).size(), 1u) << "B's answer goes on to A";
        EXPECT_EQ(of(got, EvUCEMediaInfoB)[0].owner, CSH_ITS);
        EXPECT_NE(sdpText(CSH_SIDE_B).find("41000"), std::string::npos) << sdpText(CSH_SIDE_B);
        EXPECT_EQ(ports(), (std::vector<int>{2, 2, 2, 2}));
        EXPECT_EQ(owners(), 1);
    }
};

TEST_F(CshCircuitTest, ReachesConnectedByEventsAndRevertsAfterTheLastStop)
{
    buildCircuit();
    // The last owner stops: the A side is asked for new media; the circuit
    // stays until that offer arrives.
    request(CSH_REQ_STOP, kOwner1);
    auto got = raised();
    EXPECT_EQ(state(), CshConnected);
    EXPECT_EQ(towardsA(got), 1u) << names(got);
    EXPECT_TRUE(kinds(got).empty());
    ASSERT_EQ(of(got, EvUCEConfShellResp).size(), 1u);
    EXPECT_NE(shellFlags() & CSH_FLAG_REVERT_PENDING, 0u);
    // A's offer, held by the model, starts the revert (no bandwidth check).
    UceEventHandle<UceCallEvent> offer;
    offer->set_event_id(EvUCEMediaInfoA);
    offer->set_owner_model_id(CSH_OTS);
    CshPCData.getPCData();
    QueueEvent(*offer.get());
    CshPCData.setPCData();
    deliver(EvCshRevertA);
    got = raised();
    EXPECT_EQ(state(), CshWaitMSRespConnected);
    EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_RELEASE_CONF_REVERT_A}) << names(got);
    EXPECT_EQ(of(got, EvUCEMediaSrvrReq)[0].word(0), 2) << "both conference ports go";
    answer(MS_CSH_RELEASE_CONF_REVERT_A);
    got = raised();
    EXPECT_EQ(state(), CshWaitRevertComplete) << names(got);
    ASSERT_EQ(of(got, EvUCEMediaInfoA).size(), 1u) << "the held offer now reaches B directly";
    deliver(EvCshRevertComplete);
    EXPECT_EQ(state(), CshInit);
    EXPECT_EQ(owners(), 0);
    CshPCData.getPCData();
    EXPECT_EQ(HeldEventCount(), 0);
    EXPECT_EQ(CshPCData->m_ownCnf, 0);
    CshPCData.setPCData();
}

// A failed media-server answer ends the interception: while building with
// error 2 and the held offer re-raised, once connected with error 10.
TEST_F(CshCircuitTest, AFailedAnswerEndsTheInterception)
{
    request(CSH_REQ_START, kOwner1);
    raised();
    answer(MS_CSH_CREATE_CONF_B);
    media(EvCshMediaInfoA, ePurposeDefault, eActionRequest);
    raised();
    answer(MS_CSH_ADD_CONF_A_SDP, false);
    auto got = raised();
    EXPECT_EQ(state(), CshInit);
    ASSERT_EQ(of(got, EvUCEMediaInfoA).size(), 1u) << "A's offer goes on without the circuit: " << names(got);
    auto resp = of(got, EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrStartFailed);
    EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_RELEASE_CONF}) << "the circuit made so far is released";
    cSvcMsContext* ms = nullptr;
    ASSERT_EQ(m_own.getMediaServerContext(ms), 1);
    ms->setInConference(false);
    m_own.setMediaServerActive(false);

    buildCircuit();
    media(EvCshMediaInfoB, ePurposeDefault, eActionRequest);
    ASSERT_EQ(kinds(raised()).size(), 1u);
    answer(MS_CSH_MODIFY_CONF_B_SDP, false);
    got = raised();
    EXPECT_EQ(state(), CshInit);
    EXPECT_EQ(of(got, EvUCEConfShellError).size(), 1u) << names(got);
    EXPECT_EQ(of(got, EvUCEConfShellError)[0].as<sUceCshError>().m_errorCode, CshErrReleasing);
}

// Media information once connected: which requests each kind queues.
TEST_F(CshCircuitTest, MediaInformationWhileConnected)
{
    buildCircuit();
    struct sCase
    {
        const char* what;
        int local;
        int32_t purpose;
        int32_t action;
        bool sendOnlyA;
        std::vector<int> sent;  // the first request, the rest queued
        std::vector<int> queued;
    };
    const sCase cases[] = {
        {"default offer from A", EvCshMediaInfoA, ePurposeDefault, eActionRequest, false,
         {MS_CSH_MODIFY_CONF_A_SDP},
         {MS_CSH_DUMMY_UPDATESECURITY_ASIDE, MS_CSH_DELETE_CONF_B, MS_CSH_ADD_CONF_B, MS_CSH_DUMMY_UCECONTEXT_A_SDP}},
        {"send-only offer from A", EvCshMediaInfoA, ePurposeDefault, eActionRequest, true,
         {MS_CSH_MODIFY_CONF_A_SDP},
         {MS_CSH_DUMMY_UPDATESECURITY_ASIDE, MS_CSH_DELETE_CONF_B, MS_CSH_ADD_CONF_B,
          MS_CSH_DUMMY_CHANGE_SENDONLY_B_SDP, MS_CSH_DUMMY_UCECONTEXT_A_SDP}},
        {"hold offer from B", EvCshMediaInfoB, ePurposeHold, eActionRequest, false,
         {MS_CSH_MODIFY_CONF_B_INACTIVE}, {}},
        {"T.38 offer", EvCshMediaInfoA, ePurposeT38Fax, eActionRequest, false, {}, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host().set_service_state(CSH_SVC_ID, CshConnected), 0);
        CshPCData.getPCData();
        CshPCData.setAllPortsState(CshPortActive);
        EmptyMSReqQueue();
        CshPCData.setPCData();
        cSdpNegotiator a = sdpOf(44000, false);
        if (c.sendOnlyA) a.sdpReplaceMode(SDP_MODE_SENDONLY);
        ASSERT_EQ(m_own.setSdpNegotiator(a, 0), 1);
        media(c.local, c.purpose, c.action);
        const auto got = raised();
        EXPECT_EQ(kinds(got), c.sent) << names(got);
        std::vector<int> rest;
        CshPCData.getPCData();
        for (eMSReqIndex k = TakeMediaServerReq(); k != MS_CSH_NONE; k = TakeMediaServerReq()) rest.push_back(k);
        CshPCData.setPCData();
        EXPECT_EQ(rest, c.queued);
        if (c.sent.empty()) {
            EXPECT_EQ(state(), CshConnected);
            EXPECT_EQ(got.size(), 1u) << "the T.38 offer passes through unchanged: " << names(got);
            EXPECT_EQ(ports(), (std::vector<int>{2, 2, 2, 2}));
        }
    }
}

// Media information for a conference while connected: every conference port
// in use is made inactive and the sending side's call-context SDP becomes the
// conference's SDP, which the conference service keeps in the services context
// (its slot 1 faces side A), not the SDP of the shell's own circuit.
TEST_F(CshCircuitTest, MediaInformationForAConferenceTakesTheConferencesSdp)
{
    buildCircuit();
    cServicesContext* services = nullptr;
    ASSERT_EQ(m_own.getServicesContext(services), 0);
    ASSERT_NE(services, nullptr);
    auto common = std::make_unique<sCmnPcData>();
    services->getCmnPcData(*common);
    common->m_confSdp[1] = sdpOf(47000, false);
    services->setCmnPcData(*common);

    std::vector<uint8_t> body(cUceMediaInfo::kBodySize);
    CshMedia::setWord(body.data(), CshMedia::kPurpose, ePurposeDefault);
    CshMedia::setWord(body.data(), CshMedia::kAction, eActionRequest);
    CshMedia::setWord(body.data(), CshMedia::kConferenceInd, CshMedia::kConferenceLarge);
    deliver(EvCshMediaInfoA, body.data(), static_cast<uint32_t>(body.size()));
    const auto got = raised();
    EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_MODIFY_CONF_A_INACTIVE}) << names(got);
    std::vector<int> rest;
    CshPCData.getPCData();
    for (eMSReqIndex k = TakeMediaServerReq(); k != MS_CSH_NONE; k = TakeMediaServerReq()) rest.push_back(k);
    CshPCData.setPCData();
    EXPECT_EQ(rest, std::vector<int>{MS_CSH_MODIFY_CONF_B_INACTIVE});
    EXPECT_NE(sdpText(CSH_SIDE_A).find("47000"), std::string::npos) << sdpText(CSH_SIDE_A);
}

// A default answer from A while A's conference port is already in use and
// B's is active: the answer goes on, and B's port, the one the line names,
// is made inactive.
TEST_F(CshCircuitTest, AnUnexpectedDefaultAnswerNamesTheSideWhosePortGoesInactive)
{
    buildCircuit();
    const cShellTraces traces;
    media(EvCshMediaInfoA, ePurposeDefault, eActionAck);
    const auto got = raised();
    EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_MODIFY_CONF_B_INACTIVE}) << names(got);
    for (const char* line : {
             "Received def, ack Media although cnf port side 0 is in state 2. Let Def, Ack continue.",
             "Unexpected Def, ack to side 1. The Def, Ack will not be handled and the cnf port for that side is "
             "active. Change port to inactive (BT?)",
         })
        EXPECT_TRUE(traces.saw(line)) << line << "\n" << traces.all();
}

// The circuit's building ends with the requestor added as owner and its
// start answered with 0; a full owners table is warned about by the owner
// check alone.
TEST_F(CshCircuitTest, TheBuildingsLastAnswerAddsTheRequestorAndAnswersItsStart)
{
    request(CSH_REQ_START, kOwner1);
    raised();
    answer(MS_CSH_CREATE_CONF_B);
    media(EvCshMediaInfoA, ePurposeDefault, eActionRequest);
    answer(MS_CSH_ADD_CONF_A_SDP);
    media(EvCshMediaInfoB, ePurposeDefault, eActionAck);
    answer(MS_CSH_MODIFY_CONF_B_SDP);
    raised();
    ASSERT_EQ(state(), CshWaitMSRespABSideStart);
    CshPCData.getPCData();
    for (uceModelID_t other : {uceModelID_t{131}, uceModelID_t{133}, uceModelID_t{170}})
        ASSERT_EQ(CshPCData.CheckAndAddOwner(other, CSH_REQ_NOTIFY_A), CshErrSuccess);
    CshPCData.setPCData();
    const cShellTraces traces;
    answer(MS_CSH_MODIFY_CONF_A);
    const auto got = raised();
    EXPECT_EQ(state(), CshConnected) << names(got);
    const auto resp = of(got, EvUCEConfShellResp);
    ASSERT_EQ(resp.size(), 1u) << names(got);
    EXPECT_EQ(resp[0].owner, kOwner1);
    EXPECT_EQ(resp[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
    EXPECT_TRUE(traces.saw("Cannot add additional owners..")) << traces.all();
    EXPECT_TRUE(traces.saw("Owner cannot be added..")) << traces.all();
    EXPECT_FALSE(traces.saw("not added as owner")) << traces.all();
}

// A 491 refusal of B during an offer collision: B's port goes, A's offer
// becomes an answer and A is asked again on the renegotiation timer.
TEST_F(CshCircuitTest, OfferCollisionDeletesTheRefusingPort)
{
    buildCircuit();
    CshPCData.getPCData();
    CshPCData.setPartyPortStatus(CSH_SIDE_A, CshPortDefInProgress);
    CshPCData.setRequestMedia(CSH_SIDE_A);
    CshPCData.setPCData();
    media(EvCshMediaInfoB, ePurposeDefault, eActionNack, 491);
    const auto got = raised();
    EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_DELETE_CONF_B}) << names(got);
    EXPECT_EQ(state(), CshWaitMSRespConnected);
    CshPCData.getPCData();
    EXPECT_EQ(CshPCData.getPartyPortStatus(CSH_SIDE_A), CshPortActive);
    EXPECT_FALSE(CshPCData.hasRequestMedia(CSH_SIDE_A));
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_DUMMY_UCECONTEXT_B_SDP);
    CshCancelMediaRenegTimer();
    CshPCData.setPCData();
}

// Music on hold on the circuit: the music-on-hold service's play request
// is taken over and played on the conference; the held side's port is
// rebuilt for the music and the service gets its answer.
TEST_F(CshCircuitTest, MusicOnHoldPlaysOnTheCircuit)
{
    buildCircuit();
    // 151 asks for music towards B (side 1).
    std::vector<uint8_t> req(CSH_MS_ITEMS_AT + CSH_MS_ITEM_SIZE);
    const int32_t one = 1, apply = 2, moh = CSH_MOH_A, index = 5, announcement = 940, sideB = 1;
    std::memcpy(req.data(), &one, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT, &apply, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + CshMsItem::kRequester, &moh, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + CshMsItem::kIndex, &index, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + 24, &announcement, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + 28, &sideB, 4);
    deliver(EvCshMOHReq, req.data(), static_cast<uint32_t>(req.size()));
    auto got = raised();
    EXPECT_EQ(state(), CshWaitMSRespMOH);
    ASSERT_EQ(kinds(got), std::vector<int>{MS_CSH_CONF_PLAY_MOH}) << names(got);
    EXPECT_EQ(of(got, EvUCEMediaSrvrReq)[0].word(CSH_MS_ITEMS_AT + CshMsItem::kRequester), CSH_SVC_ID);
    EXPECT_EQ(of(got, EvUCEMediaSrvrReq)[0].word(CSH_MS_ITEMS_AT + 24), 940);
    // Accepted: B is asked for new media, the shell waits for it.
    answer(MS_CSH_CONF_PLAY_MOH);
    got = raised();
    EXPECT_EQ(state(), CshHoldingForMOH) << names(got);
    EXPECT_EQ(of(got, EvUCEMWCInfoB).size() + of(got, EvUCEMWCInfoA).size(), 1u);
    EXPECT_TRUE(of(got, EvUCEMediaSrvrResp).empty()) << "the service waits for the music to play";
    // B's offer: port B is modified for the music; its answer closes the
    // hold and the music-on-hold service gets the media server's answer.
    media(EvCshMediaInfoB, ePurposeDefault, eActionRequest);
    EXPECT_EQ(kinds(raised()), std::vector<int>{MS_CSH_MODIFY_CONF_B_SDP_MOH});
    EXPECT_EQ(state(), CshWaitMSRespMOH);
    answer(MS_CSH_MODIFY_CONF_B_SDP_MOH);
    got = raised();
    const auto toMoh = of(got, EvUCEMediaSrvrResp);
    ASSERT_EQ(toMoh.size(), 1u) << names(got);
    EXPECT_EQ(toMoh[0].owner, CSH_MOH_A);
    EXPECT_EQ(toMoh[0].as<sMediaSrvrResp>().m_serviceIndex, 5) << "the service's own request index";
    EXPECT_EQ(toMoh[0].as<sMediaSrvrResp>().m_success, 1);
    EXPECT_NE(shellFlags() & CSH_FLAG_MOH_PLAYING, 0u);
}

// A refused media-server request while music on hold is set up ends the
// interception with error 10 after raising the pending media information
// on; with none pending that step warns.
struct sMohRefusal
{
    const char* what;
    bool offerOfB;  // B's offer came, so its media information is pending
    int refused;
    bool warned;
};
class CshMohRefusalTest : public CshCircuitTest, public ::testing::WithParamInterface<sMohRefusal>
{
};
TEST_P(CshMohRefusalTest, RaisesThePendingMediaInformationOn)
{
    const sMohRefusal& c = GetParam();
    buildCircuit();
    std::vector<uint8_t> req(CSH_MS_ITEMS_AT + CSH_MS_ITEM_SIZE);
    const int32_t one = 1, apply = 2, moh = CSH_MOH_A, index = 5, sideB = 1;
    std::memcpy(req.data(), &one, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT, &apply, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + CshMsItem::kRequester, &moh, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + CshMsItem::kIndex, &index, 4);
    std::memcpy(req.data() + CSH_MS_ITEMS_AT + 28, &sideB, 4);
    deliver(EvCshMOHReq, req.data(), static_cast<uint32_t>(req.size()));
    raised();
    if (c.offerOfB) {
        answer(MS_CSH_CONF_PLAY_MOH);
        raised();
        media(EvCshMediaInfoB, ePurposeDefault, eActionRequest);
        ASSERT_EQ(kinds(raised()), std::vector<int>{c.refused});
    }
    ASSERT_EQ(state(), CshWaitMSRespMOH);
    const cShellTraces traces;
    answer(c.refused, false);
    const auto got = raised();
    EXPECT_EQ(state(), CshInit) << names(got);
    EXPECT_EQ(traces.saw("m_PendingMediaInfoEvId is EvCshNull!!!"), c.warned) << traces.all();
    // A's party gets the hold's answer when B's offer was pending.
    EXPECT_EQ(of(got, EvUCEMediaInfoA).size(), c.offerOfB ? 1u : 0u) << names(got);
    ASSERT_FALSE(of(got, EvUCEConfShellError).empty()) << names(got);
    for (const sRaised& ev : of(got, EvUCEConfShellError))
        EXPECT_EQ(ev.as<sUceCshError>().m_errorCode, CshErrReleasing);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, CshMohRefusalTest,
    ::testing::Values(sMohRefusal{"PortForTheMusicAfterBsOffer", true, MS_CSH_MODIFY_CONF_B_SDP_MOH, false},
                      sMohRefusal{"PortForTheMusicNothingPending", false, MS_CSH_ADD_CONF_B_SDP_MOH, true},
                      sMohRefusal{"AnotherRequestNothingPending", false, MS_CSH_DELETE_CONF_A, true}),
    [](const ::testing::TestParamInfo<sMohRefusal>& info) { return std::string(info.param.what); });

// The revert with the bandwidth manager on: A's new offer (held) has the
// A-leg SDP checked towards B; B's side answers. Only 1 accepts: the circuit
// goes and A's offer reaches B directly; any other answer keeps the circuit,
// re-raises A's held offer to the circuit and leaves the revert pending.
struct sRevertCheck
{
    const char* what;
    int32_t answer;
    bool accepted;
};
class CshRevertCheckTest : public CshCircuitTest, public ::testing::WithParamInterface<sRevertCheck>
{
protected:
    void SetUp() override
    {
        CshCircuitTest::SetUp();
        m_enabled = QuvMainParms.resourceMgmtEnabled;
        m_type = QuvMainParms.resourceMgmtType;
    }
    // The bandwidth manager switched on (after the circuit is built).
    static void bandwidthManagerOn()
    {
        QuvMainParms.resourceMgmtEnabled = 1;
        QuvMainParms.resourceMgmtType = 1;
    }
    void TearDown() override
    {
        QuvMainParms.resourceMgmtEnabled = m_enabled;
        QuvMainParms.resourceMgmtType = m_type;
        CshCircuitTest::TearDown();
    }
    int32_t m_enabled = 0, m_type = 0;
};
TEST_P(CshRevertCheckTest, OnlyAnAcceptedCheckReleasesTheCircuit)
{
    const sRevertCheck& c = GetParam();
    buildCircuit();
    bandwidthManagerOn();
    request(CSH_REQ_STOP, kOwner1);
    raised();
    ASSERT_NE(shellFlags() & CSH_FLAG_REVERT_PENDING, 0u);
    // A's new default offer, held by the model.
    UceEventHandle<UceCallEvent> offer;
    offer->set_event_id(EvUCEMediaInfoA);
    offer->set_owner_model_id(CSH_OTS);
    std::vector<uint8_t> body(cUceMediaInfo::kBodySize);
    CshMedia::setWord(body.data(), CshMedia::kPurpose, ePurposeDefault);
    CshMedia::setWord(body.data(), CshMedia::kAction, eActionRequest);
    offer->write_data(0, body.data(), static_cast<uint32_t>(body.size()));
    CshPCData.getPCData();
    QueueEvent(*offer.get());
    CshPCData.setPCData();
    deliver(EvCshRevertA);
    auto got = raised();
    ASSERT_EQ(state(), CshWaitIRMRevert) << names(got);
    CshPCData.getPCData();
    EXPECT_EQ(HeldEventCount(), 1) << "A's offer waits for the check";
    CshPCData.setPCData();
    std::vector<sRaised> checks;
    for (const sRaised& ev : got)
        if ((ev.id == EvUCEMWCInfoA || ev.id == EvUCEMWCInfoB) && ev.owner == CSH_OTS &&
            ev.word(offsetof(sUceMWCInfo, m_multiWayCallInfoType)) == UCE_MWCI_IRM_REQUEST)
            checks.push_back(ev);
    ASSERT_EQ(checks.size(), 1u) << "one check, towards B: " << names(got);
    EXPECT_EQ(checks[0].word(offsetof(sUceMWCInfo, m_mwciSpeData)), 1);
    EXPECT_TRUE(kinds(got).empty()) << "the circuit stays until the answer";
    // B's signalling manager answers; the model hands the answer on.
    UceEventHandle<UceCallEvent> mwci;
    mwci->set_event_id(EvUCEMWCInfoB);
    mwci->set_owner_model_id(CSH_OTS);
    const int32_t type = UCE_MWCI_IRM_RESPONSE;
    mwci->write_data(offsetof(sUceMWCInfo, m_multiWayCallInfoType), &type, sizeof type);
    mwci->write_data(offsetof(sUceMWCInfo, m_mwciSpeData), &c.answer, sizeof c.answer);
    CshPCData.getPCData();
    ASSERT_EQ(CshPreprocessMwci(d(), *mwci.get(), EvUCEMWCInfoB, state()), 1);
    CshPCData.setPCData();
    const auto local = of(raised(), EvCshIRMRespB);
    ASSERT_EQ(local.size(), 1u);
    const cShellTraces traces;
    deliver(EvCshIRMRespB, local[0].data.data(), static_cast<uint32_t>(local[0].data.size()));
    got = raised();
    if (c.accepted) {
        EXPECT_EQ(state(), CshWaitMSRespConnected) << names(got);
        EXPECT_EQ(kinds(got), std::vector<int>{MS_CSH_RELEASE_CONF_REVERT_A}) << names(got);
        EXPECT_EQ(shellFlags() & CSH_FLAG_REVERT_PENDING, 0u);
        CshPCData.getPCData();
        EXPECT_EQ(HeldEventCount(), 1) << "A's offer waits for the circuit's release";
        CshPCData.setPCData();
    } else {
        EXPECT_EQ(state(), CshConnected) << names(got);
        EXPECT_TRUE(kinds(got).empty()) << names(got);
        EXPECT_NE(shellFlags() & CSH_FLAG_REVERT_PENDING, 0u);
        EXPECT_EQ(shellFlags() & CSH_FLAG_REVERT_RENEG, 0u);
        const auto aOffer = of(got, EvUCEMediaInfoA);
        ASSERT_EQ(aOffer.size(), 1u) << "A's held offer goes on: " << names(got);
        EXPECT_TRUE(CheckDefReq(aOffer[0].data.data()));
        // The held offer taken is A's own, the reverting side's.
        EXPECT_TRUE(traces.saw("Reraise Def, Req event on distributor")) << traces.all();
        EXPECT_FALSE(traces.saw("DeQueueMediaInfoDefReq called but no Def, Req MediaInfo event found!!!"))
            << traces.all();
        CshPCData.getPCData();
        EXPECT_EQ(HeldEventCount(), 0);
        CshPCData.setPCData();
    }
}
INSTANTIATE_TEST_SUITE_P(Answers, CshRevertCheckTest,
                         ::testing::Values(sRevertCheck{"Accepted", 1, true}, sRevertCheck{"Refused", 0, false},
                                           sRevertCheck{"AnswerTwoIsNoAcceptance", 2, false}),
                         [](const ::testing::TestParamInfo<sRevertCheck>& info) { return std::string(info.param.what); });
} // namespace

namespace
{
// Another service's media-server request seen before the media server: a
// play of music on hold goes to the shell's circuit only while it is
// connected and the shell's own; a connection change marks the party port.
TEST_F(CshModelTest, MediaServerRequestsOfOtherServices)
{
    struct sCase
    {
        const char* what;
        int32_t type;
        int32_t requester;
        int32_t announcement;
        int16_t state;
        bool own;
        int consumed;
    };
    const sCase cases[] = {
        {"music on hold of side A", 1, CSH_MOH_A, 940, CshConnected, true, 1},
        {"music on hold of side B", 1, CSH_MOH_B, 17, CshConnected, true, 1},
        {"announcement 940 of service 234", 1, 234, 940, CshConnected, true, 1},
        {"another announcement of service 234", 1, 234, 941, CshConnected, true, 0},
        {"while the circuit changes", 1, CSH_MOH_A, 940, CshWaitMSRespConnected, true, 0},
        {"without a circuit of the shell's own", 1, CSH_MOH_A, 940, CshConnected, false, 0},
        {"another request type", 2, CSH_MOH_A, 940, CshConnected, true, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        UceEventHandle<UceCallEvent> req;
        req->set_event_id(EvUCEMediaSrvrReq);
        req->set_owner_model_id(CSH_MSS);
        req->write_data(CSH_MS_ITEMS_AT, &c.type, 4);
        req->write_data(CSH_MS_ITEMS_AT + 8, &c.requester, 4);
        req->write_data(CSH_MS_ITEMS_AT + 24, &c.announcement, 4);
        CshPCData.getPCData();
        CshPCData.setOwnCnf(c.own);
        EXPECT_EQ(CshPreprocessMediaServerReq(d(), *req.get(), c.state), c.consumed);
        CshPCData.setPCData();
        const auto got = raised();
        ASSERT_EQ(got.size(), static_cast<size_t>(c.consumed)) << names(got);
        if (c.consumed != 0) {
            EXPECT_EQ(got[0].id, EvCshMOHReq);
            EXPECT_EQ(got[0].word(CSH_MS_ITEMS_AT + 24), c.announcement) << "the whole request is carried";
        }
    }
    // A connection change of side B's party.
    UceEventHandle<UceCallEvent> modify;
    const int32_t type = 13, side = 1;
    modify->write_data(CSH_MS_ITEMS_AT, &type, 4);
    modify->write_data(CSH_MS_ITEMS_AT + 28, &side, 4);
    CshPCData.getPCData();
    CshPCData.setOwnCnf(true);
    CshPCData.setAllPortsState(CshPortActive);
    EXPECT_EQ(CshPreprocessMediaServerReq(d(), *modify.get(), CshConnected), 0);
    EXPECT_EQ(CshPCData.getPartyPortStatus(CSH_SIDE_B), CshPortDefInProgress);
    EXPECT_EQ(CshPCData.getPartyPortStatus(CSH_SIDE_A), CshPortActive);
    CshPCData.setPCData();
}

// The end of the parties' renegotiation ends a revert, and only then.
TEST_F(CshModelTest, RenegotiationFinishedEndsTheRevert)
{
    struct sCase
    {
        int32_t type;
        int32_t stage;
        int16_t state;
        bool raised;
    };
    const sCase cases[] = {
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION, 1, CshWaitRevertComplete, true},
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION, 0, CshWaitRevertComplete, false},
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION, 1, CshConnected, false},
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION + 1, 1, CshWaitRevertComplete, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.stage << "/" << c.state);
        sCstaInfoData data{};
        data.m_CstaInfoType = c.type;
        std::memcpy(data.m_data, &c.stage, 4);
        UceEventHandle<UceCallEvent> info;
        info->write_data(0, &data, sizeof data);
        CshPostprocessCstaInfo(d(), *info.get(), c.state);
        const auto got = raised();
        ASSERT_EQ(got.size(), c.raised ? 1u : 0u) << names(got);
        if (c.raised) {
            EXPECT_EQ(got[0].id, EvCshRevertComplete);
        }
    }
}
} // namespace
