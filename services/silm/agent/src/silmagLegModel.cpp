// The agent's call-leg models (silmagLegModel.h).
#include "silmagLegModel.h"

#include <cstring>

#include <exception>
#include <memory>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmPcData.h"
#include "SilmServiceHelpers.h"
#include "SilmSvcContext.h"
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"

namespace silmService
{
namespace
{
constexpr int kFailoverEvent = 121;        // EvSilmAgFailover
constexpr int kInitialToneTimeout = 118;   // EvSilmAgInitialToneTimeout
constexpr int kPeriodicToneTimeout = 119;  // EvSilmAgPeriodicToneTimeout

// Owners: 1 incoming half call, 2 outgoing half call, 3 associator, 95 call
// merge, 231 call management.
constexpr sSilmLegSubscription kSubscriptionsA[] = {
    {false, 2, EvUCESetupCommon, false},   {false, 1, EvUCEAnswer, false},
    {false, 1, EvUCEMWCInfoA, true},       {false, 1, EvUCEMWCInfoB, true},
    {false, 2, EvUCEMWCInfoB, true},       {false, 2, EvUCEMWCInfoA, true},
    {false, 2, EvUCEMediaInfoA, false},    {false, 1, EvUCEMediaInfoB, false},
    {false, 1, EvUCEReleaseA, false},      {false, 1, EvUCEReleaseB, false},
    {false, 3, EvUCEReleaseAckA, false},   {false, 231, EvUCECmsInfo, false},
    {false, 231, EvUCECstaInfo, false},    {true, 95, EvUCECallMergeReq, false},
    {false, 95, EvUCECallMergeResp, false}, {false, 3, EvUCEConnEstablished, false},
    {true, 1, EvUCEReleaseA, true},        {true, 3, EvUCEReleaseAckA, true},
};
constexpr sSilmLegSubscription kSubscriptionsB[] = {
    {false, 2, EvUCESetupCommon, false},   {false, 1, EvUCEAnswer, false},
    {false, 1, EvUCEMWCInfoA, true},       {false, 1, EvUCEMWCInfoB, true},
    {false, 2, EvUCEMWCInfoB, true},       {false, 2, EvUCEMWCInfoA, true},
    {false, 2, EvUCEMediaInfoA, false},    {false, 1, EvUCEMediaInfoB, false},
    {false, 2, EvUCEReleaseS, false},      {false, 2, EvUCEReleaseA, false},
    {false, 2, EvUCEReleaseB, false},      {false, 3, EvUCEReleaseAckB, false},
    {false, 231, EvUCECmsInfo, false},     {false, 231, EvUCECstaInfo, false},
    {false, 95, EvUCECallMergeResp, false}, {true, 95, EvUCECallMergeReq, false},
    {false, 3, EvUCEConnEstablished, false}, {true, 2, EvUCEReleaseB, true},
    {true, 3, EvUCEReleaseAckB, true},
};

const sSilmLegSide kSideA{0, kSubscriptionsA, static_cast<int>(std::size(kSubscriptionsA)), &silmAgentAFsm,
                          "SilmASvcModel", "SILMA: UCE Failover."};
const sSilmLegSide kSideB{1, kSubscriptionsB, static_cast<int>(std::size(kSubscriptionsB)), &silmAgentBFsm,
                          "SilmBSvcModel", "SILMB: UCE Failover."};

// The side's combined state and context classes.
std::unique_ptr<SilmAgentFsmState> stateOf(int side, UceFSModel* host)
{
    if (side == 0) return std::make_unique<SilmAgentAFsmState>(host);
    return std::make_unique<SilmAgentBFsmState>(host);
}

std::unique_ptr<SilmAgentSvcContext> contextOf(int side, bool init)
{
    if (side == 0) return std::make_unique<SilmAgentASvcContext>(init);
    return std::make_unique<SilmAgentBSvcContext>(init);
}
} // namespace

cSilmSvcModel* SilmAgCreateLegA()
{
    return new cSilmAgentLegModel(kSideA);
}

cSilmSvcModel* SilmAgCreateLegB()
{
    return new cSilmAgentLegModel(kSideB);
}

cSilmAgentLegModel::cSilmAgentLegModel(const sSilmLegSide& side)
    : cSilmSvcModel(side.m_side == 0 ? CSILMA_model_id : CSILMB_model_id, side.m_side == 0 ? "SILM-A" : "SILM-B",
                    side.m_side == 0 ? 1 : 2, 0),
      m_sideData(side)
{
}

UceFSModel* cSilmAgentLegModel::host(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

int cSilmAgentLegModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* fs = host(distributor);
        auto state = stateOf(m_sideData.m_side, fs);
        if (state->getGlobalState() != 0) {
            SilmTraceInfo("%s(%s): Service is already running in this context.", m_sideData.m_modelName,
                          ctxToStr(UceCurrCtxname));
            return 3;
        }
        auto context = contextOf(m_sideData.m_side, true);
        context->initiate();
        subscribeForEvents(distributor);
        state->setCombinedState(1, 1);
        // The agent service's job of starting the leg is done.
        fs->terminate_service(CSILMAG_model_id);
        // A start whose state the host does not keep has not started.
        state->commit();
        return 0;
    } catch (const SilmException& e) {
        e.Log();
    }
    return 3;
}

namespace
{
// The leg's part of the call's record goes with the leg; the agent's whole
// view once neither leg runs on the call.
void forgetSide(SilmAgentSvcContext& context, UceDistributor* distributor)
{
    std::memset(static_cast<void*>(&context.area()), 0, sizeof context.area());
    if (!SilmIsAgentSvcRunningForSide(distributor, 1 - context.side()))
        std::memset(static_cast<void*>(&context.record().m_agent), 0, sizeof context.record().m_agent);
}
} // namespace

int cSilmAgentLegModel::terminate(UceDistributor* distributor)
{
    try {
        auto context = contextOf(m_sideData.m_side, false);
        if (!SilmAgentSvcContext::isInitialized()) context->init();
        if (m_sideData.m_side == 0) {
            unsubscribeForEvents(distributor);
            SilmAgentSvcEventQueue::destroy(distributor);
        } else {
            SilmAgentSvcEventQueue::destroy(distributor);
            unsubscribeForEvents(distributor);
        }
        SilmAgentSvcContext* current = m_gpSilmAgentSvcContext;
        if (m_sideData.m_side == 0 && current != nullptr && current->isSet(SILM_AG_F1_START_CSILM_ON_TERMINATE)) {
            // The continuous supervisor takes the call over.
            current->flush();
            current->invalidate();
            if (distributor != nullptr && distributor->start_service(CSILM_CONT_model_id) == 0)
                SilmTraceInfo("SILMA(%s): CSILM_CONT model started.", ctxToStr(UceCurrCtxname));
            SilmRaiseReleaseEvent(distributor, 2, EvUCEReleaseB);
        } else if (current != nullptr) {
            forgetSide(*current, distributor);
        }
    } catch (...) {
        unsubscribeForEvents(distributor);
        endQueueOutOfContext(distributor);
    }
    return 0;
}

void cSilmAgentLegModel::endQueueOutOfContext(UceDistributor* distributor)
{
    // The leg's queue is kept per process by call and side: without the
    // call's services context it is found by the call's name, its events
    // handed to the engine, and the entry dropped.
    SilmAgentSvcEventQueue* queue = SilmQueueTable::agentQueue(UceCurrCtxname, get_model_id());
    if (queue == nullptr) return;
    try {
        if (queue->hasElements()) {
            SilmTraceWarning("%s: raising the postponed events of an ended leg.", m_sideData.m_modelName);
            queue->raiseAll(distributor);
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    SilmQueueTable::eraseAgentQueue(UceCurrCtxname, get_model_id());
}

int cSilmAgentLegModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    try {
        auto context = contextOf(m_sideData.m_side, true);
        process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
        const bool consumed = context->consumeMessage;
        if (m_sideData.m_side == 1) context->consumeMessage = false;
        return consumed ? 1 : 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) {
            process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
            SilmTraceInfo("%s: A nasty failover exception occured.", m_sideData.m_modelName);
        }
    } catch (const std::exception&) {
        SilmTraceInfo("%s: A probably nasty exception occured.", m_sideData.m_modelName);
    }
    return 0;
}

void cSilmAgentLegModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    try {
        auto context = contextOf(m_sideData.m_side, true);
        process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
    } catch (const SilmException& e) {
        if (e.isFailOverException()) {
            process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
            SilmTraceInfo(m_sideData.m_side == 0 ? "SilmASvcModel: A failover exception occured."
                                                 : "SilmBSvcModel: A  failover exception occured.");
        }
    } catch (const std::exception&) {
        SilmTraceInfo("%s: A probably nasty exception occured.", m_sideData.m_modelName);
    }
}

void cSilmAgentLegModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        process_internal(event, distributor);
    } catch (...) {
        SilmTraceError("%s: event %d left unprocessed", m_sideData.m_modelName, static_cast<int>(event->get_event_id()));
    }
}

void cSilmAgentLegModel::process_internal(UceEvent* event, UceDistributor* distributor)
{
    try {
        UceFSModel* fs = host(distributor);
        auto state = stateOf(m_sideData.m_side, fs);
        auto context = contextOf(m_sideData.m_side, false);
        if (!SilmAgentSvcContext::isInitialized()) context->init();
        SilmAgentSvcContext* current = m_gpSilmAgentSvcContext;
        if (current == nullptr) throw SilmException("SilmAgentSvcModel::No agent context");
        current->fsmState = state.get();
        SilmStateMemento<SilmAgentFsmState> memento;
        createCheckpoint(*state, memento);

        m_sideData.m_machine->exec(*state, event->get_event_id(), event, distributor, false);

        if (current->eventQueued) {
            SilmTraceInfo("Adding event to the postponed event list.");
            queueUceEvent(event, distributor);
        } else {
            dequeueEvents(*state, distributor);
        }
        if (state->isIdle()) {
            SilmTraceInfo("Terminating...");
            if (fs == nullptr || fs->terminate_service(get_model_id()) != 0) SilmTraceInfo("Failed terminating service?");
            state->resetModified();
        } else if (state->isModified()) {
            if (!state->globalStateEquals(memento.getState()) && !current->overrideMemento) memento.save();
            SilmTraceInfo("process() -Changed state to (%s)", state->toString());
        }
        current->fsmState = nullptr;
        state->commit();
    } catch (const SilmException& e) {
        if (m_sideData.m_side == 0 || !e.isFailOverException()) e.Log();
        if (e.isFailOverException()) processInFailover(event, distributor);
    }
}

void cSilmAgentLegModel::processInFailover(UceEvent* event, UceDistributor* distributor)
{
    SilmTraceWarning("%s", m_sideData.m_failoverTrace);
    SilmFailoverSvcContext failover(get_model_id());
    UceFSModel* fs = host(distributor);
    auto state = stateOf(m_sideData.m_side, fs);
    state->setLocalState(1);
    const int id = event->get_event_id();
    if (id == kInitialToneTimeout || id == kPeriodicToneTimeout) {
        m_sideData.m_machine->exec(*state, id, event, distributor, true);
        return;
    }
    SilmAgSvcEvent failoverEvent(static_cast<eUceEventID>(kFailoverEvent), get_model_id());
    m_sideData.m_machine->exec(*state, kFailoverEvent, &failoverEvent, distributor, true);
    if (fs != nullptr) fs->terminate_service(get_model_id());
    state->resetModified();
}

// A queue too full to take the event refuses it with the terminate flag: the
// event cannot wait, so the call is released rather than the event lost.
void cSilmAgentLegModel::queueUceEvent(UceEvent* event, UceDistributor* distributor)
{
    try {
        SilmAgentSvcEventQueue::get().queue(event);
        if (m_gpSilmAgentSvcContext != nullptr) m_gpSilmAgentSvcContext->consumeMessage = true;
    } catch (const SilmException& e) {
        SilmHandleModelException(e, distributor);
    }
}

int cSilmAgentLegModel::dequeueEvents(const SilmAgentFsmState& state, UceDistributor* distributor)
{
    try {
        SilmAgentSvcEventQueue& queue = SilmAgentSvcEventQueue::get();
        if (queue.hasSvcEvents() && state.isLocalStateStable()) {
            queue.raiseNextSvcEvent(distributor);
            return 1;
        }
        if (queue.hasUceCallEvents() && state.isGlobalStateStable()) {
            queue.raiseNextUceCallEvent(distributor);
            return 1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return 0;
}

void cSilmAgentLegModel::subscribeForEvents(UceDistributor* distributor)
{
    if (distributor == nullptr) return;
    for (int i = 0; i < m_sideData.m_subscriptionCount; ++i) {
        const sSilmLegSubscription& s = m_sideData.m_subscriptions[i];
        if (s.m_post)
            distributor->register_for_postprocessing(s.m_owner, s.m_event, this, s.m_failover);
        else
            distributor->register_for_preprocessing(s.m_owner, s.m_event, this, s.m_failover);
    }
}

void cSilmAgentLegModel::unsubscribeForEvents(UceDistributor* distributor)
{
    if (distributor == nullptr) return;
    for (int i = 0; i < m_sideData.m_subscriptionCount; ++i) {
        const sSilmLegSubscription& s = m_sideData.m_subscriptions[i];
        if (s.m_post)
            distributor->deregister_for_postprocessing(s.m_owner, s.m_event, this, s.m_failover);
        else
            distributor->deregister_for_preprocessing(s.m_owner, s.m_event, this, s.m_failover);
    }
}
} // namespace silmService
