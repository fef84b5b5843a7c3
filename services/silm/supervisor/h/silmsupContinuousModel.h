// The continuous supervisor (model 225, "SILM-CO"): a supervisor stays
// attached to one agent across the agent's calls. The model runs the
// continuous machine over its state table and, after a fail-over of the call,
// the fail-over machine. Events its machine meets in a state that cannot take
// them are buffered and consumed, and raised again once a stable state is
// reached (12, 13, 14, 15, 17, 20).
#pragma once

#include "SilmModels.h"
#include "cStateEventMachine.h"
#include "silmsupModelDriver.h"

namespace silmService
{
// States of the continuous machine (there is no state 3).
enum eSilmCoState : int16_t
{
    SILM_CO_IDLE = 0,
    SILM_CO_WAIT_ROUTING_RESP = 1,
    SILM_CO_WAIT_COLLECT_AGENT_DN = 2,
    SILM_CO_FAILURE = 4,
    SILM_CO_WAIT_SETUP_ACK = 5,
    SILM_CO_WAIT_CTIGATE_RESP = 6,
    SILM_CO_WAIT_SSAL_RESP = 7,
    SILM_CO_WAIT_MS_RESP = 8,
    SILM_CO_WAIT_BEGIN_CONF_RESP = 9,
    SILM_CO_WAIT_CIRCUIT_INFO_RESP = 10,
    SILM_CO_WAIT_RESUME_REQ = 11,
    SILM_CO_SUSPENDED = 12,
    SILM_CO_IN_MONITOR = 13,
    SILM_CO_HOLDING = 14,
    SILM_CO_BARGE_IN = 15,
    SILM_CO_WAIT_BARGEIN_RESP = 16,
    SILM_CO_PLAY_MS_INTERCEPT = 17,
    SILM_CO_WAIT_MEDIA_INFO = 18,
    SILM_CO_WAIT_RELEASE_ACK = 19,
    SILM_CO_WAIT_RELEASE = 20,
    SILM_CO_WAIT_WHISPER_RESP = 21,
    SILM_CO_IN_WHISPER = 22,
    SILM_CO_RESTART_WAIT_CIRCUIT_INFO = 23,
    SILM_CO_RESTART_WAIT_BEGIN_CONF_RESP = 24,
};

extern const cStateEventMachine silmContinuousFsm;
extern const cStateEventMachine silmContinuousFailoverFsm;

// Default rows: an unexpected event is buffered and consumed in an unstable
// state, traced and dropped in a stable one; -1.
int SilmCoHandleUnexpected(void* event, void* distributor);
int SilmCoIgnoreEvent(void* event, void* distributor);
// The fail-over machine's default row: the clean-up starts.
int SilmCoFailover_EvUnexpected(void* event, void* distributor);
// False for the current states 12, 13, 14, 15, 17 and 20.
bool SilmCoIsUnstableState();
bool SilmCoIsStableState(int state);

// The model: the supervisor driver over the continuous context and machine.
// Its start is refused beside a running on-demand or barge-in supervisor;
// started by the agent's A-side leg it starts in state 20, else it stops the
// agent models of the call and starts in 1. After a fail-over the machine
// starts in 12, 13 or 15 when the call was there, else in 4. The
// media-information requests it raises to the supervisor's side pass its
// machine. Reaching a stable state writes the context back; buffered events
// are raised again there (all of them in 17). Its end (decided before state
// 0 is set) stops its timers and runs the terminate filter.
struct sSilmCoModel;
using cSilmContinuousModel = cSilmSupModelDriver<sSilmCoModel>;
extern template class cSilmSupModelDriver<sSilmCoModel>;

cSilmSvcModel* SilmSupCreateContinuousModel();

// The buffer filters: the terminate filter (when the service ends) and the
// agent hand-over filter; each walks the current context's buffer and erases
// the monitoring messages that have lost their meaning (suspend, resume,
// notification, error; the terminate filter also a begin-conference
// response); a buffered circuit-information request is handed to
// `answerInfoRequest` first, then erased. The count erased.
using tSilmCoInfoRequestAnswer = void (*)(const uint8_t* mwci, UceDistributor* distributor);
int SilmEvQCoTerminatetFilter(UceDistributor* distributor, tSilmCoInfoRequestAnswer answerInfoRequest);
int SilmEvQCoAgentHandoverFilter(UceDistributor* distributor, tSilmCoInfoRequestAnswer answerInfoRequest);
}  // namespace silmService
