// The end of a transfer as the joined call's sides see it: the transfer
// becomes active on the first or the second call, or it completes toward
// the network.
#pragma once

#include <cstdint>

// The transfer is active (multi-way call information 32 on the call that
// stays, 33 on the second call): ESTABLISHED with the new partner, HELD for
// each side of the joined call that is held, the cause of the joined call.
// Result: the side's next state, Established (6), Holding (8) or Held (9);
// -1 for another type, or for 33 without the call's outgoing SETUP (nothing
// sent).
int CstaProcessMWCInfoCtActive(int32_t type);

// A transfer completed toward the network (`type` 30 or 31; `side` the call
// side that transferred): the transfer marks end, the network-transfer mark
// is set, the cause becomes 4 and the transferring party is recorded (the B
// party becoming the calling device when the A side completes the first
// call).
void CstaProcessMWCInfoCtCompleteNWTransfer(int32_t side, int32_t type);

// A network transfer that waited for a seamless handover to end: the
// transferred-to party from the other side, the transfer call id, cause 4
// and one TRANSFERRED (connected) for the other side. Returns 5 (Delivered,
// a ringing transfer) while the target still alerts, else 6.
int CstaSendTransferredEvtForQueuedNWTransfer();
