// The audit of reservations whose call no longer has a call context on the
// node (its engine process was killed, say): the passes that look for them
// and mark their releases, the clean-all request, and the release handler's
// work on both marked forms.
#include "IrmCleanup.h"
#include "IrmTestRig.h"
#include "OpTime.h"
#include "VytCtx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using irmtest::cIrmRig;

namespace
{
class IrmAudit : public cIrmRig
{
protected:
    static void SetUpTestSuite()
    {
        // The node's context store of this test process.
        ::setenv("VYT_RUN_DIR", vyttest::makeTempDirForProcess("bwguard_ctx_").c_str(), 1);
    }
    void SetUp() override
    {
        cIrmRig::SetUp();
        // Room for three calls on the audio policy between the sites.
        seedTwoSites(3);
        setMode(0);
    }
    void TearDown() override
    {
        IRMI::mappedParamTable["Quv/Irm/ModeOfAuditExpiredResvVytCtxs"] = 0;
        wibTimeSetTestClock(0);
        cIrmRig::TearDown();
    }
    void setMode(int mode)
    {
        IRMI::mappedParamTable["Quv/Irm/ModeOfAuditExpiredResvVytCtxs"] = mode;
        m_audit.setModeOfAuditExpiredResvVytCtxs(mode);
    }
    // An engine call context in the node's store: live while it is there.
    static sRmCallId liveContext()
    {
        char* name = nullptr;
        int length = 0;
        const char record[8] = {};
        EXPECT_EQ(VytCtxCreateContext(&name, &length, 55, nullptr, sizeof record, record), 0);
        sRmCallId id;
        if (name != nullptr)
            std::memcpy(id.m_name, name, sizeof id.m_name);
        std::free(name);
        id.m_type = 55;
        return id;
    }
    // A context name the store never held: the call is gone.
    static sRmCallId goneContext(int n)
    {
        sRmCallId id;
        std::snprintf(id.m_name, sizeof id.m_name, "gone-call-%d", n);
        id.m_type = 55;
        return id;
    }
    static void nameContext(uint64_t reservation, const sRmCallId& context)
    {
        NdmClient client;
        NdmReservationDataIf r;
        r.m_id = static_cast<int64_t>(reservation);
        std::memcpy(r.m_ctxName, context.m_name, sizeof r.m_ctxName);
        r.m_ctxType = context.m_type;
        ASSERT_EQ(client.modifyReservationData(NDM_UPD_CONTEXT, r), NDM_SUCCESS);
    }
    // A call of both legs whose reservations name the engine context.
    void call(const std::string& session, const sRmCallId& context, uint64_t& a, uint64_t& b)
    {
        const std::string identity = "call-" + session;
        a = reserveA(session, identity);
        auto answer = reserveB(session, identity);
        ASSERT_NE(a, 0u);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getResponseCode(), eRmOk);
        b = answer->getReservation(0).m_reservationId.m_word[0];
        nameContext(a, context);
        nameContext(b, context);
    }
    static bool exists(uint64_t reservation)
    {
        NdmClient client;
        NdmReservationDataIf r;
        r.m_id = static_cast<int64_t>(reservation);
        return client.getReservationData(r) == NDM_SUCCESS;
    }
    // A release request as the audit sends it.
    static std::vector<unsigned char> auditRequest(const std::vector<uint64_t>& ids, uint64_t source, int32_t model)
    {
        cReleaseResourceRequest q;
        q.m_sourceId = rmIdOf(source);
        q.m_modelId = model;
        for (uint64_t id : ids)
            q.addReservationId(rmIdOf(id));
        return encodeRmRequest(q);
    }

    IRMI::cIrmCleanup m_audit;
};

} // namespace

TEST_F(IrmAudit, MarkedReleasesTakeOnlyGoneCallsAndTheCleanAllOnlyWhenNoneIsLeft)
{
    uint64_t liveA = 0, liveB = 0, goneA = 0, goneB = 0;
    call("7201", liveContext(), liveA, liveB);
    call("7202", goneContext(3), goneA, goneB);
    ASSERT_EQ(usage(10).first, 2);
    const int kG711 = 83200;

    struct sCase
    {
        const char* name;
        int mode;
        std::vector<uint64_t> ids;
        uint64_t source;
        int32_t model;
        const char* from;
        bool liveKept, goneKept;
        std::pair<int, int> usage;
    };
    const int32_t gone = IRMI::IRM_AUDIT_GONE_CALLS_MODEL_ID, all = IRMI::IRM_AUDIT_CLEAN_ALL_MODEL_ID;
    const sCase cases[] = {
        {"clean-all while a gone call is left changes nothing", 3, {0}, 1000, all, "bwguard", true, true, {2, 2 * kG711}},
        {"the gone mark releases only the gone call", 1, {liveA, liveB, goneA, goneB}, 1000, gone, "bwguard", true, false,
         {1, kG711}},
    };
    for (const sCase& c : cases)
    {
        setMode(c.mode);
        process(SRS_RM_RELEASE_RESOURCE_REQUEST, auditRequest(c.ids, c.source, c.model), c.from);
        EXPECT_EQ(exists(liveA) && exists(liveB), c.liveKept) << c.name;
        EXPECT_EQ(exists(goneA) || exists(goneB), c.goneKept) << c.name;
        EXPECT_EQ(usage(10), c.usage) << c.name;
    }

    // What a gone call left without its records: call data and a policy's
    // usage that no call loads.
    RDAL::sCacPolicyRow stale;
    stale.m_id = 20;
    stale.m_groupA = 1;
    stale.m_groupB = 1;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(stale), 0);
    NdmClient client;
    NdmCommonCacPolicyIf p;
    ASSERT_EQ(client.queryCommonCacPolicy(20, p), NDM_SUCCESS);
    p.m_callsUsage = 1;
    p.m_bwUsage = 64000;
    ASSERT_EQ(client.modifyCommonCacPolicy(NDM_POLICY_UPD_USAGES, p), NDM_SUCCESS);
    NdmReservationDataIf orphan;
    orphan.m_id = static_cast<int64_t>(liveA);
    orphan.m_resIdA = 999001;
    orphan.m_resIdB = 999002;
    orphan.m_bw[0] = 64000;
    orphan.m_policyIds[0][0] = 21;
    ASSERT_EQ(client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, orphan), NDM_SUCCESS);
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(999001), 1);

    const sCase cleanAll[] = {
        {"below mode 3 the single id 0 is a plain release", 2, {0}, 1000, all, "bwguard", true, false, {1, kG711}},
        {"another requester's marks are not the audit's", 3, {0}, 1000, all, "uagate11", true, false, {1, kG711}},
    };
    for (const sCase& c : cleanAll)
    {
        setMode(c.mode);
        process(SRS_RM_RELEASE_RESOURCE_REQUEST, auditRequest(c.ids, c.source, c.model), c.from);
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(999001), 1) << c.name;
        EXPECT_EQ(usage(20), std::make_pair(1, 64000)) << c.name;
        EXPECT_EQ(usage(10), c.usage) << c.name;
    }
    setMode(3);
    m_sent.clear();
    EXPECT_EQ(process(SRS_RM_RELEASE_RESOURCE_REQUEST, auditRequest({0}, 1000, all), "bwguard"), 0);
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(999001), 0) << "the call data of no reservation goes";
    EXPECT_EQ(usage(20), std::make_pair(0, 0)) << "a policy no call loads holds nothing";
    EXPECT_EQ(usage(10), std::make_pair(1, kG711)) << "the live call keeps its charge";
    EXPECT_TRUE(exists(liveA) && exists(liveB));
    EXPECT_TRUE(m_sent.empty()) << "the audit's own request gets no answer";
}
