// Trace lines of the associator: facility 0, mostly level 5, each beginning
// "AS (<context id>) " or "AS: ".
#pragma once

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceTrace.h"

#define AS_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

// The current call's context id as 32 hexadecimal digits.
inline const char* asCtx() { return ctxToStr(UceCurrCtxname); }
