// Requests of the CSTA sides to other services of the same call: each fills
// one call event and raises it on the call's distributor, addressed by the
// owning model id; the distributor delivers it within the same processing
// run. (The voice-mail request, sendCstaInfoReqToVm, is in CstaYrvo.h.)
#pragma once

#include <cstdint>

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceRecords.h"

class UceDistributor;
struct sUceMWCInfo;
namespace XLA
{
struct XlaTransReplyMsg;
}

// Receiving models of the requests.
constexpr int32_t CSTA_ONS_INBOUND_MODEL_ID = 196;
constexpr int32_t CSTA_ONDC_A_MODEL_ID = 220;
constexpr int32_t CSTA_ONDC_B_MODEL_ID = 221;
constexpr int32_t CSTA_CCS_MODEL_ID = 126;
constexpr int32_t CSTA_CMS_MODEL_ID = 231;

// CSTA information kind 5 (CSTAINFO_TYPE_ONS_REQUEST): a request to the one-number service (the data
// area of event 32 behind the information type and the side).
struct sCstaOnsRequestData
{
    int32_t m_request;                          // eCstaRequest
    sUceGenericAddressElement m_destination;
    int32_t m_callerFlag;                       // 1 when set
    cMsgXlaTransReplyMsg m_transReply;          // the call's translation
    uint8_t m_allowOnsSvcs_forYrvo;
    uint8_t m_yrvoSetNoMissedCall;
    uint8_t m_yrvoSetAutoPilotXAlert;
    uint8_t m_virtualDesk;
};

// The result of a call-control request for the call-management service:
// only its first 8 bytes are handed on.
struct sTpccResp
{
    int32_t m_result;
    int32_t m_cause;
};
struct sCstaTpccResponseData
{
    uint8_t m_response[8];
};

// The one-number-service request (event 32, kind 5, model 196): `request`
// with the side's one-number device as destination (its destination for
// request 44), the mobile-client and virtual-desk indications, and the
// translation reply.
void CstaSendReqToOnsInbound(UceDistributor* distributor, int32_t request);
void CstaSendReqToOnsInbound(UceDistributor* distributor, int32_t request, const XLA::XlaTransReplyMsg& reply,
                             bool callerFlag);
// One-number-device consultation (event 25 for model 220 on side 0, 221 on
// side 1): consult (starts the service first), alternate, retrieve; the
// alternate and the retrieve tell whether they were raised.
void CstaRaiseOndcConsultReq(UceDistributor* distributor, int32_t side, const char* destination);
bool CstaRaiseOndcAlternateReq(UceDistributor* distributor, int32_t side);
bool CstaRaiseOndcRetrieveReq(UceDistributor* distributor, int32_t side);
// Call-back request for the call-completion service (type 113, model 126);
// marks both side blocks with CSTA_CALLBACK.
void CstaRaiseMWCIToCCS(UceDistributor* distributor);
// The result of a call-control request for the call-management service
// (event 32, kind 21, model 231).
void CstaRaiseCstaInfoTPCCResponse(const sTpccResp* response, UceDistributor* distributor);
// Buffers a PROGRESS for a mobile-client call and raises EvUCEProgressB for
// the incoming half call.
void CstaSendProgressToItsForYrvo(UceDistributor* distributor);
// Turns `info` into a change-connection-information request and hands it
// to the half call of the matching conference participant: 1 when handed
// on, 0 when no CSTA request, conference data or participant was found.
int CstaRaiseMwciChangeConnInfo(sUceMWCInfo& info, UceDistributor* distributor, int32_t side);
// For a leg served by another call engine (its signalling-manager alias
// begins with "uce"): that leg's context, alias and call side; 1 then, else
// 0 with the outputs untouched.
int CstaGetMergedCtx(sCommonContextId& context, int32_t& side, sAliasName& alias);
// Raises the information as EvUCEMWCInfoB for the outgoing half call (model
// 2) when side is non-zero, else as EvUCEMWCInfoA for the incoming one.
void CstaSendMwciEventToService(int32_t side, const sUceMWCInfo& info, UceDistributor* distributor);
