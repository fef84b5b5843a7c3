// The mobile-client WiFi device of a one-number-service number, read from the
// number's service data.
#include "SvcOnsDevices.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SdalSvcData.h"

namespace svcUtility
{
bool getOnsMobileWiFiDevice(const char* ons, sSvcDn& device)
{
    std::memset(device.m_dn, 0, sizeof device.m_dn);
    if (ons == nullptr || ons[0] == '\0' || std::strlen(ons) >= SDAL::SDAL_DN_SIZE)
        return false;
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_device[sizeof device.m_dn];
    } record{};
    std::memcpy(record.m_hdr.m_dn, ons, std::strlen(ons));
    record.m_hdr.m_serviceNumber = SVC_ONS_MOBILE_WIFI_SERVICE;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) != SDAL::SDAL_OK ||
        record.m_device[0] == '\0')
        return false;
    std::memcpy(device.m_dn, record.m_device, sizeof device.m_dn - 1);
    return true;
}
bool getIsATC(const sSvcDn&) { return false; }

namespace
{
// The stored text of service `service` of the number; false when none.
bool serviceText(const char* dn, int32_t service, std::string& text)
{
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) >= SDAL::SDAL_DN_SIZE)
        return false;
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_text[64];
    } record{};
    std::memcpy(record.m_hdr.m_dn, dn, std::strlen(dn));
    record.m_hdr.m_serviceNumber = service;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) != SDAL::SDAL_OK)
        return false;
    text.assign(record.m_text, strnlen(record.m_text, sizeof record.m_text));
    return true;
}

// A whole decimal integer; false for an empty or malformed text.
bool toInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Field `index` (0 desk, 1 WiFi, 2 cell) of the subscriber's ring times.
bool ringTimer(const sSvcDn& ons, int index, int& milliseconds)
{
    std::string text;
    if (!serviceText(ons.m_dn, SVC_ONS_ROUTING_TIMERS_SERVICE, text))
        return false;
    size_t start = 0;
    for (int i = 0; i < index; ++i)
    {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            return false;
        start = comma + 1;
    }
    const size_t end = text.find(',', start);
    return toInt(text.substr(start, end == std::string::npos ? std::string::npos : end - start), milliseconds);
}
} // namespace

bool getOnsDeskTimer(const sSvcDn& ons, int& milliseconds) { return ringTimer(ons, 0, milliseconds); }
bool getOnsWiFiTimer(const sSvcDn& ons, int& milliseconds) { return ringTimer(ons, 1, milliseconds); }
bool getOnsCellTimer(const sSvcDn& ons, int& milliseconds) { return ringTimer(ons, 2, milliseconds); }

bool getVoiceMailNoAnswerTime(const char* dn, int& seconds)
{
    std::string text;
    return serviceText(dn, SVC_CF_VOICE_MAIL_SERVICE, text) && toInt(text, seconds);
}
} // namespace svcUtility
