// The call record writer: records per second through the client's writer
// thread (items_per_second, by the wall clock) and the CPU time a record
// costs the whole process (cpu_us_a_record: sender and writer), for bursts
// of one record (a lone call's commit), of 80 (4,000 calls/s over the 20 ms
// commit delay) and of 256 (a full batch), without retention, with the
// default one in a file not yet full and with one that deletes as many old
// records at each commit as the burst adds; and what a send costs the calling thread alone. The record is a
// basic call's, as the call engine fills it.
#include "UscCDRClient.h"
#include "VytTestDirs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <vector>

namespace
{
UscCDR basicCallRecord()
{
    UscCDR cdr;
    cdr.m_recordType = 100;
    UscCDR::copy(cdr.m_hostName, sizeof cdr.m_hostName, "node1");
    const unsigned char name[16] = {0x05, 0, 0, 0, 0xFF, 0x01, 0x6B, 0x26, 0, 0, 0, 0, 0, 0, 0, 0x01};
    std::memcpy(cdr.m_callId, name, sizeof name);
    cdr.setOrigDN("2001");
    cdr.setDestDN("2002");
    UscCDR::copy(cdr.m_ani, sizeof cdr.m_ani, "2001");
    cdr.m_startTime = {1767000000, 120000};
    cdr.m_answerTimeSec = 1767000001;
    cdr.m_releaseTimeSec = 1767000003;
    cdr.setCallDuration({1767000001, 0}, {1767000003, 250000});
    cdr.setAttempt(USC_ATTEMPT_COMPLETED);
    cdr.setComplete(16);
    cdr.m_origPartyId = USC_PARTY_ORIGINATING;
    cdr.m_termPartyId = USC_PARTY_TERMINATING;
    UscCDR::copy(cdr.m_gidNode, sizeof cdr.m_gidNode, "node1");
    cdr.setGlobalCallIDSequence(4711);
    UscCDR::copy(cdr.m_tidNode, sizeof cdr.m_tidNode, "node1");
    cdr.setGlobalThreadIDSequence(4712);
    cdr.setIngressSIPEndpoint("192.0.2.10:5060");
    cdr.setEgressSIPEndpoint("192.0.2.20:5062");
    cdr.m_flags = USC_CDR_FLAG_NO_MORE_CDRS;
    return cdr;
}

// The CPU time of every thread of the process so far, in microseconds.
double processCpuUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// A client writing to a file of its own in a fresh temporary directory.
struct sBenchClient
{
    explicit sBenchClient(int batch)
    {
        m_dir = vyttest::makeTempDirForProcess("cdr-bench");
        ::setenv("CDR_DB_FILE", (m_dir + "/cdr.db").c_str(), 1);
        m_ok = m_client.initialize(true);
        m_client.setBatch(batch);
        m_client.setQueueLimit(1 << 20);
    }
    ~sBenchClient() { m_client.terminate(); }
    std::string m_dir;
    UscCDRClient m_client;
    bool m_ok = false;
};

// Bursts of range(0) records, each committed in one transaction (the sends
// of a burst, then a flush); range(1) records kept (0: any number; the
// default count, 1,000,000, is never reached here: its deletes find
// nothing, as in a file not yet full; 2,000 is reached before the timing,
// as in a full one).
void BM_WriteBursts(benchmark::State& state)
{
    const int burst = static_cast<int>(state.range(0));
    sBenchClient c(burst);
    if (!c.m_ok)
    {
        state.SkipWithError("no database");
        return;
    }
    c.m_client.setRetention(state.range(1), 0);
    const UscCDR cdr = basicCallRecord();
    const std::vector<UscCallForwardCdr> none;
    // A small retained count is reached before the timing: every commit
    // deletes too.
    for (std::int64_t i = 0; state.range(1) <= 10000 && i < state.range(1); ++i)
        c.m_client.sendCDR(cdr, none);
    c.m_client.flush();
    const double cpuBefore = processCpuUs();
    for (auto _ : state)
    {
        for (int i = 0; i < burst; ++i)
            c.m_client.sendCDR(cdr, none);
        if (!c.m_client.flush())
        {
            state.SkipWithError("records not stored");
            break;
        }
    }
    const double records = static_cast<double>(state.iterations() * burst);
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["cpu_us_a_record"] = (processCpuUs() - cpuBefore) / records;
}


// What the calling thread pays to hand one record over (its own CPU time);
// the writer stores them meanwhile, and is waited for outside the timing.
void BM_Send(benchmark::State& state)
{
    sBenchClient c(256);
    if (!c.m_ok)
    {
        state.SkipWithError("no database");
        return;
    }
    const UscCDR cdr = basicCallRecord();
    const std::vector<UscCallForwardCdr> none;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            c.m_client.sendCDR(cdr, none);
        state.PauseTiming();
        c.m_client.flush();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
// CDR_BENCH_ITERATIONS fixes the iterations of every case (for instruction
// counts: the difference of two runs under callgrind is what the records
// between them cost, without the set-up).
const int gRegistered = [] {
    const char* fixed = std::getenv("CDR_BENCH_ITERATIONS");
    const int iterations = fixed != nullptr ? std::atoi(fixed) : 0;
    benchmark::internal::Benchmark* bursts = benchmark::RegisterBenchmark("BM_WriteBursts", BM_WriteBursts);
    bursts->ArgsProduct({{1, 80, 256}, {0, 2000, UscCDRClient::DEFAULT_KEEP_RECORDS}})->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::internal::Benchmark* send = benchmark::RegisterBenchmark("BM_Send", BM_Send);
    send->Unit(benchmark::kMicrosecond);
    if (iterations > 0)
    {
        bursts->Iterations(iterations);
        send->Iterations(iterations);
    }
    return 0;
}();
} // namespace
