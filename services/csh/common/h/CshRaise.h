// Raising a call event for a model of the call with a copy of a record as
// its data: the one way the shell hands events to the engine.
#pragma once

#include <cstdint>

#include "CshDefs.h"

class UceDistributor;

// True when raised; a refusal (an empty pool, a full queue) is traced.
bool CshRaiseEvent(UceDistributor* distributor, int eventId, uceModelID_t owner, const void* data, uint32_t size);
