// The session's media-server, shell and bridge routines (silmagFsmRoutines.h).
#include "silmagFsmRoutines.h"

#include <cstring>
#include <stdexcept>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "cUceRWCallContext.h"
#include "silmagEvFsm.h"
#include "silmagExceptionHandlers.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagMessageBuilder.h"
#include "silmagOutsideCalls.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace
{
constexpr uint64_t kSecureCallBit = 8;                     // status indications 3
constexpr uint64_t kWhisperSideBit[2] = {0x80000000000000ULL, 0x100000000000000ULL};  // status indications 2
constexpr int32_t kCaleaTerminateWaitMs = 1000;  // for the lawful-intercept service's terminate answer

SilmAgentSvcContext& mediaAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the media routines.");
    return *m_gpSilmAgentSvcContext;
}
// Reads the device information when it is not set yet: false (logged) when it cannot be read.
bool mediaDeviceInfoReady(const char* warning)
{
    if (mediaAgent().isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) return true;
    SilmTraceWarning("%s", warning);
    try {
        SilmAgReadDeviceInfo();
        return true;
    } catch (const SilmException& e) {
        e.Log();
        return false;
    }
}
bool mediaWhisperWanted()
{
    const SilmAgentSvcContext& agent = mediaAgent();
    return agent.isSet(SILM_AG_F1_AGENT_SUPPORTS_WHISPER) && agent.isAgentConnectionIdValid();
}
}  // namespace

bool SilmAgTimerIdSet(const VytTmTimerId& id)
{
    static constexpr uint8_t kZero[4] = {};
    return std::memcmp(id.m_bytes + 4, kZero, sizeof kZero) != 0;
}

int SilmAgRequestCircuitInfo(const sSilmSendRecvInfo& dest)
{
    mediaAgent().clearSupervisorCircuitInfo();
    cSilmInfoReqEv request;
    SilmAgMessageBuilder::SilmAgBuildCircuitInfoReq(request);
    request.setDestination(dest);
    const eSilmRc rc = SilmMWCIInterface::send(request);
    if (rc == SILM_RC_SUCCESS) SilmAgCreateMsgTimer(SILM_CIRCUIT_INFO_MS);
    return rc;
}

int SilmAgAskFirstContinuousSupervisor(UceDistributor* distributor, int asked, int hungWait)
{
    const sSilmSendRecvInfo dest = SilmSsalInterface::getFirstSupervisorDest(SilmAgContMapKey());
    if (SilmIsDestinationValid(dest)) {
        if (SilmAgRequestCircuitInfo(dest) != SILM_RC_SUCCESS) throw SilmException("FAILED sending Circuit Info Req.");
        return asked;
    }
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeFirstContSupervisor(SilmAgContMapKey(), handle);
    if (rc == SILM_SSAL_DELAYED) {
        mediaAgent().setSsalTransactionHandle(handle);
        return hungWait;
    }
    if (rc != SILM_SSAL_DONE) throw SilmException("FAILED deleting SSAL hung entry.");
    sCheckMonitors again;
    again.init();
    if (RaiseSilmAgEvent(distributor, again) != 0) SilmTraceError("FAILED raising local silm event CheckMonitors");
    return -1;
}

bool SilmAgCheckMaxAttemptsAndResendCircuitInfo()
{
    SilmAgentSvcContext& agent = mediaAgent();
    SilmAgCancelMsgTimer();
    const sSilmSendRecvInfo dest = SilmSsalInterface::getFirstSupervisorDest(SilmAgContMapKey());
    if (SilmIsDestinationValid(dest) && agent.area().m_msgRetryCounter < SILM_CIRCUIT_INFO_MAX_RESENDS) {
        SilmTraceInfo("Resending CircuitInfo(Req)");
        if (SilmAgRequestCircuitInfo(dest) == SILM_RC_SUCCESS) {
            agent.incMsgRetryCounter();
            return true;
        }
    }
    agent.resetMsgRetryCounter();
    return false;
}

bool SilmAgCreateMsgTimer(int32_t ms)
{
    SilmAgentSvcContext& agent = mediaAgent();
    VytTmTimerId id{};
    if (!SilmStartTimer(agent.getmodelId(), EvSilmAgMsgTimeout, id, ms)) return false;
    agent.area().m_msgTimerId = id;
    return true;
}

void SilmAgCancelMsgTimer()
{
    SilmAgentSvcContext& agent = mediaAgent();
    if (SilmAgTimerIdSet(agent.area().m_msgTimerId) && !SilmStopTimer(agent.area().m_msgTimerId))
        SilmTraceWarning("Failed stopping timer.");
    agent.area().m_msgTimerId = {};
}

bool SilmAgStoreLcsCircuitInfoInContext(uint32_t lcsConfId, const sConnectionId& connection)
{
    sSilmAgConfCircuit conference;
    if (SilmAgReadConfCircuit(lcsConfId, conference) != 0) {
        SilmTraceError("Unable to retrieve the conf data of conf.Id %d ", static_cast<int>(lcsConfId));
        return false;
    }
    SilmAgentSvcContext& agent = mediaAgent();
    sSilmMediaServerInfo ms{};
    ms.m_hasCircuit = 1;
    std::memcpy(ms.m_circuit.m_circuitId, conference.m_circuitId, sizeof ms.m_circuit.m_circuitId);
    ms.m_gwIndex = conference.m_gwIndex;
    agent.setExtCircuitInfo(ms, SCC_model_id);
    agent.area().m_lcsSsalConfId = lcsConfId;
    agent.area().m_agentConnectionId = connection;
    agent.common().m_origCallSecurityStatus = conference.m_secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    agent.setinsecureSupervisorsCounter(0);
    SilmTraceInfo("Stored MS Info %.16s , %d and ssal confId %d in agent context", ms.m_circuit.m_circuitId,
                  ms.m_gwIndex, static_cast<int>(lcsConfId));
    return true;
}

bool SilmAgStoreEsCircuitInfoInContext()
{
    sSilmMediaServerInfo ms{};
    if (!SilmGetMediaServerConferenceCircuitInfo(ms)) return false;
    SilmAgentSvcContext& agent = mediaAgent();
    agent.setExtCircuitInfo(ms, CLCC_model_id);
    agent.area().m_agentConnectionId = {};
    const bool secure = UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(kSecureCallBit);
    agent.common().m_origCallSecurityStatus = secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    agent.setinsecureSupervisorsCounter(0);
    SilmTraceInfo("Stored ES Info %.16s , %d in agent context.Skipped connectionId.", ms.m_circuit.m_circuitId,
                  ms.m_gwIndex);
    return true;
}

bool SilmAgIsExtCircuitActiveOnCall()
{
    if (svcUtility::isCaleaEsCircuitActive()) {
        SilmTraceInfo("Es circuit active on call.");
        return SilmAgStoreEsCircuitInfoInContext();
    }
    SilmTraceInfo("No ext. circuit in the context.");
    return false;
}

bool SilmAgGetMediaServerInfo(sSilmMediaServerInfo& out)
{
    out = {};
    SilmAgentSvcContext* agent = m_gpSilmAgentSvcContext;
    if (agent != nullptr && agent->ExtCircuitExists()) {
        out = agent->area().m_nonSilmCircuitInfo;
    } else if (!SilmGetMediaServerConferenceCircuitInfo(out)) {
        return false;
    }
    return out.m_hasCircuit != 0;
}

void SilmAgReadDeviceInfo()
{
    try {
        SilmAgentSvcContext& agent = mediaAgent();
        sSilmDeviceInfo info;
        if (!SilmGetDeviceInfoByCallside(agent.side(), info))
            throw SilmException("Unable to retrieve the subscriber's info");
        agent.storeDeviceContactInfo(info.m_contact);
        const cMsgSubDn& selected = info.m_dn.m_numbers.m_subDn[0];
        std::memset(agent.area().m_contMapKey, 0, sizeof agent.area().m_contMapKey);
        std::memcpy(agent.area().m_contMapKey, selected.m_dn, ::strnlen(selected.m_dn, sizeof selected.m_dn - 1));
        agent.setagentDn(selected);
        if (SilmSettings::SilmIsWhisperEnabledOnAgent(selected)) agent.set(SILM_AG_F1_AGENT_SUPPORTS_WHISPER);
        agent.set(SILM_AG_F1_AGENT_DEVICE_INFO_SET);
    } catch (const std::runtime_error& e) {
        throw SilmException(e.what());
    }
}

int SilmAgCreateOdSsalEntry()
{
    SilmAgentSvcContext& agent = mediaAgent();
    if (!agent.isSet(SILM_AG_F1_AGENT_DEVICE_INFO_SET)) SilmAgReadDeviceInfo();
    int32_t handle = -1;
    uint32_t confId = 0;
    const int rc = SilmSsalInterface::addAgent(SilmAgContMapKey(), false, handle, confId);
    if (rc != SILM_SSAL_FAILED) {
        agent.setSsalTransactionHandle(handle);
        agent.setonDemandConfSsalId(confId);
        SilmAgHandlerWork().m_createdConfId = confId;
    }
    return rc;
}

int SilmAgSendStartIntcptMedia(UceDistributor* distributor, uint32_t flags)
{
    if (!mediaDeviceInfoReady("Agent Info is not set.Reading agent info.")) return SILM_RC_FAILURE;
    SilmAgentSvcContext& agent = mediaAgent();
    const int side = agent.side();
    if (agent.isSet(SILM_AG_F1_AGENT_SUPPORTS_WHISPER)) {
        SilmTraceInfo("Requesting CSH notifications for side %d", side);
        flags |= side == 0 ? SILM_INTERCEPT_NOTIFY_A : SILM_INTERCEPT_NOTIFY_B;
    }
    if (side == 1) flags |= SILM_INTERCEPT_SIDE_B;
    const int rc = SilmCShellInterface::sendStartInterceptingMedia(distributor, flags);
    if (rc == SILM_RC_SUCCESS) SilmAgHandlerWork().m_interceptAsked = true;
    return rc;
}

int SilmAgSendStopIntcptMedia(UceDistributor* distributor, uint32_t flags)
{
    if (!mediaAgent().isSet(SILM_AG_F1_REGISTERED_TO_CSH)) {
        SilmTraceInfo("Silm has not registered with CSh.");
        return 3;
    }
    return SilmCShellInterface::sendStopInterceptingMedia(distributor, flags);
}

int SilmAgSendCreateBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode)
{
    if (!mediaDeviceInfoReady("DeviceInfo is not set while attempting to create a bridge.")) return SILM_RC_FAILURE;
    return SilmAgSendCreateBridgeRequest(distributor, agentMode, supervisorMode, mediaWhisperWanted(),
                                         mediaAgent().area().m_agentConnectionId);
}

int SilmAgSendCreateBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode,
                                  bool whisper, const sConnectionId& connection)
{
    const sSilmMediaServerInfo supervisor = mediaAgent().area().m_supervisorCircuitInfo;
    sSilmMediaServerInfo ms{};
    if (!SilmAgGetMediaServerInfo(ms)) {
        SilmTraceError("SilmAgSendCreateBridgeRequest::Unable to get the MS context");
        return SILM_RC_FAILURE;
    }
    if (supervisor.m_hasCircuit == 0) {
        SilmTraceInfo("Supervisor circuit is missing.");
        return SILM_RC_FAILURE;
    }
    if (SilmBridgeInterface::sendCreateBridge(distributor, ms, supervisor, agentMode, supervisorMode, whisper,
                                              connection) == SILM_RC_SUCCESS)
        return SILM_RC_SUCCESS;
    SilmTraceInfo("Unable to send Create Req to the Bridge service");
    return SILM_RC_FAILURE;
}

int SilmAgSendModifyBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode)
{
    if (!mediaDeviceInfoReady("DeviceInfo is not set while attempting to modify a bridge.")) return SILM_RC_FAILURE;
    SilmAgentSvcContext& agent = mediaAgent();
    return SilmBridgeInterface::sendModifyBridge(distributor, agent.getbridgeId(), agentMode, supervisorMode,
                                                 mediaWhisperWanted(), agent.area().m_agentConnectionId);
}

int SilmAgSendModifyBridgeConnectionId(UceDistributor* distributor)
{
    SilmAgentSvcContext& agent = mediaAgent();
    return SilmBridgeInterface::sendModifyBridgeConnectionId(distributor, agent.getbridgeId(),
                                                             agent.area().m_agentConnectionId);
}

int SilmAgSendDeleteBridgeRequest(UceDistributor* distributor)
{
    return SilmBridgeInterface::sendDeleteBridge(distributor, mediaAgent().getbridgeId());
}

int SilmAgSendReleaseBridgeRequest(UceDistributor* distributor)
{
    return SilmBridgeInterface::sendReleaseBridge(distributor, mediaAgent().getbridgeId());
}

int32_t SilmAgCircuitRestartRequiredForWhisper()
{
    const int side = mediaAgent().side();
    if (svcUtility::isCaleaEsCircuitActive() &&
        (UceRWcontext == nullptr || !UceRWcontext->checkStatusIndication2(kWhisperSideBit[side]))) {
        SilmTraceInfo("ES circuit is active.Circuit restart is required for Whisper.");
        return SILM_RESTART_ES_CIRCUIT;
    }
    return SILM_RESTART_NONE;
}

eSilmRc SilmAgSendCaleaTerminateRequest(UceDistributor* distributor)
{
    cMwcInfoCaleaTerminateRequest request;
    if (SilmAgMessageBuilder::SilmAgBuildTerminateCaleaRequest(request, SILM_CALEA_TERMINATE) != SILM_RC_BUILT)
        return SILM_RC_FAILURE;
    request.setDestination(static_cast<uceModelID_t>(mediaAgent().side()));
    return SilmMWCIInterface::raise(request, distributor, true);
}

int SilmAgRestartForWhisper(UceDistributor* distributor, int32_t reason, const cSilmStartMonitorReqEv& request,
                            bool tagged)
{
    if (reason != SILM_RESTART_ES_CIRCUIT) {
        SilmTraceWarning("Unknown restart cause is NOT processed.");
        return -1;
    }
    if (SilmAgSendCaleaTerminateRequest(distributor) != SILM_RC_SUCCESS)
        throw SilmException("Failed Sending CALEA Terminate request.");
    SilmAgentSvcContext& agent = mediaAgent();
    agent.setPendingResponseDest(request.getSource());
    agent.area().m_pendingRspMonitType = request.getMonitorType();
    agent.area().m_svcTerminateReqModelId = CLCC_model_id;
    SilmAgCreateMsgTimer(kCaleaTerminateWaitMs);
    return tagged ? SilmTagRestartWaitSvcTerminateResp : SilmNoTagRestartWaitSvcTerminateResp;
}

bool SilmAgStoreAgentConnectionId(const sConnectionId& connection)
{
    SilmTraceInfo("SilmAgStoreAgentConnectionId(connectionId=%.32s)", connection.m_id);
    if (!SilmIsValidConnectionId(connection)) return false;
    mediaAgent().area().m_agentConnectionId = connection;
    return true;
}

bool SilmAgStoreAgentConnectionId(const cMwcInfoWhisperInfo& whisper)
{
    if (SilmAgStoreAgentConnectionId(whisper.getConnectionId())) return true;
    SilmTraceWarning("ConnectionId invalidated in the context.");
    mediaAgent().clearAgentConnectionId();
    return false;
}
}  // namespace silmService
