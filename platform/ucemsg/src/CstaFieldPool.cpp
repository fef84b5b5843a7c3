// Per-thread free lists of the blocks of the marshalled CSTA messages.
#include <bit>
#include <new>

#include "CstaFieldPool.h"

#if defined(__SANITIZE_ADDRESS__)
#define CSTA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CSTA_POOL_ASAN 1
#endif
#endif

#ifdef CSTA_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define CSTA_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CSTA_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CSTA_POOL_POISON(p, n) ((void)(p), (void)(n))
#define CSTA_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace
{
constexpr int kClasses = 6;  // 16, 32, 64, 128, 256, 512 bytes

// The size class of a request of at most CSTA_POOL_LARGEST_BLOCK bytes.
int classOf(size_t size)
{
    return size <= 16 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 4;
}

constexpr size_t capacityOf(int c) { return size_t{16} << c; }

struct sFreeBlock
{
    sFreeBlock* m_next;
};

// The calling thread's lists. Trivially destructible, so a block freed by
// a thread-local destructor that runs after the reaper below still finds
// the structure (and, m_released being set, gives the block back).
struct sBlockCache
{
    sFreeBlock* m_heads[kClasses];
    uint32_t m_counts[kClasses];
    bool m_reaperArmed;
    bool m_released;
};
// Initial-exec: every program that uses the library links it, and the
// lists are reached on each block without a call to the TLS resolver.
[[gnu::tls_model("initial-exec")]] thread_local sBlockCache gCache{};

// Gives the thread's cached blocks back to the allocator when it ends.
struct sCacheReaper
{
    bool m_armed = false;
    ~sCacheReaper()
    {
        for (int c = 0; c < kClasses; ++c)
        {
            sFreeBlock* block = gCache.m_heads[c];
            while (block)
            {
                CSTA_POOL_UNPOISON(block, capacityOf(c));
                sFreeBlock* next = block->m_next;
                ::operator delete(block);
                block = next;
            }
            gCache.m_heads[c] = nullptr;
            gCache.m_counts[c] = 0;
        }
        gCache.m_released = true;
    }
};
[[gnu::tls_model("initial-exec")]] thread_local sCacheReaper gReaper;
}  // namespace

void* CstaPoolAllocate(size_t size)
{
    if (size > CSTA_POOL_LARGEST_BLOCK)
        return ::operator new(size);
    const int c = classOf(size);
    sBlockCache& cache = gCache;
    if (sFreeBlock* block = cache.m_heads[c])
    {
        CSTA_POOL_UNPOISON(block, capacityOf(c));
        cache.m_heads[c] = block->m_next;
        --cache.m_counts[c];
        return block;
    }
    return ::operator new(capacityOf(c));
}

void CstaPoolFree(void* block, size_t size) noexcept
{
    if (!block)
        return;
    if (size > CSTA_POOL_LARGEST_BLOCK)
    {
        ::operator delete(block);
        return;
    }
    const int c = classOf(size);
    sBlockCache& cache = gCache;
    if (cache.m_released || cache.m_counts[c] >= CSTA_POOL_MAX_CACHED)
    {
        ::operator delete(block);
        return;
    }
    if (!cache.m_reaperArmed)
    {
        // First use of the reaper in this thread: its destructor is
        // registered for the thread's end.
        cache.m_reaperArmed = true;
        gReaper.m_armed = true;
    }
    auto* free = static_cast<sFreeBlock*>(block);
    free->m_next = cache.m_heads[c];
    cache.m_heads[c] = free;
    ++cache.m_counts[c];
    CSTA_POOL_POISON(block, capacityOf(c));
}

uint32_t CstaPoolCachedBlocks(size_t size)
{
    return size > CSTA_POOL_LARGEST_BLOCK ? 0 : gCache.m_counts[classOf(size)];
}
