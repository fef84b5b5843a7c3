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

int CstaRequestConsult(cCtigateEvent* event, cCstaCallContext* ctx)
{
    return notCarried("CstaRequestConsult", event, ctx);
}

