// The shared-memory audit on the manual clock: the bounds of its settings,
// which contexts and endpoint records a pass finds hung and how they are
// released, one pass at a time across the instances, the triggers and the
// bulk-sync rule.
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipCmnControl.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace
{
// Runs the shared-memory audit on a small store and records what it wants released instead of
// releasing it. withStore prepares the store, the hooks, the settings and the clock in a child
// process and then runs the case; the case plants aged contexts or endpoint records, calls
// startAudit and looks through gPosted. Ages are made by setting timestamps back from g_sip_time,
// so no test has to wait. Hooks, settings and clock are global, which is why a case that needs
// others replaces them before its pass.
struct sPosted
{
    int64_t thread;
    eAuditObj kind;
    void* object;
    int32_t index;
};

// Not cleared by the tests: exact counts rely on each withStore case starting in a child of its
// own.
std::vector<sPosted> gPosted;
int gPassesQueued = 0;

sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 10;
    c.dialogs = 10;
    return c;
}

template <typename F>
void withStore(int key, F fn)
{
    // A failed EXPECT inside the child is not seen by the parent, so each case returns false when
    // it has failures, and this check turns that into a failure of the test.
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  // Keys 11 and 21 run as the active instance, key 12 as the standby.
                  activeProcess = key == 11 || key == 21;
                  pSipDynShmData = new cSipDynShmData(key, smallConfig(), true);
                  cSipShmData::installCallStore();
                  cSipShmData::init();  // each case starts on an empty store
                  sSipAuditHooks hooks;
                  hooks.postRelease = [](int64_t thread, eAuditObj kind, void* object, int32_t index) {
                      gPosted.push_back({thread, kind, object, index});
                      return true;
                  };
                  // Pauses within a pass return at once.
                  hooks.sleep = [](int) {};
                  hooks.queuePass = [](bool) {
                      ++gPassesQueued;
                      return true;
                  };
                  cSipAuditShmInternal::setHooks(hooks);
                  sSipAuditConfig cfg;
                  // 7200000 ms are the 7200 s from which the tests below build their ages.
                  cfg.intervalMs = 7200000;
                  cfg.stableContextTime = 86400;
                  cSipAuditShmInternal::configure(cfg);
                  g_sip_time = 1000000;
                  // The case runs only if the store came up; otherwise the child fails without
                  // touching it.
                  return pSipDynShmData->ready() && fn();
              }),
              0);
}

cSipContext* contextAged(const char* callId, int32_t state, int32_t age, int32_t uaType = 0)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext(callId, rc, false, 0);
    if (ctx == nullptr)
        return nullptr;
    ctx->m_state = state;
    // With the clock at 1000000, an age of 301 is stored as 999699. An age above the clock wraps
    // around in the unsigned field: 2000000 is stored as 4293967296.
    ctx->m_stateTime = static_cast<uint32_t>(g_sip_time - age);
    ctx->setUaType(uaType);
    return ctx;
}

// Finds only the first posting for an object; where the number of postings matters, the tests
// count them in a loop.
const sPosted* postedFor(const void* object)
{
    for (const sPosted& p : gPosted)
        if (p.object == object)
            return &p;
    return nullptr;
}
} // namespace

// An interval of 0 stays 0. Other values are held between 900000 ms (15 minutes) and 86400000 ms
// (one day), so 1 becomes 900000.
TEST(ShmAuditTest, BoundsOfTheSettings)
{
    const struct
    {
        int in;
        int out;
    } intervals[] = {{0, 0}, {1, 900000}, {900000, 900000}, {86400000, 86400000}, {86400001, 86400000}};
    for (const auto& c : intervals)
        EXPECT_EQ(cSipAuditShmInternal::adjustAuditInterval(c.in), c.out) << c.in;
    // The result is not simply the hours in seconds: 12 hours would be 43200, but 86400 is
    // expected. With 0 hours the result is 1728000 s (20 days), which is also the largest value in
    // the table, and a stable time of 0 stays 0 even when hours are given.
    const struct
    {
        int stable;
        int hours;
        int out;
    } longCalls[] = {{28800, 0, 1728000}, {28800, 12, 86400}, {28800, 3, 28800},
                     {100000, 300, 1728000}, {2000000, 5, 1728000}, {0, 12, 0}};
    for (const auto& c : longCalls)
        EXPECT_EQ(cSipAuditShmInternal::adjustAuditLongCall(c.stable, c.hours), c.out) << c.stable << "/" << c.hours;
}

TEST(ShmAuditTest, HungContextsAreReleasedGracefullyOrForced)
{
    constexpr int32_t kCompleted = 0x1800;
    constexpr int32_t kSetup = 0x0100;
    for (int key : {11, 12})
        withStore(key, [key] {
            // An unfinished set-up counts as hung at 301 s but not yet at 299 s. A completed call
            // is measured against the stable time of 86400 s instead, so the one aged 500 s is
            // left alone.
            cSipContext* unstable = contextAged("unstable", kSetup, 301);
            cSipContext* young = contextAged("young", kSetup, 299);
            cSipContext* stable = contextAged("stable", kCompleted, 500);
            // An age of 14701 s, two audit intervals beyond the 301 s above, makes the release
            // forced even on the active instance.
            cSipContext* veryOld = contextAged("very-old", kSetup, 301 + 2 * 7200);
            cSipContext* longCall = contextAged("long-call", kCompleted, 2000000);
            cSipContext* serverSide = contextAged("server-side", kSetup, 400, UA_SERVER);
            if (!unstable || !young || !stable || !veryOld || !longCall || !serverSide)
                return false;
            // Its age is above both the stable time and the 1728000 s limit for long calls, so
            // this flag is what must keep it from being posted.
            longCall->m_bits.m_noLongCallAudit = 1;
            serverSide->setThreadId(3);
            cSipAuditShmInternal audit;
            EXPECT_TRUE(audit.startAudit(false));
            const sPosted* p = postedFor(unstable);
            EXPECT_NE(p, nullptr);
            // The active instance asks for a graceful release, the standby for a forced one.
            // EXPECT does not stop the case, hence the test for null first.
            if (p != nullptr)
                EXPECT_EQ(p->kind, key == 11 ? eAuditCtxGraceful : eAuditCtxForced);
            EXPECT_EQ(postedFor(young), nullptr);
            EXPECT_EQ(postedFor(stable), nullptr);
            EXPECT_EQ(postedFor(longCall), nullptr);
            p = postedFor(veryOld);
            EXPECT_TRUE(p != nullptr && p->kind == eAuditCtxForced);
            // A one-sided context is examined once, and posted to its thread.
            int serverPosts = 0;
            for (const sPosted& q : gPosted)
                if (q.object == serverSide)
                {
                    ++serverPosts;
                    EXPECT_EQ(q.thread, 3);
                }
            EXPECT_EQ(serverPosts, 1);
            // A UA type 0 context is examined on both sides.
            int unstablePosts = 0;
            for (const sPosted& q : gPosted)
                unstablePosts += q.object == unstable ? 1 : 0;
            // The hook releases nothing, so the context is still there when the second side is
            // examined and is posted again.
            EXPECT_EQ(unstablePosts, 2);
            return !::testing::Test::HasFailure();
        });
}

TEST(ShmAuditTest, OldEndpointRecordsAreReleasedByTheirThread)
{
    withStore(11, [] {
        int rc = 0;
        cUagateEndPointInfo* old = cSipShmData::createEndPoint("old-ep", rc);
        cUagateEndPointInfo* fresh = cSipShmData::createEndPoint("fresh-ep", rc);
        if (old == nullptr || fresh == nullptr)
            return false;
        // The age is 100801 s, one second more than the stable time plus two audit intervals.
        old->m_epInfo_time = g_sip_time - (86400 + 2 * 7200 + 1);
        old->m_threadIdx = 2;
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_EQ(gPosted.size(), 1u);
        if (gPosted.size() == 1)
        {
            EXPECT_EQ(gPosted[0].kind, eAuditEpInfo);
            // The record is identified by its index in the pool, and the posting goes to the
            // thread noted in the record.
            EXPECT_EQ(gPosted[0].index, pSipDynShmData->getEndPointInfoIndex(old));
            EXPECT_EQ(gPosted[0].thread, 2);
        }
        return !::testing::Test::HasFailure();
    });
}

TEST(ShmAuditTest, OnePassAtATimeAndItsTriggers)
{
    withStore(21, [] {
        // While a pass runs (seen from inside it), another is refused and asks
        // for a longer timer period; one interval later it takes over.
        static bool refused = false;
        static bool delayed = false;
        static bool tookOver = false;
        static bool inside = false;
        sSipAuditHooks hooks;
        hooks.sleep = [](int) {};
        hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
            // The second audit posts through this same hook once it takes over; without the flag
            // it would start yet another audit from here.
            if (!inside)
            {
                inside = true;
                cSipAuditShmInternal second;
                refused = !second.startAudit(false);
                delayed = cSipAuditShmInternal::takeDelayTimer();
                // Moves the clock one full interval on, which lets the second audit take over the
                // running pass. It is set back afterwards so that the outer pass goes on with the
                // original time.
                g_sip_time += 7200;
                tookOver = second.startAudit(false);
                g_sip_time -= 7200;
            }
            return true;
        };
        hooks.queuePass = [](bool) {
            ++gPassesQueued;
            return true;
        };
        // Replaces the whole set from withStore, so queuePass has to count here too, and gPosted
        // stays empty.
        cSipAuditShmInternal::setHooks(hooks);
        // Gives the pass something to post; without a hung context the hook would not run and the
        // three flags would stay false.
        contextAged("hung", 0x0100, 400);
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_TRUE(refused);
        EXPECT_TRUE(delayed);
        EXPECT_TRUE(tookOver);
        // The request for a longer period was already taken inside the hook, and taking it clears
        // it.
        EXPECT_FALSE(cSipAuditShmInternal::takeDelayTimer());
        cSipAuditShmInternal::sState st{};
        EXPECT_TRUE(cSipAuditShmInternal::readState(st));
        EXPECT_EQ(st.state, 0);
        EXPECT_NE(st.lastFinish, 0);

        // A pool ran dry: one request, then none within the interval.
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        EXPECT_EQ(gPassesQueued, 1);
        // After 300 s a further request is accepted again.
        g_sip_time += 300;
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        EXPECT_EQ(gPassesQueued, 2);

        // At start, an active instance asks for a pass overdue by less than
        // half an hour; the standby does not.
        const int before = gPassesQueued;
        // This instance is active, so it is the recent pass, not the standby role, that keeps the
        // count unchanged.
        cSipAuditShmInternal::initiate_Immediate_ShmAudit_If_Needed();
        EXPECT_EQ(gPassesQueued, before);  // the last pass just ended
        return !::testing::Test::HasFailure();
    });
}

TEST(ShmAuditTest, StaleObjectsAreWithheldFromTheBulkSync)
{
    // No store is needed here, so this runs in the test process itself and sets clock and settings
    // on its own.
    g_sip_time = 100000;
    sSipAuditConfig cfg;
    cfg.bulkSyncTime = 43200;
    cSipAuditShmInternal::configure(cfg);
    // A time of zero or less is not treated as old. With a limit of 43200 s, an object of exactly
    // that age is still allowed, and one second more withholds it.
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(0));
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(-5));
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(100000 - 43200));
    EXPECT_FALSE(cSipAuditShmInternal::sipAuditAllowBulkSync(100000 - 43201));
    // A limit of 0 turns the rule off: even an object 99999 s old is allowed.
    cfg.bulkSyncTime = 0;
    cSipAuditShmInternal::configure(cfg);
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(1));
}

TEST(ShmAuditTest, AStableTimeOfZeroEndsEveryPassAtOnce)
{
    withStore(11, [] {
        sSipAuditConfig cfg;
        // Replaces the stable time set by withStore. The pass still reports success but posts
        // nothing, although the context is 100000 s old, and it leaves the state at 0 as a
        // finished pass does.
        cfg.stableContextTime = 0;
        cSipAuditShmInternal::configure(cfg);
        contextAged("hung", 0x0100, 100000);
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(true));
        EXPECT_TRUE(gPosted.empty());
        cSipAuditShmInternal::sState st{};
        EXPECT_TRUE(cSipAuditShmInternal::readState(st));
        EXPECT_EQ(st.state, 0);
        return !::testing::Test::HasFailure();
    });
}
