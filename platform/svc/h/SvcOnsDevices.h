// Devices of the one-number service that the services library finds for a
// number: the mobile-client WiFi device of a one-number-service (ONS) number.
// It is kept as the ONS number's service data of service
// SVC_ONS_MOBILE_WIFI_SERVICE (the device's number as text).
#pragma once

#include <cstdint>

constexpr int32_t SVC_ONS_MOBILE_WIFI_SERVICE = 249;
// The ring times (milliseconds) of a one-number-service subscriber's static
// routing: its service data of this service, "<desk>,<wifi>,<cell>", where
// an empty field means the subscriber has no such timer.
constexpr int32_t SVC_ONS_ROUTING_TIMERS_SERVICE = 252;
// The no-answer time (seconds) of a number's call forwarding to voice mail:
// its service data of this service, a decimal text.
constexpr int32_t SVC_CF_VOICE_MAIL_SERVICE = 253;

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
// The routing ring times of the ONS subscriber; false when its service data
// holds no such timer.
bool getOnsDeskTimer(const sSvcDn& ons, int& milliseconds);
bool getOnsWiFiTimer(const sSvcDn& ons, int& milliseconds);
bool getOnsCellTimer(const sSvcDn& ons, int& milliseconds);
// The no-answer time of the number's call forwarding to voice mail; false
// when it has none.
bool getVoiceMailNoAnswerTime(const char* dn, int& seconds);
} // namespace svcUtility
