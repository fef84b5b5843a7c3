// The transfer device roles of the first call context of a transfer, shared
// by the single-step transfer, transfer-to-voice-mail and handover
// handlers.
#pragma once

#include <cstdint>

// The requesting side's party (CSTA_A_PARTY or CSTA_B_PARTY) becomes the
// transferring device D1, its partner the calling device D2.
void CstaSetD1D2InfoIn1stCtx(int32_t role);
// Clears the roles a new transfer target is written into.
void CstaInitTransferTargetFields();

// The redirection information of the call's outgoing SETUP and the call's
// redirecting party kept in the side block at the one-number service's first
// offer; false without a SETUP, else whether the call has a redirecting
// party.
bool CstaSaveRedirInfoForONS();
// Writes the kept copy back into the SETUP (with the redirection's presence
// bit) and the call before the call is offered again; false without a SETUP
// (then nothing changes). A side that kept nothing writes back what it holds.
bool CstaRestoreRedirInfoForONS();

#include "UceAddress.h"

struct cUceSetup;

// Status indication (set 1) of the call: a single-step transfer waits for
// its blind-transfer request to go out.
constexpr uint64_t UCE_IND_CSTA_SST_PENDING = 0x1000000000000000ull;

// Sends the blind-transfer request of a single-step transfer, transfer to
// voice mail or silent handover for the transferring leg (0 A, 1 B) of the
// current side; the target is the side's remote address (its OND part for
// a handover to a one-number device). True when it went out: the side is
// then in a blind transfer and the request's user data is consumed; false
// changes nothing.
bool CstaProcessSingleStepTransfer(int32_t leg);

// A-side handler of the routing response in the waiting-for-routing state:
// the B side's services but the plug-in's own stop, the response goes on to
// the associator, and the side is initiated again.
int CstaAHandleRoutingResponse(void* event, void* distributor);
// Raises the routing response (1100 bytes of `data`) to the associator.
void CstaRaiseRoutingResponseEvent(void* distributor, const void* data);

// The business-group id that the voice-mail service data is read with; -1
// when the call has no services context.
int CstaSSTgetCalledPtyBgId();
// The voice-mail DN of subscriber `dn`, translated, into device role
// `role` (with its formatted display when one can be made). False when the
// subscriber has no voice-mail DN or it does not translate: the role is
// then untouched.
bool CstaSetVMtargetDNinDeviceRole(cMsgPubDn dn, int businessGroupId, int32_t role);
// Rewrites the SETUP of a transfer to voice mail's second call towards the
// B side's voice mail and asks the associator to translate it. False (the
// SETUP unchanged) without a SETUP, a selected B-side DN or voice-mail data.
bool CstaSSTmodifySetupTransferToVM(cUceSetup* setup, void* distributor);

// The checks every single-step transfer, transfer to voice mail and
// handover passes first; a refusal answers the request itself (false).
bool CstaSSTValidateRequest(void* distributor);
// The single-step transfer's target translated and checked: D3 into
// CSTA_TRANSFERRED_TO (its remote-call-forwarding target when it has one)
// and CSTA_ORIG_CALLED. A refusal answers the request itself (false).
bool CstaSSTTranslateValidateTarget1stCtx();
// The transfer to voice mail's target: the subscriber into
// CSTA_ORIG_CALLED, its voice mail into CSTA_TRANSFERRED_TO, D1 and D2
// recorded, the voice-mail mark in both contexts. A refusal answers the
// request itself (false); false without a SETUP answers nothing.
bool CstaTrToVMTranslateValidateTgt1stCtx();
// Tells the other party's context, through the call-management service,
// that `request` begins (`begin`) or has ended.
void CstaRaiseCstaInfoReqPending(int32_t request, bool handoverToOnd, bool begin, void* distributor);
// A single-step transfer asked for while the side holds or is held: the
// party is on hold already, so the blind transfer goes out at once. The
// request is answered here; always -1.
int CstaProcessSSTFromHoldingOrHeld(void* distributor);
// The same for a transfer to voice mail from the holding state.
int CstaProcessTrToVMFromHolding(void* distributor);
