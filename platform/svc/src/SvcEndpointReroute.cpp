// Endpoint reroutes, told by the release reason.
#include "SvcEndpointReroute.h"

#include "UceEnums.h"
#include "UceRelease.h"

namespace svcUtility
{
bool isEndpointReroute(const cUceRelease& release)
{
    return hasParam(release, UCE_MSGPARAM_RELEASE_REASON) &&
           release.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP;
}
}  // namespace svcUtility
