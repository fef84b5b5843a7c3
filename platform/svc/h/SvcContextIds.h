// Comparison of call-engine context ids through the services library.
#pragma once

#include "UceBaseMsg.h"

namespace svcUtility
{
// True when the two ids name the same context (the same 16-byte name; the
// context type is not compared).
bool isSameContext(const sCommonContextId& a, const sCommonContextId& b);
}  // namespace svcUtility
