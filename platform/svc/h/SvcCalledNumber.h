// The called- and calling-party numbers of the call being processed, as the
// services library tells them. Inline: they read the call engine's current
// call context, which only the engine's process holds.
#pragma once

#include <cstddef>

#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
namespace detail
{
// The address of the call's outgoing SETUP that `pick` chooses, as text (at
// most size - 1 characters, terminated); false when there is none.
template <class Pick>
inline bool setupPartyNumber(char* out, size_t size, Pick pick)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
        return false;
    const sUceGenericAddressElement& address = pick(*setup);
    if (address.isNull())
        return false;
    address.get(out, size);
    return out[0] != '\0';
}
}  // namespace detail

// True with the number when the call's outgoing SETUP names a called party.
inline bool getCalledPartyNumber(char* out, size_t size)
{
    return detail::setupPartyNumber(out, size, [](const cUceSetup& s) -> const sUceGenericAddressElement& {
        return s.m_calledParty;
    });
}

// True with the number when the call's outgoing SETUP names a calling party.
inline bool getCallingPartyNumber(char* out, size_t size)
{
    return detail::setupPartyNumber(out, size, [](const cUceSetup& s) -> const sUceGenericAddressElement& {
        return s.m_callingParty.m_address;
    });
}
}  // namespace svcUtility
