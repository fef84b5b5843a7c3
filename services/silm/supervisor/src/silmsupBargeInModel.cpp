// The barge-in supervisor's model (silmsupBargeInModel.h).
#include "silmsupBargeInModel.h"

#include <exception>
#include <optional>

#include "SilmEventQueue.h"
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
#include "silmsupModel.h"

namespace silmService
{
namespace
{
// The supervisor's half call, the associator's routing response (before and
// after its own processing) and release request, the probing leg's half call.
constexpr sSilmObservation kObservations[] = {
    {1, EvUCEMWCInfoA, false},        {1, EvUCEMWCInfoB, false},       {3, EvUCEReleaseReqS, false},
    {3, EvUCERoutingResponse, false}, {3, EvUCERoutingResponse, true}, {1, EvUCEReleaseA, false},
    {2, EvUCESetupAck, false},        {2, EvUCESetupCommon, false},    {2, EvUCEReleaseB, false},
};

using cEntryContext = cSilmSupEntryContext<SilmBISupervisorContext, m_gpSilmBiSvcContext>;

const char* eventName(int id)
{
    return eventIdToStr(static_cast<eUceEventID>(id));
}

const char* stateName(int16_t state)
{
    return SilmBIStateIdToString(state);
}
}  // namespace

UceFSModel* cSilmBargeInModel::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

void cSilmBargeInModel::subscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, true);
}

void cSilmBargeInModel::unsubscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, false);
}

bool cSilmBargeInModel::setState(int16_t state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor);
    return host != nullptr && host->set_service_state(SILMC_BI_model_id, state) == 0;
}

int cSilmBargeInModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        const int16_t running = host != nullptr ? host->get_service_state(SILMC_BI_model_id) : 0;
        if (running != 0 || svcUtility::isServiceActive(distributor, CSILM_OD_model_id) ||
            svcUtility::isServiceActive(distributor, CSILM_CONT_model_id)) {
            SilmTraceError("SilmBiSvcModel(%s): NOT starting SILMBI because it's either running or another SILM model "
                           "is active.",
                           ctxToStr(UceCurrCtxname));
            return 3;
        }
        if (distributor->stop_service(CSILMA_model_id) == 0) SilmTraceInfo("SILMA was stopped");
        if (distributor->stop_service(CSILMAG_model_id) == 0) SilmTraceInfo("SILMAG was stopped");
        SilmBISupervisorContext context(true);
        context.initiate();
        subscribeForEvents(distributor);
        if (!setState(SILM_BI_WAIT_ROUTING_RESP, distributor)) SilmTraceError("Cannot set the service state.");
        context.setCurrentState(SILM_BI_WAIT_ROUTING_RESP);
        return 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceError("Failover Exception");
        e.Log();
    } catch (const std::exception&) {
        SilmTraceError("SilmBiSvcModel(%s): An unknown exception occured..", ctxToStr(UceCurrCtxname));
    }
    return 3;
}

void cSilmBargeInModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        SilmBISupervisorContext& context = entry.get();
        if (loadedHere) {
            SilmTraceInfo("process()-Call context initialized.");
            context.eventSentToModel = true;
        }
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(SILMC_BI_model_id) : 0;
        const int id = event->get_event_id();
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
            SilmTraceInfo("Processing Event %s(%s) in state %s.", eventName(id),
                          SilmMWCInfoTypeToString(SilmMwciTypeOfEvent(event)), stateName(state));
        else
            SilmTraceInfo("Processing Event %s in state %s.", eventName(id), stateName(state));
        if (state == SILM_BI_IDLE) {
            SilmTraceWarning("State is SilmBIIdle. Do NOTHING! ");
            return;
        }
        context.setCurrentState(state);
        const int next = silmBargeInFsm.exe(state, id, event, distributor);
        if (next == -1) return;
        if (next != state) {
            if (setState(static_cast<int16_t>(next), distributor)) {
                context.setCurrentState(static_cast<int16_t>(next));
                SilmTraceInfo("process() -Changed state to (%s)", stateName(static_cast<int16_t>(next)));
            } else {
                SilmTraceError("process() - Unable to set model state.");
            }
        }
        if (next == 0) {
            if (host != nullptr && host->terminate_service(SILMC_BI_model_id) == 0)
                SilmTraceInfo("Silm Barge In Service Terminated");
            else
                SilmTraceError("Failed to terminate Silm BI Service");
        }
    } catch (const SilmException& e) {
        e.Log();
    }
}

int cSilmBargeInModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
    try {
        std::optional<SilmBISupervisorContext> own;
        if (m_gpSilmBiSvcContext == nullptr) own.emplace(true);
        if (m_gpSilmBiSvcContext == nullptr) return 0;
        m_gpSilmBiSvcContext->preprocessEvent = true;
        SilmTraceInfo("Got event in pre-process");
        process(event, distributor);
        if (m_gpSilmBiSvcContext != nullptr && m_gpSilmBiSvcContext->consumeMessage) {
            SilmTraceInfo("SilmBiSvcModel: Consume Event %s ",
                          event != nullptr ? eventName(event->get_event_id()) : "(none)");
            return 1;
        }
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceError("SilmBiSvcModel: A nasty failover exception occured.");
        e.Log();
    } catch (const std::exception&) {
        SilmTraceError("SilmBiSvcModel: A probably nasty exception occured.");
    }
    return 0;
}

void cSilmBargeInModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
    try {
        std::optional<SilmBISupervisorContext> own;
        if (m_gpSilmBiSvcContext == nullptr) own.emplace(true);
        SilmTraceInfo("Got event in post-process");
        process(event, distributor);
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceError("SilmBiSvcModel: A nasty failover exception occured.");
        e.Log();
    } catch (const std::exception&) {
        SilmTraceError("SilmBiSvcModel: A probably nasty exception occured.");
    }
}

int cSilmBargeInModel::terminate(UceDistributor* distributor)
{
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        if (loadedHere) SilmTraceInfo("terminate()-Call context initialized.");
        // A timer of the ended service would reach nobody.
        const VytTmTimerId& timer = entry.get().sup().m_supervisorTimerId;
        if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
        const VytTmTimerId& collect = entry.get().sup().m_collectDigitsTimerId;
        if (SilmIsTimerRunning(collect)) SilmStopTimer(collect);
        cSilmCallEventOnlyQueuePolicy::destroyBuffer(distributor);
        unsubscribeForEvents(distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) unsubscribeForEvents(distributor);
    }
    return 0;
}

cSilmSvcModel* SilmSupCreateBargeInModel()
{
    return new cSilmBargeInModel();
}
}  // namespace silmService
