// Per-thread free lists of record blocks by size class (64-byte steps up to
// 4 KB; larger blocks go straight to the allocator). Each list keeps a few
// blocks only, so a burst of records does not pin memory for long. Built
// without reuse under AddressSanitizer, so that it still sees every record's
// lifetime.
#include "spiPool.h"

#include <cstdint>
#include <new>
#include <string>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolUsed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolUsed = false;
#else
constexpr bool kPoolUsed = true;
#endif
#else
constexpr bool kPoolUsed = true;
#endif

constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 4096 / kStep;
constexpr uint16_t kKeep = 16;

struct sFree
{
    sFree* next;
};

struct sPool
{
    sFree* head[kClasses + 1] = {};
    uint16_t count[kClasses + 1] = {};
    bool ended = false;
    ~sPool()
    {
        ended = true;
        for (sFree*& h : head)
        {
            while (h != nullptr)
            {
                sFree* next = h->next;
                ::operator delete(h);
                h = next;
            }
        }
    }
};
// Read on every record made or freed: in the static TLS block, reached
// without a call (the library is linked, not opened at run time).
[[gnu::tls_model("initial-exec")]] thread_local sPool g_pool;

inline std::size_t sizeClass(std::size_t size)
{
    return (size + kStep - 1) / kStep;
}
} // namespace

void* spiPoolAlloc(std::size_t size)
{
    const std::size_t c = sizeClass(size);
    if (!kPoolUsed || c > kClasses)
        return ::operator new(size);
    sPool& pool = g_pool;
    if (sFree* block = pool.head[c]; block != nullptr && !pool.ended)
    {
        pool.head[c] = block->next;
        --pool.count[c];
        return block;
    }
    // A fresh block has the full size of its class, so that any record of
    // the class can take it over later.
    return ::operator new(c * kStep);
}

void spiPoolFree(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    const std::size_t c = sizeClass(size);
    if (!kPoolUsed || c > kClasses)
    {
        ::operator delete(p);
        return;
    }
    sPool& pool = g_pool;
    if (pool.ended || pool.count[c] >= kKeep)
    {
        ::operator delete(p);
        return;
    }
    auto* block = static_cast<sFree*>(p);
    block->next = pool.head[c];
    pool.head[c] = block;
    ++pool.count[c];
}

namespace
{
// One block of option texts kept per thread: nearly every message has an
// option list (Supported), and a kept block needs no allocation and no
// construction of its texts.
struct sTextsCache
{
    std::string* spare = nullptr;
    std::size_t count = 0;
    bool ended = false;   // the thread's cache is gone: lists made or ended later are not kept
    ~sTextsCache()
    {
        ended = true;
        delete[] spare;
        spare = nullptr;
    }
};
[[gnu::tls_model("initial-exec")]] thread_local sTextsCache g_texts;
} // namespace

std::string* spiTextsTake(std::size_t count)
{
    sTextsCache& cache = g_texts;
    if (cache.spare != nullptr && cache.count == count)
    {
        std::string* texts = cache.spare;
        cache.spare = nullptr;
        return texts;
    }
    return new std::string[count];
}

void spiTextsGive(std::string* texts, std::size_t count) noexcept
{
    if (texts == nullptr)
        return;
    sTextsCache& cache = g_texts;
    if (!kPoolUsed || cache.ended || cache.spare != nullptr)
    {
        delete[] texts;
        return;
    }
    // Emptied for the next list; a text that grew keeps its buffer.
    for (std::size_t i = 0; i < count; ++i)
        texts[i].clear();
    cache.spare = texts;
    cache.count = count;
}
