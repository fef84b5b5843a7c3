// Helpers of the services library for the associator's routing, rerouting
// and call-record steps.
#include "SvcRouting.h"

#include "SdalSvcData.h"
#include "UceSetup.h"

#include <strings.h>

#include <cstring>

namespace svcUtility
{
namespace
{
constexpr int32_t kPnpService = 257;
} // namespace

int32_t readResourcePriority(const cUceSetup* setup)
{
    if (setup == nullptr)
        return -1;
    const std::size_t n = ::strnlen(setup->m_resourcePriorityText, sizeof setup->m_resourcePriorityText);
    return n == 0 || n == sizeof setup->m_resourcePriorityText ? -1 : 0;
}

bool isSubscriberProvisionedForPnP(const char* dn)
{
    return dn != nullptr && *dn != '\0' && SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn, kPnpService, 0);
}

bool isUrl(const char* text)
{
    if (text == nullptr)
        return false;
    return strncasecmp(text, "sip:", 4) == 0 || strncasecmp(text, "sips:", 5) == 0 ||
           strncasecmp(text, "tel:", 4) == 0 || std::strchr(text, '@') != nullptr;
}
} // namespace svcUtility
