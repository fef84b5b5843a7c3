// Precedence in the engine messages of a call: the pre-emption
// bookkeeping of a call waiting for its pre-empted calls' releases.
#include "sipRPriority.h"
#include "uceActionFixture.h"

#include "OpRtt.h"

// Each RELEASEACK counts off one pre-empted call; after the last one (or
// when they do not come in time) the call goes back to the engine for
// another route, as pre-empting (reroute kind 8, the reservation that
// pre-empted named), on either release path. The call's trace names each
// acknowledgement with the count before it and the release that follows,
// and nothing more.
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
        bool towardsEngine;  // the release path of the calling side
    } const cases[] = {
        {"two pending, one acknowledged", 2, 1, false, 1, true},
        {"two pending, both acknowledged", 2, 2, true, 0, true},
        {"none recorded, one acknowledged", 0, 1, true, 0, false},
        {"time-out with one pending", 1, -1, true, 0, true},
        {"time-out, later state", 1, -1, true, 0, false},
    };
    sipCmnControl.m_mllpFeature = true;
    m_ctx.setCallTrace(true, 4711);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        m_ctx.setCallState(waiting, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
        m_ctx.m_rPriority.m_pendingPreemptableCalls = c.pending;
        m_ctx.m_bits.m_releaseToUceAfterPreemption = c.towardsEngine ? 1 : 0;
        m_ctx.m_rPriority.m_asacPolicy = 1;
        cSipRPriority::encodePreemptingId(77, m_ctx.m_rmPreemptingId);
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
        EXPECT_EQ(m_ctx.m_rPriority.m_pendingPreemptableCalls, c.left);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        std::vector<std::string> lines;
        if (c.acks < 0)
            lines = {"LVL1:Releasing preemtable Call: timeout waiting for releaseACK. Left: " + std::to_string(c.pending),
                     "LVL1:Releasing preemtable Call: release new call anyway"};
        else
            lines = {"LVL1:Releasing preemtable Call: releaseACK received. Left: " + std::to_string(c.pending)};
        if (c.released && c.acks >= 0)
            lines.push_back("LVL1:Releasing preemtable Call: now release current call for reRoute");
        for (const std::string& line : lines)
            EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
        EXPECT_EQ(written.find("Releasing preemptable Calls done"), std::string::npos) << written;
        const std::vector<sGot> got = drain(c.released ? 2000 : 200);
        ASSERT_EQ(got.size(), c.released ? 1u : 0u);
        if (c.released)
        {
            const auto* rel = reinterpret_cast<const cUceRelease*>(got[0].bytes.data());
            EXPECT_EQ(rel->m_messageId, UCE_MSGTYPE_RELEASE);
            EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE));
            EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_KIND_8);
            EXPECT_EQ(rel->m_sipResponseCode, 488);
            ASSERT_TRUE(hasParam(*rel, UCE_MSGPARAM_IRM_PREEMPTING_ID));
            EXPECT_EQ(cSipRPriority::decodePreemptingId(rel->m_irmPreemptingId), 77);
            EXPECT_EQ(m_ctx.getCallState() & ~0xFF, eTerminating);
        }
        else
            EXPECT_EQ(m_ctx.getCallState(), waiting);
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.setCallTrace(false, 0);
    sipCmnControl.m_mllpFeature = false;
}

// A pre-empting id travels in an engine context id: every reservation id
// comes back whole; an unmarked or overwritten id reads as none.
TEST(PreemptingId, RoundTripAndRefusals)
{
    sCommonContextId id{};
    for (int64_t reservation : {int64_t{1}, int64_t{77}, int64_t{9223372036854775807}})
    {
        cSipRPriority::encodePreemptingId(reservation, id);
        EXPECT_EQ(cSipRPriority::decodePreemptingId(id), reservation);
    }
    cSipRPriority::encodePreemptingId(0, id);
    EXPECT_EQ(cSipRPriority::decodePreemptingId(id), 0) << "no reservation, no id";
    sCommonContextId engine{};
    std::memcpy(engine.contextName, "12", 2);
    engine.contextType = 55;
    EXPECT_EQ(cSipRPriority::decodePreemptingId(engine), 0) << "an engine's own context id";
    cSipRPriority::encodePreemptingId(12, id);
    id.contextName[9] = 'x';
    EXPECT_EQ(cSipRPriority::decodePreemptingId(id), 0) << "bytes behind the id";
}
