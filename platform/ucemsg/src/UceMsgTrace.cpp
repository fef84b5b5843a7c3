// Intake check of a received call-engine message: validation, a count of the
// refused messages and a trace line for each.
#include <atomic>
#include <cstring>

#include "OpRtt.h"
#include "UceBaseMsg.h"
#include "UceMsgTraceFacility.h"
#include "UceMsgValidate.h"

namespace {

constexpr unsigned int kFlagRefused = UCE_TRACE_FLAG_REFUSED;

std::atomic<uint64_t> g_refusedCount{0};

int traceFacility()
{
    return uceMsgTraceFacility();
}

} // namespace

int uceMsgTraceFacility()
{
    // Registered by the first caller; every later one reads the id after
    // one check of the initialisation guard (each built message asks).
    static const int id = [] {
        int registered = -1;
        if (OpRttRegFacility(&registered, "UCEMSG") == OP_RTT_OK)
        {
            OpRttRegFlag(registered, UCE_TRACE_FLAG_REFUSED, "REFUSED");
            OpRttRegFlag(registered, UCE_TRACE_FLAG_FEATURE, "FEATURE");
        }
        return registered;
    }();
    return id;
}

eUceMsgStatus uceCheckReceivedMessage(const void* data, uint32_t length, const char* sender)
{
    const eUceMsgStatus status = uceValidateMessage(data, length);
    if (status == UCE_MSG_OK)
        return status;
    g_refusedCount.fetch_add(1, std::memory_order_relaxed);
    const int id = traceFacility();
    if (OpRttTstFlag(id, kFlagRefused))
    {
        int32_t type = -1;
        if (data != nullptr && length >= sizeof type)
            std::memcpy(&type, data, sizeof type);
        quvTraceRtt(id, kFlagRefused, 0, 1, "UCEMSG: refused call-engine message type=%d length=%u from=%.63s: %s",
                    type, length, sender ? sender : "?", uceMsgStatusText(status));
    }
    return status;
}

uint64_t uceRefusedMessageCount()
{
    return g_refusedCount.load(std::memory_order_relaxed);
}
