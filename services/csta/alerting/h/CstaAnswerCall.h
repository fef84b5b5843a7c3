// The two states of an application's ANSWERCALL on the called side: the B
// leg is released for a new set-up that the device answers automatically
// (CstaBAnsCallWaitRelease, 39), then the new set-up runs
// (CstaBAnsCallInProgress, 40).
#pragma once

// 39, the service's release request of the old leg: the SETUP's
// calling-identity displays reset for the new set-up; 40, or -1 without the
// buffered SETUP.
int CstaBAnsCallWaitReleaseReleaseReqS(void* event, void* distributor);
// 40, the new SETUP: media type, reported call id and transfer marks of the
// side; the forwarding services stopped; -1.
int CstaBAnsCallInProgressSetup(void* event, void* distributor);
// 40, SETUPACK: auto-answer and the no-retranslation mark cleared; -1.
int CstaBAnsCallInProgressSetupAck(void* event, void* distributor);
// 40, address complete: auto-answer and no-retranslation cleared; 5.
int CstaBAnsCallInProgressAddrCompl(void* event, void* distributor);
// 40, the A half call's release: auto-answer cleared unless the release is
// the answer-call's own; -1.
int CstaBAnsCallInProgressReleaseA(void* event, void* distributor);
// 40, answer before any address complete: ESTABLISHED (6), or the wait for
// the media renegotiation (33); -1 without the ANSWER.
int CstaBAnsCallInProgressAnswer(void* event, void* distributor);
