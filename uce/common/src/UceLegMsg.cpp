// Messages of the half calls on one leg of the current call.
#include "UceLegMsg.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "VytTypes.h"

int uceSendToLeg(int leg, const void* msg, uint32_t length, const char* name, const char* origin, int severity)
{
    const char* alias = UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerAlias(leg) : nullptr;
    VytComMsg_t out{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), const_cast<void*>(msg)};
    if (alias != nullptr && alias[0] != '\0' && QuvVytComSendMessage(alias, &out, 2, 0) == 0) return 0;
    OpLogReport(origin, __LINE__, 27, severity, 0x32000B, "Failed sending %s, VytComSendMessage returns VytErrno: %d",
                name, ___VytErrno);
    return 1;
}
