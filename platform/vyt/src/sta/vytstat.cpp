// vytstat: lists the statistics counters of the node (VYT_NODE_DIR /
// VYT_RUN_DIR), one line each: name, value, active or inactive, period.
//   vytstat            every counter
//   vytstat PREFIX     the counters whose name starts with PREFIX
#include "VytSta.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)))
    {
        std::fprintf(stderr, "usage: vytstat [NAME-PREFIX]\n");
        return argc > 2 ? 2 : 0;
    }
    const char* prefix = argc == 2 ? argv[1] : "";
    const std::size_t prefixLen = std::strlen(prefix);
    int shown = 0;
    const bool ok = vyt::sta::forEachCounter([&](const vyt::sta::sCounterView& c) {
        if (c.m_name.compare(0, prefixLen, prefix) != 0)
            return;
        std::printf("%-48s %15lld  %-8s %d\n", c.m_name.c_str(), static_cast<long long>(c.m_value),
                    c.m_active ? "active" : "inactive", c.m_periodSec);
        ++shown;
    });
    if (!ok)
    {
        std::fprintf(stderr, "vytstat: cannot open the counters of this node\n");
        return 1;
    }
    std::printf("%d counter%s\n", shown, shown == 1 ? "" : "s");
    return 0;
}
