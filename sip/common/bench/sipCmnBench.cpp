// Speed of the per-message paths of the SIP common library: a transaction
// look-up in a keyed hash table under its semaphore, the lock pair alone
// (its share of a look-up) and the look-up without the lock; a text stored
// and read through a string pool; a pooled handle turned into an address.
#include "sipDynShmDynStr.h"
#include "sipHashTable.h"
#include "sipShmPtr.h"
#include "sipSem.h"
#include "sipShmKey.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/sem.h>
#include <unistd.h>

namespace
{
struct sTx
{
    char m_key[96] = {};
};

// A table of 30,000 transaction-like keys, locked by a semaphore of a key
// range of this process (removed at exit).
struct sBenchTable
{
    cHashTable<sTx> table;
    std::vector<sTx> items = std::vector<sTx>(30000);
    std::string dir;

    sBenchTable()
    {
        char tmp[] = "/tmp/sipcmn_bench_XXXXXX";
        if (::mkdtemp(tmp) != nullptr)
            dir = tmp;
        sipSetSemDirPath(dir);
        sipSetShmKeyBase(0x80000000u | ((static_cast<uint32_t>(::getpid()) & 0x7FFu) << 19)); // a test range
        table.attachLock("benchHashTable", 900);
        table.init(items.size(), true);
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            std::snprintf(items[i].m_key, sizeof(items[i].m_key), "a84b4c76e66710-%zu@192.0.2.4:z9hG4bK%zu:INVITE",
                          i, i * 7919);
            table.ulSipHashInsert(&items[i]);
        }
    }
    ~sBenchTable()
    {
        const int id = ::semget(sipGetShmKey(900), 0, 0);
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        sipSemRemoveLockPage(sipGetShmKey(900));
        std::remove((dir + "/benchHashTable").c_str());
        ::rmdir(dir.c_str());
    }
};

sBenchTable& benchTable()
{
    static sBenchTable t;
    return t;
}

void BM_HashFindLocked(benchmark::State& state)
{
    sBenchTable& t = benchTable();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t.table.pSipHashFind(t.items[i].m_key));
        i = (i + 7) % t.items.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashFindLocked);

void BM_HashFindUnlocked(benchmark::State& state)
{
    sBenchTable& t = benchTable();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t.table.findUnlocked(t.items[i].m_key));
        i = (i + 7) % t.items.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashFindUnlocked);

void BM_SemaphoreLockPair(benchmark::State& state)
{
    sBenchTable& t = benchTable();
    for (auto _ : state)
    {
        t.table.lockTable();
        t.table.unlockTable();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SemaphoreLockPair);

// A 40-byte text set and read again in the owner's string area (rewritten in
// place after the first store).
void BM_DynStrSetGet(benchmark::State& state)
{
    benchTable();   // key range and key directory of this process
    static char area[1024];
    gStrPoolBaseAddrArray[0][DYN_SHM_CALL_APPL] = area;
    if (OvflStrPool == nullptr)
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 10);
    cStrPool pool;
    pool.InitPool(0, sizeof(area), DYN_SHM_CALL_APPL, 1);
    cDynStr text{};
    const char value[] = "sip:+4930123456@example.com;user=phone";   // 40 bytes with the NUL
    for (auto _ : state)
    {
        text.Set(pool, value, sizeof(value) - 1);
        benchmark::DoNotOptimize(text.Get(pool));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DynStrSetGet);

void BM_ShmPtrGetAddr(benchmark::State& state)
{
    static char blocks[10][64 * 100];
    for (int b = 0; b < 10; ++b)
        gSetShmGlobalData({SIP_OBJ_CALL_APPL, 64, 100, b, blocks[b]});
    const cSipShmPtr h(SIP_OBJ_CALL_APPL);
    int64_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(h.GetAddr(i));
        i = (i + 37) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShmPtrGetAddr);
} // namespace
