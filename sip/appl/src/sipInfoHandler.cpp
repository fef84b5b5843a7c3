// The INFO handling of a call: what a call-engine FACILITY for the SIP side
// becomes.
#include "sipInfoHandler.h"

#include "sipContextInfo.h"
#include "sipTrace.h"

int32_t cSipInfoHandler::handleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s(%d):***ERROR***: NO CTX", __func__, __LINE__);
        return 1;
    }
    // No INFO is built for the FACILITY yet: it is only traced.
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "FACILITY [%p] for the INFO handling dropped",
                   static_cast<void*>(rec));
    return 0;
}
