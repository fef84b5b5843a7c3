// Service ids of devices as applications name them.
#include "CstaCache.h"
#include "CstaSubscriberEntries.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"

#include "RssSubscriber.h"
#include "XlaTranslator.h"

#include <cstring>
#include <string>

namespace
{
enum eSvcIdRead
{
    SVCID_NOT_FOUND,
    SVCID_PRIVATE,
    SVCID_PUBLIC,
};

// Keys entry with text (cut to 41 characters) and reads it. exactlyOne:
// only the indicator value 1 counts as public.
eSvcIdRead svcIdRead(RSS::SubscriberSvc& entry, const char* text, bool exactlyOne)
{
    CstaCopyText(entry.m_SubscriberID, sizeof entry.m_SubscriberID, text);
    if (CstaCacheSubscriberEntries::read(entry) != RSS::RSS_OK)
        return SVCID_NOT_FOUND;
    const bool isPublic = exactlyOne ? entry.m_PublicNumber == 1 : entry.m_PublicNumber != 0;
    return isPublic ? SVCID_PUBLIC : SVCID_PRIVATE;
}

// The country-code length of number: -1 when the translation data cannot
// answer.
int svcIdCountryCodeLength(const std::string& number, int* areaCodeLength)
{
    XLA::XlaE164InfoReqMsg request;
    XLA::XlaE164InfoReplyMsg reply;
    if (number.size() >= sizeof request.m_dn)
        return -1;
    std::memcpy(request.m_dn, number.c_str(), number.size() + 1);
    if (XLA::XlaTranslator::getE164DnInfo(request, reply) != 0)
        return -1;
    if (areaCodeLength != nullptr)
        *areaCodeLength = reply.m_acLen;
    return reply.m_ccLen;
}

// The own country code taken off the front of device: true when the rest is
// a public national subscriber (device then holds it).
bool svcIdFromNationalNumber(VString& device, RSS::SubscriberSvc& entry)
{
    const std::string cc = CstaVytData::GetText(cstakey::OwnCountryCode);
    if (cc.empty())
    {
        CSTA_WRN("CstaGetServiceID(FRN0859)- Check configuration: Cannot remove country code because none is assigned "
                 "in Quv/Main/OwnCountryCode");
        return false;
    }
    CSTA_GNF("CstaGetServiceID(FRN0859)- Proceed with checks. Quv/Main/OwnCountryCode length is greater than zero "
             "(value is %s)",
             cc.c_str());
    if (device.View().substr(0, cc.size()) != cc)
    {
        CSTA_WRN("CstaGetServiceID(FRN0859)- Quv/Main/OwnCountryCode is not at the beginning of input device");
        return false;
    }
    CSTA_GNF("CstaGetServiceID(FRN0859)- Remove Quv/Main/OwnCountryCode from device");
    device.Set(device.View().substr(cc.size()));
    const int ccLen = svcIdCountryCodeLength(device.c_str(), nullptr);
    if (ccLen < 0)
    {
        CSTA_WRN("CstaGetServiceID(FRN0859)- getE164DNInfo() failed on stripped dn %s", device.c_str());
        return false;
    }
    if (ccLen != 0)
    {
        CSTA_GNF("CstaGetServiceID(FRN0859)-  after stripping ownCountryCode(%s), %s is not National subscriber",
                 cc.c_str(), device.c_str());
        return false;
    }
    CSTA_GNF("CstaGetServiceID(FRN0859)- check if %s is a subscriber, length(%d)", device.c_str(),
             static_cast<int>(device.Length()));
    switch (svcIdRead(entry, device.c_str(), true))
    {
    case SVCID_NOT_FOUND:
        CSTA_WRN("CstaGetServiceID(FRN0859) -  conversionSuccess = false, (%s) is not a subscriber", device.c_str());
        return false;
    case SVCID_PRIVATE:
        CSTA_GNF("CstaGetServiceID(FRN3053)- INVALID input device is private predicated with a + and own country "
                 "code(%s)",
                 device.c_str());
        return false;
    case SVCID_PUBLIC:
        break;
    }
    CSTA_GNF("CstaGetServiceID(FRN0859)-  conversionSuccess = true, (%s) is a subscriber", device.c_str());
    return true;
}

// Any country code taken off the front of number: true when the rest is a
// public subscriber (device then holds it).
bool svcIdFromE164Analysis(const std::string& number, VString& device, RSS::SubscriberSvc& entry)
{
    int acLen = 0;
    const int ccLen = svcIdCountryCodeLength(number, &acLen);
    if (ccLen < 0)
        return false;
    CSTA_GNF("getE164DnInfo succeeded for %s with cclen=%d aclen=%d", number.c_str(), ccLen, acLen);
    if (ccLen == 0 || static_cast<std::size_t>(ccLen) > number.size())
        return false;
    const std::string rest = number.substr(static_cast<std::size_t>(ccLen));
    CSTA_GNF("CstaGetServiceID(FRN0859)- check if %s is a subscriber", rest.c_str());
    switch (svcIdRead(entry, rest.c_str(), true))
    {
    case SVCID_NOT_FOUND:
        return false;
    case SVCID_PRIVATE:
        CSTA_GNF("CstaGetServiceID(FRN3053)- INVALID input device is private predicated with a + and own country "
                 "code(%s)",
                 rest.c_str());
        return false;
    case SVCID_PUBLIC:
        break;
    }
    device.Set(rest);
    CSTA_GNF("CstaGetServiceID(FRN0859)-  conversionSuccess = true, (%s) is a subscriber", device.c_str());
    return true;
}
} // namespace

void CstaRemoveVisualSeparatorsFromDn(VString& dn, bool removePlus)
{
    std::string kept;
    for (const char c : dn.View())
        if (std::strchr(" -().", c) == nullptr && (c != '+' || !removePlus))
            kept += c;
    dn.Set(kept);
}

bool CstaGetServiceID(VString& device, RSS::SubscriberSvc& entry)
{
    cCstaFctTrace fct("CstaGetServiceID");
    if (device.IsEmpty())
        return false;
    if (device.View() == "BBBB" || device.View().find('@') != std::string_view::npos)
        return true;
    const std::string input(device.View());
    const bool plusFirst = input[0] == '+';
    CSTA_INF("CstaGetServiceID(FRN0859)- Convert from GNF: input device is %s ", device.c_str());
    CstaRemoveVisualSeparatorsFromDn(device, true);
    const std::string separatorFree(device.View());
    if (separatorFree.empty())
    {
        CSTA_WRN("CstaGetServiceID(FRN0859)- New length after removing separators for %s is 0 - Returning (%s)",
                 input.c_str(), separatorFree.c_str());
        return true;
    }
    bool viaNationalNumber = true;
    switch (svcIdRead(entry, device.c_str(), false))
    {
    case SVCID_PUBLIC:
        CSTA_GNF("CstaGetServiceID(FRN0859)- input device (%s), Returning (%s)", input.c_str(), device.c_str());
        return true;
    case SVCID_PRIVATE:
        if (!plusFirst)
        {
            CSTA_GNF("CstaGetServiceID(FRN0859)- input device (%s), Returning (%s)", input.c_str(), device.c_str());
            return true;
        }
        CSTA_GNF("CstaGetServiceID(FRN3053)- INVALID input device is private predicated with a +(%s)", device.c_str());
        viaNationalNumber = false;
        break;
    case SVCID_NOT_FOUND:
        break;
    }
    if (viaNationalNumber && svcIdFromNationalNumber(device, entry))
    {
        CSTA_GNF("CstaGetServiceID(FRN0859)- input device (%s), Returning (%s)", input.c_str(), device.c_str());
        return true;
    }
    if (svcIdFromE164Analysis(separatorFree, device, entry))
        return true;
    device.Set(separatorFree);
    CSTA_WRN("CstaGetServiceID(FRN0859)- Could not Convert input device (%s) to Svc Id - Returning (%s)",
             input.c_str(), device.c_str());
    return true;
}

const char* CstaLookUpServiceID(VString& device)
{
    RSS::SubscriberSvc entry;
    CstaGetServiceID(device, entry);
    return device.c_str();
}

const char* CstaGetServiceID(VString& device)
{
    const CstaServiceId* id = CstaCacheServiceId::get_instance().create(std::string(device.View()));
    device.Set(id->get_service_id());
    return device.c_str();
}

bool isLocalSubscriber(const char* dn)
{
    if (dn == nullptr)
        return false;
    VString device{std::string_view(dn)};
    CstaGetServiceID(device);
    RSS::SubscriberSvc entry;
    return svcIdRead(entry, device.c_str(), false) != SVCID_NOT_FOUND;
}
