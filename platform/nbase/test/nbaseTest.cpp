// Covers the kit's buffers (growth keeps contents, kept buffers come back
// cleared) and address conversions.
#include "nbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

// The test code itself is not instrumented: whether the kit under test is
// is told by the sanitizer's runtime being linked in.
extern "C" int __asan_address_is_poisoned(const volatile void* addr) __attribute__((weak));
namespace
{
bool underSanitizer()
{
    return &__asan_address_is_poisoned != nullptr;
}
} // namespace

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

// What a host that begins with an address consumes: a part is one to three
// digits (leading zeros taken), the fourth part ends after its third digit,
// and the length given bounds every part.
TEST(NbaseAddress, Ipv4PartsAndBounds)
{
    struct sCase
    {
        const char* text;
        std::size_t len;
        std::size_t consumed;
        uint8_t bytes[4];
    };
    const sCase cases[] = {
        {"255.255.255.255", 15, 15, {255, 255, 255, 255}},
        {"0.0.0.0;lr", 10, 7, {0, 0, 0, 0}},
        {"01.002.3.4", 10, 10, {1, 2, 3, 4}},
        {"1.2.3.2551", 10, 9, {1, 2, 3, 255}},
        {"1.2.3.4567", 10, 0, {}},
        {"1.2.3.45", 7, 7, {1, 2, 3, 4}},
        {"1.2.3.4>", 8, 7, {1, 2, 3, 4}},
        {"1.2.3.256", 9, 0, {}},
        {"1234.1.1.1", 10, 0, {}},
        {"1..2.3", 6, 0, {}},
        {"1.2.3.", 6, 0, {}},
        {"1.2.3.4", 6, 0, {}},
        {"a.b.c.d", 7, 0, {}},
        {"", 0, 0, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        uint8_t a[4] = {};
        EXPECT_EQ(nbb_ipv4_from_text(c.text, c.len, a), c.consumed);
        for (int i = 0; c.consumed != 0 && i < 4; ++i)
            EXPECT_EQ(a[i], c.bytes[i]) << "part " << i;
    }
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

// A buffer given back on another thread serves a later request of the
// thread that took it, cleared as a new one, and no kept buffer too small
// for a request is handed out for it. Other tests (and repeats) leave kept
// buffers behind: this thread's own spare may come first.
TEST(NbaseBuffer, BufferFreedOnAnotherThreadIsTakenBackCleared)
{
    if (underSanitizer())
        GTEST_SKIP() << "freed buffers are not kept under the sanitizer";
    std::vector<uint8_t> block(NBB_THREAD_GLOBAL_DATA_SIZE);
    void* ctx = block.data();
    nbb_init_thread_global_data(ctx);
    // The other thread's own spare is filled first, so that the buffer it
    // frees next reaches the shared ones.
    nbb_buffer* own = nbb_get_buffer(512, 512, NBB_BUF_FLAGS_DEFAULT, ctx);
    ASSERT_NE(own, nullptr);
    nbb_buffer* sent = nbb_get_buffer(2048, 1500, NBB_BUF_FLAGS_DEFAULT, ctx);
    ASSERT_NE(sent, nullptr);
    sent->data_len = 77;
    reinterpret_cast<uint8_t*>(sent)[1000] = 0x5a;
    std::thread([sent, own, ctx] {
        nbb_free_buffer(own, ctx);
        nbb_free_buffer(sent, ctx);
    }).join();

    nbb_buffer* taken[2] = {};
    nbb_buffer* again = nullptr;
    for (nbb_buffer*& t : taken)
    {
        t = nbb_get_buffer(2048, 1200, NBB_BUF_FLAGS_DEFAULT, ctx);
        ASSERT_NE(t, nullptr);
        if (t == sent)
        {
            again = t;
            break;
        }
    }
    ASSERT_EQ(again, sent);
    EXPECT_EQ(again->data_len, 0u);
    EXPECT_EQ(again->ctrl_size, 2048u);
    EXPECT_EQ(again->data_size, 1200u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(again)[1000], 0);

    const std::pair<std::size_t, std::size_t> sizes[] = {{3000, 3000}, {NBB_BUFFER_HEADER_SIZE, 1}, {2048, 20000}};
    for (const auto& [ctrl, data] : sizes)
    {
        nbb_buffer* b = nbb_get_buffer(ctrl, data, NBB_BUF_FLAGS_DEFAULT, ctx);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(b->ctrl_capacity, ctrl);
        EXPECT_GE(b->data_capacity, data);
        nbb_free_buffer(b, ctx);
    }
    for (nbb_buffer* t : taken)
        nbb_free_buffer(t, ctx);
    EXPECT_EQ(reinterpret_cast<nbb_thread_global_data*>(ctx)->buffers, 0);
}

// Under the sanitizer no buffer is kept: both areas of a freed buffer are
// freed at once (on this thread and on another), so a read through a view
// into a freed message is reported instead of seeing a later message.
TEST(NbaseBuffer, FreedBufferIsReleasedUnderTheSanitizer)
{
    if (!underSanitizer())
        GTEST_SKIP() << "freed buffers are kept outside the sanitizer";
    std::vector<uint8_t> block(NBB_THREAD_GLOBAL_DATA_SIZE);
    void* ctx = block.data();
    nbb_init_thread_global_data(ctx);
    for (const bool otherThread : {false, true})
    {
        nbb_buffer* b = nbb_get_buffer(2048, 1500, NBB_BUF_FLAGS_DEFAULT, ctx);
        ASSERT_NE(b, nullptr);
        const uint8_t* data = b->data;
        const auto* ctrl = reinterpret_cast<const uint8_t*>(b);
        ASSERT_FALSE(__asan_address_is_poisoned(data));
        if (otherThread)
            std::thread([b, ctx] { nbb_free_buffer(b, ctx); }).join();
        else
            nbb_free_buffer(b, ctx);
        EXPECT_TRUE(__asan_address_is_poisoned(data)) << "other thread: " << otherThread;
        EXPECT_TRUE(__asan_address_is_poisoned(ctrl + NBB_BUFFER_HEADER_SIZE)) << "other thread: " << otherThread;
    }
    EXPECT_EQ(reinterpret_cast<nbb_thread_global_data*>(ctx)->buffers, 0);
}
