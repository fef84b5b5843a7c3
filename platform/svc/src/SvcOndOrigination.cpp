/*
 * Judges from a SETUP's OND number how the call was started. One test asks whether that number has
 * the consultation service, the other whether it is the WiFi device stored for the calling number.
 * A missing SETUP or OND number answers false.
 */
#include "SvcOndOrigination.h"

#include <cstring>
#include <string>

#include "SdalSvcData.h"
#include "SvcOnsDevices.h"
#include "UceSetup.h"

namespace svcUtility
{
namespace
{
constexpr int32_t kOndConsultationService = 243;

// The SETUP's OND number (empty when it names none).
std::string ondNumber(const cUceSetup& setup)
{
    return std::string(setup.m_ondNumber.m_text, strnlen(setup.m_ondNumber.m_text, sizeof setup.m_ondNumber.m_text));
}
} // namespace

bool isOndciConsultation(const cUceSetup* setup)
{
    if (setup == nullptr)
        return false;
    const std::string ond = ondNumber(*setup);
    // The length check keeps a number too long for a service key out of the lookup.
    return !ond.empty() && ond.size() < SDAL::SDAL_KEY_SIZE &&
           SDAL::SdalSvcDataModifier::isServiceAssignedToDn(ond.c_str(), kOndConsultationService, 0);
}

bool isYrvoInitiatedCall(const cUceSetup* setup)
{
    if (setup == nullptr)
        return false;
    const std::string ond = ondNumber(*setup);
    if (ond.empty())
        return false;
    char calling[129] = {};
    setup->m_callingParty.m_address.get(calling, sizeof calling);
    sSvcDn mobile;
    // The device is compared only after its lookup succeeded.
    return calling[0] != '\0' && getOnsMobileWiFiDevice(calling, mobile) && ond == mobile.m_dn;
}
} // namespace svcUtility
