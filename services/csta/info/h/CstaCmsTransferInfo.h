// CSTA information about a transfer relayed by the call-management service
// inside its information message (event 37, indication 3): the blind
// transfer's second call, the transferred call ringing at its new
// destination, and transfer security turning the transfer into a recall,
// an intercept or a park recall.
#pragma once

#include <cstdint>

class UceCallEvent;

// Call-transfer information (kind 11) wrapped in `event`: the blind
// transfer's second call id is kept (-1); the transferred call rings at its
// new destination: DELIVERED of the partner, Delivered (5), or Holding (8)
// when the partner is held. -1 for another action or without an event.
int CstaCMSInfoForCallTransfer(const UceCallEvent* event);

// Transfer-security information (kind 12): `security` is the kind's data
// (the record from byte 8 on; its first word is the security kind: 0 a
// recall to the transferring party, 1 an intercept, 2 a park recall).
// DIVERTED of the partner on the consulted side and for a park recall;
// DIVERTED of the own party in state NULL on the transferred-to side, which
// is then out of the call (Idle 1). -1 otherwise, also for an unknown kind.
int CstaCMSInfoForCTSecurity(const void* security);
