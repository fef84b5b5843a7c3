// MEDIAINFO: cUceMediaInfo. eMediaReqIndication is in UceEnums.h.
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

enum eMediaInfoPurpose : int32_t
{
    ePurposeDefault = 0,
    ePurposeHold = 1,
    ePurposeT38Fax = 2,
};

enum eMediaInfoAction : int32_t
{
    eActionRequest = 0,
    eActionAck = 1,
    eActionNack = 2,
    eActionMediaRedirectionAck = 3,
    eActionMediaRedirectionNack = 4,
};

enum eConferenceInd : int32_t
{
    UCE_CONFERENCE_NONE = 0,
    UCE_CONFERENCE_BEGIN = 1,
    UCE_CONFERENCE_RELEASE = 2,
    UCE_RESPONSE_TO_MEDIA_REQ = 3,
    UCE_CALL_TRANSFERRED = 4,
    UCE_LARGE_CONFERENCE = 5,
};

// prim_type: which SIP exchange the media information belongs to.
enum ePrimType : int32_t
{
    PRIMTYPE_UPDATEREQUEST = 1,
    PRIMTYPE_REINVITEREQUEST = 2,
    PRIMTYPE_200OKOFFERREQ = 5,
    PRIMTYPE_200OKACKRESP = 6,
};

// m_mediaFlags bits.
constexpr uint8_t UCE_MEDIA_FLAG_RESERVATION = 0x01;
constexpr uint8_t UCE_MEDIA_FLAG_EMERGENCY = 0x02;
constexpr uint8_t UCE_MEDIA_FLAG_MEDIA_SERVER = 0x04;
constexpr uint8_t UCE_MEDIA_FLAG_AUDIO_ONLY = 0x08;         // m_callDegradationToAudioOnly
constexpr uint8_t UCE_MEDIA_FLAG_NEW_SDP_NOT_ALLOWED = 0x10;
constexpr uint8_t UCE_MEDIA_FLAG_EMERGENCY_SESSION_TIMING = 0x20; // m_useEmergencySessionTiming
// A network re-INVITE's media change made without a bandwidth reservation
// procedure of the call (m_spareBit1).
constexpr uint8_t UCE_MEDIA_FLAG_NO_RESERVATION_PROCEDURE = 0x40;

// MEDIAINFO (type 11): 9376 bytes; bytes 72..1723 are the body copied into events.
struct cUceMediaInfo
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    uint8_t m_ackNeeded;  // followed by 3 zero bytes
    uint8_t m_rsvd117[19];
    cMsgSubDn m_subscriberDn;
    sCisDisplayInfo m_displayInfo;
    int32_t m_conferenceInd;  // eConferenceInd
    sClassmarks m_classMarks;
    sAdHocConferenceInfo m_adHocConferenceInfo;
    int32_t m_sipResponseCode;  // of a refusal: 491, 415, 480, 488
    int32_t m_associatedEpid;
    int32_t m_purpose;  // eMediaInfoPurpose
    int32_t m_action;  // eMediaInfoAction
    int32_t m_eventType;  // eEventType
    int32_t m_causeValue;
    int32_t prim_type;  // ePrimType
    sCisDisplayInfo m_fromDisplayInfo;  // position chosen by this library; with UCE_MSGPARAM_FROM_DISPLAY_INFO
    int32_t m_holdIndication;  // position chosen by this library
    int32_t m_reasonValue;  // position chosen by this library
    int32_t m_updateFlag;  // position chosen by this library
    int32_t m_impactLevel;  // position chosen by this library
    uint8_t m_rsvd828[24];
    sPnPData m_precedenceData;
    // Alternative contact of the next SIP message (with UCE_MSGPARAM_EXT2_FOCUS);
    // positions chosen by this library.
    uint8_t m_altContactPresent;
    uint8_t m_altContactIsFocus;
    uint8_t m_rsvd886[2];
    char m_altContact[128];
    sAcceptedPnPData m_acceptedPriorities;  // position chosen by this library
    uint8_t m_rsvd1102[86];
    int32_t m_reasonHeaderCause;
    char m_reasonText[32];
    uint8_t m_rsvd1224[240];
    uint8_t m_mediaFlags;  // UCE_MEDIA_FLAG_*
    // Insufficient network bandwidth for video: 1 when set; counts with
    // UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT. Position chosen by this library.
    uint8_t m_videoBwInsufficient;
    uint8_t m_rsvd1466[262];
    union
    {
        uint32_t m_protocolDataLength;
        uint32_t m_pduLength;
    };
    sUceSdpArea m_sdpNegotiator;
    sSynchronizationData m_syncData;
    cUcePduInfo m_pduInfo;
    uint8_t m_rsvd9372[4];

    static constexpr int32_t kMessageType = UCE_MSGTYPE_MEDIAINFO;
    static constexpr uint32_t kPduLengthOffset = 1728;
    static constexpr uint32_t kPduOffset = 5872;
    // Sent length: 5872 + 4 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 5876;
    explicit cUceMediaInfo(bool preparePdu = true)
    {
        uceZero(*this);
        m_messageId = kMessageType;
        m_eventType = 4;
        m_ackNeeded = 1;
        if (preparePdu)
            m_pduInfo.init(m_pduLength, cUcePduInfo::kControlValue);
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    static constexpr uint32_t kBodySize = 1652;  // bytes 72..1723 copied into events 11/12
};
static_assert(sizeof(cUceMediaInfo) == 9376);
static_assert(std::is_standard_layout_v<cUceMediaInfo>);
static_assert(offsetof(cUceMediaInfo, m_smType) == 112);
static_assert(offsetof(cUceMediaInfo, m_ackNeeded) == 116);
static_assert(offsetof(cUceMediaInfo, m_subscriberDn) == 136);
static_assert(offsetof(cUceMediaInfo, m_displayInfo) == 152);
static_assert(offsetof(cUceMediaInfo, m_conferenceInd) == 392);
static_assert(offsetof(cUceMediaInfo, m_classMarks) == 396);
static_assert(offsetof(cUceMediaInfo, m_adHocConferenceInfo) == 400);
static_assert(offsetof(cUceMediaInfo, m_sipResponseCode) == 544);
static_assert(offsetof(cUceMediaInfo, m_associatedEpid) == 548);
static_assert(offsetof(cUceMediaInfo, m_purpose) == 552);
static_assert(offsetof(cUceMediaInfo, m_action) == 556);
static_assert(offsetof(cUceMediaInfo, m_eventType) == 560);
static_assert(offsetof(cUceMediaInfo, m_causeValue) == 564);
static_assert(offsetof(cUceMediaInfo, prim_type) == 568);
static_assert(offsetof(cUceMediaInfo, m_fromDisplayInfo) == 572);
static_assert(offsetof(cUceMediaInfo, m_holdIndication) == 812);
static_assert(offsetof(cUceMediaInfo, m_reasonValue) == 816);
static_assert(offsetof(cUceMediaInfo, m_updateFlag) == 820);
static_assert(offsetof(cUceMediaInfo, m_impactLevel) == 824);
static_assert(offsetof(cUceMediaInfo, m_acceptedPriorities) == 1016);
static_assert(offsetof(cUceMediaInfo, m_precedenceData) == 852);
static_assert(offsetof(cUceMediaInfo, m_altContactPresent) == 884);
static_assert(offsetof(cUceMediaInfo, m_altContactIsFocus) == 885);
static_assert(offsetof(cUceMediaInfo, m_altContact) == 888);
static_assert(offsetof(cUceMediaInfo, m_reasonHeaderCause) == 1188);
static_assert(offsetof(cUceMediaInfo, m_reasonText) == 1192);
static_assert(offsetof(cUceMediaInfo, m_mediaFlags) == 1464);
static_assert(offsetof(cUceMediaInfo, m_protocolDataLength) == 1728);
static_assert(offsetof(cUceMediaInfo, m_pduLength) == 1728);
static_assert(offsetof(cUceMediaInfo, m_sdpNegotiator) == 1732);
static_assert(offsetof(cUceMediaInfo, m_syncData) == 4424);
static_assert(offsetof(cUceMediaInfo, m_pduInfo) == 5872);
