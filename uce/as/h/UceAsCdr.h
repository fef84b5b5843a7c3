// Call-detail data that the associator keeps in the call context and that
// the half calls refresh.
#pragma once

#include "UceSetup.h"
#include "cUceRWCallContext.h"

// With the called party present in `setup` (parameter bit 1): its address
// text (at most 128 characters) becomes the destination number of the
// call-detail record of `context`; traced when it cannot be read.
void ExtractWriteDN_inCDR(const cUceSetup* setup, cUceRWCallContext* context);
