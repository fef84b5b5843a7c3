// The continuous supervisor's set-up states (silmsupContinuousSetupStates.h).
#include "silmsupContinuousSetupStates.h"

#include <cstring>
#include <string>

#include "OpLog.h"
#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "SvcUtility.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSession.h"
#include "silmsupContinuousSetup.h"

namespace silmService
{
namespace
{
constexpr int32_t kOtsReleasingProbe = 7;
constexpr int32_t kSetupAckTimer = 57;
constexpr uceModelID_t kCstaBSide = 120;
constexpr int32_t kOneNumberService = 162;
constexpr uint64_t kInd2RoutedToRemoteDn = 0x40000000000ull;
constexpr uint64_t kInd3SdpNegotiatorCopied = 0x8000ull;

SilmCOSupervisorContext& co()
{
    return SilmCoCurrentContext();
}

void reportFailedValidation(UceDistributor* d, int32_t code)
{
    cSilmCstaInfoSilmValidationCheck failed;
    failed.setresult(2);
    failed.setrespCode(code);
    failed.setDestination(0);
    if (SilmCstaInterface::raise(failed, d) != 1) SilmTraceWarning("Failed sending CSTAInfo(Validation).");
}

// The announcement of a failed admission check.
int32_t interceptOf(int32_t result, bool withAgent)
{
    switch (result) {
    case SILM_SUPERVISOR_NOT_ASSIGNED:
    case SILM_MONITOR_NOT_ALLOWED_FROM: return SILM_ANN_SUPERVISOR_REFUSED;
    case SILM_AGENT_NOT_ASSIGNED:
    case SILM_AGENT_NOT_MONITORABLE: return withAgent ? SILM_ANN_AGENT_REFUSED : SILM_SUP_ANN_GENERAL_FAILURE;
    case SILM_MAX_SUPERVISORS:
        if (!withAgent) return SILM_SUP_ANN_GENERAL_FAILURE;
        SilmTraceError("ERROR: Maximum Number of supervisors allowed reached!");
        return SILM_ANN_MAX_SUPERVISORS;
    default: return SILM_SUP_ANN_GENERAL_FAILURE;
    }
}

void raiseForOwner(UceDistributor* d, eUceEventID id, uceModelID_t model)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(id);
    ev->set_owner_model_id(model);
    if (ev.raise_event_on_distr(d) != 0) SilmTraceError("The event could not be raised");
}

// A circuit-information answer's circuit is this supervisor's; its agent's
// active call becomes the only session.
void takeCircuit(const cSilmInfoRespEv& resp)
{
    SilmTraceInfo("Store cirquit info to service data");
    sSilmCoView& view = co().co();
    view.m_msCircuitId = resp.getCircuitInfo();
    view.m_gwIndex = resp.getGwIndex();
    if (resp.gethasAgentActive()) {
        sSilmSessionInfo& sessions = co().sup().m_sessionInfo;
        SilmInitSessionInfo(sessions);
        sessions.m_numberOfSessions = 1;
        sessions.m_sessionContext[0] = resp.getagentContextId();
        sessions.m_active[0] = true;
        SilmTraceInfo("agents session info overriden with new info");
    }
}

// Another supervisor's circuit answer (kind 158; any other kind buffered:
// false): its circuit taken when it has one.
bool circuitAnswer(void* event, const char* otherKind, bool& withCircuit)
{
    size_t size = 0;
    const sUceMWCInfo* data = SilmCoExpectMwci(static_cast<UceEvent*>(event), size, UCE_MWCI_SILM_INFO_RESP, otherKind);
    if (data == nullptr) return false;
    const cSilmInfoRespEv resp(data, size);
    SilmTraceInfo("Processing cirquit info resp");
    SilmCoStopSupervisorTimer();
    withCircuit = resp.getSuccess() && resp.getHasCircuit();
    if (withCircuit) takeCircuit(resp);
    return true;
}

int postPlayUnableToMonitorCall(void* event, void* distributor);
int postPlayUnableToMonitorCallNack(void* event, void* distributor);
int postClearAnncCircuit(void* event, void* distributor);

void releaseAnnouncement(UceDistributor* d)
{
    cSilmReleaseMediaServerReq release(false);
    release.setResponseRequired(true);
    SilmMediaServerInterface::raise(release, d);
    SilmCoSetPending(postClearAnncCircuit, postClearAnncCircuit);
}

int postPlayUnableToMonitorCall(void*, void* distributor)
{
    SilmCopyMsSdpToRWContext(1);
    releaseAnnouncement(SilmSupDistributorOf(distributor));
    return SILM_CO_WAIT_MS_RESP;
}

int postPlayUnableToMonitorCallNack(void* event, void* distributor)
{
    cSdpNegotiator sdp;
    if (UceRWcontext == nullptr || !UceRWcontext->copySdpNegotiatorAlegFromCtx(sdp)) {
        SilmTraceInfo("Problem with copying SDP negotiator from A leg");
        return SilmCoError(event, distributor);
    }
    if (!UceRWcontext->copySdpNegotiatorBlegToCtx(sdp)) {
        SilmTraceInfo("Problem with copying SDP negotiator to B leg");
        return SilmCoError(event, distributor);
    }
    SilmTraceInfo("SDB negotiator has been successully copied from A to B leg");
    UceRWcontext->setStatusIndication3(kInd3SdpNegotiatorCopied);
    releaseAnnouncement(SilmSupDistributorOf(distributor));
    return SILM_CO_WAIT_MS_RESP;
}

int postClearAnncCircuit(void* event, void* distributor)
{
    co().sup().m_collectDigitsApplied = true;
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}

// No session of the agent took the request: intercept 594, then the
// supervisor is answered without an agent call.
int unableToMonitor(void* event, void* distributor)
{
    SilmCoPlayIntercept(SilmSupDistributorOf(distributor), SILM_SUP_ANN_GENERAL_FAILURE, true, 0, 0);
    if (!SilmCoSetPending(postPlayUnableToMonitorCall, postPlayUnableToMonitorCallNack))
        return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
    return SILM_CO_WAIT_MS_RESP;
}

bool agentHasOneNumberService(const std::string& agent)
{
    return SilmServiceDataReader().isServiceAssigned(agent.c_str(), kOneNumberService);
}

std::string calledNumberOf(const cUceSetup* setup)
{
    const char* digits = setup->m_calledParty.m_e164.m_digits;
    return std::string(digits, ::strnlen(digits, sizeof setup->m_calledParty.m_e164.m_digits));
}

// The called number is the remote phone at which the agent's number is
// logged on by hot desking.
bool calledIsAgentsRemotePhone(const std::string& agent, const std::string& called)
{
    char remote[32] = {};
    return !called.empty() && called != agent &&
           svcUtility::isCallingPartyHdActive(agent.c_str(), remote, sizeof remote) && called == remote;
}

void markSilentMonitoringCall(cUceSetup* setup)
{
    setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
    setup->m_setupCallType = UCE_SETUP_CALL_TYPE_SILENT_MONITORING;
    SilmTraceInfo(" Call type SILM is set on UceSetup ");
}

int circuitOrStoreEntry(void* event, void* distributor)
{
    if (SilmCoRequestCircuitInfo(event, distributor)) return SILM_CO_WAIT_CIRCUIT_INFO_RESP;
    return SilmCoCreateSSALEntry(event, distributor);
}
}  // namespace

void SilmCoRegisterSetupStateRoutines()
{
    for (tSilmPendingHandler routine :
         {postPlayUnableToMonitorCall, postPlayUnableToMonitorCallNack, postClearAnncCircuit})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmCoWaitRoutingResp_EvRoutingResp(void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    SilmCOSupervisorContext& context = co();
    context.consumeMessage = true;
    cSilmCstaInfoSilmJoinCall join;
    join.setmonitorType(SILM_CSTA_MONITORING_CONTINUOUS);
    join.setDestination(0);
    if (SilmCstaInterface::raise(join, d) != 1) SilmTraceWarning("Failed sending CSTAInfo(JoinCall).");
    const std::string supervisor = SilmCoSupervisorDn();
    const std::string agent =
        SilmSupervisorCtxGetBargeInTargetDn(dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event)));
    if (agent.empty()) {
        const auto validator = SilmSvcValidator::CreateContinuousSupervisorValidator(supervisor);
        const int32_t result = validator->Validate();
        if (result == SILM_VALID) return SilmSupCmnCollectAgentDN_DnEmptyOrError(event, distributor);
        reportFailedValidation(d, validator->convertValidationResultToSilmRespCode());
        return SilmSupCmnFailure_Failure(event, distributor, interceptOf(result, false), false);
    }
    context.sup().m_agentTargetDn.m_subDn[0].setDn(agent.c_str());
    if (UceRWcontext != nullptr) {
        UceRWcontext->setSilmDn(0, supervisor.c_str());
        UceRWcontext->setSilmDn(1, agent.c_str());
    }
    const auto validator = SilmSvcValidator::CreateContinuousSupervisorValidator(supervisor, agent);
    const int32_t result = validator->Validate();
    if (result != SILM_VALID) {
        reportFailedValidation(d, validator->convertValidationResultToSilmRespCode());
        return SilmSupCmnFailure_Failure(event, distributor, interceptOf(result, true), false);
    }
    SilmInitSessionInfo(context.sup().m_sessionInfo);
    return circuitOrStoreEntry(event, distributor);
}

int SilmCoWaitSetupAck_EvSetupAck(void* event, void* distributor)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUPACK ||
        UceCurrentMsglen < cUceSetupAck::kFixedLength) {  // the PDU buffer after it comes as long as it is used
        SilmTraceInfo("Current Message is not SetupAck!");
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, false);
    }
    const auto* ack = reinterpret_cast<const cUceSetupAck*>(UceCurrentMsg);
    if (UceRWcontext == nullptr || UceRWcontext->setLegContextID(1, ack->m_sourceContext) != 0)
        SilmTraceInfo("Could not get context for bside uagate");
    const sUceSilmSessionInfo& listed = ack->m_silmSessionInfo;
    if (listed.m_numberOfSessions <= 0) SilmTraceInfo("No active sessions to monitor");
    sSilmSessionInfo& sessions = co().sup().m_sessionInfo;
    if (sessions.m_numberOfSessions <= 0) {
        SilmInitSessionInfo(sessions);
        const int count = listed.m_numberOfSessions < SILM_MAX_SESSIONS ? listed.m_numberOfSessions : SILM_MAX_SESSIONS;
        for (int i = 0; i < count; ++i) {
            sessions.m_sessionContext[i] = listed.m_sessionContext[i];
            sessions.m_active[i] = listed.m_connected[i] != 0;
        }
        sessions.m_numberOfSessions = count > 0 ? count : 0;
        SilmSortActiveSessions(sessions);
    }
    return SilmCoReleaseLegAndWait(distributor, EvUCEReleaseA);
}

int SilmCoWaitSetupAck_EvReleaseB(void*, void* distributor)
{
    co().consumeMessage = true;
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE &&
        (UceRWcontext == nullptr || UceRWcontext->setLegContextID(1, UceCurrentMsg->m_sourceContext) != 0))
        SilmTraceInfo("Could not get context for bside uagate");
    if (UceRWcontext != nullptr) {
        UceRWcontext->setOTSstate(kOtsReleasingProbe);
        UceRWcontext->otsTimers().stopVytTimer(static_cast<eUceEventID>(kSetupAckTimer));
    }
    SilmInitSessionInfo(co().sup().m_sessionInfo);
    return SilmCoReleaseLegAndWait(distributor, EvUCEReleaseB);
}

int SilmCoWaitSetupAck_EvRoutingResp(void*, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    const bool stopped = d->stop_initiated_services(1, 0) == 0;
    d->stop_service(kCstaBSide);
    SilmTraceInfo(stopped ? "B side services stopped." : "Cannot stop the B side services!");
    return -1;
}

int SilmCoWaitSetupAck_EvMediaInfoA(void*, void*)
{
    SilmTraceInfo("SilmCoWaitSetupAck_EvMediaInfoA");
    return -1;
}

int SilmCoWaitBeginConfResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoExpectMwci(static_cast<UceEvent*>(event), size, UCE_MWCI_SILM_BEGIN_CONF_RESP,
                                                   "MWCInfo type(%d) is not handled.Buffering...");
        if (data == nullptr) return -1;
        SilmCoStopSupervisorTimer();
        const cSilmStartMonitorRespEv resp(data, size);
        const int32_t code = resp.getRespCode();
        SilmTraceInfo("Processing BEGIN_CONF_RESP  respCode(%s)", SilmStartMonitorResponseTypeToString(code));
        if (code == CSILM_SUCCESS) return SilmCoProcessBeginConfRespSuccess(event, distributor, resp);
        if (code == CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED) {
            SilmTraceError("Agent responded with supervisor limit exceeded");
            reportFailedValidation(SilmSupDistributorOf(distributor), CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED);
            co().co().m_flags2 |= SILM_CO_F2_MAX_SUPERVISORS_EXCEEDED;
            return SilmCoDeleteSSALEntry(event, distributor);
        }
        if (SilmCoRequestBeginConf(event, distributor, false)) return -1;
        return unableToMonitor(event, distributor);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmCoWaitBeginConfResp_EvTimeout(void* event, void* distributor)
{
    if (SilmCoRequestBeginConf(event, distributor, false)) return -1;
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}

int SilmCoRestartWaitBeginConfResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data =
            SilmCoExpectMwci(static_cast<UceEvent*>(event), size, UCE_MWCI_SILM_BEGIN_CONF_RESP,
                             "MWCInfo(%d) not handled while waiting for a StartMonitor response.Buffering...");
        if (data == nullptr) return -1;
        SilmCoStopSupervisorTimer();
        const cSilmStartMonitorRespEv resp(data, size);
        if (resp.getRespCode() == CSILM_SUCCESS) return SILM_CO_IN_MONITOR;
        if (resp.getRespCode() == CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED) {
            SilmTraceInfo("Agent responded with supervisor limit exceeded");
            return SilmSupCmnFailure_Failure(event, distributor, SILM_ANN_MAX_SUPERVISORS, false);
        }
        SilmCoDetachFromAgent(SilmSupDistributorOf(distributor));
        return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                     SilmCoInMonitor_postHandlePlaySessionInactiveIntercept);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmCoRestartWaitBeginConfResp_EvTimeout(void* event, void* distributor)
{
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoInMonitor_postHandlePlaySessionInactiveIntercept);
}

int SilmCoWaitCircuitInfoResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        bool withCircuit = false;
        if (!circuitAnswer(event, "SilmCoSvcModel::MWCInfo type(%d) is not handled.Buffer...", withCircuit)) return -1;
        if (withCircuit) return SilmCoCreateSSALEntry(event, distributor);
        SilmTraceWarning("Cirquit info resp failure or no cirquit exists");
        const std::string key = SilmCoAgentKey();
        bool alone = true;
        if (SilmSsalInterface::isSupervisorAloneInList(SilmCoSupervisorDn(), key, alone) != SILM_SSAL_FOUND)
            SilmTraceInfo("Ouups! could not retrieve continous supervisor data with agentDn Key: %s", key.c_str());
        if (alone) return SilmCoCreateSSALEntry(event, distributor);
        SilmTraceInfo("Another supervisor exists. send Circuit info request");
        if (SilmMWCIInterface::buildAndSendCirquitInfoReq(
                CSILM_CONT_model_id, SilmSsalInterface::getFirstSupervisorDest(key)) != SILM_RC_SUCCESS)
            SilmTraceInfo("Could not send Cirquit info Request to supervisor");
        if (!SilmCoStartSupervisorTimer(SILM_CO_CIRCUIT_INFO_TIMER_MS))
            SilmTraceWarning("Circuit info request timer could not be started");
        return -1;
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmCoWaitCircuitInfoResp_EvTimeout(void* event, void* distributor)
{
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeFirstContSupervisor(SilmCoAgentKey(), handle);
    if (rc == SILM_SSAL_DONE) return SilmCoDeleteStaleSSALEntry_postHandleSSALAck(event, distributor);
    if (rc == SILM_SSAL_DELAYED) {
        co().co().m_ssalTransactionHandle = handle;
        SilmCoSetPending(SilmCoDeleteStaleSSALEntry_postHandleSSALAck, SilmCoDeleteStaleSSALEntry_postHandleSSALNack);
        return SILM_CO_WAIT_SSAL_RESP;
    }
    SilmTraceInfo("remove entry from SSAL failed.");
    return SilmCoDeleteStaleSSALEntry_postHandleSSALNack(event, distributor);
}

int SilmCoRestartWaitCircuitInfoResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        bool withCircuit = false;
        if (!circuitAnswer(event, "MWCInfo type(%d) is not handled.Buffer...", withCircuit)) return -1;
        if (withCircuit) {
            SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
            SilmCoSetPending(SilmCoRestartWithMedia, SilmCoError);
            return SILM_CO_WAIT_MEDIA_INFO;
        }
        return SilmCoDeleteSSALEntry(event, distributor);
    } catch (const SilmException& e) {
        e.Log();
        return SilmCoDeleteSSALEntry(event, distributor);
    }
}

int SilmCoRestartWaitCircuitInfoResp_EvTimeout(void* event, void* distributor)
{
    int32_t& counter = co().co().m_circuitInfoRetryCounter;
    SilmTraceInfo("Retry counter value (%d)", static_cast<int>(counter));
    if (counter + 1 > SILM_CO_RESTART_CIRCUIT_RETRIES) {
        SilmTraceInfo("Max CircuitInfo request attempts reached. Terminating CSILM");
        return SilmCoDeleteSSALEntry(event, distributor);
    }
    ++counter;
    if (SilmCoRequestCircuitInfo(event, distributor)) {
        SilmTraceInfo("Sent CircuitInfoReq.");
        return -1;
    }
    return SilmCoDeleteSSALEntry(event, distributor);
}

int SilmCoWaitMediaInfo_EvMediaInfo(void* event, void* distributor)
{
    SilmCOSupervisorContext& context = co();
    context.sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinMediaInfo();
    SilmCoProcessSecurityStatus();
    context.consumeMessage = true;
    sSilmCoView& view = context.co();
    if ((view.m_flags1 & SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ) != 0) {
        view.m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_ESTABLISH_WAIT_MI_DEFREQ);
        return SilmCoCreateCircuitOrAddPort(event, distributor);
    }
    cSilmPendingPair pair = SilmCoPendingPair();
    if (!pair.pending()) return -1;
    return pair.run(true, event, distributor);
}

int SilmCoWaitMediaInfo_EvReleaseA(void* event, void* distributor)
{
    SilmCoPendingPair().clear();
    return SilmCoSupervisorRelease(event, distributor);
}

int SilmCoReleaseLegAndWait(void* distributor, int32_t event)
{
    co().co().m_circuitInfoRetryCounter = 0;
    SilmRaiseReleaseEvent(SilmSupDistributorOf(distributor), 2, event);
    if (!SilmCoStartSupervisorTimer(SILM_CO_RELEASE_ACK_TIMER_MS))
        SilmTraceWarning("Release ack timer could not be started");
    return SILM_CO_WAIT_RELEASE_ACK;
}

int SilmCoWaitReleaseAck_EvTimeout(void* event, void* distributor)
{
    sSilmCoView& view = co().co();
    if (++view.m_circuitInfoRetryCounter < SILM_CO_RELEASE_ATTEMPTS) {
        SilmTraceWarning("The release of side B was not acknowledged: asked again");
        // A leg released backwards has the outgoing half call releasing.
        const bool backwards = UceRWcontext != nullptr && UceRWcontext->getOTSstate() == kOtsReleasingProbe;
        SilmRaiseReleaseEvent(SilmSupDistributorOf(distributor), 2, backwards ? EvUCEReleaseB : EvUCEReleaseA);
        if (!SilmCoStartSupervisorTimer(SILM_CO_RELEASE_ACK_TIMER_MS))
            SilmTraceWarning("Release ack timer could not be started");
        return -1;
    }
    SilmTraceError("The release of side B was never acknowledged");
    OpLogReport("silmsupContinuousSetupStates", __LINE__, 29, 2, 0x320051,
                "SILM: the release of the monitoring leg of supervisor %s was not acknowledged",
                SilmCoSupervisorDn().c_str());
    return SilmCoWaitReleaseAck_EvReleaseAckB(event, distributor);
}

int SilmCoWaitReleaseAck_EvReleaseAckB(void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (SilmIsTimerRunning(co().sup().m_supervisorTimerId)) SilmStopTimer(co().sup().m_supervisorTimerId);
    SilmCOSupervisorContext& context = co();
    sSilmCoView& view = context.co();
    std::string agent = SilmCoAgentKey();
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr) {
        SilmSupReleaseCall(distributor);
        return 0;
    }
    const std::string called = calledNumberOf(setup);
    bool swapped = false;
    if (calledIsAgentsRemotePhone(agent, called)) {
        SilmSetCalledPartyInSetup(setup, agent, 0, 0);
        SilmTraceInfo("Swapped called party %s in setup back to Agent's Home Dn %s.", called.c_str(), agent.c_str());
        swapped = true;
    }
    if ((view.m_flags2 & SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK) != 0) {
        view.m_flags2 &= static_cast<uint8_t>(~SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK);
        if (UceRWcontext != nullptr) {
            UceRWcontext->setASstate(1);
            UceRWcontext->setBSideCallInfo(1);
        }
        markSilentMonitoringCall(setup);
        if ((view.m_flags1 & SILM_CO_F1_BACK_TO_CONT_MODE) != 0) {
            agent = calledNumberOf(setup);
            SilmTraceInfo("Restoring agent Dn prior to retranslation to %s.", agent.c_str());
            context.sup().m_agentTargetDn.m_subDn[0].setDn(agent.c_str());
            const sUceGenericAddressElement* last =
                UceRWcontext != nullptr ? UceRWcontext->getLastTranslatedAddress() : nullptr;
            if (last != nullptr && last->m_e164.m_digits[0] != '\0') {
                SilmSetCalledPartyInSetup(setup, last->m_e164.m_digits, last->m_e164.m_natureOfAddress,
                                          last->m_e164.m_numberingPlan);
                // The home indicator of the address goes with it.
                setup->m_calledParty.m_e164.m_addressType = last->m_e164.m_addressType;
                SilmTraceInfo("Revert called party in setup with last translated dn %s.", last->m_e164.m_digits);
            }
            return circuitOrStoreEntry(event, distributor);
        }
        raiseForOwner(d, EvUceTranslateDigits, 3);
        return SILM_CO_WAIT_SETUP_ACK;
    }
    if (agentHasOneNumberService(agent)) {
        SilmTraceInfo("Agent has ONS assigned. Check ssal for ons/ond calls");
        std::string ond;
        if (SilmSsalInterface::getOnd(agent, ond) == 0) {
            SilmTraceInfo("Ssal return ond %s. Send request to CTIGATE.", ond.c_str());
            if (SilmSendGetONScallsToCTIGATE(agent) == 1) {
                if (!SilmCoStartSupervisorTimer(SILM_CO_CTIGATE_TIMER_MS))
                    SilmTraceWarning("CSTA GET_ONS request timer could not be started");
                return SILM_CO_WAIT_CTIGATE_RESP;
            }
        }
    }
    if (SilmCoRequestBeginConf(event, distributor, true)) return SILM_CO_WAIT_BEGIN_CONF_RESP;
    char remote[32] = {};
    if (!swapped && svcUtility::isCallingPartyHdActive(called.c_str(), remote, sizeof remote) && remote[0] != '\0') {
        SilmSetCalledPartyInSetup(setup, remote, 0, 0);
        SilmTraceInfo("Updated called party %s in setup to Agent's Remote Dn %s.", called.c_str(), remote);
        if (UceRWcontext != nullptr) {
            UceRWcontext->setASstate(1);
            UceRWcontext->setStatusIndication2(kInd2RoutedToRemoteDn);
        }
        raiseForOwner(d, EvUceTranslateDigits, 3);
        return SILM_CO_WAIT_SETUP_ACK;
    }
    SilmTraceInfo("No agent sessions exist. Create circuit");
    return SilmCoRaiseAnswerOrCreateCircuit(event, distributor);
}
}  // namespace silmService
