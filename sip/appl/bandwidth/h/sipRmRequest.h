// Requests of a call to the bandwidth manager: the reserve request of an
// incoming INVITE's offer and the release of what a call reserved. Each
// request runs under its response timer; a request that cannot be sent
// never stops the call (it goes on unmetered, with an operator-log alarm
// and a count).
#pragma once

#include "RmMsg.h"
#include "RmRequests.h"
#include "sipRmData.h"

#include <cstdint>

class cSipContext;
class cSip;

// The source id of a call's reserve requests: low 32 bits the context
// index, high 32 bits the checksum of the Call-ID the context with that
// index holds now (0 when no context in use has it). A reserve answer is
// delivered only to the call whose combination it names.
uRmId sipBuildRmComboIndex(int32_t contextIndex);
// The same for a context at hand.
uRmId sipRmComboIndexOf(const cSipContext& ctx);

// Fills and sends the reserve request of the SIP side of a call (leg 0):
// the peer's offer (sdp; null: the call's network SDP), the caller's
// address as the endpoint, the From user as the DN, the Call-ID as the
// call identity. Starts the
// reserve response timer first; true when sent (the caller then keeps its
// record and waits); false, timer stopped, when not. A request that could
// not be built or sent (its timer started) ends the call's bandwidth
// management (RM-active cleared): the rest of the call goes on unmetered.
class cSdpNegotiator;
bool sipRmSendIncomingReserve(cSipContext* ctx, const cSdpNegotiator* sdp, sRmRequestFlag flags, const char* caller);

// The call's engine context as its requests name it (the request's call
// id and its precedence data): the context the engine gave the call; an
// outgoing leg not told one yet takes the source context of the SETUP it
// reserves for (setup; null when there is none). Type 0 while the call has
// none: an incoming leg is reserved before the engine acknowledges its
// SETUP, and its later updates name the context.
struct cUceSetup;
sRmCallId sipRmEngineContextOf(const cSipContext& ctx, const cUceSetup* setup);

// The call identity a call's requests carry: the one its incoming leg
// passed on (outgoing legs), else its own Call-ID; at most 63 characters.
#include <string>
std::string sipRmCallIdentityOf(const cSipContext& ctx);

// The sender alias every request carries: the first 15 characters of this
// process's own platform alias (as the SIP settings hold it).
std::string sipRmSenderAlias();

// Fills and sends the reserve request of the engine side of a call (leg 1)
// before its INVITE goes: the SETUP's offer (sdp), every endpoint the call
// application resolves the SETUP to, the request-URI user as the DN, the
// call identity the SETUP carries. A late reservation (flags with
// RM_RESV_LATE: the engine's first SDP replacing a dummy reservation)
// names the call's own peer instead: the calling user and the dialog's
// host. Starts the reserve response timer first; true when sent; false,
// timer stopped, when not (RM-active cleared, as for the incoming leg,
// unless the timer itself could not be started).
struct cUceSetup;
// setup: the SETUP the leg is reserved for (its engine context and
// pre-empting id go with the call's precedence), null when there is none.
bool sipRmSendOutgoingReserve(cSipContext* ctx, const cSdpNegotiator* sdp, sRmRequestFlag flags, const char* caller,
                              const cUceSetup* setup = nullptr);

// Asks for the release of every reservation a reserve answer made.
class cReserveResourceResponse;
void sipRmReleaseAnswered(cSipContext* ctx, const cReserveResourceResponse& answer, const char* caller);

// How many times a call went on unmetered because the manager could not be
// asked, did not answer in time or answered undecodably.
uint64_t sipRmFailOpenCount();
// Counts one such case and writes its alarm (operator log when
// "Quv/Sip/ResourceMgmtLogAlarmEnabled").
void sipRmFailOpen(cSipContext* ctx, const char* what);
// Counts one such case only (its report written otherwise).
void sipRmCountFailOpen();
// Reports that the manager's answer did not come before `timer` expired in
// the call's present state, with a text of the caller's (an error trace;
// with "Quv/Sip/ResourceMgmtLogAlarmEnabled" also the operator log).
void sipRmResponseLogError(cSipContext* ctx, const char* timer, const char* text);
// Reports an error answer of the manager (codes other than 0, 1, 5, 6 and
// 7) for one reservation of a `kind` ("Reserve", "Update", "Release")
// answer: a trace when `traced`; with "Quv/Sip/ResourceMgmtLogAlarmEnabled"
// also the operator log.
// Traces each reservation of a reserve answer and reports the manager's
// errors among them (sipRmAnswerLogError).
void sipRmTraceLogReserveResponse(cSipContext* ctx, const cReserveResourceResponse& answer);
void sipRmAnswerLogError(cSipContext* ctx, int32_t code, const char* kind, bool traced, const uRmId& reservation,
                         const uRmId& source);

// A call ends while its reserve request is out, or goes on without the
// answer (its time ran out) and may end before it comes: what the answer
// reserved is released where it arrives, in the name of this call.
void sipRmRememberEndedCall(const cSipContext& ctx);
// The late answer reached the call while it lasts: nothing to keep.
void sipRmForgetEndedCall(const cSipContext& ctx);

struct VytComMsg_t;
// A reserve answer reaches the step that waits for it: the blocked
// sub-state is left and the answer timer stopped; false, the pending record
// gone, when the event brought no answer.
bool sipRmTakeReserveAnswer(cSipContext* ctx, const VytComMsg_t* msg);
// A reserve answer as it arrived, decoded (null: none, or refused).
#include <memory>
std::unique_ptr<cReserveResourceResponse> sipRmDecodeReserve(const VytComMsg_t* msg);
// The call an answer of the bandwidth manager is for, found where it
// arrives: only the manager's answers count (sender), a reserve answer
// only when its source id is the combination of a context in use now, an
// update or release answer by the context index. queueMsg: the process
// queue message to run it as. Null when no call takes it; the reservations
// of a reserve answer that no call takes are released at once.
cSipContext* sipRmAnswerContext(const VytComMsg_t& msg, const char* sender, uint32_t& queueMsg);

// The acknowledgement of a pre-emption, handed from the pre-empted leg's
// thread to the thread of the call that pre-empted (combo: its index and
// Call-ID checksum), and taken there.
struct sip_msg_struct_t;
void sipRmQueuePreemptionAck(uint64_t combo);
int sipRmTakePreemptionAck(const sip_msg_struct_t* rec);
