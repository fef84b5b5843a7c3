// setFeatureStatus of the messages that carry call-forwarding-variable flags:
// the services library's look-up fills the flags of service 12.
#include <atomic>

#include "OpRtt.h"
#include "UceBaseMsg.h"
#include "UceMsgTraceFacility.h"
#include "UceRecords.h"

namespace {

// Sets the call-forwarding assigned and active bits of a message's flag byte from a replaceable
// look-up function. The function pointer is state shared between threads: the setter publishes it
// with release order, and each flag computation loads it with acquire order. The outcome is traced
// when the facility's feature flag is on.
std::atomic<tUceFeatureStatusFn> g_provider{nullptr};

// The message's name in the traces.
const char* messageName(int32_t messageType)
{
    switch (messageType)
    {
    case UCE_MSGTYPE_SETUP:
    case UCE_MSGTYPE_SETUPREQUEST:
        return "Setup";
    case UCE_MSGTYPE_SETUPACK:
        return "SetupAck";
    case UCE_MSGTYPE_ADDRCOMPL:
        return "AddrCompl";
    case UCE_MSGTYPE_RELEASE:
        return "Rel";
    case UCE_MSGTYPE_RELEASEACK:
        return "RelAck";
    default:
        return "Msg";
    }
}

} // namespace

void uceSetFeatureStatusProvider(tUceFeatureStatusFn provider)
{
    g_provider.store(provider, std::memory_order_release);
}

uint8_t uceGetFeatureStatusFlags(int32_t messageType, uint64_t& ext3Word, int32_t svcId, int32_t feature, uint8_t flags)
{
    // Without a provider both stay 0, so for the CFV service both bits come back cleared.
    int32_t assigned = 0;
    int32_t active = 0;
    // The look-up answers for the subscriber of a SETUP (model 1) or of the leg (0).
    const int32_t modelId = (messageType == UCE_MSGTYPE_SETUP || messageType == UCE_MSGTYPE_SETUPREQUEST) ? 1 : 0;
    if (const tUceFeatureStatusFn provider = g_provider.load(std::memory_order_acquire))
        provider(assigned, active, ext3Word, svcId, feature, modelId);

    const int id = uceMsgTraceFacility();
    const bool trace = OpRttTstFlag(id, UCE_TRACE_FLAG_FEATURE) != 0;
    // The look-up has already run for any service; another service just gets its flags back as
    // passed in.
    if (svcId != UCE_SVC_ID_CFV)
    {
        if (trace)
            quvTraceRtt(id, UCE_TRACE_FLAG_FEATURE, 0, 1, "%s unsupported svcId: %d", messageName(messageType), svcId);
        return flags;
    }
    // Only these two bits are replaced and the others pass through. Exactly 1 sets a bit; a 2 from
    // the look-up clears it.
    flags = static_cast<uint8_t>((flags & ~(UCE_CFV_ASSIGNED | UCE_CFV_ACTIVE)) | (assigned == 1 ? UCE_CFV_ASSIGNED : 0) |
                                 (active == 1 ? UCE_CFV_ACTIVE : 0));
    if (trace)
        quvTraceRtt(id, UCE_TRACE_FLAG_FEATURE, 0, 1, "%s cfvAssigned: %d cfvActive: %d", messageName(messageType),
                    assigned, active);
    return flags;
}
