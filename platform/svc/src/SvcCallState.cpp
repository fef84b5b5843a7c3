// The transfer, serial-ringing and lawful-interception state of the call:
// no transfer or serial-ringing service runs here; lawful interception is
// the call's (its media on a surveillance circuit).
#include "SvcCallState.h"

#include "SvcCallServices.h"

namespace svcUtility
{
bool isTransfer() { return false; }

bool isSRSorSR(void*) { return false; }

bool isCaleaEsCircuitActive()
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr && access->caleaEsCircuitActive();
}

bool activeMediaRenegotiation()
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr && access->announcedRenegotiationActive();
}
} // namespace svcUtility
