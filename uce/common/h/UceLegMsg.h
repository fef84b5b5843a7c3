// Messages that a half call sends on one leg of the current call: the common
// header filled from the call context, and the send to the leg's signalling
// manager with the operator-log report of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "UceGlobals.h"
#include "cUceRWCallContext.h"

class cSdpNegotiator;

struct cUceMultiWayCallInfo;

// Source context the call's, destination the leg's own context, the engine's
// alias, the call's trace flag and id, `callSide` as call side.
template <typename tMsg>
void uceFillLegHeader(tMsg& msg, int32_t type, int leg, int32_t callSide)
{
    cUceRWCallContext* ctx = UceRWcontext;
    msg.m_messageId = type;
    msg.m_sourceContext = UceCurrCtxname;
    ctx->getLegContextID(leg, msg.m_destContext);
    msg.m_sourceAliasName.set(My_alias_with_backup);
    msg.m_traceFlag = ctx->isCallTraceActive() ? 1 : 0;
    msg.m_traceId = ctx->getCallTraceId();
    msg.m_callSide = callSide;
}

// Makes msg a new message of its type where it is, as msg = tMsg() would,
// without the temporary that the assignment clears and then copies whole.
template <typename tMsg>
void uceRenew(tMsg& msg)
{
    static_assert(std::is_trivially_copyable_v<tMsg> && std::is_trivially_destructible_v<tMsg>);
    ::new (static_cast<void*>(&msg)) tMsg();
}

// Clears a message object except its bytes [from, to), which the caller
// fills next (a body copied in whole): the object then reads as if it were
// cleared whole before the copy, without those bytes being cleared first.
template <typename tMsg>
void uceZeroAround(tMsg& msg, std::size_t from, std::size_t to)
{
    static_assert(std::is_trivially_copyable_v<tMsg>);
    auto* bytes = reinterpret_cast<uint8_t*>(&msg);
    if (to > sizeof msg) to = sizeof msg;
    if (from > to) from = to;
    std::memset(bytes, 0, from);
    std::memset(bytes + to, 0, sizeof msg - to);
}

struct VytComMsg_t;

// A leg handed to another call (a transfer moved the party there): in this
// call its context id becomes the empty name with this type. Nothing more
// goes to it from this call; a RELEASE towards it is acknowledged at once
// by a RELEASEACK of that call side, which the engine sends to itself, so
// the half call ends as if the leg had answered.
constexpr int32_t UCE_CONTEXT_TYPE_LEG_HANDED_OVER = -2;
// Marks `leg` (0 A, 1 B) of the current call as handed over.
void uceHandOverLeg(int leg);
bool uceLegHandedOver(int leg);

// A leg of another call takes the place of `leg` (0 A, 1 B) of the current
// call (a consultation transfer joins the transferred party to the
// consultation call): this side's leg context id, signalling manager alias
// and type become the given leg's, and its stored session description
// becomes `sdp` when one is given. The half call of the side stays as it
// is; what it sends from now on goes to the new leg. False when the side or
// the leg is not usable (no call, no leg name, no alias); nothing changes then.
bool uceTakeOverLeg(int leg, const sCommonContextId& legContext, const char* alias, int32_t smType,
                    const cSdpNegotiator* sdp);

// How long a call message waits for room in a full queue of its receiver.
constexpr int UCE_CALL_MSG_QUEUE_WAIT_MS = 1000;

// Sends a call message (traced as the platform's traced send). While the
// receiver's queue is full, a message of a call in progress waits for room
// for at most UCE_CALL_MSG_QUEUE_WAIT_MS (a lost answer or release would
// leave the call on one side only); a SETUP, which starts a new call, is not
// held: refused at once, its call is released instead. 0 sent; otherwise the
// platform's result with ___VytErrno set.
// While the distributor holds the messages of the current message's
// handling (UceHeldSends.h), a message other than a SETUP is held instead
// and 0 returned: it leaves once the call's record is stored.
int uceSendCallMsg(const char* dest, VytComMsg_t* msg, int callTraceId);
// The same send at once, whatever is held.
int uceSendCallMsgNow(const char* dest, VytComMsg_t* msg, int callTraceId);

// Run with each call message just before it is sent (none in
// service): a test looks at what the context store holds at the instant a
// message leaves, the instant a killed process may have left it in.
using tUceCallMsgWatch = void (*)(const VytComMsg_t& msg);
extern tUceCallMsgWatch gUceCallMsgWatch;

// Severity of a send whose refusal the sender only traces: no
// operator-log report is written.
constexpr int UCE_SEND_NOT_REPORTED = -1;

// Sends `length` bytes of `msg` (platform type 0x1000064) to the signalling
// manager of `leg`; 0 sent. A refusal is reported to the operator log
// (facility 27, event 0x32000B, "Failed sending <name>, ...") with `origin`
// and `severity` (none with UCE_SEND_NOT_REPORTED), and 1 is returned.
int uceSendToLeg(int leg, const void* msg, uint32_t length, const char* name, const char* origin, int severity);
// The leg of `side` of the current call is asked to take `sdp` as the far
// end's offer (a MEDIAINFO request needing no acknowledgement, with
// `conferenceInd`, eConferenceInd): its phone is re-offered that session
// description. 0 sent; nothing is sent for an SDP that is not present (1).
int uceOfferSdpToLeg(int side, const cSdpNegotiator& sdp, int32_t conferenceInd, const char* origin);
// The same to a signalling manager named by its alias.
int uceSendToAlias(const char* alias, const void* msg, uint32_t length, const char* name, const char* origin,
                   int severity);

// Copies the call's buffered RELEASE into `out`: its body from the header up
// to `bodyEnd`, and its tunnelled data when they are shorter than 3500 bytes
// (`pduDropped` tells that they were left out). False (out untouched) when
// the call has no buffered RELEASE.
bool uceCopyBufferedRelease(cUceRelease& out, uint32_t bodyEnd, bool& pduDropped);

// Carries the tunnelled data of the MWC_INFO being processed over into `out`,
// the multi-way call information passed on to the other leg: only when that
// message came from call side `fromSide` and holds information of type
// `type`, and only as far as the received message holds the area (its length
// field checked against the received length and the area's capacity, its
// control header checked). Otherwise `out` goes without tunnelled data.
// True when data were copied.
bool uceCopyReceivedMwciPdu(cUceMultiWayCallInfo& out, int32_t fromSide, int32_t type);
