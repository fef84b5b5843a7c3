// The continuous supervisor's entry in the agent's list of the shared store
// and its way out: entering the list (state 7 waits for a delayed store),
// leaving it on the supervisor's release or on an error, telling the agent,
// removing the supervisor's port from the monitoring circuit (state 8 waits
// for the media server), and routing the supervisor's call towards the
// agent once it is listed. Each store or media-server request keeps its two
// post-handlers as the call's pending pair (silmsupPending.h).
//
// Routines take (event, distributor) and return the next state (-1 stay, 0
// end the service) unless noted.
#pragma once

#include <cstdint>

#include "SilmMwciBase.h"

#include "cStateEventMachine.h"

namespace silmService
{
constexpr int32_t SILM_CO_MS_TIMER_MS = 4000;
constexpr int32_t SILM_CO_DELETE_PORT_INDEX = 7;
// A port removal the media server refuses is asked once more before the
// session ends without it (reported).
constexpr int32_t SILM_CO_DELETE_PORT_ATTEMPTS = 2;

int SilmCoCreateSSALEntry(void* event, void* distributor);
int SilmCoDeleteSSALEntry(void* event, void* distributor);
int SilmCoError(void* event, void* distributor);
// The removal request of this supervisor from the agent's list; the store's
// result (0 done, 1 delayed, 29 none opened, else failed).
int SilmCoRemoveSSALEntry();
bool SilmCoIsFirstInSsalEntry();
// 1 sent or nothing to send, 0 the send failed.
int SilmCoNotifyAgentForCallClear();
// Where the agent's call takes this supervisor's notifications (the leg that
// answered, else the agent service), and this supervisor's own security as
// they carry it (1 secure, 2 not).
sSilmSendRecvInfo SilmCoAgentNotificationDest();
int32_t SilmCoOwnSecurity();
// The supervisor's side releases: the release waits in the buffer until
// the service ends, the list entry and the port go first.
int SilmCoSupervisorRelease(void* event, void* distributor);

// A silent first supervisor removed from the agent's list (state 10's
// time-out): the next supervisor is asked for the circuit (10), or this
// supervisor enters the list; a failed removal enters it only when no
// other supervisor is listed, else the failure announcement.
int SilmCoDeleteStaleSSALEntry_postHandleSSALAck(void* event, void* distributor);
int SilmCoDeleteStaleSSALEntry_postHandleSSALNack(void* event, void* distributor);

// State 7 (events 23 and 99) and state 8 (events 48 and 100).
int SilmCoWaitSSALResp_EvSSALResp(void* event, void* distributor);
int SilmCoWaitSSALResp_EvTimeout(void* event, void* distributor);
int SilmCoWaitMSResp_EvMSResp(void* event, void* distributor);
int SilmCoWaitMSResp_EvTimeout(void* event, void* distributor);

// State 20, a supervisor talking in a basic call: its own release ends the
// service; the partner's suspends the monitoring towards the CTI side,
// releases the partner's leg and waits for its acknowledgement (19) to go
// back to continuous monitoring. State 19: a release of side B while the
// acknowledgement is awaited is only traced.
int SilmCoWaitRelease_EvReleaseA(void* event, void* distributor);
int SilmCoWaitRelease_EvReleaseB(void* event, void* distributor);
int SilmCoWaitReleaseAck_EvReleaseB(void* event, void* distributor);
constexpr int32_t SILMON_CAUSE_CONT_SILM_RESTART = 15;

// The port of this supervisor removed from the circuit (index 7, the 4 s
// supervisor timer); 8.
int SilmCoDeletePortFromCirquit(void* event, void* distributor);
int SilmCoSendMSDeletePortRequest(void* distributor);
// Routes the supervisor's call towards the agent (translate digits for the
// associator, the context health-check timer); 5, or 0 without a buffered
// SETUP (the call is released).
int SilmCoRaiseTranslateDigits(void* distributor);
// (Re)starts the context health-check timer (event 102).
void SilmCoRestartHealthCheckTimer(void* distributor, bool configuredOnly);

// The routines a pending pair of these states may hold (registered when the
// module loads).
void SilmCoRegisterReleaseRoutines();
// Every routine of the continuous supervisor's tables that a pending pair
// may keep (the release, set-up, circuit and session routines).
void SilmCoRegisterContinuousRoutines();
}  // namespace silmService
