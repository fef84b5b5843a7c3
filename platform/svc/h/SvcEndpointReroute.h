// Whether a release belongs to an endpoint reroute: the signalling manager
// releases a leg to have the call tried at the endpoint's next contact.
#pragma once

struct cUceRelease;

namespace svcUtility
{
// True for a release whose reason asks for a reroute on SIP.
bool isEndpointReroute(const cUceRelease& release);
}  // namespace svcUtility
