// The API monitoring leg's model: its entry points and the driver of its
// machine (silmapiLeg.h).
#include "silmapiLeg.h"

#include <exception>
#include <optional>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "silmapiLegRoutines.h"

namespace silmService
{
namespace
{
constexpr int kObserved[] = {EvUCEReleaseReqA, EvUCEReleaseReqB, EvUCEReleaseReqS};
constexpr uceModelID_t kAssociator = 3;

// The leg context of this entry: the one loaded, or one opened here.
class cLegEntry
{
public:
    explicit cLegEntry(const char* initialisedTrace)
    {
        if (g_pSilmApiABSvcContext == nullptr) {
            m_own.emplace(true);
            SilmTraceInfo("%s", initialisedTrace);
        }
        m_ctx = g_pSilmApiABSvcContext;
        if (m_own) {
            m_ctx->currentState = 0;
            m_ctx->consumeMessage = false;
            m_ctx->eventQueued = false;
        }
    }
    SilmApiABSvcContext& get() { return *m_ctx; }

private:
    std::optional<SilmApiABSvcContext> m_own;
    SilmApiABSvcContext* m_ctx = nullptr;
};
}  // namespace

bool SilmApiABStateAllowsDequeuing(int state)
{
    return state == SILM_API_AB_IDLE || state == SILM_API_AB_WAIT_ADD_PARTY_REQ || state == SILM_API_AB_IN_CONFERENCE;
}

UceFSModel* cSilmApiLegModel::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

void cSilmApiLegModel::subscribeForEvents(UceDistributor* distributor)
{
    for (int event : kObserved) distributor->register_for_preprocessing(kAssociator, event, this, false);
}

void cSilmApiLegModel::unsubscribeForEvents(UceDistributor* distributor)
{
    if (distributor == nullptr) return;
    for (int event : kObserved) distributor->deregister_for_preprocessing(kAssociator, event, this, false);
    SilmApiABUnsubscriberForCallEvents(distributor);
    SilmApiABUnsubscribeForReleaseAckEvents(distributor);
}

void cSilmApiLegModel::checkAndStoreSdp(int event)
{
    if (g_pSilmApiABSvcContext == nullptr) return;
    if (event == EvUCEMediaInfoA) g_pSilmApiABSvcContext->storeOrigSdp(0);
    if (event == EvUCEMediaInfoB) g_pSilmApiABSvcContext->storeOrigSdp(1);
}

int cSilmApiLegModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        if (host == nullptr) return 3;
        if (host->get_service_state(SILMAB_API_BI_model_id) != SILM_API_AB_IDLE) {
            SilmTraceInfo("SILMAPIAB(%s): Service is already running in this context.", ctxToStr(UceCurrCtxname));
            return 3;
        }
        if (host->set_service_state(SILMAB_API_BI_model_id, SILM_API_AB_WAIT_ADD_PARTY_REQ) != 0) {
            SilmTraceInfo("SILMAPIAB(%s):Failed to update State in Context", ctxToStr(UceCurrCtxname));
            return 3;
        }
        SilmApiABSvcContext context(true);
        context.api() = {};
        context.ab() = {};
        context.ab().m_bridgeId = -1;
        context.initiate();
        subscribeForEvents(distributor);
        SilmTraceInfo("Model initiated.");
        return 0;
    } catch (const SilmException& e) {
        e.Log();
    } catch (...) {
        SilmTraceInfo("SILMAPIAB: A probably nasty exception occured.");
    }
    return 3;
}

int cSilmApiLegModel::handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor)
{
    try {
        SilmTraceInfo("SILMAPIAB:Preprocessing event %d to owner %d", static_cast<int>(event), static_cast<int>(model));
        cLegEntry entry("Call context initialized.");
        checkAndStoreSdp(event);
        process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
        return entry.get().consumeMessage ? 1 : 0;
    } catch (const SilmException& e) {
        if (e.isFailOverException())
            SilmTraceInfo("SILMAPIAB: A nasty failover exception occured.");
        else
            SilmTraceInfo("SILMAPIAB: A probably nasty exception occured.");
    } catch (...) {
        SilmTraceInfo("SILMAPIAB: A probably nasty exception occured.");
    }
    return 0;
}

void cSilmApiLegModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(SILMAB_API_BI_model_id) : 0;
        const int id = event->get_event_id();
        cLegEntry entry("Call context initialized.");
        SilmApiABSvcContext& context = entry.get();
        context.currentState = state;
        SilmDebugTrace("Processing event %s in state %s", eventIdToStr(static_cast<eUceEventID>(id)),
                       SilmABApiStateIdToString(state));
        const int next = SilmApiABFSM.exe(state, id, event, distributor);
        if (context.eventQueued) {
            SilmTraceInfo("Queuing event.");
            cSilmCallEventOnlyQueuePolicy::queue(event);
            context.consumeMessage = true;
        } else if (cSilmCallEventOnlyQueuePolicy::hasElements() && SilmApiABStateAllowsDequeuing(next)) {
            SilmTraceInfo("Dequeuing buffered event.");
            cSilmCallEventOnlyQueuePolicy::raise(distributor);
        }
        if (next == SILM_API_AB_IDLE) {
            if (host == nullptr || host->terminate_service(SILMAB_API_BI_model_id) != 0)
                SilmTraceInfo("Failed terminating.");
        } else if (next != -1) {
            context.currentState = static_cast<int16_t>(next);
            if (host == nullptr || host->set_service_state(SILMAB_API_BI_model_id, static_cast<int16_t>(next)) != 0)
                SilmTraceInfo("Failed setting the service state.");
        }
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) SilmTraceInfo("SILMAPIAB: UCE Failover.");
        if (e.isTerminateForced()) SilmHandleModelException(e, distributor);
    } catch (...) {
        // Nothing leaves the model: the event ends without a state change.
        SilmTraceInfo("SILMAPIAB: A probably nasty exception occured.");
    }
}

int cSilmApiLegModel::terminate(UceDistributor* distributor)
{
    try {
        cLegEntry entry("terminate -Call context initialized.");
        unsubscribeForEvents(distributor);
        SilmApiABStopIrmTimer();
        cSilmCallEventOnlyQueuePolicy::destroyBuffer(nullptr);
        SilmTraceInfo("Model terminated.");
    } catch (const SilmException& e) {
        e.Log();
    } catch (...) {
        SilmTraceInfo("SILMAPIAB: A probably nasty exception occured.");
    }
    return 0;
}

cSilmSvcModel* SilmApiCreateLegModel()
{
    return new cSilmApiLegModel();
}
}  // namespace silmService
