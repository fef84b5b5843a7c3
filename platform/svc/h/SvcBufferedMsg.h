// The messages a call keeps buffered in its call context, found by message
// type through the services library. Inline: it reads the call engine's
// current call context, which only the engine's process holds.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
// True, with `msg` set to the current call's buffered message of that type
// (owned by the call context), when the call keeps one; the call context
// keeps the outgoing SETUP and the RELEASE.
inline bool getBufferedMsg(cUceBaseMsg*& msg, int32_t messageType)
{
    msg = nullptr;
    if (!UceRWcontext)
        return false;
    if (messageType == UCE_MSGTYPE_SETUP)
    {
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
            msg = reinterpret_cast<cUceBaseMsg*>(setup);
    }
    else if (messageType == UCE_MSGTYPE_RELEASE)
    {
        cUceRelease* release = nullptr;
        if (UceRWcontext->getBufferedReleaseMsg(release) == 0 && release)
            msg = reinterpret_cast<cUceBaseMsg*>(release);
    }
    return msg != nullptr;
}
}  // namespace svcUtility
