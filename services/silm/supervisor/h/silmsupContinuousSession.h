// The continuous supervisor once set up: waiting for the agent side's
// resume (11), suspended while the agent has no monitored call (12),
// listening (13) and with its own call on hold (14). The agent side drives
// the session with resume, suspend, error and circuit-information messages,
// the supervisor's phone with hold and retrieve; the circuit's first
// supervisor (its owner) plays the start and stop intercepts.
//
// Handlers take (event, distributor) and return the next state (-1 stay).
#pragma once

#include "SilmMessages.h"
#include "silmsupPending.h"

namespace silmService
{
int SilmCOWaitResumeReq_EvMWCInfo(void* event, void* distributor);
int SilmCOWaitResumeReq_EvTimeout(void* event, void* distributor);
int SilmCoSuspended_EvMWCInfo(void* event, void* distributor);
int SilmCoSuspended_EvMediaInfoA(void* event, void* distributor);
int SilmCoSuspended_EvReleaseA(void* event, void* distributor);
int SilmCoSuspended_EvCSTAInfo(void* event, void* distributor);
int SilmCoSuspended_EvIrmInactivityTimeout(void* event, void* distributor);
int SilmCoSuspended_EvCtxHealthCheckTimeout(void* event, void* distributor);
int SilmCoInMonitor_EvCSTAInfo(void* event, void* distributor);
int SilmCoInMonitor_EvMCWInfo(void* event, void* distributor);
int SilmCoInMonitor_EvMediaInfoA(void* event, void* distributor);
int SilmCoInMonitor_EvReleaseA(void* event, void* distributor);
int SilmCoInMonitor_EvIrmInactivityTimeout(void* event, void* distributor);
int SilmCoInMonitor_EvCtxHealthCheckTimeout(void* event, void* distributor);
int SilmCoHolding_EvMWCInfo(void* event, void* distributor);
int SilmCoHolding_EvMediaInfoA(void* event, void* distributor);
int SilmCoHolding_EvReleaseA(void* event, void* distributor);
int SilmCoHolding_EvCSTAInfo(void* event, void* distributor);

// Continuations kept as a pending pair (or run at once) by the set-up and
// circuit routines.
int SilmCoSuspended_postHandlePlayStartIntercept(void* event, void* distributor);
int SilmCoSuspended_postHandlePlaySessionInactiveIntercept(void* event, void* distributor);
int SilmCoInMonitor_postHandlePlaySessionInactiveIntercept(void* event, void* distributor);
int SilmCoInMonitor_postHandlePlayStopIntercept(void* event, void* distributor);
int SilmCoHolding_postHandlePlayStopIntercept(void* event, void* distributor);
int SilmCoHolding_postHandlePlaySessionInactiveIntercept(void* event, void* distributor);

int SilmCoInMonitor_postHandleHold(void* event, void* distributor);

// What the escalation states share with the session states: the stop
// intercept (the circuit's owner plays 592 and continues when it ends, any
// other supervisor continues at once), the resume-after-hold mark, the
// agent's call taken from a hand-over suspend, a media-server answer of
// another request than the port modification (traced, the pair kept again:
// true), a resume while listening (another call of the agent's contact told
// that monitoring ends by the circuit's owner; -1).
int SilmCoPlayStopIntercept(void* event, void* distributor);
void SilmCoSetResumeAfterHold(bool on);
void SilmCoStoreAgentOfSuspend(const cSilmSuspendEv& suspend);
bool SilmCoMismatchedModifyAnswer(void* event, tSilmPendingHandler success, tSilmPendingHandler failure);
int SilmCoProcessResumeInMonitor(const cSilmResumeEv& resume);

void SilmCoRegisterSessionRoutines();
}  // namespace silmService
