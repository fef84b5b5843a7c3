// Trace lines of the CSTA plug-in: facility 2703; level 2 failures, 3
// warnings, 4 the flow, 6 details. Lines start with the state name of the
// side being processed and the call's context id; CSTA_TRACE adds the
// source file (kSrc of the including file) and the line.
#pragma once

#include "CstaStrFunctions.h"
#include "UceGlobals.h"
#include "UceTrace.h"

constexpr int CSTA_TRC_FACILITY = 2703;
constexpr int CSTA_LVL_ERROR = 2;
constexpr int CSTA_LVL_WARN = 3;
constexpr int CSTA_LVL_FLOW = 4;
constexpr int CSTA_LVL_DETAIL = 6;

#define CSTA_TRACE(level, format, ...)                                                                  \
    UCE_TRACE(CSTA_TRC_FACILITY, level, "%s (%s) [%s_%d] " format, CstaCurrentStateName(),               \
              CstaCtxToStr(&UceCurrCtxname), kSrc, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define CSTA_FAIL(level, format, ...)                                                                   \
    UCE_TRACE(CSTA_TRC_FACILITY, level, "%s (%s) " format, CstaCurrentStateName(),                       \
              CstaCtxToStr(&UceCurrCtxname) __VA_OPT__(, ) __VA_ARGS__)
// A line without the common prefix (the models' own prefixes).
#define CSTA_LINE(level, ...) UCE_TRACE(CSTA_TRC_FACILITY, level, __VA_ARGS__)
