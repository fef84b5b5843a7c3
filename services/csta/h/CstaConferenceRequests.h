// What the CSTA sides hand on to other services of the call, and the
// NETWORKREACHED report of a call that leaves the switch.
#pragma once

// Reports NETWORKREACHED once per side when the other party of the call is
// not a device of this switch (suppressed, but counted as done, for a
// directed pick-up). True when the step was done now; false when it was
// done before or the other party is local.
bool CstaSendNwReachedIfNeeded();
