// Switching and emptying the stand-alone queues of the pair.
#include "CstaStandAloneQueues.h"

#include "CstaControl.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "VytCom.h"

#include <cstdlib>

void SetStandAloneQStatus(const char* name, bool on)
{
    if (name == nullptr || *name == '\0')
        return;
    CSTA_INF("Turning %s standaloneQ %s", on ? "on" : "off", name);
    if (VytComChangeQueue(name, on ? 1 : 2) != VytSuccess)
        CSTA_ERR("Turning %s standaloneQ %s failed with RC=%d", on ? "on" : "off", name, VytErrno);
}

int SwitchStandAloneQueues()
{
    const char* own = cstaControl.m_standAloneQueue1;
    const char* partner = cstaControl.m_standAloneQueue2;
    SetStandAloneQStatus(partner, true);
    SetStandAloneQStatus(own, false);
    int moved = 0;
    for (;;)
    {
        VytComMsg_t msg{};
        VytComMsgInfo_t info{};
        if (own[0] == '\0' || VytComReceiveFrom(own, &msg, &info, VYT_COM_NOWAIT) != VytSuccess || msg.data == nullptr)
        {
            std::free(msg.data);
            break;
        }
        CSTA_INF("Sending queued msg to %s", partner);
        if (CstaVytMessage::CstaSendVytMsg(partner, msg.type, msg.data, msg.length, false) != 0)
            CSTA_ERR("queued message 0x%x not moved to %s", static_cast<unsigned>(msg.type), partner);
        else
            ++moved;
        std::free(msg.data);
    }
    return moved;
}
