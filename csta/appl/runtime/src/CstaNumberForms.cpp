// A device's business-group extension and its fully qualified number.
#include "CstaCache.h"
#include "CstaSubscriberEntries.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"

#include "NdalNumber.h"
#include "RssSubscriber.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The subscriber key of a device: at most 41 characters.
void numberFormSubscriberKey(char (&key)[RSS::RSS_SUBSCRIBER_ID_SIZE], const char* device)
{
    CstaCopyText(key, sizeof key, device);
}

// The business group of the subscriber's record, as a read of the record's
// business group (RSS::SubSvcTblModifier::getSubSvcBgId) gives it: -1 when
// the text is empty or not a number of 0 to INT32_MAX.
int32_t numberFormBgId(const RSS::SubscriberSvc& entry)
{
    const char* text = entry.m_BusinessGroupId;
    if (std::memchr(text, '\0', sizeof entry.m_BusinessGroupId) == nullptr)
        return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end == text || *end != '\0' || v < 0 || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

bool numberFormUntranslated(const char* serviceId, char* out, bool result)
{
    CSTA_GNF("No translation performed for the given serviceID,Copy serviceID into internationalNumFormat=%s",
             serviceId);
    CstaCopyText(out, 64, serviceId);
    return result;
}
} // namespace

void CstaConvertDnToExt(const char* dn, char* ext)
{
    cCstaFctTrace fct("CstaConvertDnToExt");
    if (dn == nullptr || ext == nullptr)
        return;
    char key[RSS::RSS_SUBSCRIBER_ID_SIZE];
    numberFormSubscriberKey(key, dn);
    char found[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
    if (RSS::SubSvcTblModifier::getSubSvcBgExt(key, found, sizeof found) != RSS::RSS_OK)
    {
        CSTA_DET("CstaConvertDnToExt: getSubSvcBgExt() failed. DN = %s", dn);
        return;
    }
    std::strcpy(ext, found);
    CSTA_DET("CstaConvertDnToExt: Extension = %s was returned for DN = %s ", ext, dn);
}

char* CstaGetInternationalNumFormat(const char* device, char* out, const cCtigateEvent* event, bool useDisplayData,
                                    bool* notTranslated)
{
    if (notTranslated != nullptr)
        *notTranslated = false;
    if (device == nullptr || *device == '\0' || out == nullptr)
    {
        if (out != nullptr)
            *out = '\0';
        CSTA_ERR("CstaGetInternationalNumFormat::Bad parameter.");
        return out;
    }
    if (*device == '+' || std::strchr(device, '@') != nullptr)
    {
        CSTA_GNF("No translation performed for the given serviceID,Copy serviceID into internationalNumFormat=%s",
                 device);
        CstaCopyText(out, 64, device);
        return out;
    }
    if (event != nullptr && useDisplayData && event->getFQNFromDisplayInfo(device, out))
        return out;
    const std::pair<bool, CstaDeviceFqn>* entry = CstaCacheDeviceFqn::get_instance().create(device);
    if (!entry->first && notTranslated != nullptr)
        *notTranslated = true;
    CstaCopyText(out, 64, entry->second.get_fqn());
    CSTA_GNF("CstaGetInternationalNumFormat::return fqn as %s for serviceID %s", out, device);
    return out;
}

bool CstaLookUpInternationalNumFormat(const char* serviceId, char* out)
{
    RSS::SubscriberSvc entry;
    numberFormSubscriberKey(entry.m_SubscriberID, serviceId);
    int rc = CstaCacheSubscriberEntries::read(entry);
    if (rc != RSS::RSS_OK)
    {
        CSTA_GNF("__CstaGetInternationalNumFormat::SubSvcTblModifier::readSubSvcEntry() failed for %s with rc=%d.",
                 serviceId, rc);
        return numberFormUntranslated(serviceId, out, true);
    }
    const int32_t bgId = numberFormBgId(entry);
    NDAL::NdalNumber number;
    CstaCopyText(number.m_dn, sizeof number.m_dn, serviceId);
    number.m_npi = entry.m_PublicNumber != 0 ? NDAL::NDAL_NPI_PUBLIC : NDAL::NDAL_NPI_PRIVATE;
    number.m_ton = NDAL::NDAL_TON_UNKNOWN;
    number.m_bgId = bgId;
    number.m_npId = entry.m_NumberingPlanId;
    number.m_epId = -1;
    number.m_privateNetworking = false;
    rc = ndalUtility::getFQN(number);
    if (rc < 0 || (rc >= 1 && rc <= NDAL::NDAL_LAST_RETURN_CODE))
    {
        CSTA_GNF("__CstaGetInternationalNumFormat::ndalUtility::getFQN() failed for %s with rc=%d(%s).", serviceId, rc,
                 rc < 0 ? "negative return code" : NDAL::NdalReturnCodeText[rc]);
        return numberFormUntranslated(serviceId, out, false);
    }
    out[0] = '\0';
    if ((number.m_ton == NDAL::NDAL_TON_INTERNATIONAL || number.m_ton == NDAL::NDAL_TON_NATIONAL) &&
        number.m_npi == NDAL::NDAL_NPI_PUBLIC)
    {
        out[0] = '+';
        CstaCopyText(out + 1, 63, number.m_dn);
    }
    else
        CstaCopyText(out, 64, number.m_dn);
    CSTA_GNF("__CstaGetInternationalNumFormat::ndal returned fqn as %s for serviceID %s", out, serviceId);
    return true;
}
