// Timers of a call that the associator cancels for the rest of the engine.
#pragma once

#include "UceEnums.h"
#include "cUceRWCallContext.h"

// Creates the associator's timer of `event` (56 release, 60 intermediate
// record, 61 long call: durationMs is used for 61 only): 0 with its id, 1
// for an event that is no associator timer, else the platform's error.
int setASTimer(eUceEventID event, int32_t durationMs, VytTmTimerId& id);
// Creates the timer and records it in the call's table: 0, or the error
// (the table's when it already holds a timer of the event or is full: the
// new timer is stopped again and the running one goes on).
int uceCreateTimer(eUceEventID event, int32_t durationMs, cUceRWCallContext* context);
// Seconds from now to the next local midnight (1..86400): when a running
// long-call timer is due (it runs to midnight, then every 24 hours).
int secondsToNextLocalMidnight();
// Cancels a platform timer: 0 or the platform's error.
int cancelASTimer(const VytTmTimerId& id);

// Cancels the associator's running timer of `event`; 0 when one was
// cancelled, non-zero when its table holds no such timer. With `flag` (the
// timer has already expired) the entry is only forgotten.
int uceCancelTimer(eUceEventID event, cUceRWCallContext* context, bool flag);

// A call taken over from a process that ended: its recorded timers that the
// node's timer service does not have (see
// cUceCtxTimerData::restartLostTimers) are started again in the three
// tables, the associator's with its own durations (a long call's record
// timer runs to the next local midnight, when it was due). How many were
// started again. partnerTimersToo: the call is taken over from the partner
// node, whose timers this node's service should hold too (a half call's
// wait for a RELEASEACK whose timer was lost with the partner would never
// send its RELEASE again).
int uceRestartLostTimers(cUceRWCallContext* context, bool partnerTimersToo);
