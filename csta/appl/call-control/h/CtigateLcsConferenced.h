// The Conferenced event of a large conference.
#pragma once

#include "SsalConfData.h"

class cCtigateEvent;

// Builds the applications' ConferencedEvent from the conference's
// participants (every one a conference connection on the large
// conference's call id), moves the reporting connection onto that call
// facing the media server, deletes the conferencing device's absorbed
// contexts, answers a pending Conference request, attaches the event to
// the internal event and reports the appearances. False when the event is
// no Conferenced event.
bool CstaHandleLCSConferenced(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants);
