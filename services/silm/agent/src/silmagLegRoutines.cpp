// The session routines the leg handlers call (silmagLegRoutines.h): the
// table, its defaults and the routines built here.
#include "silmagLegRoutines.h"

#include <cstring>

#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SsalConfData.h"

namespace silmService
{
namespace
{
void notInstalled(const char* name)
{
    SilmTraceWarning("Session routine %s is not installed.", name);
}

void traceRequest(const cSilmStartMonitorReqEv& request)
{
    const sSilmSubDnInfo target = request.getTargetDn();
    SilmTraceInfo("Processing Monitoring request for monitorType(%s),target Dn(%.15s)",
                  SilmMonitorTypeToString(request.getMonitorType()), target.m_subDn[0].m_dn);
}

const sSilmAgLegRoutines kDefaults = {
    ProcessBeginConfReq_EarlyCall,
    SilmAgProcessMonitorReq_SilmInProgress,
    [](const cSilmNotificationEv&, UceDistributor*) { notInstalled("MonitoringStatusChange"); return 2; },
    [](const cSilmNotificationEv&, UceDistributor*) { notInstalled("SupervisorSecStatusChange"); return 2; },
    [](const cSilmNotificationEv&, UceDistributor*, bool) { notInstalled("MonitoringHandoverNotification"); return 2; },
    [](const cSilmHandoverReqEv&, UceDistributor*) { notInstalled("HandoverReq"); return 2; },
    [](UceDistributor*, UceEvent*) { notInstalled("SpeEvent"); return 2; },
    [](const cMwcInfoWhisperInfo&, UceDistributor*) { notInstalled("WhisperInfo"); return 2; },
    [](int, UceEvent*, UceDistributor*, bool) { notInstalled("CmsInfoForMWCI"); return -1; },
    [](UceEvent*, UceDistributor*) { notInstalled("MediaInfoEvent"); return 2; },
    [](UceEvent*, UceDistributor*) { notInstalled("MediaInfoEventTransient"); return 2; },
    SilmAgStoreLcsCircuitInfoInContext,
    SilmAgStoreAgentConnectionId,
    []() { notInstalled("IsExtCircuitActiveOnCall"); return false; },
    [](bool) { notInstalled("HasSupervisors"); return false; },
    [](bool) { notInstalled("HasOnDemandSupervisors"); return false; },
    []() { notInstalled("HasContinuousSupervisors"); return false; },
    [](int, int, const sCommonContextId&) { notInstalled("SuspendMonitors"); return 2; },
    [](UceDistributor*, int, uceModelID_t) { notInstalled("HandoverUpdatePartnerCtxMonitorsList"); return 2; },
    [](const sCommonContextId&, const sAliasName&, uceModelID_t) {
        notInstalled("HandoverUpdatePartnerCtxMonitorsList");
        return 2;
    },
    [](UceDistributor*) { notInstalled("ForgetSupervisors"); },
    [](bool) { notInstalled("CheckAndUpdateMergedPartnerMonitoringStatus"); },
    [](const cSilmFsmData&) { notInstalled("MonitorRequestComplete"); return -1; },
    [](const cSilmFsmData&) { notInstalled("EndResponse"); return -1; },
    [](int32_t, const sSilmSendRecvInfo&, UceDistributor*) { notInstalled("AcceptedHandover"); return -1; },
    [](int32_t, int32_t, const sSilmSendRecvInfo&) { notInstalled("SendStartMonitorResp"); return 2; },
    []() { notInstalled("RestartToneTimers"); },
    []() { notInstalled("CancelInitialToneTimer"); },
    []() { notInstalled("CancelPeriodicToneTimer"); },
};

sSilmAgLegRoutines g_routines = kDefaults;
} // namespace

sSilmAgLegRoutines& SilmAgLegRoutines()
{
    return g_routines;
}

const sSilmAgLegRoutines& SilmAgDefaultLegRoutines()
{
    return kDefaults;
}

// Nothing reaches the caller: a failed answer is traced.
void ProcessBeginConfReq_EarlyCall(const cSilmStartMonitorReqEv& request)
{
    traceRequest(request);
    if (SilmMWCIInterface::buildAndSendMonitorResp(CSILM_UNSTABLE_CALL, CSILMA_model_id, request.getSource()) !=
        SILM_RC_SUCCESS)
        SilmTraceError("SILMAG:processBeginConfReq::FAILED sending MonitorResp message!");
}

void SilmAgProcessMonitorReq_SilmInProgress(const cSilmStartMonitorReqEv& request)
{
    traceRequest(request);
    const uceModelID_t model = m_gpSilmAgentSvcContext != nullptr ? m_gpSilmAgentSvcContext->getmodelId() : CSILMA_model_id;
    if (SilmMWCIInterface::buildAndSendMonitorResp(CSILM_ERROR_SILM_IN_PROGRESS, model, request.getSource()) !=
        SILM_RC_SUCCESS)
        throw SilmException("SILMAG:processBeginConfReq::FAILED sending MonitorResp message!");
}

bool SilmAgStoreLcsCircuitInfoInContext(uint32_t confId, const sConnectionId& connection)
{
    SilmAgentSvcContext* context = m_gpSilmAgentSvcContext;
    SSAL::sConfData entry;
    if (context == nullptr || SSAL::SsalConfDataModifier::getConfDataEntry(confId, entry) != SSAL::SSAL_OK) {
        SilmTraceError("Unable to retrieve the conf data of conf.Id %d ", static_cast<int>(confId));
        return false;
    }
    sSilmMediaServerInfo circuit{};
    circuit.m_hasCircuit = 1;
    static_assert(sizeof circuit.m_circuit <= sizeof entry.m_confCircuit);
    std::memcpy(&circuit.m_circuit, entry.m_confCircuit, sizeof circuit.m_circuit);
    circuit.m_gwIndex = entry.m_gwIndex;
    context->setExtCircuitInfo(circuit, SCC_model_id);
    context->area().m_lcsSsalConfId = confId;
    context->area().m_agentConnectionId = connection;
    context->common().m_callSecurityStatus = entry.m_secure != 0 ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    context->setinsecureSupervisorsCounter(0);
    SilmTraceInfo("Stored MS Info %.16s , %d and ssal confId %d in agent context", entry.m_confCircuit,
                  static_cast<int>(entry.m_gwIndex), static_cast<int>(confId));
    return true;
}

bool SilmAgStoreAgentConnectionId(const cMwcInfoWhisperInfo& info)
{
    const sConnectionId id = info.getConnectionId();
    SilmTraceInfo("SilmAgStoreAgentConnectionId(connectionId=%.32s)", reinterpret_cast<const char*>(&id));
    if (m_gpSilmAgentSvcContext == nullptr) return false;
    if (!SilmIsValidConnectionId(id)) {
        SilmTraceWarning("ConnectionId invalidated in the context.");
        m_gpSilmAgentSvcContext->clearAgentConnectionId();
        return false;
    }
    m_gpSilmAgentSvcContext->area().m_agentConnectionId = id;
    return true;
}
} // namespace silmService
