// Covers the kit's buffers (growth keeps contents, kept buffers come back
// cleared) and address conversions.
#include "nbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

TEST(NbaseAddress, Ipv4ConsumesOnlyTheAddress)
{
    uint8_t a[4];
    EXPECT_EQ(nbb_ipv4_from_text("10.1.2.3:5060", 13, a), 8u);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[3], 3);
    EXPECT_EQ(nbb_ipv4_from_text("256.1.1.1", 9, a), 0u);
    EXPECT_EQ(nbb_ipv4_from_text("1.2.3", 5, a), 0u);
    EXPECT_EQ(nbb_ipv4_from_text("1.2.3.4", 3, a), 0u); // never reads past len
}

TEST(NbaseAddress, Ipv6ConsumesTheLongestAddress)
{
    uint8_t a[16];
    EXPECT_EQ(nbb_ipv6_from_text("::1]:5061", 9, a), 3u);
    EXPECT_EQ(a[15], 1);
    EXPECT_EQ(nbb_ipv6_from_text("2001:db8::7", 11, a), 11u);
    EXPECT_EQ(nbb_ipv6_from_text("host", 4, a), 0u);
}

TEST(NbaseBuffer, GrowKeepsControlAndData)
{
    std::vector<uint8_t> block(NBB_THREAD_GLOBAL_DATA_SIZE);
    nbb_init_thread_global_data(block.data());
    nbb_buffer* b = nbb_get_buffer(300, 10, NBB_BUF_FLAGS_DEFAULT, block.data());
    ASSERT_NE(b, nullptr);
    std::memcpy(b->data, "0123456789", 10);
    reinterpret_cast<uint8_t*>(b)[299] = 0x5a;
    ASSERT_TRUE(nbb_grow_buffer(&b, 5000, 20, block.data()));
    EXPECT_EQ(b->ctrl_size, 5000u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b)[299], 0x5a);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b)[4999], 0);
    EXPECT_EQ(std::memcmp(b->data, "0123456789", 10), 0);
    nbb_free_buffer(b, block.data());
    EXPECT_EQ(reinterpret_cast<nbb_thread_global_data*>(block.data())->buffers, 0);
}

// With either flag the header starts cleared (links, type, text window) and
// records the sizes; the default flags also clear the rest of the control
// area.
TEST(NbaseBuffer, HeaderStartsClearedWithEitherFlag)
{
    std::vector<uint8_t> block(NBB_THREAD_GLOBAL_DATA_SIZE);
    nbb_init_thread_global_data(block.data());
    for (const uint32_t flags : {NBB_BUF_FLAGS_DEFAULT, NBB_BUF_FLAGS_DEFAULT | NBB_BUF_FLAGS_UNCLEARED})
    {
        nbb_buffer* b = nbb_get_buffer(4096, 64, flags, block.data());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->next, nullptr);
        EXPECT_EQ(b->prev, nullptr);
        EXPECT_EQ(b->owner, nullptr);
        EXPECT_EQ(b->type, 0u);
        EXPECT_EQ(b->data_start, 0u);
        EXPECT_EQ(b->data_len, 0u);
        EXPECT_EQ(b->last_seg, 0);
        EXPECT_EQ(b->format, 1);
        EXPECT_EQ(b->ctrl_size, 4096u);
        EXPECT_EQ(b->data_size, 64u);
        if ((flags & NBB_BUF_FLAGS_UNCLEARED) == 0)
        {
            const auto* ctrl = reinterpret_cast<const uint8_t*>(b);
            EXPECT_TRUE(std::all_of(ctrl + NBB_BUFFER_HEADER_SIZE, ctrl + 4096, [](uint8_t v) { return v == 0; }));
        }
        nbb_free_buffer(b, block.data());
    }
    EXPECT_EQ(reinterpret_cast<nbb_thread_global_data*>(block.data())->buffers, 0);
}

// A buffer given back on another thread serves the next request of the
// thread that took it, cleared as a new one, and one too small for a
// request is not handed out for it.
TEST(NbaseBuffer, BufferFreedOnAnotherThreadIsTakenBackCleared)
{
    std::vector<uint8_t> block(NBB_THREAD_GLOBAL_DATA_SIZE);
    nbb_init_thread_global_data(block.data());
    // This thread's own spare is filled first, so that the buffers freed
    // below on the other thread reach the shared ones.
    nbb_buffer* own = nbb_get_buffer(512, 512, NBB_BUF_FLAGS_DEFAULT, block.data());
    ASSERT_NE(own, nullptr);
    nbb_buffer* sent = nbb_get_buffer(2048, 1500, NBB_BUF_FLAGS_DEFAULT, block.data());
    ASSERT_NE(sent, nullptr);
    sent->data_len = 77;
    reinterpret_cast<uint8_t*>(sent)[1000] = 0x5a;
    void* ctx = block.data();
    std::thread([sent, own, ctx] {
        nbb_free_buffer(own, ctx);   // the other thread's own spare
        nbb_free_buffer(sent, ctx);  // shared
    }).join();

    // Larger than any kept buffer: a fresh one.
    nbb_buffer* big = nbb_get_buffer(3000, 3000, NBB_BUF_FLAGS_DEFAULT, block.data());
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, sent);
    nbb_buffer* again = nbb_get_buffer(2048, 1200, NBB_BUF_FLAGS_DEFAULT, block.data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, sent);
    EXPECT_EQ(again->data_len, 0u);
    EXPECT_EQ(again->ctrl_size, 2048u);
    EXPECT_EQ(again->data_size, 1200u);
    EXPECT_GE(again->data_capacity, 1500u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(again)[1000], 0);
    nbb_free_buffer(again, block.data());
    nbb_free_buffer(big, block.data());
    EXPECT_EQ(reinterpret_cast<nbb_thread_global_data*>(block.data())->buffers, 0);
}
