// Helpers of the services library for the called party after routing.
#include "SvcCalledParty.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "RssSubscriber.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaTranslate.h"

namespace svcUtility
{
namespace
{
constexpr int32_t kNumberingPlanIsdn = 1;
constexpr int32_t kEndpointGatewayOrTrunk = 16;

bool isNumber(std::string_view text)
{
    if (text.empty() || text.size() > 31) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The number a route's destination has: the route's digits, else the
// translated number; empty when neither is a number.
std::string_view destNumber(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info)
{
    if (route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT) {
        const auto* ep = static_cast<const XLA::XlaEndpointRoute*>(route);
        const std::string_view digits = uceGetText(ep->m_outDigits, sizeof ep->m_outDigits);
        if (isNumber(digits)) return digits;
    }
    if (info == nullptr) return {};
    const std::string_view dn = uceGetText(info->m_destDn, sizeof info->m_destDn);
    return isNumber(dn) ? dn : std::string_view();
}

bool fillSubscriberDisplay(const char* dn, bool external, bool restricted, sUceDisplayInfo& out)
{
    out.init();
    if (dn == nullptr || dn[0] == '\0') return false;
    std::string_view shown = dn;
    RSS::SubscriberSvc rec;
    const bool known = std::strlen(dn) < sizeof rec.m_SubscriberID &&
                       (std::strcpy(rec.m_SubscriberID, dn), RSS::SubSvcTblModifier::readSubSvcEntry(rec) == RSS::RSS_OK);
    if (known) {
        if (rec.m_BusinessGroupId[0] != '\0') out.m_number.m_bgId = std::atoi(rec.m_BusinessGroupId);
        out.m_number.m_npId = rec.m_NumberingPlanId;
        const std::string_view publicDn = uceGetText(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN);
        if (external && !publicDn.empty()) shown = publicDn;
    }
    out.m_number.m_numInfo.m_number.setDn(shown);
    out.m_number.m_numInfo.m_numberingPlan = kNumberingPlanIsdn;
    out.m_number.m_numInfo.m_outOfArea = 0;
    out.m_number.m_numInfo.m_priv = restricted ? 1 : 0;
    out.m_name.m_priv = restricted ? 1 : 0;
    return true;
}
} // namespace

bool setDestAddress(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, sUceGenericAddressElement& dest)
{
    const std::string_view number = destNumber(route, info);
    if (number.empty()) return false;
    if (dest.m_addressType != UCE_ADDRESS_TYPE_E164) {
        dest.init();
        dest.m_addressType = UCE_ADDRESS_TYPE_E164;
        dest.m_e164.m_numberingPlan = kNumberingPlanIsdn;
    }
    std::memset(dest.m_e164.m_digits, 0, sizeof dest.m_e164.m_digits);
    std::memcpy(dest.m_e164.m_digits, number.data(), number.size());
    if (route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT) {
        const auto* ep = static_cast<const XLA::XlaEndpointRoute*>(route);
        if (ep->m_outDigits[0] != '\0' && ep->m_noa != 0) dest.m_e164.m_natureOfAddress = ep->m_noa;
    }
    return true;
}

bool getDisplayInfo(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, sUceDisplayInfo& out)
{
    out.init();
    const std::string number(destNumber(route, info));
    if (number.empty()) return false;
    fillSubscriberDisplay(number.c_str(), false, false, out);
    if (route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT)
        out.m_number.m_endpointId = static_cast<const XLA::XlaEndpointRoute*>(route)->m_epId;
    return true;
}

bool getDisplayInfo(const XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& out)
{
    const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
    return getDisplayInfo(route, &reply.m_callInfo, out);
}

bool getInternalDisplayInfo(const char* dn, bool restricted, sUceDisplayInfo& out)
{
    return fillSubscriberDisplay(dn, false, restricted, out);
}

bool getExternalDisplayInfo(const char* dn, bool restricted, sUceDisplayInfo& out)
{
    return fillSubscriberDisplay(dn, true, restricted, out);
}

bool getMlhgTerminalNumber(const cUceSetup* setup, char* out, std::size_t size)
{
    if (setup == nullptr || out == nullptr ||
        (setup->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER) == 0)
        return false;
    const std::string_view dn = uceGetText(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits);
    if (dn.empty() || dn.size() >= size) return false;
    std::memcpy(out, dn.data(), dn.size());
    out[dn.size()] = '\0';
    return true;
}

int32_t getSubImpactLevel(const char*) { return 0; }

int32_t getEpProfileImpactLevel(int32_t) { return 0; }

bool isOffnetEndpoint(int32_t epId)
{
    XLA::XlaOrigInfo orig;
    return epId > 0 && xlaUtility::setOrigInfo(epId, orig) == 0 && orig.m_origKind == kEndpointGatewayOrTrunk;
}
} // namespace svcUtility
