// Per-thread lists of the database library's small blocks.
#include "DalSqliteHeap.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define DAL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAL_HEAP_ASAN 1
#endif
#endif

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
constexpr std::size_t kHeader = 16;
constexpr std::size_t kStep = 16;
constexpr int kClasses = static_cast<int>(kDalSqliteSmallBlock / kStep);

constexpr int classOf(std::size_t capacity) { return static_cast<int>(capacity / kStep) - 1; }
constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
constexpr uint32_t listLimit(int c)
{
    return static_cast<uint32_t>(kDalSqliteHeapListBytes / (static_cast<std::size_t>(c + 1) * kStep));
}

struct sFreeBlock
{
    sFreeBlock* m_next;
};

// The calling thread's lists. Trivially destructible: a block freed by a
// thread-local destructor that runs after the reaper below still finds the
// structure, and (m_released set) goes to the system allocator.
struct sLists
{
    sFreeBlock* m_heads[kClasses];
    uint32_t m_counts[kClasses];
    bool m_reaperArmed;
    bool m_released;
};
// Initial-exec: the library is linked by the programs that use it, and the
// lists are reached on each block without a call to the TLS resolver.
[[gnu::tls_model("initial-exec")]] thread_local sLists tLists{};

// Gives the thread's kept blocks back to the system allocator as it ends.
struct sReaper
{
    bool m_armed = false;
    ~sReaper()
    {
        for (int c = 0; c < kClasses; ++c)
        {
            sFreeBlock* block = tLists.m_heads[c];
            while (block != nullptr)
            {
                DAL_HEAP_UNPOISON(block, (static_cast<std::size_t>(c) + 1) * kStep);
                sFreeBlock* next = block->m_next;
                std::free(reinterpret_cast<unsigned char*>(block) - kHeader);
                block = next;
            }
            tLists.m_heads[c] = nullptr;
            tLists.m_counts[c] = 0;
        }
        tLists.m_released = true;
    }
};
[[gnu::tls_model("initial-exec")]] thread_local sReaper tReaper;

std::size_t& capacityField(void* p)
{
    return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(p) - kHeader);
}

void* fromSystem(std::size_t capacity)
{
    auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + capacity));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = capacity;
    return raw + kHeader;
}

int roundup(int n)
{
    const auto bytes = static_cast<std::size_t>(n < 1 ? 1 : n);
    return static_cast<int>(roundUp(bytes, bytes <= kDalSqliteSmallBlock ? kStep : 8));
}

void* allocate(int n)
{
    if (n <= 0)
        return nullptr;
    const auto capacity = static_cast<std::size_t>(roundup(n));
    if (capacity <= kDalSqliteSmallBlock)
    {
        sLists& lists = tLists;
        const int c = classOf(capacity);
        if (sFreeBlock* block = lists.m_heads[c])
        {
            DAL_HEAP_UNPOISON(block, capacity);
            lists.m_heads[c] = block->m_next;
            --lists.m_counts[c];
            return block;
        }
    }
    return fromSystem(capacity);
}

void release(void* p)
{
    if (p == nullptr)
        return;
    const std::size_t capacity = capacityField(p);
    sLists& lists = tLists;
    const int c = classOf(capacity);
    if (capacity > kDalSqliteSmallBlock || lists.m_released || lists.m_counts[c] >= listLimit(c))
    {
        std::free(static_cast<unsigned char*>(p) - kHeader);
        return;
    }
    if (!lists.m_reaperArmed)
    {
        // The thread's first kept block: its reaper is registered for the
        // thread's end.
        lists.m_reaperArmed = true;
        tReaper.m_armed = true;
    }
    auto* block = static_cast<sFreeBlock*>(p);
    block->m_next = lists.m_heads[c];
    lists.m_heads[c] = block;
    ++lists.m_counts[c];
    DAL_HEAP_POISON(p, capacity);
}

int sizeOf(void* p) { return p == nullptr ? 0 : static_cast<int>(capacityField(p)); }

void* resize(void* p, int n)
{
    if (p == nullptr)
        return allocate(n);
    const std::size_t capacity = capacityField(p);
    if (n > 0 && static_cast<std::size_t>(n) <= capacity)
        return p;
    void* moved = allocate(n);
    if (moved == nullptr)
        return nullptr;  // the block stays the caller's, as the library expects
    std::memcpy(moved, p, capacity);
    release(p);
    return moved;
}

int init(void*) { return SQLITE_OK; }
void shutdown(void*) {}

const sqlite3_mem_methods kMethods = {allocate, release, resize, sizeOf, roundup, init, shutdown, nullptr};
} // namespace

const sqlite3_mem_methods& dalSqliteHeapMethods() { return kMethods; }

uint32_t dalSqliteHeapCached(std::size_t bytes)
{
    if (bytes == 0 || bytes > kDalSqliteSmallBlock)
        return 0;
    return tLists.m_counts[classOf(roundUp(bytes, kStep))];
}
} // namespace DAL
