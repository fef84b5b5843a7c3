// QSIG-over-SIP call application: the helpers the SIP utilities use.
#pragma once

#include <cstdint>

// Traces QSIG bytes as hex and printable text (information level, or the
// call's own trace).
void sipQsigHexTrace(const uint8_t* bytes, int length, bool traceFlag, uint32_t traceId);

// State-table action for a call-engine information request (event 22).
// Without QSIG interworking it is not expected in any state (2).
int uceEventInfoReq(void* ctx, void* msg);

class cSipContext;
struct VytComMsg_t;
// QSIG handling of a call-engine PROGRESS for a QSIG call: 0 handled, 1 not
// (no QSIG application bound to the call).
int uceEventProgressContinueQsig(cSipContext* ctx, const VytComMsg_t* msg);
