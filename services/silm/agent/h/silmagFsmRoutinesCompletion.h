// Finishing a request of the monitoring session: while the session works the
// agent's leg is parked in InProgress (global state 5) with the state it
// came from kept as the previous state; these routines set the leg's state
// back, choose its table (Active while tagged or monitored, Inactive
// otherwise), mark the call, update the monitoring status and start or stop
// the monitoring tones.
#pragma once

#include "SilmMediaInterfaces.h"

namespace silmService
{
// The outcome codes a completion carries (cSilmFsmData::getrespCode).
constexpr cSilmFsmData::eSilmFsmResponseCode SILM_FSM_FAILURE = cSilmFsmData::SilmFsmFailure;  // or nothing pending
constexpr cSilmFsmData::eSilmFsmResponseCode SILM_FSM_DONE_NO_CHANGE = cSilmFsmData::SilmFsmDoneNoChange;
constexpr cSilmFsmData::eSilmFsmResponseCode SILM_FSM_DONE = cSilmFsmData::SilmFsmDone;  // circuit created, request done

// Set while the call's monitoring circuit exists (status indications 2).
constexpr uint64_t SILM_AG_MONITORING_CIRCUIT_BIT = 0x800000000000ULL;

// The tagging of the call has its answer (197: the A side's rules, else B's).
void StartTagResponse(const cSilmFsmData& outcome, uceModelID_t model);
void MonitorRequestComplete(const cSilmFsmData& outcome);
void RestartWithOtherCircuitComplete(const cSilmFsmData& outcome);
// Monitoring of the call has ended.
void EndResponse(const cSilmFsmData& outcome);
// The leg parked in InProgress, its state kept as the previous one.
void SilmAgEnsureSilmInProgress();

// The session's handlers: the current agent context (throws without one),
// and a completion of `code` on the distributor through `complete`.
class SilmAgentSvcContext;
SilmAgentSvcContext& SilmAgSessionAgent();
void SilmAgComplete(UceDistributor* distributor, cSilmFsmData::eSilmFsmResponseCode code,
                    void (*complete)(const cSilmFsmData&));
void SilmAgCompleteRequest(UceDistributor* distributor, cSilmFsmData::eSilmFsmResponseCode code);
}  // namespace silmService
