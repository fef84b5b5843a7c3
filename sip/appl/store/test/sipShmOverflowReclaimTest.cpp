// Overflow blocks a process left named by nothing: it died between taking a
// block and naming it in its dialog, or between dropping the name and the
// free. Shared memory keeps such a block in use across the restart; the
// next start of the instance that took it gives it back, and keeps every
// block a dialog in use still names and every block the sibling took.
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipDynShmDynStr.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
sSipShmConfig reclaimConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.dialogs = 100;
    c.dialogStrPoolSize = 64;
    return c;
}

// Each run of an instance is a child with the store built there and its
// start (Init) done, as a process of that instance starts.
template <typename F>
void runInstance(int key, F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  pSipDynShmData = new cSipDynShmData(key, reclaimConfig(), true);
                  if (!pSipDynShmData->ready())
                      return false;
                  pSipDynShmData->Init();
                  return fn();
              }),
              0);
}

int blocksInUse()
{
    OvflStrPool->freeList().lockFreeList();
    const int n = OvflStrPool->capacity() - OvflStrPool->freeList().GetFreeListInfo().m_numFree;
    OvflStrPool->freeList().unlockFreeList();
    return n;
}

// A block taken and named by nothing (the process dies before it names it).
bool takeUnnamedBlock()
{
    cDynShmPtr h;
    OvflStrPool->Alloc(h);
    return h.m_index >= 0;
}

// Routes long enough that the set's own area is full and the last ones lie
// in an overflow block.
const std::string kRoute = "<sip:" + std::string(460, 'p') + "@proxy.example;lr>";
constexpr int kRoutes = 3;

cSipDialogBase* newReclaimDialog(const char* key)
{
    int rc = -1;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) cSipDialogBase();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    return rc == cSipShmData::SUCCESS ? d : nullptr;
}
} // namespace

using ShmOverflowReclaimTest = cSipShmFreshRangeTest;

TEST_F(ShmOverflowReclaimTest, AStartFreesTheBlocksItsEarlierRunLeftNamedByNothing)
{
    const bool savedRole = activeProcess;
    activeProcess = true;
    // The sibling instance has taken a block it has not named yet (it may
    // be filling it now).
    runInstance(21, [] { return takeUnnamedBlock(); });
    runInstance(11, [] {
        cSipDialogBase* d = newReclaimDialog("held@x:t1");
        if (d == nullptr)
            return false;
        for (int i = 0; i < kRoutes; ++i)
        {
            EXPECT_TRUE(d->m_routeSet.addRoute(kRoute)) << i;
        }
        sSipDialogSeldomTexts texts{};
        std::strcpy(texts.remoteTargetUri, "sip:target@example");
        EXPECT_EQ(d->m_routeSet.overflowBlocks(), 1);
        EXPECT_TRUE(d->m_seldomTexts.keep(texts));
        const int named = d->m_routeSet.overflowBlocks() + d->m_seldomTexts.blocks();
        // Two blocks taken and never named: the process dies here.
        EXPECT_TRUE(takeUnnamedBlock());
        EXPECT_TRUE(takeUnnamedBlock());
        EXPECT_EQ(blocksInUse(), 1 + named + 2);
        return !::testing::Test::HasFailure();
    });
    // The next run of instance 11: its two unnamed blocks are back, the
    // sibling's is not, and the dialog reads what it kept.
    runInstance(11, [] {
        cSipDialogBase* d = findDialogByKey("held@x:t1");
        if (d == nullptr)
            return false;
        EXPECT_EQ(blocksInUse(), 1 + d->m_routeSet.overflowBlocks() + d->m_seldomTexts.blocks());
        EXPECT_EQ(d->m_routeSet.overflowBlocks(), 1);
        for (int i = 0; i < kRoutes; ++i)
        {
            const char* route = d->m_routeSet.getRoute(i);
            EXPECT_TRUE(route != nullptr && kRoute == route) << i;
        }
        sSipDialogSeldomTexts texts{};
        EXPECT_TRUE(d->m_seldomTexts.load(texts));
        EXPECT_STREQ(texts.remoteTargetUri, "sip:target@example");
        // A start with nothing left over frees nothing.
        EXPECT_EQ(pSipDynShmData->freeOverflowNobodyHolds(), 0);
        d->terminate(nullptr);
        EXPECT_EQ(blocksInUse(), 1);
        return !::testing::Test::HasFailure();
    });
    // The sibling's next run frees its own.
    runInstance(21, [] {
        EXPECT_EQ(blocksInUse(), 0);
        return !::testing::Test::HasFailure();
    });
    activeProcess = savedRole;
}
