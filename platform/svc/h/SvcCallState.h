// What the services library tells about the call being processed for the
// CSTA service's media decisions. This node runs neither a transfer nor a
// lawful-interception service, so both answers are "not in progress".
#pragma once

namespace svcUtility
{
// True while a transfer or a recall is in progress on the call.
bool isTransfer();
// True while lawful interception of the call is active.
bool isCaleaEsCircuitActive();
} // namespace svcUtility
