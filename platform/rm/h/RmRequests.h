// The bandwidth manager's update and release requests, the codec of the
// three requests (RmMsg.h holds the wire layout) and the sending of
// requests and answers through the platform.
#pragma once

#include "RmMsg.h"
#include "RmReserveRequest.h"

#include <memory>
#include <string>
#include <vector>

// What the SDP of an update is.
enum eRmSdpType : int32_t
{
    eRmSdpUndefined = -1,
    eRmSdpOffer = 0,
    eRmSdpAnswer = 1,
};

// Update flag byte: undo the previous update.
constexpr uint8_t RM_UPDATE_REVERT_PREV = 0x80;

// Precedence data of an update request.
struct cMlppPrecedenceUpdateResourceRequestData
{
    virtual ~cMlppPrecedenceUpdateResourceRequestData() = default;
    int32_t m_precedence = 0;
    bool m_preemptionNotAllowed = false;
    bool m_furtherFlag = false;  // carried for the manager, set by the sender
    sRmCallId m_contextId;
};

class cUpdateResourceRequest
{
public:
    void setSdp(const cSdpNegotiator* sdp) { m_sdp.set(sdp); }
    const cSdpNegotiator* getSdp() const { return m_sdp.get(); }
    bool revertPrevUpdate() const { return (m_flagByte & RM_UPDATE_REVERT_PREV) != 0; }
    // Decodes a received update request body into this object: false when
    // the body is refused.
    bool decodeRmMsg(char* buffer, int length);

    int32_t m_modelId = 0;
    uRmId m_sourceId;
    sRmCallId m_callId;              // echoed in the answer
    std::string m_callIdentity;
    std::string m_senderAlias;       // at most 15 characters
    uRmId m_reservationId;
    eRmRequestLeg m_leg = eRmIncoming;
    eRmSdpType m_sdpType = eRmSdpUndefined;
    uint8_t m_flagByte = 0;
    cMlppPrecedenceUpdateResourceRequestData m_precedence;
    bool m_precedencePresent = false;
    std::string m_oldOline;          // at most 127 characters
    bool m_oldOlinePresent = false;

private:
    cRmSdpHolder m_sdp;
};

class cReleaseResourceRequest
{
public:
    // Appends an id; false when RM_MAX_RELEASE_ENTRIES (22) are there.
    bool addReservationId(const uRmId& id);
    const std::vector<uRmId>& getReservationIds() const { return m_ids; }
    // Decodes a received release request body into this object: false
    // when the body is refused.
    bool decodeRmMsg(char* buffer, int length);

    int32_t m_modelId = 0;
    uRmId m_sourceId;
    sRmCallId m_callId;              // echoed in the answer
    std::string m_callIdentity;
    std::string m_senderAlias;       // at most 15 characters

private:
    std::vector<uRmId> m_ids;
};

// Request codec. encode: the bytes (empty when a field is too long or a
// count too large). decode: false when the body is refused (short, a bad
// count, an unterminated text, a bad SDP image, trailing bytes); the ids
// read before the refusal are kept in the object.
std::vector<unsigned char> encodeRmRequest(const cReserveResourceRequest& request);
std::vector<unsigned char> encodeRmRequest(const cUpdateResourceRequest& request);
std::vector<unsigned char> encodeRmRequest(const cReleaseResourceRequest& request);
bool decodeRmRequest(const void* body, int length, cReserveResourceRequest& request);
bool decodeRmRequest(const void* body, int length, cUpdateResourceRequest& request);
bool decodeRmRequest(const void* body, int length, cReleaseResourceRequest& request);

// Targets of RM::SendRmRequest.
enum eRmType : int32_t
{
    eRmTargetBandwidthManager = 1,
};

namespace RM
{
// The names of a request leg and of an update's SDP kind, for traces
// ("UNKNOWN" for a value outside the list).
const char* toString(eRmRequestLeg leg);
const char* toString(eRmSdpType type);
// The platform name requests to target 1 go to ("bwguard" unless set).
void setBandwidthManagerName(const std::string& name);
std::string bandwidthManagerName();
// Encodes the request object of that kind (a cReserveResourceRequest,
// cUpdateResourceRequest or cReleaseResourceRequest) and sends it to the
// target: 0 when sent, 1 when not (unknown target or kind, encoding or
// platform failure). Safe from several threads.
int SendRmRequest(eRmType target, eRmMsgType kind, const void* request);
// Encodes the answer object of that kind and sends it to the named
// process: 0 when sent, 1 when not.
int SendRmResponse(const char* process, eRmMsgType kind, const void* answer);
} // namespace RM
