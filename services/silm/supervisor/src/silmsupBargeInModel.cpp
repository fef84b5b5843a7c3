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
struct sSilmBiModel
{
    using tContext = SilmBISupervisorContext;
    static constexpr uceModelID_t kModel = SILMC_BI_model_id;
    static constexpr const char* kName = "SILM-BI";
    static constexpr int kStartSide = 0;
    static constexpr int kType = 2;
    static constexpr const char* kTag = "SilmBiSvcModel";
    static constexpr const char* kEnded = "Silm Barge In Service Terminated";
    static constexpr const char* kEndFailed = "Failed to terminate Silm BI Service";
    static constexpr uceModelID_t kRivals[2] = {CSILM_OD_model_id, CSILM_CONT_model_id};
    static constexpr int16_t kFirstState = SILM_BI_WAIT_ROUTING_RESP;
    static constexpr int16_t kAgentLegFirstState = 0;
    static constexpr bool kFirstStateRequired = false;
    static constexpr uint64_t kRunningIndication = 0;
    static constexpr bool kBuffers = false;
    static constexpr bool kEndInLastState = false;
    static constexpr bool kHasFailover = false;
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
    static bool isStable(const tContext&, int16_t) { return false; }
    static bool raisesAll(const tContext&) { return false; }
    static void moved(tContext&, UceDistributor*) {}
    // A timer of the ended service would reach nobody.
    static void ending(tContext& context, UceDistributor*)
    {
        for (const VytTmTimerId* timer : {&context.sup().m_supervisorTimerId, &context.sup().m_collectDigitsTimerId})
            if (SilmIsTimerRunning(*timer)) SilmStopTimer(*timer);
    }
    static bool keptInFailover(int16_t) { return false; }
};

template class cSilmSupModelDriver<sSilmBiModel>;

cSilmSvcModel* SilmSupCreateBargeInModel()
{
    return new cSilmBargeInModel();
}
}  // namespace silmService
