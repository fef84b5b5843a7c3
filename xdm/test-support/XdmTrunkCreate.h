// Shared by the provisioning tests of several areas (and the pair's node
// tests): the image of the create command of a static SIP trunk.
#pragma once

#include "XdmEndpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace xdmtest
{
// A static SIP trunk of endpoint-based accounting on the profile of index
// `profile`, at address:port over UDP, offering SRTP with SDES, ICE and DTLS,
// with the aliases given (name aliases, type 40): a create the endpoint
// model takes. `altAddress` (with `altPort`) adds a second static contact.
inline std::vector<unsigned char> trunkCreateImage(const char* name, const char* address, int32_t port,
                                                   int32_t profile, std::initializer_list<const char*> aliases,
                                                   const char* altAddress = "", int32_t altPort = 0)
{
    auto create = std::make_unique<XdmCreateEndpoint_t>();
    XdmEndpoint_t& e = create->m_endpoint;
    std::strcpy(e.m_name, name);
    e.m_endpointType = 4;  // SIP (management values)
    e.m_accountAuth = 3;   // ENDPOINT_BASED
    e.m_profileId = profile;
    std::strcpy(e.m_ipAddress, address);
    e.m_port = port;
    if (*altAddress != '\0')
    {
        std::strcpy(e.m_altIpAddress, altAddress);
        e.m_altPort = altPort;
    }
    e.m_transport = 1;
    e.m_registration = static_cast<uint16_t>((1 << 2) | (1 << 4) | (1 << 7));
    e.setRrqType(4);  // STATIC
    e.m_srtpType = 1;
    e.m_bestEffortSRTPwSDES = 1;
    e.m_anatSupport = 1;
    e.m_iceSupport = 1;
    e.m_dtlsSupport = 1;
    e.m_sipUaForkingSupport = 2;
    e.m_srtpMode = 1;
    e.m_aeiSupport = -1;
    create->m_aliasCount = 0;
    for (const char* alias : aliases)
    {
        std::strcpy(create->m_aliases[create->m_aliasCount].m_aliasName, alias);
        create->m_aliases[create->m_aliasCount++].m_aliasType = 40;
    }
    std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
    EXPECT_EQ(create->image(image.data(), static_cast<int>(image.size())), XdmCreateEndpoint_t::IMAGE_SIZE);
    return image;
}
} // namespace xdmtest
