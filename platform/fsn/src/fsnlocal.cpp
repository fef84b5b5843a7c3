// fsnlocal: the feature-status service of a node as far as ctigate and
// uagate need it (ctigate's forwarding, do-not-disturb and
// digits-to-translate requests; uagate's call-forwarding and hot-desking
// service-data requests). It registers under the logical name the node
// gives it, answers each request to its sender, announces ctigate's changes
// to "ctigate_G1" and stops when the node asks.
#include "FsnCstaMessages.h"
#include "FsnCstaService.h"
#include "FsnSvcService.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    if (!VytProgramRegister("fsnlocal"))
        return 1;
    const int rc = VytProgramServe("fsnlocal", [](const VytComMsg_t& msg, const VytComMsgInfo_t& info) {
        const std::string sender(info.senderName, strnlen(info.senderName, sizeof info.senderName));
        const bool taken = msg.type == SRS_FSN_CSTA_MESSAGE
                               ? fsnHandleCstaMessage(msg.data, msg.length, sender.c_str(), "ctigate_G1")
                               : msg.type != SRS_FSN_SVC_REQUEST_TYPE || fsnHandleSvcRequest(msg.data, msg.length, sender.c_str());
        if (!taken)
            std::fprintf(stderr, "fsnlocal: message of %d bytes not taken\n", msg.length);
    });
    VytComUnregister();
    return rc;
}
