// Release and release acknowledgement from the call engine, and the
// RELEASEACK this side sends.
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipUceMsg.h"

int sipSendUceReleaseAck(eSipMsgId reason, cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    cUceReleaseAck ack;
    if (ctx->sipFormReleaseAck(reason, ack, std::string(), nullptr) != 0)
        return 1;
    // Without tunnelled data the message goes with its fixed part alone.
    int length = static_cast<int>(cUceReleaseAck::kFixedLength);
    if (ack.m_pduLength != 0)
        length = static_cast<int>(ack.sendLength());
    return ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASEACK, &ack, length, 0, nullptr, nullptr) ? 1 : 0;
}
