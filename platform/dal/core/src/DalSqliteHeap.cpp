// Per-thread lists of the database library's small blocks.
#include "DalSqliteHeap.h"

#include <cstdlib>
#include <cstring>

#ifdef DAL_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#define DAL_HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DAL_HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DAL_HEAP_POISON(p, n) ((void)(p), (void)(n))
#define DAL_HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace DAL
{
namespace
{
// The header before each block: its capacity (what the caller may use).
// Sixteen bytes keep the caller's part aligned as the system allocator's.
constexpr std::size_t kBlockHeader = 16;
constexpr std::size_t kBlockStep = 16;
constexpr int kBlockClasses = static_cast<int>(kDalSqliteSmallBlock / kBlockStep);

constexpr int blockClass(std::size_t capacity) { return static_cast<int>(capacity / kBlockStep) - 1; }
constexpr std::size_t roundTo(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
constexpr uint32_t blockListLimit(int c)
{
    return static_cast<uint32_t>(kDalSqliteHeapListBytes / (static_cast<std::size_t>(c + 1) * kBlockStep));
}

struct sListedBlock
{
    sListedBlock* m_next;
};

// The calling thread's lists. Trivially destructible: a block freed by a
// thread-local destructor that runs after the reaper below still finds the
// structure, and (m_released set) goes to the system allocator.
struct sBlockLists
{
    sListedBlock* m_heads[kBlockClasses];
    uint32_t m_counts[kBlockClasses];
    bool m_reaperArmed;
    bool m_released;
};
// Initial-exec: the library is linked by the programs that use it, and the
// lists are reached on each block without a call to the TLS resolver.
[[gnu::tls_model("initial-exec")]] thread_local sBlockLists tBlockLists{};

// Gives the thread's kept blocks back to the system allocator as it ends.
struct sBlockReaper
{
    bool m_armed = false;
    ~sBlockReaper()
    {
        for (int c = 0; c < kBlockClasses; ++c)
        {
            sListedBlock* block = tBlockLists.m_heads[c];
            while (block != nullptr)
            {
                DAL_HEAP_UNPOISON(block, (static_cast<std::size_t>(c) + 1) * kBlockStep);
                sListedBlock* next = block->m_next;
                std::free(reinterpret_cast<unsigned char*>(block) - kBlockHeader);
                block = next;
            }
            tBlockLists.m_heads[c] = nullptr;
            tBlockLists.m_counts[c] = 0;
        }
        tBlockLists.m_released = true;
    }
};
[[gnu::tls_model("initial-exec")]] thread_local sBlockReaper tBlockReaper;

std::size_t& blockCapacity(void* p)
{
    return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(p) - kBlockHeader);
}

void* systemBlock(std::size_t capacity)
{
    auto* raw = static_cast<unsigned char*>(std::malloc(kBlockHeader + capacity));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = capacity;
    return raw + kBlockHeader;
}

int heapRoundup(int n)
{
    const auto bytes = static_cast<std::size_t>(n < 1 ? 1 : n);
    return static_cast<int>(roundTo(bytes, bytes <= kDalSqliteSmallBlock ? kBlockStep : 8));
}

void* heapMalloc(int n)
{
    if (n <= 0)
        return nullptr;
    const auto capacity = static_cast<std::size_t>(heapRoundup(n));
    if (capacity <= kDalSqliteSmallBlock)
    {
        sBlockLists& lists = tBlockLists;
        const int c = blockClass(capacity);
        if (sListedBlock* block = lists.m_heads[c])
        {
            DAL_HEAP_UNPOISON(block, capacity);
            lists.m_heads[c] = block->m_next;
            --lists.m_counts[c];
            return block;
        }
    }
    return systemBlock(capacity);
}

void heapFree(void* p)
{
    if (p == nullptr)
        return;
    const std::size_t capacity = blockCapacity(p);
    sBlockLists& lists = tBlockLists;
    const int c = blockClass(capacity);
    if (capacity > kDalSqliteSmallBlock || lists.m_released || lists.m_counts[c] >= blockListLimit(c))
    {
        std::free(static_cast<unsigned char*>(p) - kBlockHeader);
        return;
    }
    if (!lists.m_reaperArmed)
    {
        // The thread's first kept block: its reaper is registered for the
        // thread's end.
        lists.m_reaperArmed = true;
        tBlockReaper.m_armed = true;
    }
    auto* block = static_cast<sListedBlock*>(p);
    block->m_next = lists.m_heads[c];
    lists.m_heads[c] = block;
    ++lists.m_counts[c];
    DAL_HEAP_POISON(p, capacity);
}

int heapSize(void* p) { return p == nullptr ? 0 : static_cast<int>(blockCapacity(p)); }

void* heapRealloc(void* p, int n)
{
    if (p == nullptr)
        return heapMalloc(n);
    const std::size_t capacity = blockCapacity(p);
    if (n > 0 && static_cast<std::size_t>(n) <= capacity)
        return p;
    void* moved = heapMalloc(n);
    if (moved == nullptr)
        return nullptr;  // the block stays the caller's, as the library expects
    std::memcpy(moved, p, capacity);
    heapFree(p);
    return moved;
}

int heapInit(void*) { return SQLITE_OK; }
void heapShutdown(void*) {}

const sqlite3_mem_methods kHeapMethods = {heapMalloc, heapFree,    heapRealloc,  heapSize,
                                          heapRoundup, heapInit, heapShutdown, nullptr};
} // namespace

const sqlite3_mem_methods& dalSqliteHeapMethods() { return kHeapMethods; }

uint32_t dalSqliteHeapCached(std::size_t bytes)
{
    if (bytes == 0 || bytes > kDalSqliteSmallBlock)
        return 0;
    return tBlockLists.m_counts[blockClass(roundTo(bytes, kBlockStep))];
}
} // namespace DAL
