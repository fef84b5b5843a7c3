// The forwarding-to-voice-mail machine VMFSM (4 states, 12 events, default
// event 11) and its handlers. A handler takes the vmSvcEvent and the
// distributor and returns the machine's result: > 0 the next state, 0 the
// service ends for the call, -1 the state stays.
#pragma once

#include "cStateEventMachine.h"

extern const cStateEventMachine VMFSM;

int VMhandleNull(void* event, void* distributor);
int VMhandleUnexpected(void* event, void* distributor);
int VMhandleSetupEvent(void* event, void* distributor);
int VMhandleAddrCompl(void* event, void* distributor);
int VMhandleAnswer(void* event, void* distributor);
int VMhandleAnswerNT(void* event, void* distributor);
int VMhandleRelease(void* event, void* distributor);
// Forwarding on no answer, busy and failure.
int VMhandleTimerExpires(void* event, void* distributor);
int VMhandleReleaseBusy(void* event, void* distributor);
int VMhandleReleaseFailure(void* event, void* distributor);
// Forwarding on rejection and do-not-disturb.
int VMhandleFwdOnReject(void* event, void* distributor);
int VMhandleFwdOnDNDSystem(void* event, void* distributor);
int VMhandleFwdOnDNDPhone(void* event, void* distributor);
