// The release answer of a call and its time-out: what the call reserved is
// forgotten and a clean-up that waited for the answer runs.
#include "sipRmInterface.h"

#include "RmMsg.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipTrace.h"

#include <memory>

namespace
{
// The release is over: the call's bandwidth data go and a deferred
// clean-up runs.
int finishRelease(cSipContext* ctx)
{
    if (ctx->isRmPerformCleanUp())
        sipRmFinishCall(ctx);
    else
        ctx->resetAllRmData();
    return 0;
}
// The answer to the release of a reservation the call replaced (its dummy
// one): the call goes on with the new one, and a release the call waits
// for at its end is not finished by it.
bool isReplacedRelease(cSipContext* ctx, const cReleaseResourceResponse& answer)
{
    const uint64_t replaced = ctx->m_rmIgnoreRelResponseId.m_word[0];
    if (replaced == 0 || answer.getCount() != 1 || answer.getEntry(0).m_reservationId.m_word[0] != replaced)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Resource Release Response of the replaced reservation %lld ignored",
                   static_cast<long long>(replaced));
    ctx->m_rmIgnoreRelResponseId = uRmId{};
    return true;
}
} // namespace

int handleRmReleaseResponse(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr || msg == nullptr || msg->data == nullptr)
        return 1;
    const std::unique_ptr<cRmResponseBase> any = decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, msg->data, msg->length);
    const auto* answer = dynamic_cast<const cReleaseResourceResponse*>(any.get());
    if (answer == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Resource Release Response decode failed - msg length: %d", msg->length);
        return 0;
    }
    for (int i = 0; i < answer->getCount(); ++i)
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Resource Release Response: Res. Id: %lld, Response: %d",
                       static_cast<long long>(answer->getEntry(i).m_reservationId.m_word[0]),
                       answer->getEntry(i).m_responseCode);
    if (isReplacedRelease(ctx, *answer) || !ctx->isRmResourceRelRequestSent())
        return 0;  // the answer of a release this call no longer waits for
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
    return finishRelease(ctx);
}

int handleRmReleaseResponseIgnore(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "Resource Release Response ignored");
    return 0;
}

int sipRmReleaseTimeout(cSipContext* ctx)
{
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                   "RM: no release answer in time; the call's reservations are left to the manager's audit");
    return finishRelease(ctx);
}
