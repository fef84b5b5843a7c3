// PROGRESS: cUceProgress.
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
constexpr uint8_t UCE_PROGRESS_BITS_NO_181 = 0x1;           // m_no181Needed
constexpr uint8_t UCE_PROGRESS_BITS_EXTERNAL_OND_FWD = 0x2; // external OND forwarding
constexpr uint8_t UCE_PROGRESS_BITS_AUDIO_ONLY = 0x8;       // m_callDegradationToAudioOnly

// PROGRESS (type 7): 3732 bytes + tunnelled data.
struct cUceProgress
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    int32_t m_dialogId;  // position chosen by this library
    int32_t m_causeValue;  // eUceCauseValue
    int32_t m_causeLocation;  // Q.931 location
    int32_t m_languageId;  // position chosen by this library
    int32_t m_diagnosticsLength;  // 0..31
    uint8_t m_diagnostics[31];
    uint8_t m_rsvd167[1];
    sProgressIndicator m_progressIndicator;  // description bits 0 and 3
    uint8_t m_rsvd171[1];
    int32_t m_notificationIndicator;  // 96, 121, 123
    uint8_t m_farEndRingBack;  // in-band
    uint8_t m_rsvd177[19];
    sCisDisplayInfo m_redirectingParty;  // m_redirectionNumber = its number element (200)
    int32_t m_redirectionNotification;  // 2
    int32_t m_redirectingReason;  // eRedirectingReason
    int32_t m_notificationSubscriptionOption;  // position chosen by this library
    int32_t m_xChannelTrunk;  // position chosen by this library; with UCE_MSGPARAM_EXT2_XCHANNEL
    int32_t m_xChannelBChannel;  // position chosen by this library
    uint8_t m_rsvd456[4];
    sCisDisplayInfo m_displayInfo;
    int32_t m_ccAllowed;
    sClassmarks m_classMarks;
    int32_t m_intercomResponse;
    int32_t m_progressKind;  // position chosen by this library; 7: the trunk adds a Reason line
    int32_t m_impactLevel;
    uint8_t m_rsvd720[44];
    uint8_t m_bitwiseData;  // UCE_PROGRESS_BITS_*
    // Insufficient network bandwidth for video: 1 when set; counts with
    // UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT. Position chosen by this library.
    uint8_t m_videoBwInsufficient;
    uint8_t m_rsvd766[258];
    int32_t m_eventType;  // eEventType
    uint32_t m_pduLength;
    uint8_t m_rsvd1032[4];
    int32_t m_pduAux;  // zeroed with the PDU length
    sUceSdpArea m_sdpNegotiator;
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_PROGRESS;
    static constexpr uint32_t kPduLengthOffset = 1028;
    static constexpr uint32_t kPduOffset = 3732;
    // Sent length: 3732 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 3732;
    // A new PROGRESS assumes the far end provides ring-back and names the
    // cause location 2 (public network serving the local user) until a
    // builder says otherwise.
    cUceProgress()
    {
        uceZero(*this);
        m_messageId = kMessageType;
        m_causeLocation = 2;
        m_farEndRingBack = 1;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    // The redirection number: the number element of m_redirectingParty.
    sCisNumInfo& redirectionNumber() { return m_redirectingParty.m_numInfo; }
};
static_assert(sizeof(cUceProgress) == 7232);
static_assert(std::is_standard_layout_v<cUceProgress>);
static_assert(offsetof(cUceProgress, m_smType) == 112);
static_assert(offsetof(cUceProgress, m_dialogId) == 116);
static_assert(offsetof(cUceProgress, m_causeValue) == 120);
static_assert(offsetof(cUceProgress, m_causeLocation) == 124);
static_assert(offsetof(cUceProgress, m_languageId) == 128);
static_assert(offsetof(cUceProgress, m_diagnosticsLength) == 132);
static_assert(offsetof(cUceProgress, m_diagnostics) == 136);
static_assert(offsetof(cUceProgress, m_progressIndicator) == 168);
static_assert(offsetof(cUceProgress, m_notificationIndicator) == 172);
static_assert(offsetof(cUceProgress, m_farEndRingBack) == 176);
static_assert(offsetof(cUceProgress, m_redirectingParty) == 196);
static_assert(offsetof(cUceProgress, m_redirectionNotification) == 436);
static_assert(offsetof(cUceProgress, m_redirectingReason) == 440);
static_assert(offsetof(cUceProgress, m_notificationSubscriptionOption) == 444);
static_assert(offsetof(cUceProgress, m_displayInfo) == 460);
static_assert(offsetof(cUceProgress, m_ccAllowed) == 700);
static_assert(offsetof(cUceProgress, m_classMarks) == 704);
static_assert(offsetof(cUceProgress, m_intercomResponse) == 708);
static_assert(offsetof(cUceProgress, m_progressKind) == 712);
static_assert(offsetof(cUceProgress, m_impactLevel) == 716);
static_assert(offsetof(cUceProgress, m_bitwiseData) == 764);
static_assert(offsetof(cUceProgress, m_eventType) == 1024);
static_assert(offsetof(cUceProgress, m_pduLength) == 1028);
static_assert(offsetof(cUceProgress, m_pduAux) == 1036);
static_assert(offsetof(cUceProgress, m_sdpNegotiator) == 1040);
static_assert(offsetof(cUceProgress, m_pduInfo) == 3732);
