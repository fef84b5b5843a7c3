// Devices of the one-number service that the services library finds for a
// number: the mobile-client WiFi device of a one-number-service (ONS) number.
// It is kept as the ONS number's service data of service
// SVC_ONS_MOBILE_WIFI_SERVICE (the device's number as text).
#pragma once

#include <cstdint>

constexpr int32_t SVC_ONS_MOBILE_WIFI_SERVICE = 249;

// A device number found by the services library (NUL-terminated).
struct sSvcDn
{
    char m_dn[129] = {};
};

// A device number or URI found by the services library (NUL-terminated).
struct sSvcDnUri
{
    char m_dnUri[129] = {};
};

namespace svcUtility
{
// True when the ONS number `ons` has a mobile-client WiFi device, whose
// number is written into `device`; false (device emptied) otherwise, also
// for a number too long to be a service-data key.
bool getOnsMobileWiFiDevice(const char* ons, sSvcDn& device);
// True when the mobile-client device is an ATC client (a client that
// reaches the switch through an access gateway). This node provisions no
// ATC clients: false.
bool getIsATC(const sSvcDn& device);
} // namespace svcUtility
