// The calling-party number of the call being processed, as the services
// library tells it. Inline: it reads the call engine's current call context,
// which only the engine's process holds.
#pragma once

#include <cstddef>

#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
// True with the number (at most size - 1 characters, terminated) when the
// call's outgoing SETUP names a calling party.
inline bool getCallingPartyNumber(char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup ||
        setup->m_callingParty.m_address.isNull())
        return false;
    setup->m_callingParty.m_address.get(out, size);
    return out[0] != '\0';
}
}  // namespace svcUtility
