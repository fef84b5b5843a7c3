// Handlers of the A side's MakeCall state (2): the engine sets up the leg to
// the calling device for an application's call or a call-back's recall.
// Each takes the event and the distributor and returns the next state or -1.
#pragma once

// SETUP at the incoming half call: the calling side's OND is checked once
// (the calling device itself, a hunt-group pilot, bound to another or to
// this subscriber); a refused OND releases the A side.
int CstaAMakecallSetupCommon(void* event, void* distributor);
// SETUPACK: the leg is acknowledged and an application's request answered
// (cause 1; a JOINCALL first with cause 101).
int CstaAMakecallSetupAck(void* event, void* distributor);
// No SETUPACK: an application's request is answered negatively.
int CstaAMakecallSetupAckTimeout(void* event, void* distributor);
// Routing response: the calling OND's data, and the call-restriction check
// of the dialled destination (restricted: the A side is released).
int CstaAMakecallRoutingResp(void* event, void* distributor);
// CSTA information of the one-number service naming the calling OND.
int CstaAMakecallCstaInfo(void* event, void* distributor);
// Supervision time-out: the call is released (reason 13, cause 47).
int CstaAMakecallTimeout(void* event, void* distributor);
// The calling device alerts or answers: SERVICEINITIATED (cause 1, 41 for a
// call-back's recall, 58 for a barge-in), 3; -1 when not a make-call leg, a
// second report, or after a failed OND binding (the call is released).
int CstaAMakecallAddrCompl(void* event, void* distributor);
int CstaAMakecallAnswer(void* event, void* distributor);
// A release while the leg is set up: a pending application request is
// answered negatively with the reason's text; 12 (Releasing), -1 without a
// RELEASE or for an endpoint reroute of a calling OND.
int CstaAMakecallRelease(void* event, void* distributor);
