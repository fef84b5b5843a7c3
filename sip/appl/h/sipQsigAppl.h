// QSIG-over-SIP call application: the helpers the SIP utilities use.
#pragma once

#include <cstdint>

// Traces QSIG bytes as hex and printable text (information level, or the
// call's own trace).
void sipQsigHexTrace(const uint8_t* bytes, int length, bool traceFlag, uint32_t traceId);

// State-table action for a call-engine information request (event 22).
// Without QSIG interworking it is not expected in any state (2).
int uceEventInfoReq(void* ctx, void* msg);
