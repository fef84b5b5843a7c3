// The procedures the conference shell's state machine shares between its
// handlers: starting and ending an interception, and running the call's
// media-server request queue. Each returns the next state (above 0), 0 to
// end the service on the call, or -1 to keep the state.
#pragma once

#include "CshDefs.h"

class UceDistributor;

constexpr int CSH_KEEP_STATE = -1;

// Registers for the media events and creates the circuit with the port of
// `side`; CshWaitMSRespABSideStart, or the end with error 2.
int CshStartInterception(UceDistributor* distributor, int side);
// Tears the interception down: releases the shell's circuit, lets the held
// media information go on, answers the pending request and tells every
// owner `code`; CshInit.
int CshStopInterceptionOnError(UceDistributor* distributor, eCshErrorCode code);
// Ends an interception without errors; CshInit.
int CshStopInterceptionDone(UceDistributor* distributor);
// Sends the next queued media-server request (or carries out a dummy step);
// an empty queue ends the series of modifications.
int CshHandleMediaServerQueue(UceDistributor* distributor, bool start);
int CshHandleDummyMSReq(UceDistributor* distributor, eMSReqIndex kind, bool start);
int ChsEndMSModifications(UceDistributor* distributor, bool start);
// A refused renegotiation of the side (SIP 491): retried on the timer, or
// at once when no timer starts; when that retry was already made, the
// interception ends with `code` to the requester and every owner.
int CshRenegotiationRefused(UceDistributor* distributor, int side, eCshErrorCode code);
