// The operator log's cost per report: a repeat the filter counts (a flood of
// one event past its first lines), reports of one call site about ever new
// values (held back by their kind past its first lines), and reports that
// are all different events (each of its own call site: each written, with
// the filter's tables full of bursts), into a log of its own.
#include "OpLog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// The run's log directory, removed when the program ends: a run writes
// hundreds of megabytes of log lines.
std::string gLogDir;

void removeOwnLog()
{
    std::error_code ec;
    std::filesystem::remove_all(gLogDir, ec);
}

void useOwnLog()
{
    static const bool made = [] {
        char tmpl[] = "/tmp/op-log-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return false;
        gLogDir = tmpl;
        std::atexit(removeOwnLog);
        return true;
    }();
    ::setenv("VYT_LOG_DIR", made ? gLogDir.c_str() : "/tmp", 1);
}

void BM_RepeatCounted(benchmark::State& state)
{
    useOwnLog();
    int i = 0;
    for (auto _ : state)
        OpLogReport("src/bench", 1, 25, 2, 0x230001, "Sent SIP error code <503> to IP <10.0.%d.%d>", i / 250 % 250,
                    i % 250), ++i;
    OpLogFlush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatCounted);

void BM_DistinctValuesHeldBack(benchmark::State& state)
{
    useOwnLog();
    unsigned int i = 0;
    for (auto _ : state)
    {
        const std::string identity = std::to_string(++i);
        OpLogReportKeyed("src/bench", 3, 25, 2, 0x230003, identity.c_str(), "EP info table %u is full", i);
    }
    OpLogFlush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DistinctValuesHeldBack);

void BM_DistinctWritten(benchmark::State& state)
{
    useOwnLog();
    int i = 0;
    for (auto _ : state)
    {
        ++i;
        OpLogReport("src/bench", 1000 + i, 25, 2, 0x230002, "Distinct event %d of the run", i);
    }
    OpLogFlush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DistinctWritten);
} // namespace
