// The Established state of both CSTA sides: the call is connected and
// neither party holds.
#pragma once

// An application's request on an established call: 12 (Releasing) after
// CLEARCONNECTION or an accepted RECONNECTCALL, -1 otherwise (refusals
// included); one response per request, now or when the service that
// carries it out answers.
int CstaEstablishedRequest(void* event, void* distributor);
// The TPCC service's answer to a hold asked for in Established: the
// response the application waits for; -1.
int CstaEstablishedTpccResp(void* event, void* distributor);
// CSTA information in Established: the hold service's reports move the
// side to Holding (8) or Held (9); -1 for what the state does not take.
int CstaAEstablishedCstaInfo(void* event, void* distributor);
int CstaBEstablishedCstaInfo(void* event, void* distributor);
