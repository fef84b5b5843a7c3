// Whether a side of the call being processed has a request to the
// conference service on its way (a conference to be made of its calls, or
// its partner to be added to a conference) that has not been answered: the
// CSTA service's record of the side keeps it (its conference-requested
// flag), from the request until the answer, the time-out or the call's end.
// Inline: it reads the call engine's current call context, which only the
// engine's process holds.
#pragma once

#include <cstdint>

#include "SvcServicesContext.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
// The CSTA record's flag of a conference request that awaits its answer.
constexpr uint64_t kCstaConferenceRequested = 1ull << 17;

inline bool isSccAddReqInProgress(int side)
{
    cServicesContext* services = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 && services != nullptr &&
           (services->getCstaSideFlags(side) & kCstaConferenceRequested) != 0;
}
}  // namespace svcUtility
