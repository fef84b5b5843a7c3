// The continuous supervisor's store entry and release (silmsupContinuousRelease.h).
#include "silmsupContinuousRelease.h"
#include "silmsupInterception.h"

#include <string>

#include "silmsupAccess.h"
#include "silmsupContinuousCommon.h"
#include "OpLog.h"
#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcMsUtil.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "silmsupCommonStates.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousSetup.h"
#include "silmsupContinuousSetupStates.h"
#include "silmsupPending.h"

namespace silmService
{
namespace
{
constexpr int32_t kHealthCheckEvent = 102;
// The barge-in conference's mark of the call (status indication set 2).
constexpr uint64_t kInd2BargeInConference = 0x400000000000ull;
// The outgoing half call's state while its release is under way.
constexpr int32_t kOtsReleasing = 7;



// The object works on the two handler fields in the call's own context, so a pair set while one
// event is handled is still there when runPair looks for it on a later event.
cSilmPendingPair pendingPair()
{
    sSilmCoView& co = SilmCoCurrentContext().co();
    return cSilmPendingPair(co.m_successHandler, co.m_failureHandler);
}

// Runs the waiting state's pair; without one the state stays and the
// waiting state's own text for the missing routine is logged.
int runPair(bool success, void* event, void* distributor, const char* noSuccess, const char* noFailure)
{
    // Both waiting states end here, state 7 for the store's answer or timer and state 8 for the
    // media server's. Only the texts for a missing routine differ.
    cSilmPendingPair pair = pendingPair();
    if (!pair.pending()) {
        SilmException(success ? noSuccess : noFailure).Log();
        // As a return value -1 means "stay in the current state"; the handlers of this model use
        // it wherever nothing is to change.
        return -1;
    }
    // The routine's own result becomes the next state, so a continuation can move on, start
    // another request and wait again, or return -1 to keep waiting.
    return pair.run(success, event, distributor);
}
constexpr const char* kNoMsSuccess = "SilmCoSvcModel:: success callback function pointer is NULL!!";
constexpr const char* kNoMsFailure = "SilmCoSvcModel:: failure callback function pointer is NULL!!";

// This number and agentKey() together name the store entry. The add, remove and lookup requests
// must all use the same two values, or a removal would miss the entry that was added.
std::string supervisorDn()
{
    return SilmSupervisorCtxGetSupervisorDn();
}

std::string agentKey()
{
    return SilmSupervisorCtxGetBargeInTargetDn(nullptr);
}

// Gives 1 only when both the PDU and the SDP are secure, otherwise 2. A supervisor with a secure
// PDU but a plain SDP therefore counts as 2.
int32_t ownSecurity()
{
    const sSilmSupervisorCommon& sup = SilmCoCurrentContext().sup();
    return sup.m_supervisorHasSecurePdu && sup.m_supervisorHasSecureSdp ? 1 : 2;
}

// A stop that stops no timer (also one that is not running) is reported.
void stopInactivityTimer()
{
    if (!SilmStopTimer(SilmCoCurrentContext().co().m_irmInactivityTimerId))
        SilmTraceWarning("Irm inactivity timer could not be stopped!");
}

void stopHealthTimer()
{
    if (!SilmStopTimer(SilmCoCurrentContext().co().m_contextHealthTimer))
        SilmTraceWarning("Failed stopping the ctx health timer.");
}

// Failures that go through here pass false as the last argument. deletePortNack calls the common
// routine itself because it needs true there.
int failure(void* event, void* distributor, int32_t intercept)
{
    return SilmSupCmnFailure_Failure(event, distributor, intercept, false);
}

// The store request pattern: done at once runs the success routine, a
// delayed one keeps the pair and waits in state 7, anything else is a
// failure.
int storeRequest(int rc, int32_t handle, tSilmPendingHandler success, tSilmPendingHandler failed, void* event,
                 void* distributor, const char* failureText)
{
    // The handle is kept before a continuation runs, since that continuation may start a store
    // request of its own and save a newer handle. After an outright failure the earlier handle is
    // left untouched.
    if (rc != SILM_SSAL_FAILED) SilmCoCurrentContext().co().m_ssalTransactionHandle = handle;
    if (rc == SILM_SSAL_DONE) return success(event, distributor);
    if (rc == SILM_SSAL_DELAYED) {
        // If the pair is turned down, no routine would be found when the answer arrives, so the
        // failure routine runs now instead of entering the waiting state.
        if (!pendingPair().set(success, failed)) return failed(event, distributor);
        return SILM_CO_WAIT_SSAL_RESP;
    }
    SilmException(failureText).Log();
    return failed(event, distributor);
}

// ---- post-handlers of the store ----
int createAck(void*, void* distributor)
{
    // With the entry in the store the supervisor's call set-up goes on; the state returned is the
    // one that waits for the set-up acknowledgement.
    return SilmCoRaiseTranslateDigits(distributor);
}
int createNack(void* event, void* distributor)
{
    return failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE);
}

// Separates a wanted departure from a failed session. After a release or an escalation to a
// conference the agent is notified first and the port is then taken off the circuit; in the other
// cases the call fails with the given intercept.
int leaveOrFail(void* event, void* distributor, int32_t intercept)
{
    const sSilmCoView& co = SilmCoCurrentContext().co();
    if ((co.m_flags1 & (SILM_CO_F1_SUPERVISOR_RELEASED | SILM_CO_F1_ESCALATE_TO_CONFERENCE)) != 0) {
        SilmCoNotifyAgentForCallClear();
        return SilmCoDeletePortFromCirquit(event, distributor);
    }
    return failure(event, distributor, intercept);
}
// Reached when the store confirms the removal. A session removed because there were too many
// supervisors fails with intercept 595, unless it was also released or escalated, because
// leaveOrFail tests those two flags first.
int deleteAck(void* event, void* distributor)
{
    stopInactivityTimer();
    stopHealthTimer();
    const bool tooMany = (SilmCoCurrentContext().co().m_flags2 & SILM_CO_F2_MAX_SUPERVISORS_EXCEEDED) != 0;
    return leaveOrFail(event, distributor, tooMany ? 595 : SILM_SUP_ANN_GENERAL_FAILURE);
}
// A refused removal does not hold up a supervisor who is leaving: the agent is still notified and
// the port still removed, just as after a confirmed one.
int deleteNack(void* event, void* distributor)
{
    stopInactivityTimer();
    return leaveOrFail(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE);
}

// ---- post-handlers of the media server ----
int errorDeletePortAck(void* event, void* distributor);
int errorDeletePortNack(void* event, void* distributor);
int deletePortAck(void* event, void* distributor);
int deletePortNack(void* event, void* distributor);

// An answer of another request than the port removal (index 7) keeps the
// pair for the right one; a timer (no answer) is no mismatch.
bool otherRequestsAnswer(void* event, tSilmPendingHandler success, tSilmPendingHandler failed)
{
    sMediaSrvrResp answer{};
    // Example: an answer with index 7, or a timer event that carries no answer, gives false and
    // the caller goes on. An answer with another index is logged, the pair is stored again and the
    // caller returns -1.
    if (!SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer) || answer.m_serviceIndex == SILM_CO_DELETE_PORT_INDEX)
        return false;
    SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
    // The pair is put back because the wait goes on; without it the right answer would find no
    // routine to run.
    pendingPair().set(success, failed);
    return true;
}

int errorDeletePortAck(void* event, void* distributor)
{
    if (otherRequestsAnswer(event, errorDeletePortAck, errorDeletePortNack)) return -1;
    // The answer has come, so the timer started with the request must not fire later into another
    // state.
    SilmCoStopSupervisorTimer();
    return failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE);
}
// Refused or unanswered (the timer's event too): the timer stopped, the
// call released.
int errorDeletePortNack(void* event, void* distributor)
{
    if (otherRequestsAnswer(event, errorDeletePortAck, errorDeletePortNack)) return -1;
    SilmCoStopSupervisorTimer();
    SilmSupReleaseCall(distributor);
    return 0;
}
// Continuation of SilmCoError for either outcome of the store removal, so the clean-up goes on
// even when the store refuses. The agent is told before the port is touched.
int errorAfterStore(void* event, void* distributor)
{
    stopInactivityTimer();
    stopHealthTimer();
    SilmCoNotifyAgentForCallClear();
    // Only an active circuit holds a port to remove. Without one the call fails at once and the
    // media server is not asked.
    if (SilmIsConfCircuitActive()) {
        SilmCoCurrentContext().co().m_circuitInfoRetryCounter = 0;
        SilmCoSendMSDeletePortRequest(distributor);
        // When no pair can be kept the refusal routine runs directly, so the call is released
        // rather than left waiting in state 8.
        if (!pendingPair().set(errorDeletePortAck, errorDeletePortNack)) return errorDeletePortNack(event, distributor);
        return SILM_CO_WAIT_MS_RESP;
    }
    return failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE);
}

int deletePortAck(void* event, void*)
{
    if (otherRequestsAnswer(event, deletePortAck, deletePortNack)) return -1;
    SilmCoStopSupervisorTimer();
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    // The port is gone, so the stored media server data is dropped before the next step is chosen.
    context.clearMsInfo();
    sSilmCoView& co = context.co();
    // Without a pending escalation the removal was the last step of a release, and 0 ends the
    // session.
    if ((co.m_flags1 & SILM_CO_F1_ESCALATE_TO_CONFERENCE) == 0) return 0;
    // Both marks belong to the escalation that is now carried out and must not influence a later
    // request. The cast brings the complement, which is computed as an int, back to the width of
    // the flags.
    co.m_flags1 &= static_cast<uint8_t>(~(SILM_CO_F1_ESCALATE_TO_CONFERENCE | SILM_CO_F1_FEATURE_BY_TOGGLE_KEY));
    // An escalated supervisor who has the agent service as well gets the start-agent notification
    // and this model ends; otherwise the session moves on to the barge-in state.
    if (SilmIsAgentSvcAssignedToDn(supervisorDn().c_str())) {
        SilmTraceInfo("A side has SILMAG service assigned.SILMCO will terminate!");
        SilmSupSendStartAgentNotification(context.sup());
        return 0;
    }
    return SILM_CO_BARGE_IN;
}

// A refused or unanswered removal of the supervisor's port: asked once more;
// a second refusal ends the session without it and is reported, since the
// supervisor's port may still be on the agent's circuit.
int deletePortNack(void* event, void* distributor)
{
    if (otherRequestsAnswer(event, deletePortAck, deletePortNack)) return -1;
    // The answer stops the timer; the timer's own event has run out.
    sMediaSrvrResp answer{};
    if (SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer)) SilmCoStopSupervisorTimer();
    sSilmCoView& co = SilmCoCurrentContext().co();
    // The counter was set to 0 with the first request, so the first refusal makes it 1 and a
    // further one 2. The request is repeated only while the new count is below the limit.
    if (++co.m_circuitInfoRetryCounter < SILM_CO_DELETE_PORT_ATTEMPTS) {
        SilmTraceWarning("The supervisor's port was not removed: asked again");
        SilmCoSendMSDeletePortRequest(distributor);
        // If the pair cannot be kept, control falls through to the report below, because the
        // answer to the repeated request could not be handled.
        if (pendingPair().set(deletePortAck, deletePortNack)) return SILM_CO_WAIT_MS_RESP;
    }
    SilmTraceError("The supervisor's port could not be removed from the monitoring circuit");
    OpLogReport("silmsupContinuousRelease", __LINE__, 29, 2, 0x320050,
                "SILM: the port of supervisor %s could not be removed from the circuit of agent %s",
                supervisorDn().c_str(), agentKey().c_str());
    // An escalation cannot go on while the port may still be on the circuit, so it becomes a
    // failure. A plain release ends regardless.
    if ((co.m_flags1 & SILM_CO_F1_ESCALATE_TO_CONFERENCE) != 0)
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, true);
    return 0;
}

}  // namespace

// The list holds every routine this file hands to a pending pair. A new continuation has to be
// added here too, since set() can refuse a pair and its callers then take the failure road.
void SilmCoRegisterReleaseRoutines()
{
    for (tSilmPendingHandler routine : {createAck, createNack, deleteAck, deleteNack, errorAfterStore,
                                        errorDeletePortAck, errorDeletePortNack, deletePortAck, deletePortNack,
                                        SilmCoDeleteStaleSSALEntry_postHandleSSALAck,
                                        SilmCoDeleteStaleSSALEntry_postHandleSSALNack})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmCoCreateSSALEntry(void* event, void* distributor)
{
    // The handle starts at -1 and is filled in by the store call; storeRequest keeps it for the
    // later answer unless the request failed.
    int32_t handle = -1;
    const int rc = SilmSsalInterface::addContSupervisor(supervisorDn(), agentKey(), true, handle);
    return storeRequest(rc, handle, createAck, createNack, event, distributor, "add entry request to SSAL failed");
}

// Once the stale entry is gone, circuit information is requested from another supervisor. When
// there is nobody to ask, this supervisor is the first and its entry is created straight away.
int SilmCoDeleteStaleSSALEntry_postHandleSSALAck(void* event, void* distributor)
{
    if (SilmCoRequestCircuitInfo(event, distributor)) return SILM_CO_WAIT_CIRCUIT_INFO_RESP;
    SilmTraceInfo("No other supervisor exists. Create SSAL entry");
    return SilmCoCreateSSALEntry(event, distributor);
}

// A stale entry that could not be removed matters only if other supervisors are listed. With no
// list, or with this supervisor alone in it, a new entry is created; otherwise the call fails.
int SilmCoDeleteStaleSSALEntry_postHandleSSALNack(void* event, void* distributor)
{
    bool alone = true;
    // The lookup fills "alone" before the right-hand side of the "or" is evaluated, so the value
    // tested is the one from the store.
    if (SilmSsalInterface::isSupervisorAloneInList(supervisorDn(), agentKey(), alone) != SILM_SSAL_FOUND || alone) {
        SilmTraceInfo("No other supervisors exist in SSAL. Create SSAL entry");
        return SilmCoCreateSSALEntry(event, distributor);
    }
    return failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE);
}

// Sends the removal without keeping a continuation pair. The caller gets the store's result and
// has to deal with a delayed one itself; the handle is already saved for that.
int SilmCoRemoveSSALEntry()
{
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeContSupervisor(supervisorDn(), agentKey(), handle);
    if (rc != SILM_SSAL_FAILED) SilmCoCurrentContext().co().m_ssalTransactionHandle = handle;
    return rc;
}

int SilmCoDeleteSSALEntry(void* event, void* distributor)
{
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeContSupervisor(supervisorDn(), agentKey(), handle);
    return storeRequest(rc, handle, deleteAck, deleteNack, event, distributor, "remove entry request to SSAL failed");
}

// Common way out of a failed session. The entry is removed first, then errorAfterStore notifies
// the agent, removes an active port and fails the call. The session states also use it as a
// failure continuation.
int SilmCoError(void* event, void* distributor)
{
    int32_t handle = -1;
    const int rc = SilmSsalInterface::removeContSupervisor(supervisorDn(), agentKey(), handle);
    return storeRequest(rc, handle, errorAfterStore, errorAfterStore, event, distributor,
                        "remove entry request to SSAL failed");
}

// The supervisor whose context is first in the agent's list counts as the owner of the circuit.
// The context ids are compared byte by byte, and the list is read again on each call.
bool SilmCoIsFirstInSsalEntry()
{
    const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest(agentKey());
    return std::memcmp(&first.m_context, &UceCurrCtxname, sizeof first.m_context) == 0;
}

sSilmSendRecvInfo SilmCoAgentNotificationDest()
{
    const sCSilmAgentInfo& agent = SilmCoCurrentContext().sup().m_agentInfo;
    // To the agent's leg that answered (it runs the session); the agent
    // service passes a notification on only between two engines' legs.
    sSilmSendRecvInfo dest{};
    // The models of the two agent legs are kept as they are; any other stored model is addressed
    // as CSILMAG_model_id.
    dest.m_model = agent.m_agentModel == CSILMA_model_id || agent.m_agentModel == CSILMB_model_id ? agent.m_agentModel
                                                                                                  : CSILMAG_model_id;
    dest.m_context = agent.m_agentContext;
    std::memcpy(dest.m_alias, agent.m_agentAlias, sizeof dest.m_alias);
    return dest;
}

int32_t SilmCoOwnSecurity()
{
    return ownSecurity();
}

// Tells the agent what this supervisor's departure means: the end of monitoring for the last one,
// at most a security change while others stay. Returns 0 only when a send failed, and 1 also when
// nothing had to be sent.
int SilmCoNotifyAgentForCallClear()
{
    bool alone = true;
    const std::string key = agentKey();
    if (SilmSsalInterface::isSupervisorAloneInList(supervisorDn(), key, alone) != SILM_SSAL_FOUND) {
        SilmTraceWarning("Could not retrieve continous supervisor data with agentDn Key: %s .List is empty",
                         key.c_str());
        // A failed lookup may have left another value here. An empty list is treated as "nobody
        // else", so the agent still learns that monitoring has ended.
        alone = true;
    }
    const sSilmSendRecvInfo dest = SilmCoAgentNotificationDest();
    eSilmRc rc = SILM_RC_SUCCESS;
    if (alone) {
        SilmTraceInfo("Send monitoring end notification to agent");
        rc = SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_MONITORING_END, SILM_MONITOR_CONTINUOUS, dest,
                                                         ownSecurity());
    } else {
        SilmTraceInfo("Other supervisor(s) exist");
        // Only a non-secure supervisor whose setting lets it affect security changes anything by
        // leaving. With ownSecurity() at 2 the agent is sent 1, the value for secure; a departing
        // secure supervisor sends nothing.
        if (SilmSettings::SilmSupervisorAffectsSecurity(supervisorDn().c_str()) && ownSecurity() == 2) {
            SilmTraceInfo("Send secure change notification to Silm agent");
            rc = SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_SECURITY_CHANGED, SILM_MONITOR_CONTINUOUS, dest, 1);
        }
    }
    if (rc != SILM_RC_SUCCESS) {
        SilmTraceWarning("Could not send MONITORING_END notification to agent");
        return 0;
    }
    return 1;
}

int SilmCoSupervisorRelease(void* event, void* distributor)
{
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    // The release is held back while the store and the media server are still being cleaned up;
    // for an A-side release the message itself is also kept in the call context.
    context.bufferEvent = true;
    const auto* e = static_cast<UceEvent*>(event);
    if (e != nullptr && e->get_event_id() == EvUCEReleaseA && UceCurrentMsg != nullptr &&
        UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE && UceRWcontext != nullptr)
        UceRWcontext->setBufferedReleaseMsg(UceCurrentMsg);
    // This mark must be set before the removal starts. The store may finish at once, and deleteAck
    // then runs inside the call below and needs the flag to take the release road.
    context.co().m_flags1 |= SILM_CO_F1_SUPERVISOR_RELEASED;
    return SilmCoDeleteSSALEntry(event, distributor);
}

int SilmCoWaitSSALResp_EvSSALResp(void* event, void* distributor)
{
    // An event of another class gives a null pointer here, and the transaction is then continued
    // without data.
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    int32_t& handle = SilmCoCurrentContext().co().m_ssalTransactionHandle;
    const int rc = SilmSsalInterface::continueTransaction(handle, true, e != nullptr ? e->get_data() : nullptr, true);
    // The transaction needs another answer, so the state and the stored pair stay as they are.
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    if (rc == SILM_SSAL_DONE)
        SilmTraceInfo("Ssal transaction success");
    else
        SilmTraceWarning("Ssal transaction is NOT success (%d)", rc);
    return runPair(rc == SILM_SSAL_DONE, event, distributor, "SilmCoSvcModel:: success callback funtion pointer is NULL!!",
                   "SilmCoSvcModel:: failure callback funtion pointer is NULL!!");
}

int SilmCoWaitSSALResp_EvTimeout(void* event, void* distributor)
{
    int32_t& handle = SilmCoCurrentContext().co().m_ssalTransactionHandle;
    const int rc = SilmSsalInterface::continueTransaction(handle, false, nullptr, true);
    // The false and the null data tell the store that a timer, not an answer, continues the
    // transaction. A timeout belonging to another transaction must not run this one's failure
    // routine.
    if (rc == SILM_SSAL_FOREIGN_TIMEOUT) {
        SilmTraceInfo("SSAL RECEIVED FAULTY TIMEOUT - DO NOT CHANGE STATE");
        return -1;
    }
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    return runPair(rc == SILM_SSAL_DONE, event, distributor, "Success callback funtion pointer is NULL!!",
                   "Failure callback funtion pointer is NULL!!");
}

int SilmCoWaitMSResp_EvMSResp(void* event, void* distributor)
{
    // The zeroed answer counts as a failure, so an event that is not a call event runs the failure
    // routine. Only the response part of the structure is copied.
    sSvcMsResponse answer{};
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (e != nullptr) std::memcpy(static_cast<void*>(&answer), e->get_data(), sizeof answer.m_resp);
    return runPair(answer.m_resp.m_success != 0, event, distributor, kNoMsSuccess, kNoMsFailure);
}

int SilmCoWaitMSResp_EvTimeout(void* event, void* distributor)
{
    // No answer counts as a refusal. The failure routine gets the timer's event and can tell from
    // it that no media server answer is present.
    return runPair(false, event, distributor, kNoMsSuccess, kNoMsFailure);
}

int SilmCoDeletePortFromCirquit(void* event, void* distributor)
{
    // deletePortNack counts its attempts from here, so the counter has to be 0 before each new
    // removal.
    SilmCoCurrentContext().co().m_circuitInfoRetryCounter = 0;
    SilmCoSendMSDeletePortRequest(distributor);
    if (!pendingPair().set(deletePortAck, deletePortNack)) return deletePortNack(event, distributor);
    return SILM_CO_WAIT_MS_RESP;
}

int SilmCoSendMSDeletePortRequest(void* distributor)
{
    cSilmRemovePortFromCirquitMediaServerReq request;
    request.setResponseRequired(true);
    // The answer carries this index back, and otherRequestsAnswer uses it to tell the removal's
    // answer from a late one to another request.
    request.setSvcIndex(SILM_CO_DELETE_PORT_INDEX);
    // Started before the request goes out so that a missing answer still ends the wait. If the
    // timer cannot be started the request is sent all the same.
    if (!SilmCoStartSupervisorTimer(SILM_CO_MS_TIMER_MS)) SilmTraceWarning("MS request timer could not be started");
    return SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
}

int SilmCoWaitRelease_EvReleaseA(void*, void*)
{
    SilmTraceInfo("Supervisor released");
    return 0;
}

// The conference partner has left, so the supervisor returns to continuous monitoring: the old
// agent's data is erased, the CTI side gets a suspend with the restart cause, and the outgoing leg
// is released.
int SilmCoWaitRelease_EvReleaseB(void*, void* distributor)
{
    SilmTraceInfo("SilmCoWaitRelease_EvReleaseB");
    SilmTraceInfo("Call partner released");
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    context.consumeMessage = true;
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2BargeInConference);
    context.co().m_flags1 |= SILM_CO_F1_BACK_TO_CONT_MODE;
    context.eraseAgentInfo();
    cSilmCstaInfoSilmSuspend suspend;
    suspend.setcause(SILMON_CAUSE_CONT_SILM_RESTART);
    suspend.setDestination(0);
    if (SilmCstaInterface::raise(suspend, SilmSupDistributorOf(distributor)) != 1)
        SilmTraceWarning("Failed sending CSTAInfo(Suspend).");
    if (UceRWcontext != nullptr) UceRWcontext->setOTSstate(kOtsReleasing);
    // Set before the wait begins, as it marks that translating digits is to be raised again when
    // the release is acknowledged.
    context.co().m_flags2 |= SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK;
    return SilmCoReleaseLegAndWait(distributor, EvUCEReleaseB);
}

int SilmCoWaitReleaseAck_EvReleaseB(void*, void*)
{
    SilmTraceInfo("SilmCoWaitReleaseAck_EvReleaseB: the release acknowledgement is awaited");
    return -1;
}

void SilmCoRestartHealthCheckTimer(void* distributor, bool configuredOnly)
{
    VytTmTimerId& timer = SilmCoCurrentContext().co().m_contextHealthTimer;
    // The result is ignored on purpose, because on the first start there is no running timer to
    // stop.
    SilmStopTimer(timer);
    // The engine's context audit time, in ms.
    const int32_t ms = SilmSettings::SilmGetCSilmHealthCheckTimer(SilmSupDistributorOf(distributor), configuredOnly);
    // The new id goes into a local variable first and reaches the context only after a successful
    // start. A time of 0 or less starts no timer and is logged as an error.
    VytTmTimerId started{};
    if (ms > 0 && SilmStartTimer(CSILM_CONT_model_id, kHealthCheckEvent, started, ms)) {
        timer = started;
        SilmTraceInfo("Healthcheck timer started.");
    } else {
        SilmTraceError("Failed starting the healthcheck timer.");
    }
}

int SilmCoRaiseTranslateDigits(void* distributor)
{
    cUceSetup* setup = nullptr;
    // Without the buffered set-up message the call cannot be continued, so it is released and 0
    // ends the session.
    if (!SilmGetBufferedSetupMsg(setup) || setup == nullptr) {
        SilmSupReleaseCall(distributor);
        return 0;
    }
    // The extension bit marks the call type field as present in the message, so it has to be set
    // together with the value on the next line.
    setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
    setup->m_setupCallType = UCE_SETUP_CALL_TYPE_SILENT_MONITORING;
    SilmTraceInfo(" Call type SILM is set on UceSetup ");
    sSilmSupervisorCommon& sup = SilmCoCurrentContext().sup();
    // Both security values are read from the set-up before it goes on; ownSecurity() later
    // combines them.
    sup.m_supervisorHasSecurePdu = SilmIsSecureRtpCallinUceSetup();
    sup.m_supervisorHasSecureSdp = SilmIsSecureSdp(0, false);
    SilmSupRaiseTranslateDigits(distributor);
    SilmCoRestartHealthCheckTimer(distributor, false);
    return SILM_CO_WAIT_SETUP_ACK;
}
}  // namespace silmService
