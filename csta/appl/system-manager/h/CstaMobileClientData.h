// The configuration data of the one-number service's mobile client: one
// GetConfigurationDataResponse element built from the client's service data,
// its profile, voice mail, desk-phone forwarding, switch-wide settings and
// addresses, the build's software version (CstaVersion.h) and the
// installation's supported-features document; on the way the cellular device the client reported is stored in
// its mobile-client data.
#pragma once

#include <memory>
#include <string>

class cElementBase;

// The answer for requestingDevice: the response, or a CSTAErrorCode element
// ("privilegeViolationSpecifiedDevice") when the device has no one-number
// service or its one-number number no mobile-client data. cellDevice and
// cellOs may be null (not reported); withPassword adds the subscriber's SIP
// password, encrypted for the client.
std::unique_ptr<cElementBase> GetYRVOData(const char* requestingDevice, const char* cellDevice, bool cellDeviceFlag,
                                          bool requestHasCellDevice, bool withPassword, const char* cellOs);

// The supported-features document (its top element's attributes and
// children under a supportedFeatures element), or null when the file is
// missing or not XML.
std::unique_ptr<cElementBase> ReadSupportedFeaturesFile();

// Encrypts password for the client of device: the key is the digest of the
// device number and the shared key text ("wiB/CSTA/MobileClientKeyText").
// out gets the base64 text (size: in the buffer's size, out the length
// written); it stays empty on any failure.
void doEncryptPassword(const char* device, const char* password, char* out, int& size);

// Tests: the features document the functions above read; an empty argument
// restores the installed path. Forgets the switch's addresses.
void CstaSetMobileClientFiles(const std::string& featuresFile);
