// The barge-in supervisor (model 226, "SILM-BI"): a supervisor breaks into a
// call of a monitored agent. The supervisor dials the barge-in code with the
// agent's number, or the code alone (the number is then collected by
// digits), or a CTI application asks for the barge-in. The model checks the
// request, finds the agent's active call (the agent's answer to a probing
// set-up, or the CTI server's list for a one-number agent), has a monitoring
// conference begun on it and asks the conference controller (service 189)
// to join the supervisor in. Once the controller has, the model ends; every
// failure ends in an announcement to the supervisor and the release of the
// supervisor's call.
//
// The model keeps no per-call data: its state is the call's service state of
// model 226, its data the call's barge-in supervisor context. Events that
// have no row in the current state keep the state.
#pragma once

#include "SilmModels.h"
#include "cStateEventMachine.h"
#include "silmsupModelDriver.h"

namespace silmService
{
// States of the barge-in machine (there is no state 3).
enum eSilmBiState : int16_t
{
    SILM_BI_IDLE = 0,
    SILM_BI_WAIT_ROUTING_RESP = 1,
    SILM_BI_WAIT_COLLECT_AGENT_DN = 2,
    SILM_BI_FAILURE = 4,
    SILM_BI_WAIT_SETUP_ACK = 5,
    SILM_BI_WAIT_BEGIN_CONF_RESP = 6,
    SILM_BI_WAIT_CTIGATE_RESP = 7,
    SILM_BI_WAIT_BARGEIN_RESP = 8,
};
// The model's own supervisor timer.
constexpr int SILM_BI_SUPERVISOR_TIMER_EVENT = 99;

extern const cStateEventMachine silmBargeInFsm;

// The catch-all row of every state: traced, the state kept (-1).
int SilmBiHandleUnexpected(void* event, void* distributor);

using SilmBiSvcEvent = cSilmSupModelEvent<SILMC_BI_model_id>;

// The model: the supervisor driver over the barge-in context and machine,
// without buffering and without a fail-over machine. Its start is refused
// beside a running on-demand or continuous supervisor; it stops the agent
// models of the call and starts in state 1 (a refused state is traced). It
// leaves every event alone in state 0. Its end stops the supervisor and
// digit-collection timers.
struct sSilmBiModel;
using cSilmBargeInModel = cSilmSupModelDriver<sSilmBiModel>;
extern template class cSilmSupModelDriver<sSilmBiModel>;

cSilmSvcModel* SilmSupCreateBargeInModel();
}  // namespace silmService
