// The Held state of both CSTA sides: the other party holds the own side.
#pragma once

// An application's request on a held side: 12 (Releasing) after
// CLEARCONNECTION or RECONNECTCALL, -1 otherwise; one response per request,
// now or when the TPCC service answers a hold (double hold).
int CstaHeldRequest(void* event, void* distributor);
// The TPCC service's answer to a hold asked for in Held: the response the
// application waits for; the previous state when a transfer's hold failed,
// else -1.
int CstaHeldTpccResp(void* event, void* distributor);
// CSTA information on a held side: the hold service's reports (the
// partner's retrieve to Established, an own hold to Holding); -1 for what
// the state does not take.
int CstaHeldCstaInfo(void* event, void* distributor);
