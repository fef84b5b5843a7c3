// Precedence in the engine messages of a call: the pre-emption
// bookkeeping of a call waiting for its pre-empted calls' releases.
#include "sipRPriority.h"
#include "uceActionFixture.h"

// Each RELEASEACK counts off one pre-empted call; after the last one (or
// when they do not come in time) the call goes back to the engine for
// another route.
TEST_F(UceActionTest, PreemptionEndsWithAReleaseForAnotherRoute)
{
    const int32_t waiting = sipState(eTerminating, ePreemptionRmBlocked);
    struct sCase
    {
        const char* name;
        uint8_t pending;
        int acks;        // RELEASEACKs fed; -1: the wait times out instead
        bool released;
        uint8_t left;
    } const cases[] = {
        {"two pending, one acknowledged", 2, 1, false, 1},
        {"two pending, both acknowledged", 2, 2, true, 0},
        {"none recorded, one acknowledged", 0, 1, true, 0},
        {"time-out with one pending", 1, -1, true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.setCallState(waiting, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
        m_ctx.m_rPriority.m_pendingPreemptable = c.pending;
        if (c.acks < 0)
        {
            EXPECT_EQ(cSipRPriority::releasePreemptableCallsTimeout(&m_ctx), 0);
        }
        for (int i = 0; i < c.acks; ++i)
        {
            cUceReleaseAck ack;
            ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
            std::vector<uint8_t> body = bytesOf(ack, cUceReleaseAck::kFixedLength);
            EXPECT_EQ(run(UCE_MSGTYPE_RELEASEACK, body), 0);
        }
        EXPECT_EQ(m_ctx.m_rPriority.m_pendingPreemptable, c.left);
        const std::vector<sGot> got = drain(c.released ? 2000 : 200);
        ASSERT_EQ(got.size(), c.released ? 1u : 0u);
        if (c.released)
        {
            const auto* rel = reinterpret_cast<const cUceRelease*>(got[0].bytes.data());
            EXPECT_EQ(rel->m_messageId, UCE_MSGTYPE_RELEASE);
            EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE));
            EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
            // Nothing is left of the call's SIP side: its acknowledgement
            // cleans up at once.
            EXPECT_EQ(m_ctx.getCallState(), eTerminating);
            EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);
        }
        else
            EXPECT_EQ(m_ctx.getCallState(), waiting);
        m_ctx.sipVytTmCancelTimer(true);
    }
}
