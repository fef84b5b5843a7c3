// The record of the requests to add a party to a conference of the
// conference controller that a call's side has sent and not yet seen
// answered. The sender marks the side when the request leaves; the answer
// (accepted or failed) that reaches the side clears it; the call's end
// forgets it. Inline: it reads the call engine's current call context,
// which only the engine's process holds.
#pragma once

#include "SvcServicesContext.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
// Marks (true) or clears (false) side 0 or 1 of the current call; nothing
// without a services context.
inline void setSccAddReqInProgress(int side, bool on)
{
    cServicesContext* services = nullptr;
    if (UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 && services != nullptr)
        services->setSccAddReq(side, on);
}

// The side of the current call has a request on its way.
inline bool isSccAddReqInProgress(int side)
{
    cServicesContext* services = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 && services != nullptr &&
           services->getSccAddReq(side);
}
}  // namespace svcUtility
