// The ENUM/DLP look-up of an outgoing call's SETUP.
#include "sipDLPInterface.h"

#include "UceAddress.h"
#include "UceSetup.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

int32_t cSipDLPInterface::isEnumQuery(cUceSetup* setup, cSipContext* ctx)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    if (setup == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "NO SETUP FOR INVITE");
        return 1;
    }
    if (setup->m_connectAddressType != UCE_IP_ADDRESS_ENUM_QUERY)
        return 0;
    // No ENUM service is reachable from this process yet: the call cannot
    // wait for an answer that never comes.
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ENUM look-up not available for this call");
    return 1;
}
