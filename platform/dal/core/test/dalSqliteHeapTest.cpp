// The database library's process-wide settings and its per-thread block
// lists: installed before the first connection of a program linking the data
// layer, block sizes and resizes, the bound of a list, blocks freed by
// another thread and after a thread gave its lists back. The library's own
// use of the blocks is covered by every other test of the layer.
#include "DalSqliteHeap.h"
#include "DalSqliteSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
using DAL::dalSqliteHeapCached;
using DAL::kDalSqliteSmallBlock;

TEST(DalSqliteHeap, InstalledBeforeTheFirstConnection)
{
    ASSERT_TRUE(DAL::dalSqliteSettings());
    EXPECT_EQ(DAL::dalSqliteHeapInstalled(), DAL::dalSqliteHeapWanted());
    // The library takes no settings once in use: they were made at load.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_NE(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_OK);
    // No count of the heap is kept.
    EXPECT_EQ(sqlite3_memory_used(), 0);
    if (!DAL::dalSqliteHeapWanted())
    {
        sqlite3_close(db);
        GTEST_SKIP() << "the sanitizer's build keeps the system allocator for the library";
    }
    // A block the library frees goes to the thread's list and is the next
    // one of its size the library takes.
    void* first = sqlite3_malloc(200);
    ASSERT_NE(first, nullptr);
    const uint32_t before = dalSqliteHeapCached(200);
    sqlite3_free(first);
    EXPECT_EQ(dalSqliteHeapCached(200), before + 1);
    void* again = sqlite3_malloc(200);
    EXPECT_EQ(again, first);
    EXPECT_EQ(dalSqliteHeapCached(200), before);
    sqlite3_free(again);
    sqlite3_close(db);
}

TEST(DalSqliteHeap, SizesAndResizes)
{
    const sqlite3_mem_methods& m = DAL::dalSqliteHeapMethods();
    struct sCase
    {
        int m_asked;
        int m_capacity;
        bool m_listed;
    };
    const sCase cases[] = {
        {1, 16, true},     {16, 16, true},     {17, 32, true},      {200, 208, true},
        {1023, 1024, true}, {1024, 1024, true}, {1025, 1032, false}, {70000, 70000, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_asked);
        EXPECT_EQ(m.xRoundup(c.m_asked), c.m_capacity);
        auto* p = static_cast<unsigned char*>(m.xMalloc(c.m_asked));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m.xSize(p), c.m_capacity);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0U) << "aligned as the system allocator's";
        std::memset(p, 0x5A, static_cast<std::size_t>(c.m_capacity));
        // Within its capacity a block stays where it is.
        EXPECT_EQ(m.xRealloc(p, c.m_capacity), p);
        // Grown, it moves with its bytes.
        auto* grown = static_cast<unsigned char*>(m.xRealloc(p, c.m_capacity + 1));
        ASSERT_NE(grown, nullptr);
        EXPECT_GE(m.xSize(grown), c.m_capacity + 1);
        for (int i = 0; i < c.m_capacity; ++i)
            ASSERT_EQ(grown[i], 0x5A) << "byte " << i;
        auto* kept = static_cast<unsigned char*>(m.xMalloc(c.m_asked));
        const uint32_t listed = dalSqliteHeapCached(static_cast<std::size_t>(c.m_asked));
        m.xFree(kept);
        EXPECT_EQ(dalSqliteHeapCached(static_cast<std::size_t>(c.m_asked)), listed + (c.m_listed ? 1U : 0U));
        m.xFree(grown);
    }
    EXPECT_EQ(m.xMalloc(0), nullptr);
    m.xFree(nullptr);
    EXPECT_EQ(m.xSize(nullptr), 0);
}

TEST(DalSqliteHeap, AListHoldsAtMostItsBytes)
{
    // Run on a thread of its own: its lists start empty.
    std::thread([] {
        const sqlite3_mem_methods& m = DAL::dalSqliteHeapMethods();
        for (const std::size_t size : {std::size_t{16}, std::size_t{512}, kDalSqliteSmallBlock})
        {
            SCOPED_TRACE(size);
            const std::size_t limit = DAL::kDalSqliteHeapListBytes / size;
            std::vector<void*> blocks;
            for (std::size_t i = 0; i < limit + 10; ++i)
                blocks.push_back(m.xMalloc(static_cast<int>(size)));
            for (void* b : blocks)
                m.xFree(b);
            EXPECT_EQ(dalSqliteHeapCached(size), limit);
            // Taken again from the list, down to empty, then from the system.
            blocks.clear();
            for (std::size_t i = 0; i < limit + 10; ++i)
                blocks.push_back(m.xMalloc(static_cast<int>(size)));
            EXPECT_EQ(dalSqliteHeapCached(size), 0U);
            for (void* b : blocks)
                m.xFree(b);
        }
    }).join();
}

// Frees its block as the thread ends: made before the thread's first kept
// block, it is destroyed after the thread's lists were given back.
struct sFreeAtThreadEnd
{
    void* m_block = nullptr;
    ~sFreeAtThreadEnd() { DAL::dalSqliteHeapMethods().xFree(m_block); }
};

TEST(DalSqliteHeap, BlocksOfOtherThreadsAndAfterTheThreadsEnd)
{
    const sqlite3_mem_methods& m = DAL::dalSqliteHeapMethods();
    // Made here, freed by another thread: kept on that thread's list, given
    // back when it ends.
    void* made = m.xMalloc(100);
    std::thread([&] {
        const uint32_t before = dalSqliteHeapCached(100);
        m.xFree(made);
        EXPECT_EQ(dalSqliteHeapCached(100), before + 1);
    }).join();
    // Made by another thread, freed here.
    void* theirs = nullptr;
    std::thread([&] { theirs = m.xMalloc(300); }).join();
    const uint32_t before = dalSqliteHeapCached(300);
    m.xFree(theirs);
    EXPECT_EQ(dalSqliteHeapCached(300), before + 1);
    // Freed by a thread's last destructor, after its lists went.
    std::thread([&] {
        thread_local sFreeAtThreadEnd late;
        late.m_block = m.xMalloc(48);
        m.xFree(m.xMalloc(48));  // the thread's first kept block
    }).join();
}
} // namespace
