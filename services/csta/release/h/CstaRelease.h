// The release-acknowledgement actions of the two CSTA sides: at the end of a
// monitored call they report how it ended (FAILED where the release means a
// failure, CONNECTIONCLEARED for the released parties) and end the side
// (result 1), so the side's record, pending bundle and timer go with the call.
#pragma once

// CSTA-A action for the releases (13, 14), the release acknowledgements
// (15, 16) and a service's release request (66): next state, 1 or -1.
int CstaAHandleRelease(void* event, void* distributor);
// CSTA-B action for the release acknowledgements (15, 16).
int CstaBHandleRelease(void* event, void* distributor);
// The calling side's release request (64): no event of the call's end yet;
// a make-call through a one-number device refused at once (1), a gateway
// reroute ignored, a failed recall after a handover reported; the side's
// supervision timer stopped. -1 otherwise.
int CstaAHandleReleaseReqA(void* event, void* distributor);
int CstaBHandleReleaseReqA(void* event, void* distributor);
// The called side's release request (65). CSTA-A: the B party's FAILED
// (connected) with the release's cause, or the forwarding status when the
// call is forwarded; nothing while the engine reroutes; always -1; marks the
// B side as released (CSTA_RELEASEB) so that the release acknowledgement
// reports both parties cleared. CSTA-B: the B party's FAILED (failed),
// DIVERTED for a transfer's recall; 1 after a recall to a forwarded or busy
// subscriber or a blind transfer's recall, 27 when the call is forwarded,
// -1 otherwise. Without a buffered outgoing SETUP both change nothing but
// report the B party's FAILED once.
int CstaAHandleReleaseReqB(void* event, void* distributor);
int CstaBHandleReleaseReqB(void* event, void* distributor);
// The partner half call's release. CSTA-A (event 14): 1 when the call runs
// in a context merged with the conference service, 12 (Releasing) from
// Established or Holding, -1 in Held. CSTA-B (event 13): marks an outgoing
// half call never reached; 1 in a merged context or after reporting the B
// party DIVERTED (also from the A side while it runs); 12 from Holding
// (not on a seamless handover's first call released from elsewhere); -1
// otherwise.
int CstaAHandleReleaseB(void* event, void* distributor);
int CstaBHandleReleaseA(void* event, void* distributor);
// A service's release request (66) on the calling side: the call's
// forwarding status, a re-offer (back to the state before after a pilot's
// failure), a network failure (FAILED), a hunt group's re-routing reported
// as FAILED and DIVERTED (4, Originated), the RCF mark of the new
// destination, a busy pilot's FAILED. -1 otherwise.
int CstaAHandleReleaseReqS(void* event, void* distributor);
// A service's release request (66) on the called side: a re-offer (FAILED,
// the one-number device's DIVERTED), a network failure (FAILED), forwarding
// or deflection (27), serial ringing (1), a failed transfer to this party
// (FAILED and the recall's DIVERTED, 1), a hunt group's re-routing (FAILED,
// DIVERTED; 37 or 38), a busy pilot's FAILED. -1 otherwise.
int CstaBHandleReleaseReqS(void* event, void* distributor);
