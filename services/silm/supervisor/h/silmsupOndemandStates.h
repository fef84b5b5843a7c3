// The on-demand supervisor's handlers: state-machine actions (event,
// distributor) returning the next state (-1 stay, 0 end the service), run on
// the loaded on-demand supervisor context.
//
// Set-up: the routing response runs the admission checks and asks the
// agent's call to begin a monitoring conference (1 s for the answer, 500 ms
// before a retry, at most four requests; a negative "call on hold" answer
// leaves one retry). Store: the supervisor entered in the agent conference's
// on-demand list, and removed at every end, the agent told when the last
// on-demand supervisor leaves. Port: the supervisor's port added to the
// agent's circuit, the supervisor answered or hearing announcement 591, the
// port released at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SilmMessages.h"
#include "SilmSupervisorContext.h"
#include "SvcServicesContext.h"
#include "silmsupPending.h"

class UceDistributor;

namespace silmService
{
constexpr int32_t SILM_OD_BEGIN_CONF_TIMER_MS = 1000;
constexpr int32_t SILM_OD_BEGIN_CONF_INTERVAL_MS = 500;
constexpr int32_t SILM_OD_MAX_BEGIN_CONF_RETRIES = 2;  // retried while the counter is at most this
constexpr int32_t SILM_OD_WAIT_RESUME_MS = 16000;
constexpr int32_t SILM_OD_MS_TIMER_MS = 4000;
// The conference controller's answer to a barge-in request.
constexpr int32_t SILM_OD_BARGE_IN_TIMER_MS = 13000;
constexpr int32_t SILM_OD_ANN_REFUSED = 601;
constexpr int32_t SILM_OD_ANN_MONITORING_START = 591;
// Service indexes of the media-server requests.
constexpr int32_t SILM_OD_INDEX_ADD_PORT = 4;
constexpr int32_t SILM_OD_INDEX_REMOVE_PORT = 7;
constexpr int32_t SILM_OD_INDEX_RELEASE = 8;
// The CTI side's monitoring type of an on-demand session.
constexpr int32_t SILM_OD_CSTA_MONITORING_TYPE = 1;

// Throws when no on-demand context is loaded.
SilmODSupervisorContext& SilmOdCurrentContext();
// Keeps the pair of the next answer (a pending one replaced).
bool SilmOdSetPending(tSilmPendingHandler success, tSilmPendingHandler failure);
// Takes the pair out and runs its success or failure routine.
int SilmOdRunPending(bool success, void* event, void* distributor);
// The supervisor timer (event 100), a running one stopped first.
bool SilmOdStartSupervisorTimer(int32_t ms);
void SilmOdStopSupervisorTimer();
bool SilmOdFlag(uint8_t flag);
void SilmOdSetFlag(uint8_t flag, bool on);
// The answer of a media-server event (48); zero for any other event.
sMediaSrvrResp SilmOdMsAnswerOf(void* event);
// Refuses the phone's toggle key (the message of `data`): the key is idle,
// the result negative; the request is consumed.
void SilmOdAnswerToggleKeyIdle(const sUceMWCInfo* data, size_t size, UceDistributor* distributor);
// The event is the supervisor timer's expiry (100).
bool SilmOdIsTimeout(void* event);

// ---- set-up: states 1, 7 and 8 ----
int SilmOdWaitRoutingResp_EvRoutingResp(void* event, void* distributor);
int SilmOdWaitRoutingResp_EvCstaInfo(void* event, void* distributor);
int SilmOdHandleUceSetupCommon(void* event, void* distributor);
int SilmOdSendBeginConfRequestToAgent(void* event, void* distributor);
int SilmOdWaitBeginConfResp_EvMWCInfo(void* event, void* distributor);
int SilmOdWaitBeginConfResp_EvRoutingResponse(void* event, void* distributor);
int SilmOdWaitBeginConfResp_EvTimeout(void* event, void* distributor);
int SilmOdWaitBeginConfTimerExpire_EvTimerExpire(void* event, void* distributor);
int SilmOdWaitBeginConfTimerExpire_EvMWCInfo(void* event, void* distributor);

// ---- store entry and the waiting states 5 and 6 ----
int SilmOdWaitSSALResp_EvSSALResp(void* event, void* distributor);
int SilmOdWaitSSALResp_EvTimeout(void* event, void* distributor);
int SilmOdWaitMSResp_EvMSResp(void* event, void* distributor);
int SilmOdWaitMSResp_EvTimeout(void* event, void* distributor);
int SilmOdCreateSSALEntry(void* event, void* distributor);
// The normal end of a session: the entry removed, then the port.
int SilmOdDeleteSSALEntry(void* event, void* distributor);
// The failure routine of a request that changes the supervisor's port.
int SilmOdModifyPort_postHandleMSNack(void* event, void* distributor);

// ---- port, announcements and release; state 14 ----
int SilmOdAddPortToCirquit(void* event, void* distributor);
int SilmOdSupervisorPortCreated(void* event, void* distributor);
int SilmOdSuspended_postHandlePlayStartIntercept(void* event, void* distributor);
int SilmOdDeletePortFromCirquit(void* event, void* distributor);
int SilmOdDeleteCirquit_postHandleMSAck(void* event, void* distributor);
int SilmOdDeleteCirquit_postHandleMSNack(void* event, void* distributor);
// The supervisor hung up: its release waits in the event buffer while the
// entry and the port go.
int SilmOdSupervisorRelease(void* event, void* distributor);
void SilmOdSendCstaInfoResume(UceDistributor* distributor, int32_t cause, int32_t monitorType);
void SilmOdSendCstaInfoSuspend(UceDistributor* distributor, int32_t cause);
int SilmOdPlayMSIntercept_EvMSResp(void* event, void* distributor);
int SilmOdPlayMSIntercept_EvTimeout(void* event, void* distributor);
int SilmOdPlayMSIntercept_EvMediaInfoA(void* event, void* distributor);
int SilmOdPlayMSIntercept_EvMWCInfo(void* event, void* distributor);
int SilmOdPlayMSIntercept_EvReleaseA(void* event, void* distributor);

// ---- the session states 9, 10, 11, 12 and 15 ----
int SilmODWaitResumeReq_EvMWCInfo(void* event, void* distributor);
int SilmODWaitResumeReq_EvTimeout(void* event, void* distributor);
int SilmOdSuspended_EvMWCInfo(void* event, void* distributor);
int SilmOdInMonitor_EvMCWInfo(void* event, void* distributor);
int SilmOdHolding_EvMWCInfo(void* event, void* distributor);
int SilmOdSuspended_EvCSTAInfo(void* event, void* distributor);
int SilmOdInMonitor_EvCSTAInfo(void* event, void* distributor);
int SilmOdHolding_EvCSTAInfo(void* event, void* distributor);
int SilmOdSuspended_EvMediaInfoA(void* event, void* distributor);
int SilmOdInMonitor_EvMediaInfoA(void* event, void* distributor);
int SilmOdHolding_EvMediaInfoA(void* event, void* distributor);
int SilmOdWaitMediaInfo_EvMediaInfo(void* event, void* distributor);
// The supervisor's release in the session states.
int SilmODWaitResumeReq_EvReleaseA(void* event, void* distributor);
int SilmOdSuspended_EvReleaseA(void* event, void* distributor);
int SilmOdInMonitor_EvReleaseA(void* event, void* distributor);
int SilmOdHolding_EvReleaseA(void* event, void* distributor);
int SilmOdWaitMediaInfo_EvReleaseA(void* event, void* distributor);
// The routine that takes the supervisor phone's new offer after a resume
// from suspension (back onto the agent's circuit).
tSilmPendingHandler SilmOdResumeMediaRoutine();
// The supervisor's own security may have changed: the store's flag and the
// agent follow; 1 when the agent was told.
int SilmOdProcessSecurityStatus();
void SilmOdRegisterSessionRoutines();

// ---- escalation to barge-in: state 13 ----
// Checks and sends the barge-in request to the conference controller: 13,
// or -1 (refused, the requester answered).
int SilmOdProcessBargeInRequest(void* event, void* distributor);
int SilmOdWaitBargeinResp_EvMWCInfo(void* event, void* distributor);
int SilmOdWaitBargeinResp_EvMediaInfoA(void* event, void* distributor);
int SilmOdWaitBargeinResp_EvTimeout(void* event, void* distributor);
// Answers a toggle-key request of the supervisor's phone (towards side 0);
// 1 when raised.
int SilmOdSendToggleKeyMsg(UceDistributor* distributor, const sMwciToggleKey& key, int32_t status, bool result);

// ---- after a fail-over of the call (the fail-over machine) ----
int SilmOdFailoverDeleteSSAL(void* distributor);
int SilmOdFailoverDeletePortFromCirquit(void* distributor);
int SilmOdFailover_EvUnexpected(void* event, void* distributor);
int SilmOdFailover_Active_EvMWCInfo(void* event, void* distributor);
int SilmOdFailover_Suspended_EvMWCInfo(void* event, void* distributor);
int SilmOdFailover_EvReleaseAckA(void* event, void* distributor);
int SilmOdFailover_WaitSSALResp_EvSSALResp(void* event, void* distributor);
int SilmOdFailover_WaitSSALResp_EvTimeout(void* event, void* distributor);
int SilmOdFailover_WaitMSResp_EvMSResp(void* event, void* distributor);
// The port removal's guard expired: the call is released as on its answer.
int SilmOdFailover_WaitMSResp_EvTimeout(void* event, void* distributor);

void SilmOdRegisterStoreRoutines();
void SilmOdRegisterPortRoutines();
}  // namespace silmService
