// Context store: get + put of a 16 KiB record through the Vyt* calls (one
// iteration = one get with a store-allocated copy and one put), as the call
// engine does per message; and the same with several processes at once.
#include "VytCtx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void setUpNode()
{
    // Once per process, before any thread touches the store.
    static const bool done = [] {
        char tmpl[] = "/tmp/vytctxbench.XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        return dir != nullptr && ::setenv("VYT_RUN_DIR", dir, 1) == 0;
    }();
    (void)done;
}

void BM_CtxGetPut16k(benchmark::State& state)
{
    setUpNode();
    const std::string name = "bench-" + std::to_string(state.thread_index());
    std::vector<char> record(16 * 1024, 'r');
    VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 55, static_cast<int>(record.size()),
                                  record.data());
    for (auto _ : state)
    {
        int len = 0;
        void* copy = nullptr;
        if (VytCtxGetContext(name.data(), static_cast<int>(name.size()), 55, &len, &copy) != 0)
        {
            state.SkipWithError("get failed");
            break;
        }
        static_cast<char*>(copy)[0]++;
        if (VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 55, len, copy) != 0)
        {
            state.SkipWithError("put failed");
            break;
        }
        std::free(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CtxGetPut16k);
BENCHMARK(BM_CtxGetPut16k)->Threads(4)->UseRealTime();

void BM_CtxGetPutWithReplication16k(benchmark::State& state)
{
    setUpNode();
    const std::string name = "bench-repl";
    std::vector<char> record(16 * 1024, 'r');
    VytCtxContextAttr attr{};
    attr.m_flags = 7;
    attr.m_timerMs = 1800000;
    for (auto _ : state)
    {
        if (VytCtxPutContextWithAttr(name.data(), static_cast<int>(name.size()), static_cast<int>(0xC0000037u),
                                     &attr, static_cast<int>(record.size()), record.data()) != 0)
        {
            state.SkipWithError("put failed");
            break;
        }
        int len = 0;
        void* copy = nullptr;
        VytCtxGetContext(name.data(), static_cast<int>(name.size()), 55, &len, &copy);
        std::free(copy);
        // Keep the replication queue drained, as the daemon would.
        if ((state.iterations() & 1023) == 0)
            vyt::ctx::drainReplication([](const vyt::ctx::sReplicationItem&) {});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CtxGetPutWithReplication16k);
} // namespace
