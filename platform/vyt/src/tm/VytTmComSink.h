// Delivery of timer expiries as messages of the node (VytComSendMessage never
// blocks: a full or missing receiver refuses at once).
#pragma once

#include "VytCom.h"
#include "VytTm.h"

namespace vyt::tm
{
class cComSink : public iTimerSink
{
public:
    int deliver(const char* receiver, const VytTmNotifyMsg& msg) override
    {
        VytTmNotifyMsg copy = msg;
        VytComMsg_t m{VYT_MSG_TM_NOTIFY_TIMER, VYT_COM_MSG_VERSION, static_cast<std::int32_t>(sizeof(copy)), &copy};
        return VytComSendMessage(receiver, &m, 2) == VytSuccess ? 0 : VytErrno;
    }
};
} // namespace vyt::tm
