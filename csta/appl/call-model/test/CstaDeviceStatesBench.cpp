// Cost of what every call event of a device asks the call-context store, at
// 1 and at 1,000 calls of that device (a hunt-group pilot, a call centre's
// number): the device's leg counts as the services rules read them, the
// context of the event's call (by engine call and by reported call id),
// whether the device has another call, a MakeCall's check for a request
// pending on its other calls, what a Delivered event reads of them, and
// storing and removing a context of the device. The full list of the device's states (one entry per call) is
// measured too: it is as long as the device has calls.
//   build/bin/ctigate_device_states_bench [--benchmark_filter=...]
#include "CstaCallContext.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "VytTestDirs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kDevice = "4000";
const char* const kContact = "10.0.0.1";

std::string engineCall(int i)
{
    char text[33];
    std::snprintf(text, sizeof text, "E%031d", i);
    return text;
}

// A fresh store with `calls` answered calls of the device at one contact.
void fill(int calls)
{
    static bool once = false;
    if (!once)
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_device_states_bench"));
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        once = true;
    }
    cCstaCallContext::detachStore();
    cCstaCallContext::setInstance(11);
    if (cCstaCallContext::rebuildMappingObjects() != 0)
        std::abort();
    // The records of an earlier run or benchmark are in the pool's file.
    std::vector<cCstaCallContext> old;
    cCstaCallContext::getCstaCallContextsForDevice(old, kDevice, nullptr);
    for (const cCstaCallContext& c : old)
        cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(c.m_cstaCtxId);
    for (int i = 0; i < calls; ++i)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, kDevice);
        std::strcpy(c.m_callingDeviceDN, "5000");
        std::strcpy(c.m_calledDeviceDN, kDevice);
        const std::string uce = engineCall(i);
        std::strcpy(c.m_uceCallContextId, uce.c_str());
        cCstaCallContext::reportedCallIdStringToBin(uce.c_str() + 1, c.m_reportedCallId);
        std::strcpy(c.m_contactIPAddress, kContact);
        c.m_contactPort = 5060;
        c.m_callSide = CALL_SIDE_B;
        c.m_connectionState = 3;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        if (rc != 0 && rc != -7)
        {
            std::fprintf(stderr, "context %d of %d not stored: %d\n", i, calls, rc);
            std::abort();
        }
    }
}

void DeviceStatesAtTheContact(benchmark::State& state)
{
    fill(static_cast<int>(state.range(0)));
    cCstaCallContext::tDevStates legs;
    for (auto _ : state)
    {
        cCstaCallContext::getConnectionState(kDevice, legs, nullptr, kContact, 5060, "", nullptr);
        benchmark::DoNotOptimize(legs.data());
    }
    state.counters["legs"] = static_cast<double>(legs.size());
}
BENCHMARK(DeviceStatesAtTheContact)->Arg(1)->Arg(1000);

void LegCountsOfTheServicesRules(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    fill(calls);
    const std::string own = engineCall(calls - 1).substr(1);
    cCstaCallContext::sDeviceLegs legs;
    for (auto _ : state)
    {
        cCstaCallContext::getDeviceLegs(kDevice, legs, nullptr, kContact, 5060, "", nullptr, 3, own.c_str(), 5);
        benchmark::DoNotOptimize(legs.counts.n);
    }
    state.counters["legs"] = static_cast<double>(legs.counts.n);
}
BENCHMARK(LegCountsOfTheServicesRules)->Arg(1)->Arg(1000);

void ContextOfTheReportedCall(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    fill(calls);
    unsigned char rcid[16];
    cCstaCallContext::reportedCallIdStringToBin(engineCall(calls - 1).c_str() + 1, rcid);
    char out[17];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cCstaCallContext::getCstaCallContextIDFromReportedID(rcid, kDevice, out, nullptr, nullptr, false));
}
BENCHMARK(ContextOfTheReportedCall)->Arg(1)->Arg(1000);

void ContextOfTheEventsCall(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    fill(calls);
    const std::string last = engineCall(calls - 1);
    char out[17];
    for (auto _ : state)
        benchmark::DoNotOptimize(cCstaCallContext::getCstaCallContextID(last.c_str(), kDevice, out));
}
BENCHMARK(ContextOfTheEventsCall)->Arg(1)->Arg(1000);

void DeviceHasAnotherCall(benchmark::State& state)
{
    fill(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cCstaCallContext::deviceDNHasCalls(kDevice, "", nullptr));
}
BENCHMARK(DeviceHasAnotherCall)->Arg(1)->Arg(1000);

// A MakeCall's check for a request pending on the device's other calls at
// its contact (none is), and the other-calls answers of a Delivered event.
void PendingRequestOfAMakeCall(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    fill(calls);
    char id[17];
    if (cCstaCallContext::getCstaCallContextID(engineCall(calls - 1).c_str(), kDevice, id) != 0)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cCstaCallContext::checkForPendingRequest(id, cCstaCallContext::PENDING_KIND_MAKE_CALL, "0001", 7));
}
BENCHMARK(PendingRequestOfAMakeCall)->Arg(1)->Arg(1000);

void OtherCallsOfADeliveredCall(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    fill(calls);
    cCstaCallContext own(cCstaCallContext::NO_ID);
    char id[17];
    if (cCstaCallContext::getCstaCallContextID(engineCall(calls - 1).c_str(), kDevice, id) != 0 ||
        cCstaCallContext::getCstaCallContextFromSharedMemory(id, own) != 0)
        std::abort();
    std::string address;
    uint16_t port = 0;
    std::vector<std::string> secondary;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cCstaCallContext::getLatestOtherContact(&own, address, port));
        secondary.clear();
        cCstaCallContext::getOtherCallRecordsFlagged(&own, CCFLAG_KEYSET_SECONDARYLINE,
                                                     cCstaCallContext::OTHERS_ACTIVE, secondary, 1);
        benchmark::DoNotOptimize(cCstaCallContext::isOtherCallAlerting(&own));
    }
}
BENCHMARK(OtherCallsOfADeliveredCall)->Arg(1)->Arg(1000);

void StoreAndRemoveAContext(benchmark::State& state)
{
    fill(static_cast<int>(state.range(0)));
    int n = 1000000;
    for (auto _ : state)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, kDevice);
        const std::string uce = engineCall(++n);
        std::strcpy(c.m_uceCallContextId, uce.c_str());
        cCstaCallContext::reportedCallIdStringToBin(uce.c_str() + 1, c.m_reportedCallId);
        c.m_callSide = CALL_SIDE_B;
        cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(c.m_cstaCtxId);
    }
}
BENCHMARK(StoreAndRemoveAContext)->Arg(1)->Arg(1000);
} // namespace
