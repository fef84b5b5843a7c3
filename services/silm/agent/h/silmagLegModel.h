// The agent's call-leg models: SILM-A (197) follows a call on which the
// monitored agent is the calling party, SILM-B (198) one on which it is the
// called party. The agent service (silmagModel.h) starts one of them at
// set-up. A leg model subscribes to the call events it watches, runs each
// event through its side's machines (global: the call leg, events below 98;
// local: the monitoring session, events 98 and above) on the one 16-bit
// state the engine keeps for it (global state in the high byte), postpones
// the events a handler cannot take in the current state and replays them,
// oldest first and one per later event, once the leg is stable again, and
// ends its service when either state becomes idle. With the call's services
// context out of reach every event but the two tone timers ends the
// service through the failover machine.
#pragma once

#include "SilmAgentFsmState.h"
#include "SilmModels.h"

namespace silmService
{
// One subscription of a leg model: pre- or post-processing of an owner's event.
struct sSilmLegSubscription
{
    bool m_post;
    uceModelID_t m_owner;
    eUceEventID m_event;
    bool m_failover;
};

// What differs between the two sides.
struct sSilmLegSide
{
    int m_side;  // 0 A, 1 B
    const sSilmLegSubscription* m_subscriptions;
    int m_subscriptionCount;
    cSilmAgentStateEventMachine* m_machine;
    const char* m_modelName;  // "SilmASvcModel"
    const char* m_failoverTrace;
};

class cSilmAgentLegModel : public cSilmSvcModel
{
public:
    explicit cSilmAgentLegModel(const sSilmLegSide& side);
    // 0 started; 3 not started (no distributor, already running, a failure).
    int initiate(UceDistributor* distributor) override;
    // Always 0.
    int terminate(UceDistributor* distributor) override;
    // 1: the event is taken from the engine (postponed); 0: the engine goes on.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    void process_internal(UceEvent* event, UceDistributor* distributor);
    void queueUceEvent(UceEvent* event, UceDistributor* distributor);
    // 1 when a postponed event was raised.
    int dequeueEvents(const SilmAgentFsmState& state, UceDistributor* distributor);
    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);

private:
    void processInFailover(UceEvent* event, UceDistributor* distributor);
    // The end of a leg whose call's services context is out of reach.
    void endQueueOutOfContext(UceDistributor* distributor);
    UceFSModel* host(UceDistributor* distributor) const;

    const sSilmLegSide& m_sideData;
};

// The factories the module's entry creates models 197 and 198 with.
cSilmSvcModel* SilmAgCreateLegA();
cSilmSvcModel* SilmAgCreateLegB();
} // namespace silmService
