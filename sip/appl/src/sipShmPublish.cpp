// The publish mark of pooled objects: see sipShmPublish.h.
#include "sipShmPublish.h"

#include "sipTrace.h"

#include <chrono>
#include <thread>

namespace
{
// How long a withdrawal waits for the pins of walkers before it takes them
// for dead: far above the longest walk of one object (a dump and a trace).
constexpr auto kPinWaitLimit = std::chrono::seconds(2);
} // namespace

void cSipShmPublishMark::publish() noexcept
{
    // The element was withdrawn before it was taken (or never published), so
    // no walker holds it: the pins are 0 here.
    word().store(kPublished, std::memory_order_release);
}

void cSipShmPublishMark::withdraw() noexcept
{
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.fetch_and(kPins, std::memory_order_acq_rel);
    if ((value & kPins) == 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kPinWaitLimit;
    for (unsigned spins = 0;; ++spins)
    {
        value = w.load(std::memory_order_acquire);
        if ((value & kPins) == 0)
            return;
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > deadline)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Pooled object still pinned by %u walkers after %d s: the pins are dropped",
                      static_cast<unsigned>(value & kPins), static_cast<int>(kPinWaitLimit.count()));
            w.store(0, std::memory_order_release);
            return;
        }
        std::this_thread::yield();
    }
}

void cSipShmPublishMark::restore(bool inUse) noexcept
{
    std::atomic_ref<uint32_t> w = word();
    if (inUse)
        w.fetch_or(kPublished, std::memory_order_acq_rel);
    else
        w.store(0, std::memory_order_release);
}

bool cSipShmPublishMark::pin() noexcept
{
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((value & kPublished) == 0 || (value & kPins) == kPins)
            return false;
        if (w.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
}

void cSipShmPublishMark::unpin() noexcept
{
    // Never below none: a withdrawal that dropped dead pins may have cleared
    // this one's too.
    std::atomic_ref<uint32_t> w = word();
    uint32_t value = w.load(std::memory_order_relaxed);
    while ((value & kPins) != 0 &&
           !w.compare_exchange_weak(value, value - 1, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

bool cSipShmPublishMark::published() const noexcept
{
    return (word().load(std::memory_order_acquire) & kPublished) != 0;
}

uint32_t cSipShmPublishMark::pins() const noexcept
{
    return word().load(std::memory_order_acquire) & kPins;
}
