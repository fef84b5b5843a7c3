// The first call context of a seamless handover once the call-transfer
// service has joined the other party to the target: the TRANSFERRED events,
// and the cancel of a handover a network transfer overtook.
#pragma once

#include <cstdint>

// The handover completed: D2's side reports TRANSFERRED (and, for a
// handover to the user's number that met network congestion, DIVERTED for
// the other party) once; D1's side reports TRANSFERRED, ends the handover
// and goes idle (1). -1 otherwise, or the state of a network transfer that
// waited for the handover.
int CstaSeamlessHandoverSendTransferredEvt();
// Cancels the handover: towards the second call (toPartner, from D1's
// side; nothing when no second call is known) or to this call's A side.
// Always -1.
int CstaSeamlessHandoverRaiseMWCICancel(void* distributor, bool toPartner);
