// ldpalias: the location data provider of a node as far as ctigate needs it
// (rebid requests of emergency callers' locations). It registers under its
// logical name, answers each request to its sender and stops when the node
// asks.
#include "LdpMessages.h"
#include "LdpService.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    if (!VytProgramRegister(LDP_ALIAS))
        return 1;
    const int rc = VytProgramServe(LDP_ALIAS, [](const VytComMsg_t& msg, const VytComMsgInfo_t& info) {
        const std::string sender(info.senderName, strnlen(info.senderName, sizeof info.senderName));
        if (msg.type != LDP_REBID_REQUEST || !ldpHandleMessage(msg.data, msg.length, sender.c_str()))
            std::fprintf(stderr, "ldpalias: message of type 0x%x, %d bytes not taken\n",
                         static_cast<unsigned>(msg.type), msg.length);
    });
    VytComUnregister();
    return rc;
}
