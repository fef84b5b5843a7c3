// Continuations of an incoming INVITE that the bandwidth answer and the
// partner answer resume.
#pragma once

class cSipContext;
struct cUceSetup;

// Sends the set-up to the call engine under SETUPACK supervision and moves
// the call to Proceeding: 0 done (also for a missing set-up), 1 no dialog
// or the timer could not be started (the set-up is out, the state stays).
int sipMethodInviteContinue(cSipContext* ctx, cUceSetup* setup, long long transactionId);
