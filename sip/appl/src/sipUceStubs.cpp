// Least forms of the call-engine actions of the call state table until the
// interworking between SIP and the call engine gives their real bodies: each
// treats its event as not expected in the state (2, nothing changed).
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include "OpLog.h"

int HandleUnexpectedEvents(void* ctx, void* msg)
{
    (void)msg;
    auto* sipCtx = static_cast<cSipContext*>(ctx);
    if (sipCtx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "context");
        OpLogReport("sipUceMsg", __LINE__, 2, 3, 0, "Null pointer found for: %s", "context");
        return 1;
    }
    const int32_t state = sipCtx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_ERROR, sipCtx->isCallTraced(), sipCtx->getTraceId(),
                   "UAGATE: Handling unexpected/re-transmission  event in state=%d(%s%s)", state, sipStateName(state),
                   sipSubStateName(state));
    return 2;
}

#define SIP_UCE_LEAST(name) \
    int name(void* ctx, void* msg) { return HandleUnexpectedEvents(ctx, msg); }

SIP_UCE_LEAST(uceEventSetupRequest)
SIP_UCE_LEAST(uceEventSetupAck)
SIP_UCE_LEAST(uceEventSetupCnf)
SIP_UCE_LEAST(handleUceEventSetupCnfCancelTimer)
SIP_UCE_LEAST(uceEventAddrCompl)
SIP_UCE_LEAST(uceEventAns)
SIP_UCE_LEAST(uceEventProgress)
SIP_UCE_LEAST(uceMsgToInfo)
SIP_UCE_LEAST(uceEventRelease)
SIP_UCE_LEAST(uceEventRelease_Cancel)
SIP_UCE_LEAST(uceEventRelease_MediaModify)
SIP_UCE_LEAST(uceEventRelease_Terminating)
SIP_UCE_LEAST(uceEventReleaseAck)
SIP_UCE_LEAST(uceEventReleaseAck_Failure)
SIP_UCE_LEAST(uceEventReleaseAck_MediaModifyTerminating)
SIP_UCE_LEAST(uceEventMWCInfo)
SIP_UCE_LEAST(uceEventMWCInfoCnfr)
SIP_UCE_LEAST(sipHandleMWCIEventMsg)
SIP_UCE_LEAST(uceEventSrvSideMediaInfoMsg)
SIP_UCE_LEAST(uceEventClntSideMediaInfoMsg)
SIP_UCE_LEAST(uceEventMediaModify_req)
SIP_UCE_LEAST(uceEventMediaModify_ACK)
SIP_UCE_LEAST(uceEventMediaCnfr)
SIP_UCE_LEAST(uceEventMediaModifyNotAllow)
SIP_UCE_LEAST(uceEventQMediaMsg)
