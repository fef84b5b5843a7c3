// The on-demand supervisor (model 222, "SILM-OD"): a CTI application asks
// that a supervisor listen to the current call of one agent. The supervisor's
// call is answered into a listening port of the agent call's monitoring
// circuit. The model runs the on-demand machine over its state table; events
// its machine meets in an unstable state are buffered and consumed, and
// raised again once a stable state (0, 9, 10, 11, 12, 14) is reached. After
// a fail-over of the call the fail-over machine removes the entry and the
// port and releases the call.
#pragma once

#include "SilmModels.h"
#include "UceSvcModel.h"
#include "cStateEventMachine.h"

namespace silmService
{
// States of the on-demand machine (there are no states 2 and 3).
enum eSilmOdState : int16_t
{
    SILM_OD_IDLE = 0,
    SILM_OD_WAIT_ROUTING_RESP = 1,
    SILM_OD_FAILURE = 4,
    SILM_OD_WAIT_SSAL_RESP = 5,
    SILM_OD_WAIT_MS_RESP = 6,
    SILM_OD_WAIT_BEGIN_CONF_RESP = 7,
    SILM_OD_WAIT_BEGIN_CONF_TIMER_EXPIRE = 8,
    SILM_OD_WAIT_RESUME_REQ = 9,
    SILM_OD_SUSPENDED = 10,
    SILM_OD_IN_MONITOR = 11,
    SILM_OD_HOLDING = 12,
    SILM_OD_WAIT_BARGEIN_RESP = 13,
    SILM_OD_PLAY_MS_INTERCEPT = 14,
    SILM_OD_WAIT_MEDIA_INFO = 15,
};
// The model's own events: the store's time-out and the supervisor timer.
constexpr int SILM_OD_SSAL_TIMEOUT_EVENT = 99;
constexpr int SILM_OD_SUPERVISOR_TIMER_EVENT = 100;


extern const cStateEventMachine silmOndemandFsm;
extern const cStateEventMachine silmOnDemandFailoverFsm;

// Default rows: state 0 traces and drops; every other state buffers the
// event in an unstable state (a supervisor's release replacing a buffered
// release request; a release request behind a buffered release consumed);
// -1.
int SilmOdIgnoreEvent(void* event, void* distributor);
int SilmOdHandleUnexpected(void* event, void* distributor);
// False for 0, 9, 10, 11, 12 and 14.
bool SilmOdIsUnstableState(int16_t state);

// The model's event class (raised by no handler).
class SilmOdSvcEvent : public UceSvcEvent
{
public:
    SilmOdSvcEvent() : UceSvcEvent(static_cast<eUceEventID>(0), CSILM_OD_model_id) {}
    SilmOdSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

class cSilmOndemandModel : public cSilmSvcModel
{
public:
    cSilmOndemandModel() : cSilmSvcModel(CSILM_OD_model_id, "SILM-OD", 0, 0) {}
    // 3 without a distributor, when the service runs already or the
    // continuous or barge-in supervisor runs on the call, or when the first
    // state is refused; else the agent models of the call stopped, state 1,
    // the context initiated, the observers registered: 0.
    int initiate(UceDistributor* distributor) override;
    // Flushes the event buffer, removes the observers: 0.
    int terminate(UceDistributor* distributor) override;
    // 1 when the event is consumed.
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    bool setState(int16_t state, UceDistributor* distributor);
    // The state the call's fail-over handling starts from: 10 and 11 kept,
    // any other 4, until the call carries the supervisor fail-over data.
    static int16_t stateToFailoverState(int16_t state);
    // After a fail-over of the call the fail-over machine cleans up: true
    // when the event is consumed.
    bool process_in_failover(UceEvent* event, UceDistributor* distributor);

private:
    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);
    UceFSModel* hostOf(UceDistributor* distributor) const;
};

cSilmSvcModel* SilmSupCreateOndemandModel();
// Makes the on-demand routines ones a pending pair may keep.
void SilmOdRegisterRoutines();
}  // namespace silmService
