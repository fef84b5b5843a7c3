// How the services library classifies a SETUP from a one-number device (OND)
// of a one-number-service (ONS) user. The SETUP's OND number names the device;
// what it is, is read from the subscriber data.
#pragma once

struct cUceSetup;

namespace svcUtility
{
// An OND internal consultation: the SETUP names an OND that holds the
// one-number-device consultation service (243).
bool isOndciConsultation(const cUceSetup* setup);
// A call the mobile client of an ONS user initiated: the SETUP names an OND
// that is the calling user's mobile WiFi device.
bool isYrvoInitiatedCall(const cUceSetup* setup);
} // namespace svcUtility
