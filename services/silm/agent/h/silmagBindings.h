// The plug-in core reaches the shared store and the bridge service through
// two accesses (SilmSsalData.h, SilmMediaInterfaces.h) that answer
// "failed" until bound. The agent side binds them to the data-access
// library's silent-monitoring entries (SsalSilmData.h) and to
// bridgeUtility (SvcBridgeUtility.h) when libquietlisten is loaded, and has
// the entry build the agent side's models in place of the defaults.
#pragma once

#include "SilmMediaInterfaces.h"
#include "SilmSsalData.h"

namespace silmService
{
// The accesses the module binds (tests bind them again after a test
// access of their own).
cSilmStoreAccess& SilmAgStoreAdapter();
cSilmBridgeAccess& SilmAgBridgeAdapter();
// Binds both; idempotent.
void SilmAgBindAdapters();
// The agent service (69, silmagModel.h) and the leg models (197, 198,
// silmagLegModel.h); idempotent.
void SilmAgBindModels();
} // namespace silmService
