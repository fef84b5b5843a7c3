// Timers of a call that the associator cancels for the rest of the engine.
#pragma once

#include "UceEnums.h"
#include "cUceRWCallContext.h"

// Cancels the call's running timer of `event` (the associator's, then the
// incoming and the outgoing half call's tables); 0 when one was cancelled,
// 1 when the call runs no such timer. `flag` is carried for the associator's
// own callers and not used here.
int uceCancelTimer(eUceEventID event, cUceRWCallContext* context, bool flag);
