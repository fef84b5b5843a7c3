// The continuous supervisor's set-up towards the agent: asking another
// supervisor of the agent for the monitoring circuit, and asking the
// agent's sessions, one after the other, to be monitored.
#pragma once

#include "UceSvcModel.h"

namespace silmService
{
constexpr int32_t SILM_CO_CIRCUIT_INFO_TIMER_MS = 1500;
constexpr int32_t SILM_CO_BEGIN_CONF_TIMER_MS = 1000;
constexpr int32_t SILM_CO_SUPERVISOR_TIMER_EVENT = 100;

// The continuous supervisor's own event (the supervisor timer's event when
// raised at once).
class SilmCoSvcEvent : public UceSvcEvent
{
public:
    SilmCoSvcEvent() : UceSvcEvent(static_cast<eUceEventID>(0), 225) {}
    SilmCoSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

// True when a circuit-information request went to the agent's first
// continuous supervisor (the 1.5 s timer running), or when that supervisor's
// address is stale (the timer's event raised at once, so that the waiting
// state removes the entry); false when this supervisor is alone or the
// agent's list cannot be read.
bool SilmCoRequestCircuitInfo(void* event, void* distributor);
// Sends the begin-conference request to the agent's first session (first)
// or to the sessions after the one last asked, until one send succeeds (the
// 1 s timer running): true; false when no session took it.
bool SilmCoRequestBeginConf(void* event, void* distributor, bool first);
}  // namespace silmService
