// Helpers shared by the actions of the call state table for call-engine
// messages: the default action of every state.
#include "OpLog.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

int HandleUnexpectedEvents(void* ctx, void* msg)
{
    (void)msg;
    auto* context = static_cast<cSipContext*>(ctx);
    if (context == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "context");
        OpLogReport("uagate", __LINE__, 29, 2, 0x2307D0, "Null pointer found for: %s", "context");
        return 1;
    }
    const int32_t state = context->getCallState();
    SIP_CALL_TRACE(SIP_TRC_ERROR, context->isCallTraced(), context->getTraceId(),
                   "UAGATE: Handling unexpected/re-transmission  event in state=%d(%s%s)", state, sipStateName(state),
                   sipSubStateName(state));
    return 2;
}
