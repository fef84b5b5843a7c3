// Memory of negotiator objects made with new: a freed object's memory serves
// the next one, also across threads, and each object is usable as a new one.
#include "cSdpNegotiator.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

// The test code itself is not instrumented: whether the library under test
// is, is told by the sanitizer's runtime being linked in.
extern "C" int __asan_address_is_poisoned(const volatile void* addr) __attribute__((weak));

namespace
{
bool underSanitizer()
{
    return &__asan_address_is_poisoned != nullptr;
}

// Takes objects until one at `wanted` comes back or the store cannot hold
// it any more (this thread's kept ones and the shared ones, with margin),
// and frees them all.
bool comesBack(const void* wanted)
{
    std::vector<cSdpNegotiator*> taken;
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i)
    {
        taken.push_back(new cSdpNegotiator);
        found = taken.back() == wanted;
    }
    for (cSdpNegotiator* n : taken)
        delete n;
    return found;
}
} // namespace

TEST(sdpNegotiatorStoreTest, FreedObjectServesTheNextOnAnyThread)
{
    if (underSanitizer())
        GTEST_SKIP() << "objects' memory is not kept under the sanitizer";
    // Freed on this thread.
    auto* local = new cSdpNegotiator;
    delete local;
    EXPECT_TRUE(comesBack(local));
    // Freed on a thread that ends at once: what it kept reaches the others.
    auto* sent = new (std::nothrow) cSdpNegotiator;
    ASSERT_NE(sent, nullptr);
    std::thread([sent] { delete sent; }).join();
    EXPECT_TRUE(comesBack(sent));
    // Freed on a thread that goes on: beyond its own few, the rest are shared.
    std::vector<cSdpNegotiator*> many(16);
    for (auto*& n : many)
        n = new cSdpNegotiator;
    std::thread([&many] {
        for (cSdpNegotiator* n : many)
            delete n;
        // This thread's kept ones stay with it until it ends.
        std::vector<cSdpNegotiator*> own(4);
        for (auto*& n : own)
            n = new cSdpNegotiator;
        EXPECT_TRUE(std::all_of(own.begin(), own.end(), [&many](const cSdpNegotiator* n) {
            return std::find(many.begin(), many.end(), n) != many.end();
        }));
        for (cSdpNegotiator* n : own)
            delete n;
    }).join();
    EXPECT_TRUE(comesBack(many.back()));
}

// An object on kept memory starts, once cleared, as a new one, whatever the
// previous object held.
TEST(sdpNegotiatorStoreTest, ReusedObjectParsesAsNew)
{
    auto* first = new cSdpNegotiator;
    first->clear();
    ASSERT_EQ(first->sdpParse(sdpsamples::kAudioVideo, 0), 0);
    delete first;
    auto* second = new cSdpNegotiator();
    second->clear();
    EXPECT_FALSE(second->isSdpPresent());
    ASSERT_EQ(second->sdpParse(sdpsamples::kAudioOnly, 0), 0);
    cSdpNegotiator reference;
    reference.clear();
    ASSERT_EQ(reference.sdpParse(sdpsamples::kAudioOnly, 0), 0);
    EXPECT_EQ(second->getMediaType(), reference.getMediaType());
    EXPECT_EQ(second->getMediaPort(), reference.getMediaPort());
    EXPECT_EQ(second->getRawSdpSize(), reference.getRawSdpSize());
    delete second;
    // Placement forms build in the caller's memory.
    alignas(cSdpNegotiator) unsigned char area[sizeof(cSdpNegotiator)];
    auto* placed = new (area) cSdpNegotiator();
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(area));
    placed->clear();
    EXPECT_FALSE(placed->isSdpPresent());
}
