// Context store: get + put of a 16 KiB record through the Vyt* calls (one
// iteration = one get with a store-allocated copy and one put), as the call
// engine does per message; the same with several threads of one process, and
// with several processes at once (each on a record of its own).
#include "VytCtx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

// Stores the record under its name; false on failure.
bool putRecord(const std::string& name)
{
    std::vector<char> record(16 * 1024, 'r');
    return VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 55,
                                         static_cast<int>(record.size()), record.data()) == 0;
}

// One get with a store-allocated copy and one put back; "" or what failed.
const char* getPut(const std::string& name)
{
    int len = 0;
    void* copy = nullptr;
    if (VytCtxGetContext(name.data(), static_cast<int>(name.size()), 55, &len, &copy) != 0)
        return "get failed";
    static_cast<char*>(copy)[0]++;
    const int rc = VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 55, len, copy);
    std::free(copy);
    return rc == 0 ? "" : "put failed";
}

void BM_CtxGetPut16k(benchmark::State& state)
{
    setUpNode();
    const std::string name = "bench-" + std::to_string(state.thread_index());
    if (!putRecord(name))
    {
        state.SkipWithError("first put failed");
        return;
    }
    for (auto _ : state)
    {
        const char* error = getPut(name);
        if (*error != '\0')
        {
            state.SkipWithError(error);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CtxGetPut16k);
BENCHMARK(BM_CtxGetPut16k)->Threads(4)->UseRealTime();

// range(0) worker processes, each forked once per run and doing kRounds
// get + put pairs on its own record when told to; one iteration is one such
// round of every worker together, so the rate is the processes' sum.
void BM_CtxGetPut16kProcesses(benchmark::State& state)
{
    constexpr int kRounds = 1000;
    setUpNode();
    const int procs = static_cast<int>(state.range(0));
    int done[2];
    if (::pipe(done) != 0)
    {
        state.SkipWithError("no pipe");
        return;
    }
    std::vector<pid_t> workers;
    std::vector<int> go;
    for (int p = 0; p < procs; ++p)
    {
        int start[2];
        if (::pipe(start) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // Worker: 'g' runs a round and answers '+' (or '!' on a failure);
            // anything else, or the pipe's end, ends the worker.
            ::close(start[1]);
            for (int fd : go)
                ::close(fd);  // the other workers' orders: their ends must reach them alone
            const std::string name = "bench-proc-" + std::to_string(p);
            char answer = putRecord(name) ? '+' : '!';
            char order = 0;
            while (::read(start[0], &order, 1) == 1 && order == 'g')
            {
                for (int i = 0; i < kRounds && answer == '+'; ++i)
                    answer = *getPut(name) == '\0' ? '+' : '!';
                if (::write(done[1], &answer, 1) != 1)
                    break;
            }
            ::_exit(0);
        }
        ::close(start[0]);
        if (pid < 0)
        {
            ::close(start[1]);
            break;
        }
        workers.push_back(pid);
        go.push_back(start[1]);
    }
    const char* error = static_cast<int>(workers.size()) == procs ? "" : "cannot start the workers";
    for (auto _ : state)
    {
        if (*error != '\0')
            break;
        for (int fd : go)
            if (::write(fd, "g", 1) != 1)
                error = "a worker is gone";
        for (std::size_t i = 0; i < workers.size() && *error == '\0'; ++i)
        {
            char answer = 0;
            if (::read(done[0], &answer, 1) != 1 || answer != '+')
                error = "a worker's get or put failed";
        }
        if (*error != '\0')
            break;
    }
    for (int fd : go)
        ::close(fd);
    for (pid_t pid : workers)
        ::waitpid(pid, nullptr, 0);
    ::close(done[0]);
    ::close(done[1]);
    if (*error != '\0')
    {
        state.SkipWithError(error);
        return;
    }
    state.SetItemsProcessed(state.iterations() * procs * kRounds);
}
BENCHMARK(BM_CtxGetPut16kProcesses)->Arg(4)->UseRealTime();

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
        if (VytCtxGetContext(name.data(), static_cast<int>(name.size()), 55, &len, &copy) != 0)
        {
            state.SkipWithError("get failed");
            break;
        }
        std::free(copy);
        // Keep the replication queue drained, as the daemon would.
        if ((state.iterations() & 1023) == 0)
            vyt::ctx::drainReplication([](const vyt::ctx::sReplicationItem&) {});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CtxGetPutWithReplication16k);
} // namespace
