// The on-demand supervisor's model (silmsupOndemandModel.h).
#include "silmsupOndemandModel.h"

#include "SilmEventQueue.h"
#include "SilmMwciBase.h"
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
namespace
{
constexpr int kOndemandMediaServerReleased = 87;
}  // namespace

struct sSilmOdModel : sSilmSupModelHooks
{
    using tContext = SilmODSupervisorContext;
    using tFailoverContext = SilmODSupervisorFailoverContext;
    static constexpr sSilmSupModelShape kShape{
        .m_model = CSILM_OD_model_id, .m_name = "SILM-OD", .m_startSide = 0, .m_type = 0, .m_tag = "SilmOdSvcModel",
        .m_ended = "Silm On demand Service Terminated", .m_endFailed = "Failed to terminate Silm On Demand Service",
        .m_rivals = {CSILM_CONT_model_id, SILMC_BI_model_id}, .m_firstState = SILM_OD_WAIT_ROUTING_RESP,
        .m_runningIndication = 0x8000000000000ull, .m_firstStateRefused = "Unable to set service initial state.",
        .m_failoverEnded = "Silm OD Service Terminated", .m_failoverEndFailed = "Failed to terminate Silm OD Service",
        .m_notStarting =
            "SilmOdSvcModel(%s):NOT starting SILMOD because it's either running or another SILM model is active.",
        .m_agentModelStopped = "SILMA was stopped", .m_agentLegModelStopped = "SILMAG was stopped",
        .m_mwciTypeAsNumber = true, .m_entryTraced = false, .m_raisesBeforeMove = true};
    // The supervisor's media information is observed on model 2 (its own
    // registration, removed again when the supervisor hangs up during the
    // start announcement); the rest as the road needs them.
    static constexpr sSilmObservation kObservations[] = {
        {2, EvUCEMediaInfoA, false, true},       {1, EvUCEMWCInfoA, false, false},
        {1, kOndemandMediaServerReleased, false, false}, {3, EvUCERoutingResponse, false, false},
        {3, EvUCERoutingResponse, true, false},  {3, EvUCEReleaseReqS, false, false},
        {1, EvUCEReleaseA, false, false},        {2, EvUCESetupCommon, false, false},
        {3, EvUCEReleaseAckA, false, true},
    };

    static tContext*& current() { return m_gpSilmOdSvcContext; }
    static const cStateEventMachine& fsm() { return silmOndemandFsm; }
    static const cStateEventMachine& failoverFsm() { return silmOnDemandFailoverFsm; }
    static const char* stateName(int16_t state) { return SilmODStateIdToString(state); }
    static const char* eventName(int id)
    {
        return id > 198 ? SilmOdEventIdToString(id) : eventIdToStr(static_cast<eUceEventID>(id));
    }
    static bool isStable(const tContext&, int16_t next) { return !SilmOdIsUnstableState(next); }
    static bool raisesAll(const tContext&)
    {
        if (!cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(EvUCEReleaseA)) return false;
        SilmTraceInfo("EvUCEReleaseA included in queue, raise all events");
        return true;
    }
    static void ending(tContext& context, UceDistributor*)
    {
        const VytTmTimerId& timer = context.sup().m_supervisorTimerId;
        if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
    }
    static bool keptInFailover(int16_t state) { return state == SILM_OD_SUSPENDED || state == SILM_OD_IN_MONITOR; }
    static void dropFailoverData(tFailoverContext& context) { context.deleteSilmOdSvcData(); }
};

template class cSilmSupModelDriver<sSilmOdModel>;

cSilmSvcModel* SilmSupCreateOndemandModel()
{
    return new cSilmOndemandModel();
}
}  // namespace silmService
