// The consultation transfer of the call-transfer service: D1 holds D2 in
// the first call and consults D3 in the second; the request joins D2 and D3
// in the second call and ends the first (see CtSvc.h for the records).
#pragma once

#include "UceEvent.h"

class UceDistributor;

namespace CTSVC
{
// First call: D1's consultation-transfer request, from D1's side (owner 1:
// A, 2: B). 1 when the request was taken (the half calls do not see it).
int consultRequestArrives(uceModelID_t owner, UceDistributor* d);

// First call, after D1's half call granted it: a phone's consultation-
// transfer request (no CSTA-request mark, from D1's side: a REFER with
// Replaces), carried out as a CSTA one; the outcome goes to D1's leg (see
// CtSvcPhone.h), and in the second call D2's leg is told its new call
// (UCE_MWCI_UPDATE_CTX_REQ) before D3's session description reaches it.
void phoneConsultRequestArrives(uceModelID_t owner, UceDistributor* d);

// Second call: the report of the first call, from D1's side there. 1 when
// it is this service's (taken, whatever the outcome).
int consultReportArrives(uceModelID_t owner, UceDistributor* d);

// Either call, after the CSTA sides saw it: a denial this service sent is
// taken (1: the half calls do not see it); its completion in the first call
// hands D2's leg over and goes on to the call (0).
int ownConsultInfoArrives(uceModelID_t owner, UceDistributor* d);

// Either call, after every model saw it: the first call's completion ends
// that call (towards D1 only).
void consultCompletionSeen(UceDistributor* d);

// Second call: the acknowledgement of D1's old leg, released at the join,
// on call side `side`; 1 when it is that one (the half call, now serving
// D2's leg, must not see it).
int oldLegAckArrives(int side);

// Second call: the answer of a phone's D2 leg to its context update, on
// call side `side`; 1 when it is that one (taken: the half call must not
// see it).
int updateAnswerArrives(int side, UceDistributor* d);

// Second call: a leg's MEDIAINFO on call side `side`. A refusal (491) of
// the other party's answer by a leg offered a description at the join is
// made good once: the leg is offered the other party's stored description
// again (see CtSvcConsult.cpp). Always 0: the call goes on with it.
int mediaRefusalArrives(int side);

// Second call: its answer, after the engine took it. A consulted party
// joined while it rang is offered the transferred party's session
// description now (its own answer went to the transferred party's leg).
void ringingJoinAnswered();

// The current call ends: what the service kept for it goes.
void consultCallEnds();
}  // namespace CTSVC
