// State 32 of both sides: a parked call recalls its parking device. The
// engine carries the recall out as a transfer and reports it with
// multi-way call information (events 25, 26) or wrapped in call-management
// information (event 37). Each returns the side's next state (-1: none).
#pragma once

#include <cstdint>

struct sUceMWCInfo;

int CstaParkRecallInProgressMWCInfo(void* event, void* distributor);
int CstaParkRecallInProgressCMSInfo(void* event, void* distributor);
// The type handling both share: the recall reached the parking device
// (DELIVERED, Delivered 5), failed (back to the previous state) or became
// an active transfer.
int CstaParkRecallInProgressMWCInfo(int32_t type, const sUceMWCInfo& info);
