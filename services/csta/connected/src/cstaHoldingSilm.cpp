// Holding (8): the silent-monitoring service's reports while this side holds
// the other party. The A side follows the monitoring conference (the B
// party reported held and retrieved, a continuous session's restart, the
// supervisor's resume, the end of the conference); both sides take a
// barge-in's resume and release and the end of the monitoring.
#include "CstaHoldingSilm.h"

#include <cstring>
#include <string>

#include "CstaConnectedCstaInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSilm.h"
#include "CstaSilmInProgress.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaHoldingSilm";
// Within the information's data, which starts at the report's type.
constexpr size_t kHsCauseAt = kSilmInfoCause - kSilmInfoType;
constexpr size_t kHsReportedCallAt = kSilmInfoReportedCallId - kSilmInfoType;
constexpr int32_t kHsCauseEndConference = 3;
constexpr int32_t kHsCauseOutOfConference = 10;
constexpr int32_t kHsCauseSuspend = 12;
constexpr int32_t kHsCauseSupervisor = 13;
constexpr int32_t kHsCauseInMonitor = 14;
constexpr int32_t kHsCauseRestart = 15;
constexpr int32_t kHsMonitoringNone = 0;
constexpr int32_t kHsMonitoringApiBargeIn = 4;
constexpr int32_t kHsCstaCauseNormal = 2;
constexpr int32_t kHsCstaCauseBargeIn = 36;
constexpr int32_t kHsCstaCauseSilm = 88;
constexpr int32_t kHsCorrelatorContextType = 55;

enum class eHsEvent
{
    HELD,
    RETRIEVED,
    CALLINFORMATION
};

// An event for side `s` (its party the active device) with cause `cause`.
void hsSend(sCstaaPcSpecificData& side, eHsEvent kind, int32_t s, int32_t state, int32_t cause, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, s == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    side.m_currentCstaCause = cause;
    bool sent = false;
    switch (kind)
    {
    case eHsEvent::HELD:
    {
        cCstaEvtHeld held(s, side.m_localSide);
        sent = held.sendCstaEventMsg(state);
        break;
    }
    case eHsEvent::RETRIEVED:
    {
        cCstaEvtRetrieved retrieved(s, side.m_localSide);
        sent = retrieved.sendCstaEventMsg(state);
        break;
    }
    case eHsEvent::CALLINFORMATION:
    {
        cCstaEvtCallInformation information(s, side.m_localSide);
        sent = information.sendCstaEventMsg(state);
        break;
    }
    }
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: event not sent.", handler);
}

// The end of the monitoring: the side is no longer monitored; `role` (the
// party of call side `from`) is refilled from the call with the display as
// call side `viewer` is shown it: call side `from`'s internal display (the
// viewer's own is the viewer's own identity).
void hsOutOfConference(sCstaaPcSpecificData& side, int32_t role, int32_t from, int32_t viewer)
{
    side.m_monitoringType = kHsMonitoringNone;
    CstaSetDeviceInfoFromSide(role, from);
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(from)) &&
        svcUtility::getFormattedDisplay(internal, true, viewer, true, formatted))
        side.m_device[role].m_display = formatted;
    CstaUpdateDisplayForEmptyDn(role);
}

void hsSilmEvents(const sCstaInfoData& info)
{
    sCstaSilMonData data = CstaSilMonDataOf(info.m_data);
    CstaSendSilmEvents(data);
}

int hsASide(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause, const char* handler)
{
    switch (type)
    {
    case SILMON_TYPE_SILM_HOLD:
        if (cause == kHsCauseEndConference || cause == kHsCauseSuspend)
        {
            sCommonContextId correlator{};
            if (cause == kHsCauseEndConference && cmsSvcUtility::getCmsCorrelatorData(correlator))
            {
                cmsSvcUtility::resetCmsCorrelatorData();
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Correlator CallId=%s cleared!", handler, CstaCtxToStr(&correlator));
            }
            hsSend(side, eHsEvent::HELD, 1, CSTA_STATE_HOLD, kHsCstaCauseSilm, handler);
            side.m_flags2 |= CSTA2_SILM_B_PARTY_HELD;
            CstaPrintContextFlags();
            return CSTA_NO_STATE_CHANGE;
        }
        if (cause == kHsCauseRestart)
            return CstaContinuousSilmRestart(CSTA_STATE_HOLD);
        return CSTA_NO_STATE_CHANGE;
    case SILMON_TYPE_SILM_RESUME:
        if (cause == kHsCauseInMonitor)
        {
            sCommonContextId reported{};
            std::memcpy(&reported, info.m_data + kHsReportedCallAt, sizeof reported);
            if (reported.contextType == kHsCorrelatorContextType)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: m_reportedCallId from SILM = %s", handler, CstaCtxToStr(&reported));
                cmsSvcUtility::setCmsCorrelatorData(reported);
            }
            hsSend(side, eHsEvent::RETRIEVED, 1, CSTA_STATE_HOLD, kHsCstaCauseSilm, handler);
            side.m_flags2 &= ~CSTA2_SILM_B_PARTY_HELD;
            CstaPrintContextFlags();
            return CSTA_NO_STATE_CHANGE;
        }
        if (cause == kHsCauseSupervisor)
        {
            hsSend(side, eHsEvent::RETRIEVED, 0, CSTA_STATE_CONNECTED, kHsCstaCauseNormal, handler);
            return (side.m_flags2 & CSTA2_SILM_B_PARTY_HELD) ? CSTA_A_SILM_SUSPENDED : CSTA_A_IN_SILENT_MONITOR;
        }
        if (side.m_monitoringType != kHsMonitoringApiBargeIn)
            return CSTA_NO_STATE_CHANGE;
        hsSilmEvents(info);
        return CSTA_CONFERENCING;
    case SILMON_TYPE_SILM_RELEASE_ACK:
        if (side.m_monitoringType != kHsMonitoringApiBargeIn)
            return CSTA_NO_STATE_CHANGE;
        hsSilmEvents(info);
        return CSTA_IDLE;
    case SILMON_TYPE_SILM_NOTIFY:
        if (cause != kHsCauseOutOfConference)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: OUT_OF_SILM_CONF, clear monitoring type", handler);
        hsOutOfConference(side, CSTA_B_PARTY, 1, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: Send CallInformation event.", handler);
        hsSend(side, eHsEvent::CALLINFORMATION, 0, CSTA_STATE_HOLD, kHsCstaCauseBargeIn, handler);
        return CSTA_NO_STATE_CHANGE;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

int hsBSide(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause, const char* handler)
{
    switch (type)
    {
    case SILMON_TYPE_SILM_RESUME:
        if (side.m_monitoringType != kHsMonitoringApiBargeIn)
            return CSTA_NO_STATE_CHANGE;
        hsSilmEvents(info);
        return CSTA_CONFERENCING;
    case SILMON_TYPE_SILM_RELEASE_ACK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release ack coming from SILM.", handler);
        if (side.m_monitoringType != kHsMonitoringApiBargeIn)
            return CSTA_NO_STATE_CHANGE;
        hsSilmEvents(info);
        return CSTA_IDLE;
    case SILMON_TYPE_SILM_NOTIFY:
        if (cause != kHsCauseOutOfConference)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Notify with CAUSE_OUT_OF_SILM_CONF, clear monitoring type", handler);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Send CallInformation events.", handler);
        hsOutOfConference(side, CSTA_A_PARTY, 0, 1);
        hsSend(side, eHsEvent::CALLINFORMATION, 1, CSTA_STATE_CONNECTED, kHsCstaCauseBargeIn, handler);
        return CSTA_NO_STATE_CHANGE;
    default: return CSTA_NO_STATE_CHANGE;  // a hold of the monitoring is not the B side's
    }
}
}  // namespace

int CstaHoldingSilmInfo(const sCstaInfoData& info, const char* handler)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    int32_t type = 0;
    int32_t cause = 0;
    std::memcpy(&type, info.m_data, sizeof type);
    std::memcpy(&cause, info.m_data + kHsCauseAt, sizeof cause);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", handler, CstaSilmInfoTypeToStr(type), CstaSilmCauseToStr(cause));
    return side->m_localSide == 0 ? hsASide(*side, info, type, cause, handler) : hsBSide(*side, info, type, cause, handler);
}
