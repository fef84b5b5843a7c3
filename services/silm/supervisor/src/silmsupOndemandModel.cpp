// The on-demand supervisor's model (silmsupOndemandModel.h).
#include "silmsupOndemandModel.h"

#include <cstring>
#include <exception>
#include <optional>

#include "SilmEventQueue.h"
#include "silmsupModel.h"
#include "SilmException.h"
#include "SilmMwciBase.h"
#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
constexpr uint64_t kInd2OndemandRunning = 0x8000000000000ull;
constexpr int kMediaServerReleased = 87;

// The supervisor's media information is observed on model 2 (its own
// registration, removed again when the supervisor hangs up during the start
// announcement); the rest as the road needs them.
constexpr sSilmObservation kObservations[] = {
    {2, EvUCEMediaInfoA, false, true},       {1, EvUCEMWCInfoA, false, false},
    {1, kMediaServerReleased, false, false}, {3, EvUCERoutingResponse, false, false},
    {3, EvUCERoutingResponse, true, false},  {3, EvUCEReleaseReqS, false, false},
    {1, EvUCEReleaseA, false, false},        {2, EvUCESetupCommon, false, false},
    {3, EvUCEReleaseAckA, false, true},
};

using cEntryContext = cSilmSupEntryContext<SilmODSupervisorContext, m_gpSilmOdSvcContext>;

int32_t mwciTypeOf(const UceEvent* event) { return SilmMwciTypeOfEvent(event); }

const char* eventName(int id)
{
    return id > 198 ? SilmOdEventIdToString(id) : eventIdToStr(static_cast<eUceEventID>(id));
}
}  // namespace

UceFSModel* cSilmOndemandModel::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

void cSilmOndemandModel::subscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, true);
}

void cSilmOndemandModel::unsubscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, false);
}

bool cSilmOndemandModel::setState(int16_t state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor);
    return host != nullptr && host->set_service_state(CSILM_OD_model_id, state) == 0;
}

int16_t cSilmOndemandModel::stateToFailoverState(int16_t state)
{
    if (UceRWcontext != nullptr && UceRWcontext->getSvcsRWCtxData()->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK))
        return state;
    return state == SILM_OD_SUSPENDED || state == SILM_OD_IN_MONITOR ? state : static_cast<int16_t>(SILM_OD_FAILURE);
}

int cSilmOndemandModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        const int16_t running = host != nullptr ? host->get_service_state(CSILM_OD_model_id) : 0;
        if (running != 0 || svcUtility::isServiceActive(distributor, CSILM_CONT_model_id) ||
            svcUtility::isServiceActive(distributor, SILMC_BI_model_id)) {
            SilmTraceError("SilmOdSvcModel(%s):NOT starting SILMOD because it's either running or another SILM model "
                           "is active.",
                           ctxToStr(UceCurrCtxname));
            return 3;
        }
        if (distributor->stop_service(CSILMA_model_id) == 0) SilmTraceInfo("SILMA was stopped");
        if (distributor->stop_service(CSILMAG_model_id) == 0) SilmTraceInfo("SILMAG was stopped");
        if (!setState(SILM_OD_WAIT_ROUTING_RESP, distributor)) {
            SilmTraceError("Unable to set service initial state.");
            return 3;
        }
        SilmODSupervisorContext context(true);
        context.initiate();
        context.setCurrentState(SILM_OD_WAIT_ROUTING_RESP);
        if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2OndemandRunning);
        subscribeForEvents(distributor);
        return 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceError("Failover Exception");
        e.Log();
    } catch (const std::exception&) {
        SilmTraceError("SilmOdSvcModel(%s): An unknown exception occured..", ctxToStr(UceCurrCtxname));
    }
    return 3;
}

void cSilmOndemandModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        SilmODSupervisorContext& context = entry.get();
        if (loadedHere) {
            SilmTraceInfo("process()-Call context initialized.");
            context.eventSentToModel = true;
        }
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(CSILM_OD_model_id) : 0;
        const int id = event->get_event_id();
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
            SilmTraceInfo("Processing Event %s(%d) in state %s.", eventName(id), static_cast<int>(mwciTypeOf(event)),
                          SilmODStateIdToString(state));
        else
            SilmTraceInfo("Processing Event %s in state %s.", eventName(id), SilmODStateIdToString(state));
        // The media-information requests this model raises to the
        // supervisor's side pass its own observation of that side.
        if ((id == EvUCEMWCInfoA || id == EvUCEMWCInfoB) && mwciTypeOf(event) == UCE_MWCI_MEDIA_INFO_REQ) return;
        context.setCurrentState(state);
        int next = silmOndemandFsm.exe(state, id, event, distributor);
        if (next == -1) next = state;
        if (context.bufferEvent) {
            context.consumeMessage = true;
            cSilmCallEventOnlyQueuePolicy::queue(event);
        }
        if (next != state) {
            if (setState(static_cast<int16_t>(next), distributor)) {
                context.setCurrentState(static_cast<int16_t>(next));
                SilmTraceInfo("process() -Changed state to (%s)", SilmODStateIdToString(static_cast<int16_t>(next)));
            } else {
                SilmTraceError("process() - Unable to set model state.");
            }
        }
        if (next == 0) {
            if (host != nullptr && host->terminate_service(CSILM_OD_model_id) == 0)
                SilmTraceInfo("Silm On demand Service Terminated");
            else
                SilmTraceError("Failed to terminate Silm On Demand Service");
            return;
        }
        // Buffered events are raised again once a stable state is reached
        // (all of them when the supervisor's release is among them).
        if (!context.bufferEvent && cSilmCallEventOnlyQueuePolicy::hasElements() &&
            !SilmOdIsUnstableState(static_cast<int16_t>(next))) {
            if (cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(EvUCEReleaseA)) {
                SilmTraceInfo("EvUCEReleaseA included in queue, raise all events");
                cSilmCallEventOnlyQueuePolicy::raiseAll(distributor);
            } else {
                cSilmCallEventOnlyQueuePolicy::raise(distributor);
            }
        }
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) process_in_failover(event, distributor);
    }
}

int cSilmOndemandModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
    try {
        std::optional<SilmODSupervisorContext> own;
        if (m_gpSilmOdSvcContext == nullptr) own.emplace(true);
        SilmTraceInfo("Got event in pre-process");
        process(event, distributor);
        return m_gpSilmOdSvcContext != nullptr && m_gpSilmOdSvcContext->consumeMessage ? 1 : 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) return process_in_failover(event, distributor) ? 1 : 0;
    } catch (const std::exception&) {
        SilmTraceError("SilmOdSvcModel: A probably nasty exception occured.");
    }
    return 0;
}

void cSilmOndemandModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
    try {
        std::optional<SilmODSupervisorContext> own;
        if (m_gpSilmOdSvcContext == nullptr) own.emplace(true);
        SilmTraceInfo("Got event in post-process");
        process(event, distributor);
    } catch (const SilmException& e) {
        if (e.isFailOverException()) process_in_failover(event, distributor);
    } catch (const std::exception&) {
        SilmTraceError("SilmOdSvcModel: A probably nasty exception occured.");
    }
}

bool cSilmOndemandModel::process_in_failover(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return false;
    UceFSModel* host = hostOf(distributor);
    const int16_t state = host != nullptr ? host->get_service_state(CSILM_OD_model_id) : 0;
    const int16_t failoverState = stateToFailoverState(state);
    SilmODSupervisorFailoverContext context;
    context.setCurrentState(failoverState);
    const int next = silmOnDemandFailoverFsm.exe(failoverState, event->get_event_id(), event, distributor);
    if (next != -1 && next != failoverState) {
        if (setState(static_cast<int16_t>(next), distributor))
            SilmTraceInfo("process_in_failover() -Changed state to (%s)", SilmODStateIdToString(static_cast<int16_t>(next)));
        else
            SilmTraceError("process_in_failover() - Unable to set model state.");
    }
    if (next == 0) {
        context.deleteSilmOdSvcData();
        if (host != nullptr && host->terminate_service(CSILM_OD_model_id) == 0)
            SilmTraceInfo("Silm OD Service Terminated");
        else
            SilmTraceError("Failed to terminate Silm OD Service");
    }
    if (context.consumeMessage) SilmTraceInfo("Consume Event %s", eventName(event->get_event_id()));
    return context.consumeMessage;
}

int cSilmOndemandModel::terminate(UceDistributor* distributor)
{
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        if (loadedHere) SilmTraceInfo("terminate()-Call context initialized.");
        const VytTmTimerId& timer = entry.get().sup().m_supervisorTimerId;
        if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
        cSilmCallEventOnlyQueuePolicy::destroyBuffer(distributor);
        unsubscribeForEvents(distributor);
        if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2OndemandRunning);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) unsubscribeForEvents(distributor);
    }
    return 0;
}

cSilmSvcModel* SilmSupCreateOndemandModel()
{
    return new cSilmOndemandModel();
}
}  // namespace silmService
