// The continuous supervisor (model 225, "SILM-CO"): a supervisor stays
// attached to one agent across the agent's calls. The model runs the
// continuous machine over its state table and, after a fail-over of the call,
// the fail-over machine. Events its machine meets in a state that cannot take
// them are buffered and consumed, and raised again once a stable state is
// reached (12, 13, 14, 15, 17, 20).
#pragma once

#include "SilmModels.h"
#include "cStateEventMachine.h"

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

class cSilmContinuousModel : public cSilmSvcModel
{
public:
    cSilmContinuousModel() : cSilmSvcModel(CSILM_CONT_model_id, "SILM-CO", 0, 2) {}
    // 3 without a distributor, when the service runs already or the
    // on-demand or barge-in supervisor runs on the call; else the first state
    // (20 when the agent's A-side leg starts it, else 1), the context
    // initiated with an empty event buffer, the observers registered: 0.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    // 1 when the event is consumed.
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    bool setState(int16_t state, UceDistributor* distributor);
    // The fail-over machine's state for a state of the continuous machine.
    static int16_t stateToFailoverState(int16_t state);
    bool process_in_failover(UceEvent* event, UceDistributor* distributor);

private:
    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);
    static bool isStartedByCSILMA(UceDistributor* distributor);
    void onTerminate(UceDistributor* distributor);
    // The supervisor, inactivity and health-check timers of the ending
    // service: none outlives it.
    void stopAllTimers();
    UceFSModel* hostOf(UceDistributor* distributor) const;
};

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
