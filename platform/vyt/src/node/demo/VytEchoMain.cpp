// vytecho: the least program of a node. It registers under the logical name
// the node gives it, declares itself ready, answers every request with the
// request's own body, logs the roles the node gives it, and stops when the
// node asks. It shows what every program of the node does at start and stop.
#include "VytCom.h"
#include "VytNm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
    VytComRegInfo_t reg{};
    if (VytComRegister(0x202, &reg) != VytSuccess)
    {
        std::fprintf(stderr, "vytecho: cannot register (errno %d); start it from vytnode or set VYT_LOGICAL_NAME\n",
                     VytErrno);
        return 1;
    }
    std::printf("vytecho: %s registered%s\n", reg.logicalName, reg.restarted ? " (restarted by the node)" : "");
    if (VytNmReady() != VytSuccess)
        std::printf("vytecho: ready failed (errno %d)\n", VytErrno);
    std::fflush(stdout);

    for (;;)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info;
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
        {
            if (VytErrno == VYT_EINTR)
                continue;   // a cancel: wait again
            // Anything else does not get better by asking again at once.
            std::fprintf(stderr, "vytecho: %s cannot receive (errno %d): stops\n", reg.logicalName, VytErrno);
            return 1;
        }
        if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
        {
            std::printf("vytecho: %s stops on the node's request\n", reg.logicalName);
            std::free(msg.data);
            break;
        }
        if (msg.type == VYT_MSG_COM_BACKUPSTATUS && msg.length >= static_cast<int32_t>(sizeof(VytComBackupStatusMsg_t)))
        {
            VytComBackupStatusMsg_t status;
            std::memcpy(&status, msg.data, sizeof status);
            status.aliasName[64] = status.primary[64] = status.secondary[64] = '\0';
            std::printf("vytecho: %s is %s of %s\n", reg.logicalName,
                        std::strcmp(status.primary, reg.logicalName) == 0 ? "primary" : "secondary", status.aliasName);
        }
        else if (info.replyExpected)
        {
            VytComReply(&info, &msg);
        }
        std::fflush(stdout);
        std::free(msg.data);
    }
    VytComUnregister();
    return 0;
}
