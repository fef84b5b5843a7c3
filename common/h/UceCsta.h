// CSTA call-engine messages shared by the CSTA plug-in and the CSTA
// signalling manager.
//
// Here: the CSTA message header with its set-mask (cCstaBaseMsg) and the
// CSTA information (cCstaInformation, sCstaInfoData).
// Reserved: the marshalled messages (cMarshalledUCEMessage and the classes
// built on it: cCstaRequest, cCstaResponse, cCstaEventElement, cCrsRequest)
// are defined together with the CSTA signalling; the user-agent CSTA message
// (cUaCstaMsg) is in UaCstaMsg.h. This header fixes their message types and
// platform message types so that dispatch code can name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UaCstaMsg.h"
#include "UceBaseMsg.h"

// Call-engine message types of the CSTA messages (m_messageId).
constexpr int32_t UCE_CSTA_MSGTYPE_REQUEST = UCE_MSGTYPE_CSTA_REQUEST;       // 30, cCstaRequest
constexpr int32_t UCE_CSTA_MSGTYPE_RESPONSE = UCE_MSGTYPE_CSTA_RESPONSE;     // 31, cCstaResponse
constexpr int32_t UCE_CSTA_MSGTYPE_INFO = UCE_MSGTYPE_CSTA_INFO;             // 32, cCstaInformation
constexpr int32_t UCE_CSTA_MSGTYPE_EVENT = UCE_MSGTYPE_CSTA_EVENT;           // 33, cCstaEventElement
constexpr int32_t UCE_CSTA_MSGTYPE_CRS_REQUEST = UCE_MSGTYPE_CRS_REQUEST;    // 39, cCrsRequest

// Size of a CSTA information message (header, set mask, payload).
constexpr uint32_t UCE_CSTA_INFO_SIZE = 4596;

// Platform message types around CSTA.
constexpr uint32_t UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE = 0x10014B9;  // bundle of CSTA events
constexpr uint32_t UCE_VYT_MSGTYPE_UA_CSTA = 0x10014C7;            // cUaCstaMsg

// Set-mask bits of a CSTA message: which header members were set.
constexpr uint32_t UCE_CSTA_SET_MESSAGE_ID = 0x1;
constexpr uint32_t UCE_CSTA_SET_SOURCE_CONTEXT = 0x2;
constexpr uint32_t UCE_CSTA_SET_DEST_CONTEXT = 0x4;
constexpr uint32_t UCE_CSTA_SET_SOURCE_ALIAS = 0x8;
constexpr uint32_t UCE_CSTA_SET_TRACE_FLAG = 0x10;
constexpr uint32_t UCE_CSTA_SET_TRACE_ID = 0x20;
constexpr uint32_t UCE_CSTA_SET_CALL_SIDE = 0x40;
constexpr uint32_t UCE_CSTA_SET_INFO_DATA = 0x100;  // cCstaInformation only

// Kinds of CSTA information (sCstaInfoData::m_CstaInfoType).
enum eCstaInfoType : int32_t
{
    CSTAINFO_TYPE_NONE = 0,
    CSTAINFO_TYPE_MLHG = 1,
    CSTAINFO_TYPE_ONS = 2,
    CSTAINFO_TYPE_GEN_DIGITS = 3,
    CSTAINFO_TYPE_ONS_REQUEST = 5,
    CSTAINFO_TYPE_SILENT_MONITOR = 6,
    CSTAINFO_TYPE_REQUEST_PENDING = 7,
    CSTAINFO_TYPE_CALLBACK_ACTIVATION = 8,
    CSTAINFO_TYPE_CPU_SUCCESS = 9,
    CSTAINFO_TYPE_CPU_COMPLETE = 10,
    CSTAINFO_TYPE_CALL_TRANSFER = 11,
    CSTAINFO_TYPE_CT_SECURITY = 12,
    CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED = 13,
    CSTAINFO_TYPE_PARK_OK = 14,
    CSTAINFO_TYPE_PARK_FAILED = 15,
    CSTAINFO_TYPE_TIE = 16,
    CSTAINFO_TYPE_CHMS = 17,
    CSTAINFO_TYPE_CRS = 18,
    CSTAINFO_TYPE_PR_COMPLETE = 19,
    CSTAINFO_TYPE_MEDIA_RENEGOTIATION = 20,
    CSTAINFO_TYPE_TPCC_RESPONSE = 21,
    CSTAINFO_TYPE_DND = 22,
    CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT = 23,
    CSTAINFO_TYPE_BROADCAST = 24,
    CSTAINFO_TYPE_THROWBACK_SUCCESS = 25,
    CSTAINFO_TYPE_THROWBACK_FAILURE = 26,
    CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED = 28,
    CSTAINFO_TYPE_CC_IN_DELIVERED = 29,
    CSTAINFO_TYPE_ALI_RESPONSE = 30,
    CSTAINFO_TYPE_CALLINFO_UPDATE = 31,
};

// Action of a CSTA call-transfer information (kind 11, word at 8).
enum eCtActionType : int32_t
{
    CT_ACTION_REQUEST_COMPLETE = 0,
    CT_ACTION_REQUEST_BLOCKED = 1,
    CT_ACTION_BLIND_TRANSFER_SETUP = 2,
    CT_ACTION_BLIND_TRANSFER_FAIL = 3,
    CT_ACTION_DIVERSION_ACM = 4,
    CT_ACTION_BLIND_TRANSFER_DENIED = 5,
};

// The header setters and checked getters of a CSTA message: each setter
// marks its member in the set-mask; a getter answers false while the member
// was never set.
#define UCE_CSTA_BASE_METHODS                                                                         \
    void setmessageId(int32_t v) { m_messageId = v; m_setMask |= UCE_CSTA_SET_MESSAGE_ID; }           \
    void setsourceContext(const sCommonContextId& v) { m_sourceContext = v; m_setMask |= UCE_CSTA_SET_SOURCE_CONTEXT; } \
    void setdestContext(const sCommonContextId& v) { m_destContext = v; m_setMask |= UCE_CSTA_SET_DEST_CONTEXT; } \
    void setsourceAliasName(const sAliasName& v) { m_sourceAliasName = v; m_setMask |= UCE_CSTA_SET_SOURCE_ALIAS; } \
    void settraceFlag(uint8_t v) { m_traceFlag = v; m_setMask |= UCE_CSTA_SET_TRACE_FLAG; }           \
    void settraceId(uint32_t v) { m_traceId = static_cast<int32_t>(v); m_setMask |= UCE_CSTA_SET_TRACE_ID; } \
    void setcallSide(int32_t v) { m_callSide = v; m_setMask |= UCE_CSTA_SET_CALL_SIDE; }             \
    bool getsourceContext(sCommonContextId& v) const                                                  \
    {                                                                                                 \
        if (!(m_setMask & UCE_CSTA_SET_SOURCE_CONTEXT))                                               \
            return false;                                                                             \
        v = m_sourceContext;                                                                          \
        return true;                                                                                  \
    }                                                                                                 \
    bool getcallSide(int32_t& v) const                                                                \
    {                                                                                                 \
        if (!(m_setMask & UCE_CSTA_SET_CALL_SIDE))                                                    \
            return false;                                                                             \
        v = m_callSide;                                                                               \
        return true;                                                                                  \
    }

// The CSTA message header (80 bytes): the call-engine header (trace id read
// as unsigned) and the set-mask.
struct cCstaBaseMsg
{
    UCE_BASE_MSG_MEMBERS
    uint32_t m_setMask;  // UCE_CSTA_SET_* bits
    uint32_t m_rsvd76;   // unused, 0

    cCstaBaseMsg() { uceZero(*this); }
    UCE_CSTA_BASE_METHODS
};
static_assert(sizeof(cCstaBaseMsg) == 80);
static_assert(uceStartsWithHeader<cCstaBaseMsg>());
static_assert(offsetof(cCstaBaseMsg, m_setMask) == 72);
static_assert(offsetof(cCstaBaseMsg, m_rsvd76) == 76);

// CSTA information record (4512 bytes): kind, side and the kind's data. The
// per-kind layouts of m_data belong to the CSTA plug-in and the CSTA
// signalling manager.
struct sCstaInfoData
{
    int32_t m_CstaInfoType;  // eCstaInfoType
    int32_t m_side;
    uint8_t m_data[4504];  // kind data from offset 8
};
static_assert(sizeof(sCstaInfoData) == 4512);
static_assert(std::is_standard_layout_v<sCstaInfoData>);
static_assert(offsetof(sCstaInfoData, m_CstaInfoType) == 0);
static_assert(offsetof(sCstaInfoData, m_side) == 4);
static_assert(offsetof(sCstaInfoData, m_data) == 8);

// CSTA information (type 32): 4596 bytes.
struct cCstaInformation
{
    UCE_BASE_MSG_MEMBERS
    uint32_t m_setMask;  // UCE_CSTA_SET_* bits; 0x100 = the information is set
    uint32_t m_rsvd76;
    uint32_t m_rsvd80;
    sCstaInfoData m_cstaInfoData;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_CSTA_INFO;
    static constexpr uint32_t kFixedLength = 4596;
    cCstaInformation()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
    UCE_CSTA_BASE_METHODS
    void setCstaInfoData(const sCstaInfoData& data)
    {
        m_cstaInfoData = data;
        m_setMask |= UCE_CSTA_SET_INFO_DATA;
    }
    bool getCstaInfoData(sCstaInfoData& data) const
    {
        if (!(m_setMask & UCE_CSTA_SET_INFO_DATA))
            return false;
        data = m_cstaInfoData;
        return true;
    }
};
static_assert(sizeof(cCstaInformation) == UCE_CSTA_INFO_SIZE);
static_assert(uceStartsWithHeader<cCstaInformation>());
static_assert(offsetof(cCstaInformation, m_setMask) == 72);
static_assert(offsetof(cCstaInformation, m_rsvd80) == 80);
static_assert(offsetof(cCstaInformation, m_cstaInfoData) == 84);
