// Messages of an existing call through the intake, the context fetch, a
// no-op owner model and the local put; and SETUP create plus delete.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "UceGlobals.h"
#include "UceProgress.h"
#include "UceTestEngine.h"

// Every C++ heap allocation of the process is counted, so that the figure
// "allocations per message" shows the steady path allocates nothing.
namespace {
uint64_t gAllocations = 0;
}
void* operator new(std::size_t n)
{
    ++gAllocations;
    // malloc may return null for a size of zero, which would be taken for exhaustion here, so a
    // request for 0 bytes asks for 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {
class cNoop : public UceSvcModel
{
public:
    cNoop() : UceSvcModel(60, 1) {}
    void process(UceEvent*, UceDistributor* d) override
    {
        // The flag is read while a message is being processed, so a caller sets it before the
        // delivery it is meant for.
        if (deleteCall) d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 60);
    }
    bool deleteCall = false;
};

cUceTestEngine& engine()
{
    // Built at first use and shared by both benchmarks, so the model's flag carries over from one
    // to the other.
    static cUceTestEngine* e = [] {
        auto* t = new cUceTestEngine("ucebench");
        t->serviceHost().register_service(new cNoop());
        return t;
    }();
    return *e;
}

cNoop* noop()
{
    UceAbstractModel* m = nullptr;
    engine().serviceHost().get_service_instance(60, m);
    // The cast relies on 60 being the id under which engine() registered the cNoop.
    return static_cast<cNoop*>(m);
}

cUceSetup setupFrom(const char* alias)
{
    cUceSetup s;
    s.m_messageId = UCE_MSGTYPE_SETUP;
    s.m_sourceAliasName.set(alias);
    s.m_smType = UCE_SIP_SM;
    return s;
}
}  // namespace

static void BM_MessageOfAnExistingCall(benchmark::State& state)
{
    cUceSetup setup = setupFrom("uagate11");
    engine().deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength());
    const sCommonContextId ctx = engine().lastContext();
    noop()->deleteCall = false;
    cUceProgress progress;
    progress.m_sourceAliasName.set("uagate11");
    progress.m_destContext = ctx;
    progress.m_callSide = 60;
    // One delivery ahead of the count keeps first-use allocations out of the figure.
    engine().deliver(UCE_VYT_MSGTYPE_CALL, &progress, progress.sendLength());
    const uint64_t before = gAllocations;
    for (auto _ : state) {
        progress.m_callSide = 60;
        benchmark::DoNotOptimize(engine().deliver(UCE_VYT_MSGTYPE_CALL, &progress, progress.sendLength()));
    }
    state.SetItemsProcessed(state.iterations());
    // Divided as doubles so that rare allocations still show: 1 in 4 messages gives 0.25, not 0.
    state.counters["allocs_per_msg"] =
        static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageOfAnExistingCall);

static void BM_SetupCreateAndDelete(benchmark::State& state)
{
    cUceSetup setup = setupFrom("uagate11");
    cUceProgress progress;
    progress.m_sourceAliasName.set("uagate11");
    for (auto _ : state) {
        // The previous pass left the flag true; uncleared, the model would request the delete
        // during the SETUP.
        noop()->deleteCall = false;
        engine().deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength());
        // Read again on each pass, since the call of the pass before was to be deleted.
        progress.m_destContext = engine().lastContext();
        progress.m_callSide = 60;
        noop()->deleteCall = true;
        engine().deliver(UCE_VYT_MSGTYPE_CALL, &progress, progress.sendLength());
    }
    // The other benchmark delivers its SETUP before clearing the flag, so it must not stay true
    // here.
    noop()->deleteCall = false;
    // One item is a whole pass, two deliveries.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetupCreateAndDelete);
