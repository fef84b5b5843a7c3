// Writes subscribers' digest credentials into the node's subscriber data:
// subsipseed <realm> <password file>. Each line of the file is
// "<number> <password>" (the number is also the user name); blank lines and
// lines starting with '#' are skipped. Every line is checked before any is
// written. The credentials are written in batches of PROVSEED_BATCH (default
// 5000, the endpoint seeding's setting), one transaction each, with a line
// on standard output after each batch ("subsipseed: N of M subscribers");
// a batch whose write fails is rolled back whole, the batches before it
// stay, and the tool stops with exit 1. The data file is the library's
// (DAL_DB_FILE, or <node directory>/data/node.db).
#include "RssSip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::size_t batchSize()
{
    const char* text = std::getenv("PROVSEED_BATCH");
    const long size = text != nullptr ? std::atol(text) : 0;
    return size > 0 ? static_cast<std::size_t>(size) : 5000;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: subsipseed <realm> <password file>\n");
        return 2;
    }
    const std::string realm = argv[1];
    std::ifstream in(argv[2]);
    if (!in)
    {
        std::fprintf(stderr, "subsipseed: %s cannot be read; nothing written\n", argv[2]);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string dn;
        std::string password;
        std::string extra;
        if (!(fields >> dn >> password) || (fields >> extra) || dn.size() >= RSS::RSS_SUB_KEY_SIZE ||
            password.size() >= RSS::RSS_SUB_TEXT_SIZE || realm.size() >= RSS::RSS_SUB_TEXT_SIZE)
        {
            std::fprintf(stderr, "subsipseed: %s:%d: not \"<number> <password>\"; nothing written\n", argv[2], number);
            return 1;
        }
        entries.emplace_back(dn, password);
    }
    const std::size_t batch = batchSize();
    std::vector<RSS::sSubSipSeed> seeds;
    for (std::size_t begin = 0; begin < entries.size(); begin += batch)
    {
        const std::size_t end = std::min(entries.size(), begin + batch);
        seeds.clear();
        for (std::size_t i = begin; i < end; ++i)
            seeds.push_back({entries[i].first.c_str(), realm.c_str(), entries[i].first.c_str(),
                             entries[i].second.c_str()});
        if (RSS::rssSeedSubSips(seeds.data(), seeds.size()) != RSS::RSS_OK)
        {
            std::fprintf(stderr, "subsipseed: the credentials of subscribers %zu to %zu (%s to %s) were not written\n",
                         begin + 1, end, entries[begin].first.c_str(), entries[end - 1].first.c_str());
            return 1;
        }
        std::printf("subsipseed: %zu of %zu subscribers\n", end, entries.size());
        std::fflush(stdout);
    }
    std::printf("subsipseed: %zu subscribers' credentials written (realm %s)\n", entries.size(), realm.c_str());
    return 0;
}
