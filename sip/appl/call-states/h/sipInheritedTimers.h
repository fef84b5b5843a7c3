// The call timers a process inherits from the process before it (killed or
// ended while its calls went on): a timer the node's timer service no longer
// has (its creation was still held back in that process's batch, or its
// expiry waited in that process's queue) would never wake its call again.
// At start each such timer is either started again with its full duration
// or deliberately ended, by the rule of its kind below.
#pragma once

#include <cstdint>

#include "VytTm.h"

class cSipContext;
class cSipKeysetLineCall;
class cSipLineApp;

enum eSipInheritedTimerFate {
  // Started again for its full duration: its expiry acts on the shared
  // context alone, as the old process's would have.
  eSipTimerRestarted,
  // Its slot is freed: what its expiry would act on lived in the ended
  // process's memory (a held message, a queued request), or another
  // supervision of the call covers the wait.
  eSipTimerEnded,
};

struct sSipInheritedTimerRule {
  int32_t m_timer; // the timer's event id (eSipMsgId or a call-local id)
  eSipInheritedTimerFate m_fate;
  int32_t (*m_durationMs)(); // restarted: its full duration now
  const char *m_why;         // for the trace
};

// The rule of a call timer; nullptr for a kind no rule names (ended).
const sSipInheritedTimerRule *sipInheritedTimerRule(int32_t timer);

// Whether the node's timer service has no timer of this id.
bool sipTimerLostWithTheProcess(const VytTmTimerId &id);

struct sSipInheritedTimerCounts {
  int m_restarted = 0;
  int m_ended = 0;
};

// Every slot of an inherited call whose timer the service lost is started
// again or ended by its rule (a timer the service still has is left alone).
sSipInheritedTimerCounts sipRecoverLostCallTimers(cSipContext *ctx);

// A keyset line's reservation timer the service lost is started again for
// what is left of the reservation (at least 1 ms, so that one already due
// ends through its expiry); the reservation's start is kept.
sSipInheritedTimerCounts sipRecoverLostLineTimers(cSipLineApp* line);

// A keyset line call's own timers the service lost: the wait for the
// deflected calls' transactions is started again for its full duration (its
// expiry acts on the call's context alone), as is the wait for a mobile
// client's answer, by its rule in the table (ended when the call has no
// context its expiry could reach); the prime line's wait is ended,
// because the set-up its expiry would send to the secondary devices lived in
// the ended process's memory (the call's set-up supervision answers the
// caller).
sSipInheritedTimerCounts sipRecoverLostKeysetCallTimers(cSipKeysetLineCall* call);

// Both of the above for every line and keyset line call of the store.
sSipInheritedTimerCounts sipRecoverLostKeysetTimers();
