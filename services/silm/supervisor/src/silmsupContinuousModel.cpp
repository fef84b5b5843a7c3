// The continuous supervisor's model (silmsupContinuousModel.h).
#include "silmsupContinuousModel.h"

#include <cstring>
#include <exception>
#include <optional>

#include "SilmEventQueue.h"
#include "silmsupModel.h"
#include "SilmException.h"
#include "SilmMwciBase.h"
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmsupAgentTracking.h"

namespace silmService
{
namespace
{
constexpr uint64_t kInd2ContinuousRunning = 0x2000000000000ull;
// The media server released the call's media.
constexpr int kMediaServerReleased = 87;

constexpr sSilmObservation kObservations[] = {
    {3, EvUCERoutingResponse, false, false}, {3, EvUCERoutingResponse, true, false},
    {2, EvUCESetupAck, false, false},        {2, EvUCEMediaInfoA, false, true},
    {3, EvUCEReleaseReqS, false, false},     {1, EvUCEReleaseA, false, false},
    {3, EvUCEReleaseAckB, false, false},     {2, EvUCEReleaseB, false, false},
    {1, EvUCEMWCInfoA, false, false},        {1, kMediaServerReleased, false, false},
    {3, EvUCEReleaseAckA, false, true},
};

using cEntryContext = cSilmSupEntryContext<SilmCOSupervisorContext, m_gpSilmCoSvcContext>;

int32_t mwciTypeOf(const UceEvent* event) { return SilmMwciTypeOfEvent(event); }

int32_t mwciTypeOf(const sSilmQueuedEvent& event)
{
    if (event.m_data.size() < SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT + 4) return 0;
    int32_t type = 0;
    std::memcpy(&type, event.m_data.data() + (SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT), sizeof type);
    return type;
}

int runFilter(const char* name, bool eraseBeginConfResp, UceDistributor* distributor,
              tSilmCoInfoRequestAnswer answerInfoRequest)
{
    if (m_gpSilmSupervisorContext == nullptr) return 0;
    cSilmCallEventList* list = m_gpSilmSupervisorContext->getEventList();
    if (list == nullptr || list->list().empty()) return 0;
    SilmTraceInfo("%s:Container size before filtering (%d)", name, list->list().size());
    int erased = 0;
    try {
        erased = list->list().eraseIf([&](const sSilmQueuedEvent& e) {
            if (e.m_id != EvUCEMWCInfoA && e.m_id != EvUCEMWCInfoB) return false;
            bool erase = false;
            switch (mwciTypeOf(e)) {
            case UCE_MWCI_SILM_INFO_REQ:
                SilmTraceInfo("Processing queued Info Req.");
                if (answerInfoRequest != nullptr) answerInfoRequest(e.m_data.data(), distributor);
                erase = true;
                break;
            case UCE_MWCI_SILM_BEGIN_CONF_RESP: erase = eraseBeginConfResp; break;
            case UCE_MWCI_SILM_SUSPEND:
            case UCE_MWCI_SILM_RESUME:
            case UCE_MWCI_SILM_NOTIFICATION:
            case UCE_MWCI_SILM_ERROR: erase = true; break;
            default: break;
            }
            if (erase) SilmTraceInfo("Erasing event(%d).", e.m_id);
            return erase;
        });
    } catch (const SilmException& e) {
        e.Log();
    } catch (const std::exception&) {
        SilmTraceWarning("Unknown exception caught while filtering the event queue.");
    }
    SilmTraceInfo("%s:Container size after filtering (%d)", name, list->list().size());
    return erased;
}
}  // namespace

int SilmEvQCoTerminatetFilter(UceDistributor* distributor, tSilmCoInfoRequestAnswer answerInfoRequest)
{
    return runFilter("SilmEvQCoTerminatetFilter", true, distributor, answerInfoRequest);
}

int SilmEvQCoAgentHandoverFilter(UceDistributor* distributor, tSilmCoInfoRequestAnswer answerInfoRequest)
{
    return runFilter("SilmEvQCoAgentHandoverFilter", false, distributor, answerInfoRequest);
}

UceFSModel* cSilmContinuousModel::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

bool cSilmContinuousModel::isStartedByCSILMA(UceDistributor* distributor)
{
    uceModelID_t model = 0;
    eUceEventID event = EvUCENull;
    distributor->getPIC(model, event);
    return model == CSILMA_model_id;
}

void cSilmContinuousModel::subscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, true);
}

void cSilmContinuousModel::unsubscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, false);
}

bool cSilmContinuousModel::setState(int16_t state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor);
    return host != nullptr && host->set_service_state(CSILM_CONT_model_id, state) == 0;
}

int16_t cSilmContinuousModel::stateToFailoverState(int16_t state)
{
    if (UceRWcontext != nullptr && UceRWcontext->getSvcsRWCtxData()->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK))
        return state;
    const bool kept = state == SILM_CO_SUSPENDED || state == SILM_CO_IN_MONITOR || state == SILM_CO_BARGE_IN;
    return kept ? state : static_cast<int16_t>(SILM_CO_FAILURE);
}

int cSilmContinuousModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        const int16_t running = host != nullptr ? host->get_service_state(CSILM_CONT_model_id) : 0;
        if (running != 0 || svcUtility::isServiceActive(distributor, CSILM_OD_model_id) ||
            svcUtility::isServiceActive(distributor, SILMC_BI_model_id)) {
            SilmTraceError("SilmCoSvcModel(%s): NOT starting SILMCO because it's either running or another SILM "
                           "model is active.",
                           ctxToStr(UceCurrCtxname));
            return 3;
        }
        int16_t first = SILM_CO_WAIT_ROUTING_RESP;
        if (isStartedByCSILMA(distributor)) {
            SilmTraceInfo("SilmCoSvcModel(%s):Started by a SilmNotification(StartSup).", ctxToStr(UceCurrCtxname));
            first = SILM_CO_WAIT_RELEASE;
        } else {
            if (distributor->stop_service(CSILMA_model_id) == 0) SilmTraceInfo("SilmCoSvcModel::SILMA was stopped");
            if (distributor->stop_service(CSILMAG_model_id) == 0) SilmTraceInfo("SilmCoSvcModel::SILMAG was stopped");
        }
        if (!setState(first, distributor)) throw SilmException("SilmCoSvcModel: the first state was refused");
        SilmCOSupervisorContext context(true);
        context.initiate();
        context.setCurrentState(first);
        if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(kInd2ContinuousRunning);
        subscribeForEvents(distributor);
        return 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException()) SilmTraceError("Failover Exception");
        e.Log();
    } catch (const std::exception&) {
        SilmTraceError("SilmCoSvcModel(%s): An unknown exception occured..", ctxToStr(UceCurrCtxname));
    }
    return 3;
}

void cSilmContinuousModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        SilmCOSupervisorContext& context = entry.get();
        if (loadedHere) {
            SilmTraceInfo("process()-Call context initialized.");
            context.eventSentToModel = true;
        }
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(CSILM_CONT_model_id) : 0;
        const int id = event->get_event_id();
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
            SilmTraceInfo("Processing Event %s(%d) in state %s.", eventIdToStr(static_cast<eUceEventID>(id)),
                          static_cast<int>(mwciTypeOf(event)), SilmCOStateIdToString(state));
        else
            SilmTraceInfo("Processing Event %s in state %s.", eventIdToStr(static_cast<eUceEventID>(id)),
                          SilmCOStateIdToString(state));
        // The media-information requests this model raises to the
        // supervisor's side pass its own observation of that side: they are
        // the phone's, never the machine's.
        if ((id == EvUCEMWCInfoA || id == EvUCEMWCInfoB) && mwciTypeOf(event) == UCE_MWCI_MEDIA_INFO_REQ) {
            SilmTraceInfo("Media information request for the supervisor's side passed on");
            return;
        }
        context.setCurrentState(state);
        int next = silmContinuousFsm.exe(state, id, event, distributor);
        if (next == -1) next = state;
        if (context.bufferEvent) {
            context.consumeMessage = true;
            cSilmCallEventOnlyQueuePolicy::queue(event);
        }
        if (next == 0) {
            if (host != nullptr && host->terminate_service(CSILM_CONT_model_id) == 0)
                SilmTraceInfo("Silm Continuous Service Terminated");
            else
                SilmTraceError("Failed to terminate Silm Continuous Service");
            return;
        }
        bool stable = !SilmCoIsUnstableState();
        if (next != state) {
            if (!setState(static_cast<int16_t>(next), distributor)) {
                SilmTraceError("process() -  Unable to set model state.");
            } else {
                context.setCurrentState(static_cast<int16_t>(next));
                SilmTraceInfo("process() -Changed state to (%s)", SilmCOStateIdToString(static_cast<int16_t>(next)));
            }
            stable = !SilmCoIsUnstableState();
            if (stable) distributor->get_cntx_handler()->request_cntxt_handling(UCE_CTX_PUT, CSILM_CONT_model_id);
        }
        if (stable && !context.bufferEvent && cSilmCallEventOnlyQueuePolicy::hasElements()) {
            if (context.getCurrentState() == SILM_CO_PLAY_MS_INTERCEPT)
                cSilmCallEventOnlyQueuePolicy::raiseAll(distributor);
            else
                cSilmCallEventOnlyQueuePolicy::raise(distributor);
        }
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) process_in_failover(event, distributor);
    }
}

int cSilmContinuousModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    try {
        std::optional<SilmCOSupervisorContext> own;
        if (m_gpSilmCoSvcContext == nullptr) own.emplace(true);
        SilmTraceInfo("Got event in pre-process");
        UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
        process(event, distributor);
        if (m_gpSilmCoSvcContext != nullptr && m_gpSilmCoSvcContext->consumeMessage) {
            SilmTraceInfo("Consume Event %s ",
                          event != nullptr ? eventIdToStr(static_cast<eUceEventID>(event->get_event_id())) : "");
            return 1;
        }
        return 0;
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException())
            return process_in_failover(distributor != nullptr ? distributor->get_current_event() : nullptr,
                                       distributor)
                       ? 1
                       : 0;
    } catch (const std::exception&) {
        SilmTraceError("SilmCoSvcModel: A probably nasty exception occured.");
    }
    return 0;
}

void cSilmContinuousModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    try {
        std::optional<SilmCOSupervisorContext> own;
        if (m_gpSilmCoSvcContext == nullptr) own.emplace(true);
        SilmTraceInfo("Got event in post-process");
        process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException())
            process_in_failover(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
    } catch (const std::exception&) {
        SilmTraceError("SilmCoSvcModel: A probably nasty exception occured.");
    }
}

bool cSilmContinuousModel::process_in_failover(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return false;
    UceFSModel* host = hostOf(distributor);
    const int16_t state = host != nullptr ? host->get_service_state(CSILM_CONT_model_id) : 0;
    const int16_t failoverState = stateToFailoverState(state);
    SilmCOSupervisorFailoverContext context;
    context.setCurrentState(failoverState);
    const int next = silmContinuousFailoverFsm.exe(failoverState, event->get_event_id(), event, distributor);
    if (next != -1 && next != failoverState) {
        if (setState(static_cast<int16_t>(next), distributor))
            SilmTraceInfo("process() -Changed state to (%s)", SilmCOStateIdToString(static_cast<int16_t>(next)));
        else
            SilmTraceError("process() - Unable to set model state.");
    }
    if (next == 0) {
        context.deleteSilmCoSvcData();
        if (host != nullptr && host->terminate_service(CSILM_CONT_model_id) == 0)
            SilmTraceInfo("Silm Continuous Service Terminated");
        else
            SilmTraceError("Failed to terminate Silm Continuous Service");
    }
    if (context.consumeMessage)
        SilmTraceInfo("Consume Event %s", eventIdToStr(static_cast<eUceEventID>(event->get_event_id())));
    return context.consumeMessage;
}

int cSilmContinuousModel::terminate(UceDistributor* distributor)
{
    try {
        bool loadedHere = false;
        cEntryContext entry(loadedHere);
        if (loadedHere) SilmTraceInfo("terminate()-Call context initialized.");
        onTerminate(distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) unsubscribeForEvents(distributor);
    }
    return 0;
}

void cSilmContinuousModel::stopAllTimers()
{
    if (m_gpSilmCoSvcContext == nullptr) return;
    const sSilmSupervisorCommon& sup = m_gpSilmCoSvcContext->sup();
    const sSilmCoView& co = m_gpSilmCoSvcContext->co();
    for (const VytTmTimerId* timer :
         {&sup.m_supervisorTimerId, &sup.m_collectDigitsTimerId, &co.m_irmInactivityTimerId, &co.m_contextHealthTimer})
        if (SilmIsTimerRunning(*timer)) SilmStopTimer(*timer);
}

void cSilmContinuousModel::onTerminate(UceDistributor* distributor)
{
    stopAllTimers();
    SilmEvQCoTerminatetFilter(distributor, SilmCoAnswerBufferedInfoRequest);
    cSilmCallEventOnlyQueuePolicy::destroyBuffer(distributor);
    unsubscribeForEvents(distributor);
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2ContinuousRunning);
}

cSilmSvcModel* SilmSupCreateContinuousModel()
{
    return new cSilmContinuousModel();
}
}  // namespace silmService
