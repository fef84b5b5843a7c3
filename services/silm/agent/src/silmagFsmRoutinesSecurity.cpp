// Security and monitoring status of the monitored call (silmagFsmRoutinesSecurity.h).
#include "silmagFsmRoutinesSecurity.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSupervisorHandler.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcUtility.h"
#include "cUceRWCallContext.h"
#include "silmagFsmRoutines.h"
#include "silmagMessageBuilder.h"
#include "silmagOutsideCalls.h"

namespace silmService
{
namespace
{
constexpr uint64_t kSpeRequestA = 0x4000000000000ULL;  // status indications 3
constexpr uint64_t kSpeRequestB = 0x8000000000000ULL;

SilmAgentSvcContext& securityAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the call's security.");
    return *m_gpSilmAgentSvcContext;
}
void setModelCounter(uceModelID_t model, int32_t value, const char* format)
{
    SilmAgentSvcContext& agent = securityAgent();
    if (model == CSILMA_model_id)
        agent.common().m_insecureSupervisorsCounterA = value;
    else if (model == CSILMB_model_id)
        agent.common().m_insecureSupervisorsCounterB = value;
    else
        return;
    SilmTraceInfo(format, SilmModelIdToString(model), value);
}
}  // namespace

int32_t SilmAgGetSupervisorSecurityStatus(bool refresh)
{
    SilmAgentSvcContext& agent = securityAgent();
    if (!refresh) {
        if (agent.getInsecureSupervisors() < 1) {
            SilmTraceInfo("There are no insecure supervisors.");
            return CSILM_STATUS_SECURE;
        }
        SilmTraceInfo("There are %d insecure supervisors.", agent.getInsecureSupervisors());
        return CSILM_STATUS_INSECURE;
    }
    SilmTraceInfo("totalInsecureSupervisors: %d", agent.getInsecureSupervisors());
    SilmTraceInfo("insecureSupervisorsCounter: %d", agent.getinsecureSupervisorsCounter());
    SilmSsalData entry(agent.getonDemandConfSsalId(), SilmAgContMapKey());
    if (entry.read() == SILM_SSAL_FOUND) {
        agent.setinsecureSupervisorsCounter(entry.getInsecureSupervisorsNum());
    } else {
        SilmTraceInfo("There are no supervisors.");
        agent.setinsecureSupervisorsCounter(0);
    }
    agent.set(SILM_AG_F1_SUPERVISOR_COUNTER_UPDATED);
    SilmTraceInfo("There are total %d insecure supervisors.", agent.getInsecureSupervisors());
    return agent.getInsecureSupervisors() < 1 ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
}

void SilmAgIncrementInsecureSupervisorsForModelCounter(uceModelID_t model)
{
    setModelCounter(model, 1, "Insecure Supervisors counter for model %s changed to %d");
}
void SilmAgDecrementInsecureSupervisorsForModelCounter(uceModelID_t model)
{
    setModelCounter(model, 0, "Insecure Supervisors counter for model %s changed to %d");
}
void SilmAgResetInsecureSupervisorsForModelCounter(uceModelID_t model)
{
    setModelCounter(model, 0, "Insecure Supervisors counter for model %s reset to %d ");
}

void silmAgCheckSecurityStatusAndNotify(UceDistributor* distributor, bool refresh, bool notifySides)
{
    SilmAgentSvcContext& agent = securityAgent();
    const int32_t previousSupervisors = agent.getinsecureSupervisorsCounter() > 0 ? CSILM_STATUS_INSECURE
                                                                                  : CSILM_STATUS_SECURE;
    const int32_t supervisors = SilmAgGetSupervisorSecurityStatus(refresh);
    const int32_t status = (supervisors == CSILM_STATUS_INSECURE ||
                            agent.common().m_origCallSecurityStatus == CSILM_STATUS_INSECURE)
                               ? CSILM_STATUS_INSECURE
                               : CSILM_STATUS_SECURE;
    SilmTraceInfo("Current security status %s, previous security status %s", SilmSecurityStatusToString(status),
                  SilmSecurityStatusToString(agent.common().m_callSecurityStatus));
    if (status == agent.common().m_callSecurityStatus) return;
    agent.common().m_callSecurityStatus = status;
    agent.area().m_supervisorsSecurity = status;
    SilmTraceInfo("Updating call displays to %s.", status == CSILM_STATUS_SECURE ? "secure" : "insecure");
    if (!notifySides) {
        SilmTraceInfo("Update supervisors only.");
    } else {
        if (SilmIsCurrentContextMerged()) {
            const int32_t updated = agent.getinsecureSupervisorsCounter() > 0 ? CSILM_STATUS_INSECURE
                                                                              : CSILM_STATUS_SECURE;
            SilmTraceInfo("Notify merged side if needed. Previous status %d , new status %d", previousSupervisors,
                          updated);
            if (updated != previousSupervisors) SilmAgSecStatusUpdateMergeContext(updated);
        }
        const uint64_t request[2] = {kSpeRequestA, kSpeRequestB};
        for (int side = 0; side < 2; ++side) {
            const bool expectsResponse = UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(request[side]);
            if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, expectsResponse ? 0 : 1, side, distributor) !=
                SILM_RC_SUCCESS)
                SilmTraceError(side == 0 ? "FAILED sending MWCI_SPE to A side" : "FAILED sending MWCI_SPE to B side");
        }
    }
    SilmAgSecStatusUpdateMonitors(supervisors);
}

void SilmAgCheckSecurityAndNotifyWhenResumingMonitors(UceDistributor* distributor)
{
    SilmAgentSvcContext& agent = securityAgent();
    if (!agent.ExtCircuitExists()) {
        silmAgCheckSecurityStatusAndNotify(distributor, true, true);
        return;
    }
    const uint32_t confId = agent.area().m_lcsSsalConfId;
    sSilmAgConfCircuit conference;
    if (confId == 0 || SilmAgReadConfCircuit(confId, conference) != 0) {
        SilmTraceError("Unable to retrieve the conf data of conf.Id %d ", static_cast<int>(confId));
        return;
    }
    SilmTraceInfo("Update origCallSecurityStatus with status for conference %d", conference.m_secure);
    agent.common().m_origCallSecurityStatus = conference.m_secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    silmAgCheckSecurityStatusAndNotify(distributor, true, false);
    const int32_t supervisors = SilmAgGetSupervisorSecurityStatus(false);
    if ((conference.m_secure && supervisors == CSILM_STATUS_INSECURE) ||
        (!conference.m_secure && supervisors == CSILM_STATUS_SECURE)) {
        cMwcInfoAdhocConfUpdateSecStatus update;
        update.populate(agent.common().m_callSecurityStatus != 0);
        update.setDestination(static_cast<uceModelID_t>(agent.side()));
        if (SilmMWCIInterface::raise(update, distributor, true) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED sending UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS");
    }
}

int SilmAgSecStatusUpdateMonitors(int32_t status)
{
    SilmAgentSvcContext& agent = securityAgent();
    cSilmNotificationEv notification;
    SilmAgMessageBuilder::SilmAgBuildSecStatusChangedNotif(notification, status);
    SilmSsalData entry(agent.getonDemandConfSsalId(), SilmAgContMapKey());
    SilmSupervisorHandler<cSilmNotificationEv> handler(&notification, &entry);
    return handler.Notify(SILM_NOTIFY_ALL);
}

int SilmAgSecStatusUpdateMergeContext(int32_t status)
{
    sCommonContextId context{};
    char alias[16] = {};
    if (!SilmGetAdjacentContext(context, alias)) {
        SilmTraceError("Unable to get adjacent context");
        return SILM_RC_FAILURE;
    }
    cSilmNotificationEv notification;
    SilmAgMessageBuilder::SilmAgBuildSecStatusChangedNotif(notification, status);
    notification.setDestination(CSILMAG_model_id, context, alias);
    return SilmMWCIInterface::send(notification);
}

void SilmAgUpdateCtxMonitoringStatus(bool monitored, UceDistributor* distributor)
{
    SilmAgentSvcContext& agent = securityAgent();
    const int side = agent.side();
    if (agent.updateSideMonitorStatus(side, monitored) && distributor != nullptr)
        SilmAgNotifyPartnerMonitorStatusChange(monitored, distributor);
    if (UceRWcontext == nullptr) return;
    if (monitored) {
        UceRWcontext->setStatusIndication2(SILM_AG_CALL_MONITORED_BIT);
    } else if (!agent.IsSideMonitored(1 - side)) {
        SilmTraceWarning("Reset SILM indication in rw context.");
        UceRWcontext->clearStatusIndication2(SILM_AG_CALL_MONITORED_BIT);
    }
}

int SilmAgNotifyPartnerMonitorStatusChange(bool monitored, UceDistributor* distributor)
{
    cSilmNotificationEv notification;
    SilmAgMessageBuilder::SilmAgBuildMonitorStatusNotification(notification, monitored);
    sCommonContextId context{};
    char alias[16] = {};
    if (SilmGetAdjacentContext(context, alias)) {
        notification.setDestination(CSILMAG_model_id, context, alias);
        return SilmMWCIInterface::send(notification);
    }
    if (distributor == nullptr) return SILM_RC_FAILURE;
    const int partner = 1 - securityAgent().side();
    if (!SilmIsAgentSvcRunningForSide(distributor, partner)) return SILM_RC_FAILURE;
    notification.setDestination(partner == 0 ? CSILMA_model_id : CSILMB_model_id);
    return SilmMWCIInterface::raise(notification, distributor, false);
}

int SilmAgCheckAndUpdateMergedPartnerMonitoringStatus(UceDistributor* distributor, bool keepSilentWhenUnmonitored)
{
    if (SilmAgHasSupervisors(false)) return SilmAgNotifyPartnerMonitorStatusChange(true, distributor);
    if (keepSilentWhenUnmonitored) return SILM_RC_SUCCESS;
    return SilmAgNotifyPartnerMonitorStatusChange(false, distributor);
}
}  // namespace silmService
