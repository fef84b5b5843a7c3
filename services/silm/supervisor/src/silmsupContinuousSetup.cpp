// The continuous supervisor's set-up towards the agent (silmsupContinuousSetup.h).
#include "silmsupContinuousSetup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "SilmSettings.h"
#include "UceBaseMsg.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousSession.h"
#include "silmsupPending.h"

namespace silmService
{
bool SilmCoRequestCircuitInfo(void*, void* distributor)
{
    const std::string key = SilmSupervisorCtxGetBargeInTargetDn(nullptr);
    bool alone = true;
    if (SilmSsalInterface::isSupervisorAloneInList(SilmSupervisorCtxGetSupervisorDn(), key, alone) != SILM_SSAL_FOUND) {
        SilmTraceError("Could not retrieve continous supervisor data with agentDn Key: %s", key.c_str());
        return false;
    }
    if (alone) {
        SilmTraceInfo("Only this supervisor exists.");
        return false;
    }
    SilmTraceInfo("Another supervisor exists. send Circuit info request");
    const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest(key);
    if (SilmIsDestinationValid(first)) {
        if (SilmMWCIInterface::buildAndSendCirquitInfoReq(CSILM_CONT_model_id, first) != SILM_RC_SUCCESS)
            SilmTraceInfo("Could not send Cirquit info Request to supervisor");
        if (!SilmCoStartSupervisorTimer(SILM_CO_CIRCUIT_INFO_TIMER_MS))
            SilmTraceWarning("Circuit info request timer could not be started");
        return true;
    }
    char alias[17] = {};
    std::memcpy(alias, first.m_alias, sizeof first.m_alias);
    SilmTraceWarning("Destination (%s,%s,%d) is invalid.Will remove entry.", ctxToStr(first.m_context), alias,
                     static_cast<int>(first.m_model));
    UceEventHandle<SilmCoSvcEvent> timeout;
    timeout->set_event_id(static_cast<eUceEventID>(SILM_CO_SUPERVISOR_TIMER_EVENT));
    timeout->set_owner_model_id(CSILM_CONT_model_id);
    if (timeout.raise_event_on_distr(SilmSupDistributorOf(distributor)) != 0)
        SilmTraceError("The stale entry's event could not be raised");
    return true;
}

bool SilmCoRequestBeginConf(void*, void*, bool first)
{
    sSilmSupervisorCommon& sup = SilmCoCurrentContext().sup();
    const sSilmSessionInfo sessions = sup.m_sessionInfo;
    const int count = sessions.m_numberOfSessions < SILM_MAX_SESSIONS ? sessions.m_numberOfSessions : SILM_MAX_SESSIONS;
    int from = 0;
    if (first) {
        if (count < 1) return false;
        SilmTraceInfo("Agent sessions exist. Send Begin conf request");
    } else {
        from = sup.m_sessionInfoIndex + 1;
        if (from >= count) return false;
    }
    // Each session goes to the engine that holds the call (its stored
    // record names it): another engine of the node would take the call as
    // one of a failed engine and refuse. A call without a readable record
    // is asked through this engine.
    for (int i = from; i < count; ++i) {
        char engine[16] = {};
        if (!SilmGetTargetContextUceAlias(sessions.m_sessionContext[i], engine) || engine[0] == '\0')
            std::snprintf(engine, sizeof engine, "%s", My_alias_with_backup);
        if (SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_CONTINUOUS, CSILMAG_model_id,
                                                        sessions.m_sessionContext[i], engine,
                                                        sup.m_agentTargetDn) != SILM_RC_SUCCESS)
            continue;
        sup.m_sessionInfoIndex = i;
        if (!SilmCoStartSupervisorTimer(SILM_CO_BEGIN_CONF_TIMER_MS))
            SilmTraceWarning("Begin conf timer could not be started");
        return true;
    }
    return false;
}
}  // namespace silmService

// ---- the agent's answer, the supervisor's answer and its port ----
namespace silmService
{
namespace
{
// Status indications of the supervisor's call once it listens.
constexpr uint64_t kInd1SilentMonitoring = 0x40000000000000ull;
constexpr uint64_t kInd3SupervisorOnCircuit = 0x20000000ull;
// The associator's state of an answered call.
constexpr int32_t kAssociatorActive = 5;
// The CTI server's answer: the message header, its 4,144-byte response
// record, then the list of calls (count, 6 contexts of 20 bytes, 6
// connected flags).
constexpr size_t kCstaOnsListAt = sizeof(cUceBaseMsg) + 4144;
constexpr size_t kCstaOnsListSize = 4 + 6 * 20 + 6;
}  // namespace

bool SilmCoSessionsOfCstaResponse(sSilmSessionInfo& sessions)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CSTA_RESPONSE ||
        UceCurrentMsglen < kCstaOnsListAt + kCstaOnsListSize)
        return false;
    const uint8_t* list = reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kCstaOnsListAt;
    int32_t count = 0;
    std::memcpy(&count, list, sizeof count);
    SilmInitSessionInfo(sessions);
    if (count < 0) count = 0;
    if (count > SILM_MAX_SESSIONS) count = SILM_MAX_SESSIONS;
    sessions.m_numberOfSessions = count;
    for (int i = 0; i < count; ++i) {
        std::memcpy(&sessions.m_sessionContext[i], list + 4 + 20 * i, sizeof(sCommonContextId));
        sessions.m_active[i] = list[4 + 6 * 20 + i] != 0;
    }
    return true;
}

int SilmCoWaitCtigateResp_EvCstaResponse(void* event, void* distributor)
{
    sSilmSessionInfo sessions{};
    if (!SilmCoSessionsOfCstaResponse(sessions)) {
        SilmTraceInfo("Current Msg is not CSTA_RESPONSE");
        return -1;
    }
    SilmCoStopSupervisorTimer();
    SilmCoCurrentContext().sup().m_sessionInfo = sessions;
    SilmTraceInfo("CTIGATE returned %d sessions for ONS", static_cast<int>(sessions.m_numberOfSessions));
    if (SilmCoRequestBeginConf(event, distributor, true)) return SILM_CO_WAIT_BEGIN_CONF_RESP;
    SilmTraceInfo("No agent sessions exist. Create Circuit");
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}

int SilmCoWaitCtigateResp_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("Create Circuit");
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}

int SilmCoProcessBeginConfRespSuccess(void* event, void* distributor, const cSilmStartMonitorRespEv& response)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    sCSilmAgentInfo agent{};
    SilmInitAgentInfo(agent, response.getEpId(), response.getContactId(), response.getSrcCtxId(),
                      response.getSrcUceName(), response.getRequestorModel(), response.getCstaCallId(),
                      response.getcallSecStatus() == 1);
    context.sup().m_agentInfo = agent;
    SilmTraceInfo("Agent info stored");
    sSilmCoView& co = context.co();
    co.m_flags1 |= SILM_CO_F1_AGENT_STABLE_AT_ESTABLISHMENT;
    if (response.getHasCircuit()) {
        SilmTraceInfo("Agent has cirquit.");
        co.m_flags1 |= SILM_CO_F1_AGENT_HAS_CIRCUIT;
    }
    const cMsgSubDn prime = response.getAgentPrimeDn();
    if (prime.getDn()[0] != '\0' && UceRWcontext != nullptr) UceRWcontext->setPrimeDn(prime, 1);
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}

int SilmCoRaiseAnswerOrCreateCircuit(void* event, void* distributor)
{
    cSilmCstaInfoSilmValidationCheck passed;
    passed.setresult(1);
    passed.setDestination(0);
    if (SilmCstaInterface::raise(passed, SilmSupDistributorOf(distributor)) != 1) SilmTraceWarning("Failed sending CSTAInfo(Validation).");
    SilmCoStartInactivityTimer();
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    sSilmCoView& co = context.co();
    if ((co.m_flags1 & SILM_CO_F1_BACK_TO_CONT_MODE) != 0) {
        context.sup().m_collectDigitsApplied = false;
        SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
        co.m_flags1 |= SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ;
        return SILM_CO_WAIT_MEDIA_INFO;
    }
    if (context.sup().m_collectDigitsApplied) return SilmCoCollectDigitsAppliedRaiseAnswer(event, distributor);
    return SilmCoCreateCircuitOrAddPort(event, distributor);
}

// The supervisor's phone heard the prompt from the media server and has no
// port yet: it is answered with a dummy SDP that asks for a new exchange, so
// that its side offers its media again once the call stands; that offer
// (state 18) creates the port and is answered with the port's SDP.
int SilmCoCollectDigitsAppliedRaiseAnswer(void*, void* distributor)
{
    SilmRaiseAnswer(SilmSupDistributorOf(distributor), true, true);
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication(kInd1SilentMonitoring);
    SilmSetSilentMonitorFeatureIndicationInCDR();
    SilmSendDisplayUpdate(0, SilmSupDistributorOf(distributor));
    SilmCoCurrentContext().co().m_flags1 |= SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ;
    return SILM_CO_WAIT_MEDIA_INFO;
}

int SilmCoSupervisorCircuitOrPortCreated(void* event, void* distributor)
{
    SilmTraceInfo("SupervisorCircuitOrPortCreated");
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    sSilmCoView& co = context.co();
    SilmCoTakeMediaServerSdp();
    const bool stable = (co.m_flags1 & SILM_CO_F1_AGENT_STABLE_AT_ESTABLISHMENT) != 0;
    if (SilmCoHoldCallWhenInactive() && !stable) SilmChangeConnModeToRWContext(1, 1);
    if (UceRWcontext != nullptr) {
        UceRWcontext->setStatusIndication3(kInd3SupervisorOnCircuit);
        UceRWcontext->setStatusIndication(kInd1SilentMonitoring);
    }
    SilmSetSilentMonitorFeatureIndicationInCDR();
    if (context.sup().m_collectDigitsApplied || (co.m_flags1 & SILM_CO_F1_BACK_TO_CONT_MODE) != 0) {
        SilmTraceInfo("collect digits/supervisor back to continuous mode case. Sent pending media info response");
        SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
        context.sup().m_collectDigitsApplied = false;
        co.m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_BACK_TO_CONT_MODE);
        if (UceRWcontext != nullptr) UceRWcontext->setASstate(kAssociatorActive);
    } else {
        SilmTraceInfo("Raise Answer");
        SilmRaiseAnswer(SilmSupDistributorOf(distributor), false, false);
        SilmSendDisplayUpdate(0, SilmSupDistributorOf(distributor));
    }
    if (!stable) return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                             SilmCoInMonitor_postHandlePlaySessionInactiveIntercept);
    SilmTraceInfo("Agent is stable. Start timer for receiving Cirquit info req and Resume req");
    co.m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_AGENT_STABLE_AT_ESTABLISHMENT);
    if ((co.m_flags1 & SILM_CO_F1_AGENT_HAS_CIRCUIT) != 0) {
        co.m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_AGENT_HAS_CIRCUIT);
        co.m_flags1 |= SILM_CO_F1_RESUME_AFTER_HOLD;
        SilmCoPlayInterceptToPort(SilmSupDistributorOf(distributor), SILM_ANN_MONITORING_START);
        SilmCoSetPending(SilmCoSuspended_postHandlePlayStartIntercept, SilmCoSuspended_postHandlePlayStartIntercept);
        return SILM_CO_PLAY_MS_INTERCEPT;
    }
    if (!SilmCoStartSupervisorTimer(SILM_CO_WAIT_RESUME_MS)) SilmTraceWarning("Wait Resume timer could not be started");
    if (cSilmCallEventList* list = context.getEventList(); list != nullptr && !list->list().empty())
        cSilmCallEventOnlyQueuePolicy::raiseAll(SilmSupDistributorOf(distributor));
    SilmTraceInfo("All pending events in queue were raised");
    return SILM_CO_WAIT_RESUME_REQ;
}

int SilmCoPlayInactiveIntcptOrGoSuspended(void* event, void* distributor, tSilmPendingHandler callback)
{
    SilmTraceInfo("SilmCoPlayInactiveIntcpOrGoSuspended");
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    const int32_t intercept = SilmSettings::SilmSupervisorGetInactiveIntercept(SilmSupervisorCtxGetSupervisorDn().c_str());
    const sCommonContextId responsible =
        SilmSsalInterface::getFirstSupCtxWithInactiveIntrcpt(SilmSupervisorCtxGetBargeInTargetDn(nullptr));
    const bool thisCall = std::memcmp(&responsible, &UceCurrCtxname, sizeof responsible) == 0;
    const bool noAgentCall = context.sup().m_agentInfo.m_endpointId == 0;
    if (thisCall) SilmTraceInfo("This is Sup responsible for session inactive intercept");
    if (thisCall && intercept > 0 && noAgentCall) {
        SilmCoPlayIntercept(SilmSupDistributorOf(distributor), intercept, true, 1, 0);
        SilmTraceInfo("Play session inactive intercept");
        SilmCoSetPending(callback, callback);
        return SILM_CO_PLAY_MS_INTERCEPT;
    }
    if (!thisCall && intercept < 0 && noAgentCall) {
        SilmTraceInfo("Make supervisor port inactive");
        SilmCoModifyPort(SilmSupDistributorOf(distributor), SILM_PORT_INACTIVE);
        SilmCoSetPending(callback, callback);
        context.co().m_flags2 |= SILM_CO_F2_INACTIVE_PORT_FOR_SUSPEND;
        return SILM_CO_WAIT_MS_RESP;
    }
    return callback(event, distributor);
}

void SilmCoRegisterSetupRoutines()
{
    for (tSilmPendingHandler routine : {SilmCoSupervisorCircuitOrPortCreated, SilmCoRaiseAnswerOrCreateCircuit})
        SilmSupRegisterPendingRoutine(routine);
}
}  // namespace silmService
