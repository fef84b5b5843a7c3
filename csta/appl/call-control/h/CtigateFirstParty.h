// First-party control (uaCSTA to the phone) or the call engine for an
// admitted call-control request.
#pragma once

#include <cstdint>

class cCtigateEvent;

enum eFirstParty : int
{
    FIRST_PARTY_ENGINE = 0,  // go on with the call-engine request
    FIRST_PARTY_SENT = 1,    // the phone's request is attached to the event
    FIRST_PARTY_REFUSED = 2, // the refusal is attached to the event
};

// Tries the phone for an answer, hold, generate-digits (no flash transfer)
// or a keyset retrieve of an application with shared bridged appearances,
// unless a kept request is being resumed or the context is a one-number
// device's. A phone with a request outstanding refuses "resourceBusy"; a
// request only the phone can carry out is refused on the engine road
// "requestIncompatibleWithActiveDevice".
int CstaChooseFirstParty(cCtigateEvent* event, int32_t kind);

// The road of a MakeCall (and of a consultation's new call): the phone when
// it speaks uaCSTA for a voice call with nothing else in its way, else the
// engine; a phone with a request outstanding refuses "resourceBusy". A
// consultation's consulting call is marked either way.
int CstaChooseMakeCallRoad(cCtigateEvent* event);
