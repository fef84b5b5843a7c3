// What the table of registrations waiting for the registrar costs a
// registration, as a REGISTER's road asks it: the check for one waiting on
// the context and the order of CSeqs, the entry when the request is sent,
// the main loop's look-up of the reply's queue, the process thread's
// look-up of the registration, its removal with the answer, and the
// time-out check of every heartbeat (ten a second a queue, here one per 333
// registrations of a thread: 10,000 a second over three threads). The
// argument is the registrations waiting at once a thread (the registrar's
// delay times the rate); with several threads each works on contexts of its
// own, as process threads do.
//   build/bin/sigutils_register_waiting_bench
#include "sipRegisterWaiting.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace
{
cSipRegistrationAppl* applOf(int32_t context)
{
    // Only the address is kept: a distinct one a context.
    return reinterpret_cast<cSipRegistrationAppl*>(static_cast<uintptr_t>(context) * 16 + 16);
}

void BM_RegistrationThroughTheWaitingTable(benchmark::State& state)
{
    static cSipRegisterWaiting table;
    const int depth = static_cast<int>(state.range(0));
    const int queue = state.thread_index();
    // Contexts of this thread: the store hands out indexes of every range.
    const int32_t first = queue * 40000;
    int32_t next = first;
    std::deque<int32_t> waiting;
    std::vector<cSipRegistrationAppl*> overdue;
    int64_t done = 0;
    for (auto _ : state)
    {
        const int32_t context = next;
        next = next + 1 < first + 40000 ? next + 1 : first;
        benchmark::DoNotOptimize(table.find(context));
        benchmark::DoNotOptimize(table.visit(context, [](cSipRegistrationAppl* a) { benchmark::DoNotOptimize(a); }));
        table.enter(context, applOf(context), queue, std::chrono::seconds(4));
        waiting.push_back(context);
        if (static_cast<int>(waiting.size()) > depth)
        {
            const int32_t answered = waiting.front();
            waiting.pop_front();
            benchmark::DoNotOptimize(table.queueOf(answered));
            benchmark::DoNotOptimize(table.find(answered));
            table.leave(answered, applOf(answered));
        }
        if (++done % 333 == 0)
        {
            overdue.clear();
            table.overdue(queue, cSipRegisterWaiting::tClock::now(), overdue);
        }
    }
    for (int32_t context : waiting)
        table.leave(context, applOf(context));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistrationThroughTheWaitingTable)->Arg(1)->Arg(1000)->Arg(5000)->Threads(1)->Threads(3)->UseRealTime();
} // namespace
