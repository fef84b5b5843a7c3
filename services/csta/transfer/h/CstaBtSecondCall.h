// The second call context of a blind transfer, single-step transfer,
// transfer to voice mail or handover: what the SETUP's blind-transfer data
// tell the side about the transfer and its devices (D1 the transferring
// device on the A side, D2 as calling device, D3 the target).
#pragma once

#include <cstdint>

// Takes the blind-transfer data of the buffered SETUP into the side (0 A,
// 1 B): the transfer marks, D1, the calling device and the A party, the
// handover target, the translated target and the partner context. Always
// -1 (no change of state); without a SETUP or its blind-transfer mark
// nothing is taken.
int CstaBTInfoSetIn2ndCtx(int32_t side);
// Translates the SETUP's called party as D3 into CSTA_TRANSFERRED_TO (the
// voice mail of a transfer to voice mail, the remote-call-forwarding target
// of a forwarded one also into CSTA_B_PARTY). Always -1.
int CstaBTTranslateTarget2ndCtx();
// A recall's one-number device from the SETUP becomes the B party's dialable
// OND and, once translated, its device and the transferring device.
void CstaSaveRecalledOndInfo();
// A handover's target from the SETUP: to one of the user's one-number
// devices when the blind-transfer data name one, else to the user's number
// itself. Always -1.
int CstaHandoverInfoSetIn2ndCtx();
