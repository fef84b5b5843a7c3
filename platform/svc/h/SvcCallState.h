// What the services library tells about the call being processed for the
// CSTA service's media and event decisions. This node runs neither a
// transfer nor a serial-ringing service, so those answers are "not in
// progress"; lawful interception and a media renegotiation are the engine's.
#pragma once

namespace svcUtility
{
// True while a transfer or a recall is in progress on the call.
bool isTransfer();
// True while the call rings a serial-ringing (SR or SRS) member list; the
// distributor may be null.
bool isSRSorSR(void* distributor);
// True while lawful interception of the call is active (its media on a
// surveillance circuit).
bool isCaleaEsCircuitActive();
// True while a media renegotiation of the call is under way (announced to
// the CSTA service and not yet acknowledged or refused).
bool activeMediaRenegotiation();
} // namespace svcUtility
