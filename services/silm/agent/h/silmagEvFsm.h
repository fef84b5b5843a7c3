// The monitoring session's machine on an agent leg: its states (the low
// byte of the leg's combined state), the session table "SilmEvent FSM" and
// the failover table "SilmA Failover FSM" that the core's machine objects
// run (default event 24, EvSilmAgUnexpected), and the two default handlers.
//
// A session event a state does not list takes the state's default row: in
// a state that waits for an answer (not stable) the event is postponed and
// replayed once the session is stable again; in a stable state it is
// dropped with a trace; in SilmIdle every event is dropped.
//
// Handlers take (UceEvent*, UceDistributor*) as untyped pointers and return
// the next session state or -1 (stay); 0 ends the leg service.
#pragma once

#include "cStateEventMachine.h"

namespace silmService
{
enum eSilmSessionState : int
{
    SilmIdle = 0,
    SilmWaitForRequest = 1,
    // the tagged path
    SilmStartTagWaitMediaDone = 2,
    SilmStartTagWaitMediaDoneWaitBridgeResp = 3,
    SilmCheckMonWaitMediaDone = 4,
    SilmCheckMonWaitMediaDoneWaitBridgeResp = 5,
    SilmStartMonWaitMediaDone = 6,
    SilmTagActive = 7,
    SilmTagSuspended = 8,
    SilmTagWaitConfBridgeCreateResponse = 9,
    SilmTagWaitSsalCreateResponse = 10,
    SilmTagWaitCircuitInfoResp = 11,
    SilmTagInMonWaitModifyBridgeActiveResp = 12,
    SilmTagInMonWaitModifyBridgeInactiveResp = 13,
    SilmTagInMonWaitConfBridgeDeleteResponse = 14,
    SilmTagRestartWithOtherCircuitWaitStopMediaDone = 15,
    SilmTagRestartWithOtherCircuitWaitConfBridgeDelete = 16,
    SilmTagRestartWithOwnCircuitWaitConfBridgeDelete = 17,
    SilmTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp = 18,
    SilmTagWaitSsalRemoveHungEntryResponse = 19,
    SilmTagMonitoringActive = 20,
    SilmTagMonitoringSuspended = 21,
    SilmTagRestartWaitSvcTerminateResp = 22,
    SilmTagWaitCircuitUpdate = 23,
    SilmWaitHandoverResponse = 24,
    // the untagged path
    SilmNoTagWaitConfBridgeCreateResponse = 25,
    SilmMonitoringActive = 26,
    SilmMonitoringSuspended = 27,
    SilmNoTagWaitSsalCreateResponse = 28,
    SilmNoTagWaitCircuitInfoResp = 29,
    SilmInMonWaitModifyBridgeInactiveResp = 30,
    SilmNoTagInMonWaitModifyBridgeActiveResp = 31,
    SilmInMonWaitConfBridgeDeleteResponse = 32,
    SilmNoTagRestartWithOtherCircuitWaitStopMediaDone = 33,
    SilmNoTagRestartWithOtherCircuitWaitConfBridgeDelete = 34,
    SilmNoTagRestartWithOwnCircuitWaitConfBridgeDelete = 35,
    SilmNoTagRestartWithOwnCircuitWaitStartMediaOrBridgeResp = 36,
    SilmNoTagRestartWaitSvcTerminateResp = 37,
    SilmNoTagWaitSsalRemoveHungEntryResponse = 38,
    // the end of a session
    SilmTerminatingWaitStopMediaDone = 39,
    SilmTerminatingWaitDeleteBridgeResp = 40,
    SilmTerminatingWaitStopMediaOrBridgeResp = 41,
    SilmWaitSsalRemoveResponse = 42,
    SilmWaitCircuitUpdate = 43,
};
constexpr int SILM_SESSION_STATES = 44;

// The tables the core's session and failover machines run (ended by the -1 row).
extern const sStateEvent SilmEventFsmTable[];
extern const sStateEvent SilmAgFailoverFsmTable[];

// The default row of every session state but SilmIdle (and the hook for a
// state no table row names): postpones the event in an unstable state,
// drops it in a stable one; -1.
int SilmAgEvHandleUnexpected(void* event, void* distributor);
// "Ignoring event %s"; -1.
int SilmAgEvIgnoreEvent(void* event, void* distributor);
}  // namespace silmService
