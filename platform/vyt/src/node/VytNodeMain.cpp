// vytnode: the node daemon. Runs in the foreground until SIGTERM or SIGINT.
//   vytnode            the node of VYT_NODE_DIR (default ./var/node1)
//   vytnode <dir>      the node in <dir>
#include "VytNodeDaemon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)))
    {
        std::fprintf(stderr, "usage: %s [node-dir]\n", argv[0]);
        return 2;
    }
    if (argc == 2)
        ::setenv("VYT_NODE_DIR", argv[1], 1);
    vyt::node::cNodeDaemon daemon;
    const int rc = daemon.init();
    if (rc != 0)
        return rc;
    // Said only once the node holds its name: a second daemon fails before.
    std::printf("vytnode: node %s runs in %s; stop it with Ctrl-C or SIGTERM\n", std::getenv("VYT_NODE_ID"),
                std::getenv("VYT_NODE_DIR"));
    std::fflush(stdout);
    return daemon.run();
}
