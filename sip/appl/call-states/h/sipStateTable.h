// The call state table of a SIP call leg and the engine that runs it.
//
// Every event of a leg (SIP requests and responses, call-engine messages,
// timer expiries, transport and resource errors, bandwidth-manager and
// partner answers) is dispatched by its call state and event id
// (eSipMsgId) to one action. An action takes (call context, event carrier)
// and returns 0 handled, 2 not expected in this state (only the catch-all
// row), anything else failed. An action that changes the state calls
// cSipContext::setCallState itself; its result is never the next state.
//
// The table and SipStateEngine are read-only after start and shared by every
// process thread.
#pragma once

#include "cStateEventMachine.h"

#include <cstdint>

class cSipContext;
enum eSipMsgId : int32_t;
struct sip_msg_struct_t;

// Event id of the closing row of every action table.
constexpr int SIP_STATE_EVENT_DEFAULT = -1;

// The rows {state, action table of the state}, closed by {-1, null}.
extern const sStateEvent sipUAStateTable[];
// The engine over sipUAStateTable: default event -1; a state without a row
// is handled like an unexpected event (HandleUnexpectedEvents: 2, no change).
extern const cStateEventMachine SipStateEngine;

// ---- actions of the call set-up (sipCallSetupMethods) ----
int sipMethodInvite(void* ctx, void* msg);
int sipLoopDetection(void* ctx, void* msg);
int sipMethodInviteContinueOnCpudCtxInfo(void* ctx, void* msg);
int sipCpudResponse481(void* ctx, void* msg);
int sipMethodCancelCtxInfoWait(void* ctx, void* msg);
int sipResponseTrying(void* ctx, void* msg);
int sipResponseRinging(void* ctx, void* msg);
int sipResponse18X(void* ctx, void* msg);
int sipResponse200OK(void* ctx, void* msg);
int sipResponse200OK_Completed(void* ctx, void* msg);
int sipMethodAck(void* ctx, void* msg);
int sipMethodAck_Success(void* ctx, void* msg);

// ---- actions of the release (sipCallDisconnectMethods) ----
int sipMethodBye(void* ctx, void* msg);
int sipMethodBye_Terminating(void* ctx, void* msg);
int sipMethodBye_Terminated(void* ctx, void* msg);
int sipMethodCancel(void* ctx, void* msg);
int sipMethodCancel_Terminating(void* ctx, void* msg);
int sipMethodCancel_Terminated(void* ctx, void* msg);
int sipMethodAck_Terminating(void* ctx, void* msg);
int sipMethodAck_401(void* ctx, void* msg);
int sipResponseError(void* ctx, void* msg);
// 420 Bad Extension: a refusal of 100rel, require, resource-priority or ice
// ends the call (RELEASE, Failure, RELEASEACK supervision); another is
// ignored. 0, 1 when the RELEASE was not sent, else the timer's result.
int handle420Error(cSipContext* ctx, void* msg);
int sipResponseError_Terminating(void* ctx, void* msg);
int sipResponse422(void* ctx, void* msg);
int sipResponseFinal_Terminating(void* ctx, void* msg);
int sipResponse200OK_Failure(void* ctx, void* msg);
int sipResponse200OK_Terminating(void* ctx, void* msg);
int sipResponse200OK_MediaModifyTerminating(void* ctx, void* msg);
int sipHandle_487_Terminating(void* ctx, void* msg);
int sipHandle_487_MediaModifyTerminating(void* ctx, void* msg);
int sipResponse300(void* ctx, void* msg);
int sipResponse301(void* ctx, void* msg);
int sipResponse302(void* ctx, void* msg);
// The final error kept while several contacts were tried: a RELEASE
// carrying the status (0 sent; 1 without context or in Completed).
int sipContactResponse(cSipContext* ctx, int code, bool reroute);

// ---- media changes (sipMediaModMethods) ----
int sipMethodModifyRequest(void* ctx, void* msg);
int sipResponse200OK_MediaModify(void* ctx, void* msg);

// ---- shared helpers of the actions (sipMethodHndlrUtils) ----
int sipNoAction(void* ctx, void* msg);
int sipCleanupAction(void* ctx, void* msg);

// ---- requests outside the set-up (sipNonCallpMethods) ----
int sipMethodRefer(void* ctx, void* msg);
int sipMethodExtRefer(void* ctx, void* msg);
int sipMethodOptions(void* ctx, void* msg);
int sipMethodInfo(void* ctx, void* msg);
int sipResponse200OkInfo(void* ctx, void* msg);
int sipMethodNotifyCallRelated(void* ctx, void* msg);
int handleRemCtrlMwciNotifyRequest(void* ctx, void* msg);
int handleRemCtrlMwciNotifyResponse(void* ctx, void* msg);

// ---- timers and errors (sipTimerHandler) ----
int sipHandleTimeout(void* ctx, void* msg);
int sipHandleTxTimeout(void* ctx, void* msg);
int sipHandleDialogTimeout(void* ctx, void* msg);
int handleTransportError(void* ctx, void* msg);
int handleResourceError(void* ctx, void* msg);
int HandleReleaseAckTimeout(void* ctx, void* msg);
// Expiry of the transfer timers (id: the expired timer): the engine's answer
// to a REFER's transfer, the transferor's release after a blind transfer,
// and the context information a held REFER waits for. 1 for a null context.
int HandleTransferTimeout(cSipContext* ctx, eSipMsgId id);
int HandleTransferCompleteTimeout(cSipContext* ctx, eSipMsgId id);
int HandleContextReqTimeout(cSipContext* ctx);
// A failed INVITE: a RELEASE to the call engine (a plain one is that of a
// time-out, 408; the cause, a SIP status, goes in a reroute request), or
// only the acknowledgement of the engine's own RELEASE. A
// reroute type of 3 (another route), 2 (a QSIG gateway) or 1 (another
// contact of the subscriber) asks the engine for a reroute, which it does
// not acknowledge: the call waits for its hang-up timer (or cancels an
// INVITE that only got 100 Trying). A QSIG call this side sent that got past
// CALLING is released on the QSIG side first; a call-independent QSIG
// connection then ends at once.
int HandleBTimerTimeout(cSipContext* ctx, int cause = 408, int rerouteType = 0);
// A set-up supervision timer (SETUPACK, SETUPCONFIRM) of a call still in
// Initial: the process that took the call ended before the set-up went on
// (the timer outlives it), so no step of this call will come. The call is
// released toward the call engine, which ends the other leg, and this side
// is freed on the engine's RELEASEACK or its time-out. A called side whose
// INVITE went out is cancelled (its client transaction died with that
// process: the dialog rebuilds the CANCEL), or gets a BYE once it answered.
// 0 when it was such a call, 2 otherwise.
int HandleOrphanedSetupTimeout(cSipContext* ctx, int32_t timerId);
// The called side answers (2xx to the INVITE) a call still in Initial: the
// INVITE went out from a process that ended before the call went on, and
// the new one has no step of its set-up. The answer is acknowledged (RFC
// 3261 13.2.2.4) and the call released on both sides as above: the called
// side gets its BYE. 0 when it was such a call, 2 otherwise.
int HandleOrphanedAnswer(cSipContext* ctx);
// The engine's SETUPCONFIRM of a call it set up toward this side did not
// come (the engine process that sent the SETUP ended and the SETUPACK was
// lost with it): the engine is sent a RELEASE and the called side a CANCEL,
// or a BYE once it answered. The supervision outlives the called side's 200.
int HandleUnconfirmedSetupTimeout(cSipContext* ctx);
// An answered call is released on both sides: the engine gets a RELEASE
// (the call's timers stopped, the RELEASEACK awaited) and the phone of this
// leg a BYE. 0, or 1 when a step failed.
int releaseAnsweredOnBothSides(cSipContext* ctx);
// A caller's leg taken over answered (see sipSuperviseInheritedCalls) got
// no ACK within the transaction time-out: released on both sides as above
// (RFC 3261 13.3.1.4). Nothing happens once the call has moved on.
int HandleUnacknowledgedAnswerTimeout(cSipContext* ctx);
// At the start of a process that took over the calls of one that ended
// (the shared store outlived it): each call still being set up gets at most
// 64 x T1 more to be answered (the answer timer, whose expiry releases it on
// both sides), since messages of its set-up may have been lost with the old
// process; a caller's leg already answered (in Success, or its 200 taken by
// the dialog while the call was still in set-up, which then moves to
// Success) waits 64 x T1 for its ACK and never gets a failure response
// after its 200; each call already ending is freed within 64 x T1 (the
// hang-up timer), for the answer or expiry it waits for may have died with
// the old process too. Every other timer of a call the timer service lost
// is started again or ended (sipInheritedTimers.h), and so are the keyset
// lines' and keyset calls' own timers. Runs before messages
// are handled. The number of calls supervised plus the timers started
// again.
int sipSuperviseInheritedCalls();
// The kept 200 of a call taken over answered goes to the call's own process
// thread to be sent again (its repeat block's timers must sit on that
// thread's timer lists, where its ACK or end stops them): true when queued;
// false without process threads or when the queue refused it.
bool queueKeptInviteOkResend(cSipContext* ctx);
// On the call's thread: the call's dialog sends its kept 200 again and
// repeats it until the ACK (0). Nothing when the call is gone or no longer
// keeps a 200 (its ACK came first); a 200 that cannot be sent, or a call
// still in Success that keeps none (a caller's leg copied from the partner
// node), leaves the call waiting 64 x T1 for its ACK (1 all).
int sipResendKeptInviteOkOnThread(const sip_msg_struct_t* rec);
// A BYE of the call's phone was challenged (or refused) by digest
// authentication: the call waits the lifetime of the challenge's
// transaction (64 x T1) for the BYE with credentials. Started once; nothing
// happens when the call is already ending.
void sipSuperviseChallengedBye(cSipContext* ctx);
// That time ran out without an accepted BYE: the phone has hung up all the
// same (many do not answer a challenge to a BYE). The call is released
// toward the call engine, which ends the other leg, and this side is freed
// on the engine's RELEASEACK (or its time-out); nothing more is sent to the
// phone.
int HandleChallengedByeTimeout(cSipContext* ctx);
// The duration timer of a network call pickup expired: the call's QSIG
// application ends the pickup (its result); 1 when the call has none.
int HandleCpuCiscDurationTimeout(cSipContext* ctx);
