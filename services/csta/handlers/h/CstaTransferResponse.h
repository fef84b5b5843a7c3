// The call engine's answer to a call transfer, applied to one side of one
// call: the CSTA events the transfer causes for the side (TRANSFERRED, HELD,
// DIVERTED, ESTABLISHED, DELIVERED, CONNECTIONCLEARED), its device roles,
// flags and cause, and its next state.
#pragma once

#include <cstdint>

// `type`: the multi-way call information type (allowed 3, denied 4,
// complete primary 30, complete secondary 31; any other type -1).
// Result: the side's next state, the previous state or -1.
int32_t CstaProcessTransferResponse(int32_t type, void* distributor);

struct sUceMWCInfo;
// Records what multi-way call information announces about a transfer or a
// conference: transfer requests (1, 2), a call transfer on the second call
// (5), an accepted conference request (42) and the conference joins (43,
// 45, 159; the reported call id becomes the conference's). `messageSide`:
// 0 the A side sent it. A blind-transfer request writes the transferring
// party's dialable OND into `info`. False when the call has no outgoing
// SETUP, the conference data cannot be read, the type is not one of these
// or a blind transfer is refused during a seamless handover.
bool CstaProcessMWCInfo(int32_t type, int32_t messageSide, int32_t callSide, sUceMWCInfo* info);

// The TRANSFERRED events of a completed transfer for the reporting side
// with the connection state: one for the side, one more per alerting line
// appearance of a keyset transferred-to party when shared bridged
// appearances are on, and a closing one (cause 109) in state NULL for a
// keyset transferred-to party.
void CstaSendTransferredEvents(int32_t reportingSide, int32_t state);
