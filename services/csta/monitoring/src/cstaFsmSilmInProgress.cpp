// SilmInProgress (44): a monitoring of the call is being set up by the
// silent-monitoring service. Its reports decide: the validation (SERVICE
// INITIATED, then FAILED on a refusal), the start of the monitoring (HELD
// and RETRIEVED of the B party, InSilentMonitor), a suspension (HELD,
// SilmSuspended), an application's barge-in (CONFERENCED and ESTABLISHED,
// Conferencing), the end of the monitoring (back to the state it came from)
// and a failure (FAILED, Releasing). The B side follows only the barge-in
// and the end.
#include "CstaSilmInProgress.h"

#include <cstring>
#include <memory>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmSilmInProgress";

constexpr int32_t kSipCauseEndConference = 3;
constexpr int32_t kSipCauseOutOfConference = 10;
constexpr int32_t kSipCauseSuspend = 12;
constexpr int32_t kSipCauseInMonitor = 14;
constexpr int32_t kSipMonitoringBargeIn = 3;
constexpr int32_t kSipMonitoringApiBargeIn = 4;
constexpr int32_t kSipReportingOwnParty = 1;
constexpr int32_t kSipCorrelatorContextType = 55;

constexpr int32_t kSipCstaCauseSilmFailed = 6;
constexpr int32_t kSipCstaCauseFailure = 25;
constexpr int32_t kSipCstaCauseJoined = 36;
constexpr int32_t kSipCstaCauseInitiated = 58;
constexpr int32_t kSipCstaCauseSilm = 88;

constexpr uint64_t kSipIndEmergencyIntrusion = 0x20000000;  // status indication set 1
constexpr uint64_t kSipIndExecutiveIntrusion = 0x40000000;
constexpr uint64_t kSipIndMergedA = 0x4000000;  // status indication set 3
constexpr uint64_t kSipIndMergedB = 0x8000000;

template <typename T>
T sipAt(const sCstaInfoData& info, size_t offset)
{
    static_assert(sizeof(sCstaInfoData) >= kSilmInfoDisplay + sizeof(sUceDisplayInfo));
    T value{};
    std::memcpy(static_cast<void*>(&value), reinterpret_cast<const uint8_t*>(&info) + offset, sizeof value);
    return value;
}

void sipSend(cCstaEventBuilder& builder, int32_t state, const char* handler, const char* what)
{
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// FAILED of the A party with `cause`; the side then releases.
int sipFailed(sCstaaPcSpecificData& side, int32_t cause, const char* handler)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtFailed failed(0);
    sipSend(failed, CSTA_STATE_FAILED, handler, "FAILED");
    return CSTA_RELEASING;
}

// The B party as the B leg shows it now, with its formatted display.
void sipRefreshBParty(sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
    CstaClearOndDeviceFromDeviceRole(CSTA_B_PARTY);
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(1)) &&
        svcUtility::getFormattedDisplay(internal, true, 0, true, formatted))
        side.m_device[CSTA_B_PARTY].m_display = formatted;
}

// HELD of the B party (cause 88) while the monitoring is suspended.
int sipSuspended(sCstaaPcSpecificData& side, const char* handler)
{
    sipRefreshBParty(side);
    side.m_currentCstaCause = kSipCstaCauseSilm;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtHeld held(1, side.m_localSide);
    sipSend(held, CSTA_STATE_CONNECTED, handler, "HELD");
    return CSTA_A_SILM_SUSPENDED;
}

// The monitoring runs: the B party reported held and retrieved (cause 88).
int sipInMonitor(sCstaaPcSpecificData& side, const sCstaInfoData& info, const char* handler)
{
    sipRefreshBParty(side);
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    side.m_currentCstaCause = kSipCstaCauseSilm;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtHeld held(1, side.m_localSide);
    sipSend(held, CSTA_STATE_CONNECTED, handler, "HELD");
    const auto reported = sipAt<sCommonContextId>(info, kSilmInfoReportedCallId);
    if (reported.contextType == kSipCorrelatorContextType)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: m_reportedCallId from SILM = %s", handler, CstaCtxToStr(&reported));
        cmsSvcUtility::setCmsCorrelatorData(reported);
    }
    cCstaEvtRetrieved retrieved(1, side.m_localSide);
    sipSend(retrieved, CSTA_STATE_CONNECTED, handler, "RETRIEVED");
    return CSTA_A_IN_SILENT_MONITOR;
}

// The service's validation of the monitoring: the call gets a new reported
// call id and SERVICE INITIATED; a refusal is reported FAILED and releases.
int sipValidation(sCstaaPcSpecificData& side, const sCstaInfoData& info, const char* handler)
{
    if (g_pCstaSvcCommonCtx)
    {
        g_pCstaSvcCommonCtx->m_reportedCallId = CstaGenerateCallId(g_pCstaSvcCommonCtx->m_reportedCallId);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: New Reported callId=%s.", handler,
                   CstaCtxToStr(&g_pCstaSvcCommonCtx->m_reportedCallId));
    }
    side.m_currentCstaCause = kSipCstaCauseInitiated;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtServiceInitiated initiated(0);
    sipSend(initiated, CSTA_STATE_INITIATED, handler, "SERVICE INITIATED");
    if (sipAt<int32_t>(info, kSilmInfoResult) == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Validation check passed", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: Validation Check failed.", handler);
    return sipFailed(side, kSipCstaCauseSilmFailed, handler);
}

// A barge-in the application interface asked for: the monitored party is
// reported conferenced with the supervisor, and the supervisor's device
// established on this side.
int sipApiBargeIn(sCstaaPcSpecificData& side, const sCstaInfoData& info, const char* handler)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: API BARGE-IN in AB context.", handler);
    const bool aSide = side.m_localSide == 0;
    const int32_t own = aSide ? CSTA_A_PARTY : CSTA_B_PARTY;
    const int32_t other = aSide ? CSTA_B_PARTY : CSTA_A_PARTY;
    const bool ownMonitored = sipAt<int32_t>(info, kSilmInfoReportingDevice) == kSipReportingOwnParty;
    const int32_t monitored = ownMonitored ? own : other;
    side.m_monitoringType = kSipMonitoringApiBargeIn;
    side.m_silmMonitoringContext = sipAt<sCommonContextId>(info, kSilmInfoMonitoringContext);
    CstaSetDeviceInfo(CSTA_SILM_PARTICIPANT, monitored);
    const auto dns = sipAt<sMsgSubDnInfo>(info, kSilmInfoDns);
    const auto device = sipAt<sAssociatedDevice>(info, kSilmInfoAssociatedDevice);
    const auto display = sipAt<sUceDisplayInfo>(info, kSilmInfoDisplay);
    CstaSetDeviceInfo(CSTA_MONITORING_DEVICE, &dns, &device, &display);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_MONITORING_DEVICE);
    side.m_intrusionType = 2;
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    if (ownMonitored)
    {
        side.m_intrusionType = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Monitored DN=%s.", handler, std::string(side.m_device[own].getDnUri(false)).c_str());
    }
    if (UceRWcontext && UceRWcontext->checkStatusIndication(kSipIndEmergencyIntrusion))
    {
        side.m_flags2 |= CSTA2_EX_EM_INTRUSION;
        CstaPrintContextFlags();
        SetCallCharacteristics(CC_HIGHPRIORITYCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Emergency Intrusion Call.", handler);
    }
    if (UceRWcontext && UceRWcontext->checkStatusIndication(kSipIndExecutiveIntrusion))
    {
        side.m_flags2 |= CSTA2_EX_EM_INTRUSION;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Executive Intrusion Call.", handler);
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, monitored);
    side.m_currentCstaCause = kSipCstaCauseJoined;
    cCstaEvtConferencedForSilm conferenced(monitored == CSTA_A_PARTY ? 0 : 1);
    sipSend(conferenced, CSTA_STATE_CONNECTED, handler, "CONFERENCED");
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_MONITORING_DEVICE);
    cCstaEvtEstablishedForSilm established(side.m_localSide);
    sipSend(established, CSTA_STATE_CONNECTED, handler, "ESTABLISHED");
    const uint64_t partnerMerged = aSide ? kSipIndMergedB : kSipIndMergedA;
    if (UceRWcontext && UceRWcontext->checkStatusIndication3(partnerMerged))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Unset CT_FAIL & FAILED_EVENT_SENT flags", handler);
        CstaUnsetInBothContexts(CSTA_CT_FAIL | CSTA_FAILED_EVENT_SENT);
    }
    else
    {
        side.m_flags &= ~(CSTA_CT_FAIL | CSTA_FAILED_EVENT_SENT);
        CstaPrintContextFlags();
    }
    return CSTA_CONFERENCING;
}

// The reports both sides follow; `handled` false for the A side's own.
int sipCommon(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause, const char* handler,
              bool& handled)
{
    handled = true;
    switch (type)
    {
    case SILMON_TYPE_SILM_NOTIFY:
        if (cause == kSipCauseOutOfConference)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Return to previous state", handler);
            return side.m_previousState;
        }
        return sipApiBargeIn(side, info, handler);
    case SILMON_TYPE_SILM_IN_PROGRESS:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Received 2nd CstaInfo SilmInProgress", handler);
        return CSTA_SILM_IN_PROGRESS;
    case SILMON_TYPE_SILM_COMPLETED:
        // The service reports the completion twice: the first only marks
        // the way back to Established.
        if (side.m_previousState == CSTA_SILM_IN_PROGRESS)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is the 1st SILM Completed. Waiting one more", handler);
            side.m_previousState = CSTA_ESTABLISHED;
            return CSTA_NO_STATE_CHANGE;
        }
        return side.m_previousState;
    default: handled = false; return CSTA_NO_STATE_CHANGE;
    }
}

int sipASide(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause, const char* handler)
{
    switch (type)
    {
    case SILMON_TYPE_SILM_HOLD:
        if (cause == kSipCauseSuspend || cause == kSipCauseEndConference)
            return sipSuspended(side, handler);
        return CSTA_NO_STATE_CHANGE;
    case SILMON_TYPE_SILM_RESUME:
        if (cause == kSipCauseInMonitor)
            return sipInMonitor(side, info, handler);
        return CSTA_NO_STATE_CHANGE;
    case SILMON_TYPE_SILMC_VALIDATION_CHECK: return sipValidation(side, info, handler);
    case SILMON_TYPE_FAILURE: return sipFailed(side, kSipCstaCauseFailure, handler);
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// The information the handler reads: the current message's when it is a
// CSTA information (copied over the event's own data first), else the
// event's own.
bool sipInfoOf(void* event, sCstaInfoData& info, const char* handler)
{
    auto* call = static_cast<UceCallEvent*>(event);
    if (!call)
        return false;
    std::memcpy(static_cast<void*>(&info), call->read_data(), sizeof info);
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Current Msg is CSTAInfo. Copy the data", handler);
        if (current->getCstaInfoData(info))
            call->write_data(0, &info, sizeof info);
    }
    return true;
}

int sipCstaInfo(void* event, void* distributor, const char* handler, const char* state)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: CstaInfo received in %s", handler, state);
    auto info = std::make_unique<sCstaInfoData>();
    if (!g_pCstaSvcCtx || !sipInfoOf(event, *info, handler))
        return CSTA_NO_STATE_CHANGE;
    return CstaSilmInProgressInfo(*info, distributor, handler);
}

int sipMwcInfo(void* distributor, const char* handler)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, d);
    if (rc != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const bool aSide = side.m_localSide == 0;
    if (aSide && info->m_multiWayCallInfoType == UCE_MWCI_NOTIFY_NOT_OK)
    {
        if (side.m_monitoringType != kSipMonitoringBargeIn)
            return CSTA_NO_STATE_CHANGE;
        return sipFailed(side, kSipCstaCauseSilmFailed, handler);
    }
    if (info->m_multiWayCallInfoType != UCE_MWCI_BARGEIN)
        return CSTA_NO_STATE_CHANGE;
    const int32_t leg = aSide ? 0 : 1;
    // The conference service has bridged the call: the side follows it
    // into the conference even when its own record of the join failed.
    if (!CstaProcessMWCInfo(UCE_MWCI_BARGEIN, leg, leg, info.get()))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing UCE_MWCI_BARGEIN.", handler);
    if (!aSide || side.m_monitoringType != kSipMonitoringBargeIn)
        return CSTA_CONFERENCING;
    if (side.m_request == CSTA_REQ_JOINCALL)
        side.m_request = CSTA_REQ_INIT;
    return CstaSendConfEventsIfNeeded(*info, d, true) ? CSTA_CONFERENCING : CSTA_NO_STATE_CHANGE;
}

int sipCmsInfo(void* distributor, const char* handler, const char* infoHandler, const char* infoState)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s", handler);
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if (!g_pCstaSvcCtx || !message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    if (cms->m_indication != CMS_IND_CSTA_INFO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No action on this CMSInfo", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    // The item is the carried event's id followed by its information; a
    // short one is not read past its end.
    if (!item || length < sizeof(int32_t) + sizeof(int32_t))
        return CSTA_NO_STATE_CHANGE;
    int32_t carried = 0;
    std::memcpy(&carried, item, sizeof carried);
    if (carried != EvUCECstaInfo)
        return CSTA_NO_STATE_CHANGE;
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    const size_t available = length - sizeof carried;
    std::memcpy(static_cast<void*>(info.get()), item + sizeof carried, available < sizeof *info ? available : sizeof *info);
    if (info->m_CstaInfoType != CSTAINFO_TYPE_SILENT_MONITOR)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: CstaInfo(CSTAINFO_TYPE_SILENT_MONITOR).", handler);
    // The carried information goes through the side's CSTA-info handler as
    // if it had been raised (the current message is the CMS information).
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: CstaInfo received in %s", infoHandler, infoState);
    return CstaSilmInProgressInfo(*info, distributor, infoHandler);
}
}  // namespace

int CstaSilmInProgressInfo(const sCstaInfoData& info, void* /*distributor*/, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    if (info.m_CstaInfoType != CSTAINFO_TYPE_SILENT_MONITOR)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Unexpected CstaInfo received");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t type = sipAt<int32_t>(info, kSilmInfoType);
    const int32_t cause = sipAt<int32_t>(info, kSilmInfoCause);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", handler, CstaSilmInfoTypeToStr(type),
               CstaSilmCauseToStr(cause));
    bool handled = false;
    const int next = sipCommon(*sidePtr, info, type, cause, handler, handled);
    if (handled || sidePtr->m_localSide != 0)
        return next;
    return sipASide(*sidePtr, info, type, cause, handler);
}

int CstaASilmInProgressCstaInfo(void* event, void* distributor)
{
    return sipCstaInfo(event, distributor, "CstaASilmInProgressCstaInfo", "CstaASilmInProgress");
}

int CstaBSilmInProgressCstaInfo(void* event, void* distributor)
{
    return sipCstaInfo(event, distributor, "CstaBSilmInProgressCstaInfo", "CstaBSilmInProgress");
}

int CstaASilmInProgressMWCInfoA(void* /*event*/, void* distributor)
{
    return sipMwcInfo(distributor, "CstaASilmInProgressMWCInfoA");
}

int CstaBSilmInProgressMWCInfoB(void* /*event*/, void* distributor)
{
    return sipMwcInfo(distributor, "CstaBSilmInProgressMWCInfoB");
}

int CstaASilmInProgressCMSInfo(void* /*event*/, void* distributor)
{
    return sipCmsInfo(distributor, "CstaASilmInProgressCMSInfo", "CstaASilmInProgressCstaInfo", "CstaASilmInProgress");
}

int CstaBSilmInProgressCMSInfo(void* /*event*/, void* distributor)
{
    return sipCmsInfo(distributor, "CstaBSilmInProgressCMSInfo", "CstaBSilmInProgressCstaInfo", "CstaBSilmInProgress");
}

int CstaASilmHandleReleaseB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASilmHandleReleaseB");
    cUceRelease* buffered = nullptr;
    if (!side || !UceRWcontext || UceRWcontext->getBufferedReleaseMsg(buffered) != 0 || !buffered)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASilmHandleReleaseB: Release from A-B call");
    side->m_flags |= CSTA_RELEASEB;
    CstaPrintContextFlags();
    return CSTA_RELEASING;
}
