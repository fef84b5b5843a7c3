// Transactions drained from a filled database-update queue into the node
// database (one contact create each, up to 64 transactions per database
// commit), as the contact-database process of a node alone drains them: CPU
// per transaction with the connection at synchronous NORMAL (as provdbsyncd
// runs) and at FULL.
// BM_DrainPaced: registrations arriving at a rate (XDM_BENCH_RATE a second,
// 20,000 unless set, for one second), each a transaction of a contact create
// and its endpoint's update as the registrar queues them; every 64 (the
// registrar's group, answered 200 as it is queued) are drained as their
// notice drains them. It prints the writer's CPU per registration, the time
// from a registration's queueing (its 200) to the commit that holds its row
// (mean and largest), and behind_ms: how far the drains ended behind the
// arrivals at most (0: the writer kept up).
// BM_DrainNoticed: the same arrivals, each group's registration-available
// notice and the bound tick handled as the process handles them (the
// notice's checks of the database role and the queue's fill included). The
// same counters.
// BM_DrainAtBoundTick: the same arrivals with no notice at all (as while the
// registrar puts its notices off): only the bound tick, every
// XDM_DBREG_BOUND_TICK_MS, drains what was queued since the last one. The
// same counters; ms_200_to_disk_max stays within the bound
// (XDM_DBREG_ROW_BOUND_MS) while the writer keeps up.
// Google Benchmark, not a test: build/bin/dbsync_bench.
#include "ShmDbUpdateRecordTbl.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointContactDb.h"
#include "XdmHandlerDbReg.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaStore.h"
#include "XlaZoneTbl.h"

#include "DalDb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Room for a few thousand queued records.
const std::map<std::string, std::string> kBenchSizes = {
    {"Quv/Xdm/maxSipProcessTblSize", "16384"},      {"Quv/Xdm/maxContactTblSize", "65536"},
    {"Quv/Xdm/maxDbUpdateQueueTblSize", "16000000"}, {"Quv/Xdm/maxAssocEpTblSize", "65536"},
    {"Quv/Xdm/maxEpEncryptTblSize", "65536"},        {"Quv/Xdm/maxAccessTokenTblSize", "65536"},
};
constexpr int kEndpointId = 21;
constexpr int kPerRound = 1000;
// The paced run's endpoints (ids from kPacedFirst), each registered in turn.
constexpr int kPacedFirst = 1000;
constexpr int kPacedEndpoints = 2000;
constexpr int kPacedGroup = 64;

double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

class cBenchHandler : public XDM::XdmHandlerDbReg
{
public:
    bool prepare(bool normal)
    {
        int reconnect = 5;
        short mode = 2;
        if (!m_databaseServer.initialize(reconnect, mode) || !m_configuration.read())
            return false;
        setProcess("XdmDbRegistrar1");
        m_platform.setProcess("XdmDbRegistrar1");
        // A node alone, as the registration load script runs it: no partner
        // to tell of each drained transaction.
        m_platform.setClusterConfSimplex(true);
        setNode(1);
        return !normal || m_databaseServer.getConnection()->setSynchronousNormal();
    }
};

struct sNode
{
    sNode()
    {
        if (!XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries))
            return;
        DAL::dalSetDbPath(m_node.dir() + "/node.db");
        int reconnect = 5;
        short mode = 2;
        if (!m_database.initialize(reconnect, mode))
            return;
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        if (!m_translation.initialize())
            return;
        if (m_database.executeBound(m_platform,
                                    "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 3, 7)",
                                    "%s%d", {DBBindValue(std::string("bench")), DBBindValue(kEndpointId)},
                                    false) < 0)
            return;
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        XLA::Endpoint endpoint;
        endpoint.m_epId = kEndpointId;
        endpoint.m_data.m_accountAuth = 1;
        m_translation.beginCommand();
        m_ready = m_translation.create(m_platform, endpoint, "bench") == XDM_CAT_SUCCESS;
        m_translation.endCommand(m_ready);
    }
    // The paced run's endpoints in the node database.
    bool addPacedEndpoints()
    {
        if (m_pacedReady)
            return true;
        for (int i = 0; i < kPacedEndpoints; ++i)
            if (m_database.executeBound(m_platform,
                                        "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 3, 7)",
                                        "%s%d",
                                        {DBBindValue(std::to_string(kPacedFirst + i)), DBBindValue(kPacedFirst + i)},
                                        false) < 0)
                return false;
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_pacedReady = true;
        return true;
    }
    // A registration's transaction as the registrar queues it: the new
    // contact and its endpoint's registered state.
    bool queueRegistration()
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        ++m_next;
        const int endpointId = kPacedFirst + m_next % kPacedEndpoints;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        XdmEndpointContact_t& c = tx.addContactList[0];
        c.m_id = 2 * m_next + 1;
        c.m_endpointId = endpointId;
        std::snprintf(c.m_host, sizeof c.m_host, "10.%d.%d.%d", (m_next >> 16) & 255, (m_next >> 8) & 255,
                      m_next & 255);
        c.m_port = 5060;
        c.m_transportType = 1;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:%d@%s:5060", endpointId, c.m_host);
        std::strcpy(c.m_contactUuid, "u1");
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        tx.updateEndpointCount = 1;
        tx.updateEndpointList = new XdmEndpoint_t[1];
        XdmEndpoint_t& e = tx.updateEndpointList[0];
        e.m_id = endpointId;
        e.setName(std::to_string(endpointId).c_str());
        e.m_endpointType = 3;
        e.m_registration = 7;
        e.m_timeToLive = 3600;
        return XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, true);
    }
    ~sNode() { m_translation.terminate(); }

    // One queued transaction of one contact create.
    bool queue()
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        XdmEndpointContact_t& c = tx.addContactList[0];
        ++m_next;
        c.m_id = 2 * m_next + 1;
        c.m_endpointId = kEndpointId;
        std::snprintf(c.m_host, sizeof c.m_host, "10.%d.%d.%d", (m_next >> 16) & 255, (m_next >> 8) & 255,
                      m_next & 255);
        c.m_port = 5060;
        c.m_transportType = 1;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bench@%s:5060", c.m_host);
        std::strcpy(c.m_contactUuid, "u1");
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        return XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, true);
    }

    shmtest::cShmTestNode m_node{kBenchSizes};
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
    bool m_ready = false;
    bool m_pacedReady = false;
    int m_next = 0;
};

void drain(benchmark::State& state, bool normal)
{
    sNode node;
    cBenchHandler handler;
    if (!node.m_ready || !handler.prepare(normal))
    {
        state.SkipWithError("node not set up");
        return;
    }
    int64_t written = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kPerRound; ++i)
            if (!node.queue())
            {
                state.SkipWithError("queue full");
                return;
            }
        state.ResumeTiming();
        if (handler.syncProcessDBUpdate(0) != XDM::XdmHandlerDbReg::DRAIN_EMPTY)
        {
            state.SkipWithError("drain refused");
            return;
        }
        written += kPerRound;
    }
    state.SetItemsProcessed(written);
    state.counters["us_cpu_per_tx"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The paced runs' rate and figures.
int pacedRate()
{
    const char* rateText = std::getenv("XDM_BENCH_RATE");
    return rateText != nullptr && std::atoi(rateText) > 0 ? std::atoi(rateText) : 20000;
}

struct sPacedFigures
{
    double m_cpuUs = 0;
    double m_latencySumMs = 0;
    double m_latencyMaxMs = 0;
    double m_behindMs = 0;
    int64_t m_written = 0;
    // A group of registrations answered at answered, written by done.
    void written(std::chrono::steady_clock::time_point answered, std::chrono::steady_clock::time_point done)
    {
        const double ms = std::chrono::duration<double, std::milli>(done - answered).count();
        m_latencySumMs += ms * kPacedGroup;
        m_latencyMaxMs = std::max(m_latencyMaxMs, ms);
        m_written += kPacedGroup;
    }
    // A group's registrations queued at due (they arrived over its
    // interval), or as soon as the run is back if it is behind: false (the
    // run skipped) when the queue is full.
    bool arrive(benchmark::State& state, sNode& node, std::chrono::steady_clock::time_point due)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < due)
            std::this_thread::sleep_until(due);
        else
            m_behindMs = std::max(m_behindMs, std::chrono::duration<double, std::milli>(now - due).count());
        for (int i = 0; i < kPacedGroup; ++i)
            if (!node.queueRegistration())
            {
                state.SkipWithError("queue full");
                return false;
            }
        return true;
    }
    void report(benchmark::State& state, int rate) const
    {
        const double n = static_cast<double>(m_written);
        state.SetItemsProcessed(m_written);
        state.counters["us_cpu_per_registration"] = m_written > 0 ? m_cpuUs / n : 0;
        state.counters["ms_200_to_disk_mean"] = m_written > 0 ? m_latencySumMs / n : 0;
        state.counters["ms_200_to_disk_max"] = m_latencyMaxMs;
        state.counters["behind_ms"] = m_behindMs;
        state.counters["rate"] = rate;
    }
};

// The paced runs' node, with its endpoints, and writer: false (the run
// skipped) when either could not be made.
bool pacedSetUp(benchmark::State& state, sNode& node, cBenchHandler& handler)
{
    if (node.m_ready && handler.prepare(true) && node.addPacedEndpoints())
        return true;
    state.SkipWithError("node not set up");
    return false;
}

void BM_DrainPaced(benchmark::State& state)
{
    sNode node;
    cBenchHandler handler;
    if (!pacedSetUp(state, node, handler))
        return;
    const int rate = pacedRate();
    using tClock = std::chrono::steady_clock;
    const auto groupEvery = std::chrono::nanoseconds(1000000000LL * kPacedGroup / rate);
    sPacedFigures f;
    for (auto _ : state)
    {
        const auto start = tClock::now();
        for (int g = 0; g < rate / kPacedGroup; ++g)
        {
            // The group's registrations arrive over its interval; they are
            // answered (and queued) together at its end.
            const auto due = start + groupEvery * (g + 1);
            if (!f.arrive(state, node, due))
                return;
            const auto answered = tClock::now();
            const double before = threadCpuUs();
            if (handler.syncProcessDBUpdate(kPacedGroup) == XDM::XdmHandlerDbReg::DRAIN_REFUSED)
            {
                state.SkipWithError("drain refused");
                return;
            }
            f.m_cpuUs += threadCpuUs() - before;
            f.written(answered, tClock::now());
        }
    }
    f.report(state, rate);
}

// The paced runs' bound tick: at its time, what is queued drained as the
// tick drains it, the writer's CPU counted, and the next tick's time set;
// false when the database refused the drain.
struct sBoundTicks
{
    using tClock = std::chrono::steady_clock;
    std::chrono::milliseconds m_every{XDM::XdmHandlerDbReg::XDM_DBREG_BOUND_TICK_MS};
    tClock::time_point m_next;
    explicit sBoundTicks(tClock::time_point start) : m_next(start + m_every) {}
    bool tick(cBenchHandler& handler, sPacedFigures& f)
    {
        std::this_thread::sleep_until(m_next);
        m_next += m_every;
        const double before = threadCpuUs();
        if (handler.drainWithinBound() == XDM::XdmHandlerDbReg::DRAIN_REFUSED)
            return false;
        f.m_cpuUs += threadCpuUs() - before;
        return true;
    }
};

void BM_DrainAtBoundTick(benchmark::State& state)
{
    sNode node;
    cBenchHandler handler;
    if (!pacedSetUp(state, node, handler))
        return;
    const int rate = pacedRate();
    using tClock = std::chrono::steady_clock;
    const auto groupEvery = std::chrono::nanoseconds(1000000000LL * kPacedGroup / rate);
    sPacedFigures f;
    for (auto _ : state)
    {
        const auto start = tClock::now();
        sBoundTicks ticks(start);
        // The answer times of the groups queued since the last tick.
        std::vector<tClock::time_point> waiting;
        auto tick = [&]() -> bool {
            if (!ticks.tick(handler, f))
                return false;
            const auto done = tClock::now();
            for (const auto& answered : waiting)
                f.written(answered, done);
            waiting.clear();
            return true;
        };
        for (int g = 0; g < rate / kPacedGroup; ++g)
        {
            const auto due = start + groupEvery * (g + 1);
            while (ticks.m_next <= due)
                if (!tick())
                {
                    state.SkipWithError("drain refused");
                    return;
                }
            if (!f.arrive(state, node, due))
                return;
            waiting.push_back(tClock::now());
        }
        if (!tick())
        {
            state.SkipWithError("drain refused");
            return;
        }
    }
    f.report(state, rate);
}

// The notice of each group (kPacedGroup registrations, as the registrar
// announces its group's commit) and the bound tick every
// XDM_DBREG_BOUND_TICK_MS, as the process handles them: a group is written
// at its notice or at a later one, or at a tick.
void BM_DrainNoticed(benchmark::State& state)
{
    sNode node;
    cBenchHandler handler;
    if (!pacedSetUp(state, node, handler))
        return;
    const int rate = pacedRate();
    using tClock = std::chrono::steady_clock;
    const auto groupEvery = std::chrono::nanoseconds(1000000000LL * kPacedGroup / rate);
    XDM::XdmRegistrationAvailable_t notice;
    notice.m_count = kPacedGroup;
    unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
    notice.image(image);
    sPacedFigures f;
    for (auto _ : state)
    {
        const auto start = tClock::now();
        sBoundTicks ticks(start);
        std::vector<tClock::time_point> waiting;
        // The groups waiting are written once the queue is empty.
        auto account = [&] {
            if (!XDM::ShmDbUpdateRecordTblModifier::isEmpty())
                return;
            const auto done = tClock::now();
            for (const auto& answered : waiting)
                f.written(answered, done);
            waiting.clear();
        };
        bool refused = false;
        for (int g = 0; g < rate / kPacedGroup && !refused; ++g)
        {
            const auto due = start + groupEvery * (g + 1);
            while (ticks.m_next <= due && !refused)
            {
                refused = !ticks.tick(handler, f);
                account();
            }
            if (refused || !f.arrive(state, node, due))
                break;
            waiting.push_back(tClock::now());
            const double before = threadCpuUs();
            handler.onMessageRegistrationAvailable(image, sizeof image);
            f.m_cpuUs += threadCpuUs() - before;
            account();
        }
        while (!waiting.empty() && !refused)
        {
            refused = !ticks.tick(handler, f);
            account();
        }
        if (refused)
        {
            state.SkipWithError("drain refused");
            return;
        }
        if (state.error_occurred())
            return;
    }
    f.report(state, rate);
}

void BM_DrainNormal(benchmark::State& state) { drain(state, true); }
void BM_DrainFull(benchmark::State& state) { drain(state, false); }
} // namespace

BENCHMARK(BM_DrainNormal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrainFull)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DrainPaced)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DrainAtBoundTick)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DrainNoticed)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
