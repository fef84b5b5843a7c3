// Benchmark: messages parsed per second on one core over a corpus of a
// 700-byte INVITE with SDP, a REGISTER, a 200 OK and a BYE; (a) framing and
// the mandatory headers, (b) every header of the message decoded; and the
// same two measures on the 679-byte INVITE alone; and the corpus parsed on
// one thread and its results ended on another, as a signalling process
// does (the records and parse states then cross between the two threads'
// caches).
//
// Counting mode, for instruction counts without the timing loop:
//   msgscan_parse_bench --count=N [--mandatory]
// parses the 679-byte INVITE N times (every header decoded unless
// --mandatory is given) and exits. Instructions per message are
// (count at 2N - count at N) / N, for example with valgrind's callgrind.
#include "decodeHeaders.h"
#include "headerFields.h"
#include "sipCmnGeneric.h"
#include "sipSamples.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::vector<std::string>& corpus()
{
    static const std::vector<std::string> c = {sipsamples::invite(), sipsamples::registerMsg(),
                                               sipsamples::ok200(), sipsamples::bye()};
    return c;
}

void setUpThread()
{
    static thread_local bool done = false;
    if (!done)
    {
        initNbbCtxForThread(static_cast<int>(sip_pthread_self()));
        done = true;
    }
}

// One received message: parsed, optionally decoded header by header, and
// its results freed. False when the parse fails.
bool parseOne(std::string& text, bool everything)
{
    cSip sip;
    const int rc = sip.parse(text.data(), static_cast<int>(text.size()));
    if (everything)
        decodeHeaders(sip);
    benchmark::DoNotOptimize(sip.getParserInfo());
    return rc == 0;
}

void runCorpus(benchmark::State& state, const std::vector<std::string>& msgs, bool everything)
{
    setUpThread();
    std::vector<std::string> copies = msgs;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        for (auto& text : copies)
        {
            if (!parseOne(text, everything))
                state.SkipWithError("parse failed");
            bytes += text.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * copies.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * copies.size()), benchmark::Counter::kIsRate);
}

const std::vector<std::string>& invite679()
{
    static const std::vector<std::string> c = {sipsamples::invite679()};
    return c;
}

void BM_ParseMandatoryHeaders(benchmark::State& state)
{
    runCorpus(state, corpus(), false);
}
void BM_ParseEveryHeader(benchmark::State& state)
{
    runCorpus(state, corpus(), true);
}
void BM_Invite679Mandatory(benchmark::State& state)
{
    runCorpus(state, invite679(), false);
}
void BM_Invite679EveryHeader(benchmark::State& state)
{
    runCorpus(state, invite679(), true);
}

void BM_ParseInviteOnly(benchmark::State& state)
{
    setUpThread();
    std::string text = sipsamples::invite();
    for (auto _ : state)
    {
        cSip sip;
        sip.parse(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(sip.getParserInfo());
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["invite_bytes"] = static_cast<double>(text.size());
}

double processCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Messages parsed here in batches; each full batch is handed to a second
// thread, which reads a header of each and ends them while the next batch is
// parsed.
void BM_ParseHereEndThere(benchmark::State& state)
{
    setUpThread();
    constexpr std::size_t kBatch = 64;
    using tBatch = std::vector<std::unique_ptr<cSip>>;
    std::mutex lock;
    std::condition_variable changed;
    tBatch handed;
    bool full = false;
    bool stop = false;
    std::thread ender([&] {
        setUpThread();
        for (;;)
        {
            tBatch mine;
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return full || stop; });
                if (!full)
                    return;
                mine.swap(handed);
                full = false;
            }
            changed.notify_all();
            for (auto& sip : mine)
                benchmark::DoNotOptimize(sip->getParserInfo()->callId.text.size());
        }
    });
    std::vector<std::string> copies = corpus();
    std::size_t next = 0;
    const double cpuBefore = processCpuNs();
    for (auto _ : state)
    {
        tBatch batch;
        batch.reserve(kBatch);
        for (std::size_t i = 0; i < kBatch; ++i)
        {
            std::string& text = copies[next++ % copies.size()];
            auto sip = std::make_unique<cSip>();
            if (sip->parse(text.data(), static_cast<int>(text.size())) != 0)
                state.SkipWithError("parse failed");
            batch.push_back(std::move(sip));
        }
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return !full; });
        handed.swap(batch);
        full = true;
        g.unlock();
        changed.notify_all();
    }
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return !full; });
        stop = true;
    }
    changed.notify_all();
    ender.join();
    // The CPU of both threads, the measure of what a message costs (the
    // time waited for the other thread is not in it).
    const double messages = static_cast<double>(state.iterations() * kBatch);
    state.counters["cpu_ns_per_msg"] = (processCpuNs() - cpuBefore) / (messages > 0 ? messages : 1);
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}

int countingMode(long count, bool everything)
{
    setUpThread();
    std::string text = sipsamples::invite679();
    for (long i = 0; i < count; ++i)
    {
        if (!parseOne(text, everything))
        {
            std::fprintf(stderr, "parse failed\n");
            return 1;
        }
    }
    std::printf("%ld messages parsed (%s)\n", count, everything ? "every header" : "mandatory headers");
    return 0;
}
} // namespace

BENCHMARK(BM_ParseMandatoryHeaders);
BENCHMARK(BM_ParseEveryHeader);
BENCHMARK(BM_ParseInviteOnly);
BENCHMARK(BM_Invite679Mandatory);
BENCHMARK(BM_Invite679EveryHeader);
BENCHMARK(BM_ParseHereEndThere)->UseRealTime();

int main(int argc, char** argv)
{
    long count = -1;
    bool everything = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--count=", 8) == 0)
            count = std::strtol(argv[i] + 8, nullptr, 10);
        else if (std::strcmp(argv[i], "--mandatory") == 0)
            everything = false;
    }
    if (count >= 0)
        return countingMode(count, everything);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
