// Throughput of the negotiator on a typical audio/video offer: parse, one rewrite and
// the text out again, per second on one core.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpSamples.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace sdpsamples;

namespace
{
// Parse, replace the connection address (a text rewrite followed by the re-parse every
// object operation makes), take the text out.
void BM_ParseRewriteEncode(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    char out[MAX_SDP_PROTOCOL_DATA_SIZE];
    for (auto _ : state)
    {
        n.sdpParse(kAudioVideo, 0);
        n.sdpReplaceCxIP("10.20.30.40");
        n.getSDP(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRewriteEncode);

// The same with a codec rewrite (decode, change, encode through the SDP codec).
void BM_ParseCodecRewriteEncode(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    char out[MAX_SDP_PROTOCOL_DATA_SIZE];
    const unsigned char list[] = {3, 10};
    for (auto _ : state)
    {
        n.sdpParse(kAudioVideo, 0);
        n.sdpRestrictAudioCodecsTo(list, 2, false);
        n.getSDP(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCodecRewriteEncode);

// Parse alone, and the flat copy a message carries.
void BM_Parse(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    for (auto _ : state)
        benchmark::DoNotOptimize(n.sdpParse(kAudioVideo, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Parse);
} // namespace
