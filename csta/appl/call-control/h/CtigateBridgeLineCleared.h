// A keyset line appearance leaving a large conference.
#pragma once

class cCtigateEvent;

// Called by the connection-cleared handler once its event is the event's
// outgoing application event. When a keyset appearance of a line clears
// from a large conference in which other appearances of the line stay, it
// becomes a bridged (queued) appearance of the conference call: stored as
// a new context when it is the reporting device's, reported as a pending
// Bridged event, and Held events follow when every remaining appearance of
// the line is held. -1 when the conference or its participants cannot be
// read, else 0.
int CstaHandleBridgeLineConnectionCleared(cCtigateEvent* event);
