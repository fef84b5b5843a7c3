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
#include "cStateEventMachine.h"
#include "silmsupModelDriver.h"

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

using SilmOdSvcEvent = cSilmSupModelEvent<CSILM_OD_model_id>;

// The model: the supervisor driver over the on-demand context and machine.
// Its start is refused beside a running continuous or barge-in supervisor;
// it stops the agent models of the call and starts in state 1. After a
// fail-over the machine starts in 10 or 11 when the call was there, else in
// 4. Buffered events are raised again on reaching 9, 10, 11, 12 or 14
// (all of them when the supervisor's release is among them). Its end stops
// the supervisor timer.
struct sSilmOdModel;
using cSilmOndemandModel = cSilmSupModelDriver<sSilmOdModel>;
extern template class cSilmSupModelDriver<sSilmOdModel>;

cSilmSvcModel* SilmSupCreateOndemandModel();
// Makes the on-demand routines ones a pending pair may keep.
void SilmOdRegisterRoutines();
}  // namespace silmService
