// The API monitoring leg's state table (silmapiLeg.h). State 13 (waiting for
// the conference shell's answer to the stop request) is entered when the
// bridge is gone first or the circuit is still owned while it is given up:
// its row takes the shell's answer (event 93) or error (94), after which the
// circuit is no longer owned and is given up as after a bridge deletion;
// every other event waits in the buffer as in the states 12 and 6 before it.
// Where the release awaits the shell's answer (12, 13) its error answer is
// taken as a refusal, so that the leg never waits for an answer that will not
// come.
#include "SilmTrace.h"
#include "SilmSupervisorContext.h"
#include "UceEnums.h"
#include "silmapiLeg.h"

namespace silmService
{
namespace
{
constexpr int kDefault = SILM_API_DEFAULT_EVENT;

constexpr sStateEvent SilmApiABIdleTbl[] = {{kDefault, SilmApiAB_Null}};
constexpr sStateEvent SilmApiABWaitAddPartyReqTbl[] = {
    {EvUCEMWCInfoA, SilmApiABWaitAddPartyReq_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABWaitAddPartyReq_MWCInfo},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitPartnerStartRespTbl[] = {
    {EvUCEMWCInfoA, SilmApiABWaitStartPartnerResp_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABWaitStartPartnerResp_MWCInfo},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitConfShellCreateRespTbl[] = {
    {EvUCEReleaseReqA, SilmApiABInConference_ReleaseA},
    {EvUCEReleaseReqB, SilmApiABInConference_ReleaseB},
    {EvUCEConfShellResp, SilmApiABWaitCShCreateResp_CShResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitConfHandoverRespTbl[] = {
    {EvUCEReleaseReqA, SilmApiABInConference_ReleaseA},
    {EvUCEReleaseReqB, SilmApiABInConference_ReleaseB},
    {EvUCEConfShellResp, SilmApiABWaitConfHandoverResp_CShResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitBridgeCreateRespTbl[] = {
    {EvUCEReleaseReqA, SilmApiABInConference_ReleaseA},
    {EvUCEReleaseReqB, SilmApiABInConference_ReleaseB},
    {EvUCEBridgeResp, SilmApiABWaitBridgeCreateResp_BridgeSvcResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABInConferenceTbl[] = {
    {EvUCEReleaseReqA, SilmApiABInConference_ReleaseA},
    {EvUCEReleaseReqB, SilmApiABInConference_ReleaseB},
    {EvUCEMediaInfoA, SilmApiABInConference_MediaInfo},
    {EvUCEMediaInfoB, SilmApiABInConference_MediaInfo},
    {EvUCEMWCInfoA, SilmApiABInConference_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABInConference_MWCInfo},
    {EvUCECstaInfo, SilmApiABInConference_CstaInfo},
    {EvUCEReleaseReqS, SilmApiABInConference_RelReqS},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitIrmResponseTbl[] = {
    {EvUCEMWCInfoA, SilmApiABWaitIrmResponse_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABWaitIrmResponse_MWCInfo},
    {SILM_API_TIMER_EVENT, SilmApiAB_IrmRespTimeout},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitMediaServerRespTbl[] = {
    {EvUCEMediaSrvrResp, SilmApiABWaitMediaServerResp_MSResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitCallMergeRespTbl[] = {
    {EvUCECallMergeResp, SilmApiABWaitCallMergeResp_CMResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitBridgeDeleteRespTbl[] = {
    {EvUCEBridgeResp, SilmApiABWaitBridgeDeleteResp_BridgeSvcResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitReleaseAckTbl[] = {
    {EvUCEReleaseAckA, SilmApiABWaitReleaseAck_ReleaseAckA},
    {EvUCEReleaseAckB, SilmApiABWaitReleaseAck_ReleaseAckB},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitBridgeDeleteOrConfShellStopRespTbl[] = {
    {EvUCEBridgeResp, SilmApiABWaitBridgeDeleteOrConfShellStopResp_BridgeSvcResp},
    {EvUCEConfShellResp, SilmApiABWaitBridgeDeleteOrConfShellStopResp_CShResp},
    {EvUCEConfShellError, SilmApiABWaitBridgeDeleteOrConfShellStopResp_CShResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABWaitConfShellStopRespTbl[] = {
    {EvUCEConfShellResp, SilmApiABWaitConfShellStopResp_CShResp},
    {EvUCEConfShellError, SilmApiABWaitConfShellStopResp_CShResp},
    {kDefault, SilmApiAB_Unexpected},
};
constexpr sStateEvent SilmApiABMergePartnerWaitInConfNotificationTbl[] = {
    {EvUCEReleaseReqA, SilmApiABMergePartner_Release},
    {EvUCEReleaseReqB, SilmApiABMergePartner_Release},
    {EvUCEMWCInfoA, SilmApiABBMergePartnerWaitInConfNotif_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABBMergePartnerWaitInConfNotif_MWCInfo},
    {kDefault, SilmApiAB_Null},
};
constexpr sStateEvent SilmApiABMergePartnerInConferenceTbl[] = {
    {EvUCEReleaseReqA, SilmApiABMergePartner_Release},
    {EvUCEReleaseReqB, SilmApiABMergePartner_Release},
    {EvUCEMWCInfoA, SilmApiABBMergePartnerInConf_MWCInfo},
    {EvUCEMWCInfoB, SilmApiABBMergePartnerInConf_MWCInfo},
    {EvUCEMediaInfoA, SilmApiABBMergePartnerInConf_MediaInfo},
    {EvUCEMediaInfoB, SilmApiABBMergePartnerInConf_MediaInfo},
    {EvUCECstaInfo, SilmApiABMergePartnerInConf_CstaInfo},
    {kDefault, SilmApiAB_Null},
};

// In the order 0, 1, 4, 2, 3, 5, 8, 9, 7, 10, 6, 11, 12, 13, 14, 15.
constexpr sStateEvent SilmApiABStateTable[] = {
    {SILM_API_AB_IDLE, SilmApiABIdleTbl},
    {SILM_API_AB_WAIT_ADD_PARTY_REQ, SilmApiABWaitAddPartyReqTbl},
    {SILM_API_AB_WAIT_PARTNER_START_RESP, SilmApiABWaitPartnerStartRespTbl},
    {SILM_API_AB_WAIT_CSH_CREATE_RESP, SilmApiABWaitConfShellCreateRespTbl},
    {SILM_API_AB_WAIT_CONF_HANDOVER_RESP, SilmApiABWaitConfHandoverRespTbl},
    {SILM_API_AB_WAIT_BRIDGE_CREATE_RESP, SilmApiABWaitBridgeCreateRespTbl},
    {SILM_API_AB_IN_CONFERENCE, SilmApiABInConferenceTbl},
    {SILM_API_AB_WAIT_IRM_RESPONSE, SilmApiABWaitIrmResponseTbl},
    {SILM_API_AB_WAIT_MEDIA_SERVER_RESP, SilmApiABWaitMediaServerRespTbl},
    {SILM_API_AB_WAIT_CALL_MERGE_RESP, SilmApiABWaitCallMergeRespTbl},
    {SILM_API_AB_WAIT_BRIDGE_DELETE_RESP, SilmApiABWaitBridgeDeleteRespTbl},
    {SILM_API_AB_WAIT_RELEASE_ACK, SilmApiABWaitReleaseAckTbl},
    {SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP, SilmApiABWaitBridgeDeleteOrConfShellStopRespTbl},
    {SILM_API_AB_WAIT_CSH_STOP_RESP, SilmApiABWaitConfShellStopRespTbl},
    {SILM_API_AB_MERGE_PARTNER_WAIT_IN_CONF, SilmApiABMergePartnerWaitInConfNotificationTbl},
    {SILM_API_AB_MERGE_PARTNER_IN_CONF, SilmApiABMergePartnerInConferenceTbl},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(SilmApiABStateTable, kDefault));
}  // namespace

int SilmApiAB_Null(void*, void*)
{
    return -1;
}

int SilmApiAB_Unexpected(void*, void*)
{
    SilmTraceInfo("SilmApiAB_Unexpected");
    if (g_pSilmApiABSvcContext != nullptr) g_pSilmApiABSvcContext->eventQueued = true;
    return -1;
}

const cStateEventMachine SilmApiABFSM(SilmApiABStateTable, "SILMB State Machine", SILM_API_DEFAULT_EVENT,
                                      SilmApiAB_Unexpected);
}  // namespace silmService
