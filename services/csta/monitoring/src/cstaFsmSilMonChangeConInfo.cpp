// SilMonChangeConInfoInProgress (29): the A side waits for the
// silent-monitoring service's answer to a change of the monitoring (the
// application's CHANGECONNECTIONINFORMATION or the supervisor's toggle key),
// answers the application's change and returns to the monitoring state the
// change leads to, or to the one it was asked from.
#include <cstring>
#include <memory>

#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaSilentMonitor.h"
#include "CstaSilm.h"
#include "CstaSilmInProgress.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "SvcCmsUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"

namespace
{
constexpr const char* kSrc = "cstaFsmSilMonChangeConInfo";

constexpr int32_t kScResultFailed = 2;
constexpr int32_t kScCauseInMonitor = 14;
constexpr int32_t kScMonitoringContinuous = 2;
constexpr int32_t kScMonitoringBargeIn = 3;
constexpr int32_t kScToggleWhisper = 224;
constexpr int32_t kScToggleFailed = 0;
constexpr int32_t kScReleaseNormal = 16;
constexpr int32_t kScCstaCauseNormal = 2;
constexpr int32_t kScCstaCauseCleared = 3;

int32_t scAt(const sCstaInfoData& info, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, sizeof value);
    return value;
}

bool scChangeAsked(const sCstaaPcSpecificData& side)
{
    return side.m_request == CSTA_REQ_CHANGECONNECTIONINFORMATION;
}

int scReadMwci(sUceMWCInfo& info, void* distributor, const char* handler)
{
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != 1)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
    return rc;
}
}  // namespace

int CstaASilMonChangeConInfoInProgressInfo(void* event, void* /*distributor*/)
{
    constexpr const char* kH = "CstaASilMonChangeConInfoInProgressInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* call = static_cast<const UceCallEvent*>(event);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    if (!sidePtr || !call)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // The information as the service raised it.
    auto info = std::make_unique<sCstaInfoData>();
    std::memcpy(static_cast<void*>(info.get()), call->get_data(), sizeof *info);
    if (info->m_CstaInfoType != CSTAINFO_TYPE_SILENT_MONITOR)
        return CSTA_NO_STATE_CHANGE;
    const int32_t type = scAt(*info, kSilmInfoType);
    const int32_t cause = scAt(*info, kSilmInfoCause);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", kH, CstaSilmInfoTypeToStr(type), CstaSilmCauseToStr(cause));
    if (type == SILMON_TYPE_BARGE)
    {
        if (scAt(*info, kSilmInfoResult) != kScResultFailed)
            return CSTA_NO_STATE_CHANGE;
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Result Fail.", kH);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return side.m_previousState;
    }
    if (type != SILMON_TYPE_SILM_RESUME || cause != kScCauseInMonitor)
        return CSTA_NO_STATE_CHANGE;
    const int32_t monitoring = scAt(*info, kSilmInfoMonitoringType);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Successful transition from %s to %s.", kH,
               CstaMonitoringTypeToStr(side.m_monitoringType), CstaMonitoringTypeToStr(monitoring));
    side.m_monitoringType = monitoring;
    if (scChangeAsked(side))
        CstaSendPosAckResponseMsg(kScCstaCauseNormal);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtCallInformationForSilm information(0);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CALLINFORMATION not sent.", kH);
    return monitoring == kScMonitoringContinuous ? CSTA_A_IN_SILENT_MONITOR : CSTA_A_IN_WHISPER_MONITOR;
}

int CstaASilMonChangeConInfoInProgressRequest(void* event, void* distributor)
{
    constexpr const char* kH = "CstaASilMonChangeConInfoInProgressRequest";
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    if (!g_pCstaSvcCtx)
        return CSTA_NO_STATE_CHANGE;
    int32_t kind = CSTA_REQ_NONE;
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request || !request->getRequest(kind))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No request.", kH);
        kind = CSTA_REQ_NONE;
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Request=%s.", kH, CstaRequestIdToStr(kind));
    if (kind == CSTA_REQ_CLEARCONNECTION)
    {
        if (!CstaProcessClearConnection(event, distributor, kScReleaseNormal))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: release not raised.", kH);
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kScCstaCauseCleared);
        return CSTA_RELEASING;
    }
    // The change stays pending.
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    return CSTA_NO_STATE_CHANGE;
}

int CstaASilMonChangeConInfoInProgressMWCInfoA(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaASilMonChangeConInfoInProgressMWCInfoA";
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    if (scReadMwci(*info, distributor, kH) != 1)
        return CSTA_NO_STATE_CHANGE;
    if (info->m_multiWayCallInfoType == UCE_MWCI_NOTIFY_NOT_OK)
    {
        if (scChangeAsked(side))
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithMedia");
        return side.m_previousState;
    }
    if (info->m_multiWayCallInfoType != UCE_MWCI_BARGEIN)
        return CSTA_NO_STATE_CHANGE;
    side.m_monitoringType = kScMonitoringBargeIn;
    if (scChangeAsked(side))
        CstaSendPosAckResponseMsg(kScCstaCauseNormal);
    if (!CstaProcessMWCInfo(UCE_MWCI_BARGEIN, 0, 0, info.get()))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing UCE_MWCI_BARGEIN.", kH);
    sCommonContextId correlator{};
    if (cmsSvcUtility::getCmsCorrelatorData(correlator))
    {
        cmsSvcUtility::resetCmsCorrelatorData();
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Correlator CallId=%s cleared!", kH, CstaCtxToStr(&correlator));
    }
    return CstaSendConfEventsIfNeeded(*info, static_cast<UceDistributor*>(distributor), false) ? CSTA_CONFERENCING
                                                                                                : CSTA_NO_STATE_CHANGE;
}

int CstaASilMonChangeConInfoInProgressMWCInfoB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaASilMonChangeConInfoInProgressMWCInfoB";
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    auto info = std::make_unique<sUceMWCInfo>();
    if (scReadMwci(*info, distributor, kH) != 1)
        return CSTA_NO_STATE_CHANGE;
    const sMwciToggleKey& key = info->m_mwciSpeData.m_toggleKey;
    if (info->m_multiWayCallInfoType == UCE_MWCI_TOGGLE_KEY && key.m_serviceId == kScToggleWhisper &&
        key.m_status == kScToggleFailed && sidePtr->m_monitoringType == kScMonitoringContinuous)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Whisper/Silent toggle key failure", kH);
        return sidePtr->m_previousState;
    }
    return CSTA_NO_STATE_CHANGE;
}
