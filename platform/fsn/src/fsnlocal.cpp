// fsnlocal: the feature-status service of a node as far as ctigate needs it
// (do-not-disturb requests). It registers under the logical name the node
// gives it, answers each request to its sender, announces the changes to
// "ctigate_G1" and stops when the node asks.
#include "FsnCstaMessages.h"
#include "FsnCstaService.h"
#include "VytCom.h"
#include "VytNm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main()
{
    VytComRegInfo_t reg{};
    if (VytComRegister(0x202, &reg) != VytSuccess)
    {
        std::fprintf(stderr, "fsnlocal: cannot register (errno %d); start it from vytnode\n", VytErrno);
        return 1;
    }
    if (VytNmReady() != VytSuccess)
        std::fprintf(stderr, "fsnlocal: ready failed (errno %d)\n", VytErrno);
    for (;;)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
        {
            if (VytErrno == VYT_EINTR)
                continue;
            std::fprintf(stderr, "fsnlocal: cannot receive (errno %d): stops\n", VytErrno);
            return 1;
        }
        if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
        {
            std::free(msg.data);
            break;
        }
        const std::string sender(info.senderName, strnlen(info.senderName, sizeof info.senderName));
        if (msg.type == SRS_FSN_CSTA_MESSAGE && !fsnHandleCstaMessage(msg.data, msg.length, sender.c_str(), "ctigate_G1"))
            std::fprintf(stderr, "fsnlocal: message of %d bytes not taken\n", msg.length);
        std::free(msg.data);
    }
    VytComUnregister();
    return 0;
}
