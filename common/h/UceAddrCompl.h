// ADDRCOMPL (address complete): cUceAddrCompl.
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
constexpr uint32_t UCE_ACM_BITS_AUDIO_ONLY = 0x4;       // m_callDegradationToAudioOnly
constexpr uint32_t UCE_ACM_BITS_SUPPRESS_MESSAGE = 0x8; // exempt from the ANSWER timer
// m_deviceCapability bits.
constexpr uint8_t UCE_DEVICE_NOT_CELL_CAPABLE = 0x1;

// ADDRCOMPL (type 5): 3860 bytes + tunnelled data.
struct cUceAddrCompl
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;  // far-end signalling type
    sProgressIndicator m_progressIndicator;
    uint8_t m_rsvd119[1];
    int32_t m_notificationIndicator;
    int32_t m_calledPartyStatus;  // backward call indicators; 1 subscriber free
    int32_t m_dialogId;  // position chosen by this library
    int32_t m_cacSubRerouting;  // position chosen by this library; 1 = from a gateway
    uint8_t m_connectionMode;  // position chosen by this library; 2 default, 3 sendrecv
    uint8_t m_deviceCapability;  // position chosen by this library; UCE_DEVICE_* bits
    uint8_t m_rsvd138[2];
    uint8_t m_farEndRingBack;  // 1 far-end tones
    uint8_t m_rsvd141[1];
    uint8_t m_emergencyCallIndication;
    uint8_t m_rsvd143[1];
    sCisDisplayInfo m_displayInfo;
    union  // 1 allowed
    {
        int32_t m_ccAllowed;
        int32_t m_ccnrIndication;
    };
    sClassmarks m_classMarks;
    int32_t m_intercomResponse;  // eIntercomResp
    cMsgHostAddressPort m_alertingPartyAddress;  // CDR egress endpoint
    uint8_t m_rsvd466[2];
    int32_t m_allowEvent;
    int32_t m_languageId;  // position chosen by this library
    int32_t m_impactLevel;
    int32_t m_causeValue;  // eUceCauseValue
    sPnPData m_precedenceData;  // position chosen by this library; with UCE_MSGPARAM_PRECEDENCE
    sAcceptedPnPData m_acceptedPriorities;  // position chosen by this library
    uint8_t m_rsvd602[218];
    int32_t m_reasonHeaderCause;
    char m_reasonText[32];
    int32_t m_xChannelTrunk;
    int32_t m_xChannelBChannel;
    cMsgSubDn m_subscriberDn;  // prime line
    uint8_t m_rsvd880[4];
    uint32_t m_bitwiseData;  // UCE_ACM_BITS_*
    uint8_t m_featureStatus;
    // Insufficient network bandwidth for video: 1 when set; counts with
    // UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT. Position chosen by this library.
    uint8_t m_videoBwInsufficient;
    uint8_t m_rsvd890[262];
    uint32_t m_pduLength;
    union  // eEventType; from SIP the alert type (eUceSipAlertType). No presence bit of its own.
    {
        int32_t m_eventType;
        int32_t m_alertType;
    };
    uint8_t m_rsvd1160[8];
    sUceSdpArea m_sdpNegotiator;
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_ADDRCOMPL;
    static constexpr uint32_t kPduLengthOffset = 1152;
    static constexpr uint32_t kPduOffset = 3860;
    // Sent length: 3860 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 3860;
    cUceAddrCompl()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    // Call-forwarding-variable flags of service `svcId` (12) and `feature`.
    void setFeatureStatus(int32_t svcId, int32_t feature)
    {
        m_featureStatus = uceGetFeatureStatusFlags(m_messageId, m_existingMsgParametersExt3, svcId, feature, m_featureStatus);
    }
};
static_assert(sizeof(cUceAddrCompl) == 7360);
static_assert(std::is_standard_layout_v<cUceAddrCompl>);
static_assert(offsetof(cUceAddrCompl, m_smType) == 112);
static_assert(offsetof(cUceAddrCompl, m_progressIndicator) == 116);
static_assert(offsetof(cUceAddrCompl, m_notificationIndicator) == 120);
static_assert(offsetof(cUceAddrCompl, m_calledPartyStatus) == 124);
static_assert(offsetof(cUceAddrCompl, m_dialogId) == 128);
static_assert(offsetof(cUceAddrCompl, m_cacSubRerouting) == 132);
static_assert(offsetof(cUceAddrCompl, m_connectionMode) == 136);
static_assert(offsetof(cUceAddrCompl, m_deviceCapability) == 137);
static_assert(offsetof(cUceAddrCompl, m_farEndRingBack) == 140);
static_assert(offsetof(cUceAddrCompl, m_emergencyCallIndication) == 142);
static_assert(offsetof(cUceAddrCompl, m_displayInfo) == 144);
static_assert(offsetof(cUceAddrCompl, m_ccAllowed) == 384);
static_assert(offsetof(cUceAddrCompl, m_ccnrIndication) == 384);
static_assert(offsetof(cUceAddrCompl, m_classMarks) == 388);
static_assert(offsetof(cUceAddrCompl, m_intercomResponse) == 392);
static_assert(offsetof(cUceAddrCompl, m_alertingPartyAddress) == 396);
static_assert(offsetof(cUceAddrCompl, m_allowEvent) == 468);
static_assert(offsetof(cUceAddrCompl, m_languageId) == 472);
static_assert(offsetof(cUceAddrCompl, m_impactLevel) == 476);
static_assert(offsetof(cUceAddrCompl, m_causeValue) == 480);
static_assert(offsetof(cUceAddrCompl, m_precedenceData) == 484);
static_assert(offsetof(cUceAddrCompl, m_acceptedPriorities) == 516);
static_assert(offsetof(cUceAddrCompl, m_reasonHeaderCause) == 820);
static_assert(offsetof(cUceAddrCompl, m_reasonText) == 824);
static_assert(offsetof(cUceAddrCompl, m_xChannelTrunk) == 856);
static_assert(offsetof(cUceAddrCompl, m_xChannelBChannel) == 860);
static_assert(offsetof(cUceAddrCompl, m_subscriberDn) == 864);
static_assert(offsetof(cUceAddrCompl, m_bitwiseData) == 884);
static_assert(offsetof(cUceAddrCompl, m_featureStatus) == 888);
static_assert(offsetof(cUceAddrCompl, m_pduLength) == 1152);
static_assert(offsetof(cUceAddrCompl, m_eventType) == 1156);
static_assert(offsetof(cUceAddrCompl, m_alertType) == 1156);
static_assert(offsetof(cUceAddrCompl, m_sdpNegotiator) == 1168);
static_assert(offsetof(cUceAddrCompl, m_pduInfo) == 3860);
