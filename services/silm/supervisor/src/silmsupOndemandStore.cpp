// The on-demand supervisor's store entry (the agent conference's on-demand
// list), the agent told when the last on-demand supervisor leaves, the error
// exit after a failed port change, and the waiting states 5 and 6 that run
// the pending pair.
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "UceEvent.h"
#include "silmsupAccess.h"
#include "silmsupCommonStates.h"
#include "silmsupOndemandModel.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr int32_t kStatusUnknown = 0;

sSilmOdView& odView()
{
    return SilmOdCurrentContext().od();
}

void notifyAgent(int32_t type, int32_t security)
{
    const sCSilmAgentInfo& agent = SilmOdCurrentContext().sup().m_agentInfo;
    sSilmSendRecvInfo dest{};
    dest.m_model = agent.m_agentModel;
    dest.m_context = agent.m_agentContext;
    std::memcpy(dest.m_alias, agent.m_agentAlias, sizeof dest.m_alias);
    if (SilmMWCIInterface::buildAndSendNotification(type, SILM_MONITOR_ON_DEMAND, dest, security) != SILM_RC_SUCCESS)
        SilmTraceWarning(type == SILM_NOTIFY_MONITORING_END ? "Could not send MONITORING_END notification to agent"
                                                            : "Could not send the security notification to agent");
}

// The supervisor's own security as its entry carried it (the entry itself
// is gone once the removal is answered): listed as secure, the flag follows
// the supervisor's signalling and media only where the supervisor's security
// counts for the monitored call.
bool ownSecureFlag()
{
    if (!SilmSettings::SilmSupervisorAffectsSecurity(SilmSupervisorCtxGetSupervisorDn().c_str())) return true;
    return SilmOdCurrentContext().getSecurityStatus() == SILM_SEC_STATUS_SECURE;
}

// The last on-demand supervisor tells the agent that monitoring ends.
void endNotificationIfLast(bool secure)
{
    if (!SilmSsalInterface::isOnDemSupervisorListEmpty(odView().m_onDemandConfSsalId)) return;
    SilmTraceInfo("No other on demand supervisors exist");
    const int32_t status = secure ? SILM_SEC_STATUS_SECURE : SILM_SEC_STATUS_INSECURE;
    notifyAgent(SILM_NOTIFY_MONITORING_END, status);
    SilmTraceInfo("Notify agent with SILM_NOTIFY_MONITORING_END security status(%d)", static_cast<int>(status));
}

bool releasedOrEscalated()
{
    return SilmOdFlag(SILM_OD_F_SUPERVISOR_RELEASED) || SilmOdFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE);
}

// A store request's result: the handle kept (unless 29), the routine run at
// once, or the pair kept while state 5 waits.
int storeRequest(int rc, int32_t handle, tSilmPendingHandler ack, tSilmPendingHandler nack, void* event,
                 void* distributor, const char* failedText)
{
    if (rc != SILM_SSAL_FAILED) odView().m_ssalTransactionHandle = handle;
    if (rc == SILM_SSAL_DONE) return ack(event, distributor);
    if (rc == SILM_SSAL_DELAYED) {
        SilmOdSetPending(ack, nack);
        return SILM_OD_WAIT_SSAL_RESP;
    }
    if (failedText != nullptr) SilmException(failedText).Log();
    return nack(event, distributor);
}

void reportValidation(void* distributor, int32_t result, int32_t code)
{
    cSilmCstaInfoSilmValidationCheck check;
    check.setresult(result);
    check.setrespCode(code);
    check.setDestination(0);
    if (SilmCstaInterface::raise(check, SilmSupDistributorOf(distributor)) != 1)
        SilmTraceWarning("Failed sending CSTAInfo(Validation).");
}

int createAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdCreateSSALEntry_postHandleSSALAck");
    reportValidation(distributor, 1, 0);
    if (SilmOdFlag(SILM_OD_F_AGENT_HAS_CIRCUIT)) {
        SilmTraceInfo("Agent has circuit.");
        return SilmOdAddPortToCirquit(event, distributor);
    }
    if (!SilmOdStartSupervisorTimer(SILM_OD_WAIT_RESUME_MS)) SilmTraceWarning("WAIT_RESUME timer could not be started");
    return SILM_OD_WAIT_RESUME_REQ;
}

int createNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdCreateSSALEntry_postHandleSSALNack");
    try {
        if (odView().m_sendBeginConfRetryCounter > SILM_OD_MAX_BEGIN_CONF_RETRIES)
            throw SilmException("Max retries reached.Terminating call.");
        if (!SilmOdStartSupervisorTimer(SILM_OD_BEGIN_CONF_INTERVAL_MS))
            throw SilmException("Could not start begin conf interval timer");
        return SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE;
    } catch (const SilmException& e) {
        e.Log();
        reportValidation(distributor, 2, 7);
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
}

int deleteAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeleteSSALEntry_postHandleSSALAck");
    if (releasedOrEscalated()) {
        const bool secure = ownSecureFlag();
        endNotificationIfLast(secure);
        if (SilmOdFlag(SILM_OD_F_SUPERVISOR_RELEASED) && !secure) {
            // An insecure supervisor leaves: what stays may be secure.
            notifyAgent(SILM_NOTIFY_SECURITY_CHANGED, SILM_SEC_STATUS_SECURE);
            SilmTraceInfo("Notify agent with UCE_MWCI_SILM_NOTIFICATION(CSILM_STATUS_SECURE)");
        }
    } else if (!SilmOdFlag(SILM_OD_F_MONITORED_CALL_RELEASED)) {
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
    return SilmOdDeletePortFromCirquit(event, distributor);
}

int deleteNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeleteSSALEntry_postHandleSSALNack");
    if (releasedOrEscalated()) {
        if (SilmSsalInterface::isOnDemSupervisorListEmpty(odView().m_onDemandConfSsalId)) {
            SilmTraceInfo("No other on demand supervisors exist");
            notifyAgent(SILM_NOTIFY_MONITORING_END, kStatusUnknown);
        }
    } else if (!SilmOdFlag(SILM_OD_F_MONITORED_CALL_RELEASED)) {
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
    return SilmOdDeletePortFromCirquit(event, distributor);
}

int errorDeletePortAck(void* event, void* distributor);
int errorDeletePortNack(void* event, void* distributor);

// The error exit's port release, or the failure routine without a circuit.
int errorReleasePort(void* event, void* distributor)
{
    if (!SilmIsConfCircuitActive())
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    SilmTraceInfo("Releasing MSS before continuing.");
    SilmMediaServerInterface::raise(cSilmRemovePortFromCirquitMediaServerReq(), SilmSupDistributorOf(distributor));
    if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS)) SilmTraceWarning("MS_REQUEST_TIMER could not be started");
    SilmOdSetPending(errorDeletePortAck, errorDeletePortNack);
    return SILM_OD_WAIT_MS_RESP;
}

int errorDeleteSsalAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdError_postHandleDeleteSSALAck");
    endNotificationIfLast(ownSecureFlag());
    return errorReleasePort(event, distributor);
}

int errorDeleteSsalNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdError_postHandleDeleteSSALNack");
    return errorReleasePort(event, distributor);
}

bool isPortRelease(int32_t index)
{
    return index == SILM_OD_INDEX_REMOVE_PORT || index == SILM_OD_INDEX_RELEASE;
}

int errorDeletePortAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdError_postHandleDeletePortMSAck");
    const sMediaSrvrResp answer = SilmOdMsAnswerOf(event);
    if (!isPortRelease(answer.m_serviceIndex)) {
        SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
        SilmOdSetPending(errorDeletePortAck, errorDeletePortNack);
        return -1;
    }
    SilmOdStopSupervisorTimer();
    return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
}

int errorDeletePortNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdError_postHandleDeletePortMSNack");
    if (!SilmOdIsTimeout(event)) {
        const sMediaSrvrResp answer = SilmOdMsAnswerOf(event);
        if (!isPortRelease(answer.m_serviceIndex)) {
            SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
            SilmOdSetPending(errorDeletePortAck, errorDeletePortNack);
            return -1;
        }
    }
    SilmOdStopSupervisorTimer();
    SilmSupReleaseCall(distributor);
    return 0;
}
}  // namespace

void SilmOdRegisterStoreRoutines()
{
    for (tSilmPendingHandler routine : {createAck, createNack, deleteAck, deleteNack, errorDeleteSsalAck,
                                        errorDeleteSsalNack, errorDeletePortAck, errorDeletePortNack,
                                        SilmOdModifyPort_postHandleMSNack})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmOdWaitSSALResp_EvSSALResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitSSALResp_EvSSALResp");
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    const int rc = SilmSsalInterface::continueTransaction(odView().m_ssalTransactionHandle, true,
                                                          e != nullptr ? e->get_data() : nullptr, false);
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    if (rc == SILM_SSAL_DONE)
        SilmTraceInfo("Ssal transaction success");
    else
        SilmTraceWarning("Ssal transaction is NOT success (%d)", rc);
    return SilmOdRunPending(rc == SILM_SSAL_DONE, event, distributor);
}

int SilmOdWaitSSALResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitSSALResp_EvTimeout");
    const int rc = SilmSsalInterface::continueTransaction(odView().m_ssalTransactionHandle, false, nullptr, false);
    if (rc == SILM_SSAL_FOREIGN_TIMEOUT) {
        SilmTraceInfo("SSAL RECEIVED FAULTY TIMEOUT - DO NOT CHANGE STATE");
        return -1;
    }
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    return SilmOdRunPending(rc == SILM_SSAL_DONE, event, distributor);
}

int SilmOdWaitMSResp_EvMSResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitMSResp_EvMSResp");
    return SilmOdRunPending(SilmOdMsAnswerOf(event).m_success != 0, event, distributor);
}

int SilmOdWaitMSResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdWaitMSResp_EvTimeout");
    return SilmOdRunPending(false, event, distributor);
}

int SilmOdCreateSSALEntry(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdCreateSSALEntry");
    try {
        int32_t handle = -1;
        const int rc = SilmSsalInterface::addOnDemSupervisor(SilmSupervisorCtxGetSupervisorDn(),
                                                             odView().m_onDemandConfSsalId, true, handle);
        return storeRequest(rc, handle, createAck, createNack, event, distributor, nullptr);
    } catch (const SilmException& e) {
        e.Log();
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
}

int SilmOdDeleteSSALEntry(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeleteSSALEntry");
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeOnDemSupervisor(SilmSupervisorCtxGetSupervisorDn(),
                                                            odView().m_onDemandConfSsalId, handle);
    return storeRequest(rc, handle, deleteAck, deleteNack, event, distributor, "remove entry request to SSAL failed");
}

int SilmOdModifyPort_postHandleMSNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdModifyPort_postHandleMSNack");
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeOnDemSupervisor(SilmSupervisorCtxGetSupervisorDn(),
                                                            odView().m_onDemandConfSsalId, handle);
    return storeRequest(rc, handle, errorDeleteSsalAck, errorDeleteSsalNack, event, distributor,
                        "remove entry request to SSAL failed");
}
}  // namespace silmService
