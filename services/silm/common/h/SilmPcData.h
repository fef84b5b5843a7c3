// The call's silent-monitoring record: one fixed block kept whole in the
// call's services context (cServicesContext::getCSilmPcData/setCSilmPcData).
// It is read by role: the agent view in the monitored agent's call (two side
// areas, A first, then a common part), the supervisor view in a supervisor's
// call (at the same place) and the API views after both, since the API leg
// model runs in the monitored call beside the agent models. A zeroed block
// reads as nothing set.
//
// The record is copied to the partner node with the call: it holds no address
// of this process. The postponed events of each service live in a table of
// the process keyed by the call's context (SilmEventQueue.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "SilmDefs.h"
#include "SvcServicesContext.h"
#include "UceDisplay.h"
#include "UceMultiWayCallInfo.h"
#include "VytTm.h"

namespace silmService
{
// Tone settings of an agent.
struct sSilmToneMonitoringData
{
    bool m_tonesActive;
    bool m_updated;          // set by updateToneMonitoringData and the four-value setter
    int32_t m_intervalSec;   // interval of the periodic tone
    bool m_tonesToPartner;
};

// One side of the monitored agent's call.
struct sSilmAgentSideArea
{
    uint8_t m_flags1;        // SILM_AG_F1_* bits
    uint8_t m_flags2;        // SILM_AG_F2_* bits
    int32_t m_ssalTransactionHandle;
    uint32_t m_onDemandConfSsalId;
    uint8_t m_fsmType;       // 0 active table (leg tagged), 1 inactive table
    int32_t m_endpointId;
    int32_t m_contactId;
    sCommonContextId m_pendingRspUceCtx;
    char m_pendingRspUceName[16];
    uceModelID_t m_pendingRspModel;
    char m_contMapKey[16];
    int32_t m_pendingRspMonitType;
    sSilmMediaServerInfo m_supervisorCircuitInfo;
    int32_t m_bridgeId;      // >= 0: a bridge connection exists
    uint32_t m_lcsSsalConfId;
    uceModelID_t m_nonSilmCircuitOwner;
    sSilmMediaServerInfo m_nonSilmCircuitInfo;
    VytTmTimerId m_msgTimerId;
    VytTmTimerId m_initialToneTimerId;
    VytTmTimerId m_periodicToneTimerId;
    int32_t m_supervisorsSecurity;
    sSilmToneMonitoringData m_toneMonitoringData;
    sConnectionId m_agentConnectionId;
    uint8_t m_previousGlobalState;
    uceModelID_t m_svcTerminateReqModelId;
    uint8_t m_msgRetryCounter;
    int32_t m_lastCshRespCode;
    sCommonContextId m_agentHandoverSourceCtx;
};
constexpr uint8_t SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE = 0x01;
constexpr uint8_t SILM_AG_F1_SUPERVISOR_COUNTER_UPDATED = 0x02;
constexpr uint8_t SILM_AG_F1_EXPECT_MEDIA_INFO = 0x04;
constexpr uint8_t SILM_AG_F1_TONE_MONITORING_DATA_SET = 0x08;
constexpr uint8_t SILM_AG_F1_AGENT_SUPPORTS_WHISPER = 0x10;
constexpr uint8_t SILM_AG_F1_AGENT_DEVICE_INFO_SET = 0x20;
constexpr uint8_t SILM_AG_F1_REGISTERED_TO_CSH = 0x40;
constexpr uint8_t SILM_AG_F1_START_CSILM_ON_TERMINATE = 0x80;
constexpr uint8_t SILM_AG_F2_IGNORE_RELEASE_ACK_B = 0x01;
constexpr uint8_t SILM_AG_F2_AGENT_HANDOVER_ON_RESUME = 0x02;

struct sSilmAgentCommon
{
    int32_t m_callSecurityStatus;
    int32_t m_origCallSecurityStatus;
    int32_t m_insecureSupervisorsCounterA;
    int32_t m_insecureSupervisorsCounterB;
    bool m_aSideHasSupervisors;
    bool m_bSideHasSupervisors;
};

struct sSilmAgentView
{
    sSilmAgentSideArea m_side[2];  // 0 A, 1 B
    sSilmAgentCommon m_common;
};

// The monitored agent as a supervisor keeps it.
struct sCSilmAgentInfo
{
    int32_t m_endpointId;
    int32_t m_contactId;     // 0: the record is empty
    sCommonContextId m_cstaCallId;
    sCommonContextId m_agentContext;
    char m_agentAlias[16];
    uceModelID_t m_agentModel;
    int32_t m_agentOnBSide;  // 0 when the agent model is 197, else 1
    bool m_callSecure;
};

// The sessions of a one-number-service subscriber.
constexpr int SILM_MAX_SESSIONS = 6;
struct sSilmSessionInfo
{
    int32_t m_numberOfSessions;
    sCommonContextId m_sessionContext[SILM_MAX_SESSIONS];
    bool m_active[SILM_MAX_SESSIONS];
};

// A handler address of the form int(void*, void*), kept while a request is
// pending: the state-machine handler to run when it succeeds or fails. Valid
// only in the process that stored it, like every handler address.
using tSilmPendingHandler = int (*)(void*, void*);

struct sSilmSupervisorCommon
{
    VytTmTimerId m_collectDigitsTimerId;
    int32_t m_collectDigitsCounter;
    int32_t m_sessionInfoIndex;
    sSilmSessionInfo m_sessionInfo;
    bool m_collectDigitsApplied;
    bool m_supervisorHasSecurePdu;
    bool m_supervisorHasSecureSdp;
    VytTmTimerId m_supervisorTimerId;
    sSilmSubDnInfo m_agentTargetDn;
    sCSilmAgentInfo m_agentInfo;
    sMwciToggleKey m_toggleData;
    uint32_t m_bargeInConfSsalId;
    sConnectionId m_bargeInConfConnectionId;
};

struct sSilmOdView
{
    uint8_t m_flags;  // SILM_OD_F_* bits
    sMediaSrvrCircuit m_msCircuitId;
    int16_t m_gwIndex;
    int32_t m_ssalTransactionHandle;
    tSilmPendingHandler m_failureHandler;
    tSilmPendingHandler m_successHandler;
    uint32_t m_onDemandConfSsalId;
    int32_t m_sendBeginConfRetryCounter;
};
constexpr uint8_t SILM_OD_F_AGENT_HAS_CIRCUIT = 0x01;
constexpr uint8_t SILM_OD_F_RESUME_AFTER_HOLD = 0x02;
constexpr uint8_t SILM_OD_F_SUPERVISOR_RELEASED = 0x04;
// The removal of the supervisor's port was refused once and asked again.
constexpr uint8_t SILM_OD_F_PORT_REMOVAL_RETRIED = 0x08;
constexpr uint8_t SILM_OD_F_ESCALATE_TO_CONFERENCE = 0x10;
constexpr uint8_t SILM_OD_F_ESCALATE_BY_TOGGLE_KEY = 0x20;
constexpr uint8_t SILM_OD_F_MONITORED_CALL_RELEASED = 0x40;
constexpr uint8_t SILM_OD_F_CSTA_CAUSE_SUPERVISOR_ACTION = 0x80;

struct sSilmCoView
{
    uint8_t m_flags1;  // SILM_CO_F1_* bits
    uint8_t m_flags2;  // SILM_CO_F2_* bits
    sMediaSrvrCircuit m_msCircuitId;
    int16_t m_gwIndex;
    int32_t m_ssalTransactionHandle;
    tSilmPendingHandler m_failureHandler;
    tSilmPendingHandler m_successHandler;
    VytTmTimerId m_irmInactivityTimerId;
    VytTmTimerId m_contextHealthTimer;
    int32_t m_circuitInfoRetryCounter;
};
constexpr uint8_t SILM_CO_F1_RESUME_AFTER_HOLD = 0x01;
constexpr uint8_t SILM_CO_F1_SUPERVISOR_RELEASED = 0x02;
constexpr uint8_t SILM_CO_F1_AGENT_HAS_CIRCUIT = 0x04;
constexpr uint8_t SILM_CO_F1_AGENT_STABLE_AT_ESTABLISHMENT = 0x08;
constexpr uint8_t SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ = 0x10;
constexpr uint8_t SILM_CO_F1_ESCALATE_TO_CONFERENCE = 0x20;
constexpr uint8_t SILM_CO_F1_FEATURE_BY_TOGGLE_KEY = 0x40;
constexpr uint8_t SILM_CO_F1_BACK_TO_CONT_MODE = 0x80;
constexpr uint8_t SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK = 0x01;
constexpr uint8_t SILM_CO_F2_INACTIVE_PORT_FOR_SUSPEND = 0x02;
constexpr uint8_t SILM_CO_F2_MAX_SUPERVISORS_EXCEEDED = 0x04;
constexpr uint8_t SILM_CO_F2_CIRCUIT_RESTART_IN_PROGRESS = 0x08;

struct sSilmBiView
{
    uint8_t m_flags;
    sMediaSrvrCircuit m_msCircuitId;
    int32_t m_bargeInType;  // eSccBargeInType, in the place of the gateway index
};

struct sSilmSupervisorView
{
    sSilmSupervisorCommon m_common;
    union
    {
        sSilmOdView m_od;
        sSilmCoView m_co;
        sSilmBiView m_bi;
    };
};

// The partner service of an API context.
struct sSilmApiCommon
{
    char m_partnerAlias[16];
    sCommonContextId m_partnerContext;
    uceModelID_t m_partnerModel;  // 0: no partner
};

// A media information body waiting to be sent, kept whole.
struct sSilmMediaInfoBody
{
    uint8_t m_body[1652];
};

struct sSilmApiABView
{
    char m_mergedAlias[16];
    sCommonContextId m_mergedContext;
    uceModelID_t m_mergedModel;  // 0: none
    int32_t m_bridgeId;
    sAssociatedDevice m_supervisorAssocDevice;
    sSilmSubDnInfo m_supervisorDn;
    sUceDisplayInfo m_supervisorDisplay;
    sSilmMediaServerInfo m_supervisorCircuit;
    uceModelID_t m_monitoredSide;
    sSilmMediaInfoBody m_pendingMediaInfoData;
    uint8_t m_flags;  // SILM_API_F_* bits
    int32_t m_localImpactLevel[3];  // legs A, B, C
    int32_t m_connectionMode[2];    // permanent modes of legs A and B
    VytTmTimerId m_irmTimerId;      // the bandwidth answer's supervision
    uint8_t m_releaseRetries;       // SILM_API_RETRY_* bits: release requests asked again
};
constexpr uint8_t SILM_API_F_REM_PARTIES_RESP_PENDING = 0x01;
constexpr uint8_t SILM_API_F_CIRCUIT_OWNED = 0x02;
constexpr uint8_t SILM_API_F_NO_REVERT = 0x04;
constexpr uint8_t SILM_API_F_REGISTERED_FOR_CALL_EVENTS = 0x08;
constexpr uint8_t SILM_API_RETRY_BRIDGE_DELETE = 0x01;
constexpr uint8_t SILM_API_RETRY_SHELL_STOP = 0x02;

// What an API operation request asked for.
struct sSilmBargeInOperationData
{
    uceModelID_t m_requestorModel;
    bool m_apiResponseRequired;
    bool m_impactCallParties;
    int32_t m_portMode[3];  // eSilmCnfPortMode of legs A, B and the conference leg
    int32_t m_pendingOperationType;
};

struct sSilmApiCView
{
    sSilmBargeInOperationData m_operation;
    sAssociatedDevice m_otherAssocDevice;
    sSilmSubDnInfo m_otherDn;
    sUceDisplayInfo m_otherDisplay;
    VytTmTimerId m_msgTimerId;
    sSilmMediaServerInfo m_supervisorCircuit;
    tSilmPendingHandler m_failureHandler;
    tSilmPendingHandler m_successHandler;
    sCommonContextId m_otherUceCtx;
    sCommonContextId m_monitoredCstaCallId;
    bool m_otherCallSecure;
    int32_t m_localImpactLevel;
    int32_t m_callImpactLevel;
};

struct sSilmApiView
{
    sSilmApiCommon m_common;
    union
    {
        sSilmApiABView m_ab;
        sSilmApiCView m_c;
    };
};

struct sSilmPcRecord
{
    union
    {
        sSilmAgentView m_agent;
        sSilmSupervisorView m_supervisor;
    };
    sSilmApiView m_api;
};
static_assert(std::is_trivially_copyable_v<sSilmPcRecord>);
static_assert(sizeof(sSilmPcRecord) <= sizeof(sCSilmPcSpecificData), "the record fits the services context's block");
static_assert(offsetof(sSilmPcRecord, m_api) >= sizeof(sSilmAgentView), "the API views follow the agent view");

// The record of the call as the services context stores it, and back.
void SilmLoadRecord(const cServicesContext& services, sSilmPcRecord& out);
void SilmStoreRecord(cServicesContext& services, const sSilmPcRecord& in);
}  // namespace silmService
