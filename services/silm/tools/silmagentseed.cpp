// Makes a number a monitored agent in the node's service data:
//   silmagentseed <number> [<status>,<tag>[,<monitor>,<barge-in>,<whisper>,
//                           <tones active>,<tone interval>,<tones to partner>]]
// The number gets service 69 assigned and the given record (by default
// "1,0,1,1,1,0,0,0": active, untagged, monitoring, barge-in and whisper
// allowed, no tones). A record the agent service cannot read is written
// but reported (exit 1): the agent service refuses that number's calls.
#include "SdalSilmAgent.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strlen(argv[1]) == 0 || std::strlen(argv[1]) >= SDAL::SDAL_DN_SIZE)
    {
        std::fprintf(stderr, "usage: silmagentseed <number> [<status>,<tag>[,<monitor>,<barge-in>,<whisper>,"
                             "<tones active>,<tone interval>,<tones to partner>]]\n");
        return 2;
    }
    const std::string text = argc == 3 ? argv[2] : "1,0,1,1,1,0,0,0";
    if (SDAL::sdalSeedServiceAssigned(argv[1], 0, SDAL::SDAL_SVC_SILM_AGENT, SDAL::SDAL_SVC_SILM_AGENT) !=
            SDAL::SDAL_OK ||
        SDAL::sdalSeedServiceData(argv[1], SDAL::SDAL_SVC_SILM_AGENT, text.c_str()) != SDAL::SDAL_OK)
    {
        std::fprintf(stderr, "silmagentseed: %s not written\n", argv[1]);
        return 1;
    }
    SDAL::sSilmAgentSvcData record;
    std::strcpy(record.m_hdr.m_dn, argv[1]);
    if (SDAL::readSilmAgentData(record) != SDAL::SDAL_OK)
    {
        std::fprintf(stderr, "silmagentseed: \"%s\" is no agent record the agent service reads\n", text.c_str());
        return 1;
    }
    return 0;
}
