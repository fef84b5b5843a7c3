// The continuous supervisor after a fail-over of its call: the per-call
// record is lost, so the session is wound down. An active session keeps
// answering the other supervisors' circuit requests (from the call's
// media-server data) and refuses media changes until any other event; then
// the supervisor leaves the agent's list (7 waits for the store), its port
// is removed (8 waits for the media server; a refused removal is asked
// once more, then reported) and the call is released (cause 41, reason
// 40). A barge-in session ends at once on anything but its release
// acknowledgement.
//
// Handlers take (event, distributor) and return the next state of the
// fail-over machine (-1 stay, 0 end the service).
#pragma once

#include "SilmMessages.h"

namespace silmService
{
// The fail-over machine's state while the port removal is asked again.
constexpr int SILM_CO_FAILOVER_WAIT_MS_RESP_AGAIN = 9;
constexpr int32_t SILM_CO_FAILOVER_RELEASE_CAUSE = 41;
constexpr int32_t SILM_CO_FAILOVER_RELEASE_REASON = 40;

int SilmCoFailover_Active_EvMWCInfo(void* event, void* distributor);
int SilmCoFailover_EvReleaseAckA(void* event, void* distributor);
int SilmCoFailover_Suspended_EvMWCInfo(void* event, void* distributor);
int SilmCoFailover_BargeInSession_EvUnexpected(void* event, void* distributor);
int SilmCoFailover_WaitMSResp_EvMSResp(void* event, void* distributor);
int SilmCoFailover_WaitSSALResp_EvSSALResp(void* event, void* distributor);
int SilmCoFailover_WaitSSALResp_EvTimeout(void* event, void* distributor);
int SilmCoFailover_Active_EvAuditTimeout(void* event, void* distributor);
int SilmCoFailover_Suspended_EvAuditTimeout(void* event, void* distributor);
int SilmCoFailover_BargeInSession_EvAuditTimeout(void* event, void* distributor);
// The clean-up from its first step (the store), as the transient state and
// the other rows run it.
int SilmCoFailoverDeleteSSAL(void* distributor);
int SilmCoFailoverDeletePortFromCirquit(void* distributor);
// Answers another supervisor's circuit request from the call's media-server
// data (request type 0, requestor 225; else a failure or nothing).
void SilmCoProcessCirquitInfoReqInFailover(const cSilmInfoReqEv& request);
}  // namespace silmService
