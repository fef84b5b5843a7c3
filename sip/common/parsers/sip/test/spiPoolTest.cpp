// The block pool of the parser's records: blocks freed on another thread
// return to the thread that parses, and a block taken over by a record of
// its size class holds the largest record of that class.
#include "spiPool.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
bool poolReuses()
{
    void* a = spiPoolAlloc(200);
    spiPoolFree(a, 200);
    void* b = spiPoolAlloc(200);
    spiPoolFree(b, 200);
    return a == b;   // a build without reuse (AddressSanitizer) never hands a block back
}
} // namespace

TEST(SpiPool, BlocksFreedOnAnotherThreadComeBackToTheAllocatingThread)
{
    if (!poolReuses())
        GTEST_SKIP() << "this build does not reuse blocks";
    constexpr std::size_t kSize = 700;
    constexpr int kCount = 320;
    std::vector<void*> blocks;
    for (int i = 0; i < kCount; ++i)
        blocks.push_back(spiPoolAlloc(kSize));
    const std::set<void*> made(blocks.begin(), blocks.end());
    std::thread([&blocks] {
        for (void* b : blocks)
            spiPoolFree(b, kSize);
    }).join();

    int reused = 0;
    std::vector<void*> again;
    for (int i = 0; i < kCount; ++i)
    {
        again.push_back(spiPoolAlloc(kSize));
        reused += made.count(again.back()) != 0 ? 1 : 0;
    }
    // All but the part of a batch the other thread kept at its end, and
    // what was left of a batch this thread had taken before.
    EXPECT_GE(reused, kCount - 64);
    for (void* b : again)
        spiPoolFree(b, kSize);
}

TEST(SpiPool, ABlockTakenOverHoldsTheLargestRecordOfItsClass)
{
    if (!poolReuses())
        GTEST_SKIP() << "this build does not reuse blocks";
    // Smallest and largest size of a class, on both sides of the class
    // steps.
    const std::pair<std::size_t, std::size_t> classes[] = {
        {65, 128}, {4033, 4096}, {4097, 5120}, {15361, 16384}, {31745, 32768},
    };
    for (const auto& [small, large] : classes)
    {
        void* a = spiPoolAlloc(small);
        spiPoolFree(a, small);
        void* b = spiPoolAlloc(large);
        EXPECT_EQ(a, b) << small << " and " << large << " share a class";
        EXPECT_GE(malloc_usable_size(b), large) << large;
        spiPoolFree(b, large);
    }
    // Beyond the largest class: the allocator's own blocks, returned to it.
    void* huge = spiPoolAlloc(40000);
    EXPECT_GE(malloc_usable_size(huge), 40000u);
    spiPoolFree(huge, 40000);
}
