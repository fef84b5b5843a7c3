// The DN code data rules: field checks, mixes, local toll, code-index entries
// and new codes.
#include "XdmDnCodeData.h"

#include "XdmClassServiceModel.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDestinationModel.h"
#include "XdmIpDestinationModel.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Natures of address (translation values).
constexpr int32_t kDdNoaUnknown = 0;
constexpr int32_t kDdNoaSubscriber = 1;
constexpr int32_t kDdNoaNational = 2;
constexpr int32_t kDdNoaInternational = 3;
constexpr int32_t kDdNoaLrn = 4;
constexpr int32_t kDdNoaNw = 5;
constexpr int32_t kDdNoaNoDn = 7;
constexpr int32_t kDdNoaTest = 8;
constexpr int32_t kDdNoaNrnCpn = 9;
constexpr int32_t kDdNoaNrnNsn = 10;
constexpr int32_t kDdNoaExt = 24;
constexpr int32_t kDdNoaCodeIndex = 27;
constexpr int32_t kDdNoaAppServer = 30;

// Destination types (translation values).
constexpr int32_t kDdTypeIgnored = -3;
constexpr int32_t kDdTypeUnused = -2;
constexpr int32_t kDdTypeUnassigned = -1;
constexpr int32_t kDdTypeGeneric = 3;
constexpr int32_t kDdTypeEndpoint = 4;
constexpr int32_t kDdTypeService = 5;
constexpr int32_t kDdTypeTrunkCircuit = 9;
constexpr int32_t kDdTypeVacant = 11;
constexpr int32_t kDdTypeHomeDn = 12;
constexpr int32_t kDdTypeEnum = 14;
constexpr int32_t kDdTypeIntercept = 15;
constexpr int32_t kDdTypeInvalidCode = 16;
constexpr int32_t kDdTypeTime = 17;
constexpr int32_t kDdTypeHomeExtension = 20;
constexpr int32_t kDdTypeHomeLocation = 21;
constexpr int32_t kDdTypeCallingLocation = 22;
constexpr int32_t kDdTypePrefix = 26;
constexpr int32_t kDdTypeCodeIndex = 27;
constexpr int32_t kDdTypeNewCode = 29;
constexpr int32_t kDdTypeCodeProcessing = 30;

constexpr int16_t kDdTrafficLocalToll = -99;
constexpr int16_t kDdTrafficService = 9;

constexpr int kDdAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kDdRequire = XdmModel::XDM_NO_DEFAULT;

const char* noaText(int32_t noa) { return StrNatureOfAddress(static_cast<int16_t>(noa)); }
const char* typeText(int32_t type) { return StrDestinationType(static_cast<int16_t>(type)); }
bool isMarket1314(int32_t market) { return market == 13 || market == 14; }
bool given(const AucString& text) { return text.length() > 0; }
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

XdmDnCodeData::XdmDnCodeData()
{
    // The bounds of each rule until the configuration sets them.
    AucString digits(0);
    digits = "0123456789";
    m_countryCodeRule.set(0, 3, digits);
    m_npaRule.set(0, 6, digits);
    m_digitRule.set(0, 15, digits);
    m_officeRule.set(0, 14, digits);
    m_newCodeRule.set(0, 30, digits);
    XdmDnCodeData::clear(false);
}

void XdmDnCodeData::clear(bool all)
{
    for (AucString* text : {&m_code, &m_countryCode, &m_npa, &m_raName, &m_cosName, &m_destinationName,
                            &m_officeCode, &m_codeIndexName, &m_newCodeIndexName, &m_newCode})
        text->clear(false);
    m_raId = m_cosId = m_destinationId = m_officeCodeId = 0;
    m_raGroup = m_cosNumber = m_destinationType = -2;
    m_natureOfAddress = -1;
    m_trafficType = -1;
    m_flags = 0;
    m_filter.fill(false);
    if (all)
        XdmCode::clear(true);
}

XdmCatalogEnum XdmDnCodeData::refuse(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmDnCodeData", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmDnCodeData::setConfiguration(const XdmConfiguration& configuration)
{
    struct sRule
    {
        XdmDigitPair* m_rule;
        void (XdmConfiguration::*m_get)(int32_t&, int32_t&, AucString&) const;
        int32_t m_bound;
    };
    const sRule rules[] = {
        {&m_countryCodeRule, &XdmConfiguration::getDnCodeCountryCode, 3},
        {&m_npaRule, &XdmConfiguration::getDnCodeNpa, 6},
        {&m_digitRule, &XdmConfiguration::getDnCodeDigits, 15},
        {&m_officeRule, &XdmConfiguration::getOfficeDigits, 14},
        {&m_newCodeRule, &XdmConfiguration::getDnCodeNewDigits, 30},
    };
    for (const sRule& r : rules)
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
        (configuration.*r.m_get)(minimum, maximum, characters);
        r.m_rule->set(minimum, maximum, characters);
        r.m_rule->normalize(0, r.m_bound);
    }
    return XdmModel::setConfiguration(configuration);
}

bool XdmDnCodeData::validateDigits(const AucString& text, const XdmDigitPair& rule, int allowDefault)
{
    return std::strchr(-text, '%') == nullptr && XdmModel::validateCode(text, rule, allowDefault);
}

XdmCatalogEnum XdmDnCodeData::valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    AucString plan(0);
    if (!validatePlan(platform, database, plan))
        return refuse(static_cast<XdmCatalogEnum>(593), 593, -plan, -m_code);
    setFilter(platform.getMarket());
    return XdmModel::valid(platform, database, flag);
}

bool XdmDnCodeData::setFilter(int32_t market)
{
    m_filter.fill(false);
    for (int32_t type : {kDdTypeGeneric, kDdTypeService, kDdTypeHomeDn, kDdTypeIntercept, kDdTypeInvalidCode, kDdTypeTime,
                         kDdTypeHomeLocation, kDdTypeCodeIndex, kDdTypeNewCode, kDdTypeCodeProcessing})
        m_filter[static_cast<std::size_t>(type)] = true;
    if (market == 13)
        m_filter[kDdTypeEndpoint] = m_filter[kDdTypeTrunkCircuit] = true;
    else if (market == 14)
        m_filter[kDdTypeEndpoint] = m_filter[kDdTypeEnum] = true;
    else
        m_filter[kDdTypeCallingLocation] = m_filter[kDdTypePrefix] = true;
    return true;
}

bool XdmDnCodeData::validateNatureOfAddress(int32_t market, int allowDefault) const
{
    const int32_t n = m_natureOfAddress;
    if (n < 0)
        return allowDefault == kDdAllow;
    if (market == 14)
        return n == kDdNoaUnknown || n == kDdNoaSubscriber || n == kDdNoaNational || n == kDdNoaInternational ||
               n == kDdNoaCodeIndex;
    switch (n)
    {
    case kDdNoaLrn:
    case kDdNoaTest: return m_numberPlanType == PLAN_TYPE_CARRIER;
    case kDdNoaNw: return market == 13;
    case kDdNoaNoDn:
    case kDdNoaExt: return m_numberPlanType == PLAN_TYPE_DEFAULT;
    default: return n <= 30;
    }
}

bool XdmDnCodeData::validateNpa(int32_t market, int allowDefault) const
{
    const bool strict =
        isMarket1314(market) && (m_natureOfAddress == kDdNoaSubscriber || m_natureOfAddress == kDdNoaCodeIndex);
    return validateDigits(m_npa, m_npaRule, strict ? allowDefault : kDdAllow);
}

bool XdmDnCodeData::validateDestinationType(int32_t market, int allowDefault) const
{
    return validateDestinationType(m_destinationType, market, m_numberPlanType, allowDefault);
}

bool XdmDnCodeData::validateDestinationType(int32_t type, int32_t market, int32_t planType, int allowDefault)
{
    const bool m1314 = isMarket1314(market);
    switch (type)
    {
    case kDdTypeGeneric:
    case kDdTypeService:
    case kDdTypeHomeDn:
    case kDdTypeEnum:
    case kDdTypeIntercept:
    case kDdTypeInvalidCode:
    case kDdTypeTime:
    case kDdTypeCodeIndex:
    case kDdTypeNewCode:
    case kDdTypeCodeProcessing: return true;
    case kDdTypeEndpoint:
    case kDdTypeVacant: return m1314;
    case kDdTypeTrunkCircuit: return market == 13;
    case kDdTypeCallingLocation:
    case kDdTypePrefix: return !m1314;
    case kDdTypeHomeExtension:
    case kDdTypeHomeLocation: return m1314 || planType == PLAN_TYPE_DEFAULT;
    case kDdTypeUnassigned: return !m1314 && planType == PLAN_TYPE_CARRIER;
    case kDdTypeIgnored:
    case kDdTypeUnused: return allowDefault == kDdAllow;
    default: return false;
    }
}

bool XdmDnCodeData::validateTrafficType(int32_t, int allowDefault) const
{
    const int16_t v = m_trafficType;
    return v == kDdTrafficLocalToll || (v >= -2 && v <= 128) || allowDefault == kDdAllow;
}

bool XdmDnCodeData::validateFlags(int32_t market, int allowDefault) const
{
    const int16_t f = m_flags;
    if (f < 0)
        return allowDefault == kDdAllow;
    if (isMarket1314(market))
        return f == 0;
    if ((f & 0x20) != 0 || f > 63)
        return false;
    return (f & 0x02) == 0 || (f & 0x04) == 0;
}

XdmCatalogEnum XdmDnCodeData::validateNatureOfAddressMix(int32_t market, int allowDefault)
{
    const int32_t n = m_natureOfAddress;
    const int32_t t = m_destinationType;
    const auto mix = [&] { return refuse(static_cast<XdmCatalogEnum>(611), 611, noaText(n), typeText(t), -m_code); };
    const bool typeDefault = t < -1 && allowDefault == kDdAllow;
    if (market == 13)
    {
        const bool allowed = n == kDdNoaUnknown || n == kDdNoaSubscriber || n == kDdNoaNational || n == kDdNoaInternational ||
                             n == kDdNoaCodeIndex || n == kDdNoaNw || (n < 0 && allowDefault == kDdAllow);
        if (!allowed)
            return refuse(static_cast<XdmCatalogEnum>(596), 596, noaText(n), -m_code);
        if (n == kDdNoaNw && t == kDdTypeEnum)
            return mix();
    }
    else if (market != 14)
    {
        switch (n)
        {
        case kDdNoaSubscriber:
        {
            const bool emptyTaken = m_trafficType == kDdTrafficService || (allowDefault == kDdAllow && m_trafficType < -1);
            if (!(emptyTaken && m_npa.length() == 0) && !validateDigits(m_npa, m_npaRule, allowDefault))
                return refuse(static_cast<XdmCatalogEnum>(609), 609, -m_npa, noaText(n), -m_code);
            break;
        }
        case kDdNoaLrn:
            if (!(t == kDdTypeGeneric || t == kDdTypeCallingLocation || t == kDdTypePrefix || t == kDdTypeCodeIndex ||
                  t == kDdTypeTime || t == kDdTypeNewCode || typeDefault))
                return mix();
            break;
        case kDdNoaNrnCpn:
        case kDdNoaNrnNsn:
            if (!(t == kDdTypeGeneric || t == kDdTypePrefix || t == kDdTypeCodeIndex || t == kDdTypeNewCode || typeDefault))
                return mix();
            break;
        case kDdNoaAppServer:
            if (m_officeCodeId > 0 || given(m_officeCode))
                return refuse(static_cast<XdmCatalogEnum>(603), 603, -m_officeCode, -m_code);
            if (m_flags > 0)
                return refuse(static_cast<XdmCatalogEnum>(610), 610, static_cast<int>(m_flags), noaText(n), -m_code);
            break;
        default: break;
        }
    }
    if (n == kDdNoaCodeIndex && t != kDdTypeNewCode)
    {
        if (!XdmModel::validateName(m_codeIndexName, kDdRequire))
            return refuse(static_cast<XdmCatalogEnum>(645), 645, noaText(n));
        if (m_flags >= 0)
        {
            if (given(m_code) && m_commandType != XDM_COMMAND_MODIFY)
                return refuse(static_cast<XdmCatalogEnum>(644), 644, -m_codeIndexName, -m_code);
        }
        else
            return refuse(static_cast<XdmCatalogEnum>(610), 610, static_cast<int>(m_flags), noaText(n),
                          -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    if (given(m_codeIndexName))
        return refuse(static_cast<XdmCatalogEnum>(646), 646, noaText(n), -m_codeIndexName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeData::validateLocalTollUse(XdmPlatform& platform, XdmDatabaseServer& database)
{
    identify();
    if (m_trafficType != kDdTrafficLocalToll)
        return XDM_CAT_SUCCESS;
    if (m_natureOfAddress != kDdNoaInternational && m_natureOfAddress != kDdNoaCodeIndex)
        return refuse(static_cast<XdmCatalogEnum>(643), 643,
                      "Traffic Type USE LOCAL TOLL must be used only with NOA INTERNATIONAL");
    if (m_raName.length() == 0 || std::strcmp(-m_raName, "_Unassigned") == 0)
        return XDM_CAT_SUCCESS;
    int32_t localToll = 0;
    if (!xdmCountBound(platform, database, "select LTID from RATE_AREA_T where RA_NAME = ? limit 1",
                       {std::string(-m_raName)}, localToll))
        return refuse(static_cast<XdmCatalogEnum>(636), 827, -m_raName);
    if (localToll == -1)
        return refuse(static_cast<XdmCatalogEnum>(643), 643,
                      "Traffic Type USE LOCAL TOLL must be used only with Rate Area that has assigned a Local Toll");
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeData::validateOfficeMix(XdmPlatform& platform, XdmDatabaseServer& database,
                                                int allowDefault)
{
    if (!given(m_officeCode) && m_officeCodeId < 1)
        return XDM_CAT_SUCCESS;
    AucString office(0);
    XdmOfficeCode::identify(office, m_officeCodeId, m_officeCode);
    if (m_destinationType == kDdTypeService || m_destinationType == kDdTypeHomeDn)
        return refuse(static_cast<XdmCatalogEnum>(624), 624, -office, typeText(m_destinationType), -m_code);
    if (!XdmModel::validateId(m_officeCodeId, kDdRequire) && !validateDigits(m_officeCode, m_officeRule, kDdRequire))
        return allowDefault == kDdAllow ? XDM_CAT_SUCCESS : refuse(static_cast<XdmCatalogEnum>(629), 629, -m_code);
    AucString countryCode(0);
    AucString areaCode(0);
    AucString exchange(0);
    int32_t id = m_officeCodeId;
    AucString code(0);
    code = -m_officeCode;
    if (XdmOfficeCode::populate(platform, database, id, code, countryCode, areaCode, exchange) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(629), 629, -m_code);
    const std::string prefix = std::string(-areaCode) + -exchange;
    const std::string digits = -m_code;
    switch (m_natureOfAddress)
    {
    case kDdNoaSubscriber:
        if (!startsWith(std::string(-m_npa) + digits, prefix))
            return refuse(static_cast<XdmCatalogEnum>(623), 623, -office, -m_npa, -m_code,
                          noaText(m_natureOfAddress));
        break;
    case kDdNoaNational:
        if (!startsWith(digits, prefix))
            return refuse(static_cast<XdmCatalogEnum>(622), 622, -office, -m_code, noaText(m_natureOfAddress));
        break;
    case kDdNoaInternational:
        if (countryCode.length() > 0 && !startsWith(digits, -code))
            return refuse(static_cast<XdmCatalogEnum>(622), 622, -office, -m_code, noaText(m_natureOfAddress));
        break;
    default: break;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeData::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const int32_t market = platform.getMarket();
    if (!validateDigits(m_code, m_digitRule, kDdRequire) &&
        !(m_commandType == XDM_COMMAND_MODIFY && XdmModel::validateId(m_id, kDdRequire)) &&
        !(m_natureOfAddress == kDdNoaCodeIndex && m_code.length() == 0))
        return refuse(static_cast<XdmCatalogEnum>(595), 595, -m_code);
    if (!validateNatureOfAddress(market, kDdRequire))
        return refuse(static_cast<XdmCatalogEnum>(596), 596, noaText(m_natureOfAddress), -m_code);
    if (!XdmClassService::validate(m_cosId, m_cosNumber, m_cosName, m_commandType, kDdAllow))
    {
        AucString cos(0);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return refuse(static_cast<XdmCatalogEnum>(601), 601, -cos, -m_code);
    }
    if (!XdmRateArea::validateGroup(m_raGroup, m_raId) && !XdmModel::validateName(m_raName, kDdAllow))
    {
        AucString rate(0);
        AucString npaNxx(0);
        XdmRateArea::identify(rate, 0, m_raId, m_raGroup, m_raName, npaNxx);
        return refuse(static_cast<XdmCatalogEnum>(602), 602, -rate, -m_code);
    }
    if (!validateDestinationType(market, kDdRequire))
        return refuse(static_cast<XdmCatalogEnum>(600), 600, typeText(m_destinationType), -m_code);
    if (!validateTrafficType(market, kDdRequire))
        return refuse(static_cast<XdmCatalogEnum>(604), 604, static_cast<int>(m_trafficType), -m_code);
    XdmCatalogEnum result = validateLocalTollUse(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (!validateFlags(market, kDdRequire))
        return refuse(static_cast<XdmCatalogEnum>(605), 605, static_cast<int>(m_flags), -m_code);
    if (!validateDigits(m_countryCode, m_countryCodeRule, kDdAllow))
        return refuse(static_cast<XdmCatalogEnum>(597), 597, -m_countryCode, -m_code);
    if (!validateNpa(market, kDdRequire))
        return refuse(static_cast<XdmCatalogEnum>(609), 609, -m_npa, noaText(m_natureOfAddress), -m_code);
    if (!validateDigits(m_officeCode, m_officeRule, kDdAllow))
    {
        AucString office(0);
        XdmOfficeCode::identify(office, m_officeCodeId, m_officeCode);
        return refuse(static_cast<XdmCatalogEnum>(603), 603, -office, -m_code);
    }
    result = validateNatureOfAddressMix(market, kDdRequire);
    if (result != XDM_CAT_SUCCESS)
        return result;
    result = validateOfficeMix(platform, database, kDdRequire);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (m_destinationType == kDdTypeService &&
        !validateServiceDestination(XDM_MODEL_E164_DN_CODE,
                                    XdmIpDestination::retrieveService(platform, database, m_destinationId,
                                                                      m_destinationName)))
    {
        AucString destination(0);
        XdmDestination::identify(destination, m_destinationId, m_destinationName, m_destinationType);
        return refuse(static_cast<XdmCatalogEnum>(407), 599, -destination, -m_code);
    }
    result = validateDestinationMix(platform, database, kDdRequire);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (m_newCode.length() == 0)
        return XDM_CAT_SUCCESS;
    if (m_destinationType != kDdTypeNewCode)
        return refuse(static_cast<XdmCatalogEnum>(600), 600, typeText(m_destinationType), -m_code);
    if (m_natureOfAddress == kDdNoaCodeIndex)
    {
        XDM_TRACE_CATALOG("XdmDnCodeData::validateCreate", XDM_LEVEL_WARNING, 642);
        return static_cast<XdmCatalogEnum>(642);
    }
    if (m_trafficType != -1 || m_countryCode.length() > 0 || !validateDigits(m_newCode, m_newCodeRule, kDdAllow))
    {
        XDM_TRACE_CATALOG("XdmDnCodeData::validateCreate", XDM_LEVEL_WARNING, 641);
        return static_cast<XdmCatalogEnum>(641);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeData::validateRemove(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    if (XdmModel::validateId(m_id, kDdRequire))
        return XDM_CAT_SUCCESS;
    if (!validateDigits(m_code, m_digitRule, kDdAllow))
        return refuse(static_cast<XdmCatalogEnum>(33), 1071, xdmCategoryName(XDM_MODEL_E164_DN_CODE));
    if (!validateNatureOfAddress(platform.getMarket(), m_commandType == XDM_COMMAND_REMOVE ? kDdRequire : kDdAllow))
        return refuse(static_cast<XdmCatalogEnum>(35), 596, noaText(m_natureOfAddress), -m_code);
    if (!XdmModel::validateName(m_raName, kDdAllow))
        return refuse(static_cast<XdmCatalogEnum>(34), 602, -m_raName, -m_code);
    if (!XdmClassService::validate(m_cosId, m_cosNumber, m_cosName, m_commandType, kDdAllow))
    {
        AucString cos(0);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return refuse(static_cast<XdmCatalogEnum>(34), 601, -cos, -m_code);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeData::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!XdmDestination::validateType(m_destinationType, kDdAllow) && m_destinationType >= -1)
    {
        AucString destination(0);
        XdmDestination::identify(destination, m_destinationId, m_destinationName, m_destinationType);
        return refuse(static_cast<XdmCatalogEnum>(32), 598, -destination, -m_code);
    }
    if (given(m_codeIndexName) && m_natureOfAddress >= 0 && m_natureOfAddress != kDdNoaCodeIndex)
        return refuse(static_cast<XdmCatalogEnum>(646), 646, noaText(m_natureOfAddress), -m_codeIndexName);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
