// The trace facility "HDTMR" of the hot-desking timer process and its
// flags; a line whose flag is off builds nothing.
#pragma once

#include "OpRtt.h"

constexpr unsigned int HDT_TRC_INFO = 1;
constexpr unsigned int HDT_TRC_WARNING = 2;
constexpr unsigned int HDT_TRC_ERROR = 4;
// The facility's id once registered, -1 before (and in tests).
extern int gHdtTrid;

#define HDT_TRACE(flag, ...)                                                                               \
    do {                                                                                                   \
        if (gHdtTrid >= 0 && OpRttTstFlag(gHdtTrid, flag)) quvTraceRtt(gHdtTrid, flag, 0, 1, __VA_ARGS__); \
    } while (0)
