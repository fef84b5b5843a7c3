// Decoding and freeing a marshalled CSTA event as ctigate receives it from
// the engine: a Delivered-like event of four devices, a call id, a context
// id, two texts and the integer elements of every CTI event. CPU time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "CstaMarshalled.h"

namespace
{
sCstaDeviceInfo device(const char* dn)
{
    sCstaDeviceInfo d;
    d.init();
    d.infoAvailability = 1;
    std::strncpy(d.FQN, dn, sizeof d.FQN - 1);
    return d;
}

// The flat form of one typical event, made once.
const VArray& typicalEvent()
{
    static const VArray flat = [] {
        cCstaEventElement ev;
        ev.setEvent(3);
        ev.setState(2);
        ev.setCause(22);
        ev.setSequenceNum(41);
        ev.setEventInfo(0x11);
        ev.setCallCharacteristics(0);
        ev.setMediaType(1);
        ev.setDeviceId(7);
        ev.setReportingDevice(device("2001"));
        ev.setCallingDevice(device("2001"));
        ev.setCalledDevice(device("2002"));
        ev.setAlertingDevice(device("2002"));
        sReportedCallId callId;
        std::memset(&callId, 0x5A, sizeof callId);
        ev.setReportedCallId(callId);
        sCommonContextId context;
        std::memset(&context, 0, sizeof context);
        std::memcpy(context.contextName, "ctx-0001-0002-03", 16);
        context.contextType = 1;
        ev.setPartnerContext(context);
        ev.setAssociatedCalledDevice("2002");
        ev.setAssociatedCallingDevice("+4930123456789012");
        VArray out;
        ev.Flatten(out);
        return out;
    }();
    return flat;
}

// A new message per received event, destroyed after use (ctigate's path).
void BM_DecodeAndFreeEvent(benchmark::State& state)
{
    const VArray& flat = typicalEvent();
    for (auto _ : state)
    {
        cCstaEventElement ev;
        const uint8_t* cursor = flat.GetBaseAddr();
        size_t remaining = flat.UsedBufferSize();
        bool whole = ev.Unflatten(cursor, remaining);
        benchmark::DoNotOptimize(whole);
        int32_t event = 0;
        sCstaDeviceInfo calling;
        benchmark::DoNotOptimize(ev.getEvent(event));
        benchmark::DoNotOptimize(ev.getCallingDevice(calling));
        if (!whole || remaining != 0)
            state.SkipWithError("the event did not read whole");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndFreeEvent);

// One message read again and again (its fields freed by each read).
void BM_DecodeIntoOneMessage(benchmark::State& state)
{
    const VArray& flat = typicalEvent();
    cCstaEventElement ev;
    for (auto _ : state)
    {
        const uint8_t* cursor = flat.GetBaseAddr();
        size_t remaining = flat.UsedBufferSize();
        bool whole = ev.Unflatten(cursor, remaining);
        benchmark::DoNotOptimize(whole);
        if (!whole)
            state.SkipWithError("the event did not read whole");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeIntoOneMessage);

// Building and flattening the same event (the engine's side).
void BM_BuildAndFlattenEvent(benchmark::State& state)
{
    const sCstaDeviceInfo a = device("2001");
    const sCstaDeviceInfo b = device("2002");
    VArray out;
    for (auto _ : state)
    {
        cCstaEventElement ev;
        ev.setEvent(3);
        ev.setState(2);
        ev.setCause(22);
        ev.setSequenceNum(41);
        ev.setReportingDevice(a);
        ev.setCallingDevice(a);
        ev.setCalledDevice(b);
        ev.setAssociatedCalledDevice("2002");
        out.Erase();
        ev.Flatten(out);
        benchmark::DoNotOptimize(out.GetBaseAddr());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndFlattenEvent);
}  // namespace
