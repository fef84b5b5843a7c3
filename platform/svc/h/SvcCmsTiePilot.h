// The tie pilot of the call-management service: the number through which a
// hunt agent restricted by call admission control sends a call back to its
// queue. The call-management service does not run on this node: no pilot.
#pragma once

#include "UceAddress.h"

namespace cmsSvcUtility
{
// True with the pilot's number when the call-management service keeps one.
bool getCmsTiePilotDn(cMsgPubDn& pilot);
}  // namespace cmsSvcUtility
