// The four leg tables (silmagLegMachines.h). Each state's action table lists
// the events its handlers take, in the order of the protocol's tables; the
// last row is the default (event 198, the side's unexpected-event handler).
// Rows whose handlers belong to the leg's set-up, connected, hold,
// conference, transfer, hand-over, merge and monitoring-in-progress handling
// join these tables with those handlers; until then such an event takes the
// default row: a trace, and the state stays.
#include "silmagLegMachines.h"

#include "SilmAgentFsmState.h"
#include "UceEnums.h"

namespace silmService
{
namespace
{
using H = tStateEventHandler;
constexpr int kDefault = SILM_LEG_DEFAULT_EVENT;

// ---- A side ------------------------------------------------------------

constexpr sStateEvent SilmAIdleActionTable[] = {
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAWaitSetupActionTable[] = {
    {EvUCESetupCommon, H(SilmAWaitSetup_UceSetup)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveWaitAnswerActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveWaitPickupComplTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveConnectedActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAInProgressActionTable[] = {
    {EvUCEInfoResponse, H(SilmAB_InfoResp)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveOnHoldActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveLargeConfInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEMWCInfoA, H(SilmABLargeConfInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmABLargeConfInProgress_MWCInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveInLargeConferenceActionTable[] = {
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveHoldInConferenceActionTable[] = {
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveTransferInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveTransferringActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveTerminatingActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAActiveHandoverInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAWaitAnswerActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAWaitPickupComplTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAConnectedActionTable[] = {
    {EvUCEMediaInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmAIgnoreEvent)},
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAOnHoldActionTable[] = {
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAInLargeConferenceActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAHoldInConferenceActionTable[] = {
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmATransferInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmATransferringActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmATerminatingActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};
constexpr sStateEvent SilmAHandoverInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEMWCInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMWCInfoB, H(SilmAIgnoreEvent)},
    {kDefault, H(SilmAHandleUnexpected)}};

// ---- B side ------------------------------------------------------------

constexpr sStateEvent SilmBIdleActionTable[] = {
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBWaitSetupActionTable[] = {
    {EvUCESetupCommon, H(SilmBWaitSetup_UceSetup)},
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveWaitAnswerActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEReleaseB, H(SilmBWaitAnswer_UceReleaseB)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveWaitHandoverComplActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveConnectedActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBInProgressActionTable[] = {
    {EvUCEInfoResponse, H(SilmAB_InfoResp)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveOnHoldActionTable[] = {
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveLargeConfInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEMWCInfoA, H(SilmABLargeConfInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmABLargeConfInProgress_MWCInfo)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveInLargeConferenceActionTable[] = {
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveHoldInConferenceActionTable[] = {
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveTransferInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveTerminatingActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEReleaseS, H(SilmBHandleReleaseS)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveHandoverInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBActiveHandoverInProgressActiveCtxActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBWaitAnswerActionTable[] = {
    {EvUCESetupCommon, H(SilmBWaitAnswer_UceSetupCommon)},
    {EvUCEReleaseAckB, H(SilmBWaitAnswer_UceReleaseAckB)},
    {EvUCEReleaseB, H(SilmBWaitAnswer_UceReleaseB)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBWaitHandoverComplActionTable[] = {
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {EvUCEAnswer, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBConnectedActionTable[] = {
    {EvUCEMediaInfoA, H(SilmBIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmBIgnoreEvent)},
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBOnHoldActionTable[] = {
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBInLargeConferenceActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBHoldInConferenceActionTable[] = {
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBTransferInProgressActionTable[] = {
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCEAnswer, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};
constexpr sStateEvent SilmBTerminatingActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEReleaseS, H(SilmBHandleReleaseS)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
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
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};

} // namespace

constexpr sStateEvent SilmAActiveFsmTable[] = {
    {SilmAIdle, SilmAIdleActionTable},
    {SilmAWaitSetup, SilmAWaitSetupActionTable},
    {SilmAWaitAnswer, SilmAActiveWaitAnswerActionTable},
    {SilmAWaitPickupCompl, SilmAActiveWaitPickupComplTable},
    {SilmAConnected, SilmAActiveConnectedActionTable},
    {SilmAInProgress, SilmAInProgressActionTable},
    {SilmAOnHold, SilmAActiveOnHoldActionTable},
    {SilmALargeConfInProgress, SilmAActiveLargeConfInProgressActionTable},
    {SilmAInLargeConference, SilmAActiveInLargeConferenceActionTable},
    {SilmAHoldInConference, SilmAActiveHoldInConferenceActionTable},
    {SilmATransferInProgress, SilmAActiveTransferInProgressActionTable},
    {SilmATransferring, SilmAActiveTransferringActionTable},
    {SilmATerminating, SilmAActiveTerminatingActionTable},
    {SilmAHandoverInProgress, SilmAActiveHandoverInProgressActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

// No row for state 7: the engine's hook (the unexpected-event handler) takes it.
constexpr sStateEvent SilmAInactiveFsmTable[] = {
    {SilmAIdle, SilmAIdleActionTable},
    {SilmAWaitSetup, SilmAWaitSetupActionTable},
    {SilmAWaitAnswer, SilmAWaitAnswerActionTable},
    {SilmAWaitPickupCompl, SilmAWaitPickupComplTable},
    {SilmAConnected, SilmAConnectedActionTable},
    {SilmAInProgress, SilmAInProgressActionTable},
    {SilmAOnHold, SilmAOnHoldActionTable},
    {SilmAInLargeConference, SilmAInLargeConferenceActionTable},
    {SilmAHoldInConference, SilmAHoldInConferenceActionTable},
    {SilmATransferInProgress, SilmATransferInProgressActionTable},
    {SilmATransferring, SilmATransferringActionTable},
    {SilmATerminating, SilmATerminatingActionTable},
    {SilmAHandoverInProgress, SilmAHandoverInProgressActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

constexpr sStateEvent SilmBActiveFsmTable[] = {
    {SilmBIdle, SilmBIdleActionTable},
    {SilmBWaitSetup, SilmBWaitSetupActionTable},
    {SilmBWaitAnswer, SilmBActiveWaitAnswerActionTable},
    {SilmBWaitHandoverCompl, SilmBActiveWaitHandoverComplActionTable},
    {SilmBConnected, SilmBActiveConnectedActionTable},
    {SilmBInProgress, SilmBInProgressActionTable},
    {SilmBOnHold, SilmBActiveOnHoldActionTable},
    {SilmBLargeConfInProgress, SilmBActiveLargeConfInProgressActionTable},
    {SilmBInLargeConference, SilmBActiveInLargeConferenceActionTable},
    {SilmBHoldInConference, SilmBActiveHoldInConferenceActionTable},
    {SilmBTransferInProgress, SilmBActiveTransferInProgressActionTable},
    {SilmBTerminating, SilmBActiveTerminatingActionTable},
    {SilmBHandoverInProgress, SilmBActiveHandoverInProgressActionTable},
    {SilmBHandoverInProgressActiveCtx, SilmBActiveHandoverInProgressActiveCtxActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

// No row for state 7: the engine's hook (the unexpected-event handler) takes it.
constexpr sStateEvent SilmBInactiveFsmTable[] = {
    {SilmBIdle, SilmBIdleActionTable},
    {SilmBWaitSetup, SilmBWaitSetupActionTable},
    {SilmBWaitAnswer, SilmBWaitAnswerActionTable},
    {SilmBWaitHandoverCompl, SilmBWaitHandoverComplActionTable},
    {SilmBConnected, SilmBConnectedActionTable},
    {SilmBInProgress, SilmBInProgressActionTable},
    {SilmBOnHold, SilmBOnHoldActionTable},
    {SilmBInLargeConference, SilmBInLargeConferenceActionTable},
    {SilmBHoldInConference, SilmBHoldInConferenceActionTable},
    {SilmBTransferInProgress, SilmBTransferInProgressActionTable},
    {SilmBTerminating, SilmBTerminatingActionTable},
    {SilmBHandoverInProgress, SilmBHandoverInProgressActionTable},
    {SilmBHandoverInProgressActiveCtx, SilmBHandoverInProgressActiveCtxActionTable},
    {STATE_TABLE_END, DUMMY_STATE_TABLE}};

static_assert(stateTableIsValid(SilmAActiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmAInactiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmBActiveFsmTable, SILM_LEG_DEFAULT_EVENT));
static_assert(stateTableIsValid(SilmBInactiveFsmTable, SILM_LEG_DEFAULT_EVENT));
} // namespace silmService
