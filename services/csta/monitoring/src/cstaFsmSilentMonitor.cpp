// InSilentMonitor (7) and InWhisperMonitor (11): the A side of a call a
// supervisor monitors silently or in whisper mode; SilmSuspended (10), the
// same call while the service has suspended the monitoring. The side follows the
// silent-monitoring service's suspension and the supervisor's hold, lets
// the application clear, hold (through the TPCC service) or consult, or
// change the monitoring with CHANGECONNECTIONINFORMATION, and notes the
// supervisor's toggle key; a change waits in SilMonChangeConInfoInProgress.
#include "CstaSilentMonitor.h"

#include <cstring>
#include <memory>
#include <string>

#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaSilm.h"
#include "CstaSilmInProgress.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceMultiWayCallInfo.h"

namespace
{
constexpr const char* kSrc = "cstaFsmSilentMonitor";

constexpr int32_t kSmCauseEndConference = 3;
constexpr int32_t kSmCauseSuspend = 12;
constexpr int32_t kSmCauseSupervisor = 13;
constexpr int32_t kSmCauseInMonitor = 14;
constexpr int32_t kSmCorrelatorContextType = 55;
constexpr int32_t kSmMonitoringContinuous = 2;
constexpr int32_t kSmToggleWhisper = 224;
constexpr int32_t kSmToggleBargeIn = 226;
constexpr int32_t kSmMediaVoice = 1;
constexpr int32_t kSmFlowToMonitored = 1;  // whisper
constexpr int32_t kSmFlowSilent = 2;
constexpr int32_t kSmFlowBoth = 3;  // barge-in
constexpr int32_t kSmReleaseNormal = 16;
constexpr int32_t kSmCstaCauseNormal = 2;
constexpr int32_t kSmCstaCauseCleared = 3;
constexpr int32_t kSmCstaCauseSilm = 88;

// What tells the three states apart.
struct sSmState
{
    bool whisper;
    bool changes;  // CHANGECONNECTIONINFORMATION is served
    const char* stateName;
    const char* info;
    const char* request;
    const char* tpcc;
    const char* mwci;
};

constexpr sSmState kSilent{false, true, "CstaAInSilentMonitor", "CstaAInSilentMonitorCstaInfo",
                           "CstaAInSilentMonitorRequest", "CstaAInSilentMonitorTpccResp",
                           "CstaAInSilentMonitorMWCInfoA"};
constexpr sSmState kWhisper{true, true, "CstaAInWhisperMonitor", "CstaAInWhisperMonitorCstaInfo",
                            "CstaAInWhisperMonitorRequest", "CstaAInWhisperMonitorTpccResp",
                            "CstaAInWhisperMonitorMWCInfoA"};
constexpr sSmState kSuspended{false, false, "CstaASilmSuspended", "CstaASilmSuspendedCstaInfo",
                              "CstaASilmSuspendedRequest", "CstaASilmSuspendedTpccResp", ""};

void smHeld(sCstaaPcSpecificData& side, int32_t cause, int32_t party, int32_t state, const char* handler)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, party);
    cCstaEvtHeld held(party == CSTA_A_PARTY ? 0 : 1, side.m_localSide);
    if (!held.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: HELD not sent.", handler);
}

int smSuspendedInfo(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause);

int smCstaInfo(const sSmState& s, void* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* call = static_cast<const UceCallEvent*>(event);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: CstaInfo received in %s", s.info, s.stateName);
    if (!sidePtr || !call)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sCstaInfoData>();
    std::memcpy(static_cast<void*>(info.get()), call->get_data(), sizeof *info);
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Current Msg is CSTAInfo. Copy the data", s.info);
        current->getCstaInfoData(*info);
    }
    if (info->m_CstaInfoType != CSTAINFO_TYPE_SILENT_MONITOR)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Unexpected CstaInfo received");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t type = 0;
    int32_t cause = 0;
    std::memcpy(&type, reinterpret_cast<const uint8_t*>(info.get()) + kSilmInfoType, sizeof type);
    std::memcpy(&cause, reinterpret_cast<const uint8_t*>(info.get()) + kSilmInfoCause, sizeof cause);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", s.info, CstaSilmInfoTypeToStr(type), CstaSilmCauseToStr(cause));
    if (&s == &kSuspended)
        return smSuspendedInfo(side, *info, type, cause);
    if (type != SILMON_TYPE_SILM_HOLD)
        return CSTA_NO_STATE_CHANGE;
    int next = CSTA_NO_STATE_CHANGE;
    switch (cause)
    {
    case kSmCauseEndConference:
    {
        sCommonContextId correlator{};
        if (cmsSvcUtility::getCmsCorrelatorData(correlator))
        {
            cmsSvcUtility::resetCmsCorrelatorData();
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Correlator CallId=%s cleared!", s.info, CstaCtxToStr(&correlator));
        }
        smHeld(side, kSmCstaCauseSilm, CSTA_B_PARTY, CSTA_STATE_CONNECTED, s.info);
        next = CSTA_A_SILM_SUSPENDED;
        break;
    }
    case kSmCauseSuspend:
        smHeld(side, kSmCstaCauseSilm, CSTA_B_PARTY, CSTA_STATE_CONNECTED, s.info);
        next = CSTA_A_SILM_SUSPENDED;
        break;
    case kSmCauseSupervisor:
        smHeld(side, kSmCstaCauseNormal, CSTA_A_PARTY, CSTA_STATE_HOLD, s.info);
        next = CSTA_HOLDING;
        break;
    default: return CSTA_NO_STATE_CHANGE;
    }
    // A whisper monitoring that is suspended or held comes back continuous.
    if (s.whisper)
        side.m_monitoringType = kSmMonitoringContinuous;
    return next;
}

// SilmSuspended: the end of the conference reports the B party held again,
// the supervisor's hold holds the call (and Holding comes back here), the
// resume of the monitoring reports the B party retrieved.
int smSuspendedInfo(sCstaaPcSpecificData& side, const sCstaInfoData& info, int32_t type, int32_t cause)
{
    const char* handler = kSuspended.info;
    if (type == SILMON_TYPE_SILM_HOLD && cause == kSmCauseEndConference)
    {
        sCommonContextId correlator{};
        if (cmsSvcUtility::getCmsCorrelatorData(correlator))
        {
            cmsSvcUtility::resetCmsCorrelatorData();
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Correlator CallId=%s cleared!", handler, CstaCtxToStr(&correlator));
        }
        smHeld(side, kSmCstaCauseSilm, CSTA_B_PARTY, CSTA_STATE_CONNECTED, handler);
        return CSTA_NO_STATE_CHANGE;
    }
    if (type == SILMON_TYPE_SILM_HOLD && cause == kSmCauseSupervisor)
    {
        smHeld(side, kSmCstaCauseNormal, CSTA_A_PARTY, CSTA_STATE_HOLD, handler);
        side.m_flags2 |= CSTA2_SILM_B_PARTY_HELD;
        CstaPrintContextFlags();
        return CSTA_HOLDING;
    }
    if (type == SILMON_TYPE_SILM_RESUME && cause == kSmCauseInMonitor)
    {
        sCommonContextId reported{};
        std::memcpy(static_cast<void*>(&reported), reinterpret_cast<const uint8_t*>(&info) + kSilmInfoReportedCallId,
                    sizeof reported);
        if (reported.contextType == kSmCorrelatorContextType)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: m_reportedCallId from SILM = %s", handler, CstaCtxToStr(&reported));
            cmsSvcUtility::setCmsCorrelatorData(reported);
        }
        side.m_currentCstaCause = kSmCstaCauseSilm;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtRetrieved retrieved(1, side.m_localSide);
        if (!retrieved.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: RETRIEVED not sent.", handler);
        return CSTA_A_IN_SILENT_MONITOR;
    }
    return CSTA_NO_STATE_CHANGE;
}

int smChangeConnection(const sSmState& s, sCstaaPcSpecificData& side, const cCstaRequest& request,
                       UceDistributor* d)
{
    int32_t media = 0;
    if (!request.getMediaType(media) || media != kSmMediaVoice)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: ChangeConnectionInformation request with media type not supported.", s.request);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t flow = 0;
    if (!request.getFlowDirection(flow))
        flow = 0;
    int32_t wanted = SILMON_TYPE_UNDEFINED;
    if (flow == kSmFlowBoth)
        wanted = SILMON_TYPE_BARGE;
    else if (!s.whisper && flow == kSmFlowToMonitored && side.m_monitoringType == kSmMonitoringContinuous)
        wanted = SILMON_TYPE_WHISPER;
    else if (s.whisper && flow == kSmFlowSilent)
        wanted = SILMON_TYPE_SILENT;
    if (wanted == SILMON_TYPE_UNDEFINED)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: ChangeConnectionInformation request with wrong flowDirection.", s.request);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        return CSTA_NO_STATE_CHANGE;
    }
    // Answered when the service's result comes, in the change state.
    CstaSendReqToSILM(d, wanted);
    return CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
}

int smRequest(const sSmState& s, void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", s.request);
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: pCstaRequest NULL.", s.request);
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = CSTA_REQ_NONE;
    if (!request->getRequest(kind))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Request not set.", s.request);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Request=%s.", s.request, CstaRequestIdToStr(kind));
    switch (kind)
    {
    case CSTA_REQ_CLEARCONNECTION:
    case CSTA_REQ_RECONNECTCALL:
        if (!CstaProcessClearConnection(event, distributor, kSmReleaseNormal))
        {
            // Nothing was released: the application hears so and the
            // monitoring goes on.
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: release not raised.", s.request);
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kSmCstaCauseCleared);
        return CSTA_RELEASING;
    case CSTA_REQ_HOLDCALL:
        // The TPCC service answers the hold (event 51).
        if (!CstaSend3PCCRequest(d, CSTA_REQ_HOLDCALL))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: TPCC hold request not raised.", s.request);
            CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
        }
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_CHANGECONNECTIONINFORMATION:
        if (!s.changes)
            break;
        return smChangeConnection(s, side, *request, d);
    case CSTA_REQ_OND_CONSULTCALL:
    {
        char consulted[129] = {};
        if (!request->getRemoteDevice(consulted, sizeof consulted - 1))
            consulted[0] = '\0';
        char ond[160] = {};
        side.m_device[CSTA_A_PARTY].OND.getFQNorURI(ond, sizeof ond);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: OND_CONSULTCALL Ond=%s, consultedDev=%s.", s.request, ond, consulted);
        CstaRaiseOndcConsultReq(d, 0, consulted);
        return CSTA_NO_STATE_CHANGE;
    }
    default: break;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: CSTA Request invalid in this state.", s.request);
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

int smMwcInfo(const sSmState& s, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", s.mwci);
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, d);
    if (rc != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", s.mwci, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info->m_multiWayCallInfoType != UCE_MWCI_TOGGLE_KEY)
        return CSTA_NO_STATE_CHANGE;
    // The service acts on the toggle key itself; the change state takes
    // its outcome.
    const int32_t service = info->m_mwciSpeData.m_toggleKey.m_serviceId;
    if (service == kSmToggleBargeIn)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Barge-In request from toggle key", s.mwci);
        return CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    }
    if (service != kSmToggleWhisper)
        return CSTA_NO_STATE_CHANGE;
    if (s.whisper)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: request for silent from whisper toggle key", s.mwci);
        return CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    }
    if (sidePtr->m_monitoringType != kSmMonitoringContinuous)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: request for Whisper from toggle key", s.mwci);
    return CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
}
}  // namespace

int CstaMonitoredTpccResp(void* event, const char* handler)
{
    const auto* call = static_cast<const UceCallEvent*>(event);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Got Response from TPCC.", handler);
    if (!g_pCstaSvcCtx || !call)
        return CSTA_NO_STATE_CHANGE;
    const sUceTpccResponse answer = call->data_as<sUceTpccResponse>();
    if (answer.m_requestType != UCE_TPCC_ANSWER_HOLD)
        return CSTA_NO_STATE_CHANGE;
    if (!CstaTpccAnswerExpected(handler))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is quick response from TPCC for App Hold Request.", handler);
    if (answer.m_success)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Hold Request is raised successful.", handler);
        CstaSendPosAckResponseMsg(kSmCstaCauseNormal);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Hold Request is not able to be raised.", handler);
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaAInSilentMonitorCstaInfo(void* event, void* /*distributor*/) { return smCstaInfo(kSilent, event); }
int CstaAInWhisperMonitorCstaInfo(void* event, void* /*distributor*/) { return smCstaInfo(kWhisper, event); }
int CstaAInSilentMonitorRequest(void* event, void* distributor) { return smRequest(kSilent, event, distributor); }
int CstaAInWhisperMonitorRequest(void* event, void* distributor) { return smRequest(kWhisper, event, distributor); }
int CstaAInSilentMonitorTpccResp(void* event, void* /*distributor*/)
{
    return CstaMonitoredTpccResp(event, kSilent.tpcc);
}
int CstaAInWhisperMonitorTpccResp(void* event, void* /*distributor*/)
{
    return CstaMonitoredTpccResp(event, kWhisper.tpcc);
}
int CstaAInSilentMonitorMWCInfoA(void* /*event*/, void* distributor) { return smMwcInfo(kSilent, distributor); }
int CstaASilmSuspendedCstaInfo(void* event, void* /*distributor*/) { return smCstaInfo(kSuspended, event); }
int CstaASilmSuspendedRequest(void* event, void* distributor) { return smRequest(kSuspended, event, distributor); }
int CstaASilmSuspendedTpccResp(void* event, void* /*distributor*/)
{
    return CstaMonitoredTpccResp(event, kSuspended.tpcc);
}
int CstaAInWhisperMonitorMWCInfoA(void* /*event*/, void* distributor) { return smMwcInfo(kWhisper, distributor); }
