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
// A number's call forwarding to voice mail: its service data of this
// service, "<seconds>[,<status>,<destination>]": the no-answer time, then
// the forwarding's status (1 provisioned and enabled) and its destination.
constexpr int32_t SVC_CF_VOICE_MAIL_SERVICE = 253;
// The cell of a mobile-client DN: its service data of this service,
// "<cell>[,<route to cell>]" (1: the static routing may go on to the cell).
constexpr int32_t SVC_ONS_MOBILE_CELL_SERVICE = 254;
// The desk DN of a mobile-client DN: its service data of this service.
constexpr int32_t SVC_ONS_MOBILE_DESK_SERVICE = 255;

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
// reaches the switch through an access gateway): its mobile-client data
// (service 248) carry the WebRTC client flag, as ctigate reads it (the
// first 15 characters name the number). False without such data.
bool getIsATC(const sSvcDn& device);
// The routing ring times of the ONS subscriber; false when its service data
// holds no such timer.
bool getOnsDeskTimer(const sSvcDn& ons, int& milliseconds);
bool getOnsWiFiTimer(const sSvcDn& ons, int& milliseconds);
bool getOnsCellTimer(const sSvcDn& ons, int& milliseconds);
// The no-answer time of the number's call forwarding to voice mail; false
// when it has none.
bool getVoiceMailNoAnswerTime(const char* dn, int& seconds);
// The number's call forwarding to voice mail as its service data holds it:
// status (1 provisioned and enabled, 0 when not given), destination (empty
// when not given) and no-answer time in seconds; false when the number has
// no such service data.
struct sSvcCfvmData
{
    int m_status = 0;
    char m_destination[128] = {};
    int m_timerSeconds = 0;
};
bool readCFVMServiceData(const char* dn, int32_t businessGroupId, sSvcCfvmData& data);
// The cell number of the mobile-client DN and whether the routing may go on
// to it; false (cell emptied, routeToCell false) when it has none.
bool getOnsMobileCellDevice(const sSvcDn& mobile, sSvcDn& cell, bool& routeToCell);
// The desk DN of the mobile-client DN; false (desk emptied) when none.
bool getOnsMobileDeskDevice(const sSvcDn& mobile, sSvcDn& desk);
} // namespace svcUtility
