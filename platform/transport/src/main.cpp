// vyttransport: the node's transport process ("ttudProc1" / "ttudProc2").
#include "glue/TtudVytGlue.h"

#include <cstdio>

int main(int argc, char** argv)
{
    sTtudProcessOptions options;
    std::string error;
    if (!ttudParseOptions(argc, argv, options, error))
    {
        std::fprintf(stderr,
                     "vyttransport: %s\n"
                     "usage: vyttransport [-n NAME] [--tls-cert FILE --tls-key FILE] [--tls-ca FILE] [--tls-ciphers LIST]\n"
                     "                    [--tls-client-cert FILE --tls-client-key FILE] [--tls-peer-name ADDRESS=NAME]...\n"
                     "                    [--max-header BYTES] [--idle-timeout MS] [--idle-connection MS]\n"
                     "                    [--max-per-address N] [--event-loop epoll|io_uring]\n",
                     error.c_str());
        return 2;
    }
    return ttudRunProcess(options);
}
