// The core's shared-store facade and bridge requests over the bound
// data-access library and bridgeUtility, in a call of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DalDb.h"
#include "SilmMediaInterfaces.h"
#include "SilmSsalData.h"
#include "SilmTestCall.h"
#include "SsalSilmData.h"
#include "SvcBridgeUtility.h"
#include "silmagBindings.h"

using namespace silmService;

namespace
{
class SilmAgBindingTest : public SilmCallTest
{
protected:
    static void SetUpTestSuite()
    {
        SilmCallTest::SetUpTestSuite();
        DAL::dalSetDbPath(s_engine->nodeDir() + "/node.db");
    }
    void TearDown() override
    {
        SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_DONE);
        EXPECT_EQ(SSAL::silmPendingTransactions(), 0);
        SilmCallTest::TearDown();
    }
    static bool conferenceExists(uint32_t id)
    {
        SSAL::sConfData entry;
        return SSAL::SsalConfDataModifier::getConfDataEntry(id, entry) == SSAL::SSAL_OK;
    }
};
} // namespace

// Loading binds the store: the agent's conference, an on-demand and a
// continuous supervisor are written, read back and removed through the
// core's facade, with the calls and engine they were written from.
TEST_F(SilmAgBindingTest, FacadeReadsWhatItWrote)
{
    SilmAgentASvcContext running(true);
    int32_t handle = 0;
    uint32_t confId = 0;
    ASSERT_EQ(SilmSsalInterface::addAgent("2002", true, handle, confId), SILM_SSAL_DONE);
    ASSERT_NE(confId, 0u);
    EXPECT_TRUE(conferenceExists(confId));
    EXPECT_TRUE(SilmSsalInterface::isOnDemSupervisorListEmpty(confId));  // the agent alone

    setCall(2);  // the supervisors' calls
    uint32_t same = confId;
    ASSERT_EQ(SilmSsalInterface::addOnDemSupervisor("2001", same, true, handle), SILM_SSAL_DONE);
    EXPECT_EQ(same, confId);
    setCall(3);
    ASSERT_EQ(SilmSsalInterface::addContSupervisor("2003", "2002", false, handle), SILM_SSAL_DONE);

    SilmSsalData view(confId, "2002");
    ASSERT_EQ(view.read(), SILM_SSAL_FOUND);
    EXPECT_EQ(view.getTotalNumberOfSupervisors(), 2);
    EXPECT_FALSE(view.isStatusSecure());
    EXPECT_EQ(view.getInsecureSupervisorsNum(), 1);
    ASSERT_EQ(view.participants().size(), 3u);
    EXPECT_EQ(view.participants()[0].m_role, cSilmSubscriberEntry::SILM_ROLE_AGENT);
    EXPECT_EQ(view.participants()[0].m_context.contextName[0], 1);
    EXPECT_STREQ(view.participants()[0].m_alias, My_alias_with_backup);
    EXPECT_EQ(view.participants()[1].m_number, "2001");
    EXPECT_EQ(view.participants()[1].m_context.contextName[0], 2);
    EXPECT_TRUE(view.isContSupervisorContext(UceCurrCtxname));

    // The continuous supervisor's flags, set from its own call.
    EXPECT_FALSE(SilmSsalInterface::hasWhisperSupervisors("2002"));
    EXPECT_EQ(SilmSsalInterface::modifyContSupervisorWhisperStatus("2002", true), SILM_SSAL_DONE);
    EXPECT_EQ(SilmSsalInterface::modifyContSupervisorSecurityStatus("2002", true), SILM_SSAL_DONE);
    EXPECT_TRUE(SilmSsalInterface::hasWhisperSupervisors("2002"));
    bool secure = false;
    EXPECT_EQ(SilmSsalInterface::isContSupervisorSecureInSsal("2003", "2002", secure), SILM_SSAL_FOUND);
    EXPECT_TRUE(secure);
    const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest("2002");
    EXPECT_EQ(first.m_model, CSILM_CONT_model_id);
    EXPECT_EQ(first.m_context.contextName[0], 3);
    EXPECT_STREQ(first.m_alias, My_alias_with_backup);
    // A key longer than the store's field is refused, not cut to another agent's.
    EXPECT_EQ(SilmSsalInterface::modifyContSupervisorWhisperStatus(std::string(40, '2'), true), SILM_SSAL_FAILED);

    ASSERT_EQ(SilmSsalInterface::removeContSupervisor("2003", "2002", handle), SILM_SSAL_DONE);
    EXPECT_TRUE(SilmSsalInterface::isContSupervisorListEmpty("2002"));
    setCall(2);
    ASSERT_EQ(SilmSsalInterface::removeOnDemSupervisor("2001", confId, handle), SILM_SSAL_DONE);
    EXPECT_TRUE(SilmSsalInterface::isOnDemSupervisorListEmpty(confId));
    EXPECT_EQ(SilmSsalInterface::removeOnDemSupervisor("2001", confId, handle), SILM_SSAL_FAILED);
    SSAL::SsalConfDataModifier::removeConfData(confId);
    setCall(1);
    running.invalidate();
}

// A participant is found by its number and call, with its conference, and
// rewritten there; one the store does not hold is neither.
TEST_F(SilmAgBindingTest, ParticipantFoundAndRewrittenByNumberAndCall)
{
    SilmAgentASvcContext running(true);
    int32_t handle = 0;
    uint32_t confId = 0;
    ASSERT_EQ(SilmSsalInterface::addAgent("2002", true, handle, confId), SILM_SSAL_DONE);
    const sCommonContextId agentCall = UceCurrCtxname;
    EXPECT_EQ(SilmSsalInterface::findOdConfId("2002", agentCall), confId);
    EXPECT_EQ(SilmSsalInterface::findOdConfId("2009", agentCall), 0u);

    setCall(2);
    uint32_t same = confId;
    ASSERT_EQ(SilmSsalInterface::addOnDemSupervisor("2001", same, false, handle), SILM_SSAL_DONE);
    ASSERT_EQ(SilmSsalInterface::modifyOnDemSupervisorSecurityStatus("2001", confId, true), SILM_SSAL_DONE);
    SilmSsalData view(confId, "2002");
    ASSERT_EQ(view.read(), SILM_SSAL_FOUND);
    ASSERT_EQ(view.participants().size(), 2u);
    EXPECT_TRUE(view.participants()[1].m_secure);
    EXPECT_EQ(SilmSsalInterface::modifyOnDemSupervisorSecurityStatus("2008", confId, true), SILM_SSAL_NOT_FOUND);

    ASSERT_EQ(SilmSsalInterface::removeOnDemSupervisor("2001", confId, handle), SILM_SSAL_DONE);
    SSAL::SsalConfDataModifier::removeConfData(confId);
    setCall(1);
    running.invalidate();
}

// A write's result as the store gives it, and the continuation of a
// delayed one with the store's answer or on the writer's time-out.
TEST_F(SilmAgBindingTest, WriteResultsAndContinuation)
{
    SilmAgentASvcContext running(true);
    struct sCase
    {
        SSAL::eSilmWriteMode mode;
        int written;
        bool answer;     // continued with the store's answer (else its time-out)
        int continued;
        bool stored;
    };
    const sCase cases[] = {
        {SSAL::SSAL_SILM_WRITE_DONE, SILM_SSAL_DONE, false, 0, true},
        {SSAL::SSAL_SILM_WRITE_FAIL, SILM_SSAL_FAILED, false, 0, false},
        {SSAL::SSAL_SILM_WRITE_HOLD, SILM_SSAL_DELAYED, true, SILM_SSAL_DONE, true},
        {SSAL::SSAL_SILM_WRITE_HOLD, SILM_SSAL_DELAYED, false, SILM_SSAL_FAILED, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.answer ? " answered" : " timed out"));
        SSAL::setSilmWriteMode(c.mode);
        int32_t handle = 0;
        ASSERT_EQ(SilmSsalInterface::addContSupervisor("2003", "2002", true, handle), c.written);
        if (c.written == SILM_SSAL_DELAYED) {
            ASSERT_NE(handle, 0);
            EXPECT_TRUE(SilmSsalInterface::isContSupervisorListEmpty("2002"));
            SSAL::sSsalTransAnswer answer;
            answer.m_addressee = CSILMA_model_id;
            answer.m_completion.m_handle = static_cast<uint32_t>(handle);
            // The answer of another handle is not this write's.
            SSAL::sSsalTransAnswer other = answer;
            other.m_completion.m_handle += 1;
            int32_t kept = handle;
            EXPECT_EQ(SilmSsalInterface::continueTransaction(kept, true, &other, true), SILM_SSAL_FAILED);
            EXPECT_EQ(kept, handle);
            EXPECT_EQ(SilmSsalInterface::continueTransaction(handle, c.answer, c.answer ? &answer : nullptr, true),
                      c.continued);
            EXPECT_EQ(handle, 0);
            // A second time-out has no pending write left.
            EXPECT_EQ(SilmSsalInterface::continueTransaction(kept, false, nullptr, true), SILM_SSAL_FOREIGN_TIMEOUT);
        }
        EXPECT_EQ(!SilmSsalInterface::isContSupervisorListEmpty("2002"), c.stored);
        SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_DONE);
        if (c.stored) {
            int32_t h = 0;
            ASSERT_EQ(SilmSsalInterface::removeContSupervisor("2003", "2002", h), SILM_SSAL_DONE);
        }
    }
    // A delayed conference write continues as a conference transaction.
    SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_HOLD);
    int32_t handle = 0;
    uint32_t confId = 0;
    ASSERT_EQ(SilmSsalInterface::addAgent("2002", false, handle, confId), SILM_SSAL_DELAYED);
    EXPECT_FALSE(conferenceExists(confId));
    SSAL::sSsalTransAnswer answer;
    answer.m_completion.m_handle = static_cast<uint32_t>(handle);
    EXPECT_EQ(SilmSsalInterface::continueTransaction(handle, true, &answer, false), SILM_SSAL_DONE);
    EXPECT_TRUE(conferenceExists(confId));
    SSAL::SsalConfDataModifier::removeConfData(confId);
    running.invalidate();
}

// The bridge requests reach the bridge service as event 95 from the running
// model, with the circuits, modes and bridge ids the core gives.
TEST_F(SilmAgBindingTest, BridgeRequestsRaisedForTheBridgeService)
{
    SilmAgentBSvcContext running(true);
    sSilmMediaServerInfo agent{};
    agent.m_hasCircuit = 1;
    std::strcpy(agent.m_circuit.m_circuitId, "cnfA");
    agent.m_gwIndex = 2;
    sSilmMediaServerInfo supervisor = agent;
    std::strcpy(supervisor.m_circuit.m_circuitId, "cnfS");
    supervisor.m_gwIndex = 4;
    ASSERT_EQ(SilmBridgeInterface::sendCreateBridge(d(), agent, supervisor, 3, 1, true, sConnectionId{}), 1);
    ASSERT_EQ(SilmBridgeInterface::sendModifyBridge(d(), 9, 1, 2, false, sConnectionId{}), 1);
    ASSERT_EQ(SilmBridgeInterface::sendModifyBridgeConnectionId(d(), 9, sConnectionId{}), 1);
    ASSERT_EQ(SilmBridgeInterface::sendDeleteBridge(d(), 9), 1);
    ASSERT_EQ(SilmBridgeInterface::sendReleaseBridge(d(), 9), 1);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 5u);
    sUceBridgeReq req[5];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].id, EvUCEBridgeReq);
        EXPECT_EQ(seen[i].owner, BRIDGE_MODEL_ID);
        std::memcpy(&req[i], seen[i].data.data(), sizeof req[i]);
        EXPECT_EQ(req[i].m_requester, CSILMB_model_id);
    }
    EXPECT_EQ(req[0].m_kind, BRIDGE_REQ_CREATE);
    EXPECT_STREQ(req[0].m_legA.m_circuitId, "cnfA");
    EXPECT_EQ(req[0].m_legA.m_gwIndex, 2);
    EXPECT_EQ(req[0].m_legA.m_mode, 3);
    EXPECT_STREQ(req[0].m_legB.m_circuitId, "cnfS");
    EXPECT_EQ(req[0].m_legB.m_gwIndex, 4);
    EXPECT_EQ(req[0].m_legB.m_mode, 1);
    EXPECT_EQ(req[0].m_whisper, 1);
    EXPECT_EQ(req[1].m_kind, BRIDGE_REQ_MODIFY);
    EXPECT_EQ(req[1].m_bridgeId, 9);
    EXPECT_EQ(req[1].m_legA.m_mode, 1);
    EXPECT_EQ(req[1].m_legB.m_mode, 2);
    EXPECT_EQ(req[1].m_connectionIdOnly, 0);
    EXPECT_EQ(req[2].m_kind, BRIDGE_REQ_MODIFY);
    EXPECT_EQ(req[2].m_connectionIdOnly, 1);
    EXPECT_EQ(req[3].m_kind, BRIDGE_REQ_DELETE);
    EXPECT_EQ(req[3].m_bridgeId, 9);
    // The release is raised by the interface itself, read with the bridge
    // service's own request record.
    EXPECT_EQ(req[4].m_kind, BRIDGE_REQ_RELEASE);
    EXPECT_EQ(req[4].m_bridgeId, 9);
    running.invalidate();
}
