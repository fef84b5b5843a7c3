// cSipCallAppl: the basic SIP call application. This holds its route-data
// entry; the basic call application completes it.
#pragma once

#include "sipBaseCallpAppl.h"

class cSipContact;
class cSipEvent;

class cSipCallAppl : public cSipBaseCallpAppl
{
public:
    // Event id of a call-engine SETUP (its data: the SETUP, or none).
    static constexpr int32_t UCE_SETUP_EVENT = 201;

    cSipCallAppl() = default;
    // In-place restore of a pooled application (the store runs it over the
    // elements in use when it takes the segments over).
    explicit cSipCallAppl(sDynShmRestore r) noexcept : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r) {}

    // For a call-engine SETUP event, the route data of the set-up
    // (sipExtractRouteData on the application's context); any other event
    // gives 0 and leaves the outputs untouched.
    int sipGetRouteData(cSipEvent& event, cSipContact* contacts, int& count, bool& reroute, int& epId);
};
