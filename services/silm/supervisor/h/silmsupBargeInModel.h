// The barge-in supervisor (model 226, "SILM-BI"): a supervisor breaks into a
// call of a monitored agent. The supervisor dials the barge-in code with the
// agent's number, or the code alone (the number is then collected by
// digits), or a CTI application asks for the barge-in. The model checks the
// request, finds the agent's active call (the agent's answer to a probing
// set-up, or the CTI server's list for a one-number agent), has a monitoring
// conference begun on it and asks the conference controller (service 189)
// to join the supervisor in. Once the controller has, the model ends; every
// failure ends in an announcement to the supervisor and the release of the
// supervisor's call.
//
// The model keeps no per-call data: its state is the call's service state of
// model 226, its data the call's barge-in supervisor context. Events that
// have no row in the current state keep the state.
#pragma once

#include "SilmModels.h"
#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "cStateEventMachine.h"
#include "silmsupModelDriver.h"

namespace silmService
{
// States of the barge-in machine (there is no state 3).
enum eSilmBiState : int16_t
{
    SILM_BI_IDLE = 0,
    SILM_BI_WAIT_ROUTING_RESP = 1,
    SILM_BI_WAIT_COLLECT_AGENT_DN = 2,
    SILM_BI_FAILURE = 4,
    SILM_BI_WAIT_SETUP_ACK = 5,
    SILM_BI_WAIT_BEGIN_CONF_RESP = 6,
    SILM_BI_WAIT_CTIGATE_RESP = 7,
    SILM_BI_WAIT_BARGEIN_RESP = 8,
};
// The model's own supervisor timer.
constexpr int SILM_BI_SUPERVISOR_TIMER_EVENT = 99;

extern const cStateEventMachine silmBargeInFsm;

// The catch-all row of every state: traced, the state kept (-1).
int SilmBiHandleUnexpected(void* event, void* distributor);

using SilmBiSvcEvent = cSilmSupModelEvent<SILMC_BI_model_id>;

// The model: the supervisor driver over the barge-in context and machine,
// without buffering and without a fail-over machine. Its start is refused
// beside a running on-demand or continuous supervisor; it stops the agent
// models of the call and starts in state 1 (a refused state is traced). It
// leaves every event alone in state 0. Every answer of its machine other
// than -1 is stored as the state (also the state it is in); its refused first
// state and refused end are plain lines; an event whose handling ended in an
// exception goes on unconsumed. Its end stops the supervisor and
// digit-collection timers.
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
        .m_agentModelStopped = "SILMA was stopped", .m_agentLegModelStopped = "SILMAG was stopped",
        .m_storesEveryResult = true, .m_startAndEndRefusalsAreErrors = false, .m_failedEventGoesOn = true};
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
using cSilmBargeInModel = cSilmSupModelDriver<sSilmBiModel>;
extern template class cSilmSupModelDriver<sSilmBiModel>;

cSilmSvcModel* SilmSupCreateBargeInModel();
}  // namespace silmService
