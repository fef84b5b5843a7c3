// The routines the monitoring session's handlers share, on the current
// agent context and call:
// - the supervisors of the agent (read afresh from the agent's store entry
//   on every call: the on-demand conference by its id, the continuous list
//   by the agent's key) and what they are told;
// - the media server, conference shell and bridge requests of the session,
//   its message timer, external circuits and the agent's device data.
// Results are eSilmRc (1 done, 2 failed or nobody, 3 nobody of that kind,
// 8 built, 9 not built) unless a line says otherwise.
#pragma once

#include <string>

#include "SilmDefs.h"
#include "SilmMessages.h"
#include "SilmSupervisorHandler.h"
#include "VytTm.h"

class UceDistributor;

namespace silmService
{
// The continuous-map key of the agent (its selected number).
std::string SilmAgContMapKey();

// ---- supervisors --------------------------------------------------------------------
// Asking the store: continuous or on-demand supervisors; else this side's
// monitored mark.
bool SilmAgHasSupervisors(bool askStore);
// The on-demand conference's id set; checked: it still has a supervisor
// (the id is cleared when not).
bool SilmAgHasOnDemandSupervisors(bool checkStore);
bool SilmAgHasContinuousSupervisors();
int SilmAgGetTotalSupervisorsCount();
// False without a bridge, whatever the store says.
bool SilmAgHasWhisperSupervisors();
// The suspend-on-complete mark, or the call on hold.
bool SilmAgSuspendOnComplete();

int SilmAgSuspendMonitors(eSilmSupendCause cause, eSilmSupervisorNotifyType type, const sCommonContextId& associated);
int SilmAgSuspendOdMonitors(eSilmSupendCause cause, uint32_t confId, const sCommonContextId& associated);
// 2 without supervisors (nothing sent, no security check).
int SilmAgResumeMonitors(UceDistributor* distributor, bool newCall, eSilmSupervisorNotifyType type);
int SilmAgResumeOdMonitors(UceDistributor* distributor, bool newCall);
// Once every supervisor was told, the agent forgets them.
int SilmAgErrorMonitors(eSilmErrorCode code, bool securityChanged, eSilmSupervisorNotifyType type);
// Reads nothing of the agent context: the failover path's form.
int SilmAgErrorMonitorsInFailover(const std::string& contMapKey, uint32_t confId, eSilmErrorCode code);
int SilmAgSendErrorToDest(eSilmErrorCode code, const sSilmSendRecvInfo& dest);
// 9 when the circuit is asked for and missing (nothing sent).
int SilmAgSendStartMonitorResp(eCSilmResponseCode code, const sSilmSendRecvInfo& dest, int32_t monitorType,
                               bool withCircuit);
// The pending response destination gets a resume with the circuit, then the
// request completes (code 4). Throws SilmException.
void SilmAgResumeFirstOnDemandMonitor(bool raiseCstaCompleted, UceDistributor* distributor);
// The monitor hand-over notification to the merged context of `side` (2
// when that side is not merged), or to a context and alias given.
int SilmAgHandoverUpdatePartnerCtxMonitorsList(UceDistributor* distributor, int side, uceModelID_t destModel);
int SilmAgHandoverUpdatePartnerCtxMonitorsList(const sCommonContextId& context, const char* alias,
                                               uceModelID_t destModel);
void SilmAgCheckAndSendReleaseLeasNotification();
// Conference id, continuous key, this side's monitored mark and the device
// information mark cleared.
void SilmAgForgetSupervisors(UceDistributor* distributor);

// ---- media server, shell, bridge ------------------------------------------------------
constexpr int32_t SILM_CIRCUIT_INFO_MS = 1500;
constexpr int SILM_CIRCUIT_INFO_MAX_RESENDS = 3;
// Intercept flags the shell takes from the agent side.
constexpr uint32_t SILM_INTERCEPT_NO_MEDIA = 1;
constexpr uint32_t SILM_INTERCEPT_OWN = 32;
constexpr uint32_t SILM_INTERCEPT_SHARED = 64;
constexpr uint32_t SILM_INTERCEPT_NOTIFY_A = 128;
constexpr uint32_t SILM_INTERCEPT_NOTIFY_B = 256;
constexpr uint32_t SILM_INTERCEPT_SIDE_B = 512;
// Restart reasons of a circuit (eSilmCircuitRestartReason).
constexpr int32_t SILM_RESTART_NONE = 0;
constexpr int32_t SILM_RESTART_ES_CIRCUIT = 2;
constexpr int32_t SILM_RESTART_CONFERENCE_REVERTED = 3;  // a large conference back to two parties

// A timer id is set when its second half is not zero.
bool SilmAgTimerIdSet(const VytTmTimerId& id);

// The supervisor is asked for its circuit; the 1,500 ms timer runs when sent.
int SilmAgRequestCircuitInfo(const sSilmSendRecvInfo& dest);
// The first continuous supervisor waiting on the call is asked for its
// circuit: `asked` when sent; a supervisor whose call is gone has its hung
// entry removed (`hungWait` while the store is at it, else the check of
// monitors raised again and -1). Throws when the request or the removal fails.
int SilmAgAskFirstContinuousSupervisor(UceDistributor* distributor, int asked, int hungWait);
// A resend to the first continuous supervisor (at most three): true when one went out.
bool SilmAgCheckMaxAttemptsAndResendCircuitInfo();
bool SilmAgCreateMsgTimer(int32_t ms);
void SilmAgCancelMsgTimer();
bool SilmAgStoreLcsCircuitInfoInContext(uint32_t lcsConfId, const sConnectionId& connection);
bool SilmAgStoreEsCircuitInfoInContext();
bool SilmAgIsExtCircuitActiveOnCall();
// The recorded external circuit, else the call's conference circuit: its
// has-circuit flag.
bool SilmAgGetMediaServerInfo(sSilmMediaServerInfo& out);
// The store's result (0 done, 1 delayed, else failed).
int SilmAgCreateOdSsalEntry();
// Throws SilmException.
void SilmAgReadDeviceInfo();
int SilmAgSendStartIntcptMedia(UceDistributor* distributor, uint32_t flags);
// 3 when the shell never took a request of this leg.
int SilmAgSendStopIntcptMedia(UceDistributor* distributor, uint32_t flags);
int SilmAgSendCreateBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode);
int SilmAgSendCreateBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode,
                                  bool whisper, const sConnectionId& connection);
int SilmAgSendModifyBridgeRequest(UceDistributor* distributor, int32_t agentMode, int32_t supervisorMode);
int SilmAgSendModifyBridgeConnectionId(UceDistributor* distributor);
int SilmAgSendDeleteBridgeRequest(UceDistributor* distributor);
int SilmAgSendReleaseBridgeRequest(UceDistributor* distributor);
// 2 when a lawful-intercept circuit is active and this side is not marked,
// else 0: whisper then needs the session's own circuit.
int32_t SilmAgCircuitRestartRequiredForWhisper();
// The lawful-intercept service asked to terminate on the agent's side
// (surveillance type 1), raised on the distributor; the raise's result.
eSilmRc SilmAgSendCaleaTerminateRequest(UceDistributor* distributor);
// For reason 2: the lawful-intercept service asked to terminate, the
// request's source and monitor type kept as the pending answer, service 74's
// answer awaited for 1 s; the wait state of the kind. Another reason stays
// (-1). Throws SilmException when the terminate request cannot be raised.
int SilmAgRestartForWhisper(UceDistributor* distributor, int32_t reason, const cSilmStartMonitorReqEv& request,
                            bool tagged);
bool SilmAgStoreAgentConnectionId(const sConnectionId& connection);
bool SilmAgStoreAgentConnectionId(const cMwcInfoWhisperInfo& whisper);
}  // namespace silmService
