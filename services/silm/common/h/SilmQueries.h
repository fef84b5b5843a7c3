// Queries of calls and parties that the monitoring services ask of the
// engine's data.
#pragma once

#include "SilmDefs.h"

namespace silmService
{
// The call context exists in the platform's context store (traces
// "Failed to get the uceRwContext ptr of the target uce context" when not).
bool SilmIsContextValid(const sCommonContextId& context);
// The address is set and its context lives.
bool SilmIsDestinationValid(const sSilmSendRecvInfo& dest);
// The alias is exactly one of the engine aliases of this node or its
// partner ("uce12" is none, although it begins like "uce1").
bool SilmIsEngineAlias(const char* alias, size_t size = 16);
}  // namespace silmService
