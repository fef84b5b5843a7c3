// String pools and text handles over a real overflow pool: the limits of the
// string area and of the overflow blocks, rewrites in place, empty texts,
// freeing and the guard words, damaged handles, sub-strings, and a text
// written by one process and read by another.
#include "sipDynShmDynStr.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace
{
constexpr int kAreaSize = 100;
constexpr int kType = DYN_SHM_CALL_APPL;

class DynStrTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (OvflStrPool == nullptr)
            OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 20);
        // String areas of ten owners, shared with forked children.
        s_area = static_cast<char*>(
            ::mmap(nullptr, 10 * kAreaSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(s_area, MAP_FAILED);
        gStrPoolBaseAddrArray[0][kType] = s_area;
    }
    void SetUp() override
    {
        m_pool = new (::mmap(nullptr, sizeof(sOwner), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
            sOwner();
        m_pool->pool.InitPool(3, kAreaSize, kType, 10);
    }
    void TearDown() override
    {
        m_pool->pool.FreeOverflow();
        ::munmap(m_pool, sizeof(sOwner));
    }

    struct sOwner
    {
        cStrPool pool;
        cDynStr texts[12] = {};
    };
    cStrPool& pool() { return m_pool->pool; }
    cDynStr& text(int i) { return m_pool->texts[i]; }

    static inline char* s_area = nullptr;
    sOwner* m_pool = nullptr;
};
} // namespace

TEST_F(DynStrTest, StringAreaLimit)
{
    const std::string fits(kAreaSize - 2, 'a');
    text(0).Set(pool(), fits.data(), static_cast<int>(fits.size()));
    EXPECT_EQ(text(0).Error(), 0);
    EXPECT_EQ(text(0).m_dynstr.m_dynStr.flags & 1, 0);
    EXPECT_EQ(text(0).m_dynstr.m_dynStr.offset, 1u);
    EXPECT_EQ(text(0).Get(pool()), fits);
    // The owner's slice: owner 3 of its block.
    EXPECT_EQ(text(0).Get(pool()), s_area + 3 * kAreaSize + 1);

    cStrPool fresh;
    fresh.InitPool(4, kAreaSize, kType, 10);
    cDynStr over{};
    const std::string tooLong(kAreaSize - 1, 'b');
    over.Set(fresh, tooLong.data(), static_cast<int>(tooLong.size()));
    EXPECT_EQ(over.m_dynstr.m_dynStr.flags & 1, 1);
    EXPECT_EQ(over.Get(fresh), tooLong);
    fresh.FreeOverflow();
}

TEST_F(DynStrTest, OverflowBlockLimitsAndCodes)
{
    text(0).Set(pool(), "old", 3);
    const std::string full(2055, 'x');
    text(1).Set(pool(), full.data(), 2055);
    EXPECT_EQ(text(1).Error(), 0);
    EXPECT_EQ(text(1).Get(pool()), full);
    EXPECT_EQ(pool().GetNumOverflowAllocated(), 2056);

    const std::string tooBig(2056, 'y');
    text(0).Set(pool(), tooBig.data(), 2056);
    EXPECT_EQ(text(0).Error(), DYNSTR_TOO_LONG);
    EXPECT_STREQ(text(0).Get(pool()), "old");
    EXPECT_STREQ(DYNSTR_ERRORSTR[text(0).Error()], "String larger than dynamic string block");

    // Over the 16-bit length of a handle.
    std::vector<char> huge(70000, 'z');
    text(0).Set(pool(), huge.data(), 70000);
    EXPECT_EQ(text(0).Error(), DYNSTR_TOO_LONG);
    EXPECT_STREQ(text(0).Get(pool()), "old");
}

TEST_F(DynStrTest, RewritesKeepTheirPlaceWhenNotLonger)
{
    text(0).Set(pool(), "abcdef", 6);
    const uint32_t at = text(0).m_dynstr.m_dynStr.offset;
    const int used = pool().GetNumStrPoolAllocated();
    text(0).Set(pool(), "gh", 2);
    EXPECT_EQ(text(0).m_dynstr.m_dynStr.offset, at);
    EXPECT_EQ(text(0).Len(), 2);
    EXPECT_STREQ(text(0).Get(pool()), "gh");
    EXPECT_EQ(pool().GetNumStrPoolAllocated(), used);
    text(0).Set(pool(), "longer text", 11);
    EXPECT_NE(text(0).m_dynstr.m_dynStr.offset, at);
    EXPECT_EQ(pool().GetNumStrPoolAllocated(), used + 12);
}

TEST_F(DynStrTest, EmptyTextsAndNeverSetHandles)
{
    EXPECT_STREQ(text(0).Get(pool()), "");
    const int before = pool().GetNumStrPoolAllocated();
    text(0).SetWithNull(pool(), nullptr);   // never set: one byte
    EXPECT_EQ(pool().GetNumStrPoolAllocated(), before + 1);
    text(1).Set(pool(), "abc", 3);
    const int after = pool().GetNumStrPoolAllocated();
    text(1).Set(pool(), "x", 0);   // set before: no new space
    EXPECT_EQ(pool().GetNumStrPoolAllocated(), after);
    EXPECT_STREQ(text(1).Get(pool()), "");
    text(2).SetWithMax(pool(), "truncated", 9, 5);
    EXPECT_STREQ(text(2).Get(pool()), "trunc");
}

TEST_F(DynStrTest, EightOverflowBlocksAtMost)
{
    const std::string block(2055, 'q');
    // The string area is too small: each text takes a block of its own.
    for (int i = 0; i < 8; ++i)
    {
        text(i).Set(pool(), block.data(), 2055);
        ASSERT_EQ(text(i).Error(), 0) << i;
        EXPECT_EQ(text(i).m_dynstr.m_dynStr.ovflIndex, i);
    }
    text(8).Set(pool(), block.data(), 200);
    EXPECT_EQ(text(8).Error(), DYNSTR_OVFL_EXHAUSTED);
    EXPECT_EQ(pool().m_overflowIndex, 7);
}

TEST_F(DynStrTest, OverflowFiguresAndFreeing)
{
    const std::string big(2000, 'w');
    text(0).Set(pool(), big.data(), 2000);
    text(1).Set(pool(), big.data(), 2000);   // does not fit the first block
    text(2).Set(pool(), "123456789", 9);      // fits the string area
    cStrPool& p = pool();
    EXPECT_EQ(p.m_overflowIndex, 1);
    // Force the next short text into overflow by filling the string area.
    const std::string areaFill(kAreaSize - p.m_offset - 1, 'f');
    text(3).Set(p, areaFill.data(), static_cast<int>(areaFill.size()));
    EXPECT_EQ(p.GetNumOverflowAllocated(), 2056 + 2001);
    const int inUse = dynShmStatus[DYN_SHM_OVERFLOW].m_elementsInUse;
    p.FreeOverflow();
    EXPECT_EQ(dynShmStatus[DYN_SHM_OVERFLOW].m_elementsInUse, inUse - 2);
    EXPECT_EQ(p.CheckIntegrity(), 7);
    EXPECT_EQ(p.GetNumOverflowAllocated(), 0);
    p.InitPool(3, kAreaSize, kType, 10);
    EXPECT_EQ(p.CheckIntegrity(), -1);
}

TEST_F(DynStrTest, DamagedHandlesReadAsEmpty)
{
    text(0).Set(pool(), "fine", 4);
    cDynStr bad = text(0);
    bad.m_dynstr.m_dynStr.offset = 0xFFFFFFF0u;   // would wrap a 32-bit sum
    EXPECT_STREQ(bad.Get(pool()), "");
    bad = text(0);
    bad.m_dynstr.m_dynStr.length = kAreaSize;
    EXPECT_STREQ(bad.Get(pool()), "");
    bad = text(0);
    bad.m_dynstr.m_dynStr.flags = 1;
    bad.m_dynstr.m_dynStr.ovflIndex = 8;
    EXPECT_STREQ(bad.Get(pool()), "");
    bad.m_dynstr.m_dynStr.ovflIndex = 0;   // slot without a block
    EXPECT_STREQ(bad.Get(pool()), "");
    // A damaged handle being set gets fresh space instead of writing through it.
    bad = text(0);
    bad.m_dynstr.m_dynStr.offset = 5000;
    bad.Set(pool(), "ok", 2);
    EXPECT_STREQ(bad.Get(pool()), "ok");
    EXPECT_STREQ(text(0).Get(pool()), "fine");
}

TEST_F(DynStrTest, SubStrings)
{
    text(0).Set(pool(), "sip:alice@example.com", 21);
    char out[32];
    text(0).Get(pool(), 4, 5, out);
    EXPECT_STREQ(out, "alice");
    text(0).Get(pool(), 16, 5, out);
    EXPECT_STREQ(out, "e.com");   // up to the last character
    text(0).Get(pool(), 17, 5, out);
    EXPECT_STREQ(out, "");
    text(0).Get(pool(), 0x7FFFFFFF, 2, out);   // start + len would wrap in 32 bits
    EXPECT_STREQ(out, "");
}

TEST_F(DynStrTest, TextWrittenByOneProcessReadByAnother)
{
    const std::string big(1500, 'm');
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // A pool object of its own: blocks are attached by this process.
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 20);
        text(5).Set(pool(), big.data(), 1500);
        text(6).Set(pool(), "from the child", 14);
        ::_exit(text(5).Error() == 0 && (text(5).m_dynstr.m_dynStr.flags & 1) ? 0 : 1);
    }
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_EQ(text(5).Get(pool()), big);
    EXPECT_STREQ(text(6).Get(pool()), "from the child");
}

namespace
{
// The string pool under a free, and whether a block was still named by it
// when the pool was asked to give the block back.
cStrPool* gPoolUnderFree = nullptr;
int gFreedWhileNamed = 0;
int gFreed = 0;

void noteFreeOfNamedBlock(t_dynShmEnum type, int index)
{
    if (type != DYN_SHM_OVERFLOW || gPoolUnderFree == nullptr)
        return;
    ++gFreed;
    for (const cDynShmPtr& block : gPoolUnderFree->m_ovflBlock)
        if (block.m_index == index)
            ++gFreedWhileNamed;
}
} // namespace

// A process may die inside the free: the pool must not name a block that has
// gone back (another owner may take it, and the next start would free it a
// second time). Each block leaves the pool before it is given back.
TEST_F(DynStrTest, ABlockIsNoLongerNamedWhenItGoesBack)
{
    const std::string big(2000, 'n');
    text(0).Set(pool(), big.data(), 2000);
    text(1).Set(pool(), big.data(), 2000);
    ASSERT_EQ(pool().m_overflowIndex, 1);
    const tDynShmBeforeFree saved = gDynShmBeforeFree.exchange(&noteFreeOfNamedBlock);
    gPoolUnderFree = &pool();
    gFreed = 0;
    gFreedWhileNamed = 0;
    pool().FreeOverflow();
    gPoolUnderFree = nullptr;
    gDynShmBeforeFree.store(saved);
    EXPECT_EQ(gFreed, 2);
    EXPECT_EQ(gFreedWhileNamed, 0);
}
