// Free lists of record blocks by size class (64-byte steps up to 4 KB, 1 KB
// steps up to 32 KB, for the parser's per-message state; larger blocks go
// straight to the allocator), in two tiers: each thread keeps a
// short list of its own, reached without a lock, and hands blocks over in
// batches to a process-wide depot, from which any thread takes a batch back
// when its own list is empty. A message is parsed on one thread and freed
// on another: the depot carries the freeing thread's blocks back to the
// parsing thread, so that a steady flow of messages allocates nothing.
// Both tiers are bounded, so a burst does not pin memory for long. Built
// without reuse under AddressSanitizer, so that it still sees every record's
// lifetime.
#include "spiPool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <string>

namespace
{
constexpr bool kPoolUsed = kSpiRecordsReused;

constexpr std::size_t kStep = 64;
constexpr std::size_t kSmallClasses = 4096 / kStep;   // classes 1..64
constexpr std::size_t kLargeStep = 1024;
constexpr std::size_t kClasses = kSmallClasses + (32768 - 4096) / kLargeStep;
constexpr std::size_t kDepotBatches = 64; // per class, at most

// Blocks moved to or from the depot at once: fewer of the large blocks,
// which are one or two per message.
constexpr uint16_t batchOf(std::size_t c)
{
    return c <= kSmallClasses ? 32 : 4;
}

// The size of every block of class c.
constexpr std::size_t classSize(std::size_t c)
{
    if (c <= kSmallClasses)
        return c * kStep;
    return kSmallClasses * kStep + (c - kSmallClasses) * kLargeStep;
}

// Batches the depot keeps of a class: at most kDepotBatches and about
// 512 KB of blocks, so that a burst's peak is not kept for good.
constexpr std::size_t depotBatchesOf(std::size_t c)
{
    if (c == 0)
        return 0;   // no records of no size: class 0 is never used
    const std::size_t fit = (512 * 1024) / (batchOf(c) * classSize(c));
    return fit < 1 ? 1 : (fit > kDepotBatches ? kDepotBatches : fit);
}

struct sFree
{
    sFree* next;
};

void deleteChain(sFree* h) noexcept
{
    while (h != nullptr)
    {
        sFree* next = h->next;
        ::operator delete(h);
        h = next;
    }
}

// Batches of blocks (batchOf(c) each), per class, under one lock per class.
struct sDepotClass
{
    std::mutex lock;
    sFree* batches[kDepotBatches] = {};
    std::size_t count = 0;
};

struct sDepot
{
    sDepotClass classes[kClasses + 1];
};

// Made once and never destroyed: threads may free records while the
// process's static objects are being destroyed.
sDepot& depot()
{
    static sDepot* d = new sDepot;
    return *d;
}

// A full batch in; false when the depot of the class is full.
bool depotPut(std::size_t c, sFree* batch) noexcept
{
    sDepotClass& dc = depot().classes[c];
    std::lock_guard<std::mutex> guard(dc.lock);
    if (dc.count == depotBatchesOf(c))
        return false;
    dc.batches[dc.count++] = batch;
    return true;
}

sFree* depotTake(std::size_t c) noexcept
{
    sDepotClass& dc = depot().classes[c];
    std::lock_guard<std::mutex> guard(dc.lock);
    if (dc.count == 0)
        return nullptr;
    return dc.batches[--dc.count];
}

struct sPool
{
    sFree* head[kClasses + 1] = {};
    uint16_t count[kClasses + 1] = {};
    bool ended = false;
    ~sPool()
    {
        ended = true;
        for (std::size_t c = 0; c <= kClasses; ++c)
        {
            // Whole batches go back to the depot for the threads that remain.
            const uint16_t size = batchOf(c);
            while (count[c] >= size)
            {
                sFree* batch = head[c];
                sFree* last = batch;
                for (uint16_t i = 1; i < size; ++i)
                    last = last->next;
                head[c] = last->next;
                last->next = nullptr;
                count[c] = static_cast<uint16_t>(count[c] - size);
                if (!depotPut(c, batch))
                    deleteChain(batch);
            }
            deleteChain(head[c]);
            head[c] = nullptr;
            count[c] = 0;
        }
    }
};
// Read on every record made or freed: in the static TLS block, reached
// without a call (the library is linked, not opened at run time).
[[gnu::tls_model("initial-exec")]] thread_local sPool g_pool;

inline std::size_t sizeClass(std::size_t size)
{
    if (size <= kStep)
        return 1;   // also a record of no size: a free block holds its link
    if (size <= kSmallClasses * kStep)
        return (size + kStep - 1) / kStep;
    return kSmallClasses + (size - kSmallClasses * kStep + kLargeStep - 1) / kLargeStep;
}


// A block of class c from the thread's list or the depot; nullptr when
// both are empty.
void* takeBlock(std::size_t c) noexcept
{
    sPool& pool = g_pool;
    if (pool.ended)
        return nullptr;
    if (pool.head[c] == nullptr)
    {
        sFree* batch = depotTake(c);
        if (batch == nullptr)
            return nullptr;
        pool.head[c] = batch;
        pool.count[c] = batchOf(c);
    }
    sFree* block = pool.head[c];
    pool.head[c] = block->next;
    --pool.count[c];
    return block;
}

void giveBlock(void* p, std::size_t c) noexcept
{
    sPool& pool = g_pool;
    if (pool.ended)
    {
        ::operator delete(p);
        return;
    }
    auto* block = static_cast<sFree*>(p);
    const uint16_t size = batchOf(c);
    if (pool.count[c] == 2 * size)
    {
        // The oldest batch (the tail of the list) moves to the depot.
        sFree* last = pool.head[c];
        for (uint16_t i = 1; i < size; ++i)
            last = last->next;
        sFree* batch = last->next;
        last->next = nullptr;
        pool.count[c] = size;
        if (!depotPut(c, batch))
            deleteChain(batch);
    }
    block->next = pool.head[c];
    pool.head[c] = block;
    ++pool.count[c];
}

// A block from the replaceable operator new, nullptr when memory is out:
// the same operator new as the throwing paths, so that every block pairs
// with the operator delete that frees it (a program may replace the one
// without the nothrow form).
void* newOrNull(std::size_t size) noexcept
{
    try
    {
        return ::operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// Blocks handed out by spiBlockAlloc start with their size, so that they
// can be returned without it.
constexpr std::size_t kHead = alignof(std::max_align_t);
} // namespace

void* spiPoolAlloc(std::size_t size)
{
    const std::size_t c = sizeClass(size);
    if (!kPoolUsed || c > kClasses)
        return ::operator new(size);
    if (void* block = takeBlock(c))
        return block;
    // A fresh block has the full size of its class, so that any record of
    // the class can take it over later.
    return ::operator new(classSize(c));
}

void* spiPoolTryAlloc(std::size_t size) noexcept
{
    const std::size_t c = sizeClass(size);
    if (!kPoolUsed || c > kClasses)
        return newOrNull(size);
    if (void* block = takeBlock(c))
        return block;
    return newOrNull(classSize(c));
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
    giveBlock(p, c);
}

void* spiBlockAlloc(std::size_t size) noexcept
{
    const std::size_t whole = (size == 0 ? 1 : size) + kHead;
    const std::size_t c = sizeClass(whole);
    void* block = nullptr;
    if (kPoolUsed && c <= kClasses)
    {
        block = takeBlock(c);
        if (block == nullptr)
            block = newOrNull(classSize(c));
    }
    else
    {
        block = newOrNull(whole);
    }
    if (block == nullptr)
        return nullptr;
    *static_cast<std::size_t*>(block) = whole;
    return static_cast<char*>(block) + kHead;
}

void spiBlockFree(void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHead;
    spiPoolFree(block, *static_cast<std::size_t*>(block));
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
