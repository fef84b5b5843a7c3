// The contact-database process's registration writes on a node database of
// its own (Google Benchmark, not a test): per iteration one contact row
// inserted, its endpoint's registration columns updated and the contact
// updated again, as a new registration and its refresh are copied; a commit
// every 64 iterations, as a drained group commits.
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmPlatform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kEndpoints = 64;
constexpr int kGroup = 64;

void RegistrationWrites(benchmark::State& state)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmwritebench_");
    DAL::dalSetDbPath(dir + "/node.db");
    XDM::XdmPlatform platform;
    XDM::XdmDatabaseServer server;
    int reconnect = 5;
    short mode = 2;
    if (!server.initialize(reconnect, mode))
    {
        state.SkipWithError("no database");
        return;
    }
    for (int id = 1; id <= kEndpoints; ++id)
    {
        const std::string values = std::to_string(id) + ", 'ep" + std::to_string(id) + "', '1.1.1.1', 1";
        server.create(platform, 0, values.c_str(), "EP_ID, EP_NAME, IP, PORT");
    }
    server.commit(platform, XDM_CAT_SUCCESS);
    int32_t next = 1;
    int inGroup = 0;
    int failed = 0;
    for (auto _ : state)
    {
        const int32_t endpoint = next % kEndpoints + 1;
        XdmEndpointContact_t contact;
        contact.m_id = next;
        contact.m_endpointId = endpoint;
        contact.m_primaryEndpointId = endpoint;
        const std::string host = "10.1." + std::to_string(next / 250 % 250) + "." + std::to_string(next % 250);
        contact.setHost(host.c_str());
        contact.m_port = 5060;
        contact.setContactUri(("sip:" + std::to_string(300000 + next) + "@" + host + ":5060").c_str());
        contact.m_timeToLive = 3600;
        XdmEndpoint_t ep;
        ep.m_id = endpoint;
        std::strcpy(ep.m_ipAddress, host.c_str());
        ep.m_port = 5060;
        std::strcpy(ep.m_registerProcess, "uagate11");
        ep.m_timeToLive = 3600;
        if (server.createContact(contact, false) != XDM_CAT_SUCCESS)
            ++failed;
        if (server.updateEndpoint(ep, false) != XDM_CAT_SUCCESS)
            ++failed;
        contact.m_timeToLive = 1800;
        if (server.updateContact(contact, false) != XDM_CAT_SUCCESS)
            ++failed;
        ++next;
        if (++inGroup == kGroup)
        {
            server.commit(platform, XDM_CAT_SUCCESS);
            inGroup = 0;
        }
    }
    server.commit(platform, XDM_CAT_SUCCESS);
    state.counters["failed"] = failed;
    DAL::dalSetDbPath("");
}
BENCHMARK(RegistrationWrites)->Iterations(4096)->Unit(benchmark::kMicrosecond);
} // namespace
