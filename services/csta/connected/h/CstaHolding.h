// The Holding state of both CSTA sides: the own side holds the other party
// (also in a double hold).
#pragma once

// An application's request while the side holds: 12 (Releasing) after a
// local CLEARCONNECTION or RECONNECTCALL, -1 otherwise; one response per
// request, now or when the TPCC service answers a retrieve or alternate.
int CstaHoldingRequest(void* event, void* distributor);
// The TPCC service's answer to a retrieve or alternate: the response the
// application waits for; the previous state when a transfer's retrieve
// failed, else -1.
int CstaHoldingTpccResp(void* event, void* distributor);
// CSTA information while holding: the hold service's reports (double hold,
// retrieve to Established or Held); -1 for what the state does not take.
int CstaAHoldingCstaInfo(void* event, void* distributor);
int CstaBHoldingCstaInfo(void* event, void* distributor);
// A release of the A party while the A side holds on the application's
// request: records the release's cause; a single-step transfer of the B
// side to an unplugged subscriber is reported FAILED and waits for the
// transfer's result (26). -1 otherwise.
int CstaAHoldingReleaseA(void* event, void* distributor);
