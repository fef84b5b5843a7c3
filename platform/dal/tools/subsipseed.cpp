// Writes subscribers' digest credentials into the node's subscriber data:
// subsipseed <realm> <password file>. Each line of the file is
// "<number> <password>" (the number is also the user name); blank lines and
// lines starting with '#' are skipped. Every line is checked before any is
// written. The data file is the library's (DAL_DB_FILE, or <node
// directory>/data/node.db).
#include "RssSip.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    for (const auto& [dn, password] : entries)
        if (RSS::rssSeedSubSip(dn.c_str(), realm.c_str(), dn.c_str(), password.c_str()) != RSS::RSS_OK)
        {
            std::fprintf(stderr, "subsipseed: the credentials of %s cannot be written\n", dn.c_str());
            return 1;
        }
    std::printf("subsipseed: %zu subscribers' credentials written (realm %s)\n", entries.size(), realm.c_str());
    return 0;
}
