// Traced send, reply and receive trace over the platform's messaging.
#include "QuvVytCom.h"
#include "OpRtt.h"

#include <cstring>

namespace
{
bool traced(unsigned int flag, int callTraceId)
{
    return callTraceId > 0 || OpRttTstFlag(OpRttMsgTrid, flag) != 0;
}

// Names in receive information are fixed arrays; never read past them.
int nameLength(const char* name, std::size_t size)
{
    return static_cast<int>(strnlen(name, size));
}

// The trace of a send that ended with rc. The send's error number is read
// (and kept for the caller) only when the line is written: an untraced send
// costs no more than the look at the flags.
void traceSend(int rc, const char* dest, const VytComMsg_t* msg, int mode, int callTraceId)
{
    const unsigned int flag = rc == VytSuccess ? OP_RTT_MSG_FLAG_SEND : OP_RTT_MSG_FLAG_FAILURE;
    if (!traced(flag, callTraceId))
        return;
    const int err = ___VytErrno;
    if (rc == VytSuccess)
        OpRttPrintf("MSG SEND to=%.63s type=0x%X version=%d length=%d mode=%d ctid=%d",
                    dest != nullptr ? dest : "(null)", msg != nullptr ? msg->type : 0,
                    msg != nullptr ? msg->version : 0, msg != nullptr ? msg->length : 0, mode, callTraceId);
    else
        OpRttPrintf("MSG SEND FAILED to=%.63s type=0x%X length=%d mode=%d VytErrno=%d ctid=%d",
                    dest != nullptr ? dest : "(null)", msg != nullptr ? msg->type : 0,
                    msg != nullptr ? msg->length : 0, mode, err, callTraceId);
    ___VytErrno = err;
}
} // namespace

int QuvVytComSendMessage(const char* dest, VytComMsg_t* msg, int mode, int callTraceId)
{
    const int rc = VytComSendMessage(dest, msg, mode);
    traceSend(rc, dest, msg, mode, callTraceId);
    return rc;
}

int QuvVytComSendMessageWait(const char* dest, VytComMsg_t* msg, int mode, int callTraceId, int waitMs)
{
    const int rc = VytComSendMessageWait(dest, msg, mode, waitMs);
    traceSend(rc, dest, msg, mode, callTraceId);
    return rc;
}

int QuvVytComReply(const VytComMsgInfo_t* info, VytComMsg_t* msg, int callTraceId)
{
    const int rc = VytComReply(info, msg);
    const int err = ___VytErrno;
    const unsigned int flag = rc == VytSuccess ? OP_RTT_MSG_FLAG_SEND : OP_RTT_MSG_FLAG_FAILURE;
    if (traced(flag, callTraceId))
    {
        const char* to = info != nullptr ? info->senderName : "(null)";
        const int toLength = info != nullptr ? nameLength(info->senderName, sizeof info->senderName) : 6;
        OpRttPrintf("MSG REPLY%s to=%.*s type=0x%X length=%d rc=%d VytErrno=%d ctid=%d",
                    rc == VytSuccess ? "" : " FAILED", toLength, to, msg != nullptr ? msg->type : 0,
                    msg != nullptr ? msg->length : 0, rc, rc == VytSuccess ? 0 : err, callTraceId);
    }
    ___VytErrno = err;
    return rc;
}

int QuvVytComTraceRcvMsg(const VytComMsg_t* msg, const VytComMsgInfo_t* info, int callTraceId)
{
    if (!traced(OP_RTT_MSG_FLAG_RECEIVE, callTraceId) || msg == nullptr)
        return 0;
    const char* from = info != nullptr ? info->senderName : "";
    const int fromLength = info != nullptr ? nameLength(info->senderName, sizeof info->senderName) : 0;
    const char* to = info != nullptr ? info->destName : "";
    const int toLength = info != nullptr ? nameLength(info->destName, sizeof info->destName) : 0;
    return OpRttPrintf("MSG RECV from=%.*s to=%.*s type=0x%X version=%d length=%d request=%d ctid=%d",
                       fromLength, from, toLength, to, msg->type, msg->version, msg->length,
                       info != nullptr ? info->replyExpected : 0, callTraceId);
}
