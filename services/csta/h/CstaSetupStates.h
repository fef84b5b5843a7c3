// Handlers of the set-up states of the two CSTA sides: the A side's Idle
// state. Each returns the side's next state or -1 (no change).
#pragma once

// A side, Idle: the originating SETUP at the associator. Decides whether the
// CSTA service follows the call, fills the A block from the buffered outgoing
// SETUP and reports SERVICEINITIATED (or the positive response of an OND
// consultation, or a synchronising TRANSFERRED of a transfer's second call).
// Returns 3 for a followed call, 15 during a blind transfer, 12 when the call
// is cleared, 1 to end the A side's service, -1 to change nothing.
int CstaAIdleSetup(void* event, void* distributor);
