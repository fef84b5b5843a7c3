// The bandwidth manager's reserve request: the endpoints the offer is for
// (an address and, where known, its SSDN: the location domain), the leg's
// DN, the offer's SDP, its reservation flags and its precedence data.
#pragma once

#include "RmMsg.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The leg a request is for.
enum eRmRequestLeg : int32_t
{
    eRmIncoming = 0,   // the leg on which the call came in (side A)
    eRmOutgoing = 1,   // the leg towards the called party (side B)
};

// Reservation flag bits of a leg.
enum eRmReservationFlag : uint8_t
{
    RM_RESV_EMERGENCY = 0x01,
    RM_RESV_LATE = 0x02,
    RM_RESV_MS_ANNOUNCE = 0x04,
    RM_RESV_MS_CALEA = 0x08,
    RM_RESV_MS_CONF = 0x10,
    RM_RESV_OVERRIDE_CODEC_RESTRICTION = 0x20,
    RM_RESV_MS_VIDEO_ANNOUNCE = 0x40,
};

constexpr std::size_t RM_CALL_IDENTITY_FIELD = 64;
// The requester's own platform alias (at most 15 characters): whom the
// request came from. The manager answers the platform sender of the
// request; the field names it in the request itself.
constexpr std::size_t RM_SENDER_ALIAS_FIELD = 16;
constexpr std::size_t RM_DN_FIELD = 128;
constexpr std::size_t RM_NETWORK_DOMAIN_FIELD = 11;
constexpr std::size_t RM_PRECEDENCE_DOMAIN_FIELD = 9;
constexpr std::size_t RM_OLINE_FIELD = 128;

// Precedence (MLPP) data of a reserve request.
struct cMlppReserveResourceRequestData
{
    virtual ~cMlppReserveResourceRequestData() = default;
    int32_t m_callDirection = 0;             // 1 incoming, 2 outgoing
    std::string m_networkDomain;             // at most 10 characters
    std::string m_precedenceDomain;          // at most 8 characters
    int32_t m_precedence = 0;                // RPriority
    sRmCallId m_contextId;
    bool m_preemptionNotAllowed = false;
    bool m_furtherFlag = false;              // carried for the manager, set by the sender
    int64_t m_preemptingId = 0;
};

// One endpoint a reserve request names: its address (IPv4, IPv6 or, where
// the request says so, a host name; at most 127 characters) and its SSDN
// (at most 63 characters).
struct sEndpointNetworkInfo
{
    std::string m_host;
    bool m_hasLocationDomain = false;
    std::string m_locationDomain;
};

class cReserveResourceRequest
{
public:
    static constexpr std::size_t RM_MAX_ENDPOINTS = RM_MAX_RESERVE_ENTRIES;
    // Longest address and SSDN (the fields hold 128 and 64 bytes with NUL).
    static constexpr std::size_t RM_MAX_HOST_LEN = 127;
    static constexpr std::size_t RM_MAX_SSDN_LEN = 63;

    using sEndpoint = sEndpointNetworkInfo;

    // Appends an endpoint (locationDomain may be null): false, nothing
    // added, when the host is null, empty or longer than 127 characters,
    // the domain is longer than 63 characters, or 40 endpoints are there.
    bool addEp(const char* host, const char* locationDomain);
    // The same for the endpoint of the requester's own peer, whose host
    // may be empty (the requester found none; the manager decides).
    bool addEpAnyHost(const char* host, const char* locationDomain);
    const std::vector<sEndpoint>& endpoints() const { return m_endpoints; }
    // Decodes a received reserve request body into this object: false when
    // the body is refused.
    bool decodeRmMsg(char* buffer, int length);
    // Takes the endpoint list over, leaving the request's empty.
    std::vector<sEndpoint> takeEndpoints() { return std::move(m_endpoints); }

    const uRmId& getReservationId() const { return m_reservationId; }
    void setReservationId(const uRmId& id) { m_reservationId = id; }

    // A copy of the offer (null: none).
    void setSdp(const cSdpNegotiator* sdp) { m_sdp.set(sdp); }
    const cSdpNegotiator* getSdp() const { return m_sdp.get(); }

    int32_t m_modelId = 0;
    uRmId m_sourceId;
    sRmCallId m_callId;              // echoed in the answer
    std::string m_callIdentity;      // at most 63 characters
    std::string m_senderAlias;       // at most 15 characters
    eRmRequestLeg m_leg = eRmIncoming;
    std::string m_dn;                // at most 127 characters
    int32_t m_hostNames = 0;         // 1: the addresses are host names
    uint8_t m_flags = 0;             // eRmReservationFlag bits
    cMlppReserveResourceRequestData m_precedence;
    bool m_precedencePresent = false;

private:
    std::vector<sEndpoint> m_endpoints;
    uRmId m_reservationId;           // the SIP side's own record; not sent
    cRmSdpHolder m_sdp;
};
