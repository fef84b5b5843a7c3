// The other appearances of keyset lines after an answer or a retrieve.
#pragma once

class cCtigateEvent;

// Called by the established and retrieved handler once its own event is the
// event's outgoing application event. The other appearances of the
// reporting device's line (a keyset line) learn that the call is bridged
// there (queued, created for the line's unused keysets after an answer
// when none exists), left there (retrieved through another appearance),
// held there (the appearance that held it before) or offers other
// services; the appearances of the partner's line are shown the call as
// bridged. Each becomes a pending event, for applications with shared
// bridged appearances. Nothing for a silent-monitoring supervisor. Always 0.
int CstaHandleBridged(cCtigateEvent* event);
