// The API monitoring leg (model 223, "Silmb"): it runs on the monitored call,
// joins the call's two sides to a supervisor's media-server conference
// circuit through the conference shell and a conference bridge, follows both
// sides while the conference lasts (hold, retrieve, new offers carried on the
// media server; transfers refused; impact levels) and takes them out again.
// When the monitored call is made of two merged call contexts a second
// instance, the merge-partner leg, runs in the adjacent context and reports
// its side of the call.
//
// The machine uses default event 100. Events an unstable state cannot take
// are buffered and consumed, and come back one per processed event once the
// machine moves to state 0, 1 or 8; in states 0, 14 and 15 they are left to
// their owner.
#pragma once

#include <cstdint>

#include "SilmModels.h"
#include "UceSvcModel.h"
#include "cStateEventMachine.h"

namespace silmService
{
enum eSilmApiABState : int16_t
{
    SILM_API_AB_IDLE = 0,
    SILM_API_AB_WAIT_ADD_PARTY_REQ = 1,
    SILM_API_AB_WAIT_CSH_CREATE_RESP = 2,
    SILM_API_AB_WAIT_CONF_HANDOVER_RESP = 3,
    SILM_API_AB_WAIT_PARTNER_START_RESP = 4,
    SILM_API_AB_WAIT_BRIDGE_CREATE_RESP = 5,
    SILM_API_AB_WAIT_BRIDGE_DELETE_RESP = 6,
    SILM_API_AB_WAIT_MEDIA_SERVER_RESP = 7,
    SILM_API_AB_IN_CONFERENCE = 8,
    SILM_API_AB_WAIT_IRM_RESPONSE = 9,
    SILM_API_AB_WAIT_CALL_MERGE_RESP = 10,
    SILM_API_AB_WAIT_RELEASE_ACK = 11,
    SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP = 12,
    SILM_API_AB_WAIT_CSH_STOP_RESP = 13,
    SILM_API_AB_MERGE_PARTNER_WAIT_IN_CONF = 14,
    SILM_API_AB_MERGE_PARTNER_IN_CONF = 15,
};
constexpr int SILM_API_DEFAULT_EVENT = 100;
constexpr int SILM_API_TIMER_EVENT = 99;
// The supervision of the bandwidth manager's answer in state 9.
constexpr int32_t SILM_API_IRM_RESPONSE_TIMEOUT_MS = 4000;

extern const cStateEventMachine SilmApiABFSM;

// The leg's own event: by default event 0 for the leg (model 223); handling
// it does nothing. The leg's handlers raise ordinary call events, never
// this one.
class SilmApiABSvcEvent : public UceSvcEvent
{
public:
    SilmApiABSvcEvent() : UceSvcEvent(static_cast<eUceEventID>(0), SILMAB_API_BI_model_id) {}
    SilmApiABSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

// True for 0, 1 and 8.
bool SilmApiABStateAllowsDequeuing(int state);

class cSilmApiLegModel : public cSilmSvcModel
{
public:
    cSilmApiLegModel() : cSilmSvcModel(SILMAB_API_BI_model_id, "Silmb", 0, 0) {}
    // 3 without a distributor or when the service runs already; else state
    // 1, the context initiated with an event buffer, the associator's
    // release requests observed: 0.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    // 1 when a handler consumed the event.
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t, eUceEventID, UceDistributor*) override {}
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);
    // Event 11 saves side 0's SDP, event 12 side 1's.
    static void checkAndStoreSdp(int event);

private:
    UceFSModel* hostOf(UceDistributor* distributor) const;
};
cSilmSvcModel* SilmApiCreateLegModel();

// ---- handlers (event, distributor): the next state or -1 ----------------------------
int SilmApiAB_Null(void* event, void* distributor);
int SilmApiAB_Unexpected(void* event, void* distributor);
// state 1 and 4: the add-parties request and the partner start
int SilmApiABWaitAddPartyReq_MWCInfo(void* event, void* distributor);
int SilmApiABWaitStartPartnerResp_MWCInfo(void* event, void* distributor);
// states 2, 3 and 5: conference set-up
int SilmApiABWaitCShCreateResp_CShResp(void* event, void* distributor);
int SilmApiABWaitConfHandoverResp_CShResp(void* event, void* distributor);
int SilmApiABWaitBridgeCreateResp_BridgeSvcResp(void* event, void* distributor);
// state 8 and the leg's release, bandwidth update and call merge (9, 10, 11)
int SilmApiABInConference_MWCInfo(void* event, void* distributor);
int SilmApiABInConference_CstaInfo(void* event, void* distributor);
int SilmApiABInConference_ReleaseA(void* event, void* distributor);
int SilmApiABInConference_ReleaseB(void* event, void* distributor);
int SilmApiABInConference_RelReqS(void* event, void* distributor);
int SilmApiABWaitIrmResponse_MWCInfo(void* event, void* distributor);
int SilmApiAB_IrmRespTimeout(void* event, void* distributor);
int SilmApiABWaitCallMergeResp_CMResp(void* event, void* distributor);
int SilmApiABWaitReleaseAck_ReleaseAckA(void* event, void* distributor);
int SilmApiABWaitReleaseAck_ReleaseAckB(void* event, void* distributor);
// state 8 and 7: media changes in conference
int SilmApiABInConference_MediaInfo(void* event, void* distributor);
int SilmApiABWaitMediaServerResp_MSResp(void* event, void* distributor);
// states 12, 6 and 13: the release of the conference resources
int SilmApiABWaitBridgeDeleteOrConfShellStopResp_BridgeSvcResp(void* event, void* distributor);
int SilmApiABWaitBridgeDeleteOrConfShellStopResp_CShResp(void* event, void* distributor);
int SilmApiABWaitBridgeDeleteResp_BridgeSvcResp(void* event, void* distributor);
int SilmApiABWaitConfShellStopResp_CShResp(void* event, void* distributor);
// states 14 and 15: the merge-partner leg
int SilmApiABBMergePartnerWaitInConfNotif_MWCInfo(void* event, void* distributor);
int SilmApiABBMergePartnerInConf_MWCInfo(void* event, void* distributor);
int SilmApiABMergePartnerInConf_CstaInfo(void* event, void* distributor);
int SilmApiABBMergePartnerInConf_MediaInfo(void* event, void* distributor);
int SilmApiABMergePartner_Release(void* event, void* distributor);
}  // namespace silmService
