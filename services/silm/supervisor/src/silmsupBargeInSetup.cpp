// The barge-in supervisor's set-up: the routing response's checks, the
// probing set-up that learns the agent's calls, the CTI server's list for a
// one-number agent, the failure state and exit (silmsupBargeInStates.h).
#include "silmsupBargeInStates.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupBargeInModel.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousSetup.h"

namespace silmService
{
namespace
{
constexpr int32_t kOtsReleasingProbe = 7;
constexpr int32_t kSetupAckTimer = 57;
constexpr uceModelID_t kSetupCstaBSide = 120;
constexpr size_t kMaxAgentDn = 30;  // the translated number taken
constexpr int32_t kSetupCstaJoinCall = 2;  // SILMON_TYPE_START_JOINCALL
constexpr int32_t kCstaBarge = 5;     // SILMON_TYPE_BARGE

// The check results that mean the request is not permitted.
bool notPermitted(int32_t result, bool withAgent)
{
    switch (result) {
    case SILM_SUPERVISOR_NOT_ASSIGNED:
    case SILM_BARGEIN_NOT_ALLOWED_FROM: return true;
    case SILM_AGENT_NOT_ASSIGNED:
    case SILM_AGENT_NOT_BARGEABLE:
    case SILM_AGENT_IS_PILOT: return withAgent;
    default: return false;
    }
}

int32_t interceptFor(int32_t result, bool withAgent)
{
    return notPermitted(result, withAgent) ? SILM_BI_INTERCEPT_NOT_PERMITTED : SILM_BI_INTERCEPT_GENERAL;
}

void markSilentMonitoringCall(cUceSetup* setup)
{
    setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
    setup->m_setupCallType = UCE_SETUP_CALL_TYPE_SILENT_MONITORING;
    SilmTraceInfo("Call type SILM is set on UceSetup");
}

// A CTI-requested barge-in names the agent's call in the SETUP: the
// begin-conference request goes straight to it.
int beginConfToJoinedCall(void* event, void* distributor, const cUceSetup& setup)
{
    SilmTraceError("Barge In from CSTA. Send the begin conf req");
    char alias[sizeof setup.m_joinAlias.aliasName + 1] = {};
    std::memcpy(alias, setup.m_joinAlias.aliasName, sizeof setup.m_joinAlias.aliasName);
    if (SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_BARGE_IN, CSILMAG_model_id, setup.m_joinContext,
                                                    alias, SilmBiCurrentContext().sup().m_agentTargetDn) != SILM_RC_SUCCESS) {
        SilmTraceInfo("Could not send begin conf request to agent");
        return SilmSupCmnFailure_Failure(event, distributor, SILM_BI_ANN_GENERAL_FAILURE, false);
    }
    if (!SilmBiStartSupervisorTimer(SILM_BI_BEGIN_CONF_TIMER_MS)) SilmTraceInfo("Begin conf timer could not be started");
    return SILM_BI_WAIT_BEGIN_CONF_RESP;
}

// A one-number agent's calls are asked of the CTI server: true when the
// request went out.
bool askOneNumberCalls()
{
    const std::string agent = SilmSupervisorCtxGetBargeInTargetDn(nullptr);
    if (agent.empty() || !SilmServiceDataReader().isServiceAssigned(agent.c_str(), SILM_BI_ONE_NUMBER_SERVICE))
        return false;
    SilmTraceInfo("Agent has ONS assigned. Check ssal for ons/ond calls");
    std::string ond;
    if (SilmSsalInterface::getOnd(agent, ond) != 0) return false;
    SilmTraceInfo("Ssal return ond %s. Send request to CTIGATE.", ond.c_str());
    if (SilmSendGetONScallsToCTIGATE(agent) != 1) return false;
    if (!SilmBiStartSupervisorTimer(SILM_BI_BEGIN_CONF_TIMER_MS))
        SilmTraceInfo("CSTA GET_ONS request timer could not be started");
    return true;
}

// The sessions become the context's list, connected calls first, and the
// first is asked to begin the conference.
int trySessions(void* event, void* distributor, sSilmSessionInfo sessions, const char* timerRefused)
{
    SilmSortActiveSessions(sessions);
    sSilmSupervisorCommon& sup = SilmBiCurrentContext().sup();
    sup.m_sessionInfo = sessions;
    sup.m_sessionInfoIndex = 0;
    SilmTraceInfo("Check the first session, callConnected(%d)", sessions.m_active[0] ? 1 : 0);
    if (!SilmBiStartSupervisorTimer(SILM_BI_BEGIN_CONF_TIMER_MS)) SilmTraceInfo("%s", timerRefused);
    if (!SilmBiSendBeginConfToSession(0)) {
        SilmTraceInfo("Could not send the BeginConfReq mwci. Terminate SilmBi model ");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    return SILM_BI_WAIT_BEGIN_CONF_RESP;
}
}  // namespace

bool SilmBiStartSupervisorTimer(int32_t ms)
{
    const VytTmTimerId& timer = SilmBiCurrentContext().sup().m_supervisorTimerId;
    if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
    return SilmStartSupervisorTimer(ms);
}

void SilmBiStopSupervisorTimer()
{
    const VytTmTimerId& timer = SilmBiCurrentContext().sup().m_supervisorTimerId;
    if (!SilmIsTimerRunning(timer) || !SilmStopTimer(timer)) SilmTraceWarning("Supervisor timer could not be stopped!");
}

bool SilmBiSendBeginConfToSession(int index)
{
    const sSilmSupervisorCommon& sup = SilmBiCurrentContext().sup();
    if (index < 0 || index >= sup.m_sessionInfo.m_numberOfSessions || index >= SILM_MAX_SESSIONS) return false;
    const sCommonContextId& session = sup.m_sessionInfo.m_sessionContext[index];
    // The request goes to the engine that holds the agent's call (its stored
    // record names it); a call without a readable record through this one.
    char engine[16] = {};
    if (!SilmGetTargetContextUceAlias(session, engine) || engine[0] == '\0')
        std::snprintf(engine, sizeof engine, "%s", My_alias_with_backup);
    return SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_BARGE_IN, CSILMAG_model_id, session, engine,
                                                       sup.m_agentTargetDn) == SILM_RC_SUCCESS;
}

int SilmBiBargeInError(void* event, void* distributor, int32_t intercept)
{
    SilmTraceInfo("SilmBiBargeInError");
    return SilmSupCmnFailure_Failure(event, distributor,
                                     intercept == SILM_BI_INTERCEPT_NOT_PERMITTED ? SILM_BI_ANN_NOT_PERMITTED
                                                                                  : SILM_BI_ANN_GENERAL_FAILURE,
                                     false);
}

// ---- state 1 ----
int SilmBiWaitRoutingResp_EvRoutingResp(void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    SilmBISupervisorContext& context = SilmBiCurrentContext();
    const std::string supervisor = SilmSupervisorCtxGetSupervisorDn();
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    std::string agent;
    if (e != nullptr && e->get_event_id() == EvUCERoutingResponse) agent = SilmSupervisorCtxGetBargeInTargetDn(e);
    if (agent.size() > kMaxAgentDn) agent.resize(kMaxAgentDn);
    context.sup().m_agentTargetDn.m_subDn[0].setDn(agent.c_str());
    SilmTraceInfo(" AgentTargetDn %s", agent.c_str());
    if (agent.empty()) {
        context.consumeMessage = true;
        const int32_t result = SilmSvcValidator::CreateBargeInSupervisorValidator(supervisor)->Validate();
        if (result == SILM_VALID) return SilmSupCmnCollectAgentDN_DnEmptyOrError(event, distributor);
        return SilmBiBargeInError(event, distributor, interceptFor(result, false));
    }
    const int32_t result = SilmSvcValidator::CreateBargeInSupervisorValidator(supervisor, agent)->Validate();
    if (result != SILM_VALID) {
        context.consumeMessage = true;
        return SilmBiBargeInError(event, distributor, interceptFor(result, true));
    }
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr)
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    markSilentMonitoringCall(setup);
    if (context.bi().m_bargeInType == BARGEIN_FROM_CSTA) return beginConfToJoinedCall(event, distributor, *setup);
    cSilmCstaInfoSilmJoinCall join;
    join.setmonitorType(SILM_BI_CSTA_MONITORING_BARGE_IN);
    join.setDestination(0);
    if (SilmCstaInterface::raise(join, d) != 1) SilmTraceInfo("Cannot raise CSTAInfo SilmJoinCall.");
    // The code's routing response names this service's own route, which
    // reaches no signalling manager: it is consumed and the call translated
    // again, towards the agent's number (the SETUP's called party), whose
    // signalling manager lists the agent's calls in its answer.
    context.consumeMessage = true;
    if (!SilmSupRaiseTranslateDigits(distributor))
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    return SILM_BI_WAIT_SETUP_ACK;
}

int SilmBiWaitRoutingResp_EvCstaInfo(void* event, void*)
{
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    int32_t type = 0, silmType = 0;
    if (e != nullptr) {
        std::memcpy(&type, e->get_data(), sizeof type);
        std::memcpy(&silmType, e->get_data() + 8, sizeof silmType);
    }
    if (type == CSTAINFO_TYPE_SILENT_MONITOR && (silmType == kSetupCstaJoinCall || silmType == kCstaBarge)) {
        SilmBiCurrentContext().bi().m_bargeInType = BARGEIN_FROM_CSTA;
        SilmTraceInfo("Set BargeInType to BARGE_IN_FROM_CSTA in SILM BI service data.");
    }
    return -1;
}

int SilmBiWaitRoutingResp_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiWaitRoutingResp_EvReleaseA");
    return 0;
}

// ---- state 5 ----
int SilmBiWaitSetupAck_EvSetupAck(void* event, void* distributor)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUPACK ||
        UceCurrentMsglen < cUceSetupAck::kFixedLength) {
        SilmTraceInfo("Current message is not UceSetupAck. Ignore.");
        return -1;
    }
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (askOneNumberCalls()) {
        SilmRaiseReleaseEvent(d, 2, EvUCEReleaseA);
        return SILM_BI_WAIT_CTIGATE_RESP;
    }
    const sUceSilmSessionInfo& listed = reinterpret_cast<const cUceSetupAck*>(UceCurrentMsg)->m_silmSessionInfo;
    sSilmSessionInfo sessions{};
    SilmInitSessionInfo(sessions);
    const int count = listed.m_numberOfSessions < SILM_MAX_SESSIONS ? listed.m_numberOfSessions : SILM_MAX_SESSIONS;
    for (int i = 0; i < count; ++i) {
        sessions.m_sessionContext[i] = listed.m_sessionContext[i];
        sessions.m_active[i] = listed.m_connected[i] != 0;
    }
    sessions.m_numberOfSessions = count > 0 ? count : 0;
    SilmBiCurrentContext().sup().m_sessionInfo = sessions;
    if (sessions.m_numberOfSessions == 0) {
        SilmTraceInfo("No active sessions to barge in. Terminate SilmBi model ");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    SilmRaiseReleaseEvent(d, 2, EvUCEReleaseA);
    return trySessions(event, distributor, sessions, "Circuit info request timer could not be started");
}

int SilmBiWaitSetupAck_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiWaitSetupAck_EvReleaseA");
    return 0;
}

// The agent's side released the probe before acknowledging it: a one-number
// agent's calls are still asked of the CTI server; the release is then
// carried on as this service's own, so that it stays on the probing leg.
int SilmBiWaitSetupAck_EvReleaseB(void*, void* distributor)
{
    if (!askOneNumberCalls()) return -1;
    SilmBiCurrentContext().consumeMessage = true;
    if (UceRWcontext != nullptr) {
        UceRWcontext->setOTSstate(kOtsReleasingProbe);
        UceRWcontext->otsTimers().stopVytTimer(static_cast<eUceEventID>(kSetupAckTimer));
    }
    SilmRaiseReleaseEvent(SilmSupDistributorOf(distributor), 2, EvUCEReleaseB);
    return SILM_BI_WAIT_CTIGATE_RESP;
}

int SilmBiWaitSetupAck_EvRoutingResp(void*, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    const bool stopped = d->stop_initiated_services(1, 0) == 0;
    const bool cstaStopped = d->stop_service(kSetupCstaBSide) == 0;
    SilmTraceInfo(stopped && cstaStopped ? "B side services stopped." : "Cannot stop the B side services!");
    return -1;
}

// ---- state 7 ----
int SilmBiWaitCtigateResp_EvCstaResp(void* event, void* distributor)
{
    sSilmSessionInfo sessions{};
    if (!SilmCoSessionsOfCstaResponse(sessions)) {
        SilmTraceInfo("Current Msg is not CSTA_RESPONSE");
        return -1;
    }
    SilmBiStopSupervisorTimer();
    SilmBiCurrentContext().sup().m_sessionInfo = sessions;
    SilmTraceInfo("CTIGATE returned %d sessions for ONS", static_cast<int>(sessions.m_numberOfSessions));
    if (sessions.m_numberOfSessions == 0) {
        SilmTraceInfo("No active sessions to barge in. Terminate SilmBi model ");
        return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
    }
    return trySessions(event, distributor, sessions, "Begin conf request timer could not be started");
}

int SilmBiWaitCtigateResp_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiWaitCtigateResp_EvReleaseA");
    return 0;
}

int SilmBiWaitCtigateResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmBiWaitCtigateResp_EvTimeout");
    return SilmBiBargeInError(event, distributor, SILM_BI_INTERCEPT_GENERAL);
}

// ---- state 4 ----
int SilmBiTerminate_EvMediaSrvrResp(void*, void* distributor)
{
    SilmTraceInfo("SilmBiTerminate_EvReleaseA");
    SilmSupReleaseCall(distributor);
    return 0;
}

int SilmBiTerminate_EvReleaseA(void*, void*)
{
    SilmTraceInfo("SilmBiTerminate_EvReleaseA");
    return 0;
}
}  // namespace silmService
