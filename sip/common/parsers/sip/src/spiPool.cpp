// Free blocks of records by size class (64-byte steps up to 4 KB, 128-byte
// steps up to 8 KB, where a call's records of a few kB lie and a coarser
// step would round each of them up by hundreds of bytes for the call's whole
// life, 1 KB steps up to 32 KB for the parser's per-message state; larger
// blocks go straight to the allocator), in two tiers: each thread keeps up to two
// magazines of each class (arrays of block addresses), reached without a
// lock, and hands full magazines over to a process-wide depot, from which
// any thread takes a full one back when its own are empty. A message is
// parsed on one thread and freed on another: the depot carries the freeing
// thread's blocks back to the parsing thread, so that a steady flow of
// messages allocates nothing. A magazine holds the addresses, not links
// through the blocks: taking or giving a block reads and writes nothing of
// the block itself, which was last touched on another thread's core and is
// seldom in this one's cache. Both tiers are bounded, so a burst does not pin
// memory for long. Built without reuse under AddressSanitizer, so that it
// still sees every record's lifetime.
#include "spiPool.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>

namespace
{
constexpr bool kPoolUsed = kSpiRecordsReused;

constexpr std::size_t kStep = 64;
constexpr std::size_t kSmallClasses = 4096 / kStep;   // classes 1..64
constexpr std::size_t kMiddleStep = 128;
constexpr std::size_t kMiddleEnd = 8192;
constexpr std::size_t kMiddleClasses = kSmallClasses + (kMiddleEnd - 4096) / kMiddleStep;   // 65..96
constexpr std::size_t kLargeStep = 1024;
constexpr std::size_t kClasses = kMiddleClasses + (32768 - kMiddleEnd) / kLargeStep;       // 97..120
constexpr std::size_t kDepotBatches = 64; // full magazines per class, at most
constexpr std::size_t kEmptyKept = 64;    // empty magazines per class, at most
constexpr uint16_t kMagSlots = 32;

// Blocks of a full magazine: fewer of the large blocks, which are one or two
// per message.
constexpr uint16_t batchOf(std::size_t c)
{
    return c <= kSmallClasses ? kMagSlots : 4;
}

// The size of every block of class c.
constexpr std::size_t classSize(std::size_t c)
{
    if (c <= kSmallClasses)
        return c * kStep;
    if (c <= kMiddleClasses)
        return kSmallClasses * kStep + (c - kSmallClasses) * kMiddleStep;
    return kMiddleEnd + (c - kMiddleClasses) * kLargeStep;
}

// Full magazines the depot keeps of a class: at most kDepotBatches and
// about 512 KB of blocks, so that a burst's peak is not kept for good.
constexpr std::size_t depotBatchesOf(std::size_t c)
{
    if (c == 0)
        return 0;   // no records of no size: class 0 is never used
    const std::size_t fit = (512 * 1024) / (batchOf(c) * classSize(c));
    return fit < 1 ? 1 : (fit > kDepotBatches ? kDepotBatches : fit);
}

// Up to batchOf(c) free blocks of one class c, by address.
struct sMag
{
    sMag* next = nullptr;   // in the depot's list of empty magazines
    uint16_t count = 0;
    void* slots[kMagSlots] = {};
};

sMag* newMag() noexcept
{
    return new (std::nothrow) sMag;
}

// Returns the magazine's blocks to the allocator; the magazine is empty.
void freeBlocks(sMag* m) noexcept
{
    for (uint16_t i = 0; i < m->count; ++i)
        ::operator delete(m->slots[i]);
    m->count = 0;
}

// Full magazines, and spare empty ones, per class, under one lock per class.
struct sDepotClass
{
    std::mutex lock;
    sMag* full[kDepotBatches] = {};
    std::size_t count = 0;
    sMag* empty = nullptr;
    std::size_t emptyCount = 0;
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

// Keeps an empty magazine of class c (the lock held); false when enough are
// kept.
bool keepEmpty(sDepotClass& dc, sMag* m) noexcept
{
    if (dc.emptyCount == kEmptyKept)
        return false;
    m->next = dc.empty;
    dc.empty = m;
    ++dc.emptyCount;
    return true;
}

// A full magazine of class c out of the depot, for the thread's empty
// magazine m (null when it has none), which the depot keeps; nullptr, and m
// stays the thread's, when the depot has no full one.
sMag* depotTakeFull(std::size_t c, sMag* m) noexcept
{
    sDepotClass& dc = depot().classes[c];
    sMag* full = nullptr;
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(dc.lock);
        if (dc.count == 0)
            return nullptr;
        full = dc.full[--dc.count];
        kept = m != nullptr && keepEmpty(dc, m);
    }
    if (m != nullptr && !kept)
        delete m;
    return full;
}

// The thread's full magazine m of class c into the depot, for an empty one
// (nullptr when memory is out); when the depot has enough of the class, m's
// blocks go back to the allocator and m itself comes back empty.
sMag* depotGiveFull(std::size_t c, sMag* m) noexcept
{
    sDepotClass& dc = depot().classes[c];
    sMag* empty = nullptr;
    {
        std::lock_guard<std::mutex> guard(dc.lock);
        if (dc.count == depotBatchesOf(c))
        {
            empty = m;
        }
        else
        {
            dc.full[dc.count++] = m;
            if (dc.empty != nullptr)
            {
                empty = dc.empty;
                dc.empty = empty->next;
                --dc.emptyCount;
            }
        }
    }
    if (empty == m)
    {
        freeBlocks(m);
        return m;
    }
    return empty != nullptr ? empty : newMag();
}

// A thread's full magazine m of class c, at the thread's end, into the
// depot; false when the depot has enough of the class.
bool depotKeepFull(std::size_t c, sMag* m) noexcept
{
    sDepotClass& dc = depot().classes[c];
    std::lock_guard<std::mutex> guard(dc.lock);
    if (dc.count == depotBatchesOf(c))
        return false;
    dc.full[dc.count++] = m;
    return true;
}

// A thread's magazines: loaded[c] serves first; spare[c], full or empty,
// is swapped in when loaded[c] runs out of blocks (taking) or of room
// (giving), so that a thread going to and fro around a magazine's edge does
// not go to the depot each time. Trivially destructible, so that reading it
// needs neither a guard nor a call (see sPoolEnd for the thread's end).
struct sPool
{
    sMag* loaded[kClasses + 1];
    sMag* spare[kClasses + 1];
    bool ended;        // the thread is ending: blocks go to the allocator
    bool endArranged;  // sPoolEnd is made for the thread
};
// Read on every record made or freed: in the static TLS block, reached
// without a call (the library is linked, not opened at run time).
[[gnu::tls_model("initial-exec")]] thread_local sPool g_pool{};

// Empties the thread's magazines at its end: full ones go back to the depot
// for the threads that remain, the blocks of the others to the allocator.
// Made on the thread's first slow path, which comes before its first
// magazine; only the slow paths reach it (a thread-local with a destructor
// is reached through a guard and a call).
struct sPoolEnd
{
    ~sPoolEnd()
    {
        sPool& pool = g_pool;
        pool.ended = true;
        for (std::size_t c = 0; c <= kClasses; ++c)
        {
            for (sMag** slot : {&pool.loaded[c], &pool.spare[c]})
            {
                sMag* m = *slot;
                *slot = nullptr;
                if (m == nullptr)
                    continue;
                if (m->count == batchOf(c) && depotKeepFull(c, m))
                    continue;
                freeBlocks(m);
                delete m;
            }
        }
    }
};
thread_local sPoolEnd g_poolEnd;

// False when the thread is ending; otherwise the thread's end is arranged.
bool poolUsable(sPool& pool) noexcept
{
    if (pool.ended)
        return false;
    if (!pool.endArranged)
    {
        pool.endArranged = true;
        [[maybe_unused]] sPoolEnd* end = &g_poolEnd;
    }
    return true;
}

constexpr std::size_t sizeClass(std::size_t size)
{
    if (size <= kStep)
        return 1;   // also a record of no size
    if (size <= kSmallClasses * kStep)
        return (size + kStep - 1) / kStep;
    if (size <= kMiddleEnd)
        return kSmallClasses + (size - kSmallClasses * kStep + kMiddleStep - 1) / kMiddleStep;
    return kMiddleClasses + (size - kMiddleEnd + kLargeStep - 1) / kLargeStep;
}
static_assert(classSize(kClasses) == 32768);
static_assert(sizeClass(4096) == kSmallClasses && sizeClass(4097) == kSmallClasses + 1);
static_assert(sizeClass(kMiddleEnd) == kMiddleClasses && sizeClass(kMiddleEnd + 1) == kMiddleClasses + 1);
static_assert(classSize(sizeClass(5400)) == 5504 && classSize(sizeClass(8193)) == 9216);

// takeBlock when the loaded magazine of class c is empty or missing.
[[gnu::noinline]] void* takeBlockSlow(std::size_t c) noexcept
{
    sPool& pool = g_pool;
    if (!poolUsable(pool))
        return nullptr;
    sMag* m = pool.loaded[c];
    sMag* s = pool.spare[c];
    if (s != nullptr && s->count != 0)
    {
        pool.spare[c] = m;
    }
    else
    {
        s = depotTakeFull(c, m);
        if (s == nullptr)
            return nullptr;
    }
    pool.loaded[c] = s;
    return s->slots[--s->count];
}

// A block of class c from the thread's magazines or the depot; nullptr when
// all are empty.
inline void* takeBlock(std::size_t c) noexcept
{
    sMag* m = g_pool.loaded[c];
    if (m != nullptr && m->count != 0) [[likely]]
        return m->slots[--m->count];
    return takeBlockSlow(c);
}

// giveBlock when the loaded magazine of class c is full or missing.
[[gnu::noinline]] void giveBlockSlow(void* p, std::size_t c) noexcept
{
    sPool& pool = g_pool;
    if (!poolUsable(pool))
    {
        ::operator delete(p);
        return;
    }
    const uint16_t cap = batchOf(c);
    sMag* m = pool.loaded[c];
    sMag* s = pool.spare[c];
    if (s != nullptr && s->count != cap)
    {
        pool.spare[c] = m;
    }
    else
    {
        // No room on the thread: a full spare goes to the depot for an
        // empty magazine, and a full loaded one becomes the spare.
        sMag* e = s != nullptr ? depotGiveFull(c, s) : newMag();
        pool.spare[c] = m;
        s = e;
        if (s == nullptr)
        {
            pool.loaded[c] = nullptr;
            ::operator delete(p);
            return;
        }
    }
    pool.loaded[c] = s;
    s->slots[s->count++] = p;
}

inline void giveBlock(void* p, std::size_t c) noexcept
{
    sMag* m = g_pool.loaded[c];
    if (m != nullptr && m->count != batchOf(c)) [[likely]]
    {
        m->slots[m->count++] = p;
        return;
    }
    giveBlockSlow(p, c);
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

namespace
{
// spiPoolFree, for the library's own callers too (no call through the
// exported name).
inline void poolFree(void* p, std::size_t size) noexcept
{
    const std::size_t c = sizeClass(size);
    if (!kPoolUsed || c > kClasses)
    {
        ::operator delete(p);
        return;
    }
    giveBlock(p, c);
}
} // namespace

void spiPoolFree(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    poolFree(p, size);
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
    poolFree(block, *static_cast<std::size_t*>(block));
}

namespace
{
// One block of option texts kept per thread: nearly every message has an
// option list (Supported), and a kept block needs no allocation and no
// construction of its texts. Trivially destructible, like sPool; the kept
// block is freed at the thread's end by sTextsEnd, made when a block is
// first kept.
struct sTextsCache
{
    std::string* spare;
    std::size_t count;
    bool ended;   // the thread's cache is gone: lists made or ended later are not kept
    bool endArranged;
};
[[gnu::tls_model("initial-exec")]] thread_local sTextsCache g_texts{};

struct sTextsEnd
{
    ~sTextsEnd()
    {
        sTextsCache& cache = g_texts;
        cache.ended = true;
        delete[] cache.spare;
        cache.spare = nullptr;
    }
};
thread_local sTextsEnd g_textsEnd;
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
    if (!cache.endArranged)
    {
        cache.endArranged = true;
        [[maybe_unused]] sTextsEnd* end = &g_textsEnd;
    }
    // Emptied for the next list; a text that grew keeps its buffer.
    for (std::size_t i = 0; i < count; ++i)
        texts[i].clear();
    cache.spare = texts;
    cache.count = count;
}
