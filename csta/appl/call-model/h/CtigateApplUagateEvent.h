// An application event of a device that may also take CSTA over SIP: a
// copy of the element goes to the phone through uagate (when the device
// takes uaCSTA), then the event goes to the monitoring applications as
// every application event does. A ForwardingEvent of the static
// forwarding to the one-number device (no forwardingType, its private
// staticOndActive or staticOndDN set) is not copied to the phone.
#pragma once

#include "CtigateApplEvent.h"

class cCtigateApplUagateEvent : public cCtigateApplEvent
{
public:
    cCtigateApplUagateEvent(const char* reportingDevice, const char* callContextId);
    int send(cCtigateEvent* event, int64_t receiveTime) override;
    // Whether the element goes to the phone as well.
    static bool copiedToPhone(const cElementBase& element);
};
