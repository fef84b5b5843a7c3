// Any bytes as the node's switching-function capabilities file, through an
// application's request for them: the file is read, adjusted, parsed and
// answered (the response, or an error when it is no CSTA element), and the
// answer reaches the application's transport.
#include "CstaGSFC.h"
#include "CstaMessage.h"
#include "CtigateFuzzNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ctigatefuzz::node("cticapsfuzz") + "/etc/switchingCaps.CSTA";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    ctigatefuzz::newMessage();
    tsMessageWrapper w;
    std::memcpy(w.m_invokeId, "0077", 5);
    w.m_connHandle = ctigatefuzz::APP;
    cCstaGSFC(w).processIncomingMsg();
    ctigatefuzz::drain();
    return 0;
}
