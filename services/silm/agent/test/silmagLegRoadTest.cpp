// An agent's call along the hold and retrieve, transfer and conference roads
// through the leg tables, the session's completions played by the test (it
// brings the leg back to the state the leg recorded, as the session does
// when its work is done): every step reaches the state the protocol
// names, a request postponed during the transfer is handled once the leg is
// back, and when the call ends nothing of the leg is left.
#include <gtest/gtest.h>

#include "SvcServicesContext.h"
#include "silmagLegStatesFixture.h"

using namespace silmService;
using namespace silmtest;

namespace
{
class SilmAgLegRoadTest : public cSilmAgLegStatesTest
{
protected:
    // The session's work is done: the leg returns to the state it recorded.
    int sessionDone()
    {
        int state = -1;
        onCall([&](UceDistributor*) {
            auto context = legContext(m_leg);
            const int previous = context->getpreviousGlobalState();
            const int16_t packed = host().get_service_state(m_leg);
            ASSERT_EQ(host().set_service_state(m_leg, static_cast<int16_t>((previous << 8) | (packed & 0xFF))), 0);
            state = previous;
        });
        return state;
    }
    // Whether the call's services context still holds anything of the
    // monitoring record.
    bool recordLeft()
    {
        bool left = false;
        onCall([&](UceDistributor*) {
            cServicesContext* services = nullptr;
            ASSERT_EQ(UceRWcontext->getServicesContext(services), 0);
            sCSilmPcSpecificData block;
            services->getCSilmPcData(block);
            left = std::any_of(std::begin(block.m_bytes), std::end(block.m_bytes), [](uint8_t b) { return b != 0; });
        });
        return left;
    }
    void expectNothingLeft()
    {
        EXPECT_EQ(give(EvUCEReleaseAckA, 3, nullptr, 0).state, -1);
        EXPECT_EQ(SilmQueueTable::size(), 0);
        EXPECT_FALSE(recordLeft());
    }
};

TEST_F(SilmAgLegRoadTest, HoldAndRetrieve)
{
    startCall(CSILMA_model_id, SilmAWaitAnswer, 1);
    EXPECT_EQ(give(EvUCEConnEstablished, 1, nullptr, 0).state, SilmAInProgress);
    EXPECT_EQ(sessionDone(), SilmAConnected);
    EXPECT_EQ(csta(leg::kCstaChms, 0, leg::kChmsHold).state, SilmAOnHold);
    EXPECT_EQ(mwci(UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA).state, SilmAOnHold);
    EXPECT_EQ(csta(leg::kCstaChms, 0, leg::kChmsRetrieve).state, SilmAInProgress);
    EXPECT_EQ(sessionDone(), SilmAConnected);
    EXPECT_EQ(give(EvUCEReleaseA, 1, nullptr, 0).state, SilmATerminating);
    expectNothingLeft();
}

TEST_F(SilmAgLegRoadTest, TransferWithARequestWaiting)
{
    startCall(CSILMA_model_id, SilmAConnected, 0);
    EXPECT_EQ(mwci(UCE_MWCI_CALL_TRANSFER_ALLOWED, EvUCEMWCInfoA).sessionIds(), EvIds{leg::EvSuspend});
    const sOutcome waiting = mwci(UCE_MWCI_SILM_HANDOVER_REQ, EvUCEMWCInfoA);
    EXPECT_EQ(waiting.state, SilmATransferInProgress);
    EXPECT_TRUE(waiting.postponed);
    EXPECT_FALSE(g_log.has("handoverReq"));
    const sOutcome done = mwci(UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB, [](sUceMWCInfo& i) {
        i.m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
    });
    EXPECT_EQ(done.state, SilmAConnected);
    EXPECT_EQ(done.sessionIds(), EvIds{leg::EvResume});
    EXPECT_FALSE(done.postponed);
    EXPECT_TRUE(g_log.has("handoverReq"));  // replayed in the connected state
    EXPECT_EQ(give(EvUCEReleaseA, 1, nullptr, 0).state, SilmATerminating);
    expectNothingLeft();
}

TEST_F(SilmAgLegRoadTest, ConferenceHoldAndRelease)
{
    startCall(CSILMA_model_id, SilmAConnected, 1);
    EXPECT_EQ(mwci(UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, [](sUceMWCInfo& i) { i.m_conferenceId = 9; }).state,
              SilmAInProgress);
    EXPECT_EQ(sessionDone(), SilmAInLargeConference);
    EXPECT_EQ(csta(leg::kCstaChms, 0, leg::kChmsHold).state, SilmAHoldInConference);
    EXPECT_EQ(csta(leg::kCstaChms, 0, leg::kChmsRetrieve).state, SilmAInProgress);
    EXPECT_EQ(sessionDone(), SilmAInLargeConference);
    // The untagged conference leg lists no release: it ends with the
    // acknowledgement.
    EXPECT_EQ(give(EvUCEReleaseA, 1, nullptr, 0).state, SilmAInLargeConference);
    expectNothingLeft();
}
} // namespace
