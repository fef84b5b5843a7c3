// Look-ups of a call's set-up over endpoints provisioned through the
// endpoint model (create commands: endpoint row, alias, two static contacts,
// translation row), and the data download of all of them.
//   KeptEpInfoByAlias / KeptContactList   the files unchanged: rows kept
//   ChangedEpInfoByAlias / ChangedContactList   a translation write (of
//                                         another endpoint) before every
//                                         look-up: only its rows read anew
//   TranslateAll                          the translation rows wiped, then
//                                         rebuilt from the node database
// XDM_BENCH_ENDPOINTS sets the number of endpoints (10,000 unless set: the
// provisioning through the model grows faster than the count, and 100,000
// endpoints take about ten minutes to create).
// The Changed* runs are timed by the look-up alone while the write before
// each look-up costs far more: their minimum time is short so that the whole
// run stays within a minute.
// Run: build/bin/provendpoint_bench
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"

#include "DalDb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
int32_t endpointCount()
{
    const char* text = std::getenv("XDM_BENCH_ENDPOINTS");
    constexpr int DEFAULT_COUNT = 10000;
    const int n = text != nullptr ? std::atoi(text) : DEFAULT_COUNT;
    return n > 0 ? n : DEFAULT_COUNT;
}

std::string aliasOf(int i) { return "bench" + std::to_string(i) + "@example.com"; }

// A node with its database and translation data, provisioned once.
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
        m_platform.setProcess("Xdm1");
        m_platform.initializeBroadcast("Xdm", 1, 1);
        int32_t changed = 0;
        m_database.executeBound(m_platform, "bench",
                                "insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE)"
                                " values ('trunks', 6, 2)",
                                "", {}, XDM::XDM_CAT_INSERT_FAILED, changed);
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_count = endpointCount();
        std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
        // Commands of one batch share the commits (each is still a model create).
        constexpr int kBatch = 500;
        for (int i = 1; i <= m_count; ++i)
        {
            if ((i - 1) % kBatch == 0)
                m_translation.beginCommand();
            auto c = std::make_unique<XdmCreateEndpoint_t>();
            XdmEndpoint_t& e = c->m_endpoint;
            std::snprintf(e.m_name, sizeof e.m_name, "t%d", i);
            e.m_endpointType = 4;
            e.m_accountAuth = 3;
            e.m_profileId = 6;
            std::snprintf(e.m_ipAddress, sizeof e.m_ipAddress, "10.%d.%d.%d", i / 65536, (i / 256) % 256, i % 256);
            e.m_port = 5060;
            std::snprintf(e.m_altIpAddress, sizeof e.m_altIpAddress, "10.%d.%d.%d", 128 + i / 65536,
                          (i / 256) % 256, i % 256);
            e.m_altPort = 5062;
            e.m_transport = 1;
            e.m_registration = static_cast<uint16_t>((1 << 2) | (1 << 4) | (1 << 7));
            e.setRrqType(4);
            e.m_srtpType = e.m_bestEffortSRTPwSDES = e.m_anatSupport = 1;
            e.m_iceSupport = e.m_dtlsSupport = 1;
            e.m_sipUaForkingSupport = 2;
            e.m_srtpMode = 1;
            e.m_aeiSupport = -1;
            c->m_aliasCount = 1;
            std::snprintf(c->m_aliases[0].m_aliasName, sizeof c->m_aliases[0].m_aliasName, "%s",
                          aliasOf(i).c_str());
            c->m_aliases[0].m_aliasType = 40;
            c->image(image.data(), static_cast<int>(image.size()));
            XDM::XdmEndpoint model;
            model.setNoCommit(true);
            const XdmCatalogEnum created =
                model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0x1000579, image.data(),
                                     static_cast<int32_t>(image.size()), XDM_COMMAND_CREATE);
            if (created != XDM_CAT_SUCCESS)
            {
                std::fprintf(stderr, "create %d: result %d, %s\n", i, static_cast<int>(created), model.getReply());
                return;
            }
            if (i % kBatch == 0 || i == m_count)
            {
                m_database.commit(m_platform, XDM_CAT_SUCCESS);
                m_translation.endCommand(true);
            }
        }
        m_ready = true;
    }
    ~sNode()
    {
        m_translation.terminate();
        DAL::dalSetDbPath("");
    }
    // Shared tables large enough for every endpoint's entries.
    shmtest::cShmTestNode m_node{{{"Quv/Xdm/maxSipProcessTblSize", "16384"},
                                  {"Quv/Xdm/maxContactTblSize", "33554432"},
                                  {"Quv/Xdm/maxDbUpdateQueueTblSize", "65536"},
                                  {"Quv/Xdm/maxAssocEpTblSize", "33554432"},
                                  {"Quv/Xdm/maxEpEncryptTblSize", "33554432"},
                                  {"Quv/Xdm/maxAccessTokenTblSize", "65536"}}};
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
    int32_t m_count = 0;
    bool m_ready = false;
};

sNode& node()
{
    static sNode n;
    return n;
}

bool epInfo(int i)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(aliasOf(i).c_str());
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND;
}

int32_t idOf(int i)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(aliasOf(i).c_str());
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(req, reply) == 1 ? reply.m_epId : 0;
}

// A translation write of another endpoint than the one looked up next (the
// endpoint half the list away gets the spare alias): what a look-up reads
// here is left unchanged.
void change(int i, int n)
{
    XLA::xlaProvisionAlias("spare@example.com", XLA::XLA_ALIAS_KIND_NAME, (i + n / 2 - 1) % n + 1);
}

void lookUps(benchmark::State& state, bool contacts, bool changed)
{
    if (!node().m_ready)
    {
        state.SkipWithError("endpoints not provisioned");
        return;
    }
    const int n = node().m_count;
    std::vector<int32_t> ids;
    if (contacts)
        for (int i = 1; i <= n; i += std::max(1, n / 1000))
            ids.push_back(idOf(i));
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    int i = 0;
    std::size_t k = 0;
    for (auto _ : state)
    {
        i = i % n + 1;
        if (changed)
            change(i, n);
        // Only the look-up is timed (a paused timer would add its own cost
        // of reading the clocks to every look-up).
        const auto begun = std::chrono::steady_clock::now();
        bool ok = false;
        if (contacts)
        {
            XLA::XlaContactListReqMsg req;
            req.m_epId = ids[k++ % ids.size()];
            ok = XLA::xlaGetContactList(req, reply) == 1 && reply.m_numContacts == 2;
        }
        else
            ok = epInfo(i);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
        if (!ok)
        {
            state.SkipWithError("look-up failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void KeptEpInfoByAlias(benchmark::State& state) { lookUps(state, false, false); }
void ChangedEpInfoByAlias(benchmark::State& state) { lookUps(state, false, true); }
void KeptContactList(benchmark::State& state) { lookUps(state, true, false); }
void ChangedContactList(benchmark::State& state) { lookUps(state, true, true); }
BENCHMARK(KeptEpInfoByAlias)->UseManualTime();
BENCHMARK(ChangedEpInfoByAlias)->UseManualTime()->MinTime(0.05);
BENCHMARK(KeptContactList)->UseManualTime();
BENCHMARK(ChangedContactList)->UseManualTime()->MinTime(0.05);

void TranslateAll(benchmark::State& state)
{
    if (!node().m_ready)
    {
        state.SkipWithError("endpoints not provisioned");
        return;
    }
    sNode& n = node();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The endpoint rows wiped as the translation server removes them.
        n.m_translation.beginCommand();
        for (int i = 1; i <= n.m_count; ++i)
        {
            XLA::Endpoint row;
            row.m_epId = static_cast<uint32_t>(i);
            row.m_data.m_accountAuth = 2;
            n.m_translation.remove(n.m_platform, row, false);
        }
        n.m_translation.endCommand(true);
        state.ResumeTiming();
        XDM::XdmEndpoint model;
        model.setConfiguration(n.m_configuration);
        AucString order(16);
        order = "EP_ID";
        n.m_translation.beginCommand();
        const XdmCatalogEnum loaded = model.translateAll(n.m_platform, n.m_database, &n.m_translation, order, "");
        n.m_translation.endCommand(loaded == XDM_CAT_SUCCESS);
        if (loaded != XDM_CAT_SUCCESS || !epInfo(n.m_count))
        {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.counters["endpoints"] = n.m_count;
}
BENCHMARK(TranslateAll)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
