// A keyset bridging into a large conference by a key operation.
#pragma once

#include "SsalConfData.h"

class cCtigateEvent;

// Updates the line appearances for a bridge-in that made the call a large
// conference (the Conferenced event's added party is the bridging keyset):
// reported by another device, the bridging keyset's appearances of the
// conference's lines are no longer bridged (Connection Cleared events);
// reported by the bridging keyset, its appearance in the conference becomes
// a connected conference member with the media server as partner (made
// when missing) and its bridged appearances of the other lines clear. The
// events are pending events of the event's outgoing application event;
// nothing is sent here.
void CstaHandleBridgeConference(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants);
