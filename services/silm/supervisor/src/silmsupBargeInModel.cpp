// The barge-in supervisor's model (silmsupBargeInModel.h).
#include "silmsupBargeInModel.h"

#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "silmsupModelDriver.h"

namespace silmService
{
struct sSilmBiModel : sSilmSupModelHooks
{
    using tContext = SilmBISupervisorContext;
    static constexpr sSilmSupModelShape kShape{
        .m_model = SILMC_BI_model_id, .m_name = "SILM-BI", .m_startSide = 0, .m_type = 2, .m_tag = "SilmBiSvcModel",
        .m_ended = "Silm Barge In Service Terminated", .m_endFailed = "Failed to terminate Silm BI Service",
        .m_rivals = {CSILM_OD_model_id, CSILM_CONT_model_id}, .m_firstState = SILM_BI_WAIT_ROUTING_RESP,
        .m_firstStateRequired = false, .m_buffers = false, .m_hasFailover = false,
        .m_firstStateRefused = "Cannot set the service state.",
        .m_notStarting =
            "SilmBiSvcModel(%s): NOT starting SILMBI because it's either running or another SILM model is active.",
        .m_notStartingIsError = false,
        .m_agentModelStopped = "SILMA was stopped", .m_agentLegModelStopped = "SILMAG was stopped"};
    // The supervisor's half call, the associator's routing response (before
    // and after its own processing) and release request, the probing leg's
    // half call.
    static constexpr sSilmObservation kObservations[] = {
        {1, EvUCEMWCInfoA, false},        {1, EvUCEMWCInfoB, false},       {3, EvUCEReleaseReqS, false},
        {3, EvUCERoutingResponse, false}, {3, EvUCERoutingResponse, true}, {1, EvUCEReleaseA, false},
        {2, EvUCESetupAck, false},        {2, EvUCESetupCommon, false},    {2, EvUCEReleaseB, false},
    };

    static tContext*& current() { return m_gpSilmBiSvcContext; }
    static const cStateEventMachine& fsm() { return silmBargeInFsm; }
    static const char* stateName(int16_t state) { return SilmBIStateIdToString(state); }
    static const char* eventName(int id) { return eventIdToStr(static_cast<eUceEventID>(id)); }
    static bool passes(int, const UceEvent*, int16_t state)
    {
        if (state != SILM_BI_IDLE) return false;
        SilmTraceWarning("State is SilmBIIdle. Do NOTHING! ");
        return true;
    }
    // A timer of the ended service would reach nobody.
    static void ending(tContext& context, UceDistributor*)
    {
        for (const VytTmTimerId* timer : {&context.sup().m_supervisorTimerId, &context.sup().m_collectDigitsTimerId})
            if (SilmIsTimerRunning(*timer)) SilmStopTimer(*timer);
    }
};

template class cSilmSupModelDriver<sSilmBiModel>;

cSilmSvcModel* SilmSupCreateBargeInModel()
{
    return new cSilmBargeInModel();
}
}  // namespace silmService
