// Transactions drained from a filled database-update queue into the node
// database (one contact create each, up to 64 transactions per database
// commit), as the contact-database process of a node alone drains them: CPU
// per transaction with the connection at synchronous NORMAL (as provdbsyncd
// runs) and at FULL.
// Google Benchmark, not a test: build/bin/dbsync_bench.
#include "ShmDbUpdateRecordTbl.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmHandlerDbReg.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaStore.h"
#include "XlaZoneTbl.h"

#include "DalDb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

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

void BM_DrainNormal(benchmark::State& state) { drain(state, true); }
void BM_DrainFull(benchmark::State& state) { drain(state, false); }
} // namespace

BENCHMARK(BM_DrainNormal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrainFull)->Unit(benchmark::kMillisecond)->Iterations(2);
