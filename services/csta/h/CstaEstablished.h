// The Established state of both CSTA sides: the call is connected and
// neither party holds.
#pragma once

// An application's request on an established call: 12 (Releasing) after
// CLEARCONNECTION or an accepted RECONNECTCALL, -1 otherwise (refusals
// included); one response per request, now or when the service that
// carries it out answers.
int CstaEstablishedRequest(void* event, void* distributor);
