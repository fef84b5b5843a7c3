// vytcfg: reads and changes the node's configuration store.
//
//   vytcfg set KEY VALUE   sets KEY (the file is replaced atomically; other
//                          lines and comments stay) and sends the change
//                          notice to every process registered for KEY
//   vytcfg get KEY         prints the value of KEY
//   vytcfg list            prints every "key = value", sorted by key, and
//                          names malformed lines on standard error
// The store is the file of VYT_CFG_FILE (default <node dir>/etc/config).
// Exit codes: 0 done, 1 failed (message on standard error), 2 usage.
#include "VytCfg.h"
#include "VytPaths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: vytcfg set KEY VALUE | get KEY | list\n");
    return 2;
}

int doSet(const std::string& key, const std::string& value)
{
    const std::string path = vyt::cfgFile();
    std::string error;
    if (!vyt::cfgSetValue(path, key, value, false, &error))
    {
        std::fprintf(stderr, "vytcfg: %s not set: %s\n", key.c_str(), error.c_str());
        return 1;
    }
    std::vector<std::string> failed;
    const int notified = vyt::cfgNotifyListeners(key, &failed);
    for (const std::string& f : failed)
        std::fprintf(stderr, "vytcfg: change notice not delivered to %s\n", f.c_str());
    std::printf("%s = %s (%d listener%s notified)\n", key.c_str(), value.c_str(), notified,
                notified == 1 ? "" : "s");
    return 0;
}

int doGet(const std::string& key)
{
    const std::string path = vyt::cfgFile();
    vyt::sCfgFile cfg;
    if (!vyt::cfgLoad(path, &cfg))
    {
        std::fprintf(stderr, "vytcfg: cannot read configuration file %s\n", path.c_str());
        return 1;
    }
    const auto it = cfg.values.find(key);
    if (it == cfg.values.end())
    {
        std::fprintf(stderr, "vytcfg: no key %s in %s\n", key.c_str(), path.c_str());
        return 1;
    }
    std::printf("%s\n", it->second.c_str());
    return 0;
}

int doList()
{
    const std::string path = vyt::cfgFile();
    vyt::sCfgFile cfg;
    if (!vyt::cfgLoad(path, &cfg))
    {
        std::fprintf(stderr, "vytcfg: cannot read configuration file %s\n", path.c_str());
        return 1;
    }
    for (const auto& [key, value] : cfg.values)
        std::printf("%s = %s\n", key.c_str(), value.c_str());
    for (const std::string& e : cfg.errors)
        std::fprintf(stderr, "vytcfg: %s: skipped %s\n", path.c_str(), e.c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "set" && argc == 4)
        return doSet(argv[2], argv[3]);
    if (command == "get" && argc == 3)
        return doGet(argv[2]);
    if (command == "list" && argc == 2)
        return doList();
    return usage();
}
