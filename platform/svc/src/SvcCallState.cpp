// The transfer, serial-ringing and lawful-interception state of the call:
// no such service runs here.
#include "SvcCallState.h"

#include "SvcCallServices.h"

namespace svcUtility
{
bool isTransfer() { return false; }

bool isSRSorSR(void*) { return false; }

bool isCaleaEsCircuitActive() { return false; }

bool activeMediaRenegotiation()
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr && access->announcedRenegotiationActive();
}
} // namespace svcUtility
