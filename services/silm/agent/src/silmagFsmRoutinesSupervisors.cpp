// The session's supervisor routines (silmagFsmRoutines.h): the supervisors
// are read afresh from the agent's store entry every time.
#include "silmagFsmRoutines.h"

#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagMessageBuilder.h"

namespace silmService
{
namespace
{
SilmAgentSvcContext& supervisorsAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the supervisor routines.");
    return *m_gpSilmAgentSvcContext;
}

// The agent's whole store entry.
SilmSsalData supervisorsEntry()
{
    SilmAgentSvcContext& agent = supervisorsAgent();
    return SilmSsalData(agent.getonDemandConfSsalId(), SilmAgContMapKey());
}

template <class Message>
int notifyEntry(Message& message, SilmSsalData& entry, eSilmSupervisorNotifyType type)
{
    SilmSupervisorHandler<Message> handler(&message, &entry);
    return handler.Notify(type);
}
}  // namespace

std::string SilmAgContMapKey()
{
    const SilmAgentSvcContext& agent = supervisorsAgent();
    return std::string(agent.area().m_contMapKey, ::strnlen(agent.area().m_contMapKey, sizeof agent.area().m_contMapKey));
}

bool SilmAgHasSupervisors(bool askStore)
{
    if (askStore) return SilmAgHasContinuousSupervisors() || SilmAgHasOnDemandSupervisors(true);
    SilmAgentSvcContext& agent = supervisorsAgent();
    return agent.IsSideMonitored(SilmGetCallSideByModelId(agent.getmodelId()));
}

bool SilmAgHasOnDemandSupervisors(bool checkStore)
{
    SilmAgentSvcContext& agent = supervisorsAgent();
    const uint32_t confId = agent.getonDemandConfSsalId();
    SilmTraceInfo("SilmAgHasOnDemandSupervisors(confId=%d)", static_cast<int>(confId));
    if (confId == 0) return false;
    if (!checkStore) return true;
    SilmSsalData onDemand(confId, std::string());
    if (onDemand.read() == SILM_SSAL_FOUND) return true;
    agent.clearOdSsalConfId();
    return false;
}

bool SilmAgHasContinuousSupervisors()
{
    SilmSsalData continuous(0, SilmAgContMapKey());
    return continuous.read() == SILM_SSAL_FOUND;
}

int SilmAgGetTotalSupervisorsCount()
{
    SilmSsalData entry = supervisorsEntry();
    return entry.read() == SILM_SSAL_FOUND ? entry.getTotalNumberOfSupervisors() : 0;
}

bool SilmAgHasWhisperSupervisors()
{
    if (!supervisorsAgent().hasBridgeConnection()) return false;
    return SilmSsalInterface::hasWhisperSupervisors(SilmAgContMapKey());
}

bool SilmAgSuspendOnComplete()
{
    return supervisorsAgent().isSet(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE) || SilmIsCallOnHold();
}

int SilmAgSuspendMonitors(eSilmSupendCause cause, eSilmSupervisorNotifyType type, const sCommonContextId& associated)
{
    SilmSsalData entry = supervisorsEntry();
    cSilmSuspendEv suspend;
    SilmAgMessageBuilder::SilmAgBuildSuspend(suspend, cause, associated);
    return notifyEntry(suspend, entry, type);
}

int SilmAgSuspendOdMonitors(eSilmSupendCause cause, uint32_t confId, const sCommonContextId& associated)
{
    SilmSsalData entry(confId, std::string());
    cSilmSuspendEv suspend;
    SilmAgMessageBuilder::SilmAgBuildSuspend(suspend, cause, associated);
    return notifyEntry(suspend, entry, SILM_NOTIFY_ON_DEMAND);
}

int SilmAgResumeMonitors(UceDistributor* distributor, bool newCall, eSilmSupervisorNotifyType type)
{
    SilmSsalData entry = supervisorsEntry();
    if (entry.read() != SILM_SSAL_FOUND || entry.getTotalNumberOfSupervisors() == 0) return SILM_RC_FAILURE;
    SilmAgCheckSecurityAndNotifyWhenResumingMonitors(distributor);
    cSilmResumeEv resume;
    if (SilmAgMessageBuilder::SilmAgBuildResume(resume, newCall) != SILM_RC_BUILT) return SILM_RC_FAILURE;
    return notifyEntry(resume, entry, type);
}

int SilmAgResumeOdMonitors(UceDistributor*, bool newCall)
{
    SilmSsalData entry(supervisorsAgent().getonDemandConfSsalId(), std::string());
    cSilmResumeEv resume;
    if (SilmAgMessageBuilder::SilmAgBuildResume(resume, newCall) != SILM_RC_BUILT) return SILM_RC_FAILURE;
    return notifyEntry(resume, entry, SILM_NOTIFY_ON_DEMAND);
}

int SilmAgErrorMonitors(eSilmErrorCode code, bool securityChanged, eSilmSupervisorNotifyType type)
{
    SilmSsalData entry = supervisorsEntry();
    cSilmErrorEv error;
    SilmAgMessageBuilder::SilmAgBuildError(error, code, securityChanged);
    const int rc = notifyEntry(error, entry, type);
    if (rc == SILM_RC_SUCCESS) SilmAgForgetSupervisors(nullptr);
    return rc;
}

int SilmAgErrorMonitorsInFailover(const std::string& contMapKey, uint32_t confId, eSilmErrorCode code)
{
    SilmSsalData entry(confId, contMapKey);
    cSilmErrorEv error;
    error.populate(code, sSilmContactInfo{0, 0}, false);
    return notifyEntry(error, entry, SILM_NOTIFY_ALL);
}

int SilmAgSendErrorToDest(eSilmErrorCode code, const sSilmSendRecvInfo& dest)
{
    cSilmErrorEv error;
    const eSilmRc built = SilmAgMessageBuilder::SilmAgBuildError(error, code, false);
    if (built != SILM_RC_BUILT) {
        SilmTraceInfo("FAILED building the BuildError message.");
        return built;
    }
    error.setDestination(dest);
    const eSilmRc rc = SilmMWCIInterface::send(error);
    if (rc != SILM_RC_SUCCESS) SilmTraceError("FAILED sending Error response to supervisor.");
    return rc;
}

int SilmAgSendStartMonitorResp(eCSilmResponseCode code, const sSilmSendRecvInfo& dest, int32_t monitorType,
                               bool withCircuit)
{
    cSilmStartMonitorRespEv resp;
    const eSilmRc built = SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, code, dest, monitorType, withCircuit);
    if (built != SILM_RC_BUILT) {
        SilmTraceInfo("FAILED building the StartMonitorResp message.");
        return built;
    }
    const eSilmRc rc = SilmMWCIInterface::send(resp);
    if (rc != SILM_RC_SUCCESS) SilmTraceInfo("FAILED sending StartMonitorResp message");
    return rc;
}

void SilmAgResumeFirstOnDemandMonitor(bool raiseCstaCompleted, UceDistributor* distributor)
{
    SilmAgentSvcContext& agent = supervisorsAgent();
    sSilmMediaServerInfo ms{};
    if (!SilmAgGetMediaServerInfo(ms)) throw SilmException("Unable to get the MediaServer info.");
    const sSilmContactInfo contact = agent.retrieveContactInfo();
    const sSilmSendRecvInfo dest = agent.getPendingResponseDest();
    const sCommonContextId cstaCallId = SilmAgCstaCallIdForMessages();
    const cMsgSubDn prime = SilmAgAgentPrimeDn();
    if (SilmMWCIInterface::buildAndSendResume(ms, contact, dest, cstaCallId, agent.common().m_callSecurityStatus, prime,
                                              false) != SILM_RC_SUCCESS)
        throw SilmException("FAILED sending Resume message");
    if (raiseCstaCompleted) {
        cSilmCstaInfoSilmCompleted completed;
        if (SilmCstaInterface::raise(completed, distributor, true) != SILM_RC_SUCCESS)
            SilmTraceError("FAILED raising cstaInfo Completed.");
    }
    cSilmFsmData done;
    done.populate(distributor, SILM_FSM_DONE, false);
    MonitorRequestComplete(done);
}

int SilmAgHandoverUpdatePartnerCtxMonitorsList(UceDistributor*, int side, uceModelID_t destModel)
{
    SilmTraceInfo("Sending Supervisor handover notification-API 1. OD-ssalId=%d",
                  static_cast<int>(supervisorsAgent().getonDemandConfSsalId()));
    cSilmNotificationEv notification;
    SilmAgMessageBuilder::SilmAgBuildMonitorHandoverNotification(notification);
    sCommonContextId context{};
    char alias[16] = {};
    if (!SilmGetAdjacentContext(context, alias, side)) return SILM_RC_FAILURE;
    notification.setDestination(destModel, context, alias);
    return SilmMWCIInterface::send(notification);
}

int SilmAgHandoverUpdatePartnerCtxMonitorsList(const sCommonContextId& context, const char* alias,
                                               uceModelID_t destModel)
{
    SilmTraceInfo("Sending Supervisor handover notification-API 2. OD-ssalId=%d",
                  static_cast<int>(supervisorsAgent().getonDemandConfSsalId()));
    cSilmNotificationEv notification;
    SilmAgMessageBuilder::SilmAgBuildMonitorHandoverNotification(notification);
    notification.setDestination(destModel, context, alias);
    return SilmMWCIInterface::send(notification);
}

void SilmAgCheckAndSendReleaseLeasNotification()
{
    const int partner = 1 - SilmGetCallSideByModelId(supervisorsAgent().getmodelId());
    if (!SilmIsSideMerged(partner)) return;
    SilmTraceInfo("Partner side is merged.Sending CALEA_WHISPER_RELEASE_LEAS msg to the merged context.");
    cMwcInfoCaleaReleaseLeas leas;
    if (SilmAgMessageBuilder::SilmAgBuildCaleaReleaseLeas(leas) != SILM_RC_BUILT) return;
    if (SilmMWCIInterface::send(leas) != SILM_RC_SUCCESS)
        SilmTraceError("FAILED sending CaleaReleaseLeas msg to the merged context.");
}

void SilmAgForgetSupervisors(UceDistributor* distributor)
{
    SilmAgentSvcContext& agent = supervisorsAgent();
    agent.clearOdSsalConfId();
    agent.clearContMapKey();
    SilmAgUpdateCtxMonitoringStatus(false, distributor);
    agent.reset(SILM_AG_F1_AGENT_DEVICE_INFO_SET);
}
}  // namespace silmService
