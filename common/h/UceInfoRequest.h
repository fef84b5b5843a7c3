// Information request and response (cUceInfoRequest), audit message (cUceAudit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRecords.h"

// m_InfoType.
enum eUceInfoType : int32_t
{
    REQ_DCPU = 1,            // directed call pickup
    REQ_CCS_SCAN = 19,       // call completion scan of SIP subscribers
    RE_CCS_SIPQ = 23,        // QSIG call completion
    REQ_SESSION_COUNT = 25,  // session count
    REQ_NWCPU = 28,          // network-wide call pickup
    RESP_NWCPU = 32,
};
constexpr int32_t CCS_SIPQ_REQUEST = 8;

// Call-completion service type (m_ccKind).
enum eCcsSvcType : int32_t
{
    CCS_SVC_NONE = 0,
    CCS_SVC_CCBS = 1,
    CCS_SVC_CCNR = 2,
};

// QSIG call-completion operation (m_operType).
enum eCCSSipQOperationType : int32_t
{
    CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS = 0,
    CCS_SIPQ_REQ_CALL_SETUP_COMPLETE = 1,
    CCS_SIPQ_REQ_REMOVE_EXISTING_REQUEST = 2,
    CCS_SIPQ_REQ_DEACTIVATION = 3,
    CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST = 4,
    CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST = 5,
    CCS_SIPQ_RESP_IMD_PROCESSING = 6,
    CCS_SIPQ_RESP_REACTIVATION_ATTEMPT = 7,
    CCS_SIPQ_RESP_DELAYED_PROCESSING = 8,
    CCS_SIPQ_RESP_ERROR_SHORT_TERM = 9,
    CCS_SIPQ_RESP_ERROR_LONG_TERM = 10,
    CCS_SIPQ_RESP_CANCEL = 11,
    CCS_SIPQ_ACK = 12,
    CCS_SIPQ_VOID = 13,
};

// cUceAudit::m_auditType.
enum eAuditType : int32_t
{
    AuditTypeRequest = 1,
    AuditTypeResponse = 2,
    AuditTypeAuditAll = 3,
    AuditTypeLongCallTeardown = 4,  // also read as "forced by the caller"
    AuditTypeLongCallRequest = 5,
};
constexpr eAuditType AuditTypeForcedByCaller = AuditTypeLongCallTeardown;

// cUceAudit::m_auditResponse.
enum eAuditResponse : int32_t
{
    UCE_AUDIT_ACK = 1,   // the context exists
    UCE_AUDIT_NACK = 2,  // no such context
};

// Information kind 19 (CCS scan of SIP subscribers), from message offset 80.
struct sCCScanSipEtsiReqResp
{
    int32_t m_reqRespType;  // eCCSReType
    int32_t m_svcType;  // 3
    int32_t m_epId;
    char m_callId[32];
    int32_t m_expires;
    sUceOrigAddressElement callingParty;
    sUceGenericAddressElement calledPty;
    uint32_t m_eventLen;  // 0..222
    char m_event[222];
    uint8_t m_rsvd678[2];
    char m_reference[62];
    uint8_t m_rsvd742[2];
};
static_assert(sizeof(sCCScanSipEtsiReqResp) == 744);
static_assert(std::is_standard_layout_v<sCCScanSipEtsiReqResp>);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_reqRespType) == 0);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_svcType) == 4);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_epId) == 8);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_callId) == 12);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_expires) == 44);
static_assert(offsetof(sCCScanSipEtsiReqResp, callingParty) == 48);
static_assert(offsetof(sCCScanSipEtsiReqResp, calledPty) == 252);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_eventLen) == 452);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_event) == 456);
static_assert(offsetof(sCCScanSipEtsiReqResp, m_reference) == 680);

// Information kind 23 (QSIG call completion), from message offset 80.
struct sUceInfoCcsSipq
{
    union  // 8 CCS_SIPQ_REQUEST
    {
        int32_t m_requestType;
        int32_t m_ccsMsgClass;
    };
    int32_t m_ccKind;  // eCcsSvcType: 1 CCBS, 2 CCNR
    int32_t m_operType;  // eCCSSipQOperationType; 8 delayed processing
    int32_t m_endpointType;
    int32_t m_endpointId;
    char m_callId[128];
    sUceOrigAddressElement m_ccNumberA;
    sUceGenericAddressElement m_ccNumberB;
    char m_dn[33];
    uint8_t m_rsvd585[3];
    int32_t m_value588;
    uint8_t m_flag592;
    uint8_t m_canRetainService;
    uint8_t m_flag594;
    uint8_t m_rsvd595[1];
    int32_t m_value596;  // 5
    char m_qRef[62];
    uint8_t m_pathReservationSupported;
    uint8_t m_rsvd663[1];
};
static_assert(sizeof(sUceInfoCcsSipq) == 664);
static_assert(std::is_standard_layout_v<sUceInfoCcsSipq>);
static_assert(offsetof(sUceInfoCcsSipq, m_requestType) == 0);
static_assert(offsetof(sUceInfoCcsSipq, m_ccsMsgClass) == 0);
static_assert(offsetof(sUceInfoCcsSipq, m_ccKind) == 4);
static_assert(offsetof(sUceInfoCcsSipq, m_operType) == 8);
static_assert(offsetof(sUceInfoCcsSipq, m_endpointType) == 12);
static_assert(offsetof(sUceInfoCcsSipq, m_endpointId) == 16);
static_assert(offsetof(sUceInfoCcsSipq, m_callId) == 20);
static_assert(offsetof(sUceInfoCcsSipq, m_ccNumberA) == 148);
static_assert(offsetof(sUceInfoCcsSipq, m_ccNumberB) == 352);
static_assert(offsetof(sUceInfoCcsSipq, m_dn) == 552);
static_assert(offsetof(sUceInfoCcsSipq, m_value588) == 588);
static_assert(offsetof(sUceInfoCcsSipq, m_flag592) == 592);
static_assert(offsetof(sUceInfoCcsSipq, m_canRetainService) == 593);
static_assert(offsetof(sUceInfoCcsSipq, m_flag594) == 594);
static_assert(offsetof(sUceInfoCcsSipq, m_value596) == 596);
static_assert(offsetof(sUceInfoCcsSipq, m_qRef) == 600);
static_assert(offsetof(sUceInfoCcsSipq, m_pathReservationSupported) == 662);

// Information kinds 28/32 (network-wide call pickup), from message offset 80.
struct sUceInfoNwCpu
{
    uint8_t m_rsvd0[4];
    char m_callingNumber[32];
    uint8_t m_rsvd36[4];
    char m_accessCode[32];  // destination access code / remote CPU id
    int32_t m_secondKey;
    uint8_t m_rsvd76[32];
    int32_t m_gatewayEpid;
    uint8_t m_rsvd112[484];
    char m_calledNumber[65];
    uint8_t m_rsvd661[3];
    sPick m_pickData;  // position chosen by this library
    int32_t m_groupIndErrorCode;  // right after m_pickData
    sUceGenericAddressElement m_pickCalledAddress;  // position chosen by this library
    uint8_t m_spickSet;  // position chosen by this library
    uint8_t m_rsvd1373[3];
};
static_assert(sizeof(sUceInfoNwCpu) == 1376);
static_assert(std::is_standard_layout_v<sUceInfoNwCpu>);
static_assert(offsetof(sUceInfoNwCpu, m_callingNumber) == 4);
static_assert(offsetof(sUceInfoNwCpu, m_accessCode) == 40);
static_assert(offsetof(sUceInfoNwCpu, m_secondKey) == 72);
static_assert(offsetof(sUceInfoNwCpu, m_gatewayEpid) == 108);
static_assert(offsetof(sUceInfoNwCpu, m_calledNumber) == 596);
static_assert(offsetof(sUceInfoNwCpu, m_pickData) == 664);
static_assert(offsetof(sUceInfoNwCpu, m_groupIndErrorCode) == 1168);
static_assert(offsetof(sUceInfoNwCpu, m_pickCalledAddress) == 1172);
static_assert(offsetof(sUceInfoNwCpu, m_spickSet) == 1372);

// Information kind 1 request (directed call pickup), from message offset 80.
struct sUceInfoDcpuRequest
{
    cMsgSubDn m_targetDn;
};
static_assert(sizeof(sUceInfoDcpuRequest) == 16);
static_assert(std::is_standard_layout_v<sUceInfoDcpuRequest>);
static_assert(offsetof(sUceInfoDcpuRequest, m_targetDn) == 0);

// Information kind 1 response (directed call pickup), from message offset 80.
struct sUceInfoDcpuResponse
{
    uint8_t m_found;
    uint8_t m_rsvd1[3];
    sCommonContextId m_foundContext;
    sAliasName m_primaryAlias;
    int32_t m_direction;  // 0 initiator, 1 other
    int32_t m_state;  // 0 alerting, 2 held
};
static_assert(sizeof(sUceInfoDcpuResponse) == 48);
static_assert(std::is_standard_layout_v<sUceInfoDcpuResponse>);
static_assert(offsetof(sUceInfoDcpuResponse, m_found) == 0);
static_assert(offsetof(sUceInfoDcpuResponse, m_foundContext) == 4);
static_assert(offsetof(sUceInfoDcpuResponse, m_primaryAlias) == 24);
static_assert(offsetof(sUceInfoDcpuResponse, m_direction) == 40);
static_assert(offsetof(sUceInfoDcpuResponse, m_state) == 44);

// Information kind 25 (session count), from message offset 80.
struct sUceInfoSessionCount
{
    int32_t m_zeroCount;  // 1 when the count is 0
    int32_t m_value;  // 3
    int32_t m_endpointId;
};
static_assert(sizeof(sUceInfoSessionCount) == 12);
static_assert(std::is_standard_layout_v<sUceInfoSessionCount>);
static_assert(offsetof(sUceInfoSessionCount, m_zeroCount) == 0);
static_assert(offsetof(sUceInfoSessionCount, m_value) == 4);
static_assert(offsetof(sUceInfoSessionCount, m_endpointId) == 8);

// MLHG dequeue request, from message offset 80.
struct sUceInfoMlhgDequeue
{
    int32_t m_pilotProfileId;
    int32_t m_destIndex;
    int32_t m_destEndpointId;
    int32_t m_destKind;  // 2, 1, 0
    uint8_t m_rsvd16[8];
    int32_t m_value104;  // 11
};
static_assert(sizeof(sUceInfoMlhgDequeue) == 28);
static_assert(std::is_standard_layout_v<sUceInfoMlhgDequeue>);
static_assert(offsetof(sUceInfoMlhgDequeue, m_pilotProfileId) == 0);
static_assert(offsetof(sUceInfoMlhgDequeue, m_destIndex) == 4);
static_assert(offsetof(sUceInfoMlhgDequeue, m_destEndpointId) == 8);
static_assert(offsetof(sUceInfoMlhgDequeue, m_destKind) == 12);
static_assert(offsetof(sUceInfoMlhgDequeue, m_value104) == 24);

// The kind-dependent part of an information request/response (offsets 80..9087).
struct uUceInfoRequestData
{
    union
    {
        uint8_t m_raw[9008];
        sCCScanSipEtsiReqResp m_ccScan;
        sUceInfoCcsSipq m_ccsSipq;
        sUceInfoNwCpu m_nwCpu;
        sUceInfoDcpuRequest m_dcpuRequest;
        sUceInfoDcpuResponse m_dcpuResponse;
        sUceInfoSessionCount m_sessionCount;
        sUceInfoMlhgDequeue m_mlhgDequeue;
    };
};
static_assert(sizeof(uUceInfoRequestData) == 9008);
static_assert(std::is_standard_layout_v<uUceInfoRequestData>);
static_assert(offsetof(uUceInfoRequestData, m_raw) == 0);
static_assert(offsetof(uUceInfoRequestData, m_ccScan) == 0);
static_assert(offsetof(uUceInfoRequestData, m_ccsSipq) == 0);
static_assert(offsetof(uUceInfoRequestData, m_nwCpu) == 0);
static_assert(offsetof(uUceInfoRequestData, m_dcpuRequest) == 0);
static_assert(offsetof(uUceInfoRequestData, m_dcpuResponse) == 0);
static_assert(offsetof(uUceInfoRequestData, m_sessionCount) == 0);
static_assert(offsetof(uUceInfoRequestData, m_mlhgDequeue) == 0);

// INFO_REQUEST (type 22) and INFO_RESPONSE (type 23): 9096 bytes.
struct cUceInfoRequest
{
    UCE_BASE_MSG_MEMBERS
    union  // addressee model id
    {
        int32_t m_msgClass;
        int32_t infoRequestorID;
    };
    int32_t m_InfoType;  // eUceInfoType
    uUceInfoRequestData m_data;
    uint8_t m_tail[8];  // zero

    static constexpr int32_t kMessageType = UCE_MSGTYPE_INFO_REQUEST;
    static constexpr uint32_t kFixedLength = 9096;
    cUceInfoRequest()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceInfoRequest) == 9096);
static_assert(std::is_standard_layout_v<cUceInfoRequest>);
static_assert(offsetof(cUceInfoRequest, m_msgClass) == 72);
static_assert(offsetof(cUceInfoRequest, infoRequestorID) == 72);
static_assert(offsetof(cUceInfoRequest, m_InfoType) == 76);
static_assert(offsetof(cUceInfoRequest, m_data) == 80);
static_assert(offsetof(cUceInfoRequest, m_tail) == 9088);

// INFO_RESPONSE (type 23): the same image as the request.
struct cUceInfoResponse : cUceInfoRequest
{
    static constexpr int32_t kMessageType = UCE_MSGTYPE_INFO_RESPONSE;
    cUceInfoResponse() { m_messageId = kMessageType; }
};
static_assert(sizeof(cUceInfoResponse) == 9096);
static_assert(std::is_standard_layout_v<cUceInfoResponse>);

// Audit message ("AreUThere", type 24): 136 bytes.
struct cUceAudit
{
    UCE_BASE_MSG_MEMBERS
    int32_t m_auditType;  // eAuditType
    uint8_t m_continueWithOtherLegs;
    // A request with this set is acknowledged only when the leg is answered
    // (its caller was sent, or is being sent, the answer), not merely held.
    uint8_t m_askAnswered;
    uint8_t m_rsvd78[2];
    int32_t m_auditResponse;  // eAuditResponse
    uint8_t m_requesterData[52];  // echoed unchanged

    static constexpr int32_t kMessageType = UCE_MSGTYPE_AUDIT;
    static constexpr uint32_t kFixedLength = 136;
    cUceAudit()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceAudit) == 136);
static_assert(std::is_standard_layout_v<cUceAudit>);
static_assert(offsetof(cUceAudit, m_auditType) == 72);
static_assert(offsetof(cUceAudit, m_continueWithOtherLegs) == 76);
static_assert(offsetof(cUceAudit, m_askAnswered) == 77);
static_assert(offsetof(cUceAudit, m_auditResponse) == 80);
static_assert(offsetof(cUceAudit, m_requesterData) == 84);
