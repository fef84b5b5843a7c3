// The keyset part of the held-event handler (CstaHandleHold, CtigateFsm.h).
#pragma once

class cCtigateEvent;

// The other appearances of a keyset line are shown the held call: the
// appearances of the held line and the reporting line's own bridged
// appearances get pending Held (or Bridged, or CallInformation) events on
// the event's outgoing application event, and their contexts follow.
// -1 for a large-conference member (also when another appearance of the
// holding device talks in the conference, or the conference cannot be
// read: then nothing is changed), else 0 (at once for a silent-monitoring
// supervisor's event).
int CstaHandleExtraHeldForKeysets(cCtigateEvent* event);
