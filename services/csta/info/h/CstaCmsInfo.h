// CSTA information relayed by the call-management service inside its
// information message (event 37, indication 3) about a call under way:
// the call-routing service, one-number offers, simultaneous ringing, tie
// throwbacks and do-not-disturb. Each marks the side as taking
// call-management information; none changes the side's state.
#pragma once

class UceCallEvent;

// CRS action 2 marks the call as routed by the call-routing service, 5
// unmarks it.
void CstaCMSInfoForCRS(const UceCallEvent* event);
// One-number offer or re-offer: FAILED (and DIVERTED for an OND re-offer)
// for the re-offer, then OFFERED unless a handover is running. -1.
int CstaCMSInfoForONS(const UceCallEvent* event);
// A simultaneously ringing device answered: DIVERTED to it (cause 65). -1.
int CstaCMSInfoForSRS();
// A tie call is thrown back (action 1: to the partner, cause 67; action 2:
// to the hunt group, cause 17). -1.
int CstaCMSInfoForTIE(const UceCallEvent* event);
// The called device has do-not-disturb: one FAILED (cause 50).
void CstaCMSInfoForDND();
