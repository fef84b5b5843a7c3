// Translation library: the kinds of contact address that endpoint data and
// the SIP code tell apart.
#pragma once

#include <cstdint>

namespace XLA
{
enum ContactAddrType : int32_t
{
    CONTACT_ADDR_NONE = 0,
    CONTACT_ADDR_FQDN = 1,    // host name
    CONTACT_ADDR_IPV4 = 2,
    CONTACT_ADDR_IPV6 = 3,
    CONTACT_ADDR_DNSSRV = 4,  // DNS SRV name
};
} // namespace XLA
