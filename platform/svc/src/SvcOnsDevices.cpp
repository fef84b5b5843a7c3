// The mobile-client WiFi device of a one-number-service number, read from the
// number's service data.
#include "SvcOnsDevices.h"

#include <cstring>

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
} // namespace svcUtility
