// The continuous supervisor's set-up states: the routing response that
// names the agent (1), the probing set-up towards the agent that learns its
// sessions (5) and the release of that leg (19), the agent's answer to the
// begin-conference request (9, and 24 while the circuit is rebuilt),
// another supervisor's circuit (10, and 23 while rebuilt) and the
// supervisor's media information (18).
//
// Handlers take (event, distributor) and return the next state (-1 stay, 0
// end the service). Monitoring messages a state does not take are buffered
// until a stable state.
#pragma once

namespace silmService
{
int SilmCoWaitRoutingResp_EvRoutingResp(void* event, void* distributor);
int SilmCoWaitSetupAck_EvSetupAck(void* event, void* distributor);
int SilmCoWaitSetupAck_EvReleaseB(void* event, void* distributor);
int SilmCoWaitSetupAck_EvRoutingResp(void* event, void* distributor);
int SilmCoWaitSetupAck_EvMediaInfoA(void* event, void* distributor);
int SilmCoWaitBeginConfResp_EvMWCInfo(void* event, void* distributor);
int SilmCoWaitBeginConfResp_EvTimeout(void* event, void* distributor);
int SilmCoRestartWaitBeginConfResp_EvMWCInfo(void* event, void* distributor);
int SilmCoRestartWaitBeginConfResp_EvTimeout(void* event, void* distributor);
int SilmCoWaitCircuitInfoResp_EvMWCInfo(void* event, void* distributor);
int SilmCoWaitCircuitInfoResp_EvTimeout(void* event, void* distributor);
int SilmCoRestartWaitCircuitInfoResp_EvMWCInfo(void* event, void* distributor);
int SilmCoRestartWaitCircuitInfoResp_EvTimeout(void* event, void* distributor);
int SilmCoWaitMediaInfo_EvMediaInfo(void* event, void* distributor);
int SilmCoWaitMediaInfo_EvReleaseA(void* event, void* distributor);
// State 19: the release acknowledgement of the probing (or the basic
// call's) leg: the call is routed again, the agent's one-number calls or
// sessions asked, or the supervisor answered without an agent call.
int SilmCoWaitReleaseAck_EvReleaseAckB(void* event, void* distributor);
// The leg's release went unacknowledged (the supervisor timer): asked once
// more, then reported and taken as done, so that the session goes on
// instead of waiting for ever.
int SilmCoWaitReleaseAck_EvTimeout(void* event, void* distributor);
// Releases side B's leg (`event`: 13 towards the agent's probe, 14 for the
// basic call's partner) and waits for its acknowledgement (19).
int SilmCoReleaseLegAndWait(void* distributor, int32_t event);
constexpr int32_t SILM_CO_RELEASE_ACK_TIMER_MS = 4000;
constexpr int SILM_CO_RELEASE_ATTEMPTS = 2;

// Further circuit requests in state 23 after the first.
constexpr int SILM_CO_RESTART_CIRCUIT_RETRIES = 2;

void SilmCoRegisterSetupStateRoutines();
}  // namespace silmService
