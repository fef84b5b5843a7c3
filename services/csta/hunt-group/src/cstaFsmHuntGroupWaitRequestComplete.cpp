// WaitRequestComplete (41): a deflect of a queued hunt-group call held back
// until a transfer of the call has renegotiated its media.
#include <cstring>
#include <memory>

#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaFlags.h"
#include "CstaHuntGroupQueued.h"
#include "CstaHuntGroupWaitRequestComplete.h"
#include "CstaMlhgDeflect.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupWaitRequestComplete";
constexpr int32_t kWrcDeviceTypeStation = 3;
constexpr int32_t kWrcReleaseCause = 16;
constexpr int32_t kWrcCauseCleared = 3;
constexpr int32_t kWrcCauseDeflectAccepted = 30;
constexpr size_t kWrcCtActionAt = 8;  // the call-transfer action, from the record's start
}  // namespace

// Answers an application request that arrives while the deflect is held back. Only a
// clear-connection is carried out; another request gets a negative answer, and the wait goes on
// with its timer untouched.
int CstaBWaitRequestCompleteRequest(void* event, void* distributor)
{
    constexpr const char* kH = "CstaBWaitRequestCompleteRequest";
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    if (CstaGetCurrentRequest() != CSTA_REQ_CLEARCONNECTION)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    // Written ahead of the release, so the value is in place while CstaProcessClearConnection
    // runs.
    side->m_deviceType = kWrcDeviceTypeStation;
    // A release that cannot be raised is not reported as done.
    if (!CstaProcessClearConnection(event, distributor, kWrcReleaseCause))
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaSendPosAckResponseMsg(kWrcCauseCleared);
    return CSTA_RELEASING;
}

// Resumes the held-back deflect. It acts on one combination only: a call-transfer record whose
// action is request-complete, while m_request is still a plain deflect. Anything else returns
// before the timer is touched, so the wait continues.
int CstaBWaitRequestCompleteCSTAInfo(void* event, void* distributor)
{
    constexpr const char* kH = "CstaBWaitRequestCompleteCSTAInfo";
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    auto info = std::make_unique<sCstaInfoData>();
    const int rc = CstaGetCSTAInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving CSTAInfo.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t action = -1;
    // Copied bytewise because the action sits at a raw offset; the value counts only if the record
    // type tested next is a call transfer.
    std::memcpy(&action, reinterpret_cast<const uint8_t*>(info.get()) + kWrcCtActionAt, sizeof action);
    if (info->m_CstaInfoType != CSTAINFO_TYPE_CALL_TRANSFER || action != CT_ACTION_REQUEST_COMPLETE ||
        side->m_request != CSTA_REQ_DEFLECT)
        return CSTA_NO_STATE_CHANGE;
    // Stopped before the deflect is sent, so that CstaBWaitRequestCompleteTimeout cannot later
    // return the call to its previous state while the dequeue is under way.
    CstaStopTimer();
    if (side->m_flags & CSTA_DEFLECT_MLHG_TO_MLHG)
        CstaUnsetInBothContexts(CSTA_TRANSFER_TO_MLHG);
    const int deflected = CstaRequestDeflectOfQueuedCalls(event, distributor);
    if (deflected != CSTA_DEFLECT_Q_SENT)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d sending request to MLHG.", kH, deflected);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        // Failure and success both lead to the queued state; they differ in the answer the
        // application gets and in whether CstaKeepDeflectedOnd runs.
        return CSTA_HUNT_GROUP_QUEUED;
    }
    CstaKeepDeflectedOnd(*side, false);
    CstaSendPosAckResponseMsg(kWrcCauseDeflectAccepted);
    return CSTA_HUNT_GROUP_QUEUED;
}

// Ends the wait by going back to the state saved in m_previousState, without sending an event or
// clearing m_request.
int CstaBWaitRequestCompleteTimeout(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitRequestCompleteTimeout.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBRequestCompleteTimeout: Returning to previous state.");
    // The held-back deflect is dropped unanswered; the application's own
    // request timer ends it.
    return side->m_previousState;
}
