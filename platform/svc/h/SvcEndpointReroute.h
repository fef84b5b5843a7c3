// Whether a release belongs to an endpoint reroute: the signalling manager
// releases a leg to have the call tried on another route (gateway).
#pragma once

struct cUceRelease;

namespace svcUtility
{
// True for a release whose reason asks for a reroute on SIP towards another
// route.
bool isEndpointReroute(const cUceRelease& release);
}  // namespace svcUtility
