// HoldingQueued (46): the handlers that differ from the queued state's.
#include <cstring>

#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupHoldingQueued.h"
#include "CstaHuntGroupQueued.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceEvent.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupHoldingQueued";
constexpr int32_t kHqCauseNormal = 2;
constexpr int32_t kHqCauseCleared = 3;
constexpr int32_t kHqCauseArrived = 27;
constexpr int32_t kHqCauseQueued = 29;
constexpr int32_t kHqCauseDeflectAccepted = 30;
constexpr int32_t kHqReleaseCause = 16;

template <typename tEvent, typename... tArgs>
void hqSend(int32_t state, const char* handler, const char* what, tArgs... args)
{
    tEvent builder(args...);
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

void hqSetFlags(sCstaaPcSpecificData& side, uint64_t set)
{
    side.m_flags |= set;
    CstaPrintContextFlags();
}
}  // namespace

int CstaAHoldingQueuedRequest(void* event, void* distributor)
{
    constexpr const char* kH = "CstaAHoldingQueuedRequest";
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    switch (CstaGetCurrentRequest())
    {
    case CSTA_REQ_RECONNECTCALL:
        hqSetFlags(*side, CSTA_RECONNECT_IN_PROGRESS);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release and reconnect started from queued state.", kH);
        CstaSendPosAckResponseMsg(kHqCauseNormal);
        if (!CstaProcessClearConnection(event, distributor, kHqReleaseCause))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: release not raised.", kH);
        return CSTA_RELEASING;
    case CSTA_REQ_DEFLECT:
        // The queued call is deflected on the B side.
        CstaSendPosAckResponseMsg(kHqCauseDeflectAccepted);
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_CLEARCONNECTION:
        // A release that cannot be raised is not reported as done.
        if (!CstaProcessClearConnection(event, distributor, kHqReleaseCause))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kHqCauseCleared);
        return CSTA_RELEASING;
    default: CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic"); return CSTA_NO_STATE_CHANGE;
    }
}

int CstaAHoldingQueuedCstaInfo(void* event, void* distributor)
{
    constexpr const char* kH = "CstaAHoldingQueuedCstaInfo";
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    sCstaMLHGData data{};
    if (!CstaTakeQueuedMlhgInfo(kH, event, distributor, data, "MLHGInfo"))
        return CSTA_NO_STATE_CHANGE;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_HUNT:
        hqSetFlags(*side, CSTA_MLHG_CALL);
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: MLHG Action hunt (invalid).", kH);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
        hqSetFlags(*side, CSTA_MLHG_CALL);
        side->m_currentCstaCause = kHqCauseArrived;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        hqSend<cCstaEvtDelivered>(CSTA_STATE_ALERTING, kH, "DELIVERED", 1);
        side->m_currentCstaCause = kHqCauseQueued;
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        hqSend<cCstaEvtQueued>(CSTA_STATE_CONNECTED, kH, "QUEUED", 1);
        return CSTA_HOLDING_QUEUED;
    case MLHG_ACTION_DEQUEUE_OND: return CSTA_A_ORIGINATED;
    default: CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action not handled", kH); return CSTA_NO_STATE_CHANGE;
    }
}

int CstaBHoldingQueuedRequest(void* event, void* distributor)
{
    return CstaBQueuedRequest(event, distributor, "CstaBHoldingQueuedRequest", true);
}
