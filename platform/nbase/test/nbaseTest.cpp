// Covers the kit's buffers (growth keeps contents) and address conversions.
#include "nbase.h"

#include <gtest/gtest.h>

#include <cstring>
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
