// Multi-way call information (MWC_INFO): cUceMultiWayCallInfo and sUceMWCInfo.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRecords.h"

// Flags in the presence words of sUceMWCInfo.
constexpr eUceMsgParamExt3 MWCI_FLAG_REVERT_TO_BASIC_CALL = static_cast<eUceMsgParamExt3>(0x2000);
constexpr eUceMsgParamExt2 MWCI_FLAG_MEDIA_CHANGE = static_cast<eUceMsgParamExt2>(1ull << 43);
// Recording marks of a media request (kind 6) in m_mwciFlags1: a recording
// session is needed after the call was retargeted; the call is transferred
// to a new participant of a recorded call.
constexpr eUceMsgParamExt2 MWCI_FLAG_RECORDING_AFTER_RETARGETING = static_cast<eUceMsgParamExt2>(1ull << 44);
constexpr eUceMsgParamExt2 MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT = static_cast<eUceMsgParamExt2>(1ull << 45);

// sUceMWCInfo::m_mwciFlags bits.
constexpr uint8_t UCE_MWCI_FLAGS_CSTA_REQUEST = 0x02;             // m_cstaRequest
constexpr uint8_t UCE_MWCI_FLAGS_DISPLAY_UPDATE = 0x08;
constexpr uint8_t UCE_MWCI_FLAGS_EMERGENCY_SESSION_TIMING = 0x10; // m_useEmergencySessionTiming

// sMwciSpe::m_speType.
enum eSpeType : int32_t
{
    UCE_MWCI_SPE_REQUEST = 0,
    UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED = 1,
    UCE_MWCI_SPE_RESPONSE = 2,
    UCE_MWCI_SPE_COLLISION = 3,
};

// Generic view of the type-specific area; offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciSpeData
{
    int32_t m_type;
    int32_t m_value;
    uint8_t m_byte8;
    uint8_t isLocalTransfer;
    uint8_t m_rsvd10[2];
};
static_assert(sizeof(sMwciSpeData) == 12);
static_assert(std::is_standard_layout_v<sMwciSpeData>);
static_assert(offsetof(sMwciSpeData, m_type) == 0);
static_assert(offsetof(sMwciSpeData, m_value) == 4);
static_assert(offsetof(sMwciSpeData, m_byte8) == 8);
static_assert(offsetof(sMwciSpeData, isLocalTransfer) == 9);

// UCE_MWCI_CALL_TRANSFER_REQ (1); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciTransferReq
{
    sCommonContextId m_masterLegContext;
    sCommonContextId m_partnerContext;
    sAliasName m_partnerAlias;
    int32_t m_partnerCallSide;
    uint8_t m_rsvd60[20];
    sUceGenericAddressElement m_transferringOrigOnd;  // dialable OND of the first device
    uint8_t m_rsvd280[24];
    cMsgDnUri m_dnUri;
    uint8_t m_rsvd433[3];
};
static_assert(sizeof(sMwciTransferReq) == 436);
static_assert(std::is_standard_layout_v<sMwciTransferReq>);
static_assert(offsetof(sMwciTransferReq, m_masterLegContext) == 0);
static_assert(offsetof(sMwciTransferReq, m_partnerContext) == 20);
static_assert(offsetof(sMwciTransferReq, m_partnerAlias) == 40);
static_assert(offsetof(sMwciTransferReq, m_partnerCallSide) == 56);
static_assert(offsetof(sMwciTransferReq, m_transferringOrigOnd) == 80);
static_assert(offsetof(sMwciTransferReq, m_dnUri) == 304);

// UCE_MWCI_BLIND_TRANSFER_REQ (2); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciBlindTransferReq
{
    sUceGenericAddressElement m_destination;  // home indicator at +44
    int32_t m_transferType;  // 1 SST, 2 to voice mail, 3 silent hand-over, 4 seamless
    uint32_t m_flags;  // bit 4 direct agent
    sUceGenericAddressElement m_transferringOnd;
    uint8_t m_rsvd408[32];
    uint8_t m_autoAnswer;
    uint8_t m_useCalledPartySubaddress;
    uint8_t m_rsvd442[338];
    sOndGenericAddressElement m_transferredToOnd;
    uint8_t m_rsvd910[2];
};
static_assert(sizeof(sMwciBlindTransferReq) == 912);
static_assert(std::is_standard_layout_v<sMwciBlindTransferReq>);
static_assert(offsetof(sMwciBlindTransferReq, m_destination) == 0);
static_assert(offsetof(sMwciBlindTransferReq, m_transferType) == 200);
static_assert(offsetof(sMwciBlindTransferReq, m_flags) == 204);
static_assert(offsetof(sMwciBlindTransferReq, m_transferringOnd) == 208);
static_assert(offsetof(sMwciBlindTransferReq, m_autoAnswer) == 440);
static_assert(offsetof(sMwciBlindTransferReq, m_useCalledPartySubaddress) == 441);
static_assert(offsetof(sMwciBlindTransferReq, m_transferredToOnd) == 780);

// UCE_MWCI_CALL_TRANSFER_ALLOWED (3), _DENIED (4), MWCI_CALL_TRANSFER (5); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciTransferResult
{
    int32_t m_transferKind;  // 1 consultation
    union  // call side (5); refusal code 503 (4)
    {
        int32_t m_partnerCallSide;
        int32_t m_responseCode;
    };
    sCommonContextId m_partnerContext;
    int32_t m_callIdIndex;    // with m_partnerContext: the transfer call id's conversion
    uint8_t m_generateCallId; // 1: a transfer call id is generated from them
    uint8_t m_rsvd33[11];
    uint8_t m_transferToAnswered;
    uint8_t m_rsvd45[55];
    cMsgPubDn m_transferringDn;
    uint8_t m_rsvd131[59];
    uint8_t m_ondc;
    uint8_t m_rsvd191[1];
};
static_assert(sizeof(sMwciTransferResult) == 192);
static_assert(std::is_standard_layout_v<sMwciTransferResult>);
static_assert(offsetof(sMwciTransferResult, m_transferKind) == 0);
static_assert(offsetof(sMwciTransferResult, m_partnerCallSide) == 4);
static_assert(offsetof(sMwciTransferResult, m_responseCode) == 4);
static_assert(offsetof(sMwciTransferResult, m_partnerContext) == 8);
static_assert(offsetof(sMwciTransferResult, m_callIdIndex) == 28);
static_assert(offsetof(sMwciTransferResult, m_generateCallId) == 32);
static_assert(offsetof(sMwciTransferResult, m_transferToAnswered) == 44);
static_assert(offsetof(sMwciTransferResult, m_transferringDn) == 100);
static_assert(offsetof(sMwciTransferResult, m_ondc) == 190);

// UCE_MWCI_MEDIA_INFO_REQ (6); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciMediaRequestData
{
    int32_t m_distinctiveRingingType;  // low byte
    uint8_t m_flags;  // bit 4 auto-answer
    // Same peers: the request renegotiates the media between the same two
    // peers (offer/answer fix-up); position chosen by this library.
    uint8_t m_samePeers;
    // The whole contact user of a conference focus (up to 128 characters and
    // a NUL): the alternative contact of the common part holds only 63 of
    // them; position chosen by this library.
    char m_focusContactUser[129];
    uint8_t m_rsvd135[213];
    int32_t m_releaseReason;
    char m_reasonText[32];
    uint8_t m_rsvd384[4];
};
static_assert(sizeof(sMwciMediaRequestData) == 388);
static_assert(std::is_standard_layout_v<sMwciMediaRequestData>);
static_assert(offsetof(sMwciMediaRequestData, m_distinctiveRingingType) == 0);
static_assert(offsetof(sMwciMediaRequestData, m_flags) == 4);
static_assert(offsetof(sMwciMediaRequestData, m_samePeers) == 5);
static_assert(offsetof(sMwciMediaRequestData, m_focusContactUser) == 6);
static_assert(offsetof(sMwciMediaRequestData, m_rsvd135) == 135);
static_assert(offsetof(sMwciMediaRequestData, m_releaseReason) == 348);
static_assert(offsetof(sMwciMediaRequestData, m_reasonText) == 352);

// CLCC / lawful-interception kinds (13..15, 28, 29); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciClccData
{
    int32_t m_liSlaveIndex;
    int32_t m_releaseReason;
};
static_assert(sizeof(sMwciClccData) == 8);
static_assert(std::is_standard_layout_v<sMwciClccData>);
static_assert(offsetof(sMwciClccData, m_liSlaveIndex) == 0);
static_assert(offsetof(sMwciClccData, m_releaseReason) == 4);

// UCE_MWCI_REDIRECTION (22) / MWCI_CALL_TRANSFER_FAIL (24); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciTransferFailure
{
    int32_t m_causeValue;
    int32_t m_sipResponseCode;
};
static_assert(sizeof(sMwciTransferFailure) == 8);
static_assert(std::is_standard_layout_v<sMwciTransferFailure>);
static_assert(offsetof(sMwciTransferFailure, m_causeValue) == 0);
static_assert(offsetof(sMwciTransferFailure, m_sipResponseCode) == 4);

// UCE_MWCI_CT_COMPLETE_PRIMARY (30) / _SECONDARY (31); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciCtComplete
{
    int32_t callStatus;  // 0 answered, 1 alerting
    uint8_t m_ctFlags;
    uint8_t m_noHold;  // bit 0
    uint8_t m_rsvd6[3];
    uint8_t isLocalTransfer;
    uint8_t m_rsvd10[2];
    int32_t m_ctType;  // 1 attended, 2, 3 recall, 4 intercept, 6 park recall
    sCommonContextId m_transferringInfoContext;
    uint32_t m_callIdIndex;
    uint8_t m_transferringInfo;  // present
    uint8_t m_rsvd41[3];
    uint8_t m_noDeliveredForD3;
    uint8_t m_passedOnToB;
    uint8_t m_rsvd46[2];
};
static_assert(sizeof(sMwciCtComplete) == 48);
static_assert(std::is_standard_layout_v<sMwciCtComplete>);
static_assert(offsetof(sMwciCtComplete, callStatus) == 0);
static_assert(offsetof(sMwciCtComplete, m_ctFlags) == 4);
static_assert(offsetof(sMwciCtComplete, m_noHold) == 5);
static_assert(offsetof(sMwciCtComplete, isLocalTransfer) == 9);
static_assert(offsetof(sMwciCtComplete, m_ctType) == 12);
static_assert(offsetof(sMwciCtComplete, m_transferringInfoContext) == 16);
static_assert(offsetof(sMwciCtComplete, m_callIdIndex) == 36);
static_assert(offsetof(sMwciCtComplete, m_transferringInfo) == 40);
static_assert(offsetof(sMwciCtComplete, m_noDeliveredForD3) == 44);
static_assert(offsetof(sMwciCtComplete, m_passedOnToB) == 45);

// Conference kinds (42, 43, 45, 51, 159); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciConfData
{
    int32_t m_changeConnResult;
    int32_t m_flowDirection;
    uint8_t m_rsvd8[104];
    int32_t m_confDenialReason;  // 4 full
    int32_t m_isCallingParty;
    int32_t m_confKind;  // 3/4 tested for UCE_MWCI_BARGEIN
    uint8_t m_rsvd124[34];
    union
    {
        cMsgDnUri m_remoteAddr;
        cMsgDnUri m_releasedPartyDnUri;
    };
    cMsgDnUri m_addingDevice;  // kinds 43 and 159
};
static_assert(sizeof(sMwciConfData) == 416);
static_assert(std::is_standard_layout_v<sMwciConfData>);
static_assert(offsetof(sMwciConfData, m_changeConnResult) == 0);
static_assert(offsetof(sMwciConfData, m_flowDirection) == 4);
static_assert(offsetof(sMwciConfData, m_confDenialReason) == 112);
static_assert(offsetof(sMwciConfData, m_isCallingParty) == 116);
static_assert(offsetof(sMwciConfData, m_confKind) == 120);
static_assert(offsetof(sMwciConfData, m_remoteAddr) == 158);
static_assert(offsetof(sMwciConfData, m_releasedPartyDnUri) == 158);
static_assert(offsetof(sMwciConfData, m_addingDevice) == 287);

// UCE_MWCI_SCC_ADD_REQ (107); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciSccAddReq
{
    uint8_t m_rsvd0[304];
    cMsgDnUri m_destDn;
    uint8_t m_rsvd433[3];
};
static_assert(sizeof(sMwciSccAddReq) == 436);
static_assert(std::is_standard_layout_v<sMwciSccAddReq>);
static_assert(offsetof(sMwciSccAddReq, m_destDn) == 304);

// UCE_MWCI_IRM_REQUEST (65) / MWCI_IRM_RESPONSE (138); SDP in m_sdp; offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciIrm
{
    int32_t m_value;  // 1 in a request; response: 1 granted, 0 refused
};
static_assert(sizeof(sMwciIrm) == 4);
static_assert(std::is_standard_layout_v<sMwciIrm>);
static_assert(offsetof(sMwciIrm, m_value) == 0);

// UCE_MWCI_UPDATE_CTX_REQ (72) / _RESP (73); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciUpdateCtxData
{
    sCommonContextId m_engineContext;
    sAliasName m_alias;
    uint8_t m_result;
    uint8_t m_flipSide;
    uint8_t m_rsvd38[2];
};
static_assert(sizeof(sMwciUpdateCtxData) == 40);
static_assert(std::is_standard_layout_v<sMwciUpdateCtxData>);
static_assert(offsetof(sMwciUpdateCtxData, m_engineContext) == 0);
static_assert(offsetof(sMwciUpdateCtxData, m_alias) == 20);
static_assert(offsetof(sMwciUpdateCtxData, m_result) == 36);
static_assert(offsetof(sMwciUpdateCtxData, m_flipSide) == 37);

// UCE_MWCI_SPE (84); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciSpe
{
    int32_t m_speType;  // eSpeType
    uint8_t m_secure;
    uint8_t m_rsvd5[3];
};
static_assert(sizeof(sMwciSpe) == 8);
static_assert(std::is_standard_layout_v<sMwciSpe>);
static_assert(offsetof(sMwciSpe, m_speType) == 0);
static_assert(offsetof(sMwciSpe, m_secure) == 4);

// UCE_MWCI_DISPLAY_UPDATE (87); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciDisplayUpdate
{
    int32_t m_distinctiveRingingType;
};
static_assert(sizeof(sMwciDisplayUpdate) == 4);
static_assert(std::is_standard_layout_v<sMwciDisplayUpdate>);
static_assert(offsetof(sMwciDisplayUpdate, m_distinctiveRingingType) == 0);

// A connection id (33 bytes); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sConnectionId
{
    char m_id[32];
    uint8_t m_flag;
};
static_assert(sizeof(sConnectionId) == 33);
static_assert(std::is_standard_layout_v<sConnectionId>);
static_assert(offsetof(sConnectionId, m_id) == 0);
static_assert(offsetof(sConnectionId, m_flag) == 32);

// UCE_MWCI_CONFEREE_ADD (99); SSAL conference id in m_conferenceId; offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciConfereeAdd
{
    uint8_t m_rsvd0[124];
    sConnectionId m_connectionId;
    uint8_t m_rsvd157[259];
    uint8_t m_flag;
    uint8_t m_rsvd417[3];
};
static_assert(sizeof(sMwciConfereeAdd) == 420);
static_assert(std::is_standard_layout_v<sMwciConfereeAdd>);
static_assert(offsetof(sMwciConfereeAdd, m_connectionId) == 124);
static_assert(offsetof(sMwciConfereeAdd, m_flag) == 416);

// UCE_MWCI_SIP_NOTIFY_EVENT_REQ (111) / _RESP (112); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciSipNotifyEvent
{
    int32_t m_eventSelector;  // 1 in a request
    uint8_t m_talkCarriedOut;  // response
    uint8_t m_rsvd5[3];
};
static_assert(sizeof(sMwciSipNotifyEvent) == 8);
static_assert(std::is_standard_layout_v<sMwciSipNotifyEvent>);
static_assert(offsetof(sMwciSipNotifyEvent, m_eventSelector) == 0);
static_assert(offsetof(sMwciSipNotifyEvent, m_talkCarriedOut) == 4);

// UCE_MWCI_CALLBACK_RESP (114); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciCallbackResp
{
    int32_t m_indicator;
    uint8_t m_rsvd4[32];
    int32_t m_displayValue1;
    int32_t m_displayValue2;
    uint8_t m_rsvd44[156];
    char m_target[32];
    int32_t m_result;  // 6 accepted
};
static_assert(sizeof(sMwciCallbackResp) == 236);
static_assert(std::is_standard_layout_v<sMwciCallbackResp>);
static_assert(offsetof(sMwciCallbackResp, m_indicator) == 0);
static_assert(offsetof(sMwciCallbackResp, m_displayValue1) == 36);
static_assert(offsetof(sMwciCallbackResp, m_displayValue2) == 40);
static_assert(offsetof(sMwciCallbackResp, m_target) == 200);
static_assert(offsetof(sMwciCallbackResp, m_result) == 232);

// Intrusion kinds (127..130); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMWCIIntrusionData
{
    int32_t m_intrusionKind;  // 2 emergency
    uint8_t m_rsvd4[4];
    uint8_t m_valid;
    uint8_t m_rsvd9[3];
};
static_assert(sizeof(sMWCIIntrusionData) == 12);
static_assert(std::is_standard_layout_v<sMWCIIntrusionData>);
static_assert(offsetof(sMWCIIntrusionData, m_intrusionKind) == 0);
static_assert(offsetof(sMWCIIntrusionData, m_valid) == 8);

// UCE_MWCI_TOGGLE_KEY (156); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciToggleKey
{
    int32_t m_subscriberIndex;
    int32_t m_serviceId;  // 224 whisper, 226 barge-in
    uint8_t m_requestKind;
    uint8_t m_rsvd9[3];
    int32_t m_toggleKeyId;
    uint16_t m_node;
    uint8_t m_rsvd18[2];
    int32_t m_status;  // eTSMStatusType
    uint8_t m_result;
    uint8_t m_rsvd25[3];
    int32_t m_featureState;
    uint8_t m_rsvd32[32];
};
static_assert(sizeof(sMwciToggleKey) == 64);
static_assert(std::is_standard_layout_v<sMwciToggleKey>);
static_assert(offsetof(sMwciToggleKey, m_subscriberIndex) == 0);
static_assert(offsetof(sMwciToggleKey, m_serviceId) == 4);
static_assert(offsetof(sMwciToggleKey, m_requestKind) == 8);
static_assert(offsetof(sMwciToggleKey, m_toggleKeyId) == 12);
static_assert(offsetof(sMwciToggleKey, m_node) == 16);
static_assert(offsetof(sMwciToggleKey, m_status) == 20);
static_assert(offsetof(sMwciToggleKey, m_result) == 24);
static_assert(offsetof(sMwciToggleKey, m_featureState) == 28);

// UCE_MWCI_HOOK_FLASH_INVOKE (193) / _INVOKE_RESP (194); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
// The receiver of a response acts on it when the service id (message offset
// 1100) is 147; the same word is read as the "response code" and the
// subscriber index (1096) as the "toggle key" of the toggle application.
struct sMwciHookFlash
{
    uint8_t m_rsvd0[4];
    int32_t m_result;  // response only
    union
    {
        int32_t m_subscriberIndex;
        int32_t m_toggleKey;
    };
    union  // 147
    {
        int32_t m_serviceId;
        int32_t m_responseCode;
    };
    int32_t m_toggleKeyId;
};
static_assert(sizeof(sMwciHookFlash) == 20);
static_assert(std::is_standard_layout_v<sMwciHookFlash>);
static_assert(offsetof(sMwciHookFlash, m_result) == 4);
static_assert(offsetof(sMwciHookFlash, m_subscriberIndex) == 8);
static_assert(offsetof(sMwciHookFlash, m_serviceId) == 12);
static_assert(offsetof(sMwciHookFlash, m_toggleKeyId) == 16);
static_assert(offsetof(sMwciHookFlash, m_toggleKey) == 8);
static_assert(offsetof(sMwciHookFlash, m_responseCode) == 12);

// UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS (145): ad-hoc conference data,
// 440 bytes at message offset 1088 (the conference id at message offset 420
// belongs to the other conference kinds). Only the sender's model id and the
// secure flag are filled; their positions are chosen by this library.
struct sMwciAdHocConfData
{
    int32_t m_modelId;  // position chosen by this library
    uint8_t m_secure;  // position chosen by this library
    uint8_t m_rsvd5[435];
};

static_assert(sizeof(sMwciAdHocConfData) == 440);
static_assert(std::is_standard_layout_v<sMwciAdHocConfData>);
static_assert(offsetof(sMwciAdHocConfData, m_modelId) == 0);
static_assert(offsetof(sMwciAdHocConfData, m_secure) == 4);

// UCE_MWCI_SCC_BARGEIN_REQ (160): a silent-monitoring supervisor asks the
// conference controller (service 189) to bring it into a monitored call.
// The first 144 bytes are the request as the monitoring service writes it;
// the requester block after them is this library's (positions chosen by
// this library): where the answer goes and who barges in. Offsets from the
// start of the type-specific area (sUceMWCInfo offset 1008, message offset
// 1088).
struct sMwciSccBargeInReq
{
    sCommonContextId m_ctxToBargeIn;  // the monitored call
    sAliasName m_uceAlias;            // the call engine that holds it
    int32_t m_bargeInType;            // eSccBargeInType: 0..4
    int32_t m_targetSide;             // the monitored party's half call: model 1 or 2
    cMsgSubDn m_targetDn;             // the monitored party's number
    sMwciToggleKey m_toggleData;
    sCommonContextId m_cstaCallId;
    // Requester block (positions chosen by this library).
    sCommonContextId m_requesterContext;  // the supervisor's call
    sAliasName m_requesterAlias;          // its call engine
    int32_t m_requesterModel;             // the model the answer is for
    cMsgDnUri m_supervisor;               // the number that barges in
};
static_assert(sizeof(sMwciSccBargeInReq) == 316);
static_assert(std::is_standard_layout_v<sMwciSccBargeInReq>);
static_assert(offsetof(sMwciSccBargeInReq, m_ctxToBargeIn) == 0);
static_assert(offsetof(sMwciSccBargeInReq, m_uceAlias) == 20);
static_assert(offsetof(sMwciSccBargeInReq, m_bargeInType) == 36);
static_assert(offsetof(sMwciSccBargeInReq, m_targetSide) == 40);
static_assert(offsetof(sMwciSccBargeInReq, m_targetDn) == 44);
static_assert(offsetof(sMwciSccBargeInReq, m_toggleData) == 60);
static_assert(offsetof(sMwciSccBargeInReq, m_cstaCallId) == 124);
static_assert(offsetof(sMwciSccBargeInReq, m_requesterContext) == 144);
static_assert(offsetof(sMwciSccBargeInReq, m_requesterAlias) == 164);
static_assert(offsetof(sMwciSccBargeInReq, m_requesterModel) == 180);
static_assert(offsetof(sMwciSccBargeInReq, m_supervisor) == 184);

// UCE_MWCI_SCC_BARGEIN_RESP (137): the conference controller's answer to a
// barge-in request; the conference's store id is the information's
// conference id (positions chosen by this library).
struct sMwciSccBargeInResp
{
    int32_t m_result;  // 0 success, 1 failure
    int32_t m_reason;  // eSccBargeInFailure when it failed
    char m_connectionId[33];  // the supervisor's connection in the conference
    uint8_t m_rsvd41[3];
};
static_assert(sizeof(sMwciSccBargeInResp) == 44);
static_assert(std::is_standard_layout_v<sMwciSccBargeInResp>);
static_assert(offsetof(sMwciSccBargeInResp, m_result) == 0);
static_assert(offsetof(sMwciSccBargeInResp, m_reason) == 4);
static_assert(offsetof(sMwciSccBargeInResp, m_connectionId) == 8);

// Why the conference controller refused a barge-in.
enum eSccBargeInFailure : int32_t
{
    SCC_BARGEIN_OK = 0,
    SCC_BARGEIN_BAD_REQUEST = 1,      // cut short, unknown type or side, no supervisor
    SCC_BARGEIN_NO_CALL = 2,          // the call is not there or has no such party
    SCC_BARGEIN_ALREADY_BRIDGED = 3,  // the call already has a barge-in conference
    SCC_BARGEIN_NOT_WRITTEN = 4,      // the conference could not be stored
};

// Source block of the silent-monitoring kinds (plug-in data from offset 40); offsets from the start of the type-specific area (sUceMWCInfo offset 1008, message offset 1088).
struct sMwciSilmSource
{
    sAliasName m_alias;
    sCommonContextId m_context;
    int32_t m_requestorModel;
};
static_assert(sizeof(sMwciSilmSource) == 40);
static_assert(std::is_standard_layout_v<sMwciSilmSource>);
static_assert(offsetof(sMwciSilmSource, m_alias) == 0);
static_assert(offsetof(sMwciSilmSource, m_context) == 16);
static_assert(offsetof(sMwciSilmSource, m_requestorModel) == 36);

// The type-specific area of sUceMWCInfo (2000 bytes), one view per kind.
struct uMwciSpeData
{
    union
    {
        uint8_t m_raw[2000];
        sMwciSpeData m_generic;
        sMwciTransferReq m_transferReq;
        sMwciBlindTransferReq m_blindTransferReq;
        sMwciTransferResult m_transferResult;
        sMwciMediaRequestData m_mediaRequest;
        sMwciClccData m_clcc;
        sMwciTransferFailure m_transferFailure;
        sMwciCtComplete m_ctComplete;
        sMwciConfData m_conf;
        sMwciSccAddReq m_sccAddReq;
        sMwciIrm m_irm;
        sMwciUpdateCtxData m_updateCtx;
        sMwciSpe m_spe;
        sMwciDisplayUpdate m_displayUpdate;
        sMwciConfereeAdd m_confereeAdd;
        sMwciSipNotifyEvent m_sipNotifyEvent;
        sMwciCallbackResp m_callbackResp;
        sMWCIIntrusionData m_intrusion;
        sMwciToggleKey m_toggleKey;
        sMwciHookFlash m_hookFlash;
        sMwciAdHocConfData m_adHocConfData;
        sMwciSilmSource m_silmSource;
        sMwciSccBargeInReq m_sccBargeInReq;
        sMwciSccBargeInResp m_sccBargeInResp;
    };
};
static_assert(sizeof(uMwciSpeData) == 2000);
static_assert(std::is_standard_layout_v<uMwciSpeData>);
static_assert(offsetof(uMwciSpeData, m_raw) == 0);
static_assert(offsetof(uMwciSpeData, m_generic) == 0);
static_assert(offsetof(uMwciSpeData, m_transferReq) == 0);
static_assert(offsetof(uMwciSpeData, m_blindTransferReq) == 0);
static_assert(offsetof(uMwciSpeData, m_transferResult) == 0);
static_assert(offsetof(uMwciSpeData, m_mediaRequest) == 0);
static_assert(offsetof(uMwciSpeData, m_clcc) == 0);
static_assert(offsetof(uMwciSpeData, m_transferFailure) == 0);
static_assert(offsetof(uMwciSpeData, m_ctComplete) == 0);
static_assert(offsetof(uMwciSpeData, m_conf) == 0);
static_assert(offsetof(uMwciSpeData, m_sccAddReq) == 0);
static_assert(offsetof(uMwciSpeData, m_irm) == 0);
static_assert(offsetof(uMwciSpeData, m_updateCtx) == 0);
static_assert(offsetof(uMwciSpeData, m_spe) == 0);
static_assert(offsetof(uMwciSpeData, m_displayUpdate) == 0);
static_assert(offsetof(uMwciSpeData, m_confereeAdd) == 0);
static_assert(offsetof(uMwciSpeData, m_sipNotifyEvent) == 0);
static_assert(offsetof(uMwciSpeData, m_callbackResp) == 0);
static_assert(offsetof(uMwciSpeData, m_intrusion) == 0);
static_assert(offsetof(uMwciSpeData, m_toggleKey) == 0);
static_assert(offsetof(uMwciSpeData, m_hookFlash) == 0);
static_assert(offsetof(uMwciSpeData, m_silmSource) == 0);
static_assert(offsetof(uMwciSpeData, m_sccBargeInReq) == 0);
static_assert(offsetof(uMwciSpeData, m_sccBargeInResp) == 0);

// User data of a multi-way call information (272 bytes).
struct sUceUserData
{
    int32_t m_length;  // 0..268
    char m_text[268];
};
static_assert(sizeof(sUceUserData) == 272);
static_assert(std::is_standard_layout_v<sUceUserData>);
static_assert(offsetof(sUceUserData, m_length) == 0);
static_assert(offsetof(sUceUserData, m_text) == 4);

// Multi-way call information (5960 bytes; at message offset 80, copied into events 25/26).
struct sUceMWCInfo
{
    uint64_t m_existingMsgParameters;
    uint64_t m_existingMsgParametersExt;
    union
    {
        uint64_t m_existingMsgParametersExt2;
        uint64_t m_mwciFlags1;
    };
    union
    {
        uint64_t m_existingMsgParametersExt3;
        uint64_t m_mwciFlags2;
    };
    uint64_t m_processedServices;  // cleared before leaving the engine
    int32_t m_smType;
    int32_t m_multiWayCallInfoType;  // eMultiWayCallInfoType
    sGIDData m_gidData;
    sTIDData m_tidData;
    char m_groupIdentifier[16];
    union
    {
        sCisDisplayInfo m_displayInfo;
        sCisDisplayInfo m_cisDisplay;
    };
    int32_t m_hopCount;
    union  // 420 in the message: the ad-hoc conference data; its first word is the SSAL conference id
    {
        uint32_t m_conferenceId;
        sAdHocConferenceInfo m_adHocConferenceInfo;
    };
    int32_t m_localImpactLevel;
    int32_t m_callImpactLevel;
    sUceUserData m_userData;
    sPnPData m_precedenceData;  // position chosen by this library
    // d+796..d+1007: common members whose position is chosen by this library.
    uint8_t m_displayFlags;  // position chosen by this library; bit 3: display from Remote-Party-ID
    uint8_t m_ctTandemPossible;  // position chosen by this library
    // A transfer's call status and local-transfer mark travel in the
    // transfer data (m_mwciSpeData.m_ctComplete), where the engine and the
    // services write and read them.
    uint8_t m_rsvd798;
    uint8_t m_ctTandemForced;  // position chosen by this library
    int32_t m_rsvd800;
    sClassmarks m_classMarks;  // position chosen by this library
    int32_t m_ctPartnerType;  // position chosen by this library
    // The call level travels in m_callImpactLevel (first presence word bit 38).
    int32_t m_rsvd812;
    int32_t m_trigBySipINVITE;  // position chosen by this library
    int32_t m_dssCallType;  // position chosen by this library
    cMsgPubDn m_chargeNumber;  // position chosen by this library
    uint8_t m_altContactPresent;  // position chosen by this library
    char m_altContact[64];  // position chosen by this library
    uint8_t m_altContactIsFocus;  // position chosen by this library
    // Request mark: set by a sender whose information asks the receiving
    // leg to act on it (a media request the leg must take up or refuse);
    // position chosen by this library.
    uint8_t m_requestMark;
    sAcceptedPnPData m_acceptedPriorities;  // position chosen by this library
    uMwciSpeData m_mwciSpeData;
    uint8_t m_mwciFlags;  // UCE_MWCI_FLAGS_*
    uint8_t m_rsvd3009[3];
    // From-header display of the party (with UCE_MSGPARAM_FROM_DISPLAY_INFO);
    // position chosen by this library.
    sCisDisplayInfo m_fromDisplayInfo;
    uint8_t m_rsvd3252[16];
    sUceSdpArea m_sdp;
};
static_assert(sizeof(sUceMWCInfo) == 5960);
static_assert(std::is_standard_layout_v<sUceMWCInfo>);
static_assert(offsetof(sUceMWCInfo, m_existingMsgParameters) == 0);
static_assert(offsetof(sUceMWCInfo, m_existingMsgParametersExt) == 8);
static_assert(offsetof(sUceMWCInfo, m_existingMsgParametersExt2) == 16);
static_assert(offsetof(sUceMWCInfo, m_mwciFlags1) == 16);
static_assert(offsetof(sUceMWCInfo, m_existingMsgParametersExt3) == 24);
static_assert(offsetof(sUceMWCInfo, m_mwciFlags2) == 24);
static_assert(offsetof(sUceMWCInfo, m_processedServices) == 32);
static_assert(offsetof(sUceMWCInfo, m_smType) == 40);
static_assert(offsetof(sUceMWCInfo, m_multiWayCallInfoType) == 44);
static_assert(offsetof(sUceMWCInfo, m_gidData) == 48);
static_assert(offsetof(sUceMWCInfo, m_tidData) == 64);
static_assert(offsetof(sUceMWCInfo, m_groupIdentifier) == 80);
static_assert(offsetof(sUceMWCInfo, m_displayInfo) == 96);
static_assert(offsetof(sUceMWCInfo, m_cisDisplay) == 96);
static_assert(offsetof(sUceMWCInfo, m_hopCount) == 336);
static_assert(offsetof(sUceMWCInfo, m_conferenceId) == 340);
static_assert(offsetof(sUceMWCInfo, m_adHocConferenceInfo) == 340);
static_assert(offsetof(sUceMWCInfo, m_localImpactLevel) == 484);
static_assert(offsetof(sUceMWCInfo, m_callImpactLevel) == 488);
static_assert(offsetof(sUceMWCInfo, m_userData) == 492);
static_assert(offsetof(sUceMWCInfo, m_precedenceData) == 764);
static_assert(offsetof(sUceMWCInfo, m_displayFlags) == 796);
static_assert(offsetof(sUceMWCInfo, m_ctTandemPossible) == 797);
static_assert(offsetof(sUceMWCInfo, m_rsvd798) == 798);
static_assert(offsetof(sUceMWCInfo, m_ctTandemForced) == 799);
static_assert(offsetof(sUceMWCInfo, m_rsvd800) == 800);
static_assert(offsetof(sUceMWCInfo, m_classMarks) == 804);
static_assert(offsetof(sUceMWCInfo, m_ctPartnerType) == 808);
static_assert(offsetof(sUceMWCInfo, m_rsvd812) == 812);
static_assert(offsetof(sUceMWCInfo, m_trigBySipINVITE) == 816);
static_assert(offsetof(sUceMWCInfo, m_dssCallType) == 820);
static_assert(offsetof(sUceMWCInfo, m_chargeNumber) == 824);
static_assert(offsetof(sUceMWCInfo, m_altContactPresent) == 855);
static_assert(offsetof(sUceMWCInfo, m_altContact) == 856);
static_assert(offsetof(sUceMWCInfo, m_altContactIsFocus) == 920);
static_assert(offsetof(sUceMWCInfo, m_requestMark) == 921);
static_assert(offsetof(sUceMWCInfo, m_acceptedPriorities) == 922);
static_assert(offsetof(sUceMWCInfo, m_mwciSpeData) == 1008);
static_assert(offsetof(sUceMWCInfo, m_mwciFlags) == 3008);
static_assert(offsetof(sUceMWCInfo, m_fromDisplayInfo) == 3012);
static_assert(offsetof(sUceMWCInfo, m_sdp) == 3268);

// The longest focus contact user a media request carries.
inline constexpr std::size_t kUceMwciFocusUserMax = sizeof(sMwciMediaRequestData::m_focusContactUser) - 1;

// Marks a media request (kind 6) as coming from a conference focus whose
// contact user is `user` (cut to 128 characters): the whole user goes into
// the request's own data, and as much as fits into the common alternative
// contact, which the engine and the services copy with every kind.
inline void uceMwciSetFocusContact(sUceMWCInfo& info, std::string_view user)
{
    const std::string_view kept = user.substr(0, kUceMwciFocusUserMax);
    char* whole = info.m_mwciSpeData.m_mediaRequest.m_focusContactUser;
    std::memset(whole, 0, sizeof info.m_mwciSpeData.m_mediaRequest.m_focusContactUser);
    std::memcpy(whole, kept.data(), kept.size());
    std::memset(info.m_altContact, 0, sizeof info.m_altContact);
    std::memcpy(info.m_altContact, kept.data(), std::min(kept.size(), sizeof info.m_altContact - 1));
    info.m_altContactPresent = 1;
    info.m_altContactIsFocus = 1;
}

// The alternative contact text of an information: a media request's whole
// focus user when it carries one, else the common alternative contact.
// Bounded by the fields, whatever the bytes hold.
inline std::string uceMwciAltContact(const sUceMWCInfo& info)
{
    if (info.m_multiWayCallInfoType == UCE_MWCI_MEDIA_INFO_REQ)
    {
        const char* whole = info.m_mwciSpeData.m_mediaRequest.m_focusContactUser;
        const std::size_t n = ::strnlen(whole, kUceMwciFocusUserMax);
        if (n != 0)
            return std::string(whole, n);
    }
    return std::string(info.m_altContact, ::strnlen(info.m_altContact, sizeof info.m_altContact));
}

// MWC_INFO (type 25): 7488 bytes without tunnelled data. The tunnelled area
// follows the fixed part behind its own length field (positions chosen by
// this library): the multi-way call information that services copy between
// legs never carries a length without its area, and a message of 7488
// bytes has no tunnelled data.
struct cUceMultiWayCallInfo
{
    UCE_BASE_MSG_MEMBERS
    sSvcInitRequest m_svcInitRequest;  // service start list of the event
    sUceMWCInfo m_info;
    sSynchronizationData m_syncData;
    union
    {
        uint32_t m_protocolDataLength;
        uint32_t m_pduLength;
    };
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_MWC_INFO;
    static constexpr uint32_t kFixedLength = 7488;
    static constexpr uint32_t kPduLengthOffset = 7488;
    static constexpr uint32_t kPduOffset = 7492;
    // A message is built without an area; preparePdu() ties an empty one to
    // the length field before items are added.
    cUceMultiWayCallInfo()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    int preparePdu() { return m_pduInfo.init(m_pduLength, cUcePduInfo::kControlValue); }
    // 7488 while the area holds no item; else the area's length behind its
    // length field, rounded up to a multiple of 4.
    uint32_t sendLength() const
    {
        return m_pduLength <= cUcePduInfo::kHeaderSize ? kFixedLength : ucePduMsgSendLength(kPduOffset, m_pduLength);
    }
};
static_assert(sizeof(cUceMultiWayCallInfo) == 10992);
static_assert(sizeof(cUceMultiWayCallInfo) <= UCE_MAX_MSG_SIZE);
static_assert(std::is_standard_layout_v<cUceMultiWayCallInfo>);
static_assert(offsetof(cUceMultiWayCallInfo, m_svcInitRequest) == 72);
static_assert(offsetof(cUceMultiWayCallInfo, m_info) == 80);
static_assert(offsetof(cUceMultiWayCallInfo, m_syncData) == 6040);
static_assert(offsetof(cUceMultiWayCallInfo, m_protocolDataLength) == cUceMultiWayCallInfo::kPduLengthOffset);
static_assert(offsetof(cUceMultiWayCallInfo, m_pduInfo) == cUceMultiWayCallInfo::kPduOffset);
