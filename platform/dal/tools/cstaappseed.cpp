// Provisions a CSTA application in the node's application data:
// cstaappseed [--sip-uri on|off] <IP address> [application type [gateway id]].
// --sip-uri says whether the application expects devices that are SIP
// addresses as SIP URIs; without it the application's setting stays as it
// was (off for a new application).
#include "SdalCstaApp.h"
#include "cMsgIPAddress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: cstaappseed [--sip-uri on|off] <IP address> [application type [gateway id]]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    int sipUri = -1;  // -1: not given
    if (argc >= 3 && std::strcmp(argv[1], "--sip-uri") == 0)
    {
        if (std::strcmp(argv[2], "on") == 0)
            sipUri = 1;
        else if (std::strcmp(argv[2], "off") == 0)
            sipUri = 0;
        else
            return usage();
        first = 3;
    }
    const int args = argc - first;
    if (args < 1 || args > 3 || !cMsgIPAddress::isValid(argv[first]))
        return usage();
    const char* ip = argv[first];
    const int type = args >= 2 ? std::atoi(argv[first + 1]) : 0;
    int rc = SDAL::sdalSeedCstaApp(ip, type, args == 3 ? argv[first + 2] : "");
    if (rc == SDAL::SDAL_CSTA_OK && sipUri >= 0)
        rc = SDAL::sdalSeedCstaAppSipUri(ip, sipUri == 1);
    if (rc != SDAL::SDAL_CSTA_OK)
    {
        std::fprintf(stderr, "cstaappseed: %s not written (%d)\n", ip, rc);
        return 1;
    }
    return 0;
}
