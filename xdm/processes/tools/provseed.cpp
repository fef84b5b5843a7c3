// provseed: makes the sample subscribers' endpoints of a new node through the
// endpoint model (create commands: endpoint row, alias, static contact) in
// the node database the registrar reads:
//   provseed <catalogue directory> <node database> <number>:<ep id>:dynamic|<host>:<port> ...
// A single "-" in place of the endpoints reads them from standard input,
// separated by blanks or lines (a node of many subscribers). The endpoints
// are made in batches of PROVSEED_BATCH (default 5000), one transaction
// each, with a line on standard output after each batch ("provseed: N of M
// endpoints"); an endpoint that fails rolls its batch back. While the tool
// runs, an index of the aliases' lower-case text serves the model's
// uniqueness check (a search of every alias otherwise, for each endpoint);
// it is dropped at the end, so the database keeps the indexes it had.
//   provseed --settings
// prints "key = value" for each of the provisioning's own settings
// ("Quv/Xdm/...") with the value it takes when the store has none, for a
// node's configuration to be seeded with.
// An endpoint is made only when the database has no endpoint of that name; it
// must take the id given (the id of the number's endpoint in the translation
// data seeded beside it), else the tool stops with exit 1. The translation
// data is not written: the seeded translation data already holds these
// endpoints. Exit 0 when every endpoint is there, 1 otherwise (stderr says why).
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmPlatform.h"

#include "AucString.h"
#include "DalDb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct sSample
{
    std::string m_number;
    int32_t m_id = 0;
    std::string m_host;  // empty: a dynamic endpoint
    int32_t m_port = 0;
};

// The subscriber profile of the sample endpoints (a subscriber-based
// endpoint needs one), made when the node has none of that index yet (the
// table has no key that would refuse a second).
constexpr int32_t kSampleProfile = 1;

bool makeProfile(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database)
{
    // No row written is a profile already there.
    const bool written =
        database.executeBound(platform,
                              "insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE)"
                              " select 'samples', 1, 1 where not exists"
                              " (select 1 from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = 1)",
                              "", {}) >= 0;
    database.commit(platform, written ? XDM_CAT_SUCCESS : XDM::XDM_CAT_INSERT_FAILED);
    return written;
}

bool parseSample(const std::string& text, sSample& sample)
{
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (first == 0 || second == std::string::npos)
        return false;
    sample.m_number = text.substr(0, first);
    sample.m_id = std::atoi(text.substr(first + 1, second - first - 1).c_str());
    const std::string where = text.substr(second + 1);
    if (sample.m_id <= 0 || sample.m_number.size() >= 32)
        return false;
    if (where == "dynamic")
        return true;
    const std::size_t colon = where.rfind(':');
    if (colon == 0 || colon == std::string::npos)
        return false;
    sample.m_host = where.substr(0, colon);
    sample.m_port = std::atoi(where.substr(colon + 1).c_str());
    return sample.m_port > 0 && sample.m_port < 65536 && sample.m_host.size() < 16;
}

// The index of the seeding's alias look-ups (dropped at the end).
constexpr const char* kAliasIndexMake = "create index if not exists PROVSEED_ALIAS_LOWER on ALIAS_T (lower(ALIAS))";
constexpr const char* kAliasIndexDrop = "drop index if exists PROVSEED_ALIAS_LOWER";

bool runStatement(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database, const char* statement)
{
    const bool ran = database.executeBound(platform, statement, "", {}, false) >= 0;
    return database.commit(ran) && ran;
}

std::size_t batchSize()
{
    const char* text = std::getenv("PROVSEED_BATCH");
    const long size = text != nullptr ? std::atol(text) : 0;
    return size > 0 ? static_cast<std::size_t>(size) : 5000;
}

// The id of the endpoint of that name, 0 when there is none.
int32_t existingId(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database, const std::string& name)
{
    int32_t id = 0;
    AucString text(64);
    text = name.c_str();
    if (database.retrieveIdentifier(id, text, platform, XDM_MODEL_ENDPOINT) != XDM_CAT_SUCCESS)
        return 0;
    return id;
}

bool makeEndpoint(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                  const XDM::XdmConfiguration& configuration, const sSample& sample)
{
    auto command = std::make_unique<XdmCreateEndpoint_t>();
    XdmEndpoint_t& e = command->m_endpoint;
    std::snprintf(e.m_name, sizeof e.m_name, "%s", sample.m_number.c_str());
    // A command carries management values.
    e.m_endpointType = static_cast<int16_t>(GuiEndpointType(XDM::XdmEndpoint::TYPE_SIP));
    // Subscriber-based authorisation (the translation data's "auth=1") under
    // the sample subscriber profile.
    e.m_accountAuth = static_cast<int16_t>(GuiAccountAuth(XDM::XdmEndpoint::AUTH_SUBSCRIBER_BASED));
    e.m_profileId = kSampleProfile;
    e.m_transport = 1;
    // Unregistered, authorisation granted, administratively active; the
    // registration type in the low two bits.
    const uint16_t type = sample.m_host.empty() ? XDM::XDM_RRQ_TYPE_DYNAMIC : XDM::XDM_RRQ_TYPE_STATIC;
    e.m_registration = static_cast<uint16_t>((1 << 2) | (1 << 4) | (1 << 7) | type);
    if (!sample.m_host.empty())
    {
        std::snprintf(e.m_ipAddress, sizeof e.m_ipAddress, "%s", sample.m_host.c_str());
        e.m_port = sample.m_port;
    }
    // Media: the node's usual defaults (SRTP and ANAT allowed, no forking).
    e.m_srtpType = e.m_bestEffortSRTPwSDES = e.m_anatSupport = 1;
    e.m_iceSupport = e.m_dtlsSupport = 1;
    e.m_sipUaForkingSupport = 2;
    e.m_srtpMode = 1;
    e.m_aeiSupport = -1;
    command->m_aliasCount = 1;
    std::snprintf(command->m_aliases[0].m_aliasName, sizeof command->m_aliases[0].m_aliasName, "%s",
                  sample.m_number.c_str());
    command->m_aliases[0].m_aliasType = 40;
    std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
    command->image(image.data(), static_cast<int>(image.size()));
    XDM::XdmEndpoint model;
    if (model.processCommand(platform, database, nullptr, configuration, 0x1000579, image.data(),
                             static_cast<int32_t>(image.size()), XDM_COMMAND_CREATE) != XDM_CAT_SUCCESS)
    {
        std::fprintf(stderr, "provseed: endpoint %s not made: %s\n", sample.m_number.c_str(), model.getReply());
        return false;
    }
    return true;
}
// Makes the endpoint unless the database has it; 0 when it is there with
// the id given, 1 otherwise (stderr says why).
int seedOne(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
            const XDM::XdmConfiguration& configuration, const sSample& sample)
{
    int32_t id = existingId(platform, database, sample.m_number);
    if (id == 0)
    {
        if (!makeEndpoint(platform, database, configuration, sample))
            return 1;
        id = existingId(platform, database, sample.m_number);
    }
    if (id != sample.m_id)
    {
        std::fprintf(stderr, "provseed: endpoint %s has id %d in the node database, %d in the translation data\n",
                     sample.m_number.c_str(), static_cast<int>(id), static_cast<int>(sample.m_id));
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--settings") == 0)
    {
        for (const auto& [key, value] : XDM::XdmConfiguration::defaults())
            if (key.rfind("Quv/Xdm/", 0) == 0)
                std::printf("%s = %s\n", key.c_str(), value.c_str());
        return 0;
    }
    if (argc < 4)
    {
        std::fprintf(stderr,
                     "usage: provseed <catalogue directory> <node database> <number>:<ep id>:dynamic|<host>:<port> ...\n");
        return 2;
    }
    std::vector<std::string> texts;
    if (argc == 4 && std::strcmp(argv[3], "-") == 0)
    {
        char word[512];
        while (std::scanf("%511s", word) == 1)
            texts.emplace_back(word);
    }
    else
        texts.assign(argv + 3, argv + argc);
    std::vector<sSample> samples;
    for (const std::string& text : texts)
    {
        sSample sample;
        if (!parseSample(text, sample))
        {
            std::fprintf(stderr, "provseed: \"%s\" is not <number>:<ep id>:dynamic|<host>:<port>\n", text.c_str());
            return 2;
        }
        samples.push_back(sample);
    }
    if (!XDM::XdmCatalogList.read(argv[1], XDM::XdmCatalogFile, XDM::XdmCatalogEntries))
    {
        std::fprintf(stderr, "provseed: no message catalogue in %s\n", argv[1]);
        return 1;
    }
    DAL::dalSetDbPath(argv[2]);
    XDM::XdmDatabaseServer database;
    int reconnect = 5;
    short mode = 2;
    if (!database.initialize(reconnect, mode))
    {
        std::fprintf(stderr, "provseed: the node database %s could not be opened\n", argv[2]);
        return 1;
    }
    XDM::XdmConfiguration configuration;
    XDM::XdmPlatform platform;
    platform.setProcess("provseed");
    if (!makeProfile(platform, database))
    {
        std::fprintf(stderr, "provseed: the sample subscriber profile could not be written\n");
        return 1;
    }
    if (!runStatement(platform, database, kAliasIndexMake))
    {
        std::fprintf(stderr, "provseed: the alias index could not be made\n");
        return 1;
    }
    // Each batch one transaction: the model's commits are left to this loop.
    database.setCommitAutomatic(false);
    const std::size_t batch = batchSize();
    int status = 0;
    for (std::size_t begin = 0; begin < samples.size() && status == 0; begin += batch)
    {
        const std::size_t end = std::min(samples.size(), begin + batch);
        for (std::size_t i = begin; i < end && status == 0; ++i)
            status = seedOne(platform, database, configuration, samples[i]);
        if (!database.commit(status == 0) && status == 0)
        {
            std::fprintf(stderr, "provseed: the batch of endpoints %zu to %zu was not committed\n", begin + 1, end);
            status = 1;
        }
        if (status == 0)
        {
            std::printf("provseed: %zu of %zu endpoints\n", end, samples.size());
            std::fflush(stdout);
        }
    }
    database.setCommitAutomatic(true);
    if (!runStatement(platform, database, kAliasIndexDrop))
    {
        std::fprintf(stderr, "provseed: the alias index could not be dropped\n");
        status = 1;
    }
    DAL::dalSetDbPath("");
    return status;
}
