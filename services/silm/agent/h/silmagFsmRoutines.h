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

class UceDistributor;

namespace silmService
{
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
// The recorded external circuit, else the call's conference circuit: its
// has-circuit flag.
bool SilmAgGetMediaServerInfo(sSilmMediaServerInfo& out);
}  // namespace silmService
