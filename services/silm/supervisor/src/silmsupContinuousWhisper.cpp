// The continuous supervisor's whisper (silmsupContinuousWhisper.h).
#include "silmsupContinuousWhisper.h"

#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "SilmSsalData.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "SvcContextIds.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "silmsupAccess.h"
#include "silmsupAgentTracking.h"
#include "silmsupContinuousBargeIn.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSession.h"

namespace silmService
{
namespace
{
// Carries a continuous supervisor from listening into a whisper to the agent and back again. A
// request is validated and sent, the agent side's answer is awaited under a timer, and the
// supervisor's media port is then switched. Handlers return the next state, or -1 to stay in the
// present one. Port changes are asynchronous: modifyPort stores a success and a failure
// continuation, and one of them finishes the step when the media server answers. Two marks must
// stay in step with the whisper: the agent's entry in SSAL and the toggle-key flag in the context,
// which decides where answers go.
constexpr int32_t kWhisperToggleIdle = 0;
constexpr int32_t kWhisperToggleStopHunt = 4;
constexpr int32_t kWhisperCstaRefused = 2;
// The agent side suspends the session because it invokes the whisper.
constexpr int32_t kSuspendWhisperInvocation = 6;
constexpr int32_t kCstaWhisperBarge = 5;
constexpr int32_t kCstaWhisperSilent = 14;

SilmCOSupervisorContext& whisperCtx()
{
    return SilmCoCurrentContext();
}

// True while the feature is tied to the phone's toggle key. Ending or refusing a whisper then
// sends a toggle-key message; a refusal without the flag is answered over CSTA.
bool whisperByKey()
{
    return (whisperCtx().co().m_flags1 & SILM_CO_F1_FEATURE_BY_TOGGLE_KEY) != 0;
}

// Changes one bit and leaves the other flags in m_flags1 alone. The complement is computed as an
// int, so it is cast back to eight bits; a bit of 0x04, for instance, would give the mask 0xFB.
void whisperByKey(bool on)
{
    if (on)
        whisperCtx().co().m_flags1 |= SILM_CO_F1_FEATURE_BY_TOGGLE_KEY;
    else
        whisperCtx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_FEATURE_BY_TOGGLE_KEY);
}

// Only SILM_SSAL_DONE counts as success; callers treat every other result as a failed update.
bool setWhisperMark(bool on)
{
    return SilmSsalInterface::modifyContSupervisorWhisperStatus(SilmCoAgentKey(), on) == SILM_SSAL_DONE;
}

// A modification of the supervisor's port (with or without the phone's SDP),
// guarded by the media-server timer; 8.
int modifyPort(UceDistributor* d, int32_t mode, bool withSdp, tSilmPendingHandler success,
               tSilmPendingHandler failure)
{
    cSilmModifyPortMediaServerReq request;
    request.populate(mode, withSdp, false, 0);
    SilmMediaServerInterface::raise(request, d);
    // The request has already been raised, so a timer that fails to start is only logged and the
    // answer is still awaited.
    if (!SilmCoStartSupervisorTimer(SILM_CO_MS_TIMER_MS)) SilmTraceWarning("MS request timer could not be started");
    SilmCoSetPending(success, failure);
    return SILM_CO_WAIT_MS_RESP;
}

// The media server's answer to the port modification: its timer stopped.
// False (the pair kept again) when the answer is another request's.
bool modifyAnswered(void* event, tSilmPendingHandler success, tSilmPendingHandler failure)
{
    // This check comes before the timer is touched; otherwise the answer to another request would
    // stop the timer that guards this one.
    if (SilmCoMismatchedModifyAnswer(event, success, failure)) return false;
    const auto* e = static_cast<UceEvent*>(event);
    // Only a media server response stops the timer. A continuation reached with a null or
    // different event leaves it as it is.
    if (e != nullptr && e->get_event_id() == EvUCEMediaSrvrResp) SilmCoStopSupervisorTimer();
    return true;
}

// On false both message handlers return -1 at once, so an ignored suspend changes neither the
// whisper marks nor the port.
bool validSuspend(const cSilmSuspendEv& suspend)
{
    if (SilmSupervisorIsValidSuspend(&suspend)) return true;
    SilmTraceInfo("Ignore suspend action");
    return false;
}

// After the agent's call was suspended or failed while whispering: the port
// listens again, or (the call held while inactive) the stop intercept.
int backToListening(void* event, void* distributor)
{
    // Both branches lead to the stop intercept. Here it has to wait until the media server
    // confirms the port change, and the success continuation plays it; in the other branch there
    // is no port change to wait for.
    if (!SilmCoHoldCallWhenInactive()) {
        SilmTraceInfo("Modifying port back to sendonly mode.");
        return modifyPort(SilmSupDistributorOf(distributor), SILM_PORT_SEND_ONLY, false,
                          SilmCoInWhisper_postHandleSuspendMSAck, SilmCoInWhisper_postHandleSuspendMSNack);
    }
    SilmCoSetResumeAfterHold(false);
    return SilmCoPlayStopIntercept(event, distributor);
}

const sUceMWCInfo* readMwci(void* event, size_t& size)
{
    return SilmCoMwciOf(static_cast<UceEvent*>(event), size);
}

// Handles agent-side messages while the whisper request is still unanswered. A result of -1 keeps
// waiting with the timer untouched. A SilmException leaves through
// SilmCoWaitWhisperResp_EvMWCInfo, which rejects the request and returns to monitoring.
int waitingMessage(int32_t type, const sUceMWCInfo* data, size_t size, void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    switch (type) {
    case UCE_MWCI_SILM_BEGIN_CONF_RESP: {
        // The wait for the agent is over whatever the response says, and modifyPort starts the
        // supervisor timer afresh for the media server.
        SilmCoStopSupervisorTimer();
        const cSilmStartMonitorRespEv resp(data, size);
        SilmTraceInfo("Processing BEGIN_CONF_RESP  respCode(%s)",
                      SilmStartMonitorResponseTypeToString(resp.getRespCode()));
        // Zero is acceptance. A refusal needs no port change, because the port was not yet
        // switched for the whisper; the SSAL mark was not set either, hence the false for
        // resetStore.
        if (resp.getRespCode() != 0) {
            SilmTraceError("Got negative response from agent.");
            SilmCoRejectWhisperRequest(d, false);
            return SILM_CO_IN_MONITOR;
        }
        // The mark is set before the port goes active. If that fails, the exception ends the
        // attempt while the port is still in its listening mode.
        if (!setWhisperMark(true)) throw SilmException("Modifying the ssal entry failed.");
        return modifyPort(d, SILM_PORT_ACTIVE, false, SilmCoWaitWhisperResp_postHandleConnActiveMSAck,
                          SilmCoWaitWhisperResp_postHandleConnActiveMSNack);
    }
    case UCE_MWCI_SILM_SUSPEND: {
        SilmTraceInfo("Processing suspend action");
        const cSilmSuspendEv suspend(data, size);
        if (!validSuspend(suspend)) return -1;
        // The request itself can make the agent side suspend, so this cause is no refusal. With
        // cause 6 the state stays and the begin response is still expected; other causes drop the
        // request below.
        if (suspend.getSuspendCause() == kSuspendWhisperInvocation) {
            SilmTraceInfo("Ignoring suspend due to reason(WhisperInvocation).");
            return -1;
        }
        SilmCoRejectWhisperRequest(d, false);
        // A suspended call detaches the supervisor from the agent, while a handover stores the
        // agent data from the message. Any other cause goes straight on to the stop intercept.
        if (suspend.getSuspendCause() == SILM_SUSPEND_CALL) SilmCoDetachFromAgent(d);
        if (suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) {
            SilmTraceInfo("Agent call handover.");
            SilmCoStoreAgentOfSuspend(suspend);
        }
        SilmCoSetResumeAfterHold(false);
        return SilmCoPlayStopIntercept(event, distributor);
    }
    case UCE_MWCI_SILM_RESUME: SilmTraceInfo("Resume Msg ignored."); return -1;
    case UCE_MWCI_SILM_ERROR: {
        SilmTraceInfo("Processing silm error event");
        const cSilmErrorEv error(data, size);
        // An error counts only if context, contact and endpoint together identify the supervised
        // agent; others leave the request pending.
        if (!SilmSupervisorIsThisMyAgent(error.getSrcCtxId(), error.getContactId(), error.getEpId())) {
            SilmTraceInfo("Ignore Error action");
            return -1;
        }
        SilmCoRejectWhisperRequest(d, false);
        SilmCoDetachFromAgent(d);
        SilmCoSetResumeAfterHold(false);
        return SilmCoPlayStopIntercept(event, distributor);
    }
    case UCE_MWCI_SILM_INFO_REQ:
        SilmTraceInfo("Processing Silminfo Request");
        return SilmCoProcessCirquitInfoReq(cSilmInfoReqEv(data, size));
    // A message with no case here is buffered during the wait, whereas whisperingMessage logs it
    // and ignores it.
    default: SilmCoBufferEvent(); return -1;
    }
}

// Handles agent-side messages during an established whisper. The SSAL mark is set by now, so the
// paths that end the whisper reset it as well as the key, unlike the rejections in waitingMessage.
int whisperingMessage(int32_t type, const sUceMWCInfo* data, size_t size, void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        SilmTraceInfo("Processing transfer request");
        return SilmCoProcessTransferReq(event, d);
    case UCE_MWCI_SILM_SUSPEND: {
        const cSilmSuspendEv suspend(data, size);
        if (!validSuspend(suspend)) return -1;
        SilmTraceInfo("Processing suspend action");
        // Every valid suspend ends the whisper, whatever its cause. The agent side sent it, so the
        // clearing variant without a notification is used.
        SilmCoClearWhisperStatus(d, true);
        if (suspend.getSuspendCause() == SILM_SUSPEND_CALL) SilmCoDetachFromAgent(d);
        if (suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) {
            SilmTraceInfo("Agent call handover.");
            SilmCoStoreAgentOfSuspend(suspend);
        }
        return backToListening(event, distributor);
    }
    case UCE_MWCI_SILM_RESUME: return SilmCoProcessResumeInMonitor(cSilmResumeEv(data, size));
    case UCE_MWCI_SILM_NOTIFICATION:
        SilmTraceInfo("Processing silm notification event");
        return SilmCoProcessNotificationEv(event, d, cSilmNotificationEv(data, size));
    case UCE_MWCI_SILM_ERROR: {
        const cSilmErrorEv error(data, size);
        // The agent's call is known by its context's name.
        if (!svcUtility::isSameContext(error.getSrcCtxId(), whisperCtx().sup().m_agentInfo.m_agentContext)) {
            SilmTraceInfo("Ignoring Error msg.");
            return -1;
        }
        SilmTraceInfo("Processing silm error event");
        // The notification needs the agent's key and destination, so it goes out before the
        // supervisor is detached.
        SilmCoClearWhisperStatusAndNotifyAgent(d);
        SilmCoDetachFromAgent(d);
        return backToListening(event, distributor);
    }
    case UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS:
        SilmTraceInfo("Process security update from SCC");
        return SilmCoProcessSCCNotificationEv(event, d, *data);
    case UCE_MWCI_TOGGLE_KEY: {
        const cMwcInfoToggleKey key(data, size);
        const int32_t service = key.getMwciToggleKey().m_serviceId;
        // Pressing the whisper key during a whisper switches it off. The flag is raised before the
        // silent request because the clean-up inside that request reads it: it sends the key idle
        // and then drops the flag. This way the key is answered even if the whisper was begun from
        // the CTI side.
        if (service == CSILM_WHISPER_model_id) {
            SilmTraceInfo("MWCI_TOGGLE_KEY for whisper received.Reverting to silent mode.");
            whisperCtx().sup().m_toggleData = key.getMwciToggleKey();
            whisperCtx().consumeMessage = true;
            whisperByKey(true);
            return SilmCoProcessSilentMonitorRequest(distributor);
        }
        if (service == SILMC_BI_model_id) {
            // The clean-up runs before the new key data and flag are stored. In the reverse order
            // it would send idle for the barge-in key just pressed and drop the flag that the
            // barge-in request still needs.
            SilmCoClearWhisperStatus(d, true);
            SilmTraceInfo("MWCI_TOGGLE_KEY for barge in received");
            whisperCtx().sup().m_toggleData = key.getMwciToggleKey();
            whisperByKey(true);
            whisperCtx().consumeMessage = true;
            return SilmCoProcessBargeInRequest(event, distributor);
        }
        // A key of another service is neither answered nor consumed.
        SilmTraceInfo("Unknown MWCI_TOGGLE_KEY service.Ignoring...");
        return -1;
    }
    case UCE_MWCI_SILM_INFO_REQ:
        SilmTraceInfo("Processing silm info request");
        return SilmCoProcessCirquitInfoReq(cSilmInfoReqEv(data, size));
    default: SilmTraceWarning("MWCInfo type(%d) is not handled.Ignoring...", static_cast<int>(type)); return -1;
    }
}
}  // namespace

// Lists the continuations that this code hands to modifyPort, including the hold routine, which
// serves as both success and failure handler. A new continuation has to be added here too.
void SilmCoRegisterWhisperRoutines()
{
    for (tSilmPendingHandler routine :
         {SilmCoWaitWhisperResp_postHandleConnActiveMSAck, SilmCoWaitWhisperResp_postHandleConnActiveMSNack,
          SilmCoInWhisper_postHandleSuspendMSAck, SilmCoInWhisper_postHandleSuspendMSNack,
          SilmCoInWhisper_postHandleConnActiveSDPMSAck, SilmCoInWhisper_postHandleConnActiveSDPMSNack,
          SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck, SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack,
          SilmCoInMonitor_postHandleHold})
        SilmSupRegisterPendingRoutine(routine);
}

// ---- the routines ----
int SilmCoProcessWhisperRequest(void* distributor)
{
    SilmTraceInfo("SilmCoProcessWhisperToggleRequest");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    const std::string agent(whisperCtx().sup().m_agentTargetDn.m_subDn[0].getDn());
    const auto validator = SilmSvcValidator::CreateWhisperSupervisorValidator(SilmCoSupervisorDn(), agent);
    // Nothing has been sent or marked at this point, so a failed validation only answers the
    // requester, and -1 leaves the supervisor in its present state.
    if (validator->Validate() != SILM_VALID) {
        SilmTraceWarning("Validation for Whisper failed!");
        SilmCoRejectWhisperRequest(d, false);
        return -1;
    }
    if (SilmMWCIInterface::buildAndSendWhisperReq(SilmSupervisorCtxGetAgentDest()) != SILM_RC_SUCCESS) {
        SilmTraceError("Unable to send Whisper request to the agent.");
        // Answered in its own channel, the toggle key's too.
        SilmCoRejectWhisperRequest(d, false);
        return -1;
    }
    // SilmCoWaitWhisperResp_EvTimeout gives up when this timer runs out. If it cannot be started
    // the request still stands, and the wait lasts until a message or a release ends it.
    if (!SilmCoStartSupervisorTimer(SILM_CO_WHISPER_TIMER_MS)) SilmTraceWarning("Begin conf timer could not be started");
    return SILM_CO_WAIT_WHISPER_RESP;
}

// Turns a whisper back into silent listening, for the toggle key and the CTI side alike. The marks
// are cleared at once, but the state becomes SILM_CO_IN_MONITOR only after the media server has
// confirmed the send-only port.
int SilmCoProcessSilentMonitorRequest(void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    SilmCoClearWhisperStatusAndNotifyAgent(d);
    return modifyPort(d, SILM_PORT_SEND_ONLY, false, SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck,
                      SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack);
}

// Tells the CTI side which kind of monitoring is now active. The agent's call id is reported only
// with the in-monitor cause, and a failed send is logged without stopping the caller.
void SilmCoSendCstaInfoResume(UceDistributor* distributor, int32_t cause, int32_t monitoringType)
{
    cSilmCstaInfoSilmResume resume;
    resume.setcause(cause);
    resume.setmonitorType(monitoringType);
    if (cause == SILM_CSTA_CAUSE_IN_MONITOR) resume.setreportedCallId(whisperCtx().sup().m_agentInfo.m_cstaCallId);
    resume.setDestination(0);
    if (SilmCstaInterface::raise(resume, distributor) != 1) SilmTraceWarning("Unable to send CSTAInfo(Resume).");
}

// Ends this supervisor's whisper and tells the agent side only when nobody else whispers. With
// supervisors A and B on one agent, A's end sends nothing and B's later end sends MONITORING_END.
// The own mark must be cleared before the query, or this supervisor would count itself. If
// clearing fails, the query is skipped and no notification goes out.
void SilmCoClearWhisperStatusAndNotifyAgent(UceDistributor* distributor)
{
    if (!setWhisperMark(false)) {
        SilmTraceWarning("Failed updating whisper status in ssal");
    } else if (!SilmSsalInterface::hasWhisperSupervisors(SilmCoAgentKey())) {
        if (SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_MONITORING_END, SILM_MONITOR_WHISPER,
                                                        SilmCoAgentNotificationDest(),
                                                        SilmCoOwnSecurity()) != SILM_RC_SUCCESS)
            SilmTraceWarning("Could not send MONITORING_END notification to agent");
    } else {
        SilmTraceInfo("Skipped notifying the agent.Other whisper supervisors exist.");
    }
    // The key is handled whatever happened in the store, so the phone does not keep showing a
    // whisper because of an SSAL failure.
    if (!whisperByKey()) return;
    if (SilmCoSendToggleKeyMsg(distributor, kWhisperToggleIdle, true) != 1)
        SilmTraceError("Failed sending MWCI_TOGGLE_KEY(Idle)");
    // Dropped even when the send failed, so a second clean-up, such as one on release, does not
    // send idle again.
    whisperByKey(false);
}

// The clean-up without a notification to the agent, used when the agent side suspended the call or
// a barge-in replaces the whisper. With resetStore false only the key is dealt with.
void SilmCoClearWhisperStatus(UceDistributor* distributor, bool resetStore)
{
    if (resetStore && !setWhisperMark(false)) SilmTraceError("Unable to modify Whisper status in SSAL.");
    if (!whisperByKey()) return;
    if (SilmCoSendToggleKeyMsg(distributor, kWhisperToggleIdle, true) != 1)
        SilmTraceError("Failed sending MWCI_TOGGLE_KEY(Idle)");
    whisperByKey(false);
}

// Answers a whisper that did not come about, in the channel it was asked through: idle to the
// toggle key, or else a refusal over CSTA. Callers here pass false for resetStore, as the mark is
// set only after the agent side has accepted.
void SilmCoRejectWhisperRequest(UceDistributor* distributor, bool resetStore)
{
    if (resetStore && !setWhisperMark(false)) SilmTraceError("Unable to modify Whisper status in SSAL.");
    if (whisperByKey()) {
        if (SilmCoSendToggleKeyMsg(distributor, kWhisperToggleIdle, false) != 1)
            SilmTraceError("Failed sending MWCI_TOGGLE_KEY(Idle)");
        whisperByKey(false);
    } else {
        SilmCoSendCstaChangeConnectionInfoRespIfApplicable(distributor, kWhisperCstaRefused, true);
    }
}

// Common end of the failure continuations below: the CTI side gets the refusal where one applies,
// then the general error handling chooses the next state.
int SilmCoWhisperFailure(void* event, void* distributor, int32_t)
{
    SilmCoSendCstaChangeConnectionInfoRespIfApplicable(SilmSupDistributorOf(distributor), kWhisperCstaRefused, false);
    return SilmCoError(event, distributor);
}

// ---- state 21 ----
int SilmCoWaitWhisperResp_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = readMwci(event, size);
        return waitingMessage(SilmCoMwciType(data), data, size, event, distributor);
    } catch (const SilmException& e) {
        e.Log();
        // The whisper did not come about: the requester told, back to listening.
        SilmCoRejectWhisperRequest(SilmSupDistributorOf(distributor), false);
    }
    return SILM_CO_IN_MONITOR;
}

// The agent side did not answer in time. The port has not been switched yet, so monitoring resumes
// directly without a media server request.
int SilmCoWaitWhisperResp_EvTimeout(void*, void* distributor)
{
    SilmTraceInfo("SilmCoWaitBeginConfResp_EvTimeout");
    SilmCoRejectWhisperRequest(SilmSupDistributorOf(distributor), false);
    return SILM_CO_IN_MONITOR;
}

// The request has already gone to the agent side, so the notifying clean-up runs before the
// general release.
int SilmCoWaitWhisperResp_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmCoWaitWhisperResp_EvReleaseA");
    SilmCoClearWhisperStatusAndNotifyAgent(SilmSupDistributorOf(distributor));
    return SilmCoSupervisorRelease(event, distributor);
}

// ---- state 22 ----
int SilmCoInWhisper_EvMWCInfo(void* event, void* distributor)
{
    try {
        size_t size = 0;
        const sUceMWCInfo* data = readMwci(event, size);
        return whisperingMessage(SilmCoMwciType(data), data, size, event, distributor);
    } catch (const SilmException&) {
        SilmTraceError("SilmCoSvcModel::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
    }
    // Unlike in the waiting state, a message that raises an exception does not end the whisper;
    // the state is kept.
    return -1;
}

int SilmCoInWhisper_EvCSTAInfo(void* event, void* distributor)
{
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    if (type != CSTAINFO_TYPE_SILENT_MONITOR) {
        // The exception is built only to be logged and is not thrown, so the whisper goes on.
        SilmException("CstaInfoType != SILENT_MONITOR. Ignoring.").Log();
        return -1;
    }
    UceDistributor* d = SilmSupDistributorOf(distributor);
    // The CTI side asks: clearing the whisper sets a phone's key that began
    // it idle and clears the key's mark, so the answers go to the CTI side.
    if (silmType == kCstaWhisperBarge) {
        SilmTraceInfo("SILMON_TYPE_BARGE received. process request");
        SilmCoClearWhisperStatus(d, true);
        return SilmCoProcessBargeInRequest(event, distributor);
    }
    // No separate clean-up is needed as for barge-in, because the silent request clears the marks
    // itself and also notifies the agent side.
    if (silmType == kCstaWhisperSilent) {
        SilmTraceInfo("SILMON_TYPE_SILENT received. process request");
        return SilmCoProcessSilentMonitorRequest(distributor);
    }
    SilmTraceInfo("Csta info of type (%d) was ignored", static_cast<int>(silmType));
    return -1;
}

int SilmCoInWhisper_EvMediaInfoA(void* event, void* distributor)
{
    int32_t purpose = -1, action = -1;
    SilmCoMediaInfoOf(static_cast<UceEvent*>(event), purpose, action);
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (action == eActionRequest && purpose == ePurposeDefault) {
        // A new media request from the phone does not interrupt the whisper. Its secure-media
        // state is noted, the port is modified with the phone's SDP but stays active, and the
        // phone gets its acknowledgement only from the success continuation.
        whisperCtx().sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinMediaInfo();
        whisperCtx().consumeMessage = true;
        return modifyPort(d, SILM_PORT_ACTIVE, true, SilmCoInWhisper_postHandleConnActiveSDPMSAck,
                          SilmCoInWhisper_postHandleConnActiveSDPMSNack);
    }
    if (action == eActionRequest && purpose == ePurposeHold) {
        SilmTraceInfo("Hold request while whisper.Whisper will be cancelled.");
        // Hold ends the whisper before the port goes inactive. The resume flag is set to true
        // here, while the suspend and error paths set it to false. One routine takes the media
        // server's answer, good or bad.
        SilmCoClearWhisperStatusAndNotifyAgent(d);
        SilmCoSetResumeAfterHold(true);
        whisperCtx().consumeMessage = true;
        return modifyPort(d, SILM_PORT_INACTIVE, true, SilmCoInMonitor_postHandleHold, SilmCoInMonitor_postHandleHold);
    }
    SilmTraceInfo("Media Info not handled: purpose = %d , action = %d", static_cast<int>(purpose),
                  static_cast<int>(action));
    return -1;
}

int SilmCoInWhisper_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmCoInWhisper_EvReleaseA");
    SilmCoClearWhisperStatusAndNotifyAgent(SilmSupDistributorOf(distributor));
    return SilmCoSupervisorRelease(event, distributor);
}

// ---- continuations ----
int SilmCoWaitWhisperResp_postHandleConnActiveMSAck(void* event, void* distributor)
{
    // The same pair is passed that was stored with the request, so that an answer to another
    // request can put it back and this step keeps waiting. The other continuations follow the same
    // pattern.
    if (!modifyAnswered(event, SilmCoWaitWhisperResp_postHandleConnActiveMSAck,
                        SilmCoWaitWhisperResp_postHandleConnActiveMSNack))
        return -1;
    UceDistributor* d = SilmSupDistributorOf(distributor);
    // Sent only now that the port is active, so the CTI side does not hear of a whisper that the
    // media server could still refuse.
    SilmCoSendCstaInfoResume(d, SILM_CSTA_CAUSE_IN_MONITOR, SILM_CSTA_MONITORING_WHISPER);
    // The key's mark stays while the phone shows the whisper taken, so that
    // the whisper's end sets the key idle again; a phone that never learnt
    // of the whisper has nothing to be told.
    if (whisperByKey() && SilmCoSendToggleKeyMsg(d, kWhisperToggleStopHunt, true) != 1) {
        SilmTraceInfo("Failed sending MWCInfo(togglekey,MLHG_TERMINAL_STOP_HUNT) for Whisper via toggle key");
        whisperByKey(false);
    }
    return SILM_CO_IN_WHISPER;
}

int SilmCoWaitWhisperResp_postHandleConnActiveMSNack(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoWaitWhisperResp_postHandleConnActiveMSAck,
                        SilmCoWaitWhisperResp_postHandleConnActiveMSNack))
        return -1;
    return SilmCoWhisperFailure(event, distributor, 1);
}

int SilmCoInWhisper_postHandleSuspendMSAck(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleSuspendMSAck, SilmCoInWhisper_postHandleSuspendMSNack))
        return -1;
    // Second half of backToListening: the port is listening again, so the stop intercept can be
    // played.
    SilmCoSetResumeAfterHold(false);
    return SilmCoPlayStopIntercept(event, distributor);
}

int SilmCoInWhisper_postHandleSuspendMSNack(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleSuspendMSAck, SilmCoInWhisper_postHandleSuspendMSNack))
        return -1;
    return SilmCoWhisperFailure(event, distributor, 1);
}

int SilmCoInWhisper_postHandleConnActiveSDPMSAck(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleConnActiveSDPMSAck,
                        SilmCoInWhisper_postHandleConnActiveSDPMSNack))
        return -1;
    // The media server's SDP is taken over before the phone's request is acknowledged. The whisper
    // itself has not changed, so the state stays the same.
    SilmCoTakeMediaServerSdp();
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    return SILM_CO_IN_WHISPER;
}

int SilmCoInWhisper_postHandleConnActiveSDPMSNack(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleConnActiveSDPMSAck,
                        SilmCoInWhisper_postHandleConnActiveSDPMSNack))
        return -1;
    return SilmCoWhisperFailure(event, distributor, 1);
}

int SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck,
                        SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack))
        return -1;
    // Reporting the continuous type tells the CTI side that the whisper is over and plain
    // monitoring goes on.
    SilmCoSendCstaInfoResume(SilmSupDistributorOf(distributor), SILM_CSTA_CAUSE_IN_MONITOR,
                             SILM_CSTA_MONITORING_CONTINUOUS);
    return SILM_CO_IN_MONITOR;
}

int SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack(void* event, void* distributor)
{
    if (!modifyAnswered(event, SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck,
                        SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack))
        return -1;
    // The whisper marks were already cleared when silent mode was requested, so only the refusal
    // and the error handling remain.
    return SilmCoWhisperFailure(event, distributor, 1);
}
}  // namespace silmService
