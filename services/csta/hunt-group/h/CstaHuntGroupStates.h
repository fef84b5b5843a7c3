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

// HuntGroupRoutingWithCac (45, B side): the leg to the chosen member is
// rerouted by the call engine (call admission control). The address
// complete prepares the member's alerting (or HuntGroupIdle 37 without CSTA
// at the destination); one-number offers report OFFERED and start the
// offered delay (Offered 36); hunt-group decisions report DELIVERED, QUEUED
// or DIVERTED (queued 25 or stay); the answer ends the side (Idle); a
// service's release request records a re-routing away from the member; a
// routing response goes back to HuntGroupRouting (38) for a rerouting to a
// hunt-group agent, else to Idle with the CSTA service kept.
int CstaBHuntGroupRoutingWithCacAddrCompl(void* event, void* distributor);
int CstaBHuntGroupRoutingWithCacCstaInfo(void* event, void* distributor);
int CstaBHuntGroupRoutingWithCacAnswer(void* event, void* distributor);
int CstaBHuntGroupRoutingWithCacReleaseReqS(void* event, void* distributor);
int CstaBHuntGroupRoutingWithCacRoutingResponse(void* event, void* distributor);

// HuntGroupRouting (38, B side): the hunt group routes the call to one of
// its members. A pre-alerting deflect of a one-number-service subscriber
// (the request handler also serves state 45); the SETUP towards the member
// (DIVERTED from the pilot once; under subscriber rerouting to state 45 or
// Idle); the member's address complete (DELIVERED, Delivered 5) and answer
// (ESTABLISHED, Established 6, or the wait for media 33); HuntGroupIdle 37
// without CSTA at the destination; a transfer completed on the second leg;
// the routing response.
int CstaBHuntGroupRoutingRequest(void* event, void* distributor);
int CstaBHuntGroupRoutingSetup(void* event, void* distributor);
int CstaBHuntGroupRoutingAddrCompl(void* event, void* distributor);
int CstaBHuntGroupRoutingAnswer(void* event, void* distributor);
int CstaBHuntGroupRoutingMWCInfoA(void* event, void* distributor);
int CstaBHuntGroupRoutingHandleRoutingResp(void* event, void* distributor);
// CSTA information while routing: one-number offers and re-offers of a
// mobile-client member (OFFERED and the offered delay, Offered 36, or the
// next target of the static routing), the hunt group's decisions
// (DELIVERED, QUEUED, DIVERTED; queued 25, HuntGroupIdle 37 or Idle 1 after
// a deflect to another hunt group) and location responses (kept).
int CstaBHuntGroupRoutingCstaInfo(void* event, void* distributor);
