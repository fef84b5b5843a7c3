// The shared start and message loop of a node's small programs.
#include "VytProgram.h"

#include "VytNm.h"

#include <cstdio>
#include <cstdlib>

// Registers a program and then runs its message loop until a shutdown request (result 0) or a
// receive error (result 1) ends it. VytProgramRegister comes first, since VytNmReady, with which
// VytProgramServe starts, fails without a registered endpoint.
bool VytProgramRegister(const char* program, VytComRegInfo_t* record)
{
    VytComRegInfo_t own{};
    if (VytComRegister(0x202, record != nullptr ? record : &own) != VytSuccess)
    {
        std::fprintf(stderr, "%s: cannot register (errno %d); start it from vytnode\n", program, VytErrno);
        return false;
    }
    return true;
}

int VytProgramServe(const char* program,
                    const std::function<void(const VytComMsg_t&, const VytComMsgInfo_t&)>& handle)
{
    // A failed ready report is only logged; the program serves its messages all the same.
    if (VytNmReady() != VytSuccess)
        std::fprintf(stderr, "%s: ready failed (errno %d)\n", program, VytErrno);
    for (;;)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
        {
            if (VytErrno == VYT_EINTR)
                continue;
            std::fprintf(stderr, "%s: cannot receive (errno %d): stops\n", program, VytErrno);
            return 1;
        }
        if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
        {
            std::free(msg.data);
            return 0;
        }
        // The loop frees the body right after the handler returns, so a handler must copy what it
        // wants to keep.
        handle(msg, info);
        std::free(msg.data);
    }
}
