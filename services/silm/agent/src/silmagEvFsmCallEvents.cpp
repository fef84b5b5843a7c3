// The call's events the leg handlers hand to the monitoring session: a
// hand-over request of a merged context, the notifications of supervisors
// and of the partner leg (silmagEvFsmHandlers.h).
#include <cstring>
#include <string>

#include "SilmAgentFsmState.h"
#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "silmagEvFsm.h"
#include "silmagEvFsmHandlers.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesCompletion.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
constexpr int kCallEvLegConnected = 4;   // SilmAConnected, SilmBConnected
constexpr int kCallEvLegInProgress = 5;  // SilmAInProgress, SilmBInProgress
constexpr int32_t kCallEvCshExternal = 5;
}  // namespace

int32_t SilmAgHandoverAnswer(const sCommonContextId& originator)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    if (agent.fsmState == nullptr) return CSILM_UNSTABLE_CALL;
    const int global = agent.fsmState->getGlobalState();
    if (global == kCallEvLegConnected) return CSILM_SUCCESS;
    if (global != kCallEvLegInProgress) return CSILM_UNSTABLE_CALL;
    if (agent.fsmState->getLocalState() != SilmWaitHandoverResponse) return CSILM_ERROR_SILM_IN_PROGRESS;
    // Both contexts asked each other: the one whose name sorts lower gives way.
    const std::string own = ctxToStr(UceCurrCtxname);
    const std::string other = ctxToStr(originator);
    if (own.compare(other) < 0) {
        SilmTraceInfo("give priority to handover request from ctx:%s", other.c_str());
        return CSILM_SUCCESS;
    }
    return CSILM_UNSTABLE_CALL;
}

void SilmAgProcessHandoverReq(const cSilmHandoverReqEv& request)
{
    SilmTraceInfo("SilmAgProcessHandoverReq");
    cSilmHandoverRespEv response;
    response.setRespCode(SilmAgHandoverAnswer(request.getOriginatorCtxId()));
    response.setDestination(request.getOriginatorInfo());
    if (SilmMWCIInterface::send(response) != SILM_RC_SUCCESS) SilmTraceInfo("FAILED sending MWCI handover response.");
}

void SilmAgProcessSpeEvent(UceDistributor* d, UceEvent* event)
{
    SilmTraceInfo("SilmAgProcessSpeEvent");
    sUceMWCInfo info{};
    if (!SilmGetMWCInfoData(info, d)) {
        SilmTraceInfo("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        return;
    }
    cMwcinfoSpe spe;
    if (spe.mapFrom(&info) != 4) {
        SilmTraceError("SilmAgProcessSpeEvent: not an SPE exchange.");
        return;
    }
    const int32_t type = spe.getspeType();
    const bool secure = spe.getsecureCall();
    SilmTraceInfo("spe type(%s) indicates (%s) call", SilmSpeTypeToString(type), secure ? "secure" : "insecure");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int id = event != nullptr ? event->get_event_id() : 0;
    const uceModelID_t pic = SilmGetPic(d);
    if (!((id == EvUCEMWCInfoA && pic == 1) || (id == EvUCEMWCInfoB && pic == 2))) {
        SilmTraceInfo("Not an incomming spe. Ignore mwci ");
        agent.consumeMessage = false;
        return;
    }
    SilmTraceInfo("Incomming spe. Handle");
    agent.consumeMessage = true;
    const int32_t previous = agent.common().m_callSecurityStatus;
    const int32_t supervisors = SilmAgGetSupervisorSecurityStatus(false);
    agent.common().m_origCallSecurityStatus = secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    const uceModelID_t same = pic == 1 ? 0 : 1;
    const uceModelID_t other = 1 - same;
    const bool unchanged = (previous == CSILM_STATUS_SECURE && secure) || (previous == CSILM_STATUS_INSECURE && !secure);
    if (unchanged) {
        SilmTraceInfo("Spe security status is not different than our security status. Security status does not change.");
        if (agent.area().m_supervisorsSecurity != previous) {
            SilmTraceInfo("Notify supervisors that security changed to %s", SilmSecurityStatusToString(previous));
            SilmAgSecStatusUpdateMonitors(previous);
            agent.area().m_supervisorsSecurity = previous;
        }
        if (type == UCE_MWCI_SPE_REQUEST) {
            SilmTraceInfo("Received spe.inv SPE_REQUEST. Send spe (UCE_MWCI_SPE_RESPONSE) for status %s",
                          SilmSecurityStatusToString(previous));
            if (SilmMWCIInterface::buildAndSendMWCInfoSpe(previous, UCE_MWCI_SPE_RESPONSE, same, d) != SILM_RC_SUCCESS)
                SilmTraceInfo("FAILED sending MWCI_SPE to %s side", same == 0 ? "UCE_ASIDE" : "UCE_BSIDE");
        } else if (type == UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED) {
            SilmTraceInfo("Received spe (UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED). Reraise the spe for status %s",
                          SilmSecurityStatusToString(previous));
            agent.consumeMessage = false;  // passes on as it came
        }
        return;
    }
    SilmTraceInfo("Spe security status is different than our security status. Security status changes.");
    int32_t status = secure ? CSILM_STATUS_SECURE : CSILM_STATUS_INSECURE;
    SilmTraceInfo("Copy incomming spe status to Original Call status : %s ", SilmSecurityStatusToString(status));
    if (supervisors == CSILM_STATUS_INSECURE && status == CSILM_STATUS_SECURE) {
        SilmTraceInfo("Supervisor status overrides status to INSECURE");
        status = CSILM_STATUS_INSECURE;
    }
    SilmTraceInfo("Updating call displays to newStatus %s", SilmSecurityStatusToString(status));
    switch (type) {
    case UCE_MWCI_SPE_REQUEST:
        SilmTraceInfo("Forward the spe.inv as a UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED with new status %s",
                      SilmSecurityStatusToString(status));
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED, other, d) !=
            SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED");
        SilmTraceInfo("Send back a spe.rr UCE_MWCI_SPE_RESPONSE with new status %s", SilmSecurityStatusToString(status));
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, UCE_MWCI_SPE_RESPONSE, same, d) != SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending MWCI_SPE_RESPONSE");
        break;
    case UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED:
        SilmTraceInfo("Forward the spe.rr(UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED) with new status %s",
                      SilmSecurityStatusToString(status));
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, type, other, d) != SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED");
        break;
    case UCE_MWCI_SPE_RESPONSE:
        SilmTraceInfo("Forward the spe.rr(UCE_MWCI_SPE_RESPONSE) with new status %s", SilmSecurityStatusToString(status));
        if (SilmMWCIInterface::buildAndSendMWCInfoSpe(status, type, other, d) != SILM_RC_SUCCESS)
            SilmTraceInfo("FAILED sending UCE_MWCI_SPE_RESPONSE");
        break;
    default:
        break;
    }
    agent.common().m_callSecurityStatus = status;
    if (status != previous) {
        SilmTraceInfo("Notifying supervisors about the security status change.");
        if (SilmAgSecStatusUpdateMonitors(status) != SILM_RC_SUCCESS)
            SilmTraceWarning("Unable to notify the supervisors about the security status change.");
    }
}

void SilmAgProcessSupervisorSecStatusChangeNotification(const cSilmNotificationEv& notification, UceDistributor* d)
{
    SilmTraceInfo("SilmAgProcessSupervisorSecStatusChangeNotification");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    bool notifySupervisors = true;
    const uceModelID_t source = notification.getSource().m_model;
    if (source == CSILMA_model_id || source == CSILMB_model_id) {
        notifySupervisors = false;
        SilmTraceInfo("Notification Source is another agent. Update supervisors only if needed");
        const uceModelID_t other = agent.getmodelId() == CSILMA_model_id ? CSILMB_model_id : CSILMA_model_id;
        if (notification.getCallSecStatus() == CSILM_STATUS_INSECURE && notification.getType() != SILM_NOTIF_MONITORING_END)
            SilmAgIncrementInsecureSupervisorsForModelCounter(other);
        else
            SilmAgDecrementInsecureSupervisorsForModelCounter(other);
    }
    if (!agent.isSet(SILM_AG_F1_SUPERVISOR_COUNTER_UPDATED)) {
        SilmTraceInfo("Counter has not yet been updated.. Do not update supervisors or send SPE.");
        return;
    }
    if (!agent.ExtCircuitExists()) silmAgCheckSecurityStatusAndNotify(d, notifySupervisors, true);
}

void SilmAgProcessMonitoringStatusChangeNotification(const cSilmNotificationEv& notification, UceDistributor* d)
{
    SilmTraceInfo("MonitorStatus - Update");
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int side = SilmGetCallSideByModelId(agent.getmodelId());
    const int other = 1 - side;
    if (SilmIsSideMerged(other)) {
        agent.updateSideMonitorStatus(other, notification.getAgentMonitoringStatus() == SILM_AGENT_MONITORED);
        SilmAgResetInsecureSupervisorsForModelCounter(other == 1 ? CSILMB_model_id : CSILMA_model_id);
    }
    if (notification.getAgentMonitoringStatus() == SILM_AGENT_NOT_MONITORED &&
        !toneMonitoring::SilmAgIsPeriodicToneTimerRunning() && (SilmIsSideTagged(side) || agent.IsSideMonitored(side)))
        toneMonitoring::SilmAgStartTonesIfApplicable(d, SILM_TONE_CAUSE_CIRCUIT);
}

bool SilmAgBProcessMonitoringHandoverNotification(const cSilmNotificationEv& notification, UceDistributor* d,
                                                  bool restart)
{
    SilmAgentSvcContext& agent = SilmAgSessionAgent();
    const int32_t csh = notification.getLastCshRespCode();
    if (csh != 0 && csh != kCallEvCshExternal) {
        SilmTraceInfo("Skipped Notification due to unsuccessful response(%d) from Csh in partner context.", csh);
        agent.area().m_lastCshRespCode = csh;
        return false;
    }
    const sCommonContextId source = notification.getSrcCtxId();
    if (!SilmAgHasOnDemandSupervisors(false)) {
        agent.setonDemandConfSsalId(notification.getConfSsalId());
        SilmTraceInfo("Updated OD Conf. ssal id in the agent context.");
    } else {
        SilmAgSuspendOdMonitors(SILM_SUSPEND_HANDOVER, notification.getConfSsalId(), source);
        SilmAgSuspendOdMonitors(SILM_SUSPEND_CALL, notification.getConfSsalId(), SilmNullContextId);
    }
    sSilmDnInfo dn;
    if (!SilmGetSubscriberDnByCallSide(dn, SilmGetCallSideByModelId(agent.getmodelId())))
        throw SilmException("Unable to determine the agent's DN");
    const cMsgSubDn& number = dn.m_numbers.m_subDn[0];
    std::memset(agent.area().m_contMapKey, 0, sizeof agent.area().m_contMapKey);
    std::memcpy(agent.area().m_contMapKey, number.m_dn, ::strnlen(number.m_dn, sizeof number.m_dn - 1));
    if (SilmAgSuspendMonitors(SILM_SUSPEND_HANDOVER, SILM_NOTIFY_ALL, source) != SILM_RC_SUCCESS) {
        SilmTraceError("Failed sending Suspend(Handover,assocCtxId");
    } else {
        agent.set2(SILM_AG_F2_AGENT_HANDOVER_ON_RESUME);
        agent.area().m_agentHandoverSourceCtx = source;
        SilmTraceInfo("Set handover indication in the agent context.");
    }
    if (restart) {
        const bool expectMedia = agent.isSet(SILM_AG_F1_EXPECT_MEDIA_INFO);
        if (agent.getfsmType() == 0) {
            sStartTagData tag;
            tag.init();
            tag.m_noMedia = expectMedia;
            tag.bypassCircuitCreation = SilmAgIsExtCircuitActiveOnCall();
            if (RaiseSilmAgEvent(d, tag) != 0) throw SilmException("FAILED raising local silm event StartTag");
        } else {
            sCheckMonitors check;
            check.init();
            check.iswaitforMedia = expectMedia;
            if (RaiseSilmAgEvent(d, check) != 0) throw SilmException("FAILED raising local silm event CheckMonitors");
        }
    }
    return true;
}
}  // namespace silmService
