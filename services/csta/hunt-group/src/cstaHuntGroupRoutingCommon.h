// Helpers the hunt-group routing states share (with and without admission
// control): a side's device numbers, their comparison, flag changes and the
// called party's view of the original called party and the pilot.
#pragma once

#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace huntrouting
{
// Leading characters of two numbers compared, and of a reporting device.
constexpr std::size_t kCompared = 128;
constexpr std::size_t kReporterCompared = 31;

inline std::string dnOf(const sCstaaPcSpecificData& side, int32_t role)
{
    return std::string(side.m_device[role].getDnUri(false));
}

inline bool same(const std::string& a, const std::string& b, std::size_t n)
{
    return a.compare(0, n, b, 0, n) == 0;
}

inline void changeFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The original called party and the pilot as the called party sees them.
inline void refreshDisplays(sCstaaPcSpecificData& side)
{
    cMsgSubDn viewer{};
    viewer.setDn(dnOf(side, CSTA_B_PARTY));
    for (const int32_t role : {CSTA_ORIG_CALLED, CSTA_ROUTING_DEVICE})
    {
        cMsgSubDn dn{};
        dn.setDn(dnOf(side, role));
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(dn, false, viewer, formatted))
            side.m_device[role].m_display = formatted;
    }
    if (same(dnOf(side, CSTA_LAST_REDIRECTING), dnOf(side, CSTA_ROUTING_DEVICE), kCompared))
        side.m_device[CSTA_LAST_REDIRECTING].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
}
} // namespace huntrouting
