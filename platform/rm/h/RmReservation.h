// The bandwidth manager's per-endpoint reservation entry of a reserve answer
// and the response codes of the answers.
#pragma once

#include "RmMsg.h"

#include <cstdint>
#include <string>

// The manager's answer to one reservation, to a whole request, or to one
// entry of a release answer.
enum eRmResponseCode : int32_t
{
    eRmOk = 0,                       // reserved, updated or released
    eRmInsufficientResources = 1,    // a CAC policy has no room for the call
    eRmNoSuchReservation = 2,        // the named reservation does not exist
    eRmOverloaded = 3,               // the manager is overloaded; nothing reserved
    eRmFailure = 4,                  // the request was not worked
    eRmNoAllowedCodec = 5,           // no codec of the offer is allowed
    eRmNoVideoRoom = 6,              // no video room and no fall-back to audio
    eRmPreemptableCalls = 7,         // room by pre-empting the listed calls
    eRmPreemptableCallsEmergency = 8,// as 7, for an emergency call
    eRmNoReservation = 9,            // the offer's origin line is already reserved

    // The names the SIP side has used for the same numbers.
    eRmResponseSuccess = eRmOk,
    eRmResponseRejected = eRmInsufficientResources,
    eRmResponseNoPolicy = eRmNoSuchReservation,
    eRmResponseInvalidRequest = eRmOverloaded,
    eRmResponseUnknownReservation = eRmFailure,
    eRmResponseNoBandwidth = eRmNoAllowedCodec,
    eRmResponsePreempted = eRmNoVideoRoom,
    eRmResponseNetworkPreemption = eRmPreemptableCalls,
    eRmResponsePrecedenceBlocked = eRmPreemptableCallsEmergency,
};

// cEndPointReservation flag bits.
constexpr int32_t RM_EP_FLAG_DEGRADE_TO_AUDIO = 0x1;

class cEndPointReservation
{
public:
    // Field widths of the wire entry, NUL included.
    static constexpr std::size_t RM_EP_ADDR_FIELD = 128;
    static constexpr std::size_t RM_SSDN_FIELD = 64;
    static constexpr std::size_t RM_EP_ADDR_MAX = RM_EP_ADDR_FIELD - 1;
    static constexpr std::size_t RM_LOCATION_DOMAIN_MAX = RM_SSDN_FIELD - 1;

    // Texts longer than their maximum are cut to it.
    void setEpAddr(const std::string& addr) { m_epAddr = addr.substr(0, RM_EP_ADDR_MAX); }
    const std::string& getEpAddr() const { return m_epAddr; }
    // The SSDN (the endpoint's location domain).
    void setLocationDomain(const std::string& domain) { m_locationDomain = domain.substr(0, RM_LOCATION_DOMAIN_MAX); }
    const std::string& getLocationDomain() const { return m_locationDomain; }

    // The index of the reservation's SDP in the answer's SDP list: false
    // when it has none.
    bool getSdpNegotListIndex(int& index) const
    {
        if (m_sdpIndex < 0)
            return false;
        index = m_sdpIndex;
        return true;
    }
    void setSdpNegotListIndex(int index) { m_sdpIndex = index; }
    int rawSdpIndex() const { return m_sdpIndex; }
    bool degradeToAudio() const { return (m_flags & RM_EP_FLAG_DEGRADE_TO_AUDIO) != 0; }
    void setDegradeToAudio(bool on) { m_flags = on ? (m_flags | RM_EP_FLAG_DEGRADE_TO_AUDIO) : (m_flags & ~RM_EP_FLAG_DEGRADE_TO_AUDIO); }

    eRmResponseCode m_responseCode = eRmOk;
    uRmId m_reservationId;
    int32_t m_maxH264ProfileLevel = -2;
    int32_t m_representativeEpId = -1;
    int32_t m_maxVideoCodecBw = 0;
    int32_t m_flags = 0;

private:
    std::string m_epAddr;
    std::string m_locationDomain;
    int m_sdpIndex = -1;
};

namespace RM
{
// The name of a response code ("UNKNOWN" for a value outside the list).
const char* toString(eRmResponseCode code);
} // namespace RM
