// The bandwidth manager's per-contact reservation record and its response
// codes, as the SIP side keeps them for a call that forks to several
// contacts.
#pragma once

#include "RmMsg.h"

#include <cstdint>
#include <string>

// The manager's answer to one reservation.
enum eRmResponseCode : int32_t
{
    eRmResponseSuccess = 0,
    eRmResponseRejected = 1,
    eRmResponseNoPolicy = 2,
    eRmResponseInvalidRequest = 3,
    eRmResponseUnknownReservation = 4,
    eRmResponseNoBandwidth = 5,
    eRmResponsePreempted = 6,
    eRmResponseNetworkPreemption = 7,
    eRmResponsePrecedenceBlocked = 8,
};

class cEndPointReservation
{
public:
    static constexpr std::size_t RM_EP_ADDR_MAX = 128;
    static constexpr std::size_t RM_LOCATION_DOMAIN_MAX = 64;

    // Texts longer than their maximum are cut to it.
    void setEpAddr(const std::string& addr) { m_epAddr = addr.substr(0, RM_EP_ADDR_MAX); }
    const std::string& getEpAddr() const { return m_epAddr; }
    void setLocationDomain(const std::string& domain) { m_locationDomain = domain.substr(0, RM_LOCATION_DOMAIN_MAX); }
    const std::string& getLocationDomain() const { return m_locationDomain; }

    // The index of the reservation's SDP in the call's contact SDP list:
    // false when it has none.
    bool getSdpNegotListIndex(int& index) const
    {
        if (m_sdpIndex < 0)
            return false;
        index = m_sdpIndex;
        return true;
    }
    void setSdpNegotListIndex(int index) { m_sdpIndex = index; }

    eRmResponseCode m_responseCode = eRmResponseSuccess;
    uRmId m_reservationId;
    int32_t m_maxH264ProfileLevel = -2;
    int32_t m_representativeEpId = -1;
    int32_t m_maxVideoCodecBw = 0;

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
