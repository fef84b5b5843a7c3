// Whether a service runs in the call being processed, as the services
// library tells it. Inline: it reads the call engine's current call
// context, which only the engine's process holds.
#pragma once

#include <cstdint>

#include "UceSvcStateInfo.h"
#include "cUceRWCallContext.h"

namespace svcUtility
{
// True when the service `model` has a running slot in the current call.
inline bool isServiceActive(void* /*distributor*/, int32_t model)
{
    if (!UceRWcontext)
        return false;
    const cUceSVCStateInfo& slots = UceRWcontext->getSVCStateInfo();
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
        if (slots.get_service_ID(i) == model && slots.isServiceActive(i, model))
            return true;
    return false;
}
// True when the service `model` has a slot in the current call, whatever its
// state.
inline bool isServiceStarted(int32_t model)
{
    if (!UceRWcontext)
        return false;
    const cUceSVCStateInfo& slots = UceRWcontext->getSVCStateInfo();
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
        if (slots.get_service_ID(i) == model)
            return true;
    return false;
}
}  // namespace svcUtility
