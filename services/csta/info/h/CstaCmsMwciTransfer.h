// Multi-way call information about a transfer relayed by the
// call-management service (event 37, indication 2) to a side that follows
// the transfer from the held or the wait-transfer-response state.
#pragma once

#include <cstdint>

#include "CstaCallInfo.h"

struct sUceMWCInfo;

// A consultation transfer request (WaitTransferResp 26), a blind-transfer
// request (26; -1 during a seamless handover; 0 for another blind transfer
// refused during the handover; -1 without the call's outgoing SETUP), a
// transfer allowed (13 Transferring or 5 Delivered for the transferred
// party of a blind transfer, 26, -1), a transfer refused or failed (DIVERTED,
// ESTABLISHED and HELD of a failed blind transfer, DIVERTED and Held 9 of a
// failed single-step transfer, a negative response to the side that asked;
// the previous state), the second leg's address complete (-1). -1 for any
// other type.
int CstaProcessCMSInfoForMWCI(sUceMWCInfo* info, eMWCInfoMsgSide side);
