// The monitoring session's handlers, by family of states. Each takes the
// session event and the call's distributor as untyped pointers and returns
// the next session state or -1 (stay); the tables are silmagEvFsmTables.cpp.
#pragma once

#include "SilmMessages.h"
#include "SilmException.h"
#include "SvcCshUtility.h"
#include "silmagSessionEvents.h"

class UceDistributor;
class UceEvent;

namespace silmService
{
// ---- waiting for a request, the store entry, the tone timers ----
int SilmAgWaitForRequest_EvStartTag(void* event, void* distributor);
int SilmAgWaitForRequestEv_EvCheckMonitors(void* event, void* distributor);
int SilmAgWaitForRequestEv_StartMonitor(void* event, void* distributor);
int SilmAgWaitForRequestEv_CallEnd(void* event, void* distributor);
int SilmAgNoTagWaitSsalCreate_EvSsalResponse(void* event, void* distributor);
int SilmAgWaitSsalCreate_EvSsalTimeout(void* event, void* distributor);
int SilmAgNoTagWaitSsalCreate_EvCallEnd(void* event, void* distributor);
int SilmAgTagWaitSsalCreate_EvSsalResponse(void* event, void* distributor);
int SilmAgTagWaitSsalCreate_EvSsalTimeout(void* event, void* distributor);
int SilmAgTagWaitSsalCreate_EvCallEnd(void* event, void* distributor);
int SilmAg_InitialToneTimeout(void* event, void* distributor);
int SilmAg_PeriodicToneTimeout(void* event, void* distributor);

// ---- continuous monitoring requests (the request's processing) ----
int SilmAgProcessContMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessContMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstContinuousMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstContinuousMonitorReq_InMon(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstContinuousMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessNthContinuousSupervisorReq(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgContinueContMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d);
int SilmAgContinueCheckMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d);
// A listening request (continuous or on demand) the call cannot take:
// answered with the validator's code and completed (1); true when refused.
bool SilmAgListenRequestRefused(UceDistributor* d, const cSilmStartMonitorReqEv& request);

// ---- on-demand monitoring requests ----
int SilmAgProcessOnDemandMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessOnDemandMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstOnDemandMonitorReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstOnDemandMonitorReq_InMon(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstOnDemandMonitorReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessNthOnDemandSupervisorReq(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgContinueOnDemandMonitorRequest_waitShellStartResp(const sUceCshResp& response, UceDistributor* d);
// After a hand-over answer, with the store's result of the entry just created.
int SilmAgContinueSsalCreate(const sSilmSendRecvInfo& source, int storeResult, UceDistributor* d);
// The refusals of the leg states: a call not yet stable (CSILM_UNSTABLE_CALL,
// traced when it cannot be sent), monitoring being set up
// (CSILM_ERROR_SILM_IN_PROGRESS; a failed send throws).
void ProcessBeginConfReq_EarlyCall(const cSilmStartMonitorReqEv& request);
void SilmAgProcessMonitorReq_SilmInProgress(const cSilmStartMonitorReqEv& request);

// ---- barge-in and whisper requests ----
int SilmAgProcessBargeInReq_SilmInactive(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessBargeInReq_SilmActive(UceDistributor* d, const cSilmStartMonitorReqEv& request);
// A first whisper on a lawful-interception circuit is refused (not allowed).
int SilmAgProcessWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessFirstWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessNthWhisperReq_Untagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
int SilmAgProcessNthWhisperReq_Tagged(UceDistributor* d, const cSilmStartMonitorReqEv& request);
// The leg's whisper information becomes the session's circuit update; throws when it cannot be raised.
void SilmAgProcessWhisperInfo(const cMwcInfoWhisperInfo& whisper, UceDistributor* d);

// A supervisor's stop in a monitoring state: where each kind of stop leads
// the family of the state (-1: that kind is not taken there).
struct sSilmStopRoute
{
    bool m_tagged;
    int m_afterWhisper;           // the bridge back to listening
    int m_afterContinuous;        // the bridge deleted
    bool m_suspendAfterDelete;    // the deletion's answer keeps monitoring suspended
    int m_afterLastOnDemand;      // tagged: the tag circuit stays
    eExceptionType m_deleteFailure;
};
// Throws SilmException on a request that cannot be sent.
int SilmAgStopOneSupervisor(void* event, UceDistributor* d, const sSilmStopRoute& route);
// Monitoring suspended (hold, transfer): tones stopped where they play, the
// supervisors told, the bridge made inactive (the tagged family traces
// which); waitModify while the bridge change is answered, else suspended. A
// failure is logged and suspends.
int SilmAgSuspendMonitoring(void* event, UceDistributor* d, bool tagged, int suspended, int waitModify);
// Suspended monitoring resumed: tones, supervisors, the bridge active again.
// Throws SilmException (resume 15, bridge modify 4).
int SilmAgResumeSuspendedMonitoring(void* event, UceDistributor* d, int active, int waitModify);

// The session state a request of a supervisor reaches: waiting (nothing
// intercepted), tagged (the session's own intercept, nobody listening, also
// while suspended) or monitoring (supervisors listening), untagged or tagged.
enum eSilmAgRequestState
{
    SILM_REQ_WAITING,
    SILM_REQ_TAGGED,
    SILM_REQ_MONITORING,
    SILM_REQ_TAG_MONITORING
};
// A request of any monitor type, as the state takes it: a barge-in outside
// SilmWaitForRequest carries the circuit and is never handed over; whisper
// is taken only while supervisors listen.
int SilmAgDispatchMonitorRequest(void* event, void* distributor, eSilmAgRequestState state);

// ---- circuit information and the start of interception ----
int SilmNoTagWaitCircuitInfoResp_EvInfoResp(void* event, void* distributor);
int SilmNoTagWaitCircuitInfoResp_EvMsgTimeout(void* event, void* distributor);
int SilmWaitCircuitInfoResp_EvCallEnd(void* event, void* distributor);
int SilmNoTagWaitCircuitInfoResp_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagWaitStartIntcMedia_EvCShellResp(void* event, void* distributor);
int SilmAgTagWaitStartMediaDone_EvCallEnd(void* event, void* distributor);
int SilmAgCheckMonWaitStartIntcMedia_EvCShellResp(void* event, void* distributor);
int SilmAgCheckMonWaitStartIntcMedia_EvInfoResp(void* event, void* distributor);
int SilmAgCheckMonWaitStartMediaDone_EvCallEnd(void* event, void* distributor);
int SilmAgStartMonWaitStartIntcMedia_EvCShellResp(void* event, void* distributor);
int SilmAgStartMonWaitStartMediaDone_EvInfoResp(void* event, void* distributor);
int SilmAgStartMonWaitStartMediaDone_EvCallEnd(void* event, void* distributor);
int SilmAgStartMonWaitStartMediaDone_EvCShellRespError(void* event, void* distributor);

// ---- the bridge's creation ----
int SilmNoTagWaitConfBridgeCreateResp_EvBridgeResp(void* event, void* distributor);
int SilmNoTagWaitConfBridgeCreateResp_EvCallEnd(void* event, void* distributor);
int SilmTagWaitConfBridgeCreateResp_EvBridgeResp(void* event, void* distributor);
int SilmWaitConfBridgeCreateResp_EvCallEnd(void* event, void* distributor);

// ---- monitoring active ----
int SilmAgInMonitor_EvCallEnd(void* event, void* distributor);
int SilmAgInMonitor_EvStartMonitor(void* event, void* distributor);
int SilmAgInMonitor_EvSuspend(void* event, void* distributor);
// Waiting supervisors served while the untagged call is monitored.
int SilmAgInMonitor_EvCheckMonitors(void* event, void* distributor);
int SilmAgTagInMonitor_EvCheckMonitors(void* event, void* distributor);
int SilmAgInMonitor_EvStopMonitor(void* event, void* distributor);
int SilmAgInMonitor_EvCircuitUpdate(void* event, void* distributor);
int SilmAgNoTagInMonitor_EvShellError(void* event, void* distributor);

// ---- monitoring suspended, the bridge modified or deleted while monitoring ----
int SilmAgNotagInMonitorSuspended_EvResume(void* event, void* distributor);
int SilmAgNoTagInMonitorSuspended_EvStopMonitor(void* event, void* distributor);
int SilmAgNoTagInMonitorSuspended_EvSuspend(void* event, void* distributor);
int SilmAgNoTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgNoTagInMonWaitModifyActiveBridgeResp_EvSuspend(void* event, void* distributor);
int SilmAgNoTagInMonWaitConfBridgeDelete_EvBridgeResp(void* event, void* distributor);

// ---- the tagged session ----
int SilmAgTagActive_EvCallEnd(void* event, void* distributor);
int SilmAgTagActive_EvStartMonitor(void* event, void* distributor);
int SilmAgTagSuspended_EvStartMonitor(void* event, void* distributor);
int SilmAgTagActive_EvCheckMonitors(void* event, void* distributor);
int SilmAgTagActive_EvSuspend(void* event, void* distributor);
int SilmTagActive_EvShellError(void* event, void* distributor);
int SilmAgTagActive_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagSuspended_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagActive_EvCircuitUpdate(void* event, void* distributor);
int SilmAgTagSuspended_EvResume(void* event, void* distributor);
int SilmAgTagSuspended_EvSuspend(void* event, void* distributor);
int SilmAgTagInMonitor_EvStartMonitor(void* event, void* distributor);
int SilmAgTagInMonitor_EvSuspend(void* event, void* distributor);
int SilmAgTagInMonitor_EvStopMonitor(void* event, void* distributor);
int SilmAgTagInMonitor_EvShellError(void* event, void* distributor);
int SilmAgTagInMonitor_EvCircuitUpdate(void* event, void* distributor);
int SilmAgTagInMonitorSuspended_EvResume(void* event, void* distributor);
int SilmAgTagInMonitorSuspended_EvStopMonitor(void* event, void* distributor);
int SilmAgTagInMonitorSuspended_EvSuspend(void* event, void* distributor);
int SilmTagWaitCircuitInfoResp_EvInfoResp(void* event, void* distributor);
int SilmTagWaitCircuitInfoResp_EvMsgTimeout(void* event, void* distributor);
int SilmAgTagInMonWaitModifyInactiveBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTagInMonWaitModifyActiveBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTagInMonWaitModifyActiveBridgeResp_EvSuspend(void* event, void* distributor);
int SilmAgTagInMonWaitConfBridgeDelete_EvBridgeResp(void* event, void* distributor);

// ---- the call's events the leg handlers hand on ----
// A merged context's hand-over request answered: success when this leg is
// connected, or, both contexts asking each other, for the one whose name
// sorts higher; in progress otherwise refused as such; else unstable.
int32_t SilmAgHandoverAnswer(const sCommonContextId& originator);
void SilmAgProcessHandoverReq(const cSilmHandoverReqEv& request);
// A security exchange of the call's sides: an incoming one that confirms the
// call's status is answered (a request) or passed on (no answer needed); one
// that changes it is forwarded to the other side, answered when a request,
// and the supervisors told. One that is not incoming passes on unchanged.
void SilmAgProcessSpeEvent(UceDistributor* d, UceEvent* event);
void SilmAgProcessSupervisorSecStatusChangeNotification(const cSilmNotificationEv& notification, UceDistributor* d);
void SilmAgProcessMonitoringStatusChangeNotification(const cSilmNotificationEv& notification, UceDistributor* d);
// The partner context handed its supervisors over: false when its shell
// failed. Throws SilmException (no agent number, a refused raise).
bool SilmAgBProcessMonitoringHandoverNotification(const cSilmNotificationEv& notification, UceDistributor* d,
                                                  bool restart);

// Media information acknowledged on the call: its security becomes the call's
// own; with the supervisors' taken in, the call's status (an insecure
// supervisor on a secure call has both sides told), the event marked for
// this leg and the supervisors told of a change. During a transfer only the
// call's own status is taken. An event the leg already took changes nothing.
void SilmAgProcessMediaInfoEvent(UceEvent* event, UceDistributor* d);
void SilmAgProcessMediaInfoEventTransient(UceEvent* event, UceDistributor* d);
// The transfer information a CMS information carries (side 0 A, 1 B; active:
// the leg is tagged or monitored): the session suspended, resumed or asked to
// check for supervisors; the leg's next state, -1 for any other information.
int SilmAgProcessCmsInfoForMWCI(int side, UceEvent* embedded, UceDistributor* d, bool active);

// ---- waiting for a merged context's hand-over answer ----
int SilmWaitHandoverResponse_EvHandoverResp(void* event, void* distributor);
int SilmWaitHandoverResponse_EvCallEnd(void* event, void* distributor);
// No answer in time is taken as a refusal.
int SilmWaitHandoverResponse_EvMsgTimeout(void* event, void* distributor);

// ---- failover, hung store entries ----
// The bridges the leg's model left on the call released, the supervisors told (error 3).
int SilmAgFailover_EvFailover(void* event, void* distributor);
int SilmAgFailover_EvUnexpected(void* event, void* distributor);
int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor);
int SilmNoTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor);
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalResponse(void* event, void* distributor);
int SilmTagWaitSsalRemoveHungEntryResponse_EvSsalTimeout(void* event, void* distributor);
int SilmWaitSsalRemove_EvSsalResponse(void* event, void* distributor);
int SilmWaitSsalRemove_EvCallEnd(void* event, void* distributor);

// ---- the answers awaited from the bridge service and the shell ----
enum eSilmEndAnswer
{
    SILM_ANSWER_OTHER,    // not the awaited kind: the state stays
    SILM_ANSWER_DONE,     // the bridge or the interception is gone
    SILM_ANSWER_RETRIED,  // refused, asked again once: the state stays
};
// A delete or release of the bridge answered (kinds 3 and 5). Refused, it
// is asked again once; refused again, the session's bridges are released
// at once and the supervisors told (error 1). A bridge the service no
// longer has (result 1: it ended with the call) is ended. Done: the bridge id is -1.
eSilmEndAnswer SilmAgBridgeEndAnswer(void* event, UceDistributor* d);
// A stop of interception answered (kind 2); refused, asked again once with
// retryFlags, then reported as above. Done: no longer registered with the shell.
eSilmEndAnswer SilmAgInterceptStopAnswer(void* event, UceDistributor* d, uint32_t retryFlags);
// A modify of the bridge answered: false for another kind; refused, it
// throws SilmException (bridge modify).
bool SilmAgBridgeModifyAnswer(void* event);

// ---- restarts of the circuit ----
// The supervisors suspended for a move to another service's circuit: the
// on-demand ones let go first when the restart asks it and they listen.
void SilmAgSuspendForExtCircuit(const sRestartExtData& restart, int32_t suspendCause);
// The old interception gone while the call moved to another circuit: the
// supervisors resumed there (on-demand at once; continuous by a fresh check
// or by asking the first for its circuit), the restart completed (4).
struct sSilmOtherCircuitResume
{
    bool m_tagged;
    bool m_checkContinuous;  // continuous supervisors by a raised check, else asked for their circuit
    bool m_stopAnswered;     // the stop's answer came: the completion's flags follow the supervisors
};
int SilmAgResumeOnOtherCircuit(UceDistributor* d, const sSilmOtherCircuitResume& how);
int SilmAgInMonitor_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagInMonitor_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgInMonitor_EvRestartWithExtCircuit(void* event, void* distributor);
int SilmAgInMonitorSuspended_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagInMonitorSuspended_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagSuspended_EvRestartWithExtCircuit(void* event, void* distributor);
int SilmAgTagInMonitorSuspended_EvRestartWithExtCircuit(void* event, void* distributor);
int SilmTagWaitCircuitInfoResp_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp(void* event, void* distributor);
int SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvCShellResp(void* event, void* distributor);
int SilmAgTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTagRestartWithOwnCircuit_EvBridgeResp(void* event, void* distributor);
int SilmAgNoTagRestartWithOwnCircuit_EvBridgeResp(void* event, void* distributor);
// A restart while the bridge is being created: the bridge collected and
// released, then the session waits for the new interception.
int SilmNoTagWaitConfBridgeCreateResp_EvRestartWithCircuit(void* event, void* distributor);
int SilmTagWaitConfBridgeCreateResp_EvRestartWithCircuit(void* event, void* distributor);
int SilmAgCheckMonWaitMediaDoneWaitBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTagWaitMediaDoneWaitBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTagRestartWithOtherCircuit_EvCShellResp(void* event, void* distributor);
int SilmAgNoTagRestartWithOtherCircuit_EvCShellResp(void* event, void* distributor);
int SilmAgTagRestartWithOtherCircuit_EvBridgeResp(void* event, void* distributor);
int SilmAgNoTagRestartWithOtherCircuit_EvBridgeResp(void* event, void* distributor);

// ---- a service's termination and the circuit update after it ----
// The termination's answer is taken only from the service asked; the
// message timer runs until then, so an answer of another service never
// leaves the session waiting without one.
int SilmAgWaitSvcTerminateResp_EvSvcTerminateResp(void* event, void* distributor);
int SilmAgTagWaitSvcTerminateResp_EvSvcTerminateResp(void* event, void* distributor);
int SilmAgWaitSvcTerminateResp_EvTimeout(void* event, void* distributor);
int SilmAgTagWaitSvcTerminateResp_EvTimeout(void* event, void* distributor);
int SilmAgWaitCircuitUpdate_EvCircuitUpdate(void* event, void* distributor);
int SilmAgTagWaitCircuitUpdate_EvCircuitUpdate(void* event, void* distributor);
int SilmAgWaitCircuitUpdate_EvCallEnd(void* event, void* distributor);
int SilmAgTagWaitCircuitUpdate_EvCallEnd(void* event, void* distributor);

// ---- the end of a session ----
int SilmAgTerminatingWaitStopMediaDone_EvCShellResp(void* event, void* distributor);
int SilmAgTerminatingWaitDeleteBridgeResp_EvBridgeResp(void* event, void* distributor);
int SilmAgTerminatingWaitStopMediaOrBridgeResp_EvCShellResp(void* event, void* distributor);
int SilmAgTerminatingWaitStopMediaOrBridgeResp_EvBridgeResp(void* event, void* distributor);
}  // namespace silmService
