// The continuous supervisor's session states (silmsupContinuousSession.h).
#include "silmsupContinuousSession.h"

#include <cstring>

#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupAgentTracking.h"
#include "silmsupContinuousBargeIn.h"
#include "silmsupContinuousCircuit.h"
#include "silmsupContinuousCommon.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupContinuousSetup.h"
#include "silmsupContinuousWhisper.h"

namespace silmService
{
namespace
{
// Marks the call as held by the supervisor: suspendedHold sets it and holdingSendOnlyMSresp clears
// it when the phone leaves hold.
constexpr uint64_t kInd2SupervisorHeld = 0x1000000000000000ull;
// The two request kinds of the CTI side that this file tells apart. A listening session acts on
// them, while a suspended or held one refuses them.
constexpr int32_t kCstaSilmBarge = 5;
constexpr int32_t kCstaSilmWhisper = 13;

SilmCOSupervisorContext& ctx()
{
    return SilmCoCurrentContext();
}

sSilmCoView& view()
{
    return SilmCoCurrentContext().co();
}

// The mark remembers whether the session should listen again. holdingSendOnlyMSresp reads it when
// the phone leaves hold: set, the session goes to state 13; cleared, it takes the inactive road.
void setResumeAfterHold(bool on)
{
    if (on)
        view().m_flags1 |= SILM_CO_F1_RESUME_AFTER_HOLD;
    else
        view().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_RESUME_AFTER_HOLD);
}

// The start and stop intercepts on the circuit are left to one supervisor. The others skip the
// playing and go straight to the continuation.
bool isOwner()
{
    return SilmCoIsFirstInSsalEntry();
}

// Compares the sender's context with the stored agent context byte by byte, so another call of the
// same agent does not match.
bool fromStoredAgentCall(const sCommonContextId& sender)
{
    const sCommonContextId& agent = ctx().sup().m_agentInfo.m_agentContext;
    return std::memcmp(&sender, &agent, sizeof sender) == 0;
}

int stopIntercept(void* event, void* distributor)
{
    return SilmCoPlayStopIntercept(event, distributor);
}

// A suspend is acted on only when it comes from this supervisor's agent.
bool acceptedSuspend(const cSilmSuspendEv& suspend)
{
    if (SilmSupervisorIsValidSuspend(&suspend)) return true;
    SilmTraceInfo("Ignore suspend action");
    return false;
}

void storeAgentFromSender(const cSilmSuspendEv& suspend)
{
    const sSilmSendRecvInfo sender = suspend.getSource();
    // The 17 zeroed bytes leave a terminating zero behind an alias of up to 16 bytes, which the
    // sender's field does not have to contain itself.
    char alias[17] = {};
    std::memcpy(alias, sender.m_alias, sizeof sender.m_alias);
    ctx().storeAgentInfo(sender.m_context, alias, sender.m_model);
}

// The agent's call has gone: the CTI side told first, then the line that
// names why, then the inactive handling of a suspended session.
int agentCallGone(void* event, void* distributor, const char* why)
{
    SilmCoSendCstaSuspend(SilmSupDistributorOf(distributor), SILM_CSTA_CAUSE_END_CONFERENCE);
    SilmTraceInfo("%s", why);
    // The stored agent is detached before the inactive handling, so what follows already sees a
    // session without an agent.
    SilmCoDetachFromAgent(SilmSupDistributorOf(distributor));
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoSuspended_postHandlePlaySessionInactiveIntercept);
}

// The key switched off on the phone, with the key as received. The answer
// goes the way of every toggle-key answer, which this model does not take
// for the phone's next request.
void answerToggleKey(const sUceMWCInfo* data, size_t size, UceDistributor* d)
{
    const cMwcInfoToggleKey received(data, size);
    if (SilmCoSendToggleKeyMsg(d, received.getMwciToggleKey(), 0, false) != 1)
        SilmTraceInfo("Failed sending MWCI_TOGGLE_KEY(Idle)");
    ctx().consumeMessage = true;
}

// The messages the four states take alike (circuit information,
// notifications, security updates, transfers); true when handled.
bool commonMessage(int32_t type, const sUceMWCInfo* data, size_t size, void* event, UceDistributor* d, int& next)
{
    // "next" is written only in the cases that return true. On false the caller passes the message
    // to the state's own handler.
    switch (type) {
    case UCE_MWCI_SILM_INFO_REQ:
        SilmTraceInfo("Processing silm info request");
        next = SilmCoProcessCirquitInfoReq(cSilmInfoReqEv(data, size));
        return true;
    case UCE_MWCI_SILM_NOTIFICATION:
        SilmTraceInfo("Processing silm notification event");
        next = SilmCoProcessNotificationEv(event, d, cSilmNotificationEv(data, size));
        return true;
    case UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS:
        SilmTraceInfo("Process security update from SCC");
        next = SilmCoProcessSCCNotificationEv(event, d, *data);
        return true;
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ: next = SilmCoProcessTransferReq(event, d); return true;
    default: return false;
    }
}

// Continuations of this file that the pending pair keeps.
int suspendedMediaInfoDefReq(void* event, void* distributor);
int suspendedSendOnlyMSResp(void* event, void* distributor);
int suspendedSendOnlyMSRespPlayStart(void* event, void* distributor);
int suspendedHold(void* event, void* distributor);
int inMonitorMediaInfoDefReq(void* event, void* distributor);
int inMonitorSendOnlyMSRespPlaySessInc(void* event, void* distributor);
int inMonitorSendOnlyMSResp(void* event, void* distributor);
int holdingSendOnlyMSresp(void* event, void* distributor);
int holdingInactiveMSAck(void* event, void* distributor);
int holdingInactiveMSNack(void* event, void* distributor);

// The start intercept played by the circuit's owner (17), else listening
// at once; only the resume road itself names the owner's intercept.
int playStartOrContinue(void* event, void* distributor, bool traced)
{
    // A supervisor who does not own the circuit has nothing to wait for, so the continuation runs
    // now and leads directly to state 13.
    if (!isOwner()) return SilmCoSuspended_postHandlePlayStartIntercept(event, distributor);
    if (traced) SilmTraceInfo("Cirquit owner, play start intercept");
    SilmCoPlayIntercept(SilmSupDistributorOf(distributor), SILM_ANN_MONITORING_START, true, 0, 0);
    // The same routine stands for both outcomes: an intercept that could not be played must not
    // keep the supervisor from listening.
    SilmCoSetPending(SilmCoSuspended_postHandlePlayStartIntercept, SilmCoSuspended_postHandlePlayStartIntercept);
    return SILM_CO_PLAY_MS_INTERCEPT;
}

// The resume road of a suspended session.
int resumeFromSuspended(void* event, void* distributor)
{
    // Three roads lead back to listening. A phone held while inactive is first asked for new
    // media, a port made inactive is switched back to send only, and otherwise the start intercept
    // follows at once.
    if (SilmCoHoldCallWhenInactive()) {
        SilmTraceInfo("Hold call when Inactive attribute. Raise MEDIA_INFO_REQ mwci");
        SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
        SilmCoSetPending(suspendedMediaInfoDefReq, suspendedMediaInfoDefReq);
        return SILM_CO_WAIT_MEDIA_INFO;
    }
    if ((view().m_flags2 & SILM_CO_F2_INACTIVE_PORT_FOR_SUSPEND) != 0) {
        SilmTraceInfo("Modify port to send only");
        // Cleared as the change is requested, so a later resume does not modify the port a second
        // time.
        view().m_flags2 &= static_cast<uint8_t>(~SILM_CO_F2_INACTIVE_PORT_FOR_SUSPEND);
        SilmCoModifyPort(SilmSupDistributorOf(distributor), SILM_PORT_SEND_ONLY);
        SilmCoSetPending(suspendedSendOnlyMSRespPlayStart, suspendedSendOnlyMSRespPlayStart);
        return SILM_CO_WAIT_MS_RESP;
    }
    return playStartOrContinue(event, distributor, true);
}

// A modification of the supervisor's port asked by its phone; 8.
int modifyPortFor(void* distributor, int32_t mode, tSilmPendingHandler success, tSilmPendingHandler failure)
{
    // The phone's request is answered only after the media server has replied, so the message is
    // consumed here and the continuation sends the acknowledgement.
    ctx().consumeMessage = true;
    SilmCoModifyPort(SilmSupDistributorOf(distributor), mode);
    SilmCoSetPending(success, failure);
    return SILM_CO_WAIT_MS_RESP;
}

int suspendedMediaInfoDefReq(void*, void* distributor)
{
    // Runs for the phone's media as well as for a missing answer, because it stands on both sides
    // of the pair. The port is switched to send only and the start intercept follows in the next
    // continuation.
    SilmCoModifyPort(SilmSupDistributorOf(distributor), SILM_PORT_SEND_ONLY);
    SilmCoSetPending(suspendedSendOnlyMSRespPlayStart, suspendedSendOnlyMSRespPlayStart);
    return SILM_CO_WAIT_MS_RESP;
}

int suspendedSendOnlyMSResp(void*, void* distributor)
{
    // The media server's SDP goes into the call context before the security is judged and the
    // phone is acknowledged. The session stays suspended; only its media have been renewed.
    SilmCopyMsSdpToRWContext(1);
    if (SilmCoHoldCallWhenInactive()) SilmChangeConnModeToRWContext(1, 1);
    ctx().sup().m_supervisorHasSecureSdp = SilmIsSecureSdp(1, false);
    SilmCoProcessSecurityStatus();
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    return SILM_CO_SUSPENDED;
}

int suspendedSendOnlyMSRespPlayStart(void* event, void* distributor)
{
    SilmCoTakeMediaServerSdp();
    if (SilmCoHoldCallWhenInactive()) {
        // The mode passed is 3 because the session is about to listen; the continuations that
        // leave it inactive pass 1.
        SilmChangeConnModeToRWContext(3, 1);
        SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    }
    return playStartOrContinue(event, distributor, false);
}

// The phone is acknowledged with the hold purpose, the CTI side learns that the supervisor caused
// the suspend, and the call is marked as held. The resume mark is not touched, as mediaInfo has
// set it already.
int suspendedHold(void*, void* distributor)
{
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeHold);
    SilmCoSendCstaSuspend(SilmSupDistributorOf(distributor), SILM_CSTA_CAUSE_SUPERVISOR_ACTION);
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2SupervisorHeld);
    return SILM_CO_HOLDING;
}

int inMonitorMediaInfoDefReq(void*, void* distributor)
{
    // Second step after a stop intercept for phones that are held while inactive: renew the port,
    // acknowledge the phone in the next continuation, then go on to the inactive handling.
    SilmCoModifyPort(SilmSupDistributorOf(distributor), SILM_PORT_SEND_ONLY);
    SilmCoSetPending(inMonitorSendOnlyMSRespPlaySessInc, inMonitorSendOnlyMSRespPlaySessInc);
    return SILM_CO_WAIT_MS_RESP;
}

int inMonitorSendOnlyMSRespPlaySessInc(void* event, void* distributor)
{
    SilmCoTakeMediaServerSdp();
    // The connection mode is changed before the acknowledgement is sent, so that the phone is
    // answered for an inactive session.
    if (SilmCoHoldCallWhenInactive()) SilmChangeConnModeToRWContext(1, 1);
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoInMonitor_postHandlePlaySessionInactiveIntercept);
}

int inMonitorSendOnlyMSResp(void*, void* distributor)
{
    // The listening supervisor's phone has re-negotiated its media. The new SDP is taken over and
    // acknowledged, and the session keeps listening.
    SilmCoTakeMediaServerSdp();
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    return SILM_CO_IN_MONITOR;
}

int holdingSendOnlyMSresp(void* event, void* distributor)
{
    SilmCoTakeMediaServerSdp();
    // Example: hold pressed in state 13 set the mark, so leaving hold ends in state 13 again. Hold
    // pressed in state 12 cleared it, and the session returns to the inactive handling, unless a
    // resume arrived meanwhile.
    const bool resume = (view().m_flags1 & SILM_CO_F1_RESUME_AFTER_HOLD) != 0;
    if (SilmCoHoldCallWhenInactive() && !resume) SilmChangeConnModeToRWContext(1, 1);
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeDefault);
    // Sent on both roads, since the supervisor has ended the hold whether or not there is an agent
    // to listen to.
    SilmCoSendCstaInfoResume(SilmSupDistributorOf(distributor), SILM_CSTA_CAUSE_SUPERVISOR_ACTION,
                             SILM_CSTA_MONITORING_CONTINUOUS);
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2SupervisorHeld);
    if (resume) {
        SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
        return SILM_CO_IN_MONITOR;
    }
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoHolding_postHandlePlaySessionInactiveIntercept);
}

// Returns true only for a media server answer with an index other than that of the port
// modification. The pair is then stored again, and the caller returns -1 to keep waiting.
bool mismatchedModifyAnswer(void* event, tSilmPendingHandler success, tSilmPendingHandler failure)
{
    sMediaSrvrResp answer{};
    if (!SilmCoMsAnswerOf(static_cast<UceEvent*>(event), answer) || answer.m_serviceIndex == SILM_CO_INDEX_MODIFY_PORT)
        return false;
    SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
    SilmCoSetPending(success, failure);
    return true;
}

int holdingInactiveMSAck(void* event, void* distributor)
{
    const auto* e = static_cast<UceEvent*>(event);
    // Without a media server answer there is no SDP to take over, so the session simply stays in
    // hold and nothing is acknowledged.
    if (e == nullptr || e->get_event_id() != EvUCEMediaSrvrResp) return SILM_CO_HOLDING;
    if (mismatchedModifyAnswer(event, holdingInactiveMSAck, holdingInactiveMSNack)) return -1;
    SilmCoTakeMediaServerSdp();
    SilmCoAckMediaInfo(SilmSupDistributorOf(distributor), ePurposeHold);
    return SILM_CO_HOLDING;
}

int holdingInactiveMSNack(void* event, void* distributor)
{
    if (mismatchedModifyAnswer(event, holdingInactiveMSAck, holdingInactiveMSNack)) return -1;
    // A refused modification, or one that got no answer, ends the session through the common error
    // road, which removes the store entry first.
    return SilmCoError(event, distributor);
}

// Media information from the supervisor's phone in states 12, 13 and 14.
int mediaInfo(void* event, void* distributor, int state)
{
    // Both start at -1, so a message whose kinds are not filled in matches neither request below.
    int32_t purpose = -1, action = -1;
    SilmCoMediaInfoOf(static_cast<UceEvent*>(event), purpose, action);
    // A suspended session takes the media's security whatever is asked; a
    // listening one only with the re-negotiation that keeps it listening.
    const bool defaultRequest = action == eActionRequest && purpose == ePurposeDefault;
    if (state == SILM_CO_SUSPENDED || (state == SILM_CO_IN_MONITOR && defaultRequest))
        ctx().sup().m_supervisorHasSecurePdu = SilmIsSecureRtpCallinMediaInfo();
    // A default request asks for the media again. The port is set to send only in all three
    // states; only the continuation differs and decides which state follows. A refusal goes to
    // SilmCoError.
    if (defaultRequest) {
        if (state == SILM_CO_HOLDING) {
            SilmTraceInfo("Default request received");
            return modifyPortFor(distributor, SILM_PORT_SEND_ONLY, holdingSendOnlyMSresp, SilmCoError);
        }
        return modifyPortFor(distributor, SILM_PORT_SEND_ONLY,
                             state == SILM_CO_SUSPENDED ? suspendedSendOnlyMSResp : inMonitorSendOnlyMSResp,
                             SilmCoError);
    }
    if (action == eActionRequest && purpose == ePurposeHold) {
        // The phone is on hold already, so the port is made inactive again with a pair of its own,
        // and the resume mark stays as it is.
        if (state == SILM_CO_HOLDING)
            return modifyPortFor(distributor, SILM_PORT_INACTIVE, holdingInactiveMSAck, holdingInactiveMSNack);
        SilmTraceInfo("Hold request received");
        // Remembers where the hold began: from state 13 the session listens again afterwards, from
        // state 12 it stays suspended.
        setResumeAfterHold(state == SILM_CO_IN_MONITOR);
        return modifyPortFor(distributor, SILM_PORT_INACTIVE, suspendedHold, SilmCoError);
    }
    if (state == SILM_CO_HOLDING && action != eActionRequest)
        SilmTraceError("MediaInfo action(%d) not handled.", static_cast<int>(action));
    else
        SilmTraceInfo("Media Info not handled: purpose = %d , action = %d", static_cast<int>(purpose),
                      static_cast<int>(action));
    // An unhandled request is not marked as consumed here and leaves the state alone.
    return -1;
}

// CTI information in states 12, 13 and 14: a barge-in or whisper request
// is refused with a negative change-connection answer.
int cstaInfo(void* event, void* distributor, const char* refusal)
{
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    // Other CTI information does not concern this model; it is logged and no answer is sent.
    if (type != CSTAINFO_TYPE_SILENT_MONITOR) {
        SilmException("CstaInfoType != SILENT_MONITOR. Ignoring.").Log();
        return -1;
    }
    if (silmType == kCstaSilmBarge || silmType == kCstaSilmWhisper) {
        SilmTraceInfo("%s", refusal);
        // The requester waits for an answer, so the refusal is sent even though the state does not
        // change.
        SilmCoSendCstaChangeConnectionInfoRespIfApplicable(SilmSupDistributorOf(distributor), 2, true);
        return -1;
    }
    SilmTraceInfo("Csta info of type (%d) was ignored", static_cast<int>(silmType));
    return -1;
}

// Asks the phone for its media again and starts the timer anew, so the refresh repeats for as long
// as the session stays in this state.
int inactivityRefresh(void* distributor)
{
    SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor), true);
    SilmCoStartInactivityTimer();
    return -1;
}
// The monitoring messages of states 12, 13 and 14: those the three take
// alike, then the state's own.
using tStateMessage = int (*)(int32_t type, const sUceMWCInfo* data, size_t size, void* event, void* distributor);
int onStateMessage(void* event, void* distributor, tStateMessage own)
{
    // A SilmException from reading or handling the message is logged and the state stays. Whatever
    // was changed before the throw is not undone.
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoMwciOf(static_cast<UceEvent*>(event), size);
        const int32_t type = SilmCoMwciType(data);
        int next = -1;
        // The common messages are tried first, so a state's own handler never sees the types
        // listed in commonMessage.
        if (commonMessage(type, data, size, event, SilmSupDistributorOf(distributor), next)) return next;
        return own(type, data, size, event, distributor);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int suspendedMessage(int32_t type, const sUceMWCInfo* data, size_t size, void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    switch (type) {
    case UCE_MWCI_SILM_RESUME:
        // A resume that is not accepted must leave the mark and the state alone, hence the check
        // comes first.
        if (!SilmCoProcessResumeReq(d, cSilmResumeEv(data, size))) return -1;
        setResumeAfterHold(true);
        return resumeFromSuspended(event, distributor);
    case UCE_MWCI_SILM_SUSPEND: {
        const cSilmSuspendEv suspend(data, size);
        if (!acceptedSuspend(suspend)) return -1;
        SilmTraceInfo("Processing suspend action");
        // Only the release of the agent's call changes anything for the session. A handover just
        // replaces the stored agent with the sender, and other causes need no action because the
        // session is suspended already.
        if (suspend.getSuspendCause() == SILM_SUSPEND_CALL)
            return agentCallGone(event, distributor, "Agent call released. Clear agent info from context");
        if (suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) {
            SilmTraceInfo("Agent call handover.");
            storeAgentFromSender(suspend);
        }
        return -1;
    }
    case UCE_MWCI_SILM_ERROR: {
        SilmTraceInfo("Processing silm error event");
        const cSilmErrorEv error(data, size);
        // An error from any other agent's call must not detach this session.
        if (!SilmSupervisorIsThisMyAgent(error.getSrcCtxId(), error.getContactId(), error.getEpId())) return -1;
        return agentCallGone(event, distributor, "Received silm error from agent ctx. Clear agent info from context");
    }
    case UCE_MWCI_TOGGLE_KEY:
        SilmTraceInfo("MWCI_TOGGLE_KEY received in Suspended.Rejecting...");
        answerToggleKey(data, size, d);
        return -1;
    default:
        SilmTraceWarning("SilmCoSvcModel::MWCInfo type(%d) is not handled.Ignoring...", static_cast<int>(type));
        return -1;
    }
}

int inMonitorMessage(int32_t type, const sUceMWCInfo* data, size_t size, void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    switch (type) {
    case UCE_MWCI_SILM_RESUME: return SilmCoProcessResumeInMonitor(cSilmResumeEv(data, size));
    case UCE_MWCI_SILM_SUSPEND: {
        const cSilmSuspendEv suspend(data, size);
        if (!acceptedSuspend(suspend)) return -1;
        SilmTraceInfo("Processing suspend action");
        // Detached before the intercept starts, because the continuation that reports the suspend
        // to the CTI side later reads the stored endpoint to choose its cause.
        if (suspend.getSuspendCause() == SILM_SUSPEND_CALL) SilmCoDetachFromAgent(d);
        if (suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) storeAgentFromSender(suspend);
        // Whatever the cause, listening stops here, and a hold pressed after this must not lead
        // back to state 13.
        setResumeAfterHold(false);
        return stopIntercept(event, distributor);
    }
    case UCE_MWCI_SILM_ERROR: {
        const cSilmErrorEv error(data, size);
        // The check is against the stored call itself, so a late error from an earlier call of the
        // agent does not stop the monitoring.
        if (!fromStoredAgentCall(error.getSrcCtxId())) {
            SilmTraceInfo("Ignoring Error msg.");
            return -1;
        }
        SilmTraceInfo("Processing silm error event");
        SilmCoDetachFromAgent(d);
        setResumeAfterHold(false);
        return stopIntercept(event, distributor);
    }
    case UCE_MWCI_TOGGLE_KEY: {
        const cMwcInfoToggleKey key(data, size);
        if (key.getMwciToggleKey().m_serviceId == SILMC_BI_model_id) {
            SilmTraceInfo("MWCI_TOGGLE_KEY for barge in received");
            // The received key is kept for the answer, and the flag records that the request came
            // from the phone's key and not from the CTI side. Both have to be set before the
            // request is processed.
            ctx().sup().m_toggleData = key.getMwciToggleKey();
            ctx().co().m_flags1 |= SILM_CO_F1_FEATURE_BY_TOGGLE_KEY;
            ctx().consumeMessage = true;
            return SilmCoProcessBargeInRequest(event, distributor);
        }
        if (key.getMwciToggleKey().m_serviceId == CSILM_WHISPER_model_id) {
            SilmTraceInfo("MWCI_TOGGLE_KEY for whisper received");
            ctx().sup().m_toggleData = key.getMwciToggleKey();
            ctx().consumeMessage = true;
            ctx().co().m_flags1 |= SILM_CO_F1_FEATURE_BY_TOGGLE_KEY;
            return SilmCoProcessWhisperRequest(distributor);
        }
        // A key of another service is neither answered nor consumed.
        SilmTraceInfo("Unknown MWCI_TOGGLE_KEY service.Ignoring...");
        return -1;
    }
    default: SilmTraceWarning("MWCInfo type(%d) is not handled.Ignoring...", static_cast<int>(type)); return -1;
    }
}

int holdingMessage(int32_t type, const sUceMWCInfo* data, size_t size, void*, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    switch (type) {
    case UCE_MWCI_SILM_RESUME:
        // The phone is still on hold, so an accepted resume changes no state. It only informs the
        // CTI side and sets the mark that sends the session to state 13 when the hold ends.
        if (!SilmCoProcessResumeReq(d, cSilmResumeEv(data, size))) return -1;
        SilmCoSendCstaInfoResume(d, SILM_CSTA_CAUSE_IN_MONITOR, SILM_CSTA_MONITORING_CONTINUOUS);
        SilmTraceInfo("set m_resumeMonitorAfterHold indicator");
        setResumeAfterHold(true);
        // The third argument is false where the state does not wait for the intercept, as here,
        // and true where the session then enters the waiting state.
        if (isOwner()) SilmCoPlayIntercept(d, SILM_ANN_MONITORING_START, false, 0, 0);
        return -1;
    case UCE_MWCI_SILM_SUSPEND: {
        const cSilmSuspendEv suspend(data, size);
        if (!acceptedSuspend(suspend)) return -1;
        SilmTraceInfo("Processing suspend action");
        setResumeAfterHold(false);
        const bool released = suspend.getSuspendCause() == SILM_SUSPEND_CALL;
        const bool owner = isOwner();
        // The stop intercept is waited for only when the agent's call was released, so "released"
        // itself is passed on. For other causes the session remains in hold and goes on at once.
        if (owner) SilmCoPlayIntercept(d, SILM_ANN_MONITORING_STOP, released, 0, 0);
        if (released) {
            SilmCoSendCstaSuspend(d, SILM_CSTA_CAUSE_END_CONFERENCE);
            SilmTraceInfo("Suspend cause: RELEASE. Clear agent info");
            SilmCoDetachFromAgent(d);
            // A supervisor who is not the owner has played nothing, so there is no answer to wait
            // for.
            if (!owner) return -1;
            SilmCoSetPending(SilmCoHolding_postHandlePlayStopIntercept, SilmCoHolding_postHandlePlayStopIntercept);
            return SILM_CO_PLAY_MS_INTERCEPT;
        }
        // The new agent call is stored before the CTI side is told, and the session keeps its hold
        // until that call resumes.
        if (suspend.getSuspendCause() == SILM_SUSPEND_HANDOVER) storeAgentFromSender(suspend);
        SilmCoSendCstaSuspend(d, SILM_CSTA_CAUSE_SILM_SUSPEND);
        return -1;
    }
    case UCE_MWCI_SILM_ERROR: {
        SilmTraceInfo("Processing silm error event");
        const cSilmErrorEv error(data, size);
        if (!SilmSupervisorIsThisMyAgent(error.getSrcCtxId(), error.getContactId(), error.getEpId())) return -1;
        SilmCoSendCstaSuspend(d, SILM_CSTA_CAUSE_END_CONFERENCE);
        SilmTraceInfo("Receive error from agent ctx. Clear agent info from context");
        SilmCoDetachFromAgent(d);
        setResumeAfterHold(false);
        // Detaching and clearing the mark apply to each supervisor; only the owner also plays the
        // stop intercept and waits for it.
        if (!isOwner()) return -1;
        SilmCoPlayIntercept(d, SILM_ANN_MONITORING_STOP, true, 0, 0);
        SilmCoSetPending(SilmCoHolding_postHandlePlayStopIntercept, SilmCoHolding_postHandlePlayStopIntercept);
        return SILM_CO_PLAY_MS_INTERCEPT;
    }
    // The key is consumed without an answer, and the hold goes on.
    case UCE_MWCI_TOGGLE_KEY: ctx().consumeMessage = true; return -1;
    default:
        SilmTraceWarning("SilmCoSvcModel::MWCInfo type(%d) is not handled.Ignoring...", static_cast<int>(type));
        return -1;
    }
}

}  // namespace

// Lists the continuations that the states of this file store or hand on. SilmCoError lives with
// the release routines but is registered here, because mediaInfo uses it as the failure side of
// its pairs.
void SilmCoRegisterSessionRoutines()
{
    for (tSilmPendingHandler routine :
         {SilmCoSuspended_postHandlePlayStartIntercept, SilmCoSuspended_postHandlePlaySessionInactiveIntercept,
          SilmCoInMonitor_postHandlePlaySessionInactiveIntercept, SilmCoInMonitor_postHandlePlayStopIntercept,
          SilmCoHolding_postHandlePlayStopIntercept, SilmCoHolding_postHandlePlaySessionInactiveIntercept,
          suspendedMediaInfoDefReq, suspendedSendOnlyMSResp, suspendedSendOnlyMSRespPlayStart, suspendedHold,
          inMonitorMediaInfoDefReq, inMonitorSendOnlyMSRespPlaySessInc, inMonitorSendOnlyMSResp, holdingSendOnlyMSresp,
          holdingInactiveMSAck, holdingInactiveMSNack, SilmCoError})
        SilmSupRegisterPendingRoutine(routine);
}


// The stop intercept (silmsupContinuousSession.h).
int SilmCoPlayStopIntercept(void* event, void* distributor)
{
    // Only the owner plays and waits. For the others the continuation runs directly, so both roads
    // end in the same handling of an inactive session.
    if (!isOwner()) return SilmCoInMonitor_postHandlePlayStopIntercept(event, distributor);
    SilmTraceInfo("Cirquit owner, play stop intercept");
    SilmCoPlayIntercept(SilmSupDistributorOf(distributor), SILM_ANN_MONITORING_STOP, true, 0, 0);
    // Both sides of the pair are the same routine, so a failed intercept does not stop the change
    // to the suspended session.
    SilmCoSetPending(SilmCoInMonitor_postHandlePlayStopIntercept, SilmCoInMonitor_postHandlePlayStopIntercept);
    return SILM_CO_PLAY_MS_INTERCEPT;
}

void SilmCoSetResumeAfterHold(bool on)
{
    setResumeAfterHold(on);
}

void SilmCoStoreAgentOfSuspend(const cSilmSuspendEv& suspend)
{
    storeAgentFromSender(suspend);
}

bool SilmCoMismatchedModifyAnswer(void* event, tSilmPendingHandler success, tSilmPendingHandler failure)
{
    return mismatchedModifyAnswer(event, success, failure);
}

int SilmCoInMonitor_postHandleHold(void* event, void* distributor)
{
    // Makes the hold continuation available outside this file, with the same acknowledgement, CTI
    // message and held mark.
    return suspendedHold(event, distributor);
}

int SilmCoProcessResumeInMonitor(const cSilmResumeEv& resume)
{
    // Example: the stored agent call is X and a resume for the same contact arrives from call Y.
    // The owner tells Y that monitoring has ended and the session keeps listening to X. A resume
    // from X itself is ignored.
    if (SilmSupervisorIsSameAgentContact(resume.getContactId(), resume.getEpId()) &&
        !fromStoredAgentCall(resume.getSrcCtxId())) {
        // One notification is enough, so the other supervisors on the circuit stay silent.
        if (isOwner()) {
            SilmTraceInfo("Gor Resume msg from same contact, different context.Sending StopMonitor notification.");
            if (SilmMWCIInterface::buildAndSendNotification(SILM_NOTIFY_MONITORING_END, SILM_MONITOR_CONTINUOUS,
                                                            resume.getSource(), 0) != SILM_RC_SUCCESS)
                SilmTraceInfo("Could not send MONITORING_END notification to agent");
        }
    } else {
        SilmTraceInfo("Ignoring MWCInfo(SILM_RESUME).");
    }
    return -1;
}

// ---- state 11 ----
int SilmCOWaitResumeReq_EvMWCInfo(void* event, void* distributor)
{
    UceDistributor* d = SilmSupDistributorOf(distributor);
    try {
        size_t size = 0;
        const sUceMWCInfo* data = SilmCoMwciOf(static_cast<UceEvent*>(event), size);
        const int32_t type = SilmCoMwciType(data);
        if (type == UCE_MWCI_SILM_RESUME) {
            SilmTraceInfo("Processing resume action");
            // A rejected resume leaves the timer running, so the wait for the right agent call
            // stays limited.
            if (!SilmCoProcessResumeReq(d, cSilmResumeEv(data, size))) return -1;
            SilmCoStopSupervisorTimer();
            setResumeAfterHold(true);
            // Played to this supervisor's port without asking who owns the circuit, unlike the
            // start intercept of a suspended session.
            SilmCoPlayInterceptToPort(d, SILM_ANN_MONITORING_START);
            SilmCoSetPending(SilmCoSuspended_postHandlePlayStartIntercept,
                             SilmCoSuspended_postHandlePlayStartIntercept);
            return SILM_CO_PLAY_MS_INTERCEPT;
        }
        if (type == UCE_MWCI_SILM_SUSPEND) {
            const cSilmSuspendEv suspend(data, size);
            if (!acceptedSuspend(suspend)) return -1;
            setResumeAfterHold(false);
            // Only the release of the call ends the wait. After any other cause the timer keeps
            // running and a resume may still come, although the mark has already been cleared.
            if (suspend.getSuspendCause() != SILM_SUSPEND_CALL) {
                SilmTraceInfo("Ignoring suspend with cause=%d", static_cast<int>(suspend.getSuspendCause()));
                return -1;
            }
            SilmCoStopSupervisorTimer();
            SilmCoDetachFromAgent(d);
            return stopIntercept(event, distributor);
        }
        if (type == UCE_MWCI_SILM_ERROR) {
            const cSilmErrorEv error(data, size);
            // Errors from other calls are ignored and do not stop the timer; only the awaited
            // call's own error ends the wait.
            if (!fromStoredAgentCall(error.getSrcCtxId())) {
                SilmTraceInfo("Error action ignored.It is not from the current agent context");
                return -1;
            }
            SilmCoStopSupervisorTimer();
            SilmCoDetachFromAgent(d);
            return stopIntercept(event, distributor);
        }
        if (type == UCE_MWCI_SILM_INFO_REQ) {
            SilmTraceInfo("Processing silm info request");
            return SilmCoProcessCirquitInfoReq(cSilmInfoReqEv(data, size));
        }
        SilmTraceWarning("SilmCoSvcModel::MWCInfo type(%d) is not handled.Buffer event", static_cast<int>(type));
        // Messages this state cannot use are buffered instead of dropped, so that they can be
        // handled after the wait.
        SilmCoBufferEvent();
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmCOWaitResumeReq_EvTimeout(void*, void* distributor)
{
    // No resume came in time, so the agent is given up, the supervisor hears the stop intercept
    // and the session goes on as if listening had ended.
    SilmCoDetachFromAgent(SilmSupDistributorOf(distributor));
    SilmCoPlayInterceptToPort(SilmSupDistributorOf(distributor), SILM_ANN_MONITORING_STOP);
    SilmCoSetPending(SilmCoInMonitor_postHandlePlayStopIntercept, SilmCoInMonitor_postHandlePlayStopIntercept);
    setResumeAfterHold(false);
    return SILM_CO_PLAY_MS_INTERCEPT;
}

// ---- state 12 ----
int SilmCoSuspended_EvMWCInfo(void* event, void* distributor)
{
    return onStateMessage(event, distributor, suspendedMessage);
}

int SilmCoSuspended_EvMediaInfoA(void* event, void* distributor)
{
    return mediaInfo(event, distributor, SILM_CO_SUSPENDED);
}

int SilmCoSuspended_EvReleaseA(void* event, void* distributor)
{
    return SilmCoSupervisorRelease(event, distributor);
}

int SilmCoSuspended_EvCSTAInfo(void* event, void* distributor)
{
    return cstaInfo(event, distributor, "SILMON_TYPE_BARGE received in suspended state. send nack response");
}

int SilmCoSuspended_EvIrmInactivityTimeout(void*, void* distributor)
{
    // The timer has run out, so the phone's media are refreshed and the next period begins.
    return inactivityRefresh(distributor);
}

int SilmCoSuspended_EvCtxHealthCheckTimeout(void*, void* distributor)
{
    // The timer fires once per start, so it has to be started again to keep the check running.
    SilmCoRestartHealthCheckTimer(distributor, false);
    return -1;
}

// ---- state 13 ----
// A listening supervisor's barge-in request of the CTI side goes to the
// conference controller, its whisper request to the agent's call.
int SilmCoInMonitor_EvCSTAInfo(void* event, void* distributor)
{
    int32_t type = 0, silmType = 0;
    SilmSupCstaInfoKinds(event, type, silmType);
    if (type == CSTAINFO_TYPE_SILENT_MONITOR && silmType == kCstaSilmBarge) {
        SilmTraceInfo("SILMON_TYPE_BARGE received. process request");
        // The request comes from the CTI side. A mark left by an earlier key press would make it
        // look like one from the phone, so it is cleared before processing.
        ctx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_FEATURE_BY_TOGGLE_KEY);
        return SilmCoProcessBargeInRequest(event, distributor);
    }
    if (type == CSTAINFO_TYPE_SILENT_MONITOR && silmType == kCstaSilmWhisper) {
        SilmTraceInfo("SILMON_TYPE_WHISPER received. process request");
        ctx().co().m_flags1 &= static_cast<uint8_t>(~SILM_CO_F1_FEATURE_BY_TOGGLE_KEY);
        return SilmCoProcessWhisperRequest(distributor);
    }
    // Barge-in and whisper were taken above, so what remains here is only logged and ignored.
    return cstaInfo(event, distributor, "Csta info ignored");
}

int SilmCoInMonitor_EvMCWInfo(void* event, void* distributor)
{
    return onStateMessage(event, distributor, inMonitorMessage);
}

int SilmCoInMonitor_EvMediaInfoA(void* event, void* distributor)
{
    return mediaInfo(event, distributor, SILM_CO_IN_MONITOR);
}

int SilmCoInMonitor_EvReleaseA(void* event, void* distributor)
{
    // The release is consumed because the model carries it out itself: the store entry goes first,
    // then the agent is notified and the port removed.
    ctx().consumeMessage = true;
    return SilmCoSupervisorRelease(event, distributor);
}

int SilmCoInMonitor_EvIrmInactivityTimeout(void*, void* distributor)
{
    return inactivityRefresh(distributor);
}

int SilmCoInMonitor_EvCtxHealthCheckTimeout(void*, void* distributor)
{
    SilmCoRestartHealthCheckTimer(distributor, false);
    return -1;
}

// ---- state 14 ----
int SilmCoHolding_EvMWCInfo(void* event, void* distributor)
{
    return onStateMessage(event, distributor, holdingMessage);
}

int SilmCoHolding_EvMediaInfoA(void* event, void* distributor)
{
    return mediaInfo(event, distributor, SILM_CO_HOLDING);
}

int SilmCoHolding_EvReleaseA(void* event, void* distributor)
{
    ctx().consumeMessage = true;
    return SilmCoSupervisorRelease(event, distributor);
}

int SilmCoHolding_EvCSTAInfo(void* event, void* distributor)
{
    return cstaInfo(event, distributor, "SILMON_TYPE_BARGE received in holding state. send nack response");
}

// ---- continuations ----
int SilmCoSuspended_postHandlePlayStartIntercept(void*, void* distributor)
{
    // The CTI side is told that monitoring runs before state 13 is entered. This routine is
    // reached after the start intercept, played or failed, and directly when this supervisor does
    // not play it.
    SilmCoSendCstaInfoResume(SilmSupDistributorOf(distributor), SILM_CSTA_CAUSE_IN_MONITOR,
                             SILM_CSTA_MONITORING_CONTINUOUS);
    return SILM_CO_IN_MONITOR;
}

int SilmCoSuspended_postHandlePlaySessionInactiveIntercept(void*, void*)
{
    return SILM_CO_SUSPENDED;
}

int SilmCoHolding_postHandlePlaySessionInactiveIntercept(void*, void*)
{
    // The hold has ended but no agent is being listened to, so the session goes to the suspended
    // state and not back to hold.
    return SILM_CO_SUSPENDED;
}

int SilmCoInMonitor_postHandlePlaySessionInactiveIntercept(void*, void* distributor)
{
    // A stored endpoint other than 0 means the agent is still attached and only suspended. With
    // endpoint 0 the agent has been detached, and the CTI side gets the end-conference cause
    // instead.
    const bool attached = ctx().sup().m_agentInfo.m_endpointId != 0;
    SilmCoSendCstaSuspend(SilmSupDistributorOf(distributor),
                          attached ? SILM_CSTA_CAUSE_SILM_SUSPEND : SILM_CSTA_CAUSE_END_CONFERENCE);
    return SILM_CO_SUSPENDED;
}

int SilmCoInMonitor_postHandlePlayStopIntercept(void* event, void* distributor)
{
    // A phone that is held while inactive needs new media first: the media request, then the
    // send-only port, then the acknowledgement, and only then the inactive handling that other
    // phones reach directly.
    if (SilmCoHoldCallWhenInactive()) {
        SilmTraceInfo("Hold call when Inactive attribute. Raise MEDIA_INFO_REQ mwci");
        SilmCoRaiseMediaInfoRequest(SilmSupDistributorOf(distributor));
        SilmCoSetPending(inMonitorMediaInfoDefReq, inMonitorMediaInfoDefReq);
        return SILM_CO_WAIT_MEDIA_INFO;
    }
    return SilmCoPlayInactiveIntcptOrGoSuspended(event, distributor,
                                                 SilmCoInMonitor_postHandlePlaySessionInactiveIntercept);
}

int SilmCoHolding_postHandlePlayStopIntercept(void*, void* distributor)
{
    // Several supervisors can be listed for one agent, so the store names a single context for the
    // inactive intercept. The others fail the comparison and play nothing.
    const sCommonContextId responsible = SilmSsalInterface::getFirstSupCtxWithInactiveIntrcpt(SilmCoAgentKey());
    if (std::memcmp(&responsible, &UceCurrCtxname, sizeof responsible) == 0) {
        SilmTraceInfo("This is Sup responsible for session inactive intercept");
        const int32_t intercept = SilmSettings::SilmSupervisorGetInactiveIntercept(SilmCoSupervisorDn().c_str());
        // Played only when an intercept is configured and no agent is attached. With a setting of
        // 0, or when a new agent call has been stored meanwhile, the hold stays silent.
        if (intercept > 0 && ctx().sup().m_agentInfo.m_endpointId == 0) {
            SilmCoPlayIntercept(SilmSupDistributorOf(distributor), intercept, false, 1, 0);
            SilmTraceInfo("Play session inactive intercept");
        }
    }
    // The inactive intercept is not waited for, and the phone is still on hold, so the session
    // returns to state 14 in each case.
    return SILM_CO_HOLDING;
}
}  // namespace silmService
