// Names of CSTA values for traces.
#include <cstdio>
#include <cstring>

#include "CstaCause.h"
#include "CstaEnums.h"
#include "CstaField.h"
#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "UceEnumNames.h"
#include "UceCstaDevice.h"

namespace
{
struct sName
{
    int value;
    const char* name;
};

template <size_t N>
const char* find(const sName (&table)[N], int value)
{
    for (const sName& entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

// The name, or the format filled with the value in the function's buffer.
template <size_t N, size_t B>
const char* nameOrFormat(const sName (&table)[N], int value, char (&buffer)[B], const char* format)
{
    if (const char* name = find(table, value))
        return name;
    std::snprintf(buffer, B, format, value);
    return buffer;
}

const sName kAStates[] = {
    {-1, "NO_STATE_CHANGE"},
    {0, "CstaInactive"},
    {1, "CstaAIdle"},
    {2, "CstaAMakeCall"},
    {3, "CstaASvcInitiated"},
    {4, "CstaAOriginated"},
    {5, "CstaADelivered"},
    {6, "CstaAEstablished"},
    {7, "CstaAInSilentMonitor"},
    {8, "CstaAHolding"},
    {9, "CstaAHeld"},
    {10, "CstaASilmSuspended"},
    {11, "CstaInWhisperMonitor"},
    {12, "CstaAReleasing"},
    {13, "CstaATransferring"},
    {14, "CstaAConferencing"},
    {15, "CstaATerminating"},
    {17, "CstaAGenDgtsInitConf"},
    {18, "CstaAGenDgtsWaitFirstMediaInf"},
    {19, "CstaAGenDgtsWaitSecondMediaInf"},
    {20, "CstaAGenDgtsConfConn"},
    {21, "CstaAGenDgtsTransmitting"},
    {22, "CstaAGenDgtsWaitConfRls"},
    {23, "CstaAGenDgtsReceiving"},
    {25, "CstaAHuntGroupQueued"},
    {26, "CstaAWaitTransferResp"},
    {27, "CstaAWaitingRoutingResp"},
    {28, "CstaAHuntGroupRedirect"},
    {29, "CstaASilMonChangeConInfoInProgress"},
    {32, "CstaAParkRecallInProgress"},
    {33, "CstaAAnsweredWaitForMedia"},
    {34, "CstaATransferTimeout"},
    {35, "CstaACallBackWaitForCCSResponse"},
    {42, "CstaAWaitCPUComplete"},
    {43, "CstaARecalling"},
    {44, "CstaASilmInProgress"},
    {46, "CstaAHoldingQueued"},
    {47, "CstaWaitThrowbackResp"},
};
const sName kBStates[] = {
    {-1, "NO_STATE_CHANGE"},
    {0, "CstaInactive"},
    {1, "CstaBIdle"},
    {5, "CstaBDelivered"},
    {6, "CstaBEstablished"},
    {8, "CstaBHolding"},
    {9, "CstaBHeld"},
    {12, "CstaBReleasing"},
    {13, "CstaBTransferring"},
    {14, "CstaBConferencing"},
    {15, "CstaBTerminating"},
    {17, "CstaBGenDgtsInitConf"},
    {18, "CstaBGenDgtsWaitFirstMediaInf"},
    {19, "CstaBGenDgtsWaitSecondMediaInf"},
    {20, "CstaBGenDgtsConfConn"},
    {21, "CstaBGenDgtsTransmitting"},
    {22, "CstaBGenDgtsWaitConfRls"},
    {23, "CstaBGenDgtsReceiving"},
    {25, "CstaBHuntGroupQueued"},
    {26, "CstaBWaitTransferResp"},
    {27, "CstaBWaitingRoutingResp"},
    {28, "CstaBHuntGroupRedirect"},
    {32, "CstaBParkRecallInProgress"},
    {33, "CstaBAnsweredWaitForMedia"},
    {34, "CstaBTransferTimeout"},
    {36, "CstaBOffered"},
    {37, "CstaBHuntGroupIdle"},
    {38, "CstaBHuntGroupRouting"},
    {39, "CstaBAnsCallWaitRelease"},
    {40, "CstaBAnsCallInProgress"},
    {41, "CstaBWaitRequestComplete"},
    {42, "CstaBWaitCPUComplete"},
    {43, "CstaBRecalling"},
    {44, "CstaBSilmInProgress"},
    {45, "CstaBHuntGroupRoutingWithCac"},
    {46, "CstaBHoldingQueued"},
    {47, "CstaWaitThrowbackResp"},
};
const sName kEvents[] = {
    {0, "SERVICE INITIATED"},
    {1, "ORIGINATED"},
    {2, "OFFERED"},
    {3, "DELIVERED"},
    {4, "ESTABLISHED"},
    {5, "FAILED"},
    {6, "CONNECTIONCLEARED"},
    {7, "NETWORKREACHED"},
    {8, "DIVERTED"},
    {9, "HELD"},
    {10, "RETRIEVED"},
    {11, "TRANSFERRED"},
    {12, "CONFERENCED"},
    {13, "QUEUED"},
    {14, "DIGITSGENERATED"},
    {15, "CALLINFORMATION"},
    {16, "CALLBACK"},
    {17, "INFO"},
    {26, "SERVICECOMPLETIONFAILURE"},
};
const sName kConnStates[] = {
    {0, "CSTA_STATE_NULL"},
    {1, "CSTA_STATE_INITIATED"},
    {2, "CSTA_STATE_ALERTING"},
    {3, "CSTA_STATE_CONNECTED"},
    {4, "CSTA_STATE_FAILED"},
    {5, "CSTA_STATE_HOLD"},
    {6, "CSTA_STATE_QUEUED"},
    {7, "CSTA_STATE_OFFERED"},
};
const sName kRoles[] = {
    {0, "CSTA_A_PARTY"},
    {1, "CSTA_B_PARTY"},
    {2, "CSTA_CALLING"},
    {3, "CSTA_ORIG_CALLED"},
    {4, "CSTA_LAST_REDIRECTING"},
    {5, "CSTA_NETWORK_INTERFACE_DN"},
    {6, "CSTA_ACTIVE"},
    {7, "CSTA_NEW_DESTINATION"},
    {8, "CSTA_ROUTING_DEVICE"},
    {9, "CSTA_ROUTING_DEST"},
    {10, "CSTA_TRANSFERRING_DEVICE"},
    {11, "CSTA_TRANSFERRED_TO"},
    {12, "CSTA_CONF_PARTICIPANT"},
    {13, "CSTA_MONITORING_DEVICE"},
    {14, "CSTA_SILM_PARTICIPANT"},
    {15, "CSTA_CALLBACK_TARGETDEVICE"},
    {16, "CSTA_LAST_DIVERTED"},
    {17, "CSTA_LAST_DEVICE"},
};
const sName kRequests[] = {
    {0, "INIT"},
    {1, "MAKECALL"},
    {2, "CLEARCONNECTION"},
    {3, "ANSWERCALL"},
    {4, "HOLDCALL"},
    {5, "RETRIEVECALL"},
    {6, "RECONNECTCALL"},
    {7, "ALTERNATECALL"},
    {8, "DEFLECT"},
    {9, "CONSULTCALL"},
    {10, "TRANSFERCALL"},
    {11, "CONFERENCECALL"},
    {12, "ADD2CONFERENCE"},
    {13, "REMOVEFROMCONFERENCE"},
    {14, "CHANGECONNECTIONINFORMATION"},
    {15, "GENERATEDIGITS"},
    {16, "SINGLESTEPTRANSFERCALL"},
    {17, "TRANSFERTOVM"},
    {18, "CALLBACKCALLRELATED"},
    {20, "ACCEPTCALL"},
    {23, "AREUTHERE???"},
    {26, "RECONNECTRETRIEVE"},
    {27, "OND_CONSULTCALL"},
    {28, "OND_ALTERNATECALL"},
    {29, "JOINCALL"},
    {30, "OND_RETRIEVECALL"},
    {31, "ACCEPTCALL_NO_REOFFER"},
    {32, "DEFLECT_NO_REOFFER"},
    {35, "CALLBACKNONCALLRELATED"},
    {36, "SILENT_HANDOVER"},
    {37, "SILENT_HANDOVER_AUTO"},
    {38, "CSTA_REQ_DEFLECT_AUTO_ANSWER"},
    {39, "YRVO_START_STATIC_ROUTING"},
    {41, "SEAMLESS_HANDOVER"},
    {42, "SEAMLESS_HANDOVER_AUTO"},
    {43, "CANCEL_SEAMLESS_HANDOVER"},
};
const sName kResultCategories[] = {
    {0, "OPERATION_ERRORS"},
    {1, "SECURITY_ERRORS"},
    {2, "STATEINCOMPATIBILITY_ERRORS"},
    {3, "SYSTEMRESOURCEAVAILIBILITY_ERRORS"},
    {4, "PERFORMANCEMANAGEMENT_ERRORS"},
    {5, "PERFORMANCEMANAGEMENT_ERRORS"},
    {6, "PRIVATEDATAINFO_ERRORS"},
};
const sName kSigMgrs[] = {
    {0, "UCE_NO_SM"},
    {1, "UCE_SIP_SM"},
    {2, "UCE_CLCC_SM"},
    {3, "UCE_3PCC_SM"},
    {4, "UCE_SRS_SM"},
};
const sName kEpAuth[] = {
    {-3, "XLA_AUTH_SVCS_IGNORED"},
    {-2, "XLA_AUTH_SVCS_UNUSED"},
    {-1, "XLA_AUTH_SVCS_UNDEFINED"},
    {1, "XLA_AUTH_SVCS_BASED_ON_SUBS"},
    {2, "XLA_AUTH_SVCS_BASED_ON_EP"},
    {3, "XLA_PREAUTH_NO_SVCS"},
    {4, "XLA_AUTH_SVCS_MAX"},
};
const sName kMlhgActions[] = {
    {0, "MLHG_ACTION_UNKNOWN"},
    {1, "MLHG_ACTION_INIT"},
    {2, "MLHG_ACTION_HUNT"},
    {3, "MLHG_ACTION_QUEUE"},
    {4, "MLHG_ACTION_QUEUE_OVERFLOW"},
    {5, "MLHG_ACTION_QUEUE_MANUAL"},
    {6, "MLHG_ACTION_DEQUEUE"},
    {7, "MLHG_ACTION_DEQUEUE_NONMLHG"},
    {8, "MLHG_ACTION_NIGHTSVC_MANUAL"},
    {9, "MLHG_ACTION_NIGHTSVC_AUTOMATIC"},
    {10, "MLHG_ACTION_REQUEUE"},
    {11, "MLHG_ACTION_REQUEUE_MANUAL"},
    {12, "MLHG_ACTION_DEQUEUE_OND"},
    {13, "MLHG_ACTION_INIT_REQUEUE_MANUAL"},
    {14, "MLHG_ACTION_REROUTING_FAILURE"},
    {15, "MLHG_ACTION_HUNT_PARALLEL_RING"},
    {16, "MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING"},
    {17, "MLHG_ACTION_DEQUEUE_PARALLEL_RING"},
    {18, "MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER"},
};
const sName kMonitoringTypes[] = {
    {0, "NONE"},
    {1, "ON DEMAND"},
    {2, "CONTINUOUS"},
    {3, "BARGE IN"},
    {4, "API BARGE IN"},
    {5, "WHISPER"},
};
const sName kSilmModels[] = {
    {222, "CSILM_OD_model_id"},
    {223, "SILMAB_API_BI_model_id"},
    {225, "CSILM_CONT_model_id"},
    {226, "SILMC_BI_model_id"},
    {244, "SILMC_API_BI_model_id"},
};
const sName kSilmInfoTypes[] = {
    {0, "SILMON_TYPE_UNDEFINED"},
    {1, "SILMON_TYPE_SILM_NOTIFY"},
    {2, "SILMON_TYPE_START_JOINCALL"},
    {3, "SILMON_TYPE_SILMC_JOINCALL"},
    {4, "SILMON_TYPE_SILMC_VALIDATION_CHECK"},
    {5, "SILMON_TYPE_BARGE"},
    {6, "SILMON_TYPE_SILM_HOLD"},
    {7, "SILMON_TYPE_SILM_RESUME"},
    {8, "SILMON_TYPE_SILM_RELEASE"},
    {9, "SILMON_TYPE_SILM_RELEASE_ACK"},
    {10, "SILMON_TYPE_SILM_IN_PROGRESS"},
    {11, "SILMON_TYPE_SILM_COMPLETED"},
    {12, "SILMON_TYPE_FAILURE"},
    {13, "SILMON_TYPE_WHISPER"},
    {14, "SILMON_TYPE_SILENT"},
};
const sName kSilmCauses[] = {
    {0, "SILMON_CAUSE_UNDEFINED"},
    {1, "SILMON_CAUSE_MS_FAILURE"},
    {2, "SILMON_CAUSE_SILENT_MONITOR_PROTECTION"},
    {3, "SILMON_CAUSE_END_CONFERENCE"},
    {4, "SILMON_CAUSE_ALREADY_MONITORED"},
    {5, "SILMON_CAUSE_INVALID_REQUEST"},
    {6, "SILMON_CAUSE_INVALID_CALL_STATE"},
    {7, "SILMON_CAUSE_GENERAL_VALIDATION_FAILURE"},
    {8, "SILMON_CAUSE_RESOURCE_UNAVAILABLE"},
    {9, "SILMON_CAUSE_CAC_RESTRICTIONS"},
    {10, "SILMON_CAUSE_OUT_OF_SILM_CONF"},
    {11, "SILMON_CAUSE_TRANSFER"},
    {12, "SILMON_CAUSE_SILM_SUSPEND"},
    {13, "SILMON_CAUSE_SUPERVISOR_ACTION"},
    {14, "SILMON_CAUSE_IN_MONITOR"},
    {15, "SILMON_CAUSE_CONT_SILM_RESTART"},
};
const sName kCallCharacteristics[] = {
    {0, "CC_NONE"},
    {1, "CC_ACDCALL"},
    {2, "CC_LOWPRIORITYCALL"},
    {4, "CC_PRIORITYCALL"},
    {8, "CC_HIGHPRIORITYCALL"},
    {16, "CC_MAINTAINANCECAL"},
    {32, "CC_DIRECTAGENT"},
    {64, "CC_ASSISTCALL"},
    {128, "CC_VOICEUNITCALL"},
    {256, "CC_PRIVATECALL"},
    {512, "CC_PERSONALCALL"},
    {1024, "CC_SENSITIVECALL"},
    {2048, "CC_CONFIDENTIALCALL"},
    {4096, "CC_ENCRYPTEDCALL"},
};
const sName kCtActions[] = {
    {0, "CT_ACTION_REQUEST_COMPLETE"},
    {1, "CT_ACTION_REQUEST_BLOCKED"},
    {2, "CT_ACTION_BLIND_TRANSFER_SETUP"},
    {3, "CT_ACTION_BLIND_TRANSFER_FAIL"},
    {4, "CT_ACTION_DIVERSION_ACM"},
};
const sName kYrvoTargets[] = {
    {0, "CSTA_YRVO_DESK"},
    {1, "CSTA_YRVO_YRVO"},
    {2, "CSTA_YRVO_CELL"},
    {3, "CSTA_YRVO_VM"},
    {4, "CSTA_YRVO_NONE"},
    {5, "CSTA_YRVO_VIRTUAL_DESK"},
};
const sName kOnsActions[] = {
    {0, "ONS_ACTION_MAKECALL"},
    {1, "ONS_ACTION_OFFERED"},
    {2, "ONS_ACTION_REOFFERED"},
};
}  // namespace

#define CSTA_FORMATTED_NAME(function, table, format)                 \
    const char* function(int value)                                  \
    {                                                                \
        static char buffer[100];                                     \
        return nameOrFormat(table, value, buffer, format);           \
    }
#define CSTA_FIXED_NAME(function, table, fallback)                   \
    const char* function(int value)                                  \
    {                                                                \
        const char* name = find(table, value);                       \
        return name ? name : fallback;                               \
    }

CSTA_FORMATTED_NAME(CstaAStateIdToStr, kAStates, "UNKNOWN State: %d")
CSTA_FORMATTED_NAME(CstaBStateIdToStr, kBStates, "UNKNOWN State: %d")
CSTA_FIXED_NAME(CstaEventIdToStr, kEvents, "unknown event ID")
CSTA_FORMATTED_NAME(CstaConnStateToStr, kConnStates, "UNKNOWN CSTA State: %d")
CSTA_FIXED_NAME(CstaDeviceRoleToStr, kRoles, "CSTA_DEVICE_ROLE UNKNOWN")
CSTA_FORMATTED_NAME(CstaRequestIdToStr, kRequests, "UNKNOWN CSTA Request: %d")
CSTA_FORMATTED_NAME(CstaResultCategoryToStr, kResultCategories, "UNKNOWN CSTA Result: %d")
CSTA_FORMATTED_NAME(CstaSigMgrTypeToStr, kSigMgrs, "UNKNOWN Signaling Manager Type: %d")
CSTA_FORMATTED_NAME(CstaEpAccountAuthToStr, kEpAuth, "UNKNOWN EP Account Authorization Type: %d")
CSTA_FORMATTED_NAME(CstaMlhgActionToStr, kMlhgActions, "UNKNOWN MLHG Action Type: %d")
CSTA_FORMATTED_NAME(CstaMonitoringTypeToStr, kMonitoringTypes, "UNKNOWN Monitoring type: %d")
CSTA_FORMATTED_NAME(CstaSilmModelIDToStr, kSilmModels, "UNKNOWN Silm Model ID: %d")
CSTA_FORMATTED_NAME(CstaSilmInfoTypeToStr, kSilmInfoTypes, "UNKNOWN SilmInfoType : %d")
CSTA_FORMATTED_NAME(CstaSilmCauseToStr, kSilmCauses, "UNKNOWN SilmCause : %d")
CSTA_FIXED_NAME(CstaCallCharacteristicToStr, kCallCharacteristics, "CC_UNKNOWN")
CSTA_FORMATTED_NAME(ctActionTypeToStr, kCtActions, "UNKNOWN CT ACTION type: %d")
CSTA_FIXED_NAME(CstaYrvoTargetDeviceToStr, kYrvoTargets, "UNKNOWN YRVO TARGET")
CSTA_FIXED_NAME(onsActionTypeToStr, kOnsActions, "UNKNOWN ONS ACTION TYPE")

const char* CstaFlowDirectionToStr(int flow)
{
    switch (flow)
    {
    case CSTA_FLOW_NONE: return "CSTA_FLOW_NONE";
    case CSTA_FLOW_TRANSMIT: return "CSTA_FLOW_TRANSMIT";
    case CSTA_FLOW_RECEIVE: return "CSTA_FLOW_RECEIVE";
    case CSTA_FLOW_TRANSMIT_AND_RECEIVE: return "CSTA_FLOW_TRANSMIT_AND_RECEIVE";
    default: return "UNKNOWN";
    }
}

const char* CstaCauseIdToStr(int cause)
{
    static char buffer[100];
    FieldCause::MapToString(cause, buffer, sizeof buffer);
    return buffer;
}

const char* CstaUceEventIdToStr(int event)
{
    if (event <= 198)
        return eventIdToStr(static_cast<eUceEventID>(event));
    if (event == 199)
        return "EvUCECstaSendEventTimer";
    return "**UNKNOWN**";
}

const char* CstaMWCInfoTypeToStr(int type)
{
    static char buffer[100];
    std::strncpy(buffer, mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)), 99);
    buffer[99] = '\0';
    return buffer;
}

namespace
{
// The two upper-case hex digits of every byte value: a name is written two
// characters at a time (every trace of a call prints its name).
struct sHexPairs
{
    char m_pair[256][2];
    constexpr sHexPairs() : m_pair{}
    {
        constexpr char kDigits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b)
        {
            m_pair[b][0] = kDigits[b >> 4];
            m_pair[b][1] = kDigits[b & 0xF];
        }
    }
};
constexpr sHexPairs kHexPairs;

void toHex(const uint8_t* bytes, char* out)
{
    for (int i = 0; i < 16; ++i)
        std::memcpy(out + 2 * i, kHexPairs.m_pair[bytes[i]], 2);
    out[32] = '\0';
}
}  // namespace

const char* CstaCallIdToStr(const sReportedCallId* callId)
{
    static char buffer[64];
    if (!callId)
        return "CstaCallIdToStr parameter ERROR";
    std::memset(buffer, 0, sizeof buffer);
    if (callId->isZero())
        return buffer;
    toHex(callId->m_callId, buffer);
    return buffer;
}

// Every trace line prints the call's own context before the contexts its
// arguments name: each text gets a buffer of its own from a small ring, so
// the texts of one line stay apart.
const char* CstaCtxToStr(const sCommonContextId* context)
{
    constexpr size_t kRing = 8;
    thread_local char ring[kRing][64];
    thread_local size_t next = 0;
    char* buffer = ring[next];
    next = (next + 1) % kRing;
    std::memset(buffer, 0, sizeof ring[0]);
    if (context)
        toHex(context->contextName, buffer);
    return buffer;
}

sCstaCtxText::sCstaCtxText(const sCommonContextId* context) : m_named(context != nullptr)
{
    static_assert(sizeof m_name == sizeof context->contextName);
    if (context)
        std::memcpy(m_name, context->contextName, sizeof m_name);
}

const char* sCstaCtxText::c_str() const
{
    if (m_named && !m_written)
        toHex(m_name, m_text);
    m_written = true;
    return m_text;
}

const char* CstaCallCharacteristicMapToStr(int bits)
{
    static char buffer[1024];
    static const char* const kWords[13] = {" ACD ",  " LOWPRIO ", " PRIO ",      " HIGHPRIO ",     " MAINT ",
                                           " DIRECTAGT ", " ASSIST ", " VUC ", " PRIV ", " PERS ", " SENSITIVE ",
                                           " CONFIDENTIAL ", " ENCRYPT "};
    buffer[0] = '\0';
    for (int bit = 0; bit <= 12; ++bit)
        if (bits & (1 << bit))
        {
            size_t used = std::strlen(buffer);
            std::snprintf(buffer + used, sizeof buffer - used, "%s", kWords[bit]);
        }
    return buffer;
}

const char* CstaAliDBInfoStrMerge(const char* text, int number)
{
    static char buffer[257];
    std::snprintf(buffer, sizeof buffer, "%s:%d", text ? text : "", number);
    return buffer;
}

const char* CstaCurrentStateName()
{
    if (!g_pCstaSvcCtx)
        return "UnknownState";
    return g_pCstaSvcCtx->m_localSide == 0 ? CstaAStateIdToStr(g_pCstaSvcCtx->m_currentState)
                                           : CstaBStateIdToStr(g_pCstaSvcCtx->m_currentState);
}
