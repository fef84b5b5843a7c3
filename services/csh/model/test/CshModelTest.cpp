// The service model with its machine: requests of the shell's owners as the
// engine hands them to model 17, the events the shell watches, and the
// state it keeps for the call in the service host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CshFsm.h"
#include "CshInterception.h"
#include "CshPreprocess.h"
#include "CshSvcModel.h"
#include "CshTestCall.h"
#include "SvcCshUtility.h"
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
        static const bool registered = [] {
            InitUCEService(&s_engine->serviceHost());
            return true;
        }();
        (void)registered;
        UceAbstractModel* model = nullptr;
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
} // namespace
