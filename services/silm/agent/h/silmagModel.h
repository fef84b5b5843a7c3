// The agent service (model 69, "SILMAGENT"): the agent side's entry on a
// call. It never stays: at call set-up it finds the agent's side and number,
// checks that the agent may be monitored on the call and starts that side's
// leg model (197 A, 198 B), which ends it; when a supervisor's monitoring
// message reaches a call on which no leg model takes it, it runs the agent
// idle machine (silmagFsm.h) for that one message and ends. With the call's
// services context out of reach (after a switch-over) start-monitoring and
// hand-over requests are refused as an unstable call.
#pragma once

#include <string>

#include "SilmModels.h"

struct cUceSetup;

namespace silmService
{
class cSilmAgentController : public SilmAgentSvcModel
{
public:
    // 0 started; 3 refused or failed.
    int initiate(UceDistributor* distributor) override;
    // 0; 3 without a distributor.
    int terminate(UceDistributor* distributor) override;
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override;

    // A handler's result: a positive state is stored, 0 or less ends the service.
    void SetState(int state, UceDistributor* distributor);
    // 0 A side, 1 B side; the agent's number in `number`.
    static int GetAgentCallSideAndDn(UceDistributor* distributor, const cUceSetup* setup, std::string& number);
    // Whether the message being handled is a multi-way call information and
    // the event kept at initiate a monitoring request (89, 93, 122).
    bool isCurrentMsgSilmRequest() const;
    bool InitCallContext(void*) { return true; }
    void cleanup() { m_current = nullptr; }

private:
    const UceEvent* m_current = nullptr;
};

// The factory the module's entry creates model 69 with.
cSilmSvcModel* SilmAgCreateController();
} // namespace silmService
