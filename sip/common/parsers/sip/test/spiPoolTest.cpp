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

TEST(SpiPool, AThreadsBlocksGoToTheOthersWhenItEnds)
{
    if (!poolReuses())
        GTEST_SKIP() << "this build does not reuse blocks";
    // A size no other record of these tests has, and two magazines of it:
    // the freeing thread keeps them all until it ends.
    constexpr std::size_t kSize = 3000;
    constexpr int kCount = 64;
    std::vector<void*> blocks;
    std::thread([&blocks] {
        for (int i = 0; i < kCount; ++i)
            blocks.push_back(spiPoolAlloc(kSize));
    }).join();
    const std::set<void*> made(blocks.begin(), blocks.end());
    std::thread([&blocks] {
        for (void* b : blocks)
            spiPoolFree(b, kSize);
    }).join();
    std::vector<void*> again;
    std::thread([&again] {
        for (int i = 0; i < kCount; ++i)
            again.push_back(spiPoolAlloc(kSize));
    }).join();
    int reused = 0;
    for (void* b : again)
        reused += made.count(b) != 0 ? 1 : 0;
    EXPECT_EQ(reused, kCount);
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
        {65, 128}, {4033, 4096}, {4097, 4224}, {5377, 5504}, {8065, 8192}, {8193, 9216}, {15361, 16384},
        {31745, 32768},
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

// A record's block is at most one class step larger than the record (64
// bytes up to 4 KB, 128 up to 8 KB, 1 KB above), beside the allocator's own
// rounding: a record that lives as long as a call, such as its SDP record of
// some 5.4 kB, is not rounded up by most of a kilobyte for the whole call.
TEST(SpiPool, ARecordsBlockIsAtMostOneClassStepLarger)
{
    if (!poolReuses())
        GTEST_SKIP() << "this build does not reuse blocks";
    const std::pair<std::size_t, std::size_t> sizeAndStep[] = {
        {100, 64}, {4000, 64}, {4100, 128}, {5400, 128}, {8000, 128}, {8300, 1024}, {20000, 1024},
    };
    constexpr std::size_t kAllocatorRounding = 32;
    for (const auto& [size, step] : sizeAndStep)
    {
        void* b = spiPoolAlloc(size);
        EXPECT_GE(malloc_usable_size(b), size) << size;
        EXPECT_LT(malloc_usable_size(b), size + step + kAllocatorRounding) << size;
        spiPoolFree(b, size);
    }
}

// Blocks go to and fro between threads in runs that end on both sides of a
// thread's share (a few blocks, one and two batches, and beyond what the
// depot keeps): a block is never handed out twice while it is in use, and
// each one holds its record.
TEST(SpiPool, NoBlockIsHandedOutTwiceWhileInUse)
{
    struct sCase
    {
        std::size_t size;   // a small class (batches of 32) and a large one (of 4)
        int count;
    };
    const sCase cases[] = {
        {100, 1}, {100, 31}, {100, 32}, {100, 33}, {100, 64}, {100, 65}, {100, 97}, {100, 2000},
        {9000, 1}, {9000, 3}, {9000, 4}, {9000, 5}, {9000, 8}, {9000, 9}, {9000, 300},
    };
    for (const sCase& k : cases)
    {
        for (int round = 0; round < 3; ++round)
        {
            std::vector<void*> live;
            for (int i = 0; i < k.count; ++i)
            {
                live.push_back(spiPoolAlloc(k.size));
                static_cast<unsigned char*>(live.back())[0] = static_cast<unsigned char>(i);
                static_cast<unsigned char*>(live.back())[k.size - 1] = static_cast<unsigned char>(i);
            }
            const std::set<void*> distinct(live.begin(), live.end());
            ASSERT_EQ(distinct.size(), live.size()) << k.size << " x " << k.count << ", round " << round;
            for (int i = 0; i < k.count; ++i)
            {
                const auto* b = static_cast<const unsigned char*>(live[static_cast<std::size_t>(i)]);
                ASSERT_EQ(b[0], static_cast<unsigned char>(i));
                ASSERT_EQ(b[k.size - 1], static_cast<unsigned char>(i));
            }
            // Half freed here, half on a thread of their own; and on the
            // next round the blocks come back through the depot.
            const std::size_t half = live.size() / 2;
            for (std::size_t i = 0; i < half; ++i)
                spiPoolFree(live[i], k.size);
            std::thread([&live, half, &k] {
                for (std::size_t i = half; i < live.size(); ++i)
                    spiPoolFree(live[i], k.size);
            }).join();
        }
    }
}
