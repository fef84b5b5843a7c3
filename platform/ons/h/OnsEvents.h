// The one-number services' events raised into the current call.
#pragma once

#include <cstddef>

#include "UceEnums.h"
#include "UceEvent.h"

class UceDistributor;

namespace Ons
{
// A call event of `event` owned by `owner` with `size` bytes of `data` (none
// when 0) raised on `d`; false when no event could be taken or raised.
bool raiseEvent(UceDistributor* d, eUceEventID event, uceModelID_t owner, const void* data, size_t size);
}  // namespace Ons
