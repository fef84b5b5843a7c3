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
// Ends the run with an error when a step failed (a step that fails fast would
// look like a speed-up); true when it did.
bool failed(benchmark::State& state, uint16_t rc, const char* step)
{
    if (rc == 0)
        return false;
    state.SkipWithError(step);
    return true;
}

// Parse, replace the connection address (a text rewrite followed by the re-parse every
// object operation makes), take the text out.
void BM_ParseRewriteEncode(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    char out[MAX_SDP_PROTOCOL_DATA_SIZE] = {};
    for (auto _ : state)
    {
        if (failed(state, n.sdpParse(kAudioVideo, 0), "parse failed") ||
            failed(state, n.sdpReplaceCxIP("10.20.30.40"), "address rewrite failed") ||
            failed(state, n.getSDP(out, sizeof out), "encode failed"))
            return;
        benchmark::DoNotOptimize(out);
    }
    if (std::strstr(out, "c=IN IP4 10.20.30.40\r\n") == nullptr)
        state.SkipWithError("the address was not rewritten");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRewriteEncode);

// The same with a codec rewrite (decode, change, encode through the SDP codec).
void BM_ParseCodecRewriteEncode(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    char out[MAX_SDP_PROTOCOL_DATA_SIZE] = {};
    const unsigned char list[] = {3, 10};
    for (auto _ : state)
    {
        // The restriction answers 1 when it rewrote the text, 0 when it left it.
        if (failed(state, n.sdpParse(kAudioVideo, 0), "parse failed") ||
            failed(state, n.sdpRestrictAudioCodecsTo(list, 2, false) == 1 ? 0 : 1, "no codec was removed") ||
            failed(state, n.getSDP(out, sizeof out), "encode failed"))
            return;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCodecRewriteEncode);

// Parse alone.
void BM_Parse(benchmark::State& state)
{
    cSdpNegotiator n;
    n.clear();
    for (auto _ : state)
        if (failed(state, n.sdpParse(kAudioVideo, 0), "parse failed"))
            return;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Parse);
} // namespace
