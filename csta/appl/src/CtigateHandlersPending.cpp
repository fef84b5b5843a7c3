// Handlers of the call state machine whose behaviour this server does not
// carry yet. Each treats its event as not expected in the state: it traces
// the event, sends nothing and changes nothing, and call processing answers
// a request "requestIncompatibleWithConnection" so that none goes
// unanswered.
#include "CtigateFsm.h"

#include "CtigateEvent.h"
#include "CstaTrace.h"

namespace
{
int notCarried(const char* handler, cCtigateEvent* event, cCstaCallContext* ctx)
{
    CSTA_INF("%s: not carried by this server, event %s", handler,
             event != nullptr ? cCtigateEvent::getEventStr(event->m_eventId) : "");
    return CstaHandleUnexpected(event, ctx);
}
} // namespace

int CstaHandleCallBack(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaHandleCallBack", event, ctx);
}

int CstaHandleDigitsGenerated(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaHandleDigitsGenerated", event, ctx);
}

int CstaRequestAlternate(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestAlternate", event, ctx);
}

int CstaRequestAssociateData(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestAssociateData", event, ctx);
}

int CstaRequestCallbackCallRelated(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestCallbackCallRelated", event, ctx);
}

int CstaRequestChangeConnectionInformation(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestChangeConnectionInformation", event, ctx);
}

int CstaRequestConference(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestConference", event, ctx);
}

int CstaRequestConsult(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestConsult", event, ctx);
}

int CstaRequestReconnect(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestReconnect", event, ctx);
}

int CstaRequestTransfer(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestTransfer", event, ctx);
}
