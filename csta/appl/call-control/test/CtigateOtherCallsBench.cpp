// Cost of a call's engine events in ctigate while the devices of the call
// have other calls up: 1, 3 or 1,500 answered calls between the same two
// devices (a caller and a callee, each at one phone contact), then one more
// call that is delivered, answered and cleared. Each event goes the way the
// engine's transport hands it to ctigate: the sequence stage binds it to its
// call context (making the context of a new call) and call processing runs
// the call state machine, which builds the applications' event, and
// applies its result (the context of a cleared connection leaves the
// store). The figure is the CPU time of that one call, which must not grow
// with the calls the devices already have beyond the CallInformation events
// of the devices' other connections (three at most per event that asks).
// ACallBesideOtherCalls: no application monitors the devices;
// ACallBesideOtherCallsMonitored: one does, and its texts go out through
// this process (the transport of its connection).
//   build/bin/ctigate_other_calls_bench [--benchmark_filter=...]
// Its instructions, free of the machine's other load:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*oneCall*'
//       build/bin/ctigate_other_calls_bench --benchmark_filter='^ACallBesideOtherCalls/1500$'
//       --benchmark_min_time=1
// (the totals line of the callgrind output over the counter oneCalls: every
// call of oneCall so far, the benchmark's trial runs included; each run's
// first call, which pays for what is made on first use, is made outside
// oneCall).
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaInit.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitorRecord.h"
#include "CstaTtud.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaReplication.h"
#include "CstaServiceRecords.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaStoreFiles.h"
#include "CstaSubscriberEntries.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "CtigateEngineMessage.h"
#include "CtigateSequence.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "VytCom.h"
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
const char* const kSelf = "ctiothercalls";
constexpr int32_t kApplication = 5;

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
    // This process plays the transport of the monitoring application's
    // connection (its texts are read off after each call).
    ::setenv("VYT_LOGICAL_NAME", kSelf, 1);
    VytComRegInfo_t reg{};
    if (VytComRegister(0x202, &reg) != VytSuccess)
    {
        std::fprintf(stderr, "no registration with the platform's messaging: %d\n", static_cast<int>(VytErrno));
        std::abort();
    }
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/config") << "";
    CstaVytData::ReadAll();
    SetCstaStoreDir(dir);
    DAL::dalSetDbPath(dir + "/node.db");
    SetCstaReplicationSink([](const sRemoteMethodCall&) {});
    // The answers read from the node's data are kept from event to event as
    // ctigate's main loop keeps them (the data does not change here).
    cCstaInit::keepNodeDataAnswers();
}

// The texts queued for the application's transport, dropped.
void drainTransport()
{
    for (;;)
    {
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            return;
        std::free(m.data);
    }
}

// An application connection that monitors both devices, or none.
void monitorsOf(bool monitored)
{
    CstaConnectionRecord::detachStore();
    CstaConnectionRecord::setInstance(12);
    CstaMonitorRecord::detachStore();
    CstaMonitorRecord::setInstance(12);
    if (CstaConnectionRecord::rebuildMappingObjects() != 0 || CstaMonitorRecord::rebuildMappingObjects() != 0)
    {
        std::fprintf(stderr, "the connection and monitor stores cannot be made\n");
        std::abort();
    }
    // The records of an earlier benchmark go.
    (void)CstaMonitorRecord::delCstaMonitorRecordsFromMemoryAsync(kApplication);
    (void)CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(kApplication);
    if (!monitored)
        return;
    // The application's record (an application without one is not let in).
    static bool seeded = false;
    if (!seeded && SDAL::sdalSeedCstaApp("127.0.0.7", 0, "") != SDAL::SDAL_CSTA_OK)
    {
        std::fprintf(stderr, "the application's record cannot be stored\n");
        std::abort();
    }
    seeded = true;
    CstaCacheCstaAppData::get_instance().reset();
    CstaConnectionRecord r;
    r.m_connHandle = kApplication;
    r.m_connType = CONN_TYPE_TTUD;
    r.m_localAddr.ip.setIPAddress("127.0.0.1");
    r.m_localAddr.port = 1041;
    r.m_remoteAddr.ip.setIPAddress("127.0.0.7");
    r.m_remoteAddr.port = 40000;
    std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", kSelf);
    if (const int rc = CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r); rc != 0)
    {
        std::fprintf(stderr, "the application's connection cannot be stored: %d\n", rc);
        std::abort();
    }
    for (const char* dn : {kCaller, kCallee})
    {
        CstaMonitorRecord m(dn == kCaller ? "11M" : "12M");
        std::snprintf(m.m_deviceDN, sizeof m.m_deviceDN, "%s", dn);
        m.m_connHandle = kApplication;
        if (CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m) != 0)
        {
            std::fprintf(stderr, "the monitor of %s cannot be stored\n", dn);
            std::abort();
        }
    }
}

// A fresh store (the records of an earlier benchmark are dropped).
void freshStore(bool monitored)
{
    setUpOnce();
    monitorsOf(monitored);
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

void callsBesideOthers(benchmark::State& state, bool monitored)
{
    const int others = static_cast<int>(state.range(0));
    freshStore(monitored);
    cCalls calls;
    for (int i = 0; i < others; ++i)
    {
        calls.answered(static_cast<uint32_t>(i));
        drainTransport();
    }
    if (contextsOf(kCaller) != others || contextsOf(kCallee) != others)
    {
        std::fprintf(stderr, "%d and %d contexts up, not %d\n", contextsOf(kCaller), contextsOf(kCallee), others);
        std::abort();
    }
    uint32_t n = 1000000;
    // One call first, not counted: what is made or opened on first use (the
    // node database's connections, the kept answers, the kept events) is
    // not a cost of each call.
    calls.answered(++n);
    calls.cleared(n);
    drainTransport();
    for (auto _ : state)
    {
        oneCall(calls, ++n);
        drainTransport();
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
// The devices without a monitor: the events are made and completed but
// go to no application.
void ACallBesideOtherCalls(benchmark::State& state)
{
    callsBesideOthers(state, false);
}
// Each device monitored by one application: every event, the other
// connections' CallInformation with them, goes out to it as its text.
void ACallBesideOtherCallsMonitored(benchmark::State& state)
{
    callsBesideOthers(state, true);
}
BENCHMARK(ACallBesideOtherCalls)->Arg(1)->Arg(3)->Arg(1500)->Unit(benchmark::kMicrosecond);
BENCHMARK(ACallBesideOtherCallsMonitored)->Arg(1)->Arg(3)->Arg(1500)->Unit(benchmark::kMicrosecond);
} // namespace
