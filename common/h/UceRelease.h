// RELEASE and RELEASEACK (cUceRelease, cUceReleaseAck) and the compact RELEASE.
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
constexpr uint32_t UCE_RELEASE_BITS_SIP3XX_CONTACT_INDEX = 0x1;
constexpr uint32_t UCE_RELEASE_BITS_SIP_MARK = 0x2;
constexpr uint32_t UCE_RELEASE_BITS_ENUM_CALL = 0x8;
constexpr uint32_t UCE_RELEASE_BITS_302_PASSED = 0x10;

// m_sipReRouteInd values.
enum eSipRerouteKind : int32_t
{
    SIP_REROUTE_NONE = 0,
    SIP_REROUTE_XLA = 1,
    SIP_REROUTE_OTHER_3XX = 2,
    SIP_REROUTE_ANOTHER_ROUTE = 3,
    SIP_REROUTE_CONTACT_LIST = 4,
    SIP_REROUTE_XLA_ORIG = 5,
    SIP_REROUTE_DUE_TO_ENUM_QUERY = 6,
    SIP_REROUTE_KIND_8 = 8,
};
constexpr eSipRerouteKind SIP_REROUTE_ENUM_QUERY = SIP_REROUTE_DUE_TO_ENUM_QUERY;

// One entry of a RELEASE's contact list (368 bytes).
struct sUceContactEntry
{
    sUceGenericAddressElement m_address;  // text at 4, URI host 68, maddr 132, port 196
    sUriParameters m_uriParameters;
    uint8_t m_reTranslation;  // 0: take the contact without re-translation
    uint8_t m_rsvd361[3];
    int32_t m_lookupRouteValue;
};
static_assert(sizeof(sUceContactEntry) == 368);
static_assert(std::is_standard_layout_v<sUceContactEntry>);
static_assert(offsetof(sUceContactEntry, m_address) == 0);
static_assert(offsetof(sUceContactEntry, m_uriParameters) == 200);
static_assert(offsetof(sUceContactEntry, m_reTranslation) == 360);
static_assert(offsetof(sUceContactEntry, m_lookupRouteValue) == 364);

// RELEASE (type 13): 3508 bytes + tunnelled data; bytes 72..3499 are the body copied into events.
struct cUceRelease
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    union  // 0 engine/CSTA, 1 SIP
    {
        int32_t m_smType;
        int32_t m_signalingManager;
    };
    union  // eUceReleaseReason; default 18
    {
        int32_t m_internalReleaseReason;
        int32_t releaseReason;
    };
    union  // eUceCauseValue
    {
        int32_t m_causeValue;
        int32_t m_sipCauseValue;
        int32_t uceCauseCode;
    };
    int32_t m_sipResponseCode;  // <= 0 none; 300..699
    int32_t m_location;  // Q.931 location; default 1
    int32_t m_diagnosticsLength;  // 0..31
    uint8_t m_diagnostics[31];
    uint8_t m_rsvd167[1];
    // A bare address element (no presence byte): kind 1, NP 1, URI format 4 by default.
    sUceGenericAddressElement m_redirectionNumber;
    uint8_t m_redirectionNumberFlags[2];  // the two bytes after the element, written 0
    uint8_t m_rsvd370[2];
    int32_t m_contactAddressType;  // 0 IP, 1 domain
    cMsgHostAddressPort m_newDestinationAddress;
    uint8_t m_rsvd446[2];
    sUceRedirectingInfo m_redirectingInfo;  // redirectReason at 452: 7/8 DSS, 19
    int32_t m_sipReRouteInd;  // reroute kind
    int32_t m_secondContactAddressType;
    cMsgHostAddressPort m_secondContactAddress;
    uint8_t m_rsvd538[2];
    int32_t m_liSlaveIndex;
    sCisDisplayInfo m_displayInfo;  // connected party
    int32_t m_ccbsFlag;  // 1 possible, 2 not possible
    union  // transport of the new location (1 UDP, 2 TCP, 4 TLS) / special SIP reroute value
    {
        int32_t m_transportType;
        int32_t m_specialSipRerouteValue;
    };
    int32_t m_sipReasonId;  // default -1
    uint8_t m_contactListIndex;  // current entry, 1..5
    union  // entries in m_contactList, 0..5 (non-zero: a look-up destination is present)
    {
        uint8_t m_contactCount;
        uint8_t m_lookupDestinationPresent;
    };
    uint8_t m_rsvd798[2];
    sUceContactEntry m_contactList[5];
    int32_t m_prResultType;  // 1 return error, 2 reject
    union  // ePrError (return error) or eUceRoseProblemType (reject)
    {
        int32_t m_prErrorCode;
        int32_t m_prProblemType;
    };
    int32_t m_prRejectProblem;
    char m_prCallIdentity[5];
    uint8_t m_rsvd2657[3];
    int32_t m_diversionReason;  // 1, 2, 3
    int32_t m_pickJoinErrorCode;  // ePickJoinErrorCode
    int32_t m_groupIndErrorCode;  // eGroupIndErrorCode
    char m_traceIdentifier[65];
    uint8_t m_rsvd2737[3];
    int32_t m_associatedEpid;
    sCommonContextId m_irmPreemptingId;
    // Contact of a passed-through 302 (release reason 85) for the response
    // to the peer (with UCE_MSGPARAM_EXT2_REROUTE_CONTACT); positions chosen
    // by this library.
    uint8_t m_rerouteContactFlag;
    uint8_t m_rerouteContactIsFocus;
    uint8_t m_rsvd2766[2];
    char m_rerouteContact[128];
    // Precedence of the call (with UCE_MSGPARAM_PRECEDENCE) and the
    // priorities the far end accepts (a 417, or the configured ones);
    // positions chosen by this library.
    sPnPData m_precedenceData;
    sAcceptedPnPData m_acceptedPriorities;
    uint8_t m_rsvd3014[82];
    int32_t m_reasonHeaderCause;  // position chosen by this library
    char m_reasonText[32];
    sBusyContext m_busyContextId[2];
    uint32_t m_bitwiseData;  // UCE_RELEASE_BITS_*
    uint8_t m_featureStatus;
    uint8_t m_rsvd3241[263];
    union
    {
        uint32_t m_pduLength;
        uint32_t m_protocolDataLength;
    };
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_RELEASE;
    static constexpr uint32_t kPduLengthOffset = 3504;
    static constexpr uint32_t kPduOffset = 3508;
    // Sent length: 3508 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 3508;
    explicit cUceRelease(bool preparePdu = true)
    {
        uceZero(*this);
        m_messageId = kMessageType;
        m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
        m_location = 1;
        m_redirectionNumber.m_addressType = UCE_ADDRESS_TYPE_E164;
        m_redirectionNumber.m_e164.m_numberingPlan = UCE_NP_ISDN;
        m_redirectionNumber.m_e164.m_uriFormat = UCE_URI_FORMAT_DEFAULT;
        m_sipReasonId = -1;
        // Every contact entry starts as an empty E.164 address in the
        // default URI format, taken without re-translation.
        for (sUceContactEntry& contact : m_contactList)
        {
            contact.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
            contact.m_address.m_e164.m_uriFormat = UCE_URI_FORMAT_DEFAULT;
        }
        if (preparePdu)
            m_pduInfo.init(m_pduLength, cUcePduInfo::kControlValue);
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    // Call-forwarding-variable flags of service `svcId` (12) and `feature`.
    void setFeatureStatus(int32_t svcId, int32_t feature)
    {
        m_featureStatus = uceGetFeatureStatusFlags(m_messageId, m_existingMsgParametersExt3, svcId, feature, m_featureStatus);
    }
    static constexpr uint32_t kEventBodySize = 3428;  // bytes 72..3499 copied into events
    void setSignalingManager(int32_t sm) { m_smType = sm; setParam(*this, UCE_MSGPARAM_SM_TYPE); }
    // The redirect reason of the redirecting information (452), read as the
    // DSS indication (7, 8) by the pickup and DSS code.
    int32_t& dssIndication() { return m_redirectingInfo.redirectReason; }
    int32_t dssIndication() const { return m_redirectingInfo.redirectReason; }
};
static_assert(sizeof(cUceRelease) == 7008);
static_assert(std::is_standard_layout_v<cUceRelease>);
static_assert(offsetof(cUceRelease, m_smType) == 112);
static_assert(offsetof(cUceRelease, m_signalingManager) == 112);
static_assert(offsetof(cUceRelease, m_internalReleaseReason) == 116);
static_assert(offsetof(cUceRelease, releaseReason) == 116);
static_assert(offsetof(cUceRelease, m_causeValue) == 120);
static_assert(offsetof(cUceRelease, m_sipCauseValue) == 120);
static_assert(offsetof(cUceRelease, uceCauseCode) == 120);
static_assert(offsetof(cUceRelease, m_sipResponseCode) == 124);
static_assert(offsetof(cUceRelease, m_location) == 128);
static_assert(offsetof(cUceRelease, m_diagnosticsLength) == 132);
static_assert(offsetof(cUceRelease, m_diagnostics) == 136);
static_assert(offsetof(cUceRelease, m_redirectionNumber) == 168);
static_assert(offsetof(cUceRelease, m_redirectionNumberFlags) == 368);
static_assert(offsetof(cUceRelease, m_contactAddressType) == 372);
static_assert(offsetof(cUceRelease, m_newDestinationAddress) == 376);
static_assert(offsetof(cUceRelease, m_redirectingInfo) == 448);
static_assert(offsetof(cUceRelease, m_sipReRouteInd) == 460);
static_assert(offsetof(cUceRelease, m_secondContactAddressType) == 464);
static_assert(offsetof(cUceRelease, m_secondContactAddress) == 468);
static_assert(offsetof(cUceRelease, m_liSlaveIndex) == 540);
static_assert(offsetof(cUceRelease, m_displayInfo) == 544);
static_assert(offsetof(cUceRelease, m_ccbsFlag) == 784);
static_assert(offsetof(cUceRelease, m_transportType) == 788);
static_assert(offsetof(cUceRelease, m_specialSipRerouteValue) == 788);
static_assert(offsetof(cUceRelease, m_sipReasonId) == 792);
static_assert(offsetof(cUceRelease, m_contactListIndex) == 796);
static_assert(offsetof(cUceRelease, m_contactCount) == 797);
static_assert(offsetof(cUceRelease, m_lookupDestinationPresent) == 797);
static_assert(offsetof(cUceRelease, m_contactList) == 800);
static_assert(offsetof(cUceRelease, m_prResultType) == 2640);
static_assert(offsetof(cUceRelease, m_prErrorCode) == 2644);
static_assert(offsetof(cUceRelease, m_prProblemType) == 2644);
static_assert(offsetof(cUceRelease, m_prRejectProblem) == 2648);
static_assert(offsetof(cUceRelease, m_prCallIdentity) == 2652);
static_assert(offsetof(cUceRelease, m_diversionReason) == 2660);
static_assert(offsetof(cUceRelease, m_pickJoinErrorCode) == 2664);
static_assert(offsetof(cUceRelease, m_groupIndErrorCode) == 2668);
static_assert(offsetof(cUceRelease, m_traceIdentifier) == 2672);
static_assert(offsetof(cUceRelease, m_associatedEpid) == 2740);
static_assert(offsetof(cUceRelease, m_irmPreemptingId) == 2744);
static_assert(offsetof(cUceRelease, m_rerouteContactFlag) == 2764);
static_assert(offsetof(cUceRelease, m_rerouteContactIsFocus) == 2765);
static_assert(offsetof(cUceRelease, m_rerouteContact) == 2768);
static_assert(offsetof(cUceRelease, m_precedenceData) == 2896);
static_assert(offsetof(cUceRelease, m_acceptedPriorities) == 2928);
static_assert(offsetof(cUceRelease, m_reasonHeaderCause) == 3096);
static_assert(offsetof(cUceRelease, m_reasonText) == 3100);
static_assert(offsetof(cUceRelease, m_busyContextId) == 3132);
static_assert(offsetof(cUceRelease, m_bitwiseData) == 3236);
static_assert(offsetof(cUceRelease, m_featureStatus) == 3240);
static_assert(offsetof(cUceRelease, m_pduLength) == 3504);
static_assert(offsetof(cUceRelease, m_protocolDataLength) == 3504);
static_assert(offsetof(cUceRelease, m_pduInfo) == 3508);

// RELEASEACK (type 15): 396 bytes + tunnelled data.
struct cUceReleaseAck
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_internalReleaseReason;
    int32_t m_smType;  // of leg B
    uint8_t m_rsvd120[8];
    uint8_t m_featureStatus;
    uint8_t m_rsvd129[263];
    uint32_t m_pduLength;
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_RELEASEACK;
    static constexpr uint32_t kPduLengthOffset = 392;
    static constexpr uint32_t kPduOffset = 396;
    // Sent length: 396 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 396;
    cUceReleaseAck()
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
static_assert(sizeof(cUceReleaseAck) == 3896);
static_assert(std::is_standard_layout_v<cUceReleaseAck>);
static_assert(offsetof(cUceReleaseAck, m_internalReleaseReason) == 112);
static_assert(offsetof(cUceReleaseAck, m_smType) == 116);
static_assert(offsetof(cUceReleaseAck, m_featureStatus) == 128);
static_assert(offsetof(cUceReleaseAck, m_pduLength) == 392);
static_assert(offsetof(cUceReleaseAck, m_pduInfo) == 396);

// Compact RELEASE.
//
// A RELEASE is mostly zero bytes; its compact form keeps the 72-byte header
// and lists only the non-zero runs of the rest:
//   72  u32 marker 0x31524355 ("UCR1")
//   76  u16 number of runs
//   78  u16 0
//   80  runs: u16 message offset (>= 72), u16 length, the bytes
// The compact form is always shorter than a full RELEASE (3508 bytes), which
// is how a receiver tells them apart; MsgConvert expands it back to the full
// RELEASE (3508 + PDU length, rounded up to 4 bytes).
constexpr uint32_t UCE_COMPACT_RELEASE_MARKER = 0x31524355;
constexpr uint32_t UCE_COMPACT_HEADER_SIZE = 80;

// Writes the compact form of `release` into `out`. Returns its length, or 0
// when `capacity` is too small (nothing useful is written then).
uint32_t compressUceRelease(const cUceRelease& release, void* out, uint32_t capacity);

// True when the bytes look like a compact RELEASE (type 13, marker, shorter
// than a full RELEASE). Says nothing about the runs; expansion checks those.
bool uceIsCompactRelease(const void* data, uint32_t length);
