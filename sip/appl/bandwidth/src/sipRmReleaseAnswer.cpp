// The release answer of a call and its time-outs: the first time-out sends
// the release again, the answer or the second time-out forgets what the
// call reserved and lets a clean-up that waited for the answer run.
#include "sipRmInterface.h"

#include "OpLog.h"
#include "RmMsg.h"
#include "VytCom.h"
#include "sipControl.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipMsgIds.h"
#include "sipTrace.h"

#include <cstdio>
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
// The answer to the release of reservations the call no longer keeps (its
// replaced dummy one, a held device's, the contacts that did not answer),
// known by the first one released: the call goes on with its own, and a
// release the call waits for at its end is not finished by it.
bool isReplacedRelease(cSipContext* ctx, const cReleaseResourceResponse& answer)
{
    const uint64_t replaced = ctx->m_rmIgnoreRelResponseId.m_word[0];
    if (replaced == 0 || answer.getCount() < 1 || answer.getEntry(0).m_reservationId.m_word[0] != replaced)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Resource Release Response being ignored for reservation Id (%lld), Response code: %s",
                   static_cast<long long>(replaced), RM::toString(static_cast<eRmResponseCode>(answer.getEntry(0).m_responseCode)));
    ctx->m_rmIgnoreRelResponseId = uRmId{};
    return true;
}
} // namespace

namespace
{
bool sameId(const uRmId& a, const uRmId& b) { return a.m_word[0] != 0 && a.m_word[0] == b.m_word[0]; }

// Whether the answer names a reservation the call released: its own, the
// held device's or one of its contacts'. The answered contacts leave the
// contact list (an emptied list goes). An answer for other reservations
// (a late one for an earlier call on the same context) does not finish
// the release this call waits for.
bool answersTheCallsRelease(cSipContext* ctx, const cReleaseResourceResponse& answer)
{
    const bool traced = ctx->isCallTraced();
    bool ours = false;
    if (ctx->getRmContactList() != nullptr)
    {
        for (int i = 0; i < answer.getCount(); ++i)
        {
            const uRmId id = answer.getEntry(i).m_reservationId;
            if (ctx->findRmContactResId(&id, true))
            {
                ours = true;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "Resource Release Response: Res.Id: %lld deleted from contact-table (%d)",
                               static_cast<long long>(id.m_word[0]), ctx->getSizeOfRmContactList());
            }
        }
        if (ctx->getSizeOfRmContactList() == 0)
            ctx->removeRmContactList();
    }
    else if (answer.getCount() > 1 && ctx->m_rmSavedReservationId.m_word[0] == 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Resource Release Response: To many entries (%d) in Id-table received from RM",
                       answer.getCount());
    for (int i = 0; i < answer.getCount(); ++i)
    {
        const uRmId id = answer.getEntry(i).m_reservationId;
        ours = ours || sameId(id, ctx->m_rmReservationId) || sameId(id, ctx->m_rmSavedReservationId);
    }
    if (!ours)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "Resource Release Response: Reservation Id's not equal:  from RM: %lld, from ctx: %lld. %s",
                       static_cast<long long>(answer.getCount() > 0 ? answer.getEntry(0).m_reservationId.m_word[0] : 0),
                       static_cast<long long>(ctx->m_rmReservationId.m_word[0]), "Ignore Release Response");
    return ours;
}
} // namespace

int handleRmReleaseResponse(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
        return 1;
    if (msg == nullptr || msg->data == nullptr)
    {
        // Without an answer to read, a clean-up that waited for it still
        // runs: the call is not left waiting for a second one.
        if (ctx->isRmPerformCleanUp())
            sipRmFinishCall(ctx);
        return 1;
    }
    const std::unique_ptr<cRmResponseBase> any = decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, msg->data, msg->length);
    const auto* answer = dynamic_cast<const cReleaseResourceResponse*>(any.get());
    if (answer == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Resource Release Response: Message decode failed - msg length: %d", msg->length);
        // An answer that cannot be read still answers the release the call
        // waits for: its clean-up goes on.
        if (!ctx->isRmResourceRelRequestSent())
            return 0;
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
        return finishRelease(ctx);
    }
    for (int i = 0; i < answer->getCount(); ++i)
    {
        char resId[32];
        char srcId[32];
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Resource Release Response: Res. Id: %s, Src. Id: %s, Num of Id's: (%d), Response: %s",
                       cSipContext::formatReservationId(resId, sizeof resId, answer->getEntry(i).m_reservationId),
                       cSipContext::formatReservationId(srcId, sizeof srcId, answer->getSourceId()),
                       answer->getCount(),
                       RM::toString(static_cast<eRmResponseCode>(answer->getEntry(i).m_responseCode)));
        sipRmAnswerLogError(ctx, answer->getEntry(i).m_responseCode, "Release", true,
                            answer->getEntry(i).m_reservationId, answer->getSourceId());
    }
    if (isReplacedRelease(ctx, *answer))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Release Response ignored.");
        return 0;
    }
    if (!ctx->isRmResourceRelRequestSent())
        return 0;  // the answer of a release this call no longer waits for
    if (ctx->m_rmReservationId.m_word[0] == 0 && ctx->m_rmSavedReservationId.m_word[0] == 0 &&
        ctx->getRmContactList() == nullptr)
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Release Response: No Res. Id's to be released. Maybe a glare condition.");
    else if (!answersTheCallsRelease(ctx, *answer))
    {
        // The release timer runs on: the call's own answer, or the time-out
        // that sends the release again, finishes it.
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Release Response: Ignore event.");
        return 0;
    }
    if (ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE) != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Resource Release Response: Ignore the time out for this timer; It was Canceled by resource "
                       "response handling.");
    return finishRelease(ctx);
}

int handleRmReleaseResponseIgnore(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
        return 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "Resource Release Response ignored");
    // The answer is not read, but it came: the release is not sent again.
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
    return 0;
}

namespace
{
// The release goes out a second time after its first time-out, under a new
// release timer: 0 when it went out, 1 when there was nothing to send or it
// could not be sent.
int sentReleaseRequestAgain(cSipContext* ctx)
{
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "RM: SIP_TIMER_RM_RELEASE_RESPONSE timer (%dmsec) expired the first time in state '%s%s'. Try a "
                   "second time!",
                   sipControl.m_start.rmResponseTimer, sipStateName(state), sipSubStateName(state));
    ctx->m_bits.m_rmResourceRelRequestSent = 0;
    bool notSent = true;
    if (ctx->m_rmContactList != nullptr)
    {
        const uRmId answered =
            ctx->isRmSavedUpdateDataEqNull() ? uRmId{} : ctx->getRmSavedUpdateData()->m_reservationId;
        if (!ctx->isRmSavedUpdateDataEqNull())
            SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "RM: getRmResIdAnswered = %lld",
                           static_cast<long long>(answered.m_word[0]));
        if (answered.m_word[0] != 0)
        {
            notSent = !ctx->releaseContactList(answered, true);
            if (notSent)
                SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                               "Reservation Id not found: Res. Id: %lld", static_cast<long long>(answered.m_word[0]));
        }
        else
            notSent = ctx->sipSendReleaseResourceRequest("sentReleaseRequestAgain");
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "getRmIgnoreRelResponseId Res. Id: %lld",
                       static_cast<long long>(ctx->m_rmIgnoreRelResponseId.m_word[0]));
        const uRmId id = ctx->m_rmIgnoreRelResponseId.m_word[0] != 0 ? ctx->m_rmIgnoreRelResponseId
                                                                      : ctx->m_rmReservationId;
        if (id.m_word[0] == 0)
            return 1;
        notSent = ctx->sipSendReleaseResourceRequest("sentReleaseRequestAgain", id, uRmId{});
        if (notSent)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "RM: Not able to do: sipSendReleaseResourceRequest (..)");
    }
    if (notSent || !ctx->isRmResourceRelRequestSent())
        return 1;
    ctx->m_bits.m_rmReleasePending = 1;
    return 0;
}

} // namespace

// The first time-out of a release sends it again; the second gives the
// call's reservations up (the manager's audit takes them) and lets a
// clean-up that waited for the answer run.
int sipRmReleaseTimeout(cSipContext* ctx)
{
    if (ctx->m_bits.m_rmReleasePending == 0 && sentReleaseRequestAgain(ctx) == 0)
        return 0;
    if (ctx->m_bits.m_rmReleasePending != 0)
        sipRmResponseLogError(ctx, "SIP_TIMER_RM_RELEASE_RESPONSE", "");
    ctx->m_bits.m_rmReleasePending = 0;
    ctx->resetRmActiveInCall();
    ctx->reSetRmReservationId();
    ctx->removeRmContactList();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "resetRmIgnoreRelResponseId Res. Id: %lld",
                   static_cast<long long>(ctx->m_rmIgnoreRelResponseId.m_word[0]));
    ctx->m_rmIgnoreRelResponseId = uRmId{};
    return finishRelease(ctx);
}
