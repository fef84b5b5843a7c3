// Physical-device features: GetMicrophoneMute, GetSpeakerVolume,
// SetMicrophoneMute and SetSpeakerVolume of an application go to the
// phone over CSTA over SIP (uagate), whose answer the uaCSTA machinery
// relays; a device that cannot take them is answered with a CSTA error.
// One object per request, main thread.
#pragma once

#include <cstdint>

struct tsMessageWrapper;

class cCstaPhysDevFeatures
{
public:
    cCstaPhysDevFeatures();
    ~cCstaPhysDevFeatures() = default;
    void processIncomingMessage(const tsMessageWrapper& w);
    // The CSTA error of a device-validation result.
    void sendErrorToApplication(const char* invokeId, int32_t connHandle, int validation);

private:
    char m_device[33];
};
