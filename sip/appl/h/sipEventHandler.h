// cSipEventHandler: the base of every object that receives SIP events
// (transactions, dialogs, subscriptions, call applications). The handler on
// top of an event's handler stack gets the event through process_event.
#pragma once

#include "sipCmnTrace.h"

class cSipEvent;

class cSipEventHandler
{
public:
    virtual ~cSipEventHandler() = default;

    // Derived handlers override this; the base only reports that no real
    // handler took the event.
    virtual int process_event(cSipEvent& event)
    {
        (void)event;
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Default process_event handler called", "sipEventHandler",
                    __LINE__);
        return 0;
    }
};
