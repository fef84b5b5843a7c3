// The driver every supervisor model runs on: one service model over the
// model's context type and state table, given by a model description tModel.
//
// Start (initiate): refused (3) without a distributor, when the service runs
// already on the call or one of the model's rivals does. A model that may be
// started by the agent's A-side leg (m_agentLegFirstState not 0) starts there
// when that leg asks, else the agent models of the call (SILMA, SILMAG) are
// stopped and it starts in m_firstState. The first state is set on the host
// (a refusal ends the start with 3 when m_firstStateRequired, else it is
// traced), the context initiated with an empty event buffer and set to the
// first state, the call marked running (m_runningIndication, when not 0), the
// model's observations registered: 0.
//
// Event (process, and the pre- and post-processing that run it): the model's
// context is the current one or loaded for the event. Events the model leaves alone (tModel::passes) go on
// untouched; any other is dispatched through the state table in the host's
// state of the model (no row: the state kept). A model that buffers
// (m_buffers) queues the event when the handler asked for it and consumes it.
// A new state is set on the host and the context; state 0 ends the service
// (a model with m_endInLastState ends before state 0 is set, so that its end
// still sees the last state). Once a stable state is reached
// (tModel::isStable) and the event was not buffered, the buffered events
// are raised again: all of them when tModel::raisesAll says so, else the
// first; a model with m_raisesBeforeMove does so before the new state is set
// (also when it is 0, the service's end), the others after it. A pre-processed event the handler consumed is consumed (1).
//
// Fail-over (m_hasFailover): an exception that marks a lost call record hands
// the event to the fail-over machine, started from the state
// stateToFailoverState gives; its state 0 drops the call's fail-over data
// and ends the service.
//
// End (terminate): the model's own ending (its timers, its buffer filters),
// the call's event buffer freed, the observations taken back, the running
// mark cleared: 0.
//
// No exception leaves an entry point (start, pre- and post-processing, the
// engine's own events, end): a monitoring exception is logged, any other
// traced; the event ends in the state it was in.
//
// A model description derives from sSilmSupModelHooks (giving its own of
// the hooks it needs) and holds kShape (what the model is, how it starts),
// kObservations (what it observes), the context types tContext and, with
// fail-over, tFailoverContext, and the static functions current() (the
// context's current pointer), fsm() and failoverFsm() (its machines),
// stateName() and eventName() (its traces' names) and, with fail-over,
// dropFailoverData().
#pragma once

#include <exception>
#include <optional>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmModels.h"
#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmMwciBase.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "cStateEventMachine.h"
#include "cUceRWCallContext.h"
#include "silmsupCommonStates.h"

namespace silmService
{
// A supervisor model's current context, or one loaded for an entry into the
// model when none is current (loadedHere then true; a call without a
// services context throws the fail-over exception).
template <typename tModel>
class cSilmSupEntryContext
{
public:
    using tContext = typename tModel::tContext;
    explicit cSilmSupEntryContext(bool& loadedHere)
    {
        loadedHere = false;
        if (tModel::current() == nullptr) {
            m_own.emplace(true);
            loadedHere = true;
        }
    }
    tContext& get() const { return *tModel::current(); }

private:
    std::optional<tContext> m_own;
};

// A model's event class (raised by no handler: the model's timers reach it
// as ordinary call events).
template <uceModelID_t tOwner>
class cSilmSupModelEvent : public UceSvcEvent
{
public:
    cSilmSupModelEvent() : UceSvcEvent(static_cast<eUceEventID>(0), tOwner) {}
    cSilmSupModelEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

// What a model is, how it starts and how its events run.
struct sSilmSupModelShape
{
    uceModelID_t m_model;
    const char* m_name;
    int m_startSide;
    int m_type;
    const char* m_tag;        // the traces' name of the model
    const char* m_ended;      // traced when the service ended
    const char* m_endFailed;  // traced when it could not be ended
    uceModelID_t m_rivals[2];
    int16_t m_firstState;
    int16_t m_agentLegFirstState = 0;  // 0: not started by the agent's leg
    bool m_firstStateRequired = true;
    uint64_t m_runningIndication = 0;  // 0: no mark
    bool m_buffers = true;
    bool m_endInLastState = false;
    bool m_hasFailover = true;
    const char* m_firstStateRefused = nullptr;  // traced when the first state is refused; null: the tag's text
    const char* m_failoverEnded = nullptr;      // the two end traces after a failover; null: as above
    const char* m_failoverEndFailed = nullptr;
    // The refused start (one %s: the call's context name); null: the tag's
    // and the name's text. The on-demand and continuous models write it as an
    // error line, the barge-in model as a plain one.
    const char* m_notStarting = nullptr;
    bool m_notStartingIsError = true;
    // The agent models stopped at the start; null: the tag's text.
    const char* m_agentModelStopped = nullptr;
    const char* m_agentLegModelStopped = nullptr;
    // A refused state change, in the model's machine and in its failover
    // machine, and the failover machine's state change (one %s: the state).
    const char* m_stateRefused = "process() - Unable to set model state.";
    const char* m_failoverStateRefused = "process_in_failover() - Unable to set model state.";
    const char* m_failoverMoved = "process_in_failover() -Changed state to (%s)";
    // A monitoring message's type in the event trace: its number, else its name.
    bool m_mwciTypeAsNumber = false;
    // A pre-processed event consumed (one %s: the event's name); null: the
    // tag's text.
    const char* m_consumed = nullptr;
    // Whether the pre- and post-processing trace a consumed event and log
    // a monitoring exception of their own (false: the consume flag and the
    // fail-over handling only).
    bool m_entryTraced = true;
    // Whether the buffered events are raised again before the new state is
    // set, so also when the handler ended the service (true), or only once
    // the new state is set and the service goes on (false).
    bool m_raisesBeforeMove = false;
    // Whether every answer of the machine other than -1 is stored as the
    // state, also the state the model is in (true), or only a different one.
    bool m_storesEveryResult = false;
    // Whether a refused first state and a refused end are error lines (true)
    // or plain ones.
    bool m_startAndEndRefusalsAreErrors = true;
    // Whether a pre-processed event whose handling ended in a monitoring
    // exception goes on unconsumed whatever the handler flagged (true), or is
    // consumed as flagged.
    bool m_failedEventGoesOn = false;
};

// The hooks a model takes as they stand or gives its own of.
struct sSilmSupModelHooks
{
    // True for an event the model leaves to the engine in state.
    static bool passes(int, const UceEvent*, int16_t) { return false; }
    // A stable state reached (next: the machine's answer), where buffered
    // events are raised again, all of them when raisesAll.
    template <typename tContext>
    static bool isStable(const tContext&, int16_t)
    {
        return false;
    }
    template <typename tContext>
    static bool raisesAll(const tContext&)
    {
        return false;
    }
    // After a change of state was asked.
    template <typename tContext>
    static void moved(tContext&, UceDistributor*)
    {
    }
    // The model's own part of the end.
    template <typename tContext>
    static void ending(tContext&, UceDistributor*)
    {
    }
    // The states a fail-over machine starts in as they are.
    static bool keptInFailover(int16_t) { return false; }
};

template <typename tModel>
class cSilmSupModelDriver : public cSilmSvcModel
{
    static constexpr const sSilmSupModelShape& kShape = tModel::kShape;

public:
    cSilmSupModelDriver();
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    // 1 when the event is consumed.
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    // The engine's entry for the model's own events: no exception leaves it.
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    bool setState(int16_t state, UceDistributor* distributor);
    // The fail-over machine's first state: the state itself once the call
    // carries the supervisor fail-over data or when the model keeps it
    // (keptInFailover), else the failure state 4.
    static int16_t stateToFailoverState(int16_t state);
    // True when the fail-over machine consumed the event (false for a model
    // without one).
    bool process_in_failover(UceEvent* event, UceDistributor* distributor);

private:
    // One event through the state table; a monitoring exception ends the
    // event (false), any other is left to the entry that ran it.
    bool run(UceEvent* event, UceDistributor* distributor);
    UceFSModel* hostOf(UceDistributor* distributor) const;
    int16_t stateOn(UceFSModel* host) const;
    void end(UceFSModel* host) const { end(host, kShape.m_ended, kShape.m_endFailed); }
    void end(UceFSModel* host, const char* ended, const char* failed) const;
    bool failedOver(UceEvent* event, UceDistributor* distributor);
    // The pre- (pre) or post-processing of the distributor's current event.
    int handle(UceDistributor* distributor, bool pre);
    static bool startedByAgentLeg(UceDistributor* distributor);
    static void traceEvent(int id, const UceEvent* event, int16_t state);
};

// ---- what the driver does -------------------------------------------------------

template <typename tModel>
cSilmSupModelDriver<tModel>::cSilmSupModelDriver()
    : cSilmSvcModel(kShape.m_model, kShape.m_name, kShape.m_startSide, kShape.m_type)
{
}

template <typename tModel>
UceFSModel* cSilmSupModelDriver<tModel>::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

template <typename tModel>
int16_t cSilmSupModelDriver<tModel>::stateOn(UceFSModel* host) const
{
    return host != nullptr ? host->get_service_state(kShape.m_model) : 0;
}

template <typename tModel>
bool cSilmSupModelDriver<tModel>::setState(int16_t state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor);
    return host != nullptr && host->set_service_state(kShape.m_model, state) == 0;
}

template <typename tModel>
void cSilmSupModelDriver<tModel>::end(UceFSModel* host, const char* ended, const char* failed) const
{
    if (host != nullptr && host->terminate_service(kShape.m_model) == 0)
        SilmTraceInfo("%s", ended);
    else if constexpr (kShape.m_startAndEndRefusalsAreErrors)
        SilmTraceError("%s", failed);
    else
        SilmTraceInfo("%s", failed);
}

template <typename tModel>
bool cSilmSupModelDriver<tModel>::startedByAgentLeg(UceDistributor* distributor)
{
    uceModelID_t model = 0;
    eUceEventID event = EvUCENull;
    distributor->getPIC(model, event);
    return model == CSILMA_model_id;
}

template <typename tModel>
int16_t cSilmSupModelDriver<tModel>::stateToFailoverState(int16_t state)
{
    if (UceRWcontext != nullptr && UceRWcontext->getSvcsRWCtxData()->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK))
        return state;
    return tModel::keptInFailover(state) ? state : static_cast<int16_t>(SILM_SUP_STATE_FAILURE);
}

template <typename tModel>
int cSilmSupModelDriver<tModel>::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        if (stateOn(host) != 0 || svcUtility::isServiceActive(distributor, kShape.m_rivals[0]) ||
            svcUtility::isServiceActive(distributor, kShape.m_rivals[1])) {
            if constexpr (kShape.m_notStarting != nullptr && kShape.m_notStartingIsError)
                SilmTraceError(kShape.m_notStarting, ctxToStr(UceCurrCtxname));
            else if constexpr (kShape.m_notStarting != nullptr)
                SilmTraceInfo(kShape.m_notStarting, ctxToStr(UceCurrCtxname));
            else
                SilmTraceError("%s(%s): NOT starting %s because it's either running or another SILM model is active.",
                               kShape.m_tag, ctxToStr(UceCurrCtxname), kShape.m_name);
            return 3;
        }
        int16_t first = kShape.m_firstState;
        if (kShape.m_agentLegFirstState != 0 && startedByAgentLeg(distributor)) {
            SilmTraceInfo("%s(%s):Started by a SilmNotification(StartSup).", kShape.m_tag, ctxToStr(UceCurrCtxname));
            first = kShape.m_agentLegFirstState;
        } else {
            if (distributor->stop_service(CSILMA_model_id) == 0) {
                if constexpr (kShape.m_agentModelStopped != nullptr)
                    SilmTraceInfo("%s", kShape.m_agentModelStopped);
                else
                    SilmTraceInfo("%s::SILMA was stopped", kShape.m_tag);
            }
            if (distributor->stop_service(CSILMAG_model_id) == 0) {
                if constexpr (kShape.m_agentLegModelStopped != nullptr)
                    SilmTraceInfo("%s", kShape.m_agentLegModelStopped);
                else
                    SilmTraceInfo("%s::SILMAG was stopped", kShape.m_tag);
            }
        }
        if (!setState(first, distributor)) {
            if constexpr (kShape.m_firstStateRefused != nullptr && !kShape.m_startAndEndRefusalsAreErrors)
                SilmTraceInfo("%s", kShape.m_firstStateRefused);
            else if constexpr (kShape.m_firstStateRefused != nullptr)
                SilmTraceError("%s", kShape.m_firstStateRefused);
            else
                SilmTraceError("%s: the first state was refused", kShape.m_tag);
            if (kShape.m_firstStateRequired) return 3;
        }
        typename tModel::tContext context(true);
        context.initiate();
        context.setCurrentState(first);
        if (kShape.m_runningIndication != 0 && UceRWcontext != nullptr)
            UceRWcontext->setStatusIndication2(kShape.m_runningIndication);
        SilmObserve(distributor, this, tModel::kObservations, true);
        return 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceInfo("Failover Exception");
        e.Log();
    } catch (...) {
        SilmTraceInfo("%s(%s): An unknown exception occured..", kShape.m_tag, ctxToStr(UceCurrCtxname));
    }
    return 3;
}

template <typename tModel>
void cSilmSupModelDriver<tModel>::traceEvent(int id, const UceEvent* event, int16_t state)
{
    if (id != EvUCEMWCInfoA && id != EvUCEMWCInfoB) {
        SilmTraceInfo("Processing Event %s in state %s.", tModel::eventName(id), tModel::stateName(state));
        return;
    }
    if constexpr (kShape.m_mwciTypeAsNumber)
        SilmTraceInfo("Processing Event %s(%d) in state %s.", tModel::eventName(id),
                      static_cast<int>(SilmMwciTypeOfEvent(event)), tModel::stateName(state));
    else
        SilmTraceInfo("Processing Event %s(%s) in state %s.", tModel::eventName(id),
                      SilmMWCInfoTypeToString(SilmMwciTypeOfEvent(event)), tModel::stateName(state));
}

template <typename tModel>
void cSilmSupModelDriver<tModel>::process(UceEvent* event, UceDistributor* distributor)
{
    // The model's own events (its timers, the CTI and media-server answers)
    // reach it here straight from the engine: an exception of a handler ends
    // the event in the state it was in, as in the pre- and post-processing.
    try {
        run(event, distributor);
    } catch (...) {
        SilmTraceInfo("%s: A probably nasty exception occured.", kShape.m_tag);
    }
}

template <typename tModel>
bool cSilmSupModelDriver<tModel>::run(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return true;
    try {
        bool loadedHere = false;
        cSilmSupEntryContext<tModel> entry(loadedHere);
        typename tModel::tContext& context = entry.get();
        if (loadedHere) {
            SilmTraceInfo("process()-Call context initialized.");
            context.eventSentToModel = true;
        }
        UceFSModel* host = hostOf(distributor);
        const int16_t state = stateOn(host);
        const int id = event->get_event_id();
        traceEvent(id, event, state);
        if (tModel::passes(id, event, state)) return true;
        context.setCurrentState(state);
        const int answer = tModel::fsm().exe(state, id, event, distributor);
        const int next = answer == STATE_EVENT_NO_HANDLER ? state : answer;
        const bool store = kShape.m_storesEveryResult ? answer != STATE_EVENT_NO_HANDLER : next != state;
        if (kShape.m_buffers && context.bufferEvent) {
            context.consumeMessage = true;
            cSilmCallEventOnlyQueuePolicy::queue(event);
        }
        // Once a stable state is reached (the event not kept), the buffered
        // events are raised again: all of them or the oldest.
        const auto raiseBuffered = [&]() {
            if (!context.bufferEvent && cSilmCallEventOnlyQueuePolicy::hasElements() &&
                tModel::isStable(context, static_cast<int16_t>(next))) {
                if (tModel::raisesAll(context))
                    cSilmCallEventOnlyQueuePolicy::raiseAll(distributor);
                else
                    cSilmCallEventOnlyQueuePolicy::raise(distributor);
            }
        };
        if constexpr (kShape.m_buffers && kShape.m_raisesBeforeMove) raiseBuffered();
        if (next == 0 && kShape.m_endInLastState) {
            end(host);
            return true;
        }
        if (store) {
            if (setState(static_cast<int16_t>(next), distributor)) {
                context.setCurrentState(static_cast<int16_t>(next));
                SilmTraceInfo("process() -Changed state to (%s)", tModel::stateName(static_cast<int16_t>(next)));
            } else {
                SilmTraceError("%s", kShape.m_stateRefused);
            }
            tModel::moved(context, distributor);
        }
        if (next == 0) {
            end(host);
            return true;
        }
        if constexpr (kShape.m_buffers && !kShape.m_raisesBeforeMove) raiseBuffered();
    } catch (const SilmException& e) {
        // A buffer too full to take the event refuses it with the terminate
        // flag: the call is released rather than the event lost.
        SilmHandleModelException(e, distributor);
        if (e.isFailOverException()) failedOver(event, distributor);
        return false;
    }
    return true;
}

template <typename tModel>
bool cSilmSupModelDriver<tModel>::failedOver(UceEvent* event, UceDistributor* distributor)
{
    if constexpr (kShape.m_hasFailover) {
        return process_in_failover(event, distributor);
    } else {
        SilmTraceInfo("%s: A nasty failover exception occured.", kShape.m_tag);
        return false;
    }
}

template <typename tModel>
int cSilmSupModelDriver<tModel>::handle(UceDistributor* distributor, bool pre)
{
    UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
    try {
        std::optional<typename tModel::tContext> own;
        if (tModel::current() == nullptr) own.emplace(true);
        if (tModel::current() == nullptr) return 0;
        if (pre) tModel::current()->preprocessEvent = true;
        SilmTraceInfo(pre ? "Got event in pre-process" : "Got event in post-process");
        const bool completed = run(event, distributor);
        if (kShape.m_failedEventGoesOn && !completed) return 0;
        if (pre && tModel::current() != nullptr && tModel::current()->consumeMessage) {
            if constexpr (kShape.m_entryTraced) {
                const char* name = event != nullptr ? tModel::eventName(event->get_event_id()) : "(none)";
                if constexpr (kShape.m_consumed != nullptr)
                    SilmTraceInfo(kShape.m_consumed, name);
                else
                    SilmTraceInfo("%s: Consume Event %s ", kShape.m_tag, name);
            }
            return 1;
        }
    } catch (const SilmException& e) {
        if constexpr (kShape.m_entryTraced) e.Log();
        if (e.isFailOverException()) {
            const bool consumed = failedOver(event, distributor);
            return pre && consumed ? 1 : 0;
        }
    } catch (...) {
        SilmTraceInfo("%s: A probably nasty exception occured.", kShape.m_tag);
    }
    return 0;
}

template <typename tModel>
int cSilmSupModelDriver<tModel>::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    return handle(distributor, true);
}

template <typename tModel>
void cSilmSupModelDriver<tModel>::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    handle(distributor, false);
}

template <typename tModel>
bool cSilmSupModelDriver<tModel>::process_in_failover(UceEvent* event, UceDistributor* distributor)
{
    if constexpr (!kShape.m_hasFailover) {
        return false;
    } else {
        if (event == nullptr) return false;
        UceFSModel* host = hostOf(distributor);
        const int16_t failoverState = stateToFailoverState(stateOn(host));
        typename tModel::tFailoverContext context;
        context.setCurrentState(failoverState);
        const int next = tModel::failoverFsm().exe(failoverState, event->get_event_id(), event, distributor);
        if (next != STATE_EVENT_NO_HANDLER && next != failoverState) {
            if (setState(static_cast<int16_t>(next), distributor))
                SilmTraceInfo(kShape.m_failoverMoved, tModel::stateName(static_cast<int16_t>(next)));
            else
                SilmTraceError("%s", kShape.m_failoverStateRefused);
        }
        if (next == 0) {
            tModel::dropFailoverData(context);
            if constexpr (kShape.m_failoverEnded != nullptr)
                end(host, kShape.m_failoverEnded, kShape.m_failoverEndFailed);
            else
                end(host);
        }
        if (context.consumeMessage) SilmTraceInfo("Consume Event %s", tModel::eventName(event->get_event_id()));
        return context.consumeMessage;
    }
}

template <typename tModel>
int cSilmSupModelDriver<tModel>::terminate(UceDistributor* distributor)
{
    try {
        bool loadedHere = false;
        cSilmSupEntryContext<tModel> entry(loadedHere);
        if (loadedHere) SilmTraceInfo("terminate()-Call context initialized.");
        tModel::ending(entry.get(), distributor);
        cSilmCallEventOnlyQueuePolicy::destroyBuffer(distributor);
        SilmObserve(distributor, this, tModel::kObservations, false);
        if (kShape.m_runningIndication != 0 && UceRWcontext != nullptr)
            UceRWcontext->clearStatusIndication2(kShape.m_runningIndication);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) SilmObserve(distributor, this, tModel::kObservations, false);
    } catch (...) {
        SilmTraceInfo("%s: A probably nasty exception occured.", kShape.m_tag);
    }
    return 0;
}
}  // namespace silmService
