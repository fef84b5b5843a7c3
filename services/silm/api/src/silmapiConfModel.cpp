// The API monitoring conference's model: its entry points and the driver of
// its machine (silmapiConference.h).
#include "silmapiConference.h"

#include <cstring>
#include <exception>
#include <optional>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmMwciBase.h"
#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"

namespace silmService
{
namespace
{
constexpr uint64_t kConfModelProcessedBit = 0x80;

constexpr sSilmObservation kObservations[] = {
    {1, EvUCEMediaInfoA, false}, {2, EvUCEMediaInfoB, false}, {1, EvUCEMWCInfoA, false},
    {1, EvUCEMWCInfoB, false},   {3, EvUCEReleaseReqA, false}, {95, EvUCECallMergeReq, true},
};

class cConfEntry
{
public:
    explicit cConfEntry(const char* initialisedTrace)
    {
        if (g_pSilmApiCSvcContext == nullptr) {
            m_own.emplace(true);
            SilmTraceInfo("%s", initialisedTrace);
            g_pSilmApiCSvcContext->currentState = 0;
            g_pSilmApiCSvcContext->consumeMessage = false;
            g_pSilmApiCSvcContext->eventQueued = false;
        }
        m_ctx = g_pSilmApiCSvcContext;
    }
    SilmApiCSvcContext& get() { return *m_ctx; }

private:
    std::optional<SilmApiCSvcContext> m_own;
    SilmApiCSvcContext* m_ctx = nullptr;
};

int32_t mwciTypeOf(const UceEvent* event) { return SilmMwciTypeOfEvent(event); }

// The states whose rows take what a waiting state buffered.
bool allowsDequeuing(int state)
{
    return state == SILM_API_C_IDLE || state == SILM_API_C_WAIT_FOR_API_REQ || state == SILM_API_C_IN_CONFERENCE ||
           state == SILM_API_C_HOLDING;
}
}  // namespace

UceFSModel* cSilmApiConferenceModel::hostOf(UceDistributor* distributor) const
{
    if (m_host != nullptr) return m_host;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

bool cSilmApiConferenceModel::setState(int16_t state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor);
    return host != nullptr && host->set_service_state(SILMC_API_BI_model_id, state) == 0;
}

void cSilmApiConferenceModel::subscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, true);
}

void cSilmApiConferenceModel::unsubscribeForEvents(UceDistributor* distributor)
{
    SilmObserve(distributor, this, kObservations, false);
}

int cSilmApiConferenceModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    try {
        UceFSModel* host = hostOf(distributor);
        if (host == nullptr) return 3;
        if (host->get_service_state(SILMC_API_BI_model_id) != SILM_API_C_IDLE) {
            SilmTraceInfo("Service is already running in this context");
            return 3;
        }
        if (!setState(SILM_API_C_WAIT_FOR_API_REQ, distributor)) {
            SilmTraceInfo("Failed to update State in Context");
            return 3;
        }
        SilmApiCSvcContext context(true);
        context.api() = {};
        context.conf() = {};
        context.initiate();
        context.currentState = 0;
        subscribeForEvents(distributor);
        // A supervisor's call is never a monitored one at the same time.
        distributor->stop_service(SILMAB_API_BI_model_id);
        return 0;
    } catch (const SilmException& e) {
        e.Log();
    } catch (...) {
        SilmTraceInfo(" An exception occured.");
    }
    return 3;
}

int cSilmApiConferenceModel::terminate(UceDistributor* distributor)
{
    try {
        cConfEntry entry("terminate()-Call context initialized.");
        unsubscribeForEvents(distributor);
        VytTmTimerId& timer = entry.get().conf().m_msgTimerId;
        if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
        timer = {};
        cSilmCallEventOnlyQueuePolicy::destroyBuffer(nullptr);
    } catch (const SilmException& e) {
        e.Log();
    } catch (...) {
        SilmTraceInfo(" An exception occured.");
    }
    return 0;
}

int cSilmApiConferenceModel::handle_preprocess(uceModelID_t model, eUceEventID, UceDistributor* distributor)
{
    try {
        cConfEntry entry("SilmApiCSvcContext initialized.");
        UceEvent* event = distributor != nullptr ? distributor->get_current_event() : nullptr;
        if (event == nullptr) return 0;
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(SILMC_API_BI_model_id) : 0;
        const int id = event->get_event_id();
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
            SilmDebugTrace("PreProcessing Event %s(%d) in state %s.", eventIdToStr(static_cast<eUceEventID>(id)),
                           mwciTypeOf(event), SilmcApiBIStateIdToString(state));
        else
            SilmDebugTrace("PreProcessing Model %d Event %s in state %s.", static_cast<int>(model),
                           eventIdToStr(static_cast<eUceEventID>(id)), SilmcApiBIStateIdToString(state));
        if (id == EvUCEMediaInfoA || id == EvUCEMediaInfoB) {
            uint64_t processed = 0;
            const auto* call = dynamic_cast<const UceCallEvent*>(event);
            if (call != nullptr)
                std::memcpy(&processed, call->get_data() + offsetof(cUceMediaInfo, m_processedBy) - sizeof(cUceBaseMsg),
                            sizeof processed);
            if ((processed & kConfModelProcessedBit) != 0) {
                SilmTraceInfo("Event processed and reraised. Ignore");
                return 0;
            }
        }
        if (id != EvUCEMediaInfoA && id != EvUCEMediaInfoB && id != EvUCEMWCInfoA && id != EvUCEMWCInfoB &&
            id != EvUCEReleaseReqA) {
            SilmTraceInfo("Unknown Event Id sent for pre-processing");
            return 0;
        }
        process(event, distributor);
        if (entry.get().consumeMessage) {
            SilmTraceInfo("Consume Event %s ", eventIdToStr(static_cast<eUceEventID>(id)));
            return 1;
        }
    } catch (const SilmException& e) {
        SilmTraceInfo(e.isFailOverException() ? "A failover exception occured." : " An exception occured.");
    } catch (...) {
        SilmTraceInfo(" An exception occured.");
    }
    return 0;
}

void cSilmApiConferenceModel::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* distributor)
{
    try {
        cConfEntry entry("SilmApiCSvcContext initialized.");
        process(distributor != nullptr ? distributor->get_current_event() : nullptr, distributor);
    } catch (const SilmException& e) {
        SilmTraceInfo(e.isFailOverException() ? "A failover exception occured." : " An exception occured.");
    } catch (...) {
        SilmTraceInfo(" An exception occured.");
    }
}

void cSilmApiConferenceModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr) return;
    try {
        cConfEntry entry("process()-Call context initialized.");
        SilmApiCSvcContext& context = entry.get();
        UceFSModel* host = hostOf(distributor);
        const int16_t state = host != nullptr ? host->get_service_state(SILMC_API_BI_model_id) : 0;
        const int id = event->get_event_id();
        const char* alias = distributor != nullptr ? distributor->get_my_vyt_name() : "";
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB)
            SilmTraceInfo("Processing Event %s(%d) at state %s in %s", eventIdToStr(static_cast<eUceEventID>(id)),
                          mwciTypeOf(event), SilmcApiBIStateIdToString(state), alias);
        else
            SilmTraceInfo("Processing Event %s at state %s in %s", eventIdToStr(static_cast<eUceEventID>(id)),
                          SilmcApiBIStateIdToString(state), alias);
        if (state == SILM_API_C_IDLE) {
            SilmTraceWarning("State is SilmApiC_Idle. Do NOTHING! ");
            return;
        }
        context.currentState = state;
        const int next = SilmcFSM.exe(state, id, event, distributor);
        if (context.eventQueued) {
            SilmTraceInfo("process() - Event was queued");
            cSilmCallEventOnlyQueuePolicy::queue(event);
            context.consumeMessage = true;
        } else if (cSilmCallEventOnlyQueuePolicy::hasElements() && allowsDequeuing(next)) {
            cSilmCallEventOnlyQueuePolicy::raise(distributor);
        }
        if (next != -1 && next != state) {
            if (setState(static_cast<int16_t>(next), distributor)) {
                context.currentState = static_cast<int16_t>(next);
                SilmTraceInfo("process() -Changed state to (%s)", SilmcApiBIStateIdToString(static_cast<int16_t>(next)));
            } else {
                SilmTraceInfo("process() - Unable to set model state.");
            }
        }
        if (next == SILM_API_C_IDLE) {
            if (host != nullptr && host->terminate_service(SILMC_API_BI_model_id) == 0)
                SilmTraceInfo("SilmApiC Service Terminated");
            else
                SilmTraceInfo("Failed to terminate Silm Continuous Service");
        }
    } catch (const SilmException& e) {
        e.Log();
        if (e.isTerminateForced()) SilmHandleModelException(e, distributor);
    } catch (...) {
        // Nothing leaves the model: the event ends without a state change.
        SilmTraceInfo(" An exception occured.");
    }
}

cSilmSvcModel* SilmApiCreateConferenceModel()
{
    return new cSilmApiConferenceModel();
}
}  // namespace silmService
