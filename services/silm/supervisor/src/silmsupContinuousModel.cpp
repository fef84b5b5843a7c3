// The continuous supervisor's model (silmsupContinuousModel.h).
#include "silmsupContinuousModel.h"

#include <cstring>
#include <exception>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmMwciBase.h"
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "silmsupAgentTracking.h"
#include "silmsupModelDriver.h"

namespace silmService
{
namespace
{
// The media server released the call's media.
constexpr int kMediaServerReleased = 87;

int32_t mwciTypeOf(const sSilmQueuedEvent& event)
{
    // Both positions count from the same origin, so their difference is the index of the type
    // within m_data, and 4 is the size of the type. With the data at 16 and the type at 24, for
    // example, at least 12 bytes are needed and bytes 8 to 11 are read. Shorter data gives 0
    // instead of a read past the end.
    if (event.m_data.size() < SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT + 4) return 0;
    int32_t type = 0;
    std::memcpy(&type, event.m_data.data() + (SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT), sizeof type);
    return type;
}

int runFilter(const char* name, bool eraseBeginConfResp, UceDistributor* distributor,
              tSilmCoInfoRequestAnswer answerInfoRequest)
{
    // Without a context, a list or any buffered event there is nothing to filter and 0 is
    // returned. Otherwise the result is the number of events erased.
    if (m_gpSilmSupervisorContext == nullptr) return 0;
    cSilmCallEventList* list = m_gpSilmSupervisorContext->getEventList();
    if (list == nullptr || list->list().empty()) return 0;
    SilmTraceInfo("%s:Container size before filtering (%d)", name, list->list().size());
    int erased = 0;
    try {
        // If the filter throws, this assignment is not reached and the function returns 0, even
        // though requests met before the exception may already have been answered.
        erased = list->list().eraseIf([&](const sSilmQueuedEvent& e) {
            // Only the two MWC info events are candidates; call events such as a release stay in
            // the queue whatever their data holds.
            if (e.m_id != EvUCEMWCInfoA && e.m_id != EvUCEMWCInfoB) return false;
            bool erase = false;
            switch (mwciTypeOf(e)) {
            case UCE_MWCI_SILM_INFO_REQ:
                SilmTraceInfo("Processing queued Info Req.");
                // The request is answered before it is erased, since its data belongs to the queue
                // entry. Without an answer function it is erased all the same, unanswered.
                if (answerInfoRequest != nullptr) answerInfoRequest(e.m_data.data(), distributor);
                erase = true;
                break;
            // This is the one case in which the two filters differ: termination drops a buffered
            // response to a conference start, while the agent handover keeps it because the
            // service lives on and can still use it.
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

// The hooks are static and are found by name when the driver template is compiled, not through
// virtual calls. A renamed hook therefore gets no override error, and a version inherited from the
// base would be used in its place if there is one.
struct sSilmCoModel : sSilmSupModelHooks
{
    using tContext = SilmCOSupervisorContext;
    using tFailoverContext = SilmCOSupervisorFailoverContext;
    // The running indication is a single bit, bit 49, so it needs a 64-bit type. Several of the
    // texts are formats with one %s, such as m_notStarting, m_failoverMoved and m_consumed; a
    // changed text has to keep that placeholder.
    static constexpr sSilmSupModelShape kShape{
        .m_model = CSILM_CONT_model_id, .m_name = "SILM-CO", .m_startSide = 0, .m_type = 2, .m_tag = "SilmCoSvcModel",
        .m_ended = "Silm Continuous Service Terminated", .m_endFailed = "Failed to terminate Silm Continuous Service",
        .m_rivals = {CSILM_OD_model_id, SILMC_BI_model_id}, .m_firstState = SILM_CO_WAIT_ROUTING_RESP,
        .m_agentLegFirstState = SILM_CO_WAIT_RELEASE, .m_runningIndication = 0x2000000000000ull,
        .m_endInLastState = true,
        .m_notStarting =
            "SilmCoSvcModel(%s): NOT starting SILMCO because it's either running or another SILM model is active.",
        .m_stateRefused = "process() -  Unable to set model state.",
        .m_failoverStateRefused = "process() - Unable to set model state.",
        .m_failoverMoved = "process() -Changed state to (%s)", .m_mwciTypeAsNumber = true,
        .m_consumed = "Consume Event %s "};
    // The routing response is listed twice, with the third field false and true, so both variants
    // are covered. Removing either row would lose one of them.
    static constexpr sSilmObservation kObservations[] = {
        {3, EvUCERoutingResponse, false, false}, {3, EvUCERoutingResponse, true, false},
        {2, EvUCESetupAck, false, false},        {2, EvUCEMediaInfoA, false, true},
        {3, EvUCEReleaseReqS, false, false},     {1, EvUCEReleaseA, false, false},
        {3, EvUCEReleaseAckB, false, false},     {2, EvUCEReleaseB, false, false},
        {1, EvUCEMWCInfoA, false, false},        {1, kMediaServerReleased, false, false},
        {3, EvUCEReleaseAckA, false, true},
    };

    // The reference is to the global pointer itself, so the driver can replace or clear the
    // current context as well as read it.
    static tContext*& current() { return m_gpSilmCoSvcContext; }
    static const cStateEventMachine& fsm() { return silmContinuousFsm; }
    static const cStateEventMachine& failoverFsm() { return silmContinuousFailoverFsm; }
    static const char* stateName(int16_t state) { return SilmCOStateIdToString(state); }
    static const char* eventName(int id) { return eventIdToStr(static_cast<eUceEventID>(id)); }
    // Both arguments are ignored: the test works on the current state of the service, so it has to
    // be asked after the state was set.
    static bool isStable(const tContext&, int16_t) { return !SilmCoIsUnstableState(); }
    static bool raisesAll(const tContext& context) { return context.getCurrentState() == SILM_CO_PLAY_MS_INTERCEPT; }
    static void moved(tContext&, UceDistributor* distributor)
    {
        // The context is put out for the standby only in a stable state. During a transition no
        // request is made, so a fail-over then finds the last stable state and not a half-finished
        // step.
        if (!SilmCoIsUnstableState())
            distributor->get_cntx_handler()->request_cntxt_handling(UCE_CTX_PUT, CSILM_CONT_model_id);
    }
    // The supervisor, inactivity and health-check timers of the ending
    // service: none outlives it; then the buffer's terminate filter.
    static void ending(tContext& context, UceDistributor* distributor)
    {
        const sSilmSupervisorCommon& sup = context.sup();
        const sSilmCoView& co = context.co();
        for (const VytTmTimerId* timer : {&sup.m_supervisorTimerId, &sup.m_collectDigitsTimerId,
                                          &co.m_irmInactivityTimerId, &co.m_contextHealthTimer})
            if (SilmIsTimerRunning(*timer)) SilmStopTimer(*timer);
        // The filter reads the event list through the global supervisor context, so this must run
        // while that context still exists. Requests still buffered are answered here; after the
        // end nobody would do so.
        SilmEvQCoTerminatetFilter(distributor, SilmCoAnswerBufferedInfoRequest);
    }
    static bool keptInFailover(int16_t state)
    {
        // These are settled states in which the service can be carried on after a fail-over. A
        // state that waits for an answer, such as SILM_CO_WAIT_ROUTING_RESP, gives false.
        return state == SILM_CO_SUSPENDED || state == SILM_CO_IN_MONITOR || state == SILM_CO_BARGE_IN;
    }
    static void dropFailoverData(tFailoverContext& context) { context.deleteSilmCoSvcData(); }
};

// The explicit instantiation generates the driver's members here, where the hooks are complete. A
// hook that does not fit the driver is thus reported when this source is compiled.
template class cSilmSupModelDriver<sSilmCoModel>;

cSilmSvcModel* SilmSupCreateContinuousModel()
{
    // The object is created with new and no pointer to it is kept here, so the caller takes
    // ownership.
    return new cSilmContinuousModel();
}
}  // namespace silmService
