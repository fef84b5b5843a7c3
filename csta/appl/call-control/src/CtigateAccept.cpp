// The AcceptCall request of an offered connection: admitted against the
// services the connection permits (an offered connection may always be
// accepted) and handed to the call engine, whose answer comes back as
// AcceptCallResponse.
#include "CtigateFsm.h"

#include "CstaTrace.h"

#include "CstaEnums.h"

int CstaRequestAccept(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestAccept");
    if (event == nullptr)
        return CTIGATE_RESULT_NO_CHANGE;
    return CstaPerformRequest(event, CSTA_REQ_ACCEPTCALL, "AcceptCall");
}
