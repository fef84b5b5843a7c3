// The B side of a call at a multi-line hunt group while no CSTA-served
// destination is involved (HuntGroupIdle, 37): it reports the hunt group's
// next decision (DELIVERED, QUEUED, DIVERTED) and moves to the routing (38),
// queued (25) or redirect (28) state. Every handler takes the current event
// and the distributor and returns the next state or -1.
#pragma once

// A SETUP: a queued call deflected to a hunt group whose pilot has the
// one-number service starts that service.
int CstaBHuntGroupIdleSetup(void* event, void* distributor);
// CLEARCONNECTION releases the side (Releasing); any other request is
// refused "generic".
int CstaBHuntGroupIdleRequest(void* event, void* distributor);
// Hunt-group information (the hunt group's decision); location responses
// are kept for later.
int CstaBHuntGroupIdleInfo(void* event, void* distributor);
// The answer ends the B side's CSTA handling (Idle).
int CstaBHuntGroupIdleAnswer(void* event, void* distributor);
// A call transfer of the A side: recorded, and the transferring timer
// (event 77, 2,000 ms) started.
int CstaBHuntGroupIdleMWCInfoA(void* event, void* distributor);

// Clears the marks of a seamless handover on the side being processed and
// in the call context (the handover ended in any way).
void CstaUnsetSeamlessHandoverIndications();

// WaitThrowbackResp (47, B side): the outcome of a deflect's throwback.
// Success: the request accepted (cause 17), DIVERTED, the side ends (Idle);
// failure: the deflect processed again (Delivered), a request that was no
// deflect refused.
int CstaBWaitThrowbackRespCstaInfo(void* event, void* distributor);
