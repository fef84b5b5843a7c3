// Timers: create + cancel per second, in the timer service as the node daemon
// hosts it (with many timers running), and through the VytTm* calls: against
// the node daemon when the node of the environment (VYT_NODE_DIR) runs
// vytnode, else in the stand-alone mode; for a timer of another receiver
// (a request each) and for one addressed to the process itself (one-way).
#include "VytCom.h"
#include "VytTm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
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

// The same for timers addressed to the process itself: registered (as
// VYT_LOGICAL_NAME, else "tmbench"), it names its timers and sends create
// and cancel one-way, with no answer to wait for.
void BM_ApiCreateCancelOwn(benchmark::State& state)
{
    VytComRegInfo_t reg{};
    std::strncpy(reg.logicalName, "tmbench", sizeof(reg.logicalName) - 1);
    if (VytComRegister(0, &reg) != 0)
    {
        state.SkipWithError("cannot register");
        return;
    }
    VytTmInit();
    unsigned char data[24] = {};
    for (auto _ : state)
    {
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, reg.logicalName, 0, 35000, 0, data) != 0)
        {
            state.SkipWithError(("create failed, error " + std::to_string(VytErrno)).c_str());
            break;
        }
        VytTmCancelTimer(id);
        std::free(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApiCreateCancelOwn)->UseRealTime();
} // namespace
