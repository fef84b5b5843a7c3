// Provisions a number's forwarding to voice mail in the node's service data:
// vmfwdseed <number> <voice-mail number> <no-answer seconds> [option mask].
// The number gets service 84 assigned, its voice-mail number and an active
// forwarding record (mask bits 0x100 on rejection, 0x200 on do-not-disturb).
#include "SdalVmForward.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || std::strlen(argv[1]) >= SDAL::SDAL_DN_SIZE || std::strlen(argv[2]) >= 120 ||
        std::strchr(argv[2], '|') != nullptr)
    {
        std::fprintf(stderr, "usage: vmfwdseed <number> <voice-mail number> <no-answer seconds> [option mask]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[3]);
    const int mask = argc == 5 ? static_cast<int>(std::strtol(argv[4], nullptr, 0)) : 0;
    const std::string record = std::to_string(mask) + ",1," + std::to_string(seconds < 0 ? 0 : seconds);
    if (SDAL::sdalSeedServiceAssigned(argv[1], 0, SDAL::SDAL_SVC_VOICE_MAIL, SDAL::SDAL_SVC_VOICE_MAIL) != SDAL::SDAL_OK ||
        SDAL::sdalSeedServiceData(argv[1], SDAL::SDAL_SVC_VOICE_MAIL, argv[2]) != SDAL::SDAL_OK ||
        SDAL::sdalSeedForwardData(argv[1], SDAL::SDAL_SVC_VOICE_MAIL, record.c_str()) != SDAL::SDAL_OK)
    {
        std::fprintf(stderr, "vmfwdseed: %s not written\n", argv[1]);
        return 1;
    }
    return 0;
}
