// The shared bridged appearances of a large conference's keyset lines.
#pragma once

#include "SsalConfData.h"

class cCtigateEvent;

// For a Conferenced event of a large conference, or an Established event of
// a large-conference member (the caller has read the participants and
// attached the outgoing application event): every other appearance of a
// conferee's line is shown as a queued (bridged) appearance of the
// conference call, or held when the conferee holds the conference; the
// reporting keyset's new appearances are stored; a new conferee's keyset
// gives up the appearances it takes over. Old-call appearances of the
// reporting device in inactive mode are deleted. The events are pending
// events of the outgoing application event.
void CstaHandleSBAConference(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants);
