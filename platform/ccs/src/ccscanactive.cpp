// ccscanactive: the call-completion service of a node as far as ctigate
// needs it (call-back lists and cancels). It registers under its logical
// name, answers each info request to its sender and stops when the node
// asks.
#include "CcsMessages.h"
#include "CcsService.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    if (!VytProgramRegister(CCS_ALIAS))
        return 1;
    const int rc = VytProgramServe(CCS_ALIAS, [](const VytComMsg_t& msg, const VytComMsgInfo_t& info) {
        const std::string sender(info.senderName, strnlen(info.senderName, sizeof info.senderName));
        if (msg.type != CCS_UCE_MESSAGE || !ccsHandleMessage(msg.data, msg.length, sender.c_str()))
            std::fprintf(stderr, "ccscanactive: message of type 0x%x, %d bytes not taken\n",
                         static_cast<unsigned>(msg.type), msg.length);
    });
    VytComUnregister();
    return rc;
}
