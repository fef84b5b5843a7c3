// The bandwidth-manager message library: the three requests that call
// processing sends to the bandwidth and resource manager `bwguard` (reserve,
// update, release) and its three answers. One codec for every sender and
// receiver: `uagate` and `bwguard` encode and decode requests, `bwguard`
// encodes answers, `uagate` and `callcored` decode them.
//
// Wire layout (little-endian host integers; texts are fixed fields that hold
// a NUL; every count and length is checked against the received size and a
// body with a bad count, an unterminated text, a bad SDP image or trailing
// bytes is refused whole).
//
// Answers, common part, 56 bytes:
//   int32 message kind (eRmMsgType), int32 model id, uRmId source id (24
//   bytes), call id: char context name[16] + int32 context type, int32
//   response code
// then by kind:
//   reserve answer (kind 3): int32 ASAC flag,
//       int32 endpoint entry count (0..40), per entry (240 bytes):
//         char address[128], char SSDN[64], int32 response code, uRmId
//         reservation id, int32 SDP index (-1 none), int32 maximum H.264
//         profile, int32 representative endpoint, int32 maximum video
//         bandwidth, int32 flags (bit 0 degrade to audio),
//       int32 SDP count (0..8), per SDP a cSdpNegotiator image (2692 bytes),
//       int32 precedence present (0/1), when 1 a pre-emption list
//   update answer (kind 4):  uRmId reservation id, int32 maximum H.264
//                            profile, int32 maximum video bandwidth, int32
//                            flags (bit 0 degrade to audio),
//       int32 SDP present (0/1), when 1 a cSdpNegotiator image,
//       int32 precedence present (0/1), when 1 a pre-emption list
//   release answer (kind 5): int32 entry count (0..22), then per entry
//                            uRmId reservation id + int32 response code
//                            (28 bytes each)                  (60 + 28 n bytes)
//   pre-emption list: int64 pre-empting reservation (the reservation of the
//       call that pre-empts, 0 none), int32 count (0..20), per entry (40
//       bytes) call id
//       (char[16] + int32 type), int64 source id (its first word: the
//       requester's id of the leg to pre-empt), int32 precedence, int32
//       call state
//
// Requests, common part, 132 bytes:
//   int32 message kind, int32 model id, uRmId source id, call id (char[16]
//   + int32 type; the requester's call-engine context, echoed in the
//   answer: `uagate` names the call's engine context, type 0 while the
//   call has none, and `bwguard` keeps it with the reservation a reserve
//   makes or an update names), char call identity[64] (the call the
//   request is for: both legs of one call carry the same text; only that
//   call may update or release what it reserved), char sender alias[16]
//   (the requester's own platform alias, at most 15 characters)
// then by kind:
//   reserve request (kind 0): int32 request leg (eRmRequestLeg),
//       int32 endpoint count (0..40), per endpoint char address[128] + char
//       SSDN[64], char DN[128], int32 SDP present (0/1) [+ SDP image],
//       int32 addresses are host names, uint8 reservation flags, uint8
//       precedence present, uint8 0, uint8 0, when precedence present:
//       int32 call direction, char network domain[11], char precedence
//       domain[9], int32 precedence, call id (char[16] + int32), uint8
//       pre-emption not allowed, uint8 0 x3, int64 pre-empting id (56 bytes)
//   update request (kind 1): uRmId reservation id, int32 request leg,
//       int32 SDP present (0/1) [+ SDP image], int32 SDP type (eRmSdpType),
//       uint8 flag byte (0x80 revert the previous update), uint8 precedence
//       present, uint8 previous o-line present, uint8 0, when precedence
//       present: int32 precedence, uint8 pre-emption not allowed, uint8 0
//       x3, call id (char[16] + int32) (28 bytes), when previous o-line
//       present: char previous o-line[128]
//   release request (kind 2): int32 id count (0..22), uRmId each
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class cSdpNegotiator;

constexpr int32_t SRS_RM_RESERVE_RESOURCE_REQUEST = 0x1001839;
constexpr int32_t SRS_RM_UPDATE_RESOURCE_REQUEST = 0x100183A;
constexpr int32_t SRS_RM_RELEASE_RESOURCE_REQUEST = 0x100183B;
constexpr int32_t SRS_RM_RESERVE_RESOURCE_RESPONSE = 0x100183C;
constexpr int32_t SRS_RM_UPDATE_RESOURCE_RESPONSE = 0x100183D;
constexpr int32_t SRS_RM_RELEASE_RESOURCE_RESPONSE = 0x100183E;

enum eRmMsgType : int32_t
{
    eRmReserveRequest = 0,
    eRmUpdateRequest = 1,
    eRmReleaseRequest = 2,
    eRmReserveResponse = 3,
    eRmUpdateResponse = 4,
    eRmReleaseResponse = 5,
};

// The platform message type a message kind travels as; 0 for none.
int32_t rmPlatformType(eRmMsgType kind);

struct uRmId
{
    uint64_t m_word[3] = {};
};
static_assert(sizeof(uRmId) == 24, "an RM id is three 64-bit words");

// An RM id built from a 64-bit reservation id (the other words 0).
inline uRmId rmIdOf(uint64_t id)
{
    uRmId r;
    r.m_word[0] = id;
    return r;
}

// A call-engine context id as the messages carry it (type 0: no context).
struct sRmCallId
{
    char m_name[16] = {};
    int32_t m_type = 0;
};

// A release names at most 22 reservations (the audit sends them 22 at a
// time); its answer has one entry per name.
constexpr int RM_MAX_RELEASE_ENTRIES = 22;
constexpr int RM_MAX_RESERVE_ENTRIES = 40;
constexpr int RM_MAX_SDP_COPIES = 8;
constexpr int RM_MAX_PREEMPTIONS = 20;

// One call offered for pre-emption.
struct sRmPreemptedCall
{
    sRmCallId m_callId;
    int64_t m_sourceId = 0;
    int32_t m_precedence = 0;
    int32_t m_callState = 0;
};

// The precedence part of the answers: the calls to pre-empt, in order, and
// the reservation that pre-empts them (a rerouted call names it in its
// reserve request as its pre-empting id).
struct sRmPreemptionList
{
    int64_t m_preemptingReservation = 0;
    std::vector<sRmPreemptedCall> m_calls;
};

class cEndPointReservation;

// An SDP copy a message holds (null: none); copying the holder copies the
// SDP.
class cRmSdpHolder
{
public:
    cRmSdpHolder();
    ~cRmSdpHolder();
    cRmSdpHolder(const cRmSdpHolder& other);
    cRmSdpHolder& operator=(const cRmSdpHolder& other);
    explicit cRmSdpHolder(const cSdpNegotiator* sdp) : cRmSdpHolder() { set(sdp); }
    void set(const cSdpNegotiator* sdp);
    const cSdpNegotiator* get() const { return m_sdp.get(); }

private:
    std::unique_ptr<cSdpNegotiator> m_sdp;
};

class cRmResponseBase
{
public:
    virtual ~cRmResponseBase() = default;
    eRmMsgType getMsgType() const { return m_type; }
    int32_t getModelId() const { return m_modelId; }
    const uRmId& getSourceId() const { return m_sourceId; }
    const sRmCallId& getCallId() const { return m_callId; }
    int32_t getResponseCode() const { return m_responseCode; }
    // True when the answer may be encoded: every count within its bound.
    virtual bool validateRmMsg() const { return true; }
    // Encodes the answer into a buffer allocated here (the caller releases
    // it with delete[]) and sets its size: false, buffer null and size 0,
    // when it does not validate.
    bool encodeRmMsg(char** buffer, int& length) const;

    int32_t m_modelId = 0;
    uRmId m_sourceId;
    sRmCallId m_callId;
    int32_t m_responseCode = 0;

protected:
    explicit cRmResponseBase(eRmMsgType t) : m_type(t) {}
    eRmMsgType m_type;
};

class cReserveResourceResponse : public cRmResponseBase
{
public:
    // Out of line: the entries' type is complete only in the library.
    cReserveResourceResponse();
    ~cReserveResourceResponse() override;
    cReserveResourceResponse(const cReserveResourceResponse& other);
    cReserveResourceResponse& operator=(const cReserveResourceResponse& other);

    // Appends a copy of the entry; false when 40 are there.
    bool addReservation(const cEndPointReservation& entry);
    int getReservationCount() const;
    const cEndPointReservation& getReservation(int i) const;
    cEndPointReservation& getReservation(int i);
    // Appends a copy of the SDP; its index in the list, -1 when 8 are there.
    int addSdp(const cSdpNegotiator& sdp);
    int getSdpCount() const { return static_cast<int>(m_sdps.size()); }
    const cSdpNegotiator* getSdp(int i) const;
    bool validateRmMsg() const override;

    sRmPreemptionList m_preemption;
    bool m_precedencePresent = false;
    int32_t m_asacFlag = 0;

private:
    std::vector<cEndPointReservation> m_entries;
    std::vector<cRmSdpHolder> m_sdps;
};

// cUpdateResourceResponse::m_flags bits.
constexpr int32_t RM_UPDATE_FLAG_DEGRADE_TO_AUDIO = 0x1;

class cUpdateResourceResponse : public cRmResponseBase
{
public:
    cUpdateResourceResponse() : cRmResponseBase(eRmUpdateResponse) {}

    // The answer carries a copy of that SDP (null: none).
    void setSdpNegotObj(const cSdpNegotiator* sdp) { m_sdp.set(sdp); }
    const cSdpNegotiator* getSdpNegotObj() const { return m_sdp.get(); }
    bool validateRmMsg() const override;

    uRmId m_reservationId;
    int32_t m_maxH264Profile = 0;
    int32_t m_maxVideoCodecBw = 0;
    int32_t m_flags = 0;
    sRmPreemptionList m_preemption;
    bool m_precedencePresent = false;

private:
    cRmSdpHolder m_sdp;
};

struct cReleaseResponse
{
    uRmId m_reservationId;
    int32_t m_responseCode = 0;
};

class cReleaseResourceResponse : public cRmResponseBase
{
public:
    cReleaseResourceResponse() : cRmResponseBase(eRmReleaseResponse) {}
    // False when the answer is full.
    bool addReleaseResponse(const cReleaseResponse& r);
    int getCount() const { return m_count; }
    const cReleaseResponse& getEntry(int i) const { return m_entries[i]; }

private:
    int m_count = 0;
    cReleaseResponse m_entries[RM_MAX_RELEASE_ENTRIES];
};

// Decodes an answer body; null when it is too short, of another kind than
// its platform message type says, or inconsistent (a count, a text, an SDP
// image, trailing bytes).
std::unique_ptr<cRmResponseBase> decodeRmMsg(int32_t platformMsgType, const void* body, int length);

// Encodes an answer into out; the bytes written, 0 when it does not fit or
// does not validate.
int encodeRmMsg(const cRmResponseBase& msg, void* out, int size);
// The encoded size of an answer; 0 when it does not validate.
int rmEncodedSize(const cRmResponseBase& msg);

namespace RM
{
// The trace id the library writes its traces under (the requester's own);
// -1 until set.
void setRmApplTraceId(int traceId);
int getRmApplTraceId();
} // namespace RM
