// The service contexts over the call's record: load, write-back, the
// current-context pointers, the fail-over forms, and that the record copied
// to the partner holds no address of this process. Leaves out the services
// library's own storage.
#include <gtest/gtest.h>

#include <cstring>

#include "SilmException.h"
#include "SilmEventQueue.h"
#include "SilmSupervisorContext.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"

using namespace silmService;

using SilmContextTest = SilmCallTest;

namespace
{
sSilmPcRecord stored(const cServicesContext& services)
{
    sSilmPcRecord r;
    SilmLoadRecord(services, r);
    return r;
}
}  // namespace

TEST_F(SilmContextTest, ChangesReachTheRecordAtTheEndUnlessInvalidated)
{
    {
        SilmAgentASvcContext ctx(false);
        EXPECT_FALSE(SilmAgentSvcContext::isInitialized());
        ASSERT_TRUE(ctx.init());
        EXPECT_FALSE(ctx.init());  // a second init reloads nothing
        EXPECT_EQ(m_gpSilmAgentSvcContext, &ctx);
        ctx.setbridgeId(17);
        EXPECT_EQ(stored(*m_svc).m_agent.m_side[0].m_bridgeId, 0);  // not yet
    }
    EXPECT_EQ(stored(*m_svc).m_agent.m_side[0].m_bridgeId, 17);
    {
        SilmAgentASvcContext ctx(true);
        ctx.setbridgeId(99);
        ctx.invalidate();
    }
    EXPECT_EQ(stored(*m_svc).m_agent.m_side[0].m_bridgeId, 17);
}

TEST_F(SilmContextTest, WriteBackHappensWhenAnExceptionLeavesTheScope)
{
    try {
        SilmAgentBSvcContext ctx(true);
        ctx.setSsalTransactionHandle(42);
        throw SilmException("handler failed");
    } catch (const SilmException&) {
    }
    EXPECT_EQ(stored(*m_svc).m_agent.m_side[1].m_ssalTransactionHandle, 42);
}

TEST_F(SilmContextTest, ControllerContextNeitherReadsNorWrites)
{
    sSilmPcRecord before{};
    before.m_agent.m_side[0].m_bridgeId = 5;
    SilmStoreRecord(*m_svc, before);
    {
        SilmAgentCtrlContext ctx;
        EXPECT_EQ(m_gpSilmServiceContext, &ctx);
        EXPECT_EQ(ctx.record().m_agent.m_side[0].m_bridgeId, 0);
        ctx.record().m_agent.m_side[0].m_bridgeId = 8;
    }
    EXPECT_EQ(stored(*m_svc).m_agent.m_side[0].m_bridgeId, 5);
}

TEST_F(SilmContextTest, NoServicesContextThrowsTheFailOverFormAndSetsNoPointer)
{
    cUceRWCallContext foreign;  // a context this process did not build
    UceRWcontext = &foreign;
    try {
        SilmAgentASvcContext ctx(true);
        ADD_FAILURE() << "no exception";
    } catch (const SilmException& e) {
        EXPECT_TRUE(e.isFailOverException());
        EXPECT_EQ(e.message(), "SilmSvcContext():Cannot access the services context.");
    }
    EXPECT_EQ(m_gpSilmServiceContext, nullptr);
    EXPECT_EQ(m_gpSilmAgentSvcContext, nullptr);
    {
        SilmFailoverSvcContext failover(CSILMA_model_id);
        EXPECT_EQ(m_gpSilmServiceContext, &failover);
    }
    UceRWcontext = &m_own;
}

TEST_F(SilmContextTest, InitiateOnOneSideLeavesTheOtherAlone)
{
    {
        SilmAgentASvcContext a(true);
        a.initiate();
        a.setbridgeId(3);
        a.setfsmType(0);
    }
    {
        SilmAgentBSvcContext b(true);
        b.initiate();
        EXPECT_EQ(b.getbridgeId(), -1);
        EXPECT_EQ(b.getSsalTransactionHandle(), -1);
        EXPECT_EQ(b.getfsmType(), 1);
        EXPECT_FALSE(b.createEventList());  // initiate made it
        EXPECT_TRUE(b.updateSideMonitorStatus(1, true));
        EXPECT_FALSE(b.updateSideMonitorStatus(1, true));
        EXPECT_TRUE(b.IsSideMonitored(1));
        EXPECT_FALSE(b.IsSideMonitored(0));
        b.destroyEventList();
    }
    const sSilmPcRecord r = stored(*m_svc);
    EXPECT_EQ(r.m_agent.m_side[0].m_bridgeId, 3);
    EXPECT_EQ(r.m_agent.m_side[0].m_fsmType, 0);
    SilmAgentASvcContext a(true);
    a.destroyEventList();
}

// A side's service that starts again on the call begins with an empty queue
// of its own: what a queue of the earlier run still held is not raised into
// the new one, and the new queue's creation is traced as any other.
TEST_F(SilmContextTest, InitiateStartsTheSideWithAFreshEmptyQueue)
{
    {
        SilmAgentASvcContext a(true);
        a.initiate();
        UceCallEvent left(EvUCEReleaseA, 1);
        a.getEventList()->queue(&left);
        ASSERT_TRUE(a.getEventList()->hasElements());
    }
    cSilmTraceFile trace("silm_ctx_initiate_again");
    {
        SilmAgentASvcContext a(true);
        a.initiate();
        ASSERT_NE(a.getEventList(), nullptr);
        EXPECT_TRUE(a.getEventList()->isEmpty());
        EXPECT_FALSE(a.createEventList());
        a.destroyEventList();
    }
    EXPECT_NE(trace.since().find("SilmAgentASvcContext:: Creating the A-side Event List"), std::string::npos)
        << trace.since();
    EXPECT_NE(trace.since().find("Agent A side context queue deleted."), std::string::npos) << trace.since();
}

// The record travels to the partner with the call: queues made here must not
// be reachable (or even named) from it.
TEST_F(SilmContextTest, RecordCopiedToThePartnerHoldsNoQueueAddress)
{
    const void* queueAddress = nullptr;
    {
        SilmAgentASvcContext a(true);
        a.initiate();
        queueAddress = a.getEventList();
        ASSERT_NE(queueAddress, nullptr);
    }
    sCSilmPcSpecificData block;
    m_svc->getCSilmPcData(block);
    for (size_t i = 0; i + sizeof queueAddress <= sizeof block.m_bytes; ++i)
        ASSERT_NE(std::memcmp(block.m_bytes + i, &queueAddress, sizeof queueAddress), 0) << "at " << i;
    // The partner's process builds the same call's context: no queue of ours.
    silmService::SilmQueueTable::eraseCall(UceCurrCtxname);
    SilmAgentASvcContext partner(true);
    EXPECT_EQ(partner.getEventList(), nullptr);
    EXPECT_EQ(partner.getbridgeId(), -1);
}

TEST_F(SilmContextTest, AgentNumberLivesInTheCallContext)
{
    cMsgSubDn dn;
    dn.setDn("2002");
    {
        SilmAgentBSvcContext b(true);
        b.setagentDn(dn);
    }
    char text[32] = {};
    m_own.getSilmDn(1, text, sizeof text);
    EXPECT_STREQ(text, "2002");
    m_own.getSilmDn(0, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// ---- supervisor and API ----------------------------------------------------------------
TEST_F(SilmContextTest, SupervisorSecurityAndAgentInfo)
{
    SilmCOSupervisorContext co(true);
    EXPECT_EQ(m_gpSilmCoSvcContext, &co);
    EXPECT_EQ(m_gpSilmSupervisorContext, &co);
    co.initiate();
    const struct
    {
        bool pdu, sdp;
        int32_t status;
    } cases[] = {{true, true, 1}, {true, false, 2}, {false, true, 2}, {false, false, 2}};
    for (const auto& c : cases) {
        co.sup().m_supervisorHasSecurePdu = c.pdu;
        co.sup().m_supervisorHasSecureSdp = c.sdp;
        EXPECT_EQ(co.getSecurityStatus(), c.status);
    }
    sCommonContextId agentCall{};
    agentCall.contextName[0] = 9;
    EXPECT_FALSE(co.storeAgentInfo(agentCall, "uce2", 197));
    EXPECT_EQ(co.sup().m_agentInfo.m_agentOnBSide, 0);
    EXPECT_TRUE(co.storeAgentInfo(agentCall, 11, 12, "uce2", 198));
    EXPECT_FALSE(co.isAgentInfoEmpty());
    co.clearMsInfo();
    EXPECT_EQ(co.co().m_gwIndex, -3);
    EXPECT_STREQ(SilmSupervisorStateIdToString(), "SilmCOIdle");
    co.destroyEventList();
}

TEST_F(SilmContextTest, OnDemandFailOverReadsTheConferenceIdAndSharesItsData)
{
    m_own.setSilmDn(0, "2004");
    m_own.setSilmDnWord(1, 0);
    {
        SilmODSupervisorFailoverContext early;
        EXPECT_EQ(early.getSsalConfId(), 0u);
        EXPECT_EQ(early.getSupervisorDn(), "2004");
        early.getSilmOdFailoverSvcData()->setTransactionHandle(77);
    }
    m_own.setSilmDnWord(1, 4711);
    SilmODSupervisorFailoverContext later;
    EXPECT_EQ(later.getSsalConfId(), 4711u);
    ASSERT_NE(later.getSilmOdFailoverSvcData(), nullptr);
    EXPECT_EQ(later.getSilmOdFailoverSvcData()->getTransactionHandle(), 77);  // reused
    EXPECT_TRUE(later.isInitialized());
    later.deleteSilmOdSvcData();
    EXPECT_FALSE(later.isInitialized());
    EXPECT_EQ(m_own.getSvcsRWCtxData()->getSvcsDataPtr(), nullptr);
}

TEST_F(SilmContextTest, ApiPartnerAddressAndOperationData)
{
    SilmApiCSvcContext c(true);
    EXPECT_EQ(g_pSilmApiCSvcContext, &c);
    sCommonContextId partner{};
    partner.contextName[0] = 3;
    c.storePartnerServiceCtx(partner, "uce1", 223);
    sSilmSendRecvInfo empty{};
    empty.m_model = 5;
    c.storePartnerServiceCtx(empty);  // refused: empty alias
    EXPECT_EQ(c.getPartnerModelId(), 223);
    c.storePartnerServiceCtx(partner, nullptr, 7);  // refused: no alias
    EXPECT_EQ(c.getPartnerModelId(), 223);

    sSilmExoRequest request{};
    request.m_operationType = 1;
    request.m_impactCallParties = false;
    request.m_partnerContext.contextName[0] = 8;
    std::strcpy(request.m_partnerAlias, "uce2");
    c.storeExoRequestData(request);
    EXPECT_EQ(c.getPartnerSvcDestination().m_context.contextName[0], 3);  // untouched
    EXPECT_EQ(c.getPendingOperationType(), 1);
    request.m_operationType = 3;
    c.storeExoRequestData(request);
    EXPECT_EQ(c.getPartnerSvcDestination().m_context.contextName[0], 8);
    EXPECT_STREQ(c.getPartnerSvcDestination().m_alias, "uce2");
    // The API view lies after the agent view: an agent context sees none of it.
    EXPECT_GE(offsetof(sSilmPcRecord, m_api), sizeof(sSilmAgentView));
}
