// The side block and device roles of the call whose events are being built,
// shared by the event builders: the builders run for the side block that
// g_pCstaSvcCtx points at.
#pragma once

#include <cstring>

#include "CstaEventBuilder.h"
#include "CstaPcData.h"

namespace csta_events
{
inline sCstaaPcSpecificData& side() { return *g_pCstaSvcCtx; }
// The reporting side of the builders that report for the side block's own
// side; without a side block no element is claimed anyway.
inline int32_t localSide() { return g_pCstaSvcCtx ? g_pCstaSvcCtx->m_localSide : 0; }
inline const sCstaDeviceInfo& role(int32_t r) { return g_pCstaSvcCtx->m_device[r]; }

// The side block's associated calling device and, with called, its
// associated called device, as texts (the fields need not hold a NUL).
inline void setAssociatedDevices(cCstaEventElement& ev, bool called = true)
{
    char text[sizeof side().m_associatedCallingDevice + 1] = {};
    std::memcpy(text, side().m_associatedCallingDevice, sizeof side().m_associatedCallingDevice);
    ev.setAssociatedCallingDevice(text);
    if (called)
    {
        char calledText[sizeof side().m_associatedCalledDevice + 1] = {};
        std::memcpy(calledText, side().m_associatedCalledDevice, sizeof side().m_associatedCalledDevice);
        ev.setAssociatedCalledDevice(calledText);
    }
}
}  // namespace csta_events
