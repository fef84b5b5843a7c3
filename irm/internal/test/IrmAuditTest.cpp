// The audit of reservations whose call no longer has a call context on the
// node (its engine process was killed, say): the passes that look for them
// and mark their releases, the clean-all request, and the release handler's
// work on both marked forms.
#include "IrmCleanup.h"
#include "IrmTestRig.h"
#include "OpTime.h"
#include "VytCtx.h"

#include <algorithm>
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

    // The audit's requests are kept (encoded) instead of sent, with no
    // pause between them.
    void captureAuditRequests(std::vector<std::vector<unsigned char>>& sent)
    {
        m_audit.setSender([&sent](const cReleaseResourceRequest& q) {
            sent.push_back(encodeRmRequest(q));
            return 0;
        });
        m_audit.setPause([](IRMI::cIrmCleanup&) { return true; });
    }

    IRMI::cIrmCleanup m_audit;
};

struct sSentRequest
{
    uint64_t source;
    int32_t model;
    std::vector<uint64_t> ids;
    bool operator==(const sSentRequest&) const = default;
};
} // namespace

TEST_F(IrmAudit, PassesLookForGoneCallsEveryFourthPassAndThenAskForTheCleanAll)
{
    const uint32_t t0 = 1800000000;
    wibTimeSetTestClock(t0);
    uint64_t liveA = 0, liveB = 0, goneA = 0, goneB = 0;
    call("7001", liveContext(), liveA, liveB);
    call("7002", goneContext(1), goneA, goneB);
    m_audit.setInactivityInterval(360 * 60);
    std::vector<std::vector<unsigned char>> sent;
    captureAuditRequests(sent);

    struct sPass
    {
        const char* name;
        int mode;
        bool expireEveryone;   // the clock moves past the inactivity threshold first
        int counter;           // after the pass
        bool found;            // gone calls once found
        std::vector<sSentRequest> requests;
    };
    const uint64_t m = IRMI::IRM_AUDIT_SOURCE_ID;
    const int32_t gone = IRMI::IRM_AUDIT_GONE_CALLS_MODEL_ID, all = IRMI::IRM_AUDIT_CLEAN_ALL_MODEL_ID;
    const sPass passes[] = {
        {"mode 0: no look-up of gone calls", 0, false, 0, false, {}},
        {"mode 1, counter 1: nothing", 1, false, 1, false, {}},
        {"counter 2, nothing expired: the gone call's legs, marked", 1, false, 0, true, {{m, gone, {goneA, goneB}}}},
        {"mode 3, counter 1: the clean-all waits for the wrap", 3, false, 1, true, {}},
        {"counter 2: no gone call is left", 3, false, 2, true, {}},
        {"counter 3", 3, false, 3, true, {}},
        {"the counter wraps: the clean-all, alone and marked", 3, false, 0, true, {{m, all, {0}}}},
        {"counter 1, expired ids go unmarked", 3, true, 1, true, {{0, 0, {liveA, liveB}}}},
        {"mode 0 forgets the finding", 0, false, 0, false, {}},
        {"mode 3 again: counter 1", 3, false, 1, false, {}},
        {"counter 2", 3, false, 2, false, {}},
        {"counter 3", 3, false, 3, false, {}},
        {"the wrap without a finding sends nothing", 3, false, 0, false, {}},
    };
    for (const sPass& p : passes)
    {
        setMode(p.mode);
        if (p.expireEveryone)
            wibTimeSetTestClock(t0 + 360 * 60 + 1);
        sent.clear();
        m_audit.cleanupRoutine();
        EXPECT_EQ(m_audit.getAuditExpiredVytCtxs(), p.counter) << p.name;
        EXPECT_EQ(m_audit.getAuditExpiredVytCtxResvData(), p.found) << p.name;
        std::vector<sSentRequest> got;
        for (const auto& bytes : sent)
        {
            cReleaseResourceRequest q;
            ASSERT_TRUE(decodeRmRequest(bytes.data(), static_cast<int>(bytes.size()), q)) << p.name;
            sSentRequest r{q.m_sourceId.m_word[0], q.m_modelId, {}};
            for (const uRmId& id : q.getReservationIds())
                r.ids.push_back(id.m_word[0]);
            got.push_back(r);
            // The manager works its own requests in turn.
            EXPECT_EQ(process(SRS_RM_RELEASE_RESOURCE_REQUEST, bytes, "bwguard"), 0) << p.name;
        }
        EXPECT_EQ(got, p.requests) << p.name;
        if (p.expireEveryone)
            wibTimeSetTestClock(t0);
    }
    // The gone call's legs were released; the live call's went with the
    // plain expiry.
    EXPECT_EQ(reservations(), 0u);
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
}

TEST_F(IrmAudit, ExpiredIdsFoundFirstAreSentUnmarkedInThePassOfCounterTwo)
{
    wibTimeSetTestClock(1800000000);
    uint64_t a = 0, b = 0;
    call("7101", goneContext(2), a, b);
    m_audit.setInactivityInterval(60);
    std::vector<sSentRequest> got;
    m_audit.setSender([&](const cReleaseResourceRequest& q) {
        got.push_back({q.m_sourceId.m_word[0], q.m_modelId, {}});
        for (const uRmId& id : q.getReservationIds())
            got.back().ids.push_back(id.m_word[0]);
        return 0;
    });
    m_audit.setPause([](IRMI::cIrmCleanup&) { return true; });
    setMode(1);
    m_audit.cleanupRoutine();
    wibTimeSetTestClock(1800000000 + 61);
    m_audit.cleanupRoutine();
    EXPECT_EQ(got, (std::vector<sSentRequest>{{0, 0, {a, b}}}));
    EXPECT_EQ(m_audit.getAuditExpiredVytCtxs(), 2);
    EXPECT_FALSE(m_audit.getAuditExpiredVytCtxResvData());
}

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
    // The live call crosses the stale policy for a medium it does not use
    // (its video): that does not load the policy.
    {
        std::vector<RDAL::sCacCallData> calls;
        ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(liveB), &calls), 1);
        const RDAL::sCacCallData& c = calls.front();
        ASSERT_EQ(c.m_bw[2], 0);
        NdmReservationDataIf cd;
        cd.m_resIdA = c.m_resIdA;
        cd.m_resIdB = c.m_resIdB;
        std::copy(std::begin(c.m_bw), std::end(c.m_bw), std::begin(cd.m_bw));
        std::copy(&c.m_policyIds[0][0], &c.m_policyIds[0][0] + 3 * RDAL::RDAL_MAX_LEVELS, &cd.m_policyIds[0][0]);
        cd.m_policyIds[2][0] = 20;
        ASSERT_EQ(client.modifyReservationData(NDM_UPD_MODIFY_CALL_DATA, cd), NDM_SUCCESS);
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

// Ordinary calls (no precedence data) name their engine context in their
// requests' call id: the reservations keep it (an incoming leg reserved
// before the engine took the call learns it from the call's next update),
// and the audit frees the calls whose context is gone; a live call and a
// call without a context stay.
TEST_F(IrmAudit, OrdinaryCallsKeepTheContextTheirRequestsNameAndGoWhenItIsGone)
{
    // Room for every call of the table.
    seedInterSitePolicy(10);
    // Nothing expires: the calls are made now.
    wibTimeSetTestClock(1800000000);
    const sRmCallId none;
    const sRmCallId live = liveContext();
    const sRmCallId moved = liveContext();
    const sRmCallId gone[] = {goneContext(11), goneContext(12), goneContext(13), goneContext(14)};

    struct sCall
    {
        const char* name;
        sRmCallId reserveA, reserveB;  // what the reserve requests name
        bool updated;                  // an update of the incoming leg follows
        sRmCallId update;              // what it names
        const char* updateIdentity;    // null: the call's own
        sRmCallId keptA, keptB;        // what the reservations keep
        bool kept;                     // the call's reservations outlive the audit
    };
    const sCall calls[] = {
        {"both reserves name the live context", live, live, false, none, nullptr, live, live, true},
        {"both reserves name a gone context", gone[0], gone[0], false, none, nullptr, gone[0], gone[0], false},
        {"the outgoing leg takes the incoming leg's context", gone[1], none, false, none, nullptr, gone[1], gone[1],
         false},
        {"the incoming leg learns the gone context from its update", none, gone[2], true, gone[2], nullptr, gone[2],
         gone[2], false},
        {"the incoming leg learns the live context from its update", none, live, true, live, nullptr, live, live, true},
        {"the incoming leg's update moves it from a gone context to the call's live one", gone[3], moved, true, moved,
         nullptr, moved, moved, true},
        {"no context anywhere: never gone", none, none, true, none, nullptr, none, none, true},
        {"another call's update names nothing", none, none, true, gone[0], "call-other", none, none, true},
    };
    struct sMade
    {
        uint64_t a = 0, b = 0;
    };
    std::vector<sMade> made;
    int n = 0;
    for (const sCall& c : calls)
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(7300 + ++n);
        const std::string identity = "call-" + session;
        sMade m;
        m.a = reserveA(session, identity, "127.0.0.2", c.reserveA);
        ASSERT_NE(m.a, 0u);
        auto answer = reserveB(session, identity, {"127.0.0.3"}, "0 8", c.reserveB);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getResponseCode(), eRmOk);
        m.b = answer->getReservation(0).m_reservationId.m_word[0];
        if (c.updated)
        {
            cUpdateResourceRequest u;
            u.m_callId = c.update;
            u.m_leg = eRmIncoming;
            u.m_sdpType = eRmSdpAnswer;
            u.m_callIdentity = c.updateIdentity != nullptr ? c.updateIdentity : identity;
            u.m_reservationId = rmIdOf(m.a);
            const cSdpNegotiator s = irmtest::offer(session, "127.0.0.3");
            u.setSdp(&s);
            update(u);
        }
        for (const auto& [reservation, want] : {std::pair{m.a, c.keptA}, std::pair{m.b, c.keptB}})
        {
            NdmClient client;
            NdmReservationDataIf r;
            r.m_id = static_cast<int64_t>(reservation);
            ASSERT_EQ(client.getReservationData(r), NDM_SUCCESS);
            EXPECT_EQ(r.m_ctxType, want.m_type);
            EXPECT_EQ(std::memcmp(r.m_ctxName, want.m_name, sizeof r.m_ctxName), 0);
        }
        made.push_back(m);
    }

    // The audit's passes until the one that looks for gone calls; the
    // manager works what they send.
    m_audit.setInactivityInterval(360 * 60);
    std::vector<std::vector<unsigned char>> sent;
    captureAuditRequests(sent);
    setMode(1);
    m_audit.cleanupRoutine();
    m_audit.cleanupRoutine();
    ASSERT_FALSE(sent.empty());
    for (const auto& bytes : sent)
        EXPECT_EQ(process(SRS_RM_RELEASE_RESOURCE_REQUEST, bytes, "bwguard"), 0);
    int keptCalls = 0;
    for (std::size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_EQ(exists(made[i].a), calls[i].kept) << calls[i].name;
        EXPECT_EQ(exists(made[i].b), calls[i].kept) << calls[i].name;
        keptCalls += calls[i].kept ? 1 : 0;
    }
    EXPECT_EQ(usage(10), std::make_pair(keptCalls, keptCalls * 83200)) << "the gone calls' bandwidth went back";
}
