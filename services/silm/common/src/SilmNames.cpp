// Names of the plug-in's states, events, model ids and codes for traces.
#include "SilmNames.h"

#include <cstdio>
#include <cstring>

#include "SilmSvcContext.h"
#include "SilmSupervisorContext.h"
#include "UceEnumNames.h"

namespace silmService
{
namespace
{
// A dense table of names from value 0; null entries take the default.
template <std::size_t N>
const char* lookup(const char* const (&names)[N], int value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : nullptr;
}

constexpr const char* kAStates[] = {"SilmAIdle", "SilmAWaitSetup", "SilmAWaitAnswer", "SilmAWaitPickupCompl",
                                    "SilmAConnected", "SilmAInProgress", "SilmAOnHold", "SilmALargeConfInProgress",
                                    "SilmAInLargeConference", "SilmAHoldInConference", "SilmATransferInProgress",
                                    "SilmATransferring", "SilmATerminating", "SilmAHandoverInProgress"};
constexpr const char* kBStates[] = {"SilmBIdle", "SilmBWaitSetup", "SilmBWaitAnswer", "SilmBWaitHandoverCompl",
                                    "SilmBConnected", "SilmBInProgress", "SilmBOnHold", "SilmBLargeConfInProgress",
                                    "SilmBInLargeConference", "SilmBHoldInConference", "SilmBTransferInProgress",
                                    "SilmBTerminating", "SilmBHandoverInProgress",
                                    "SilmBHandoverInProgressActiveCtx"};
constexpr const char* kLocalStates[] = {
    "SilmIdle", "SilmWaitForRequest", "SilmStartTagWaitMediaDone", "SilmStartTagWaitMediaDoneWaitBridgeResp",
    "SilmCheckMonWaitMediaDone", "SilmCheckMonWaitMediaDoneWaitBridgeResp", "SilmStartMonWaitMediaDone",
    "SilmTagActive", "SilmTagSuspended", "SilmTagWaitConfBridgeCreateResponse", "SilmTagWaitSsalCreateResponse",
    "SilmTagWaitCircuitInfoResp", "SilmTagInMonWaitModifyBridgeActiveResp",
    "SilmTagInMonWaitModifyBridgeInactiveResp", "SilmTagInMonWaitConfBridgeDeleteResponse",
    "SilmTagRestartWithOtherCircuitWaitStopMediaDone", "SilmTagRestartWithOtherCircuitWaitConfBridgeDelete",
    "SilmTagRestartWithOwnCircuitWaitConfBridgeDelete", "SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp",
    "SilmTagWaitSsalRemoveHungEntryResponse", "SilmTagMonitoringActive", "SilmTagMonitoringSuspended",
    "SilmTagRestartWaitSvcTerminateResp", "SilmTagWaitCircuitUpdate", "SilmWaitHandoverResponse",
    "SilmNoTagWaitConfBridgeCreateResponse", "SilmMonitoringActive", "SilmMonitoringSuspended",
    "SilmNoTagWaitSsalCreateResponse", "SilmNoTagWaitCircuitInfoResp", "SilmInMonWaitModifyBridgeInactiveResp",
    "SilmNoTagInMonWaitModifyBridgeActiveResp", "SilmInMonWaitConfBridgeDeleteResponse",
    "SilmNoTagRestartWithOtherCircuitWaitStopMediaDone", "SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete",
    "SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete",
    "SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp", "SilmNoTagRestartWaitSvcTerminateResp",
    "SilmNoTagWaitSsalRemoveHungEntryResponse", "SilmTerminatingWaitStopMediaDone",
    "SilmTerminatingWaitDeleteBridgeResp", "SilmTerminatingWaitStopMediaOrBridgeResp", "SilmWaitSsalRemoveResponse",
    "SilmWaitCircuitUpdate"};
static_assert(sizeof kLocalStates / sizeof kLocalStates[0] == 44);
constexpr const char* kAgEvents[] = {
    "EvSilmAgNull", "EvSilmAgStartTag", "EvSilmAgCircuitUpdate", "EvSilmAgCheckMonitors", "EvSilmAgStartMonitor",
    "EvSilmAgStopMonitor", "EvSilmAgSuspend", "EvSilmAgResume", "EvSilmAgCallEnd", "EvSilmAgRestartWithExtCircuit",
    "EvSilmAgRestartWithCircuit", "EvSilmAgNotification", "EvSilmAgCShellResponse", "EvSilmAgSsalResponse",
    "EvSilmAgSsalTimeout", "EvSilmAgCBridgeResponse", "EvSilmAgHandoverResp", "EvSilmAgInfoResp",
    "EvSilmAgCShellError", "EvSilmAgMsgTimeout", "EvSilmAgInitialToneTimeout", "EvSilmAgPeriodicToneTimeout",
    "EvSilmAgSvcTerminateResp", "EvSilmAgFailover", "EvSilmAgUnexpected"};
static_assert(sizeof kAgEvents / sizeof kAgEvents[0] == 25);
constexpr const char* kOdStates[] = {"SilmODIdle", "SilmODWaitRoutingResp", nullptr, nullptr, "SilmODFailure",
                                     "SilmODWaitSSALResp", "SilmODWaitMSResp", "SilmODWaitBeginConfResp",
                                     "SilmODWaitBeginConfTimerExpire", "SilmODWaitResumeReq", "SilmODSuspended",
                                     "SilmODInMonitor", "SilmODHolding", "SilmODWaitBargeinResp",
                                     "SilmODPlayMSIntercept", "SilmODWaitMediaInfo"};
constexpr const char* kCoStates[] = {
    "SilmCOIdle", "SilmCOWaitRoutingResp", "SilmCOWaitCollectAgentDn", nullptr, "SilmCOFailure",
    "SilmCOWaitSetupAck", "SilmCOWaitCtigateResp", "SilmCOWaitSSALResp", "SilmCOWaitMSResp",
    "SilmCOWaitBeginConfResp", "SilmCOWaitCircuitInfoResp", "SilmCOWaitResumeReq", "SilmCOSuspended",
    "SilmCOInMonitor", "SilmCOHolding", "SilmCOBargeIn", "SilmCOWaitBargeinResp", "SilmCOPlayMSIntercept",
    "SilmCOWaitMediaInfo", "SilmCOWaitReleaseAck", "SilmCOWaitRelease", "SilmCOWaitWhisperResp",
    "SilmCOInWhisper", "SilmCORestartWaitCircuitInfo", "SilmCORestartWaitBeginConfResp"};
constexpr const char* kBiStates[] = {"SilmBIIdle", "SilmBIWaitRoutingResp", "SilmBIWaitCollectAgentDn", nullptr,
                                     "SilmBIFailure", "SilmBIWaitSetupAck", "SilmBIWaitBeginConfResp", nullptr,
                                     "SilmBIWaitBargeInResp"};
constexpr const char* kApiABStates[] = {
    "SilmApiABIdle", "SilmApiABWaitAddPartyReq", "SilmApiABWaitConfShellCreateResp",
    "SilmApiABWaitConfHandoverResp", "SilmApiABWaitPartnerStartResp", "SilmApiABWaitBridgeCreateResp",
    "SilmApiABWaitBridgeDeleteResp", "SilmApiABWaitMediaServerResp", "SilmApiABInConference",
    "SilmApiABWaitIrmResponse", "SilmApiABWaitCallMergeResp", "SilmApiABWaitReleaseAck",
    "SilmApiABWaitBridgeDeleteOrConfShellStopResp", "SilmApiABWaitConfShellStopResp",
    "SilmApiABMergePartnerWaitInConfNotification", "SilmApiABMergePartnerInConference"};
constexpr const char* kApiCStates[] = {"SilmApiC_Idle", "SilmApiC_WaitForApiReq", "SilmApiC_WaitMSResp",
                                       "SilmApiC_WaitAddPartyResp", "SilmApiC_InConference", "SilmApiC_Holding",
                                       "SilmApiC_WaitRemPartiesResp", "SilmApiC_ReleasingWaitMSResp",
                                       "SilmApiC_ReleasingWaitRemPartiesResp"};
constexpr const char* kMonitorTypes[] = {nullptr, "CONTINUOUS", "ON DEMAND", "BARGE IN", "WHISPER"};
// Some texts begin with a blank: they are written so.
constexpr const char* kResponseCodes[] = {"CSILM_SUCCESS",
                                          "CSILM_ERROR_AUTHORIZATION",
                                          " CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED",
                                          "CSILM_UNSTABLE_CALL",
                                          "CSILM_MONITOR_NOT_ALLOWED",
                                          "CSILM_ERROR_SILM_IN_PROGRESS",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "CSILM_ERROR_CALL_HOLD"};
constexpr const char* kBargeInTypes[] = {"BARGEIN_PAC_WITH_DN", "BARGEIN_PAC_NO_DN", " BARGEIN_FROM_CSTA",
                                         "BARGEIN_FROM_SILENT_PHONE", "BARGEIN_FROM_SILENT_CSTA"};
constexpr const char* kSilMonTypes[] = {"SILMON_TYPE_UNDEFINED",
                                        "SILMON_TYPE_SILM_NOTIFY",
                                        " SILMON_TYPE_START_JOINCALL",
                                        "SILMON_TYPE_SILMC_JOINCALL",
                                        " SILMON_TYPE_SILMC_VALIDATION_CHECK",
                                        "SILMON_TYPE_BARGE",
                                        "SILMON_TYPE_SILM_HOLD",
                                        "SILMON_TYPE_SILM_RESUME",
                                        "SILMON_TYPE_SILM_RELEASE",
                                        " SILMON_TYPE_SILM_RELEASE_ACK",
                                        " SILMON_TYPE_SILM_IN_PROGRESS",
                                        "SILMON_TYPE_SILM_COMPLETED",
                                        "SILMON_TYPE_FAILURE"};
constexpr const char* kSecurity[] = {"CSILM_STATUS_UNKNOWN", "CSILM_STATUS_SECURE", "CSILM_STATUS_INSECURE"};
constexpr const char* kSpeTypes[] = {"UCE_MWCI_SPE_REQUEST", "UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED",
                                     "UCE_MWCI_SPE_RESPONSE", "UCE_MWCI_SPE_COLLISION"};

// The name, or the fixed default.
template <std::size_t N>
const char* nameOr(const char* const (&names)[N], int value, const char* fallback)
{
    const char* name = lookup(names, value);
    return name ? name : fallback;
}

// The name, or the default formatted with the value into `buffer`.
template <std::size_t N, std::size_t B>
const char* named(const char* const (&names)[N], int value, char (&buffer)[B], const char* fallback)
{
    if (const char* name = lookup(names, value)) return name;
    std::snprintf(buffer, B, fallback, value);
    return buffer;
}
}  // namespace

const char* SilmAgentControllerStateToString(int state)
{
    return state == 0 ? "SilmAgIdle" : "Unknown Agent controller state.";
}
const char* SilmAgAStateToString(int state)
{
    return nameOr(kAStates, state, "Unknown state.");
}
const char* SilmAgBStateToString(int state)
{
    return nameOr(kBStates, state, "Unknown state.");
}
const char* SilmAgEventFsmStateToString(int state)
{
    return nameOr(kLocalStates, state, "Unknown state.");
}
const char* SilmAgEventIdToString(int event)
{
    return nameOr(kAgEvents, event - 98, "Unknown Agent Event");
}
const char* SilmOdEventIdToString(int event)
{
    switch (event) {
    case 98: return "EvSilmOdNull";
    case 99: return "EvSilmOdSsalTimeout";
    case 100: return "EvSilmOdTimeout";
    case 198: return "EvSilmOdUnexpected";
    default: return "Unknown Silm OD Event";
    }
}
const char* SilmODStateIdToString(int16_t state)
{
    return nameOr(kOdStates, state, "Unknown On Demand Supervisor state");
}
const char* SilmCOStateIdToString(int16_t state)
{
    return nameOr(kCoStates, state, "Unknown Continuous Supervisor state");
}
const char* SilmBIStateIdToString(int16_t state)
{
    return nameOr(kBiStates, state, "Unknown BargeIn Supervisor state");
}
const char* SilmABApiStateIdToString(int16_t state)
{
    return nameOr(kApiABStates, state, "Unknown SilmAB API state");
}
const char* SilmcApiBIStateIdToString(int16_t state)
{
    return nameOr(kApiCStates, state, "Unknown SilmC API BI state");
}
const char* SilmSupervisorStateIdToString()
{
    constexpr const char* kUnknown = "Unknown Supervisor state";
    if (m_gpSilmServiceContext == nullptr) return kUnknown;
    switch (m_gpSilmServiceContext->getmodelId()) {
    case CSILM_CONT_model_id:
        return m_gpSilmCoSvcContext ? SilmCOStateIdToString(m_gpSilmCoSvcContext->getCurrentState()) : kUnknown;
    case SILMC_BI_model_id:
        return m_gpSilmBiSvcContext ? SilmBIStateIdToString(m_gpSilmBiSvcContext->getCurrentState()) : kUnknown;
    case CSILM_OD_model_id:
        return m_gpSilmOdSvcContext ? SilmODStateIdToString(m_gpSilmOdSvcContext->getCurrentState()) : kUnknown;
    default: return kUnknown;
    }
}
const char* SilmModelIdToString(uceModelID_t model)
{
    static char buffer[100];
    switch (model) {
    case CSILMAG_model_id: return "SILMAG";
    case CSILMA_model_id: return "SILMA";
    case CSILMB_model_id: return "SILMB";
    case CSILM_OD_model_id: return "SILMOD";
    case SILMAB_API_BI_model_id: return "SILMAB_API_BI";
    case CSILM_WHISPER_model_id: return "SILMWSPR";
    case CSILM_CONT_model_id: return "SILMCONT";
    case SILMC_BI_model_id: return "SILMBI";
    case SILMC_API_BI_model_id: return "SILMC_API_BI";
    default: std::snprintf(buffer, sizeof buffer, "[?]SILM-%d", static_cast<int>(model)); return buffer;
    }
}
const char* SilmMonitorTypeToString(int32_t type)
{
    static char buffer[100];
    return named(kMonitorTypes, type, buffer, "UNKNOWN Monitor Type: %d");
}
const char* SilmStartMonitorResponseTypeToString(int32_t code)
{
    static char buffer[100];
    return named(kResponseCodes, code, buffer, "UNKNOWN Response Type: %d");
}
const char* SilmBargeInTypeToString(int32_t type)
{
    static char buffer[100];
    return named(kBargeInTypes, type, buffer, "UNKNOWN Request Type: %d");
}
const char* SilmSilMonTypeToString(int32_t type)
{
    static char buffer[100];
    return named(kSilMonTypes, type, buffer, "UNKNOWN eSilMonInfoType : %d");
}
const char* SilmSecurityStatusToString(int32_t status)
{
    return nameOr(kSecurity, status, "Non SilmCallSecurityStatus value");
}
const char* SilmSpeTypeToString(int32_t type)
{
    return nameOr(kSpeTypes, type, "Unknown spe type?");
}
const char* SilmMWCInfoTypeToString(int32_t type)
{
    static char buffer[100];
    std::snprintf(buffer, sizeof buffer, "%s", mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
    return buffer;
}
}  // namespace silmService
