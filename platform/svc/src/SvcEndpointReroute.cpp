// Endpoint reroutes, told by the release reason and the reroute kind.
#include "SvcEndpointReroute.h"

#include "UceEnums.h"
#include "UceRelease.h"

namespace svcUtility
{
bool isEndpointReroute(const cUceRelease& release)
{
    // A reroute on SIP towards another route (another gateway); the other
    // kinds of the same reason (a new number from a 3xx, a new host, the
    // contact list) forward or retry the call instead.
    return hasParam(release, UCE_MSGPARAM_RELEASE_REASON) &&
           release.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP &&
           release.m_sipReRouteInd == SIP_REROUTE_ANOTHER_ROUTE;
}
}  // namespace svcUtility
