// Call-management information (event 37) in the connected states: relayed
// multi-way call information, hold and retrieve reports of the call-hold
// service, hunt-group, one-number, silent-monitoring and call-information
// reports. Each returns the side's next state (-1: no change).
#pragma once

#include <cstdint>

// Established (6), one handler per side.
int CstaAEstablishedCMSInfo(void* event, void* distributor);
int CstaBEstablishedCMSInfo(void* event, void* distributor);
// Holding (8) and Held (9), one handler for both sides.
int CstaHoldingCMSInfo(void* event, void* distributor);
int CstaHeldCMSInfo(void* event, void* distributor);

// A hold (kind 0) or retrieve (kind 1) by `activeSide` that call management
// announced, as HELD or RETRIEVED about that side's party; only a hold or
// retrieve by the other side is reported (on the B side of an emergency
// routing to a one-number device, also the own side's), and only in the
// connected states.
void cstaCmsCreateHeldRetrieveEvent(int32_t activeSide, int32_t kind);
