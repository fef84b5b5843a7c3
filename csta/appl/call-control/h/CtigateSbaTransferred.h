// The shared bridged appearances of keyset lines after a transfer.
#pragma once

class cCtigateEvent;

// Called by the transferred-event handler once its TransferedEvent is the
// event's outgoing application event. The reporting device's appearances
// of the two old calls (named in that event) move to the new call, as
// queued appearances (pending Bridged events, and Held events for the held
// ones, for applications with shared bridged appearances), or are deleted:
// all of them for a single-step or seamless transfer, a transfer reported
// in Null, or a semi-attended transfer not reported by the transferred-to
// device; the one on the other party's keyset always. The other party's
// keyset appearances are shown the new call as bridged (and held). -1 when
// the event's context is not in the store, else 0.
int CstaHandleSBATransferred(cCtigateEvent* event);
