// The transfers a phone asks for: a blind-transfer request without the
// CSTA-request mark, as a signalling manager sends it for a REFER. The
// half call of the transferring party D1 grants it (the transfer is
// possible while this service runs in the call) and the service carries it
// out as a CSTA one; the outcome goes to D1's leg instead of a CSTA side:
// UCE_MWCI_CALL_TRANSFER_SUCCESS once the target answered (the leg answers
// the REFER and leaves the call), UCE_MWCI_CALL_TRANSFER_FAIL with the
// target's cause when it did not (D2 stays with D1).
#pragma once

#include <cstdint>

#include "UceAddress.h"
#include "UceEvent.h"

class UceDistributor;

namespace CTSVC
{
// First call: a phone's transfer runs in `first`, asked from D1's side.
void notePhoneTransfer(const sCommonContextId& first, int32_t d1);
// The second call of the transfer running in `first` exists.
void notePhoneSecondCall(const sCommonContextId& first, const sCommonContextId& second);
// Whether one runs there; gives D1's side.
bool phoneTransferOf(const sCommonContextId& first, int32_t& d1);
// It ended (told, or the first call ends).
void forgetPhoneTransfer(const sCommonContextId& first);

// Tells D1's leg of the current call an outcome (type 24 with the
// failure's cause and SIP answer), through the half call that serves it.
void tellPhone(UceDistributor* d, int32_t d1, int32_t type, int32_t cause, int32_t sipCode);

// First call, the target answered: D1's leg is sent the success and
// handed over (it leaves the call by itself; the call's release sends it
// nothing more and acknowledges its part at once).
void tellPhoneSuccess(int32_t d1);

// First call: D1's leg gave up waiting for the outcome (UCE_MWCI_CT_TIME_OUT
// from D1's side, its REFER answered already): the second call is cancelled
// (it ends towards the target, D2 stays) and the transfer forgotten; 1 when
// a phone's transfer ran (the half calls do not see it).
int phoneGivesUp(uceModelID_t owner, UceDistributor* d);

// First call: a failure the second call sent, from D1's side (owner 1: A,
// 2: B); 1 when it was one (told to D1's leg, the half calls do not see it).
int phoneFailureArrives(uceModelID_t owner, UceDistributor* d);
}  // namespace CTSVC
