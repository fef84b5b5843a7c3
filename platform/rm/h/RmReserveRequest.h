// The bandwidth manager's reserve request as the SIP side fills it: the
// far-end endpoints of the call (a host and, where known, its location
// domain) and the reservation id the request goes under.
#pragma once

#include "RmMsg.h"

#include <cstddef>
#include <string>
#include <vector>

class cReserveResourceRequest
{
public:
    static constexpr std::size_t RM_MAX_ENDPOINTS = 40;
    static constexpr std::size_t RM_MAX_HOST_LEN = 255;

    struct sEndpoint
    {
        std::string m_host;
        bool m_hasLocationDomain = false;
        std::string m_locationDomain;
    };

    // Appends an endpoint (locationDomain may be null): false, nothing
    // added, when the host is null, empty or longer than 255 characters,
    // the domain is longer than 255 characters, or 40 endpoints are there.
    bool addEp(const char* host, const char* locationDomain)
    {
        if (host == nullptr || *host == '\0' || m_endpoints.size() >= RM_MAX_ENDPOINTS)
            return false;
        sEndpoint ep;
        ep.m_host = host;
        if (ep.m_host.size() > RM_MAX_HOST_LEN)
            return false;
        if (locationDomain != nullptr)
        {
            ep.m_hasLocationDomain = true;
            ep.m_locationDomain = locationDomain;
            if (ep.m_locationDomain.size() > RM_MAX_HOST_LEN)
                return false;
        }
        m_endpoints.push_back(std::move(ep));
        return true;
    }
    const std::vector<sEndpoint>& endpoints() const { return m_endpoints; }

    const uRmId& getReservationId() const { return m_reservationId; }
    void setReservationId(const uRmId& id) { m_reservationId = id; }

private:
    std::vector<sEndpoint> m_endpoints;
    uRmId m_reservationId;
};
