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
