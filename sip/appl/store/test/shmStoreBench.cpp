// Speed of the context store (new context, look-up by Call-ID, free by index
// on 1 and 4 threads) and of a context's trip over the partner link (encode,
// compress, mac, read, decompress, decode into the store at the same index).
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipShmTestRange.h"
#include "sipSyncFrame.h"

#include "benchShmNode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// A node directory and an IPC key range of this process's own, removed at exit.
struct sBenchNode : sBenchShmNode
{
    sBenchNode() : sBenchShmNode("shm_store_bench", 30000) {}
};

sBenchNode& node()
{
    static sBenchNode n;
    return n;
}

void BM_ContextCycle(benchmark::State& state)
{
    if (!node().ok)
    {
        state.SkipWithError("no context store");
        return;
    }
    char callId[64];
    long n = 0;
    for (auto _ : state)
    {
        std::snprintf(callId, sizeof callId, "bench-%d-%ld@host", static_cast<int>(state.thread_index()), n++);
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(callId, rc, false, 0);
        if (ctx == nullptr || cSipShmData::findContextByCallId(callId, rc, false) != ctx ||
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0) != 0)
        {
            state.SkipWithError("cycle failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContextCycle)->Threads(1)->Threads(4)->UseRealTime();

void BM_ContextOverTheLink(benchmark::State& state)
{
    if (!node().ok)
    {
        state.SkipWithError("no context store");
        return;
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("link-bench@host", rc, false, 1);
    if (ctx == nullptr)
    {
        state.SkipWithError(("no context: " + std::string(cSipShmData::rcStr(rc))).c_str());
        return;
    }
    const int32_t index = ctx->getIndex();
    std::string msg(sipEncodeDecode::CONTEXT_MSG_SIZE, '\0');
    char* cursor = msg.data();
    int len = static_cast<int>(msg.size());
    sipEncodeDecode::EncodeContextAll(ctx, cursor, len);
    msg.resize(static_cast<std::size_t>(len));
    cSipShmData::freeContextByIndex(index, false, 0);
    const vyt::pair::tPairKey key{7};
    cSipSyncFrameReader reader(key);
    uint64_t seq = 0;
    std::string frame;
    std::string got;
    for (auto _ : state)
    {
        frame.clear();
        sipSyncEncodeFrame(key, seq++, msg.data(), msg.size(), frame);
        reader.append(frame.data(), frame.size());
        if (reader.next(got) != cSipSyncFrameReader::MESSAGE)
        {
            state.SkipWithError("frame lost");
            return;
        }
        cSipContext* copy = nullptr;
        sipEncodeDecode::DecodeContextAll(copy, got.data(), static_cast<int>(got.size()));
        benchmark::DoNotOptimize(copy);
    }
    cSipShmData::freeContextByCallId("link-bench@host", false, 0);
    state.counters["msg_bytes"] = static_cast<double>(msg.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContextOverTheLink)->UseRealTime();

// The responder's walk over 10,000 live contexts (encoded and handed to the
// send queue; no link here, so the queue lets them go), pauses included.
void BM_BulkWalk10k(benchmark::State& state)
{
    if (!node().ok)
    {
        state.SkipWithError("no context store");
        return;
    }
    std::vector<int32_t> made;
    for (int i = 0; i < 10000; ++i)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(("walk-" + std::to_string(i) + "@host").c_str(), rc, false, 0);
        if (ctx == nullptr)
        {
            state.SkipWithError("store too small");
            return;
        }
        ctx->m_state = eCompleted;
        ctx->m_stateTime = 0;
        made.push_back(ctx->getIndex());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sipEncodeDecode::SyncContextToBackupNode());
    for (int32_t index : made)
        cSipShmData::freeContextByIndex(index, false, 0);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BulkWalk10k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
