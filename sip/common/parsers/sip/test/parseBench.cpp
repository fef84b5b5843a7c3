// Benchmark: messages parsed per second on one core over a corpus of a
// 700-byte INVITE with SDP, a REGISTER, a 200 OK and a BYE; (a) framing and
// the mandatory headers, (b) every header of the message decoded; and the
// same two measures on the 679-byte INVITE alone.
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
