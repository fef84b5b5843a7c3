// Silent monitoring: the identities of the plug-in's service models, the
// enumerations its services exchange, and the address records of its
// messages. Everything the other files of the plug-in share lives here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CstaSilm.h"
#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "UceRecords.h"

namespace silmService
{
// ---- service models (all registered with priority 350) ----------------------------
constexpr uceModelPrio_t SILM_MODEL_PRIORITY = 350;
constexpr uceModelID_t CSILM_model_id = 68;            // supervisor, common states
constexpr uceModelID_t CSILMAG_model_id = 69;          // agent controller
constexpr uceModelID_t CSILMA_model_id = 197;          // agent, A side of the monitored call
constexpr uceModelID_t CSILMB_model_id = 198;          // agent, B side of the monitored call
constexpr uceModelID_t CSILM_OD_model_id = 222;        // on-demand supervisor
constexpr uceModelID_t SILMAB_API_BI_model_id = 223;   // API monitoring, in the monitored call
constexpr uceModelID_t CSILM_WHISPER_model_id = 224;   // whisper
constexpr uceModelID_t CSILM_CONT_model_id = 225;      // continuous supervisor
constexpr uceModelID_t SILMC_BI_model_id = 226;        // barge-in supervisor
constexpr uceModelID_t SILMC_API_BI_model_id = 244;    // API monitoring conference
// Services outside the plug-in that the core names.
constexpr uceModelID_t CLCC_model_id = 74;
constexpr uceModelID_t SCC_model_id = 186;
constexpr uceModelID_t SCC_BARGEIN_model_id = 189;
constexpr uceModelID_t MEDIA_SERVER_model_id = 58;
constexpr uceModelID_t BRIDGE_model_id = 22;

// Subscriber services: 68 supervisor, 69 agent; business-group entry 227.
constexpr int32_t SILM_SUPERVISOR_SERVICE = 68;
constexpr int32_t SILM_AGENT_SERVICE = 69;
constexpr int32_t SILM_BG_SERVICE_ENTRY = 227;

inline constexpr const char* SILMAGENT_SERVICE_NAME = "SILMAGENT";
inline constexpr const char* SILMWHISPER_SERVICE_NAME = "SILMWHISPER";
inline constexpr const char* SILM_INACTIVITY_PARAMETER = "Quv/Irm/InactivityThreshold";
constexpr int32_t SILM_INACTIVITY_DEFAULT_MINUTES = 360;

// Trace facility of the plug-in.
constexpr int SILM_TRC_FACILITY = 2703;

// ---- enumerations carried in messages --------------------------------------------
// Monitoring type between supervisor and agent (not the CTI side's numbering).
enum eSilmMonitorType : int32_t
{
    SILM_MONITOR_NONE = 0,
    SILM_MONITOR_CONTINUOUS = 1,
    SILM_MONITOR_ON_DEMAND = 2,
    SILM_MONITOR_BARGE_IN = 3,
    SILM_MONITOR_WHISPER = 4,
};

enum eCSilmResponseCode : int32_t
{
    CSILM_SUCCESS = 0,
    CSILM_ERROR_AUTHORIZATION = 1,
    CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED = 2,
    CSILM_UNSTABLE_CALL = 3,
    CSILM_MONITOR_NOT_ALLOWED = 4,
    CSILM_ERROR_SILM_IN_PROGRESS = 5,
    CSILM_ERROR_MS_INFO_INVALID = 7,      // the validator's answer, unnamed on the wire
    CSILM_ERROR_CALL_NOT_MONITORED = 8,   // likewise
    CSILM_ERROR_CALL_HOLD = 9,
};

enum eSILMNotifType : int32_t
{
    SILM_NOTIF_MONITORING_END = 1,
    SILM_NOTIF_SECURITY_STATUS = 2,
    SILM_NOTIF_CONFERENCE_INFO = 3,
    SILM_NOTIF_AGENT_MONITORING_STATUS = 5,
    SILM_NOTIF_SUPERVISOR_HANDOVER = 6,
    SILM_NOTIF_SECURITY_ZONE = 7,
};

enum eSilmSupendCause : int32_t
{
    SILM_SUSPEND_NONE = 0,
    SILM_SUSPEND_CALL = 1,
    SILM_SUSPEND_HOLD = 2,      // the agent's call is held
    SILM_SUSPEND_TRANSFER = 3,  // the agent's call is being transferred
    SILM_SUSPEND_RESTART_4 = 4,
    SILM_SUSPEND_RESTART_3 = 5,
    SILM_SUSPEND_RESTART_2 = 6,
    SILM_SUSPEND_HANDOVER = 7,
};

enum eSilmErrorCode : int32_t
{
    SILM_ERROR_GENERAL = 0,
    SILM_ERROR_SHELL_OR_BRIDGE = 1,
    SILM_ERROR_OWN_CIRCUIT_RESTART = 2,
};

enum eSilmInfoType : int32_t
{
    SILM_INFO_CIRCUIT = 0,
};

enum eSilmAgentMonitoringStatus : int32_t
{
    SILM_AGENT_NOT_MONITORED = 0,
    SILM_AGENT_MONITORED = 1,
};

// Barge-in request kinds towards the conference controller.
enum eSccBargeInType : int32_t
{
    BARGEIN_PAC_WITH_DN = 0,
    BARGEIN_PAC_NO_DN = 1,
    BARGEIN_FROM_CSTA = 2,
    BARGEIN_FROM_SILENT_PHONE = 3,
    BARGEIN_FROM_SILENT_CSTA = 4,
};

// Kinds of silent-monitoring information towards the CTI side: the CSTA
// service's own enumeration (eSilMonInfoType).
using ::eSilMonInfoType;

// Security status of a monitored call; the values of the engine's
// eSilmCallSecurityStatus.
constexpr int32_t CSILM_STATUS_UNKNOWN = UCE_SILM_SECURITY_UNKNOWN;
constexpr int32_t CSILM_STATUS_SECURE = UCE_SILM_SECURITY_SECURE;
constexpr int32_t CSILM_STATUS_INSECURE = UCE_SILM_SECURITY_INSECURE;

// Result of sending or raising a message.
enum eSilmRc : int32_t
{
    SILM_RC_SUCCESS = 1,
    SILM_RC_FAILURE = 2,
};

// ---- records carried in messages and kept in the per-call record -------------------
#pragma pack(push, 1)
// A media-server circuit description (16 bytes, byte-aligned).
struct sMediaSrvrCircuit
{
    char m_circuitId[16];
};
static_assert(sizeof(sMediaSrvrCircuit) == 16);

// A media-server conference circuit as silent monitoring sees it (20 bytes).
struct sSilmMediaServerInfo
{
    uint8_t m_hasCircuit;
    sMediaSrvrCircuit m_circuit;
    uint8_t m_zero;
    int16_t m_gwIndex;
};
static_assert(sizeof(sSilmMediaServerInfo) == 20);
static_assert(offsetof(sSilmMediaServerInfo, m_gwIndex) == 18);
#pragma pack(pop)

// The subscriber numbers of a party (32 bytes): selected number, prime number.
struct sSilmSubDnInfo
{
    cMsgSubDn m_subDn[2];
};
static_assert(sizeof(sSilmSubDnInfo) == 32);

struct sSilmContactInfo
{
    int32_t m_endpointId = 0;
    int32_t m_contactId = 0;
};

// The address of a silent-monitoring message (40 bytes): the model that is to
// receive it (for a local raise 0 means side A, 1 side B), the call context in
// which it runs and the alias of the engine that holds that context.
struct sSilmSendRecvInfo
{
    uceModelID_t m_model;
    sCommonContextId m_context;
    char m_alias[16];

    // The same model, context and alias. The alias is a name: what follows
    // its terminator (a sender's unwritten buffer) does not count. The
    // context's name is a binary id and is compared whole.
    bool equals(const sSilmSendRecvInfo& other) const
    {
        return m_model == other.m_model && std::memcmp(&m_context, &other.m_context, sizeof m_context) == 0 &&
               std::strncmp(m_alias, other.m_alias, sizeof m_alias) == 0;
    }
    bool operator!=(const sSilmSendRecvInfo& other) const { return !equals(other); }
    bool operator==(const sSilmSendRecvInfo& other) const { return equals(other); }
    bool isNull() const;
    void setAlias(const char* alias)
    {
        std::memset(m_alias, 0, sizeof m_alias);
        if (alias) std::memcpy(m_alias, alias, ::strnlen(alias, sizeof m_alias));
    }
};
static_assert(sizeof(sSilmSendRecvInfo) == 40);
static_assert(offsetof(sSilmSendRecvInfo, m_context) == 4);
static_assert(offsetof(sSilmSendRecvInfo, m_alias) == 24);

struct sSilmMsgDestination : sSilmSendRecvInfo
{
    uceModelID_t getSide() const { return m_model; }
    uceModelID_t getDestModel() const { return m_model; }
    const sCommonContextId& getDestContext() const { return m_context; }
    const char* getDestAlias() const { return m_alias; }
};
static_assert(sizeof(sSilmMsgDestination) == 40);

// The values that mean "not set" throughout the plug-in (every byte zero).
inline constexpr sSilmSendRecvInfo SilmNullSendRecvInfo{};
inline constexpr sCommonContextId SilmNullContextId{};
inline constexpr sConnectionId SilmNullConnectionId{};

inline bool sSilmSendRecvInfo::isNull() const
{
    return std::memcmp(this, &SilmNullSendRecvInfo, sizeof *this) == 0;
}

// Start (1) or stop (2) a service in the destination call before the message
// is handled; rides at offset 72 of every call-engine message body
// (::sSvcInitRequest of the engine's records).
using ::sSvcInitRequest;
inline constexpr sSvcInitRequest NILSvcInitRequest{0, 0};
inline constexpr sSvcInitRequest SilmAgSvcInitRequest{1, CSILMAG_model_id};
inline constexpr sSvcInitRequest SilmContSvcInitRequest{1, CSILM_model_id};
inline constexpr sSvcInitRequest SilmApiABSvcInitRequest{1, SILMAB_API_BI_model_id};
inline constexpr sSvcInitRequest SccSvcInitRequest{1, SCC_BARGEIN_model_id};
}  // namespace silmService
