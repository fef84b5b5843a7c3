// Translation look-ups of a call's set-up: the endpoint of an alias and the
// contacts of an endpoint id, from a file of 1,000 subscribers.
//   KeptEndpoint / KeptContacts   the file unchanged: rows kept between look-ups
//   KeptEndpointInTask            the same, each look-up a task of its own as
//                                 a message of the SIP process's threads is
//   KeptEndpointThreeInTask       three look-ups of one endpoint in one task
//                                 (a response's), the time of each
//   KeptContactsInTask            the contacts, each look-up a task of its own
//   ChangedEndpoint               the looked-up endpoint's alias written
//                                 before every look-up: its row read anew
//   ChangedEndpointWithoutRegisteredState  the same for a look-up that does
//                                 not read the registered state (a REGISTER's)
// Run: build/bin/xla_lookup_bench; for instruction counts
//   valgrind --tool=callgrind build/bin/xla_lookup_bench --benchmark_filter=Kept
#include "XlaContactList.h"
#include "XlaData.h"

#include "DalChangeWatch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kSubscribers = 1000;

// A translation file of its own, provisioned once for every benchmark.
struct sFile
{
    sFile()
    {
        char tmpl[] = "/tmp/xla_lookup_bench_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        m_dir = tmpl;
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        for (int i = 1; i <= kSubscribers; ++i)
        {
            XLA::Endpoint ep;
            ep.m_epId = i;
            ep.m_data.m_accountAuth = 1;
            ep.m_data.setPublicNumber(std::to_string(2000 + i));
            XLA::XlaContact c;
            c.m_bindingId = i;
            std::snprintf(c.m_host, sizeof c.m_host, "10.0.%d.%d", i / 250, i % 250);
            c.m_port = 5060;
            if (XLA::xlaProvisionEndpoint(ep) != 0 ||
                XLA::xlaProvisionAlias(std::to_string(2000 + i), XLA::XLA_ALIAS_KIND_NAME, i) != 0 ||
                XLA::xlaProvisionContact(i, c) != 0)
                return;
        }
        m_ready = true;
    }
    ~sFile()
    {
        XLA::xlaSetDbPath("");
        if (!m_dir.empty())
            (void)std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string m_dir;
    bool m_ready = false;
};

sFile& file()
{
    static sFile f;
    return f;
}

bool lookUpEndpoint(int i, bool withRegistered = true)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(std::to_string(2000 + i).c_str());
    req.m_withRegistered = withRegistered;
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_epId == i;
}

void KeptEndpoint(benchmark::State& state)
{
    if (!file().m_ready)
    {
        state.SkipWithError("translation file not provisioned");
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        i = i % kSubscribers + 1;
        if (!lookUpEndpoint(i))
        {
            state.SkipWithError("look-up failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KeptEndpoint);

// Look-ups per task: 1, each message's, or 3 of one endpoint.
void keptInTask(benchmark::State& state, int perTask)
{
    if (!file().m_ready)
    {
        state.SkipWithError("translation file not provisioned");
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        i = i % kSubscribers + 1;
        DAL::dalTaskBegin();
        for (int n = 0; n < perTask; ++n)
            if (!lookUpEndpoint(i))
            {
                state.SkipWithError("look-up failed");
                DAL::dalTaskEnd();
                return;
            }
    }
    DAL::dalTaskEnd();
    state.SetItemsProcessed(state.iterations() * perTask);
}
void KeptEndpointInTask(benchmark::State& state) { keptInTask(state, 1); }
BENCHMARK(KeptEndpointInTask);
void KeptEndpointThreeInTask(benchmark::State& state) { keptInTask(state, 3); }
BENCHMARK(KeptEndpointThreeInTask);

// The contacts of an endpoint id, in no task or each look-up a task of its own.
void keptContacts(benchmark::State& state, bool inTask)
{
    if (!file().m_ready)
    {
        state.SkipWithError("translation file not provisioned");
        return;
    }
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    int i = 0;
    for (auto _ : state)
    {
        i = i % kSubscribers + 1;
        if (inTask)
            DAL::dalTaskBegin();
        XLA::XlaContactListReqMsg req;
        req.m_epId = i;
        if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_numContacts != 1)
        {
            state.SkipWithError("look-up failed");
            DAL::dalTaskEnd();
            return;
        }
    }
    DAL::dalTaskEnd();
    state.SetItemsProcessed(state.iterations());
}
void KeptContacts(benchmark::State& state) { keptContacts(state, false); }
BENCHMARK(KeptContacts);
void KeptContactsInTask(benchmark::State& state) { keptContacts(state, true); }
BENCHMARK(KeptContactsInTask);

// Each look-up reads its endpoint's rows anew (the row of the endpoint
// looked up next was changed), with or without the registered state.
void changedLookUps(benchmark::State& state, bool withRegistered)
{
    if (!file().m_ready)
    {
        state.SkipWithError("translation file not provisioned");
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        i = i % kSubscribers + 1;
        state.PauseTiming();
        // The spare alias written to the endpoint looked up next: that
        // endpoint's kept row goes (the others stay kept).
        XLA::xlaProvisionAlias("spare", XLA::XLA_ALIAS_KIND_NAME, i);
        state.ResumeTiming();
        if (!lookUpEndpoint(i, withRegistered))
        {
            state.SkipWithError("look-up failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ChangedEndpoint(benchmark::State& state) { changedLookUps(state, true); }
BENCHMARK(ChangedEndpoint);

// A REGISTER's look-up: the registered state is not read.
void ChangedEndpointWithoutRegisteredState(benchmark::State& state) { changedLookUps(state, false); }
BENCHMARK(ChangedEndpointWithoutRegisteredState);
} // namespace
