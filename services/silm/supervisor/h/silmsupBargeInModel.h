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
#include "UceSvcModel.h"
#include "cStateEventMachine.h"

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

// The model's event class (raised by no handler: the timer reaches the model
// as an ordinary call event).
class SilmBiSvcEvent : public UceSvcEvent
{
public:
    SilmBiSvcEvent() : UceSvcEvent(static_cast<eUceEventID>(0), SILMC_BI_model_id) {}
    SilmBiSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

class cSilmBargeInModel : public cSilmSvcModel
{
public:
    cSilmBargeInModel() : cSilmSvcModel(SILMC_BI_model_id, "SILM-BI", 0, 2) {}
    // 3 without a distributor, when the service runs already or the
    // on-demand or continuous supervisor runs on the call; else the agent
    // models of the call stopped, the context initiated, the observers
    // registered, state 1 (a refused state is traced): 0.
    int initiate(UceDistributor* distributor) override;
    // Frees the call's buffered events, removes the observers: 0.
    int terminate(UceDistributor* distributor) override;
    // 1 when a handler consumed the event.
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    bool setState(int16_t state, UceDistributor* distributor);

private:
    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);
    UceFSModel* hostOf(UceDistributor* distributor) const;
};

cSilmSvcModel* SilmSupCreateBargeInModel();
}  // namespace silmService
