// Room of the dialog's route set: routes beyond the set's own text area go
// to overflow blocks of the store's overflow pool, the limits (15 routes of
// 496 characters) hold whole, and every block goes back when the set is
// emptied, when its last routes are removed and re-added, when the dialog
// is destroyed and when a pool frees an element that keeps such blocks.
#include "sipDialogBase.h"
#include "sipDialogTypes.h"
#include "sipDynShmDynStr.h"
#include "sipOverflowBlocksTest.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace
{
class SipRouteRoomTest : public cOverflowBlocksTest
{
protected:
    static std::unique_ptr<cSipRouteSet> freshSet()
    {
        auto rs = std::make_unique<cSipRouteSet>();
        rs->InitDynStr();
        return rs;
    }
    // Route i of a set: its own text, so that a route read from the wrong
    // place shows.
    static std::string route(int i, std::size_t length)
    {
        std::string text = "<sip:r" + std::to_string(i) + ".example.com;lr>";
        text.resize(length, static_cast<char>('a' + i));
        return text;
    }
};
}  // namespace

TEST_F(SipRouteRoomTest, TheLimitsHoldWholeWhateverTheLengths)
{
    struct sCase
    {
        std::size_t length;
        int blocksAtMost;
    };
    // Short routes stay in the set's own area; routes of the longest length
    // fill it and four overflow blocks.
    const sCase cases[] = {{40, 0}, {200, 2}, {496, 4}};
    for (const sCase& c : cases)
    {
        auto rs = freshSet();
        for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
            ASSERT_TRUE(rs->addRoute(route(i, c.length))) << "length " << c.length << ", route " << i;
        EXPECT_FALSE(rs->addRoute(route(15, 10)));
        EXPECT_EQ(rs->m_count, SIP_ROUTE_SET_MAX);
        EXPECT_LE(rs->overflowBlocks(), c.blocksAtMost) << "length " << c.length;
        for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
        {
            EXPECT_EQ(rs->getRoute(i), route(i, c.length)) << "length " << c.length << ", route " << i;
            EXPECT_EQ(rs->getRouteLen(i), static_cast<int>(c.length));
        }
        rs->InitDynStr();
        EXPECT_EQ(rs->m_count, 0);
        EXPECT_EQ(rs->overflowBlocks(), 0);
    }
}

TEST_F(SipRouteRoomTest, RemovedRoutesGiveTheirRoomBack)
{
    auto rs = freshSet();
    for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
        ASSERT_TRUE(rs->addRoute(route(i, 496)));
    const int blocks = rs->overflowBlocks();
    // Removing and adding the last routes again, many times, takes no more
    // room than the first time.
    for (int round = 0; round < 20; ++round)
    {
        rs->removeLastRoute();
        rs->removeLastRoute();
        ASSERT_TRUE(rs->addRoute(route(13, 496))) << "round " << round;
        ASSERT_TRUE(rs->addRoute(route(14, 496))) << "round " << round;
    }
    EXPECT_EQ(rs->overflowBlocks(), blocks);
    EXPECT_EQ(rs->getRoute(14), route(14, 496));
    EXPECT_EQ(rs->getRoute(0), route(0, 496));
    rs->InitDynStr();
}

TEST_F(SipRouteRoomTest, WithoutAnOverflowBlockARouteIsRefusedAndTheOthersStay)
{
    auto rs = freshSet();
    cDynShm<cOvflStrPool>* pool = OvflStrPool;
    OvflStrPool = nullptr;
    int stored = 0;
    while (rs->addRoute(route(stored, 300)))
        ++stored;
    OvflStrPool = pool;
    // The own area holds some, not all.
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, SIP_ROUTE_SET_MAX);
    EXPECT_EQ(rs->m_count, stored);
    for (int i = 0; i < stored; ++i)
        EXPECT_EQ(rs->getRoute(i), route(i, 300));
    // With the pool back, the next route goes to a block.
    EXPECT_TRUE(rs->addRoute(route(stored, 300)));
    EXPECT_EQ(rs->overflowBlocks(), 1);
    rs->InitDynStr();
}

TEST_F(SipRouteRoomTest, TheDialogGivesItsBlocksBack)
{
    {
        // A dialog destroyed.
        cSipDialogBase dialog;
        for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
            ASSERT_TRUE(dialog.m_routeSet.addRoute(route(i, 496)));
        EXPECT_GT(dialog.m_routeSet.overflowBlocks(), 0);
    }
    EXPECT_EQ(freeBlocks(), m_freeBefore);
    // The pool's free.
    cSipDialogBase dialog;
    ASSERT_TRUE(dialog.m_routeSet.addRoute(route(0, 496)));
    ASSERT_TRUE(dialog.m_routeSet.addRoute(route(1, 496)));
    ASSERT_TRUE(dialog.m_routeSet.addRoute(route(2, 496)));
    EXPECT_EQ(dialog.m_routeSet.overflowBlocks(), 1);
    cSipDialogBase::releasePooledTexts(&dialog);
    EXPECT_EQ(dialog.m_routeSet.overflowBlocks(), 0);
    EXPECT_EQ(dialog.m_routeSet.m_count, 0);
    EXPECT_EQ(freeBlocks(), m_freeBefore);
}

namespace
{
// An element that keeps a block of the overflow pool, as a dialog keeps
// those of its route set.
struct sHolder
{
    int32_t ref;
    static void releasePooledTexts(void* element)
    {
        auto* holder = static_cast<sHolder*>(element);
        if (holder->ref > 0)
        {
            cDynShmPtr block;
            block.m_index = holder->ref - 1;
            block.m_type = DYN_SHM_OVERFLOW;
            OvflStrPool->Free(block);
        }
        holder->ref = 0;
    }
};
}  // namespace

TEST_F(SipRouteRoomTest, APoolFreeingAnElementGivesItsTextsBack)
{
    cDynShm<sHolder> holders(DYN_SHM_SESSION_TIMER, 10);
    cDynShmPtr element;
    holders.Alloc(element);
    ASSERT_GE(element.m_index, 0);
    cDynShmPtr block;
    OvflStrPool->Alloc(block);
    ASSERT_GE(block.m_index, 0);
    holders.GetClassPtr(element.m_index)->ref = block.m_index + 1;
    EXPECT_EQ(freeBlocks(), m_freeBefore - 1);
    EXPECT_EQ(holders.Free(element), 0);
    EXPECT_EQ(freeBlocks(), m_freeBefore);
}

TEST_F(SipRouteRoomTest, TheSetCarriesNoRoomForTheLargestRouteSet)
{
    // The fifteen routes of 496 characters would take 7,455 bytes; the set
    // in every dialog keeps a fraction of that.
    EXPECT_LT(sizeof(cSipRouteSet), std::size_t{SIP_ROUTE_SET_MAX} * (SIP_ROUTE_MAX_LEN + 1) / 3);
}

namespace
{
// The overflow references of the owner under a free, and how many blocks
// were still named there when the pool was asked to give them back.
const int32_t* gRefsUnderFree = nullptr;
int gRefCount = 0;
int gFreedWhileNamed = 0;
int gFreed = 0;

void noteFreeOfNamedBlock(t_dynShmEnum type, int index)
{
    if (type != DYN_SHM_OVERFLOW || gRefsUnderFree == nullptr)
        return;
    ++gFreed;
    for (int i = 0; i < gRefCount; ++i)
        if (gRefsUnderFree[i] == index + 1)
            ++gFreedWhileNamed;
}

// Runs release with the hook watching refs: the blocks freed and the ones
// freed while still named.
template <typename F>
std::pair<int, int> watchFrees(const int32_t* refs, int count, F release)
{
    const tDynShmBeforeFree saved = gDynShmBeforeFree.exchange(&noteFreeOfNamedBlock);
    gRefsUnderFree = refs;
    gRefCount = count;
    gFreed = 0;
    gFreedWhileNamed = 0;
    release();
    gRefsUnderFree = nullptr;
    gDynShmBeforeFree.store(saved);
    return {gFreed, gFreedWhileNamed};
}
}  // namespace

// A process may die inside a free: a route set or kept value must not name
// a block that has gone back (another owner may take it, and the free of the
// dialog at the next start would give it back a second time). Each block
// leaves its owner before it is given back.
TEST_F(SipRouteRoomTest, ABlockIsNoLongerNamedWhenItGoesBack)
{
    auto rs = freshSet();
    for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
    {
        ASSERT_TRUE(rs->addRoute(route(i, 496)));
    }
    const int blocks = rs->overflowBlocks();
    ASSERT_GE(blocks, 2);
    const auto [routeFreed, routeNamed] =
        watchFrees(rs->m_ovflRef, SIP_ROUTE_OVFL_BLOCKS, [&] { rs->releaseOverflow(); });
    EXPECT_EQ(routeFreed, blocks);
    EXPECT_EQ(routeNamed, 0);

    auto held = std::make_unique<cSipDialogHeld<sSipDialogSeldomTexts>>();
    held->forget();
    sSipDialogSeldomTexts texts{};
    ASSERT_TRUE(held->keep(texts));
    const int heldBlocks = held->blocks();
    // The value's references are its only member.
    const auto* refs = reinterpret_cast<const int32_t*>(held.get());
    const auto [heldFreed, heldNamed] = watchFrees(refs, heldBlocks, [&] { held->clear(); });
    EXPECT_EQ(heldFreed, heldBlocks);
    EXPECT_EQ(heldNamed, 0);
}
