// An internal event of ctigate's call model, as the runtime's number
// conversions see it: the display data it carries for a device.
#pragma once

class cCtigateEvent
{
public:
    virtual ~cCtigateEvent() = default;
    // True when the event (other than a CSTA response) carries display data
    // for device with a number, copied into out (64 bytes, at most 63
    // characters); otherwise device is copied out and the result is false.
    virtual bool getFQNFromDisplayInfo(const char* device, char* out) const = 0;
};
