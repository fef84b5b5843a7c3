// The continuous supervisor's set-up towards the agent: asking another
// supervisor of the agent for the monitoring circuit, and asking the
// agent's sessions, one after the other, to be monitored.
#pragma once

#include "SilmMessages.h"
#include "SilmPcData.h"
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

constexpr int32_t SILM_CO_WAIT_RESUME_MS = 16000;
constexpr int32_t SILM_CO_CTIGATE_TIMER_MS = 1000;

// State 6: the CTI server's list of the agent's one-number-service calls
// (event 31), or its time-out (event 100).
int SilmCoWaitCtigateResp_EvCstaResponse(void* event, void* distributor);
int SilmCoWaitCtigateResp_EvTimeout(void* event, void* distributor);
// The sessions of a CTI server's answer carried by the message being
// handled; false when it is no such answer.
bool SilmCoSessionsOfCstaResponse(sSilmSessionInfo& sessions);

// The agent took the begin-conference request: its call is followed.
int SilmCoProcessBeginConfRespSuccess(void* event, void* distributor, const cSilmStartMonitorRespEv& response);
// Reports the passed checks to the CTI side, starts the inactivity timer
// and answers the supervisor (digits collected: 18) or joins the circuit
// (8); a supervisor back from a basic call asks its media first (18).
int SilmCoRaiseAnswerOrCreateCircuit(void* event, void* distributor);
int SilmCoCollectDigitsAppliedRaiseAnswer(void* event, void* distributor);
// The media server created the circuit or added the port: the supervisor
// is answered (or its pending media information acknowledged); with an
// agent's call at establishment it waits for the resume (11) or, when the
// agent's call is on a circuit already, hears intercept 591 (17); without
// one, the inactive handling.
int SilmCoSupervisorCircuitOrPortCreated(void* event, void* distributor);
// A supervisor whose agent has no call: the responsible supervisor plays
// its inactive intercept (17), another with a silent inactive port makes
// its port inactive (8); otherwise `callback`'s result.
int SilmCoPlayInactiveIntcptOrGoSuspended(void* event, void* distributor, tSilmPendingHandler callback);

void SilmCoRegisterSetupRoutines();
}  // namespace silmService
