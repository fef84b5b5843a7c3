// The bandwidth manager's records through the data-manager client, on both
// engines of the node connection: a reservation round-trips with its
// context bytes and gets an id of its own; call data joins two legs and
// goes with either; a request's writes are kept only when it commits, a
// transaction left open is not carried into the next request, and a commit
// that did not keep the request's writes says so.
#include "NdmCac.h"
#include "NdmClient.h"
#include "RdalCac.h"
#include "dalNodeEngine.h"

#include "DalBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class NdmCacTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        RDAL::sCacPolicyRow p;
        p.m_id = 10;
        p.m_name = "a-b";
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_bwLimit = 83200;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    }

    static NdmReservationDataIf leg(const char* identity, int32_t side)
    {
        NdmReservationDataIf r;
        r.m_owner = "callcored1";
        r.m_callIdentity = identity;
        r.m_side = side;
        r.m_dn = "1001";
        r.m_ip = "127.0.0.2";
        r.m_oline = std::string("o=- ") + std::to_string(side) + " 1 IN IP4 127.0.0.2 " + identity;
        r.m_groupId = 1 + side;
        r.m_groupIds[0] = 1 + side;
        r.m_bw[0] = 83200;
        r.m_flags = 0x81;
        r.m_preemptingId = int64_t{1} << 40;
        r.m_startTime = 1'700'000'000'123;
        // Context bytes with a NUL inside and a high byte: kept as bytes.
        const unsigned char ctx[16] = {'c', 't', 'x', 0, 0xFF, 7};
        std::memcpy(r.m_ctxName, ctx, sizeof ctx);
        r.m_ctxType = 3;
        return r;
    }
    // Both legs of a call stored, the B leg naming the pair (its call data
    // not written yet).
    void storeCall(const char* identity, NdmReservationDataIf& a, NdmReservationDataIf& b)
    {
        a = leg(identity, 0);
        b = leg(identity, 1);
        ASSERT_EQ(m_client.createReservationData(a), NDM_SUCCESS);
        ASSERT_EQ(m_client.createReservationData(b), NDM_SUCCESS);
        b.m_resIdA = a.m_id;
        b.m_resIdB = b.m_id;
    }
    static std::vector<int64_t> ids()
    {
        std::vector<int64_t> v;
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::listReservationIds(v), 0);
        return v;
    }
    NdmClient m_client;
};

TEST_P(NdmCacTest, AReservationRoundTripsWithItsContextBytesAndAnIdOfItsOwn)
{
    NdmReservationDataIf a = leg("call-1", 0);
    NdmReservationDataIf b = leg("call-1", 1);
    ASSERT_EQ(m_client.createReservationData(a), NDM_SUCCESS);
    ASSERT_EQ(m_client.createReservationData(b), NDM_SUCCESS);
    EXPECT_NE(a.m_id, 0);
    EXPECT_GT(b.m_id, a.m_id);
    EXPECT_EQ(ids(), (std::vector<int64_t>{a.m_id, b.m_id}));

    NdmReservationDataIf got;
    got.m_id = a.m_id;
    ASSERT_EQ(m_client.getReservationData(got), NDM_SUCCESS);
    EXPECT_EQ(got.m_callIdentity, "call-1");
    EXPECT_EQ(got.m_groupIds[0], 1);
    EXPECT_EQ(got.m_flags, 0x81);
    EXPECT_EQ(got.m_preemptingId, int64_t{1} << 40);
    EXPECT_EQ(got.m_startTime, 1'700'000'000'123);
    EXPECT_EQ(std::memcmp(got.m_ctxName, a.m_ctxName, sizeof a.m_ctxName), 0);

    // The context written anew, and one integer column.
    std::memset(b.m_ctxName, 0xAB, sizeof b.m_ctxName);
    b.m_ctxType = 9;
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_CONTEXT, b), NDM_SUCCESS);
    b.m_established = true;
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_ESTABLISHED, b), NDM_SUCCESS);
    NdmReservationDataIf byOline;
    ASSERT_EQ(m_client.getAnyReservationByOline(b.m_oline, byOline), NDM_SUCCESS);
    EXPECT_EQ(byOline.m_id, b.m_id);
    EXPECT_EQ(byOline.m_ctxType, 9);
    EXPECT_EQ(std::memcmp(byOline.m_ctxName, b.m_ctxName, sizeof b.m_ctxName), 0);
    EXPECT_TRUE(byOline.m_established);
    EXPECT_EQ(m_client.getReservationByOline(b.m_oline, byOline), NDM_NOT_FOUND) << "an outgoing leg's o-line";

    NdmReservationDataIf gone;
    gone.m_id = b.m_id + 100;
    EXPECT_EQ(m_client.getReservationData(gone), NDM_NOT_FOUND);
    EXPECT_EQ(m_client.modifyReservationData(NDM_UPD_FLAGS, gone), NDM_NOT_FOUND);
}

TEST_P(NdmCacTest, CallDataJoinsTwoLegsAndGoesWithEither)
{
    NdmReservationDataIf a, b;
    ASSERT_NO_FATAL_FAILURE(storeCall("call-2", a, b));
    b.m_policyIds[0][0] = 10;
    b.m_notAffected[2] = 11;
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, b), NDM_SUCCESS);
    EXPECT_EQ(m_client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, b), NDM_FAILURE) << "one call data a pair";
    b.m_bw[0] = 64000;
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_MODIFY_CALL_DATA, b), NDM_SUCCESS);
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_CALL_ACTIVE, b), NDM_SUCCESS);

    for (int64_t either : {a.m_id, b.m_id})
    {
        std::vector<RDAL::sCacCallData> calls;
        ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(either, &calls), 1) << either;
        EXPECT_EQ(calls[0].m_resIdA, a.m_id);
        EXPECT_EQ(calls[0].m_bw[0], 64000);
        EXPECT_EQ(calls[0].bwUsedOn(10), 64000);
        EXPECT_TRUE(calls[0].isNotAffected(11));
        EXPECT_TRUE(calls[0].m_active);
    }
    long long count = 0;
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(10, a.m_id, 0, count), 64000);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(m_client.removeReservationData(a.m_id), NDM_SUCCESS);
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(b.m_id), 0) << "the call data went with its A leg";
    EXPECT_EQ(ids(), (std::vector<int64_t>{b.m_id}));
}

TEST_P(NdmCacTest, ARequestKeepsItsWritesOnlyWhenItCommits)
{
    NdmCommonCacPolicyIf p;
    ASSERT_EQ(m_client.queryCommonCacPolicy(10, p), NDM_SUCCESS);
    EXPECT_EQ(p.m_bwLimit, 83200);
    auto charge = [&](int32_t bw) {
        p.m_bwUsage = bw;
        p.m_callsUsage = bw != 0 ? 1 : 0;
        p.m_alarmState = bw != 0;
        return m_client.modifyCommonCacPolicy(NDM_POLICY_UPD_USAGES | NDM_POLICY_UPD_ALARM, p);
    };

    ASSERT_EQ(m_client.beginRequest(), NDM_SUCCESS);
    NdmReservationDataIf a = leg("call-3", 0);
    ASSERT_EQ(m_client.createReservationData(a), NDM_SUCCESS);
    ASSERT_EQ(charge(83200), NDM_SUCCESS);
    ASSERT_EQ(m_client.endRequest(false), NDM_SUCCESS);
    EXPECT_TRUE(ids().empty()) << "a request ended without its commit keeps nothing";
    ASSERT_EQ(m_client.queryCommonCacPolicy(10, p), NDM_SUCCESS);
    EXPECT_EQ(p.m_bwUsage, 0);

    // A transaction left open on the connection is not the next request's.
    DAL::cDalConnection* db = RDAL::rdalConnection();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->begin());
    ASSERT_TRUE(db->execute("UPDATE rdal_cac_policy SET bw_usage = 999 WHERE id = 10"));
    ASSERT_EQ(m_client.beginRequest(), NDM_SUCCESS);
    EXPECT_EQ(m_client.lastError(), "a transaction left open was rolled back");
    ASSERT_EQ(m_client.createReservationData(a), NDM_SUCCESS);
    ASSERT_EQ(charge(83200), NDM_SUCCESS);
    ASSERT_EQ(m_client.endRequest(true), NDM_SUCCESS);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(ids(), (std::vector<int64_t>{a.m_id}));
    NdmCommonCacPolicyIf kept;
    ASSERT_EQ(m_client.queryCommonCacPolicy(10, kept), NDM_SUCCESS);
    EXPECT_EQ(kept.m_bwUsage, 83200);
    EXPECT_EQ(kept.m_callsUsage, 1);
    EXPECT_TRUE(kept.m_alarmState);
}

// A write the database refuses inside a request (a second call data of the
// same pair): the commit's answer tells what is kept. SQLite goes on after
// the refused statement and keeps the rest; a server's transaction is good
// only for rollback then, and its commit must not report the writes kept.
TEST_P(NdmCacTest, ACommitAnswersWhetherTheRequestsWritesWereKept)
{
    NdmReservationDataIf a, b;
    ASSERT_NO_FATAL_FAILURE(storeCall("call-4", a, b));
    ASSERT_EQ(m_client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, b), NDM_SUCCESS);

    ASSERT_EQ(m_client.beginRequest(), NDM_SUCCESS);
    NdmReservationDataIf c = leg("call-5", 0);
    ASSERT_EQ(m_client.createReservationData(c), NDM_SUCCESS);
    EXPECT_EQ(m_client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, b), NDM_FAILURE);
    const int committed = m_client.endRequest(true);
    const std::vector<int64_t> left = ids();
    if (committed == NDM_SUCCESS)
    {
        EXPECT_EQ(GetParam(), DAL::eDalEngine::SQLITE);
        EXPECT_EQ(left, (std::vector<int64_t>{a.m_id, b.m_id, c.m_id})) << "a commit told done keeps the writes";
    }
    else
    {
        EXPECT_EQ(GetParam(), DAL::eDalEngine::POSTGRES);
        EXPECT_TRUE(m_client.keptNothing());
        EXPECT_FALSE(m_client.lastError().empty());
        EXPECT_EQ(left, (std::vector<int64_t>{a.m_id, b.m_id})) << "a refused commit keeps nothing";
    }
    EXPECT_FALSE(RDAL::rdalConnection()->inTransaction());
}
} // namespace

DAL_ON_BOTH_ENGINES(NdmCacTest);
