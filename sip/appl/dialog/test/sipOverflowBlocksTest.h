// A test of what a dialog keeps in the store's overflow blocks: a pool of
// 40 blocks for the process, and no test may leave one taken.
#pragma once

#include "sipDynShmDynStr.h"

#include <gtest/gtest.h>

class cOverflowBlocksTest : public ::testing::Test
{
protected:
    static constexpr int kOverflowBlocks = 40;

    static void SetUpTestSuite()
    {
        if (OvflStrPool == nullptr)
            OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, kOverflowBlocks);
    }
    void SetUp() override { m_freeBefore = freeBlocks(); }
    void TearDown() override { EXPECT_EQ(freeBlocks(), m_freeBefore); }

    static int freeBlocks()
    {
        OvflStrPool->freeList().lockFreeList();
        const int n = OvflStrPool->freeList().GetFreeListInfo().m_numFree;
        OvflStrPool->freeList().unlockFreeList();
        return n;
    }

    int m_freeBefore = 0;
};
