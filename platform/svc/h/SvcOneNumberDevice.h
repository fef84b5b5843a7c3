// The one-number device of a side of the call being processed: the side's
// associated device when it is one. Inline: it reads the call engine's
// current call context, which only the engine's process holds.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "cUceRWCallContext.h"

namespace svcUtility
{
// True with the device's number or URI (at most size - 1 characters,
// terminated) when side 0 or 1 has a one-number device.
inline bool getOneNumberDevice(int side, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    sAssociatedDevice device;
    device.init();
    if (!UceRWcontext || (side != 0 && side != 1) || UceRWcontext->getAssociatedDevice(device, side) != 1 ||
        !device.isOnd())
        return false;
    const std::string_view text = device.getDnUri();
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n != 0;
}
}  // namespace svcUtility
