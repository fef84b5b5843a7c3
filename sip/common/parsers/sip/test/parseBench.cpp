// Benchmark: messages parsed per second on one core over a corpus of a
// 700-byte INVITE with SDP, a REGISTER, a 200 OK and a BYE; (a) framing and
// the mandatory headers, (b) every header of the message decoded.
#include "decodeHeaders.h"
#include "headerFields.h"
#include "sipCmnGeneric.h"
#include "sipSamples.h"

#include <benchmark/benchmark.h>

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

void decodeEverything(cSip& sip)
{
    decodeHeaders(sip);
}

void runCorpus(benchmark::State& state, bool everything)
{
    setUpThread();
    const auto& msgs = corpus();
    std::vector<std::string> copies = msgs;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        for (auto& text : copies)
        {
            cSip sip;
            const int rc = sip.parse(text.data(), static_cast<int>(text.size()));
            if (rc != 0)
                state.SkipWithError("parse failed");
            if (everything)
                decodeEverything(sip);
            benchmark::DoNotOptimize(sip.getParserInfo());
            bytes += text.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * copies.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * copies.size()), benchmark::Counter::kIsRate);
}

void BM_ParseMandatoryHeaders(benchmark::State& state)
{
    runCorpus(state, false);
}
void BM_ParseEveryHeader(benchmark::State& state)
{
    runCorpus(state, true);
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
} // namespace

BENCHMARK(BM_ParseMandatoryHeaders);
BENCHMARK(BM_ParseEveryHeader);
BENCHMARK(BM_ParseInviteOnly);
