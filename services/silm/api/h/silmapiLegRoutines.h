// The API monitoring leg's routines, which its handlers share: the answers
// to the conference model and the partner start, the conference set-up
// requests, the in-conference requests, the media changes carried on the
// media server and the release of the conference resources. Each runs with
// the leg's context loaded (SilmApiABCurrentContext).
#pragma once

#include <cstdint>

#include "SilmDefs.h"
#include "SilmMessages.h"
#include "SvcBridgeUtility.h"

class UceAbstractModel;
class UceDistributor;

namespace silmService
{
class SilmApiABSvcContext;

// Throws when no leg context is loaded.
SilmApiABSvcContext& SilmApiABCurrentContext();
inline UceDistributor* SilmApiDistributorOf(void* second) { return static_cast<UceDistributor*>(second); }
// Marks the event being handled as consumed (the engine does not pass it on).
void SilmApiABConsume();
// The MWCI type of event 25 or 26 and a copy of its data; throws the
// handlers' read failure when the data cannot be read.
int32_t SilmApiReadMwci(void* event, const sUceMWCInfo*& data, size_t& size);
// The same with the failure text of the conference model.
constexpr const char* SILM_API_C_MWCI_READ_FAILURE = "FAILED!Cannot retrieve the current event MWCIData data.";
int32_t SilmApiReadMwci(void* event, const sUceMWCInfo*& data, size_t& size, const char* failure);
// The side an event came from: 0 for events 11 and 25, 1 for 12 and 26.
int SilmApiSideOfEvent(const void* event);
// The leg's model object of this call's service host (null without one).
UceAbstractModel* SilmApiLegInstance(UceDistributor* distributor);
// The silent-monitoring information of a CSTA information (event 32): its
// type at data offset 8 and the side it names at 12; the release is type 8.
int32_t SilmApiCstaInfoType(const void* event);
int32_t SilmApiCstaInfoSide(const void* event);
constexpr int32_t SILM_API_CSTA_RELEASE = 8;
constexpr uceModelID_t SILM_API_ASSOCIATOR = 3;
constexpr int32_t SILM_API_MODE_INACTIVE = 0;
constexpr int32_t SILM_API_MODE_CONFERENCE = 4;

// ---- the add-parties request and the partner start ----
int32_t SilmApiABValidateAddPartiesReq(const cSilmApiAddPartiesReq& request, UceDistributor* distributor);
void SilmApiABStoreSupervisorInfo(const cSilmApiAddPartiesReq& request);
void SilmApiABStoreSupervisorInfo(const cSilmApiPartnerStartReq& request);
// 2; throws when the conference shell cannot be asked.
int SilmApiABContinueAddPartiesReq(UceDistributor* distributor);
// 1 sent, 2 not. A success answer carries the other party of the call (its
// device, numbers and display: empty fields when they cannot be read, the
// answer stays a success since the leg goes on), the lower impact level of
// the call's sides, whether the call is secure, the CSTA call id and, as the
// partner call context, the merge-partner leg's call when there is one, else
// this call.
int SilmApiABSendAddPartiesResp(int32_t code, const sSilmSendRecvInfo& destination);
int SilmApiABSendStartPartnerReq();
int SilmApiABProcessPartnerStartReq(const cSilmApiPartnerStartReq& request, UceDistributor* distributor);
int SilmApiABSendStartPartnerResp(int32_t code);

// ---- conference set-up ----
// The bridge service's answer carried by the current event (96, read with
// SilmGetBridgeRespData); throws when the event holds none.
sUceBridgeResp SilmApiReadBridgeAnswer(UceDistributor* distributor);
int SilmApiABSendCreateBridgeReq(UceDistributor* distributor);
bool SilmApiABSubscribeForCallEvents(UceDistributor* distributor);
bool SilmApiABUnsubscriberForCallEvents(UceDistributor* distributor);
bool SilmApiABConnectionUpdateRequired(int side);
int SilmApiABRaiseMediaRenegotiation(int side, UceDistributor* distributor);

// ---- in conference ----
int SilmApiRejectTransferRequest(int side, UceDistributor* distributor);
int SilmApiABProcessCstaRelease(int side, UceDistributor* distributor);
// Sends the bandwidth update for the side and starts the answer's supervision.
int SilmApiABSendRequestToIRM(UceDistributor* distributor, int side);
int SilmApiABSendCallMergeReq(UceDistributor* distributor, int side);
bool SilmApiABSubscribeForReleaseAckEvents(UceDistributor* distributor);
bool SilmApiABUnsubscribeForReleaseAckEvents(UceDistributor* distributor);
void SilmApiABStopIrmTimer();

// ---- media changes ----
bool SilmApiIsDefReq(int32_t purpose, int32_t action);
bool SilmApiIsDefAck(int32_t purpose, int32_t action);
bool SilmApiIsDefNack(int32_t purpose, int32_t action);
bool SilmApiIsHoldReq(int32_t purpose, int32_t action);
bool SilmApiIsHoldAck(int32_t purpose, int32_t action);
bool SilmApiIsHoldNack(int32_t purpose, int32_t action);
void SilmApiABReraisePendingMediaInfo(int side, UceDistributor* distributor);
int SilmApiABSendDeletePortMsReq(int side, UceDistributor* distributor);
int SilmApiABSendCreatePortMsReq(int side, UceDistributor* distributor);
bool SilmApiABGetMediaServerCircuitInfo(sSilmMediaServerInfo& info);

// ---- the release of the conference resources ----
int SilmApiABDeleteConfResources(UceDistributor* distributor);
int SilmApiABSendDeleteBridgeReq(UceDistributor* distributor);
int SilmApiABDeleteOrHandoverCircuit(UceDistributor* distributor);
bool SilmApiABDeleteCircuit();
int SilmApiABSendRemPartiesResp(int32_t code);
int SilmApiABProcessMediaServerError(UceDistributor* distributor);
int SilmApiAB_ErrorPartner(int32_t code);

// ---- the merge partner ----
// Notification types between the main leg and its merge partner.
constexpr int32_t SILM_API_NOTIF_IN_CONFERENCE = 0;
constexpr int32_t SILM_API_NOTIF_OUT_OF_CONFERENCE = 1;
constexpr int32_t SILM_API_NOTIF_IMPACT_LEVEL = 7;
int SilmApiABSendNotificationToMergedPartnerIfApplicable(int32_t type);

// Side marks of the call context's status indications.
constexpr uint64_t SILM_API_IND2_RENEGOTIATION_A = 0x8000000000ull;
constexpr uint64_t SILM_API_IND2_RENEGOTIATION_B = 0x10000000000ull;
constexpr uint64_t SILM_API_IND2_IN_MONITORING_CONF = 0x10000000000000ull;
constexpr uint64_t SILM_API_IND3_CALL_SECURE = 0x8;
constexpr uint64_t SILM_API_IND3_HELD_A = 0x8000;
constexpr uint64_t SILM_API_IND3_HELD_B = 0x10000;
constexpr uint64_t SILM_API_IND3_MERGED_ON_B = 0x8000000;
}  // namespace silmService
