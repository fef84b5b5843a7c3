// The calls the node's conference services serve, kept in the node's shared
// store (one row per call, keyed by the call's context name) so that the
// service of one call engine finds a call another engine serves: the
// conference request of a consultation call names the held call, which the
// node's other engine may hold. A row is written when a service starts on a
// call (or first reads its parties) and removed when the call ends there.
#pragma once

#include "SccBridges.h"

namespace Scc
{
// Writes (or rewrites) the call's row: false when the store cannot be
// written.
bool storeServedCall(const sSccCall& call);
// The stored row of the call: false when no engine of the node serves it
// (or the store cannot be read).
bool readServedCall(const sCommonContextId& context, sSccCall& out);
// Removes the call's row; a call without one is no error.
void dropServedCall(const sCommonContextId& context);
// The rows kept: -1 when the store cannot be read.
int servedCallsStored();
}  // namespace Scc
