// HuntGroupIdle (37, B side): the call sits at a hunt group while no
// CSTA-served destination is involved; the hunt group's next decision is
// reported and moves the side on. Also the end of a seamless handover's
// marks, which the hunt-group and handover handlers share.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaHuntGroupStates.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "SdalSvcData.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupIdle";

constexpr int32_t kHgiCauseOffered = 27;
constexpr int32_t kHgiCauseDistributed = 28;
constexpr int32_t kHgiCauseQueued = 29;
constexpr int32_t kHgiCauseQueuedManual = 30;
constexpr int32_t kHgiCauseCleared = 3;
constexpr int32_t kHgiReleaseCause = 16;
constexpr int32_t kHgiDeviceGroup = 3;   // eCstaDeviceType of the hunt group
constexpr int32_t kHgiDeviceStation = 2;
constexpr int32_t kHgiOnsService = 162;
constexpr uceModelID_t kHgiOnsModel = 196;
constexpr int32_t kHgiInfoAli = 30;
constexpr unsigned kHgiTransferringTimerMs = 2000;
constexpr uint32_t kHgiSuppressDeflect = 0x8000000;
constexpr uint64_t kHgiInd3Handover = 0x2000000000000ull;

void hgiFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void delivered(sCstaaPcSpecificData& side, int32_t activeRole)
{
    side.m_currentCstaCause = kHgiCauseOffered;
    CstaSetDeviceInfo(CSTA_ACTIVE, activeRole);
    cCstaEvtDelivered event(1);
    if (!event.sendCstaEventMsg(CSTA_STATE_ALERTING))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupIdleInfo: DELIVERED not sent.");
}

void queued(sCstaaPcSpecificData& side, int32_t cause)
{
    side.m_currentCstaCause = cause;
    cCstaEvtQueued event(1);
    if (!event.sendCstaEventMsg(CSTA_STATE_QUEUED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupIdleInfo: QUEUED not sent.");
}

// The routing destination as its translation shows it.
void translateDestination(sCstaaPcSpecificData& side)
{
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    display.init();
    const std::string dn(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
    CstaTranslateDNForFQN(dn.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_ROUTING_DEST, display.m_number, nullptr, false);
}

// The call goes on to the overflow or night-service destination.
void redirected(sCstaaPcSpecificData& side)
{
    side.m_deviceType = kHgiDeviceGroup;
    translateDestination(side);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
}

int parallelRing(sCstaaPcSpecificData& side)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: ACTION=MLHG_ACTION_HUNT_PARALLEL_RING");
    cMsgSubDn pilot;
    pilot.setDn(std::string(side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn()));
    cMsgSubDn destination;
    destination.setDn(std::string(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn()));
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(destination, false, pilot, formatted))
    {
        side.m_device[CSTA_ROUTING_DEST].m_display = formatted;
        side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
    }
    side.m_deviceType = kHgiDeviceGroup;
    side.m_currentCstaCause = kHgiCauseDistributed;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted diverted(1, side.m_localSide);
    diverted.setEventInfo(kHgiSuppressDeflect);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Setting Event Info EVENT_INFO_SUPPRESS_DEFLECTCALL ");
    if (!diverted.sendCstaEventMsg(CSTA_STATE_ALERTING))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupIdleInfo: DIVERTED not sent.");
    CstaUpdateLRDAndOrigCalledDispInfo(true);
    hgiFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    return CSTA_B_HUNT_GROUP_ROUTING;
}
}  // namespace

void CstaUnsetSeamlessHandoverIndications()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUnsetSeamlessHandoverIndications: Unsetting CSTA and UCE flags for Seamless Handover");
    side->m_flags2 &= ~(CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND | CSTA2_SEAMLESS_HANDOVER_DENY_BT);
    side->m_flags &= ~CSTA_HANDOVER_TO_ONS;
    CstaPrintContextFlags();
    side->m_requestUserData.m_data[0] = 0;
    if (UceRWcontext && UceRWcontext->checkStatusIndication3(kHgiInd3Handover))
        UceRWcontext->clearStatusIndication3(kHgiInd3Handover);
    side->m_flags2 &= ~CSTA2_OTHERSIDE_REQUEST_PENDING;
    CstaPrintContextFlags();
}

int CstaBHuntGroupIdleSetup(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !(side->m_flags & CSTA_DEFLECT_MLHG_TO_MLHG))
        return CSTA_NO_STATE_CHANGE;
    const std::string pilot(side->m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
    // The number must fit the service data's 16-character key.
    if (pilot.empty() || pilot.size() > 16 ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(pilot.c_str(), kHgiOnsService, 0))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleSetup: MLHG to MLHG, ONS at MLHG2, attempting to start ONS.");
    if (auto* d = static_cast<UceDistributor*>(distributor))
        if (d->start_service(kHgiOnsModel) != 0)
            CSTA_FAIL(CSTA_LVL_WARN, "CstaBHuntGroupIdleSetup: one-number service not started.");
    return CSTA_NO_STATE_CHANGE;
}

int CstaBHuntGroupIdleRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    const int32_t request = CstaGetCurrentRequest();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleRequest.");
    if (request != CSTA_REQ_CLEARCONNECTION)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // A release that cannot be raised is not reported as done.
    if (!CstaProcessClearConnection(event, distributor, kHgiReleaseCause))
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    side->m_deviceType = kHgiDeviceStation;
    CstaSendPosAckResponseMsg(kHgiCauseCleared);
    return CSTA_RELEASING;
}

int CstaBHuntGroupIdleAnswer(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleAnswer: Shutdown CSTA FSM.");
    return CSTA_IDLE;
}

int CstaBHuntGroupIdleMWCInfoA(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleMWCInfoA");
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error retrieving MWCInfoData RC=%d, ", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info->m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER)
    {
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 1, info.get()))
            CSTA_FAIL(CSTA_LVL_ERROR, "Error Processing UCE_MWCI_CALL_TRANSFER");
        if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTransferringTimer, kHgiTransferringTimerMs) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBHuntGroupIdleMWCInfoA: transferring timer not started.");
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaBHuntGroupIdleInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo.");
    auto* d = static_cast<UceDistributor*>(distributor);
    auto* event = d ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!event)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Failed retrieving CstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = 0;
    std::memcpy(&kind, event->get_data(), sizeof kind);
    if (kind == kHgiInfoAli)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: CstaInfo(%s)", cmsSvcUtility::CstaInfoTypeToStr(kind));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: HuntGroupIdle state, buffering location response");
        auto info = std::make_unique<sCstaInfoData>();
        std::memcpy(static_cast<void*>(info.get()), event->get_data(), sizeof *info);
        CstaBufferAliResponses(*info);
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaMLHGData data{};
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Error=%d retrieving MLHGInfo.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const bool mlhgToMlhg = (side.m_flags & CSTA_DEFLECT_MLHG_TO_MLHG) != 0;
    int next = CSTA_NO_STATE_CHANGE;
    bool clearsDeflect = true;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_HUNT:
        side.m_deviceType = kHgiDeviceGroup;
        if (!mlhgToMlhg)
            delivered(side, CSTA_B_PARTY);
        hgiFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        next = CSTA_B_HUNT_GROUP_ROUTING;
        break;
    case MLHG_ACTION_QUEUE:
        if (side.m_previousState != CSTA_IDLE)
            delivered(side, CSTA_B_PARTY);
        side.m_deviceType = kHgiDeviceGroup;
        queued(side, kHgiCauseQueued);
        hgiFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        next = CSTA_HUNT_GROUP_QUEUED;
        break;
    case MLHG_ACTION_QUEUE_OVERFLOW:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: MLHG Action queue overflow.");
        if (side.m_previousState != CSTA_IDLE && !mlhgToMlhg)
            delivered(side, CSTA_ROUTING_DEVICE);
        redirected(side);
        hgiFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_QUEUE_MANUAL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: MLHG Action queue manual.");
        side.m_deviceType = kHgiDeviceGroup;
        queued(side, kHgiCauseQueuedManual);
        next = CSTA_HUNT_GROUP_QUEUED;
        break;
    case MLHG_ACTION_DEQUEUE:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: MLHG Action dequeue.");
        break;
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: MLHG Action NSVC Manual/Auto");
        if (side.m_previousState == CSTA_DELIVERED)
            delivered(side, CSTA_ROUTING_DEVICE);
        redirected(side);
        hgiFlags(side, CSTA_CONSUME);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Consume cstaInfo.");
        hgiFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER:
        delivered(side, CSTA_ROUTING_DEVICE);
        queued(side, kHgiCauseQueuedManual);
        hgiFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        next = CSTA_HUNT_GROUP_QUEUED;
        break;
    case MLHG_ACTION_HUNT_PARALLEL_RING:
        return parallelRing(side);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Failed retrieving cstaInfo.");
        clearsDeflect = false;
        break;
    }
    if (clearsDeflect)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBHuntGroupIdleInfo: Clearing deflect HG to HG flag.");
        hgiFlags(side, 0, CSTA_DEFLECT_MLHG_TO_MLHG);
    }
    return next;
}
