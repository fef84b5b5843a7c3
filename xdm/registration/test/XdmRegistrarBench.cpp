// The registration road's models in-process over a warmed node (database,
// shared tables, translation and registration files):
//   NewRegistration   the registrar's create of a one-contact REGISTER for a
//                     fresh endpoint: translation transaction and commit,
//                     shared tables, queue (emptied between iterations,
//                     outside the timing)
//   FastPathRefresh   the dispatcher's create of an unchanged
//                     re-registration: refreshed in the translation data
//   ForwardDecision   the dispatcher's create of a changed re-registration:
//                     compared, then handed on
//   NewRegistrationGrouped  as NewRegistration, the registrations committed
//                     in groups of 64 as the registrar process runs them
//                     under load (its sends and queued transactions held
//                     until each group's commit)
//   FastPathRefreshGrouped  as FastPathRefresh, committed in groups of 64 as
//                     the dispatcher process runs them under load
//   RefreshGrouped    the registrar's refresh of a binding (its Call-ID, a
//                     higher CSeq, a new expiry: what the dispatcher hands
//                     on), committed in groups of 64 as NewRegistrationGrouped
//   RegisterAndDrain  the registrar's groups of 64 new registrations, each
//                     group's commit (its 200s go out after it) followed by
//                     the contact-database process's drain of the group's
//                     transactions into the node database, as its notice
//                     drains them: CPU per registration of each
//                     (us_cpu_registrar, us_cpu_writer) and the time from a
//                     group's 200s to the commit that holds their rows
//                     (ms_200_to_disk_mean, _max). One thread runs both here;
//                     1,000,000 / us_cpu is the rate each process holds on a
//                     core of its own.
// The CPU column of the grouped benchmarks counts every thread of the
// process (the registrar's checkpointer of its registration file included):
// CPU per registration.
// Replies are switched off (no SIP process runs). The grouped registrations
// run under a registrar handler as in the process (one notice a group). XDM_BENCH_ENDPOINTS sets
// the number of provisioned endpoints (20,000 unless set);
// XDM_BENCH_SYNCHRONOUS=FULL commits the translation and registration files
// at SQLite's FULL level instead of the NORMAL the processes run with.
// The database library runs with the registrar process's settings
// (provregdMain.cpp: no count of its heap use, statement journals in one
// piece), and each grouped command is
// one task of the data layer, as the registrar's handler runs each message.
// The registrar's benchmarks keep every endpoint ahead of its first look-up
// as provregd does (here at once, at the first of them); the dispatcher
// process keeps none, so its benchmarks (FastPath*, ForwardDecision) give
// its figures when run without the registrar's
// (--benchmark_filter='FastPath|Forward'): the kept rows stay in the
// process once made.
// Run: build/bin/registrar_bench
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmDynamicContactDispModel.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmHandlerDbReg.h"
#include "XdmHandlerReg.h"
#include "XdmPlatform.h"
#include "XdmRegisterContact.h"
#include "XdmTranslationServer.h"
#include "XlaEpInfo.h"
#include "XlaStore.h"

#include "DalChangeWatch.h"
#include "DalDb.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Before the library's first use, as the registrar's main sets it.
[[maybe_unused]] const bool gProcessSettings =
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK && XLA::xlaJournalInOnePiece(XDM::kRegistrarJournalBytes);

int32_t endpointCount()
{
    const char* text = std::getenv("XDM_BENCH_ENDPOINTS");
    const int n = text != nullptr ? std::atoi(text) : 20000;
    return n > 0 ? n : 20000;
}

const std::map<std::string, std::string> kBenchSizes = {
    {"Quv/Xdm/maxSipProcessTblSize", "16384"},    {"Quv/Xdm/maxContactTblSize", "33554432"},
    {"Quv/Xdm/maxDbUpdateQueueTblSize", "8388608"}, {"Quv/Xdm/maxAssocEpTblSize", "8388608"},
    {"Quv/Xdm/maxEpEncryptTblSize", "8388608"},     {"Quv/Xdm/maxAccessTokenTblSize", "65536"},
};

double cpuUs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

XdmRegisterContactRequest_t requestOf(int32_t endpointId, const char* callId, int32_t cSeq = 1)
{
    XdmRegisterContactRequest_t q;
    q.setSipProcessAlias("uagate11");
    const std::string aor = std::to_string(endpointId);
    q.m_endpointId = endpointId;
    q.setAddressOfRecord(aor.c_str());
    q.m_clusterNodeId = 11;
    q.setCallId(callId);
    q.m_cSeq = cSeq;
    q.m_count = 1;
    q.m_doNotReply = true;
    XdmRegisterContact_t& c = q.m_contacts[0];
    char host[32];
    std::snprintf(host, sizeof host, "10.%d.%d.%d", (endpointId >> 16) & 0xFF, (endpointId >> 8) & 0xFF,
                  endpointId & 0xFF);
    c.setHost(host);
    c.m_port = 5060;
    c.m_priority = 1.0F;
    c.m_timeToLive = 3600;
    c.m_timeToLiveRand = 3000;
    c.m_transportType = XDM_TRANSPORT_UDP;
    c.setContactUri(("sip:" + aor + "@" + host).c_str());
    c.m_connectionId = -1;
    c.m_uaType = 1;
    return q;
}

std::vector<unsigned char> frameOf(const XdmRegisterContactRequest_t& q)
{
    std::vector<unsigned char> frame(XDM_REGISTER_BUFFER_SIZE);
    int space = static_cast<int>(frame.size());
    frame.resize(static_cast<std::size_t>(q.encode(frame.data(), space)));
    return frame;
}

struct sNode
{
    sNode() : m_node(kBenchSizes)
    {
        if (!XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries))
            return;
        int reconnect = 5;
        short mode = 2;
        if (!m_database.initialize(reconnect, mode))
            return;
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        if (!m_translation.initialize())
            return;
        XDM::XdmModel::setTranslationServer(&m_translation);
        m_platform.setProcess("XdmRegistrar1");
        m_count = endpointCount();
        m_translation.beginCommand();
        for (int32_t id = 1; id <= m_count; ++id)
        {
            const std::string name = std::to_string(id);
            DBBindList values{name, id, 7};
            m_database.executeBound(m_platform,
                                    "insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE, KEYSET_USE, "
                                    "ACCOUNT_AUTH, TIME_TO_LIVE) values (?, ?, 3, ?, 0, 1, 0)",
                                    nullptr, values, false);
            XdmEndpoint_t record;
            record.m_id = id;
            record.setName(name.c_str());
            record.m_endpointType = 3;
            record.m_accountAuth = 1;
            record.m_registration = 7;
            XLA::Endpoint row;
            XDM::XdmEndpoint::setXlaEndpointData(row, record);
            // Its number as its name alias, as provisioning makes it.
            XLA::Alias alias;
            std::snprintf(alias.m_text, sizeof alias.m_text, "%s", name.c_str());
            alias.m_type = 40;
            row.m_aliases.add(alias);
            m_translation.create(m_platform, row, name.c_str());
        }
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_ready = m_translation.endCommand(true);
        const char* level = std::getenv("XDM_BENCH_SYNCHRONOUS");
        if (m_ready && level != nullptr && std::string(level) == "FULL")
        {
            sqlite3* db = XLA::xlaConnection(nullptr);
            m_ready = db != nullptr &&
                      sqlite3_exec(db, "PRAGMA main.synchronous=FULL; PRAGMA reg.synchronous=FULL", nullptr, nullptr,
                                   nullptr) == SQLITE_OK;
        }
    }
    ~sNode()
    {
        XDM::XdmModel::setTranslationServer(nullptr);
        m_translation.terminate();
    }
    XdmCatalogEnum run(XDM::XdmModel& model, const std::vector<unsigned char>& frame)
    {
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0x1000683, frame.data(),
                                                           static_cast<int32_t>(frame.size()), XDM_COMMAND_CREATE);
        m_database.commit(m_platform, result);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        return result;
    }
    static void drainQueue()
    {
        XDM::ShmDbUpdateRecord top;
        while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(top))
        {
        }
    }

    // The registrar's handler the grouped registrations run under, as in
    // provregd: it holds a group's one registration-available notice and
    // the settings the model reads from it.
    XDM::XdmHandlerReg& registrar()
    {
        if (!m_registrar)
            m_registrar = std::make_unique<XDM::XdmHandlerReg>();
        return *m_registrar;
    }

    shmtest::cShmTestNode m_node;
    std::unique_ptr<XDM::XdmHandlerReg> m_registrar;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
    int32_t m_count = 0;
    int32_t m_next = 0;
    bool m_ready = false;
};

sNode& node()
{
    static auto* n = new sNode();
    return *n;
}

// The node as the registrar process runs: every endpoint kept ahead.
sNode& registrarNode()
{
    sNode& n = node();
    static const bool kept = n.m_ready && XLA::xlaKeepEveryEndpointNow() > 0;
    n.m_ready = n.m_ready && kept;
    return n;
}

void NewRegistration(benchmark::State& state)
{
    sNode& n = registrarNode();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    int64_t failed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (n.m_next >= n.m_count / 2)
        {
            state.SkipWithError("out of fresh endpoints");
            break;
        }
        const std::vector<unsigned char> frame = frameOf(requestOf(++n.m_next, "bench-new@pc"));
        sNode::drainQueue();
        state.ResumeTiming();
        XDM::XdmDynamicContactReg model;
        if (n.run(model, frame) != XDM_CAT_SUCCESS)
            ++failed;
    }
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(NewRegistration)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// REGISTERs in groups of the registrar's size, as the process runs them
// under load: each iteration the registration frame frameAt gives (an empty
// frame ends the run), its group opened before the first and closed after
// the last (a function of its own, for a profiler to take apart from the
// set-up).
template <class FrameAt>
[[gnu::noinline]] void registerInGroups(sNode& n, benchmark::State& state, FrameAt frameAt)
{
    int32_t inGroup = 0;
    int64_t failed = 0;
    auto close = [&] {
        if (!n.m_translation.endGroup(true))
            failed += inGroup;
        n.m_platform.releaseSends(true);
        n.registrar().afterGroupCommitted();
        inGroup = 0;
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<unsigned char> frame = frameAt();
        if (frame.empty())
        {
            state.SkipWithError("out of fresh endpoints");
            break;
        }
        if (inGroup == 0)
            sNode::drainQueue();
        state.ResumeTiming();
        if (inGroup == 0)
        {
            n.m_translation.beginGroup();
            n.m_platform.holdSends();
        }
        DAL::dalTaskBegin();
        XDM::XdmDynamicContactReg model;
        model.setHandlerRegPtr(&n.registrar());
        if (n.run(model, frame) != XDM_CAT_SUCCESS)
            ++failed;
        DAL::dalTaskEnd();
        if (++inGroup == XDM::XdmHandlerBase::kGroupCommands)
            close();
    }
    if (inGroup > 0)
        close();
    state.counters["failed"] = static_cast<double>(failed);
}

void NewRegistrationGrouped(benchmark::State& state)
{
    sNode& n = registrarNode();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    // Fresh endpoints after those NewRegistration takes.
    int32_t next = n.m_count / 2;
    registerInGroups(n, state, [&] {
        if (next >= n.m_count - 3 - XDM::XdmHandlerBase::kGroupCommands)
            return std::vector<unsigned char>();
        return frameOf(requestOf(++next, "bench-group@pc"));
    });
}
BENCHMARK(NewRegistrationGrouped)->Iterations(2048)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The contact-database process's handler on the benchmark's node database,
// a node alone (no partner to tell of each drained transaction).
class cWriter : public XDM::XdmHandlerDbReg
{
public:
    bool prepare()
    {
        int reconnect = 5;
        short mode = 2;
        if (!m_databaseServer.initialize(reconnect, mode) || !m_configuration.read())
            return false;
        setProcess("XdmDbRegistrar1");
        m_platform.setProcess("XdmDbRegistrar1");
        m_platform.setClusterConfSimplex(true);
        setNode(1);
        return m_databaseServer.getConnection()->setSynchronousNormal();
    }
};

void RegisterAndDrain(benchmark::State& state)
{
    sNode& n = registrarNode();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    static cWriter* writer = nullptr;
    if (writer == nullptr)
    {
        writer = new cWriter();
        if (!writer->prepare())
        {
            state.SkipWithError("contact-database handler not ready");
            return;
        }
    }
    constexpr int32_t kGroup = XDM::XdmHandlerBase::kGroupCommands;
    // Fresh endpoints between those NewRegistration and
    // NewRegistrationGrouped take.
    int32_t next = n.m_count / 4;
    sNode::drainQueue();
    using tClock = std::chrono::steady_clock;
    double registrarUs = 0;
    double writerUs = 0;
    double latencySumMs = 0;
    double latencyMaxMs = 0;
    int64_t registered = 0;
    int64_t failed = 0;
    for (auto _ : state)
    {
        if (next + kGroup >= n.m_count / 2)
        {
            state.SkipWithError("out of fresh endpoints");
            break;
        }
        std::vector<std::vector<unsigned char>> frames;
        for (int32_t k = 0; k < kGroup; ++k)
            frames.push_back(frameOf(requestOf(++next, "bench-drain@pc")));
        const double registrarStart = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        n.m_translation.beginGroup();
        n.m_platform.holdSends();
        for (const std::vector<unsigned char>& frame : frames)
        {
            DAL::dalTaskBegin();
            XDM::XdmDynamicContactReg model;
            model.setHandlerRegPtr(&n.registrar());
            if (n.run(model, frame) != XDM_CAT_SUCCESS)
                ++failed;
            DAL::dalTaskEnd();
        }
        if (!n.m_translation.endGroup(true))
            failed += kGroup;
        n.m_platform.releaseSends(true);
        n.registrar().afterGroupCommitted();
        // The group's 200s go out here.
        const auto answered = tClock::now();
        const double writerStart = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        registrarUs += writerStart - registrarStart;
        if (writer->syncProcessDBUpdate(kGroup) == XDM::XdmHandlerDbReg::DRAIN_REFUSED)
        {
            state.SkipWithError("drain refused");
            break;
        }
        writerUs += cpuUs(CLOCK_THREAD_CPUTIME_ID) - writerStart;
        const double ms = std::chrono::duration<double, std::milli>(tClock::now() - answered).count();
        latencySumMs += ms * kGroup;
        latencyMaxMs = std::max(latencyMaxMs, ms);
        registered += kGroup;
    }
    const double count = registered > 0 ? static_cast<double>(registered) : 1;
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["us_cpu_registrar"] = registrarUs / count;
    state.counters["us_cpu_writer"] = writerUs / count;
    state.counters["ms_200_to_disk_mean"] = latencySumMs / count;
    state.counters["ms_200_to_disk_max"] = latencyMaxMs;
}
BENCHMARK(RegisterAndDrain)->Iterations(60)->Unit(benchmark::kMillisecond);

void RefreshGrouped(benchmark::State& state)
{
    sNode& n = registrarNode();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    // Bindings of their own, each refreshed in turn: 64 of them, so that a
    // group refreshes each once, as distinct phones' refreshes come.
    constexpr int32_t kBindings = XDM::XdmHandlerBase::kGroupCommands;
    const int32_t first = n.m_count - 3 - kBindings;
    std::vector<int32_t> cSeq(kBindings, 1);
    for (int32_t k = 0; k < kBindings; ++k)
    {
        XDM::XdmDynamicContactReg model;
        if (n.run(model, frameOf(requestOf(first + k, "bench-registrar-refresh@pc"))) != XDM_CAT_SUCCESS)
        {
            state.SkipWithError("first registration refused");
            return;
        }
    }
    sNode::drainQueue();
    // Each binding of the first in turn, its CSeq one higher each time.
    int32_t next = 0;
    registerInGroups(n, state, [&] {
        const int32_t k = next++ % kBindings;
        return frameOf(requestOf(first + k, "bench-registrar-refresh@pc", ++cSeq[static_cast<std::size_t>(k)]));
    });
}
BENCHMARK(RefreshGrouped)->Iterations(2048)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void FastPathRefresh(benchmark::State& state)
{
    sNode& n = node();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    const int32_t id = n.m_count;
    XDM::XdmDynamicContactReg first;
    n.run(first, frameOf(requestOf(id, "bench-refresh@pc")));
    sNode::drainQueue();
    const std::vector<unsigned char> frame = frameOf(requestOf(id, "bench-refresh@pc"));
    for (auto _ : state)
    {
        XDM::XdmDynamicContactDisp model;
        n.run(model, frame);
    }
}
BENCHMARK(FastPathRefresh)->Unit(benchmark::kMicrosecond);

void FastPathRefreshGrouped(benchmark::State& state)
{
    sNode& n = node();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    const int32_t id = n.m_count - 2;
    XDM::XdmDynamicContactReg first;
    n.run(first, frameOf(requestOf(id, "bench-refresh-group@pc")));
    sNode::drainQueue();
    const std::vector<unsigned char> frame = frameOf(requestOf(id, "bench-refresh-group@pc"));
    int32_t inGroup = 0;
    auto close = [&] {
        n.m_translation.endGroup(true);
        n.m_platform.releaseSends(true);
        inGroup = 0;
    };
    for (auto _ : state)
    {
        if (inGroup == 0)
        {
            n.m_translation.beginGroup();
            n.m_platform.holdSends();
        }
        XDM::XdmDynamicContactDisp model;
        n.run(model, frame);
        if (++inGroup == XDM::XdmHandlerBase::kGroupCommands)
            close();
    }
    if (inGroup > 0)
        close();
}
BENCHMARK(FastPathRefreshGrouped)->Unit(benchmark::kMicrosecond);

void ForwardDecision(benchmark::State& state)
{
    sNode& n = node();
    if (!n.m_ready)
    {
        state.SkipWithError("node not ready");
        return;
    }
    const int32_t id = n.m_count - 1;
    XDM::XdmDynamicContactReg first;
    n.run(first, frameOf(requestOf(id, "bench-forward@pc")));
    sNode::drainQueue();
    // Another call id: compared, then handed on (no registrar group runs).
    const std::vector<unsigned char> frame = frameOf(requestOf(id, "bench-other@pc"));
    for (auto _ : state)
    {
        XDM::XdmDynamicContactDisp model;
        n.run(model, frame);
    }
}
BENCHMARK(ForwardDecision)->Unit(benchmark::kMicrosecond);
} // namespace
