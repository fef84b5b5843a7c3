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
// The handover failed while the call stays connected: on D1's side of the
// first call, a SERVICECOMPLETIONFAILURE with the cause the failure set
// (held or connected), or a refusal when no second call is known; the
// handover marks and the target's one-number binding end. -1, or the
// state of a network transfer that waited for the handover.
int CstaSeamlessHandoverRaiseSCFinConnected1stCtx();
// The same once D1's connection was cleared: the failure (cause 42) goes
// with no connection. Always -1.
int CstaSeamlessHandoverSCFAfterCC1stCtx();
