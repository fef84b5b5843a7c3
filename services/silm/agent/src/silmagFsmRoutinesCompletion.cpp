// Request completion of the monitoring session (silmagFsmRoutinesCompletion.h).
#include "silmagFsmRoutinesCompletion.h"

#include "SilmAgentFsmState.h"
#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "cUceRWCallContext.h"
#include "silmagFsmRoutines.h"
#include "silmagFsmRoutinesSecurity.h"
#include "silmagLegMachines.h"
#include "silmagSessionEvents.h"
#include "silmagToneMonitoringRoutines.h"

namespace silmService
{
namespace
{
constexpr int kLegInProgress = 5;  // SilmAInProgress, SilmBInProgress

SilmAgentSvcContext& completionAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr || m_gpSilmAgentSvcContext->fsmState == nullptr)
        throw SilmException("No agent context for the request completion.");
    return *m_gpSilmAgentSvcContext;
}
SilmAgentFsmState& completionState()
{
    return *completionAgent().fsmState;
}
bool completionIsLeg()
{
    const uceModelID_t model = completionAgent().getmodelId();
    return model == CSILMA_model_id || model == CSILMB_model_id;
}
void backToPrevious()
{
    completionState().setGlobalState(completionAgent().getpreviousGlobalState());
}
// A refused raise is an error line while the leg is in progress (its global
// state is put back); from any other state it is a plain line.
bool raiseCheckMonitors(UceDistributor* distributor, bool inProgress)
{
    sCheckMonitors check;
    check.init();
    if (RaiseSilmAgEvent(distributor, check) == 0) return true;
    if (inProgress)
        SilmTraceError("FAILED raising EvCheckMonitors");
    else
        SilmTraceInfo("FAILED raising EvCheckMonitors");
    return false;
}
void clearHandoverOnResume()
{
    SilmAgentSvcContext& agent = completionAgent();
    if (!agent.isSet2(SILM_AG_F2_AGENT_HANDOVER_ON_RESUME)) return;
    SilmTraceInfo("Reset handover agent service ctx indication");
    agent.reset2(SILM_AG_F2_AGENT_HANDOVER_ON_RESUME);
}

void processStartTagResponse(const cSilmFsmData& outcome, bool sideA)
{
    SilmAgentSvcContext& agent = completionAgent();
    const int global = completionState().getGlobalState();
    const bool created = outcome.getrespCode() == SILM_FSM_DONE;
    if (global == kLegInProgress) {
        if (created) {
            SilmTraceInfo("Circuit has been created");
            if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(SILM_AG_MONITORING_CIRCUIT_BIT);
            toneMonitoring::SilmAgStartTonesIfApplicable(outcome.getpDistributor(), SILM_TONE_CAUSE_CIRCUIT);
        } else {
            agent.setfsmType(1);
            SilmTraceInfo("Circuit could not be created.Changing to the untagged state machine.");
        }
        if (SilmAgSuspendOnComplete()) {
            SilmTraceInfo("Call is suspended.");
            backToPrevious();
            return;
        }
        if (!raiseCheckMonitors(outcome.getpDistributor(), true)) backToPrevious();
        return;
    }
    if (created) {
        agent.setfsmType(0);
        toneMonitoring::SilmAgStartTonesIfApplicable(outcome.getpDistributor(), SILM_TONE_CAUSE_CIRCUIT);
    } else {
        agent.setfsmType(1);
        SilmTraceInfo("StartTag error.Changing to the untagged state machine.");
    }
    const bool raised = raiseCheckMonitors(outcome.getpDistributor(), false);
    if (sideA && global == SilmAInLargeConference) return;
    if (sideA && !raised) backToPrevious();
    SilmTraceInfo("No state update is required in state %s",
                  sideA ? SilmAgAStateToString(global) : SilmAgBStateToString(global));
}
}  // namespace

SilmAgentSvcContext& SilmAgSessionAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the session.");
    return *m_gpSilmAgentSvcContext;
}

void SilmAgComplete(UceDistributor* distributor, cSilmFsmData::eSilmFsmResponseCode code,
                    void (*complete)(const cSilmFsmData&))
{
    cSilmFsmData outcome;
    outcome.populate(distributor, code, false);
    complete(outcome);
}

void SilmAgCompleteRequest(UceDistributor* distributor, cSilmFsmData::eSilmFsmResponseCode code)
{
    SilmAgComplete(distributor, code, MonitorRequestComplete);
}

void SilmAgEnsureSilmInProgress()
{
    if (!completionIsLeg()) return;
    SilmAgentFsmState& state = completionState();
    if (state.getGlobalState() == kLegInProgress) return;
    completionAgent().overridePreviousState(state.getGlobalState());
    state.setGlobalState(static_cast<uint8_t>(kLegInProgress));
}

void StartTagResponse(const cSilmFsmData& outcome, uceModelID_t model)
{
    processStartTagResponse(outcome, model == CSILMA_model_id);
}

void MonitorRequestComplete(const cSilmFsmData& outcome)
{
    SilmTraceInfo("Monitor Request Complete");
    SilmAgentSvcContext& agent = completionAgent();
    if (outcome.getrespCode() == SILM_FSM_FAILURE) {
        SilmTraceError("Returning to connected state due to no monitors pending or Error");
    } else if (outcome.getrespCode() == SILM_FSM_DONE_NO_CHANGE) {
        SilmTraceInfo("Operation Successful.");
    } else {
        if (agent.getfsmType() != 0 && !outcome.getisBargeIn()) {
            SilmTraceInfo("Changing FSM to SILM Active");
            agent.setfsmType(0);
        }
        if (!SilmAgSuspendOnComplete() && outcome.getpDistributor() != nullptr) {
            if (!outcome.getisBargeIn()) {
                const bool before = agent.IsSideMonitored(agent.side());
                SilmAgUpdateCtxMonitoringStatus(true, outcome.getpDistributor());
                if (!toneMonitoring::SilmAgIsInitialToneTimerRunning() &&
                    !toneMonitoring::SilmAgIsPeriodicToneTimerRunning())
                    toneMonitoring::SilmAgStartTonesIfApplicable(
                        outcome.getpDistributor(), before ? SILM_TONE_CAUSE_NEXT_SUPERVISOR : SILM_TONE_CAUSE_FIRST_SUPERVISOR);
            }
        } else {
            SilmTraceWarning("Call suspended or Distributor is null.");
        }
    }
    agent.reset(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
    clearHandoverOnResume();
    if (completionIsLeg() && completionState().getGlobalState() == kLegInProgress) backToPrevious();
}

void RestartWithOtherCircuitComplete(const cSilmFsmData& outcome)
{
    SilmTraceInfo("RestartWithOtherCircuitComplete");
    SilmAgentSvcContext& agent = completionAgent();
    if (outcome.getrespCode() == SILM_FSM_DONE) agent.SetExtCircuit();
    if (outcome.getforceSilmInProgress()) {
        SilmTraceInfo("Forcing SilmInProgress");
        agent.overridePreviousState(agent.getpreviousGlobalState());
        completionState().setGlobalState(static_cast<uint8_t>(kLegInProgress));
    } else {
        backToPrevious();
    }
    if (outcome.getpDistributor() != nullptr && outcome.getapplyTones())
        toneMonitoring::SilmAgStartTonesIfApplicable(outcome.getpDistributor(), SILM_TONE_CAUSE_CIRCUIT);
    else
        SilmTraceWarning("Distributor is null or tones should not be applied.");
}

void EndResponse(const cSilmFsmData& outcome)
{
    SilmAgentSvcContext& agent = completionAgent();
    if (outcome.getpDistributor() != nullptr) {
        SilmAgUpdateCtxMonitoringStatus(false, outcome.getpDistributor());
        toneMonitoring::SilmAgStopTonesIfApplicable(outcome.getpDistributor(), SILM_SUSPEND_CALL);
    } else {
        SilmTraceError("Null distributor passed in EndResponse");
    }
    clearHandoverOnResume();
    const bool sideA = agent.getmodelId() == CSILMA_model_id;
    SilmTraceInfo(sideA ? "SilmAProcessCallEndResponse" : "SilmBProcessCallEndResponse");
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(SILM_AG_MONITORING_CIRCUIT_BIT);
    SilmAgentFsmState& state = completionState();
    const int global = state.getGlobalState();
    if (global == (sideA ? static_cast<int>(SilmATerminating) : static_cast<int>(SilmBTerminating)) ||
        (sideA && global == SilmATransferring)) {
        state.setGlobalState(static_cast<uint8_t>(0));
        return;
    }
    if (global == kLegInProgress) backToPrevious();
    if (sideA) agent.eventQueued = false;
    SilmTraceInfo("Setting state machine to Untagged.");
    agent.setfsmType(1);
}
}  // namespace silmService
