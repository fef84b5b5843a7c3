// The API monitoring conference (model 244, "SilmC_API_BI"): it runs on the
// supervisor's call, takes a CTI application's operations for that call
// (event 85: begin a monitoring conference, add the monitored call's parties,
// remove them, end the conference), owns the supervisor's media-server
// conference circuit, drives the API leg of the monitored call with
// add-parties and remove-parties requests, answers every operation to the
// model that asked, follows the supervisor's hold and retrieve and tears the
// conference down when the supervisor's call is released.
//
// The machine uses default event 100. Events a waiting state (2, 3, 6, 7)
// cannot take are buffered and consumed, as the leg does, and come back one
// per processed event once the machine is in a state that takes them.
#pragma once

#include <cstdint>

#include "SilmModels.h"
#include "UceSvcModel.h"
#include "cStateEventMachine.h"

namespace silmService
{
class SilmApiCSvcContext;

enum eSilmApiCState : int16_t
{
    SILM_API_C_IDLE = 0,
    SILM_API_C_WAIT_FOR_API_REQ = 1,
    SILM_API_C_WAIT_MS_RESP = 2,
    SILM_API_C_WAIT_ADD_PARTY_RESP = 3,
    SILM_API_C_IN_CONFERENCE = 4,
    SILM_API_C_HOLDING = 5,
    SILM_API_C_WAIT_REM_PARTIES_RESP = 6,
    SILM_API_C_RELEASING_WAIT_MS_RESP = 7,
    SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP = 8,
};
// The conference's timers: the circuit's creation and the leg's answer to
// an add-parties request that follows a begin conference.
constexpr int32_t SILM_API_C_MS_REQUEST_TIMER_MS = 4000;
constexpr int32_t SILM_API_C_ADD_PARTIES_TIMER_MS = 8500;
// Service index of the conference's circuit deletion.
constexpr int32_t SILM_API_C_DELETE_CIRCUIT_INDEX = 15;

extern const cStateEventMachine SilmcFSM;

// The conference's own event: by default event 0 for the conference
// (model 244); handling it does nothing.
class SilmApiCSvcEvent : public UceSvcEvent
{
public:
    SilmApiCSvcEvent() : UceSvcEvent(static_cast<eUceEventID>(0), SILMC_API_BI_model_id) {}
    SilmApiCSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
};

class cSilmApiConferenceModel : public SilmApiCSvcModel
{
public:
    cSilmApiConferenceModel() : SilmApiCSvcModel(SILMC_API_BI_model_id, SILM_MODEL_PRIORITY) {}
    // 3 when the service runs already; else state 1, the context and its
    // event buffer created, the observers registered and the API leg stopped
    // on this call: 0.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override {}

    void subscribeForEvents(UceDistributor* distributor);
    void unsubscribeForEvents(UceDistributor* distributor);
    bool setState(int16_t state, UceDistributor* distributor);

private:
    UceFSModel* hostOf(UceDistributor* distributor) const;
};
cSilmSvcModel* SilmApiCreateConferenceModel();
// The conference's media-server answer routines become ones a pending pair
// may keep (idempotent).
void SilmApiCRegisterPendingRoutines();

// ---- handlers (event, distributor): the next state or -1 ----------------------------
int SilmApiC_Null(void* event, void* distributor);
int SilmApiC_Unexpected(void* event, void* distributor);
// operations and the leg's answers
int SilmApiC_WaitForApiReq_ExoBargeIn(void* event, void* distributor);
int SilmApiC_InConference_ExoBargeIn(void* event, void* distributor);
int SilmApiC_WaitAddPartyResp_MWCInfo(void* event, void* distributor);
int SilmApiC_WaitAddPartiesResp_Timeout(void* event, void* distributor);
int SilmApiC_RemPartiesResp_MWCInfo(void* event, void* distributor);
int SilmApiC_ExoBargeIn_BeginConfSuccess(void* event, void* distributor);
int SilmApiC_ExoBargeIn_BeginConfFailure(void* event, void* distributor);
int SilmApiC_ExoBargeIn_EndConfSuccess(void* event, void* distributor);
int SilmApiC_ExoBargeIn_EndConfFailure(void* event, void* distributor);
// media server, hold, retrieve and release
int SilmApiC_WaitMS_MSResp(void* event, void* distributor);
int SilmApiC_WaitMS_Timeout(void* event, void* distributor);
int SilmApiC_InConference_MediaInfo(void* event, void* distributor);
int SilmApiC_InConference_HoldReq_MSRspSuccess(void* event, void* distributor);
int SilmApiC_InConference_HoldReq_MSRspFailure(void* event, void* distributor);
int SilmApiC_InConference_MWCInfo(void* event, void* distributor);
int SilmApiC_InConference_CMReq(void* event, void* distributor);
int SilmApiC_Holding_MediaInfo(void* event, void* distributor);
int SilmApiC_Holding_RetrieveReq_MSRspSuccess(void* event, void* distributor);
int SilmApiC_Holding_RetrieveReq_MSRspFailure(void* event, void* distributor);
int SilmApiC_Holding_MWCInfo(void* event, void* distributor);
int SilmApiC_Holding_CMReq(void* event, void* distributor);
int SilmApiC_Release(void* event, void* distributor);
int SilmApiC_CstaInfo(void* event, void* distributor);
int SilmApiC_WaitForApiReq_Release(void* event, void* distributor);
int SilmApiC_ReleasingWaitMSResp_MSResp(void* event, void* distributor);
int SilmApiC_ReleasingWaitMSResp_Timeout(void* event, void* distributor);
int SilmApiC_Releasing_MWCInfo(void* event, void* distributor);

// ---- routines ----
class cSilmPendingPair;
// Throws when no conference context is loaded.
SilmApiCSvcContext& SilmApiCCurrentContext();
// The conference context's pending media-server answer routines.
cSilmPendingPair SilmApiCPendingPair();
// Stops the conference's timer (a warning when none runs).
void SilmApiCStopTimer();
// 1. Sends the answer when the code is a failure, or a success asked for.
int SilmcApiSendApiBIResponse(UceDistributor* distributor, uceModelID_t requestor, int32_t answerType, int32_t code);
int32_t SilmCApiGetSilmOperationTypeResp();
int SilmApiCSendAddPartiesReq(const sSilmSendRecvInfo& destination);
class cSilmApiAddPartiesResp;
void SilmApiCStoreConferencedCallInfo(const cSilmApiAddPartiesResp& response);
int SilmApiCSendRemPartiesReq(bool doNotRevert);
int SilmApiCDeleteConferenceCircuit(UceDistributor* distributor);
int SilmApiCProcessMediaServerError(UceDistributor* distributor);
}  // namespace silmService
