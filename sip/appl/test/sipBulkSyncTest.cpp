// Bulk synchronisation between two processes on loopback, each with a store
// of its own: the requester pulls the partner's live contexts phase by
// phase (stale ones and those in other states stay behind); a partner that
// never answers is given up after five requests; a stale time of -1 blocks
// the exchange.
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipLinkTestUtil.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>

namespace
{
// Both processes create their store with this value, and the requester expects each call under the
// index the responder gave it.
constexpr int32_t kPerRange = 20;

// Lives in memory that both processes map. The child sets ready, the parent sets done. The indexes
// are plain integers: they are written before ready is stored and read after ready was seen, and
// that order makes them valid.
struct sShared
{
    std::atomic<int> ready;
    std::atomic<int> done;
    int32_t indexes[3];
};

class BulkSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be mapped before the fork: a shared anonymous mapping is inherited by the child,
        // while ordinary members become separate copies.
        m_shared = static_cast<sShared*>(
            ::mmap(nullptr, sizeof(sShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (m_shared) sShared{};
        // Both ports are picked before the fork too, so that each side knows its own and its
        // partner's.
        m_portA = linkTestFreePort();
        m_portB = linkTestFreePort();
    }
    void TearDown() override
    {
        // Has to come before waitpid, since the child keeps its link up until it sees done.
        m_shared->done.store(1);
        if (m_child > 0)
        {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        ::munmap(m_shared, sizeof(sShared));
    }

    // The responder: node 2, instance 11 on a store of its own with three
    // live calls, one call in another state and one stale call.
    void startResponder(bool initComplete)
    {
        // In the parent fork returns the child's id and the method ends here; everything below
        // runs in the child alone.
        m_child = ::fork();
        if (m_child != 0)
            return;
        // A changed key base gives the child a shared memory range of its own, so a call found by
        // the requester can only have come over the link.
        sipSetShmKeyBase(sipGetShmKeyBase() ^ 0x3FF80000u);
        gUagateKey = 11;
        g_sip_time = 100000;
        // _exit ends the child at once, without the exit handlers and the remaining tests it
        // inherited from the parent.
        if (!cSipShmData::attachContextStore(kPerRange, true))
            ::_exit(1);
        sipEncodeDecode::sBulkSyncHooks hooks;
        hooks.staleObjectTime = 1000;
        sipEncodeDecode::setBulkSyncHooks(hooks);
        struct sCall
        {
            const char* callId;
            int32_t state;
            uint32_t stateTime;
        };
        // With the clock at 100000 and a stale time of 1000, live-1 is 10 old and live-3 is 500
        // old. The state time 0 of live-2 is never taken as stale. "ringing" is recent but in a
        // state that is not transferred, and "stale" is 10000 old.
        const sCall calls[] = {{"live-1", eCompleted, 99990}, {"live-2", eTerminating, 0},
                               {"live-3", eMediaModify, 99500}, {"ringing", 0x0400, 99990},
                               {"stale", eCompleted, 90000}};
        int n = 0;
        for (const sCall& c : calls)
        {
            int rc = 0;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ctx->m_state = c.state;
            ctx->m_stateTime = c.stateTime;
            // Only the first three calls are to be transferred, so the live ones must stay at the
            // head of the table.
            if (n < 3)
                m_shared->indexes[n] = ctx->getIndex();
            ++n;
        }
        sipEncodeDecode::setInitComplete(initComplete);
        {
            cInterNodeComm link(linkTestSide(2, m_portB, m_portA));
            link.StartCommunicate();
            m_shared->ready.store(1);
            // The limit lets the child end by itself should the parent die without setting done.
            linkTestWaitFor([this] { return m_shared->done.load() != 0; }, 60000);
            link.StopCommunicate();
        }
        sipShmTestRemoveRange();
        ::_exit(0);
    }

    sShared* m_shared = nullptr;
    uint16_t m_portA = 0;
    uint16_t m_portB = 0;
    pid_t m_child = -1;
};

// Success is judged from the requester's own store: the three live calls are there under the
// partner's indexes, the other two are not.
TEST_F(BulkSyncTest, RequesterPullsThePartnersLiveCalls)
{
    startResponder(true);
    ASSERT_TRUE(linkTestWaitFor([this] { return m_shared->ready.load() != 0; }));
    gUagateKey = 12;
    ASSERT_TRUE(cSipShmData::attachContextStore(kPerRange, true));
    std::atomic<int> normal{0};
    sipEncodeDecode::sBulkSyncHooks hooks;
    // Asks for the exchange on this side; the responder leaves the hook unset and just answers.
    hooks.needsSync = [] { return true; };
    hooks.ownStatusNormal = [&] { ++normal; };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    sipEncodeDecode::setInitComplete(true);
    // A busy machine may drop the link once; every reconnection starts an
    // exchange of its own, and each exchange reports normal status once.
    std::atomic<int> linkLosses{0};
    cInterNodeComm::sLinkConfig side = linkTestSide(1, m_portA, m_portB);
    side.onLinkDown = [&] { ++linkLosses; };
    cInterNodeComm link(side);
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([] { return sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateNormal; }));
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 43);
    EXPECT_EQ(normal.load(), 1 + linkLosses.load());
    int rc = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::string callId = "live-" + std::to_string(i + 1);
        cSipContext* ctx = cSipShmData::findContextByCallId(callId, rc, false);
        ASSERT_NE(ctx, nullptr) << callId;
        EXPECT_EQ(ctx->getIndex(), m_shared->indexes[i]) << callId;
    }
    EXPECT_EQ(cSipShmData::findContextByCallId("ringing", rc, false), nullptr);
    EXPECT_EQ(cSipShmData::findContextByCallId("stale", rc, false), nullptr);
    // The link is stopped first, so that no message can touch the contexts while they are being
    // freed.
    link.StopCommunicate();
    for (int i = 0; i < 3; ++i)
        cSipShmData::freeContextByIndex(m_shared->indexes[i], false, 0);
}

TEST_F(BulkSyncTest, PartnerThatNeverAcknowledgesIsGivenUp)
{
    startResponder(false);   // drops every request: not yet initialised
    ASSERT_TRUE(linkTestWaitFor([this] { return m_shared->ready.load() != 0; }));
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    cInterNodeComm link(linkTestSide(1, m_portA, m_portB));
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([] { return sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateNoSync; }));
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 0);
}

// Although a sync is wanted, the state is normal right after the request, with no link or partner
// involved.
TEST(BulkSyncConfigTest, StaleTimeMinusOneBlocksTheExchange)
{
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    hooks.staleObjectTime = -1;
    sipEncodeDecode::setBulkSyncHooks(hooks);
    sipEncodeDecode::requestBulkSync();
    EXPECT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateNormal);
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 43);

    // The stale test on the program clock.
    hooks.staleObjectTime = 100;
    sipEncodeDecode::setBulkSyncHooks(hooks);
    g_sip_time = 1000;
    struct sCase
    {
        int64_t stateTime;
        bool sent;
    };
    // With the clock at 1000 and a limit of 100, state time 900 is exactly 100 old and still sent,
    // while 899 is 101 old and held back. Zero and negative times carry no age and are sent.
    for (const sCase& c : {sCase{0, true}, sCase{-5, true}, sCase{900, true}, sCase{899, false}})
        EXPECT_EQ(sipEncodeDecode::allowBulkSync(c.stateTime), c.sent) << c.stateTime;
}
} // namespace
