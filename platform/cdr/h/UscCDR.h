// The call detail record that every call carries in its call context (1432
// bytes, copied flat with the context record). Texts are NUL-terminated
// character arrays; times are wall-clock times. The byte offsets other code
// reads straight from the record are fixed and asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

class cSdpNegotiator;

// Time of day: seconds, then microseconds.
struct wibtimeval_s
{
    int32_t tv_sec = 0;
    int32_t tv_usec = 0;
};

// Attempt indicator values written by the call engine.
enum UscAttemptEnum : uint8_t
{
    USC_ATTEMPT_COMPLETED = 0,
    USC_ATTEMPT_BUSY = 1,
    USC_ATTEMPT_INVALID = 2,
    USC_ATTEMPT_NO_ANSWER = 3,
    USC_ATTEMPT_ABANDONED = 4,
    USC_ATTEMPT_TREATMENT = 5,
    USC_ATTEMPT_BLOCKED = 6,
    USC_ATTEMPT_OTHER = 7,
};

// Complete indicator: the release cause (low byte), 16 normal clearing, 128
// a special release.
using UscCompleteEnum = uint8_t;

// Party ids of the originating and terminating party.
enum UscPartyEnum : int16_t
{
    USC_PARTY_ORIGINATING = 900,
    USC_PARTY_INCOMING = 901,
    USC_PARTY_TERMINATING = 902,
    USC_PARTY_OUTGOING = 903,
    USC_PARTY_UNKNOWN = 999,
};

// Per-call feature bits and their extension's.
constexpr uint64_t USC_PC_FEATURE_CALL_FORWARD = 0x2;         // the call was forwarded
constexpr uint64_t CALL_TO_MLHG_PC_FEATURE_EXT = 0x400;       // the call went to a hunt group
// Call-event indicator bits.
constexpr uint32_t USC_MLHG_DEQUEUE_CALL_EVENT = 0x400;       // a queued hunt-group call was taken from its queue
constexpr uint32_t USC_CSTA_DEFLECT_CALL_EVENT = 0x10000;     // an application deflected the queued call

// Flag bits of the record's flags word.
constexpr uint32_t USC_CDR_FLAG_CALL_FORWARDING = 0x1;   // call-forwarding records go with it
constexpr uint32_t USC_CDR_FLAG_NO_MORE_CDRS = 0x8000;  // no more records for this call
constexpr uint32_t USC_CDR_FLAG_ENUM_ROUTE = 0x2;          // routed by an ENUM query
constexpr uint32_t USC_CDR_FLAG_DEST_FROM_ANSWER = 0x2000; // destination number as the answering side gave it
constexpr uint32_t USC_CDR_FLAG_SERVICE_ROUTE = 0x100000;  // the number started a service

// The codec data of one side.
struct sUscCodecData
{
    uint32_t m_mediaType = 0;      // media bits of the side's SDP
    uint8_t m_audioCodec = 0;      // first audio codec of the offer, 0 none
    uint8_t m_packetization = 0;   // its packetization period in ms, 0xFF not given
    uint8_t m_present = 0;         // 1 when set from an SDP
    uint8_t m_reserved[9] = {};
};
static_assert(sizeof(sUscCodecData) == 16, "codec data is 16 bytes");

#pragma pack(push, 4)
class UscCDR
{
public:
    UscCDR() { clearCDR(); }

    // Empties the record: every field zero, party ids unknown, global ids -1.
    void clearCDR();

    // Duration from the answer time to the end time (zero when end < answer).
    void setCallDuration(const wibtimeval_s& answer, const wibtimeval_s& end);
    // Writes the current time as the answer time (seconds, the two words after
    // them cleared) unless an answer time is written already; true when written.
    bool setAnswerTimeOnce();
    int64_t getAnswerTimeSec() const { return m_answerTimeSec; }
    uint32_t getCallEventIndicators() const { return m_callEventIndicators; }
    // ORs a mask into the call-event indicators; a zero mask changes nothing.
    void setCallEventIndicators(uint32_t mask)
    {
        if (mask != 0)
            m_callEventIndicators |= mask;
    }
    // ORs a mask into the per-call features or their extension; a zero mask
    // changes nothing.
    void setPerCallFeature(uint64_t mask)
    {
        if (mask != 0)
            m_perCallFeature |= mask;
    }
    uint64_t getPerCallFeature() const { return m_perCallFeature; }
    void setPerCallFeatureExt(uint64_t mask)
    {
        if (mask != 0)
            m_perCallFeatureExt |= mask;
    }
    uint64_t getPerCallFeatureExt() const { return m_perCallFeatureExt; }
    // Clears one bit of the extension; several bits, or a bit that is not
    // set, change nothing (false).
    bool unsetPerCallFeatureExt(uint64_t bit)
    {
        if (bit == 0 || (bit & (bit - 1)) != 0 || (m_perCallFeatureExt & bit) == 0)
            return false;
        m_perCallFeatureExt &= ~bit;
        return true;
    }
    // Clears one call-event indicator; several bits, or a bit that is not
    // set, change nothing (false) and are traced at level 4.
    bool unsetCallEventIndicators(uint32_t bit);
    uint32_t getMediaTypeMask() const { return m_mediaTypeMask; }
    void addMediaType(uint32_t type) { m_mediaTypeMask |= type; }
    void setOrigCodec(const cSdpNegotiator& sdp);
    void setTermCodec(const cSdpNegotiator& sdp);

    void setAttempt(uint8_t v) { m_attempt = v; }
    // The version index of the record's format code (m_recordType): 70 10,
    // 80 2, 81 11, 90 3, 91 12, 93 4, 100 5, 101 6, 102 7, 110 8, 120 9,
    // 2570 1; 0 for any other code.
    int32_t getCDRVersion() const
    {
        switch (static_cast<uint16_t>(m_recordType))
        {
        case 70: return 10;
        case 80: return 2;
        case 81: return 11;
        case 90: return 3;
        case 91: return 12;
        case 93: return 4;
        case 100: return 5;
        case 101: return 6;
        case 102: return 7;
        case 110: return 8;
        case 120: return 9;
        case 2570: return 1;
        default: return 0;
        }
    }
    // The attempt indicator; in the version-5 format a stored 10 reads as 13.
    uint8_t getAttemptIndicator() const { return m_attempt == 10 && getCDRVersion() == 5 ? 13 : m_attempt; }
    void setComplete(uint8_t v) { m_complete = v; }
    uint8_t getCompleteIndicator() const { return m_complete; }
    void setCustomer(const char* dn) { copy(m_customer, sizeof(m_customer), dn); }
    void setDestDN(const char* dn) { copy(m_destDN, sizeof(m_destDN), dn); }
    const char* getDestDN() const { return m_destDN; }
    // The party a group call actually reached (hunt-group agent, pickup-group
    // member); empty until a service sets it.
    void setDestinationPrtyDN(const char* dn) { copy(m_destinationPrtyDN, sizeof(m_destinationPrtyDN), dn); }
    const char* getDestinationPrtyDN() const { return m_destinationPrtyDN; }
    void setOrigDN(const char* dn) { copy(m_origDN, sizeof(m_origDN), dn); }
    const char* getOrigDN() const { return m_origDN; }
    void setForwardDN(const char* dn) { copy(m_forwardDN, sizeof(m_forwardDN), dn); }
    const char* getForwardDN() const { return m_forwardDN; }
    void setSubReleaseTime(const wibtimeval_s& t) { m_subReleaseTime = t; }
    const wibtimeval_s& getSubReleaseTime() const { return m_subReleaseTime; }
    const wibtimeval_s& getICarrierStartTime() const { return m_iCarrierStartTime; }
    void setICarrierStartTime(const wibtimeval_s& t) { m_iCarrierStartTime = t; }
    // When the outgoing half call seized its carrier (zero until set).
    const wibtimeval_s& getOCarrierStartTime() const { return m_oCarrierStartTime; }
    void setOCarrierStartTime(const wibtimeval_s& t) { m_oCarrierStartTime = t; }
    void setGlobalCallIDSequence(int32_t seq) { m_gidSequence = seq; }
    int32_t getGlobalCallIDSequence() const { return m_gidSequence; }
    void setGlobalThreadIDSequence(int32_t seq) { m_tidSequence = seq; }
    int32_t getGlobalThreadIDSequence() const { return m_tidSequence; }
    void setIngressSIPEndpoint(const char* host) { copy(m_ingressSIPEndpoint, sizeof(m_ingressSIPEndpoint), host); }
    const char* getIngressSIPEndpoint() const { return m_ingressSIPEndpoint; }
    void setEgressSIPEndpoint(const char* host) { copy(m_egressSIPEndpoint, sizeof(m_egressSIPEndpoint), host); }
    const char* getEgressSIPEndpoint() const { return m_egressSIPEndpoint; }

    // Copies text into a field of size bytes, cut to fit and terminated; a
    // null text empties the field.
    static void copy(char* field, std::size_t size, const char* text);

    // ---- the record, in its stored layout -------------------------------------
    int16_t m_recordType;                 // 0 a call record
    int16_t m_reserved0;
    char m_hostName[16];                  // the engine's host name
    wibtimeval_s m_startTime;             // offset 20
    char m_callId[16];                    // the call's context name
    char m_customer[16];                  // prime DN of a calling keyset
    wibtimeval_s m_duration;              // period of an intermediate or long-duration record
    char m_ani[16];
    char m_forwardDN[16];
    char m_destDN[128];                   // offset 100
    char m_origDN[128];                   // offset 228
    uint8_t m_attempt;                    // UscAttemptEnum
    uint8_t m_complete;                   // UscCompleteEnum
    int16_t m_origPartyId;                // UscPartyEnum
    int16_t m_termPartyId;
    int16_t m_reserved1;
    wibtimeval_s m_iCarrierStartTime;     // time the set-up was recorded
    uint8_t m_itsFailureReason;           // offset 372
    uint8_t m_reserved2[7];
    int64_t m_answerTimeSec;              // offset 380
    int32_t m_answerTimeUsec;             // offset 388
    int32_t m_answerFlags;                // offset 392
    wibtimeval_s m_elapsedCallTime;
    int64_t m_releaseTimeSec;             // offset 404
    wibtimeval_s m_subReleaseTime;
    char m_origMdrCustomerId[10];
    char m_termMdrCustomerId[10];
    uint8_t m_origFacType;
    uint8_t m_termFacType;
    uint8_t m_bgCallCompletionCode;
    uint8_t m_reserved3;
    char m_origStationId[7];
    char m_termStationId[7];
    uint8_t m_reserved4[2];
    char m_bgAccessCode[16];
    char m_origDialledDigits[128];
    char m_extensionText[64];
    char m_answerText[64];
    int32_t m_trafficType;
    int64_t m_timeZoneOffset;             // minutes from UTC, -720 to 840
    uint32_t m_flags;                     // offset 744; USC_CDR_FLAG_*
    uint8_t m_secureMedia;                // offset 748; 1 unsecured, 2 secured media
    uint8_t m_reserved5[3];
    char m_gidNode[10];
    uint8_t m_reserved6[2];
    int32_t m_gidSequence;                // -1 none
    char m_tidNode[10];
    uint8_t m_reserved7[2];
    int32_t m_tidSequence;                // -1 none
    char m_bgDepartmentName[60];
    int32_t m_callingTrunkId;
    int32_t m_callingTrunkMemberId;
    int32_t m_calledTrunkGroupID;
    int32_t m_calledTrunkGroupMemID;
    uint32_t m_mediaTypeMask;
    sUscCodecData m_origCodec;
    sUscCodecData m_termCodec;
    int32_t m_additionalMdrId;
    int32_t m_precedenceLevel;            // precedence level of a precedence call, 0 none
    wibtimeval_s m_connectTime;           // when B's side first reported address complete or answer
    wibtimeval_s m_aSideReleaseTime;      // when the A side's release was acknowledged (or timed out)
    wibtimeval_s m_bSideReleaseTime;      // the same for the B side
    uint8_t m_reserved8[4];
    char m_ingressSIPEndpoint[49];        // offset 932
    char m_egressSIPEndpoint[49];         // offset 981
    char m_rerouteSipGateway[49];         // gateway of a subscriber reroute, without brackets
    uint8_t m_reserved9a;
    wibtimeval_s m_oCarrierStartTime;     // offset 1080
    char m_destinationPrtyDN[128];        // offset 1088
    uint64_t m_perCallFeature;            // offset 1216: features the call used (USC_PC_FEATURE_* bits)
    uint64_t m_perCallFeatureExt;         // offset 1224: more of them (*_PC_FEATURE_EXT bits)
    uint8_t m_reserved9[188];
    uint32_t m_callEventIndicators;       // why the call was rerouted (subscriber reroute kinds)
    int32_t m_callTransferLink[2];        // the calls this one is linked to by a transfer, 0 none
};
#pragma pack(pop)

static_assert(sizeof(UscCDR) == 1432, "the call detail record is 1432 bytes");
static_assert(offsetof(UscCDR, m_startTime) == 20, "start time at 20");
static_assert(offsetof(UscCDR, m_destDN) == 100, "destination number at 100");
static_assert(offsetof(UscCDR, m_origDN) == 228, "originating number at 228");
static_assert(offsetof(UscCDR, m_itsFailureReason) == 372, "failure reason at 372");
static_assert(offsetof(UscCDR, m_answerTimeSec) == 380, "answer time at 380");
static_assert(offsetof(UscCDR, m_answerTimeUsec) == 388, "answer time fields at 388");
static_assert(offsetof(UscCDR, m_answerFlags) == 392, "answer time fields at 392");
static_assert(offsetof(UscCDR, m_releaseTimeSec) == 404, "release time at 404");
static_assert(offsetof(UscCDR, m_flags) == 744, "flags word at 744");
static_assert(offsetof(UscCDR, m_secureMedia) == 748, "secure media byte at 748");
static_assert(offsetof(UscCDR, m_ingressSIPEndpoint) == 932, "ingress endpoint at 932");
static_assert(offsetof(UscCDR, m_egressSIPEndpoint) == 981, "egress endpoint at 981");
static_assert(offsetof(UscCDR, m_oCarrierStartTime) == 1080, "outgoing carrier start time at 1080");
static_assert(offsetof(UscCDR, m_destinationPrtyDN) == 1088, "destination party at 1088");
static_assert(offsetof(UscCDR, m_perCallFeature) == 1216, "per-call features at 1216");
static_assert(offsetof(UscCDR, m_perCallFeatureExt) == 1224, "per-call feature extension at 1224");
static_assert(offsetof(UscCDR, m_callEventIndicators) == 1420, "call-event indicators at 1420");
static_assert(offsetof(UscCDR, m_callTransferLink) == 1424, "transfer links at 1424");
