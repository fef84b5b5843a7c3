// The conference controller's answer to a bridge-in: a device's call whose
// SETUP asks the controller (service 189) to join it onto another call of
// the engine (the SETUP's join context). The controller takes the call
// instead of routing it, answers it itself once its signalling manager has
// confirmed the set-up (the device's own offer as the answer: no media is
// mixed), and keeps the bridge in the record of bridges until the call
// ends. The joined call is not touched.
#pragma once

#include "UceEnums.h"

class UceAbstractModel;
class UceDistributor;

namespace Scc::bridgein
{
// At the service's start on a call: when the current message is a SETUP
// that joins another call, the bridge is recorded and the controller
// watches the call's routing and set-up confirmation. False otherwise.
bool start(UceDistributor& d, UceAbstractModel* controller);
// Before an event of a half call: 1 when the bridge-in takes it (the
// routing of the call), 0 when it goes on, -1 when the call is no bridge-in.
int preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d);
// The call ends (or the service stops): its bridge leaves the record and
// the watching ends.
void end(UceDistributor* d, UceAbstractModel* controller);
}  // namespace Scc::bridgein
