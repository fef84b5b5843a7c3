// The four leg tables (silmagLegMachines.h). Each state's action table lists
// the events its handlers take, in the order of the protocol's tables; the
// last row is the default (event 198, the side's unexpected-event handler).
// An action table that serves a state in both tables of a side is listed
// once.
#include "silmagLegMachines.h"

#include "SilmAgentFsmState.h"
#include "UceEnums.h"

namespace silmService
{
namespace
{
using H = tStateEventHandler;
constexpr int kDefault = SILM_LEG_DEFAULT_EVENT;

// ---- A side ------------------------------------------------------------------

constexpr sStateEvent SilmAIdleActionTable[] = {
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAWaitSetupActionTable[] = {
    {EvUCESetupCommon, H(SilmAWaitSetup_UceSetup)},
    {EvUCECstaInfo, H(SilmAWaitSetup_CstaInfo)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAWaitSetup_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAWaitSetup_MWCInfo)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveWaitAnswerActionTable[] = {
    {EvUCEAnswer, H(SilmAActiveWaitAnswer_UceAnswer)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAWaitAnswer_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAWaitAnswer_MWCInfo)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {EvUCECstaInfo, H(SilmAWaitAnswer_CstaInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveWaitPickupComplTable[] = {
    {EvUCECstaInfo, H(SilmAActiveWaitPickupCompl_CstaInfo)},
    {EvUCECmsInfo, H(SilmAActiveWaitPickupCompl_CmsInfo)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAWaitPickupCompl_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAWaitPickupCompl_MWCInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveConnectedActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAActiveConnected_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveConnected_MWCInfo)},
    {EvUCEMediaInfoA, H(SilmA_MediaInfoA)},
    {EvUCEMediaInfoB, H(SilmA_MediaInfoB)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCECmsInfo, H(SilmAActive_CmsInfo)},
    {EvUCECstaInfo, H(SilmAActiveConnected_CstaInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {EvUCEMediaSrvrResp, H(SilmAB_MSResp)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAInProgressActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAInProgress_MWCInfo)},
    {EvUCEInfoResponse, H(SilmAB_InfoResp)},
    {EvUCEMediaInfoA, H(SilmA_MediaInfoA)},
    {EvUCEMediaInfoB, H(SilmA_MediaInfoB)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCECstaInfo, H(SilmAInProgress_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveOnHoldActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAActiveOnHold_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveOnHold_MWCInfo)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCECstaInfo, H(SilmAActiveOnHold_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {EvUCECmsInfo, H(SilmAActiveOnHold_CmsInfo)},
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
    {EvUCEReleaseA, H(SilmAActiveInLargeConference_Release)},
    {EvUCEReleaseB, H(SilmAActiveInLargeConference_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEMWCInfoA, H(SilmAActiveInLargeConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveInLargeConference_MWCInfo)},
    {EvUCECstaInfo, H(SilmAActiveInLargeConference_CstaInfo)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveHoldInConferenceActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAActiveHoldInConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveHoldInConference_MWCInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmAActiveInLargeConference_Release)},
    {EvUCEReleaseB, H(SilmAActiveInLargeConference_Release)},
    {EvUCECstaInfo, H(SilmAActiveHoldInConference_CstaInfo)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveTransferInProgressActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAActiveTransferInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveTransferInProgress_MWCInfo)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCEAnswer, H(SilmAActiveWaitAnswer_UceAnswer)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECmsInfo, H(SilmAActive_CmsInfo)},
    {EvUCEMediaInfoA, H(SilmA_MediaInfoA_Transient)},
    {EvUCEMediaInfoB, H(SilmA_MediaInfoB_Transient)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAActive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAActiveTransferringActionTable[] = {
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCECallMergeResp, H(SilmAActive_MergeRsp)},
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
    {EvUCECallMergeReq, H(SilmAActiveHandoverInProgress_MergeReq)},
    {EvUCECallMergeResp, H(SilmAActiveHandoverInProgress_MergeResp)},
    {EvUCEMWCInfoA, H(SilmAActiveHandoverInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAActiveHandoverInProgress_MWCInfo)},
    {EvUCECstaInfo, H(SilmAActiveHandoverInProgress_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAWaitAnswerActionTable[] = {
    {EvUCEConnEstablished, H(SilmAWaitAnswer_UceConnEstablished)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAWaitAnswer_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAWaitAnswer_MWCInfo)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {EvUCECstaInfo, H(SilmAWaitAnswer_CstaInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAWaitPickupComplTable[] = {
    {EvUCECstaInfo, H(SilmAWaitPickupCompl_CstaInfo)},
    {EvUCECmsInfo, H(SilmAWaitPickupCompl_CmsInfo)},
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAWaitPickupCompl_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAWaitPickupCompl_MWCInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAConnectedActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAConnected_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAConnected_MWCInfo)},
    {EvUCEMediaInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmAIgnoreEvent)},
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCECmsInfo, H(SilmAInactive_CmsInfo)},
    {EvUCECstaInfo, H(SilmAConnected_CstaInfo)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAOnHoldActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAOnHold_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAOnHold_MWCInfo)},
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCECstaInfo, H(SilmAOnHold_CstaInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {EvUCECmsInfo, H(SilmAOnHold_CmsInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAInLargeConferenceActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCEMWCInfoA, H(SilmAInLargeConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAInLargeConference_MWCInfo)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECstaInfo, H(SilmAInLargeConference_CstaInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmAHoldInConferenceActionTable[] = {
    {EvUCEMWCInfoA, H(SilmAHoldInConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmAHoldInConference_MWCInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmA_Release)},
    {EvUCEReleaseB, H(SilmA_Release)},
    {EvUCECstaInfo, H(SilmAHoldInConference_CstaInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmATransferInProgressActionTable[] = {
    {EvUCEMWCInfoA, H(SilmATransferInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmATransferInProgress_MWCInfo)},
    {EvUCEReleaseA, H(SilmAInactive_Release)},
    {EvUCEReleaseB, H(SilmAInactive_Release)},
    {EvUCECmsInfo, H(SilmAInactive_CmsInfo)},
    {EvUCEMediaInfoA, H(SilmA_MediaInfoA_Transient)},
    {EvUCEMediaInfoB, H(SilmA_MediaInfoB_Transient)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmAInactive_MergeReq)},
    {kDefault, H(SilmAHandleUnexpected)}};

constexpr sStateEvent SilmATransferringActionTable[] = {
    {EvUCEReleaseAckA, H(SilmAHandleReleaseAckA)},
    {EvUCECallMergeResp, H(SilmAInactive_MergeRsp)},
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
    {EvUCECallMergeReq, H(SilmAHandoverInProgress_MergeReq)},
    {EvUCECallMergeResp, H(SilmAHandoverInProgress_MergeResp)},
    {EvUCEMWCInfoA, H(SilmAIgnoreEvent)},
    {EvUCEMWCInfoB, H(SilmAIgnoreEvent)},
    {EvUCECstaInfo, H(SilmAHandoverInProgress_CstaInfo)},
    {kDefault, H(SilmAHandleUnexpected)}};

// ---- B side ------------------------------------------------------------------

constexpr sStateEvent SilmBIdleActionTable[] = {
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBWaitSetupActionTable[] = {
    {EvUCESetupCommon, H(SilmBWaitSetup_UceSetup)},
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEMWCInfoA, H(SilmBWaitSetup_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBWaitSetup_MWCInfo)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveWaitAnswerActionTable[] = {
    {EvUCEAnswer, H(SilmBActiveWaitAnswer_UceAnswer)},
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEReleaseB, H(SilmBWaitAnswer_UceReleaseB)},
    {EvUCEMWCInfoA, H(SilmBActiveWaitAnswer_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveWaitAnswer_MWCInfo)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveWaitHandoverComplActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBActiveWaitHandoverCompl_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveWaitHandoverCompl_MWCInfo)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveConnectedActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBActiveConnected_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveConnected_MWCInfo)},
    {EvUCEMediaInfoA, H(SilmB_MediaInfoA)},
    {EvUCEMediaInfoB, H(SilmB_MediaInfoB)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECmsInfo, H(SilmBActive_CmsInfo)},
    {EvUCECstaInfo, H(SilmBActiveConnected_CstaInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {EvUCEMediaSrvrResp, H(SilmAB_MSResp)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBInProgressActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBInProgress_MWCInfo)},
    {EvUCEInfoResponse, H(SilmAB_InfoResp)},
    {EvUCEMediaInfoA, H(SilmB_MediaInfoA)},
    {EvUCEMediaInfoB, H(SilmB_MediaInfoB)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBInProgress_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveOnHoldActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBActiveOnHold_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveOnHold_MWCInfo)},
    {EvUCEReleaseA, H(SilmBActiveOnHold_Release)},
    {EvUCEReleaseB, H(SilmBActiveOnHold_Release)},
    {EvUCECstaInfo, H(SilmBActiveOnHold_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {EvUCECmsInfo, H(SilmBActiveOnHold_CmsInfo)},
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
    {EvUCEReleaseA, H(SilmBActiveInLargeConference_Release)},
    {EvUCEReleaseB, H(SilmBActiveInLargeConference_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEMWCInfoA, H(SilmBActiveInLargeConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveInLargeConference_MWCInfo)},
    {EvUCECstaInfo, H(SilmBActiveInLargeConference_CstaInfo)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveHoldInConferenceActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBActiveHoldInConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveHoldInConference_MWCInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmBActiveInLargeConference_Release)},
    {EvUCEReleaseB, H(SilmBActiveInLargeConference_Release)},
    {EvUCECstaInfo, H(SilmBActiveHoldInConference_CstaInfo)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveTransferInProgressActionTable[] = {
    {EvUCEAnswer, H(SilmBActiveWaitAnswer_UceAnswer)},
    {EvUCEMWCInfoA, H(SilmBActiveTransferInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveTransferInProgress_MWCInfo)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECmsInfo, H(SilmBActive_CmsInfo)},
    {EvUCEMediaInfoA, H(SilmB_MediaInfoA_Transient)},
    {EvUCEMediaInfoB, H(SilmB_MediaInfoB_Transient)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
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
    {EvUCECallMergeReq, H(SilmBActiveHandoverInProgress_MergeReq)},
    {EvUCECallMergeResp, H(SilmBActiveHandoverInProgress_MergeResp)},
    {EvUCEMWCInfoA, H(SilmBActiveHandoverInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveHandoverInProgress_MWCInfo)},
    {EvUCECstaInfo, H(SilmBActiveHandoverInProgress_CstaInfo)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBActiveHandoverInProgressActiveCtxActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBActiveHandoverInProgressActiveCtx_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBActiveHandoverInProgressActiveCtx_MWCInfo)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCEConfShellResp, H(SilmAB_ConfShellResp)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECmsInfo, H(SilmBActive_CmsInfo)},
    {EvUCEMediaInfoA, H(SilmB_MediaInfoA_Transient)},
    {EvUCEMediaInfoB, H(SilmB_MediaInfoB_Transient)},
    {EvUCECallMergeResp, H(SilmBActive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBActive_MergeReq)},
    {EvUCEAnswer, H(SilmBActiveHandoverInProgressActiveCtx_UceAnswer)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBWaitAnswerActionTable[] = {
    {EvUCEConnEstablished, H(SilmBWaitAnswer_UceConnEstablished)},
    {EvUCESetupCommon, H(SilmBWaitAnswer_UceSetupCommon)},
    {EvUCEAnswer, H(SilmBWaitAnswer_UceAnswer)},
    {EvUCEReleaseAckB, H(SilmBWaitAnswer_UceReleaseAckB)},
    {EvUCEReleaseB, H(SilmBWaitAnswer_UceReleaseB)},
    {EvUCEMWCInfoA, H(SilmBWaitAnswer_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBWaitAnswer_MWCInfo)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBWaitHandoverComplActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBWaitHandoverCompl_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBWaitHandoverCompl_MWCInfo)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {EvUCEAnswer, H(SilmBIgnoreEvent)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBConnectedActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBConnected_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBConnected_MWCInfo)},
    {EvUCEMediaInfoA, H(SilmBIgnoreEvent)},
    {EvUCEMediaInfoB, H(SilmBIgnoreEvent)},
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {EvUCECmsInfo, H(SilmBInactive_CmsInfo)},
    {EvUCECstaInfo, H(SilmBConnected_CstaInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBOnHoldActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBOnHold_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBOnHold_MWCInfo)},
    {EvUCEReleaseA, H(SilmBOnHold_Release)},
    {EvUCEReleaseB, H(SilmBOnHold_Release)},
    {EvUCECstaInfo, H(SilmBOnHold_CstaInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECmsInfo, H(SilmBOnHold_CmsInfo)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBInLargeConferenceActionTable[] = {
    {EvUCEReleaseAckB, H(SilmBHandleReleaseAckB)},
    {EvUCEMWCInfoA, H(SilmBInLargeConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBInLargeConference_MWCInfo)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCECstaInfo, H(SilmBInLargeConference_CstaInfo)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBHoldInConferenceActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBHoldInConference_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBHoldInConference_MWCInfo)},
    {EvUCEConfShellError, H(SilmAB_ConfShellError)},
    {EvUCEBridgeResp, H(SilmAB_ConfBridgeResp)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECstaInfo, H(SilmBHoldInConference_CstaInfo)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBTransferInProgressActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBTransferInProgress_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBTransferInProgress_MWCInfo)},
    {EvUCEReleaseA, H(SilmBInactive_Release)},
    {EvUCEReleaseB, H(SilmBInactive_Release)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECmsInfo, H(SilmBInactive_CmsInfo)},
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
    {EvUCECallMergeReq, H(SilmBHandoverInProgress_MergeReq)},
    {EvUCECallMergeResp, H(SilmBHandoverInProgress_MergeResp)},
    {EvUCEMWCInfoA, H(SilmBIgnoreEvent)},
    {EvUCEMWCInfoB, H(SilmBIgnoreEvent)},
    {EvUCECstaInfo, H(SilmBHandoverInProgress_CstaInfo)},
    {kDefault, H(SilmBHandleUnexpected)}};

constexpr sStateEvent SilmBHandoverInProgressActiveCtxActionTable[] = {
    {EvUCEMWCInfoA, H(SilmBHandoverInProgressActiveCtx_MWCInfo)},
    {EvUCEMWCInfoB, H(SilmBHandoverInProgressActiveCtx_MWCInfo)},
    {EvUCEReleaseA, H(SilmB_Release)},
    {EvUCEReleaseB, H(SilmB_Release)},
    {EvUCECallMergeResp, H(SilmBInactive_MergeRsp)},
    {EvUCECallMergeReq, H(SilmBInactive_MergeReq)},
    {EvUCECstaInfo, H(SilmBIgnoreEvent)},
    {EvUCEConnEstablished, H(SilmBIgnoreEvent)},
    {EvUCEAnswer, H(SilmBHandoverInProgressActiveCtx_UceAnswer)},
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
