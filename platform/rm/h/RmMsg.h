// The bandwidth-manager message library: the answers of the bandwidth and
// resource manager to reserve, update and release requests, as the call
// engine receives them. The requests and the manager's side are added by the
// manager's own code.
//
// Wire layout of the answers (little-endian host integers), common part,
// 56 bytes:
//   int32 message kind (eRmMsgType), int32 model id, uRmId source id (24
//   bytes), call id: char context name[16] + int32 context type, int32
//   response code
// then by kind:
//   reserve answer (kind 3): int32 ASAC flag                       (60 bytes)
//   update answer (kind 4):  uRmId reservation id, int32 maximum H.264
//                            profile, int32 maximum video bandwidth, int32
//                            flags (bit 0 degrade to audio)         (92 bytes)
//   release answer (kind 5): int32 entry count (0..16), then per entry
//                            uRmId reservation id + int32 response code
//                            (28 bytes each)                  (60 + 28 n bytes)
#pragma once

#include <cstdint>
#include <memory>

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

struct uRmId
{
    uint64_t m_word[3] = {};
};
static_assert(sizeof(uRmId) == 24, "an RM id is three 64-bit words");

// A call-engine context id as the answers carry it.
struct sRmCallId
{
    char m_name[16] = {};
    int32_t m_type = 0;
};

constexpr int RM_MAX_RELEASE_ENTRIES = 16;

class cRmResponseBase
{
public:
    virtual ~cRmResponseBase() = default;
    eRmMsgType getMsgType() const { return m_type; }
    int32_t getModelId() const { return m_modelId; }
    const uRmId& getSourceId() const { return m_sourceId; }
    const sRmCallId& getCallId() const { return m_callId; }
    int32_t getResponseCode() const { return m_responseCode; }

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
    cReserveResourceResponse() : cRmResponseBase(eRmReserveResponse) {}
    int32_t m_asacFlag = 0;
};

// cUpdateResourceResponse::m_flags bits.
constexpr int32_t RM_UPDATE_FLAG_DEGRADE_TO_AUDIO = 0x1;

class cUpdateResourceResponse : public cRmResponseBase
{
public:
    cUpdateResourceResponse() : cRmResponseBase(eRmUpdateResponse) {}
    uRmId m_reservationId;
    int32_t m_maxH264Profile = 0;
    int32_t m_maxVideoCodecBw = 0;
    int32_t m_flags = 0;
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
// its platform message type says, or inconsistent (entry count).
std::unique_ptr<cRmResponseBase> decodeRmMsg(int32_t platformMsgType, const void* body, int length);

// Encodes an answer into out; the bytes written, 0 when it does not fit.
int encodeRmMsg(const cRmResponseBase& msg, void* out, int size);

namespace RM
{
// The trace id the library writes its traces under (the requester's own);
// -1 until set.
void setRmApplTraceId(int traceId);
int getRmApplTraceId();
} // namespace RM
