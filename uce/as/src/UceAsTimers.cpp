// Timers of a call that the associator cancels for the rest of the engine.
#include "UceAsTimers.h"

int uceCancelTimer(eUceEventID event, cUceRWCallContext* context, bool /*flag*/)
{
    if (context == nullptr) return 1;
    for (cUceCtxTimerData* table : {&context->asTimers(), &context->itsTimers(), &context->otsTimers()}) {
        VytTmTimerId id{};
        if (table->getTimerEvent(event, id) == 0) {
            table->stopVytTimer(event);
            return 0;
        }
    }
    return 1;
}
