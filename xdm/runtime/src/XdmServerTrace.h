// Guarded trace lines of the provisioning servers (inside the library): a
// line is formatted only when its level is on.
#pragma once

#include "XdmTracing.h"

namespace XDM
{
constexpr AucDebugLevelEnum XDM_LEVEL_ERROR = AUC_DEBUG_CRITICAL;    // 1 errors
constexpr AucDebugLevelEnum XDM_LEVEL_WARNING = AUC_DEBUG_ERROR;     // 2 warnings
constexpr AucDebugLevelEnum XDM_LEVEL_RESULT = AUC_DEBUG_WARNING;    // 3 results
constexpr AucDebugLevelEnum XDM_LEVEL_FLOW = AUC_DEBUG_INFO;         // 4 flow
constexpr AucDebugLevelEnum XDM_LEVEL_DETAIL = AUC_DEBUG_DETAIL;     // 5 details
} // namespace XDM

// A line of the caller's format, which begins "%s:%d> " (function, line).
#define XDM_TRACE_DIRECT(level, ...)                                                                                  \
    do                                                                                                                \
    {                                                                                                                 \
        if (XDM::XdmTracing::isActive(level))                                                                         \
            XDM::XdmTracing::traceDirect(level, __VA_ARGS__);                                                         \
    } while (0)

// A line of a catalogue text.
#define XDM_TRACE_CATALOG(function, level, number, ...)                                                               \
    do                                                                                                                \
    {                                                                                                                 \
        if (XDM::XdmTracing::isActive(level))                                                                         \
            XDM::XdmTracing::traceCatalog(function, __LINE__, level, number, ##__VA_ARGS__);                                 \
    } while (0)
