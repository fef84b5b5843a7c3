// The Releasing state of both CSTA sides: the side waits for the end of its
// own leg; only CLEARCONNECTION is taken of the applications' requests.
#pragma once

// The conference's release acknowledgement for the side's own party (MWC
// information of its own half call): CONNECTIONCLEARED of the conference's
// participants (only the own one when the conference data cannot be read);
// 1 then, -1 otherwise.
int CstaAReleasingMWCInfoA(void* event, void* distributor);
int CstaBReleasingMWCInfoB(void* event, void* distributor);
// MWC information of the A half call on a releasing B side: no effect; -1.
int CstaBReleasingMWCInfoA(void* event, void* distributor);
// The silent-monitoring service's release acknowledgement of an
// application's barge-in: the session's CONNECTIONCLEARED events; 1 then,
// -1 otherwise.
int CstaAReleasingCstaInfo(void* event, void* distributor);
int CstaBReleasingCstaInfo(void* event, void* distributor);
// A service's release request on a releasing B side: FAILED for cause 41,
// FAILED and the recall's DIVERTED for a failed blind transfer to this
// party; always -1.
int CstaBReleasingReleaseReqS(void* event, void* distributor);
