// The transfer, serial-ringing and lawful-interception state of the call:
// no such service runs here.
#include "SvcCallState.h"

namespace svcUtility
{
bool isTransfer() { return false; }

bool isSRSorSR(void*) { return false; }

bool isCaleaEsCircuitActive() { return false; }
} // namespace svcUtility
