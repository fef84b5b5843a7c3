// Cost of a call's engine events in ctigate while the devices of the call
// have other calls up: 1 or 1,500 answered calls between the same two
// devices (a caller and a callee, each at one phone contact), then one more
// call that is delivered, answered and cleared. Each event goes the way the
// engine's transport hands it to ctigate: the sequence stage binds it to its
// call context (making the context of a new call) and call processing runs
// the call state machine, which builds the applications' event, and
// applies its result (the context of a cleared connection leaves the
// store). The figure is the CPU time of that one call, which must not grow
// with the calls the devices already have.
//   build/bin/ctigate_other_calls_bench [--benchmark_filter=...]
// Its instructions, free of the machine's other load:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*oneCall*'
//       build/bin/ctigate_other_calls_bench --benchmark_filter=/1500 --benchmark_min_time=0.01
// (the totals line of the callgrind output over the counter oneCalls: every
// call of oneCall so far, the benchmark's trial runs included).
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "CtigateEngineMessage.h"
#include "CtigateSequence.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const char* const kCaller = "3001";
const char* const kCallee = "5001";

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    int dup = 0;
    if (!InitCSTATags(CSTA_RULES_FILE, dup))
        std::abort();
    const std::string dir = vyttest::makeTempDirForProcess("ctigate_other_calls_bench");
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::unsetenv("VYT_CFG_FILE");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/config") << "";
    CstaVytData::ReadAll();
    SetCstaStoreDir(dir);
    DAL::dalSetDbPath(dir + "/node.db");
    SetCstaReplicationSink([](const sRemoteMethodCall&) {});
}

// A fresh store (the records of an earlier benchmark are dropped).
void freshStore()
{
    setUpOnce();
    cCstaCallContext::detachStore();
    cCstaCallContext::setInstance(12);
    if (cCstaCallContext::rebuildMappingObjects() != 0)
        std::abort();
    for (const char* dn : {kCaller, kCallee})
    {
        std::vector<cCstaCallContext> old;
        cCstaCallContext::getCstaCallContextsForDevice(old, dn, nullptr);
        for (const cCstaCallContext& c : old)
            cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId);
    }
}

class cCalls
{
public:
    // One engine event of call n at the device on side 0 (the caller) or 1
    // (the callee), with the connection state the engine reports with it.
    void event(int32_t kind, int32_t side, uint32_t n, int32_t state)
    {
        cCstaEventElement ev;
        ev.setEvent(kind);
        ev.setcallSide(side);
        sCommonContextId source{};
        std::memset(source.contextName, 0xC4, sizeof source.contextName);
        std::memcpy(source.contextName + 12, &n, sizeof n);
        ev.setsourceContext(source);
        sCstaDeviceInfo d{};
        d.deviceID.setDn(side == 0 ? kCaller : kCallee);
        ev.setReportingDevice(d);
        ev.setConnectionDevice(d);
        d.deviceID.setDn(kCaller);
        ev.setCallingDevice(d);
        d.deviceID.setDn(kCallee);
        ev.setCalledDevice(d);
        if (kind == CSTA_EVENT_DELIVERED)
            ev.setAlertingDevice(d);
        else if (kind == CSTA_EVENT_ESTABLISHED)
            ev.setAnsweringDevice(d);
        else if (kind == CSTA_EVENT_CONNECTIONCLEARED)
            ev.setReleasingDevice(d);
        sReportedCallId rcid{};
        std::memset(rcid.m_callId, 0xD4, sizeof rcid.m_callId);
        std::memcpy(rcid.m_callId + 12, &n, sizeof n);
        ev.setReportedCallId(rcid);
        cMsgHostAddressPort contact{};
        contact.m_host.setHostAddress(side == 0 ? "127.0.0.21" : "127.0.0.22");
        contact.m_port = 5060;
        ev.setContactTransportAddress(contact);
        ev.setState(state);
        ev.setCause(CSTA_EVENT_CONNECTIONCLEARED == kind ? 3 : 22);
        VArray flat;
        ev.Flatten(flat);
        cMessage m;
        CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_EVENT, flat);
        m_stage.messageHandler(m);
    }
    // The events of call n up to its answer, at both devices.
    void answered(uint32_t n)
    {
        event(CSTA_EVENT_SERVICE_INITIATED, 0, n, CSTA_INITIATED);
        event(CSTA_EVENT_DELIVERED, 1, n, CSTA_ALERTING);
        event(CSTA_EVENT_DELIVERED, 0, n, CSTA_CONNECTED);
        event(CSTA_EVENT_ESTABLISHED, 1, n, CSTA_CONNECTED);
        event(CSTA_EVENT_ESTABLISHED, 0, n, CSTA_CONNECTED);
    }
    void cleared(uint32_t n)
    {
        event(CSTA_EVENT_CONNECTIONCLEARED, 0, n, CSTA_NULL);
        event(CSTA_EVENT_CONNECTIONCLEARED, 1, n, CSTA_NULL);
    }

private:
    std::vector<std::string> m_unbound;
    cReserveThread m_stage{[this](cMessage& m) { m_unbound.emplace_back(WrapperOf(m)->m_callContextId); }};
};

// One call beside the others, from its set-up to its end: apart, so that
// an instruction count can take it alone (valgrind --tool=callgrind
// --collect-atstart=no --toggle-collect='*oneCall*', Ir over its calls).
uint64_t g_oneCalls = 0;
__attribute__((noinline)) void oneCall(cCalls& calls, uint32_t n)
{
    calls.answered(n);
    calls.cleared(n);
    // Counted last: no call ends the function, so that its return (where
    // the count stops) is seen.
    ++g_oneCalls;
}

int contextsOf(const char* dn)
{
    return cCstaCallContext::getCstaContextCountForDevice(dn, true);
}

void ACallBesideOtherCalls(benchmark::State& state)
{
    const int others = static_cast<int>(state.range(0));
    freshStore();
    cCalls calls;
    for (int i = 0; i < others; ++i)
        calls.answered(static_cast<uint32_t>(i));
    if (contextsOf(kCaller) != others || contextsOf(kCallee) != others)
    {
        std::fprintf(stderr, "%d and %d contexts up, not %d\n", contextsOf(kCaller), contextsOf(kCallee), others);
        std::abort();
    }
    uint32_t n = 1000000;
    for (auto _ : state)
    {
        oneCall(calls, ++n);
    }
    // Every cleared call left the store.
    if (contextsOf(kCaller) != others || contextsOf(kCallee) != others)
    {
        std::fprintf(stderr, "%d and %d contexts left, not %d\n", contextsOf(kCaller), contextsOf(kCallee), others);
        std::abort();
    }
    state.counters["others"] = others;
    state.counters["oneCalls"] = static_cast<double>(g_oneCalls);
}
BENCHMARK(ACallBesideOtherCalls)->Arg(1)->Arg(3)->Arg(1500)->Unit(benchmark::kMicrosecond);
} // namespace
