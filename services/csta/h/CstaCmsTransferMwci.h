// Multi-way call information of a transfer handed on by the call-management
// service to the sides of the other call.
#pragma once

#include <cstdint>

struct sUceMWCInfo;

// A transfer requested, blind-transfer requested, allowed, denied or
// failed, or the second leg's address complete: the transferring side, the
// partner call, the transfer marks; a refused transfer is reported (DIVERTED,
// ESTABLISHED, HELD) or answered negatively. Returns the side's next state
// (5, 9, 13, 26, the previous state), -1, or 0 for a blind transfer
// ignored during a seamless handover. `messageSide` is not used.
int CstaProcessCMSInfoForMWCI(sUceMWCInfo* info, int32_t messageSide);
