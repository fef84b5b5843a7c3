// The mobile-client WiFi device of a one-number-service number, read from the
// number's service data.
#include "SvcOnsDevices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SdalSvcData.h"

namespace svcUtility
{
// The device is cleared before ons is looked at, so a false answer leaves it empty, and ons must
// not point into device.
bool getOnsMobileWiFiDevice(const char* ons, sSvcDn& device)
{
    std::memset(device.m_dn, 0, sizeof device.m_dn);
    if (ons == nullptr || ons[0] == '\0' || std::strlen(ons) >= SDAL::SDAL_DN_SIZE)
        return false;
    // The reader gets header and text as one block: the number and service number go in through
    // the header, and the stored text comes back directly behind it.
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
    // The last byte is left out of the copy and stays zero from the clearing above, so the device
    // is terminated even when the stored text is longer.
    std::memcpy(device.m_dn, record.m_device, sizeof device.m_dn - 1);
    return true;
}
// An empty number or a failed read counts as no, the same answer as a record whose m_webRtc is 0.
bool getIsATC(const sSvcDn& device)
{
    // Only the first 15 characters name the number, as for ctigate's read.
    const std::size_t length = std::min<std::size_t>(strnlen(device.m_dn, sizeof device.m_dn), SDAL::SDAL_DN_SIZE - 1);
    if (length == 0)
        return false;
    SDAL::sMobileClientSvcData data;
    std::memcpy(data.m_hdr.m_dn, device.m_dn, length);
    data.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    return SDAL::SdalSvcDataModifier::readServiceData(&data, sizeof data, 0) == SDAL::SDAL_OK && data.m_webRtc != 0;
}

namespace
{
// The stored text of service `service` of the number; false when none.
bool serviceText(const char* dn, int32_t service, std::string& text)
{
    // A number that is too long is refused here, whereas getIsATC cuts it.
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) >= SDAL::SDAL_DN_SIZE)
        return false;
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_text[192];
    } record{};
    std::memcpy(record.m_hdr.m_dn, dn, std::strlen(dn));
    record.m_hdr.m_serviceNumber = service;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) != SDAL::SDAL_OK)
        return false;
    // The bounded length covers a text that fills all 192 bytes without a terminator. An empty
    // text still counts as found.
    text.assign(record.m_text, strnlen(record.m_text, sizeof record.m_text));
    return true;
}

// A whole decimal integer; false for an empty or malformed text.
bool toInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and does not reset it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end check refuses trailing characters: "12a" stops at the "a" and fails. On failure out
    // keeps its value.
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
    // With "8000,12000,20000" and index 1, start moves to 5, the next comma is at 10, and "12000"
    // is converted. A list with too few fields answers false.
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

// Uses only the first field, so "20,1,1234" gives 20; without a comma the whole text is the time.
bool getVoiceMailNoAnswerTime(const char* dn, int& seconds)
{
    std::string text;
    return serviceText(dn, SVC_CF_VOICE_MAIL_SERVICE, text) && toInt(text.substr(0, text.find(',')), seconds);
}

// True means that the service has a record, not that its fields are well formed: a malformed timer
// or status becomes 0.
bool readCFVMServiceData(const char* dn, int32_t /*businessGroupId*/, sSvcCfvmData& data)
{
    data = sSvcCfvmData{};
    std::string text;
    if (!serviceText(dn, SVC_CF_VOICE_MAIL_SERVICE, text))
        return false;
    // For "20,1,1234" the commas are at 2 and 4, giving timer 20, status 1 and destination "1234".
    const size_t first = text.find(',');
    if (!toInt(text.substr(0, first), data.m_timerSeconds))
        data.m_timerSeconds = 0;
    if (first == std::string::npos)
        return true;
    const size_t second = text.find(',', first + 1);
    if (!toInt(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
               data.m_status))
        data.m_status = 0;
    if (second != std::string::npos)
    {
        // Everything behind the second comma belongs to the destination, further commas included,
        // cut to leave room for the terminator.
        const std::string destination = text.substr(second + 1, sizeof data.m_destination - 1);
        std::memcpy(data.m_destination, destination.data(), destination.size());
    }
    return true;
}

// "1234,1" gives cell 1234 with routing on; "1234" or "1234,0" still answers true, but with
// routing off.
bool getOnsMobileCellDevice(const sSvcDn& mobile, sSvcDn& cell, bool& routeToCell)
{
    // Clearing comes before the lookup, so mobile and cell must be different objects or the key
    // would be wiped.
    std::memset(cell.m_dn, 0, sizeof cell.m_dn);
    routeToCell = false;
    std::string text;
    if (!serviceText(mobile.m_dn, SVC_ONS_MOBILE_CELL_SERVICE, text))
        return false;
    const size_t comma = text.find(',');
    const std::string number = text.substr(0, comma);
    if (number.empty())
        return false;
    std::memcpy(cell.m_dn, number.data(), std::min(number.size(), sizeof cell.m_dn - 1));
    int option = 0;
    routeToCell = comma != std::string::npos && toInt(text.substr(comma + 1), option) && option == 1;
    return true;
}

// The whole stored text is the desk number. As with the cell device, desk must not be the same
// object as mobile.
bool getOnsMobileDeskDevice(const sSvcDn& mobile, sSvcDn& desk)
{
    std::memset(desk.m_dn, 0, sizeof desk.m_dn);
    std::string text;
    if (!serviceText(mobile.m_dn, SVC_ONS_MOBILE_DESK_SERVICE, text) || text.empty())
        return false;
    std::memcpy(desk.m_dn, text.data(), std::min(text.size(), sizeof desk.m_dn - 1));
    return true;
}
} // namespace svcUtility
