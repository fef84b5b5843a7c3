// The end of a transfer on the joined call: the transfer becomes active on
// the first or the second call, or completes towards the network.
#pragma once

#include <cstdint>

// Multi-way call information 32 (active on the first call) or 33 (on the
// second call): ESTABLISHED with the new partner, HELD where a side of the
// joined call holds, the cause of the joined call. Returns 6 (Established),
// 8 (Holding), 9 (Held) or -1 (another type; no buffered SETUP for 33).
int CstaProcessMWCInfoCtActive(int32_t type);
// A transfer completed towards the network (`type` 30 or 31): the transfer
// marks end, the network-transfer mark is set, cause 4, `transferringSide`
// becomes the transferring side and its party the transferring device (for
// the first call from the A side the B party becomes the calling device).
void CstaProcessMWCInfoCtCompleteNWTransfer(int32_t transferringSide, int32_t type);
// A network transfer that waited for a seamless handover to end: the
// transferred-to party from the other side, the transfer call id, cause 4
// and one TRANSFERRED (connected) for the other side. Returns 5 (Delivered,
// a ringing transfer) while the target still alerts, else 6.
int CstaSendTransferredEvtForQueuedNWTransfer();
