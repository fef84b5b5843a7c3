// ANSWER: cUceAnswer.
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

// m_bitwiseData bits.
constexpr uint32_t UCE_ANSWER_BITS_AUDIO_ONLY = 0x1;            // m_callDegradationToAudioOnly
constexpr uint32_t UCE_ANSWER_BITS_EMERGENCY_SESSION_TIMING = 0x2; // m_useEmergencySessionTiming

// ANSWER (type 6): 9800 bytes.
struct cUceAnswer
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    union
    {
        int32_t m_smType;
        int32_t m_callKind;
    };
    sProgressIndicator m_progressIndicator;  // position chosen by this library
    uint8_t m_rsvd119[1];
    int32_t m_notificationIndicator;  // position chosen by this library; 122 remote retrieval
    int32_t m_dialogId;  // position chosen by this library
    char m_prCallIdentity[5];  // position chosen by this library
    uint8_t m_rsvd133[3];
    sCisDisplayInfo m_origCalledDisplay;  // position chosen by this library; second record marked by UCE_MSGPARAM_ORIG_CALLED_PARTY
    uint8_t m_rsvd376[4];
    sCisDisplayInfo m_displayInfo;  // connected party; its number is the destination-party number
    cMsgSubDn m_subscriberDn;  // prime line
    sClassmarks m_classMarks;
    uint8_t m_rsvd640[8];
    sAdHocConferenceInfo m_adHocConferenceInfo;
    char m_userFromEnumQuery[64];
    char m_hostFromEnumQuery[64];
    int32_t m_associatedEpid;
    sPick m_pickData;  // position chosen by this library
    int32_t m_languageId;  // position chosen by this library
    uint32_t m_bitwiseData;  // position chosen by this library; UCE_ANSWER_BITS_*
    sSvcInitRequest m_svcInitRequest;  // position chosen by this library; service to start
    sPnPData m_precedenceData;  // position chosen by this library; with UCE_MSGPARAM_PRECEDENCE
    // Insufficient network bandwidth for video: 1 when set; counts with
    // UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT. Position chosen by this library.
    uint8_t m_videoBwInsufficient;
    // MTP flow: 1 when the far end answered a media-termination-point
    // endpoint's INVITE without SDP with a send-only SDP and the endpoint does
    // not interwork send-only answers; the answer then goes on as it stands.
    // Position chosen by this library.
    uint8_t m_mtpFlow;
    uint8_t m_rsvd1478[38];
    union  // 0 intercom failed
    {
        int32_t m_intercomStatus;
        int32_t m_intercomResponse;
    };
    union
    {
        char m_targetText[64];
        char m_answerText[64];
        char m_locationDomain[64];
    };
    cMsgHostAddressPort m_connectedPartySubaddress;  // answering endpoint host and port
    cMsgPubDn m_publicDn;  // position chosen by this library; the answering party's public number
    uint8_t m_publicDnPresentation;  // position chosen by this library; indicators that go with m_publicDn
    uint8_t m_publicDnScreening;  // position chosen by this library
    uint8_t m_rsvd1687[37];
    int32_t m_localImpactLevel;
    int32_t m_callImpactLevel;
    char m_epidFromContactHeader[9];
    uint8_t m_rsvd1741[3];
    char m_traceIdentifier[65];  // position chosen by this library
    // The contact user of a conference focus: up to 128 characters and a NUL.
    char m_focusContact[129];  // position chosen by this library
    uint8_t m_isFocus;  // position chosen by this library
    uint8_t m_rsvd1939[5];
    sNG911GruuData m_ng911Gruu;  // position chosen by this library
    sAcceptedPnPData m_acceptedPriorities;  // position chosen by this library
    uint8_t m_rsvd2061[19];
    int32_t m_xChannelTrunk;
    int32_t m_xChannelBChannel;
    uint8_t m_rsvd2088[40];
    sNG911Data m_ng911Data;
    uint8_t m_rsvd3584[8];
    uint32_t m_pduLength;
    uint8_t m_rsvd3596[8];
    sUceSdpArea m_sdpNegotiator;  // connection-mode byte at 3708
    cUcePduInfo m_pduInfo;
    uint8_t m_rsvd9796[4];

    static constexpr int32_t kMessageType = UCE_MSGTYPE_ANSWER;
    static constexpr uint32_t kPduLengthOffset = 3592;
    static constexpr uint32_t kPduOffset = 6296;
    // Sent length: 6296 + 4 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 6300;
    cUceAnswer()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    const char* getEpidFromContactHdr() const
    {
        return hasParam(*this, UCE_MSGPARAM_EXT3_EPID_PRESENT) && ::strnlen(m_epidFromContactHeader, 9) < 9
                   ? m_epidFromContactHeader : nullptr;
    }
};
static_assert(sizeof(cUceAnswer) == 9800);
static_assert(std::is_standard_layout_v<cUceAnswer>);
static_assert(offsetof(cUceAnswer, m_smType) == 112);
static_assert(offsetof(cUceAnswer, m_callKind) == 112);
static_assert(offsetof(cUceAnswer, m_progressIndicator) == 116);
static_assert(offsetof(cUceAnswer, m_notificationIndicator) == 120);
static_assert(offsetof(cUceAnswer, m_dialogId) == 124);
static_assert(offsetof(cUceAnswer, m_prCallIdentity) == 128);
static_assert(offsetof(cUceAnswer, m_origCalledDisplay) == 136);
static_assert(offsetof(cUceAnswer, m_displayInfo) == 380);
static_assert(offsetof(cUceAnswer, m_subscriberDn) == 620);
static_assert(offsetof(cUceAnswer, m_classMarks) == 636);
static_assert(offsetof(cUceAnswer, m_adHocConferenceInfo) == 648);
static_assert(offsetof(cUceAnswer, m_userFromEnumQuery) == 792);
static_assert(offsetof(cUceAnswer, m_hostFromEnumQuery) == 856);
static_assert(offsetof(cUceAnswer, m_associatedEpid) == 920);
static_assert(offsetof(cUceAnswer, m_pickData) == 924);
static_assert(offsetof(cUceAnswer, m_languageId) == 1428);
static_assert(offsetof(cUceAnswer, m_bitwiseData) == 1432);
static_assert(offsetof(cUceAnswer, m_svcInitRequest) == 1436);
static_assert(offsetof(cUceAnswer, m_precedenceData) == 1444);
static_assert(offsetof(cUceAnswer, m_videoBwInsufficient) == 1476);
static_assert(offsetof(cUceAnswer, m_mtpFlow) == 1477);
static_assert(offsetof(cUceAnswer, m_acceptedPriorities) == 1975);
static_assert(offsetof(cUceAnswer, m_intercomStatus) == 1516);
static_assert(offsetof(cUceAnswer, m_intercomResponse) == 1516);
static_assert(offsetof(cUceAnswer, m_targetText) == 1520);
static_assert(offsetof(cUceAnswer, m_answerText) == 1520);
static_assert(offsetof(cUceAnswer, m_locationDomain) == 1520);
static_assert(offsetof(cUceAnswer, m_connectedPartySubaddress) == 1584);
static_assert(offsetof(cUceAnswer, m_publicDn) == 1654);
static_assert(offsetof(cUceAnswer, m_publicDnScreening) == 1686);
static_assert(offsetof(cUceAnswer, m_localImpactLevel) == 1724);
static_assert(offsetof(cUceAnswer, m_callImpactLevel) == 1728);
static_assert(offsetof(cUceAnswer, m_epidFromContactHeader) == 1732);
static_assert(offsetof(cUceAnswer, m_traceIdentifier) == 1744);
static_assert(offsetof(cUceAnswer, m_focusContact) == 1809);
static_assert(offsetof(cUceAnswer, m_isFocus) == 1938);
static_assert(offsetof(cUceAnswer, m_ng911Gruu) == 1944);
static_assert(offsetof(cUceAnswer, m_xChannelTrunk) == 2080);
static_assert(offsetof(cUceAnswer, m_xChannelBChannel) == 2084);
static_assert(offsetof(cUceAnswer, m_ng911Data) == 2128);
static_assert(offsetof(cUceAnswer, m_pduLength) == 3592);
static_assert(offsetof(cUceAnswer, m_sdpNegotiator) == 3604);
static_assert(offsetof(cUceAnswer, m_pduInfo) == 6296);
