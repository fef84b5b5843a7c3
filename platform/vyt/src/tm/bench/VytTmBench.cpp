// Timers: create + cancel per second, in the timer service as the node daemon
// hosts it (with many timers running), and through the VytTm* calls: against
// the node daemon when the node of the environment (VYT_NODE_DIR) runs
// vytnode, else in the stand-alone mode.
#include "VytTm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
class cNullSink : public vyt::tm::iTimerSink
{
public:
    int deliver(const char*, const VytTmNotifyMsg&) override { return 0; }
};

void BM_ServiceCreateCancel(benchmark::State& state)
{
    vyt::tm::cMonotonicClock clock;
    cNullSink sink;
    vyt::tm::cVytTimerService service(clock, sink, 1);
    // Timers already running, as on a loaded node.
    VytTmTimerId id{};
    for (int i = 0; i < state.range(0); ++i)
        service.create("ucebk1", 0, 600000 + i, 0, nullptr, id);
    unsigned char data[20] = {};
    for (auto _ : state)
    {
        service.create("ucebk1", 0, 35000, 0, data, id);
        service.cancel(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceCreateCancel)->Arg(0)->Arg(100000);

void BM_ApiCreateCancel(benchmark::State& state)
{
    VytTmInit();
    unsigned char data[24] = {};
    for (auto _ : state)
    {
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "ucebk1", 0, 35000, 0, data) != 0)
        {
            state.SkipWithError("create failed");
            break;
        }
        VytTmCancelTimer(id);
        std::free(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApiCreateCancel)->UseRealTime();
} // namespace
