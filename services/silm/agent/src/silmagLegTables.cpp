// The four leg tables (silmagLegMachines.h). Each state's action table lists
// the events its handlers take, in the order of the protocol's tables; the
// last row is the default (event 198, the side's unexpected-event handler).
// Rows whose handlers belong to the leg's set-up, connected, hold,
// conference, transfer, hand-over and monitoring-in-progress handling join
// these tables with those handlers; until then such an event takes the
// default row: a trace, and the state stays.
#include "silmagLegMachines.h"

#include "SilmAgentFsmState.h"

namespace silmService
{
namespace
{
using H = tStateEventHandler;
constexpr int kDefault = SILM_LEG_DEFAULT_EVENT;

// ---- A side --------------------------------------------------------------
constexpr sStateEvent SilmAIdleActionTable[] = {{kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAWaitSetupActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
// Waiting for the answer, for a pick-up to complete, in a large conference
// (untagged), transferring (untagged) and terminating: the acknowledged
// release ends the leg.
constexpr sStateEvent SilmAReleaseAckActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
// States where a monitoring session may run: the session ends first.
constexpr sStateEvent SilmAReleaseActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveInLargeConferenceActionTable[] = {{kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAConnectedActionTable[] = {
    {EvUCEMediaInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmAIgnoreEvent)},
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAInactiveReleaseActionTable[] = {
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAHandoverInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEMWCInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMWCInfoB, H(SilmAIgnoreEvent)},
    {kDefault, H(SilmAHandleUnexpected)}};
} // namespace

constexpr sStateEvent SilmAActiveFsmTable[] = {
    {SilmAIdle, SilmAIdleActionTable},
    {SilmAWaitSetup, SilmAWaitSetupActionTable},
    {SilmAWaitAnswer, SilmAReleaseAckActionTable},
    {SilmAWaitPickupCompl, SilmAReleaseAckActionTable},
    {SilmAConnected, SilmAReleaseActionTable},
    {SilmAInProgress, SilmAReleaseActionTable},
    {SilmAOnHold, SilmAReleaseActionTable},
    {SilmALargeConfInProgress, SilmAReleaseActionTable},
    {SilmAInLargeConference, SilmAActiveInLargeConferenceActionTable},
    {SilmAHoldInConference, SilmAActiveInLargeConferenceActionTable},
    {SilmATransferInProgress, SilmAReleaseActionTable},
    {SilmATransferring, SilmAReleaseActionTable},
    {SilmATerminating, SilmAReleaseAckActionTable},
    {SilmAHandoverInProgress, SilmAReleaseActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

// No row for state 7: the engine's hook (the unexpected-event handler) takes it.
constexpr sStateEvent SilmAInactiveFsmTable[] = {
    {SilmAIdle, SilmAIdleActionTable},
    {SilmAWaitSetup, SilmAWaitSetupActionTable},
    {SilmAWaitAnswer, SilmAReleaseAckActionTable},
    {SilmAWaitPickupCompl, SilmAReleaseAckActionTable},
    {SilmAConnected, SilmAConnectedActionTable},
    {SilmAInProgress, SilmAReleaseActionTable},
    {SilmAOnHold, SilmAInactiveReleaseActionTable},
    {SilmAInLargeConference, SilmAReleaseAckActionTable},
    {SilmAHoldInConference, SilmAReleaseActionTable},
    {SilmATransferInProgress, SilmAInactiveReleaseActionTable},
    {SilmATransferring, SilmAReleaseAckActionTable},
    {SilmATerminating, SilmAReleaseAckActionTable},
    {SilmAHandoverInProgress, SilmAHandoverInProgressActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

namespace
{
// ---- B side --------------------------------------------------------------
constexpr sStateEvent SilmBIdleActionTable[] = {{kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBReleaseAckActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBEmptyActionTable[] = {{kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBReleaseActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveWaitHandoverComplActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBTerminatingActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEReleaseS, H(SilmBHandleReleaseS)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBWaitHandoverComplActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {EvUCEAnswer, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBConnectedActionTable[] = {
    {EvUCEMediaInfoA, H(SilmBIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmBIgnoreEvent)},
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBTransferInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {EvUCEAnswer, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBHandoverInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEMWCInfoA, H(SilmBIgnoreEvent)},
    {EvUCEMWCInfoB, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBHandoverInProgressActiveCtxActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
} // namespace

constexpr sStateEvent SilmBActiveFsmTable[] = {
    {SilmBIdle, SilmBIdleActionTable},
    {SilmBWaitSetup, SilmBReleaseAckActionTable},
    {SilmBWaitAnswer, SilmBReleaseAckActionTable},
    {SilmBWaitHandoverCompl, SilmBActiveWaitHandoverComplActionTable},
    {SilmBConnected, SilmBReleaseActionTable},
    {SilmBInProgress, SilmBReleaseActionTable},
    {SilmBOnHold, SilmBEmptyActionTable},
    {SilmBLargeConfInProgress, SilmBReleaseActionTable},
    {SilmBInLargeConference, SilmBEmptyActionTable},
    {SilmBHoldInConference, SilmBEmptyActionTable},
    {SilmBTransferInProgress, SilmBReleaseActionTable},
    {SilmBTerminating, SilmBTerminatingActionTable},
    {SilmBHandoverInProgress, SilmBReleaseActionTable},
    {SilmBHandoverInProgressActiveCtx, SilmBReleaseActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

// No row for state 7: the engine's hook (the unexpected-event handler) takes it.
constexpr sStateEvent SilmBInactiveFsmTable[] = {
    {SilmBIdle, SilmBIdleActionTable},
    {SilmBWaitSetup, SilmBReleaseAckActionTable},
    {SilmBWaitAnswer, SilmBEmptyActionTable},
    {SilmBWaitHandoverCompl, SilmBWaitHandoverComplActionTable},
    {SilmBConnected, SilmBConnectedActionTable},
    {SilmBInProgress, SilmBReleaseActionTable},
    {SilmBOnHold, SilmBEmptyActionTable},
    {SilmBInLargeConference, SilmBReleaseAckActionTable},
    {SilmBHoldInConference, SilmBReleaseActionTable},
    {SilmBTransferInProgress, SilmBTransferInProgressActionTable},
    {SilmBTerminating, SilmBTerminatingActionTable},
    {SilmBHandoverInProgress, SilmBHandoverInProgressActionTable},
    {SilmBHandoverInProgressActiveCtx, SilmBHandoverInProgressActiveCtxActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};
} // namespace silmService

namespace silmService
{
static_assert(stateTableIsValid(SilmAActiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmAInactiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmBActiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmBInactiveFsmTable, SILM_LEG_DEFAULT_EVENT));
} // namespace silmService
