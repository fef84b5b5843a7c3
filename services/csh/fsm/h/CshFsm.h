// The conference shell's state machine CshFsm (14 states, 23 local events,
// default event 22) and the handlers of its start, stop, restart, release
// and timer cells. A handler takes the current event and the distributor and
// returns the next state (above 0), 0 to end the service on the call, or -1
// (CSH_KEEP_STATE) to keep the state.
#pragma once

#include "CshDefs.h"
#include "cStateEventMachine.h"

#include "SvcCshUtility.h"

class UceDistributor;
class cSvcMsContext;

extern const cStateEventMachine CshFsm;

// Status-indication set 2: a default answer of a renegotiation is pending.
constexpr uint64_t CSH_IND2_DEF_ANSWER_PENDING = 0x1000000000ULL | 0x4000000000ULL;
// Status-indication set 3: the call was answered.
constexpr uint64_t CSH_IND3_CALL_ANSWERED = 0x40;
// Stable states of the two half calls.
constexpr int32_t CSH_ITS_STABLE = 4;
constexpr int32_t CSH_OTS_STABLE = 5;
// Kinds of media-server circuit on a call.
constexpr int CSH_CIRCUIT_NONE = 0;
constexpr int CSH_CIRCUIT_ANNOUNCEMENT = 1;
constexpr int CSH_CIRCUIT_SURVEILLANCE = 2;
constexpr int CSH_CIRCUIT_CONFERENCE = 3;

// Both half calls are in their stable states.
bool CheckStableState();
// The kind of the call's media-server circuit; CSH_CIRCUIT_NONE when the
// media server is not active on the call or has no context for it.
int CshCircuitType();

// What the handlers share: the distributor a handler gets, the request an
// EvUCEConfShellReq carries (all zero for any other event), and the call's
// media-server context while the media server is active on the call.
inline UceDistributor* CshDistributorOf(void* distributor) { return static_cast<UceDistributor*>(distributor); }
sUceCshReq CshRequestOf(const void* event);
const cSvcMsContext* CshActiveMsContext();
// Keeps the gateway index and circuit id of the call's circuit as the
// shell's, and whether the shell controls it.
void CshTakeCircuitOf(const cSvcMsContext& ms, bool own);

int CshHandleNull(void* event, void* distributor);
int CshHandleUnexpected(void* event, void* distributor);
int CshHandleStartUnexpected(void* event, void* distributor);
int CshHandleStart(void* event, void* distributor);
int CshHandleStable(void* event, void* distributor);
int CshHandleStartWithMedia(void* event, void* distributor);
int CshHandleStartConnected(void* event, void* distributor);
int CshHandleStartSurrendered(void* event, void* distributor);
// A start while a circuit of another kind exists on the call.
int CshHandleStartMediaServerActive(void* event, void* distributor);
int CshHandleStop(void* event, void* distributor);
int CshHandleRestart(void* event, void* distributor);
int CshHandleRelease(void* event, void* distributor);
int CshHandleMSRelease(void* event, void* distributor);
int CshHandleTimerExp(void* event, void* distributor);
