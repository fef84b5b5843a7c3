// The media-server requests of the CSTA service's side models (119, 120)
// that generate digits into a call: begin a conference of both legs (7),
// modify a leg's connection (13), play DTMF towards a leg (23) and release
// the conference (18). Each is answered at once with event 48 for the
// requesting model: response type at 0 (8, 14, 23, 19), success at 8, the
// request's service index at 12.
#pragma once

#include <cstdint>

class UceDistributor;
class cSvcMsContext;

namespace MediaSrv
{
// The current call's media-server state; made (and handed to the call
// context, whose deletion frees it) when `create` and there is none.
cSvcMsContext* callMsContext(bool create);
// The request item at `item` (an sUceMsAction position of the event's data
// area) comes from a CSTA side model.
bool isCstaRequest(const uint8_t* item);
// Takes the item and answers it. The play-DTMF digit buffer (a pointer at
// offset 32 of the item, allocated with new[]) passes to this service, which
// frees it; the item's pointer is cleared.
void takeCstaRequest(uint8_t* item, UceDistributor* d);
} // namespace MediaSrv
