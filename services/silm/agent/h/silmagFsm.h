// The agent idle machine ("SilmAgent Controller State Machine"): one state,
// 0 SilmAgIdle, default event 198. A multi-way call information (25 or 26)
// carrying a start-monitoring request (89), a hand-over request (93) or a
// notification (122) is routed to the running leg model, answered, forwarded
// to the other leg's context of an intermediate call, or starts the A-side
// leg model; every other event is unexpected. Every handler keeps the state.
#pragma once

#include "cStateEventMachine.h"

class UceDistributor;
class UceEvent;

namespace silmService
{
constexpr int SILM_AG_IDLE = 0;

extern const cStateEventMachine silmAgentFsm;

// Handlers: (UceEvent*, UceDistributor*); each returns -1.
int SilmAgIdleMWCInfo(void* event, void* distributor);
int SilmAgHandleUnexpected(void* event, void* distributor);
// The call's services context is out of reach: refuses requests as an unstable call.
void SilmAgCtrProcessEventInFailover(UceEvent* event, UceDistributor* distributor);
} // namespace silmService
